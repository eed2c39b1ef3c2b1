// The board's Z180/Z80 processor emulator against Ucsim's -t Z180 and -t Z80, instruction by
// instruction: each case loads random registers and flags (HL, IX and IY point into a data area
// of random bytes), runs one instruction and stores every register; both must store the same,
// and the data area must end the same. The flag bits 5 and 3 are left out (the Z80 leaks internal
// values into them; code never tests them), and so are the flags Ucsim gets wrong (flagMask).
// Short programs check what a single instruction cannot show: block instructions with their
// repeats, jumps, calls and returns by condition, the stack and the register exchanges. A Z180
// must refuse the Z80's undocumented forms.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/rabbit_sim.h"

namespace {

using namespace test_support;
using Code = std::vector<uint8_t>;

constexpr uint16_t kResults = 0xA000;
constexpr uint16_t kData = 0xE000;  // 512 random bytes that the memory operands reach
constexpr size_t kChunk = 800;
constexpr int kSnapshot = 12;  // F A, BC, HL, DE, IX, IY

Code u8s(std::initializer_list<int> bytes) {
    Code code;
    for (int b : bytes) code.push_back(static_cast<uint8_t>(b));
    return code;
}

std::vector<Code> instructionSet(SimCpu cpu, std::mt19937& random) {
    std::vector<Code> set;
    auto d = [&] { return static_cast<int>(random() % 0x60); };  // (IX+d) stays in the data area
    for (int op = 0x80; op <= 0xBF; ++op) set.push_back(u8s({op}));
    for (int op = 0x40; op <= 0x7F; ++op)
        if (op != 0x76) set.push_back(u8s({op}));
    for (int op : {0x03, 0x0B, 0x13, 0x1B, 0x23, 0x2B, 0x04, 0x05, 0x0C, 0x0D, 0x14, 0x15, 0x1C,
                   0x1D, 0x24, 0x25, 0x2C, 0x2D, 0x34, 0x35, 0x3C, 0x3D, 0x09, 0x19, 0x29, 0x07,
                   0x0F, 0x17, 0x1F, 0x27, 0x2F, 0x37, 0x3F, 0xEB, 0x12, 0x0A, 0x1A})
        set.push_back(u8s({op}));
    for (int op = 0; op < 0x100; ++op)
        if (cpu == SimCpu::Z80 || op < 0x30 || op > 0x37) set.push_back(u8s({0xCB, op}));
    for (int op : {0x44, 0x4A, 0x5A, 0x6A, 0x42, 0x52, 0x62, 0x67, 0x6F, 0xA0, 0xA8, 0xA1})
        set.push_back(u8s({0xED, op}));
    for (int prefix : {0xDD, 0xFD}) {
        for (int op : {0x09, 0x19, 0x29, 0x23, 0x2B}) set.push_back(u8s({prefix, op}));
        for (int op : {0x34, 0x35, 0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE})
            set.push_back(u8s({prefix, op, d()}));
        for (int r = 0; r < 8; ++r) {
            if (r == 6) continue;
            set.push_back(u8s({prefix, 0x46 + 8 * r, d()}));
            set.push_back(u8s({prefix, 0x70 + r, d()}));
        }
        set.push_back(u8s({prefix, 0x36, d(), static_cast<int>(random() & 0xFF)}));
        for (int op = 0x06; op < 0x100; op += 8)
            if (cpu == SimCpu::Z80 || op != 0x36) set.push_back(u8s({prefix, 0xCB, d(), op}));
        if (cpu == SimCpu::Z80)
            for (int op : {0x24, 0x25, 0x2C, 0x2D, 0x44, 0x4D, 0x54, 0x5D, 0x60, 0x62, 0x67,
                           0x6C, 0x7C, 0x7D, 0x84, 0x8D, 0x94, 0x9D, 0xA4, 0xAD, 0xB4, 0xBD})
                set.push_back(u8s({prefix, op}));
    }
    if (cpu == SimCpu::Z180) {
        for (int op : {0x4C, 0x5C, 0x6C}) set.push_back(u8s({0xED, op}));
        for (int r = 0; r < 8; ++r) set.push_back(u8s({0xED, 0x04 + 8 * r}));
        set.push_back(u8s({0xED, 0x64, static_cast<int>(random() & 0xFF)}));
    }
    for (int op :
         {0x3E, 0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0xC6, 0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6, 0xFE})
        for (int k = 0; k < 6; ++k) set.push_back(u8s({op, static_cast<int>(random() & 0xFF)}));
    return set;
}

struct BothRuns {
    SimResult own, ucsim;
};

BothRuns runBoth(SimCpu cpu, const std::vector<ImageBlock>& image, uint32_t stop,
                 const std::vector<MemoryRange>& reads, const char* file) {
    std::ofstream(file) << intelHex(image);
    BothRuns run;
    for (SimEngine engine : {SimEngine::Own, SimEngine::Ucsim}) {
        SimRequest request;
        request.imageFile = file;
        request.cpu = cpu;
        request.engine = engine;
        request.stopAt = stop;
        request.stepLimit = 400'000;
        request.reads = reads;
        (engine == SimEngine::Own ? run.own : run.ucsim) = runOnSimulator(request);
    }
    return run;
}

std::string hexBytes(const Code& code) {
    std::ostringstream text;
    for (uint8_t b : code) text << std::hex << int(b) << ' ';
    return text.str();
}

// The flags compared after an instruction. Ucsim 0.6.4 computes some Z80 flags wrongly, so these
// are left out (the unit tests of the processor check them against the Z80's definition): H
// everywhere (it follows the 8080's rule: AND clears it, DEC sets it when no borrow happens), P/V
// after the CB rotates and shifts (it gives odd parity), and S, Z and P/V after RLA and RRA
// (it sets them as for RL A and RR A, where the processor keeps them), S, Z and P/V after RRD and
// RLD (and N, which it sets), and C after CPI. CPD and CPDR are not compared at all: Ucsim steps HL up there.
int flagMask(const Code& code) {
    if (code[0] == 0x17 || code[0] == 0x1F) return 0x03;
    if (code[0] == 0xED && (code[1] == 0x67 || code[1] == 0x6F)) return 0x01;
    if (code[0] == 0xED && code[1] == 0xA1) return 0xC6;  // CPI clears C
    uint8_t cb = code[0] == 0xCB ? code[1] : code.size() == 4 && code[1] == 0xCB ? code[3] : 0xFF;
    if (cb < 0x40) return 0xC3;
    if (cb < 0x80) return 0x43;  // BIT: the Z80's manual leaves S and P/V unknown
    return 0xC7;
}

class Z180CrossCheck : public ::testing::TestWithParam<SimCpu> {};

TEST_P(Z180CrossCheck, EveryInstructionComputesWhatUcsimComputes) {
    if (findSimulator().empty()) GTEST_SKIP() << simulatorMissingText();
    std::mt19937 random(GetParam() == SimCpu::Z180 ? 180 : 80);
    const std::vector<Code> all = instructionSet(GetParam(), random);
    int differences = 0;
    // In runs of kChunk cases, so that each run's code fits below its results.
    for (size_t first = 0; first < all.size(); first += kChunk) {
        std::vector<Code> chosen(all.begin() + first,
                                 all.begin() + std::min(all.size(), first + kChunk));
        Code code;
        auto word = [&](std::initializer_list<int> op, uint32_t value) {
            for (int b : op) code.push_back(static_cast<uint8_t>(b));
            code.push_back(static_cast<uint8_t>(value));
            code.push_back(static_cast<uint8_t>(value >> 8));
        };
        for (size_t i = 0; i < chosen.size(); ++i) {
            uint32_t result = kResults + kSnapshot * static_cast<uint32_t>(i);
            word({0x31}, 0xFF00);  // Ucsim takes a stack below F000h for an overflow
            word({0x21}, random() & 0xFFFF);
            code.insert(code.end(), {0xE5, 0xF1});  // push hl ; pop af
            word({0x01}, random() & 0xFFFF);
            word({0x11}, kData + 0x100 + random() % 0x80);  // LDI and LD (DE),A write there
            word({0x21}, i % 7 == 0 ? 0 : kData + random() % 0x100);
            word({0xDD, 0x21}, kData + 0x80 + random() % 0x20);
            word({0xFD, 0x21}, kData + 0x100 + random() % 0x20);
            code.insert(code.end(), chosen[i].begin(), chosen[i].end());
            word({0x22}, result + 4);
            word({0xED, 0x43}, result + 2);
            word({0xED, 0x53}, result + 6);
            word({0xDD, 0x22}, result + 8);
            word({0xFD, 0x22}, result + 10);
            code.insert(code.end(), {0xF5, 0xE1});
            word({0x22}, result);
        }
        auto stop = static_cast<uint32_t>(code.size());
        code.insert(code.end(), {0x18, 0xFE});
        ASSERT_LT(code.size(), static_cast<size_t>(kResults));
        Code data(0x200);
        for (uint8_t& b : data) b = static_cast<uint8_t>(random());
        BothRuns run =
            runBoth(GetParam(), {{0, code}, {kData, data}}, stop,
                    {{kResults, static_cast<uint32_t>(kSnapshot * chosen.size())}, {kData, 0x200}},
                    "z180cross.hex");
        ASSERT_EQ(run.own.end, SimEnd::ReachedStop) << run.own.message;
        ASSERT_EQ(run.ucsim.end, SimEnd::ReachedStop) << run.ucsim.message;
        for (size_t i = 0; i < chosen.size(); ++i) {
            auto own = run.own.memory[0].begin() + kSnapshot * i,
                 ucsim = run.ucsim.memory[0].begin() + kSnapshot * i;
            int mask = flagMask(chosen[i]);
            bool same = (own[0] & mask) == (ucsim[0] & mask) &&
                        std::equal(own + 1, own + kSnapshot, ucsim + 1);
            if (!same && ++differences <= 12) {
                std::ostringstream text;
                text << hexBytes(chosen[i]);
                for (int k = 0; k < kSnapshot; ++k)
                    text << (k ? " " : "| own/ucsim F A C B L H E D IX IY: ") << std::hex
                         << int(own[k]) << '/' << int(ucsim[k]);
                ADD_FAILURE() << text.str();
            }
        }
        EXPECT_EQ(run.own.memory[1], run.ucsim.memory[1]) << "the data area differs";
    }
    EXPECT_EQ(differences, 0);
}

struct Program {
    const char* name;
    Code code;  // after the common start
};

// ld sp,0FF00h; flags all clear; a=5Ah, bc=0005h, de=8100h, hl=8000h, ix=1234h, iy=5678h. The
// programs begin at 19h; an RST 38h finds a RET.
const Code kStart =
    u8s({0x31, 0x00, 0xFF, 0x21, 0x00, 0x5A, 0xE5, 0xF1, 0x01, 0x05, 0x00, 0x11, 0x00,
         0x81, 0x21, 0x00, 0x80, 0xDD, 0x21, 0x34, 0x12, 0xFD, 0x21, 0x78, 0x56});

const Program kPrograms[] = {
    {"ldir", u8s({0xED, 0xB0})},
    {"lddr", u8s({0xED, 0xB8})},
    {"cpir finds", u8s({0x3E, 0x2C, 0xED, 0xB1})},
    {"cpir runs out", u8s({0x3E, 0x01, 0xED, 0xB1})},
    {"djnz loop", u8s({0x3C, 0x10, 0xFD})},
    {"jr nz taken and not", u8s({0xB7, 0x20, 0x01, 0x3C, 0xAF, 0x20, 0x01, 0x3C})},
    {"jp p, jp m, jp pe, jp po", u8s({0xB7, 0xF2, 0x1E, 0x00, 0x3C, 0xFA, 0x22, 0x00, 0x3C, 0xEA,
                                      0x26, 0x00, 0x3C, 0xE2, 0x2A, 0x00, 0x3C, 0x3C})},
    {"call nc and ret", u8s({0xD4, 0x1E, 0x00, 0x18, 0x02, 0x3C, 0xC9})},
    {"ret z taken", u8s({0xCD, 0x1E, 0x00, 0x18, 0x04, 0xAF, 0xC8, 0x3C, 0xC9})},
    {"ret pe not taken", u8s({0xCD, 0x1E, 0x00, 0x18, 0x05, 0x3E, 0x01, 0xB7, 0xE8, 0xC9})},
    {"call po taken", u8s({0x3E, 0x01, 0xB7, 0xE4, 0x21, 0x00, 0x18, 0x02, 0x0C, 0xC9})},
    {"push pop af ix iy", u8s({0xF5, 0xDD, 0xE5, 0xFD, 0xE5, 0xC1, 0xD1, 0xE1, 0xDD, 0xE1})},
    {"ex (sp),hl and ex (sp),ix", u8s({0xC5, 0xE3, 0xDD, 0xE3, 0xE1})},
    {"exx and ex af", u8s({0xD9, 0x01, 0x34, 0x12, 0x08, 0x3E, 0x77, 0xD9, 0x08})},
    {"rst 38h and back", u8s({0xFF, 0x3C})},
    {"ld (nn),sp and ld sp,hl", u8s({0xED, 0x73, 0x00, 0x82, 0xF9, 0xED, 0x7B, 0x00, 0x82})},
    {"jp (hl)", u8s({0x21, 0x1E, 0x00, 0xE9, 0x3C, 0x3C})},
    {"rld and rrd", u8s({0xED, 0x6F, 0x23, 0xED, 0x67})},
};

// Ucsim's Z180 lacks MLT SP, TSTIO, OTIM and its kin, and SLP, and its I/O keeps nothing; the
// unit tests check those.
const Program kZ180Programs[] = {
    {"mlt", u8s({0x01, 0x05, 0x07, 0x11, 0xFF, 0xFF, 0x21, 0x10, 0x0E, 0xED, 0x4C, 0xED, 0x5C, 0xED,
                 0x6C})},
};

BothRuns runProgram(SimCpu cpu, const Code& body) {
    Code code = kStart;
    code.insert(code.end(), body.begin(), body.end());
    auto stop = static_cast<uint32_t>(code.size());
    code.insert(code.end(), {0x18, 0xFE});
    Code data(0x20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x10 + 7 * i);
    return runBoth(cpu, {{0, code}, {0x38, {0xC9}}, {0x7FF0, data}, {0x80F0, data}, {0x8000, data}},
                   stop,
                   {{0x7FF0, 0x20}, {0x80F0, 0x20}, {0x8000, 0x20}, {0x8200, 2}, {0xFEF0, 0x10}},
                   "z180programs.hex");
}

void expectSame(const BothRuns& run) {
    ASSERT_EQ(run.own.end, SimEnd::ReachedStop) << run.own.message;
    ASSERT_EQ(run.ucsim.end, SimEnd::ReachedStop) << run.ucsim.message;
    const SimRegisters &a = run.own.registers, &b = run.ucsim.registers;
    EXPECT_EQ(a.a, b.a);
    EXPECT_EQ(a.f & 0xC7, b.f & 0xC7);
    EXPECT_EQ(a.bc, b.bc);
    EXPECT_EQ(a.de, b.de);
    EXPECT_EQ(a.hl, b.hl);
    EXPECT_EQ(a.ix, b.ix);
    EXPECT_EQ(a.iy, b.iy);
    EXPECT_EQ(a.sp, b.sp);
    EXPECT_EQ(run.own.memory, run.ucsim.memory);
}

TEST_P(Z180CrossCheck, ProgramsEndAsOnUcsim) {
    if (findSimulator().empty()) GTEST_SKIP() << simulatorMissingText();
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        expectSame(runProgram(GetParam(), program.code));
    }
    if (GetParam() != SimCpu::Z180) return;
    for (const Program& program : kZ180Programs) {
        SCOPED_TRACE(program.name);
        expectSame(runProgram(GetParam(), program.code));
    }
}

// The Z180 traps on the Z80's undocumented forms (Ucsim's Z180 takes most of them as a Z80 does,
// so only our own processor is asked).
TEST(Z180Refusals, AZ180RefusesTheZ80sUndocumentedForms) {
    const Code undocumented[] = {u8s({0xDD, 0x24}),
                                 u8s({0xFD, 0x6C}),
                                 u8s({0xCB, 0x30}),
                                 u8s({0xDD, 0xCB, 0x01, 0x00}),
                                 u8s({0xDD, 0xCB, 0x01, 0x36}),
                                 u8s({0xED, 0x54}),
                                 u8s({0xED, 0x70})};
    for (const Code& code : undocumented) {
        SCOPED_TRACE(hexBytes(code));
        for (SimCpu cpu : {SimCpu::Z180, SimCpu::Z80}) {
            Code program = kStart;
            program.insert(program.end(), code.begin(), code.end());
            auto stop = static_cast<uint32_t>(program.size());
            program.insert(program.end(), {0x18, 0xFE});
            std::ofstream("refusals.hex") << intelHex({{0, program}});
            SimRequest request;
            request.imageFile = "refusals.hex";
            request.cpu = cpu;
            request.stopAt = stop;
            request.stepLimit = 100;
            SimResult own = runOnSimulator(request);
            if (cpu == SimCpu::Z180) {
                EXPECT_EQ(own.end, SimEnd::InvalidInstruction) << own.message;
                EXPECT_EQ(own.registers.pc, kStart.size());
            } else {
                EXPECT_EQ(own.end, SimEnd::ReachedStop) << own.message;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, Z180CrossCheck, ::testing::Values(SimCpu::Z180, SimCpu::Z80),
                         [](const auto& info) {
                             return info.param == SimCpu::Z180 ? "Z180" : "Z80";
                         });

}  // namespace
