// The debugger object: creation by target kind, the refresh flags while the target runs, and
// what a disable tells the IDE.
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

// The same stored setting is seen by each debugger kind in turn, so it is written before the first
// creation. GetDebugger hands out one shared object, which is why each debugger is deleted before
// the next is created; the null check after the first delete shows that the destructor clears it.
TEST(DebuggerCreation, KindsWithoutAnInterfaceReadSettingsOnlyForTheRabbitLayout) {
    wtesting::EnsureApplication();
    {
        WProfile settings;
        settings.SetRegistryKey("Software\\Tarnwick Inc\\Tarnwick Debugger", false);
        settings.SetInt("Options", "FlashDebug", 1, "WIN.INI");
    }
    ASSERT_TRUE(Debugger::CreateDebugger(kNoTargetZ180, true, false));
    Debugger* d = Debugger::GetDebugger();
    EXPECT_EQ(d->interface, nullptr);
    // The profile holds 1, so false here means this kind did not take the setting; the Rabbit kind
    // below reads true from the same entry.
    EXPECT_FALSE(d->flashDebug.load());
    EXPECT_EQ(d->Connect(1, 115200), kNotConnected);
    d->Update(0x1000);  // breakpoints re-resolved, nothing else without a target
    EXPECT_EQ(d->lastViewUpdate.load(), 0u);
    delete d;
    EXPECT_EQ(Debugger::GetDebugger(), nullptr);

    ASSERT_TRUE(Debugger::CreateDebugger(kNoTargetRabbit, true, false));
    d = Debugger::GetDebugger();
    EXPECT_EQ(d->interface, nullptr);
    EXPECT_TRUE(d->flashDebug.load());
    delete d;

    ASSERT_TRUE(Debugger::CreateDebugger(kRabbitSerial, true, false));
    d = Debugger::GetDebugger();
    ASSERT_NE(d->interface, nullptr);
    EXPECT_EQ(d->kind, kRabbitSerial);
    EXPECT_EQ(d->profile.GetRootPath(), "Software\\Tarnwick Inc\\Tarnwick Debugger");
    EXPECT_EQ(d->interface->CpuName(), "Rabbit");
    delete d;
}

class DebuggerObject : public BoardSession {};

TEST_F(DebuggerObject, WhileTheTargetRunsOnlyTheRegisterBitReachesTheViews) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    debugger->Update(0x002D);
    EXPECT_EQ(debugger->lastViewUpdate.load(), 0x002Du);
    // 0x18 0xFE is a relative jump by -2. Counted from the next instruction at 0x2002 it lands on
    // 0x2000 again, so the program runs until something stops it.
    board().writeMemory(0x2000, {0x18, 0xFE});
    // These target calls return true on failure, so ASSERT_FALSE checks that they worked.
    ASSERT_FALSE(target->ReadRegisters());
    ASSERT_FALSE(target->SetPC(0x2000));
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    ASSERT_TRUE(debugger->running.load());
    debugger->Update(0x002D);
    EXPECT_EQ(debugger->lastViewUpdate.load(), 0x0000u);
    // This mask differs from the previous one only in bit 0x8000: without it a running target
    // reduces the mask to 0, with it the mask arrives whole.
    debugger->Update(0x802D);
    EXPECT_EQ(debugger->lastViewUpdate.load(), 0x802Du);
    debugger->paused = 1;
    debugger->Update(0x0002);
    EXPECT_EQ(debugger->lastViewUpdate.load(), 0x802Du);  // nothing while paused
    debugger->paused = 0;
    EXPECT_TRUE(debugger->Stop(true, false));
}

TEST_F(DebuggerObject, DisableEndsTheConnectionAndTellsTheIde) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    // Drops what the connect posted, so that messages[0] is the first message of Disable.
    messages.clear();
    debugger->Disable(true);
    EXPECT_FALSE(debugger->connected.load());
    EXPECT_FALSE(debugger->kernelAlive.load());
    EXPECT_FALSE(debugger->connectedEvent.IsSet());
    EXPECT_FALSE(target->IsOpen());
    EXPECT_FALSE(target->kernelReady.load());
    // An assert, because the lines below index the first entry and take the last; with two or more
    // they are different messages.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0].name, "CMDtimedStatus");
    EXPECT_EQ(messages[0].text, "Rabbit 3000 disconnected");
    EXPECT_EQ(messages.back().name, "CMDupdateMenus");
    EXPECT_EQ(messages.back().wParam, 0);
    // A new connect finds the kernel again.
    EXPECT_EQ(debugger->Connect(1, 115200), kConnected);
}

TEST_F(DebuggerObject, ATargetResetWhileRunningIsToldAndTheIdeAskedToReconnect) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    board().writeMemory(0x2000, {0x18, 0xFE});
    ASSERT_FALSE(target->ReadRegisters());
    ASSERT_FALSE(target->SetPC(0x2000));
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    board().resetButton();
    // Waits for the thread to end as well as for the flag, so its work is over when the boxes are
    // examined.
    EXPECT_TRUE(waitFor(
        [&] { return !debugger->connected.load() && !debugger->monitorThread.IsActive(); }));
    EXPECT_TRUE(sawBox(
        "Target system has been reset or has written bad data to the debugger serial port."));
    EXPECT_TRUE(waitFor([&] {
        for (auto& m : messages)
            if (m.name == "CMDreconnect") return true;
        return false;
    }));
}

TEST_F(DebuggerObject, ATargetThatWillNotStopOffersToWaitOrAbort) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    board().writeMemory(0x2000, {0x18, 0xFE});
    ASSERT_FALSE(target->ReadRegisters());
    ASSERT_FALSE(target->SetPC(0x2000));
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    setOption("ignoreStatusCheck", "1");  // the reset after Abort does not wait for a dead board
    // The board goes silent only after Run, so the loop is already started when Stop gets no
    // answer.
    board().setDead(true);
    int shown = 0;
    // The handler must be in place before Stop, which shows the modal dialog and returns only once
    // it is dismissed.
    wtesting::OnNextModal([&](WDialog& d) {
        ++shown;
        EXPECT_EQ(d.GetText(), "Break error");
        d.Dismiss(0);  // Abort
    });
    EXPECT_FALSE(debugger->Stop(true, false));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(debugger->connected.load());
}

}  // namespace
}  // namespace ravel_test
