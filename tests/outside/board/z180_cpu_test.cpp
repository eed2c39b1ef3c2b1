// What the cross-check against Ucsim cannot confirm (Ucsim lacks it or computes it wrongly), held
// against the Z80's and the Z180's definitions: the H flag, P/V after rotates, the flags RLA, BIT,
// RRD and CPI keep, CPD stepping down, the Z180's MLT SP, TSTIO, OTIM and its kin, SLP, its MMU
// with the registers written by OUT0, and the Z80 board's bank window.
#include <gtest/gtest.h>

#include "outside/board/z180_cpu.h"

namespace {

using board::Z180Cpu;
using Model = Z180Cpu::Model;

struct Registers {
    uint8_t a = 0, f = 0;
    uint16_t bc = 0, de = 0, hl = 0;
};

struct Case {
    const char* name;
    std::vector<uint8_t> code;
    Registers in;
    uint8_t memoryAtHl;
    Registers out;
    uint8_t flagMask;  // flags compared
};

void load(Z180Cpu& cpu, const Registers& r) {
    cpu.main.a = r.a, cpu.main.f = r.f;
    cpu.main.b = static_cast<uint8_t>(r.bc >> 8), cpu.main.c = static_cast<uint8_t>(r.bc);
    cpu.main.d = static_cast<uint8_t>(r.de >> 8), cpu.main.e = static_cast<uint8_t>(r.de);
    cpu.main.h = static_cast<uint8_t>(r.hl >> 8), cpu.main.l = static_cast<uint8_t>(r.hl);
}

constexpr uint8_t kSZHPNC = 0xD7;

const Case kCases[] = {
    // H: carry out of bit 3 on adds, borrow into bit 4 on subtracts; AND sets it.
    {"add a,b half carry", {0x80}, {0x08, 0, 0x0800, 0, 0}, 0, {0x10, 0x10, 0x0800, 0, 0}, kSZHPNC},
    {"sub b half borrow", {0x90}, {0x10, 0, 0x0100, 0, 0}, 0, {0x0F, 0x12, 0x0100, 0, 0}, kSZHPNC},
    {"and b sets h", {0xA0}, {0xF0, 0, 0x0F00, 0, 0}, 0, {0x00, 0x54, 0x0F00, 0, 0}, kSZHPNC},
    {"dec d without borrow", {0x15}, {0, 0, 0, 0xE100, 0}, 0, {0, 0x82, 0, 0xE000, 0}, kSZHPNC},
    {"dec h with borrow", {0x25}, {0, 0, 0, 0, 0xE000}, 0, {0, 0x92, 0, 0, 0xDF00}, kSZHPNC},
    {"inc a to 80h", {0x3C}, {0x7F, 0x01, 0, 0, 0}, 0, {0x80, 0x95, 0, 0, 0}, kSZHPNC},
    {"daa after 15h+27h",
     {0x80, 0x27},
     {0x15, 0, 0x2700, 0, 0},
     0,
     {0x42, 0x14, 0x2700, 0, 0},
     kSZHPNC},
    {"daa after 42h-15h",
     {0x90, 0x27},
     {0x42, 0, 0x1500, 0, 0},
     0,
     {0x27, 0x06, 0x1500, 0, 0},
     kSZHPNC},
    // P/V is even parity after the CB rotates; RLA keeps S, Z and P/V.
    {"rlc b even parity", {0xCB, 0x00}, {0, 0, 0x4D00, 0, 0}, 0, {0, 0x84, 0x9A00, 0, 0}, kSZHPNC},
    {"rlc c odd parity", {0xCB, 0x01}, {0, 0, 0x006B, 0, 0}, 0, {0, 0x80, 0x00D6, 0, 0}, kSZHPNC},
    {"rla keeps s z p", {0x17}, {0x80, 0xC4, 0, 0, 0}, 0, {0x00, 0xC5, 0, 0, 0}, kSZHPNC},
    {"bit 0,b clear", {0xCB, 0x40}, {0, 0x01, 0x3400, 0, 0}, 0, {0, 0x55, 0x3400, 0, 0}, kSZHPNC},
    {"bit 7,b set", {0xCB, 0x78}, {0, 0x00, 0x8000, 0, 0}, 0, {0, 0x90, 0x8000, 0, 0}, kSZHPNC},
    // RRD: A F3h with (HL) 45h gives A F5h, (HL) 34h; S and even parity, N clear.
    {"rrd", {0xED, 0x67}, {0xF3, 0x03, 0, 0, 0x8000}, 0x45, {0xF5, 0x85, 0, 0, 0x8000}, kSZHPNC},
    // CPI keeps C; CPD steps HL down.
    {"cpi keeps carry",
     {0xED, 0xA1},
     {0x48, 0x01, 0x0002, 0, 0x8000},
     0x48,
     {0x48, 0x47, 0x0001, 0, 0x8001},
     kSZHPNC},
    {"cpd steps down",
     {0xED, 0xA9},
     {0x10, 0, 0x0001, 0, 0x8000},
     0x20,
     {0x10, 0x82, 0x0000, 0, 0x7FFF},
     0xC7},
};

TEST(Z180Cpu, InstructionsComputeWhatTheProcessorDefines) {
    for (Model model : {Model::Z80, Model::Z180})
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            Z180Cpu cpu(model);
            std::copy(c.code.begin(), c.code.end(), cpu.memory().begin());
            cpu.memory()[0x8000] = c.memoryAtHl;
            load(cpu, c.in);
            while (cpu.pc < c.code.size()) ASSERT_TRUE(cpu.step());
            EXPECT_EQ(cpu.main.a, c.out.a);
            EXPECT_EQ(cpu.main.f & c.flagMask, c.out.f & c.flagMask) << std::hex << int(cpu.main.f);
            EXPECT_EQ(cpu.bc(), c.out.bc);
            EXPECT_EQ(cpu.de(), c.out.de);
            EXPECT_EQ(cpu.hl(), c.out.hl);
        }
}

TEST(Z180Cpu, TheZ180sOwnInstructions) {
    Z180Cpu cpu(Model::Z180);
    // ld sp,0705h ; mlt sp ; ld a,0Fh ; tstio 0Fh (port C=20h holds F0h) ; slp
    const std::vector<uint8_t> code = {0x31, 0x05, 0x07, 0xED, 0x7C, 0x3E,
                                       0x0F, 0xED, 0x74, 0x0F, 0xED, 0x76};
    std::copy(code.begin(), code.end(), cpu.memory().begin());
    cpu.main.c = 0x20;
    cpu.internalIo[0x20] = 0xF0;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(cpu.step());
    EXPECT_EQ(cpu.sp, 0x0023);
    EXPECT_EQ(cpu.main.f & 0xD7, 0x54);  // F0h AND 0Fh: zero, H, even parity
    EXPECT_TRUE(cpu.halted);
    EXPECT_EQ(cpu.pc, code.size());

    // otimr: three bytes from (HL) to internal ports 10h, 11h, 12h; B counts to 0.
    Z180Cpu out(Model::Z180);
    const std::vector<uint8_t> otimr = {0xED, 0x93};
    std::copy(otimr.begin(), otimr.end(), out.memory().begin());
    out.memory()[0x8000] = 0x11, out.memory()[0x8001] = 0x22, out.memory()[0x8002] = 0x83;
    out.main.b = 3, out.main.c = 0x10, out.main.h = 0x80, out.main.l = 0;
    ASSERT_TRUE(out.step());
    EXPECT_EQ(out.internalIo[0x10], 0x11);
    EXPECT_EQ(out.internalIo[0x11], 0x22);
    EXPECT_EQ(out.internalIo[0x12], 0x83);
    EXPECT_EQ(out.main.b, 0);
    EXPECT_EQ(out.main.c, 0x13);
    EXPECT_EQ(out.hl(), 0x8003);
    EXPECT_EQ(out.main.f & (Z180Cpu::kFlagZ | Z180Cpu::kFlagN), Z180Cpu::kFlagZ | Z180Cpu::kFlagN);

    // otdm: one byte to port 22h, C and HL step down.
    Z180Cpu down(Model::Z180);
    down.memory()[0] = 0xED, down.memory()[1] = 0x8B;
    down.memory()[0x8000] = 0x44;
    down.main.b = 2, down.main.c = 0x22, down.main.h = 0x80, down.main.l = 0;
    ASSERT_TRUE(down.step());
    EXPECT_EQ(down.internalIo[0x22], 0x44);
    EXPECT_EQ(down.main.b, 1);
    EXPECT_EQ(down.main.c, 0x21);
    EXPECT_EQ(down.hl(), 0x7FFF);
    EXPECT_EQ(down.main.f & Z180Cpu::kFlagZ, 0);
}

// The MMU as programs set it with OUT0, and the addresses it then reaches.
TEST(Z180Cpu, TheMmuMapsAsItsRegistersSay) {
    Z180Cpu cpu(Model::Z180);
    // ld a,E4h ; out0 (3Ah),a ; ld a,20h ; out0 (38h),a ; ld a,10h ; out0 (39h),a
    const std::vector<uint8_t> code = {0x3E, 0xE4, 0xED, 0x39, 0x3A, 0x3E, 0x20, 0xED,
                                       0x39, 0x38, 0x3E, 0x10, 0xED, 0x39, 0x39};
    std::copy(code.begin(), code.end(), cpu.memory().begin());
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(cpu.step());
    EXPECT_EQ(cpu.cbar, 0xE4);
    EXPECT_EQ(cpu.cbr, 0x20);
    EXPECT_EQ(cpu.bbr, 0x10);
    const struct {
        uint16_t logical;
        uint32_t physical;
    } rows[] = {{0x1000, 0x01000}, {0x3FFF, 0x03FFF}, {0x4000, 0x14000}, {0x5000, 0x15000},
                {0xDFFF, 0x1DFFF}, {0xE000, 0x2E000}, {0xF000, 0x2F000}};
    for (const auto& row : rows) EXPECT_EQ(cpu.physical(row.logical), row.physical) << row.logical;
    cpu.memory()[0x2F000] = 0x5A;
    cpu.memory()[0x20] = 0x3A, cpu.memory()[0x21] = 0x00,
    cpu.memory()[0x22] = 0xF0;  // ld a,(F000h)
    cpu.pc = 0x20;
    ASSERT_TRUE(cpu.step());
    EXPECT_EQ(cpu.main.a, 0x5A);
    // in0 reads the registers back; ICR moves the internal registers to 40h-7Fh.
    cpu.out(0x3F, 0x40);
    EXPECT_EQ(cpu.in(0x7A), 0xE4);
    cpu.out(0x3A, 0x77);  // now an external port
    EXPECT_EQ(cpu.cbar, 0xE4);
    EXPECT_EQ(cpu.externalIo[0x3A], 0x77);
}

TEST(Z180Cpu, AZ80BoardBanksItsWindow) {
    Z180Cpu cpu(Model::Z80);
    cpu.bankStart = 0x8000, cpu.bankSize = 0x4000, cpu.bankPort = 0x40;
    EXPECT_EQ(cpu.physical(0x8010), 0x8010u);  // no bank selected
    // ld a,2 ; out (40h),a ; ld a,(8010h)
    const std::vector<uint8_t> code = {0x3E, 0x02, 0xD3, 0x40, 0x3A, 0x10, 0x80};
    std::copy(code.begin(), code.end(), cpu.memory().begin());
    cpu.memory()[0x14010] = 0xA7;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(cpu.step());
    EXPECT_EQ(cpu.currentBank, 2);
    EXPECT_EQ(cpu.main.a, 0xA7);
    EXPECT_EQ(cpu.physical(0x7FFF), 0x7FFFu);
    EXPECT_EQ(cpu.physical(0xBFFF), 0x17FFFu);
    EXPECT_EQ(cpu.physical(0xC000), 0xC000u);
}

}  // namespace
