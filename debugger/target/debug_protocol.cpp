#include "debugger/target/debug_protocol.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <cstring>
#include <thread>
#include <vector>

#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "platform/base/crc32.h"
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
// The pieces of a block, from the smallest to the largest in steps of half as much again; each
// attempt is of the size that the faults the line showed lately make the quickest (on a clean
// line the largest, whose exchange costs next to nothing beside its data).
constexpr size_t kPieces[] = {64, 96, 128, 192, 256, 384, 512, 768, 1024};
constexpr size_t kSmallestPiece = kPieces[0];
constexpr size_t kLargestPiece = kPieces[std::size(kPieces) - 1];
// What an attempt costs beside its data, in bytes' time: the frames around it and the turns of
// the line; what a failed one costs more; and the bytes of an attempt the line can spoil.
constexpr double kAttemptCost = 30, kFailureCost = 100, kFramingBytes = 26;
// The faults seen fade with the traffic since: by 1/e over this many bytes, few enough that a
// line turning bad shortens the pieces after a fault or two.
constexpr double kFadeBytes = 4096;
// The block check: its command, and the parts of a block that a failed check is narrowed down
// to before they are written again.
constexpr uint8_t kBlockCheck = 0x47;
constexpr size_t kCheckedPiece = 256;
// Bytes that end what the kernel may still wait for when the line cut it: the rest of a block
// whose data lost a byte or two, and the longest frame. A kernel that checks needs only what one
// fault leaves: a lost byte or two, or the frame that a doubled last byte began (its length and
// check); anything more shows in the block's check.
constexpr size_t kBlockFiller = 8;
constexpr size_t kCheckedFiller = 4;
constexpr size_t kFrameFiller = 259;
// The zero bytes that every filler and settling write sends.
const uint8_t kZeros[kLargestPiece + kFrameFiller] = {};
// Beyond the time its bytes take on the line, how long the kernel's answer may take: at first,
// and at most, as long as a slow adapter's; once answers were seen, twice the lateness of the
// latest ones (fading by this much an answer) and a little more. A wait that ended too soon
// costs an attempt, never a wrong block.
constexpr uint32_t kAnswerMargin = 25;
constexpr uint32_t kLeastMargin = 5;
constexpr int kLagSamples = 4;
constexpr double kLagFade = 0.95;
// What a port holds on its way out.
constexpr size_t kPortQueue = 4096;
// Attempts at the pieces of a block: a bad line spoils many of the smallest, while each that
// gets through is worth its time.
constexpr int kBlockAttempts = 32;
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

void DebugProtocol::SetLinkUp(bool up) {
    checks_ = Checks::Unknown;
    strayRefusal_ = false;
    lineBytes_ = lineFaults_ = 0;
    answerLag_ = 0;
    lagSamples_ = 0;
    linkUp.store(up);
}

void DebugProtocol::Learn(size_t count, bool failed) {
    // A failed attempt shows the line's fault somewhere in its bytes, on average half-way.
    double bytes = (static_cast<double>(count) + kFramingBytes) / (failed ? 2 : 1);
    double fade = std::exp(-bytes / kFadeBytes);
    lineBytes_ = lineBytes_ * fade + bytes;
    lineFaults_ = lineFaults_ * fade + (failed ? 1 : 0);
}

size_t DebugProtocol::LinePiece() const {
    if (lineFaults_ <= 0) return kLargestPiece;
    double q = lineFaults_ / lineBytes_, best = 0;
    size_t chosen = kSmallestPiece;
    for (size_t n : kPieces) {
        double through = std::pow(1 - std::min(q, 0.5), static_cast<double>(n) + kFramingBytes);
        // Data bytes an attempt moves for the time it takes, failures and their costs included.
        double rate = static_cast<double>(n) * through /
                      (static_cast<double>(n) + kAttemptCost + (1 - through) * kFailureCost);
        if (rate > best) best = rate, chosen = n;
    }
    return chosen;
}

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

int DebugProtocol::SendOnce(const DebugPacket& packet, uint32_t ackWait, Outcome& outcome,
                            uint8_t& answer) {
    port.Purge();
    for (size_t done = 0; done < packet.length;) {
        size_t piece = std::min<size_t>(packet.length - done, 1024);
        if (Send(packet.bytes + done, piece)) {
            CountError(true);
            return linkUp ? 1 : 2;
        }
        done += piece;
    }
    sleepMs(1);
    answer = 0;
    bool none = GetByteWait(&answer, ackWait ? ackWait : Due());
    if (!none) Heard();
    // Another answer: a doubled byte may have left the start of a frame with the kernel.
    outcome = none ? Outcome::Silent : answer == kAck ? Outcome::Done : Outcome::Unsettled;
    return 0;
}

int DebugProtocol::SendCommand(uint8_t code, const uint8_t* data, uint16_t n) {
    if (!linkUp) return 2;
    DebugPacket packet;
    if (!packet.Build(code, data, n)) return 1;
    Outcome last = Outcome::Done;
    for (int attempt = 0, silent = 0; attempt < kAttempts && silent < kSilentAttempts; ++attempt) {
        if (attempt) sleepMs(last == Outcome::Unsettled ? kResendPause : kSettlePause);
        uint8_t answer = 0;
        if (int failed = SendOnce(packet, 2500, last, answer)) return failed;
        if (last == Outcome::Done) return 0;
        silent += last == Outcome::Silent ? 1 : 0;
    }
    CountError(true);
    LinkLost();
    return linkUp ? 1 : 2;
}

int DebugProtocol::SendBlockRequest(uint8_t code, const uint8_t* request, uint16_t length,
                                    Outcome& outcome) {
    bool strayRefusal = std::exchange(strayRefusal_, false);
    DebugPacket packet;
    packet.Build(code, request, length);
    uint8_t answer = 0;
    int failed = SendOnce(packet, 0, outcome, answer);
    if (failed != 0 || outcome == Outcome::Done) return failed;
    // A refusal: the frame came whole and spoilt; the rare doubled byte that leaves the start
    // of another is ended by the next attempt's silence (by fillers, below, for a kernel that
    // checks).
    bool refused = outcome == Outcome::Unsettled && answer == kNak;
    if (refused) outcome = Outcome::Spoilt;
    if (refused && strayRefusal) {
        // Mostly the refusal of the frame that the last block's fillers ended: the request's
        // own answer follows. Silence after it is settled as any other: the request's
        // acknowledgement may be the byte the line lost, the kernel then waiting for data.
        if (GetByteWait(&answer, Due()))
            outcome = Outcome::Silent;
        else
            outcome = answer == kAck   ? Outcome::Done
                      : answer == kNak ? Outcome::Spoilt
                                       : Outcome::Unsettled;
    }
    // The request's own refusal: a kernel that checks is sent fillers at once, which end any
    // frame a doubled byte of it began, and the next request looks past their refusal.
    if (outcome == Outcome::Spoilt && answer == kNak && checks_ == Checks::Yes &&
        !Send(kZeros, Fillers()))
        strayRefusal_ = true;
    if (outcome != Outcome::Silent) return 0;
    // Mostly a byte of the frame was lost and the kernel waits for it: a few more end the frame,
    // and the refusal of it tells that the kernel waits for a packet again.
    size_t fillers = Fillers();
    if (Send(kZeros, fillers)) return 0;
    if (!GetByteWait(&answer, Due()) && answer == kNak)
        outcome = Outcome::Spoilt;
    return 0;
}

bool DebugProtocol::Answers(int& silent) {
    // The short waits of a block's attempts may be a busy host's, not a silent board's: the
    // identify, with the protocol's own waits, tells (and never takes the link down).
    DebugReply reply;
    if (Transact(0x18, nullptr, 0, &reply, 50) != 0) return false;
    silent = 0;
    return true;
}

bool DebugProtocol::Settle(size_t pending) {
    size_t count = std::min(sizeof kZeros, std::max(kFrameFiller, pending + 2));
    if (Send(kZeros, count)) return false;
    // The kernel's refusals of what the zeros ended, and the rest of any answer, go by. A block
    // written to a kernel that checks (never read back) has no answer but a byte: the first one
    // heard shows that the kernel has ended what it held, the zeros after it being strays.
    int most = pending && checks_ == Checks::Yes ? 1 : 64;
    uint8_t byte = 0;
    int heard = 0;
    while (heard < most && !GetByteWait(&byte, Due())) ++heard;
    port.Purge();
    strayRefusal_ = false;
    return heard > 0;
}

DebugProtocol::Outcome DebugProtocol::Receive(DebugReply* reply, bool staleAcks) {
    Outcome outcome = Outcome::Silent;
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint8_t header[2];
        bool good = false;
        bool whole = ReadExact(header, 2);
        for (int stale = 0; whole && staleAcks && header[0] == kAck && stale < 2; ++stale)
            header[0] = header[1], whole = ReadExact(header + 1, 1);
        if (whole) {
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
    size_t done = 0;
    int failures = 0, different = 0, silent = 0;
    do {
        // A clean line reads in the caller's pieces.
        size_t most = !transmit && lineFaults_ <= 0 ? count : LinePiece();
        size_t n = divisible ? std::min(most, count - done) : std::max<size_t>(count, 1);
        Outcome outcome = Outcome::Spoilt;
        if (int stop = move(done, n, outcome)) return stop;
        if (outcome != Outcome::Different) Learn(n, outcome != Outcome::Done);
        if (outcome == Outcome::Done) {
            done += n;
            failures = different = silent = 0;
            continue;
        }
        if (outcome != Outcome::Different) {
            different = 0;
            CountError(transmit);
        } else if (++different >= kDifferentAttempts) {
            return 1;  // the link is fine
        }
        silent = outcome == Outcome::Silent ? silent + 1 : 0;
        if ((silent >= kSilentAttempts && !Answers(silent)) || ++failures >= kBlockAttempts) break;
        // A written block the kernel refused leaves nothing on its way; a read one may.
        if (outcome != Outcome::Unsettled && outcome != Outcome::Silent)
            sleepMs(transmit ? 0 : kSettlePause);
        else if (Settle(transmit ? n : 0))
            silent = 0;  // it answers what ends a packet the line cut
    } while (done < count);
    if (done >= count) return 0;
    LinkLost();
    return linkUp ? 1 : 2;
}

// One block read of the kernel: the request, then count raw bytes and their check.
int DebugProtocol::ReadPiece(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                             size_t count, Outcome& outcome) {
    int sent = SendBlockRequest(0x28, request, requestLength, outcome);
    if (sent != 0 || outcome != Outcome::Done) return sent;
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
    bool checked = count > 0 && BoardChecks();
    std::vector<uint8_t> back;
    int round = 1;
    auto write = [&](size_t offset, size_t n, Outcome& outcome) {
        const uint8_t* bytes = data + offset;
        uint8_t part[11];
        std::memcpy(part, request, sizeof part);
        put32(part, address + static_cast<uint32_t>(offset));
        put32(part + 4, static_cast<uint32_t>(n));
        uint16_t check = debugChecksum(bytes, n);
        part[9] = static_cast<uint8_t>(check);
        part[10] = static_cast<uint8_t>(check >> 8);
        int sent = SendBlockRequest(0x28, part, 11, outcome);
        if (sent != 0 || outcome != Outcome::Done) return sent;
        outcome = Outcome::Unsettled;
        for (size_t done = 0; done < n;) {
            size_t piece = std::min<size_t>(n - done, 1024);
            if (Send(bytes + done, piece)) return 0;
            done += piece;
        }
        uint8_t answer = 0;
        if (BlockAnswer(answer)) return 0;
        // The kernel took the whole block and refused it: nothing of it is left to settle.
        if (answer == kNak) outcome = Outcome::Spoilt;
        if (answer != kAck) return 0;
        // Any 06h can pass for the ACK: a doubled one of the request, a byte changed on the
        // line. The block counts as written once the board shows that it holds it: by the
        // check of the whole block below, or read back here.
        if (checked) {
            outcome = Outcome::Done;
            if (round == 1) return 0;
            // A part written again shows at once that it holds: the line may pass another
            // byte for its ACK once more, which must not count as memory that does not take it.
            uint32_t crc = 0;
            bool known = false;
            if (int stop = CheckRange(address + static_cast<uint32_t>(offset), n, crc, known))
                return stop;
            if (known && crc != platform::crc32(bytes, n)) outcome = Outcome::Different;
            return 0;
        }
        return Verify(address + static_cast<uint32_t>(offset), bytes, n, back, outcome);
    };
    if (!checked) return Blockwise(count, true, write);
    std::vector<Range> parts{{0, count}};
    for (;; ++round) {
        for (const Range& part : parts) {
            size_t offset = part.first;
            if (int stop = Blockwise(part.second, true, [&](size_t at, size_t m, Outcome& outcome) {
                    return write(offset + at, m, outcome);
                }))
                return stop;
        }
        std::vector<Range> bad;
        for (const Range& part : parts)
            if (int stop = FindDifferent(address, data, part, bad)) return stop;
        if (bad.empty()) return 0;
        // Acknowledged and shown other than written, time after time: memory that does not
        // take it (no RAM there), not the line.
        if (round >= kDifferentAttempts) return 1;
        parts = std::move(bad);
    }
}

DebugProtocol::Clock::duration DebugProtocol::LineSpan(size_t count) const {
    int rate = port.GetRate();
    return rate > 0 ? std::chrono::microseconds(static_cast<int64_t>(count) * 10'000'000 / rate)
                    : Clock::duration::zero();
}

bool DebugProtocol::Send(const uint8_t* bytes, size_t count) {
    auto start = std::max(lineFree_, Clock::now());
    bool failed = Write(bytes, count);
    // A write returns once the rest fits the port's queue; a line faster than its rate (a
    // simulated one) is then further on than the rate tells.
    lineFree_ = std::min(start + LineSpan(count), Clock::now() + LineSpan(kPortQueue));
    return failed;
}

uint32_t DebugProtocol::Due() const {
    uint32_t margin = kAnswerMargin;
    if (lagSamples_ >= kLagSamples)
        margin = std::min(kAnswerMargin,
                          kLeastMargin + static_cast<uint32_t>(std::ceil(2 * answerLag_)));
    auto until = std::max(lineFree_, Clock::now()) + LineSpan(1);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<uint32_t>(std::max<int64_t>(left, 0)) + margin;
}

void DebugProtocol::Heard() {
    double late = std::chrono::duration<double, std::milli>(Clock::now() -
                                                            (lineFree_ + LineSpan(1)))
                      .count();
    answerLag_ = std::max(late, answerLag_ * kLagFade);
    ++lagSamples_;
}

uint32_t DebugProtocol::LineTime(size_t count) const {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(LineSpan(count)).count());
}

bool DebugProtocol::BlockAnswer(uint8_t& answer) {
    // Zeros after the data: once the block is whole the kernel takes them for strays; when the
    // line lost a byte of it they end it at once, and when it doubled one they end the frame
    // that the last byte began.
    size_t fillers = Fillers();
    if (Send(kZeros, fillers)) return true;
    // The data may still be on its way out of the port's queue.
    if (GetByteWait(&answer, Due())) return true;
    Heard();
    if (answer != kNak) return false;
    // The refusal of a frame the filler ended follows a refused block: it must not be taken
    // for the next request's answer. After a kernel that checks, the next request looks
    // past it rather than every refused block waiting for it.
    if (checks_ == Checks::Yes) {
        strayRefusal_ = true;
        return false;
    }
    uint8_t more = 0;
    GetByteWait(&more, LineTime(kBlockFiller) + 5);
    return false;
}

size_t DebugProtocol::Fillers() const {
    return checks_ == Checks::Yes ? kCheckedFiller : kBlockFiller;
}

bool DebugProtocol::BoardChecks() {
    if (checks_ != Checks::Unknown) return checks_ == Checks::Yes;
    checks_ = Checks::No;
    // A check of nothing, tried a few times when the line spoils it: a kernel without checks
    // acknowledges it and says nothing, or refuses it.
    const uint8_t none[8] = {};
    DebugPacket packet;
    packet.Build(kBlockCheck, none, sizeof none);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt) sleepMs(kResendPause);
        Outcome sent = Outcome::Silent;
        uint8_t answer = 0;
        if (SendOnce(packet, 250, sent, answer) != 0 || sent == Outcome::Silent) break;
        if (sent != Outcome::Done) continue;
        DebugReply reply;
        Outcome got = Receive(&reply);
        if (got == Outcome::Done && reply.code == kBlockCheck && reply.length >= 4) {
            checks_ = Checks::Yes;
            break;
        }
        if (got == Outcome::Silent) break;
    }
    return checks_ == Checks::Yes;
}

int DebugProtocol::CheckRange(uint32_t address, size_t count, uint32_t& crc, bool& known) {
    uint8_t request[8];
    put32(request, address);
    put32(request + 4, static_cast<uint32_t>(count));
    // The kernel answers once it has gone through the block, at 128 bytes a millisecond or more.
    uint32_t standing = ReadConstant();
    SetReadConstant(static_cast<uint32_t>(50 + count / 128));
    int result = -1;
    for (int attempt = 0, silent = 0; result < 0 && attempt < kBlockAttempts; ++attempt) {
        Outcome got = Outcome::Silent;
        if (int failed = SendBlockRequest(kBlockCheck, request, sizeof request, got)) {
            result = failed;
            break;
        }
        DebugReply reply;
        // A block's ACK the line doubled leaves the host an answer behind until here: it reads
        // the request's own ACK before the reply.
        if (got == Outcome::Done) got = Receive(&reply, true);
        if (got == Outcome::Done) {
            known = reply.code == kBlockCheck && reply.length >= 4;
            if (known) crc = get32(reply.data);
            result = 0;
            break;
        }
        CountError(false);
        silent = got == Outcome::Silent ? silent + 1 : 0;
        if (silent >= kSilentAttempts && !Answers(silent)) break;
        if (got == Outcome::Spoilt)
            sleepMs(kSettlePause);
        else if (Settle(0))
            silent = 0;
    }
    SetReadConstant(standing);
    if (result >= 0) return result;
    LinkLost();
    return linkUp ? 1 : 2;
}

int DebugProtocol::FindDifferent(uint32_t address, const uint8_t* data, Range range,
                                 std::vector<Range>& bad) {
    auto [offset, count] = range;
    uint32_t crc = 0;
    bool known = false;
    if (int stop = CheckRange(address + static_cast<uint32_t>(offset), count, crc, known))
        return stop;
    if (known && crc == platform::crc32(data + offset, count)) return 0;
    if (count <= kCheckedPiece) {
        bad.push_back(range);
        return 0;
    }
    size_t half = count / 2;
    if (int stop = FindDifferent(address, data, {offset, half}, bad)) return stop;
    return FindDifferent(address, data, {offset + half, count - half}, bad);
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
