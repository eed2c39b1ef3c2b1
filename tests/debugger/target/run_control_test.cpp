// Running programs on the simulated board: a program the compiler built runs to breakpoints and
// to its end, single steps, is stopped while it runs; output, function calls, and the instructions
// that the host carries out itself under a breakpoint.
#include <cstdio>
#include <filesystem>

#include "tests/debugger/target/board_session_fixture.h"
#include "tests/support/reference_tables.h"

#include "debugger/core/terminal_buffer.h"

namespace ravel_test {
namespace {

struct Program {
    std::map<uint32_t, std::vector<uint8_t>> blocks;  // physical address -> bytes
    std::map<std::string, uint32_t> physical;         // public names from the MAP file
    uint32_t entry = 0;
    std::string error;
};

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* const kBoardSegments =
    "'(CODE,START=01100,CODE)' "
    "'(CONST,DATA)' '(DATA,DATA)' '(FARCODE,FARCODE,OVERLAP)' '(FARCONST,DATA,OVERLAP)' "
    "'(BSS,DATA,PRECEDE)' '(BSSZ,DATA,PRECEDE)' '(IDATA<DATA,DATA,PRECEDE)' "
    "'(STACK,START=0DFFF,STACK,ENDAT=1FFFF)' '(FARBSS,DATA)'";

// The image and the public names of the program `folder`/`name` that the linker wrote.
Program readProgram(const std::string& folder, const std::string& name) {
    Program p;
    std::istringstream hex(readText(folder + "/" + name + ".hex"));
    uint32_t base = 0;
    for (std::string line; std::getline(hex, line);) {
        if (line.size() < 11 || line[0] != ':') continue;
        auto byte = [&](size_t i) {
            return static_cast<uint8_t>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
        };
        uint8_t n = byte(0), type = byte(3);
        uint32_t offset = byte(1) << 8 | byte(2);
        if (type == 4) base = (byte(4) << 8 | byte(5)) << 16;
        if (type == 2) base = (byte(4) << 8 | byte(5)) << 4;
        if (type != 0) continue;
        std::vector<uint8_t>& block = p.blocks[base + offset];
        for (uint8_t i = 0; i < n; ++i) block.push_back(byte(4 + i));
    }
    std::string all = readText(folder + "/" + name + ".map");
    std::istringstream map(all);
    for (std::string line; std::getline(map, line);) {
        std::istringstream words(line);
        std::string symbol, logical, phys;
        if (!(words >> symbol >> logical >> phys) || phys.empty() || phys.back() != 'h') continue;
        try {
            p.physical[symbol] =
                static_cast<uint32_t>(std::stoul(phys.substr(0, phys.size() - 1), nullptr, 16));
        } catch (...) {}
    }
    size_t at = all.find("Program entry point: ");
    if (at != std::string::npos)
        p.entry = static_cast<uint32_t>(std::stoul(all.substr(at + 21), nullptr, 16));
    return p;
}

// Builds samples/hello.c as a program above the debug kernel: code from 1100h, data and stack as
// a new Rabbit project has them.
Program buildHello() {
    std::string bin = ORVANE_BIN_DIR;
    std::filesystem::create_directories("hello");
    std::filesystem::copy_file(std::string(ORVANE_SOURCE_DIR) + "/samples/hello.c", "hello/hello.c",
                               std::filesystem::copy_options::overwrite_existing);
    std::string cmd = "cd hello && '" + bin + "/PelcorRabbit' hello.c >log 2>&1 && '" + bin +
                      "/DunmarkRabbit' -h$PWD/CStart.obj '" + bin +
                      "/CStart/CStart.asm' >>log 2>&1 && '" + bin + "/Brantel' '-l" + bin +
                      "/Lib' -fhi32 -mdan+ -ohello CStart.obj hello.obj PelcorRabbit.lib " +
                      kBoardSegments + " >>log 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        Program p;
        p.error = readText("hello/log");
        return p;
    }
    return readProgram("hello", "hello");
}

// A program of the standard library's printf and putchar; with kernelOutput the board's kernel
// output module is linked before the library, in place of the library's own output module.
Program buildPrinter(bool kernelOutput) {
    std::string bin = ORVANE_BIN_DIR;
    std::filesystem::remove_all("printer");
    std::filesystem::create_directories("printer");
    std::ofstream("printer/printer.c") << "#include <stdio.h>\n"
                                          "int total;\n"
                                          "int main(void) {\n"
                                          "    int i;\n"
                                          "    for (i = 1; i <= 3; i++) total += i;\n"
                                          "    printf(\"total %d, %s\\n\", total, \"done\");\n"
                                          "    putchar('!');\n"
                                          "    return 0;\n"
                                          "}\n";
    std::string cmd = "cd printer && '" + bin + "/PelcorRabbit' '-I" + bin +
                      "/Include/' printer.c >log 2>&1 && '" + bin +
                      "/DunmarkRabbit' -h$PWD/CStart.obj '" + bin +
                      "/CStart/CStart.asm' >>log 2>&1 && ";
    if (kernelOutput)
        cmd += "'" + bin + "/DunmarkRabbit' -h$PWD/KernelOutput.obj '" + bin +
               "/Resources/KernelOutput.asm' >>log 2>&1 && ";
    cmd += "'" + bin + "/Brantel' '-l" + bin + "/Lib' -fhi32 -mdan+ -oprinter CStart.obj printer.obj " +
           (kernelOutput ? "KernelOutput.obj " : "") + "PelcorLIB.lib PelcorRabbit.lib " +
           kBoardSegments + " >>log 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        Program p;
        p.error = readText("printer/log");
        return p;
    }
    return readProgram("printer", "printer");
}

class RunControl : public BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        ASSERT_EQ(connectToRunningKernel(), kConnected);
    }

    // Loads blocks through the kernel.
    void load(const std::map<uint32_t, std::vector<uint8_t>>& blocks) {
        for (auto& [address, bytes] : blocks)
            ASSERT_FALSE(
                target->WriteBlock(address, bytes.data(), static_cast<uint32_t>(bytes.size())))
                << address;
    }

    void startAt(uint16_t pc, uint16_t sp = 0xDFF0) {
        ASSERT_FALSE(target->ReadRegisters());
        target->SetSP(sp);
        ASSERT_FALSE(target->SetPC(pc));
    }

    // Runs and waits for the stop; the registers are read again as the debugger core does.
    bool runToStop(uint32_t b1 = 0xFFFFFFFF, uint32_t b2 = 0xFFFFFFFF, bool stepping = false) {
        target->Run(stepping, b1, b2);
        bool stopped = waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); });
        if (!stopped)
            ADD_FAILURE() << "no stop; board running " << board().running() << " pc "
                          << board().cpuState().pc << " boxes "
                          << ::testing::PrintToString(boxTexts());
        if (stopped) target->ReadRegisters();
        return stopped;
    }

    uint16_t wordAt(uint32_t physical) {
        auto b = board().readMemory(physical, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
};

TEST_F(RunControl, TheSampleProgramRunsToABreakpointStepsAndRunsToItsEnd) {
    Program p = buildHello();
    ASSERT_TRUE(p.error.empty()) << p.error;
    ASSERT_TRUE(p.physical.count("_add") && p.physical.count("_counter") &&
                p.physical.count("__cstart_exit"));
    load(p.blocks);
    ASSERT_FALSE(target->ResetTargetState());
    startAt(static_cast<uint16_t>(p.entry));
    uint32_t add = p.physical["_add"], counter = p.physical["_counter"];
    uint8_t original = board().readMemory(add, 1)[0];

    ASSERT_FALSE(target->SetExecBreakpoint(add));
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(target->GetPCPhysical(), add);
    EXPECT_EQ(board().plantedBreakpoints(), 0u);
    EXPECT_EQ(board().readMemory(add, 1)[0], original);  // the program's byte is back
    std::vector<intptr_t> states = menuStates();
    EXPECT_EQ(states[states.size() - 2], 4);
    EXPECT_EQ(states.back(), 6);

    // From the breakpoint on: each run carries out the instruction under it and stops at the
    // next call; the global's value follows the loop.
    for (int hit = 2; hit <= 4; ++hit) {
        ASSERT_TRUE(runToStop());
        EXPECT_EQ(target->GetPCPhysical(), add);
    }
    EXPECT_EQ(wordAt(counter), 0 + 1 + 2);
    uint8_t code[8];
    ASSERT_FALSE(target->ReadBlock(counter & ~0u, code, 2));
    EXPECT_EQ(code[0] | code[1] << 8, 3);  // the same through the kernel

    // One instruction: a temporary breakpoint after it.
    ASSERT_FALSE(target->ReadBlock(add, code, 6));
    InstructionInfo info;
    int length = target->Disassemble(code, nullptr, 0, add, &info);
    uint32_t next = add + static_cast<uint32_t>(length);
    ASSERT_EQ(info.kind, Sequential);
    ASSERT_TRUE(runToStop(next, 0xFFFFFFFF, true));
    EXPECT_EQ(target->GetPCPhysical(), next);
    EXPECT_EQ(menuStates()[menuStates().size() - 2], 3);
    EXPECT_TRUE(debugger->swBreakpoints.Contains(add));  // the user's breakpoint stays
    EXPECT_FALSE(debugger->swBreakpoints.Contains(next));

    // Without the breakpoint the program runs to its end and spins there until stopped.
    ASSERT_FALSE(target->ClearBreakpoint(add));
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_TRUE(waitFor([&] { return wordAt(counter) == 45; }));
    EXPECT_TRUE(debugger->running.load());
    EXPECT_TRUE(debugger->Stop(true, false));
    EXPECT_FALSE(board().running());
    target->ReadRegisters();
    uint32_t exit = p.physical["__cstart_exit"];
    EXPECT_GE(target->GetPCPhysical(), exit);
    EXPECT_LT(target->GetPCPhysical(), exit + 8);
    EXPECT_EQ(target->ReadWord(counter), 45);
}

// The library's output reaches the printf text through the debug kernel, with the board's
// kernel output module linked and with the library's own output module, which also keeps it.
TEST_F(RunControl, AProgramOfTheStandardLibraryPrintsToThePrintfText) {
    for (bool kernelOutput : {true, false}) {
        SCOPED_TRACE(kernelOutput ? "kernel output module" : "the library's output module");
        printfBuffer.Clear();
        Program p = buildPrinter(kernelOutput);
        ASSERT_TRUE(p.error.empty()) << p.error;
        ASSERT_TRUE(p.physical.count("__cstart_exit") && p.physical.count("_total"));
        EXPECT_EQ(p.physical.count("__output_buffer"), kernelOutput ? 0u : 1u);
        load(p.blocks);
        ASSERT_FALSE(target->ResetTargetState());
        startAt(static_cast<uint16_t>(p.entry));
        ASSERT_FALSE(target->SetExecBreakpoint(p.physical["__cstart_exit"]));
        ASSERT_TRUE(runToStop());
        ASSERT_FALSE(target->ClearBreakpoint(p.physical["__cstart_exit"]));
        EXPECT_EQ(target->GetPCPhysical(), p.physical["__cstart_exit"]);
        EXPECT_EQ(target->ReadWord(p.physical["_total"]), 6);
        EXPECT_TRUE(waitFor([&] { return debugger->PrintfText() == "total 6, done\r\n!"; }))
            << debugger->PrintfText();
        if (!kernelOutput) {
            EXPECT_EQ(target->ReadWord(p.physical["__output_count"]), 15);
        }
    }
}

TEST_F(RunControl, ProgramOutputArrivesWhileTheProgramRunsAndAStopEndsIt) {
    // LD L,'H'; CALL putchar; LD L,'i'; CALL putchar; JR $
    load({{0x2000, {0x2E, 'H', 0xCD, 0x00, 0x01, 0x2E, 'i', 0xCD, 0x00, 0x01, 0x18, 0xFE}}});
    startAt(0x2000);
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_TRUE(waitFor([&] { return debugger->PrintfText() == "Hi"; })) << debugger->PrintfText();
    // An exchange while it runs stops it for the exchange and lets it run on.
    EXPECT_EQ(target->ReadByte(0x2001), 'H');
    EXPECT_TRUE(debugger->running.load());
    EXPECT_TRUE(board().running());
    EXPECT_TRUE(debugger->Stop(true, false));
    target->ReadRegisters();
    EXPECT_EQ(target->GetPC(), 0x200A);
}

TEST_F(RunControl, InstructionsUnderABreakpointAreCarriedOutByTheHost) {
    // 2200: LJP 05:E000 (the window at 5000h + E000h = 13000h holds JR $)
    // 2300: CALL 2400   2400: RET    2500: LD A,0x42 then JR $
    load({{0x2200, {0xC7, 0x00, 0xE0, 0x05}},
          {0x13000, {0x18, 0xFE}},
          {0x2300, {0xCD, 0x00, 0x24, 0x18, 0xFE}},
          {0x2400, {0xC9}},
          {0x2500, {0x3E, 0x42, 0x18, 0xFE}}});
    startAt(0x2200);
    ASSERT_FALSE(target->SetExecBreakpoint(0x2200));
    // The long jump moves XPC with PC: the program runs on in the window.
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_TRUE(waitFor([&] { return board().cpuState().pc == 0xE000; }));
    EXPECT_TRUE(debugger->Stop(true, false));
    target->ReadRegisters();
    EXPECT_EQ(target->GetPC(), 0xE000);
    EXPECT_EQ(target->registerImage[29], 0x05);

    // CALL under a breakpoint: the return address is pushed by the host; RET under one pops it.
    ASSERT_FALSE(target->SetExecBreakpoint(0x2300));
    ASSERT_FALSE(target->SetExecBreakpoint(0x2400));
    startAt(0x2300);
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(target->GetPC(), 0x2400);
    EXPECT_EQ(target->GetSP(), 0xDFEE);
    EXPECT_EQ(wordAt(0xDFEE), 0x2303);
    ASSERT_TRUE(runToStop(0x2303));
    EXPECT_EQ(target->GetPC(), 0x2303);
    EXPECT_EQ(target->GetSP(), 0xDFF0);

    // An ordinary instruction goes to the kernel to run out of line.
    ASSERT_FALSE(target->SetExecBreakpoint(0x2500));
    startAt(0x2500);
    ASSERT_TRUE(runToStop(0x2502));
    EXPECT_EQ(target->GetPC(), 0x2502);
    EXPECT_EQ(target->registerImage[19], 0x42);
}

// The board counts the clock cycles of what the program ran: the table counts of its
// instructions, branches taken and not, and the time at the board's clock.
TEST_F(RunControl, TheBoardCountsTheClockCyclesOfARun) {
    // 2000: LD B,3   2002: NOP   2003: DJNZ 2002   2005: XOR A   2006: JR Z,2008   2008: JR $
    load({{0x2000, {0x06, 0x03, 0x00, 0x10, 0xFD, 0xAF, 0x28, 0x00, 0x18, 0xFE}}});
    startAt(0x2000);
    const uint64_t before = board().cycles();
    ASSERT_TRUE(runToStop(0x2008));
    EXPECT_EQ(target->GetPC(), 0x2008);
    test_support::CycleTable t = test_support::readCycleTable(
        test_support::referenceTable("rabbit2000.tsv", "cycles"));
    auto count = [&](const char* key, bool conditional) {
        test_support::TableCycles c = test_support::tableCycles(t.at(key), "manual", conditional);
        return c.count ? c : test_support::tableCycles(t.at(key), "ticks", conditional);
    };
    const uint64_t want = count("LD|r|n", false).count + 3 * count("NOP||", false).count +
                          2 * count("DJNZ|e|", true).count + count("DJNZ|e|", true).notTaken +
                          count("XOR|a?|r", false).count + count("JR|jc|e", true).count;
    EXPECT_EQ(board().cycles() - before, want);
    EXPECT_DOUBLE_EQ(board().secondsRun(), double(board().cycles()) / 29491200.0);
    board().setClockHz(7372800.0);
    EXPECT_DOUBLE_EQ(board().secondsRun(), double(board().cycles()) / 7372800.0);
}

TEST_F(RunControl, BackStepRestoresTheRegistersOfEachRunStart) {
    load({{0x2000, {0x00, 0x00, 0x00, 0x18, 0xFE}}});
    startAt(0x2000);
    ASSERT_TRUE(runToStop(0x2001));
    ASSERT_TRUE(runToStop(0x2002));
    ASSERT_TRUE(runToStop(0x2003));
    EXPECT_EQ(target->BackStep(), 0);
    EXPECT_EQ(target->GetPC(), 0x2002);
    EXPECT_EQ(board().cpuState().pc, 0x2002);
    target->BackStep();
    target->BackStep();
    EXPECT_EQ(target->GetPC(), 0x2000);
    target->BackStep();  // nothing older
    EXPECT_EQ(target->GetPC(), 0x2000);
}

TEST_F(RunControl, AFunctionCallAnswersItsResultBoundedByTheCallersBuffer) {
    // 2100: INC HL; INC HL; RET
    load({{0x2100, {0x23, 0x23, 0xC9}}});
    ASSERT_FALSE(target->ReadRegisters());
    uint8_t request[4] = {0x00, 0x21, 0xFE, 0x12};
    uint8_t result[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_FALSE(target->CallFunction(request, 4, result, sizeof result));
    EXPECT_EQ(result[0] | result[1] << 8, 0x1300);
    uint8_t small[1] = {0xEE};
    ASSERT_FALSE(target->CallFunction(request, 4, small, sizeof small));
    EXPECT_EQ(small[0], 0x00);
    EXPECT_FALSE(target->CallFunction(request, 4, nullptr));
    std::vector<uint8_t> tooLong(256, 0);
    EXPECT_TRUE(target->CallFunction(tooLong.data(), 256, result, sizeof result));
}

}  // namespace
}  // namespace ravel_test
