#include "debugger/target/debug_protocol.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "platform/ui/messagebox.h"

namespace {

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Attempts of one exchange. A noisy line (a long cable, a USB adapter) spoils an exchange in a
// few; the attempts of a block shrink it, so one of them gets through. A line that answers
// nothing at all is taken for lost after three attempts (two for an identify, which probes).
constexpr int kAttempts = 12;
constexpr int kSilentAttempts = 3;
constexpr int kProbeAttempts = 2;
// Before a repeat, when the kernel may hold the start of a frame or block that stopped half-way
// (it drops one after 400 ms of silence): the repeat must not be taken for its rest. After a
// wait for an answer that never came it has dropped it already.
constexpr uint32_t kResendPause = 500;
// Before a repeat otherwise: the rest of a spoilt answer still on its way is let in, to be
// discarded.
constexpr uint32_t kSettlePause = 20;
// A block that failed goes again in pieces of a quarter of the size, down to this.
constexpr size_t kSmallestPiece = 64;
// A block that the board acknowledges and shows, but other than written, this many times in a
// row: memory that does not take it (no RAM there), not the line.
constexpr int kDifferentAttempts = 2;

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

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
    bool unsettled = false;
    for (int attempt = 0, silent = 0; attempt < kAttempts && silent < kSilentAttempts;
         ++attempt) {
        if (attempt) sleepMs(unsettled ? kResendPause : kSettlePause);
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
        bool none = GetByteWait(&answer, 2500);
        if (!none && answer == kAck) return 0;
        silent += none ? 1 : 0;
        // Another answer: a doubled byte may have left the start of a frame with the kernel.
        unsettled = !none;
    }
    CountError(true);
    LinkLost();
    return linkUp ? 1 : 2;
}

DebugProtocol::Outcome DebugProtocol::Receive(DebugReply* reply) {
    Outcome outcome = Outcome::Silent;
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint8_t header[2];
        bool good = false;
        if (ReadExact(header, 2)) {
            outcome = Outcome::Spoilt;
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
            return Outcome::Done;
        }
        PutByte(kNak);
    }
    return outcome;
}

int DebugProtocol::ReceiveReply(DebugReply* reply) {
    reply->reserved = 0;
    if (!linkUp) return 2;
    if (Receive(reply) == Outcome::Done) return 0;
    CountError(false);
    return 1;
}

int DebugProtocol::Transact(uint8_t code, const uint8_t* data, uint16_t n, DebugReply* reply,
                            uint32_t timeout) {
    reply->reserved = 0;
    if (!linkUp) return 2;
    if (timeout != timeouts.ReadTotalTimeoutConstant) SetReadConstant(timeout);
    // An identify probes a port where nothing may answer: it gives up as soon as ever.
    int attempts = code == 0x18 ? kProbeAttempts : kAttempts;
    for (int attempt = 0, silent = 0; attempt < attempts && silent < kSilentAttempts; ++attempt) {
        if (attempt) sleepMs(kResendPause);
        int sent = SendCommand(code, data, n);
        if (sent != 0) return sent;
        Outcome got = Receive(reply);
        if (got == Outcome::Done) return 0;
        CountError(false);
        if (got == Outcome::Silent) ++silent;
    }
    if (code != 0x18) LinkLost();
    return linkUp ? 1 : 2;
}

// Moves a block piece by piece through `move` (offset, count), which answers whether one attempt
// at a piece got through; a piece that failed goes again in smaller pieces. Each piece has its
// attempts, so the time a transfer may take is bounded by its size. A board that stopped
// answering is found by the request's own exchange, as quickly as ever.
int DebugProtocol::Blockwise(size_t count, bool transmit,
                             const std::function<int(size_t, size_t, Outcome&)>& move,
                             bool divisible) {
    size_t piece = std::max<size_t>(count, 1), done = 0;
    int failures = 0, different = 0;
    do {
        size_t n = std::min(piece, count - done);
        Outcome outcome = Outcome::Spoilt;
        if (int stop = move(done, n, outcome)) return stop;
        if (outcome == Outcome::Done) {
            done += n;
            failures = different = 0;
            continue;
        }
        if (outcome != Outcome::Different) {
            different = 0;
            CountError(transmit);
        } else if (++different >= kDifferentAttempts) {
            return 1;  // the link is fine
        }
        if (++failures >= kAttempts) break;
        if (divisible) piece = std::max(kSmallestPiece, n / 4);
        sleepMs(outcome == Outcome::Unsettled ? kResendPause : kSettlePause);
    } while (done < count);
    if (done >= count) return 0;
    LinkLost();
    return linkUp ? 1 : 2;
}

// One block read of the kernel: the request, then count raw bytes and their check.
int DebugProtocol::ReadPiece(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                             size_t count, Outcome& outcome) {
    port.Purge();
    int sent = SendCommand(0x28, request, requestLength);
    if (sent != 0) return sent;
    uint8_t check[2];
    bool moved = ReadExact(destination, count) && ReadExact(check, 2) &&
                 (check[0] | check[1] << 8) == debugChecksum(destination, count);
    outcome = moved ? Outcome::Done : Outcome::Spoilt;
    return 0;
}

int DebugProtocol::ReadBlock(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                             size_t count) {
    if (!linkUp) return 2;
    // The request is the kernel's block read: a piece is the same request for fewer bytes.
    std::vector<uint8_t> part(request, request + requestLength);
    uint32_t address = requestLength >= 8 ? get32(request) : 0;
    return Blockwise(
        count, false,
        [&](size_t offset, size_t n, Outcome& outcome) {
            if (n != count) {
                put32(part.data(), address + static_cast<uint32_t>(offset));
                put32(part.data() + 4, static_cast<uint32_t>(n));
            }
            return ReadPiece(part.data(), requestLength, destination + offset, n, outcome);
        },
        requestLength >= 8);
}

int DebugProtocol::WriteBlock(uint8_t* request, const uint8_t* data, size_t count) {
    if (!linkUp) return 2;
    uint16_t whole = debugChecksum(data, count);
    request[9] = static_cast<uint8_t>(whole);
    request[10] = static_cast<uint8_t>(whole >> 8);
    uint32_t address = get32(request);
    std::vector<uint8_t> back;
    return Blockwise(count, true, [&](size_t offset, size_t n, Outcome& outcome) {
        const uint8_t* bytes = data + offset;
        uint8_t part[11];
        std::memcpy(part, request, sizeof part);
        put32(part, address + static_cast<uint32_t>(offset));
        put32(part + 4, static_cast<uint32_t>(n));
        uint16_t check = debugChecksum(bytes, n);
        part[9] = static_cast<uint8_t>(check);
        part[10] = static_cast<uint8_t>(check >> 8);
        port.Purge();
        int sent = SendCommand(0x28, part, 11);
        if (sent != 0) return sent;
        outcome = Outcome::Unsettled;
        for (size_t done = 0; done < n;) {
            size_t piece = std::min<size_t>(n - done, 1024);
            if (Write(bytes + done, piece)) return 0;
            done += piece;
        }
        uint8_t answer = 0;
        if (GetByteWait(&answer, 1000)) {
            outcome = Outcome::Spoilt;  // the wait was longer than the kernel keeps a block
            return 0;
        }
        if (answer != kAck) return 0;
        // Any 06h can pass for the ACK: a doubled one of the request, a byte changed on the
        // line. The block counts as written once the board shows that it holds it.
        return Verify(address + static_cast<uint32_t>(offset), bytes, n, back, outcome);
    });
}

int DebugProtocol::Verify(uint32_t address, const uint8_t* data, size_t count,
                          std::vector<uint8_t>& back, Outcome& outcome) {
    // As the kernel interfaces read: no more than the receive queue holds.
    size_t most = queueSize > 16 ? queueSize - 16 : 1;
    back.resize(std::min(count, most));
    for (size_t done = 0; done < count;) {
        size_t n = std::min(count - done, most);
        uint8_t request[10] = {};
        put32(request, address + static_cast<uint32_t>(done));
        put32(request + 4, static_cast<uint32_t>(n));
        if (int stop = ReadPiece(request, 10, back.data(), n, outcome)) return stop;
        if (outcome != Outcome::Done) return 0;
        if (std::memcmp(back.data(), data + done, n) != 0) {
            outcome = Outcome::Different;
            return 0;
        }
        done += n;
    }
    outcome = Outcome::Done;
    return 0;
}
