// The Z180 serial-kernel target on the simulated Z180 board, through the real host code: connect
// (probe, identify, rate change and its refusal), memory with the kernel's area guarded, I/O,
// registers, the MMU both ways, breakpoints planted by the kernel and passed by the host for every
// kind of instruction, run, stop, back step and function calls.
#include <functional>
#include <sstream>

#include "tests/debugger/target/z180_session_fixture.h"

namespace ravel_test {
namespace {

class Z180Serial : public Z180Session {
protected:
    void SetUp() override { Start("z180", kZ180Serial); }
    InterfaceSerial& serial() { return *static_cast<InterfaceSerial*>(target); }
    void connect(int rate = 115200) { ASSERT_EQ(debugger->Connect(1, rate), kConnected); }
    void put(int offset, uint16_t value) {
        target->registerImage[offset] = static_cast<uint8_t>(value);
        target->registerImage[offset + 1] = static_cast<uint8_t>(value >> 8);
    }
    void load(uint32_t address, const std::vector<uint8_t>& bytes) {
        ASSERT_FALSE(target->WriteBlock(address, bytes.data(), static_cast<uint32_t>(bytes.size())))
            << address;
    }
};

TEST_F(Z180Serial, ConnectsAndMovesTheKernelToTheSessionRate) {
    EXPECT_EQ(debugger->Connect(-1, 115200), kConnectAborted);
    connect();  // the kernel waits at 19200: the third probe finds it, then the rate moves
    EXPECT_TRUE(debugger->connected.load());
    EXPECT_TRUE(debugger->kernelAlive.load());
    EXPECT_TRUE(debugger->softwareBreakpoints.load());
    EXPECT_EQ(board().lineRate(), 115200);
    EXPECT_EQ(target->CpuName(), "Tessaline 2");
    bool connectedText = false;
    for (auto& m : messages)
        connectedText |= m.text == "Connected to Tessaline 2 on COM1 at 115200 ";
    EXPECT_TRUE(connectedText);
    EXPECT_EQ(menuStates().back(), 1);
    EXPECT_EQ(target->ReadWord(0x1000), 0);  // the link works at the new rate
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Z180Serial, ARefusedRateIsToldAndTheKernelsHighestRateUsed) {
    board().setMaxRate(57600);
    connect(115200);
    EXPECT_TRUE(sawBox("The target cannot support the selected speed of 115200."));
    EXPECT_EQ(board().lineRate(), 57600);
    EXPECT_EQ(target->maxTargetRate, 57600);
    EXPECT_EQ(target->ReadByte(0x1000), 0);
}

TEST_F(Z180Serial, AnEmulatorOnThePortIsToldAndNotConnected) {
    board().setEmulatorOnLine(true);
    EXPECT_EQ(debugger->Connect(1, 19200), kNotConnected);
    EXPECT_TRUE(sawBox("The Tarnwick Glimmer is detected"));
    EXPECT_FALSE(debugger->connected.load());
}

TEST_F(Z180Serial, MemoryAndIoReachTheBoardAndTheKernelIsGuarded) {
    connect();
    std::vector<uint8_t> block(9000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
    load(0x1000, block);
    EXPECT_EQ(board().readMemory(0x1000, block.size()), block);
    std::vector<uint8_t> back(block.size());
    size_t before = packets(0x28);
    ASSERT_FALSE(target->ReadBlock(0x1000, back.data(), static_cast<uint32_t>(back.size())));
    EXPECT_EQ(back, block);
    EXPECT_EQ(packets(0x28) - before, 3u);  // pieces of the queue size less 16 bytes (4080)

    EXPECT_FALSE(target->WriteLong(0x3000, 0x11223344));
    EXPECT_EQ(target->ReadLong(0x3000), 0x11223344u);
    EXPECT_EQ(target->ReadWord(0x3001), 0x2233);
    EXPECT_EQ(target->ReadByte(0x3003), 0x11);
    EXPECT_EQ(target->ReadPointer(0x3000), 0x3344u);  // a logical word, mapped to physical

    // Into the kernel's 2 KB: refused with message 526 before anything goes out, and reported
    // as the failure it is.
    struct Case {
        uint32_t address, count;
        bool allowed;
    } blocks[] = {{0x00, 3, true},   {0x00, 4, false},  {0x0E, 2, true},
                  {0x60, 46, true},  {0x60, 47, false}, {0xC5, 16, true},
                  {0xC5, 17, false}, {0x7F0, 4, false}, {0x800, 64, true}};
    for (const Case& c : blocks) {
        SCOPED_TRACE(c.address);
        boxes.clear();
        std::vector<uint8_t> bytes(c.count, 0x5A);
        size_t writes = packets(0x28), checks = packets(0x47);
        EXPECT_EQ(target->WriteBlock(c.address, bytes.data(), c.count), !c.allowed);
        // The write and the kernel's check of what it holds.
        EXPECT_EQ(packets(0x28) - writes, c.allowed ? 1u : 0u);
        EXPECT_EQ(packets(0x47) - checks, c.allowed ? 1u : 0u);
        EXPECT_EQ(sawBox("Cannot debug in or change memory in the debug kernel."), !c.allowed);
    }
    boxes.clear();
    EXPECT_TRUE(target->WriteByte(0x7FF, 1));
    EXPECT_TRUE(target->WriteWord(0x400, 1));
    EXPECT_TRUE(target->WriteLong(0x10, 1));
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(board().guardedWrites(), 0);

    // A fill that would pass the end of memory stops there; one in the kernel is refused.
    board().writeMemory(0, {0xC3});
    EXPECT_FALSE(target->FillMemory(0xFFF00, 0x200, 0xAB));
    EXPECT_EQ(board().readMemory(0xFFF00, 0x100), std::vector<uint8_t>(0x100, 0xAB));
    EXPECT_EQ(board().readMemory(0, 1)[0], 0xC3);
    EXPECT_TRUE(target->FillMemory(0x700, 0x200, 0));
    EXPECT_FALSE(target->FillMemory(0x4000, 0, 0));

    // External and internal I/O.
    EXPECT_FALSE(target->WriteExternalIO(0x80, 0x5C));
    EXPECT_EQ(target->ReadExternalIO(0x80), 0x5C);
    EXPECT_EQ(board().cpuState().externalIo[0x80], 0x5C);
    EXPECT_FALSE(target->WriteInternalIO(0x20, 0x77));
    EXPECT_EQ(target->ReadInternalIO(0x20), 0x77);
}

TEST_F(Z180Serial, LostCorruptedAndDelayedBytesAreRecoveredByTheRetries) {
    connect();
    load(0x4000, {0x34, 0x12});
    struct Case {
        const char* what;
        std::function<void(board::Z180Board&)> inject;
    };
    const Case cases[] = {
        {"a lost byte of a reply", [](board::Z180Board& b) { b.dropToHost(3); }},
        {"a corrupted check byte", [](board::Z180Board& b) { b.corruptToHost(4, 0x01); }},
        {"a corrupted data byte", [](board::Z180Board& b) { b.corruptToHost(2, 0x80); }},
        {"a slow board", [](board::Z180Board& b) { b.delayToHost(20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.inject(board());
        EXPECT_EQ(target->ReadWord(0x4000), 0x1234);
        board().delayToHost(0);
    }
    EXPECT_TRUE(debugger->connected.load());
    EXPECT_EQ(target->receiveErrors.load() + target->transmitErrors.load(), 0u);
}

TEST_F(Z180Serial, TheMmuRegistersAreThoseOfTheProgramsImage) {
    connect();
    // The MMU's ports go to the register image, which goes to the board; the kernel's own MMU
    // state is never asked for them. ASEXT0 (12h) is an ordinary port.
    size_t before = packets(0x3A);
    EXPECT_FALSE(target->WriteInternalIO(0x3A, 0xE4));
    EXPECT_FALSE(target->WriteInternalIO(0x38, 0x20));
    EXPECT_FALSE(target->WriteInternalIO(0x39, 0x10));
    EXPECT_EQ(board().cpuState().cbar, 0xE4);
    EXPECT_EQ(board().cpuState().cbr, 0x20);
    EXPECT_EQ(board().cpuState().bbr, 0x10);
    EXPECT_EQ(target->ReadInternalIO(0x3A), 0xE4);
    EXPECT_EQ(target->ReadInternalIO(0x38), 0x20);
    EXPECT_EQ(packets(0x3A), before);
    EXPECT_FALSE(target->WriteInternalIO(0x12, 0x07));
    EXPECT_EQ(board().cpuState().internalIo[0x12], 0x07);
    EXPECT_EQ(target->registerImage[31], 0x20);

    const struct {
        uint16_t logical;
        uint32_t physical;
    } rows[] = {{0x1000, 0x01000}, {0x5000, 0x15000}, {0xF000, 0x2F000}, {0x3FFF, 0x03FFF},
                {0x4000, 0x14000}, {0xDFFF, 0x1DFFF}, {0xE000, 0x2E000}};
    board::Z180Cpu cpu = board().cpuState();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.logical);
        EXPECT_EQ(target->LogicalToPhysical(row.logical), row.physical);
        EXPECT_EQ(cpu.physical(row.logical), row.physical);  // the processor agrees
        uint16_t logical = 0;
        EXPECT_FALSE(target->PhysicalToLogical(row.physical, &logical));
        EXPECT_EQ(logical, row.logical);
    }
    uint16_t logical = 0;
    EXPECT_TRUE(target->PhysicalToLogical(0x12000, &logical));
}

TEST_F(Z180Serial, RegistersComeFromTheKernelAndAShortReplyIsAFailure) {
    connect();
    board().setRegisters([](board::Z180Cpu& c) {
        c.main.a = 0x12, c.main.b = 0x34, c.main.c = 0x56, c.ix = 0x789A, c.alt.h = 0x44;
        c.sp = 0xE000, c.pc = 0x1234, c.iff1 = c.iff2 = false;
    });
    ASSERT_FALSE(target->ReadRegisters());
    EXPECT_EQ(target->GetRegister(0) & 0xFF, 0x12);
    EXPECT_EQ(target->GetRegister(1), 0x3456);
    EXPECT_EQ(target->GetRegister(8), 0x789A);
    EXPECT_EQ(target->GetSP(), 0xE000);
    EXPECT_EQ(target->GetPC(), 0x1234);
    EXPECT_EQ(target->registerImage[5], 0x44);
    EXPECT_EQ(target->registerImage[20] & 0x80, 0x80);  // interrupts off

    board().setRegisters([](board::Z180Cpu& c) { c.pc = 0x4321; });
    board().truncateNextReply(10);
    EXPECT_TRUE(target->ReadRegisters());
    EXPECT_EQ(target->GetPC(), 0x1234);  // what did not arrive is not taken

    target->SetSP(0xD000);
    EXPECT_FALSE(target->SetPC(0x2000));
    EXPECT_EQ(board().cpuState().pc, 0x2000);
    EXPECT_EQ(board().cpuState().sp, 0xD000);
}

// One instruction under a breakpoint at the start of a run, carried out by the host or by the
// kernel out of line; the program then runs to a temporary breakpoint at the taken or the
// not-taken address.
struct PassCase {
    const char* name;
    std::vector<uint8_t> code;  // at 1000h
    uint8_t flags;
    uint16_t expected;  // where the program stops
};

// S 80h, Z 40h, P/V 04h, C 01h. Stops at 1100h (jump and call targets), 1200h (the return
// address on the stack), 1003h/1002h/1001h (the next instruction), 1010h (relative targets).
const PassCase kPasses[] = {
    {"call nn", {0xCD, 0x00, 0x11}, 0x00, 0x1100},
    {"djnz taken", {0x10, 0x0E}, 0x00, 0x1010},
    {"jr", {0x18, 0x0E}, 0x00, 0x1010},
    {"jr nz taken", {0x20, 0x0E}, 0x00, 0x1010},
    {"jr nz not taken", {0x20, 0x0E}, 0x40, 0x1002},
    {"jr z taken", {0x28, 0x0E}, 0x40, 0x1010},
    {"jr nc not taken", {0x30, 0x0E}, 0x01, 0x1002},
    {"jr c taken", {0x38, 0x0E}, 0x01, 0x1010},
    {"jp nn", {0xC3, 0x00, 0x11}, 0x00, 0x1100},
    {"jp nz not taken", {0xC2, 0x00, 0x11}, 0x40, 0x1003},
    {"jp z taken", {0xCA, 0x00, 0x11}, 0x40, 0x1100},
    {"jp nc taken", {0xD2, 0x00, 0x11}, 0x00, 0x1100},
    {"jp c not taken", {0xDA, 0x00, 0x11}, 0x00, 0x1003},
    {"jp po taken", {0xE2, 0x00, 0x11}, 0x00, 0x1100},
    {"jp pe taken", {0xEA, 0x00, 0x11}, 0x04, 0x1100},
    {"jp p not taken", {0xF2, 0x00, 0x11}, 0x80, 0x1003},
    {"jp m taken", {0xFA, 0x00, 0x11}, 0x80, 0x1100},
    {"jp (hl)", {0xE9}, 0x00, 0x1100},
    {"jp (ix)", {0xDD, 0xE9}, 0x00, 0x1100},
    {"jp (iy)", {0xFD, 0xE9}, 0x00, 0x1100},
    {"ret", {0xC9}, 0x00, 0x1200},
    {"reti", {0xED, 0x4D}, 0x00, 0x1200},
    {"retn", {0xED, 0x45}, 0x00, 0x1200},
    {"ret nz taken", {0xC0}, 0x00, 0x1200},
    {"ret z not taken", {0xC8}, 0x00, 0x1001},
    {"ret nc taken", {0xD0}, 0x00, 0x1200},
    {"ret c not taken", {0xD8}, 0x00, 0x1001},
    {"ret po taken", {0xE0}, 0x00, 0x1200},
    {"ret po not taken", {0xE0}, 0x04, 0x1001},
    {"ret pe taken", {0xE8}, 0x04, 0x1200},
    {"ret pe not taken", {0xE8}, 0x00, 0x1001},
    {"ret p taken", {0xF0}, 0x00, 0x1200},
    {"ret m not taken", {0xF8}, 0x00, 0x1001},
    {"call nz taken", {0xC4, 0x00, 0x11}, 0x00, 0x1100},
    {"call z not taken", {0xCC, 0x00, 0x11}, 0x00, 0x1003},
    {"call po taken", {0xE4, 0x00, 0x11}, 0x00, 0x1100},
    {"call pe not taken", {0xEC, 0x00, 0x11}, 0x00, 0x1003},
    {"call m taken", {0xFC, 0x00, 0x11}, 0x80, 0x1100},
    {"rst 38h returns after it", {0xFF}, 0x00, 0x1001},
    {"ld a,n out of line", {0x3E, 0x42}, 0x00, 0x1002},
    {"inc a out of line", {0x3C}, 0x00, 0x1001},
};

TEST_F(Z180Serial, EveryKindOfInstructionIsPassedUnderABreakpoint) {
    connect();
    for (const PassCase& c : kPasses) {
        SCOPED_TRACE(c.name);
        // HALT everywhere else: a run that goes astray stops at once, somewhere unexpected.
        std::vector<uint8_t> code = c.code;
        code.resize(0x20, 0x76);
        load(0x1000, code);
        load(0x1100, {0x76});
        load(0x1200, {0x76});
        load(0xDFFE, {0x00, 0x12});  // the return address on the stack
        ASSERT_FALSE(target->ReadRegisters());
        target->registerImage[18] = c.flags;
        target->registerImage[17] = 5;  // B for DJNZ
        put(12, 0x1100);                // HL
        put(2, 0x1100);                 // IX
        put(0, 0x1100);                 // IY
        target->registerImage[20] = 0;  // interrupts on
        target->SetSP(0xDFFE);
        ASSERT_FALSE(target->SetPC(0x1000));
        ASSERT_FALSE(target->SetBreakpoint(0x1000, 0));
        ASSERT_TRUE(runToStop(c.expected));
        EXPECT_EQ(target->GetPC(), c.expected);
        EXPECT_EQ(board().plantedBreakpoints(), 0u);
        EXPECT_EQ(board().readMemory(0x1000, c.code.size()), c.code);  // the code is whole again
        EXPECT_TRUE(debugger->swBreakpoints.Contains(0x1000));  // the user's breakpoint stays
        target->ClearBreakpoint(0x1000);
        if (std::string(c.name) == "call nn") {
            EXPECT_EQ(target->GetSP(), 0xDFFC);
            EXPECT_EQ(target->ReadWord(0xDFFC), 0x1003);
        }
        if (std::string(c.name) == "djnz taken") {
            EXPECT_EQ(target->registerImage[17], 4);
        }
        if (std::string(c.name) == "ld a,n out of line") {
            EXPECT_EQ(target->registerImage[19], 0x42);
        }
    }
}

TEST_F(Z180Serial, RunsStopsStepsBackAndCallsFunctions) {
    connect();
    // 1000: inc a ; jr 1000h   (a loop that counts)
    load(0x1000, {0x3C, 0x18, 0xFD});
    ASSERT_FALSE(target->ReadRegisters());
    target->registerImage[20] = 0;
    target->SetSP(0xE000);
    ASSERT_FALSE(target->SetPC(0x1000));
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_TRUE(waitFor([&] { return board().running(); }));
    size_t goes = packets(0x33);
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);  // a second run while it runs does nothing
    EXPECT_EQ(packets(0x33), goes);
    EXPECT_TRUE(debugger->Stop(true, false));
    EXPECT_FALSE(board().running());
    target->ReadRegisters();
    EXPECT_TRUE(target->GetPC() == 0x1000 || target->GetPC() == 0x1001);

    // Back steps restore the registers of each run start, the oldest of 32 first dropped.
    load(0x1100, std::vector<uint8_t>(40, 0x00));
    ASSERT_FALSE(target->SetPC(0x1100));
    for (uint16_t i = 1; i <= 33; ++i) ASSERT_TRUE(runToStop(0x1100u + i));
    EXPECT_EQ(target->backStepCount, 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(target->BackStep(), 0);
    EXPECT_EQ(target->GetPC(), 0x1101);  // the run from 1100h was the 33rd oldest: gone
    EXPECT_EQ(board().cpuState().pc, 0x1101);
    target->BackStep();
    EXPECT_EQ(target->GetPC(), 0x1101);

    // A function call answers HL, DE and BC, bounded by what came and by the caller's room.
    // 1300: ld de,1234h ; inc hl ; ret
    load(0x1300, {0x11, 0x34, 0x12, 0x23, 0xC9});
    uint8_t request[4] = {0x00, 0x13, 0x41, 0x00};
    uint8_t result[8];
    std::fill(std::begin(result), std::end(result), 0xEE);
    ASSERT_FALSE(serial().CallFunction(request, 4, result, 4));
    EXPECT_EQ(result[0] | result[1] << 8, 0x42);
    EXPECT_EQ(result[2] | result[3] << 8, 0x1234);
    EXPECT_EQ(result[4], 0xEE);
    board().truncateNextReply(1);
    std::fill(std::begin(result), std::end(result), 0xEE);
    ASSERT_FALSE(serial().CallFunction(request, 4, result, sizeof result));
    EXPECT_EQ(result[0], 0x42);
    EXPECT_EQ(result[1], 0xEE);
    std::vector<uint8_t> tooLong(256, 0);
    EXPECT_TRUE(serial().CallFunction(tooLong.data(), 256, result, sizeof result));
}

// With interrupts off the first run asks; No leaves the program where it is and asks again next
// time; Yes runs it and the question rests until a run starts with interrupts on.
TEST_F(Z180Serial, ARunWithInterruptsOffAsksFirst) {
    connect();
    load(0x1000, {0x00, 0x00, 0x00, 0x00, 0x18, 0xFE});
    const struct {
        bool interruptsOff;
        WMessageBoxReturn answer;
        bool asked, ran;
    } runs[] = {{true, IDNO, true, false}, {true, IDNO, true, false},  {true, IDYES, true, true},
                {true, IDNO, false, true}, {false, IDNO, false, true}, {true, IDYES, true, true}};
    for (const auto& r : runs) {
        ASSERT_FALSE(target->ReadRegisters());
        target->registerImage[20] = r.interruptsOff ? 0x80 : 0x00;
        ASSERT_FALSE(target->SetPC(0x1000));
        boxes.clear();
        answer = r.answer;
        size_t goes = packets(0x33);
        if (r.ran) {
            ASSERT_TRUE(runToStop(0x1002));
        } else {
            target->Run(false, 0x1002, 0xFFFFFFFF);
        }
        EXPECT_EQ(sawBox("Processor interrupts are turned off."), r.asked);
        EXPECT_EQ(packets(0x33) - goes, r.ran ? 1u : 0u);
    }
}

TEST_F(Z180Serial, AProgramsCharactersReachThePrintfText) {
    connect();
    // 1000: ld l,'H' ; call 0100h ; ld l,'i' ; call 0100h ; jr $
    load(0x1000, {0x2E, 'H', 0xCD, 0x00, 0x01, 0x2E, 'i', 0xCD, 0x00, 0x01, 0x18, 0xFE});
    ASSERT_FALSE(target->ReadRegisters());
    target->registerImage[20] = 0;
    target->SetSP(0xE000);
    ASSERT_FALSE(target->SetPC(0x1000));
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_TRUE(waitFor([&] { return debugger->PrintfText() == "Hi"; })) << debugger->PrintfText();
    EXPECT_TRUE(debugger->Stop(true, false));
    target->ReadRegisters();
    EXPECT_EQ(target->GetPC(), 0x100A);
}

TEST_F(Z180Serial, ManyBreakpointsGoInPacketsOf84AndComeOutInPacketsOf63) {
    connect();
    load(0x1000, {0x18, 0xFE});  // jr $
    for (uint32_t i = 0; i < 100; ++i) ASSERT_FALSE(target->SetBreakpoint(0x2000 + 2 * i, 0));
    ASSERT_FALSE(target->ReadRegisters());
    target->registerImage[20] = 0;
    ASSERT_FALSE(target->SetPC(0x1000));
    size_t inserts = packets(0x2B), removes = packets(0x2E);
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_TRUE(waitFor([&] { return board().running(); }));
    EXPECT_EQ(board().plantedBreakpoints(), 100u);
    EXPECT_EQ(packets(0x2B) - inserts, 2u);
    EXPECT_TRUE(debugger->Stop(true, false));
    EXPECT_EQ(packets(0x2E) - removes, 2u);
    EXPECT_EQ(board().plantedBreakpoints(), 0u);
    EXPECT_EQ(board().readMemory(0x2000, 1)[0], 0x00);
    // A breakpoint in the kernel is refused.
    boxes.clear();
    EXPECT_TRUE(target->SetBreakpoint(0x100, 0));
    EXPECT_TRUE(sawBox("Cannot debug in or change memory in the debug kernel."));
}

TEST_F(Z180Serial, TheDisassemblerGivesTheLengthAndKindTheRunNeeds) {
    const struct {
        std::vector<uint8_t> code;
        int length;
        uint8_t kind;
    } rows[] = {{{0xCD, 0x34, 0x12}, 3, Call}, {{0xC4, 0x34, 0x12}, 3, Branch}, {{0xE0}, 1, Return},
                {{0xED, 0x4D}, 2, Return},     {{0xDD, 0xE9}, 2, JumpIX},       {{0xFF}, 1, 14},
                {{0xED, 0x4C}, 2, Sequential}};  // MLT BC, the Z180's own
    for (const auto& row : rows) {
        uint8_t code[8] = {};
        std::copy(row.code.begin(), row.code.end(), code);
        char text[64] = {};
        InstructionInfo info;
        EXPECT_EQ(target->Disassemble(code, text, sizeof text, 0x1000, &info), row.length) << text;
        EXPECT_EQ(info.kind, row.kind) << text;
        EXPECT_NE(text[0], '\0');
    }
}

TEST_F(Z180Serial, TheSessionsEmulatorMappingIsNotSentToTheKernel) {
    connect();
    std::istringstream block("48 1\n0 7F 1\n@end\n");
    size_t before = board().packetsSeen().size();
    target->glimmer->ReadMapRam(block);
    EXPECT_EQ(target->glimmer->mapping.size(), 1u);
    EXPECT_EQ(board().packetsSeen().size(), before);
}

}  // namespace
}  // namespace ravel_test
