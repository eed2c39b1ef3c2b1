/*
 * Simulates a serial line in memory: bytes from the far end wait in a queue, each with a due time,
 * until the host's device reads them, while host writes go straight to the attached peer's
 * callbacks. One mutex guards the state both ends share, and a condition variable wakes waiting
 * reads and stalled writes. Device calls change that state under the lock, copy the peer pointer,
 * release the lock and only then call the peer, so the peer may call back into the line. The
 * scripted peer is built on these callbacks and moves through its steps as traffic arrives.
 */
#include "platform/testing/fake_serial.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <thread>
#include <utility>

namespace platform {

FakeSerialPeer::~FakeSerialPeer() = default;
// The defaults do nothing, so a peer overrides only the callbacks it cares about.
void FakeSerialPeer::onAttach(FakeSerialLine&) {}
void FakeSerialPeer::onReceive(FakeSerialLine&, const SerialBytes&) {}
void FakeSerialPeer::onBreak(FakeSerialLine&, int) {}
void FakeSerialPeer::onModemLines(FakeSerialLine&, bool, bool) {}
void FakeSerialPeer::onRate(FakeSerialLine&, int) {}

// State shared by the line and its device. Everything that can change is read and written with
// `mutex` held; the helpers below don't lock, so their callers must.
struct FakeSerialLine::Impl {
    using Clock = std::chrono::steady_clock;
    // `due` is in the line's own milliseconds, real or virtual, and the byte can't be read before
    // then.
    struct InFlight {
        uint8_t byte;
        uint64_t due;
    };

    Time time;
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point start = Clock::now();
    uint64_t virtualNow = 0;

    bool present = true;
    bool open = false;
    bool modemLines = true;
    bool stall = false;
    bool readFailure = false;
    // Counts down by one for each write that fails; at zero writes go through again.
    int writeFailures = 0;
    uint32_t queueSize = 4096;
    std::function<bool(int)> accepts;
    std::shared_ptr<FakeSerialPeer> peer;

    std::deque<InFlight> toHost;
    // Due time of the latest send. No later send may be due earlier, which keeps `toHost` sorted,
    // so read() and purge() need to look only at its front.
    uint64_t lastDue = 0;
    // Counts dropped bytes too, so the indexes in `oneShot` refer to bytes as sent, not as
    // delivered.
    uint64_t sentCount = 0;
    std::map<uint64_t, uint8_t> oneShot;  // absolute byte index -> xor mask (0: drop)
    FakeSerialNoise noise;
    std::mt19937 random;
    uint32_t inputLines = 0;

    bool dtr = false;
    bool rts = false;
    int rate = 0;
    SerialBytes written;
    std::vector<FakeSerialEvent> events;

    explicit Impl(Time t) : time(t) {}

    // Real time counts from the line's creation, so both clocks start near 0.
    uint64_t now() const {
        if (time == Time::Virtual) return virtualNow;
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }

    // The test for p > 0 comes first so that a noise kind that is switched off draws no random
    // number and doesn't shift the sequence the others see.
    bool chance(double p) {
        return p > 0 && std::uniform_real_distribution<double>(0, 1)(random) < p;
    }

    // Waits (with `lock` held) until something changes or the line's time reaches `until`
    // (-1: no limit). In virtual time a wait with a limit moves the clock instead.
    void waitUntil(std::unique_lock<std::mutex>& lock, int64_t until) {
        // The clock never runs backwards: at 100, a wait until 150 moves it to 150, and a wait
        // until 80 leaves it at 100.
        if (until >= 0 && time == Time::Virtual) {
            virtualNow = std::max(virtualNow, static_cast<uint64_t>(until));
            return;
        }
        // A wait without a limit blocks in virtual time too, so another thread must then notify.
        // Wake-ups can be spurious, which is why callers wait in a loop and test their condition
        // again.
        if (until < 0)
            changed.wait(lock);
        else
            changed.wait_until(lock, start + std::chrono::milliseconds(until));
    }

    // Stamps the event with the line's time at the call, so record before moving the clock if the
    // event should carry its start time.
    void record(FakeSerialEvent::Kind kind, int value) { events.push_back({now(), kind, value}); }
};

// The host's end of a fake line.
class FakeSerialDevice final : public SerialDevice {
public:
    // `impl_` refers into the line, so `line_` must be declared before it: members are initialised
    // in that order. The shared pointer keeps the state alive as long as the device.
    explicit FakeSerialDevice(std::shared_ptr<FakeSerialLine> line)
        : line_(std::move(line)), impl_(*line_->impl_) {}

    // Frees the line for the next open(); the settings, queued bytes and recorded events stay.
    ~FakeSerialDevice() override {
        std::lock_guard<std::mutex> lock(impl_.mutex);
        impl_.open = false;
        impl_.changed.notify_all();
    }

    bool setLine(int rate, bool rtsHandshake) override {
        std::shared_ptr<FakeSerialPeer> peer;
        {
            std::lock_guard<std::mutex> lock(impl_.mutex);
            // A refused rate changes and records nothing. The `accepts` function runs with the
            // mutex held, so it must not call the line, which would lock the same mutex again.
            if (rate <= 0 || (impl_.accepts && !impl_.accepts(rate)))
                return fail(EINVAL,
                            "The rate " + std::to_string(rate) + " is not supported by the line");
            impl_.rate = rate;
            impl_.record(FakeSerialEvent::Rate, rate);
            peer = impl_.peer;
        }
        clearError();
        if (peer) peer->onRate(*line_, rate);
        // setRts() locks the mutex itself and so has to come after the block above. The peer hears
        // of the new rate first, then of RTS.
        if (rtsHandshake && impl_.modemLines) setRts(true);
        return true;
    }

    int rate() const override {
        std::lock_guard<std::mutex> lock(impl_.mutex);
        return impl_.rate;
    }

    void setTimeouts(const SerialTimeouts& timeouts) override {
        std::lock_guard<std::mutex> lock(impl_.mutex);
        timeouts_ = timeouts;
    }

    SerialTimeouts timeouts() const override {
        std::lock_guard<std::mutex> lock(impl_.mutex);
        return timeouts_;
    }

    // Collects bytes that are due until the timer says the read is over, and returns how many it
    // got, which may be 0 after a time-out.
    int read(void* buffer, size_t count) override {
        auto* out = static_cast<uint8_t*>(buffer);
        std::unique_lock<std::mutex> lock(impl_.mutex);
        SerialReadTimer timer(timeouts_, count, impl_.now());
        size_t got = 0;
        while (true) {
            // Tested on each round, so failReads() also ends a read that is already waiting. Bytes
            // collected before the failure are still returned; -1 means there were none.
            if (impl_.readFailure) {
                fail(EIO, "The line was unplugged");
                return got > 0 ? static_cast<int>(got) : -1;
            }
            uint64_t now = impl_.now();
            while (got < count && !impl_.toHost.empty() && impl_.toHost.front().due <= now) {
                out[got++] = impl_.toHost.front().byte;
                impl_.toHost.pop_front();
                // The timer must hear of each byte, as the time still allowed may depend on when
                // the last one came.
                timer.byteArrived(now);
            }
            // 0 ends the read and a negative value means no limit; otherwise it is the number of
            // milliseconds left.
            int64_t wait = timer.remaining(got, now);
            if (wait == 0) break;
            int64_t until = wait < 0 ? -1 : static_cast<int64_t>(now) + wait;
            // Wakes at the next byte's due time if that comes before the limit. At time 100 with
            // 50 ms left and a byte due at 120, the wait ends at 120; with the byte due at 200 it
            // ends at 150.
            if (!impl_.toHost.empty()) {
                auto due = static_cast<int64_t>(impl_.toHost.front().due);
                until = until < 0 ? due : std::min(until, due);
            }
            // Gives up the mutex while it blocks, so another thread can send meanwhile.
            impl_.waitUntil(lock, until);
        }
        return static_cast<int>(got);
    }

    bool write(const void* data, size_t count) override {
        const auto* in = static_cast<const uint8_t*>(data);
        SerialBytes toPeer;
        std::shared_ptr<FakeSerialPeer> peer;
        {
            std::unique_lock<std::mutex> lock(impl_.mutex);
            // Tested before the stall, so a planned failure comes at once even on a stalled line.
            // A failed write is neither kept in `written` nor passed to the peer.
            if (impl_.writeFailures > 0) {
                --impl_.writeFailures;
                return fail(EIO, "Writing to the line failed");
            }
            if (impl_.stall) {
                int64_t limit = serialWriteLimit(timeouts_, count);
                int64_t until = limit < 0 ? -1 : static_cast<int64_t>(impl_.now()) + limit;
                // In virtual time one pass moves the clock to the limit and the loop ends; in real
                // time stallWrites(false) can release the write before that.
                while (impl_.stall && (until < 0 || static_cast<int64_t>(impl_.now()) < until))
                    impl_.waitUntil(lock, until);
                if (impl_.stall) return fail(ETIMEDOUT, "Writing to the line timed out");
            }
            // Keeps the bytes as the host wrote them; noise touches only the copy for the peer.
            impl_.written.insert(impl_.written.end(), in, in + count);
            for (size_t i = 0; i < count; ++i) {
                uint8_t byte = in[i];
                // Flips exactly one bit: a random 11 gives 11 % 8 = 3, so the mask is 0x08 and
                // 0x41 becomes 0x49.
                if (impl_.chance(impl_.noise.corruptToPeer))
                    byte ^= static_cast<uint8_t>(1u << (impl_.random() % 8));
                toPeer.push_back(byte);
            }
            peer = impl_.peer;
        }
        clearError();
        // Runs without the mutex, on the writer's thread. An answer the peer sends here with no
        // delay is ready before write() returns.
        if (peer) peer->onReceive(*line_, toPeer);
        return true;
    }

    bool purge(bool input, bool output) override {
        std::lock_guard<std::mutex> lock(impl_.mutex);
        if (input) {
            // What has arrived is discarded; bytes still on the wire arrive later.
            uint64_t now = impl_.now();
            while (!impl_.toHost.empty() && impl_.toHost.front().due <= now)
                impl_.toHost.pop_front();
        }
        // Both directions together are recorded as 3. Output has nothing to discard, since write()
        // hands its bytes over at once.
        impl_.record(FakeSerialEvent::Purge, (input ? 1 : 0) | (output ? 2 : 0));
        return true;
    }

    bool setDtr(bool on) override { return setLineOut(FakeSerialEvent::Dtr, on); }
    bool setRts(bool on) override { return setLineOut(FakeSerialEvent::Rts, on); }

    bool modemStatus(uint32_t& status) override {
        std::lock_guard<std::mutex> lock(impl_.mutex);
        status = 0;
        if (!impl_.modemLines) return noModemLines();
        status = impl_.inputLines;
        return true;
    }

    bool sendBreak(int milliseconds) override {
        std::shared_ptr<FakeSerialPeer> peer;
        // A negative length counts as 0, so the virtual clock can't be moved back.
        milliseconds = std::max(milliseconds, 0);
        {
            std::unique_lock<std::mutex> lock(impl_.mutex);
            if (!impl_.modemLines) return noModemLines();
            // Recorded before the clock moves, so the event has the time the break began.
            impl_.record(FakeSerialEvent::Break, milliseconds);
            if (impl_.time == FakeSerialLine::Time::Virtual) impl_.virtualNow += milliseconds;
            peer = impl_.peer;
        }
        // Sleeps without the mutex, so the far end can go on sending during the break. The peer
        // hears of it when it is over.
        if (impl_.time == FakeSerialLine::Time::Real)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        clearError();
        if (peer) peer->onBreak(*line_, milliseconds);
        return true;
    }

    bool hasModemLines() const override {
        std::lock_guard<std::mutex> lock(impl_.mutex);
        return impl_.modemLines;
    }

    uint32_t queueSize() const override {
        std::lock_guard<std::mutex> lock(impl_.mutex);
        return impl_.queueSize;
    }

private:
    // Setting a line to the level it already has is recorded and reported again. Both levels are
    // copied under the lock, so the peer gets a matching pair.
    bool setLineOut(FakeSerialEvent::Kind kind, bool on) {
        std::shared_ptr<FakeSerialPeer> peer;
        bool dtr, rts;
        {
            std::lock_guard<std::mutex> lock(impl_.mutex);
            if (!impl_.modemLines) return noModemLines();
            (kind == FakeSerialEvent::Dtr ? impl_.dtr : impl_.rts) = on;
            impl_.record(kind, on ? 1 : 0);
            peer = impl_.peer;
            dtr = impl_.dtr;
            rts = impl_.rts;
        }
        clearError();
        if (peer) peer->onModemLines(*line_, dtr, rts);
        return true;
    }

    // Returns false through fail(), so callers can return it directly, even with the mutex held.
    bool noModemLines() { return fail(ENOTTY, "The line has no modem lines and no break"); }

    std::shared_ptr<FakeSerialLine> line_;
    FakeSerialLine::Impl& impl_;
    SerialTimeouts timeouts_;
};

std::shared_ptr<FakeSerialLine> FakeSerialLine::create(Time time) {
    return std::make_shared<FakeSerialLine>(time);
}

FakeSerialLine::FakeSerialLine(Time time) : impl_(std::make_unique<Impl>(time)) {}
FakeSerialLine::~FakeSerialLine() = default;

// shared_from_this() needs a line owned by a shared_ptr, as create() makes it; for any other line
// it throws.
std::unique_ptr<SerialDevice> FakeSerialLine::open(std::string* error) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->present || impl_->open) {
        if (error) *error = impl_->present ? "The line is in use" : "There is no such line";
        return nullptr;
    }
    impl_->open = true;
    return std::make_unique<FakeSerialDevice>(shared_from_this());
}

bool FakeSerialLine::isOpen() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->open;
}

// Matters only to the next open(). A device already open goes on working; use failReads() to
// imitate unplugging.
void FakeSerialLine::setPresent(bool present) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->present = present;
}

void FakeSerialLine::setAcceptedRates(std::function<bool(int)> accepts) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->accepts = std::move(accepts);
}

void FakeSerialLine::setHasModemLines(bool has) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->modemLines = has;
}

// Changes only what queueSize() reports; write() accepts any amount.
void FakeSerialLine::setQueueSize(uint32_t size) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->queueSize = size;
}

void FakeSerialLine::failWrites(int count) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->writeFailures = count;
}

// Notifies so that a write already waiting sees the end of the stall at once.
void FakeSerialLine::stallWrites(bool stall) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stall = stall;
    impl_->changed.notify_all();
}

void FakeSerialLine::failReads(bool fail) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->readFailure = fail;
    impl_->changed.notify_all();
}

// A null peer detaches the current one. onAttach() is called after the lock is released, because a
// peer may send from it.
void FakeSerialLine::attach(std::shared_ptr<FakeSerialPeer> peer) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->peer = peer;
    }
    if (peer) peer->onAttach(*this);
}

void FakeSerialLine::send(const SerialBytes& bytes, uint32_t delay) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Keeps the order of sends: with 150 as the last due time, a send at 110 without delay is due
    // at 150 too, not at 110. All bytes of one call share one due time.
    uint64_t due = std::max(impl_->now() + delay, impl_->lastDue);
    for (uint8_t byte : bytes) {
        uint64_t index = impl_->sentCount++;
        // A planned fault is used once and then forgotten. A byte it alters, but doesn't drop,
        // still goes through the random noise below.
        if (auto shot = impl_->oneShot.find(index); shot != impl_->oneShot.end()) {
            uint8_t mask = shot->second;
            impl_->oneShot.erase(shot);
            if (mask == 0) continue;
            byte ^= mask;
        }
        if (impl_->chance(impl_->noise.dropToHost)) continue;
        if (impl_->chance(impl_->noise.corruptToHost))
            byte ^= static_cast<uint8_t>(1u << (impl_->random() % 8));
        impl_->toHost.push_back({byte, due});
    }
    impl_->lastDue = due;
    // A waiting read must work out its wake-up time again, even if the new bytes aren't due yet.
    impl_->changed.notify_all();
}

void FakeSerialLine::setInputLines(uint32_t status) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->inputLines = status;
}

void FakeSerialLine::setNoise(const FakeSerialNoise& noise) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->noise = noise;
    // Restarts the random sequence, so setting the same noise again repeats the same faults for
    // the same traffic. Planned one-shot faults stay.
    impl_->random.seed(noise.seed);
}

void FakeSerialLine::corruptToHost(size_t index, uint8_t xorMask) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // With 10 bytes sent so far, index 2 means byte 12, the third one from now. A second call for
    // the same byte replaces the first.
    impl_->oneShot[impl_->sentCount + index] = xorMask;
}

SerialBytes FakeSerialLine::takeWritten() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return std::exchange(impl_->written, {});
}

std::vector<FakeSerialEvent> FakeSerialLine::events() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->events;
}

bool FakeSerialLine::dtr() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->dtr;
}

bool FakeSerialLine::rts() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->rts;
}

int FakeSerialLine::rate() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->rate;
}

// Includes bytes that aren't due yet, which a read at this moment would not get.
size_t FakeSerialLine::pendingToHost() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->toHost.size();
}

uint64_t FakeSerialLine::now() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->now();
}

// Moving the clock doesn't call the peer; it only wakes waiting reads and writes to look at the
// time again.
void FakeSerialLine::advance(uint64_t ms) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->time == Time::Virtual) impl_->virtualNow += ms;
    impl_->changed.notify_all();
}

// ---------------------------------------------------------------------------------------------

namespace {
std::string hex(const SerialBytes& bytes) {
    std::string text;
    for (uint8_t b : bytes) {
        // Room for a space, two digits and the closing zero. The bytes 0A and FF give "0A FF".
        char two[4];
        std::snprintf(two, sizeof two, "%s%02X", text.empty() ? "" : " ", b);
        text += two;
    }
    return text.empty() ? "nothing" : text;
}
}  // namespace

// The caller holds `mutex_`. The reference is good only until the next add(), which may move the
// vector's elements.
ScriptedPeer::Step& ScriptedPeer::add(Step::Kind kind) {
    steps_.emplace_back();
    steps_.back().kind = kind;
    return steps_.back();
}

// Adding a step doesn't run it. Steps added after attach() wait for the next callback that runs
// the script, even if they are replies.
ScriptedPeer& ScriptedPeer::expect(SerialBytes bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    add(Step::Expect).bytes = std::move(bytes);
    return *this;
}

ScriptedPeer& ScriptedPeer::expectCount(size_t count) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    add(Step::ExpectCount).count = count;
    return *this;
}

ScriptedPeer& ScriptedPeer::expectBreak() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    add(Step::ExpectBreak);
    return *this;
}

ScriptedPeer& ScriptedPeer::expectDtr(bool on) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    add(Step::ExpectDtr).value = on ? 1u : 0u;
    return *this;
}

ScriptedPeer& ScriptedPeer::reply(SerialBytes bytes, uint32_t delay) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Step& step = add(Step::Reply);
    step.bytes = std::move(bytes);
    step.delay = delay;
    return *this;
}

ScriptedPeer& ScriptedPeer::replyWith(std::function<SerialBytes(const SerialBytes&)> make,
                                      uint32_t delay) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Step& step = add(Step::ReplyWith);
    step.make = std::move(make);
    step.delay = delay;
    return *this;
}

ScriptedPeer& ScriptedPeer::setLines(uint32_t status) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    add(Step::Lines).value = status;
    return *this;
}

// Bytes that arrive after the last step set a failure, so a script that was done can stop being
// so.
bool ScriptedPeer::done() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return failure_.empty() && next_ == steps_.size();
}

std::string ScriptedPeer::failure() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return failure_;
}

SerialBytes ScriptedPeer::received() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return all_;
}

// Keeps the first failure only. Steps are numbered from 1 in the text, so `next_` 0 reads "step
// 1".
void ScriptedPeer::mismatch(const std::string& what) {
    if (failure_.empty()) failure_ = "step " + std::to_string(next_ + 1) + ": " + what;
}

// Runs steps until one has to wait, the script ends or a step fails. Called with `mutex_` held and
// takes the line's mutex inside send() and setInputLines(); the line never calls a peer with its
// own mutex held, so the two can't block each other.
void ScriptedPeer::run(FakeSerialLine& line) {
    while (failure_.empty() && next_ < steps_.size()) {
        Step& step = steps_[next_];
        switch (step.kind) {
        case Step::Expect:
        case Step::ExpectCount: {
            size_t need = step.kind == Step::Expect ? step.bytes.size() : step.count;
            // Compares nothing until enough bytes are there, so a wrong first byte shows only once
            // the whole length has arrived.
            if (pending_.size() < need) return;
            SerialBytes got(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
            if (step.kind == Step::Expect && got != step.bytes) {
                mismatch("expected " + hex(step.bytes) + ", got " + hex(got));
                return;
            }
            // Takes only what the step needs: of 5 pending bytes a step of 3 leaves 2 for the next
            // one.
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
            lastMatch_ = std::move(got);
            break;
        }
        case Step::ExpectBreak:
        case Step::ExpectDtr: return;  // moved on by onBreak and onModemLines
        case Step::Reply: line.send(step.bytes, step.delay); break;
        // `make` runs with `mutex_` held. It may read this peer, as the mutex is recursive, but
        // must not add steps, since `step` refers into the vector.
        case Step::ReplyWith: line.send(step.make(lastMatch_), step.delay); break;
        case Step::Lines: line.setInputLines(step.value); break;
        }
        ++next_;
    }
    // An empty script counts as ended, so any byte the host writes then is a failure.
    if (failure_.empty() && next_ == steps_.size() && !pending_.empty())
        failure_ = "unexpected " + hex(pending_) + " after the script";
}

void ScriptedPeer::onAttach(FakeSerialLine& line) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    run(line);
}

void ScriptedPeer::onReceive(FakeSerialLine& line, const SerialBytes& data) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    all_.insert(all_.end(), data.begin(), data.end());
    pending_.insert(pending_.end(), data.begin(), data.end());
    run(line);
}

// A break at any other step is ignored, not counted as a mismatch.
void ScriptedPeer::onBreak(FakeSerialLine& line, int) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (next_ < steps_.size() && steps_[next_].kind == Step::ExpectBreak) {
        ++next_;
        run(line);
    }
}

// Needs a call made while the step is current: DTR raised before the script got there doesn't
// count, and the other level just leaves it waiting.
void ScriptedPeer::onModemLines(FakeSerialLine& line, bool dtr, bool) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (next_ < steps_.size() && steps_[next_].kind == Step::ExpectDtr &&
        steps_[next_].value == (dtr ? 1u : 0u)) {
        ++next_;
        run(line);
    }
}

}  // namespace platform
