// The board's processor emulator against Ucsim's Rabbit 2000 (-t R2K) and Rabbit 3000A (-t R3KA),
// instruction by instruction: each case loads random registers and flags, runs one instruction
// and stores every register; both must store the same (LV left out, as Ucsim computes the Z80's
// parity there, and the instructions Ucsim is known to get wrong left out too: besides those of
// tests/support/rabbit_sim.h, RLA and RRA, after which it sets S, Z and parity as for RL A and
// RR A, where the processor changes only the carry).
// The Rabbit 3000A's own instructions run as short programs on both, which must end with the same
// registers and memory; a Rabbit 2000 must refuse them. Not checked there: SYSCALL (Ucsim lacks
// it) and UMA and UMS (not emulated).
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/rabbit_sim.h"

namespace {

using namespace test_support;

std::vector<std::vector<uint8_t>> instructionSet() {
    std::vector<std::vector<uint8_t>> set;
    auto one = [&](std::initializer_list<uint8_t> bytes) { set.push_back(bytes); };
    for (int op = 0x80; op <= 0xBF; ++op)
        if ((op & 7) != 6) one({static_cast<uint8_t>(op)});  // the ALU on registers
    for (int op = 0x40; op <= 0x7F; ++op)
        if ((op & 7) != 6 && ((op >> 3) & 7) != 6) one({static_cast<uint8_t>(op)});  // LD r,r'
    for (int op : {0x03, 0x0B, 0x13, 0x1B, 0x23, 0x2B, 0x04, 0x05, 0x0C, 0x0D, 0x14, 0x15,
                   0x1C, 0x1D, 0x24, 0x25, 0x2C, 0x2D, 0x3C, 0x3D, 0x09, 0x19, 0x29, 0x07,
                   0x0F, 0x2F, 0x37, 0x3F, 0xF7, 0xCC, 0xFC, 0xF3, 0xFB, 0xEB})
        one({static_cast<uint8_t>(op)});
    for (int op : {0x4A, 0x5A, 0x6A, 0x42, 0x52, 0x62, 0x44}) one({0xED, static_cast<uint8_t>(op)});
    for (int op = 0; op < 0x100; ++op)
        if ((op & 7) != 6 && (op < 0x30 || op > 0x37)) one({0xCB, static_cast<uint8_t>(op)});
    return set;
}

class CpuCrossCheck : public ::testing::TestWithParam<SimCpu> {};

TEST_P(CpuCrossCheck, EveryInstructionComputesWhatUcsimComputes) {
    if (findSimulator().empty()) GTEST_SKIP() << simulatorMissingText();
    const auto set = instructionSet();
    const std::vector<uint8_t> immediates = {0x3E, 0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0xC6,
                                             0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6, 0xFE};
    std::mt19937 random(GetParam() == SimCpu::Rabbit2000 ? 2000 : 3000);
    std::vector<uint8_t> code;
    auto word = [&](std::initializer_list<uint8_t> op, uint16_t value) {
        code.insert(code.end(), op);
        code.push_back(static_cast<uint8_t>(value));
        code.push_back(static_cast<uint8_t>(value >> 8));
    };
    // Every instruction of the set once, then immediates with random operands.
    std::vector<std::vector<uint8_t>> chosen = set;
    for (int i = 0; i < 100; ++i)
        chosen.push_back(
            {immediates[random() % immediates.size()], static_cast<uint8_t>(random())});
    for (size_t i = 0; i < chosen.size(); ++i) {
        auto result = static_cast<uint16_t>(0x9000 + 8 * i);
        word({0x31}, 0xC000);
        word({0x21}, static_cast<uint16_t>(random() & 0xFFC5));
        code.insert(code.end(), {0xE5, 0xF1});  // push hl ; pop af
        word({0x01}, static_cast<uint16_t>(random()));
        word({0x11}, static_cast<uint16_t>(random()));
        word({0x21}, static_cast<uint16_t>(i % 4 == 0 ? 0 : random()));
        code.insert(code.end(), chosen[i].begin(), chosen[i].end());
        word({0x22}, static_cast<uint16_t>(result + 4));
        word({0xED, 0x43}, static_cast<uint16_t>(result + 2));
        word({0xED, 0x53}, static_cast<uint16_t>(result + 6));
        code.insert(code.end(), {0xF5, 0xE1});
        word({0x22}, result);
    }
    auto stop = static_cast<uint32_t>(code.size());
    code.insert(code.end(), {0x18, 0xFE});
    ASSERT_LT(code.size(), 0x9000u);
    ASSERT_LT(0x9000 + 8 * chosen.size(), 0xC000u - 0x100);
    std::ofstream("cross.hex") << intelHex({{0, code}});

    SimResult results[2];
    for (SimEngine engine : {SimEngine::Own, SimEngine::Ucsim}) {
        SimRequest request;
        request.imageFile = "cross.hex";
        request.cpu = GetParam();
        request.engine = engine;
        request.stopAt = stop;
        request.stepLimit = 200'000;
        request.reads = {{0x9000, static_cast<uint32_t>(8 * chosen.size())}};
        SimResult r = runOnSimulator(request);
        ASSERT_EQ(r.end, SimEnd::ReachedStop) << r.message;
        results[engine == SimEngine::Own ? 0 : 1] = r;
    }
    int differences = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        auto own = results[0].memory[0].begin() + 8 * i,
             ucsim = results[1].memory[0].begin() + 8 * i;
        bool same = (own[0] & 0xC1) == (ucsim[0] & 0xC1) && std::equal(own + 1, own + 8, ucsim + 1);
        if (!same && ++differences <= 10) {
            std::ostringstream text;
            for (uint8_t b : chosen[i]) text << std::hex << int(b) << ' ';
            for (int k = 0; k < 8; ++k)
                text << (k ? " " : "| own/ucsim F A C B L H E D: ") << std::hex << int(own[k])
                     << '/' << int(ucsim[k]);
            ADD_FAILURE() << text.str();
        }
    }
    EXPECT_EQ(differences, 0);
}

struct Program {
    const char* name;
    std::vector<uint8_t> code;  // after the common start
};

// ld sp,0C000h; the flags S, Z, LV and C set; bc=5, hl=8000h, de=8100h.
const std::vector<uint8_t> kStart = {0x31, 0x00, 0xC0, 0x21, 0xC5, 0x00, 0xE5, 0xF1, 0x01,
                                     0x05, 0x00, 0x21, 0x00, 0x80, 0x11, 0x00, 0x81};

const Program kRabbit3000APrograms[] = {
    {"ldisr", {0xED, 0x90}},
    {"lddsr", {0xED, 0x98}},
    {"lsir", {0xED, 0xF0}},
    {"lsdr", {0xED, 0xF8}},
    {"lsidr", {0xED, 0xD0}},
    {"lsddr", {0xED, 0xD8}},
    {"setusr; push su", {0xED, 0x6F, 0xED, 0x66, 0xF1}},
    {"setusr twice; sures; push su", {0xED, 0x6F, 0xED, 0x6F, 0xED, 0x7D, 0xED, 0x66, 0xF1}},
    {"pop su; push su", {0x21, 0x5A, 0x9D, 0xE5, 0xED, 0x6E, 0xED, 0x66, 0xE1}},
    {"rdmode in system mode", {0xED, 0x7F}},
    {"rdmode in user mode", {0xED, 0x6F, 0xB7, 0xED, 0x7F}},
    {"idet in system mode", {0x5B}},
    {"idet in user mode", {0xED, 0x6F, 0x5B}},
};

SimResult runProgram(SimEngine engine, SimCpu cpu, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> code = kStart;
    code.insert(code.end(), body.begin(), body.end());
    auto stop = static_cast<uint32_t>(code.size());
    code.insert(code.end(), {0x18, 0xFE});
    std::vector<uint8_t> data(0x20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x10 + 7 * i);
    std::ofstream("cross3000a.hex") << intelHex({{0, code}, {0x7FF0, data}, {0x80F0, data}});
    SimRequest request;
    request.imageFile = "cross3000a.hex";
    request.cpu = cpu;
    request.engine = engine;
    request.stopAt = stop;
    request.stepLimit = 1000;
    request.reads = {{0x7FF0, 0x20}, {0x80F0, 0x20}, {0xBFF0, 0x10}};
    return runOnSimulator(request);
}

TEST(CpuCrossCheck3000A, TheRabbit3000AInstructionsComputeWhatUcsimComputes) {
    if (findSimulator().empty()) GTEST_SKIP() << simulatorMissingText();
    for (const Program& program : kRabbit3000APrograms) {
        SCOPED_TRACE(program.name);
        SimResult own = runProgram(SimEngine::Own, SimCpu::Rabbit3000A, program.code);
        SimResult ucsim = runProgram(SimEngine::Ucsim, SimCpu::Rabbit3000A, program.code);
        ASSERT_EQ(own.end, SimEnd::ReachedStop) << own.message;
        ASSERT_EQ(ucsim.end, SimEnd::ReachedStop) << ucsim.message;
        const SimRegisters &a = own.registers, &b = ucsim.registers;
        EXPECT_EQ(a.a, b.a);
        EXPECT_EQ(a.f & 0xC1, b.f & 0xC1);
        EXPECT_EQ(a.bc, b.bc);
        EXPECT_EQ(a.de, b.de);
        EXPECT_EQ(a.hl, b.hl);
        EXPECT_EQ(a.sp, b.sp);
        EXPECT_EQ(own.memory, ucsim.memory);
    }
}

TEST(CpuCrossCheck3000A, ARabbit2000RefusesThem) {
    if (findSimulator().empty()) GTEST_SKIP() << simulatorMissingText();
    for (const Program& program : kRabbit3000APrograms) {
        if (program.code[0] != 0xED) continue;  // IDET is LD E,E on a Rabbit 2000
        SCOPED_TRACE(program.name);
        for (SimEngine engine : {SimEngine::Own, SimEngine::Ucsim})
            EXPECT_EQ(runProgram(engine, SimCpu::Rabbit2000, program.code).end,
                      SimEnd::InvalidInstruction);
    }
}

INSTANTIATE_TEST_SUITE_P(Rabbits, CpuCrossCheck,
                         ::testing::Values(SimCpu::Rabbit2000, SimCpu::Rabbit3000A),
                         [](const auto& info) {
                             return info.param == SimCpu::Rabbit2000 ? "R2K" : "R3KA";
                         });

}  // namespace
