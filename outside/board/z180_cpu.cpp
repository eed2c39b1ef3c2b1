/*
 * Interprets Z80 and Z180 instructions one at a time against a register set, two I/O spaces and
 * one physical memory. step() decodes the bytes for timing, then executeMain() splits the opcode
 * into bit fields and passes CB, ED, DD and FD prefixes on to their own methods. While a DD or FD
 * instruction runs, index_ makes the register helpers use IX or IY in place of HL, and
 * memoryOperand() remembers the displaced address. A false result travels back up from the execute
 * methods when the model does not have the opcode, and step() then puts pc back on it.
 */
#include "outside/board/z180_cpu.h"

#include <algorithm>

#include "outside/board/cpu_timing.h"

namespace board {

namespace {

constexpr uint8_t S = Z180Cpu::kFlagS, Z = Z180Cpu::kFlagZ, Y = Z180Cpu::kFlagY,
                  H = Z180Cpu::kFlagH, X = Z180Cpu::kFlagX, PV = Z180Cpu::kFlagPV,
                  N = Z180Cpu::kFlagN, C = Z180Cpu::kFlagC;

// Folds the byte onto itself until bit 0 is the XOR of all eight bits. For 03h the folds give 03h,
// 03h and 02h; bit 0 is clear, so the parity is even.
bool parityEven(uint8_t v) {
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return (v & 1) == 0;
}

// S, Z, the bits 5 and 3 of the value, and P as parity.
uint8_t szp(uint8_t v) {
    return static_cast<uint8_t>((v & (S | Y | X)) | (v == 0 ? Z : 0) | (parityEven(v) ? PV : 0));
}
// For results where PV does not mean parity: the callers add overflow or iff2 themselves, or leave
// it clear.
uint8_t sz(uint8_t v) { return static_cast<uint8_t>((v & (S | Y | X)) | (v == 0 ? Z : 0)); }

// Opcodes that take an index register after DD or FD on both processors (the documented ones).
bool documentedIndexed(uint8_t op) {
    // CBh is listed because DD CB and FD CB lead to the indexed bit operations. EBh (EX DE,HL) is
    // not, so a prefixed one is refused on a Z180 and swaps the real HL on a Z80.
    switch (op) {
    case 0x09:
    case 0x19:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x29:
    case 0x2A:
    case 0x2B:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x39:
    case 0x46:
    case 0x4E:
    case 0x56:
    case 0x5E:
    case 0x66:
    case 0x6E:
    case 0x70:
    case 0x71:
    case 0x72:
    case 0x73:
    case 0x74:
    case 0x75:
    case 0x77:
    case 0x7E:
    case 0x86:
    case 0x8E:
    case 0x96:
    case 0x9E:
    case 0xA6:
    case 0xAE:
    case 0xB6:
    case 0xBE:
    case 0xCB:
    case 0xE1:
    case 0xE3:
    case 0xE5:
    case 0xE9:
    case 0xF9: return true;
    default: return false;
    }
}

// The Z80's undocumented forms on the index registers' halves.
bool halfIndexed(uint8_t op) {
    if (op == 0x24 || op == 0x25 || op == 0x26 || op == 0x2C || op == 0x2D || op == 0x2E)
        return true;
    // Forms with a memory operand are left out because the documented list has them. 44h (LD B,H)
    // has source 4 and qualifies; 41h (LD B,C) touches neither half, so its prefix has no effect.
    if (op >= 0x40 && op <= 0x7F && op != 0x76) {
        int dst = (op >> 3) & 7, src = op & 7;
        if (dst == 6 || src == 6) return false;
        return dst == 4 || dst == 5 || src == 4 || src == 5;
    }
    if (op >= 0x80 && op <= 0xBF) return (op & 7) == 4 || (op & 7) == 5;
    return false;
}

}  // namespace

Z180Cpu::Z180Cpu(Model model_)
    : model(model_), internalIo(0x40), externalIo(0x10000), memory_(kMemorySize) {
    reset(0);
}

// Fills memory with the given byte but clears both I/O spaces to zero, whatever the fill.
// resetRegisters() alone leaves memory and I/O contents as they are.
void Z180Cpu::reset(uint8_t fill) {
    std::fill(memory_.begin(), memory_.end(), fill);
    std::fill(internalIo.begin(), internalIo.end(), 0);
    std::fill(externalIo.begin(), externalIo.end(), 0);
    resetRegisters();
}

// Also restarts the cycle count and returns to bank 0, which physical() treats as unbanked. The
// model and the place and size of the bank window are kept.
void Z180Cpu::resetRegisters() {
    main = Bank();
    alt = Bank();
    ix = iy = 0xFFFF;
    sp = 0xFFFF;
    pc = 0;
    i = r = im = 0;
    iff1 = iff2 = halted = false;
    // With CBAR at F0h and both base registers zero, each logical address maps to the same
    // physical one.
    cbar = 0xF0;
    cbr = bbr = icr = 0;
    currentBank = 0;
    index_ = Index::HL;
    cycles = 0;
}

// Turns a 16-bit logical address into a physical one, wrapped to the memory size by a mask, which
// needs that size to be a power of two.
uint32_t Z180Cpu::physical(uint16_t logical) const {
    uint32_t address = logical;
    if (model == Model::Z80) {
        // The banks lie one after another from 10000h, bank 1 first. With a window at 8000h of
        // 4000h bytes and bank 2 selected, 8123h becomes 10000h + 4000h + 123h = 14123h. The end
        // is computed in 32 bits so that a window reaching FFFFh does not wrap to zero.
        if (bankSize != 0 && currentBank != 0 && logical >= bankStart &&
            address < static_cast<uint32_t>(bankStart) + bankSize)
            return (0x10000 + (currentBank - 1u) * bankSize + (address - bankStart)) &
                   (kMemorySize - 1);
        return address;
    }
    // The high nibble of CBAR is the first 4 KB page that CBR relocates, the low nibble the first
    // that BBR relocates; pages below both stay in place. With CBAR C4h, CBR 20h and BBR 10h,
    // D000h becomes 2D000h, 5000h becomes 15000h and 3000h stays. The high nibble is tested first,
    // so CBR wins where both match.
    uint32_t page = logical >> 12;
    if (page >= static_cast<uint32_t>(cbar >> 4))
        return (address + (static_cast<uint32_t>(cbr) << 12)) & (kMemorySize - 1);
    if (page >= static_cast<uint32_t>(cbar & 0x0F))
        return (address + (static_cast<uint32_t>(bbr) << 12)) & (kMemorySize - 1);
    return address;
}

// The internal registers answer only when the high port byte is zero and bits 7 and 6 match those
// of icr. With icr at 40h, port 0079h reads bbr, while 0179h goes to the external space.
uint8_t Z180Cpu::in(uint16_t port) {
    if (model == Model::Z180 && (port >> 8) == 0 && (port & 0xC0) == (icr & 0xC0)) {
        // The MMU registers and icr live in members of their own, which address translation and
        // port decoding read directly. Their slots in internalIo are not used.
        switch (port & 0x3F) {
        case 0x38: return cbr;
        case 0x39: return bbr;
        case 0x3A: return cbar;
        case 0x3F: return icr;
        default: return internalIo[port & 0x3F];
        }
    }
    return externalIo[port];
}

void Z180Cpu::out(uint16_t port, uint8_t value) {
    // The hook runs before the value is stored, for internal and external ports alike, and gets
    // the port as the program gave it.
    if (access) access(port, 2);
    if (model == Model::Z180 && (port >> 8) == 0 && (port & 0xC0) == (icr & 0xC0)) {
        switch (port & 0x3F) {
        case 0x38: cbr = value; break;
        case 0x39: bbr = value; break;
        case 0x3A: cbar = value; break;
        // This moves the whole internal block for later accesses; the write itself was decoded
        // with the old value. After 40h is written to port 3Fh, icr is found at 7Fh.
        case 0x3F: icr = value; break;
        default: internalIo[port & 0x3F] = value; break;
        }
        return;
    }
    externalIo[port] = value;
    // Only the low port byte is compared because OUT (n),A puts A on the high one. The new bank
    // counts from the next address translation, so the next opcode may already come from it.
    if (model == Model::Z80 && bankSize != 0 && (port & 0xFF) == bankPort) currentBank = value;
}

// pc is 16 bits wide and wraps from FFFFh to 0000h; the translation uses its value before the
// increment.
uint8_t Z180Cpu::fetch() { return memory_[physical(pc++)]; }

// The low byte needs a statement of its own: C++ does not fix which side of the | is evaluated
// first, and two fetches in one expression could swap the bytes. 34h 12h gives 1234h.
uint16_t Z180Cpu::fetch16() {
    uint8_t low = fetch();
    return static_cast<uint16_t>(low | fetch() << 8);
}

// The cast wraps the second address within 64 KB, so a word at FFFFh takes its high byte from
// 0000h.
uint16_t Z180Cpu::read16(uint16_t address) const {
    return static_cast<uint16_t>(read8(address) | read8(static_cast<uint16_t>(address + 1)) << 8);
}

void Z180Cpu::write16(uint16_t address, uint16_t value) {
    write8(address, static_cast<uint8_t>(value));
    write8(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

// sp moves before the write, so it points at the low byte of the last word pushed. From 0000h it
// wraps to FFFEh.
void Z180Cpu::push16(uint16_t value) {
    sp = static_cast<uint16_t>(sp - 2);
    write16(sp, value);
}

uint16_t Z180Cpu::pop16() {
    uint16_t value = read16(sp);
    sp = static_cast<uint16_t>(sp + 2);
    return value;
}

// Gives the address behind operand code 6: HL, or the index register plus a signed displacement.
// The displacement is fetched from the code once per instruction and the address kept, since INC
// (IX+d) and its like may ask again and a second fetch would swallow the next byte. With IX at
// 1000h and displacement FEh the address is 0FFEh.
uint16_t Z180Cpu::memoryOperand() {
    if (index_ == Index::HL) return hl();
    if (!haveDisplacement_) {
        auto d = static_cast<int8_t>(fetch());
        operandAddress_ = static_cast<uint16_t>(indexRegister() + d);
        haveDisplacement_ = true;
    }
    return operandAddress_;
}

// Takes the register code of the opcodes. Code 6 is the memory operand, and under an index prefix
// reading it can also advance pc past the displacement.
uint8_t Z180Cpu::reg(int index) {
    switch (index) {
    case 0: return main.b;
    case 1: return main.c;
    case 2: return main.d;
    case 3: return main.e;
    case 4: return index_ == Index::HL ? main.h : static_cast<uint8_t>(indexRegister() >> 8);
    case 5: return index_ == Index::HL ? main.l : static_cast<uint8_t>(indexRegister());
    case 6: return read8(memoryOperand());
    default: return main.a;
    }
}

void Z180Cpu::setReg(int index, uint8_t value) {
    switch (index) {
    case 0: main.b = value; break;
    case 1: main.c = value; break;
    case 2: main.d = value; break;
    case 3: main.e = value; break;
    case 4:
        if (index_ == Index::HL)
            main.h = value;
        else
            indexRegister() = static_cast<uint16_t>((indexRegister() & 0x00FF) | value << 8);
        break;
    case 5:
        if (index_ == Index::HL)
            main.l = value;
        else
            indexRegister() = static_cast<uint16_t>((indexRegister() & 0xFF00) | value);
        break;
    case 6: write8(memoryOperand(), value); break;
    default: main.a = value; break;
    }
}

// Code 3 means SP here. PUSH and POP use the same code for AF and handle that themselves.
uint16_t Z180Cpu::pair(int index) const {
    switch (index) {
    case 0: return bc();
    case 1: return de();
    case 2: return index_ == Index::HL ? hl() : index_ == Index::IX ? ix : iy;
    default: return sp;
    }
}

void Z180Cpu::setPair(int index, uint16_t value) {
    auto high = static_cast<uint8_t>(value >> 8), low = static_cast<uint8_t>(value);
    switch (index) {
    case 0: main.b = high, main.c = low; break;
    case 1: main.d = high, main.e = low; break;
    case 2:
        if (index_ == Index::HL)
            main.h = high, main.l = low;
        else
            indexRegister() = value;
        break;
    default: sp = value; break;
    }
}

// Codes run in pairs, flag clear then flag set: NZ, Z, NC, C, PO, PE, P, M.
bool Z180Cpu::condition(int cc) const {
    uint8_t f = main.f;
    switch (cc) {
    case 0: return !(f & Z);
    case 1: return f & Z;
    case 2: return !(f & C);
    case 3: return f & C;
    case 4: return !(f & PV);
    case 5: return f & PV;
    case 6: return !(f & S);
    default: return f & S;
    }
}

// The operation code is the middle field of the opcode, shared by the register and immediate
// forms. The result goes to A, except for CP, which changes the flags alone.
void Z180Cpu::alu(int op, uint8_t value) {
    uint8_t a = main.a;
    bool carry = main.f & C;
    switch (op) {
    case 0:    // ADD
    case 1: {  // ADC
        // Summed wider than 8 bits so that the carry shows as a value above FFh. 7Fh + 01h gives
        // 80h: H is set by the carry out of bit 3, PV because two positive operands gave a
        // negative result, and C stays clear.
        unsigned result = a + value + (op == 1 && carry ? 1u : 0u);
        auto r8 = static_cast<uint8_t>(result);
        main.f = static_cast<uint8_t>(sz(r8) | ((a ^ value ^ r8) & H) |
                                      (((a ^ r8) & (value ^ r8) & 0x80) ? PV : 0) |
                                      (result > 0xFF ? C : 0));
        main.a = r8;
        break;
    }
    case 2:    // SUB
    case 3:    // SBC
    case 7: {  // CP
        // A borrow wraps the unsigned result to a huge value, so the same test against FFh yields
        // C. 10h - 20h leaves F0h in the low byte with C set.
        unsigned result = a - value - (op == 3 && carry ? 1u : 0u);
        auto r8 = static_cast<uint8_t>(result);
        uint8_t f = static_cast<uint8_t>((r8 & S) | (r8 == 0 ? Z : 0) | ((a ^ value ^ r8) & H) |
                                         (((a ^ value) & (a ^ r8) & 0x80) ? PV : 0) | N |
                                         (result > 0xFF ? C : 0));
        // CP takes bits 5 and 3 from the operand, the others from the result.
        f |= (op == 7 ? value : r8) & (Y | X);
        main.f = f;
        if (op != 7) main.a = r8;
        break;
    }
    // AND sets H, while XOR and OR clear it; all three clear N and C.
    case 4: main.a = a & value, main.f = static_cast<uint8_t>(szp(main.a) | H); break;
    case 5: main.a = a ^ value, main.f = szp(main.a); break;
    default: main.a = a | value, main.f = szp(main.a); break;
    }
}

// C is carried over unchanged, so a program can count with INC or DEC between the steps of a
// multi-byte addition. PV marks the one overflow in each direction, 7Fh to 80h and 80h to 7Fh.
uint8_t Z180Cpu::incDec(uint8_t value, bool decrement) {
    auto r8 = static_cast<uint8_t>(decrement ? value - 1 : value + 1);
    uint8_t f = static_cast<uint8_t>((main.f & C) | sz(r8));
    if (decrement) {
        f |= N;
        if ((r8 & 0x0F) == 0x0F) f |= H;
        if (r8 == 0x7F) f |= PV;
    } else {
        if ((r8 & 0x0F) == 0) f |= H;
        if (r8 == 0x80) f |= PV;
    }
    main.f = f;
    return r8;
}

// The bit shifted out becomes C and the other flags come from the result. RL of 81h with C clear
// gives 02h and sets C. SRA repeats the sign bit, so 82h becomes C1h.
uint8_t Z180Cpu::rotateShift(int op, uint8_t v) {
    bool carry = main.f & C;
    bool out;
    uint8_t r8;
    switch (op) {
    case 0: out = v & 0x80, r8 = static_cast<uint8_t>(v << 1 | (out ? 1 : 0)); break;    // RLC
    case 1: out = v & 1, r8 = static_cast<uint8_t>(v >> 1 | (out ? 0x80 : 0)); break;    // RRC
    case 2: out = v & 0x80, r8 = static_cast<uint8_t>(v << 1 | (carry ? 1 : 0)); break;  // RL
    case 3: out = v & 1, r8 = static_cast<uint8_t>(v >> 1 | (carry ? 0x80 : 0)); break;  // RR
    case 4: out = v & 0x80, r8 = static_cast<uint8_t>(v << 1); break;                    // SLA
    case 5: out = v & 1, r8 = static_cast<uint8_t>((v >> 1) | (v & 0x80)); break;        // SRA
    case 6: out = v & 0x80, r8 = static_cast<uint8_t>(v << 1 | 1); break;                // SLL
    default: out = v & 1, r8 = static_cast<uint8_t>(v >> 1); break;                      // SRL
    }
    main.f = static_cast<uint8_t>(szp(r8) | (out ? C : 0));
    return r8;
}

// S, Z and PV survive a 16-bit ADD. H is the carry out of bit 11: 0FFFh + 1 = 1000h sets it.
uint16_t Z180Cpu::add16(uint16_t a, uint16_t b) {
    unsigned result = a + b;
    auto r16 = static_cast<uint16_t>(result);
    main.f = static_cast<uint8_t>((main.f & (S | Z | PV)) | ((r16 >> 8) & (Y | X)) |
                                  (((a ^ b ^ r16) >> 8) & H) | (result > 0xFFFF ? C : 0));
    return r16;
}

// Unlike add16() this sets all the flags, Z from the full 16 bits. The unsigned carry makes a
// borrow wrap above FFFFh: 0 - 0 - 1 gives FFFFh with C set.
uint16_t Z180Cpu::adcSbc16(uint16_t a, uint16_t b, bool subtract) {
    unsigned carry = main.f & C ? 1 : 0;
    unsigned result = subtract ? a - b - carry : a + b + carry;
    auto r16 = static_cast<uint16_t>(result);
    bool overflow = subtract ? ((a ^ b) & (a ^ r16) & 0x8000) : ((a ^ r16) & (b ^ r16) & 0x8000);
    main.f = static_cast<uint8_t>(((r16 >> 8) & (S | Y | X)) | (r16 == 0 ? Z : 0) |
                                  (((a ^ b ^ r16) >> 8) & H) | (overflow ? PV : 0) |
                                  (subtract ? N : 0) | (result > 0xFFFF ? C : 0));
    return r16;
}

// Corrects A to two decimal digits after an addition or, with N set, a subtraction. 15h + 27h
// leaves 3Ch; its low digit exceeds 9, so 06h is added and A becomes 42h.
void Z180Cpu::daa() {
    uint8_t a = main.a, f = main.f, correction = 0;
    bool carry = f & C;
    if ((f & H) || (a & 0x0F) > 9) correction |= 0x06;
    // Compared with the value before the low digit is corrected: 9Ah takes both corrections, 66h
    // in all, and becomes 00h with C set. C once set is never cleared here.
    if (carry || a > 0x99) correction |= 0x60, carry = true;
    uint8_t result =
        f & N ? static_cast<uint8_t>(a - correction) : static_cast<uint8_t>(a + correction);
    uint8_t half = f & N ? ((f & H) && (a & 0x0F) < 6 ? H : 0) : ((a & 0x0F) > 9 ? H : 0);
    main.a = result;
    main.f = static_cast<uint8_t>(szp(result) | (f & N) | half | (carry ? C : 0));
}

// Runs one instruction and returns true, or returns false with pc back on an opcode the model does
// not have. A halted processor returns true at once, without using cycles or moving pc.
bool Z180Cpu::step() {
    if (halted) return true;
    uint16_t start = pc;
    // Timed from the bytes as they stand before the instruction runs.
    uint8_t code[8];
    // Each byte is translated separately because an instruction can straddle an MMU page or the
    // edge of the bank window.
    for (int k = 0; k < 8; ++k) code[k] = memory_[physical(static_cast<uint16_t>(start + k))];
    const isa::Cpu set = model == Model::Z80 ? isa::Cpu::Z80 : isa::Cpu::Z180;
    const isa::Decoded insn = isa::decode(isa::z80(), code, sizeof code, set, start);
    // Taken while B and F still hold what the instruction will test; DJNZ, for one, decrements B
    // as it runs.
    const int holds = conditionBeforeRun(insn, main.b, [this](int cc) { return condition(cc); });
    iterations_ = 0;
    index_ = Index::HL;
    haveDisplacement_ = false;
    // The count stays in the low seven bits and bit 7 is kept, so FFh is followed by 80h. The
    // prefix handlers count once more for their second opcode byte.
    r = static_cast<uint8_t>((r & 0x80) | ((r + 1) & 0x7F));
    if (executeMain(fetch())) {
        // An instruction the decoder finds no form for still runs but adds no cycles. iterations_
        // tells the timing how many passes a block instruction made.
        if (insn.form)
            cycles += cyclesOfRun(insn, insn.form->clocksOn(set), holds, start, pc, iterations_);
        return true;
    }
    pc = start;
    // A refused DD CB or FD CB operation returns with index_ still on IX or IY.
    index_ = Index::HL;
    return false;
}

// Splits the opcode into x (bits 7-6), y (5-3), z (2-0) and p (5-4). 86h gives x 2, y 0, z 6: ADD
// A,(HL). A false result can come only from the prefixed opcodes.
bool Z180Cpu::executeMain(uint8_t op) {
    int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1;
    if (x == 1) {
        if (op == 0x76) {  // HALT
            halted = true;
            return true;
        }
        // With a memory operand the other register is the real H or L, never an index half.
        if (y == 6) {
            // The address is worked out while index_ still names the index register. DD 74 05 then
            // stores the real H at IX+5.
            uint16_t address = memoryOperand();
            Index saved = index_;
            index_ = Index::HL;
            uint8_t value = reg(z);
            index_ = saved;
            write8(address, value);
            return true;
        }
        if (z == 6) {
            uint8_t value = read8(memoryOperand());
            Index saved = index_;
            index_ = Index::HL;
            setReg(y, value);
            index_ = saved;
            return true;
        }
        setReg(y, reg(z));
        return true;
    }
    if (x == 2) {
        alu(y, reg(z));
        return true;
    }
    if (x == 0) {
        switch (z) {
        case 0:
            switch (y) {
            case 0: return true;  // NOP
            case 1: std::swap(main.a, alt.a), std::swap(main.f, alt.f); return true;
            case 2: {  // DJNZ
                auto d = static_cast<int8_t>(fetch());
                // The displacement counts from the byte after the instruction. B is decremented
                // before the test, so starting at 0 it makes 256 passes. No flag changes.
                if (--main.b != 0) pc = static_cast<uint16_t>(pc + d);
                return true;
            }
            case 3: {
                auto d = static_cast<int8_t>(fetch());
                pc = static_cast<uint16_t>(pc + d);
                return true;
            }
            default: {
                // Fetched even when the condition fails, so that pc passes it. Only conditions 0
                // to 3 exist for JR, hence y - 4.
                auto d = static_cast<int8_t>(fetch());
                if (condition(y - 4)) pc = static_cast<uint16_t>(pc + d);
                return true;
            }
            }
        case 1:
            // Under a prefix pair 2 is the index register on both sides, so DD 29 adds IX to
            // itself.
            if (y & 1)
                setPair(2, add16(pair(2), pair(p)));
            else
                setPair(p, fetch16());
            return true;
        case 2:
            switch (y) {
            case 0: write8(bc(), main.a); return true;
            case 1: main.a = read8(bc()); return true;
            case 2: write8(de(), main.a); return true;
            case 3: main.a = read8(de()); return true;
            case 4: write16(fetch16(), pair(2)); return true;
            case 5: setPair(2, read16(fetch16())); return true;
            case 6: write8(fetch16(), main.a); return true;
            default: main.a = read8(fetch16()); return true;
            }
        // The 16-bit INC and DEC wrap and leave the flags alone.
        case 3: setPair(p, static_cast<uint16_t>(pair(p) + (y & 1 ? -1 : 1))); return true;
        case 4:
        case 5: {
            if (y == 6) {
                uint16_t address = memoryOperand();
                write8(address, incDec(read8(address), z == 5));
            } else {
                setReg(y, incDec(reg(y), z == 5));
            }
            return true;
        }
        case 6: {
            if (y == 6) {
                // The displacement comes before the immediate value, so the address must be
                // settled first: DD 36 05 42 writes 42h to IX+5.
                uint16_t address = memoryOperand();
                write8(address, fetch());
            } else {
                setReg(y, fetch());
            }
            return true;
        }
        default: {
            uint8_t a = main.a, f = main.f;
            switch (y) {
            case 0:
            case 1:
            case 2:
            case 3: {  // RLCA RRCA RLA RRA: only H, N and C change (and bits 5, 3 from A)
                // rotateShift() sets S, Z and PV from its result; these four keep the old ones and
                // take only the new C from it.
                uint8_t keep = static_cast<uint8_t>(f & (S | Z | PV));
                uint8_t result = rotateShift(y, a);
                main.a = result;
                main.f = static_cast<uint8_t>(keep | (result & (Y | X)) | (main.f & C));
                return true;
            }
            case 4: daa(); return true;
            case 5:
                main.a = static_cast<uint8_t>(~a);
                main.f = static_cast<uint8_t>((f & (S | Z | PV | C)) | H | N | (main.a & (Y | X)));
                return true;
            case 6:
                main.f = static_cast<uint8_t>((f & (S | Z | PV)) | C | (a & (Y | X)));
                return true;
            default:
                // C is inverted and H receives the old C.
                main.f = static_cast<uint8_t>((f & (S | Z | PV)) | (f & C ? H : C) | (a & (Y | X)));
                return true;
            }
        }
        }
    }
    // x == 3
    switch (z) {
    case 0:
        if (condition(y)) pc = pop16();
        return true;
    case 1:
        switch (y) {
        case 1: pc = pop16(); return true;
        case 3:
            std::swap(main.b, alt.b), std::swap(main.c, alt.c);
            std::swap(main.d, alt.d), std::swap(main.e, alt.e);
            std::swap(main.h, alt.h), std::swap(main.l, alt.l);
            return true;
        // Jumps to the register's own value; despite the usual (HL) notation no memory is read.
        case 5: pc = pair(2); return true;
        case 7: sp = pair(2); return true;
        default: {
            uint16_t value = pop16();
            if (p == 3)
                main.a = static_cast<uint8_t>(value >> 8), main.f = static_cast<uint8_t>(value);
            else
                setPair(p, value);
            return true;
        }
        }
    case 2: {
        // Both target bytes are read whether or not the jump is taken, since pc must end up after
        // them.
        uint16_t target = fetch16();
        if (condition(y)) pc = target;
        return true;
    }
    case 3:
        switch (y) {
        case 0: pc = fetch16(); return true;
        case 1: return executeCb();
        // A forms the high port byte: with A at 12h and n at 34h the port is 1234h. On a Z180 the
        // internal registers are thus reached this way only while A is 0.
        case 2: out(static_cast<uint16_t>(main.a << 8 | fetch()), main.a); return true;
        case 3: main.a = in(static_cast<uint16_t>(main.a << 8 | fetch())); return true;
        case 4: {
            // The stacked word is read before it is overwritten; sp does not change.
            uint16_t value = read16(sp);
            write16(sp, pair(2));
            setPair(2, value);
            return true;
        }
        case 5: std::swap(main.d, main.h), std::swap(main.e, main.l); return true;
        case 6: iff1 = iff2 = false; return true;
        default: iff1 = iff2 = true; return true;
        }
    case 4: {
        uint16_t target = fetch16();
        // pc already stands after the operand, so the pushed value is the return address.
        if (condition(y)) push16(pc), pc = target;
        return true;
    }
    case 5:
        switch (y) {
        case 1: {
            uint16_t target = fetch16();
            push16(pc);
            pc = target;
            return true;
        }
        case 3: return executeIndexed(Index::IX);
        case 5: return executeEd();
        case 7: return executeIndexed(Index::IY);
        default: push16(p == 3 ? af() : pair(p)); return true;
        }
    case 6: alu(y, fetch()); return true;
    default:
        // The pushed address is one past the opcode. F7h has y = 6 and goes to 0030h, the RST 30h
        // the board plants as a breakpoint.
        push16(pc);
        pc = static_cast<uint16_t>(y * 8);
        return true;
    }
}

// Runs the opcode after DD or FD with index_ switched. On a Z180 an undocumented combination is
// refused; on a Z80 it uses an index half or drops the prefix. Of several prefixes in a row the
// last one counts, because index_ is not set until an opcode that uses it is found.
bool Z180Cpu::executeIndexed(Index index) {
    r = static_cast<uint8_t>((r & 0x80) | ((r + 1) & 0x7F));
    uint8_t op = fetch();
    bool documented = documentedIndexed(op);
    if (!documented) {
        if (model == Model::Z180) return false;
        // A Z80 ignores a prefix that meets no HL: the instruction runs as it stands.
        if (!halfIndexed(op)) return executeMain(op);
    }
    index_ = index;
    haveDisplacement_ = false;
    if (op == 0xCB) {
        // The address is kept, so executeCb() finds the operation byte next and its own
        // memoryOperand() call fetches nothing more.
        memoryOperand();  // the displacement comes before the operation byte
        return executeCb();
    }
    bool ok = executeMain(op);
    index_ = Index::HL;
    return ok;
}

bool Z180Cpu::executeCb() {
    bool indexed = index_ != Index::HL;
    // The operation byte after DD CB d or FD CB d is not counted in r.
    if (!indexed) r = static_cast<uint8_t>((r & 0x80) | ((r + 1) & 0x7F));
    uint8_t op = fetch();
    int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (x == 0 && y == 6 && model == Model::Z180) return false;  // SLL
    if (indexed && z != 6 && model == Model::Z180) return false;
    // With an index prefix the operand is in memory whatever z says; z can then only name a
    // register for the copy.
    uint16_t address = indexed || z == 6 ? memoryOperand() : 0;
    uint8_t value = indexed || z == 6 ? read8(address) : reg(z);
    index_ = Index::HL;  // a register the indexed forms copy into is the real H or L
    uint8_t result = value;
    switch (x) {
    case 0: result = rotateShift(y, value); break;
    case 1: {
        bool set = value & (1 << y);
        // Bits 5 and 3 come from the high address byte for a memory operand and from the value for
        // a register. PV follows Z, and S can be set only by BIT 7.
        uint8_t bits = indexed || z == 6 ? static_cast<uint8_t>(address >> 8) : value;
        main.f = static_cast<uint8_t>((main.f & C) | H | (set ? 0 : Z | PV) |
                                      (y == 7 && set ? S : 0) | (bits & (Y | X)));
        return true;
    }
    case 2: result = static_cast<uint8_t>(value & ~(1 << y)); break;
    default: result = static_cast<uint8_t>(value | (1 << y)); break;
    }
    if (indexed || z == 6) write8(address, result);
    // For a plain CB opcode this writes the register operand. For an indexed one on a Z80 it is an
    // extra copy: DD CB 05 00 rotates the byte at IX+5 and also puts the result in B.
    if (!(z == 6)) setReg(z, result);
    return true;
}

// A repeating form runs to its end within one step(). BC is decremented before the test, so 0
// moves 65536 bytes. step is 1 for the incrementing forms and -1 for the decrementing ones.
void Z180Cpu::blockLoad(int step, bool repeat) {
    do {
        ++iterations_;
        uint8_t value = read8(hl());
        write8(de(), value);
        setPair(1, static_cast<uint16_t>(de() + step));
        index_ = Index::HL;
        setPair(2, static_cast<uint16_t>(hl() + step));
        setPair(0, static_cast<uint16_t>(bc() - 1));
        // The two undocumented flags come from the moved byte plus A: X from bit 3 and Y from bit
        // 1, shifted up to bit 5.
        auto n = static_cast<uint8_t>(value + main.a);
        main.f = static_cast<uint8_t>((main.f & (S | Z | C)) | (bc() != 0 ? PV : 0) | (n & X) |
                                      ((n << 4) & Y));
    } while (repeat && bc() != 0);
}

void Z180Cpu::blockCompare(int step, bool repeat) {
    do {
        ++iterations_;
        uint8_t value = read8(hl());
        auto result = static_cast<uint8_t>(main.a - value);
        setPair(2, static_cast<uint16_t>(hl() + step));
        setPair(0, static_cast<uint16_t>(bc() - 1));
        uint8_t half = (main.a ^ value ^ result) & H;
        auto n = static_cast<uint8_t>(result - (half ? 1 : 0));
        main.f = static_cast<uint8_t>((main.f & C) | N | (result & S) | (result == 0 ? Z : 0) |
                                      half | (bc() != 0 ? PV : 0) | (n & X) | ((n << 4) & Y));
        // On a match HL has already moved past the byte and BC has counted it. Z tells a match
        // from running out, and PV whether BC still has bytes left.
        if (result == 0) break;
    } while (repeat && bc() != 0);
}

void Z180Cpu::blockIn(int step, bool repeat) {
    do {
        ++iterations_;
        // The port carries B before it is decremented; blockOut() decrements first. With B at 5 an
        // INI sees 5 in the high port byte, an OUTI sees 4.
        uint8_t value = in(bc());
        write8(hl(), value);
        setPair(2, static_cast<uint16_t>(hl() + step));
        main.b = static_cast<uint8_t>(main.b - 1);
        main.f = static_cast<uint8_t>(sz(main.b) | N | (main.f & C));
    } while (repeat && main.b != 0);
}

void Z180Cpu::blockOut(int step, bool repeat) {
    do {
        ++iterations_;
        uint8_t value = read8(hl());
        main.b = static_cast<uint8_t>(main.b - 1);
        out(bc(), value);
        setPair(2, static_cast<uint16_t>(hl() + step));
        main.f = static_cast<uint8_t>(sz(main.b) | N | (main.f & C));
    } while (repeat && main.b != 0);
}

// OTIM and its kin: to the internal port in C, C steps with HL.
void Z180Cpu::blockOutZ180(int step, bool repeat) {
    // The port has a zero high byte, so it can reach the internal registers. With icr at 0, B at 3
    // and C at 38h, the repeating form going up loads cbr, bbr and cbar in turn. B at 0 makes 256
    // passes.
    do {
        ++iterations_;
        uint8_t value = read8(hl());
        out(main.c, value);
        setPair(2, static_cast<uint16_t>(hl() + step));
        main.c = static_cast<uint8_t>(main.c + step);
        uint8_t before = main.b;
        main.b = static_cast<uint8_t>(before - 1);
        main.f = static_cast<uint8_t>(szp(main.b) | ((before & 0x0F) == 0 ? H : 0) |
                                      (value & 0x80 ? N : 0) | (before == 0 ? C : 0));
    } while (repeat && main.b != 0);
}

bool Z180Cpu::executeEd() {
    r = static_cast<uint8_t>((r & 0x80) | ((r + 1) & 0x7F));
    uint8_t op = fetch();
    // The Z180's own opcodes must be picked out first, because several of them, such as 4Ch (MLT
    // BC), would otherwise fall among the repeats of NEG and IM below.
    if (model == Model::Z180) {
        int handled = -1;
        switch (op) {
        case 0x4C:
        case 0x5C:
        case 0x6C:
        case 0x7C:
        case 0x64:
        case 0x74:
        case 0x76:
        case 0x83:
        case 0x8B:
        case 0x93:
        case 0x9B: handled = 1; break;
        default:
            // Below 40h the forms with low bits 0, 1, 4 and 5 go on; the others reach the last
            // return, which refuses them on a Z180.
            if (op < 0x40 && (op & 6) != 2 && (op & 6) != 6) handled = 1;
            break;
        }
        if (handled == 1) return executeEdZ180(op);
    }
    int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1;
    if (x == 1) {
        switch (z) {
        case 0: {  // IN r,(C); y 6 sets the flags only
            if (y == 6 && model == Model::Z180) return false;
            uint8_t value = in(bc());
            main.f = static_cast<uint8_t>(szp(value) | (main.f & C));
            if (y != 6) setReg(y, value);
            return true;
        }
        case 1:
            if (y == 6 && model == Model::Z180) return false;
            // On a Z80 y 6 has no register to send, so zero goes out.
            out(bc(), y == 6 ? 0 : reg(y));
            return true;
        case 2: setPair(2, adcSbc16(hl(), pair(p), !(y & 1))); return true;
        case 3:
            if (y & 1)
                setPair(p, read16(fetch16()));
            else
                write16(fetch16(), pair(p));
            return true;
        case 4:
            if (y != 0 && model == Model::Z180) return false;
            {
                // Computed as 0 - A so that alu() sets the flags: 01h gives FFh with C, 80h stays
                // 80h with PV, and 00h leaves C clear.
                uint8_t a = main.a;
                main.a = 0;
                alu(2, a);
            }
            return true;
        case 5:
            if (y > 1 && model == Model::Z180) return false;
            // iff1 gets back the state held in iff2; RETN and RETI act alike here.
            iff1 = iff2;
            pc = pop16();
            return true;
        case 6:
            if ((y == 1 || y >= 4) && model == Model::Z180) return false;
            // Maps y 0, 2 and 3 to modes 0, 1 and 2; the other codes, accepted on a Z80 only,
            // repeat these modes.
            im = static_cast<uint8_t>((y & 3) < 2 ? 0 : (y & 3) - 1);
            return true;
        default:
            switch (y) {
            case 0: i = main.a; return true;
            case 1: r = main.a; return true;
            case 2:
            case 3:
                main.a = y == 2 ? i : r;
                // PV shows iff2, which lets a program find out whether interrupts were enabled.
                main.f = static_cast<uint8_t>(sz(main.a) | (iff2 ? PV : 0) | (main.f & C));
                return true;
            case 4:
            case 5: {  // RRD, RLD
                uint16_t address = hl();
                uint8_t m = read8(address), a = main.a;
                // Moves three digits round between A and (HL). With A 84h and memory 20h, RRD
                // leaves 42h in memory and 80h in A. With A 7Ah and memory 31h, RLD leaves 1Ah and
                // 73h.
                if (y == 4) {
                    write8(address, static_cast<uint8_t>((a << 4) | (m >> 4)));
                    main.a = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
                } else {
                    write8(address, static_cast<uint8_t>((m << 4) | (a & 0x0F)));
                    main.a = static_cast<uint8_t>((a & 0xF0) | (m >> 4));
                }
                main.f = static_cast<uint8_t>(szp(main.a) | (main.f & C));
                return true;
            }
            default:
                if (model == Model::Z180) return false;
                return true;  // a Z80 takes it as two NOPs
            }
        }
    }
    // Bit 0 of y gives the direction and y from 6 up the repeating form: B0h has y 6 and z 0 and
    // is LDIR, B8h has y 7 and is LDDR.
    if (x == 2 && z <= 3 && y >= 4) {
        int step = y & 1 ? -1 : 1;
        bool repeat = y >= 6;
        switch (z) {
        case 0: blockLoad(step, repeat); return true;
        case 1: blockCompare(step, repeat); return true;
        case 2: blockIn(step, repeat); return true;
        default: blockOut(step, repeat); return true;
        }
    }
    return model == Model::Z80;  // a Z80 takes the other ED opcodes as two NOPs
}

bool Z180Cpu::executeEdZ180(uint8_t op) {
    if (op < 0x40) {
        int y = (op >> 3) & 7;
        switch (op & 7) {
        case 0: {  // IN0 r,(n)
            // The port is the immediate byte with a zero high byte, unlike IN A,(n), so the
            // internal registers answer whatever A holds.
            uint8_t value = in(fetch());
            main.f = static_cast<uint8_t>(szp(value) | (main.f & C));
            if (y != 6) setReg(y, value);
            return true;
        }
        case 1:  // OUT0 (n),r
            if (y == 6) return false;
            out(fetch(), reg(y));
            return true;
        case 4:  // TST r, TST (HL)
            // An AND that leaves A unchanged and sets only the flags.
            main.f = static_cast<uint8_t>(szp(main.a & reg(y)) | H);
            return true;
        default: return false;
        }
    }
    switch (op) {
    case 0x4C:
    case 0x5C:
    case 0x6C:
    case 0x7C: {  // MLT
        int p = (op >> 4) & 3;
        uint16_t v = pair(p);
        // Multiplies the two halves into the whole pair: 1234h becomes 12h * 34h = 03A8h. The
        // largest product, FE01h, fits, and no flag changes.
        setPair(p, static_cast<uint16_t>((v >> 8) * (v & 0xFF)));
        return true;
    }
    case 0x64: main.f = static_cast<uint8_t>(szp(main.a & fetch()) | H); return true;
    case 0x74: {
        // The mask follows the opcode, while the port number comes from C with a zero high byte.
        uint8_t mask = fetch();
        main.f = static_cast<uint8_t>(szp(in(main.c) & mask) | H);
        return true;
    }
    case 0x76: halted = true; return true;  // SLP
    case 0x83: blockOutZ180(1, false); return true;
    case 0x8B: blockOutZ180(-1, false); return true;
    case 0x93: blockOutZ180(1, true); return true;
    // Only 9Bh can arrive here, since executeEd() passes on no other code from 40h up that is not
    // listed above.
    default: blockOutZ180(-1, true); return true;
    }
}

}  // namespace board
