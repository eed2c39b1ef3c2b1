// Running on the simulated Rabbit 4000 board: every instruction the run control carries out
// under a breakpoint at the start of a run (on the host, or by the kernel out of place), the
// breakpoint packets, the step back and the branch targets.
#include <cstring>

#include "debugger/target/interface_rabbit4k.h"
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

// Stands for "no stop address" in the calls to Run. It lies above the 24-bit physical range, so it
// cannot be mistaken for a place where a run should stop.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Fixture for runs on the simulated board. The constructor picks the board, SetUp connects, and
// the test bodies then edit the register image through t, send it with SetPC and start a run.
// Because t is filled in only at the end of SetUp, it must not be used in a constructor.
class Rabbit4kRun : public BoardSession {
public:
    Rabbit4kRun() {
        boardName = "rabbit4000";
        rabbit4000 = true;
    }
    void SetUp() override {
        BoardSession::SetUp();
        board().setSpeedup(200);
        // A failed connect returns from SetUp here, before t is set. GoogleTest then skips the
        // test body, so the tests need no null check of t.
        ASSERT_EQ(connectToRunningKernel(), kConnected) << ::testing::PrintToString(boxTexts());
        // The cast is unchecked and relies on the debugger having made a Rabbit 4000 interface for
        // this session.
        t = static_cast<InterfaceRabbit4k*>(debugger->interface);
    }
    board::SimBoard& sim() { return board(); }
    // Stores a 16-bit register low byte first in the host's image only. The board sees the value
    // when SetPC sends the image, so call this before SetPC.
    void word(int at, uint16_t v) {
        t->registerImage[at] = static_cast<uint8_t>(v);
        t->registerImage[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    // Returns what the last ReadRegisters or edit left in the image. It does not ask the board.
    uint16_t word(int at) const {
        return static_cast<uint16_t>(t->registerImage[at] | t->registerImage[at + 1] << 8);
    }
    // Reads the simulator's memory directly by physical address, so a fault in the debugger's own
    // memory reads cannot hide a wrong result.
    uint16_t memWord(uint32_t physical) {
        auto b = board().readMemory(physical, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    // Starts a run and waits until it has ended, then refreshes the register image. The arguments
    // are stop addresses for this run alone. A timeout is recorded as a non-fatal failure and
    // returned as false, so callers wrap the call in ASSERT_TRUE to keep from checking stale
    // registers.
    bool runToStop(uint32_t b1 = kNone, uint32_t b2 = kNone) {
        t->Run(false, b1, b2);
        // Both conditions matter: the flag says the run is over, and the thread must have ended
        // too before this thread talks to the board again.
        bool stopped = waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); });
        if (!stopped)
            ADD_FAILURE() << "no stop; board pc " << std::hex << board().cpuState().pc << " boxes "
                          << ::testing::PrintToString(boxTexts());
        // After a timeout the board may still be running, so the image is refreshed only after a
        // real stop.
        if (stopped) t->ReadRegisters();
        return stopped;
    }
    // Borrowed from the debugger and never deleted here.
    InterfaceRabbit4k* t = nullptr;
};

// Flags of the image's F.
constexpr uint8_t S = 0x80, Z = 0x40, V = 0x04, C = 0x01;

// Each case places one instruction at 4000h with a breakpoint on it and a second breakpoint where
// the instruction should lead. The run has to get past the first breakpoint, carry the instruction
// out with its full effect on registers and stack, and halt at the second.
TEST_F(Rabbit4kRun, EveryInstructionUnderABreakpointIsCarriedOutAndTheRunGoesOn) {
    using I = InterfaceRabbit4k;
    // One instruction with its starting flags, extra preparation, expected stop and extra checks.
    struct Case {
        const char* name;
        std::vector<uint8_t> code;  // at logical and physical 4000h
        // The whole F register before the run. Conditional branches appear with flags that take
        // them and flags that do not.
        uint8_t f;
        // Runs after the loop has put its defaults in the image and before SetPC sends it, so it
        // may override any default.
        std::function<void(Rabbit4kRun&)> setup;
        uint32_t stop;  // physical address the run stops at
        // Runs after the stop, when the image has been read back from the board.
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
             // The stack starts at DFF0h and a near call pushes two bytes, which gives DFEEh. The
             // pushed word is 4000h plus the three bytes of the instruction.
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
             // Puts the return address 5000h on the stack, low byte first. Logical DFF0h is also
             // physical DFF0h here, because the root segment reaches up to DFFFh after a connect.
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
             // RETI pops the IP byte first and the return address after it, so 01h comes before
             // the word 5000h.
             r.sim().writeMemory(0xDFF0, {0x01, 0x00, 0x50});
         },
         0x5000,
         [](Rabbit4kRun& r) {
             // The popped byte replaces the 0 that the loop put in IP.
             EXPECT_EQ(r.t->registerImage[I::kIP], 0x01);
             // One byte for IP and two for the address move SP from DFF0h to DFF3h.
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
             // The last byte of the instruction is the new XPC. Address 5000h lies below the XPC
             // window, so the stop is still at physical 5000h.
             EXPECT_EQ(r.word(I::kXPC), 0x12);
             // A far call pushes three bytes: the return word at DFEDh and DFEEh, and one byte of
             // the old XPC at DFEFh.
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
             // Three bytes are pushed: the return address at DFEEh and one more byte below it at
             // DFEDh. The SYSRET case takes SU from that same place in its frame.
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
             // Four bytes are pushed here, since LLCALL saves the old XPC as a full word where
             // LCALL saves one byte. The return address 4005h is at DFECh and the old XPC 0FF2h at
             // DFEEh.
             EXPECT_EQ(r.word(I::kSP), 0xDFEC);
             EXPECT_EQ(r.memWord(0xDFEC), 0x4005);
             EXPECT_EQ(r.memWord(0xDFEE), 0x0FF2);
         }},
        {"LLCALL (JKHL)",
         {0xED, 0xFA},
         0,
         [](Rabbit4kRun& r) {
             // HL carries the logical address and JK the new XPC, so the call goes to 40h:5000h.
             // As 5000h is below the XPC window, it is also the physical stop.
             r.word(I::kHL, 0x5000);
             r.word(I::kJK, 0x0040);
         },
         0x5000,
         [](Rabbit4kRun& r) {
             EXPECT_EQ(r.word(I::kXPC), 0x40);
             // The instruction has two bytes, so the return address is 4002h although the target
             // came from registers.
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
             // The frame holds the SU byte 03h first and then the return address 5000h, low byte
             // first.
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
             // Address 6000h is in the root segment, so the logical address in HL and the physical
             // address written below are the same place.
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
             // LLRET takes four bytes: the return address 5000h and then a whole XPC word, here 0,
             // which replaces 0FF2h.
             r.sim().writeMemory(0xDFF0, {0x00, 0x50, 0x00, 0x00});
         },
         0x5000,
         [](Rabbit4kRun& r) { EXPECT_EQ(r.word(I::kXPC), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from the registers the board really holds. The lines below then set
        // just the ones that matter, since earlier cases have changed SP, XPC and IP.
        ASSERT_FALSE(t->ReadRegisters());
        board().writeMemory(0x4000, c.code);
        // A landing pad of NOPs where the run stops.
        t->SetSP(0xDFF0);
        // With this XPC, logical E000h becomes FF2000h + E000h, which wraps at 24 bits to physical
        // 0. The call cases also expect to find this value saved on the stack.
        word(I::kXPC, 0x0FF2);
        t->registerImage[I::kF] = c.f;
        // A known starting IP lets a case see what was shifted in. The IPSET 1 case overrides it
        // with 2 and expects 2 * 4 + 1 = 9.
        t->registerImage[I::kIP] = 0;
        c.setup(*this);
        // Sends the whole image to the board, not just PC, so it has to come after every edit
        // above. The interface calls here return true on failure.
        ASSERT_FALSE(t->SetPC(0x4000));
        // Drops the previous case's breakpoints, which could otherwise stop this run early.
        debugger->swBreakpoints.Clear();
        ASSERT_FALSE(t->SetExecBreakpoint(0x4000));
        // For the JR case the stop is 4000h itself, so the same address is set twice, and that
        // must not count as an error. The run must leave 4000h, branch back and stop there.
        ASSERT_FALSE(t->SetExecBreakpoint(c.stop));
        ASSERT_TRUE(runToStop());
        // Compared as a physical address because XPC may have changed. LJP ends at logical E100h
        // with XPC 12h, which is 12000h + E100h = 20100h.
        EXPECT_EQ(t->GetPCPhysical(), c.stop);
        // The breakpoints stay in the debugger's list after a stop, but none may remain planted in
        // the board's memory.
        EXPECT_EQ(board().plantedBreakpoints(), 0u);
        EXPECT_EQ(board().readMemory(0x4000, c.code.size()), c.code);  // the program is intact
        c.check(*this);
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    }
}

// Small programs of the 32-bit instructions run on the board; results and flags as the
// instruction set defines them. BCDE, JKHL and the pointer registers are little-endian in the
// register image (BCDE at 18, JKHL at 14, BCDE' at 8, PW..PZ at 40, PW'..PZ' at 24).
TEST_F(Rabbit4kRun, ThirtyTwoBitLoadsStoresAndArithmeticRunOnTheBoard) {
    using I = InterfaceRabbit4k;
    // Only the first register of each pointer group is named. The next ones follow four bytes
    // apart, so kPW + 4 is PX, kPW + 8 is PY and kPW + 12 is PZ.
    constexpr int kBCDE = 18, kJKHL = 14, kBCDEAlt = 8, kPW = 40, kPWAlt = 24, kFAlt = 12;
    auto set32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) t->registerImage[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto get32 = [&](int at) {
        uint32_t v = 0;
        // Goes from the highest byte down, so the byte at the lowest offset ends up as the low
        // byte of the result.
        for (int i = 3; i >= 0; --i) v = v << 8 | t->registerImage[at + i];
        return v;
    };
    auto mem32 = [&](uint32_t physical) {
        auto b = board().readMemory(physical, 4);
        // Each byte is widened to uint32_t before its shift. A top byte of 80h or more would
        // otherwise be shifted into the sign bit of an int.
        return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    };
    // A 32-bit value and its offset in the register image, used both to set registers and to check
    // them.
    struct Reg {
        int at;
        uint32_t value;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> code;  // at logical and physical 4000h
        std::vector<Reg> before;    // 32-bit registers by image offset
        std::vector<Reg> after;
        int flags;  // F afterwards, -1 when the program leaves it alone
        std::function<void(Rabbit4kRun&)> check;
    };
    auto none = [](Rabbit4kRun&) {};
    // The loop's fixed data explains many of the results. LD JKHL,(IX+2) reads 33 44 55 66 from
    // 6002h and gives 66554433h. The displacement FEh in the same case is -2, so BCDE is stored at
    // 5FFEh.
    const Case cases[] = {
        {"LD PW,klmn; LD BCDE,PW; LD PX,BCDE",
         {0xED, 0x0C, 0x78, 0x56, 0x34, 0x12, 0xDD, 0xCD, 0xDD, 0x9D},
         {},
         {{kPW, 0x12345678}, {kBCDE, 0x12345678}, {kPW + 4, 0x12345678}},
         -1,
         none},
        {"ADD JKHL,BCDE overflows into the sign",
         {0xED, 0xC6},
         {{kJKHL, 0x7FFFFFFF}, {kBCDE, 1}},
         {{kJKHL, 0x80000000}, {kBCDE, 1}},
         S | V,
         none},
        {"ADD JKHL,BCDE carries out to zero",
         {0xED, 0xC6},
         {{kJKHL, 0xFFFFFFFF}, {kBCDE, 1}},
         {{kJKHL, 0}},
         Z | C,
         none},
        {"SUB JKHL,BCDE borrows",
         {0xED, 0xD6},
         {{kJKHL, 0}, {kBCDE, 1}},
         {{kJKHL, 0xFFFFFFFF}},
         S | C,
         none},
        {"SUB JKHL,BCDE overflows",
         {0xED, 0xD6},
         {{kJKHL, 0x80000000}, {kBCDE, 1}},
         {{kJKHL, 0x7FFFFFFF}},
         V,
         none},
        {"CP JKHL,BCDE equal keeps JKHL",
         {0xED, 0x58},
         {{kJKHL, 0x12345678}, {kBCDE, 0x12345678}},
         {{kJKHL, 0x12345678}},
         Z,
         none},
        {"CP JKHL,BCDE below",
         {0xED, 0x58},
         {{kJKHL, 0x00010000}, {kBCDE, 0x00010001}},
         {{kJKHL, 0x00010000}},
         S | C,
         none},
        {"AND JKHL,BCDE",
         {0xED, 0xE6},
         {{kJKHL, 0xF0F0F0F0}, {kBCDE, 0x0FF00FF0}},
         {{kJKHL, 0x00F000F0}},
         0,
         none},
        {"OR JKHL,BCDE",
         {0xED, 0xF6},
         {{kJKHL, 0xF0F0F0F0}, {kBCDE, 0x0FF00FF0}},
         {{kJKHL, 0xFFF0FFF0}},
         S | V,
         none},
        {"XOR JKHL,BCDE with itself",
         {0xED, 0xEE},
         {{kJKHL, 0x89ABCDEF}, {kBCDE, 0x89ABCDEF}},
         {{kJKHL, 0}},
         Z,
         none},
        {"NEG BCDE", {0xDD, 0x4D}, {{kBCDE, 1}}, {{kBCDE, 0xFFFFFFFF}}, S | C, none},
        {"LD JKHL,(IX+d) and LD (IX+d),BCDE",
         {0xFD, 0xCE, 0x02, 0xDD, 0xCF, 0xFE},
         {{kBCDE, 0xCAFEF00D}},
         {{kJKHL, 0x66554433}},
         -1,
         [&](Rabbit4kRun&) { EXPECT_EQ(mem32(0x5FFE), 0xCAFEF00Du); }},
        {"LDF stores above 1 MB and loads back",
         {0xED, 0x0B, 0x56, 0x34, 0x12,   // ldf (123456h),bc
          0xED, 0x1B, 0x58, 0x34, 0x12,   // ldf (123458h),de
          0xDD, 0x0A, 0x56, 0x34, 0x12,   // ldf bcde,(123456h)
          0xED, 0x09, 0x00, 0x00, 0x20,   // ldf (200000h),pw
          0xED, 0x18, 0x00, 0x00, 0x20},  // ldf px,(200000h)
         {{kBCDE, 0xBEEF1234}, {kPW, 0x01020304}},
         {{kBCDE, 0x1234BEEF}, {kPW + 4, 0x01020304}},
         -1,
         [&](Rabbit4kRun& r) {
             // BC is the upper half of BCDE, so BEEFh goes to 123456h and DE, 1234h, to 123458h.
             // Loading all four bytes back into BCDE swaps the halves, giving 1234BEEFh.
             EXPECT_EQ(r.memWord(0x123456), 0xBEEF);
             EXPECT_EQ(mem32(0x200000), 0x01020304u);
         }},
        {"LDL PW,HL makes a logical pointer; (PW+d) reads through the MMU",
         {0xFD, 0x8F, 0xDD, 0x0E, 0x04},
         {},
         {{kPW, 0xFFFF6000}, {kBCDE, 0x88776655}},
         -1,
         none},
        {"A physical pointer: LD (PX+d),JKHL and LD HL,(PX+BC)",
         {0xFD, 0x1F, 0x06, 0xED, 0x16},
         {{kPW + 4, 0x00123450}, {kJKHL, 0xA1B2C3D4}},
         {{kJKHL, 0xA1B2C3D4}},
         -1,
         [&](Rabbit4kRun&) { EXPECT_EQ(mem32(0x123456), 0xA1B2C3D4u); }},
        {"LDL PY,mn and LDL PZ,(SP+n)",
         {0xED, 0x2D, 0x34, 0x12, 0xED, 0x33, 0x02},
         {},
         {{kPW + 8, 0xFFFF1234}, {kPW + 12, 0xFFFF00E0}},
         -1,
         none},
        {"PUSH PW, POP PX and PUSH JKHL, POP BCDE",
         {0xED, 0xC5, 0xED, 0xD1, 0xFD, 0xF5, 0xDD, 0xF1},
         {{kPW, 0x11223344}, {kJKHL, 0x55667788}},
         {{kPW + 4, 0x11223344}, {kBCDE, 0x55667788}},
         -1,
         [&](Rabbit4kRun& r) {
             // Two pushes and two pops of four bytes each cancel out. The second push stays
             // readable below SP, because a pop does not clear memory.
             EXPECT_EQ(r.word(I::kSP), 0xDFF0);
             EXPECT_EQ(mem32(0xDFEC), 0x55667788u);
         }},
        {"LD (SP+n),PW and LD PY,(SP+n)",
         {0xED, 0x05, 0x04, 0xED, 0x24, 0x04},
         {{kPW, 0x0BADC0DE}},
         {{kPW + 8, 0x0BADC0DE}},
         -1,
         [&](Rabbit4kRun&) { EXPECT_EQ(mem32(0xDFF4), 0x0BADC0DEu); }},
        {"ALTD names the alternates",
         {0x76, 0xED, 0x0C, 0x01, 0x00, 0x00, 0x80, 0x76, 0xDD, 0xCD, 0x76, 0xED, 0xC6},
         {{kPW, 0x5}, {kJKHL, 1}, {kBCDE, 1}},
         {{kPWAlt, 0x80000001}, {kPW, 0x5}, {kBCDEAlt, 0x5}, {kBCDE, 1}, {kJKHL, 1}},
         -1,
         [&](Rabbit4kRun& r) {
             // The prefix sends the flags to F' as well. The sum 1 + 1 = 2 leaves all four clear
             // there, while F itself must still hold the FFh set by the loop.
             EXPECT_EQ(r.t->registerImage[kFAlt] & (S | Z | V | C), 0);
             EXPECT_EQ(r.word(4), 2);  // HL' and JK': JKHL + BCDE
             EXPECT_EQ(r.word(6), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(t->ReadRegisters());
        board().writeMemory(0x4000, c.code);
        board().writeMemory(0x6000, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
        // Stack data for the LDL PZ,(SP+2) case: the word at DFF2h is 00E0h, and the logical
        // pointer made from it is FFFF00E0h.
        board().writeMemory(0xDFF0, {0x00, 0x00, 0xE0, 0x00});
        t->SetSP(0xDFF0);
        word(I::kIX, 0x6000);
        // The LDL PW,HL case turns this into the pointer FFFF6000h. Reading at displacement 4 then
        // finds 55 66 77 88, which is 88776655h.
        word(I::kHL, 0x6000);
        // Serves as the index in LD HL,(PX+BC): 123450h + 6 is the address the same case has just
        // stored JKHL to.
        word(I::kBC, 0x0006);
        // With every bit set beforehand, a flag that should be cleared and an F that should stay
        // untouched can both be checked.
        t->registerImage[I::kF] = 0xFF;
        // Comes after the defaults because BCDE and JKHL overlap BC and HL. A case that sets them
        // must win over the values above.
        for (const Reg& reg : c.before) set32(reg.at, reg.value);
        ASSERT_FALSE(t->SetPC(0x4000));
        debugger->swBreakpoints.Clear();
        // The first address after the program, 400Ah for the ten bytes of the first case. The
        // breakpoint there also keeps the run out of bytes left by a longer earlier case.
        const uint32_t end = 0x4000 + static_cast<uint32_t>(c.code.size());
        ASSERT_FALSE(t->SetExecBreakpoint(end));
        ASSERT_TRUE(runToStop());
        EXPECT_EQ(t->GetPCPhysical(), end);
        for (const Reg& reg : c.after)
            EXPECT_EQ(get32(reg.at), reg.value) << "image offset " << reg.at;
        const uint8_t f = t->registerImage[I::kF];
        if (c.flags >= 0)
            EXPECT_EQ(f & (S | Z | V | C), c.flags);
        else
            EXPECT_EQ(f, 0xFF);
        c.check(*this);
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    }
}

// Sets more breakpoints than the program will ever reach and checks that all are planted while it
// runs and all are gone after the stop, with the memory under them restored.
TEST_F(Rabbit4kRun, AHundredBreakpointsGoInTwoPacketsEachWay) {
    // The jump to itself keeps the board running without touching the breakpoints at 20000h and
    // up, so only Stop can end the run.
    board().writeMemory(0x4000, {0x18, 0xFE});  // JR $
    for (uint32_t i = 0; i < 100; ++i) ASSERT_FALSE(t->SetExecBreakpoint(0x20000 + 2 * i));
    ASSERT_FALSE(t->ReadRegisters());
    ASSERT_FALSE(t->SetPC(0x4000));
    // runToStop would time out here, so the run is started directly.
    t->Run(false, kNone, kNone);
    EXPECT_TRUE(waitFor([&] { return board().plantedBreakpoints() == 100; }));
    // Stop is expected to return true, unlike the interface calls around it, where true means
    // failure.
    EXPECT_TRUE(debugger->Stop(true, false));
    EXPECT_EQ(board().plantedBreakpoints(), 0u);
    EXPECT_EQ(board().readMemory(0x20000, 2), (std::vector<uint8_t>{0x00, 0x00}));
}

// Each run adds its start to a history that keeps 32 entries. The 33 runs start at 4000h to 4020h,
// so the start at 4000h is pushed out and 4001h is the furthest point back.
TEST_F(Rabbit4kRun, BackStepsWalkTheHistoryOf32Runs) {
    // Forty one-byte NOPs reach 4027h, well past the last stop at 4021h.
    std::vector<uint8_t> nops(40, 0x00);
    board().writeMemory(0x4000, nops);
    ASSERT_FALSE(t->ReadRegisters());
    ASSERT_FALSE(t->SetPC(0x4000));
    for (int i = 1; i <= 33; ++i) ASSERT_TRUE(runToStop(0x4000 + i));
    EXPECT_EQ(t->GetPC(), 0x4000 + 33);
    for (int i = 0; i < 32; ++i) t->BackStep();
    EXPECT_EQ(t->GetPC(), 0x4001);  // the oldest run was dropped
    // A step back restores the board's own PC too, not just the host's image.
    EXPECT_EQ(board().cpuState().pc, 0x4001);
    // With the history empty, a further step back changes nothing.
    t->BackStep();
    EXPECT_EQ(t->GetPC(), 0x4001);
}

TEST_F(Rabbit4kRun, BranchTargetsAndFarReturnAddresses) {
    using I = InterfaceRabbit4k;
    ASSERT_FALSE(t->ReadRegisters());
    // With IIR at 0 the results are the bare vector offsets. With 20h, as in the SYSCALL case
    // above, the same 60h becomes 2060h.
    t->registerImage[I::kIIR] = 0;
    InstructionInfo rst{14, 0};
    EXPECT_EQ(t->BranchTarget(&rst), 0x0070u);
    InstructionInfo sys{SystemCall, 0};
    EXPECT_EQ(t->BranchTarget(&sys), 0x0060u);
    // BranchTarget takes a pointer because it may rewrite the instruction's kind, as it does for a
    // system call.
    EXPECT_EQ(sys.kind, 13);
    // JK supplies the upper part of the target and HL the lower 16 bits: 0012h and 2345h make
    // 122345h.
    word(I::kHL, 0x2345);
    word(I::kJK, 0x0012);
    InstructionInfo jkhl{LongLongCallJKHL, 0};
    EXPECT_EQ(t->BranchTarget(&jkhl), 0x122345u);
    // A kind without a branch target of its own gives 0.
    InstructionInfo none{7, 0};
    EXPECT_EQ(t->BranchTarget(&none), 0u);
    // A far return address: XPC byte 12h with F000h is 21000h; below E000h the word alone.
    t->SetSP(0xD000);
    board().writeMemory(0xD000, {0x00, 0xF0, 0x12, 0x00});
    // SetSP changed the image alone, so the stack address used here is the image's SP and not the
    // one the board holds.
    EXPECT_EQ(t->ReadReturnAddress(0, true), 0x21000u);
    board().writeMemory(0xD000, {0x00, 0x30, 0x12, 0x00});
    EXPECT_EQ(t->ReadReturnAddress(0, true), 0x3000u);
    EXPECT_FALSE(t->StepInFlash(true));
}

}  // namespace
}  // namespace ravel_test
