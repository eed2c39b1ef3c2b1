// Our Rabbit simulator against the processor's instruction encoding tables (independent reference
// data in tests/fixtures/reference): every encoding of the Rabbit 2000A decodes and executes as
// whole instructions, and so does every one of the Rabbit 3000A but for its multiply-accumulate.
#include "tests/support/reference_tables.h"
#include "outside/board/rabbit_cpu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace test_support {
using board::RabbitCpu;
namespace {

using Row = ReferenceRow;

// Runs the row's bytes from 0x4000 with the pointer registers aimed at scratch memory. The bytes
// are one instruction or, for the tables' own multi-instruction conveniences, several: either way
// each step must be a known instruction, and the run must end exactly at the row's end (or leave
// by a jump).
std::string executeRow(RabbitCpu& cpu, const Row& row) {
    cpu.resetRegisters();
    cpu.sp = 0xC000;
    cpu.ix = cpu.iy = 0xA000;
    cpu.main.b = cpu.main.d = cpu.main.h = 0xA0;
    const uint16_t start = 0x4000;
    const uint16_t end = static_cast<uint16_t>(start + row.bytes.size());
    std::fill(cpu.memory().begin() + start, cpu.memory().begin() + start + 32, 0);
    std::copy(row.bytes.begin(), row.bytes.end(), cpu.memory().begin() + start);
    cpu.pc = start;
    for (int steps = 0; steps < 20 && cpu.pc >= start && cpu.pc < end; ++steps)
        if (!cpu.step()) return "not an instruction at offset " + std::to_string(cpu.pc - start);
    if (cpu.pc > start && cpu.pc < end)
        return "ends inside the bytes, at offset " + std::to_string(cpu.pc - start);
    return "";
}

void checkTable(const std::string& name, const std::set<std::string>& notImplemented) {
    std::string file = referenceTable(name);
    ORVANE_REQUIRE_REFERENCE(file, name);
    std::vector<Row> rows = readReferenceRows(file);
    ASSERT_GT(rows.size(), 1000u) << file;
    int failures = 0;
    RabbitCpu cpu;
    for (const Row& row : rows) {
        std::istringstream words(row.text);
        std::string mnemonic;
        words >> mnemonic;
        if (mnemonic == "ioi" || mnemonic == "ioe" || mnemonic == "altd") words >> mnemonic;
        if (notImplemented.count(mnemonic) || notImplemented.count(row.text)) continue;
        std::string problem = executeRow(cpu, row);
        if (!problem.empty() && ++failures <= 20)
            ADD_FAILURE() << name << ": \"" << row.text << "\": " << problem;
    }
    EXPECT_EQ(failures, 0);
}

TEST(RabbitCpuEncodingTest, EveryRabbit2000AEncodingExecutes) { checkTable("r2ka.tsv", {}); }

TEST(RabbitCpuEncodingTest, EveryRabbit3000AEncodingExecutesButItsMultiplyAccumulate) {
    // The 3000A's multiply-accumulate: the generated code and the run-time routines do not use it.
    checkTable("r3k.tsv", {"uma", "ums"});
}

// The I/O prefix of the 3000A's block copies applies to one side only: the source of LS*, the
// destination of LD*SR.
TEST(RabbitCpuTest, Rabbit3000ABlockCopiesTakeThePrefixOnTheirIoSide) {
    struct Case {
        const char* name;
        uint8_t op;
        bool fromIo;
        uint16_t hlAfter, deAfter;
    } cases[] = {
        {"ioi ldisr", 0x90, false, 0x8003, 0x0040},
        {"ioi lddsr", 0x98, false, 0x7FFD, 0x0040},
        {"ioi lsidr", 0xD0, true, 0x0040, 0x8003},
        {"ioi lsddr", 0xD8, true, 0x0040, 0x7FFD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RabbitCpu cpu;
        cpu.reset(0);
        const uint8_t code[] = {0xD3, 0xED, c.op};
        std::copy(std::begin(code), std::end(code), cpu.memory().begin() + 0x100);
        for (int i = -2; i <= 2; ++i) cpu.memory()[0x8000 + i] = static_cast<uint8_t>(0x50 + i);
        cpu.internalIo[0x40] = 0x99;
        cpu.main.b = 0, cpu.main.c = 3;
        uint16_t memory = 0x8000, port = 0x40;
        uint16_t hl = c.fromIo ? port : memory, de = c.fromIo ? memory : port;
        cpu.main.h = static_cast<uint8_t>(hl >> 8), cpu.main.l = static_cast<uint8_t>(hl);
        cpu.main.d = static_cast<uint8_t>(de >> 8), cpu.main.e = static_cast<uint8_t>(de);
        cpu.pc = 0x100;
        ASSERT_TRUE(cpu.step());
        EXPECT_EQ(cpu.pc, 0x103);
        EXPECT_EQ(cpu.bc(), 0);
        EXPECT_EQ(cpu.hl(), c.hlAfter);
        EXPECT_EQ(cpu.de(), c.deAfter);
        if (c.fromIo) {
            int step = c.op == 0xD0 ? 1 : -1;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(cpu.memory()[0x8000 + step * i], 0x99);
        } else {
            // The last byte written to the port is the third one copied; memory at the port's
            // address is untouched.
            EXPECT_EQ(cpu.internalIo[0x40], c.op == 0x90 ? 0x52 : 0x4E);
            EXPECT_EQ(cpu.memory()[0x40], 0);
        }
    }
}

TEST(RabbitCpuTest, SyscallEntersSystemModeThroughItsVector) {
    RabbitCpu cpu;
    cpu.reset(0);
    const uint8_t code[] = {0xED, 0x6F, 0xED, 0x75};  // setusr ; syscall
    std::copy(std::begin(code), std::end(code), cpu.memory().begin() + 0x100);
    cpu.pc = 0x100;
    cpu.sp = 0x8000;
    cpu.iir = 0x12;
    ASSERT_TRUE(cpu.step());
    ASSERT_TRUE(cpu.step());
    EXPECT_EQ(cpu.pc, 0x1260);
    EXPECT_EQ(cpu.su, 0x04);  // system mode now, user mode saved above it
    EXPECT_EQ(cpu.sp, 0x7FFE);
    EXPECT_EQ(cpu.memory()[0x7FFE] | cpu.memory()[0x7FFF] << 8, 0x104);
    cpu.model = RabbitCpu::Model::Rabbit2000;
    cpu.pc = 0x100;
    EXPECT_FALSE(cpu.step());
}

TEST(RabbitCpuTest, MmuMapsTheSegmentsAndTheXpcWindow) {
    RabbitCpu cpu;
    cpu.reset(0);
    EXPECT_EQ(cpu.physical(0x1234), 0x1234u);
    EXPECT_EQ(cpu.physical(0xDFFF), 0xDFFFu);
    cpu.xpc = 0x30;
    EXPECT_EQ(cpu.physical(0xE000), 0x3E000u);
    cpu.xpc = 0xF8;
    EXPECT_EQ(cpu.physical(0xE000), 0x06000u);  // wraps at 1M
    cpu.segsize = 0xD6;                         // data from 0x6000, stack from 0xD000
    cpu.dataseg = 0x20;
    cpu.stackseg = 0x30;
    EXPECT_EQ(cpu.physical(0x5FFF), 0x5FFFu);
    EXPECT_EQ(cpu.physical(0x6000), 0x26000u);
    EXPECT_EQ(cpu.physical(0xD000), 0x3D000u);
}

TEST(RabbitCpuTest, FarCallPushesXpcAndTheReturnAddress) {
    RabbitCpu cpu;
    cpu.reset(0);
    const uint8_t code[] = {0xCF, 0x00, 0xE0, 0x12};  // lcall 0x12,0xE000
    std::copy(std::begin(code), std::end(code), cpu.memory().begin() + 0x100);
    cpu.memory()[0x12000 + 0xE000] = 0xED;  // lret
    cpu.memory()[0x12000 + 0xE001] = 0x45;
    cpu.pc = 0x100;
    cpu.sp = 0x8000;
    cpu.xpc = 0x07;
    ASSERT_TRUE(cpu.step());
    EXPECT_EQ(cpu.pc, 0xE000);
    EXPECT_EQ(cpu.xpc, 0x12);
    EXPECT_EQ(cpu.sp, 0x7FFD);
    EXPECT_EQ(cpu.memory()[0x7FFF], 0x07);  // the caller's XPC above the return address
    EXPECT_EQ(cpu.memory()[0x7FFD] | cpu.memory()[0x7FFE] << 8, 0x104);
    ASSERT_TRUE(cpu.step());
    EXPECT_EQ(cpu.pc, 0x104);
    EXPECT_EQ(cpu.xpc, 0x07);
    EXPECT_EQ(cpu.sp, 0x8000);
}

TEST(RabbitCpuTest, InvalidOpcodeLeavesThePcOnIt) {
    RabbitCpu cpu;
    cpu.reset(0);
    const uint8_t code[] = {0xDD, 0x40, 0xCB,
                            0x30};  // DD 40: no IX form; CB 30: no sll on the Rabbit
    std::copy(std::begin(code), std::end(code), cpu.memory().begin());
    cpu.pc = 0;
    EXPECT_FALSE(cpu.step());
    EXPECT_EQ(cpu.pc, 0);
    cpu.pc = 2;
    EXPECT_FALSE(cpu.step());
    EXPECT_EQ(cpu.pc, 2);
}

}  // namespace
}  // namespace test_support
