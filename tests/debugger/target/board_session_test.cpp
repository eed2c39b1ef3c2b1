// Sessions with the simulated board through the real host code: connecting, cold boot, rate
// changes, memory, registers and the kernel's guard.
#include <thread>

#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

TEST_F(BoardSession, ARunningKernelAnswersTheFirstProbeAndNothingIsReset) {
    ASSERT_EQ(connectToRunningKernel(), kConnected) << ::testing::PrintToString(boxTexts());
    EXPECT_TRUE(debugger->connected.load());
    EXPECT_TRUE(debugger->kernelAlive.load());
    EXPECT_TRUE(debugger->softwareBreakpoints.load());
    EXPECT_TRUE(debugger->connectedEvent.IsSet());
    EXPECT_EQ(target->CpuName(), "Rabbit 3000");  // read from the processor's id register
    EXPECT_EQ(target->kernelEnd, board::kKernelEnd);
    EXPECT_EQ(board().lineRate(), 115200);  // no rate request at the rate already in use
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    // The board's ID block was found in flash and copied to 0x60.
    EXPECT_EQ(board().readMemory(0x60, 4), (std::vector<uint8_t>{'T', 'I', 'B', 'M'}));
    EXPECT_EQ(target->boardId, 0x0101);
    std::vector<intptr_t> states = menuStates();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), 1);
}

TEST_F(BoardSession, TheKernelMovesToTheRequestedRateAndARefusedRateIsRemembered) {
    board().setMaxRate(57600);
    ASSERT_EQ(connectToRunningKernel(115200, 19200), kConnected)
        << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(board().lineRate(), 57600);
    EXPECT_EQ(target->port.GetRate(), 57600);
    EXPECT_EQ(target->maxTargetRate, 57600);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "The target cannot support the selected speed of 115200.\n\nThe host supports a "
              "maximum speed of "
              "57600 which will be used for this session.");
    // Memory still reads right at the new rate.
    board().writeMemory(0x4000, {0x12, 0x34});
    EXPECT_EQ(target->ReadWord(0x4000), 0x3412);
}

TEST_F(BoardSession, MemoryAndRegistersReadAndWriteThroughTheKernel) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    EXPECT_FALSE(target->WriteByte(0x4000, 0xA1));
    EXPECT_FALSE(target->WriteWord(0x4002, 0xB2C3));
    EXPECT_FALSE(target->WriteLong(0x4004, 0x11223344));
    EXPECT_EQ(board().readMemory(0x4000, 8),
              (std::vector<uint8_t>{0xA1, 0x00, 0xC3, 0xB2, 0x44, 0x33, 0x22, 0x11}));
    bool failed = true;
    EXPECT_EQ(target->ReadByte(0x4000, &failed), 0xA1);
    EXPECT_FALSE(failed);
    EXPECT_EQ(target->ReadLong(0x4004), 0x11223344u);

    // A block larger than a read piece comes back whole.
    std::vector<uint8_t> block(5000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_FALSE(target->WriteBlock(0x20000, block.data(), static_cast<uint32_t>(block.size())));
    EXPECT_EQ(board().readMemory(0x20000, block.size()), block);
    std::vector<uint8_t> back(block.size());
    EXPECT_FALSE(target->ReadBlock(0x20000, back.data(), static_cast<uint32_t>(back.size())));
    EXPECT_EQ(back, block);
    EXPECT_FALSE(target->FillMemory(0x30000, 0x40, 0x5A));
    EXPECT_EQ(board().readMemory(0x30000, 0x41), [] {
        std::vector<uint8_t> v(0x40, 0x5A);
        v.push_back(0);
        return v;
    }());

    // Registers: change HL and the PC, write them, and read them back from the board.
    ASSERT_FALSE(target->ReadRegisters());
    target->registerImage[12] = 0x34;
    target->registerImage[13] = 0x12;
    EXPECT_FALSE(target->SetPC(0x2345));
    board::RabbitCpu cpu = board().cpuState();
    EXPECT_EQ(cpu.hl(), 0x1234);
    EXPECT_EQ(cpu.pc, 0x2345);
    EXPECT_FALSE(target->ReadRegisters());
    EXPECT_EQ(target->GetPC(), 0x2345);
    EXPECT_EQ(target->GetRegister(3), 0x1234);

    // I/O: internal, external, and the MMU registers through the register image.
    EXPECT_FALSE(target->WriteInternalIO(0x30, 0x77));
    EXPECT_EQ(target->ReadInternalIO(0x30), 0x77);
    EXPECT_FALSE(target->WriteExternalIO(0x8000, 0x66));
    EXPECT_EQ(target->ReadExternalIO(0x8000), 0x66);
    EXPECT_FALSE(target->WriteInternalIO(0x12, 0x7A));
    EXPECT_EQ(board().cpuState().dataseg, 0x7A);
}

TEST_F(BoardSession, WritesIntoTheKernelAreRefusedAndReportedAsFailures) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    uint64_t before = board().bytesToBoard();
    // Refused on the host: message 526, nothing sent, and a failure to the caller.
    EXPECT_TRUE(target->WriteByte(board::kKernelEnd - 1, 1));
    EXPECT_TRUE(target->WriteWord(0x0200, 1));
    EXPECT_TRUE(target->WriteLong(0x0000, 1));
    uint8_t bytes[47] = {};
    EXPECT_TRUE(target->WriteBlock(board::kKernelEnd, bytes, 4));  // at the kernel's end: refused
    EXPECT_TRUE(target->WriteBlock(0x0060, bytes, 47));  // the ID block's area holds 46
    EXPECT_TRUE(target->WriteBlock(0x0000, bytes, 2));   // the vector at 0 takes exactly 3
    EXPECT_TRUE(target->FillMemory(0x0400, 0x10, 0));
    EXPECT_TRUE(target->SetExecBreakpoint(0x0400));
    EXPECT_EQ(board().bytesToBoard(), before);
    EXPECT_EQ(boxes.size(), 8u);
    for (auto& b : boxes)
        EXPECT_EQ(b.text, "Cannot debug in or change memory in the debug kernel.");
    // Accepted: just above the kernel, and the areas the kernel lets be written.
    EXPECT_FALSE(target->WriteByte(board::kKernelEnd, 0x42));
    EXPECT_FALSE(target->WriteBlock(board::kKernelEnd + 1, bytes, 4));
    EXPECT_FALSE(target->WriteBlock(0x0060, bytes, 46));
    EXPECT_FALSE(target->WriteBlock(0x00C4, bytes, 16));
    EXPECT_EQ(board().readMemory(board::kKernelEnd, 1)[0], 0x42);
    EXPECT_EQ(board().guardedWrites(), 0);
}

TEST_F(BoardSession, AKernelEndThatCannotBeReadLeavesNoWayIntoTheKernel) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    target->kernelEnd = 0;
    board().setDead(true);  // the word at 8 cannot be read
    uint8_t bytes[4] = {};
    EXPECT_TRUE(target->WriteByte(0x0010, 0x12));
    EXPECT_TRUE(target->WriteBlock(0x0200, bytes, 4));
    EXPECT_TRUE(target->FillMemory(0x0400, 0x10, 0));
    EXPECT_TRUE(target->SetExecBreakpoint(0x0200));
    EXPECT_EQ(debugger->swBreakpoints.Count(), 0u);
    board().setDead(false);
    EXPECT_EQ(board().guardedWrites(), 0);
}

TEST_F(BoardSession, FillsStopAtTheTopOf1MbAndStayOutOfTheKernel) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    board().writeMemory(0x00000, {0xC3});
    // Counts that pass the top, however far (one whose end wraps round too), are cut there.
    for (uint32_t count : {0x200u, 0xFFFFFFFFu}) {
        board().writeMemory(0xFFF00, std::vector<uint8_t>(0x100, 0));
        EXPECT_FALSE(target->FillMemory(0xFFF00, count, 0x5A)) << count;
        EXPECT_EQ(board().readMemory(0xFFF00, 0x100), std::vector<uint8_t>(0x100, 0x5A));
        EXPECT_EQ(board().readMemory(0x00000, 1), (std::vector<uint8_t>{0xC3}));
    }
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    // At or past the top there is nothing to fill: a failure, and nothing is sent.
    uint64_t before = board().bytesToBoard();
    EXPECT_TRUE(target->FillMemory(0x100000, 0x10, 0));
    EXPECT_TRUE(target->FillMemory(0xFFFFFFF0, 0x20, 0));
    EXPECT_EQ(board().bytesToBoard(), before);
    // Below the kernel's end, whatever the count.
    for (uint32_t count : {0x10u, 0xFFFFFFFFu}) {
        boxes.clear();
        EXPECT_TRUE(target->FillMemory(0x0400, count, 0));
        EXPECT_EQ(boxes.size(), 1u);
    }
    EXPECT_EQ(board().bytesToBoard(), before);
    EXPECT_EQ(board().guardedWrites(), 0);
}

TEST_F(BoardSession, AColdBootResetsTheBoardLoadsTheKernelAndConnectsAtTheRate) {
    setOption("BootStrap", "1");
    setOption("BuiltIn", "1");
    ASSERT_EQ(debugger->Connect(1, 115200), kConnected) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(board().lineRate(), 115200);
    EXPECT_EQ(target->CpuName(), "Rabbit 3000");
    EXPECT_EQ(target->cpuRevision.load(), 1);
    EXPECT_EQ(board().readMemory(0, 8),
              (std::vector<uint8_t>{'O', 'R', 'V', 'S', 'I', 'M', 'K', 'N'}));
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    std::vector<std::string> statuses;
    for (auto& m : messages)
        if (m.name == "CMDtimedStatus" && !m.text.empty()) statuses.push_back(m.text);
    auto saw = [&](const std::string& s) {
        return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
    };
    EXPECT_TRUE(saw("Resetting Rabbit processor to enable bootstrap"));
    EXPECT_TRUE(saw("Loading bootstrap loader at 2400 BPS"));
    EXPECT_TRUE(saw("Loading debug kernel at 19200 BPS"));
    EXPECT_TRUE(saw("Connected to Rabbit 3000 on COM1 at 115200 "));
    EXPECT_TRUE(
        debugger->profile.GetString("Options", "BootstrapSettingDTR", "", "WIN.INI").empty());
}

TEST_F(BoardSession, ABoardWithoutAKernelAndNoColdBootEndsInTheCommunicationDialog) {
    setOption("BootStrap", "0");
    wtesting::OnNextModal([](WDialog& d) { d.Dismiss(1); });
    EXPECT_EQ(debugger->Connect(1, 115200), kNotConnected);
    EXPECT_FALSE(debugger->connected.load());
    EXPECT_EQ(target->CpuName(), "Rabbit");
    EXPECT_FALSE(target->IsOpen());
    EXPECT_EQ(menuStates().back(), 0);
}

TEST_F(BoardSession, PortMinusOneAborts) {
    EXPECT_EQ(debugger->Connect(-1, 115200), kConnectAborted);
}

}  // namespace
}  // namespace ravel_test

namespace ravel_test {
namespace {

// The IDE connects on a thread of its own ("CMDreconnect"); the dialogs and messages of the
// connect still reach the user-interface thread.
TEST_F(BoardSession, AConnectOnAnotherThreadShowsItsDialogOnTheInterfaceThread) {
    setOption("BootStrap", "0");  // no cold boot: the board without a kernel gives the dialog
    std::thread::id uiThread = std::this_thread::get_id(), dialogThread;
    wtesting::OnNextModal([&](WDialog& d) {
        dialogThread = std::this_thread::get_id();
        d.Dismiss(1);
    });
    std::atomic<int> result{-1};
    std::thread connectThread([&] { result = debugger->Connect(1, 115200); });
    EXPECT_TRUE(waitFor([&] { return result.load() != -1; }, 10000));
    connectThread.join();
    EXPECT_EQ(result.load(), kNotConnected);
    EXPECT_EQ(dialogThread, uiThread);
    board().startKernel(115200);
    std::thread again([&] { result = debugger->Connect(1, 115200); });
    EXPECT_TRUE(waitFor([&] { return result.load() == kConnected; }, 10000));
    again.join();
    EXPECT_TRUE(debugger->connected.load());
}

}  // namespace
}  // namespace ravel_test
