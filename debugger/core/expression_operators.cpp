// The actions of the operator rules. Integer operands take C's promotions (char, unsigned char
// and short become int, unsigned short unsigned int) and C's usual conversions toward the larger
// type code, and are computed as the signed or unsigned numbers their types hold, so that the
// evaluator answers as the target's C would. Pointer variables take part in arithmetic with the
// pointer they hold, and pointer arithmetic gives an address that "*" and indexing follow.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "debugger/core/bcd_real.h"
#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/core/expression_evaluator.h"
#include "debugger/core/expression_values.h"
#include "debugger/core/watch_values.h"

namespace {

// The flag is read from the one shared evaluator at the time of the call, so convertValue and
// convertToType, which are called from outside the parser too, fall silent or speak by the same
// switch as the operators.
bool messagesOn() { return expressionEvaluator().messages; }

void show(int id) {
    if (messagesOn()) displayError(id);
}
void show(int id, const char* text) {
    if (messagesOn()) displayError(id, text);
}

// Base types have codes below kTypeDerived. From it upward a code stands for a record of the debug
// information, so a kind or a subtype exists only for these.
bool isDerived(const value& v) { return v.type >= kTypeDerived; }

// Gives -1 when the type has no record, a value that matches none of the kinds tested below;
// dereference relies on it with its test for a negative kind.
int kindOf(const value& v) {
    const debug_type* t = ExpressionEvaluator::TypeRecord(v.type);
    return t ? t->kind : -1;
}

bool isPointerKind(int kind) { return kind == kKindPointer || kind == kKindFarPointer; }

// The type an operand of a derived type points to or holds as its elements.
int subtypeOf(const value& v) {
    const debug_type* t = ExpressionEvaluator::TypeRecord(v.type);
    return t ? ExpressionEvaluator::MappedType(t->target) : 0;
}

// An array used as an operand stands for its first element's address.
void markArray(value& v) {
    if (isDerived(v) && kindOf(v) == kKindArray) {
        v.isAddress = true;
        v.v = v.address;
    }
}

// A pointer object takes part in arithmetic with the pointer it holds.
void loadPointer(value& v) {
    int kind = kindOf(v);
    // An address in v.v must stay as it is, and a pointer that is not in memory has nothing to
    // fetch. The isAddress test also makes a second call harmless for a value that
    // pointerArithmetic has already turned into an address.
    if (!isPointerKind(kind) || v.isAddress || v.storage != kValueInMemory) return;
    TargetInterface* target = ExpressionEvaluator::Target();
    if (!target) return;
    // The near pointer goes through ReadPointer, while heldPointer reads the raw word with
    // ReadWord. Sums, differences and dereferencing need the first form, and tests against
    // integers the second, so the two functions are not interchangeable.
    v.v = kind == kKindFarPointer ? target->ReadLong(v.address) : target->ReadPointer(v.address);
}

// Pointers, far pointers, arrays and computed addresses: what C compares and subtracts as
// pointers.
bool isPointerLike(const value& v) {
    if (!isDerived(v)) return false;
    int kind = kindOf(v);
    return v.isAddress || isPointerKind(kind) || kind == kKindArray;
}

// Picks the one case where heldPointer yields a 16-bit word; pointerComparison cuts the integer on
// the other side to the same width.
bool isNearPointerObject(const value& v) {
    return !v.isAddress && kindOf(v) == kKindPointer && v.storage == kValueInMemory;
}

// The value a pointer holds as the program stored it (a near pointer's logical address), which
// is what C compares with an integer and what makes it true; an address or an array gives its
// address.
uint32_t heldPointer(const value& v) {
    int kind = kindOf(v);
    if (v.isAddress || !isPointerKind(kind) || v.storage != kValueInMemory) return v.v;
    TargetInterface* target = ExpressionEvaluator::Target();
    // Without a target the stored pointer is unknown and counts as null, so it is false in a truth
    // test. loadPointer in the same case leaves v.v unchanged instead.
    if (!target) return 0;
    return kind == kKindFarPointer ? target->ReadLong(v.address) : target->ReadWord(v.address);
}

// The physical address a pointer-like operand stands for.
uint32_t pointedAddress(value v) {
    // The operand is taken by value, so loading the pointer changes only this copy and the
    // caller's value keeps what it had.
    loadPointer(v);
    return v.v;
}

// C's integer promotions for the target's 16-bit int.
void promote(value& v) {
    if (v.type == kTypeChar || v.type == kTypeUChar || v.type == kTypeShort) {
        // integerOf reads the number by the old type, so it must run before the type changes. A
        // char holding 0xFF is -1 and becomes 0xFFFFFFFF, while an unsigned char 0xFF becomes 255;
        // both are then int.
        v.v = static_cast<uint32_t>(integerOf(v));
        v.type = kTypeInt;
    } else if (v.type == kTypeUShort) {
        v.type = kTypeUInt;
    }
}

// A value computed by an operator lives nowhere: an inspector must not read it again.
void computed(value& v) {
    // The bit-field position goes too: it described where the operand lay in memory, and left in
    // place it would be applied to a number that was never packed.
    v.storage = kValueConstant;
    v.bitShift = v.bitWidth = 0;
}

// An operand of an enumeration type computes as the int it holds (a byte-sized one as its
// unsigned char, promoted).
void enumAsInteger(value& v) {
    int kind = isDerived(v) ? kindOf(v) : -1;
    if (kind != kKindEnum && kind != kKindByteEnum) return;
    // The type has to become a base type first, because ReadObject leaves derived types alone.
    // Once the value has been read, it is marked as computed so that no later read fetches it with
    // the wider promoted type. When values are not being read, the storage and address stay as
    // they were.
    v.type = kind == kKindEnum ? kTypeInt : kTypeUChar;
    ExpressionEvaluator& e = expressionEvaluator();
    e.ReadObject(v);
    if (e.readValues && v.storage == kValueInMemory) computed(v);
    promote(v);
}

// Works on a copy, so an enumeration is turned into its integer for the test only. Pointers,
// arrays and addresses are true by heldPointer, other operands by valueIsTrue.
bool truthOf(value v) {
    enumAsInteger(v);
    return isPointerLike(v) ? heldPointer(v) != 0 : valueIsTrue(v);
}

bool isSupportedBase(int type) { return isIntegerType(type) || isFloatingType(type); }

// Re-expresses a base-type operand for a larger type code.
bool widen(value& operand, int to) {
    // The value is re-expressed but the type code stays at the source type; convertValue sets the
    // new code afterwards. That is why the type is put back after each setFloating below.
    int from = operand.type;
    if (isIntegerType(from)) {
        int64_t n = integerOf(operand);
        if (isIntegerType(to)) {
            // The number is taken by the signedness of the old type: int -1 becomes 0xFFFFFFFF on
            // its way to unsigned long, as C's conversion modulo 2^32 gives.
            operand.v = static_cast<uint32_t>(n);
        } else if (to == kTypeBcd) {
            // The signedness of the source picks the conversion: the bits 0xFFFFFFFF are
            // 4294967295 from an unsigned long but -1 from a long.
            if (isUnsignedType(from))
                bcdFromULong(operand.bytes, static_cast<uint32_t>(n));
            else
                bcdFromLong(operand.bytes, static_cast<int32_t>(n));
        } else {
            setFloating(operand, to, static_cast<long double>(n));
            operand.type = from;
        }
    } else if (isBinaryFloatType(from)) {
        long double x = floatingOf(operand);
        if (to == kTypeBcd) {
            if (!bcdFromBinary(operand.bytes, x)) {
                show(540);
                return false;
            }
        } else {
            setFloating(operand, to, x);
            operand.type = from;
        }
    }
    return true;
}

// Turns the operand into a plain int of 0 or 1 and drops its text, address mark and storage, so
// nothing of the old operand can be read through the result. Callers must take what they need from
// the operand first.
void setInt(value& v, bool truth) {
    v.text.clear();
    v.type = kTypeInt;
    v.v = truth ? 1 : 0;
    v.isAddress = false;
    computed(v);
}

// Truncates toward zero into 64 bits without overflow.
int64_t truncated(long double x) {
    if (std::isnan(x)) return 0;
    // Both limits lie just inside the 64-bit range, which ends near 9.223e18. Converting a
    // floating value beyond that range to an integer is undefined in C++, so it is clamped before
    // the cast; NaN fails both comparisons and needs its own test above.
    if (x >= 9.2e18L) return INT64_MAX;
    if (x <= -9.2e18L) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Stores a floating result; reports an overflow that the operands did not bring.
bool storeFloating(value& v, int type, long double x, bool operandsFinite) {
    if (type == kTypeBcd) {
        // A value that cannot be put into bcd form fails the operation. An overflow in a binary
        // type below is only reported: the infinity is kept as the result and the answer stays
        // true.
        if (!bcdFromBinary(v.bytes, x)) {
            show(540);
            return false;
        }
        v.type = kTypeBcd;
        return true;
    }
    setFloating(v, type, x);
    bool overflow = type == kTypeFloat ? std::isinf(v.f) : std::isinf(v.d);
    // An infinity that comes from an infinite operand is a regular result and gives no message;
    // only finite operands whose result became infinite do.
    if (overflow && operandsFinite) show(540);
    return true;
}

bool finite(const value& a, const value& b) {
    return std::isfinite(static_cast<double>(floatingOf(a))) &&
           std::isfinite(static_cast<double>(floatingOf(b)));
}

// Both operands converted toward each other, after the integer promotions.
bool balance(value& left, value& right, bool promoteIntegers = true) {
    // Operands that carry text are refused before any conversion. After success both operands have
    // the same type code, which is why the callers look at the left type alone.
    if (!left.text.empty() || !right.text.empty()) {
        show(545);
        return false;
    }
    if (promoteIntegers) {
        if (isIntegerType(left.type)) promote(left);
        if (isIntegerType(right.type)) promote(right);
    }
    // convertValue only ever raises its second argument, so one of these calls does the work and
    // the other finds nothing to do. With an int on the left and an unsigned long on the right,
    // the first call raises the left and the second sees equal types.
    return convertValue(right, left) == 0 && convertValue(left, right) == 0;
}

// Supplies the operator that message 548 names; an action without a case here gives an empty
// string.
const char* operatorText(ExpressionAction a) {
    switch (a) {
    case kActBitOr: return "|";
    case kActBitXor: return "^";
    case kActBitAnd: return "&";
    case kActShiftLeft: return "<<";
    case kActShiftRight: return ">>";
    case kActAdd: return "+";
    case kActSubtract: return "-";
    case kActMultiply: return "*";
    case kActDivide: return "/";
    case kActRemainder: return "%";
    case kActEqual: return "==";
    case kActNotEqual: return "!=";
    case kActLess: return "<";
    case kActGreater: return ">";
    case kActLessEqual: return "<=";
    case kActGreaterEqual: return ">=";
    default: return "";
    }
}

// A derived operand where only base types are taken.
bool refuseDerived(ExpressionAction a, const value& left, const value& right) {
    // The answer is the reverse of the operators' own: true means refused, with the message
    // already shown.
    if (!isDerived(left) && !isDerived(right)) return false;
    show(548, operatorText(a));
    return true;
}

// Computes into the left operand, whose type after balance is the type of the result. The work is
// done in the arithmetic of that type, and false means that the operation was refused or failed.
bool arithmetic(ExpressionAction a, value& left, value& right) {
    if (refuseDerived(a, left, right) || !balance(left, right)) return false;
    int type = left.type;
    if (isIntegerType(type)) {
        bool isUnsigned = isUnsignedType(type);
        // Operands of at most 32 bits are held in 64, so the signed division below cannot
        // overflow: -2147483648 / -1 gives 2147483648, whose low 32 bits are then stored.
        int64_t x = integerOf(left), y = integerOf(right);
        int64_t r = 0;
        switch (a) {
        // The low 32 bits are the same for signed and unsigned operands.
        case kActMultiply:
            // Multiplying, adding and subtracting in unsigned 64-bit arithmetic wraps by
            // definition, where signed overflow would be undefined.
            r = static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
            break;
        case kActAdd:
            r = static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
            break;
        case kActSubtract:
            r = static_cast<int64_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(y));
            break;
        case kActDivide:
        case kActRemainder:
            // The zero test has to come before the division, which would otherwise be undefined in
            // the debugger itself. The floating branches below refuse a zero divisor with the same
            // message instead of giving an infinity.
            if (y == 0) {
                show(550);
                return false;
            }
            if (isUnsigned)
                r = a == kActDivide
                        ? static_cast<int64_t>(static_cast<uint64_t>(x) / static_cast<uint64_t>(y))
                        : static_cast<int64_t>(static_cast<uint64_t>(x) % static_cast<uint64_t>(y));
            else
                r = a == kActDivide ? x / y : x % y;
            break;
        default: return false;
        }
        // Keeps 32 bits whatever the type is; RunOperator calls cutToWidth on the result after
        // this function returns.
        left.v = static_cast<uint32_t>(static_cast<uint64_t>(r));
        return true;
    }
    if (!isFloatingType(type)) {
        show(548, operatorText(a));
        return false;
    }
    if (a == kActRemainder) {
        show(548, "%");
        return false;
    }
    // Must be taken before the result is stored, since storeFloating overwrites the left operand.
    bool operandsFinite = finite(left, right);
    if (type == kTypeFloat) {
        // Operands and result are held as float, so the result is rounded to the precision of the
        // type before it is stored.
        float x = left.f, y = right.f, r = 0;
        switch (a) {
        case kActMultiply: r = x * y; break;
        case kActAdd: r = x + y; break;
        case kActSubtract: r = x - y; break;
        default:
            if (y == 0) {
                show(550);
                return false;
            }
            r = x / y;
        }
        return storeFloating(left, type, r, operandsFinite);
    }
    if (type == kTypeBcd) {
        // The bcd operands are computed in binary, and storeFloating converts the result back to
        // bcd, which can fail.
        long double x = floatingOf(left), y = floatingOf(right), r = 0;
        switch (a) {
        case kActMultiply: r = x * y; break;
        case kActAdd: r = x + y; break;
        case kActSubtract: r = x - y; break;
        default:
            if (y == 0) {
                show(550);
                return false;
            }
            r = x / y;
        }
        return storeFloating(left, type, r, operandsFinite);
    }
    double x = type == kTypeDouble ? left.d : left.ld;
    double y = type == kTypeDouble ? right.d : right.ld;
    double r = 0;
    switch (a) {
    case kActMultiply: r = x * y; break;
    case kActAdd: r = x + y; break;
    case kActSubtract: r = x - y; break;
    default:
        if (y == 0) {
            show(550);
            return false;
        }
        r = x / y;
    }
    return storeFloating(left, type, r, operandsFinite);
}

// Two pointers compare the addresses they point to; a pointer and an integer compare the value
// the pointer holds with the integer, as C does with a null pointer.
bool pointerComparison(ExpressionAction a, value& left, value& right) {
    bool leftPointer = isPointerLike(left), rightPointer = isPointerLike(right);
    // A derived operand that is not pointer-like, such as a structure, is refused here, and so is
    // a floating operand set against a pointer.
    if (!(leftPointer || isIntegerType(left.type)) ||
        !(rightPointer || isIntegerType(right.type))) {
        show(548, operatorText(a));
        return false;
    }
    auto asInteger = [](const value& n, const value& pointer) {
        // Against a near pointer only 16 bits count. For a pointer holding 0xFFFF compared with
        // -1, the integer 0xFFFFFFFF is cut to 0xFFFF and the two are equal.
        uint32_t held = static_cast<uint32_t>(integerOf(n));
        return isNearPointerObject(pointer) ? held & 0xFFFF : held;
    };
    uint32_t x, y;
    if (leftPointer && rightPointer) {
        // Two pointers are compared by the address they lead to, so a near pointer object can be
        // compared with a computed address or an array, which have their address in v.v already.
        // The raw words of heldPointer would not be in the same form.
        x = pointedAddress(left);
        y = pointedAddress(right);
    } else if (leftPointer) {
        x = heldPointer(left);
        y = asInteger(right, left);
    } else {
        x = asInteger(left, right);
        y = heldPointer(right);
    }
    bool truth = false;
    switch (a) {
    case kActEqual: truth = x == y; break;
    case kActNotEqual: truth = x != y; break;
    case kActLess: truth = x < y; break;
    case kActGreater: truth = x > y; break;
    case kActLessEqual: truth = x <= y; break;
    default: truth = x >= y; break;
    }
    setInt(left, truth);
    return true;
}

// Any derived operand goes to pointerComparison. Base types are balanced and reduced to one order
// code, from which all six operators are answered.
bool comparison(ExpressionAction a, value& left, value& right) {
    if (isDerived(left) || isDerived(right)) return pointerComparison(a, left, right);
    if (!balance(left, right)) return false;
    int type = left.type;
    int order;  // -1, 0, 1; 2 unordered
    if (isIntegerType(type)) {
        int64_t x = integerOf(left), y = integerOf(right);
        order = x < y ? -1 : x > y ? 1 : 0;
    } else if (isFloatingType(type)) {
        long double x, y;
        if (type == kTypeFloat) {
            x = left.f;
            y = right.f;
        } else if (type == kTypeBcd) {
            x = bcdToBinary(left.bytes);
            y = bcdToBinary(right.bytes);
        } else {
            x = type == kTypeDouble ? left.d : left.ld;
            y = type == kTypeDouble ? right.d : right.ld;
        }
        // NaN is neither less, greater nor equal and gets 2. The tests below then make "!=" true
        // and the other five operators false, as C does.
        order = x < y ? -1 : x > y ? 1 : x == y ? 0 : 2;
    } else {
        return false;
    }
    bool truth = false;
    switch (a) {
    case kActEqual: truth = order == 0; break;
    case kActNotEqual: truth = order != 0; break;
    case kActLess: truth = order == -1; break;
    case kActGreater: truth = order == 1; break;
    case kActLessEqual: truth = order == -1 || order == 0; break;
    default: truth = order == 1 || order == 0; break;
    }
    setInt(left, truth);
    return true;
}

bool bitwise(ExpressionAction a, value& left, value& right) {
    // After balance both sides have one type and signed values are sign-extended, so whole 32-bit
    // words can be combined: int -1 & unsigned long 0xFF becomes 0xFFFFFFFF & 0xFF, which is 0xFF.
    if (refuseDerived(a, left, right) || !balance(left, right)) return false;
    if (!isIntegerType(left.type)) {
        show(548, operatorText(a));
        return false;
    }
    if (a == kActBitOr)
        left.v |= right.v;
    else if (a == kActBitXor)
        left.v ^= right.v;
    else
        left.v &= right.v;
    return true;
}

bool shift(ExpressionAction a, value& left, const value& right) {
    if (!isIntegerType(left.type)) {
        show(548, operatorText(a));
        return false;
    }
    // Only the left operand is promoted and the two are not balanced, because in C the type of a
    // shift is that of its promoted left operand.
    promote(left);
    // The count is taken modulo 32, since shifting a 32-bit word by 32 or more is undefined in
    // C++; a count of 33 shifts by 1.
    unsigned count = right.v % 32;
    if (a == kActShiftLeft) {
        left.v <<= count;
    } else if (isUnsignedType(left.type)) {
        // For a 16-bit type the bits above the low 16 are cleared first, or they would move down
        // into the result.
        left.v = (left.v & (left.type == kTypeULong ? 0xFFFFFFFFu : 0xFFFFu)) >> count;
    } else {
        // integerOf gives the signed number, so the shift brings in copies of the sign bit: -8 >>
        // 1 is -4.
        left.v = static_cast<uint32_t>(static_cast<uint64_t>(integerOf(left) >> count));
    }
    return true;
}

// Two pointers to elements of one size: the number of elements between them.
bool pointerDifference(value& left, const value& right) {
    unsigned size = ExpressionEvaluator::SizeOf(subtypeOf(left));
    // A zero size would divide by zero below, and unequal sizes have no common element to count
    // in.
    if (size == 0 || size != ExpressionEvaluator::SizeOf(subtypeOf(right))) {
        show(548, "-");
        return false;
    }
    bool far = kindOf(left) == kKindFarPointer || kindOf(right) == kKindFarPointer;
    // Computed in signed 64 bits so that a lower left address gives a negative count. With 2-byte
    // elements, 0x108 - 0x100 gives 4 and the reverse gives -4. It must come before setInt, which
    // wipes the left operand.
    int64_t difference = (int64_t{pointedAddress(left)} - int64_t{pointedAddress(right)}) / size;
    setInt(left, false);
    // A far pointer on either side makes the difference a long; otherwise it is an int.
    left.type = far ? kTypeLong : kTypeInt;
    left.v = static_cast<uint32_t>(static_cast<uint64_t>(difference));
    return true;
}

// The pointer cases of "+" and "-": one operand of a derived type.
bool pointerArithmetic(ExpressionAction a, value& left, value& right) {
    bool leftDerived = isDerived(left);
    if (leftDerived && isDerived(right)) {
        if (a == kActSubtract && isPointerLike(left) && isPointerLike(right))
            return pointerDifference(left, right);
        show(548, operatorText(a));
        return false;
    }
    // An integer minus a pointer has no meaning in C, while an integer plus a pointer does. From
    // here on the pointer may be on either side only for "+".
    if (a == kActSubtract && !leftDerived) {
        show(548, "-");
        return false;
    }
    value& d = leftDerived ? left : right;
    value& n = leftDerived ? right : left;
    if (!isIntegerType(n.type)) {
        show(548, operatorText(a));
        return false;
    }
    int kind = kindOf(d);
    // Pointers and arrays step by whole elements. Another derived operand moves by plain units,
    // takes part in "+" only, and its result is not marked as an address.
    bool scaled = isPointerKind(kind) || kind == kKindArray;
    if (a == kActSubtract && !scaled) {
        show(548, "-");
        return false;
    }
    loadPointer(d);
    // A pointer to 2-byte elements at 0x100 plus 3 steps by 6 to 0x106. The step is cut to 32
    // bits, so a negative one wraps to the right address.
    int64_t step = integerOf(n) * (scaled ? ExpressionEvaluator::SizeOf(subtypeOf(d)) : 1);
    uint32_t result =
        a == kActAdd ? d.v + static_cast<uint32_t>(step) : d.v - static_cast<uint32_t>(step);
    // Built as a copy because the derived operand may be the right one, while the result has to
    // land in the left. The copy keeps the pointer or array type, from which dereference later
    // takes the element type.
    value sum = d;
    sum.v = result;
    if (scaled) {
        sum.isAddress = true;
        sum.address = result;
    }
    left = std::move(sum);
    return true;
}

// Replaces the operand with the object it points to. An operand marked as an address has its
// target in v.v; a pointer object has to be fetched from the target first. In both cases the type
// becomes the subtype and the object is read if it is of a base type.
bool dereference(value& v) {
    if (v.isAddress) {
        v.isAddress = false;
        if (isDerived(v)) {
            int kind = kindOf(v);
            if (kind == kKindStruct || kind == kKindUnion || kind < 0) {
                show(549, "*");
                return false;
            }
            // subtypeOf works from the current type, so it is called once, and ReadObject follows
            // only after type, address and storage all describe the new object.
            v.type = subtypeOf(v);
            v.address = v.v;
            v.storage = kValueInMemory;
            expressionEvaluator().ReadObject(v);
        }
        return true;
    }
    int kind = isDerived(v) ? kindOf(v) : -1;
    TargetInterface* target = ExpressionEvaluator::Target();
    if (kind == kKindPointer) {
        // A pointer in memory is read from its address, while one held as a value is translated
        // from the logical address in v.v. Without a target, the first gives address 0 and the
        // second is used untranslated.
        v.address = v.storage == kValueInMemory ? (target ? target->ReadPointer(v.address) : 0)
                                                : (target ? target->LogicalToPhysical(v.v) : v.v);
    } else if (kind == kKindFarPointer) {
        v.address = v.storage == kValueInMemory ? (target ? target->ReadLong(v.address) : 0) : v.v;
    } else if (kind != kKindArray) {
        show(549, "*");
        return false;
    }
    v.type = subtypeOf(v);
    v.storage = kValueInMemory;
    expressionEvaluator().ReadObject(v);
    return true;
}

// Moves the operand from the structure or union to one of its members. The caller chooses the
// message for a wrong kind, since "." and "->" report different ones.
bool member(value& v, const std::string& name, int wrongKindMessage) {
    int kind = isDerived(v) ? kindOf(v) : -1;
    if (kind != kKindStruct && kind != kKindUnion) {
        show(wrongKindMessage);
        return false;
    }
    const debug_type* t = ExpressionEvaluator::TypeRecord(v.type);
    for (const debug_member& m : t->members) {
        if (m.name != name) continue;
        // The bit offset is split into whole bytes, added to the address, and the rest, kept as
        // the shift: a member at bit offset 10 lies one byte further with a shift of 2.
        v.address += m.value + m.bitOffset / 8u;
        v.bitShift = static_cast<uint8_t>(m.bitOffset % 8u);
        v.bitWidth = m.bitWidth;
        v.type = ExpressionEvaluator::MappedType(m.type);
        v.isAddress = false;
        v.storage = kValueInMemory;
        expressionEvaluator().ReadObject(v);
        return true;
    }
    show(553, name.c_str());
    return false;
}

}  // namespace

int convertValue(const value& target, value& operand) {
    // Equal types end here before any check, so two operands of one derived type pass although
    // different derived types are refused below.
    if (target.type == operand.type) return 0;
    if (!target.text.empty() || !operand.text.empty()) {
        show(545);
        return 1;
    }
    if (target.type == kTypeVoid || operand.type == kTypeVoid) {
        show(547);
        return 1;
    }
    // Refused without a message; the caller decides whether to report it.
    if (isDerived(target) || isDerived(operand)) return 1;
    if (!isSupportedBase(target.type) || !isSupportedBase(operand.type)) {
        show(547);
        return 1;
    }
    // Only an operand of a lower type code is changed. If the target is lower, the operand keeps
    // its type and the call still succeeds, so success does not mean that the types are now equal.
    if (target.type > operand.type && !widen(operand, target.type)) return 1;
    operand.type = std::max(target.type, operand.type);
    return 0;
}

bool convertToType(value& operand, int type) {
    int from = operand.type;
    value target;
    target.type = type;
    // convertValue does all the raising and the refusing.
    if (convertValue(target, operand) != 0) return false;
    // Narrowing is left to this part, because convertValue never lowers a type. Between two
    // integer types only the type code changes and v keeps its bits.
    if (type < from) {
        if (isIntegerType(type) && isBinaryFloatType(from)) {
            int64_t n = truncated(operand.f);
            operand.v = static_cast<uint32_t>(static_cast<uint64_t>(n));
        } else if (isIntegerType(type) && from == kTypeBcd) {
            operand.v = isUnsignedType(type) ? bcdToULong(operand.bytes)
                                             : static_cast<uint32_t>(bcdToLong(operand.bytes));
        } else if (isBinaryFloatType(type)) {
            long double x = from == kTypeBcd ? bcdToBinary(operand.bytes) : floatingOf(operand);
            setFloating(operand, type, x);
        }
    }
    operand.type = type;
    return true;
}

void ExpressionEvaluator::ReadObject(value& v) {
    // Derived types, computed values and addresses are left as they are, so callers may call this
    // after each change of type without checking first. The result of the inspector then replaces
    // the whole value.
    if (!readValues || v.type >= kTypeDerived || v.type == kTypeVoid ||
        v.storage != kValueInMemory || v.isAddress)
        return;
    std::unique_ptr<Inspect> reader(createInspector(v, kFormatDecimal, "", kStringsOff));
    if (!reader) return;
    reader->Read();
    v = reader->val;
}

bool ExpressionEvaluator::RunOperator(ExpressionAction action, const std::string& name) {
    // Operands are taken from the top of the stack and the result replaces the lowest of them. On
    // failure the operands already popped are not put back.
    if (stack.empty()) return false;
    // Relies on the order of ExpressionAction: the enumerators from kActBitOr to kActRemainder
    // must all be two-operand actions, so a new action may not be put between them unless it is
    // one too.
    bool binary = action >= kActBitOr && action <= kActRemainder;
    bool combine = action == kActOrCombine || action == kActAndCombine;
    if (action == kActConditional) {
        if (stack.size() < 3) return false;
        // The operands lie in the order they were written, so the last alternative comes off
        // first. Both alternatives have been evaluated by now, whichever one is chosen.
        value otherwise = std::move(stack.back());
        stack.pop_back();
        value then = std::move(stack.back());
        stack.pop_back();
        value& condition = stack.back();
        enumAsInteger(condition);
        // Two alternatives of one enumeration type keep it, so the result still has that type;
        // different types are reduced to integers to be converted.
        if (then.type != otherwise.type) {
            enumAsInteger(then);
            enumAsInteger(otherwise);
        }
        markArray(condition);
        markArray(then);
        markArray(otherwise);
        // Pointers meet pointers or a null pointer constant unconverted.
        bool pointers = (isPointerLike(then) || isPointerLike(otherwise)) &&
                        (isPointerLike(then) || isIntegerType(then.type)) &&
                        (isPointerLike(otherwise) || isIntegerType(otherwise.type));
        if (!pointers && (isDerived(then) || isDerived(otherwise)) && then.type != otherwise.type) {
            show(547);
            return false;
        }
        // Both alternatives are converted toward each other before the choice, so the result type
        // does not depend on the condition: 1 ? 2 : 3.5 gives 2 as a floating value.
        if (!pointers && (convertValue(otherwise, then) != 0 || convertValue(then, otherwise) != 0))
            return false;
        condition = truthOf(condition) ? std::move(then) : std::move(otherwise);
        cutToWidth(condition);
        return true;
    }
    if (binary || combine || action == kActIndex) {
        if (stack.size() < 2) return false;
        value right = std::move(stack.back());
        stack.pop_back();
        // The reference is taken only after the pop, and nothing is pushed while it is in use, so
        // it stays valid until the result is stored through it.
        value& left = stack.back();
        enumAsInteger(left);
        enumAsInteger(right);
        markArray(right);
        bool ok = true;
        if (combine) {
            bool truth = truthOf(right);
            // kActTruth has already reduced the left operand to 0 or 1, so v alone tells its
            // truth. The right operand is still raw and needs truthOf.
            bool below = left.v != 0;
            setInt(left, action == kActOrCombine ? (below || truth) : (below && truth));
        } else if (action == kActIndex) {
            // The index is raised to unsigned long. An index of -1 becomes 0xFFFFFFFF; with 2-byte
            // elements the step is 0x1FFFFFFFE, cut to 0xFFFFFFFE, which moves back by 2.
            value unsignedLong;
            unsignedLong.type = kTypeULong;
            if (!isDerived(left))
                convertValue(unsignedLong, left);
            else if (!isDerived(right))
                convertValue(unsignedLong, right);
            // Sets an array to its start. For a pointer object this is only where the pointer
            // itself lies, and loadPointer in pointerArithmetic replaces it with the pointer held
            // there.
            if (isDerived(left)) left.v = left.address;
            if (isDerived(right)) right.v = right.address;
            ok = (isDerived(left) || isDerived(right)) ? pointerArithmetic(kActAdd, left, right)
                                                       : arithmetic(kActAdd, left, right);
            if (ok) {
                left.address = left.v;
                left.isAddress = true;
                ok = dereference(left);
            }
        } else {
            markArray(left);
            switch (action) {
            case kActAdd:
            case kActSubtract:
                ok = isDerived(left) || isDerived(right) ? pointerArithmetic(action, left, right)
                                                         : arithmetic(action, left, right);
                break;
            case kActMultiply:
            case kActDivide:
            case kActRemainder: ok = arithmetic(action, left, right); break;
            case kActShiftLeft:
            case kActShiftRight: ok = shift(action, left, right); break;
            case kActBitOr:
            case kActBitXor:
            case kActBitAnd: ok = bitwise(action, left, right); break;
            default: ok = comparison(action, left, right); break;
            }
        }
        if (ok) {
            cutToWidth(left);
            // A computed value lives nowhere: an inspector that reads it again must not fetch the
            // left operand from its storage.
            if (action != kActIndex && !isDerived(left)) computed(left);
        }
        return ok;
    }

    value& v = stack.back();
    // Only these operators turn an enumeration into its integer. "&", "*", sizeof and the member
    // operators need the operand's own type and storage.
    bool arithmeticOperator = action == kActTruth || action == kActPlus ||
                              action == kActNegate || action == kActComplement ||
                              action == kActNot;
    if (arithmeticOperator) enumAsInteger(v);
    markArray(v);
    bool ok = true;
    switch (action) {
    case kActTruth: setInt(v, truthOf(v)); break;
    case kActPlus: break;
    case kActNegate:
        if (isIntegerType(v.type)) {
            promote(v);
            v.v = 0u - v.v;
        } else if (v.type == kTypeBcd) {
            v.bytes[7] ^= 1;
        } else if (isBinaryFloatType(v.type)) {
            int type = v.type;
            setFloating(v, type, type == kTypeFloat ? -v.f : -v.d);
        } else {
            show(548, "-");
            ok = false;
        }
        break;
    case kActComplement:
        if (isIntegerType(v.type)) {
            promote(v);
            v.v = ~v.v;
        } else {
            show(548, "~");
            ok = false;
        }
        break;
    case kActNot:
        if (isIntegerType(v.type)) {
            v.v = v.v == 0 ? 1 : 0;
        } else if (v.type == kTypeBcd) {
            bcdFromULong(v.bytes, bcdIsZero(v.bytes) ? 1 : 0);
        } else if (isBinaryFloatType(v.type)) {
            setFloating(v, v.type, valueIsTrue(v) ? 0.0L : 1.0L);
        } else if (isPointerLike(v)) {
            // Uses the pointer as stored, so "!" agrees with the truth test that truthOf makes for
            // the same operand.
            setInt(v, heldPointer(v) == 0);
        } else {
            show(548, "!");
            ok = false;
        }
        if (ok) v.isAddress = false;
        break;
    case kActAddressOf:
        // Constants and computed values have no place in memory, and a bit-field cannot be
        // addressed by a whole byte address.
        if (v.isAddress || v.storage != kValueInMemory || v.bitWidth) {
            show(549, "&");
            ok = false;
        } else {
            v.isAddress = true;
            v.v = v.address;
            setPointerType(v);
        }
        break;
    case kActDereference: ok = dereference(v); break;
    case kActPhysical: {
        TargetInterface* target = Target();
        // The translated number becomes an unsigned long detached from the operand's storage, so
        // the address itself is the value. Without a target it passes through untranslated.
        v.v = target ? target->LogicalToPhysical(v.v) : v.v;
        v.type = kTypeULong;
        v.isAddress = false;
        computed(v);
        v.text.clear();
        break;
    }
    case kActSizeof: {
        // Taken from the type alone, so an array gives the size of the whole array even though
        // markArray has just marked it as an address. The result is a new int constant that keeps
        // nothing of the operand.
        unsigned size = SizeOf(v.type);
        value s;
        s.storage = kValueConstant;
        s.type = kTypeInt;
        s.v = size;
        v = std::move(s);
        break;
    }
    case kActMember: ok = member(v, name, 551); break;
    // Follows the pointer first, so that member finds the structure's address in v; a failed
    // dereference has already shown its message and the member is not looked up.
    case kActPointedMember: ok = dereference(v) && member(v, name, 552); break;
    default: ok = false;
    }
    if (ok) {
        cutToWidth(v);
        bool computedValue =
            action == kActNegate || action == kActComplement || action == kActNot;
        // The other actions keep their storage: after "*" or a member access the operand is still
        // an object in memory that can be read again, while a negated one must not be.
        if (computedValue && !isDerived(v)) computed(v);
    }
    return ok;
}
