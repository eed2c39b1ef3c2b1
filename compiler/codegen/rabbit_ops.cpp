// Rabbit code for the arithmetic, logical, shift and comparison operators: inline instructions
// or calls of the run-time routines, chosen by type, constant operand and -OS / -O3; the call
// instruction of a C call and the internal and external I/O accesses.
#include <utility>
#include <vector>

#include "compiler/codegen/codegen.h"

namespace pelcor::cg {

namespace {
// Turns one operator on Operand values into Rabbit instructions and leaves the result in the first
// operand. The two-operand generators run prepareOperands first, branch on typeGroup of the left
// operand, bring the values into the registers the chosen instruction or routine needs, then hand
// the result register to l. Registers are slot numbers: 1 is A, 3 HL, 5 DE, 7 BC; slot 5 with size
// 4 is BCDE, and a negative reg is a pushed value. slots_ holds the owners and depth_ the bytes
// pushed, so both have to follow the emitted code, or later instructions address the wrong
// register or stack word.
enum Group { g8 = 1, g16 = 2, g32 = 4, gFloat = 8, gFar = 16 };
}  // namespace

// Reduces a type to the way its value is handled. Near pointers, arrays, functions and literals
// count as plain words unless the operand itself is 4 bytes, so the operand's size decides there
// and not the type. The generators call this after prepareOperands, because conversions can change
// the group.
int CodeGen::typeGroup(const Operand& o) {
    switch (kindOf(o.type)) {
    case tkind::schar:
    case tkind::uchar:
    case tkind::enumByte: return g8;
    case tkind::nearPointer:
    case tkind::enumType:
    case tkind::sint:
    case tkind::sshort:
    case tkind::uint:
    case tkind::ushort:
    case tkind::literal:
    case tkind::array:
    // The size test keeps a 4-byte operand of one of these kinds out of the 16-bit paths, which
    // would treat it as a single register pair.
    case tkind::function: return o.size == 4 ? g32 : g16;
    case tkind::slong:
    case tkind::ulong: return g32;
    case tkind::farPointer:
    case tkind::farLiteral: return gFar;
    case tkind::floatType:
    case tkind::doubleType:
    case tkind::longDouble: return gFloat;
    default: internal("gen-op type"); return g16;
    }
}

// Brings both operands to a common type and to places the generators can work from. With loadRight
// false a constant right operand stays unloaded, so the caller must test constKind(r) before using
// r.reg. A 4-byte operand may still be on the stack afterwards, which longBinary and the inline
// sequences rely on.
void CodeGen::prepareOperands(Operand& l, Operand& r, bool loadRight, bool forMultiply,
                              bool shift) {
    auto promote = [&](Operand& o) {
        std::uint32_t k = kindOf(o.type);
        if (!isCharacterKind(k)) return;
        if (constKind(o) == 0 && walkDepth_ <= 1 && !forMultiply) report(782);
        // Signedness follows the character: a signed one becomes int, an unsigned one unsigned
        // int, so the later choice between signed and unsigned routines still fits the value.
        convertToBasic(o, isSignedKind(k) ? tkind::sint : tkind::uint, 2, true);
    };
    // A multiplication promotes characters even when charPromotion_ is off, since genMul has a
    // word multiply but no byte path.
    if (charPromotion_ || forMultiply) {
        promote(l);
        if (!shift) promote(r);
    }
    // One operand of a 4-byte operation goes on the stack, where the run-time routine takes it
    // from the top, and the routines change HL: the other live values are pushed before it,
    // also before a conversion that pushes an operand to make room for the other.
    auto wideOperation = [&] {
        return !shift && (l.size == 4 || r.size == 4 || sizeOfType(stripType(l.type)) == 4 ||
                          sizeOfType(stripType(r.type)) == 4);
    };
    // Run here and again after the conversions: this call covers operands that are wide already,
    // the later one an operation that became wide through convertBoth, for example a word combined
    // with a long.
    if (wideOperation()) spillLiveExcept(&l, &r);
    // A shift keeps the left operand's type; its count stays one byte.
    if (!shift) {
        convertBoth(l, r, true);
        convertBoth(r, l, true);
    }
    bool wide = l.size == 4 || r.size == 4;
    if (wide && !regAvailable(1, 1)) freeReg(1, 1);
    if (wideOperation()) spillLiveExcept(&l, &r);
    // Both waiting on the stack (pushed around a chain or a call): the one on top comes back
    // first.
    if (l.reg < 0 && r.reg < 0 && r.pushedAt > l.pushedAt && l.size <= 2 && r.size <= 2)
        loadValue(r);
    // A right operand that still has to be read through an address is loaded before the left one.
    if (r.derefCount() > 0) loadValue(r);
    // A 4-byte left operand already pushed stays there: the routines take it from the stack
    // (a far address still to be read through is no such operand).
    if (!(l.size == 4 && l.state == state::inRegister && l.reg != 0 && l.derefCount() == 0))
        loadValue(l);
    // The constant is left for the caller to put into an immediate instruction, such as "add a,5",
    // which saves a register.
    bool rightUsedDirectly = !loadRight && constKind(r) != 0;
    if (!rightUsedDirectly &&
        !(r.size == 4 && r.state == state::inRegister && r.reg != 0 && r.derefCount() == 0))
        loadValue(r);
    else if (!rightUsedDirectly && r.reg < 0 && l.reg > 0 && l.size != 4)
        markInUse(r.reg, r.regSize, &r);
    // Both 4-byte operands on the stack (a folded-away operand left nothing in BCDE): the one
    // pushed last comes into BCDE, the routine takes the other from the stack.
    if (l.size == 4 && r.size == 4 && l.reg < 0 && r.reg < 0 && l.derefCount() == 0 &&
        r.derefCount() == 0 && emitting()) {
        // The later push lies on top, so it is the one that can be popped without disturbing the
        // other. With equal depths the right operand is taken.
        Operand& upper = r.pushedAt >= l.pushedAt ? r : l;
        markInUse(upper.reg, 4, &upper);
    }
}

// Moves two byte or word operands into the slots an instruction needs, with as few moves as the
// order allows. After a commutative call either operand may be in either slot, so callers look at
// l.reg to find out which is where. Operations where order counts pass false.
void CodeGen::placeOperands(Operand& l, Operand& r, int leftSlot, int rightSlot, bool commutative) {
    // BCDE spans two slots, so 4-byte operands are left to longBinary.
    if (l.size == 4 || r.size == 4) return;
    if (commutative && l.reg == rightSlot && r.reg == leftSlot) return;
    // Example for slots 3 and 5: with l in DE and r in BC the targets are swapped, l stays in DE
    // and just r moves to HL. Without the swap l would have to leave DE first.
    if (commutative && (l.reg == rightSlot || r.reg == leftSlot)) std::swap(leftSlot, rightSlot);
    // A regSize of 0 means no width was recorded; a full word is moved then.
    if (l.reg != leftSlot) useReg(leftSlot, &l, l.regSize ? l.regSize : 2);
    if (r.reg != rightSlot) useReg(rightSlot, &r, r.regSize ? r.regSize : 2);
}

// The 4-byte routines: one operand pushed, the other in BCDE; the routine takes the pushed one.
void CodeGen::longBinary(Operand& l, Operand& r, const char* plain, const char* reversed) {
    // The plain routine computes pushed value op BCDE. If the left operand is the one in BCDE, the
    // reversed routine is called, so that l - r does not turn into r - l. Commutative operations
    // pass the same name twice.
    bool leftStacked = l.reg < 0;
    if (!leftStacked && r.reg > 0 && l.reg > 0) {
        // Both in registers cannot be, but be safe: stack the left one.
        pushOperandRegs(&l);
        // After the push the registers are given back and l is marked as stacked; from here on it
        // is handled like an operand that prepareOperands had left on the stack.
        deallocReg(l.reg, 4);
        l.reg = -2;
        leftStacked = true;
    }
    // Has to come before raiseStackedOperand, which gives up at once while HL is in use and would
    // leave other words on top of the operand.
    if (!regAvailable(3, 2)) freeReg(3, 2);
    raiseStackedOperand(l, r);
    runtimeCall(leftStacked ? plain : reversed);
    finishLongResult(l, r);
}

// A value pushed after the stacked operand of a 4-byte operation (one that lived in a register
// when the operand was pushed to make room for the other) sits between the operand and the
// routine or inline sequence that takes the operand from the top: the words above it are moved
// beneath it, in their order, through HL (which must be free).
void CodeGen::raiseStackedOperand(const Operand& l, const Operand& r) {
    // A negative reg marks the pushed operand; the left one is taken if both are marked. With
    // neither on the stack there is nothing to raise.
    const Operand* stacked = l.reg < 0 ? &l : r.reg < 0 ? &r : nullptr;
    if (!stacked || !emitting() || !regAvailable(3, 2)) return;
    // depth_ counts the bytes pushed so far and pushedAt is the depth recorded for the operand, so
    // the difference is what lies above it. Zero means it is on top already; an odd count cannot
    // be moved as words.
    const int bytes = depth_ - stacked->pushedAt;
    if (bytes <= 0 || bytes % 2 != 0) return;
    // Words from the top: the ones above, then the operand's two. Wanted: the operand's words
    // first, then the others in their order. Every move swaps a word with the top one.
    const int above = bytes / 2;
    const int n = above + 2;
    std::vector<int> now(static_cast<std::size_t>(n)), want(static_cast<std::size_t>(n));
    // Index 0 is the top of the stack. With one word above the operand, n is 3 and want becomes 1,
    // 2, 0: the operand's two words first, the extra word last.
    for (int i = 0; i < n; ++i) {
        now[static_cast<std::size_t>(i)] = i;
        want[static_cast<std::size_t>(i)] = (i + above) % n;
    }
    // Exchanges word j with the top word through HL. No step pushes or pops for good, so SP and
    // the offset 2*j are the same for the load and the store, and depth_ needs no change.
    auto swapWithTop = [&](int j) {
        ins(formatLine("\tld\thl,(sp+%d)", 2 * j));
        ins("\tex\t(sp),hl");
        ins(formatLine("\tld\t(sp+%d),hl", 2 * j));
        std::swap(now[0], now[static_cast<std::size_t>(j)]);
    };
    // Position 0 needs no pass of its own: once the others hold their words, the one left over is
    // the right one. For n = 3, p = 1 wants word 2, so slots 2 and then 1 are swapped with the
    // top, giving 1, 2, 0; p = 2 then already fits.
    for (int p = 1; p < n; ++p) {
        if (now[static_cast<std::size_t>(p)] == want[static_cast<std::size_t>(p)]) continue;
        int q = 0;
        while (now[static_cast<std::size_t>(q)] != want[static_cast<std::size_t>(p)]) ++q;
        // The wanted word is first brought to the top, then swapped down into place; if it is on
        // top already, one swap is enough.
        if (q != 0) swapWithTop(q);
        swapWithTop(p);
    }
}

// Books the end of a 4-byte operation whose code took one operand off the stack and left the
// result in BCDE. The run-time calls and the inline pop sequences share it, so it must be called
// once for each such sequence and not where no stacked operand was consumed.
void CodeGen::finishLongResult(Operand& l, Operand& r) {
    // The 4 bytes of the stacked operand are gone, removed by the routine or by two pops. Nothing
    // is counted while no code is emitted.
    if (emitting()) depth_ = static_cast<std::int16_t>(depth_ - 4);
    // Three cases: r held BCDE, and both slots change owner to l; l was on the stack and r does
    // not own the slots, so they are claimed; or l was in BCDE all along and stays the owner.
    if (r.reg > 0 && slots_[5].owner == &r) {
        slots_[5].owner = &l;
        slots_[7].owner = &l;
    } else if (l.reg <= 0) {
        takeSlot(5, &l);
        takeSlot(7, &l);
    }
    l.reg = 5;
    l.regSize = 4;
    // r no longer owns a register; the result belongs to l alone.
    r.reg = 0;
    l.state = state::inRegister;
}

// Picks the cheapest form of an addition by width and constant. Words end in HL unless a small
// constant is counted up in place, bytes mostly in A, and 4-byte values in BCDE.
void CodeGen::genAdd(Operand& l, Operand& r) {
    prepareOperands(l, r, false, false);
    int g = typeGroup(l);
    if (g == g16) {
        if (constKind(r) == 1) {
            // Read as a signed word, so 0xFFFE is -2 and gives two "dec" instructions. These work
            // in whatever pair l is in, and a zero emits nothing.
            std::int32_t v = static_cast<std::int16_t>(r.value[0]);
            if (v >= -3 && v <= 3) {
                for (int i = 0; i < (v < 0 ? -v : v); ++i)
                    ins(formatLine("\t%s\t%s", v > 0 ? "inc" : "dec", reg16(l.reg)));
                setResultState(l);
                return;
            }
            loadValue(r);
        }
        // "add hl,rr" needs one operand in HL. If neither is there, the one in DE is moved, and l
        // if DE holds neither.
        if (l.reg != 3 && r.reg != 3) useReg(3, l.reg == 5 ? &l : (r.reg == 5 ? &r : &l), 2);
        Operand& inHl = l.reg == 3 ? l : r;
        Operand& other = l.reg == 3 ? r : l;
        ins(formatLine("\tadd\thl,%s", reg16(other.reg)));
        deallocReg(other.reg, 2);
        // The sum is in HL, which r owned. Ownership passes to l, since callers read the result
        // from l.
        if (&inHl != &l) {
            slots_[3].owner = &l;
            l.reg = 3;
            l.regSize = 2;
            r.reg = 0;
        }
        setResultState(l);
        return;
    }
    if (g == g8) {
        // 0xFF is -1 in a byte, so it becomes a "dec". The byte stays in its register and A is not
        // needed.
        if (constKind(r) == 1 && ((r.value[0] & 0xFF) == 1 || (r.value[0] & 0xFF) == 0xFF)) {
            ins(formatLine("\t%s\t%s", (r.value[0] & 0xFF) == 1 ? "inc" : "dec", reg8(l.reg)));
            return;
        }
        if (constKind(r) == 1) {
            useReg(1, &l, 1);
            ins(formatLine("\tadd\ta,%d", static_cast<int>(r.value[0] & 0xFF)));
            return;
        }
        // With the bytes in the low halves of two pairs, a word addition gives the right low byte:
        // carries run upwards, so whatever the high halves hold cannot reach it. The result counts
        // as one byte in L, and A stays untouched.
        if ((l.reg == 3 && (r.reg == 5 || r.reg == 7)) ||
            (r.reg == 3 && (l.reg == 5 || l.reg == 7))) {
            Operand& other = l.reg == 3 ? r : l;
            ins(formatLine("\tadd\thl,%s", reg16(other.reg)));
            deallocReg(other.reg, other.regSize);
            if (l.reg != 3) {
                slots_[3].owner = &l;
                l.reg = 3;
                r.reg = 0;
            }
            l.regSize = 1;
            return;
        }
        if (l.reg != 1 && r.reg != 1) useReg(1, &l, 1);
        Operand& other = l.reg == 1 ? r : l;
        ins(formatLine("\tadd\ta,%s", reg8(other.reg)));
        deallocReg(other.reg, other.regSize);
        if (l.reg != 1) {
            slots_[1].owner = &l;
            l.reg = 1;
            r.reg = 0;
        }
        l.regSize = 1;
        return;
    }
    if (g == gFloat) {
        if (constKind(r) == 2 && (r.value[0] == 0x3F800000u || r.value[0] == 0xBF800000u)) {
            // These two routines get their single operand in BCDE. Nothing was stacked for them,
            // so finishLongResult is not called.
            if (l.reg != 5) useReg(5, &l, 4);
            runtimeCall(r.value[0] == 0x3F800000u ? "finc" : "fdec");
            return;
        }
        if (constKind(r)) loadValue(r);
        longBinary(l, r, "fadd", "fadd");
        return;
    }
    // 32-bit, far pointers included.
    if (constKind(r) == 1 && (r.value[0] == 1 || r.value[0] == 0xFFFFFFFFu)) {
        if (l.reg != 5) useReg(5, &l, 4);
        bool up = r.value[0] == 1;
        if (options.speed && regAvailable(3, 2) && regAvailable(1, 1)) {
            int skip = out_.newLabel();
            // "inc de" sets no flags, so the carry is found by testing DE for zero: 0x0000FFFF
            // becomes DE = 0, and BC is then raised to 1.
            if (up) {
                ins("\tinc\tde");
                ins("\tld\ta,e");
                ins("\tor\ta,d");
                jumpTo(skip, jc::nz);
                ins("\tinc\tbc");
            } else {
                // A borrow happened exactly when DE is now 0xFFFF. Then E and D together give 0xFF
                // in A, "inc a" makes it zero, and BC is lowered. For 0x00010000, DE turns to
                // 0xFFFF and BC goes from 1 to 0.
                ins("\tdec\tde");
                ins("\tld\ta,e");
                ins("\tand\ta,d");
                ins("\tinc\ta");
                jumpTo(skip, jc::nz);
                ins("\tdec\tbc");
            }
            place(skip);
        } else {
            runtimeCall(up ? "linc" : "ldec");
        }
        return;
    }
    if (g == gFar && r.size == 2) {
        // A word offset (an unsigned char index): added to DE, its carry to BC.
        if (l.reg != 5 || l.regSize != 4) {
            // The left value is not in BCDE, so the short sequence below cannot be used. The
            // offset is widened to an unsigned 4-byte value, and the general routine does the
            // addition.
            convertToBasic(r, tkind::ulong, 4, true);
            if (constKind(r)) loadValue(r);
            longBinary(l, r, "ladd", "ladd");
            return;
        }
        if (r.state != state::inRegister || r.reg == 0) loadValue(r);
        if (r.reg != 3) useReg(3, &r, 2);
        // The exchange and the load of 0 leave the flags alone, so the carry of the low words
        // survives until "adc". DE = 0xFFF0 plus 0x20 gives 0x0010 with carry, and BC goes up by
        // one.
        ins("\tadd\thl,de");
        ins("\tex\tde,hl");
        ins("\tld\thl,0");
        ins("\tadc\thl,bc");
        ins("\tld\tbc,hl");
        deallocReg(3, 2);
        r.reg = 0;
        setResultState(l);
        return;
    }
    if (constKind(r)) loadValue(r);
    if (options.speed && regAvailable(3, 2)) {
        // The inline pops take the top two words unseen, so the operand has to be on top. Low word
        // comes off first, then the high one; "ex" and "pop" keep the carry between "add" and
        // "adc".
        raiseStackedOperand(l, r);
        ins("\tpop\thl");
        ins("\tadd\thl,de");
        ins("\tex\tde,hl");
        ins("\tpop\thl");
        ins("\tadc\thl,bc");
        ins("\tld\tbc,hl");
        finishLongResult(l, r);
        return;
    }
    longBinary(l, r, "ladd", "ladd");
}

// Order matters here, so the right operand is loaded even when constant, and the 4-byte paths must
// know which side is on the stack.
void CodeGen::genSub(Operand& l, Operand& r) {
    prepareOperands(l, r, true, false);
    int g = typeGroup(l);
    if (g == g16) {
        if (l.reg != 3) useReg(3, &l, 2);
        // HL now belongs to the left operand, so a right operand that was there or on the stack
        // goes to DE.
        if (r.reg == 3 || r.reg <= 0) useReg(5, &r, 2);
        if (!regAvailable(1, 1)) freeReg(1, 1);
        // "sbc" also subtracts the carry; "or a,a" clears it and leaves A as it is.
        ins("\tor\ta,a");
        ins(formatLine("\tsbc\thl,%s", reg16(r.reg)));
        deallocReg(r.reg, 2);
        setResultState(l);
        return;
    }
    if (g == g8) {
        // The right operand is in A already. Instead of exchanging the two, it is negated and the
        // left one added: for 10 - 3, A goes from 3 to 0xFD, and adding 10 gives 7.
        if (r.reg == 1 && l.reg != 1) {
            ins("\tneg");
            ins(formatLine("\tadd\ta,%s", reg8(l.reg)));
            deallocReg(l.reg, l.regSize);
            slots_[1].owner = &l;
            l.reg = 1;
            r.reg = 0;
        } else {
            if (l.reg != 1) useReg(1, &l, 1);
            ins(formatLine("\tsub\ta,%s", reg8(r.reg)));
            deallocReg(r.reg, r.regSize);
        }
        l.regSize = 1;
        return;
    }
    if (g == gFloat) {
        longBinary(l, r, "fsub", "fsubr");
        return;
    }
    // The sequence subtracts BCDE from the popped value, so it fits just when the left operand is
    // the stacked one. Otherwise longBinary picks "lsubr".
    if (options.speed && regAvailable(3, 2) && l.reg < 0) {
        raiseStackedOperand(l, r);
        ins("\tor\ta,a");
        ins("\tpop\thl");
        ins("\tsbc\thl,de");
        ins("\tex\tde,hl");
        ins("\tpop\thl");
        ins("\tsbc\thl,bc");
        ins("\tld\tbc,hl");
        finishLongResult(l, r);
        return;
    }
    longBinary(l, r, "lsub", "lsubr");
}

// Words are multiplied inline, other groups by routine. Since prepareOperands promotes characters
// here, no byte case follows.
void CodeGen::genMul(Operand& l, Operand& r) {
    // The flag is on just while the operands are prepared, and the old value comes back
    // afterwards, so that a multiplication inside another one does not switch it off too early.
    bool keepInMultiply = inMultiply_;
    inMultiply_ = true;
    if (constKind(r) && regAvailable(7, 2) && r.size <= 2) {
        preferSlot_ = 0;
    }
    prepareOperands(l, r, true, true);
    inMultiply_ = keepInMultiply;
    int g = typeGroup(l);
    if (g == gFloat) {
        longBinary(l, r, "fmlt", "fmlt");
        return;
    }
    if (g == g32 || g == gFar) {
        longBinary(l, r, "ulmlt", "ulmlt");
        return;
    }
    // "mul" multiplies BC by DE and puts the 32-bit product in HL and BC. The low word in BC is
    // the result, and it is the same for signed and unsigned operands.
    placeOperands(l, r, 5, 7, true);
    bool hlBusy = !regAvailable(3, 2);
    // The high half of the product lands in HL, so a live value there is saved around the
    // instruction.
    if (hlBusy) emitPushPop(true, 3);
    ins("\tmul");
    if (hlBusy) emitPushPop(false, 3);
    Operand& inBc = l.reg == 7 ? l : r;
    Operand& other = l.reg == 7 ? r : l;
    deallocReg(other.reg, 2);
    if (&inBc != &l) {
        slots_[7].owner = &l;
        l.reg = 7;
        r.reg = 0;
    }
    l.regSize = 2;
    setResultState(l);
}

// One routine delivers quotient and remainder for bytes and for words, and modulo just selects the
// register that is kept. The 4-byte operations use separate routines for the remainder.
void CodeGen::genDivMod(Operand& l, Operand& r, bool modulo) {
    prepareOperands(l, r, true, false);
    int g = typeGroup(l);
    bool uns = !isSignedKind(kindOf(l.type));
    if (g == g8) {
        // Dividend in L, divisor in A. Afterwards the remainder is in L and the quotient in A, and
        // the register not wanted is released.
        if (l.reg != 3) useReg(3, &l, 1);
        if (r.reg != 1) useReg(1, &r, 1);
        runtimeCall(kindOf(l.type) == tkind::schar ? "cdiv" : "ucdiv");
        if (modulo) {
            deallocReg(1, 1);
            l.reg = 3;
        } else {
            deallocReg(3, 2);
            takeSlot(1, &l);
            l.reg = 1;
        }
        r.reg = 0;
        l.regSize = 1;
        return;
    }
    if (g == g16) {
        if (!regAvailable(1, 1)) freeReg(1, 1);
        // Dividend in HL, divisor in DE; they may not be exchanged. The quotient comes back in HL
        // and the remainder in DE, so one of the two changes its owner below.
        placeOperands(l, r, 3, 5, false);
        runtimeCall(uns ? "uidiv" : "idiv");
        if (modulo) {
            deallocReg(3, 2);
            takeSlot(5, &l);
            l.reg = 5;
        } else {
            deallocReg(5, 2);
            takeSlot(3, &l);
            l.reg = 3;
        }
        r.reg = 0;
        l.regSize = 2;
        setResultState(l);
        return;
    }
    if (g == gFloat) {
        longBinary(l, r, "fdiv", "fdivr");
        return;
    }
    if (modulo)
        longBinary(l, r, uns ? "ulmod" : "lmod", uns ? "ulmodr" : "lmodr");
    else
        longBinary(l, r, uns ? "uldiv" : "ldiv", uns ? "uldivr" : "ldivr");
}

// Handles and, or and xor together. A constant is taken apart into single bits or whole bytes
// where that is shorter than loading it; the rest goes through HL and DE, through A, or to a
// routine.
void CodeGen::genBitwise(int operation, Operand& l, Operand& r) {
    const char* name = operation == op::bitAnd ? "and" : operation == op::bitOr ? "or" : "xor";
    prepareOperands(l, r, false, false);
    int g = typeGroup(l);
    bool constant = constKind(r) == 1;
    std::uint32_t c = r.value[0];
    if (g == g8) {
        if (constant) {
            if (l.reg != 1) useReg(1, &l, 1);
            ins(formatLine("\t%s\ta,%d", name, static_cast<int>(c & 0xFF)));
        } else {
            // The operation is commutative: an operand already in A stays there, so that the
            // other is not pushed out of A to make room and then named as a register.
            if (l.reg != 1 && r.reg != 1) useReg(1, &l, 1);
            Operand& other = l.reg == 1 ? r : l;
            ins(formatLine("\t%s\ta,%s", name, reg8(other.reg)));
            deallocReg(other.reg, other.regSize);
            if (l.reg != 1) {
                slots_[1].owner = &l;
                l.reg = 1;
                r.reg = 0;
            }
        }
        l.regSize = 1;
        return;
    }
    // Both words in HL and DE, "and hl,de" or "or hl,de"; the result in HL.
    auto pairOperation = [&] {
        // An operand in BC is moved to whichever of HL and DE the other one does not hold, so that
        // the other can stay where it is.
        if (l.reg == 7 || r.reg == 7) {
            Operand& inBc = l.reg == 7 ? l : r;
            Operand& other = l.reg == 7 ? r : l;
            useReg(other.reg == 3 ? 5 : 3, &inBc, 2);
        }
        placeOperands(l, r, 3, 5, true);
        ins(formatLine("\t%s\thl,de", name));
        Operand& other = l.reg == 3 ? r : l;
        deallocReg(other.reg, 2);
        if (l.reg != 3) {
            slots_[3].owner = &l;
            l.reg = 3;
            r.reg = 0;
        }
    };
    if (g == g16) {
        int s = l.reg;
        c &= 0xFFFF;
        if (constant && operation != op::bitXor) {
            bool isAnd = operation == op::bitAnd;
            // The bits the constant really alters: those to clear for "and", those to set for
            // "or". bitList stores their numbers and returns how many there are; none means that
            // no instruction is needed.
            std::uint32_t change = isAnd ? (~c & 0xFFFF) : c;
            int bits[32];
            int n = bitList(bits, change);
            // If HL or DE is the first free pair, loading the constant is cheap, and just one bit
            // is changed singly; otherwise up to three. Example: or with 0x8001 alters bits 0 and
            // 15, which gives two "set" instructions under the limit of 4.
            int limit = (firstFreePair() == 3 || firstFreePair() == 5) ? 2 : 4;
            if ((isAnd && c == 0) || (!isAnd && c == 0xFFFF)) {
                ins(formatLine("\tld\t%s,%d", reg16(s), isAnd ? 0 : 65535));
            } else if (c == 0xFF00 || c == 0x00FF) {
                // One byte is unchanged and the other becomes constant. "and" with 0xFF00 clears
                // the low byte; "or" with 0xFF00 sets the high byte to 255.
                bool lowByte = c == 0xFF00;
                if (isAnd)
                    ins(formatLine("\tld\t%s,%d", reg8(lowByte ? s : s + 1), 0));
                else
                    ins(formatLine("\tld\t%s,%d", reg8(lowByte ? s + 1 : s), 255));
            } else if (n < limit) {
                for (int i = 0; i < n; ++i)
                    ins(formatLine("\t%s\t%d,%s", isAnd ? "res" : "set", bits[i] & 7,
                                   reg8(bits[i] < 8 ? s : s + 1)));
            } else {
                loadValue(r);
                pairOperation();
            }
            setResultState(l);
            return;
        }
        if (operation == op::bitXor) {
            if (!regAvailable(1, 1)) freeReg(1, 1);
            // Read again, after A has been freed.
            s = l.reg;
            // There is no word form of xor in use here, so both halves go through A and back to
            // their own register. A zero byte of the constant changes nothing and is skipped; 0xFF
            // is a plain complement.
            for (int b = 0; b < 2; ++b) {
                const char* rb = reg8(s + b);
                if (constant) {
                    std::uint32_t byte = (c >> (8 * b)) & 0xFF;
                    if (byte == 0) continue;
                    ins(formatLine("\tld\ta,%s", rb));
                    if (byte == 0xFF)
                        ins("\tcpl");
                    else
                        ins(formatLine("\txor\ta,%d", static_cast<int>(byte)));
                    ins(formatLine("\tld\t%s,a", rb));
                } else {
                    ins(formatLine("\tld\ta,%s", rb));
                    ins(formatLine("\txor\ta,%s", reg8(r.reg + b)));
                    ins(formatLine("\tld\t%s,a", rb));
                }
            }
            if (!constant) deallocReg(r.reg, 2);
            setResultState(l);
            return;
        }
        pairOperation();
        setResultState(l);
        return;
    }
    // 32-bit.
    if (constant) {
        if (l.reg != 5) useReg(5, &l, 4);
        static const char* const bytes[4] = {"e", "d", "c", "b"};
        bool isAnd = operation == op::bitAnd;
        std::uint32_t change = isAnd ? ~c : (operation == op::bitOr ? c : 0);
        int bits[32];
        // 99 lies above both limits, which keeps xor out of the set and res path.
        int n = operation == op::bitXor ? 99 : bitList(bits, change);
        // Bit number / 8 selects the register and & 7 the bit in it: "and" with 0xFFFFFFFE becomes
        // "res 0,e". The value stays in BCDE and nothing was stacked, so the method returns
        // without finishLongResult.
        if (n < (options.speed ? 8 : 5)) {
            for (int i = 0; i < n; ++i)
                ins(formatLine("\t%s\t%d,%s", isAnd ? "res" : "set", bits[i] & 7,
                               bytes[bits[i] / 8]));
            return;
        }
        if (options.speed) {
            if (!regAvailable(1, 1)) freeReg(1, 1);
            // Byte by byte from E to B, leaving out bytes the constant does not change. Or with
            // 0x00FF1234 works on E and D through A, loads C with 255 and leaves B alone.
            for (int b = 0; b < 4; ++b) {
                std::uint32_t byte = (c >> (8 * b)) & 0xFF;
                if (isAnd) {
                    if (byte == 0xFF) continue;
                    if (byte == 0) {
                        ins(formatLine("\tld\t%s,0", bytes[b]));
                        continue;
                    }
                } else if (operation == op::bitOr) {
                    if (byte == 0) continue;
                    if (byte == 0xFF) {
                        ins(formatLine("\tld\t%s,255", bytes[b]));
                        continue;
                    }
                } else if (byte == 0) {
                    continue;
                }
                ins(formatLine("\tld\ta,%s", bytes[b]));
                if (operation == op::bitXor && byte == 0xFF)
                    ins("\tcpl");
                else
                    ins(formatLine("\t%s\ta,%d", name, static_cast<int>(byte)));
                ins(formatLine("\tld\t%s,a", bytes[b]));
            }
            return;
        }
        loadValue(r);
    }
    if (options.speed && regAvailable(3, 2)) {
        raiseStackedOperand(l, r);
        if (operation == op::bitAnd) {
            ins("\tpop\thl");
            // "altd" sends the result to HL', so the low word is parked there while DE takes the
            // high word from BC for the second "and". The last exchange brings it back into DE.
            ins("\taltd and\thl,de");
            ins("\tld\tde,bc");
            ins("\tpop\thl");
            ins("\tand\thl,de");
            ins("\tld\tbc,hl");
            ins("\tex\tde,hl'");
        } else {
            if (!regAvailable(1, 1)) freeReg(1, 1);
            const char* const pairs[2][2] = {{"e", "d"}, {"c", "b"}};
            // The low word lies on top, so E and D are done before C and B. Both operations are
            // commutative, so it does not matter which operand was stacked.
            for (int w = 0; w < 2; ++w) {
                ins("\tpop\thl");
                ins("\tld\ta,l");
                ins(formatLine("\t%s\ta,%s", name, pairs[w][0]));
                ins(formatLine("\tld\t%s,a", pairs[w][0]));
                ins("\tld\ta,h");
                ins(formatLine("\t%s\ta,%s", name, pairs[w][1]));
                ins(formatLine("\tld\t%s,a", pairs[w][1]));
            }
        }
        finishLongResult(l, r);
        return;
    }
    const char* routine = operation == op::bitAnd  ? "land"
                          : operation == op::bitOr ? "lor"
                                                   : "lxor";
    longBinary(l, r, routine, routine);
}

// The left operand alone decides type and result; the count is one byte, taken from a constant or
// from A. Words are shifted in HL as a rule, 4-byte values in BCDE.
void CodeGen::genShift(bool left, Operand& l, Operand& r) {
    prepareOperands(l, r, false, false, true);
    int g = typeGroup(l);
    bool uns = !isSignedKind(kindOf(l.type));
    bool constant = constKind(r) == 1;
    int count = constant ? static_cast<int>(r.value[0] & 0xFF) : 0;
    if (g == g16) {
        if (left) {
            if (l.reg != 3) useReg(3, &l, 2);
            if (constant) {
                // Eight places are a move of the low byte into the high one. A count of 10 gives
                // the move and two "add hl,hl".
                if (count >= 8) {
                    ins("\tld\th,l");
                    ins("\tld\tl,0");
                    count -= 8;
                }
                for (int i = 0; i < count; ++i) ins("\tadd\thl,hl");
            } else {
                useReg(1, &r, 1);
                int end = out_.newLabel(), loop = out_.newLabel();
                // A count of zero must skip the loop: "djnz" lowers B before testing it, so
                // starting from 0 would shift 256 times. The loop on A would wrap in the same way.
                ins("\tor\ta,a");
                jumpTo(end, jc::z);
                // B can serve as the counter when BC is free; otherwise A counts itself down.
                if (regAvailable(7, 2)) {
                    ins("\tld\tb,a");
                    place(loop);
                    ins("\tadd\thl,hl");
                    ins(formatLine("\tdjnz\t%s", ref(loop).c_str()));
                } else {
                    place(loop);
                    ins("\tadd\thl,hl");
                    ins("\tdec\ta");
                    jumpTo(loop, jc::nz);
                }
                place(end);
                deallocReg(1, 1);
            }
            setResultState(l);
            return;
        }
        if (!uns) {
            // "sra" on the high byte keeps the sign and drops its lowest bit into the carry, and
            // "rr" takes that bit into the low byte. The value can stay in its own pair.
            if (constant && count <= 2) {
                for (int i = 0; i < count; ++i) {
                    ins(formatLine("\tsra\t%s", reg8(l.reg + 1)));
                    ins(formatLine("\trr\t%s", reg8(l.reg)));
                }
            } else if (constant && regAvailable(7, 2) && l.reg != 7) {
                int loop = out_.newLabel();
                ins(formatLine("\tld\tb,%d", count));
                place(loop);
                ins(formatLine("\tsra\t%s", reg8(l.reg + 1)));
                ins(formatLine("\trr\t%s", reg8(l.reg)));
                ins(formatLine("\tdjnz\t%s", ref(loop).c_str()));
            } else {
                if (l.reg != 3) useReg(3, &l, 2);
                if (constant) loadValue(r);
                if (r.reg != 1) useReg(1, &r, 1);
                runtimeCall("ishr");
                deallocReg(1, 1);
            }
            setResultState(l);
            return;
        }
        if (constant) {
            if (l.reg != 3) useReg(3, &l, 2);
            if (count >= 8) {
                ins("\tld\tl,h");
                ins("\tld\th,0");
                count -= 8;
            }
            if (count <= (options.speed ? 8 : 4)) {
                for (int i = 0; i < count; ++i) {
                    // The carry is cleared before every "rr hl", so that a zero enters at the top
                    // and the shift is unsigned.
                    ins("\tor\ta,a");
                    ins("\trr\thl");
                }
                setResultState(l);
                return;
            }
            r.value[0] = static_cast<std::uint32_t>(count);  // what the byte move left to shift
            // Example with -OS and a count of 13: the byte move does 8, the 5 left are more than
            // 4, so the routine is called with 5 and not 13.
            loadValue(r);
        }
        if (l.reg != 3) useReg(3, &l, 2);
        if (r.reg != 1) useReg(1, &r, 1);
        runtimeCall("uishr");
        deallocReg(1, 1);
        setResultState(l);
        return;
    }
    // 32-bit.
    if (l.reg != 5) useReg(5, &l, 4);
    // Whole-byte counts become register moves. A signed right shift is left out, because its upper
    // bytes would have to be filled with the sign and not with 0.
    if (constant && (count == 8 || count == 16 || count == 24) && (left || uns)) {
        static const char* const b[4] = {"e", "d", "c", "b"};
        int shift = count / 8;
        if (left) {
            // Starts at B, so that a byte is read before it is overwritten. For 8 places: B from
            // C, C from D, D from E, E = 0. The right shift runs the other way for the same
            // reason: for 16, E from C, D from B, then C and B = 0.
            for (int i = 3; i >= 0; --i) {
                if (i - shift >= 0)
                    ins(formatLine("\tld\t%s,%s", b[i], b[i - shift]));
                else
                    ins(formatLine("\tld\t%s,0", b[i]));
            }
        } else {
            for (int i = 0; i < 4; ++i) {
                if (i + shift <= 3)
                    ins(formatLine("\tld\t%s,%s", b[i], b[i + shift]));
                else
                    ins(formatLine("\tld\t%s,0", b[i]));
            }
        }
        return;
    }
    if (constant) {
        if (!regAvailable(1, 1)) freeReg(1, 1);
        // The count is written to A directly, and r gets no register. That is why the release
        // after the call asks whether r holds A.
        ins(formatLine("\tld\ta,%d", count));
    } else if (r.reg != 1) {
        useReg(1, &r, 1);
    }
    runtimeCall(left ? "lshl" : uns ? "ulshr" : "lshr");
    if (r.reg == 1) deallocReg(1, 1);
}

// Leaves the outcome in the flags and the wanted condition in l. Since just "zero or not" counts,
// operands may be exchanged. zeroIfEqual is set on the paths where it may be relied on that the
// value left behind is zero for equal operands.
void CodeGen::genEquality(int operation, Operand& l, Operand& r) {
    prepareOperands(l, r, false, false);
    int g = typeGroup(l);
    std::uint32_t condition = operation == op::eq ? cond::equal : cond::notEqual;
    bool zero = constEquals(r, 0);
    l.zeroIfEqual = false;
    if (g == g16) {
        if (zero) {
            // "bool hl" sets the zero flag by itself and needs no A; the other pairs have to be
            // combined through A.
            if (l.reg == 3)
                ins("\tbool\thl");
            else {
                if (!regAvailable(1, 1)) freeReg(1, 1);
                ins(formatLine("\tld\ta,%s", reg8(l.reg)));
                ins(formatLine("\tor\ta,%s", reg8(l.reg + 1)));
            }
            l.zeroIfEqual = true;
        } else {
            if (constKind(r)) loadValue(r);
            placeOperands(l, r, 3, 5, true);
            if (!regAvailable(1, 1)) freeReg(1, 1);
            // The carry has to be 0, or equal words would give 0xFFFF and not zero.
            ins("\tor\ta,a");
            Operand& other = l.reg == 3 ? r : l;
            ins(formatLine("\tsbc\thl,%s", reg16(other.reg)));
            deallocReg(other.reg, 2);
            if (l.reg != 3) {
                slots_[3].owner = &l;
                l.reg = 3;
                r.reg = 0;
            }
            l.zeroIfEqual = true;
        }
    } else if (g == g8) {
        if (zero) {
            if (l.reg == 1)
                ins("\tor\ta,a");
            else {
                // Up and down again leaves the byte unchanged but sets the zero flag, so A need
                // not be freed.
                ins(formatLine("\tinc\t%s", reg8(l.reg)));
                ins(formatLine("\tdec\t%s", reg8(l.reg)));
            }
        } else if (constKind(r) && l.reg == 1) {
            ins(formatLine("\tsub\ta,%d", static_cast<int>(r.value[0] & 0xFF)));
        } else {
            if (constKind(r)) loadValue(r);
            if (l.reg != 1 && r.reg != 1) useReg(1, &l, 1);
            Operand& other = l.reg == 1 ? r : l;
            ins(formatLine("\tsub\ta,%s", reg8(other.reg)));
            deallocReg(other.reg, other.regSize);
            if (l.reg != 1) {
                slots_[1].owner = &l;
                l.reg = 1;
                r.reg = 0;
            }
        }
        l.zeroIfEqual = true;
        l.regSize = 1;
    } else if (g == gFloat) {
        if (zero) {
            if (l.reg != 5) useReg(5, &l, 4);
            if (!regAvailable(1, 1)) freeReg(1, 1);
            ins("\tld\ta,b");
            // The sign bit is masked out, so that minus zero also compares equal to zero.
            ins("\tand\ta,7Fh");
            ins("\tor\ta,c");
            ins("\tor\ta,d");
            ins("\tor\ta,e");
        } else {
            if (constKind(r)) loadValue(r);
            longBinary(l, r, "fequ", "fequ");
        }
    } else if (g == gFar && !options.far32) {
        if (zero) {
            if (l.reg != 5) useReg(5, &l, 4);
            if (!regAvailable(1, 1)) freeReg(1, 1);
            // In this mode B takes no part in the test of a far pointer against zero.
            ins("\tld\ta,c");
            ins("\tor\ta,d");
            ins("\tor\ta,e");
        } else {
            if (constKind(r)) loadValue(r);
            longBinary(l, r, "fpcmp", "fpcmpr");
        }
    } else {
        if (l.reg != 5 && l.reg > 0) useReg(5, &l, 4);
        // The test against zero reads the value itself: a pushed one comes back first.
        if (zero && l.reg < 0) markInUse(l.reg, 4, &l);
        if (zero) {
            if (regAvailable(3, 2)) {
                ins("\tld\thl,bc");
                ins("\tor\thl,de");
            } else {
                if (!regAvailable(1, 1)) freeReg(1, 1);
                ins("\tld\ta,e");
                ins("\tor\ta,d");
                ins("\tor\ta,c");
                ins("\tor\ta,b");
            }
            l.zeroIfEqual = true;
        } else if (constKind(r) == 1) {
            // Comparing with a constant becomes an addition of its negative: for 5, n is
            // 0xFFFFFFFB, and 5 + n wraps to 0. An addition works the same whichever operand is on
            // the stack.
            std::uint32_t n = 0u - r.value[0];
            if (options.speed && regAvailable(3, 2)) {
                Operand negated = r;
                negated.value[0] = n;
                loadValue(negated);
                raiseStackedOperand(l, negated);
                ins("\tpop\thl");
                ins("\tadd\thl,de");
                ins("\tex\tde,hl");
                ins("\tpop\thl");
                ins("\tadc\thl,bc");
                ins("\tor\thl,de");
                // The slots belong to the local copy, so the copy and not r is passed; its
                // ownership moves to l before the copy goes out of scope.
                finishLongResult(l, negated);
            } else {
                r.value[0] = n;
                loadValue(r);
                longBinary(l, r, "ladd", "ladd");
                l.zeroIfEqual = true;
            }
        } else if (options.speed && regAvailable(3, 2) && l.reg < 0) {
            // The second "pop" comes before the jump, so that both ways leave the same stack
            // depth; "pop" does not change the flags. If the low words are equal, no borrow is
            // left and the high "sbc" compares exactly.
            raiseStackedOperand(l, r);
            int skip = out_.newLabel();
            ins("\tor\ta,a");
            ins("\tpop\thl");
            ins("\tsbc\thl,de");
            ins("\tpop\thl");
            jumpTo(skip, jc::nz);
            ins("\tsbc\thl,bc");
            place(skip);
            finishLongResult(l, r);
        } else {
            // The same routine serves both orders, since a difference is zero either way round.
            longBinary(l, r, "lsub", "lsub");
            l.zeroIfEqual = true;
        }
    }
    l.condition = condition;
    l.type = l.type;
}

// Unlike equality, the order of the operands counts: the pair is placed without exchange, and
// longBinary gets a reversed routine for the case where the right operand is stacked. The result
// is the flags plus the condition stored in l.
void CodeGen::genRelational(int operation, Operand& l, Operand& r) {
    std::uint32_t base = 0;
    switch (operation) {
    case op::lt: base = cond::less; break;
    case op::ge: base = cond::greaterEqual; break;
    case op::le: base = cond::lessEqual; break;
    default: base = cond::greater; break;
    }
    prepareOperands(l, r, false, false);
    int g = typeGroup(l);
    std::uint32_t k = kindOf(l.type);
    bool sign = isSignedKind(k);
    l.zeroIfEqual = false;
    if (g == g16 && !sign) {
        if (constKind(r)) loadValue(r);
        placeOperands(l, r, 3, 5, false);
        if (!regAvailable(1, 1)) freeReg(1, 1);
        // With the carry cleared, "sbc" sets it exactly when the unsigned left word is smaller.
        ins("\tor\ta,a");
        ins("\tsbc\thl,de");
        deallocReg(r.reg, 2);
    } else if (g == g8) {
        if (!sign && constKind(r) && l.reg == 1) {
            ins(formatLine("\tsub\ta,%d", static_cast<int>(r.value[0] & 0xFF)));
        } else if (!sign && constKind(r)) {
            useReg(1, &l, 1);
            ins(formatLine("\tsub\ta,%d", static_cast<int>(r.value[0] & 0xFF)));
        } else {
            if (constKind(r)) loadValue(r);
            if (l.reg != 1) useReg(1, &l, 1);
            // Both the compare routine and "sub a,l" expect the left byte in A and the right one
            // in L.
            if (r.reg != 3) useReg(3, &r, 1);
            if (sign)
                runtimeCall("ccmp");
            else
                ins("\tsub\ta,l");
            deallocReg(r.reg, 2);
        }
        l.regSize = 1;
    } else if (g == g16) {
        if (constKind(r) == 1) {
            Operand flipped = r;
            // Flipping the top bit of both sides turns a signed comparison into an unsigned one.
            // The constant is flipped here at compile time, in a copy, and the left word by the
            // instructions below.
            flipped.value[0] = (r.value[0] ^ 0x8000u) & 0xFFFF;
            flipped.type = basicType(tkind::uint);
            loadValue(flipped);
            placeOperands(l, flipped, 3, 5, false);
            // The doubling moves the sign into the carry, "ccf" inverts it and "rr" puts it back.
            // The bit that "rr" shifts out is 0, so "sbc" needs no "or a,a". For -1 < 5: 0xFFFF
            // becomes 0x7FFF, the constant 0x8005, and the subtraction borrows.
            ins("\tadd\thl,hl");
            ins("\tccf");
            ins("\trr\thl");
            ins("\tsbc\thl,de");
            deallocReg(flipped.reg, 2);
        } else {
            placeOperands(l, r, 3, 5, false);
            runtimeCall("icmp");
            deallocReg(r.reg, 2);
        }
    } else if (g == gFloat) {
        if (constKind(r)) loadValue(r);
        longBinary(l, r, "fsub", "fsubr");
        // The float difference is judged by a different set of conditions than the other paths, so
        // the code is moved by the offset.
        base += cond::signedOffset;
    } else if (k == tkind::slong) {
        if (constKind(r)) loadValue(r);
        longBinary(l, r, "lcmp", "lcmpr");
    } else if (g == gFar && !options.far32) {
        if (constKind(r)) loadValue(r);
        longBinary(l, r, "fpcmp", "fpcmpr");
    } else {
        if (constKind(r)) loadValue(r);
        // Unsigned longs come here, and far pointers too when far32 is on; a subtraction gives
        // their order.
        longBinary(l, r, "lsub", "lsubr");
    }
    l.condition = base;
}

// Complements the value in place, byte by byte through A, since "cpl" works on A alone. Without
// -O3 a 4-byte value goes to the routine.
void CodeGen::genNot(Operand& o) {
    loadValue(o);
    int g = typeGroup(o);
    if (g == g8) {
        if (o.reg != 1) useReg(1, &o, 1);
        ins("\tcpl");
        return;
    }
    if (g == g16) {
        if (!regAvailable(1, 1)) freeReg(1, 1);
        for (int b = 0; b < 2; ++b) {
            ins(formatLine("\tld\ta,%s", reg8(o.reg + b)));
            ins("\tcpl");
            ins(formatLine("\tld\t%s,a", reg8(o.reg + b)));
        }
        return;
    }
    if (o.reg != 5) useReg(5, &o, 4);
    if (options.speed) {
        if (!regAvailable(1, 1)) freeReg(1, 1);
        for (const char* b : {"e", "d", "c", "b"}) {
            ins(formatLine("\tld\ta,%s", b));
            ins("\tcpl");
            ins(formatLine("\tld\t%s,a", b));
        }
        return;
    }
    runtimeCall("lnot");
}

// Integers are subtracted from zero; a float just has its sign flipped, which needs no arithmetic.
void CodeGen::genNeg(Operand& o) {
    loadValue(o);
    int g = typeGroup(o);
    if (g == g8) {
        if (o.reg != 1) useReg(1, &o, 1);
        ins("\tneg");
        return;
    }
    if (g == gFloat) {
        if (o.reg != 5) useReg(5, &o, 4);
        if (!regAvailable(1, 1)) freeReg(1, 1);
        // B is the top byte of the value in BCDE and holds the float's sign bit.
        ins("\tld\ta,b");
        ins("\txor\ta,0x80");
        ins("\tld\tb,a");
        return;
    }
    auto negate = [&](const char* const* bytes, int n) {
        if (!regAvailable(1, 1)) freeReg(1, 1);
        ins("\txor\ta,a");
        ins(formatLine("\tsub\ta,%s", bytes[0]));
        ins(formatLine("\tld\t%s,a", bytes[0]));
        for (int i = 1; i < n; ++i) {
            // A is cleared with a load, because "xor a,a" would also wipe the borrow from the byte
            // before. For 0x0001 the low byte gives 0xFF with a borrow, and the high one 0 - 0 - 1
            // = 0xFF, so the result is 0xFFFF.
            ins("\tld\ta,0");
            ins(formatLine("\tsbc\ta,%s", bytes[i]));
            ins(formatLine("\tld\t%s,a", bytes[i]));
        }
    };
    if (g == g16) {
        const char* bytes[2] = {reg8(o.reg), reg8(o.reg + 1)};
        negate(bytes, 2);
        return;
    }
    if (o.reg != 5) useReg(5, &o, 4);
    if (options.speed) {
        const char* bytes[4] = {"e", "d", "c", "b"};
        negate(bytes, 4);
        return;
    }
    runtimeCall("lneg");
}

// Emits the call, turns the callee operand into the operand of the result, and removes the
// arguments. Everything needed from the callee, such as its symbol and type, has to be read before
// its fields are reset.
void CodeGen::emitCall(Operand& callee, CallRecord* call) {
    const TypeNode* ft = stripType(callee.type);
    // For a pointer to a function the function type is one step further on.
    if (ft && ft->kind != tkind::function && ft->next) ft = stripType(ft->next);
    bool throughPointer = callee.derefCount() > 0 || callee.state == state::nearIndirect ||
                          (callee.state == state::inRegister && callee.reg > 0);
    if (throughPointer) {
        // There is an entry for an address in HL and one for DE; anything other than HL is treated
        // as DE.
        if (callee.reg == 3)
            runtimeCall("callhl");
        else
            runtimeCall("callde");
        if (callee.reg > 0) deallocReg(callee.reg, 2);
    } else if (callee.state == state::constant || callee.state == state::nearAbsolute) {
        bool far = ft && (ft->qualifiers & qual::farBit);
        ins(formatLine("\t%s\t0x%X", far ? "lcall" : "call", callee.value[0]));
    } else {
        bool far = ft && (ft->qualifiers & qual::farBit);
        std::string name =
            callee.symbol ? AsmOutput::asmName(callee.symbol->name, far) : callee.name;
        // An assembler name given to the symbol replaces the built one, but for near calls alone.
        if (callee.symbol && !callee.symbol->asmName.empty() && !far) name = callee.symbol->asmName;
        ins(formatLine("\t%s\t%s", far ? "lcall" : "call", name.c_str()));
    }
    // The result.
    TypeNode* result = ft && ft->kind == tkind::function ? ft->next : basicType(tkind::sint);
    std::uint32_t rk = kindOf(result);
    // Slots still held for the callee are cleared, so that they do not count as part of the
    // result, which gets its own slots below.
    for (int s : {1, 3, 5, 7})
        if (slots_[s].state == 2 && slots_[s].owner == &callee) slots_[s] = Slot();
    callee.derefs.clear();
    callee.type = result;
    callee.address = false;
    callee.symbol = nullptr;
    callee.offset = 0;
    callee.reg = 0;
    int pushed = call ? call->pushed : 0;
    int resultSlot = 0;
    if (rk == tkind::voidType) {
        callee.size = 0;
        callee.state = state::inRegister;
    } else if (rk == tkind::structType || rk == tkind::unionType) {
        // A structure comes back as an address in HL, so the operand is marked as something to
        // read through and carries the size of the structure, while the register holds 2 bytes.
        resultSlot = 3;
        callee.state = state::nearIndirect;
        callee.address = false;
        callee.size = sizeOfType(result);
        takeSlot(3, &callee);
        callee.reg = 3;
        callee.regSize = 2;
    } else {
        std::uint32_t size = sizeOfType(result);
        // One byte returns in A, four in BCDE and anything else in HL.
        resultSlot = size == 1 ? 1 : size == 4 ? 5 : 3;
        takeSlot(resultSlot, &callee);
        if (size == 4) takeSlot(7, &callee);
        callee.reg = static_cast<std::int16_t>(resultSlot);
        callee.regSize = static_cast<std::int16_t>(size);
        callee.size = size;
        callee.state = state::inRegister;
    }
    // The caller removes the arguments.
    if (pushed == 2) {
        // A single word is popped into a pair that does not hold the result: DE if the result is
        // in HL, otherwise HL.
        ins(formatLine("\tpop\t%s", resultSlot == 3 ? "de" : "hl"));
    } else if (pushed >= 3 && pushed <= 380) {
        for (int left = pushed; left > 0;) {
            // "add sp,d" takes a signed byte, so 127 is the largest step: 300 bytes become 127,
            // 127 and 46. Up to 380 this needs at most three instructions and no register.
            int step = left > 127 ? 127 : left;
            ins(formatLine("\tadd\tsp,%d", step));
            left -= step;
        }
    } else if (pushed > 380) {
        // HL is freed first: a result in HL waits in DE.
        if (resultSlot == 3) ins("\tex\tde,hl");
        ins(formatLine("\tld\thl,%d", pushed));
        ins("\tadd\thl,sp");
        ins("\tld\tsp,hl");
        if (resultSlot == 3) ins("\tex\tde,hl");
    }
    // Lowered once for all arguments, because the instructions above were emitted without counting
    // them.
    if (emitting()) depth_ = static_cast<std::int16_t>(depth_ - pushed);
}

// Reads one byte from a port and turns the port operand into that unsigned byte value. The prefix
// sends the memory access that follows it to internal or external I/O space.
void CodeGen::genInput(Operand& port, bool external) {
    const char* prefix = external ? "ioe" : "ioi";
    if (constKind(port) == 1) {
        int slot = allocReg(1, &port);
        // The form with a fixed address loads A and no other register, so a different slot is
        // given back and A is cleared for it.
        if (slot != 1) {
            deallocReg(slot, 1);
            freeReg(1, 1);
            takeSlot(1, &port);
            port.reg = 1;
        }
        ins(formatLine("\t%s ld\ta,(%d)", prefix, static_cast<int>(port.value[0] & 0xFFFF)));
        port.regSize = 1;
    } else {
        // An external address is used as a full word in HL, so a one-byte port number is widened
        // first.
        if (external && port.size == 1) convertToBasic(port, tkind::sint, 2, true);
        loadValue(port);
        if (port.reg != 3) useReg(3, &port, 2);
        ins(formatLine("\t%s ld\tl,(hl)", prefix));
        // The byte read replaces the low half of the address; HL now counts as holding a one-byte
        // value.
        assignReg(3, 1, &port);
    }
    port.state = state::inRegister;
    port.type = basicType(tkind::uchar);
    port.size = 1;
    port.derefs.clear();
    port.address = false;
    port.symbol = nullptr;
}

// Writes the low byte of value to a port. The value keeps its register afterwards, and just the
// address in HL is released.
void CodeGen::genOutput(Operand& port, Operand& value, bool external) {
    const char* prefix = external ? "ioe" : "ioi";
    if (constKind(port) == 1) {
        loadValue(value);
        if (value.reg != 1) useReg(1, &value, 1);
        ins(formatLine("\t%s ld\t(%d),a", prefix, static_cast<int>(port.value[0] & 0xFFFF)));
        return;
    }
    loadValue(value);
    // HL is needed for the address, so a value there moves to A before the port is loaded. The
    // check is repeated afterwards, since the store must not find both in HL.
    if (value.reg == 3) useReg(1, &value, 1);
    loadValue(port);
    if (port.reg != 3) useReg(3, &port, 2);
    if (value.reg == 3) useReg(1, &value, 1);
    ins(formatLine("\t%s ld\t(hl),%s", prefix, reg8(value.reg)));
    deallocReg(3, 2);
}

}  // namespace pelcor::cg
