// The Rabbit 4000 interface: run control, the breakpoints the host plants around each run, the
// step back and the destinations of control transfers. A run that starts on a planted address
// carries that one instruction out itself, on the host or by the kernel out of place.
#include <vector>

#include "debugger/target/interface_rabbit4k.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/target_host.h"

namespace {

// Carries out the instruction at a run's start, handles stops and works out where control
// transfers lead. CarryOut acts on registerImage and the target's stack for transfers it knows,
// and hands other instructions to the kernel to execute elsewhere in memory. The condition helpers
// turn an opcode into a test of the flags in F. BranchTarget follows the same instruction kinds
// but looks up the destination without carrying out the transfer, so the two must agree on vectors
// and stack frames.
constexpr uint8_t kS = 0x80, kZ = 0x40, kV = 0x04, kC = 0x01;

enum Cond { NZ, Z, NC, C, NV, V, P, M, GT, GTU, LT };

bool holds(uint8_t f, Cond c) {
    // Converting to bool reduces each masked bit to 0 or 1, which lets GT and LT compare S with V
    // although the bits differ. Comparing 1 with 2 sets S and leaves V clear, so LT holds.
    bool s = f & kS, z = f & kZ, v = f & kV, carry = f & kC;
    switch (c) {
    case NZ: return !z;
    case Z: return z;
    case NC: return !carry;
    case C: return carry;
    case NV: return !v;
    case V: return v;
    case P: return !s;
    case M: return s;
    case GT: return !z && s == v;
    case GTU: return !z && !carry;
    default: return s != v;  // LT
    }
}

// The condition of JR cc and of the long conditional forms (the byte after ED): GT, GTU, LT, V
// in bits 3-4 of 0xA0..0xBB, NZ, Z, NC, C of 0x20..0x38 and 0xC2..0xDB.
Cond relativeCondition(uint8_t op) {
    static const Cond low[4] = {NZ, Z, NC, C}, high[4] = {GT, GTU, LT, V};
    // Bits 3 and 4 select the entry: 0x28 gives Z, and 0xB0 gives LT from the second table.
    return (op & 0xE0) == 0xA0 ? high[(op >> 3) & 3] : low[(op >> 3) & 3];
}

// JP cc, RET cc: 0xC0 + 8 cc for the eight classic conditions, 0xA2.. for GT, GTU, LT, V.
Cond jumpCondition(uint8_t op) {
    static const Cond classic[8] = {NZ, Z, NC, C, NV, V, P, M};
    // 0xCA gives index 1, Z, and 0xFA gives index 7, M. Opcodes outside 0xC0 to 0xFF, such as
    // 0xA2, go to the other table.
    if ((op & 0xC0) == 0xC0) return classic[(op >> 3) & 7];
    return relativeCondition(op);
}

bool isPrefix(uint8_t b) { return b == 0x76 || b == 0xD3 || b == 0xDB; }

}  // namespace

// Returns true when the instruction was carried out. Kinds without a case, such as JumpHL or
// LongReturn, reach the default branch and are sent to the kernel.
bool InterfaceRabbit4k::CarryOut(uint16_t pc, const uint8_t* all, int length,
                                 const InstructionInfo& info) {
    // Control transfers are carried out without their prefixes.
    int skip = 0;
    // The bound of length - 1 leaves at least one byte for the opcode. Sequential instructions
    // keep their prefixes, since these change what the kernel executes.
    if (info.kind != Sequential)
        while (skip < length - 1 && skip < 2 && isPrefix(all[skip])) ++skip;
    const uint8_t* code = all + skip;
    auto word = [&](int at) { return static_cast<uint16_t>(code[at] | code[at + 1] << 8); };
    auto rel8 = [&](int at) { return static_cast<int8_t>(code[at]); };
    auto rel16 = [&](int at) { return static_cast<int16_t>(word(at)); };
    // The cast wraps addresses at 64 KB. Displacements count from the following instruction: DJNZ
    // at 0x1000 with 0xFE gives 0x1000 + 2 - 2, a jump to itself.
    auto plus = [&](int n) { return static_cast<uint16_t>(pc + n); };
    uint8_t f = registerImage[kF];
    uint8_t op = code[0];
    uint16_t next = pc;
    switch (info.kind) {
    case Call:
        Push(plus(3));
        next = word(1);
        break;
    case Branch:
        if (op == 0x10) {  // DJNZ
            // B is the high byte of BC. It is decremented before the test, so B = 0 becomes 0xFF
            // and jumps, while B = 1 falls through.
            auto b = static_cast<uint8_t>(registerImage[kBC + 1] - 1);
            registerImage[kBC + 1] = b;
            next = b != 0 ? plus(2 + rel8(1)) : plus(2);
        } else if (op == 0xC7) {  // LJP xpc,mn: the far form
            PutWord(kXPC, code[3]);
            next = word(1);
        } else if ((op & 0xE7) == 0x20 || (op & 0xE7) == 0xA0) {  // JR cc
            next = holds(f, relativeCondition(op)) ? plus(2 + rel8(1)) : plus(2);
        } else {  // JP cc
            next = holds(f, jumpCondition(op)) ? word(1) : plus(3);
        }
        break;
    case Jump: next = op == 0x18 ? plus(2 + rel8(1)) : word(1); break;
    case Return:
    case ReturnAlways: {
        uint16_t sp = GetSP();
        if (op == 0xED) {  // RETI
            registerImage[kIP] = ReadByte(LogicalToPhysical(sp));
            next = WordAt(static_cast<uint16_t>(sp + 1));
            SetSP(static_cast<uint16_t>(sp + 3));
        } else if (op == 0xC9 || holds(f, jumpCondition(op))) {
            next = WordAt(sp);
            SetSP(static_cast<uint16_t>(sp + 2));
        } else {
            next = plus(1);
        }
        break;
    }
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
        Push(plus(1));
        WriteRegisters();
        // Kinds 9 to 12 give offsets 0x20 to 0x50 and kind 14 gives 0x70; with IIR 1, kind 9 goes
        // to 0x0120. The gap at 0x60 is the system call's vector.
        next = static_cast<uint16_t>(registerImage[kIIR] * 0x100 + (info.kind - 7) * 0x10);
        break;
    case LongCall: {
        uint16_t sp = static_cast<uint16_t>(GetSP() - 1);
        // XPC's low byte goes above the return address: from SP 0xDF00 it lands at 0xDEFF and the
        // address at 0xDEFD. XPC changes after both writes, since the old value is the one to save
        // and still maps the stack.
        WriteByte(LogicalToPhysical(sp), registerImage[kXPC]);
        SetSP(sp);
        Push(plus(4));
        PutWord(kXPC, code[3]);
        next = word(1);
        break;
    }
    case SystemCall: {
        // The frame SYSRET takes: SU at the stack pointer, the address after the call above it.
        Push(plus(2));
        uint16_t sp = static_cast<uint16_t>(GetSP() - 1);
        WriteByte(LogicalToPhysical(sp), registerImage[kSU]);
        SetSP(sp);
        // The shift makes room for a new two-bit level of 0 and drops the oldest, so 0x05 becomes
        // 0x14. SU has to be saved first, because SystemReturn restores the whole byte.
        registerImage[kSU] = static_cast<uint8_t>(registerImage[kSU] << 2);
        WriteRegisters();
        next = static_cast<uint16_t>(registerImage[kIIR] * 0x100 + 0x60);
        break;
    }
    case CallHL:
    case CallIX:
    case CallIY:
        Push(plus(2));
        // Offset 0 of the image is IY.
        next = Word(info.kind == CallHL ? kHL : info.kind == CallIX ? kIX : 0);
        break;
    case DecJumpNonZero: {
        // Counts in all 16 bits of BC, so 0 wraps to 0xFFFF and jumps.
        auto bc = static_cast<uint16_t>(Word(kBC) - 1);
        PutWord(kBC, bc);
        next = bc != 0 ? plus(3 + rel8(2)) : plus(3);
        break;
    }
    case LongRelativeIf:
        next = holds(f, relativeCondition(code[1])) ? plus(4 + rel16(2)) : plus(4);
        break;
    case LongRelative: next = plus(3 + rel16(1)); break;
    case LongLongCall:
        // XPC is saved as a full word here, which makes the frame four bytes: the return address
        // at SP and XPC two bytes above it.
        Push(Word(kXPC));
        Push(plus(5));
        PutWord(kXPC, word(3));
        next = word(1);
        break;
    case LongLongCallJKHL:
        Push(Word(kXPC));
        Push(plus(2));
        PutWord(kXPC, Word(kJK));
        next = Word(kHL);
        break;
    case LongLongJump:
        PutWord(kXPC, word(3));
        next = word(1);
        break;
    case LongLongJumpIf:
        if (holds(f, relativeCondition(code[1]))) {
            PutWord(kXPC, word(4));
            next = word(2);
        } else {
            next = plus(6);
        }
        break;
    case SystemReturn: {
        uint16_t sp = GetSP();
        registerImage[kSU] = ReadByte(LogicalToPhysical(sp));
        next = WordAt(static_cast<uint16_t>(sp + 1));
        SetSP(static_cast<uint16_t>(sp + 3));
        break;
    }
    default:
        if (all[0] == 0xED &&
            (all[1] == 0x46 || all[1] == 0x56 || all[1] == 0x4E || all[1] == 0x5E)) {
            int level = all[1] == 0x46 ? 0 : all[1] == 0x56 ? 1 : all[1] == 0x4E ? 2 : 3;
            // IP holds four two-bit levels with the current one lowest: 0x02 set to level 1
            // becomes 0x09.
            registerImage[kIP] = static_cast<uint8_t>(registerImage[kIP] << 2 | level);
            next = plus(2);
        } else if (all[0] == 0xED && all[1] == 0x67) {
            PutWord(kXPC, registerImage[kA]);
            next = plus(2);
        } else {
            // Out of place: the kernel executes the bytes and goes on after them.
            uint16_t after = plus(length);
            // The request starts with the address to go on at, low byte first, then the
            // instruction with its prefixes. Three bytes at 0x1000 send 03 10 and the code; SetPC
            // is not called on this path.
            std::vector<uint8_t> request = {static_cast<uint8_t>(after),
                                            static_cast<uint8_t>(after >> 8)};
            request.insert(request.end(), all, all + length);
            return SendCommand(0x2C, request.data(), static_cast<uint16_t>(request.size())) == 0;
        }
    }
    // SetPC returns true on failure, hence the negation.
    return !SetPC(next);
}

int InterfaceRabbit4k::HandleStop(int code, bool notify) {
    if (code == 0x68) return SendCode(0x33) == 0 ? 0 : 0x69;
    if (!debugger) return 0;
    // The count is raised just around endRun; an early return added between these lines would
    // leave it raised.
    ++debugger->runNesting;
    kernelcmd::endRun(*this, startBreakpointLifted);
    --debugger->runNesting;
    if (notify && debugger->paused.load() == 0) debugger->SendToMain("CMDupdateMenus", 6, 0);
    return 0;
}

// Fixed destinations come from info->value and register or vector ones are translated to physical.
// Zero means no info or a kind without a destination here.
uint32_t InterfaceRabbit4k::BranchTarget(const InstructionInfo* info) {
    if (!info) return 0;
    switch (info->kind) {
    case Call:
    case Branch:
    case LongCall:
    case Jump:
    case DecJumpNonZero:
    case LongRelativeIf:
    case LongRelative:
    case LongLongCall:
    case LongLongJump:
    case LongLongJumpIf: return info->value;
    case JumpHL:
    case CallHL: return LogicalToPhysical(Word(kHL));
    case JumpIX:
    case CallIX: return LogicalToPhysical(Word(kIX));
    case JumpIY:
    case CallIY: return LogicalToPhysical(Word(0));
    case Return:
    case ReturnAlways: return ReadReturnAddress(0, false);
    case 9:
    case 10:
    case 11:
    case 12:
    case 14: return LogicalToPhysical(registerImage[kIIR] * 0x100u + (info->kind - 7u) * 0x10u);
    case SystemCall: {
        // The step commands see the vector as a restart's.
        const_cast<InstructionInfo*>(info)->kind = 13;
        return LogicalToPhysical(registerImage[kIIR] * 0x100u + 0x60u);
    }
    case LongReturn:
    case SystemReturn: return ReadReturnAddress(0, true);
    case LongLongReturn: {
        uint32_t v = ReadLong(GetSPPhysical());
        uint32_t a = v & 0xFFFF;
        // In the XPC window the saved XPC counts, not the current one: the stacked long 0x0080E123
        // gives 0x80000 + 0xE123 = 0x8E123.
        return a >= 0xE000 ? (((v & 0xFFF0000) >> 4) + a) & 0xFFFFFF : a;
    }
    case LongLongCallJKHL: return LogicalToPhysical(Long(kHL));
    default: return 0;
    }
}
