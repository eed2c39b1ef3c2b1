#pragma once
// The serial line of a simulated board, shared by the Rabbit and the Z180 boards: bytes that
// take the time of 10 bits at the line rate (divided by the speed-up), a byte sent at another
// rate than the receiver's lost, a transmit queue of 4 KB on the host's side, injected faults,
// and the board's thread that takes the bytes due and runs the program between them. The host
// reaches a board through SimLinePort, the serial device of "sim:" names.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/serial_port.h"

namespace board {

// The debug kernel's packet check and the little-endian fields of its requests (a field past the
// end reads 0).
uint16_t packetChecksum(const uint8_t* bytes, size_t count, uint16_t c = 0);
uint32_t le32(const std::vector<uint8_t>& d, size_t at);
inline uint32_t le24(const std::vector<uint8_t>& d, size_t at) { return le32(d, at) & 0xFFFFFF; }
uint16_t le16(const std::vector<uint8_t>& d, size_t at);

// The line's lock, taken by the board's thread between every slice of a running program and by
// the host's threads. A plain mutex lets the board's thread take it straight back, so a host
// waiting for it (a reply, a program's output) could starve for as long as the program ran;
// the board's thread gives way while a host waits.
class LineMutex {
public:
    void lock() {
        waiting_.fetch_add(1);
        mutex_.lock();
        waiting_.fetch_sub(1);
    }
    void unlock() { mutex_.unlock(); }
    bool othersWaiting() const { return waiting_.load() != 0; }
    // Lets the threads waiting for the lock have it before the holder takes it back.
    void handOver(std::unique_lock<LineMutex>& held) {
        held.unlock();
        do {
            std::this_thread::yield();
        } while (othersWaiting());
        held.lock();
    }

private:
    std::mutex mutex_;
    std::atomic<int> waiting_{0};
};

class SimLine {
public:
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    // Line time divided by this factor (1 real time); ORVANE_SIM_SPEEDUP sets the default.
    void setSpeedup(double factor);
    // Rates the host's port cannot take (an adapter without them).
    void setHostRefusedRates(const std::set<int>& rates);
    bool hostRefusesRate(int rate) const;

    // Faults. Counts are of bytes from now on in that direction.
    void dropToHost(size_t index);                      // the byte is lost
    void corruptToHost(size_t index, uint8_t xorMask);  // the byte arrives with bits flipped
    void dropToBoard(size_t index);
    void doubleToHost(size_t index);  // the byte arrives twice
    void doubleToBoard(size_t index);
    void delayToHost(uint32_t ms);  // every byte to the host from now on comes this much later
    void truncateNextReply(size_t length);  // the next reply carries at most this many data bytes
    void setDead(bool dead);                // the line carries nothing either way
    void stopAnsweringAfter(size_t bytes);  // goes dead after sending this many more bytes
    // A noisy line: from now on each byte either way is, at this rate, lost, changed in one bit
    // or doubled (the three alike likely), from a generator seeded with `seed`. 0 ends it.
    void setNoise(double rate, uint32_t seed);
    uint64_t noiseFaults() const;  // bytes the noise touched so far
    // Counts of what the line carried.
    uint64_t bytesToHost() const;
    uint64_t bytesToBoard() const;

    // What the board did: the rate its side of the line runs at, the host's writes into the
    // kernel's area that it refused, and the program's output so far.
    int lineRate() const;
    int guardedWrites() const;
    std::string programOutput() const;

    // The highest rate the kernel accepts (default 460800).
    void setMaxRate(int rate);
    // A kernel of an older kind, without the block check: it acknowledges 0x47 and answers
    // nothing.
    void setBlockChecks(bool on);
    // Memory and the processor's run as the board holds them (for tests): the clock cycles since
    // its last reset and the time they take at the board's clock.
    std::vector<uint8_t> readMemory(uint32_t address, size_t count) const;
    void writeMemory(uint32_t address, const std::vector<uint8_t>& bytes);
    bool running() const;
    size_t plantedBreakpoints() const;
    uint64_t cycles() const;
    double secondsRun() const;
    void setClockHz(double hz);
    double clockHz() const;

    // The host's end, called by the port with mutex_ not held.
    bool hostOpen();
    void hostClose();
    void hostSetRate(int rate);
    void hostWrite(const uint8_t* data, size_t count);
    int hostRead(uint8_t* out, size_t count, const platform::SerialTimeouts& timeouts);
    void hostPurge();
    virtual void hostSetDtr(bool) {}
    virtual void hostBreak() {}
    virtual uint32_t hostModemStatus() const = 0;

protected:
    using Clock = std::chrono::steady_clock;
    using Bytes = std::vector<uint8_t>;

    // The board's line starts at this rate, its processor's clock at clockHz.
    SimLine(int boardRate, double clockHz);
    virtual ~SimLine();
    // The board's thread, started once the board is set up and ended before it goes.
    void startBoard();
    void stopBoard();

    // Board side, mutex_ held.
    void sendLocked(const Bytes& bytes);
    double byteMicros(int rate) const;
    // What the board does with a byte from the host.
    virtual void onByte(uint8_t byte) = 0;
    // Input that stopped half-way (a packet, a block) is dropped after a silence of 400 ms and
    // 8 bytes' time: the host sends it again.
    virtual bool partialInput() const = 0;
    virtual void dropPartialInput() = 0;
    // While the program runs, the thread runs it in slices between the bytes.
    virtual bool programRuns() const = 0;
    virtual void runSlice() = 0;
    // The host closed the port.
    virtual void hostClosed() {}

    // The debug kernel's framing, mutex_ held. A byte between packets: the host's ACK of the
    // last reply (which moves to a rate agreed on), its NAK (the reply again, at most
    // `maxResends_` times) or a stray 0x00, ACK or NAK; true when taken.
    bool answerByte(uint8_t byte);
    // A byte of the packet being received; a whole one is acknowledged and goes to packet(), a
    // bad one (or the one after nakNext_) is answered NAK.
    void frameByte(uint8_t byte);
    virtual void packet(uint8_t code, const Bytes& data) = 0;
    // A reply (cut by truncateNextReply) and a frame as it stands; the host's ACK ends it.
    void reply(uint8_t code, const Bytes& data);
    void sendFrame(uint8_t code, const Bytes& data);
    // The raw data of a block write: its bytes go to storeByte once all came with the right
    // check; true when the byte was one of them.
    void startRawWrite(uint32_t address, size_t count, uint16_t check);
    bool rawByte(uint8_t byte);
    virtual bool storeByte(uint32_t address, uint8_t value) = 0;

    // The board's processor, mutex_ held: its physical memory (a power of two in size), the
    // cycles it ran, whether the program runs, and the breakpoints the kernel planted.
    virtual std::vector<uint8_t>& memoryLocked() = 0;
    virtual const std::vector<uint8_t>& memoryLocked() const = 0;
    virtual uint64_t cyclesLocked() const = 0;
    virtual bool runningLocked() const = 0;
    virtual size_t plantedLocked() const = 0;
    uint8_t memAt(uint32_t address) const {
        const Bytes& m = memoryLocked();
        return m[address & (m.size() - 1)];
    }

    // The kernel's packets both boards answer alike, mutex_ held. A memory packet (0x37-0x39
    // reads, 0x3B-0x3D writes through storeByte, 0x47 the CRC-32 of the count bytes from an
    // address, answered low byte first); true when the code was one.
    bool memoryPacket(uint8_t code, const Bytes& d);
    // 0x28: a block read (sent with its check), a raw write or a fill through storeByte; true
    // after a fill, which each board acknowledges its own way.
    bool blockPacket(const Bytes& d);
    // 0x36: a new rate, refused above maxRate_ with 'E' and the highest rate, which the kernel
    // then moves to.
    void rateRequest(const Bytes& d);

    // The processor calls a routine for the host: at the logical address in bytes 0-1, HL from
    // bytes 2-3, returning to `trap`.
    template <class Cpu>
    static void enterCall(Cpu& c, const Bytes& d, uint16_t trap) {
        c.main.h = static_cast<uint8_t>(le16(d, 2) >> 8), c.main.l = static_cast<uint8_t>(le16(d, 2));
        c.sp = static_cast<uint16_t>(c.sp - 2);
        c.memory()[c.physical(c.sp)] = static_cast<uint8_t>(trap);
        c.memory()[c.physical(static_cast<uint16_t>(c.sp + 1))] = static_cast<uint8_t>(trap >> 8);
        c.pc = le16(d, 0);
    }
    // The kernel's character output routine, entered: the character in L goes to the host (0x00
    // and 0xA5, which would read as framing, as '?') and the routine returns.
    template <class Cpu>
    void putChar(Cpu& c) {
        uint8_t ch = c.main.l;
        if (ch == 0x00 || ch == 0xA5) ch = '?';
        output_.push_back(static_cast<char>(ch));
        sendLocked({ch});
        c.pc = static_cast<uint16_t>(memAt(c.physical(c.sp)) |
                                     memAt(c.physical(static_cast<uint16_t>(c.sp + 1))) << 8);
        c.sp = static_cast<uint16_t>(c.sp + 2);
    }
    // The registers the two processors' images begin with: IY, IX, the alternate and the main
    // bank (20 bytes from L to A).
    template <class Cpu>
    static void putZ80Registers(Bytes& b, const Cpu& c) {
        for (uint16_t v : {c.iy, c.ix}) b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
        for (const auto* r : {&c.alt, &c.main}) b.insert(b.end(), {r->l, r->h, r->e, r->d, r->c, r->b, r->f, r->a});
    }
    template <class Cpu>
    static void takeZ80Registers(Cpu& c, const Bytes& b) {
        c.iy = le16(b, 0);
        c.ix = le16(b, 2);
        size_t at = 4;
        for (auto* r : {&c.alt, &c.main})
            for (uint8_t* field : {&r->l, &r->h, &r->e, &r->d, &r->c, &r->b, &r->f, &r->a}) *field = b[at++];
    }

    // A copy of a field of the board's, or a change to it, under mutex_: the boards' own getters
    // and setters.
    template <class T>
    T locked(const T& field) const {
        std::lock_guard<LineMutex> lock(mutex_);
        return field;
    }
    template <class T, class V>
    void setLocked(T& field, const V& value) {
        std::lock_guard<LineMutex> lock(mutex_);
        field = value;
    }

    mutable LineMutex mutex_;
    std::condition_variable_any changed_;
    bool quit_ = false;
    double speedup_ = 1;
    int boardRate_;
    double clockHz_;
    int maxRate_ = 460800;
    int hostRate_ = 0;
    bool hostOpen_ = false;
    bool dead_ = false;
    size_t truncateReply_ = SIZE_MAX;
    Clock::time_point lastByte_{};
    Bytes frame_;      // the packet being received
    Bytes lastReply_;  // waiting for the host's ACK
    int replyResends_ = 0;
    int maxResends_ = INT32_MAX;
    int pendingRate_ = 0;  // switched to once the host acknowledges the rate reply
    bool nakNext_ = false;
    bool blockChecks_ = true;
    bool rawWrite_ = false;
    int guarded_ = 0;
    std::string output_;

private:
    void finishRawWrite();
    // How many times the byte goes out under the noise (0, 1 or 2), maybe changed. mutex_ held.
    int noisy(uint8_t& byte);

    struct InFlight {
        uint8_t byte;
        Clock::time_point due;
        int rate;
    };
    void run();

    std::thread thread_;
    std::set<int> hostRefusedRates_;
    std::deque<InFlight> toBoard_, toHost_;
    Clock::time_point toBoardFree_{}, toHostFree_{};
    uint64_t sentToHost_ = 0, sentToBoard_ = 0;
    std::map<uint64_t, uint8_t> hostFaults_;  // index -> xor (0: drop)
    std::set<uint64_t> boardDrops_;
    std::set<uint64_t> boardDoubles_;
    std::set<uint64_t> hostDoubles_;
    uint32_t hostDelayMs_ = 0;
    uint64_t deadAfter_ = UINT64_MAX;
    double noiseRate_ = 0;
    std::mt19937 noise_;
    uint64_t noiseFaults_ = 0;
    uint32_t rawAddress_ = 0;
    size_t rawCount_ = 0;
    uint16_t rawCheck_ = 0;
    Bytes rawData_;
};

// The host's end of a board's line, as a serial device.
class SimLinePort final : public platform::SerialDevice {
public:
    explicit SimLinePort(std::shared_ptr<SimLine> line) : line_(std::move(line)) {}
    ~SimLinePort() override { line_->hostClose(); }

    bool setLine(int rate, bool) override;
    int rate() const override { return rate_; }
    void setTimeouts(const platform::SerialTimeouts& t) override { timeouts_ = t; }
    platform::SerialTimeouts timeouts() const override { return timeouts_; }
    int read(void* buffer, size_t count) override;
    bool write(const void* data, size_t count) override;
    bool purge(bool input, bool) override;
    bool setDtr(bool on) override;
    bool setRts(bool) override { return true; }
    bool modemStatus(uint32_t& status) override;
    bool sendBreak(int) override;
    bool hasModemLines() const override { return true; }
    uint32_t queueSize() const override { return 4096; }

private:
    std::shared_ptr<SimLine> line_;
    platform::SerialTimeouts timeouts_;
    int rate_ = 0;
};

// The host's end of a named board's line: null with `missing` as the error when there is no such
// board, and while another host holds the line.
std::unique_ptr<platform::SerialDevice> openBoardPort(std::shared_ptr<SimLine> board,
                                                      const std::string& name,
                                                      const std::string& missing,
                                                      std::string* error);

// The process-wide boards of one class by name, each made on first use.
template <class Board>
class BoardRegistry {
public:
    template <class... Args>
    std::shared_ptr<Board> get(const std::string& name, Args&&... args) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& slot = boards_[name];
        if (!slot) slot = std::make_shared<Board>(std::forward<Args>(args)...);
        return slot;
    }
    // Forgets every board (a test starts afresh); the boards stop outside the lock.
    void clear() {
        std::map<std::string, std::shared_ptr<Board>> old;
        std::lock_guard<std::mutex> lock(mutex_);
        old.swap(boards_);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Board>> boards_;
};

}  // namespace board
