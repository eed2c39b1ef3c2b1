#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/serial_port.h"

namespace platform {

class FakeSerialLine;
using SerialBytes = std::vector<uint8_t>;

// The far end of a fake line: a board, a cable, an emulator. Calls come on the thread of the
// host call that caused them, with no lock of the line held, so the peer may answer at once
// through the line (send, setInputLines).
class FakeSerialPeer {
public:
    virtual ~FakeSerialPeer();
    virtual void onAttach(FakeSerialLine& line);
    virtual void onReceive(FakeSerialLine& line, const SerialBytes& data);
    virtual void onBreak(FakeSerialLine& line, int milliseconds);
    virtual void onModemLines(FakeSerialLine& line, bool dtr, bool rts);
    virtual void onRate(FakeSerialLine& line, int rate);
};

// Something that happened on the host side of the line, with the line's time.
struct FakeSerialEvent {
    enum Kind { Dtr, Rts, Break, Rate, Purge };
    uint64_t time;
    Kind kind;
    int value;  // 0/1 for the lines, the break's length, the rate; purge: 1 input, 2 output
    bool operator==(const FakeSerialEvent&) const = default;
};

// Random line noise, the same for the same seed and the same traffic.
struct FakeSerialNoise {
    uint32_t seed = 1;
    double corruptToHost = 0;  // chance that a byte to the host has a bit flipped
    double dropToHost = 0;     // chance that a byte to the host is lost
    double corruptToPeer = 0;  // chance that a byte to the peer has a bit flipped
};

// An in-process serial line for tests; make it with create(). open() gives the host its SerialDevice end (one at a
// time, as a real port); the test, or a peer it attaches, plays the far end.
//
// Time is real by default: a read with a time-out waits that long. In virtual time the line
// keeps its own clock, which only moves when a read has nothing to deliver (to the next byte
// due or to the read's time-out) or a break or stalled write lasts; nothing then depends on
// the machine's speed, so delays and time-outs test exactly. Use virtual time when one thread
// drives both ends (the peer answers from its callbacks).
class FakeSerialLine : public std::enable_shared_from_this<FakeSerialLine> {
public:
    enum class Time { Real, Virtual };
    static std::shared_ptr<FakeSerialLine> create(Time time = Time::Real);
    explicit FakeSerialLine(Time time = Time::Real);
    ~FakeSerialLine();
    FakeSerialLine(const FakeSerialLine&) = delete;
    FakeSerialLine& operator=(const FakeSerialLine&) = delete;

    // The host's end. Null (and a reason) when the line is absent or already open.
    std::unique_ptr<SerialDevice> open(std::string* error = nullptr);
    bool isOpen() const;

    // What the device can do.
    void setPresent(bool present);
    void setAcceptedRates(std::function<bool(int)> accepts);  // default: every positive rate
    void setHasModemLines(bool has);                          // false: like a pseudo-terminal
    void setQueueSize(uint32_t size);                         // default 4096
    void failWrites(int count);                               // the next writes fail at once
    void stallWrites(bool stall);  // writes never go out and fail at their time-out
    void failReads(bool fail);     // reads fail as an unplugged port does

    // The far end.
    void attach(std::shared_ptr<FakeSerialPeer> peer);
    // SerialBytes to the host, arriving `delay` ms from now (after what is already on its way).
    void send(const SerialBytes& bytes, uint32_t delay = 0);
    void setInputLines(uint32_t status);  // kModemCts, kModemDsr, ... as the host reads them
    void setNoise(const FakeSerialNoise& noise);
    // The byte that is `index` bytes ahead on the way to the host (counted from the next byte
    // sent) arrives with these bits flipped, or not at all when xorMask is 0.
    void corruptToHost(size_t index, uint8_t xorMask);

    // What the host did.
    SerialBytes takeWritten();  // everything the host wrote since the last call, as it wrote it
    std::vector<FakeSerialEvent> events() const;
    bool dtr() const;
    bool rts() const;
    int rate() const;
    size_t pendingToHost() const;  // bytes sent to the host and not read yet

    uint64_t now() const;       // the line's time in ms
    void advance(uint64_t ms);  // virtual time only

    struct Impl;

private:
    friend class FakeSerialDevice;
    std::unique_ptr<Impl> impl_;
};

// A peer that follows a script: it waits for what the host must send, answers, and changes its
// modem lines, in order. A mismatch stops the script and is kept as failure(); bytes that come
// after the script has ended are unexpected too.
class ScriptedPeer : public FakeSerialPeer {
public:
    ScriptedPeer& expect(SerialBytes bytes);  // exactly these bytes next
    ScriptedPeer& expectCount(size_t count);  // any `count` bytes next
    ScriptedPeer& expectBreak();
    ScriptedPeer& expectDtr(bool on);
    ScriptedPeer& reply(SerialBytes bytes, uint32_t delay = 0);
    // Answers with bytes made from what the last expect step received (an echo, a checksum).
    ScriptedPeer& replyWith(std::function<SerialBytes(const SerialBytes& received)> make,
                            uint32_t delay = 0);
    ScriptedPeer& setLines(uint32_t status);

    bool done() const;             // every step has run
    std::string failure() const;   // empty while all went as written
    SerialBytes received() const;  // everything the peer has got

    void onAttach(FakeSerialLine& line) override;
    void onReceive(FakeSerialLine& line, const SerialBytes& data) override;
    void onBreak(FakeSerialLine& line, int milliseconds) override;
    void onModemLines(FakeSerialLine& line, bool dtr, bool rts) override;

private:
    struct Step {
        enum Kind { Expect, ExpectCount, ExpectBreak, ExpectDtr, Reply, ReplyWith, Lines };
        Kind kind = Expect;
        SerialBytes bytes;
        size_t count = 0;
        uint32_t delay = 0;
        uint32_t value = 0;
        std::function<SerialBytes(const SerialBytes&)> make;
    };
    Step& add(Step::Kind kind);
    void run(FakeSerialLine& line);
    void mismatch(const std::string& what);

    mutable std::recursive_mutex mutex_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    SerialBytes pending_;  // received, not yet matched
    SerialBytes lastMatch_;
    SerialBytes all_;
    std::string failure_;
};

}  // namespace platform
