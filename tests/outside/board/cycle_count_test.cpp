// The simulated processors count the clock cycles of what they run: a program's count is the sum
// of its instructions' counts in the reference tables, taken and untaken branches and the
// repeats of block moves included.
#include <gtest/gtest.h>

#include "outside/board/rabbit_cpu.h"
#include "outside/board/z180_cpu.h"
#include "tests/support/reference_tables.h"

namespace {

// What one program runs: each form with the times its condition held, the times it failed and
// the iterations of a block form.
struct Run {
    const char* rabbitForm;
    const char* z80Form;
    unsigned taken, notTaken = 0, iterations = 0;
};

// ld sp,8000h / ld b,3 / nop / djnz nop / ld hl,9000h / ld de,9100h / ld bc,4 / ldir / xor a /
// jr nz,$+2 / jr z,$+2 (taken, to the next instruction) / call f / stop: jp stop /
// f: ret nz / ret z. It ends on `stop`.
const std::vector<uint8_t> kProgram = {
    0x31, 0x00, 0x80, 0x06, 0x03, 0x00, 0x10, 0xFD, 0x21, 0x00, 0x90, 0x11, 0x00, 0x91,
    0x01, 0x04, 0x00, 0xED, 0xB0, 0xAF, 0x20, 0x00, 0x28, 0x00, 0xCD, 0x1E, 0x00, 0xC3,
    0x1B, 0x00, 0xC0, 0xC8};
constexpr uint16_t kStop = 0x001B;

const Run kRuns[] = {
    {"LD|sp|nn", "LD|rr|nn", 1},
    {"LD|r|n", "LD|r|n", 1},
    {"NOP||", "NOP||", 3},
    {"DJNZ|e|", "DJNZ|e|", 2, 1},
    {"LD|rr|nn", "LD|rr|nn", 3},
    {"LDIR||", "LDIR||", 1, 0, 4},
    {"XOR|a?|r", "XOR|a?|r", 1},
    {"JR|jc|e", "JR|jc|e", 1, 1},
    {"CALL|nn|", "CALL|nn|", 1},
    {"RET|cc|", "RET|zcc|", 1, 1},
};

// The count the tables give the program: the manual's (a lead where it has none) on the
// Rabbit, the consensus on the Z80 and the Z180.
uint64_t expected(const char* table, bool rabbit) {
    std::string path = test_support::referenceTable(table, "cycles");
    EXPECT_FALSE(path.empty()) << table;
    test_support::CycleTable t = test_support::readCycleTable(path);
    uint64_t sum = 0;
    for (const Run& r : kRuns) {
        const std::string key = rabbit ? r.rabbitForm : r.z80Form;
        bool conditional = r.notTaken > 0 || key == "DJNZ|e|";
        test_support::TableCycles c =
            test_support::tableCycles(t.at(key), rabbit ? "manual" : "consensus", conditional);
        if (rabbit && !c.count) c = test_support::tableCycles(t.at(key), "ticks", conditional);
        EXPECT_NE(c.count, 0u) << table << " " << key;
        sum += uint64_t(r.taken) * c.count + uint64_t(r.notTaken) * c.notTaken;
        if (r.iterations > 1) sum += uint64_t(r.iterations - 1) * c.perIteration;
    }
    return sum;
}

template <class Cpu>
void runProgram(Cpu& cpu) {
    std::copy(kProgram.begin(), kProgram.end(), cpu.memory().begin());
    for (int steps = 0; cpu.pc != kStop && steps < 100; ++steps) ASSERT_TRUE(cpu.step());
    ASSERT_EQ(cpu.pc, kStop);
}

TEST(CycleCount, RabbitProgramsCostTheirInstructionsTableCounts) {
    for (auto model : {board::RabbitCpu::Model::Rabbit2000, board::RabbitCpu::Model::Rabbit3000A,
                       board::RabbitCpu::Model::Rabbit4000}) {
        board::RabbitCpu cpu;
        cpu.model = model;
        cpu.reset(0);
        runProgram(cpu);
        EXPECT_EQ(cpu.cycles, expected("rabbit2000.tsv", true)) << int(model);
        cpu.resetRegisters();
        EXPECT_EQ(cpu.cycles, 0u) << "a reset starts the count afresh";
    }
}

TEST(CycleCount, Z80AndZ180ProgramsCostTheirOwnTableCounts) {
    for (auto [model, table] : {std::pair{board::Z180Cpu::Model::Z80, "z80.tsv"},
                                std::pair{board::Z180Cpu::Model::Z180, "z180.tsv"}}) {
        board::Z180Cpu cpu(model);
        cpu.reset(0);
        runProgram(cpu);
        EXPECT_EQ(cpu.cycles, expected(table, false)) << table;
    }
}

// A block search that finds its byte early stops counting there; a form the table has no count
// for adds nothing (the Z80's undocumented index-half loads).
TEST(CycleCount, Z80BlockSearchCountsTheIterationsItRan) {
    board::Z180Cpu cpu(board::Z180Cpu::Model::Z80);
    cpu.reset(0);
    // ld hl,9000h / ld bc,10 / ld a,0 (memory is 0: found at once, then 1 more) / cpir / ld ixh,a
    const std::vector<uint8_t> code = {0x21, 0x00, 0x90, 0x01, 0x0A, 0x00, 0x3E, 0x00,
                                       0xED, 0xB1, 0xDD, 0x67};
    std::copy(code.begin(), code.end(), cpu.memory().begin());
    cpu.memory()[0x9000] = 0xFF;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(cpu.step());
    test_support::CycleTable t =
        test_support::readCycleTable(test_support::referenceTable("z80.tsv", "cycles"));
    auto count = [&](const char* key) { return test_support::tableCycles(t.at(key), "consensus", false); };
    uint64_t want = 2 * count("LD|rr|nn").count + count("LD|r|n").count + count("CPIR||").count +
                    count("CPIR||").perIteration;
    EXPECT_EQ(cpu.cycles, want);
    EXPECT_EQ(cpu.bc(), 8u);
}

}  // namespace
