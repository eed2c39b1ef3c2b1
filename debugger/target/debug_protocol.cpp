#include "debugger/target/debug_protocol.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "debugger/core/debugger.h"
#include "debugger/target/strings.h"
#include "platform/ui/messagebox.h"

namespace {
void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

uint16_t debugChecksum(const uint8_t* bytes, size_t count) {
    uint16_t c = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t t = 2u * c;
        auto next = static_cast<uint16_t>((t & 0xFF00) | ((t + bytes[i]) & 0x00FF));
        if (c & 0x8000) next ^= 0xA097;
        c = next;
    }
    return c;
}

bool DebugPacket::Build(uint8_t code, const uint8_t* data, size_t n) {
    Free();
    if (n > 255) return false;
    Allocate(n + 2);
    bytes[0] = code;
    bytes[1] = static_cast<uint8_t>(n);
    if (n) std::memcpy(bytes + 2, data, n);
    uint16_t check = debugChecksum(bytes, n + 2);
    bytes[n + 2] = static_cast<uint8_t>(check);
    bytes[n + 3] = static_cast<uint8_t>(check >> 8);
    return true;
}

void DebugPacket::BuildRaw(const uint8_t* data, size_t count, bool withoutCheck) {
    Free();
    length = withoutCheck ? count : count + 2;
    bytes = new uint8_t[length ? length : 1];
    if (count) std::memcpy(bytes, data, count);
    if (!withoutCheck) {
        uint16_t check = debugChecksum(data, count);
        bytes[count] = static_cast<uint8_t>(check);
        bytes[count + 1] = static_cast<uint8_t>(check >> 8);
    }
}

void DebugPacket::Allocate(size_t n) {
    Free();
    length = n + 2;
    bytes = new uint8_t[length];
}

void DebugPacket::Free() {
    delete[] bytes;
    bytes = nullptr;
    length = 0;
}

DebugProtocol::DebugProtocol() = default;
DebugProtocol::~DebugProtocol() = default;

bool DebugProtocol::Quiet() const { return owner && owner->quiet.load(); }

void DebugProtocol::CountError(bool transmit) {
    if (Quiet()) return;
    if (transmit)
        ++transmitErrors;
    else
        ++receiveErrors;
    if (owner)
        owner->TimedStatus(ravel::formatString(118, static_cast<int>(transmitErrors.load()),
                                               static_cast<int>(receiveErrors.load())),
                           5000);
}

void DebugProtocol::LinkLost() {
    if (!linkUp.exchange(false)) return;
    if (!owner || !owner->connected.load() || !owner->kernelAlive.load() || owner->quiet.load())
        return;
    owner->Disable(false);
    int answer = WMessageBox::Show(owner->mainWindow, ravel::stringText(107), " ",
                                   MB_OKCANCEL | MB_ICONHAND);
    if (answer == IDOK)
        owner->TargetLost();
    else
        owner->Disable(true);
}

bool DebugProtocol::ReadExact(uint8_t* buffer, size_t count) {
    size_t got = 0;
    while (got < count) {
        int n = Read(buffer + got, count - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

int DebugProtocol::SendCommand(uint8_t code, const uint8_t* data, uint16_t n) {
    if (!linkUp) return 2;
    DebugPacket packet;
    if (!packet.Build(code, data, n)) return 1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        port.Purge();
        for (size_t done = 0; done < packet.length;) {
            size_t piece = std::min<size_t>(packet.length - done, 1024);
            if (Write(packet.bytes + done, piece)) {
                CountError(true);
                return linkUp ? 1 : 2;
            }
            done += piece;
        }
        sleepMs(1);
        uint8_t answer = 0;
        if (!GetByteWait(&answer, 2500) && answer == kAck) return 0;
        if (attempt == 0) sleepMs(500);
    }
    CountError(true);
    LinkLost();
    return linkUp ? 1 : 2;
}

bool DebugProtocol::Receive(DebugReply* reply) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint8_t header[2];
        bool good = false;
        if (ReadExact(header, 2)) {
            reply->code = header[0];
            reply->length = header[1];
            uint8_t rest[257];
            if (ReadExact(rest, size_t{header[1]} + 2)) {
                std::memcpy(reply->data, rest, header[1]);
                uint8_t frame[257];
                frame[0] = header[0];
                frame[1] = header[1];
                std::memcpy(frame + 2, rest, header[1]);
                uint16_t check = debugChecksum(frame, size_t{header[1]} + 2);
                good = (rest[header[1]] | rest[header[1] + 1] << 8) == check;
            }
        }
        if (good) {
            PutByte(kAck);
            return true;
        }
        PutByte(kNak);
    }
    return false;
}

int DebugProtocol::ReceiveReply(DebugReply* reply) {
    reply->reserved = 0;
    if (!linkUp) return 2;
    if (Receive(reply)) return 0;
    CountError(false);
    return 1;
}

int DebugProtocol::Transact(uint8_t code, const uint8_t* data, uint16_t n, DebugReply* reply,
                            uint32_t timeout) {
    reply->reserved = 0;
    if (!linkUp) return 2;
    if (timeout != timeouts.ReadTotalTimeoutConstant) SetReadConstant(timeout);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int sent = SendCommand(code, data, n);
        if (sent != 0) return sent;
        if (Receive(reply)) return 0;
        CountError(false);
        if (attempt == 0) sleepMs(500);
    }
    if (code != 0x18) LinkLost();
    return linkUp ? 1 : 2;
}

int DebugProtocol::ReadBlock(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                             size_t count) {
    if (!linkUp) return 2;
    for (int attempt = 0; attempt < 2; ++attempt) {
        port.Purge();
        int sent = SendCommand(0x28, request, requestLength);
        if (sent != 0) return sent;
        uint8_t check[2];
        if (ReadExact(destination, count) && ReadExact(check, 2) &&
            (check[0] | check[1] << 8) == debugChecksum(destination, count))
            return 0;
        CountError(false);
        if (attempt == 0) sleepMs(500);
    }
    LinkLost();
    return linkUp ? 1 : 2;
}

int DebugProtocol::WriteBlock(uint8_t* request, const uint8_t* data, size_t count) {
    if (!linkUp) return 2;
    DebugPacket raw;
    raw.BuildRaw(data, count, true);
    uint16_t check = debugChecksum(data, count);
    request[9] = static_cast<uint8_t>(check);
    request[10] = static_cast<uint8_t>(check >> 8);
    for (int attempt = 0; attempt < 2; ++attempt) {
        port.Purge();
        int sent = SendCommand(0x28, request, 11);
        if (sent != 0) return sent;
        bool failed = false;
        for (size_t done = 0; done < raw.length && !failed;) {
            size_t piece = std::min<size_t>(raw.length - done, 1024);
            failed = Write(raw.bytes + done, piece);
            done += piece;
        }
        uint8_t answer = 0;
        if (!failed && !GetByteWait(&answer, 1000) && answer == kAck) return 0;
        CountError(true);
        if (attempt == 0) sleepMs(500);
    }
    LinkLost();
    return linkUp ? 1 : 2;
}
