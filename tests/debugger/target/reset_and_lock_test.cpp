// The reset into bootstrap mode on ports without modem lines or after a hung pulse, and the
// target lock shared by the threads.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/testing/fake_serial.h"
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

class ResetByDtr : public BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        line = platform::FakeSerialLine::create();
        platform::setSerialPortFactory(
            [this](int, std::string* error) { return line->open(error); });
        int rate = 115200;
        ASSERT_TRUE(target->Open(1, rate));
    }
    void TearDown() override {
        target->Close();
        platform::setSerialPortFactory({});
        BoardSession::TearDown();
    }
    std::shared_ptr<platform::FakeSerialLine> line;
};

TEST_F(ResetByDtr, APortWithoutModemLinesAsksForAManualResetAndSkipsNothingElse) {
    line->setHasModemLines(false);
    setOption("ignoreStatusCheck", "1");
    line->takeWritten();
    EXPECT_FALSE(target->ResetByDTR(true));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "DTR not supported");
    EXPECT_EQ(
        boxes[0].text,
        "COM1 does not support toggling DTR.  Please reset the Rabbit manually and then continue.");
    EXPECT_EQ(line->takeWritten(),
              (platform::SerialBytes{0x80, 0x0E, 0x30}));  // the status triplet only
    EXPECT_EQ(target->port.GetRate(), 2400);
}

TEST_F(ResetByDtr, APulseThatHungLastTimeIsToldAndNoStopsTheReset) {
    setOption("BootstrapSettingDTR", "1");
    answer = IDNO;
    line->takeWritten();
    EXPECT_TRUE(target->ResetByDTR(false));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "DTR Error");
    EXPECT_TRUE(line->takeWritten().empty());
    EXPECT_TRUE(
        debugger->profile.GetString("Options", "BootstrapSettingDTR", "", "WIN.INI").empty());
    EXPECT_FALSE(line->dtr());
}

TEST_F(ResetByDtr, WithTheStatusCheckOffThePulseIsGivenAndDsrNeverWaitedFor) {
    setOption("ignoreStatusCheck", "1");
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(target->ResetByDTR(false));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    std::vector<int> dtr;
    for (auto& e : line->events())
        if (e.kind == platform::FakeSerialEvent::Dtr) dtr.push_back(e.value);
    EXPECT_EQ(dtr, (std::vector<int>{1, 0}));
    EXPECT_TRUE(boxes.empty());
}

TEST(TargetLock, IsRecursiveOnOneThreadAndMakesOthersWait) {
    wtesting::EnsureApplication();
    InterfaceRabbit target(nullptr);
    target.Lock();
    target.Lock();
    std::atomic<bool> got{false};
    std::thread other([&] {
        target.Lock();
        got = true;
        target.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    target.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got.load());  // still held once
    target.Unlock();
    other.join();
    EXPECT_TRUE(got.load());
}

// The lock is the line's: a session on another line that holds its own (through its retries and
// waits on a bad line) never stalls this one, nor does a simulated board of another process;
// a holder of this line's lock keeps it waiting.
class PortLock : public BoardSession {};

TEST_F(PortLock, OnlyASessionOnTheSameLineWaitsForTheLock) {
    setenv("ORVANE_COM2", "/dev/ttyS7", 1);
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    board().writeMemory(0x40000, {0x34, 0x12});
    EXPECT_EQ(TargetInterface::LockName(2), "Orvane./dev/ttyS7");
    std::string mine = TargetInterface::LockName(1);
    EXPECT_NE(mine.find("sim:rabbit3000"), std::string::npos);
    const std::string otherSimulated = "Orvane.1.sim:rabbit3000";  // another process's board
    ASSERT_NE(mine, otherSimulated);
    for (const std::string& name : {TargetInterface::LockName(2), otherSimulated,
                                    std::string("Orvane"), mine}) {
        SCOPED_TRACE(name);
        platform::WMutexSemaphore other;
        ASSERT_TRUE(other.Create(name)) << other.ErrorText();
        platform::WEventSemaphore held, done;
        std::atomic<bool> released{false};
        std::thread holder([&] {
            other.Lock();
            held.Set();
            done.Wait(1000);  // let go at the latest then
            released = true;
            other.Unlock();
        });
        ASSERT_TRUE(held.Wait(5000));
        EXPECT_EQ(target->ReadWord(0x40000), 0x1234);
        bool whileHeld = !released.load();
        done.Set();
        holder.join();
        EXPECT_EQ(whileHeld, name != mine);
    }
    unsetenv("ORVANE_COM2");
}

}  // namespace
}  // namespace ravel_test

namespace ravel_test {
namespace {

// Without a lock file the port would be shared with whoever else opens it: the lock folder in the
// temporary folder is not the user's own (another user made it first; here it is a link), and
// the connect refuses the port with the reason instead of going on without the lock.
TEST_F(PortLock, WithoutItsLockFileThePortIsNotOpened) {
    namespace fs = std::filesystem;
    const fs::path tmp = fs::current_path() / "shared-tmp";
    fs::create_directories(tmp / "elsewhere");
    const fs::path folder = tmp / ("orvane-" + std::to_string(::getuid()));
    fs::create_directory_symlink(tmp / "elsewhere", folder);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = runtime ? runtime : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    boxes.clear();
    const TdetectResult result = connectToRunningKernel();
    if (!savedRuntime.empty()) ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    ::unsetenv("TMPDIR");
    EXPECT_NE(result, kConnected);
    EXPECT_FALSE(target->IsOpen());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text.rfind("Unable to access or error communicating with COM1\n\n", 0), 0u)
        << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(folder.string()), std::string::npos) << boxes[0].text;
}

}  // namespace
}  // namespace ravel_test
