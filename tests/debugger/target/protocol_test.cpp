// The packet protocol and the serial link on a fake line whose far end follows a script.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "debugger/target/debug_protocol.h"
#include "platform/base/crc32.h"
#include "platform/testing/fake_serial.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

using platform::FakeSerialLine;
using platform::ScriptedPeer;
using platform::SerialBytes;

SerialBytes frame(uint8_t code, SerialBytes data) {
    SerialBytes f{code, static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    uint16_t c = debugChecksum(f.data(), f.size());
    f.push_back(static_cast<uint8_t>(c));
    f.push_back(static_cast<uint8_t>(c >> 8));
    return f;
}

class Protocol : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        line = FakeSerialLine::create();
        platform::setSerialPortFactory(
            [this](int, std::string* error) { return line->open(error); });
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
    }
    void TearDown() override {
        link.Close();
        platform::setSerialPortFactory({});
        WMessageBox::SetResponder({});
    }
    void open() {
        int rate = 115200;
        ASSERT_TRUE(link.Open(1, rate));
        link.SetLinkUp(true);
        line->takeWritten();
    }

    std::shared_ptr<FakeSerialLine> line;
    DebugProtocol link;
    std::vector<std::string> boxes;
};

TEST(DebugChecksum, FollowsTheShiftAddAndFoldRule) {
    const uint8_t two[] = {0x37, 0x04};
    EXPECT_EQ(debugChecksum(two, 2), 0x0072);
    const uint8_t go[] = {0x33, 0x00};
    EXPECT_EQ(debugChecksum(go, 2), 0x0066);
    // Bit 15 set before a byte folds in 0xA097.
    const uint8_t high[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    uint16_t c = 0;
    for (uint8_t b : high) {
        uint32_t t = 2u * c;
        uint16_t n = static_cast<uint16_t>((t & 0xFF00) | ((t + b) & 0xFF));
        if (c & 0x8000) n ^= 0xA097;
        c = n;
    }
    EXPECT_EQ(debugChecksum(high, sizeof high), c);
}

TEST(DebugPacketBuild, LaysOutTheFrameAndRefusesMoreThan255DataBytes) {
    DebugPacket p;
    ASSERT_TRUE(p.Build(0x33, nullptr, 0));
    EXPECT_EQ(SerialBytes(p.bytes, p.bytes + p.length), (SerialBytes{0x33, 0x00, 0x66, 0x00}));
    std::vector<uint8_t> data(255, 0xAB);
    ASSERT_TRUE(p.Build(0x1A, data.data(), data.size()));
    EXPECT_EQ(p.length, 259u);
    EXPECT_EQ(p.bytes[1], 255);
    data.push_back(0xAB);
    EXPECT_FALSE(p.Build(0x1A, data.data(), data.size()));
    EXPECT_EQ(p.length, 0u);
}

TEST_F(Protocol, ACommandIsSentOnceWhenAcknowledged) {
    auto peer = std::make_shared<ScriptedPeer>();
    peer->expect({0x33, 0x00, 0x66, 0x00}).reply({kAck});
    line->attach(peer);
    open();
    EXPECT_EQ(link.SendCode(0x33), 0);
    EXPECT_TRUE(peer->done()) << peer->failure();
}

TEST_F(Protocol, TooLongACommandIsRefusedWithoutSendingABadFrame) {
    open();
    std::vector<uint8_t> data(300, 1);
    EXPECT_EQ(link.SendCommand(0x1A, data.data(), static_cast<uint16_t>(data.size())), 1);
    EXPECT_TRUE(line->takeWritten().empty());
}

TEST_F(Protocol, WithTheLinkDownNothingIsWritten) {
    open();
    link.SetLinkUp(false);
    DebugReply reply;
    uint8_t request[11] = {};
    uint8_t buffer[4];
    EXPECT_EQ(link.SendCode(0x33), 2);
    EXPECT_EQ(link.Query(0x29, &reply, 50), 2);
    EXPECT_EQ(link.ReceiveReply(&reply), 2);
    EXPECT_EQ(link.ReadBlock(request, 10, buffer, 4), 2);
    EXPECT_EQ(link.WriteBlock(request, buffer, 4), 2);
    EXPECT_TRUE(line->takeWritten().empty());
}

TEST_F(Protocol, AReplyWithSwappedCheckBytesIsRefusedAndTheRepeatIsTaken) {
    SerialBytes good = frame(0x38, {0x34, 0x12});
    SerialBytes swapped = good;
    std::swap(swapped[4], swapped[5]);
    auto peer = std::make_shared<ScriptedPeer>();
    peer->expect(frame(0x38, {0, 0x40, 0, 0})).reply({kAck}).reply(swapped);
    peer->expect({kNak}).reply(good).expect({kAck});
    line->attach(peer);
    open();
    DebugReply reply;
    const uint8_t address[4] = {0, 0x40, 0, 0};
    ASSERT_EQ(link.Transact(0x38, address, 4, &reply, 50), 0);
    EXPECT_EQ(reply.code, 0x38);
    EXPECT_EQ(reply.length, 2);
    EXPECT_EQ(reply.data[0] | reply.data[1] << 8, 0x1234);
    EXPECT_TRUE(peer->done()) << peer->failure();
    EXPECT_EQ(link.ReadConstant(), 50u);
}

TEST_F(Protocol, AFailingIdentifyLeavesTheLinkUp) {
    auto peer = std::make_shared<ScriptedPeer>();
    // Acknowledged both times, answered never.
    peer->expect(frame(0x18, {}))
        .reply({kAck})
        .expectCount(3)
        .expect(frame(0x18, {}))
        .reply({kAck});
    line->attach(peer);
    open();
    DebugReply reply;
    EXPECT_EQ(link.Query(0x18, &reply, 50), 1);
    EXPECT_TRUE(link.LinkUp());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Protocol, AFailedWriteIsNotRepeatedAndCountsATransmitError) {
    open();
    line->failWrites(1);
    EXPECT_EQ(link.SendCode(0x33), 1);
    EXPECT_TRUE(line->takeWritten().empty());
    EXPECT_EQ(link.transmitErrors.load(), 1u);
}

TEST_F(Protocol, ABlockWriteCarriesTheChecksumOfItsData) {
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    uint16_t check = debugChecksum(data, 5);
    SerialBytes request = {0x00,
                           0x50,
                           0x00,
                           0x00,
                           5,
                           0,
                           0,
                           0,
                           1,
                           static_cast<uint8_t>(check),
                           static_cast<uint8_t>(check >> 8)};
    // Then the board shows what it holds: a block read of the same bytes.
    SerialBytes readBack = {0x00, 0x50, 0x00, 0x00, 5, 0, 0, 0, 0, 0};
    SerialBytes held = {
        1, 2, 3, 4, 5, static_cast<uint8_t>(check), static_cast<uint8_t>(check >> 8)};
    auto peer = std::make_shared<ScriptedPeer>();
    // A kernel without the block check acknowledges the host's question for it and says no
    // more; the data is followed by zeros that would end a block the line cut.
    peer->expect(frame(0x47, {0, 0, 0, 0, 0, 0, 0, 0}))
        .reply({kAck})
        .expect({kNak, kNak, kNak})
        .expect(frame(0x28, request))
        .reply({kAck})
        .expect({1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0})
        .reply({kAck})
        .expect(frame(0x28, readBack))
        .reply({kAck})
        .reply(held);
    line->attach(peer);
    open();
    uint8_t req[11] = {0x00, 0x50, 0x00, 0x00, 5, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(link.WriteBlock(req, data, 5), 0);
    EXPECT_TRUE(peer->done()) << peer->failure();
}

// A kernel that checks blocks answers the question for it; the written block is then shown by
// the CRC-32 of what the board holds (address and count as a block read's), not read back, and
// the data is followed by fewer zeros: any fault they leave unended shows in that check.
TEST_F(Protocol, ABlockWriteToAKernelThatChecksBlocksIsShownByItsCheck) {
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    uint16_t check = debugChecksum(data, 5);
    SerialBytes request = {0x00,
                           0x50,
                           0,
                           0,
                           5,
                           0,
                           0,
                           0,
                           1,
                           static_cast<uint8_t>(check),
                           static_cast<uint8_t>(check >> 8)};
    uint32_t crc = platform::crc32(data, 5);
    SerialBytes held = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                        static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
    auto peer = std::make_shared<ScriptedPeer>();
    peer->expect(frame(0x47, {0, 0, 0, 0, 0, 0, 0, 0}))
        .reply({kAck})
        .reply(frame(0x47, {0, 0, 0, 0}))
        .expect({kAck})
        .expect(frame(0x28, request))
        .reply({kAck})
        .expect({1, 2, 3, 4, 5, 0, 0, 0, 0})
        .reply({kAck})
        .expect(frame(0x47, {0x00, 0x50, 0, 0, 5, 0, 0, 0}))
        .reply({kAck})
        .reply(frame(0x47, held))
        .expect({kAck});
    line->attach(peer);
    open();
    uint8_t req[11] = {0x00, 0x50, 0x00, 0x00, 5, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(link.WriteBlock(req, data, 5), 0);
    EXPECT_TRUE(peer->done()) << peer->failure();
}

// ---- the serial link --------------------------------------------------------------------

TEST_F(Protocol, TheLinkFallsBackTo115200AndKeepsItsStandingTimeouts) {
    line->setAcceptedRates([](int r) { return r <= 115200; });
    int rate = 230400;
    ASSERT_TRUE(link.Open(1, rate));
    EXPECT_EQ(rate, 115200);
    EXPECT_EQ(link.port.GetRate(), 115200);
    EXPECT_EQ(link.ReadConstant(), 50u);
    EXPECT_EQ(link.timeouts.ReadTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(link.timeouts.WriteTotalTimeoutConstant, 500u);
    // The same port at its rate again: nothing changes.
    size_t events = line->events().size();
    rate = 115200;
    EXPECT_TRUE(link.Open(1, rate));
    EXPECT_EQ(line->events().size(), events);
    // A wait of its own for one byte leaves the standing time-out as it was.
    uint8_t byte;
    line->send({0x42}, 30);
    EXPECT_FALSE(link.GetByteWait(&byte, 2000));
    EXPECT_EQ(byte, 0x42);
    EXPECT_EQ(link.ReadConstant(), 50u);
    EXPECT_TRUE(link.GetByteWait(&byte, 60));
    EXPECT_EQ(link.ReadConstant(), 50u);
    // Writes: nothing for an empty buffer, a failure when the device does not take the bytes.
    line->takeWritten();
    EXPECT_FALSE(link.Write(nullptr, 0));
    std::vector<uint8_t> many(8000, 0x11);
    EXPECT_FALSE(link.Write(many.data(), many.size()));
    EXPECT_EQ(line->takeWritten().size(), 8000u);
    line->failWrites(1);
    EXPECT_TRUE(link.PutByte(1));
}

TEST_F(Protocol, TheModemStatusWaitEndsAtOnceOnALineInTheWantedStateAndTimesOutOtherwise) {
    open();
    line->setInputLines(platform::kModemDsr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(link.WaitModemStatus(platform::kModemDsr, true, 1000));
    EXPECT_FALSE(link.WaitModemStatus(platform::kModemDsr, false, 100));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        line->setInputLines(0);
    });
    EXPECT_TRUE(link.WaitModemStatus(platform::kModemDsr, false, 2000));
    later.join();
}

TEST_F(Protocol, ExistsOnTheLinksOwnPortLeavesItsRateAlone) {
    open();
    EXPECT_TRUE(link.Exists(1, 19200, nullptr, true));
    EXPECT_EQ(link.port.GetRate(), 115200);
    EXPECT_TRUE(link.IsOpen());
}

TEST_F(Protocol, AnOpenThatHangsIsReportedButNeverCutShort) {
    std::atomic<int> warnings{0};
    auto saved = SerialPort::watchdogWarning();
    SerialPort::watchdogWarning() = [&](const std::string& text, const std::string& caption) {
        EXPECT_EQ(caption, "Win32 API");
        EXPECT_EQ(text,
                  "Win32 COM port open or close did not return.\n\nTerminate the Orvane in the "
                  "task manager.");
        ++warnings;
    };
    SerialPort::watchdogMilliseconds = 50;
    platform::setSerialPortFactory([this](int, std::string* error) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return line->open(error);
    });
    SerialPort port;
    EXPECT_TRUE(port.Open(1));  // the slow open finished: nothing was killed
    EXPECT_EQ(warnings.load(), 1);
    port.Close();
    SerialPort::watchdogMilliseconds = 10000;
    SerialPort::watchdogWarning() = saved;
}

// The user-interface thread waits for the watchdog after a slow open: the box must not need
// that thread while it waits, and shows once the thread is free.
TEST_F(Protocol, TheWatchdogsBoxDoesNotHangTheThreadThatWaitsForTheCall) {
    SerialPort::watchdogMilliseconds = 50;
    platform::setSerialPortFactory([this](int, std::string* error) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return line->open(error);
    });
    SerialPort port;
    EXPECT_TRUE(port.Open(1));
    SerialPort::watchdogMilliseconds = 10000;
    wtesting::ProcessEvents();
    EXPECT_EQ(boxes, (std::vector<std::string>{"Win32 COM port open or close did not return.\n\n"
                                               "Terminate the Orvane in the task manager."}));
    port.Close();
}

// A close on one thread while another waits in a read (Exit while the monitor listens): the
// reader keeps the device until its read has ended, and the line closes then.
TEST_F(Protocol, ACloseDuringAReadLeavesTheDeviceToTheReaderUntilItEnds) {
    open();
    std::atomic<bool> reading{false}, done{false};
    std::thread reader([&] {
        uint8_t byte = 0;
        reading = true;
        link.GetByteWait(&byte, 400);
        done = true;
    });
    while (!reading) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(line->isOpen()) << "the device went while it was read";
    reader.join();
    EXPECT_FALSE(line->isOpen());
}

}  // namespace
