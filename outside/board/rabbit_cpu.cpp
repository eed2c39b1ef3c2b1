/*
 * Interprets Rabbit 2000, 3000A and 4000 instructions one at a time on emulated memory, I/O spaces
 * and registers. step() decodes the bytes at pc against the instruction table for timing, takes in
 * the prefixes, and hands the opcode to executeMain(), executeIndexed() or executeEd(), which work
 * through the shared register, memory and flag helpers. The prefixes act through state that lasts
 * one step: altd_ turns results to the alternate bank, space_ turns data accesses to I/O, and
 * useIndex_ with useIy_ puts IX or IY in HL's place. Code fetches and data accesses to memory go
 * through physical(), so a change to a segment register or xpc affects the next byte fetched. An
 * executor that returns false makes step() put pc back and count no cycles.
 */
#include "outside/board/rabbit_cpu.h"

#include <algorithm>
#include <utility>

#include "outside/board/cpu_timing.h"

namespace board {

namespace {

constexpr uint8_t S = RabbitCpu::kFlagS, Z = RabbitCpu::kFlagZ, LV = RabbitCpu::kFlagLV,
                  CY = RabbitCpu::kFlagC;

uint8_t signZero8(uint8_t v) { return static_cast<uint8_t>((v & 0x80 ? S : 0) | (v == 0 ? Z : 0)); }
uint8_t signZero16(uint16_t v) {
    return static_cast<uint8_t>((v & 0x8000 ? S : 0) | (v == 0 ? Z : 0));
}

}  // namespace

// Both I/O spaces have 0x10000 entries, so a 16-bit address cannot index past them.
RabbitCpu::RabbitCpu() : internalIo(0x10000), externalIo(0x10000), memory_(kMemorySize) {
    reset(0);
}

void RabbitCpu::reset(uint8_t fill) {
    // The model in force now sets the size: 16 MB for the Rabbit 4000, kMemorySize otherwise. A
    // later change of model resizes memory at the next reset().
    memory_.assign(model == Model::Rabbit4000 ? 0x1000000 : kMemorySize, fill);
    std::fill(memory_.begin(), memory_.end(), fill);
    std::fill(internalIo.begin(), internalIo.end(), 0);
    std::fill(externalIo.begin(), externalIo.end(), 0);
    resetRegisters();
}

// Leaves memory and the I/O arrays as they are; reset() clears those as well.
void RabbitCpu::resetRegisters() {
    main = Bank();
    alt = Bank();
    ix = iy = sp = pc = 0;
    xpc = 0;
    ip = eir = iir = su = 0;
    // Puts both boundaries at 0xF000, above the 0xE000 where the xpc window starts. With xpc 0 as
    // well, logical and physical addresses are equal after a reset.
    segsize = 0xFF;
    dataseg = stackseg = 0;
    jk = jkAlt = 0;
    for (int i = 0; i < 4; ++i) pw[i] = pwAlt[i] = 0;
    altd_ = false;
    space_ = Space::Memory;
    useIndex_ = useIy_ = false;
    cycles = 0;
}

// The order of the tests sets the priority: the xpc window from 0xE000, then stack, data and root.
// With segsize 0xD6 the stack segment starts at 0xD000 and the data segment at 0x6000, so with
// dataseg 0x7A logical 0x7000 becomes 0x7000 + 0x7A000 = 0x81000. Root addresses are not
// translated.
uint32_t RabbitCpu::physical(uint16_t logical) const {
    uint32_t address = logical;
    if (logical >= 0xE000)
        return (address + (static_cast<uint32_t>(xpc) << 12)) & addressMask();
    uint16_t stackBoundary = static_cast<uint16_t>((segsize >> 4) << 12);
    uint16_t dataBoundary = static_cast<uint16_t>((segsize & 0x0F) << 12);
    if (logical >= stackBoundary)
        return (address + (static_cast<uint32_t>(stackseg) << 12)) & addressMask();
    if (logical >= dataBoundary)
        return (address + (static_cast<uint32_t>(dataseg) << 12)) & addressMask();
    return address;
}

void RabbitCpu::writeInternalIo(uint16_t address, uint8_t value) {
    internalIo[address] = value;
    // Address translation uses the separate fields, not the array, so a segment register must be
    // stored in both. On the Rabbit 4000 this write also clears the upper four bits of the 12-bit
    // value.
    if (address == 0x11) stackseg = value;
    if (address == 0x12) dataseg = value;
    if (address == 0x13) segsize = value;
    if (model != Model::Rabbit4000) return;
    // The Rabbit 4000's segment registers in two halves (12 bits used).
    if (address == 0x1A) stackseg = static_cast<uint16_t>((stackseg & 0xF00) | value);
    // Replaces bits 8 to 11 and keeps the low byte: 0x03 written over 0x07A gives 0x37A. The upper
    // half of value is dropped.
    if (address == 0x1B) stackseg = static_cast<uint16_t>((value & 0x0F) << 8 | (stackseg & 0xFF));
    if (address == 0x1E) dataseg = static_cast<uint16_t>((dataseg & 0xF00) | value);
    if (address == 0x1F) dataseg = static_cast<uint16_t>((value & 0x0F) << 8 | (dataseg & 0xFF));
}

// The segment registers are answered from their fields, because resetRegisters() changes those
// without touching internalIo.
uint8_t RabbitCpu::readInternalIo(uint16_t address) const {
    if (address == 0x11) return static_cast<uint8_t>(stackseg);
    if (address == 0x12) return static_cast<uint8_t>(dataseg);
    if (address == 0x13) return segsize;
    if (model == Model::Rabbit4000) {
        if (address == 0x1A) return static_cast<uint8_t>(stackseg);
        if (address == 0x1B) return static_cast<uint8_t>(stackseg >> 8);
        if (address == 0x1E) return static_cast<uint8_t>(dataseg);
        if (address == 0x1F) return static_cast<uint8_t>(dataseg >> 8);
    }
    return internalIo[address];
}

// Reads memory whatever space_ says, so an IOI or IOE prefix does not divert operand bytes. pc
// wraps from 0xFFFF to 0.
uint8_t RabbitCpu::fetch() { return memory_[physical(pc++)]; }

uint16_t RabbitCpu::fetch16() {
    // The low byte needs its own statement: C++ does not fix the order in which the two operands
    // of | are evaluated, and each fetch() moves pc.
    uint8_t low = fetch();
    return static_cast<uint16_t>(low | fetch() << 8);
}

// Data accesses follow the space chosen by an IOI or IOE prefix. In the I/O spaces the address is
// used directly, without translation.
uint8_t RabbitCpu::read8(uint16_t address) {
    switch (space_) {
    case Space::InternalIo: return internalIo[address];
    case Space::ExternalIo: return externalIo[address];
    case Space::Memory: break;
    }
    return memory_[physical(address)];
}

void RabbitCpu::write8(uint16_t address, uint8_t value) {
    switch (space_) {
    case Space::InternalIo:
        // The MMU's registers take effect.
        writeInternalIo(address, value);
        return;
    case Space::ExternalIo: externalIo[address] = value; return;
    case Space::Memory: break;
    }
    memory_[physical(address)] = value;
}

uint16_t RabbitCpu::read16(uint16_t address) {
    uint8_t low = read8(address);
    // Each byte is translated by itself, so a word across a segment boundary may come from two
    // distant physical places. The second address wraps from 0xFFFF to 0.
    return static_cast<uint16_t>(low | read8(static_cast<uint16_t>(address + 1)) << 8);
}

void RabbitCpu::write16(uint16_t address, uint16_t value) {
    write8(address, static_cast<uint8_t>(value));
    write8(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

// Goes straight to memory, so an I/O prefix does not move the stack. The high byte lies at the
// higher address, where pop16() looks for it.
void RabbitCpu::push16(uint16_t value) {
    sp = static_cast<uint16_t>(sp - 2);
    memory_[physical(sp)] = static_cast<uint8_t>(value);
    memory_[physical(static_cast<uint16_t>(sp + 1))] = static_cast<uint8_t>(value >> 8);
}

uint16_t RabbitCpu::pop16() {
    uint16_t value =
        static_cast<uint16_t>(stackRead8(sp) | stackRead8(static_cast<uint16_t>(sp + 1)) << 8);
    sp = static_cast<uint16_t>(sp + 2);
    return value;
}

// Reads the main bank even under ALTD, while setReg() writes the alternate one. With main.b at 4,
// an ALTD inc b thus leaves 4 there and puts 5 in alt.b. Opcode slot 6 stands for (HL), and
// executeMain() and executeCb() handle it before they call here; otherwise it would be taken for
// A.
uint8_t RabbitCpu::reg(int index) const {
    switch (index) {
    case B: return main.b;
    case C: return main.c;
    case D: return main.d;
    case E: return main.e;
    case H: return main.h;
    case L: return main.l;
    default: return main.a;
    }
}

void RabbitCpu::setReg(int index, uint8_t value) {
    Bank& bank = altd_ ? alt : main;
    switch (index) {
    case B: bank.b = value; break;
    case C: bank.c = value; break;
    case D: bank.d = value; break;
    case E: bank.e = value; break;
    case H: bank.h = value; break;
    case L: bank.l = value; break;
    default: bank.a = value; break;
    }
}

uint16_t RabbitCpu::pair(int index) const {
    switch (index) {
    case 0: return bc();
    case 1: return de();
    // Slot 2 is HL, or IX or IY inside a DD or FD instruction. That lets executeMain() run add
    // hl,bc and add ix,bc with the same code.
    case 2: return useIndex_ ? (useIy_ ? iy : ix) : hl();
    default: return sp;
    }
}

void RabbitCpu::setPair(int index, uint16_t value) {
    Bank& bank = altd_ ? alt : main;
    uint8_t high = static_cast<uint8_t>(value >> 8), low = static_cast<uint8_t>(value);
    switch (index) {
    case 0: bank.b = high, bank.c = low; break;
    case 1: bank.d = high, bank.e = low; break;
    case 2:
        // The index registers and sp have no alternate copy, so ALTD does not redirect them.
        if (useIndex_)
            indexRegister() = value;
        else
            bank.h = high, bank.l = low;
        break;
    default: sp = value; break;
    }
}

// For DD and FD forms that really mean HL: with useIndex_ set, setPair(2) would write the index
// register instead.
void RabbitCpu::setHl(uint16_t value) {
    Bank& bank = altd_ ? alt : main;
    bank.h = static_cast<uint8_t>(value >> 8);
    bank.l = static_cast<uint8_t>(value);
}

// Under ALTD the new flags go to the alternate F, but conditions and carry inputs still come from
// main.f.
void RabbitCpu::setF(uint8_t value) { (altd_ ? alt : main).f = value; }

bool RabbitCpu::condition(int cc) const {
    uint8_t f = main.f;
    switch (cc) {
    case 0: return !(f & Z);
    case 1: return f & Z;
    case 2: return !(f & CY);
    case 3: return f & CY;
    case 4: return !(f & LV);  // lz
    case 5: return f & LV;     // lo
    case 6: return !(f & S);   // p
    default: return f & S;     // m
    }
}

// The LV flag of logical operations: set when any of the four high bits of the result is 1.
uint8_t RabbitCpu::logicFlags8(uint8_t v) const {
    return static_cast<uint8_t>(signZero8(v) | (v & 0xF0 ? LV : 0));
}
uint8_t RabbitCpu::logicFlags16(uint16_t v) const {
    return static_cast<uint8_t>(signZero16(v) | (v & 0xF000 ? LV : 0));
}

// op is the opcode's three-bit field: 0 add, 1 adc, 2 sub, 3 sbc, 4 and, 5 xor, 6 or, 7 cp. A
// compare sets the flags of a subtraction but returns a unchanged.
uint8_t RabbitCpu::alu8(int op, uint8_t a, uint8_t b) {
    unsigned carry = main.f & CY ? 1 : 0;
    switch (op) {
    case 0:
    case 1: {
        unsigned cin = op == 1 ? carry : 0;
        unsigned r = a + b + cin;
        uint8_t result = static_cast<uint8_t>(r);
        // Overflow means the result's sign differs from that of both operands: 0x7F + 0x01 = 0x80
        // sets LV, while 0xFF + 0x01 = 0x00 sets CY and not LV.
        uint8_t overflow = ((a ^ result) & (b ^ result) & 0x80) ? LV : 0;
        setF(static_cast<uint8_t>(signZero8(result) | overflow | (r > 0xFF ? CY : 0)));
        return result;
    }
    case 2:
    case 3:
    case 7: {
        unsigned cin = op == 3 ? carry : 0;
        int r = a - b - static_cast<int>(cin);
        uint8_t result = static_cast<uint8_t>(r);
        // A subtraction overflows when the operands differ in sign and the result's sign is not
        // a's: 0x80 - 0x01 = 0x7F sets LV. A negative r is the borrow, as in 0x10 - 0x20, which
        // gives 0xF0 with CY.
        uint8_t overflow = ((a ^ b) & (a ^ result) & 0x80) ? LV : 0;
        setF(static_cast<uint8_t>(signZero8(result) | overflow | (r < 0 ? CY : 0)));
        return op == 7 ? a : result;
    }
    case 4: a &= b; break;
    case 5: a ^= b; break;
    default: a |= b; break;
    }
    // logicFlags8() has no CY bit, so the logical operations clear the carry.
    setF(logicFlags8(a));
    return a;
}

// The carry is kept, so a loop can count with inc or dec in the middle of a multi-byte addition.
// LV is set just at the sign change: 0x7F to 0x80 going up, 0x80 to 0x7F going down.
uint8_t RabbitCpu::incDec8(uint8_t value, bool decrement) {
    uint8_t result = static_cast<uint8_t>(decrement ? value - 1 : value + 1);
    bool overflow = decrement ? value == 0x80 : value == 0x7F;
    setF(static_cast<uint8_t>(signZero8(result) | (overflow ? LV : 0) | (main.f & CY)));
    return result;
}

// The CB rotations and shifts: 0 rlc, 1 rrc, 2 rl, 3 rr, 4 sla, 5 sra, 7 srl.
uint8_t RabbitCpu::rotate(int op, uint8_t v) {
    unsigned carry = main.f & CY ? 1 : 0;
    unsigned out = 0;
    uint8_t r = 0;
    switch (op) {
    case 0:
        out = v >> 7;
        r = static_cast<uint8_t>(v << 1 | out);
        break;
    case 1:
        out = v & 1;
        r = static_cast<uint8_t>(v >> 1 | out << 7);
        break;
    case 2:
        out = v >> 7;
        r = static_cast<uint8_t>(v << 1 | carry);
        break;
    case 3:
        out = v & 1;
        r = static_cast<uint8_t>(v >> 1 | carry << 7);
        break;
    case 4:
        out = v >> 7;
        r = static_cast<uint8_t>(v << 1);
        break;
    case 5:
        out = v & 1;
        // Bit 7 is put back to keep the sign: 0x82 becomes 0xC1.
        r = static_cast<uint8_t>((v >> 1) | (v & 0x80));
        break;
    default:
        out = v & 1;
        r = static_cast<uint8_t>(v >> 1);
        break;
    }
    setF(static_cast<uint8_t>(logicFlags8(r) | (out ? CY : 0)));
    return r;
}

// rl and rr of a register pair, through the carry.
uint16_t RabbitCpu::rotate16(uint16_t v, bool left) {
    unsigned carry = main.f & CY ? 1 : 0;
    uint16_t r =
        left ? static_cast<uint16_t>(v << 1 | carry) : static_cast<uint16_t>(v >> 1 | carry << 15);
    // The bit that leaves is taken from v, not from r: 0x8001 rotated left with carry 0 gives
    // 0x0002 and sets CY.
    bool out = left ? (v & 0x8000) != 0 : (v & 1) != 0;
    setF(static_cast<uint8_t>(logicFlags16(r) | (out ? CY : 0)));
    return r;
}

// Works in a wider type, so a carry shows as r above 0xFFFF and a borrow as r below 0: 0x0000 -
// 0x0001 gives 0xFFFF with CY. Zero and sign are those of the 16-bit result.
uint16_t RabbitCpu::adc16(uint16_t a, uint16_t b, bool carryIn, bool subtract) {
    unsigned cin = carryIn && (main.f & CY) ? 1 : 0;
    uint16_t result;
    bool carry, overflow;
    if (subtract) {
        long r = static_cast<long>(a) - b - cin;
        result = static_cast<uint16_t>(r);
        carry = r < 0;
        overflow = ((a ^ b) & (a ^ result) & 0x8000) != 0;
    } else {
        unsigned long r = static_cast<unsigned long>(a) + b + cin;
        result = static_cast<uint16_t>(r);
        carry = r > 0xFFFF;
        overflow = ((a ^ result) & (b ^ result) & 0x8000) != 0;
    }
    setF(static_cast<uint8_t>(signZero16(result) | (overflow ? LV : 0) | (carry ? CY : 0)));
    return result;
}

// Translates the eight bytes one by one, so an instruction that crosses a segment boundary is
// decoded from the same bytes fetch() will read. The Rabbit 4000 is tried with the 3000A's
// instructions first and with its own table when those have no match. The result may have no form.
isa::Decoded RabbitCpu::decodeAt(uint16_t address) const {
    uint8_t code[8];
    for (int i = 0; i < 8; ++i) code[i] = memory_[physical(static_cast<uint16_t>(address + i))];
    isa::Decoded d = isa::decode(isa::rabbit(), code, sizeof code,
                                 model == Model::Rabbit2000 ? isa::Cpu::Rabbit2000
                                                            : isa::Cpu::Rabbit3000A,
                                 address);
    if (!d.form && model == Model::Rabbit4000)
        d = isa::decode(isa::rabbit4000(), code, sizeof code, isa::Cpu::Rabbit4000, address);
    return d;
}

// Runs one instruction with its prefixes. False means it was not carried out: pc is back on the
// first byte, prefixes included, and cycles is unchanged.
bool RabbitCpu::step() {
    uint16_t start = pc;
    // Timed from the bytes as they stand before the instruction runs.
    const isa::Decoded insn = decodeAt(start);
    // Tested now because the run may change what the condition depends on, as DJNZ does with B.
    const int holds = conditionBeforeRun(insn, main.b, [this](int cc) { return condition(cc); });
    // Stays 0 unless a block instruction counts its repeats; cyclesOfRun() takes 0 as 1.
    iterations_ = 0;
    altd_ = false;
    space_ = Space::Memory;
    useIndex_ = useIy_ = false;
    uint8_t op = fetch();
    // Prefixes: ALTD, and one of IOI and IOE; each applies to the next instruction.
    for (int prefixes = 0; prefixes < 2 && (op == 0x76 || op == 0xD3 || op == 0xDB); ++prefixes) {
        if (op == 0x76)
            altd_ = true;
        else
            space_ = op == 0xD3 ? Space::InternalIo : Space::ExternalIo;
        op = fetch();
    }
    bool ok = op == 0xDD || op == 0xFD ? executeIndexed(op)
              : op == 0xED             ? executeEd()
                                       : executeMain(op);
    if (!ok)
        pc = start;
    else if (insn.form)
        cycles += cyclesOfRun(insn, insn.form->clocks, holds, start, pc, iterations_);
    // Cleared again so that accesses between steps use memory and the main bank, not the last
    // instruction's prefixes.
    altd_ = false;
    space_ = Space::Memory;
    useIndex_ = useIy_ = false;
    return ok;
}

// Splits the opcode into the bit fields on which its meaning depends: 0x86 is x 2, y 0, z 6, so
// add a,(hl). DD and FD opcodes come here from executeIndexed() with useIndex_ set, and the
// register-only forms then return false.
bool RabbitCpu::executeMain(uint8_t op) {
    int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    // The (HL) operand, or (IX+d) / (IY+d) inside a DD or FD instruction.
    auto operandAddress = [&]() -> uint16_t {
        if (!useIndex_) return hl();
        // Consumes the displacement byte, so this may run once per instruction, and before any
        // immediate byte that follows.
        int8_t d = static_cast<int8_t>(fetch());
        return static_cast<uint16_t>(indexRegister() + d);
    };
    switch (x) {
    case 0:
        switch (z) {
        case 0:
            switch (y) {
            case 0: return true;  // nop
            case 1: std::swap(main.a, alt.a), std::swap(main.f, alt.f); return true;
            case 2: {
                int8_t d = static_cast<int8_t>(fetch());
                // djnz changes no flags. The jump depends on the new count: B at 1 falls through,
                // and B at 0 becomes 0xFF and jumps, which makes 256 passes.
                uint8_t b = static_cast<uint8_t>(main.b - 1);
                setReg(B, b);
                if (b != 0) pc = static_cast<uint16_t>(pc + d);
                return true;
            }
            case 3: {
                int8_t d = static_cast<int8_t>(fetch());
                // The displacement is already fetched, so it counts from the next instruction: 18
                // FE at 0x0100 adds -2 to 0x0102 and jumps to itself.
                pc = static_cast<uint16_t>(pc + d);
                return true;
            }
            default: {
                // Fetched whether or not the jump is taken, since pc must pass it. y runs from 4
                // to 7 here, giving conditions nz, z, nc and c.
                int8_t d = static_cast<int8_t>(fetch());
                if (condition(y - 4)) pc = static_cast<uint16_t>(pc + d);
                return true;
            }
            }
        case 1:
            if (q == 0) {
                setPair(p, fetch16());
            } else {
                uint16_t a = pair(2), b = pair(p);
                unsigned long r = static_cast<unsigned long>(a) + b;
                setPair(2, static_cast<uint16_t>(r));
                // A 16-bit add changes just the carry; the other flags are carried over.
                setF(static_cast<uint8_t>((main.f & ~CY) | (r > 0xFFFF ? CY : 0)));
            }
            return true;
        case 2: {
            switch (op) {
            case 0x02: write8(bc(), main.a); return true;
            case 0x12: write8(de(), main.a); return true;
            case 0x22: write16(fetch16(), pair(2)); return true;
            case 0x32: write8(fetch16(), main.a); return true;
            case 0x0A: setReg(A, read8(bc())); return true;
            case 0x1A: setReg(A, read8(de())); return true;
            case 0x2A: setPair(2, read16(fetch16())); return true;
            default: setReg(A, read8(fetch16())); return true;
            }
        }
        case 3: setPair(p, static_cast<uint16_t>(pair(p) + (q ? -1 : 1))); return true;
        case 4:
        case 5:
            if (y == 6) {
                // Kept in a variable because a second operandAddress() call would take the next
                // code byte for a displacement.
                uint16_t address = operandAddress();
                write8(address, incDec8(read8(address), z == 5));
            } else {
                if (useIndex_) return false;
                setReg(y, incDec8(reg(y), z == 5));
            }
            return true;
        case 6:
            if (y == 6) {
                // In ld (ix+d),n the displacement comes before the immediate, so the address must
                // be worked out before fetch() reads n.
                uint16_t address = operandAddress();
                write8(address, fetch());
            } else {
                if (useIndex_) return false;
                setReg(y, fetch());
            }
            return true;
        default:
            if (useIndex_) return false;
            switch (y) {
            case 0:
            case 1:
            case 2:
            case 3: {
                uint8_t a = main.a;
                unsigned carry = main.f & CY ? 1 : 0, out;
                uint8_t r;
                if (y == 0)
                    out = a >> 7, r = static_cast<uint8_t>(a << 1 | out);
                else if (y == 1)
                    out = a & 1, r = static_cast<uint8_t>(a >> 1 | out << 7);
                else if (y == 2)
                    out = a >> 7, r = static_cast<uint8_t>(a << 1 | carry);
                else
                    out = a & 1, r = static_cast<uint8_t>(a >> 1 | carry << 7);
                setReg(A, r);
                // Unlike rotate(), the accumulator forms change just the carry: rla of 0x80 with
                // carry 0 gives 0x00 and CY but does not set Z.
                setF(static_cast<uint8_t>((main.f & ~CY) | (out ? CY : 0)));
                return true;
            }
            case 4:
                // The byte is signed: 0xFC moves sp down by 4.
                sp = static_cast<uint16_t>(sp + static_cast<int8_t>(fetch()));
                return true;  // add sp,d
            case 5: setReg(A, static_cast<uint8_t>(~main.a)); return true;
            case 6: setF(static_cast<uint8_t>(main.f | CY)); return true;
            default: setF(static_cast<uint8_t>(main.f ^ CY)); return true;
            }
        }
    case 1: {
        // 0x76 is the ALTD prefix, handled before.
        if (y == 6) {
            uint16_t address = operandAddress();
            // reg() does not look at useIndex_, so ld (ix+d),h stores the real H.
            write8(address, reg(z));
        } else if (z == 6) {
            uint16_t address = operandAddress();
            setReg(y, read8(address));
        } else {
            if (useIndex_) return false;
            setReg(y, reg(z));
        }
        return true;
    }
    case 2: {
        uint8_t operand;
        if (z == 6) {
            operand = read8(operandAddress());
        } else {
            if (useIndex_) return false;
            operand = reg(z);
        }
        uint8_t r = alu8(y, main.a, operand);
        // Even though alu8() returns a unchanged for a compare, storing it under ALTD would
        // overwrite the alternate A.
        if (y != 7) setReg(A, r);
        return true;
    }
    default: break;
    }
    // x == 3
    if (useIndex_) {
        switch (op) {
        case 0xE1: indexRegister() = pop16(); return true;
        case 0xE5: push16(indexRegister()); return true;
        case 0xE9: pc = indexRegister(); return true;
        case 0xF9: sp = indexRegister(); return true;
        case 0xE3: {  // ex (sp),ix
            uint16_t top = read16(sp);
            write16(sp, indexRegister());
            indexRegister() = top;
            return true;
        }
        case 0xCB: {
            // In DD CB d op the displacement precedes the last opcode byte, so the address is
            // formed before executeCb() fetches that byte.
            int8_t d = static_cast<int8_t>(fetch());
            return executeCb(true, static_cast<uint16_t>(indexRegister() + d));
        }
        default: return false;
        }
    }
    switch (z) {
    case 0:
        // The stack is popped just when the condition holds.
        if (condition(y)) pc = pop16();
        return true;
    case 1:
        if (q == 0) {
            uint16_t v = pop16();
            // In push and pop, pair 3 means AF, where pair() and setPair() would take it as sp.
            if (p == 3)
                setReg(A, static_cast<uint8_t>(v >> 8)), setF(static_cast<uint8_t>(v));
            else
                setPair(p, v);
            return true;
        }
        switch (p) {
        case 0: pc = pop16(); return true;
        case 1:
            // exx leaves A and F alone; opcode 0x08 swaps those.
            std::swap(main.b, alt.b), std::swap(main.c, alt.c), std::swap(main.d, alt.d);
            std::swap(main.e, alt.e), std::swap(main.h, alt.h), std::swap(main.l, alt.l);
            return true;
        case 2: pc = hl(); return true;
        default: sp = hl(); return true;
        }
    case 2: {
        // The operand is read even when the jump is not taken, so pc ends after it.
        uint16_t target = fetch16();
        if (condition(y)) pc = target;
        return true;
    }
    case 3:
        switch (y) {
        case 0: pc = fetch16(); return true;
        case 1: return executeCb(false, hl());
        case 4: {  // ex de',hl (with ALTD: ex de',hl')
            Bank& h = altd_ ? alt : main;
            std::swap(alt.d, h.h), std::swap(alt.e, h.l);
            return true;
        }
        case 5: {  // ex de,hl (with ALTD: ex de,hl')
            Bank& h = altd_ ? alt : main;
            std::swap(main.d, h.h), std::swap(main.e, h.l);
            return true;
        }
        case 6: setPair(1, rotate16(de(), true)); return true;   // rl de
        case 7: setPair(1, rotate16(de(), false)); return true;  // rr de
        default: return false;  // the IOI and IOE prefixes, handled before
        }
    case 4:
        switch (y) {
        case 0:
            // The offset from sp is unsigned, 0 to 255, unlike the signed ones from IX and IY.
            setPair(2, read16(static_cast<uint16_t>(sp + fetch())));
            return true;  // ld hl,(sp+n)
        case 1: {         // bool hl
            uint16_t r = hl() != 0 ? 1 : 0;
            setPair(2, r);
            // Writes the whole flag byte, so the carry and the sign are cleared too.
            setF(r ? 0 : Z);
            return true;
        }
        case 2: write16(static_cast<uint16_t>(sp + fetch()), hl()); return true;  // ld (sp+n),hl
        case 3: {                                                                 // and hl,de
            uint16_t r = hl() & de();
            setPair(2, r);
            setF(logicFlags16(r));
            return true;
        }
        case 4: {  // ld hl,(ix+d)
            int8_t d = static_cast<int8_t>(fetch());
            setPair(2, read16(static_cast<uint16_t>(ix + d)));
            return true;
        }
        case 5: {  // or hl,de
            uint16_t r = hl() | de();
            setPair(2, r);
            setF(logicFlags16(r));
            return true;
        }
        case 6: {  // ld (ix+d),hl
            int8_t d = static_cast<int8_t>(fetch());
            write16(static_cast<uint16_t>(ix + d), hl());
            return true;
        }
        default: setPair(2, rotate16(hl(), false)); return true;  // rr hl
        }
    case 5:
        if (q == 0) {
            // Pushes the main A and F even under ALTD.
            push16(p == 3 ? static_cast<uint16_t>(main.a << 8 | main.f) : pair(p));
            return true;
        }
        if (p == 0) {
            // The target is fetched first so that pc is the return address: a call at 0x2000
            // pushes 0x2003.
            uint16_t target = fetch16();
            push16(pc);
            pc = target;
            return true;
        }
        return false;  // the DD, ED and FD prefixes, handled before
    case 6: {
        uint8_t r = alu8(y, main.a, fetch());
        if (y != 7) setReg(A, r);
        return true;
    }
    default:
        switch (y) {
        case 0: {  // ljp xpc,mn
            uint16_t target = fetch16();
            // xpc must change last among the fetches. For code running in the xpc window, an
            // earlier change would take the remaining operand bytes from another page.
            xpc = fetch();
            pc = target;
            return true;
        }
        case 1: {  // lcall xpc,mn
            uint16_t target = fetch16();
            // Held back until the pushes are done, so that a stack in the xpc window is written
            // through the old mapping. The old xpc's low byte goes down first and the return
            // address on top of it, three bytes in all, the order lret undoes.
            uint8_t newXpc = fetch();
            sp = static_cast<uint16_t>(sp - 1);
            memory_[physical(sp)] = static_cast<uint8_t>(xpc);
            push16(pc);
            xpc = newXpc;
            pc = target;
            return true;
        }
        case 6: {  // mul: HL:BC = BC * DE, signed
            int32_t product =
                static_cast<int32_t>(static_cast<int16_t>(bc())) * static_cast<int16_t>(de());
            // Taken as unsigned bits before the split: 0xFFFF * 0x0002 is -2, or 0xFFFFFFFE, so HL
            // gets 0xFFFF and BC 0xFFFE.
            uint32_t bits = static_cast<uint32_t>(product);
            setPair(2, static_cast<uint16_t>(bits >> 16));
            setPair(0, static_cast<uint16_t>(bits));
            return true;
        }
        default:  // rst 10h, 18h, 20h, 28h, 38h
            push16(pc);
            pc = static_cast<uint16_t>(y * 8);
            return true;
        }
    }
}

// Tries the Rabbit's own DD and FD opcodes first, because executeMain() would read the same bytes
// otherwise: 0x7D is ld ix,hl here but ld a,l there. What is left goes to the Rabbit 4000's extras
// and then, if listed below, to executeMain().
bool RabbitCpu::executeIndexed(uint8_t prefix) {
    useIndex_ = true;
    useIy_ = prefix == 0xFD;
    uint8_t op = fetch();
    switch (op) {
    case 0x7C: setHl(indexRegister()); return true;  // ld hl,ix
    case 0x7D: indexRegister() = hl(); return true;  // ld ix,hl
    case 0xC4: indexRegister() = read16(static_cast<uint16_t>(sp + fetch())); return true;
    case 0xD4: write16(static_cast<uint16_t>(sp + fetch()), indexRegister()); return true;
    case 0xCC: {  // bool ix
        uint16_t r = indexRegister() != 0 ? 1 : 0;
        indexRegister() = r;
        setF(r ? 0 : Z);
        return true;
    }
    case 0xDC:
    case 0xEC: {  // and ix,de / or ix,de
        uint16_t r = op == 0xDC ? indexRegister() & de() : indexRegister() | de();
        indexRegister() = r;
        setF(logicFlags16(r));
        return true;
    }
    case 0xFC: indexRegister() = rotate16(indexRegister(), false); return true;  // rr ix
    case 0xE4:
    case 0xF4: {  // DD: ld hl,(hl+d) / ld (hl+d),hl; FD: ld hl,(iy+d) / ld (iy+d),hl
        int8_t d = static_cast<int8_t>(fetch());
        uint16_t address = static_cast<uint16_t>((useIy_ ? iy : hl()) + d);
        if (op == 0xE4)
            setHl(read16(address));
        else
            write16(address, hl());
        return true;
    }
    case 0x64:
    case 0x6C:
    case 0x65:
    case 0x6D: {  // ldp (ix),hl / ldp hl,(ix) / ldp (mn),ix / ldp ix,(mn): physical A[3:0]:address
        uint16_t logical = op & 1 ? fetch16() : indexRegister();
        uint32_t base = static_cast<uint32_t>(main.a & 0x0F) << 16;
        // These addresses are physical and bypass the segment registers. The second byte wraps
        // inside the 64K block: with A at 3 and logical 0xFFFF, the low byte is at 0x3FFFF and the
        // high byte at 0x30000.
        uint32_t low = base | logical, high = base | static_cast<uint16_t>(logical + 1);
        uint16_t source = op == 0x64 ? hl() : indexRegister();
        if (op == 0x64 || op == 0x65) {
            memory_[low] = static_cast<uint8_t>(source);
            memory_[high] = static_cast<uint8_t>(source >> 8);
        } else {
            uint16_t value = static_cast<uint16_t>(memory_[low] | memory_[high] << 8);
            if (op == 0x6C)
                setHl(value);
            else
                indexRegister() = value;
        }
        return true;
    }
    default: break;
    }
    if (model == Model::Rabbit4000 && executeIndexed4000(op)) return true;
    // The opcodes that have an IX or IY form in executeMain(). Others are refused, so that a
    // prefix does not run an instruction that has no index form.
    static const uint8_t indexed[] = {0x09, 0x19, 0x21, 0x22, 0x23, 0x29, 0x2A, 0x2B, 0x34, 0x35,
                                      0x36, 0x39, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E, 0x70,
                                      0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x86, 0x8E, 0x96, 0x9E,
                                      0xA6, 0xAE, 0xB6, 0xBE, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9, 0xCB};
    if (std::find(std::begin(indexed), std::end(indexed), op) == std::end(indexed)) return false;
    return executeMain(op);
}

// For an indexed form the caller has added the displacement, and just the memory operand (z 6) is
// allowed. Otherwise address is HL, used when z is 6.
bool RabbitCpu::executeCb(bool indexed, uint16_t address) {
    uint8_t op = fetch();
    int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (indexed && z != 6) return false;
    bool memory = z == 6;
    uint8_t value = memory ? read8(address) : reg(z);
    switch (x) {
    case 0: {
        if (y == 6) return false;  // no sll on the Rabbit
        uint8_t r = rotate(y, value);
        if (memory)
            write8(address, r);
        else
            setReg(z, r);
        return true;
    }
    // Z is the inverse of the tested bit and the other flags stay: bit 3 of 0x08 clears Z.
    case 1: setF(static_cast<uint8_t>((main.f & ~Z) | (value & (1 << y) ? 0 : Z))); return true;
    default: {
        // res and set leave the flags unchanged.
        uint8_t r =
            x == 2 ? static_cast<uint8_t>(value & ~(1 << y)) : static_cast<uint8_t>(value | 1 << y);
        if (memory)
            write8(address, r);
        else
            setReg(z, r);
        return true;
    }
    }
}

bool RabbitCpu::executeEd() {
    uint8_t op = fetch();
    auto blockMove = [&](int direction, bool repeat) {
        // The count is tested after the copy, so BC at 0 wraps to 0xFFFF and copies 65536 bytes. A
        // repeating form runs to its end within one step().
        do {
            ++iterations_;
            write8(de(), read8(hl()));
            // Storing H first does not disturb L, whose new value depends on the old L alone:
            // 0x10FF + 1 gives H 0x11, then L 0x00.
            main.h = static_cast<uint8_t>((hl() + direction) >> 8),
            main.l = static_cast<uint8_t>(hl() + direction);
            uint16_t d = static_cast<uint16_t>(de() + direction);
            main.d = static_cast<uint8_t>(d >> 8), main.e = static_cast<uint8_t>(d);
            uint16_t count = static_cast<uint16_t>(bc() - 1);
            main.b = static_cast<uint8_t>(count >> 8), main.c = static_cast<uint8_t>(count);
        } while (repeat && bc() != 0);
        // LV tells that bytes remain, so it is clear after a repeating form.
        setF(static_cast<uint8_t>((main.f & ~LV) | (bc() != 0 ? LV : 0)));
    };
    switch (op) {
    case 0x42:
    case 0x52:
    case 0x62:
    // Bits 4 and 5 of the opcode name the pair: 0x52 gives 1, DE, and 0x72 gives 3, sp.
    case 0x72: setPair(2, adc16(hl(), pair((op >> 4) & 3), true, true)); return true;
    case 0x4A:
    case 0x5A:
    case 0x6A:
    case 0x7A: setPair(2, adc16(hl(), pair((op >> 4) & 3), true, false)); return true;
    case 0x43:
    case 0x53:
    case 0x73: write16(fetch16(), pair((op >> 4) & 3)); return true;
    case 0x4B:
    case 0x5B:
    case 0x7B: setPair((op >> 4) & 3, read16(fetch16())); return true;
    // ld bc',de ; ld bc',bc ; ld de',de ; ld de',bc ; ld hl',de ; ld hl',bc
    case 0x41: alt.b = main.d, alt.c = main.e; return true;
    case 0x49: alt.b = main.b, alt.c = main.c; return true;
    case 0x51: alt.d = main.d, alt.e = main.e; return true;
    case 0x59: alt.d = main.b, alt.e = main.c; return true;
    case 0x61: alt.h = main.d, alt.l = main.e; return true;
    case 0x69: alt.h = main.b, alt.l = main.c; return true;
    // Subtracting from 0 gives neg its flags: CY unless A was 0, and LV for 0x80, which stays
    // 0x80.
    case 0x44: setReg(A, alu8(2, 0, main.a)); return true;  // neg
    case 0x45: {                                            // lret
        // Takes the return address before xpc, the reverse of lcall's pushes. The xpc byte is read
        // while the old mapping still holds.
        pc = pop16();
        xpc = stackRead8(sp);
        sp = static_cast<uint16_t>(sp + 1);
        return true;
    }
    case 0x4D: {  // reti
        // The priority byte lies on top of the return address, so it must come off first.
        ip = stackRead8(sp);
        sp = static_cast<uint16_t>(sp + 1);
        pc = pop16();
        return true;
    }
    case 0x46:
    case 0x56:
    case 0x4E:
    case 0x5E:  // ipset 0..3
        // ip works as a stack of four two-bit priorities with the current one lowest; the oldest
        // drops off the top. From 0x01, ipset 3 gives 0x07.
        ip = static_cast<uint8_t>(ip << 2 | (op == 0x46 ? 0 : op == 0x56 ? 1 : op == 0x4E ? 2 : 3));
        return true;
    // Rotates by two bits, so the previous priority becomes current and the one left goes to the
    // top: 0x07 becomes 0xC1.
    case 0x5D: ip = static_cast<uint8_t>(ip >> 2 | ip << 6); return true;  // ipres
    case 0x76:                                                             // push ip
        sp = static_cast<uint16_t>(sp - 1);
        memory_[physical(sp)] = ip;
        return true;
    case 0x7E:  // pop ip
        ip = stackRead8(sp);
        sp = static_cast<uint16_t>(sp + 1);
        return true;
    case 0x47: eir = main.a; return true;
    case 0x4F: iir = main.a; return true;
    case 0x57: setReg(A, eir); return true;
    case 0x5F: setReg(A, iir); return true;
    case 0x67: xpc = main.a; return true;
    case 0x77: setReg(A, static_cast<uint8_t>(xpc)); return true;
    case 0x54: {  // ex (sp),hl
        uint16_t top = read16(sp);
        write16(sp, hl());
        setPair(2, top);
        return true;
    }
    case 0x64:
    case 0x65:
    case 0x6C:
    case 0x6D: {  // ldp (hl),hl / ldp (mn),hl / ldp hl,(hl) / ldp hl,(mn)
        uint16_t logical = op & 1 ? fetch16() : hl();
        uint32_t base = static_cast<uint32_t>(main.a & 0x0F) << 16;
        // Physical addresses with the same wrap inside the 64K block as the IX and IY forms.
        uint32_t low = base | logical, high = base | static_cast<uint16_t>(logical + 1);
        if (op == 0x64 || op == 0x65)
            memory_[low] = main.l, memory_[high] = main.h;
        else
            setPair(2, static_cast<uint16_t>(memory_[low] | memory_[high] << 8));
        return true;
    }
    case 0xA0: blockMove(1, false); return true;
    case 0xA8: blockMove(-1, false); return true;
    case 0xB0: blockMove(1, true); return true;
    case 0xB8: blockMove(-1, true); return true;
    default:
        // The Rabbit 4000 tries its own opcodes, then the 3000A's. The Rabbit 2000 has neither.
        if (model == Model::Rabbit4000 && executeEd4000(op)) return true;
        return model != Model::Rabbit2000 && executeEd3000A(op);
    }
}

// The Rabbit 3000A's block copies name the side an IOI or IOE prefix applies to: LS* read from
// I/O space (the source), LD*SR write to it (the destination); the other side is memory.
void RabbitCpu::blockCopy(int sourceStep, int destinationStep, bool ioOnSource, bool repeat) {
    // Keeps the prefix's space, since space_ is switched twice for each byte and has to be
    // restored. With no prefix this is memory, and both sides are then memory.
    const Space io = space_;
    do {
        ++iterations_;
        space_ = ioOnSource ? io : Space::Memory;
        uint8_t value = read8(hl());
        space_ = ioOnSource ? Space::Memory : io;
        write8(de(), value);
        // A step of 0 leaves that pointer in place, so one I/O address can be read or written over
        // and over. As in blockMove, a BC of 0 means 65536 passes.
        uint16_t h = static_cast<uint16_t>(hl() + sourceStep),
                 d = static_cast<uint16_t>(de() + destinationStep),
                 count = static_cast<uint16_t>(bc() - 1);
        main.h = static_cast<uint8_t>(h >> 8), main.l = static_cast<uint8_t>(h);
        main.d = static_cast<uint8_t>(d >> 8), main.e = static_cast<uint8_t>(d);
        main.b = static_cast<uint8_t>(count >> 8), main.c = static_cast<uint8_t>(count);
    } while (repeat && bc() != 0);
    space_ = io;
    setF(static_cast<uint8_t>((main.f & ~LV) | (bc() != 0 ? LV : 0)));
}

// The instructions the Rabbit 3000A adds to the 2000. In the blockCopy() calls the steps are for
// HL, then DE: ldisr moves HL up and keeps writing to one address.
bool RabbitCpu::executeEd3000A(uint8_t op) {
    switch (op) {
    case 0x90: blockCopy(1, 0, false, true); return true;   // ldisr
    case 0x98: blockCopy(-1, 0, false, true); return true;  // lddsr
    case 0xF0: blockCopy(1, 1, true, true); return true;    // lsir
    case 0xF8: blockCopy(-1, -1, true, true); return true;  // lsdr
    case 0xD0: blockCopy(0, 1, true, true); return true;    // lsidr
    case 0xD8: blockCopy(0, -1, true, true); return true;   // lsddr
    case 0x66:                                              // push su
        sp = static_cast<uint16_t>(sp - 1);
        memory_[physical(sp)] = su;
        return true;
    case 0x6E:  // pop su
        su = stackRead8(sp);
        sp = static_cast<uint16_t>(sp + 1);
        return true;
    // su is a stack of two-bit modes like ip, with the current one lowest: from 0x00 setusr gives
    // 0x01, and sures then rotates that to 0x40.
    case 0x6F: su = static_cast<uint8_t>(su << 2 | 0x01); return true;     // setusr
    case 0x7D: su = static_cast<uint8_t>(su >> 2 | su << 6); return true;  // sures
    case 0x7F:
        // Reports the lowest bit of su, the one setusr sets, in the carry.
        setF(static_cast<uint8_t>((main.f & ~CY) | (su & 1 ? CY : 0)));
        return true;  // rdmode
    case 0x75:  // syscall: into system mode, through the vector at offset 60h of the table at IIR
        push16(pc);
        // Shifts in 00 and keeps the caller's mode above it, where sures finds it again.
        su = static_cast<uint8_t>(su << 2);
        // iir supplies the high byte: 0x12 leads to 0x1260.
        pc = static_cast<uint16_t>(iir << 8 | 0x60);
        return true;
    default: return false;
    }
}

}  // namespace board
