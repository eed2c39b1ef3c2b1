// The simulator harness, run on small hand-assembled programs (their bytes checked against the
// processor's encoding tables) that leave their results in memory at 0x8000: on our own
// simulator, and on Ucsim where it is installed and computes the instruction right.
#include "tests/support/rabbit_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {
namespace {

constexpr uint32_t kResults = 0x8000;

// The engines to run Rabbit code on here: ours, and Ucsim when it is installed.
std::vector<SimEngine> engines() {
    std::vector<SimEngine> list = {SimEngine::Own};
    if (!findSimulator().empty()) list.push_back(SimEngine::Ucsim);
    return list;
}

const char* engineName(SimEngine engine) {
    return engine == SimEngine::Own ? "own simulator" : "ucsim";
}

class RabbitSimTest : public ::testing::Test {
protected:
    // Writes the blocks as an image in the working folder and runs it from 0 until the program
    // reaches `stop`, reading `resultBytes` at 0x8000.
    SimResult run(const std::vector<ImageBlock>& blocks, std::optional<uint32_t> stop,
                  uint32_t resultBytes = 16, SimCpu cpu = SimCpu::Rabbit3000A,
                  uint64_t steps = 100'000, SimEngine engine = SimEngine::Own) {
        std::string file =
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string(".hex");
        std::replace(file.begin(), file.end(), '/', '_');
        std::ofstream(file) << intelHex(blocks);
        SimRequest request;
        request.imageFile = file;
        request.cpu = cpu;
        request.engine = engine;
        request.stopAt = stop;
        request.stepLimit = steps;
        request.reads = {{kResults, resultBytes}};
        return runOnSimulator(request);
    }

    // A program at 0 that ends in "jr $"; stops at that instruction.
    SimResult runProgram(std::vector<uint8_t> code, SimEngine engine = SimEngine::Own,
                         uint32_t resultBytes = 16) {
        code.insert(code.end(), {0x18, 0xFE});  // jr $
        uint32_t stop = static_cast<uint32_t>(code.size() - 2);
        return run({{0, code}}, stop, resultBytes, SimCpu::Rabbit3000A, 100'000, engine);
    }
};

TEST(IntelHexTest, RecordsCarryChecksumsAndExtendedAddresses) {
    EXPECT_EQ(intelHex({{0x0000, {0x01, 0x02}}}), ":020000000102FB\n:00000001FF\n");
    // A block that crosses 64K is split at the page boundary, with an extended address record.
    std::string text = intelHex({{0xFFFF, {0xAA, 0xBB}}});
    EXPECT_EQ(text, ":01FFFF00AA57\n:020000040001F9\n:01000000BB44\n:00000001FF\n");
}

TEST_F(RabbitSimTest, RunsToTheStopAddressAndReadsMemoryAndRegisters) {
    for (SimEngine engine : engines()) {
        SCOPED_TRACE(engineName(engine));
        // Sums 1..100 into HL with a djnz loop and stores it; BC, DE and SP keep known values.
        SimResult r = runProgram(
            {
                0x31, 0x00, 0xC0,  // ld sp,0xC000
                0x11, 0x34, 0x12,  // ld de,0x1234
                0x21, 0x00, 0x00,  // ld hl,0
                0x06, 100,         // ld b,100
                0x0E, 0x00,        // ld c,0
                // loop: ld a,b ; add a,l ; ld l,a ; ld a,0 ; adc a,h ; ld h,a ; djnz loop
                0x78, 0x85, 0x6F, 0x3E, 0x00, 0x8C, 0x67, 0x10, 0xF7, 0x22, 0x00,
                0x80,        // ld (0x8000),hl
                0x3E, 0x5A,  // ld a,0x5A
            },
            engine);
        ASSERT_EQ(r.end, SimEnd::ReachedStop) << r.message;
        EXPECT_EQ(r.word(0), 5050);
        EXPECT_EQ(r.registers.hl, 5050);
        EXPECT_EQ(r.registers.de, 0x1234);
        EXPECT_EQ(r.registers.bc, 0x0000);
        EXPECT_EQ(r.registers.sp, 0xC000);
        EXPECT_EQ(r.registers.a, 0x5A);
        EXPECT_EQ(r.registers.pc, 27u);
        EXPECT_GT(engine == SimEngine::Own ? r.steps : r.ticks, 0u);
        // Memory the image never set holds the fill byte.
        EXPECT_EQ(r.byte(2), 0xA5);
    }
}

// Instructions of the Rabbit that the generated code and the run-time routines rely on; each
// program leaves one word at 0x8000. In the flag cases the word is the flags (S 0x80, Z 0x40,
// LV 0x04, C 0x01).
struct InstructionCase {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t expected;
    bool ucsimRight = true;  // false where Ucsim 0.6.4 computes it wrongly
};

void PrintTo(const InstructionCase& c, std::ostream* out) { *out << c.name; }

class RabbitInstructionTest : public RabbitSimTest,
                              public ::testing::WithParamInterface<InstructionCase> {};

TEST_P(RabbitInstructionTest, ComputesTheRabbitResult) {
    std::vector<uint8_t> code = {0x31, 0x00, 0xC0};  // ld sp,0xC000
    code.insert(code.end(), GetParam().code.begin(), GetParam().code.end());
    code.insert(code.end(), {0x22, 0x00, 0x80});  // ld (0x8000),hl
    for (SimEngine engine : engines()) {
        if (engine == SimEngine::Ucsim && !GetParam().ucsimRight) continue;
        SimResult r = runProgram(code, engine);
        ASSERT_EQ(r.end, SimEnd::ReachedStop) << engineName(engine) << ": " << r.message;
        EXPECT_EQ(r.word(0), GetParam().expected) << engineName(engine);
    }
}

// push af ; pop hl ; ld a,l ; and 0xC5 ; ld l,a ; ld h,0: the four flags the Rabbit has
#define FLAGS 0xF5, 0xE1, 0x7D, 0xE6, 0xC5, 0x6F, 0x26, 0x00

INSTANTIATE_TEST_SUITE_P(
    Rabbit, RabbitInstructionTest,
    ::testing::Values(
        // push 0x1234 ; ld hl,0 ; ld hl,(sp+0)
        InstructionCase{"ld_hl_sp", {0x21, 0x34, 0x12, 0xE5, 0x21, 0x00, 0x00, 0xC4, 0x00}, 0x1234},
        // push any ; ld hl,0x5678 ; ld (sp+0),hl ; ld hl,0 ; pop hl
        InstructionCase{
            "ld_sp_hl", {0xE5, 0x21, 0x78, 0x56, 0xD4, 0x00, 0x21, 0x00, 0x00, 0xE1}, 0x5678},
        // add sp,-2 ; ld hl,0 ; add hl,sp
        InstructionCase{"add_sp", {0x27, 0xFE, 0x21, 0x00, 0x00, 0x39}, 0xBFFE},
        // ld ix,0x9000 ; ld hl,0xABCD ; ld (ix+4),hl ; ld hl,0 ; ld hl,(ix+4)
        InstructionCase{
            "ld_ix_d_hl",
            {0xDD, 0x21, 0x00, 0x90, 0x21, 0xCD, 0xAB, 0xF4, 0x04, 0x21, 0x00, 0x00, 0xE4, 0x04},
            0xABCD},
        // ld iy,0x9000 ; ld hl,0x4321 ; ld (iy+6),hl ; ld hl,0x8FFE ; ld hl,(hl+8)
        InstructionCase{"ld_hl_hl_d",
                        {0xFD, 0x21, 0x00, 0x90, 0x21, 0x21, 0x43, 0xFD, 0xF4, 0x06, 0x21, 0xFE,
                         0x8F, 0xDD, 0xE4, 0x08},
                        0x4321},
        // ld hl,0x1000 ; bool hl
        InstructionCase{"bool_nonzero", {0x21, 0x00, 0x10, 0xCC}, 1},
        InstructionCase{"bool_zero", {0x21, 0x00, 0x00, 0xCC}, 0},
        // ld hl,0x0FF0 ; ld de,0x3C3C ; and hl,de / or hl,de
        InstructionCase{"and_hl_de", {0x21, 0xF0, 0x0F, 0x11, 0x3C, 0x3C, 0xDC}, 0x0C30},
        InstructionCase{"or_hl_de", {0x21, 0xF0, 0x0F, 0x11, 0x3C, 0x3C, 0xEC}, 0x3FFC},
        // ld bc,-1 ; ld de,5 ; mul (HL:BC = BC*DE, signed) ; ld h,b ; ld l,c
        InstructionCase{"mul_low", {0x01, 0xFF, 0xFF, 0x11, 0x05, 0x00, 0xF7, 0x60, 0x69}, 0xFFFB},
        // ld bc,0x4000 ; ld de,0x4000 ; mul : high word in HL
        InstructionCase{"mul_high", {0x01, 0x00, 0x40, 0x11, 0x00, 0x40, 0xF7}, 0x1000},
        // ld hl,0x8003 ; scf ; rr hl
        InstructionCase{"rr_hl", {0x21, 0x03, 0x80, 0x37, 0xFC}, 0xC001},
        // ld de,0x8001 ; or a ; rl de ; ex de,hl
        InstructionCase{"rl_de", {0x11, 0x01, 0x80, 0xB7, 0xF3, 0xEB}, 0x0002},
        // ld hl,0x1234 ; ld de,0x1111 ; push de ; ex (sp),hl ; pop de ; ex de,hl (the old HL)
        InstructionCase{
            "ex_sp_hl", {0x21, 0x34, 0x12, 0x11, 0x11, 0x11, 0xD5, 0xED, 0x54, 0xD1, 0xEB}, 0x1234},
        // ld ix,0x4321 ; ld hl,ix
        InstructionCase{"ld_hl_ix", {0xDD, 0x21, 0x21, 0x43, 0xDD, 0x7C}, 0x4321},
        // ld hl,0x8000 ; ld de,0x8001 ; or a ; sbc hl,de
        InstructionCase{
            "sbc_hl_de", {0x21, 0x00, 0x80, 0x11, 0x01, 0x80, 0xB7, 0xED, 0x52}, 0xFFFF},
        // ld a,0x07 ; ioi ld (0x9000),a ; ld hl,(0x9000): an internal I/O write leaves memory alone
        InstructionCase{
            "ioi_is_not_memory", {0x3E, 0x07, 0xD3, 0x32, 0x00, 0x90, 0x2A, 0x00, 0x90}, 0xA5A5},
        // Flags. ld hl,0x0100 ; ld de,0 ; or hl,de : not zero, positive (the test of a long against 0)
        InstructionCase{"or_hl_de_flags_nonzero",
                        {0x21, 0x00, 0x01, 0x11, 0x00, 0x00, 0xEC, FLAGS},
                        0x00,
                        false},
        // ld hl,0x8000 ; ld de,0 ; or hl,de : negative, a high bit set (LV)
        InstructionCase{"or_hl_de_flags_negative",
                        {0x21, 0x00, 0x80, 0x11, 0x00, 0x00, 0xEC, FLAGS},
                        0x84,
                        false},
        // ld hl,0x00F0 ; ld de,0x000F ; and hl,de : zero
        InstructionCase{
            "and_hl_de_flags_zero", {0x21, 0xF0, 0x00, 0x11, 0x0F, 0x00, 0xDC, FLAGS}, 0x40, false},
        // ld hl,0x8000 ; ld de,1 ; or a ; sbc hl,de : 0x7FFF, signed overflow
        InstructionCase{"sbc_hl_de_flags_overflow",
                        {0x21, 0x00, 0x80, 0x11, 0x01, 0x00, 0xB7, 0xED, 0x52, FLAGS},
                        0x04},
        // ld hl,1 ; ld de,2 ; or a ; sbc hl,de : borrow, negative
        InstructionCase{"sbc_hl_de_flags_borrow",
                        {0x21, 0x01, 0x00, 0x11, 0x02, 0x00, 0xB7, 0xED, 0x52, FLAGS},
                        0x81},
        // ld a,0x7F ; add a,1 : signed overflow, negative
        InstructionCase{"add_flags_overflow", {0x3E, 0x7F, 0xC6, 0x01, FLAGS}, 0x84},
        // ld a,1 ; cp 2 : borrow, negative
        InstructionCase{"cp_flags_borrow", {0x3E, 0x01, 0xFE, 0x02, FLAGS}, 0x81},
        // scf ; ld a,0xFF ; inc a : zero, the carry kept
        InstructionCase{"inc_keeps_carry", {0x37, 0x3E, 0xFF, 0x3C, FLAGS}, 0x41},
        // ld hl,0 ; bool hl : zero
        InstructionCase{"bool_flags_zero", {0x37, 0x21, 0x00, 0x00, 0xCC, FLAGS}, 0x40},
        // ALTD: ld hl,0 ; exx ; ld hl,0 ; altd ld hl,0x1234 ; exx : the value went to HL'
        InstructionCase{"altd_ld_hl",
                        {0x21, 0x00, 0x00, 0xD9, 0x21, 0x00, 0x00, 0x76, 0x21, 0x34, 0x12, 0xD9},
                        0x1234,
                        false},
        // ld hl,0x0F0F ; ld de,0x00FF ; altd and hl,de ; exx : HL' = 0x000F, HL unchanged
        InstructionCase{"altd_and_hl_de",
                        {0x21, 0x0F, 0x0F, 0x11, 0xFF, 0x00, 0x76, 0xDC, 0xD9},
                        0x000F,
                        false},
        // ld de,0xBEEF ; exx ; ld hl,0x1111 ; exx ; altd ex de,hl (ex de,hl') : DE = 0x1111
        InstructionCase{"ex_de_hl_alternate",
                        {0x11, 0xEF, 0xBE, 0xD9, 0x21, 0x11, 0x11, 0xD9, 0x76, 0xEB, 0xEB},
                        0x1111,
                        false},
        // ld bc,0x2468 ; ld hl',bc ; exx
        InstructionCase{"ld_hl_alternate_bc", {0x01, 0x68, 0x24, 0xED, 0x69, 0xD9}, 0x2468}),

    [](const ::testing::TestParamInfo<InstructionCase>& info) {
        return std::string(info.param.name);
    });

#undef FLAGS

TEST_F(RabbitSimTest, DataSegmentMapsToItsPhysicalAddress) {
    // SEGSIZE 0xD8: data from 0x8000, stack from 0xD000; DATASEG 0x10: logical 0x8000 is 0x18000.
    SimResult r = run({{0, {0x3E, 0xD8, 0xD3, 0x32, 0x13, 0x00, 0x3E, 0x10, 0xD3, 0x32,
                            0x12, 0x00, 0x21, 0x34, 0x12, 0x22, 0x00, 0x80, 0x18, 0xFE}}},
                      18);
    ASSERT_EQ(r.end, SimEnd::ReachedStop) << r.message;
    EXPECT_EQ(r.word(0), 0xA5A5);  // physical 0x8000 untouched
    SimRequest request;
    request.imageFile = "DataSegmentMapsToItsPhysicalAddress.hex";
    request.stopAt = 18;
    request.reads = {{0x18000, 2}};
    SimResult mapped = runOnSimulator(request);
    ASSERT_EQ(mapped.end, SimEnd::ReachedStop) << mapped.message;
    EXPECT_EQ(mapped.word(0), 0x1234);
}

TEST_F(RabbitSimTest, FarCallAndReturnThroughXpc) {
    // lcall 0x56,0xE000 runs the code at physical 0x56000 + 0xE000; it stores XPC and returns.
    std::vector<uint8_t> main = {
        0x31, 0x00, 0xC0,        // ld sp,0xC000
        0xCF, 0x00, 0xE0, 0x56,  // lcall 0x56,0xE000
        0xED, 0x77,              // ld a,xpc
        0x32, 0x01, 0x80,        // ld (0x8001),a
        0x18, 0xFE,              // jr $
    };
    std::vector<uint8_t> far = {
        0xED, 0x77,        // ld a,xpc
        0x32, 0x00, 0x80,  // ld (0x8000),a
        0xED, 0x45,        // lret
    };
    for (SimEngine engine : engines()) {
        SimResult r = run({{0, main}, {0x64000, far}}, 12, 16, SimCpu::Rabbit3000A, 1000, engine);
        ASSERT_EQ(r.end, SimEnd::ReachedStop) << engineName(engine) << ": " << r.message;
        EXPECT_EQ(r.byte(0), 0x56) << engineName(engine);  // XPC inside the far function
        EXPECT_EQ(r.byte(1), 0x00) << engineName(engine);  // restored by lret
    }
}

TEST_F(RabbitSimTest, EndsOfARunThatDoesNotReachItsStop) {
    for (SimEngine engine : engines()) {
        SCOPED_TRACE(engineName(engine));
        // jr $ without a stop address: the step limit ends it, at the loop.
        SimResult loop =
            run({{0, {0x00, 0x18, 0xFE}}}, std::nullopt, 2, SimCpu::Rabbit3000A, 1000, engine);
        EXPECT_EQ(loop.end, SimEnd::StepLimit) << loop.message;
        EXPECT_EQ(loop.registers.pc, 1u);

        // An opcode the Rabbit does not have (ED 00).
        SimResult invalid =
            run({{0, {0x00, 0xED, 0x00, 0x18, 0xFE}}}, 3, 2, SimCpu::Rabbit3000A, 1000, engine);
        EXPECT_EQ(invalid.end, SimEnd::InvalidInstruction) << invalid.message;
        EXPECT_EQ(invalid.registers.pc, 1u);
    }
    // 0x76 is HALT on the Z180 and the Z80 (and the ALTD prefix on the Rabbit).
    for (SimCpu cpu : {SimCpu::Z180, SimCpu::Z80})
        for (SimEngine engine : engines()) {
            SimResult halted =
                run({{0, {0x00, 0x76, 0x00, 0x18, 0xFE}}}, 3, 2, cpu, 1000, engine);
            EXPECT_EQ(halted.end, SimEnd::Halted) << engineName(engine) << ": " << halted.message;
        }
}

TEST_F(RabbitSimTest, WallClockLimitEndsTheRun) {
    std::ofstream("forever.hex") << intelHex({{0, {0x18, 0xFE}}});
    for (SimEngine engine : engines()) {
        SimRequest request;
        request.imageFile = "forever.hex";
        request.engine = engine;
        request.stepLimit = 2'000'000'000;  // far more than one second's worth
        request.timeoutSeconds = 1;
        SimResult r = runOnSimulator(request);
        EXPECT_EQ(r.end, SimEnd::TimedOut) << engineName(engine) << ": " << r.message;
        EXPECT_NE(r.message.find("longer than 1 s"), std::string::npos) << r.message;
    }
}

TEST_F(RabbitSimTest, BadRequestsFailWithAReason) {
    std::ofstream("broken.hex") << "this is not intel hex\n";
    std::ofstream("checksum.hex") << ":020000000102FC\n:00000001FF\n";
    std::ofstream("beyond.hex") << ":020000040010EA\n:0100000000FF\n:00000001FF\n";
    for (SimEngine engine : engines()) {
        SCOPED_TRACE(engineName(engine));
        SimRequest missing;
        missing.engine = engine;
        missing.imageFile = "no-such-image.hex";
        SimResult r = runOnSimulator(missing);
        EXPECT_EQ(r.end, SimEnd::Failed);
        EXPECT_NE(r.message.find("no-such-image.hex"), std::string::npos);

        SimRequest broken;
        broken.engine = engine;
        broken.imageFile = "broken.hex";
        broken.stepLimit = 1000;
        r = runOnSimulator(broken);
        EXPECT_EQ(r.end, SimEnd::Failed);
        EXPECT_NE(r.message.find("could not load"), std::string::npos) << r.message;

        SimRequest reads;
        reads.engine = engine;
        reads.imageFile = "forever.hex";
        std::ofstream("forever.hex") << intelHex({{0, {0x18, 0xFE}}});
        reads.reads = {{0xFFFFF, 2}};
        EXPECT_EQ(runOnSimulator(reads).end, SimEnd::Failed);
    }
    // Our loader checks every record.
    for (const char* file : {"checksum.hex", "beyond.hex"}) {
        SimRequest request;
        request.imageFile = file;
        SimResult r = runOnSimulator(request);
        EXPECT_EQ(r.end, SimEnd::Failed) << file;
        EXPECT_NE(r.message.find("could not load"), std::string::npos) << r.message;
    }
    SimRequest quoted;
    quoted.engine = SimEngine::Ucsim;
    quoted.imageFile = "a\"b.hex";
    EXPECT_EQ(runOnSimulator(quoted).end, SimEnd::Failed);
}

TEST(IntelHexTest, ReaderChecksRecordsAndFollowsAddressRecords) {
    std::vector<std::pair<uint32_t, uint8_t>> stored;
    auto store = [&](uint32_t address, uint8_t value) { stored.emplace_back(address, value); };
    std::string error;
    ASSERT_TRUE(readIntelHex(intelHex({{0x10, {1, 2}}, {0x3FFFF, {3, 4}}}), store, error)) << error;
    EXPECT_EQ(stored, (std::vector<std::pair<uint32_t, uint8_t>>{
                          {0x10, 1}, {0x11, 2}, {0x3FFFF, 3}, {0x40000, 4}}));
    stored.clear();
    // An extended segment address record: base 0x1000 * 16.
    ASSERT_TRUE(readIntelHex(":020000021000EC\n:01000500AA50\n:00000001FF\n", store, error))
        << error;
    EXPECT_EQ(stored, (std::vector<std::pair<uint32_t, uint8_t>>{{0x10005, 0xAA}}));
    for (const char* bad : {":020000000102FC\n:00000001FF\n",   // checksum
                            ":0300000001025A\n:00000001FF\n",   // length
                            ":02000000010ZFB\n:00000001FF\n",   // digit
                            ":020000000102FB\n",                // no end record
                            ":00000001FF\n:020000000102FB\n",   // data after the end
                            ":01000009AA4C\n:00000001FF\n"}) {  // record type
        EXPECT_FALSE(readIntelHex(bad, store, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(RabbitSimMissingTest, NoUcsimIsAClearFailure) {
    const char* old = std::getenv("ORVANE_SIMULATOR");
    std::string saved = old ? old : "";
    ::setenv("ORVANE_SIMULATOR", "/nonexistent/sz80", 1);
    EXPECT_EQ(findSimulator(), "");
    SimRequest request;
    request.engine = SimEngine::Ucsim;
    request.imageFile = "whatever.hex";
    SimResult r = runOnSimulator(request);
    if (old)
        ::setenv("ORVANE_SIMULATOR", saved.c_str(), 1);
    else
        ::unsetenv("ORVANE_SIMULATOR");
    EXPECT_EQ(r.end, SimEnd::Failed);
    EXPECT_NE(r.message.find("sdcc-ucsim"), std::string::npos) << r.message;
}

TEST(RabbitSimUcsimTest, UcsimAltdProbe) {
    if (findSimulator().empty()) GTEST_SKIP() << simulatorMissingText();
    if (altdIsIgnored())
        GTEST_SKIP()
            << "ucsim executes the ALTD prefix as a no-op: code that uses ALTD (the compiler's "
               "-OS forms of 32-bit AND, ex de,hl') runs on our own simulator only";
    SUCCEED();
}

}  // namespace
}  // namespace test_support

namespace test_support {
namespace {

// The two engines run one program of many randomly seeded cases of the arithmetic, logical,
// rotate and bit instructions and of the Rabbit's own register instructions, and must agree on
// A, BC, DE, HL and the S, Z and C flags after each. (LV is left out: Ucsim computes it as the
// Z80's parity after logical operations. Left out too are the instructions Ucsim gets wrong.)
TEST(RabbitEngineCrossCheckTest, OwnSimulatorAgreesWithUcsim) {
    if (findSimulator().empty()) GTEST_SKIP() << simulatorMissingText();
    std::vector<std::vector<uint8_t>> instructions;
    for (int op = 0x80; op <= 0xBF; ++op) instructions.push_back({static_cast<uint8_t>(op)});
    for (int op : {0x04, 0x05, 0x0C, 0x0D, 0x14, 0x15, 0x1C, 0x1D, 0x24, 0x25, 0x2C, 0x2D, 0x3C,
                   0x3D, 0x09, 0x19, 0x29, 0x2F, 0x37, 0x3F, 0xF7, 0xCC, 0xFC, 0xF3, 0xFB, 0xEB})
        instructions.push_back({static_cast<uint8_t>(op)});
    for (int op : {0x4A, 0x5A, 0x6A, 0x42, 0x52, 0x62, 0x44})
        instructions.push_back({0xED, static_cast<uint8_t>(op)});
    for (int op = 0; op < 0x100; ++op)
        if ((op & 7) != 6 && (op < 0x30 || op > 0x37))
            instructions.push_back({0xCB, static_cast<uint8_t>(op)});
    const std::vector<uint8_t> immediates = {0xC6, 0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6, 0xFE};

    std::mt19937 random(20261221);
    std::vector<uint8_t> code;
    auto word = [&](std::initializer_list<uint8_t> op, uint16_t value) {
        code.insert(code.end(), op);
        code.push_back(static_cast<uint8_t>(value));
        code.push_back(static_cast<uint8_t>(value >> 8));
    };
    const int cases = 500;
    std::vector<std::vector<uint8_t>> chosen;
    for (int i = 0; i < cases; ++i) {
        std::vector<uint8_t> instruction;
        if (i % 10 == 9)
            instruction = {immediates[random() % immediates.size()],
                           static_cast<uint8_t>(random())};
        else
            instruction = instructions[random() % instructions.size()];
        chosen.push_back(instruction);
        uint16_t result = static_cast<uint16_t>(0x9000 + 8 * i);
        word({0x31}, 0xC000);                                            // ld sp,0xC000
        word({0x21}, static_cast<uint16_t>(random() & 0xFFC5));          // ld hl,af
        code.insert(code.end(), {0xE5, 0xF1});                           // push hl ; pop af
        word({0x01}, static_cast<uint16_t>(random()));                   // ld bc,nn
        word({0x11}, static_cast<uint16_t>(random()));                   // ld de,nn
        word({0x21}, static_cast<uint16_t>(i % 3 == 0 ? 0 : random()));  // ld hl,nn
        code.insert(code.end(), instruction.begin(), instruction.end());
        word({0x22}, static_cast<uint16_t>(result + 4));        // ld (r+4),hl
        word({0xED, 0x43}, static_cast<uint16_t>(result + 2));  // ld (r+2),bc
        word({0xED, 0x53}, static_cast<uint16_t>(result + 6));  // ld (r+6),de
        code.insert(code.end(), {0xF5, 0xE1});                  // push af ; pop hl
        word({0x22}, result);                                   // ld (r),hl
    }
    uint32_t stop = static_cast<uint32_t>(code.size());
    code.insert(code.end(), {0x18, 0xFE});
    ASSERT_LT(code.size(), 0x9000u);
    std::ofstream("crosscheck.hex") << intelHex({{0, code}});

    SimResult results[2];
    for (SimEngine engine : {SimEngine::Own, SimEngine::Ucsim}) {
        SimRequest request;
        request.imageFile = "crosscheck.hex";
        request.engine = engine;
        request.stopAt = stop;
        request.stepLimit = 100'000;
        request.reads = {{0x9000, 8 * cases}};
        SimResult r = runOnSimulator(request);
        ASSERT_EQ(r.end, SimEnd::ReachedStop) << engineName(engine) << ": " << r.message;
        results[engine == SimEngine::Own ? 0 : 1] = r;
    }
    int differences = 0;
    for (int i = 0; i < cases; ++i) {
        auto own = results[0].memory[0].begin() + 8 * i,
             ucsim = results[1].memory[0].begin() + 8 * i;
        bool same = (own[0] & 0xC1) == (ucsim[0] & 0xC1) && std::equal(own + 1, own + 8, ucsim + 1);
        if (!same && ++differences <= 10) {
            std::ostringstream text;
            for (uint8_t b : chosen[i]) text << std::hex << int(b) << ' ';
            for (int k = 0; k < 8; ++k)
                text << (k ? " " : "| own/ucsim F A C B L H E D: ") << std::hex << int(own[k])
                     << '/' << int(ucsim[k]);
            ADD_FAILURE() << "case " << i << ": " << text.str();
        }
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace test_support
