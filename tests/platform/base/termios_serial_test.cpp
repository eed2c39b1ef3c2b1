/*
 * Runs the termios serial port against a pseudo-terminal, so its system calls are exercised
 * without any hardware. The fixture opens both ends; a test writes on one end and checks what
 * comes out at the other, while read time-outs keep a failed transfer from hanging. Tests replace
 * the fixture's time-outs where they need a longer wait or a different rule. The last test needs
 * no terminal and compares the exact error text for paths that are refused.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/base/serial_port.h"
#include "tests/platform/base/scratch.h"

using platform::SerialDevice;

namespace {

// A pseudo-terminal pair: the port under test opens the slave, the test plays the far end on
// the master.
class PseudoTerminal : public testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so it must cope with a
    // null port and a master of -1. The slave cannot be opened until grantpt and unlockpt are
    // done.
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = ptsname(master_);
        std::string error;
        port_ = platform::openTermiosSerial(slave_, &error);
        ASSERT_NE(port_, nullptr) << error;
        // A read of n bytes waits at most n + 50 ms, so 51 ms for one byte.
        port_->setTimeouts({0, 1, 50, 1, 500});
    }
    void TearDown() override {
        port_.reset();
        if (master_ >= 0) close(master_);
    }

    void farEndWrites(const std::string& text) {
        ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Returns short text on a time-out or a closed terminal, and the caller's comparison then
    // fails. It asks for no more than is still missing, so later bytes stay in the terminal.
    std::string farEndReads(size_t count) {
        std::string text;
        while (text.size() < count) {
            pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) break;  // safety net only
            char buffer[256];
            ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - text.size()));
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    int master_ = -1;
    std::string slave_;
    std::unique_ptr<SerialDevice> port_;
};

}  // namespace

TEST_F(PseudoTerminal, SetsStandardAndOtherRates) {
    // 250000 and 57601 have no B constant in termios, so they exercise the path for other rates.
    for (int rate : {9600, 115200, 460800, 250000, 57601}) {
        EXPECT_TRUE(port_->setLine(rate, true)) << rate << ": " << port_->errorText();
        EXPECT_EQ(port_->rate(), rate);
    }
    EXPECT_FALSE(port_->setLine(0, false));
    EXPECT_EQ(port_->rate(), 57601) << "a refused rate keeps the old one";
    EXPECT_EQ(port_->queueSize(), 4096u);
}

TEST_F(PseudoTerminal, MovesBytesRawBothWays) {
    ASSERT_TRUE(port_->setLine(115200, true));
    // Every byte value passes unchanged: no echo, no line editing, no CR/LF mapping, no XON/XOFF.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    ASSERT_TRUE(port_->write(all.data(), all.size()));
    EXPECT_EQ(farEndReads(all.size()), all);

    farEndWrites(all);
    std::string got(256, '\0');
    // With multiplier 0 the limit is ten seconds whatever the count; the read ends as soon as all
    // 256 bytes are in.
    port_->setTimeouts({0, 0, 10000, 0, 0});
    EXPECT_EQ(port_->read(got.data(), got.size()), 256);
    EXPECT_EQ(got, all);
}

TEST_F(PseudoTerminal, ReadTimeouts) {
    ASSERT_TRUE(port_->setLine(115200, false));
    char byte = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port_->read(&byte, 1), 0);
    // Only the lower bound is checked, because a busy machine may return much later than the 51 ms
    // asked for.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    // A byte that is there comes at once; a short read gives what came.
    farEndWrites("xy");
    port_->setTimeouts({0, 0, 10000, 0, 0});
    ASSERT_EQ(port_->read(&byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    // The read of three gives up after 3 x 1 + 50 = 53 ms with the one byte left over.
    port_->setTimeouts({0, 1, 50, 0, 0});
    char three[3] = {};
    EXPECT_EQ(port_->read(three, 3), 1);
    EXPECT_EQ(three[0], 'y');

    // The first-byte rule returns as soon as one byte is there.
    port_->setTimeouts(
        {platform::SerialTimeouts::kNoWait, platform::SerialTimeouts::kNoWait, 10000, 0, 0});
    std::thread farEnd([&] { farEndWrites("z"); });
    EXPECT_EQ(port_->read(three, 3), 1);
    EXPECT_EQ(three[0], 'z');
    farEnd.join();
}

TEST_F(PseudoTerminal, PurgeDropsWhatCame) {
    ASSERT_TRUE(port_->setLine(115200, false));
    farEndWrites("abc");
    char byte = 0;
    port_->setTimeouts({0, 0, 10000, 0, 0});
    // Reading 'a' first shows that the data has arrived, so the purge has something to drop.
    ASSERT_EQ(port_->read(&byte, 1), 1);
    EXPECT_TRUE(port_->purge(true, true));
    port_->setTimeouts({0, 1, 50, 0, 0});
    EXPECT_EQ(port_->read(&byte, 1), 0);
}

TEST_F(PseudoTerminal, HasNoModemLinesAndNoBreak) {
    // Starts non-zero so that the check for 0 below proves the failed call cleared it.
    uint32_t status = 0xFF;
    EXPECT_FALSE(port_->hasModemLines());
    EXPECT_FALSE(port_->setDtr(true));
    EXPECT_NE(port_->errorText().find("no modem lines"), std::string::npos);
    EXPECT_FALSE(port_->setRts(false));
    EXPECT_FALSE(port_->modemStatus(status));
    EXPECT_EQ(status, 0u);
    EXPECT_FALSE(port_->sendBreak(10));
}

TEST_F(PseudoTerminal, OpensExclusivelyAndReportsAHangUp) {
    std::string error;
    EXPECT_EQ(platform::openTermiosSerial(slave_, &error), nullptr);
    EXPECT_NE(error.find("in use"), std::string::npos) << error;

    close(master_);
    // Keeps TearDown from closing the same descriptor again.
    master_ = -1;
    char byte = 0;
    // A hang-up gives -1, which a caller can tell from the 0 of a time-out.
    EXPECT_EQ(port_->read(&byte, 1), -1);
    EXPECT_FALSE(port_->errorText().empty());
}

TEST(TermiosSerial, RefusesWhatIsNoSerialPort) {
    std::string folder = scratchFolder();
    writeFile(folder + "/plain", "not a device");
    struct Case {
        std::string path, error;
    };
    const std::vector<Case> cases = {
        {"", "Cannot open the port: no device"},
        {folder + "/missing", "Cannot open " + folder + "/missing: No such file or directory"},
        {folder + "/plain", "Cannot open " + folder + "/plain: not a serial device"},
        {"/dev/null", "Cannot open /dev/null: not a serial device"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(platform::openTermiosSerial(c.path, &error), nullptr) << c.path;
        EXPECT_EQ(error, c.error);
    }
}
