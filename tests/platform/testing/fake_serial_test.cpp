/*
 * Checks a simulated serial line, a scripted far end, the time-out arithmetic and the mapping of
 * COM numbers to devices. In virtual time a waiting read, a stalled write or a break moves the
 * line's clock instead of sleeping, so the exact millisecond at which a call ends can be compared.
 * The line object is the test's side, which sends bytes, injects failures and lists events; the
 * port opened from it is what host code would use. An attached peer answers the port step by step
 * and stops at the first mismatch. One test runs in real time with a second thread.
 */
#include "platform/testing/fake_serial.h"

#include <gtest/gtest.h>

#include <numeric>

#include "platform/base/settings_store.h"
#include "tests/platform/base/scratch.h"

using platform::FakeSerialEvent;
using platform::FakeSerialLine;
using platform::ScriptedPeer;
using platform::SerialBytes;
using platform::SerialDevice;
using platform::SerialReadTimer;
using platform::SerialTimeouts;

namespace {

constexpr uint32_t kNoWait = SerialTimeouts::kNoWait;

// The debugger's standing time-outs: n + 50 ms for a read of n bytes.
SerialTimeouts linkTimeouts() { return {0, 1, 50, 1, 500}; }

// A line in virtual time with its port already open and the standing time-outs set.
struct VirtualLine {
    std::shared_ptr<FakeSerialLine> line = FakeSerialLine::create(FakeSerialLine::Time::Virtual);
    // Opened from line, so it must be declared after it: members are initialised in the order of
    // declaration.
    std::unique_ptr<SerialDevice> port = line->open();
    VirtualLine() { port->setTimeouts(linkTimeouts()); }
    // Gives 1 for a byte, 0 after 51 ms without one, and -1 on failure.
    int readOne(uint8_t& byte) { return port->read(&byte, 1); }
};

}  // namespace

TEST(SerialReadTimer, FollowsTheTimeoutRules) {
    struct Case {
        const char* what;
        SerialTimeouts timeouts;
        size_t count, got;
        uint64_t lastByte, now;  // both after a start at 1000
        // Milliseconds still to wait: 0 ends the read, -1 means no limit.
        int64_t remaining;
    };
    // Where both limits apply, the nearer one counts. In the case with interval and total, the
    // last byte at 95 allows waiting until 105, but the total ends at 100, so at 96 there are 4 ms
    // left. With the interval alone, 500 + 10 - 504 leaves 6.
    const std::vector<Case> cases = {
        {"n x multiplier + constant", {0, 1, 50, 0, 0}, 10, 0, 0, 0, 60},
        {"part of the total used", {0, 1, 50, 0, 0}, 10, 3, 20, 25, 35},
        {"total used up", {0, 1, 50, 0, 0}, 10, 3, 20, 70, 0},
        {"all there", {0, 1, 50, 0, 0}, 10, 10, 20, 25, 0},
        {"no limits: wait for all", {0, 0, 0, 0, 0}, 4, 1, 5, 5000, -1},
        {"interval before first byte", {10, 0, 0, 0, 0}, 4, 0, 0, 500, -1},
        {"interval after a byte", {10, 0, 0, 0, 0}, 4, 1, 500, 504, 6},
        {"interval and total, total first", {10, 0, 100, 0, 0}, 4, 1, 95, 96, 4},
        {"return at once", {kNoWait, 0, 0, 0, 0}, 4, 0, 0, 0, 0},
        {"first byte: waiting", {kNoWait, kNoWait, 30, 0, 0}, 4, 0, 0, 10, 20},
        {"first byte: one came", {kNoWait, kNoWait, 30, 0, 0}, 4, 1, 10, 10, 0},
    };
    for (const Case& c : cases) {
        SerialReadTimer timer(c.timeouts, c.count, 1000);
        // The interval runs from a received byte, so with none the timer is not told of any.
        if (c.got) timer.byteArrived(1000 + c.lastByte);
        EXPECT_EQ(timer.remaining(c.got, 1000 + c.now), c.remaining) << c.what;
    }
    // 100 x 1 + 500 = 600 ms; with both write values 0 there is no limit.
    EXPECT_EQ(platform::serialWriteLimit({0, 0, 0, 1, 500}, 100), 600);
    EXPECT_EQ(platform::serialWriteLimit({0, 0, 0, 0, 0}, 100), -1);
}

TEST(FakeSerialLine, ReadTimeoutsAndDelaysInVirtualTime) {
    VirtualLine v;
    uint8_t byte = 0;
    EXPECT_EQ(v.readOne(byte), 0);
    EXPECT_EQ(v.line->now(), 51u) << "one byte: 1 x 1 + 50 ms";

    // The delay counts from the clock's present 51, so the byte lands at 81, inside the read's
    // limit of 102.
    v.line->send({0x41}, 30);
    EXPECT_EQ(v.readOne(byte), 1);
    EXPECT_EQ(byte, 0x41);
    EXPECT_EQ(v.line->now(), 81u) << "the byte came after its delay";

    // Sent at 81, the bytes land at 141. The one-byte read ends at 81 + 51 = 132; the next, for
    // four bytes, runs until 132 + 54 = 186 and finds both.
    v.line->send({0x42, 0x43}, 60);
    EXPECT_EQ(v.readOne(byte), 0) << "too late for this read";
    EXPECT_EQ(v.line->now(), 132u);
    uint8_t two[4] = {};
    EXPECT_EQ(v.port->read(two, 4), 2) << "a read of four gives up after 54 ms with two";
    EXPECT_EQ(v.line->now(), 186u);
    EXPECT_EQ(two[0], 0x42);
    EXPECT_EQ(two[1], 0x43);

    // A longer constant for one read, as a wait for an acknowledge does.
    v.port->setTimeouts({0, 1, 2000, 1, 500});
    // Lands at 186 + 1500 = 1686, before the limit of 186 + 2001.
    v.line->send({0x06}, 1500);
    EXPECT_EQ(v.readOne(byte), 1);
    EXPECT_EQ(v.line->now(), 1686u);

    v.port->setTimeouts({kNoWait, 0, 0, 0, 0});
    EXPECT_EQ(v.readOne(byte), 0);
    EXPECT_EQ(v.line->now(), 1686u) << "returns at once";
}

TEST(FakeSerialLine, HostSideControls) {
    auto line = FakeSerialLine::create(FakeSerialLine::Time::Virtual);
    line->setAcceptedRates([](int rate) { return rate <= 115200; });
    line->setQueueSize(1024);
    auto port = line->open();
    ASSERT_NE(port, nullptr);
    std::string error;
    EXPECT_EQ(line->open(&error), nullptr);
    EXPECT_EQ(error, "The line is in use");
    EXPECT_FALSE(port->setLine(460800, true));
    EXPECT_NE(port->errorText().find("460800"), std::string::npos);
    // No rate has been accepted yet, so the refused one leaves 0.
    EXPECT_EQ(port->rate(), 0);
    EXPECT_TRUE(port->setLine(115200, true));
    EXPECT_TRUE(port->errorText().empty());
    EXPECT_EQ(line->rate(), 115200);
    EXPECT_TRUE(line->rts());
    EXPECT_EQ(port->queueSize(), 1024u);

    EXPECT_TRUE(port->setDtr(true));
    EXPECT_TRUE(port->setDtr(false));
    EXPECT_TRUE(port->sendBreak(25));
    line->setInputLines(platform::kModemDsr);
    uint32_t status = 0;
    EXPECT_TRUE(port->modemStatus(status));
    EXPECT_EQ(status, platform::kModemDsr);
    // The refused rate leaves no event. The break is stamped with its start, 0, although the clock
    // stands at 25 afterwards.
    EXPECT_EQ(line->events(), (std::vector<FakeSerialEvent>{{0, FakeSerialEvent::Rate, 115200},
                                                            {0, FakeSerialEvent::Rts, 1},
                                                            {0, FakeSerialEvent::Dtr, 1},
                                                            {0, FakeSerialEvent::Dtr, 0},
                                                            {0, FakeSerialEvent::Break, 25}}));
    EXPECT_EQ(line->now(), 25u) << "the break held the line";

    const uint8_t data[] = {1, 2, 3};
    EXPECT_TRUE(port->write(data, 3));
    // Fails just the next write. Its bytes do not show up in takeWritten, which gives 1, 2, 3 from
    // the first write and 1 from the last.
    line->failWrites(1);
    EXPECT_FALSE(port->write(data, 3));
    EXPECT_TRUE(port->write(data, 1));
    EXPECT_EQ(line->takeWritten(), (SerialBytes{1, 2, 3, 1}));
    EXPECT_EQ(line->takeWritten(), SerialBytes{});

    port->setTimeouts(linkTimeouts());
    // A stalled write uses up its whole time limit and then fails.
    line->stallWrites(true);
    EXPECT_FALSE(port->write(data, 3));
    EXPECT_EQ(line->now(), 25u + 503u) << "3 x 1 + 500 ms";
    line->stallWrites(false);

    // Purge drops what has arrived, not what is still on the wire.
    line->send({7, 8});
    line->send({9}, 100);
    EXPECT_TRUE(port->purge(true, true));
    uint8_t byte = 0;
    // 200 ms outlasts the 100 ms that the 9 still needs.
    port->setTimeouts({0, 0, 200, 0, 0});
    EXPECT_EQ(port->read(&byte, 1), 1);
    EXPECT_EQ(byte, 9);

    line->failReads(true);
    EXPECT_EQ(port->read(&byte, 1), -1);
    EXPECT_FALSE(port->errorText().empty());

    // Destroying the port frees the line, so the next open fails for the missing line and not
    // because it is in use.
    port.reset();
    EXPECT_FALSE(line->isOpen());
    line->setPresent(false);
    EXPECT_EQ(line->open(&error), nullptr);
    EXPECT_EQ(error, "There is no such line");
}

TEST(FakeSerialLine, WithoutModemLinesLikeAPseudoTerminal) {
    auto line = FakeSerialLine::create(FakeSerialLine::Time::Virtual);
    line->setHasModemLines(false);
    auto port = line->open();
    uint32_t status = 0;
    EXPECT_FALSE(port->hasModemLines());
    EXPECT_FALSE(port->setDtr(true));
    EXPECT_FALSE(port->setRts(true));
    EXPECT_FALSE(port->modemStatus(status));
    EXPECT_FALSE(port->sendBreak(10));
    EXPECT_NE(port->errorText().find("no modem lines"), std::string::npos);
    EXPECT_TRUE(port->setLine(57600, true)) << "the rate still works";
    // One event although setLine was also asked for RTS: without modem lines neither that nor the
    // refused calls are recorded.
    EXPECT_TRUE(line->events().size() == 1);
}

TEST(FakeSerialLine, LineNoise) {
    SerialBytes sent(200);
    std::iota(sent.begin(), sent.end(), 0);
    // Each call builds a new line, so the noise starts from its seed again. The read asks for more
    // than was sent and therefore ends by its time-out with whatever came through.
    auto receive = [&](const platform::FakeSerialNoise& noise) {
        VirtualLine v;
        v.line->setNoise(noise);
        v.line->send(sent);
        SerialBytes got(400);
        got.resize(static_cast<size_t>(v.port->read(got.data(), got.size())));
        return got;
    };
    platform::FakeSerialNoise noisy{7, 0.05, 0.05, 0};
    SerialBytes first = receive(noisy);
    EXPECT_EQ(receive(noisy), first) << "the same seed gives the same noise";
    EXPECT_LT(first.size(), sent.size());
    EXPECT_GT(first.size(), sent.size() / 2);
    EXPECT_EQ(receive({}), sent);

    VirtualLine v;
    // Positions count from 0 in the bytes as sent. Byte 1 turns from 0x02 into 0x82; a mask of 0
    // drops byte 2, the 0x03, so three of four arrive.
    v.line->corruptToHost(1, 0x80);
    v.line->corruptToHost(2, 0);
    v.line->send({0x01, 0x02, 0x03, 0x04});
    uint8_t got[4] = {};
    ASSERT_EQ(v.port->read(got, 4), 3);
    EXPECT_EQ(SerialBytes(got, got + 3), (SerialBytes{0x01, 0x82, 0x04}));
}

TEST(ScriptedPeer, PlaysABoardSide) {
    VirtualLine v;
    auto board = std::make_shared<ScriptedPeer>();
    // Steps run strictly in order, and a reply goes out once the expectation before it is met. The
    // test keeps its own reference to ask for done() and failure() later.
    board
        ->reply({0xA5})  // a greeting as soon as the cable is in
        .expectDtr(false)
        .expectBreak()
        .expect({0x10, 0x02, 0xAA, 0xBB})
        .reply({0x06}, 5)
        .expectCount(2)
        .replyWith(
            [](const SerialBytes& got) {
                // got holds the two bytes of the expectCount step, so both indexes exist: 0x20 +
                // 0x22 = 0x42.
                return SerialBytes{static_cast<uint8_t>(got[0] + got[1])};
            },
            10)
        .setLines(platform::kModemCts);
    v.line->attach(board);

    uint8_t byte = 0;
    ASSERT_EQ(v.readOne(byte), 1);
    EXPECT_EQ(byte, 0xA5);
    EXPECT_TRUE(v.port->setDtr(true)) << "not what the script waits for";
    EXPECT_TRUE(v.port->setDtr(false));
    EXPECT_TRUE(v.port->sendBreak(3));
    const uint8_t frame[] = {0x10, 0x02, 0xAA, 0xBB};
    // The peer collects bytes over several writes, so the frame is matched when its second half
    // arrives.
    EXPECT_TRUE(v.port->write(frame, 2));
    EXPECT_EQ(v.readOne(byte), 0) << "half a frame gets no answer";
    EXPECT_TRUE(v.port->write(frame + 2, 2));
    uint64_t sentAt = v.line->now();
    ASSERT_EQ(v.readOne(byte), 1);
    EXPECT_EQ(byte, 0x06);
    EXPECT_EQ(v.line->now(), sentAt + 5);

    const uint8_t pair[] = {0x20, 0x22};
    EXPECT_TRUE(v.port->write(pair, 2));
    ASSERT_EQ(v.readOne(byte), 1);
    EXPECT_EQ(byte, 0x42);
    uint32_t status = 0;
    EXPECT_TRUE(v.port->modemStatus(status));
    EXPECT_EQ(status, platform::kModemCts);
    EXPECT_TRUE(board->done()) << board->failure();
    EXPECT_EQ(board->received(), (SerialBytes{0x10, 0x02, 0xAA, 0xBB, 0x20, 0x22}));

    const uint8_t extra = 0x99;
    // A finished script still watches the line: a further byte turns success into a failure.
    v.port->write(&extra, 1);
    EXPECT_EQ(board->failure(), "unexpected 99 after the script");
}

TEST(ScriptedPeer, ReportsAMismatch) {
    VirtualLine v;
    auto board = std::make_shared<ScriptedPeer>();
    board->expect({0x01, 0x02}).reply({0x06});
    v.line->attach(board);
    const uint8_t wrong[] = {0x01, 0x03};
    v.port->write(wrong, 2);
    EXPECT_FALSE(board->done());
    // Steps are numbered from 1 in the message.
    EXPECT_EQ(board->failure(), "step 1: expected 01 02, got 01 03");
    uint8_t byte = 0;
    EXPECT_EQ(v.readOne(byte), 0) << "a failed script answers nothing";
}

TEST(FakeSerialLine, RealTimeAcrossThreads) {
    auto line = FakeSerialLine::create();
    auto port = line->open();
    port->setTimeouts({0, 0, 0, 0, 0});  // wait without limit for the byte
    // The byte may come before or during the read; without a limit the read returns it either way.
    std::thread sender([&] { line->send({0x5A}); });
    uint8_t byte = 0;
    EXPECT_EQ(port->read(&byte, 1), 1);
    EXPECT_EQ(byte, 0x5A);
    sender.join();
    port->setTimeouts(linkTimeouts());
    EXPECT_EQ(port->read(&byte, 1), 0);
    // The clock is real here, so only a lower bound holds: the read without data alone takes 1 +
    // 50 ms.
    EXPECT_GE(line->now(), 51u);
}

TEST(SerialPorts, ComNumbersMapToDevices) {
    scratchFolder();
    ::unsetenv("ORVANE_COM2");
    ::setenv("ORVANE_COM3", "/dev/pts/7", 1);
    platform::IniStore ide(*platform::settingsFileForRoot(platform::kIdeRegistryRoot),
                           platform::IniDialect::Settings);
    ASSERT_TRUE(ide.set("Ports", "COM2", "/dev/ttyACM0"));
    ASSERT_TRUE(ide.set("Ports", "COM3", "/dev/ttyS9"));
    // With nothing configured COMn becomes ttyUSB(n-1), so COM12 is ttyUSB11. A settings entry
    // replaces that default, and an environment variable overrides both. Number 0 has no device.
    EXPECT_EQ(platform::serialDevicePath(1), "/dev/ttyUSB0");
    EXPECT_EQ(platform::serialDevicePath(2), "/dev/ttyACM0");
    EXPECT_EQ(platform::serialDevicePath(3), "/dev/pts/7") << "the environment comes first";
    EXPECT_EQ(platform::serialDevicePath(12), "/dev/ttyUSB11");
    EXPECT_EQ(platform::serialDevicePath(0), "");
    ::unsetenv("ORVANE_COM3");
    EXPECT_EQ(platform::serialDevicePath(3), "/dev/ttyS9");

    // Tests route the ports to fake lines.
    auto line = FakeSerialLine::create(FakeSerialLine::Time::Virtual);
    // Captures the line by value, so it lives as long as the factory does.
    platform::setSerialPortFactory([line](int port, std::string* error) {
        if (port == 4) return line->open(error);
        if (error) *error = "no line";
        // Typed instead of a plain nullptr, since both returns of the lambda must have the same
        // type.
        return std::unique_ptr<SerialDevice>();
    });
    EXPECT_NE(platform::openSerialPort(4), nullptr);
    std::string error;
    EXPECT_EQ(platform::openSerialPort(5, &error), nullptr);
    EXPECT_EQ(error, "no line");
    // Takes the fake route out again, so that later opens do not end up at this test's line.
    platform::setSerialPortFactory(nullptr);
    EXPECT_EQ(platform::openSerialPort(0, &error), nullptr);
    EXPECT_EQ(error, "There is no COM0");
}
