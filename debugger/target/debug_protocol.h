#pragma once
// The debug kernel's packet protocol: frames [code][n][data][check low][check high] with a 16-bit
// check, ACK 0x06 and NAK 0x15, retries and time-outs, raw block transfers after a block command
// (a written block counts as written once the board shows it holds it, by the check it computes
// or by a read-back; a spoilt one goes again in smaller pieces), and the loss of the link when
// the retries run out. Results: 0 success, 1 failure, 2 the link is not up.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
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
    // What the host learnt of the link (the kernel's checks, the pieces that get through) holds
    // until the link goes down or comes up again.
    void SetLinkUp(bool up);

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
    // A part of a block: offset and count.
    using Range = std::pair<size_t, size_t>;

    // Reads exactly count bytes with the standing time-outs.
    bool ReadExact(uint8_t* buffer, size_t count);
    // staleAcks: ACKs before the reply are ones the line doubled, not its code.
    Outcome Receive(DebugReply* reply, bool staleAcks = false);
    int Blockwise(size_t count, bool transmit,
                  const std::function<int(size_t, size_t, Outcome&)>& move, bool divisible = true);
    int ReadPiece(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                  size_t count, Outcome& outcome);
    // Reads the block back into `back` and compares.
    int Verify(uint32_t address, const uint8_t* data, size_t count, std::vector<uint8_t>& back,
               Outcome& outcome);
    // Whether the kernel answers the block check (0x47: the CRC-32 of what it holds), asked once
    // per link without a word on failure: a written block is then verified by its check, not
    // read back.
    bool BoardChecks();
    // known: the kernel answered a check (else an answer it cannot have meant).
    int CheckRange(uint32_t address, size_t count, uint32_t& crc, bool& known);
    // Adds the parts of data (at address) that the board holds otherwise, found by halving.
    int FindDifferent(uint32_t address, const uint8_t* data, Range range, std::vector<Range>& bad);
    // After the block's data: the kernel's answer, within the time the data takes on the line.
    // A kernel still waiting for bytes the line lost is given a few to end its block, so that
    // it refuses it at once. True when nothing came.
    bool BlockAnswer(uint8_t& answer);
    // The zeros after a block's data and after a request the line cut.
    size_t Fillers() const;
    // The time count bytes take on the line (ms).
    uint32_t LineTime(size_t count) const;
    using Clock = std::chrono::steady_clock;
    Clock::duration LineSpan(size_t count) const;
    // Writes bytes, keeping when the last of them will have left the port.
    bool Send(const uint8_t* bytes, size_t count);
    // The wait (ms) until a byte's answer to all that was sent could have come, with the margin
    // the kernel's answers lately needed.
    uint32_t Due() const;
    // An answer to the bytes sent came: how late it was teaches the margin.
    void Heard();
    // One attempt at a command: its frame, then the ACK within ackWait ms (0: once the frame
    // has left and the kernel's answer could have come back). A failed write of the port is a
    // failure (1, or 2 when the link is down).
    int SendOnce(const DebugPacket& packet, uint32_t ackWait, Outcome& outcome, uint8_t& answer);
    // A block request's attempt (a block or its check), which the block's own retries settle:
    // its ACK is waited for only as long as the frame takes and the kernel's answer may.
    int SendBlockRequest(uint8_t code, const uint8_t* request, uint16_t length, Outcome& outcome);
    // Brings a kernel that may hold the start of a frame or the rest of a block's data (pending
    // bytes at most) back to waiting for a packet, sooner than its own drop of a cut packet:
    // zeros end what it holds (between packets it takes them for strays), and its answers to
    // them go by. True when it answered anything.
    bool Settle(size_t pending);
    // After silent attempts in a row: whether the board still answers (the count then starts
    // again).
    bool Answers(int& silent);
    void CountError(bool transmit);
    void LinkLost();
    bool Quiet() const;

    enum class Checks { Unknown, Yes, No };
    std::atomic<Checks> checks_{Checks::Unknown};
    // A refused block's fillers may have ended a frame, whose refusal is still to come.
    bool strayRefusal_ = false;
    // The faults the line showed lately: the bytes of the attempts and the failed attempts, the
    // older ones fading. They choose the size of the next piece.
    void Learn(size_t count, bool failed);
    size_t LinePiece() const;
    double lineBytes_ = 0, lineFaults_ = 0;
    // When the bytes written will have left the port, and the lateness of answers lately (ms).
    Clock::time_point lineFree_{};
    double answerLag_ = 0;
    int lagSamples_ = 0;
};
