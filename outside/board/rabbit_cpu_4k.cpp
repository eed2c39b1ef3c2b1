// The Rabbit 4000's own instructions of the ED, DD and FD pages: the far returns and calls that
// the debugger's run control leaves to the kernel, and the 32-bit registers BCDE, JKHL and
// PW..PZ with their loads, stores and arithmetic. A pointer register holds a physical address,
// or a logical one in its low 16 bits when its high 16 bits are FFFFh (as LDL leaves it).
#include "outside/board/rabbit_cpu.h"

#include <utility>

namespace board {

namespace {

constexpr uint8_t S = RabbitCpu::kFlagS, Z = RabbitCpu::kFlagZ, LV = RabbitCpu::kFlagLV,
                  CY = RabbitCpu::kFlagC;

uint32_t logical32(uint16_t low) { return 0xFFFF0000u | low; }

}  // namespace

uint32_t RabbitCpu::bcde() const {
    return uint32_t{main.b} << 24 | uint32_t{main.c} << 16 | uint32_t{main.d} << 8 | main.e;
}

uint32_t RabbitCpu::jkhl() const { return uint32_t{jk} << 16 | hl(); }

void RabbitCpu::setBcde(uint32_t v) {
    Bank& bank = altd_ ? alt : main;
    bank.b = static_cast<uint8_t>(v >> 24), bank.c = static_cast<uint8_t>(v >> 16);
    bank.d = static_cast<uint8_t>(v >> 8), bank.e = static_cast<uint8_t>(v);
}

void RabbitCpu::setJkhl(uint32_t v) {
    (altd_ ? jkAlt : jk) = static_cast<uint16_t>(v >> 16);
    setHl(static_cast<uint16_t>(v));
}

void RabbitCpu::setPointer(int index, uint32_t v) { (altd_ ? pwAlt : pw)[index & 3] = v; }

uint32_t RabbitCpu::pointerAddress(uint32_t pointer) const {
    if ((pointer >> 16) == 0xFFFF) return physical(static_cast<uint16_t>(pointer));
    return pointer & addressMask();
}

uint32_t RabbitCpu::readPhysical(uint32_t address, int bytes) const {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | memory_[(address + static_cast<uint32_t>(i)) & addressMask()];
    return v;
}

void RabbitCpu::writePhysical(uint32_t address, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        memory_[(address + static_cast<uint32_t>(i)) & addressMask()] =
            static_cast<uint8_t>(value >> (8 * i));
}

uint32_t RabbitCpu::read32(uint16_t address) {
    return read16(address) | uint32_t{read16(static_cast<uint16_t>(address + 2))} << 16;
}

void RabbitCpu::write32(uint16_t address, uint32_t value) {
    write16(address, static_cast<uint16_t>(value));
    write16(static_cast<uint16_t>(address + 2), static_cast<uint16_t>(value >> 16));
}

uint32_t RabbitCpu::fetch24() {
    uint32_t low = fetch16();
    return low | uint32_t{fetch()} << 16;
}

uint32_t RabbitCpu::fetch32() {
    uint32_t low = fetch16();
    return low | uint32_t{fetch16()} << 16;
}

// A 32-bit add or subtract with the flags: S and Z of the result, LV the signed overflow, C the
// carry out of bit 31 (the borrow when subtracting).
uint32_t RabbitCpu::arith32(uint32_t a, uint32_t b, bool subtract) {
    uint64_t wide = subtract ? uint64_t{a} - b : uint64_t{a} + b;
    uint32_t r = static_cast<uint32_t>(wide);
    bool overflow =
        subtract ? ((a ^ b) & (a ^ r) & 0x80000000u) != 0 : ((a ^ r) & (b ^ r) & 0x80000000u) != 0;
    setF(static_cast<uint8_t>((r & 0x80000000u ? S : 0) | (r == 0 ? Z : 0) | (overflow ? LV : 0) |
                              ((wide >> 32) & 1 ? CY : 0)));
    return r;
}

// As for 8 and 16 bits: LV when any of the four high bits is 1, C cleared.
void RabbitCpu::logicFlags32(uint32_t v) {
    setF(static_cast<uint8_t>((v & 0x80000000u ? S : 0) | (v == 0 ? Z : 0) |
                              (v & 0xF0000000u ? LV : 0)));
}

bool RabbitCpu::executeEd4000(uint8_t op) {
    const int p = (op >> 4) & 3;  // the pointer register of a PW..PZ column
    auto sp8 = [&] { return static_cast<uint16_t>(sp + fetch()); };
    // The 16-bit offsets of (ps+BC) and (ps+HL) are signed, like the 8-bit displacements.
    auto pointerBc = [&] {
        return pointerAddress(pw[p] + static_cast<uint32_t>(static_cast<int16_t>(bc())));
    };
    switch (op) {
    case 0x8B:  // llret: the address, then the 16-bit XPC
        pc = pop16();
        xpc = pop16() & 0xFFF;
        return true;
    case 0xFA: {  // llcall (jkhl)
        push16(xpc);
        push16(pc);
        xpc = jk & 0xFFF;
        pc = hl();
        return true;
    }
    case 0x83: {  // sysret: SU, then the address
        su = stackRead8(sp);
        sp = static_cast<uint16_t>(sp + 1);
        pc = pop16();
        return true;
    }
    case 0x0C:
    case 0x1C:
    case 0x2C:
    case 0x3C: setPointer(p, fetch32()); return true;  // ld pd,klmn
    case 0x0D:
    case 0x1D:
    case 0x2D:
    case 0x3D: setPointer(p, logical32(fetch16())); return true;  // ldl pd,mn
    case 0x03:
    case 0x13:
    case 0x23:
    case 0x33: setPointer(p, logical32(read16(sp8()))); return true;  // ldl pd,(sp+n)
    case 0x04:
    case 0x14:
    case 0x24:
    case 0x34: setPointer(p, read32(sp8())); return true;  // ld pd,(sp+n)
    case 0x05:
    case 0x15:
    case 0x25:
    case 0x35: write32(sp8(), pw[p]); return true;  // ld (sp+n),ps
    case 0x06:
    case 0x16:
    case 0x26:
    case 0x36:  // ld hl,(ps+bc)
        setHl(static_cast<uint16_t>(readPhysical(pointerBc(), 2)));
        return true;
    case 0x07:
    case 0x17:
    case 0x27:
    case 0x37: writePhysical(pointerBc(), hl(), 2); return true;
    case 0x08:
    case 0x18:
    case 0x28:
    case 0x38: setPointer(p, readPhysical(fetch24(), 4)); return true;  // ldf pd,(lmn)
    case 0x09:
    case 0x19:
    case 0x29:
    case 0x39: writePhysical(fetch24(), pw[p], 4); return true;  // ldf (lmn),ps
    case 0x0A:
    case 0x1A:
    case 0x2A:
    case 0x3A: {  // ldf bc/de/ix/iy,(lmn)
        uint16_t v = static_cast<uint16_t>(readPhysical(fetch24(), 2));
        if (p == 2)
            ix = v;
        else if (p == 3)
            iy = v;
        else
            setPair(p, v);
        return true;
    }
    case 0x0B:
    case 0x1B:
    case 0x2B:
    case 0x3B: {  // ldf (lmn),bc/de/ix/iy
        uint16_t v = p == 2 ? ix : p == 3 ? iy : pair(p);
        writePhysical(fetch24(), v, 2);
        return true;
    }
    case 0xC1:
    case 0xD1:
    case 0xE1:
    case 0xF1: {  // pop pd
        uint32_t low = pop16();
        setPointer(p, low | uint32_t{pop16()} << 16);
        return true;
    }
    case 0xC5:
    case 0xD5:
    case 0xE5:
    case 0xF5:  // push ps
        push16(static_cast<uint16_t>(pw[p] >> 16));
        push16(static_cast<uint16_t>(pw[p]));
        return true;
    case 0xC6: setJkhl(arith32(jkhl(), bcde(), false)); return true;  // add jkhl,bcde
    case 0xD6: setJkhl(arith32(jkhl(), bcde(), true)); return true;   // sub jkhl,bcde
    case 0x58: arith32(jkhl(), bcde(), true); return true;            // cp jkhl,bcde
    case 0xE6:
    case 0xF6:
    case 0xEE: {  // and / or / xor jkhl,bcde
        uint32_t r = op == 0xE6 ? jkhl() & bcde() : op == 0xF6 ? jkhl() | bcde() : jkhl() ^ bcde();
        setJkhl(r);
        logicFlags32(r);
        return true;
    }
    case 0x48: adc16(hl(), de(), false, true); return true;  // cp hl,de
    case 0x4C: setF(logicFlags16(bc())); return true;        // test bc
    case 0x74: {                                             // ex bc',hl (ALTD: ex bc',hl')
        Bank& h = altd_ ? alt : main;
        std::swap(alt.b, h.h), std::swap(alt.c, h.l);
        return true;
    }
    case 0x7C: {  // ex jk',hl (ALTD: ex jk',hl')
        uint16_t v = hl();
        if (altd_) v = static_cast<uint16_t>(alt.h << 8 | alt.l);
        Bank& h = altd_ ? alt : main;
        h.h = static_cast<uint8_t>(jkAlt >> 8), h.l = static_cast<uint8_t>(jkAlt);
        jkAlt = v;
        return true;
    }
    case 0xA5: {  // push mn
        uint16_t v = fetch16();
        push16(v);
        return true;
    }
    default: return false;
    }
}

// DD names BCDE and FD JKHL in the 32-bit forms; DD and FD name IX and IY in the others.
bool RabbitCpu::executeIndexed4000(uint8_t op) {
    const bool jkhlSide = useIy_;
    const int p = (op >> 4) & 3;
    auto value = [&] { return jkhlSide ? jkhl() : bcde(); };
    auto set = [&](uint32_t v) {
        if (jkhlSide)
            setJkhl(v);
        else
            setBcde(v);
    };
    auto displaced = [&](uint32_t pointer) {
        return pointerAddress(pointer + static_cast<uint32_t>(static_cast<int8_t>(fetch())));
    };
    auto pointerHl = [&](int i) {
        return pointerAddress(pw[i] + static_cast<uint32_t>(static_cast<int16_t>(hl())));
    };
    auto indexDisplaced = [&](uint16_t base) {
        return static_cast<uint16_t>(base + static_cast<int8_t>(fetch()));
    };
    switch (op) {
    case 0x0C:
    case 0x1C:
    case 0x2C:
    case 0x3C: set(readPhysical(pointerHl(p), 4)); return true;  // ld r32,(ps+hl)
    case 0x0D:
    case 0x1D:
    case 0x2D:
    case 0x3D: writePhysical(pointerHl(p), value(), 4); return true;  // ld (pd+hl),r32
    case 0x0E:
    case 0x1E:
    case 0x2E:
    case 0x3E: set(readPhysical(displaced(pw[p]), 4)); return true;  // ld r32,(ps+d)
    case 0x0F:
    case 0x1F:
    case 0x2F:
    case 0x3F: writePhysical(displaced(pw[p]), value(), 4); return true;  // ld (pd+d),r32
    case 0x0A: set(readPhysical(fetch24(), 4)); return true;              // ldf r32,(lmn)
    case 0x0B: writePhysical(fetch24(), value(), 4); return true;         // ldf (lmn),r32
    case 0x1A: set(read32(hl())); return true;                            // ld r32,(hl)
    case 0x1B: write32(hl(), value()); return true;                       // ld (hl),r32
    case 0xCE: set(read32(indexDisplaced(ix))); return true;              // ld r32,(ix+d)
    case 0xCF: write32(indexDisplaced(ix), value()); return true;
    case 0xDE: set(read32(indexDisplaced(iy))); return true;  // ld r32,(iy+d)
    case 0xDF: write32(indexDisplaced(iy), value()); return true;
    case 0xEE: set(read32(static_cast<uint16_t>(sp + fetch()))); return true;  // ld r32,(sp+n)
    case 0xEF: write32(static_cast<uint16_t>(sp + fetch()), value()); return true;
    case 0xFE: set(read32(static_cast<uint16_t>(sp + hl()))); return true;  // ld r32,(sp+hl)
    case 0xFF: write32(static_cast<uint16_t>(sp + hl()), value()); return true;
    case 0x8D:
    case 0x9D:
    case 0xAD:
    case 0xBD: setPointer(p, value()); return true;  // ld pd,r32
    case 0xCD:
    case 0xDD:
    case 0xED:
    case 0xFD: set(pw[p]); return true;  // ld r32,ps
    case 0x8C:
    case 0x9C:
    case 0xAC:
    case 0xBC: setPointer(p, logical32(jkhlSide ? iy : ix)); return true;  // ldl pd,ix/iy
    case 0x8F:
    case 0x9F:
    case 0xAF:
    case 0xBF: setPointer(p, logical32(jkhlSide ? hl() : de())); return true;  // ldl pd,de/hl
    case 0xF1: {                                                               // pop r32
        uint32_t low = pop16();
        set(low | uint32_t{pop16()} << 16);
        return true;
    }
    case 0xF5:  // push r32
        push16(static_cast<uint16_t>(value() >> 16));
        push16(static_cast<uint16_t>(value()));
        return true;
    case 0x4D: set(arith32(0, value(), true)); return true;       // neg r32
    case 0x5C: logicFlags32(value()); return true;                // test r32
    case 0x4C: setF(logicFlags16(indexRegister())); return true;  // test ix/iy
    default: return false;
    }
}

}  // namespace board
