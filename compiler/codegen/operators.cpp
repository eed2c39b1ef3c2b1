// The operation generators: type checks, constant folding with C's types, pointer scaling and
// the cheaper forms of some operations; the rest goes to the Rabbit operator code.
#include <cmath>
#include <cstring>

#include "compiler/codegen/codegen.h"

namespace pelcor::cg {

namespace {

float toFloat(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
std::uint32_t fromFloat(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The value of an integer constant as C reads it from its type.
std::int64_t constValue(const Operand& o) {
    std::uint32_t k = CodeGen::kindOf(o.type);
    std::uint32_t size = o.size ? o.size : 2;
    if (k == tkind::nearPointer || k == tkind::literal) size = 2;
    std::uint32_t v = o.value[0];
    if (size == 1)
        return isSignedKind(k) ? static_cast<std::int8_t>(v) : static_cast<std::int64_t>(v & 0xFF);
    if (size == 2)
        return isSignedKind(k) ? static_cast<std::int16_t>(v)
                               : static_cast<std::int64_t>(v & 0xFFFF);
    return isSignedKind(k) ? static_cast<std::int32_t>(v) : static_cast<std::int64_t>(v);
}

// Cuts a value to the operand's type.
void normalise(Operand& o, std::int64_t v) {
    std::uint32_t k = CodeGen::kindOf(o.type);
    std::uint32_t size = o.size ? o.size : 2;
    std::uint32_t u = static_cast<std::uint32_t>(v);
    if (size == 1)
        u = isSignedKind(k) ? static_cast<std::uint32_t>(static_cast<std::int8_t>(u)) : (u & 0xFF);
    else if (size == 2)
        u = isSignedKind(k) ? static_cast<std::uint32_t>(static_cast<std::int16_t>(u))
                            : (u & 0xFFFF);
    o.value[0] = u;
}

int compoundBase(int o) {
    static const int map[] = {op::mul, op::div, op::mod,    op::add,    op::sub,
                              op::shl, op::shr, op::bitAnd, op::bitXor, op::bitOr};
    return map[o - op::mulAssign];
}

}  // namespace

void CodeGen::genBinary(int operation) {
    if (operation >= op::assign && operation <= op::orAssign) {
        genAssign(operation);
        return;
    }
    switch (operation) {
    case op::orElse:
    case op::andAlso:
    case op::orStart:
    case op::andStart:
    case op::andEnd:
    case op::orEnd: {
        if (operation == op::orStart || operation == op::andStart) {
            genLogic(operation, top());
            return;
        }
        Operand& r = pop();
        Operand rc = r;
        Operand& l = top();
        // The chain's record below takes the last operand's place.
        swapOperands(l, r);
        (void)rc;
        genLogic(operation, l);
        return;
    }
    case op::question: genQuestion(top()); return;
    case op::colon: genColon(top(1), top()); return;
    case op::conditional: {
        Operand& f = pop();
        Operand& t = pop();
        Operand& c = top();
        genConditional(c, t, f);
        return;
    }
    default: break;
    }
    // The rotations and the bit move sit inside the I/O range but have no code on this target.
    if (operation == op::rotateLeft || operation == op::rotateRight || operation == op::copyBits) {
        internal("Bad op");
        return;
    }
    if (operation >= op::inInternal && operation <= op::outWordExternal) {
        if (operation == op::inInternal || operation == op::inExternal ||
            operation == op::inWordInternal || operation == op::inWordExternal) {
            Operand dummy;
            genIo(operation, top(), dummy);
        } else {
            Operand& value = pop();
            genIo(operation, top(), value);
        }
        return;
    }
    if (operation < op::bitOr || operation > op::mod) {
        internal("Bad op");
        return;
    }
    Operand& r = pop();
    Operand& l = top();
    if (operation >= op::eq && operation <= op::ge)
        genCompare(operation, l, r);
    else
        genArith(operation, l, r);
}

void CodeGen::genAssign(int operation) {
    Operand& popped = pop();
    Operand& d = top();
    swapOperands(d, popped);
    Operand& value = popped;
    if (operation == op::assign) {
        store(d, value, true);
        return;
    }
    // Compound: the destination's address is kept (pushed when in a register) for the store.
    while (d.derefCount() > 0) {
        // A pointer already in a register is read through without code.
        if (value.reg < 0 && !(d.state == state::inRegister && d.reg > 0))
            markInUse(value.reg, value.regSize, &value);
        performDeref(d);
        operandSize(d);
    }
    Operand copy = d;
    bool savedPointer = false;
    if (value.reg < 0 && d.reg > 0) markInUse(value.reg, value.regSize, &value);
    bool copiedPointer = false;
    // A near pointer is copied into a pair of its own for the store; not when a 4-byte value
    // is loaded beside a right side in a register: the load fills BCDE, pushing the right side
    // and then the copy above it, and the operation pops the right side first.
    const bool loadPushesBoth = d.size == 4 && value.reg > 0;
    if (d.state == state::nearIndirect && d.reg > 0 && d.regSize == 2 && !loadPushesBoth &&
        firstFreePair()) {
        int from = d.reg;
        copy.reg = 0;
        int to = allocReg(2, &copy);
        ins(formatLine("\tld\t%s,%s", reg16(to), reg16(from)));
        copiedPointer = true;
    } else if ((d.state == state::nearIndirect || d.state == state::farIndirect) && d.reg > 0) {
        // Values that wait for later go on the stack first: the load and the operation may
        // push what is live, and anything pushed above the address would come back in its
        // place when the address is popped for the store.
        spillLiveExcept(&d, &value);
        int reg = d.reg;
        pushOperandRegs(&d);
        copy.reg = static_cast<std::int16_t>(d.regSize == 4 ? -2 : -1);
        copy.pushedSlot = static_cast<std::int16_t>(reg);
        savedPointer = true;
    } else if (d.state == state::farIndirect && d.reg == -2 && value.reg == 5 &&
               value.regSize == 4) {
        // The far address waits on the stack while the long value holds BCDE: the value goes
        // above it and the address is read from beneath it, so that it stays for the store.
        pushOperandRegs(&value);
        deallocReg(5, 4);
        value.reg = -2;
        value.pushedSlot = 5;
        ins("\tpush\thl");
        ins("\tld\thl,(sp+8)");
        ins("\tld\tbc,hl");
        ins("\tld\thl,(sp+6)");
        ins("\tex\tde,hl");
        ins("\tpop\thl");
        copy = d;
        d.reg = 5;
        takeSlot(5, &d);
        takeSlot(7, &d);
        savedPointer = true;
    }
    Operand work = d;
    if (d.reg > 0) {
        slots_[d.reg].owner = &work;
        if (d.regSize == 4) slots_[7].owner = &work;
    }
    genArith(compoundBase(operation), work, value);
    if (work.state != state::inRegister || work.reg <= 0) loadValue(work);
    if (savedPointer) {
        // Pop the pointer back into a register of its own.
        int size = copy.regSize == 4 || copy.reg == -2 ? 4 : 2;
        // A far address under a 4-byte value in BCDE stays on the stack: the store takes it
        // from there.
        if (!(size == 4 && work.regSize == 4 && work.reg == 5)) markInUse(copy.reg, size, &copy);
        copy.state = size == 4 ? state::farIndirect : state::nearIndirect;
    }
    Operand result = copy;
    result.derefs.clear();
    if ((copiedPointer || savedPointer) && result.reg > 0) {
        slots_[result.reg].owner = &result;
        if (result.regSize == 4) slots_[7].owner = &result;
    }
    store(result, work, true);
    d = result;
    if (d.reg > 0 && d.reg <= 8) {
        slots_[d.reg].owner = &d;
        if (d.regSize == 4) slots_[7].owner = &d;
    }
    if (work.reg > 0 && slots_[work.reg].owner == &work) deallocReg(work.reg, work.regSize);
}

bool CodeGen::foldConstants(int operation, Operand& l, Operand& r) {
    int kl = constKind(l), kr = constKind(r);
    if (!kl || !kr) return false;
    // Promote char constants and bring both to their common type.
    if (isCharacterKind(kindOf(l.type))) convertToBasic(l, tkind::sint, 2, true);
    if (isCharacterKind(kindOf(r.type)) && operation != op::shl && operation != op::shr)
        convertToBasic(r, tkind::sint, 2, true);
    if (operation != op::shl && operation != op::shr) {
        convertBoth(l, r, true);
        convertBoth(r, l, true);
    }
    bool floating = isFloatingKind(kindOf(l.type));
    if (floating) {
        float a = toFloat(l.value[0]), b = toFloat(r.value[0]);
        float v = a;
        switch (operation) {
        case op::add: v = a + b; break;
        case op::sub: v = a - b; break;
        case op::mul: v = a * b; break;
        case op::div: v = b != 0 ? a / b : 0; break;
        default: return false;
        }
        l.value[0] = fromFloat(v);
        return true;
    }
    std::int64_t a = constValue(l), b = constValue(r), v = 0;
    bool uns = !isSignedKind(kindOf(l.type));
    switch (operation) {
    case op::bitOr: v = a | b; break;
    case op::bitXor: v = a ^ b; break;
    case op::bitAnd: v = a & b; break;
    case op::shl: v = static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << (b & 31)); break;
    case op::shr:
        v = uns ? static_cast<std::int64_t>(static_cast<std::uint64_t>(a) >> (b & 31))
                : (a >> (b & 31));
        break;
    case op::add: v = a + b; break;
    case op::sub: v = a - b; break;
    // Only the low 32 bits count; the exact product of two unsigned longs overflows 63.
    case op::mul:
        v = static_cast<std::int64_t>(static_cast<std::uint64_t>(a) *
                                      static_cast<std::uint64_t>(b));
        break;
    case op::div:
    case op::mod: {
        if (b == 0) return false;
        if (uns) {
            std::uint64_t ua =
                static_cast<std::uint64_t>(a) & (l.size >= 4 ? 0xFFFFFFFFull : 0xFFFFull);
            std::uint64_t ub =
                static_cast<std::uint64_t>(b) & (l.size >= 4 ? 0xFFFFFFFFull : 0xFFFFull);
            v = static_cast<std::int64_t>(operation == op::div ? ua / ub : ua % ub);
        } else {
            v = operation == op::div ? a / b : a % b;
        }
        break;
    }
    default: return false;
    }
    normalise(l, v);
    dropDerefs(l);
    return true;
}

bool CodeGen::isQuestionableCompare(const Operand& var, const Operand& c, int operation) {
    std::uint32_t vk = kindOf(var.type);
    std::uint32_t vs = var.size ? var.size : 2;
    std::int64_t value = constValue(c);
    bool varSigned = isSignedKind(vk);
    bool constSigned = isSignedKind(kindOf(c.type));
    if (isFloatingKind(vk) || isFloatingKind(kindOf(c.type))) return false;
    if (vs < c.size) {
        std::int64_t lo = varSigned ? -(std::int64_t(1) << (vs * 8 - 1)) : 0;
        std::int64_t hi =
            varSigned ? (std::int64_t(1) << (vs * 8 - 1)) - 1 : (std::int64_t(1) << (vs * 8)) - 1;
        if (value < lo || value > hi) return true;
    }
    if (varSigned && !constSigned && vs < 4) {
        std::uint64_t sign = std::uint64_t(1) << (vs * 8 - 1);
        if (static_cast<std::uint64_t>(value) & sign && value >= 0 &&
            static_cast<std::uint64_t>(value) < (sign << 1))
            return true;
    }
    if (!varSigned && constSigned && value < 0) return true;
    if (!varSigned && value == 0 &&
        (operation == op::lt || operation == op::le || operation == op::ge))
        return operation != op::le;
    return false;
}

// Operands of the integral operators: pointers 420, floating 422, aggregates 390.
bool CodeGen::typeCheckIntegral(Operand& l, Operand& r) {
    std::uint32_t lk = kindOf(l.type), rk = kindOf(r.type);
    if (isPointerLikeKind(lk) || isPointerLikeKind(rk))
        report(420);
    else if (isFloatingKind(lk) || isFloatingKind(rk))
        report(422);
    else if (isAggregateKind(lk) || isAggregateKind(rk) || lk == tkind::function)
        report(390);
    else
        return true;
    return false;
}

void CodeGen::genCompare(int operation, Operand& l, Operand& r) {
    functionToPointer(l, true);
    functionToPointer(r, true);
    std::uint32_t lk = kindOf(l.type), rk = kindOf(r.type);
    if ((operation == op::eq || operation == op::ne) && isPointerLikeKind(rk) &&
        constKind(r) == 0 && !isPointerLikeKind(lk)) {
        swapOperands(l, r);
        std::swap(lk, rk);
    }
    if (isAggregateKind(lk) || isAggregateKind(rk)) {
        report(389);
        return;
    }
    if (isPointerLikeKind(lk) && isPointerLikeKind(rk)) {
        bool lf = isFarObject(l), rf = isFarObject(r);
        if (lf != rf) {
            if (lf)
                convertTo(r, l, true, true);
            else
                convertTo(l, r, true, true);
        }
        const TypeNode* a = stripType(stripType(l.type)->next);
        const TypeNode* b = stripType(stripType(r.type)->next);
        if (a && b && a->kind != tkind::voidType && b->kind != tkind::voidType &&
            !TypeTable::sameType(a, b, false))
            report(392);
    } else if (isPointerLikeKind(lk) || isPointerLikeKind(rk)) {
        Operand& other = isPointerLikeKind(lk) ? r : l;
        if (!((operation == op::eq || operation == op::ne) && constEquals(other, 0))) {
            report(420);
            return;
        }
        if (constKind(other)) {
            // The null pointer takes the pointer's type.
            Operand& ptr = isPointerLikeKind(lk) ? l : r;
            other.type = ptr.type;
            other.size = isFarObject(ptr) ? 4 : 2;
        }
    }
    int cl = constKind(l), cr = constKind(r);
    if ((cl != 0) != (cr != 0)) {
        bool constLeft = cl != 0;
        int mirrored = operation;
        if (constLeft) {
            static const int mirror[] = {op::eq, op::ne, op::gt, op::lt, op::ge, op::le};
            mirrored = mirror[operation - op::eq];
        }
        if (isQuestionableCompare(constLeft ? r : l, constLeft ? l : r, mirrored)) report(773);
    }
    if (cl && cr) {
        // Both constant: compared after the usual conversions, the result an int 0 or 1.
        convertBoth(l, r, true);
        convertBoth(r, l, true);
        bool result;
        if (isFloatingKind(kindOf(l.type))) {
            float a = toFloat(l.value[0]), b = toFloat(r.value[0]);
            switch (operation) {
            case op::eq: result = a == b; break;
            case op::ne: result = a != b; break;
            case op::lt: result = a < b; break;
            case op::gt: result = a > b; break;
            case op::le: result = a <= b; break;
            default: result = a >= b; break;
            }
        } else {
            if (l.size < 2 && isCharacterKind(kindOf(l.type))) {
                convertToBasic(l, tkind::sint, 2, true);
                convertToBasic(r, tkind::sint, 2, true);
            }
            std::int64_t a = constValue(l), b = constValue(r);
            switch (operation) {
            case op::eq: result = a == b; break;
            case op::ne: result = a != b; break;
            case op::lt: result = a < b; break;
            case op::gt: result = a > b; break;
            case op::le: result = a <= b; break;
            default: result = a >= b; break;
            }
        }
        Operand c;
        c.state = state::constant;
        c.type = basicType(tkind::sint);
        c.size = 2;
        c.value[0] = result ? 1 : 0;
        l = c;
        return;
    }
    if (operation == op::eq || operation == op::ne)
        genEquality(operation, l, r);
    else
        genRelational(operation, l, r);
}

void CodeGen::genArith(int operation, Operand& l, Operand& r) {
    functionToPointer(l, false);
    functionToPointer(r, false);
    std::uint32_t lk = kindOf(l.type), rk = kindOf(r.type);
    auto freeOperand = [&](Operand& o) {
        // A value pushed to make room comes back first, so that the stack stays balanced.
        if (o.reg < 0) markInUse(o.reg, o.regSize, &o);
        if (o.reg > 0 && o.state != state::registerVariable) deallocReg(o.reg, o.regSize);
    };
    // A result folded away (x + 0, x | 0, x * 1, x / 1, x & 0, x * 0) still has the type of the
    // usual arithmetic conversions of both operands, whichever one stands for it.
    auto resultType = [&](const Operand& o, const Operand& other) {
        int ro = arithmeticRank(kindOf(o.type)), rother = arithmeticRank(kindOf(other.type));
        return ro != 0 && rother > ro ? other.type : o.type;
    };
    auto asResult = [&](Operand& o, Operand& other) { convertBoth(o, other, true); };
    auto makeConstant = [&](Operand& o, std::int32_t v, const Operand* other) {
        TypeNode* t = other ? resultType(o, *other) : o.type;
        freeOperand(o);
        if (!t || isPointerLikeKind(kindOf(t)) || isAggregateKind(kindOf(t)))
            t = basicType(tkind::sint);
        Operand c;
        c.state = state::constant;
        c.type = t;
        c.size = sizeOfType(t);
        normalise(c, v);
        o = c;
    };
    switch (operation) {
    case op::bitOr:
    case op::bitXor:
    case op::bitAnd: {
        if (!typeCheckIntegral(l, r)) return;
        if (constKind(l) && !constKind(r)) swapOperands(l, r);
        if (foldConstants(operation, l, r)) return;
        if (constEquals(r, 0)) {
            if (operation == op::bitAnd)
                makeConstant(l, 0, &r);
            else
                asResult(l, r);
            return;
        }
        genBitwise(operation, l, r);
        return;
    }
    case op::shl:
    case op::shr: {
        if (!typeCheckIntegral(l, r)) return;
        if (l.size == 1 || isCharacterKind(lk))
            convertToBasic(l, isSignedKind(lk) ? tkind::sint : tkind::uint, 2, true);
        if (foldConstants(operation, l, r)) return;
        if (constKind(r) == 1) {
            std::int64_t count = constValue(r);
            std::int64_t limit = 8 * (l.size < 2 ? 2 : l.size);
            if (count >= limit) {
                makeConstant(l, 0, nullptr);
                return;
            }
            if (count == 0) return;
        }
        convertToBasic(r, tkind::uchar, 1, true);
        genShift(operation == op::shl, l, r);
        return;
    }
    case op::add:
    case op::sub: {
        bool lp = isPointerLikeKind(lk), rp = isPointerLikeKind(rk);
        if (operation == op::add && lp && rp) {
            report(420);
            return;
        }
        if (isAggregateKind(lk) || isAggregateKind(rk)) {
            report(389);
            return;
        }
        if ((lp && isFloatingKind(rk)) || (rp && isFloatingKind(lk))) {
            report(421);
            return;
        }
        if (operation == op::add) {
            // A fixed address on the left ("(int *)8 + 1") stays there: it is the pointer.
            if ((constKind(l) && !lp) || rp) {
                swapOperands(l, r);
                std::swap(lk, rk);
                std::swap(lp, rp);
            }
        }
        if (operation == op::sub && lp && rp) {
            bool lf = isFarObject(l), rf = isFarObject(r);
            if (lf != rf) {
                if (lf)
                    convertTo(r, l, true, true);
                else
                    convertTo(l, r, true, true);
            }
            std::uint32_t element = sizeOfType(stripType(stripType(l.type)->next));
            bool far = isFarObject(l);
            Operand asInt;
            asInt.type = basicType(far ? tkind::slong : tkind::sint);
            l.type = asInt.type;
            l.size = far ? 4 : 2;
            r.type = asInt.type;
            r.size = l.size;
            genSub(l, r);
            setResultState(l);
            if (element > 1) {
                Operand e;
                e.state = state::constant;
                e.type = basicType(far ? tkind::slong : tkind::sint);
                e.size = l.size;
                e.value[0] = element;
                genArith(op::div, l, e);
            }
            return;
        }
        if (lp) {
            std::uint32_t element = sizeOfType(stripType(stripType(l.type)->next));
            if (element == 0) element = 1;
            bool far = isFarObject(l);
            if (far) {
                // The 4-byte sum takes one operand from the stack: values live around it go
                // there first, beneath it, not between it and the routine.
                if (constKind(r) == 0) spillLiveExcept(&l, &r);
                if (constKind(r) == 0 && (rk == tkind::schar || rk == tkind::sint)) report(784);
                // An unsigned char index scaled by a small element stays within 16 bits: the
                // sum adds it as a word. A difference takes the whole 4-byte offset.
                if (rk == tkind::uchar && element < 256 && operation == op::add)
                    convertToBasic(r, tkind::uint, 2, true);
                else
                    convertToBasic(r, tkind::ulong, 4, true);
            } else {
                convertToBasic(r, tkind::uint, 2, true);
            }
            bool notInRegister = l.state != state::inRegister &&
                                 (l.address || l.state == state::literal) && l.derefCount() == 0;
            if (constKind(r) == 1 && notInRegister) {
                std::int64_t n = constValue(r);
                if (r.size == 2) n = static_cast<std::int16_t>(n);
                l.offset += static_cast<std::int32_t>((operation == op::add ? n : -n) * element);
                return;
            }
            if (element != 1) {
                Operand e;
                e.state = state::constant;
                e.type = r.type;
                e.size = r.size;
                e.value[0] = element;
                genArith(op::mul, r, e);
            }
            TypeNode* keep = l.type;
            if (kindOf(l.type) == tkind::array) {
                loadValue(l);
                keep = l.type;
            }
            if (operation == op::sub && constKind(r) == 1) {
                std::int64_t n = -constValue(r);
                normalise(r, n);
                genAdd(l, r);
            } else if (operation == op::add) {
                genAdd(l, r);
            } else {
                genSub(l, r);
            }
            l.type = keep;
            l.size = far ? 4 : 2;
            setResultState(l);
            return;
        }
        if (foldConstants(operation, l, r)) return;
        if (constEquals(r, 0)) {
            asResult(l, r);
            return;
        }
        // An unsigned constant narrower than the other side would be negated in too few bits;
        // an integer one subtracted from a float only once it is a float (-3000000000UL is not
        // -3.0e9).
        bool negate = operation == op::sub && constKind(r) &&
                      (constKind(r) == 2 || !isFloatingKind(kindOf(l.type))) &&
                      (negatesInItsType(r) || sizeOfType(stripType(r.type)) >= l.size);
        if (negate) {
            if (constKind(r) == 2)
                r.value[0] ^= 0x80000000u;
            else
                normalise(r, -constValue(r));
            genAdd(l, r);
        } else if (operation == op::add) {
            genAdd(l, r);
        } else {
            genSub(l, r);
        }
        return;
    }
    case op::mul: {
        if (isPointerLikeKind(lk) || isPointerLikeKind(rk)) {
            report(420);
            return;
        }
        if (isAggregateKind(lk) || isAggregateKind(rk)) {
            report(389);
            return;
        }
        if (constKind(l) && !constKind(r)) swapOperands(l, r);
        if (foldConstants(operation, l, r)) return;
        if (constEquals(r, 1)) {
            loadValue(l);
            asResult(l, r);
            return;
        }
        if (constEquals(r, 0) && !isFloatingKind(kindOf(l.type))) {
            makeConstant(l, 0, &r);
            return;
        }
        if (constKind(r) == 1) {
            std::int64_t v = constValue(r);
            int p = v > 0 ? powerOfTwo(static_cast<std::uint32_t>(v)) : 0;
            if (p > 1 && !isFloatingKind(kindOf(l.type))) {
                // The shift keeps its left operand's type: that must be the product's.
                asResult(l, r);
                convertTo(r, l, true, true);
                Operand count;
                count.state = state::constant;
                count.type = basicType(tkind::uchar);
                count.size = 1;
                count.value[0] = static_cast<std::uint32_t>(p - 1);
                genArith(op::shl, l, count);
                return;
            }
        }
        genMul(l, r);
        return;
    }
    case op::div:
    case op::mod: {
        bool bothPointers = isPointerLikeKind(lk) && isPointerLikeKind(rk);
        if ((isPointerLikeKind(lk) || isPointerLikeKind(rk)) &&
            !(operation == op::mod && bothPointers)) {
            report(420);
            return;
        }
        if (operation == op::mod && (isFloatingKind(lk) || isFloatingKind(rk))) {
            report(422);
            return;
        }
        if (isAggregateKind(lk) || isAggregateKind(rk)) {
            report(operation == op::mod ? 390 : 389);
            return;
        }
        if (constEquals(r, 0)) {
            // Two constants were folded, and the division reported, by the expression actions.
            // Not where the division is never evaluated (a decided && / ||, the other arm).
            if (constKind(l) == 0 && emitting()) report(393);
            return;
        }
        if (constEquals(r, 1)) {
            if (operation == op::mod) {
                // Evaluated for its side effects, then 0.
                if (l.state != state::constant) loadValue(l);
                makeConstant(l, 0, &r);
            } else {
                asResult(l, r);
            }
            return;
        }
        if (foldConstants(operation, l, r)) return;
        if (constKind(r) == 1) {
            std::int64_t v = constValue(r);
            int p = v > 0 ? powerOfTwo(static_cast<std::uint32_t>(v)) : 0;
            // The quotient's type decides whether the power of two may become a shift, and
            // the shift keeps its left operand's type.
            if (p > 1) asResult(l, r);
            bool lUnsigned = !isSignedKind(kindOf(l.type)) && !isFloatingKind(kindOf(l.type));
            if (p > 1 && lUnsigned) {
                if (operation == op::div) {
                    Operand count;
                    count.state = state::constant;
                    count.type = basicType(tkind::uchar);
                    count.size = 1;
                    count.value[0] = static_cast<std::uint32_t>(p - 1);
                    genArith(op::shr, l, count);
                } else {
                    normalise(r, v - 1);
                    genArith(op::bitAnd, l, r);
                }
                return;
            }
        }
        // Not for floats: 0.0 / y takes its sign from y, and is NaN for a NaN or zero y.
        if (constEquals(l, 0) && !isFloatingKind(lk) && !isFloatingKind(rk)) {
            Operand divisor = r;
            freeOperand(r);
            makeConstant(l, 0, &divisor);
            return;
        }
        genDivMod(l, r, operation == op::mod);
        return;
    }
    default: internal("Bad op");
    }
}

void CodeGen::genIo(int operation, Operand& port, Operand& value) {
    Operand none;
    none.type = basicType(tkind::sint);
    if (!typeCheckIntegral(port, none)) return;
    if (port.size == 4) convertToBasic(port, tkind::uint, 2, true);
    bool external = operation == op::inExternal || operation == op::inWordExternal ||
                    operation == op::outExternal || operation == op::outWordExternal;
    bool word = operation >= op::inWordInternal;
    bool read = operation == op::inInternal || operation == op::inExternal ||
                operation == op::inWordInternal || operation == op::inWordExternal;
    if (read) {
        genInput(port, external);
        if (word) convertToBasic(port, tkind::uint, 2, true);
        return;
    }
    convertToBasic(value, word ? tkind::uint : tkind::uchar, word ? 2 : 1, true);
    genOutput(port, value, external);
    swapOperands(port, value);
}

void CodeGen::genMember(int operation, Operand& l, Operand& r) {
    bool arrow = operation == op::pointerMember || operation == op::pointerChained;
    const TypeNode* t = stripType(l.type);
    const TypeNode* agg = arrow ? (t ? stripType(t->next) : nullptr) : t;
    bool ok = agg && isAggregateKind(agg->kind) && (!arrow || (t && isPointerLikeKind(t->kind)));
    if (!ok) {
        report(arrow ? 424 : 423);
        return;
    }
    TypeNode* owner = agg->tag ? agg->tag->type : nullptr;
    if (!owner) owner = const_cast<TypeNode*>(agg);
    MemberRecord* m = TypeTable::findMember(owner, r.name.c_str());
    if (!m) {
        m = types_.addMember(owner, r.name);
        if (m) {
            m->type = basicType(tkind::sint);
            m->size = 2;
        }
        report(425, r.name);
        if (!m) return;
    }
    // A bit field is reached through the byte its first bit is in.
    const std::uint32_t memberOffset = m->offset + (m->width ? m->bitOffset / 8u : 0u);
    std::uint32_t containerQual = agg->qualifiers;
    bool farContainer = arrow ? (t->kind == tkind::farPointer) : isFarObject(l);
    // "(&s)->m" and "((T *)array)->m" name the object itself: only the offset moves.
    const bool namedAddress = arrow && l.state == state::named && l.address;
    if (((!arrow && (l.state == state::named || operation == op::memberChained)) ||
         namedAddress) &&
        l.derefCount() == 0) {
        l.offset += static_cast<std::int32_t>(memberOffset);
        l.address = false;
    } else {
        if (!arrow && l.derefCount() > 0) {
            // A structure reached through a pointer ("(*p).m", "a[i].m"): as "p->m", the
            // pointer takes the member's offset. The dereference waits for the member.
            const std::uint8_t pointerSize = l.derefs.back();
            l.derefs.pop_back();
            farContainer = pointerSize == 4;
            l.type = pointerTo(const_cast<TypeNode*>(agg), farContainer);
            l.size = pointerSize;
            if (l.state != state::inRegister || l.derefCount() > 0) {
                l.address = false;
                loadValue(l);
                l.offset = 0;
            }
        } else if (!arrow && (l.state == state::nearIndirect || l.state == state::farIndirect)) {
            // A structure addressed by a register (a call's result): the register is the
            // pointer.
            if (l.reg < 0) markInUse(l.reg, l.regSize, &l);
            l.state = state::inRegister;
        } else if (!arrow && l.state == state::inRegister) {
            // Address of a structure in a register.
        } else {
            l.address = false;
            loadValue(l);
        }
        if (memberOffset != 0) {
            TypeNode* bytePointer = pointerTo(basicType(tkind::uchar), farContainer);
            TypeNode* keep = l.type;
            l.type = bytePointer;
            l.size = farContainer ? 4 : 2;
            Operand c;
            c.state = state::constant;
            c.type = basicType(farContainer ? tkind::ulong : tkind::uint);
            c.size = farContainer ? 4 : 2;
            c.value[0] = memberOffset;
            genAdd(l, c);
            l.type = keep;
        }
        // An array member is its address: the register already holds it.
        if (kindOf(m->type) != tkind::array) pushDeref(l, farContainer ? 4 : 2);
    }
    l.type = m->type;
    if (containerQual) {
        TypeNode* q = types_.newType(kindOf(m->type), sizeOfType(m->type), 0, nullptr);
        *q = *stripType(m->type);
        q->qualifiers |= containerQual & (qual::constBit | qual::volatileBit);
        l.type = q;
    }
    l.member = nullptr;
    std::uint32_t mk = kindOf(l.type);
    l.address = mk == tkind::array;
    if (farContainer && mk == tkind::array) {
        TypeNode* q = types_.newType(tkind::array, stripType(l.type)->size, qual::farBit,
                                     stripType(l.type)->next);
        l.type = q;
    }
    if (m->width) {
        const unsigned shift = m->bitOffset % 8u;
        const unsigned bits = shift + m->width;
        const std::uint32_t unit = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
        l.fieldType = l.type;
        l.bitWidth = m->width;
        l.bitShift = static_cast<std::uint8_t>(shift);
        l.type = basicType(unit == 1 ? tkind::uchar : unit == 2 ? tkind::uint : tkind::ulong);
        l.address = false;
    }
    operandSize(l);
}

void CodeGen::genPostfix(int operation, Operand& o) {
    bool increment = operation == op::postInc;
    std::uint32_t k = kindOf(o.type);
    bool floating = isFloatingKind(k);
    // The destination: the operand itself, its address kept on the stack when in a register.
    while (o.derefCount() > 0) {
        performDeref(o);
        operandSize(o);
    }
    Operand dest = o;
    bool pushedPointer = false;
    if (o.state == state::nearIndirect && o.reg > 0 && o.regSize == 2 && firstFreePair()) {
        // A near pointer is copied into a pair of its own for the store.
        int from = o.reg;
        dest.reg = 0;
        int to = allocReg(2, &dest);
        ins(formatLine("\tld\t%s,%s", reg16(to), reg16(from)));
    } else if ((o.state == state::nearIndirect || o.state == state::farIndirect) && o.reg > 0) {
        // What waits for later goes beneath the address (see genAssign).
        spillLiveExcept(&o);
        int reg = o.reg;
        pushOperandRegs(&o);
        dest.reg = static_cast<std::int16_t>(o.regSize == 4 ? -2 : -1);
        dest.pushedSlot = static_cast<std::int16_t>(reg);
        dest.pushedAt = o.pushedAt;
        pushedPointer = true;
    }
    loadValue(o);
    Operand updated = o;
    std::uint32_t keepOwnerSlot = 0;
    if (floating || o.size == 4) {
        // Keep the old value: the update works on a copy pushed below. A destination address
        // pushed last must stay on top, so that it comes back before the old value does.
        const bool addressOnTop = dest.reg < 0 && dest.pushedAt == depth_ && regAvailable(3, 2);
        // A value waiting in HL would be pushed over the old value by the update's run-time
        // call and come back from beneath it: it goes on the stack first.
        if (!addressOnTop && dest.reg >= 0 && !regAvailable(3, 2) && slots_[3].owner != &dest)
            freeReg(3, 2);
        if (addressOnTop) {
            emitPushPop(false, 3);
            if (dest.reg == -2) {
                ins("\tpop\tiy");
                if (emitting()) depth_ = static_cast<std::int16_t>(depth_ - 2);
            }
        }
        pushOperandRegs(&o);
        if (addressOnTop) {
            if (dest.reg == -2) {
                ins("\tpush\tiy");
                if (emitting()) depth_ = static_cast<std::int16_t>(depth_ + 2);
            }
            emitPushPop(true, 3);
            dest.pushedAt = depth_;
        }
        std::int16_t reg = o.reg;
        deallocReg(reg, o.regSize);
        o.reg = -2;
        o.pushedSlot = 5;
        // The registers still hold the value: they go on as the updated copy.
        takeSlot(5, &updated);
        takeSlot(7, &updated);
        updated.reg = 5;
        updated.regSize = 4;
        (void)keepOwnerSlot;
    } else {
        // A copy of the old value in another register.
        // A tree repaired after an error can leave the value pushed: it comes back first.
        if (o.reg < 0) markInUse(o.reg, o.regSize, &o);
        int size = o.regSize;
        Operand* keepOwner = &o;
        int slot = allocReg(size == 1 ? 1 : 2, &updated);
        if (slot == o.reg) slot = allocReg(2, &updated);
        // A copy, not a move: both registers keep the value.
        if (size == 1)
            ins(formatLine("\tld\t%s,%s", reg8(slot), reg8(o.reg)));
        else
            ins(formatLine("\tld\t%s,%s", reg16(slot), reg16(o.reg)));
        updated.reg = static_cast<std::int16_t>(slot);
        updated.regSize = static_cast<std::int16_t>(size);
        if (o.reg > 0) slots_[o.reg].owner = keepOwner;
    }
    Operand one;
    one.state = state::constant;
    if (isPointerLikeKind(k)) {
        one.type = basicType(tkind::sint);
        one.size = 2;
        one.value[0] = 1;
    } else if (floating) {
        one.type = o.type;
        one.size = 4;
        float f = 1.0f;
        std::memcpy(&one.value[0], &f, 4);
    } else {
        one.type = o.type;
        one.size = o.size;
        one.value[0] = 1;
    }
    genArith(increment ? op::add : op::sub, updated, one);
    if (pushedPointer) {
        int size = dest.reg == -2 ? 4 : 2;
        // A far address comes back into BCDE: an updated 4-byte value there changes places
        // with it (through HL and IY) rather than being pushed over it. A word or a byte stays
        // in its register; the old value in DE goes beneath the address.
        if (size == 4 && updated.regSize == 4 && !regAvailable(3, 2)) {
            pushOperandRegs(&updated);
            deallocReg(5, 4);
            updated.reg = -2;
        }
        markInUse(dest.reg, size, &dest);
        dest.state = size == 4 ? state::farIndirect : state::nearIndirect;
    }
    dest.derefs.clear();
    store(dest, updated, true);
    if (dest.reg > 0) deallocReg(dest.reg, dest.regSize);
    // A store refused after an error (no lvalue) leaves registers owned by the two copies made
    // here: no slot may point into this frame once it returns.
    for (Slot* table : {slots_, emittedSlots_})
        for (int i = 0; i < 9; ++i)
            if (table[i].owner == &updated || table[i].owner == &dest) table[i] = Slot();
    if (lastAllocated_ == &updated || lastAllocated_ == &dest) lastAllocated_ = nullptr;
    if (emittedLastAllocated_ == &updated || emittedLastAllocated_ == &dest)
        emittedLastAllocated_ = nullptr;
    if (o.reg < 0) markInUse(o.reg, o.regSize, &o);
    o.state = state::inRegister;
    o.stored = -1;
}

void CodeGen::genUnary(int operation) {
    switch (operation) {
    case op::plus: {
        Operand& o = top();
        std::uint32_t k = kindOf(o.type);
        if (isPointerLikeKind(k))
            report(420);
        else if (isAggregateKind(k))
            report(389);
        return;
    }
    case op::negate: {
        Operand& o = top();
        std::uint32_t k = kindOf(o.type);
        if (isPointerLikeKind(k)) {
            report(420);
            return;
        }
        if (isAggregateKind(k)) {
            report(389);
            return;
        }
        int c = constKind(o);
        if (c == 1) {
            if (isCharacterKind(k))
                convertToBasic(o, isSignedKind(k) ? tkind::sint : tkind::uint, 2, true);
            normalise(o, -constValue(o));
            return;
        }
        if (c == 2) {
            o.value[0] ^= 0x80000000u;
            return;
        }
        if (isCharacterKind(k) && charPromotion_)
            convertToBasic(o, isSignedKind(k) ? tkind::sint : tkind::uint, 2, true);
        genNeg(o);
        return;
    }
    case op::addressOf: {
        Operand& o = top();
        std::uint32_t k = kindOf(o.type);
        if ((k == tkind::function || k == tkind::array) && o.derefCount() == 0) {
            if (o.address && o.state == state::named && o.offset == 0 && o.symbol &&
                k == tkind::function)
                report(768, o.symbol->name);
            // A function's address is a near code pointer (a far one names its stub).
            bool far = k != tkind::function && isFarObject(o);
            o.type = pointerTo(o.type, far);
            o.size = far ? 4 : 2;
            o.address = true;
            if (o.symbol) o.symbol->flags |= symflag::referenced;
            return;
        }
        if (o.derefCount() == 0 && (!(o.state == state::named || o.state == state::nearIndirect ||
                                      o.state == state::farIndirect) ||
                                    o.address)) {
            report(409);
            return;
        }
        if (o.symbol && (o.symbol->storage & storage::registerBit)) {
            report(410);
            return;
        }
        if (o.symbol) o.symbol->flags |= symflag::referenced;
        bool far = o.state == state::farIndirect || isFarObject(o) ||
                   (o.derefCount() > 0 && o.derefs.back() == 4) ||
                   (o.symbol && stripType(o.symbol->type) &&
                    (stripType(o.symbol->type)->qualifiers & qual::farBit) && o.derefCount() == 0);
        if (o.derefCount() > 0) {
            o.derefs.pop_back();
        } else if (o.state == state::named) {
            o.address = true;
        }
        o.type = pointerTo(o.type, far);
        o.size = far ? 4 : 2;
        return;
    }
    case op::indirect: {
        Operand& o = top();
        std::uint32_t k = kindOf(o.type);
        if (k == tkind::function) {
            if (o.symbol && (o.symbol->flags & symflag::implicit)) pushDeref(o, 2);
            return;
        }
        if (!isPointerLikeKind(k) && !o.address) {
            report(407);
            return;
        }
        const TypeNode* t = stripType(o.type);
        const TypeNode* target = t ? t->next : nullptr;
        if (!target || kindOf(target) == tkind::voidType) {
            report(408);
            return;
        }
        bool far = k == tkind::farPointer || k == tkind::farLiteral ||
                   (k == tkind::array && (t->qualifiers & qual::farBit));
        // A literal moved by a computed index is already an address in a register.
        const bool text =
            (k == tkind::literal || k == tkind::farLiteral) && o.state != state::inRegister;
        if (text) {
            // The characters of a literal: an object at its pool label.
            placeLiteral(o, far);
            o.state = state::named;
        }
        if (o.address && o.state != state::inRegister) {
            o.address = false;
        } else if (kindOf(target) == tkind::array) {
            // The array a pointer points to lies where it points: its address is the pointer's
            // value, which no later conversion may take for the array's first bytes.
            loadValue(o);
        } else {
            if (text) placeLiteral(o, false);
            pushDeref(o, static_cast<std::uint8_t>(far ? 4 : 2));
        }
        o.type = const_cast<TypeNode*>(target);
        if (far && kindOf(o.type) == tkind::array &&
            !(stripType(o.type)->qualifiers & qual::farBit))
            o.type = types_.newType(tkind::array, stripType(o.type)->size, qual::farBit,
                                    stripType(o.type)->next);
        o.address = kindOf(o.type) == tkind::array;
        operandSize(o);
        return;
    }
    case op::complement: {
        Operand& o = top();
        std::uint32_t k = kindOf(o.type);
        if (isPointerLikeKind(k)) {
            report(420);
            return;
        }
        if (isFloatingKind(k)) {
            report(422);
            return;
        }
        if (isAggregateKind(k)) {
            report(390);
            return;
        }
        if (constKind(o) == 1) {
            if (isCharacterKind(k))
                convertToBasic(o, isSignedKind(k) ? tkind::sint : tkind::uint, 2, true);
            normalise(o, ~constValue(o));
            return;
        }
        genNot(o);
        return;
    }
    case op::logicalNot: genLogicalNot(top()); return;
    case op::member:
    case op::pointerMember:
    case op::memberChained:
    case op::pointerChained: {
        Operand& r = pop();
        genMember(operation, top(), r);
        return;
    }
    case op::callStart: callStart(top()); return;
    case op::callEnd: callEnd(top()); return;
    case op::cast: {
        Operand& v = pop();
        Operand& t = top();
        TypeNode* target = t.type;
        std::uint32_t tk = kindOf(target);
        swapOperands(t, v);
        Operand& o = top();
        if (tk == tkind::function) {
            report(412);
            return;
        }
        if (tk == tkind::voidType) {
            o.type = target;
            return;
        }
        functionToPointer(o, false);
        std::uint32_t k = kindOf(o.type);
        if (k == tkind::literal || k == tkind::farLiteral) placeLiteral(o, tk == tkind::farPointer);
        if (k == tkind::array && o.derefCount() == 0) {
            bool far = isFarObject(o);
            o.type = pointerTo(stripType(o.type)->next, far);
            o.size = far ? 4 : 2;
        }
        Operand targetOperand;
        targetOperand.type = target;
        convertTo(o, targetOperand, true, false);
        return;
    }
    case op::sizeOf: {
        Operand& o = pop();
        if (o.symbol && (o.symbol->flags & symflag::implicit)) {
            report(400, o.symbol->name);
            o.symbol->flags &= ~symflag::implicit;
        }
        std::uint32_t size;
        std::uint32_t k = kindOf(o.type);
        if (k == tkind::literal || k == tkind::farLiteral)
            size = static_cast<std::uint32_t>(o.text.size());
        else if (o.derefCount() == 0 && o.state == state::named && o.symbol && k == tkind::array)
            size = checkedTypeSize(o.type);
        else
            size = checkedTypeSize(o.type);
        if (o.reg > 0) deallocReg(o.reg, o.regSize);
        pushIntConst(size, true, 1);
        return;
    }
    case op::postInc:
    case op::postDec: genPostfix(operation, top()); return;
    case op::preInc:
    case op::preDec: {
        Operand& o = top();
        Operand& one = push();
        (void)o;
        one.state = state::constant;
        one.type = basicType(tkind::sint);
        one.size = 2;
        one.value[0] = 1;
        // Compound assignment expects the value below the destination.
        swapOperands(top(1), top());
        genAssign(operation == op::preInc ? op::addAssign : op::subAssign);
        return;
    }
    case op::comma: {
        // The left value is discarded; the right one is walked next.
        Operand& o = pop();
        if (o.chainLabel) {
            // Both ends of a discarded && or || chain go on to the right operand.
            place(o.chainLabel);
            place(o.chainLabel + 1);
        }
        if (o.condition > 1 || o.chainLabel) {
            o.condition = 0;
            o.chainLabel = 0;
        }
        if (o.reg > 0 && o.state != state::registerVariable) deallocReg(o.reg, o.regSize);
        return;
    }
    case op::asmArgument: {
        Operand& o = pop();
        if (constKind(o) == 1) {
            if (o.size == 1)
                out_.dataByte(o.ivalue());
            else if (o.size == 4)
                out_.dataLong(o.ivalue() & 0xFFFF, (o.ivalue() >> 16) & 0xFFFF);
            else
                out_.dataWord(o.ivalue() & 0xFFFF);
        } else {
            loadValue(o);
        }
        return;
    }
    case op::asmEnd:
        out_.branchMarker(-1);
        asmRestoreRegs();
        releaseFixedRegs();
        return;
    case op::asmRegister:
    case op::asmNextRegister: {
        Operand& o = top();
        if (o.state == state::registerVariable) asmSaveReg(o.reg);
        return;
    }
    case op::asmRegistersClosed: return;
    default: internal("Bad uop");
    }
}

}  // namespace pelcor::cg
