/*
 * Carries bytes between a host and a simulated board through two queues, in which each byte has
 * the time it is due and the rate it was sent at. hostWrite fills the queue to the board, whose
 * thread in run() hands due bytes to onByte; answers go through sendLocked into the other queue,
 * which hostRead empties. Both sides share mutex_, and changed_ wakes whichever is waiting. The
 * derived board supplies the hooks, which run with the mutex held, so they must use the members
 * that do not lock. It calls startBoard once it is built and stopBoard before it is destroyed.
 */
#include "outside/board/sim_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/crc32.h"
#include "platform/base/environment.h"

namespace board {

namespace {

constexpr size_t kTransmitQueue = 4096;

}  // namespace

// Each step doubles the sum and adds the byte to the low half only, dropping the carry: 0x00C0
// with byte 0x90 gives 0x0110, not 0x0210. If the top bit was set before doubling, 0xA097 is XORed
// in. The result depends on the order of the bytes, and passing an earlier result as c continues a
// sum.
uint16_t packetChecksum(const uint8_t* bytes, size_t count, uint16_t c) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t t = 2u * c;
        uint16_t next = static_cast<uint16_t>((t & 0xFF00) | ((t + bytes[i]) & 0x00FF));
        if (c & 0x8000) next ^= 0xA097;
        c = next;
    }
    return c;
}

// Bytes beyond the end count as 0, so a short packet still gives a value: {0x34, 0x12} reads as
// 0x1234.
uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < d.size(); ++i) v |= uint32_t{d[at + i]} << (8 * i);
    return v;
}

uint16_t le16(const std::vector<uint8_t>& d, size_t at) {
    return static_cast<uint16_t>((at < d.size() ? d[at] : 0) |
                                 (at + 1 < d.size() ? d[at + 1] << 8 : 0));
}

// ---- the host's end ---------------------------------------------------------------------

std::unique_ptr<platform::SerialDevice> openBoardPort(std::shared_ptr<SimLine> board,
                                                      const std::string& name,
                                                      const std::string& missing,
                                                      std::string* error) {
    if (!board) {
        if (error) *error = missing;
        return nullptr;
    }
    if (!board->hostOpen()) {
        if (error) *error = "The simulated board " + name + " is in use";
        return nullptr;
    }
    return std::make_unique<SimLinePort>(std::move(board));
}

// Changes the host's rate only. The board keeps its own, and bytes are lost in both directions
// until the two agree. A refused rate leaves the previous one in force.
bool SimLinePort::setLine(int rate, bool) {
    if (rate < 50 || rate > 921600 || line_->hostRefusesRate(rate))
        return fail(EINVAL, "The rate " + std::to_string(rate) + " is not supported");
    line_->hostSetRate(rate);
    rate_ = rate;
    return true;
}

int SimLinePort::read(void* buffer, size_t count) {
    return line_->hostRead(static_cast<uint8_t*>(buffer), count, timeouts_);
}

// Reports success even when bytes are dropped on the way, as a sender on a serial line cannot
// tell.
bool SimLinePort::write(const void* data, size_t count) {
    line_->hostWrite(static_cast<const uint8_t*>(data), count);
    return true;
}

// Bytes already written stay on their way to the board; only the input side is purged.
bool SimLinePort::purge(bool input, bool) {
    if (input) line_->hostPurge();
    return true;
}

bool SimLinePort::setDtr(bool on) {
    line_->hostSetDtr(on);
    return true;
}

bool SimLinePort::modemStatus(uint32_t& status) {
    status = line_->hostModemStatus();
    return true;
}

bool SimLinePort::sendBreak(int) {
    line_->hostBreak();
    return true;
}

// ---- the line ---------------------------------------------------------------------------

SimLine::SimLine(int boardRate, double clockHz) : boardRate_(boardRate), clockHz_(clockHz) {
    if (auto text = platform::getEnvironment("ORVANE_SIM_SPEEDUP")) {
        // Text that is not a number gives 0 here and so leaves the speed-up unchanged, as does a
        // factor below 1.
        double f = std::atof(text->c_str());
        if (f >= 1) speedup_ = f;
    }
}

SimLine::~SimLine() = default;

// Kept apart from the constructor because run() calls virtual hooks, which exist only once the
// derived board is fully built.
void SimLine::startBoard() {
    thread_ = std::thread([this] { run(); });
}

void SimLine::stopBoard() {
    {
        // Setting quit_ under the mutex keeps run() from missing it between its test and its wait.
        // The lock must be released before the join, since run() needs the mutex to leave its
        // wait.
        std::lock_guard<LineMutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SimLine::setSpeedup(double factor) {
    std::lock_guard<LineMutex> lock(mutex_);
    speedup_ = std::max(1.0, factor);
}

void SimLine::setHostRefusedRates(const std::set<int>& rates) {
    std::lock_guard<LineMutex> lock(mutex_);
    hostRefusedRates_ = rates;
}

bool SimLine::hostRefusesRate(int rate) const {
    std::lock_guard<LineMutex> lock(mutex_);
    return hostRefusedRates_.count(rate) != 0;
}

// The index counts from the next byte to be sent: with 10 sent so far, index 2 means byte number
// 12. A mask of 0 stands for a drop, so corruptToHost with mask 0 also loses the byte.
void SimLine::dropToHost(size_t index) {
    std::lock_guard<LineMutex> lock(mutex_);
    hostFaults_[sentToHost_ + index] = 0;
}

void SimLine::corruptToHost(size_t index, uint8_t xorMask) {
    std::lock_guard<LineMutex> lock(mutex_);
    hostFaults_[sentToHost_ + index] = xorMask;
}

void SimLine::dropToBoard(size_t index) {
    std::lock_guard<LineMutex> lock(mutex_);
    boardDrops_.insert(sentToBoard_ + index);
}

void SimLine::doubleToBoard(size_t index) {
    std::lock_guard<LineMutex> lock(mutex_);
    boardDoubles_.insert(sentToBoard_ + index);
}

void SimLine::doubleToHost(size_t index) {
    std::lock_guard<LineMutex> lock(mutex_);
    hostDoubles_.insert(sentToHost_ + index);
}

void SimLine::delayToHost(uint32_t ms) { setLocked(hostDelayMs_, ms); }

void SimLine::truncateNextReply(size_t length) { setLocked(truncateReply_, length); }

void SimLine::setDead(bool dead) {
    std::lock_guard<LineMutex> lock(mutex_);
    dead_ = dead;
    // Without this, a limit that stopAnsweringAfter has already reached would make the line dead
    // again at the next byte sent.
    if (!dead) deadAfter_ = UINT64_MAX;
}

// Lets exactly this many more bytes through: with 10 sent and 3 given, numbers 10 to 12 go out and
// number 13 sets dead_. From then on bytes to the board are lost as well.
void SimLine::stopAnsweringAfter(size_t bytes) {
    std::lock_guard<LineMutex> lock(mutex_);
    deadAfter_ = sentToHost_ + bytes;
}

void SimLine::setNoise(double rate, uint32_t seed) {
    std::lock_guard<LineMutex> lock(mutex_);
    noiseRate_ = rate;
    noise_.seed(seed);
}

uint64_t SimLine::noiseFaults() const { return locked(noiseFaults_); }

// Returns how many copies of the byte travel: 0 for a lost byte, 1 for a whole one or one with a
// flipped bit, 2 for a doubled one. The callers add an injected doubling to this, so a byte that
// noise loses can still arrive once. The same seed and traffic give the same faults.
int SimLine::noisy(uint8_t& byte) {
    if (noiseRate_ <= 0 || std::uniform_real_distribution<double>(0, 1)(noise_) >= noiseRate_)
        return 1;
    ++noiseFaults_;
    switch (noise_() % 3) {
    case 0: return 0;
    case 1: byte ^= static_cast<uint8_t>(1u << (noise_() % 8)); return 1;
    default: return 2;
    }
}

uint64_t SimLine::bytesToHost() const { return locked(sentToHost_); }

uint64_t SimLine::bytesToBoard() const { return locked(sentToBoard_); }

int SimLine::lineRate() const { return locked(boardRate_); }

int SimLine::guardedWrites() const { return locked(guarded_); }

std::string SimLine::programOutput() const { return locked(output_); }

void SimLine::setMaxRate(int rate) { setLocked(maxRate_, rate); }

void SimLine::setBlockChecks(bool on) { setLocked(blockChecks_, on); }

std::vector<uint8_t> SimLine::readMemory(uint32_t address, size_t count) const {
    std::lock_guard<LineMutex> lock(mutex_);
    Bytes out;
    for (size_t i = 0; i < count; ++i) out.push_back(memAt(address + static_cast<uint32_t>(i)));
    return out;
}

// Writes straight to memory, not through storeByte, so the board's guard does not apply. Addresses
// wrap by a mask, which needs a memory size that is a power of two.
void SimLine::writeMemory(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::lock_guard<LineMutex> lock(mutex_);
    Bytes& memory = memoryLocked();
    for (size_t i = 0; i < bytes.size(); ++i) memory[(address + i) & (memory.size() - 1)] = bytes[i];
}

bool SimLine::running() const {
    std::lock_guard<LineMutex> lock(mutex_);
    return runningLocked();
}

size_t SimLine::plantedBreakpoints() const {
    std::lock_guard<LineMutex> lock(mutex_);
    return plantedLocked();
}

uint64_t SimLine::cycles() const {
    std::lock_guard<LineMutex> lock(mutex_);
    return cyclesLocked();
}

double SimLine::secondsRun() const {
    std::lock_guard<LineMutex> lock(mutex_);
    return static_cast<double>(cyclesLocked()) / clockHz_;
}

void SimLine::setClockHz(double hz) {
    // secondsRun divides by the clock, so zero and negative values are ignored.
    if (hz > 0) setLocked(clockHz_, hz);
}

double SimLine::clockHz() const { return locked(clockHz_); }

// Returns whether the code was one of these. Writes get no reply frame, only the 0x06 that
// frameByte sent before calling packet().
bool SimLine::memoryPacket(uint8_t code, const Bytes& d) {
    const uint32_t a = le32(d, 0);
    size_t writes = 0;
    switch (code) {
    // The byte read travels as the reply's code, with no data after it.
    case 0x37: reply(memAt(a), {}); return true;
    case 0x38: reply(0x38, {memAt(a), memAt(a + 1)}); return true;
    case 0x39: reply(0x39, {memAt(a), memAt(a + 1), memAt(a + 2), memAt(a + 3)}); return true;
    case 0x3B: writes = 1; break;
    case 0x3C: writes = 2; break;
    case 0x3D: writes = 4; break;
    case 0x47: {
        // The packet still counts as handled, but the host gets no answer beyond the 0x06.
        if (!blockChecks_) return true;
        // The check of what the board holds: count bytes from the address.
        uint32_t count = std::min<uint32_t>(le32(d, 4), 0x10000);
        Bytes held;
        for (uint32_t i = 0; i < count; ++i) held.push_back(memAt(a + i));
        uint32_t crc = platform::crc32(held.data(), held.size());
        reply(0x47, {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                     static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)});
        return true;
    }
    default: return false;
    }
    // The values follow the 4-byte address, and missing ones are written as 0: a two-byte write
    // with only one value stores that value and then 0.
    for (size_t i = 0; i < writes; ++i)
        storeByte(a + static_cast<uint32_t>(i), 4 + i < d.size() ? d[4 + i] : 0);
    return true;
}

// Byte 8 selects a read (0), a raw write (1) or a fill (2), and only a fill returns true. A read
// is answered with bare bytes and their checksum, without a frame, so it is not kept for
// resending. Reads and raw writes are cut to 64K.
bool SimLine::blockPacket(const Bytes& d) {
    uint32_t address = le32(d, 0), count = le32(d, 4);
    uint8_t op = d.size() > 8 ? d[8] : 0xFF;
    if (op == 0) {
        Bytes block;
        for (uint32_t i = 0; i < count && i < 0x10000; ++i) block.push_back(memAt(address + i));
        uint16_t check = packetChecksum(block.data(), block.size());
        block.push_back(static_cast<uint8_t>(check));
        block.push_back(static_cast<uint8_t>(check >> 8));
        sendLocked(block);
    } else if (op == 1 && count > 0) {
        // A count of 0 must not get here: the end of a raw write is tested only after a byte has
        // come in, so the next byte on the line would be swallowed as data.
        startRawWrite(address, std::min<uint32_t>(count, 0x10000), le16(d, 9));
    } else if (op == 2) {
        uint8_t value = d.size() > 9 ? d[9] : 0;
        // A fill stops at the end of memory instead of wrapping round to its start.
        for (uint32_t i = 0; i < count && address + i < memoryLocked().size(); ++i)
            storeByte(address + i, value);
        return true;
    }
    return false;
}

// The rate comes in hundreds, so 1152 asks for 115200. A refusal offers the highest rate in the
// same unit. Either way the new rate only becomes pending: answerByte applies it when the host
// acknowledges, so the reply itself still travels at the old rate.
void SimLine::rateRequest(const Bytes& d) {
    int rate = le16(d, 0) * 100;
    if (rate > maxRate_ || rate < 2400) {
        int offer = maxRate_ / 100;
        reply('E', {static_cast<uint8_t>(offer), static_cast<uint8_t>(offer >> 8)});
        pendingRate_ = maxRate_;
    } else {
        reply(0x36, {});
        pendingRate_ = rate;
    }
}

double SimLine::byteMicros(int rate) const {
    if (rate <= 0) return 0;
    // At 115200 baud a byte takes about 86.8 microseconds, and half of that with a speed-up of 2.
    return 10e6 / rate / speedup_;
}

bool SimLine::hostOpen() {
    std::lock_guard<LineMutex> lock(mutex_);
    if (hostOpen_) return false;
    hostOpen_ = true;
    hostRate_ = 9600;
    return true;
}

void SimLine::hostClose() {
    std::lock_guard<LineMutex> lock(mutex_);
    hostOpen_ = false;
    // The next host to open the line must not read answers meant for this one. Bytes on their way
    // to the board are left to arrive.
    toHost_.clear();
    hostClosed();
}

void SimLine::hostSetRate(int rate) { setLocked(hostRate_, rate); }

void SimLine::hostWrite(const uint8_t* data, size_t count) {
    {
        std::unique_lock<LineMutex> lock(mutex_);
        for (size_t i = 0; i < count; ++i) {
            // The driver holds 4 KB on its way out; a longer write waits for the line, as a real
            // port's does.
            while (toBoard_.size() >= kTransmitQueue && !quit_) {
                auto due = toBoard_.front().due;
                // While waiting the mutex is released, so the board's thread can take bytes. If
                // the first byte is already due, waiting until that time would return at once, so
                // a short wait gives the thread its turn.
                if (due > Clock::now())
                    changed_.wait_until(lock, due);
                else
                    changed_.wait_for(lock, std::chrono::milliseconds(1));
            }
            auto now = Clock::now();
            // Lost bytes are numbered too, so that the indexes of injected faults refer to what
            // the host wrote. Each fault is erased as it is used and so strikes once.
            uint64_t index = sentToBoard_++;
            if (dead_ || boardDrops_.erase(index)) continue;
            uint8_t byte = data[i];
            int copies = noisy(byte) + (boardDoubles_.erase(index) ? 1 : 0);
            for (; copies > 0; --copies) {
                // A byte starts when the line is free, not before: three bytes written together at
                // 9600 baud without speed-up are due after about 1.04, 2.08 and 3.13 ms.
                auto start = std::max(now, toBoardFree_);
                auto due = start + std::chrono::nanoseconds(
                                       static_cast<int64_t>(1000 * byteMicros(hostRate_)));
                toBoardFree_ = due;
                toBoard_.push_back({byte, due, hostRate_});
            }
        }
    }
    changed_.notify_all();
}

// Takes due bytes until the timer says to stop; a remaining time of 0 ends the read and a negative
// one means no limit. It may return fewer bytes than asked for, or none.
int SimLine::hostRead(uint8_t* out, size_t count, const platform::SerialTimeouts& timeouts) {
    std::unique_lock<LineMutex> lock(mutex_);
    auto origin = Clock::now();
    auto ms = [&](Clock::time_point t) {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(t - origin).count());
    };
    platform::SerialReadTimer timer(timeouts, count, 0);
    size_t got = 0;
    while (true) {
        auto now = Clock::now();
        while (got < count && !toHost_.empty() && toHost_.front().due <= now) {
            InFlight f = toHost_.front();
            toHost_.pop_front();
            // Skipped before byteArrived, so a garbled byte does not count as an arrival for the
            // timeouts.
            if (f.rate != hostRate_) continue;  // garbled at the wrong rate
            out[got++] = f.byte;
            timer.byteArrived(ms(now));
        }
        int64_t wait = timer.remaining(got, ms(now));
        if (wait == 0) break;
        auto until = wait < 0 ? Clock::time_point::max() : now + std::chrono::milliseconds(wait);
        if (!toHost_.empty()) until = std::min(until, toHost_.front().due);
        // An unlimited wait has its own call because the largest time point can overflow inside
        // wait_until.
        if (until == Clock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, until);
    }
    return static_cast<int>(got);
}

// Removes only what has already arrived; bytes still in flight are read later.
void SimLine::hostPurge() {
    std::lock_guard<LineMutex> lock(mutex_);
    auto now = Clock::now();
    while (!toHost_.empty() && toHost_.front().due <= now) toHost_.pop_front();
}

void SimLine::sendLocked(const Bytes& bytes) {
    auto now = Clock::now();
    for (uint8_t byte : bytes) {
        uint64_t index = sentToHost_++;
        if (index >= deadAfter_) dead_ = true;
        if (dead_) continue;
        auto fault = hostFaults_.find(index);
        if (fault != hostFaults_.end()) {
            uint8_t mask = fault->second;
            hostFaults_.erase(fault);
            if (mask == 0) continue;
            byte ^= mask;
        }
        int copies = noisy(byte) + (hostDoubles_.erase(index) ? 1 : 0);
        for (; copies > 0; --copies) {
            // The delay is measured from the call and not added per byte: the first byte waits for
            // it, and the rest of the block follows at line speed.
            auto start = std::max(now + std::chrono::milliseconds(hostDelayMs_), toHostFree_);
            auto due = start +
                       std::chrono::nanoseconds(static_cast<int64_t>(1000 * byteMicros(boardRate_)));
            toHostFree_ = due;
            toHost_.push_back({byte, due, boardRate_});
        }
    }
    changed_.notify_all();
}

// Returns true when the byte needs no further handling. While a reply is unacknowledged, 0x06
// settles it and 0x15 has it sent again, up to maxResends_ times and then in silence. Another byte
// means the host has moved on, so the reply is forgotten. With no reply open, a stray 0x00, 0x06
// or 0x15 is swallowed.
bool SimLine::answerByte(uint8_t byte) {
    if (!lastReply_.empty()) {
        if (byte == 0x06) {
            lastReply_.clear();
            if (pendingRate_) boardRate_ = pendingRate_, pendingRate_ = 0;
            return true;
        }
        if (byte == 0x15) {
            if (++replyResends_ <= maxResends_) sendLocked(lastReply_);
            return true;
        }
        lastReply_.clear();
    }
    return byte == 0x00 || byte == 0x06 || byte == 0x15;
}

void SimLine::frameByte(uint8_t byte) {
    frame_.push_back(byte);
    // A frame is code, length, data and two checksum bytes, so a length of 4 makes 8 bytes in all.
    if (frame_.size() < 2 || frame_.size() < size_t{frame_[1]} + 4u) return;
    Bytes f;
    f.swap(frame_);
    uint16_t got = static_cast<uint16_t>(f[f.size() - 2] | f[f.size() - 1] << 8);
    if (packetChecksum(f.data(), f.size() - 2) != got || nakNext_) {
        nakNext_ = false;
        sendLocked({0x15});
        return;
    }
    // The acknowledgement must go out before packet(), whose reply the host expects after it.
    sendLocked({0x06});
    packet(f[0], Bytes(f.begin() + 2, f.end() - 2));
}

// The length is a single byte, so data may hold at most 255 bytes. The frame is kept until
// answerByte sees the host's response.
void SimLine::sendFrame(uint8_t code, const Bytes& data) {
    Bytes f{code, static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    uint16_t c = packetChecksum(f.data(), f.size());
    f.push_back(static_cast<uint8_t>(c));
    f.push_back(static_cast<uint8_t>(c >> 8));
    sendLocked(f);
    lastReply_ = f;
    replyResends_ = 0;
}

void SimLine::reply(uint8_t code, const Bytes& data) {
    Bytes body = data;
    // The body is cut before framing, so the host gets a short frame whose length and checksum are
    // right. The cut is used up by the next reply, even one too short to be affected.
    if (truncateReply_ < body.size()) body.resize(truncateReply_);
    truncateReply_ = SIZE_MAX;
    sendFrame(code, body);
}

void SimLine::startRawWrite(uint32_t address, size_t count, uint16_t check) {
    rawWrite_ = true;
    rawAddress_ = address;
    rawCount_ = count;
    rawCheck_ = check;
    rawData_.clear();
}

// During a raw write each byte is data, including values such as 0x06 that otherwise have a
// meaning of their own.
bool SimLine::rawByte(uint8_t byte) {
    if (!rawWrite_) return false;
    rawData_.push_back(byte);
    if (rawData_.size() >= rawCount_) finishRawWrite();
    return true;
}

void SimLine::finishRawWrite() {
    rawWrite_ = false;
    // Nothing is stored until the whole block has passed its check, so a damaged transfer leaves
    // memory as it was.
    if (packetChecksum(rawData_.data(), rawData_.size()) != rawCheck_) {
        sendLocked({0x15});
        return;
    }
    for (size_t i = 0; i < rawData_.size(); ++i)
        storeByte(rawAddress_ + static_cast<uint32_t>(i), rawData_[i]);
    sendLocked({0x06});
}

void SimLine::run() {
    std::unique_lock<LineMutex> lock(mutex_);
    while (!quit_) {
        auto now = Clock::now();
        bool took = false;
        while (!toBoard_.empty() && toBoard_.front().due <= now) {
            InFlight f = toBoard_.front();
            toBoard_.pop_front();
            took = true;
            // Compared byte by byte because onByte may change the board's rate, which then applies
            // to the bytes queued behind.
            if (f.rate != boardRate_) continue;
            onByte(f.byte);
            lastByte_ = now;
        }
        if (took) changed_.notify_all();
        // A lost byte would leave a frame waiting forever, so incomplete input is dropped after a
        // silence of 400 ms plus 8 byte times, about 433 ms at 2400 baud without speed-up.
        auto gap = std::chrono::milliseconds(400) + std::chrono::microseconds(static_cast<int64_t>(
                                                        8 * byteMicros(std::max(boardRate_, 1))));
        if (partialInput() && now - lastByte_ > gap) dropPartialInput();
        if (programRuns()) {
            runSlice();
            // This branch does not wait on changed_, so the hand-over is where the host's threads
            // get their turn at the mutex.
            mutex_.handOver(lock);
            continue;
        }
        // Wakes at least every 100 ms even on a silent line, so that the test for stale partial
        // input above is repeated.
        auto until = now + std::chrono::milliseconds(100);
        if (!toBoard_.empty()) until = std::min(until, toBoard_.front().due);
        changed_.wait_until(lock, until);
    }
}

}  // namespace board
