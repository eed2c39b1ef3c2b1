// Running on the simulated Rabbit 4000 board: every instruction the run control carries out
// under a breakpoint at the start of a run (on the host, or by the kernel out of place), the
// breakpoint packets, the step back and the branch targets.
#include <cstring>

#include "debugger/target/interface_rabbit4k.h"
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

class Rabbit4kRun : public BoardSession {
public:
    Rabbit4kRun() {
        boardName = "rabbit4000";
        rabbit4000 = true;
    }
    void SetUp() override {
        BoardSession::SetUp();
        board().setSpeedup(200);
        ASSERT_EQ(connectToRunningKernel(), kConnected) << ::testing::PrintToString(boxTexts());
        t = static_cast<InterfaceRabbit4k*>(debugger->interface);
    }
    board::SimBoard& sim() { return board(); }
    void word(int at, uint16_t v) {
        t->registerImage[at] = static_cast<uint8_t>(v);
        t->registerImage[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    uint16_t word(int at) const {
        return static_cast<uint16_t>(t->registerImage[at] | t->registerImage[at + 1] << 8);
    }
    uint16_t memWord(uint32_t physical) {
        auto b = board().readMemory(physical, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    bool runToStop(uint32_t b1 = kNone, uint32_t b2 = kNone) {
        t->Run(false, b1, b2);
        bool stopped = waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); });
        if (!stopped)
            ADD_FAILURE() << "no stop; board pc " << std::hex << board().cpuState().pc << " boxes "
                          << ::testing::PrintToString(boxTexts());
        if (stopped) t->ReadRegisters();
        return stopped;
    }
    InterfaceRabbit4k* t = nullptr;
};

// Flags of the image's F.
constexpr uint8_t S = 0x80, Z = 0x40, V = 0x04, C = 0x01;

TEST_F(Rabbit4kRun, EveryInstructionUnderABreakpointIsCarriedOutAndTheRunGoesOn) {
    using I = InterfaceRabbit4k;
    struct Case {
        const char* name;
        std::vector<uint8_t> code;  // at logical and physical 4000h
        uint8_t f;
        std::function<void(Rabbit4kRun&)> setup;
        uint32_t stop;  // physical address the run stops at
        std::function<void(Rabbit4kRun&)> check;
    };
    auto none = [](Rabbit4kRun&) {};
    const Case cases[] = {
        {"CALL mn",
         {0xCD, 0x00, 0x50},
         0,
         none,
         0x5000,
         [](Rabbit4kRun& r) {
             EXPECT_EQ(r.word(I::kSP), 0xDFEE);
             EXPECT_EQ(r.memWord(0xDFEE), 0x4003);
         }},
        {"DJNZ taken",
         {0x10, 0x10},
         0,
         [](Rabbit4kRun& r) { r.t->registerImage[21] = 2; },
         0x4012,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.t->registerImage[21], 1); }},
        {"DJNZ to zero",
         {0x10, 0x10},
         0,
         [](Rabbit4kRun& r) { r.t->registerImage[21] = 1; },
         0x4002,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.t->registerImage[21], 0); }},
        {"JR NZ with Z", {0x20, 0x10}, Z, none, 0x4002, none},
        {"JR NZ without Z", {0x20, 0x10}, 0, none, 0x4012, none},
        {"JR C", {0x38, 0x10}, C, none, 0x4012, none},
        {"JR GT", {0xA0, 0x10}, S | V, none, 0x4012, none},
        {"JR GT not", {0xA0, 0x10}, S, none, 0x4002, none},
        {"JR GTU", {0xA8, 0x10}, 0, none, 0x4012, none},
        {"JR LT", {0xB0, 0x10}, V, none, 0x4012, none},
        {"JR V", {0xB8, 0x10}, 0, none, 0x4002, none},
        {"JP NC", {0xD2, 0x00, 0x50}, C, none, 0x4003, none},
        {"JP Z", {0xCA, 0x00, 0x50}, Z, none, 0x5000, none},
        {"JP GT", {0xA2, 0x00, 0x50}, 0, none, 0x5000, none},
        {"JP LT", {0xB2, 0x00, 0x50}, 0, none, 0x4003, none},
        {"JP NV", {0xE2, 0x00, 0x50}, 0, none, 0x5000, none},
        {"JP M", {0xFA, 0x00, 0x50}, S, none, 0x5000, none},
        {"JR", {0x18, 0xFE}, 0, none, 0x4000, none},
        {"JP mn", {0xC3, 0x00, 0x50}, 0, none, 0x5000, none},
        {"RET NZ with Z", {0xC0}, Z, none, 0x4001, none},
        {"RET NV (PO)",
         {0xE0},
         0,
         [](Rabbit4kRun& r) {
             r.sim().writeMemory(0xDFF0, {0x00, 0x50});
         },
         0x5000,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.word(I::kSP), 0xDFF2); }},
        {"RET V (PE) not taken", {0xE8}, 0, none, 0x4001, none},
        {"RET",
         {0xC9},
         0,
         [](Rabbit4kRun& r) {
             r.sim().writeMemory(0xDFF0, {0x00, 0x50});
         },
         0x5000,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.word(I::kSP), 0xDFF2); }},
        {"RETI",
         {0xED, 0x4D},
         0,
         [](Rabbit4kRun& r) {
             r.sim().writeMemory(0xDFF0, {0x01, 0x00, 0x50});
         },
         0x5000,
         [](Rabbit4kRun& r) {
             EXPECT_EQ(r.t->registerImage[I::kIP], 0x01);
             EXPECT_EQ(r.word(I::kSP), 0xDFF3);
         }},
        {"RST 28H",
         {0xEF},
         0,
         [](Rabbit4kRun& r) { r.t->registerImage[I::kIIR] = 0x20; },
         0x2050,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.memWord(0xDFEE), 0x4001); }},
        {"LCALL",
         {0xCF, 0x00, 0x50, 0x12},
         0,
         none,
         0x5000,
         [](Rabbit4kRun& r) {
             EXPECT_EQ(r.word(I::kXPC), 0x12);
             EXPECT_EQ(r.word(I::kSP), 0xDFED);
             EXPECT_EQ(r.memWord(0xDFED), 0x4004);
             EXPECT_EQ(r.sim().readMemory(0xDFEF, 1)[0], 0xF2);  // the old XPC's low byte
         }},
        {"LJP",
         {0xC7, 0x00, 0xE1, 0x12},
         0,
         none,
         0x12000 + 0xE100,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.word(I::kXPC), 0x12); }},
        {"SYSCALL",
         {0xED, 0x75},
         0,
         [](Rabbit4kRun& r) { r.t->registerImage[I::kIIR] = 0x20; },
         0x2060,
         [](Rabbit4kRun& r) {
             EXPECT_EQ(r.word(I::kSP), 0xDFED);
             EXPECT_EQ(r.memWord(0xDFEE), 0x4002);
         }},
        {"CALL (HL)",
         {0xED, 0xEA},
         0,
         [](Rabbit4kRun& r) { r.word(I::kHL, 0x5000); },
         0x5000,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.memWord(0xDFEE), 0x4002); }},
        {"CALL (IX)",
         {0xDD, 0xEA},
         0,
         [](Rabbit4kRun& r) { r.word(I::kIX, 0x5100); },
         0x5100,
         none},
        {"CALL (IY)", {0xFD, 0xEA}, 0, [](Rabbit4kRun& r) { r.word(0, 0x5200); }, 0x5200, none},
        {"DWJNZ taken",
         {0xED, 0x10, 0x10},
         0,
         [](Rabbit4kRun& r) { r.word(I::kBC, 2); },
         0x4013,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.word(I::kBC), 1); }},
        {"DWJNZ to zero",
         {0xED, 0x10, 0x10},
         0,
         [](Rabbit4kRun& r) { r.word(I::kBC, 1); },
         0x4003,
         none},
        {"JRE NZ", {0xED, 0xC3, 0x00, 0x10}, 0, none, 0x5004, none},
        {"JRE GT not", {0xED, 0xA3, 0x00, 0x10}, Z, none, 0x4004, none},
        {"JRE", {0x98, 0x00, 0xF0}, 0, none, 0x3003, none},
        {"LLCALL",
         {0x8F, 0x00, 0x50, 0x34, 0x00},
         0,
         none,
         0x5000,
         [](Rabbit4kRun& r) {
             EXPECT_EQ(r.word(I::kXPC), 0x34);
             EXPECT_EQ(r.word(I::kSP), 0xDFEC);
             EXPECT_EQ(r.memWord(0xDFEC), 0x4005);
             EXPECT_EQ(r.memWord(0xDFEE), 0x0FF2);
         }},
        {"LLCALL (JKHL)",
         {0xED, 0xFA},
         0,
         [](Rabbit4kRun& r) {
             r.word(I::kHL, 0x5000);
             r.word(I::kJK, 0x0040);
         },
         0x5000,
         [](Rabbit4kRun& r) {
             EXPECT_EQ(r.word(I::kXPC), 0x40);
             EXPECT_EQ(r.memWord(0xDFEC), 0x4002);
         }},
        {"LLJP",
         {0x87, 0x00, 0xE2, 0x45, 0x01},
         0,
         none,
         0x145000 + 0xE200,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.word(I::kXPC), 0x145); }},
        {"LLJP Z", {0xED, 0xCA, 0x00, 0x50, 0x45, 0x01}, Z, none, 0x5000, none},
        {"LLJP Z not", {0xED, 0xCA, 0x00, 0x50, 0x45, 0x01}, 0, none, 0x4006, none},
        {"SYSRET",
         {0xED, 0x83},
         0,
         [](Rabbit4kRun& r) {
             r.sim().writeMemory(0xDFF0, {0x03, 0x00, 0x50});
         },
         0x5000,
         [](Rabbit4kRun& r) {
             EXPECT_EQ(r.t->registerImage[I::kSU], 0x03);
             EXPECT_EQ(r.word(I::kSP), 0xDFF3);
         }},
        {"IPSET 1",
         {0xED, 0x56},
         0,
         [](Rabbit4kRun& r) { r.t->registerImage[I::kIP] = 2; },
         0x4002,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.t->registerImage[I::kIP], 0x09); }},
        {"LD XPC,A",
         {0xED, 0x67},
         0,
         [](Rabbit4kRun& r) { r.t->registerImage[I::kA] = 0x77; },
         0x4002,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.word(I::kXPC), 0x77); }},
        // Out of place: the kernel runs the bytes.
        {"LD A,(HL)",
         {0x7E},
         0,
         [](Rabbit4kRun& r) {
             r.word(I::kHL, 0x6000);
             r.sim().writeMemory(0x6000, {0x5A});
         },
         0x4001,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.t->registerImage[I::kA], 0x5A); }},
        {"JP (HL)", {0xE9}, 0, [](Rabbit4kRun& r) { r.word(I::kHL, 0x5300); }, 0x5300, none},
        {"LLRET",
         {0xED, 0x8B},
         0,
         [](Rabbit4kRun& r) {
             r.sim().writeMemory(0xDFF0, {0x00, 0x50, 0x00, 0x00});
         },
         0x5000,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.word(I::kXPC), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(t->ReadRegisters());
        board().writeMemory(0x4000, c.code);
        // A landing pad of NOPs where the run stops.
        t->SetSP(0xDFF0);
        word(I::kXPC, 0x0FF2);
        t->registerImage[I::kF] = c.f;
        t->registerImage[I::kIP] = 0;
        c.setup(*this);
        ASSERT_FALSE(t->SetPC(0x4000));
        debugger->swBreakpoints.Clear();
        ASSERT_FALSE(t->SetExecBreakpoint(0x4000));
        ASSERT_FALSE(t->SetExecBreakpoint(c.stop));
        ASSERT_TRUE(runToStop());
        EXPECT_EQ(t->GetPCPhysical(), c.stop);
        EXPECT_EQ(board().plantedBreakpoints(), 0u);
        EXPECT_EQ(board().readMemory(0x4000, c.code.size()), c.code);  // the program is intact
        c.check(*this);
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    }
}

TEST_F(Rabbit4kRun, AHundredBreakpointsGoInTwoPacketsEachWay) {
    board().writeMemory(0x4000, {0x18, 0xFE});  // JR $
    for (uint32_t i = 0; i < 100; ++i) ASSERT_FALSE(t->SetExecBreakpoint(0x20000 + 2 * i));
    ASSERT_FALSE(t->ReadRegisters());
    ASSERT_FALSE(t->SetPC(0x4000));
    t->Run(false, kNone, kNone);
    EXPECT_TRUE(waitFor([&] { return board().plantedBreakpoints() == 100; }));
    EXPECT_TRUE(debugger->Stop(true, false));
    EXPECT_EQ(board().plantedBreakpoints(), 0u);
    EXPECT_EQ(board().readMemory(0x20000, 2), (std::vector<uint8_t>{0x00, 0x00}));
}

TEST_F(Rabbit4kRun, BackStepsWalkTheHistoryOf32Runs) {
    std::vector<uint8_t> nops(40, 0x00);
    board().writeMemory(0x4000, nops);
    ASSERT_FALSE(t->ReadRegisters());
    ASSERT_FALSE(t->SetPC(0x4000));
    for (int i = 1; i <= 33; ++i) ASSERT_TRUE(runToStop(0x4000 + i));
    EXPECT_EQ(t->GetPC(), 0x4000 + 33);
    for (int i = 0; i < 32; ++i) t->BackStep();
    EXPECT_EQ(t->GetPC(), 0x4001);  // the oldest run was dropped
    EXPECT_EQ(board().cpuState().pc, 0x4001);
    t->BackStep();
    EXPECT_EQ(t->GetPC(), 0x4001);
}

TEST_F(Rabbit4kRun, BranchTargetsAndFarReturnAddresses) {
    using I = InterfaceRabbit4k;
    ASSERT_FALSE(t->ReadRegisters());
    t->registerImage[I::kIIR] = 0;
    InstructionInfo rst{14, 0};
    EXPECT_EQ(t->BranchTarget(&rst), 0x0070u);
    InstructionInfo sys{SystemCall, 0};
    EXPECT_EQ(t->BranchTarget(&sys), 0x0060u);
    EXPECT_EQ(sys.kind, 13);
    word(I::kHL, 0x2345);
    word(I::kJK, 0x0012);
    InstructionInfo jkhl{LongLongCallJKHL, 0};
    EXPECT_EQ(t->BranchTarget(&jkhl), 0x122345u);
    InstructionInfo none{7, 0};
    EXPECT_EQ(t->BranchTarget(&none), 0u);
    // A far return address: XPC byte 12h with F000h is 21000h; below E000h the word alone.
    t->SetSP(0xD000);
    board().writeMemory(0xD000, {0x00, 0xF0, 0x12, 0x00});
    EXPECT_EQ(t->ReadReturnAddress(0, true), 0x21000u);
    board().writeMemory(0xD000, {0x00, 0x30, 0x12, 0x00});
    EXPECT_EQ(t->ReadReturnAddress(0, true), 0x3000u);
    EXPECT_FALSE(t->StepInFlash(true));
}

}  // namespace
}  // namespace ravel_test
