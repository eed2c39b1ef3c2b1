// The run and step commands of the debugger on the simulated board, over a program assembled by
// hand whose lines and functions are given as tables: stepping by line and by instruction, into,
// over and out, running to addresses, lines, function ends and callers, pass counts, stopping,
// and a stop while the monitor thread waits for answers from the user-interface thread.
#include "editor/engine.h"
#include "tests/debugger/core/program_model.h"
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

// main:  2000 LD HL,5 (line 3) | 2003 CALL f (4) | 2006 LD (3000h),HL (6) | 2009 JR $ (7)
// f:     2100 INC HL (10) | 2101 INC HL (11) | 2102 RET (12)
// loop:  2200 LD B,5 | 2202 CALL f | 2205 DJNZ 2202 | 2207 JR $
// jumps: 2300 XOR A | 2301 JR Z,2310 | 2303 JR $ ... 2310 JR $
const std::vector<uint8_t> kMain = {0x21, 0x05, 0x00, 0xCD, 0x00, 0x21,
                                    0x22, 0x00, 0x30, 0x18, 0xFE};
const std::vector<uint8_t> kF = {0x23, 0x23, 0xC9};
const std::vector<uint8_t> kLoop = {0x06, 0x05, 0xCD, 0x00, 0x21, 0x10, 0xFB, 0x18, 0xFE};
const std::vector<uint8_t> kJumps = {0xAF, 0x28, 0x0D, 0x18, 0xFE};

class RunCommands : public BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        board().writeMemory(0x2000, kMain);
        board().writeMemory(0x2100, kF);
        board().writeMemory(0x2200, kLoop);
        board().writeMemory(0x2300, kJumps);
        board().writeMemory(0x2310, {0x18, 0xFE});
        ProgramModel(*debugger)
            .module(0, "prog.c")
            .lines(0, 0x2000, 0x200A, {{3, 0x2000}, {4, 0x2003}, {6, 0x2006}, {7, 0x2009}})
            .lines(0, 0x2100, 0x2102, {{10, 0x2100}, {11, 0x2101}, {12, 0x2102}})
            .lines(0, 0x2200, 0x2208, {{20, 0x2200}, {21, 0x2202}})
            .function("main", 0, 0x2000, 0x2009)
            .function("f", 0, 0x2100, 0x2102)
            .global("_main", 0x2000)
            .global("_f", 0x2100)
            .global("loop", 0x2200);
        debugger->debugInfoLoaded = true;
    }

    void startAt(uint16_t pc) {
        ASSERT_FALSE(target->ReadRegisters());
        target->SetSP(0xDFF0);
        ASSERT_FALSE(target->SetPC(pc));
        debugger->Update(0x0FFF);
    }

    // Waits for the program to stop after a command; the program counter, or 0 when it ran on.
    uint32_t stopped() {
        bool done = waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); }, 3000);
        if (!done) return 0;
        return target->GetPCPhysical();
    }

    // The source line the editor was last asked to show.
    long shownLine() const {
        for (size_t i = messages.size(); i-- > 0;)
            if (messages[i].name == "CMDeditorFindReplace" && messages[i].wParam)
                return messages[i].lParam;
        return 0;
    }
};

TEST_F(RunCommands, StepsBySourceLineIntoOverAndOut) {
    startAt(0x2000);
    ASSERT_NE(debugger->currentFunction, nullptr);
    EXPECT_EQ(debugger->currentFunction->name, "main");

    struct Step {
        const char* what;
        std::function<void()> command;
        uint32_t pc;
        long line;
        const char* function;
    } steps[] = {
        {"over", [&] { debugger->StepOver(); }, 0x2003, 4, "main"},
        {"into", [&] { debugger->StepInto(); }, 0x2100, 10, "f"},
        {"over in f", [&] { debugger->StepOver(); }, 0x2101, 11, "f"},
        {"out", [&] { debugger->RunToCaller(false); }, 0x2006, 6, "main"},
        {"over the last line", [&] { debugger->StepOver(); }, 0x2009, 7, "main"},
    };
    for (const Step& s : steps) {
        s.command();
        EXPECT_EQ(stopped(), s.pc) << s.what;
        EXPECT_EQ(shownLine(), s.line) << s.what;
        ASSERT_NE(debugger->currentFunction, nullptr) << s.what;
        EXPECT_EQ(debugger->currentFunction->name, s.function) << s.what;
    }
    // f ran twice over HL = 5.
    target->ReadRegisters();
    EXPECT_EQ(target->GetRegister(3), 7);
    // No temporary breakpoint is left in the program's code after the stops.
    EXPECT_EQ(board().plantedBreakpoints(), 0u);
}

TEST_F(RunCommands, StepIntoFromAFunctionsLastLineEndsInTheCaller) {
    startAt(0x2003);
    debugger->StepInto();
    ASSERT_EQ(stopped(), 0x2100u);
    debugger->StepOver();
    ASSERT_EQ(stopped(), 0x2101u);
    debugger->StepOver();
    ASSERT_EQ(stopped(), 0x2102u);
    debugger->StepInto();  // on RET: the step ends at the caller's next line
    EXPECT_EQ(stopped(), 0x2006u);
}

TEST_F(RunCommands, StepsByInstruction) {
    startAt(0x2000);
    struct Step {
        const char* what;
        std::function<void()> command;
        uint32_t pc;
    } steps[] = {
        {"into LD", [&] { debugger->AsmStepInto(true); }, 0x2003},
        {"into CALL", [&] { debugger->AsmStepInto(true); }, 0x2100},
        {"over INC", [&] { debugger->AsmStepOver(); }, 0x2101},
        {"over INC", [&] { debugger->AsmStepOver(); }, 0x2102},
        {"over RET", [&] { debugger->AsmStepOver(); }, 0x2006},
    };
    for (const Step& s : steps) {
        s.command();
        EXPECT_EQ(stopped(), s.pc) << s.what;
    }
    // Over a call: the call runs whole.
    startAt(0x2003);
    debugger->AsmStepOver();
    EXPECT_EQ(stopped(), 0x2006u);
    target->ReadRegisters();
    EXPECT_EQ(target->GetSP(), 0xDFF0);
    // Over a conditional jump that is taken: it stops where the jump leads.
    startAt(0x2301);
    target->registerImage[18] = 0x40;  // Z set
    ASSERT_FALSE(target->WriteRegisters());
    debugger->AsmStepOver();
    EXPECT_EQ(stopped(), 0x2310u);
}

TEST_F(RunCommands, OutsideAnyCFunctionAStepOverGoesByTheModulesLinesThenByInstruction) {
    startAt(0x2200);
    ASSERT_EQ(debugger->currentFunction, nullptr);
    debugger->StepOver();  // line 20 to line 21 of the assembler module
    ASSERT_EQ(stopped(), 0x2202u);
    debugger->StepOver();  // no line follows: one instruction, the call run whole
    EXPECT_EQ(stopped(), 0x2205u);
    target->ReadRegisters();
    EXPECT_EQ(target->GetSP(), 0xDFF0);
}

TEST_F(RunCommands, RunsToAddressesLinesFunctionEndsAndCallers) {
    struct Case {
        const char* what;
        uint16_t start;
        std::function<void()> command;
        uint32_t pc;
    } cases[] = {
        {"address", 0x2000, [&] { debugger->RunTo(0x2101u); }, 0x2101},
        {"line", 0x2000, [&] { debugger->RunTo(std::string("prog.c"), 4); }, 0x2003},
        {"line without code", 0x2000, [&] { debugger->RunTo(std::string("prog.c"), 5); }, 0x2006},
        {"expression", 0x2000, [&] { EXPECT_TRUE(debugger->RunTo("f")); }, 0x2100},
        {"function end", 0x2100, [&] { debugger->RunToFuncEnd(); }, 0x2102},
    };
    for (const Case& c : cases) {
        startAt(c.start);
        c.command();
        EXPECT_EQ(stopped(), c.pc) << c.what;
    }
    // To the caller at instruction level (no C function known): the first stack word with a line.
    startAt(0x2003);
    debugger->RunTo(0x2101u);
    ASSERT_EQ(stopped(), 0x2101u);
    debugger->currentFunction = nullptr;
    debugger->RunToCaller(false);
    EXPECT_EQ(stopped(), 0x2006u);
    // No line and no symbol for any stack word: message 529, nothing runs.
    board().writeMemory(0xDFF0, std::vector<uint8_t>(32, 0));
    startAt(0x2310);
    boxes.clear();
    debugger->RunToCaller(false);
    EXPECT_FALSE(debugger->running.load());
    EXPECT_EQ(
        boxTexts(),
        (std::vector<std::string>{"Cannot locate a return address on the stack to execute to."}));
}

TEST_F(RunCommands, RefusedCommandsReportNoSuccess) {
    startAt(0x2009);
    debugger->Run();
    ASSERT_TRUE(debugger->running.load());
    EXPECT_FALSE(debugger->RunTo("f"));  // already running: the guard refuses
    debugger->debugInfoLoaded = false;
    EXPECT_FALSE(debugger->RunTo("f"));
    debugger->debugInfoLoaded = true;
    EXPECT_TRUE(debugger->Stop(true, true));
    EXPECT_FALSE(debugger->Stop(true, true));  // nothing runs any more
    boxes.clear();
    EXPECT_FALSE(debugger->RunTo("nowhere"));
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Undefined identifier 'nowhere'."}));
    debugger->currentFunction = nullptr;
    boxes.clear();
    debugger->RunToFuncEnd();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"No source debug information for this line."}));
}

TEST_F(RunCommands, ABreakpointWithAPassCountStopsOnItsLastHit) {
    startAt(0x2200);
    auto* b = new Breakpoint(0x2100, 0, 0);
    b->passCount = 3;
    target->registerImage[12] = 0;
    target->registerImage[13] = 0;  // HL = 0
    ASSERT_FALSE(target->WriteRegisters());
    debugger->Run();
    ASSERT_EQ(stopped(), 0x2100u);
    target->ReadRegisters();
    EXPECT_EQ(target->GetRegister(3), 4);     // f ran twice before the stop
    EXPECT_EQ(target->registerImage[17], 3);  // B: the third pass of the loop
    debugger->Run();                          // from now on every hit stops
    ASSERT_EQ(stopped(), 0x2100u);
    target->ReadRegisters();
    EXPECT_EQ(target->GetRegister(3), 6);
}

TEST_F(RunCommands, ABreakpointSetWhileTheProgramRunsHoldsItOnlyForTheChange) {
    // 2400: CALL f; JR 2400 — f is called for ever.
    board().writeMemory(0x2400, {0xCD, 0x00, 0x21, 0x18, 0xFB});
    startAt(0x2400);
    debugger->Run();
    ASSERT_TRUE(debugger->running.load());
    debugger->SetSourceBP("prog.c", 11);
    EXPECT_EQ(debugger->paused.load(), 0);
    ASSERT_EQ(stopped(), 0x2101u);  // it ran on and met the new breakpoint
    EXPECT_EQ(shownLine(), 11);

    // One that the loop never meets, cleared through its editor mark while the program runs:
    // the program runs on.
    debugger->ClearAllBPs(false);
    debugger->SetSourceBP("prog.c", 3);
    ASSERT_EQ(Breakpoint::Count(), 1u);
    Bookmark mark{7, 3, nullptr, nullptr};
    Breakpoint::List()[0]->mark = &mark;
    debugger->Run();
    ASSERT_TRUE(debugger->running.load());
    debugger->ClearSourceBP(&mark);
    EXPECT_EQ(Breakpoint::Count(), 0u);
    EXPECT_TRUE(debugger->running.load());
    EXPECT_EQ(board().plantedBreakpoints(), 0u);
    EXPECT_TRUE(debugger->Stop(true, true));
}

TEST_F(RunCommands, AStopWhileTheMonitorWaitsForTheIdeEndsWithoutDeadlock) {
    // The monitor thread meets the board's reset while the user-interface thread waits in Stop:
    // it disconnects, sending its messages synchronously to the main window.
    startAt(0x2009);
    debugger->Run();
    ASSERT_TRUE(debugger->running.load());
    board().delayToHost(150);
    board().resetButton();
    messages.clear();
    EXPECT_FALSE(debugger->Stop(true, true));
    EXPECT_FALSE(debugger->connected.load());
    EXPECT_FALSE(debugger->monitorThread.IsActive());
    EXPECT_TRUE(sawBox("Target system has been reset"));
    ASSERT_FALSE(menuStates().empty());
    EXPECT_EQ(menuStates().back(), 0);
}

TEST_F(RunCommands, ResetRunsToMainOnceAndAsksWhenTheLastRunDidNotGetThere) {
    startAt(0x2200);
    debugger->entryPoint = 0x2200;
    // "main" stands at the loop's end first, then where the program never gets.
    ProgramModel(*debugger).global("main", 0x2207);
    debugger->ResetProgram(true);
    EXPECT_EQ(stopped(), 0x2207u);
    EXPECT_FALSE(debugger->runToMainPending.load());  // the target stopped by itself

    // A run to main that the user stops before it gets there leaves the question for the next.
    int index = 0;
    ASSERT_TRUE(debugger->debugInfo->globals.IndexOfName("main", index));
    debugger->debugInfo->globals.ByName(index)->address = 0x2400;
    debugger->debugInfo->globals.Sort();
    debugger->ResetProgram(true);
    ASSERT_TRUE(debugger->running.load());
    EXPECT_TRUE(debugger->Stop(true, true));
    EXPECT_TRUE(debugger->runToMainPending.load());
    answer = IDYES;
    boxes.clear();
    debugger->ResetProgram(true);
    EXPECT_TRUE(sawBox("The previous load and run to function main failed or was bypassed."));
    EXPECT_FALSE(debugger->running.load());
    target->ReadRegisters();
    EXPECT_EQ(target->GetPC(), 0x2200);  // left at the entry point

    // An entry point of FFFFh is none: the program counter stays.
    startAt(0x2310);
    debugger->entryPoint = 0xFFFF;
    debugger->ResetProgram(true);
    EXPECT_EQ(debugger->entryPoint, 0xFFFFFFFFu);
    target->ReadRegisters();
    EXPECT_EQ(target->GetPC(), 0x2310);

    // With [Options] RunToMain 0 a reset only resets.
    debugger->entryPoint = 0x2200;
    setOption("RunToMain", "0");
    debugger->ResetProgram(true);
    EXPECT_FALSE(debugger->running.load());
}

}  // namespace
}  // namespace ravel_test
