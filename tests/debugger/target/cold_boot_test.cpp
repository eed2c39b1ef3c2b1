// The cold boot's failures, the connect's ends (an emulator on the port, a host port without the
// negotiated rate) and the board ID block found at connect.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "debugger/target/id_block.h"
#include "platform/ui/messagebox.h"
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

// Session whose connects go the cold-boot way with the built-in loader and kernel, unless a test
// changes the options before it calls Connect. Each beep is recorded by type, so a test can tell a
// connect that succeeded from one that gave up even where both show boxes.
class ColdBoot : public BoardSession {
protected:
    // The options can be set only after the base SetUp: setOption writes through the debugger's
    // profile, and the debugger is created there.
    void SetUp() override {
        BoardSession::SetUp();
        setOption("BootStrap", "1");
        setOption("BuiltIn", "1");
        SetBeepHook([this](unsigned type) {
            std::lock_guard lock(beepMutex);
            beeps.push_back(type);
        });
    }
    // The base goes first, so a beep while the session ends still finds the hook and the list in
    // place. The hook holds this fixture's pointer and must be cleared before the fixture is
    // destroyed.
    void TearDown() override {
        BoardSession::TearDown();
        SetBeepHook({});
    }
    // Counts the beeps since SetUp under the lock the hook takes, so it can be called while a
    // connect runs on another thread.
    int beepsOf(unsigned type) {
        std::lock_guard lock(beepMutex);
        return static_cast<int>(std::count(beeps.begin(), beeps.end(), type));
    }
    // The communication-error dialog of the give-up, answered with OK.
    void expectCommError() {
        // Has to be armed before Connect, which does not return until its dialog is dismissed. The
        // count lets a test tell that the dialog really came up.
        wtesting::OnNextModal([this](WDialog& d) {
            ++commErrors;
            d.Dismiss(1);
        });
    }
    // Writes a file of exactly size bytes into the working directory: start first, then zeros.
    // start must not be longer than size, or the copy runs past the buffer. A file of the same
    // name is overwritten, and the absolute path comes back for use as an option value.
    std::string write(const std::string& name, size_t size,
                      const std::vector<uint8_t>& start = {}) {
        std::vector<uint8_t> bytes(size, 0);
        std::copy(start.begin(), start.end(), bytes.begin());
        std::string path = std::filesystem::absolute(name).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Connect opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    int commErrors = 0;
    std::mutex beepMutex;
    std::vector<unsigned> beeps;
};

// Both files are zeros, but the box names the loader: its length is checked first, and the board
// is still off afterwards.
TEST_F(ColdBoot, ALoaderFileOfTheWrongLengthIsRefusedBeforeTheReset) {
    setOption("BuiltIn", "0");
    setOption("BootStrapFile", write("loader.bin", 10));
    setOption("DebugKernelFile", write("kernel.bin", 300));
    expectCommError();
    EXPECT_EQ(debugger->Connect(1, 115200), kNotConnected);
    // Ends the test here when no box was shown, since the lines below index into the list.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].caption, "File error");
    EXPECT_EQ(boxes[0].text, "The length or format of '" +
                                 std::filesystem::absolute("loader.bin").string() +
                                 "' is not correct.");
    EXPECT_EQ(commErrors, 1);
    EXPECT_EQ(board().mode(), board::SimBoard::Mode::Off);  // never reset
}

// 32k-256 is 32768 - 256 = 32512, so this kernel has exactly the size named in the message and is
// already refused.
TEST_F(ColdBoot, AKernelOf32512BytesIsTooLargeForTheLoader) {
    setOption("BuiltIn", "0");
    // A real loader image, because the kernel's size is refused only after the loader has been
    // sent and runs.
    board::Bytes loader = board::loaderImage();
    std::string loaderPath = write("loader.bin", loader.size(), loader);
    setOption("BootStrapFile", loaderPath);
    setOption("DebugKernelFile", write("kernel.bin", 32512, board::kernelImage()));
    expectCommError();
    EXPECT_EQ(debugger->Connect(1, 115200), kNotConnected);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, "Load error");
    EXPECT_EQ(boxes.back().text,
              "The program loaded by the bootstrap loader cannot exceed 32k-256 bytes in size");
    EXPECT_EQ(board().mode(), board::SimBoard::Mode::Loader);  // reset and loaded, no kernel sent
}

// Positions count from 0 and go on across resets. With four bytes after each reset the answers are
// at 3, 3 + 4 = 7 and 7 + 4 = 11.
TEST_F(ColdBoot, APageCountThatIsNeverAnsweredRightEndsInMessage154) {
    // The loader's answer is the fourth byte it sends after each reset (after the id, the revision
    // and the marker); corrupted all three times.
    for (size_t i : {3, 7, 11}) board().corruptToHost(i, 0x01);
    expectCommError();
    EXPECT_EQ(debugger->Connect(1, 115200), kNotConnected);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, "Load error");
    // rfind from position 0 matches only at the start, so this checks how the text begins and
    // leaves the rest open.
    EXPECT_EQ(boxes.back().text.rfind("No acknowledge from bootstrap loader.", 0), 0u);
    EXPECT_EQ(commErrors, 1);
    EXPECT_FALSE(debugger->connected.load());
}

TEST_F(ColdBoot, AProcessorThisInterfaceDoesNotServeGetsNoKernel) {
    board().setProcessorId(2, 0);
    expectCommError();
    EXPECT_EQ(debugger->Connect(1, 115200), kNotConnected);
    EXPECT_EQ(commErrors, 1);
    board::Bytes kernel = board::kernelImage();
    // A loaded kernel would show its first eight bytes at address 0, as it does after a successful
    // cold boot.
    EXPECT_NE(board().readMemory(0, 8),
              board::Bytes(kernel.begin(), kernel.begin() + 8));  // none sent
    EXPECT_NE(board().mode(), board::SimBoard::Mode::Kernel);
    EXPECT_EQ(target->CpuName(), "Rabbit");  // forgotten again at the end
}

TEST_F(ColdBoot, ALoaderThatNeverNamesItsProcessorGetsNoKernel) {
    for (size_t i : {0, 1, 2}) board().dropToHost(i);  // the id, the revision and the marker
    expectCommError();
    EXPECT_EQ(debugger->Connect(1, 115200), kNotConnected);
    EXPECT_EQ(commErrors, 1);
    board::Bytes kernel = board::kernelImage();
    EXPECT_NE(board().readMemory(0, 8), board::Bytes(kernel.begin(), kernel.begin() + 8));
    EXPECT_NE(board().mode(), board::SimBoard::Mode::Kernel);
    EXPECT_FALSE(debugger->connected.load());
}

// The dialog handler is armed though no dialog is expected: one that came up would be counted and
// dismissed, and the test would fail on the count instead of hanging.
TEST_F(ColdBoot, AnEmulatorOnThePortIsToldAndTheConnectEnds) {
    board().setEmulator(true);
    board().startKernel(115200);
    wtesting::OnNextModal([this](WDialog& d) {
        ++commErrors;
        d.Dismiss(1);
    });
    EXPECT_EQ(debugger->Connect(1, 115200), kNotConnected);
    EXPECT_EQ(commErrors, 0);  // no communication-error dialog
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxTexts());
    EXPECT_TRUE(sawBox("The Tarnwick Glimmer is detected but is not supported"));
    EXPECT_FALSE(debugger->connected.load());
}

TEST_F(ColdBoot, AHostPortThatRefusesTheNegotiatedRateEndsTheConnect) {
    // The kernel offers 230400 for the 460800 asked; the host's adapter has 460800 but not that.
    board().setMaxRate(230400);
    board().setHostRefusedRates({230400});
    board().startKernel(115200);
    expectCommError();
    EXPECT_EQ(debugger->Connect(1, 460800), kNotConnected);
    // Two boxes follow from one request: the target lowers 460800 to 230400, then the host's port
    // turns 230400 down, and no third rate is tried.
    EXPECT_TRUE(sawBox("The target cannot support the selected speed of 460800."))
        << ::testing::PrintToString(boxTexts());
    EXPECT_TRUE(
        sawBox("Unable to initialize COM port.\n\nThe selected rate of 230400 is not "
               "supported by COM1."))
        << ::testing::PrintToString(boxTexts());
    EXPECT_FALSE(debugger->connected.load());
    // The give-up warns; only a kernel that came up sounds the information beep.
    EXPECT_EQ(beepsOf(MB_ICONINFORMATION), 0);
    EXPECT_GE(beepsOf(MB_ICONEXCLAMATION), 1);
}

// Puts another board on COM1 in place of the fixture's, which must happen before Connect opens the
// port. board() still returns the fixture's rabbit3000, so the checks here go through r2000.
TEST_F(ColdBoot, ARabbit2000BoardIsNamedByWhatItsLoaderReports) {
    board::SimBoard::resetAll();
    setenv("ORVANE_COM1", "sim:rabbit2000", 1);
    auto r2000 = board::SimBoard::named("rabbit2000");
    r2000->setSpeedup(50);
    ASSERT_EQ(debugger->Connect(1, 57600), kConnected) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(target->CpuName(), "Rabbit 2000");
    EXPECT_EQ(r2000->lineRate(), 57600);
    EXPECT_EQ(beepsOf(MB_ICONINFORMATION), 1);
}

// Starts from a kernel that already runs, without a cold boot. The blocks are written to flash at
// 0x80060 or at the top of memory before connecting, because the connect looks for them and fills
// 0x60.
class IdBlockAtConnect : public BoardSession {};

TEST_F(IdBlockAtConnect, ABlockWithABadChecksumIsReportedAndStillCopied) {
    board().writeMemory(0x80060 + 20, {0x5A});  // a MAC byte changed: the stored sum no longer fits
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "ID Block checksum");
    // The copy is byte for byte, the changed byte included; nothing is repaired on the way.
    EXPECT_EQ(board().readMemory(0x60, 39), board().readMemory(0x80060, 39));
    EXPECT_EQ(target->boardId, 0x0101);
}

TEST_F(IdBlockAtConnect, ALengthByteFromTheTargetIsCheckedBeforeTheSum) {
    // Offset 4 is the length byte; 255 reaches far past the 39 bytes of a block.
    board().writeMemory(0x80060 + 4, {0xFF});
    ASSERT_EQ(connectToRunningKernel(), kConnected);  // no read past the block (ASan would tell)
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "ID Block checksum");
}

TEST_F(IdBlockAtConnect, ASystemIdBlockIsConvertedIntoABlockAt60h) {
    // Overwrites the marker the block starts with, so the search in flash finds none and goes on
    // to the maker's block.
    board().writeMemory(0x80060, {0, 0, 0, 0});  // no block of ours
    // The board maker's block: 132 bytes ending with the trailer at 0xFFFF0.
    std::vector<uint8_t> system(132, 0);
    // Low byte first: 0x07 then 0x02 gives 0x0207.
    system[2] = 0x07, system[3] = 0x02;  // product 0x0207
    system[4] = 1;
    system[19] = 64;  // 64 pages of 4K: 256K
    system[55] = 0x00, system[56] = 0x90, system[57] = 0xC2;
    std::vector<uint8_t> trailer = {132, 0, 0,    0,    0,    0,    0,    0,
                                    0,   0, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    std::copy(trailer.begin(), trailer.end(), system.end() - 16);
    // 0x100000 - 132 is 0xFFF7C, so the block's last byte is the last one of the 1 MB space.
    board().writeMemory(0x100000 - 132, system);
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    std::vector<uint8_t> raw = board().readMemory(0x60, 39);
    TarnwickIDBlock block;
    // Copied into a real object rather than cast, as the vector's bytes need not be aligned for
    // the struct.
    std::memcpy(&block, raw.data(), 39);
    EXPECT_TRUE(idBlockValid(&block));
    EXPECT_EQ(uint16_t(block.productID), 0x0207);
    EXPECT_EQ(uint16_t(block.flash1SizeK), 256);
    EXPECT_EQ(target->boardId, 0x0207);
    bool notified = false;
    for (auto& m : messages)
        if (m.name == "CMDnotifyTarget") notified = true;
    EXPECT_TRUE(notified);
}

}  // namespace
}  // namespace ravel_test

namespace ravel_test {
namespace {

// The board must have a kernel in flash and the option must be set; with the option alone the
// connect falls back to RAM.
TEST_F(ColdBoot, DebuggingInFlashStartsTheFlashProgramsOwnKernel) {
    board().setFlashKernel(true);
    setOption("FlashDebug", "1");
    ASSERT_EQ(debugger->Connect(1, 115200), kConnected) << ::testing::PrintToString(boxTexts());
    EXPECT_TRUE(debugger->flashDebug.load());
    EXPECT_EQ(target->TargetSuffix(), " (Flash)");
    EXPECT_TRUE(target->StepInFlash(true));
    // The two spaces are right: the status ends in "115200 " and the suffix brings a space of its
    // own, " (Flash)".
    bool told = false;
    for (auto& m : messages)
        if (m.name == "CMDtimedStatus" &&
            m.text == "Connected to Rabbit 3000 on COM1 at 115200  (Flash)")
            told = true;
    EXPECT_TRUE(told);
    EXPECT_EQ(board().lineRate(), 115200);
}

// The missing flash kernel costs a message but not the connection. The option stays "1", so
// flashDebug, not the option, tells which kernel is in use.
TEST_F(ColdBoot, WithoutAKernelInFlashTheDebuggerFallsBackToRam) {
    setOption("FlashDebug", "1");
    ASSERT_EQ(debugger->Connect(1, 115200), kConnected) << ::testing::PrintToString(boxTexts());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].caption, "Debug kernel");
    EXPECT_EQ(boxes[0].text,
              "Flash debug kernel not detected.\n\nCannot debug in flash until the program is "
              "written to flash.");
    EXPECT_FALSE(debugger->flashDebug.load());
    EXPECT_EQ(target->TargetSuffix(), "");
}

}  // namespace
}  // namespace ravel_test
