// Two descriptions of the Rabbit 2000 and 3000A that must agree: every concrete encoding of the
// instruction-set description runs on the independent CPU emulator, which must take exactly its
// bytes (or, for a branch, go where its operand says) and do what its operands say.
#include <gtest/gtest.h>

#include <set>

#include "isa/rabbit.h"
#include "outside/board/rabbit_cpu.h"

namespace {

using board::RabbitCpu;

constexpr uint16_t kAt = 0x4000;
constexpr uint16_t kReturn = 0x1234;

bool isFlow(const std::string& m) {
    static const std::set<std::string> k = {"JP",  "JR",  "DJNZ",  "CALL", "RET",    "RETI",
                                            "RST", "LJP", "LCALL", "LRET", "SYSCALL"};
    return k.count(m) != 0;
}

uint8_t reg8(const RabbitCpu& cpu, isa::Reg r) {
    switch (r) {
    case isa::R_A: return cpu.main.a;
    case isa::R_B: return cpu.main.b;
    case isa::R_C: return cpu.main.c;
    case isa::R_D: return cpu.main.d;
    case isa::R_E: return cpu.main.e;
    case isa::R_H: return cpu.main.h;
    case isa::R_L: return cpu.main.l;
    default: return 0;
    }
}

uint16_t reg16(const RabbitCpu& cpu, isa::Reg r) {
    switch (r) {
    case isa::R_BC: return cpu.bc();
    case isa::R_DE: return cpu.de();
    case isa::R_HL: return cpu.hl();
    case isa::R_IX: return cpu.ix;
    case isa::R_IY: return cpu.iy;
    case isa::R_SP: return cpu.sp;
    default: return 0;
    }
}

// Runs one encoding with the given prefix byte (0 for none); empty when the emulator agrees.
std::string run(const isa::Row& row, uint8_t prefix) {
    const isa::Form& f = *row.form;
    isa::Operand ops[2] = {row.ops[0], row.ops[1]};
    // Sample data: a byte, a word, a branch a little ahead.
    int prefixBytes = prefix ? 1 : 0;
    uint32_t end = kAt + static_cast<uint32_t>(prefixBytes + f.size);
    for (int i = 0; i < 2; ++i) {
        if (f.op[i].kind == isa::S_NONE || row.ops[i].value || row.ops[i].reg) continue;
        char k = f.op[i].imm;
        if (f.op[i].kind == isa::S_MEM || k == 'w')
            ops[i].value = 0x2345;
        else if (k == 'e')
            ops[i].value = end + 0x12;
        else if (k == 'p')
            ops[i].value = 0x12345;
        else if (k == 'x')
            ops[i].value = 0x21;
        else if (f.op[i].kind == isa::S_IDX || f.op[i].kind == isa::S_HLD)
            ops[i].value = 0x05;
        else
            ops[i].value = 0x5A;
    }
    isa::Encoding e = isa::encode(f, ops, end);
    RabbitCpu cpu;
    cpu.reset(0);
    cpu.sp = 0x8000;
    cpu.memory()[0x8000] = kReturn & 0xFF;
    cpu.memory()[0x8001] = kReturn >> 8;
    cpu.memory()[0x8002] = 0x07;  // LRET's XPC
    cpu.main.h = 0x30;
    cpu.ix = 0x3100;
    cpu.iy = 0x3200;
    cpu.pc = kAt;
    uint32_t p = kAt;
    if (prefix) cpu.memory()[p++] = prefix;
    for (uint8_t b : e.bytes) cpu.memory()[p++] = b;
    if (!cpu.step()) return "the emulator does not run it";
    if (isFlow(f.mnemonic)) {
        std::set<uint32_t> targets = {end};
        for (int i = 0; i < 2; ++i) {
            char k = f.op[i].imm;
            if (k == 'w' || k == 'e' || k == 'r') targets.insert(ops[i].value & 0xFFFF);
            if (k == 'p') targets.insert(0xE000 | (ops[i].value & 0x0FFF));
        }
        if (f.mnemonic == "RET" || f.mnemonic == "LRET") targets.insert(kReturn);
        if (f.mnemonic == "RETI") targets.insert(0x0712);     // IP comes off the stack first
        if (f.mnemonic == "SYSCALL") targets.insert(0x0060);  // the vector table at IIR = 0
        if (f.op[0].kind == isa::S_IND) targets.insert(0x3000);
        if (f.op[0].kind == isa::S_IDX0) targets.insert(f.op[0].reg == isa::R_IX ? 0x3100 : 0x3200);
        if (!targets.count(cpu.pc)) return "goes to " + std::to_string(cpu.pc);
        return "";
    }
    if (cpu.pc != end) return "takes " + std::to_string(cpu.pc - kAt) + " bytes";
    // Loads of a value into a register: the register holds it (the alternate one after ALTD).
    bool toRegister =
        f.op[0].kind == isa::S_REG || f.op[0].kind == isa::S_R || f.op[0].kind == isa::S_RR;
    if (f.mnemonic == "LD" && f.op[1].kind == isa::S_IMM && toRegister && !prefix) {
        isa::Reg dst = f.op[0].kind == isa::S_REG ? f.op[0].reg : ops[0].reg;
        if (isa::r8Code(dst) >= 0 && reg8(cpu, dst) != (ops[1].value & 0xFF))
            return "loads another value";
        if (isa::r8Code(dst) < 0 && reg16(cpu, dst) != (ops[1].value & 0xFFFF))
            return "loads another word";
    }
    return "";
}

}  // namespace

TEST(RabbitDescriptionOnTheEmulator, EveryRabbitEncodingRunsAsDescribed) {
    int checked = 0, failures = 0;
    for (const isa::Row& row : isa::rabbit().rows) {
        // The emulator has no multiply-accumulate.
        if (row.form->mnemonic == "UMA" || row.form->mnemonic == "UMS") continue;
        // The emulator lacks the ED forms of LD HL,(nn) and LD (nn),HL, which the assembler never
        // writes (it takes 2A and 22).
        if (row.fixed[0] == 0xED && (row.fixed[1] == 0x6B || row.fixed[1] == 0x63)) continue;
        for (uint8_t prefix : {0, 0x76, 0xD3}) {
            if (prefix == 0x76 && !(row.form->prefixes & isa::kAltd)) continue;
            if (prefix == 0xD3 && !(row.form->prefixes & isa::kIoi)) continue;
            std::string why = run(row, prefix);
            ++checked;
            if (!why.empty() && ++failures <= 30) {
                isa::Decoded d;
                d.form = row.form;
                d.ops[0] = row.ops[0];
                d.ops[1] = row.ops[1];
                ADD_FAILURE() << (prefix ? "prefix " + std::to_string(prefix) + " " : "")
                              << isa::print(d) << ": " << why;
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(checked, 1000);
}
