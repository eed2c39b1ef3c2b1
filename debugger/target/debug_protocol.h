#pragma once
// The debug kernel's packet protocol: frames [code][n][data][check low][check high] with a 16-bit
// check, ACK 0x06 and NAK 0x15, retries and time-outs, raw block transfers after a block command
// (a written block is read back before it counts as written, a spoilt one goes again in smaller
// pieces), and the loss of the link when the retries run out. Results: 0 success, 1 failure, 2 the link is
// not up.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "debugger/target/serial_link.h"

class TargetHost;

inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;

// A received reply: the frame's first byte, its data length and its data.
struct DebugReply {
    uint32_t reserved = 0;
    uint8_t code = 0;
    uint16_t length = 0;
    uint8_t data[1025] = {};
};
using ReplyRecord = DebugReply;

uint16_t debugChecksum(const uint8_t* bytes, size_t count);

// One transmit buffer, built and freed within one operation.
class DebugPacket {
public:
    DebugPacket() = default;
    ~DebugPacket() { Free(); }
    DebugPacket(const DebugPacket&) = delete;
    DebugPacket& operator=(const DebugPacket&) = delete;

    // Lays out a frame; false (and nothing built) for more than 255 data bytes, which the length
    // byte cannot carry.
    bool Build(uint8_t code, const uint8_t* data, size_t length);
    void BuildRaw(const uint8_t* data, size_t count, bool withoutCheck);
    void Allocate(size_t length);
    void Free();

    uint8_t* bytes = nullptr;
    size_t length = 0;
};

class DebugProtocol : public SerialComm {
public:
    DebugProtocol();
    ~DebugProtocol() override;

    int SendCommand(uint8_t code, const uint8_t* data, uint16_t length);
    int SendCode(uint8_t code) { return SendCommand(code, nullptr, 0); }
    int Transact(uint8_t code, const uint8_t* data, uint16_t length, DebugReply* reply,
                 uint32_t timeout);
    int Query(uint8_t code, DebugReply* reply, uint32_t timeout) {
        return Transact(code, nullptr, 0, reply, timeout);
    }
    int ReceiveReply(DebugReply* reply);
    int ReadBlock(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                  size_t count);
    // request: 11 bytes; bytes 9-10 receive the data's check.
    int WriteBlock(uint8_t* request, const uint8_t* data, size_t count);

    bool LinkUp() const { return linkUp.load(); }
    void SetLinkUp(bool up) { linkUp.store(up); }

    std::atomic<uint32_t> transmitErrors{0};
    std::atomic<uint32_t> receiveErrors{0};
    // Written by the connect and by the lost-link handling, read by every thread.
    std::atomic<bool> linkUp{false};

protected:
    // The owning debugger (set by the target interface); none for a bare link.
    TargetHost* owner = nullptr;

private:
    // How one attempt went: done; spoilt; spoilt while the kernel may still hold the start of a
    // frame or block; nothing came at all; a block shown back other than it was written.
    enum class Outcome { Done, Spoilt, Unsettled, Silent, Different };

    // Reads exactly count bytes with the standing time-outs.
    bool ReadExact(uint8_t* buffer, size_t count);
    Outcome Receive(DebugReply* reply);
    int Blockwise(size_t count, bool transmit,
                  const std::function<int(size_t, size_t, Outcome&)>& move,
                  bool divisible = true);
    int ReadPiece(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                  size_t count, Outcome& outcome);
    // Reads the block back into `back` and compares.
    int Verify(uint32_t address, const uint8_t* data, size_t count, std::vector<uint8_t>& back,
               Outcome& outcome);
    void CountError(bool transmit);
    void LinkLost();
    bool Quiet() const;
};
