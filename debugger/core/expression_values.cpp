/*
 * Stores, cuts and reads the number in a value according to its type code, so that the same
 * integer field 0xFF is -1 as kTypeChar and 255 as kTypeUChar.
 */
#include "debugger/core/expression_values.h"

#include "debugger/core/bcd_real.h"

void setFloating(value& v, int type, long double x) {
    v.type = type;
    v.f = static_cast<float>(x);
    // Reads the float field stored just above, so the order matters: 0.1 as a float keeps its
    // float rounding here and in ld.
    v.d = type == kTypeFloat ? static_cast<double>(v.f) : static_cast<double>(x);
    v.ld = v.d;
}

long double floatingOf(const value& v) {
    switch (v.type) {
    case kTypeFloat: return v.f;
    case kTypeDouble: return v.d;
    case kTypeLongDouble: return v.ld;
    case kTypeBcd: return bcdToBinary(v.bytes);
    default: return static_cast<long double>(integerOf(v));
    }
}

// Masks without extending the sign, which integerOf does when reading. The range test relies on
// the order of the type codes.
void cutToWidth(value& v) {
    if (v.type == kTypeChar || v.type == kTypeUChar)
        v.v &= 0xFF;
    else if (v.type >= kTypeShort && v.type <= kTypeUInt)
        v.v &= 0xFFFF;
}

int64_t integerOf(const value& v) {
    switch (v.type) {
    case kTypeChar: return static_cast<int8_t>(v.v);
    case kTypeShort:
    case kTypeInt: return static_cast<int16_t>(v.v);
    case kTypeLong: return static_cast<int32_t>(v.v);
    case kTypeUChar: return v.v & 0xFF;
    case kTypeUShort:
    case kTypeUInt: return v.v & 0xFFFF;
    default: return v.v;
    }
}

bool valueIsTrue(const value& v) {
    switch (v.type) {
    case kTypeFloat: return v.f != 0;
    case kTypeDouble: return v.d != 0;
    case kTypeLongDouble: return v.ld != 0;
    case kTypeBcd: return !bcdIsZero(v.bytes);
    default: return v.v != 0;
    }
}
