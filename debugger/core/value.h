#pragma once
// A typed value of the expression evaluator. Integers live in `v`, cut to the width of their
// type after every operator (a negative char is held as 0xFF); only a conversion to a wider type
// sign-extends. A BCD real keeps its eight target bytes in `bytes`. The three floating fields
// are kept equal to the precision of each, so that a value read as a float on the target can
// take part in double arithmetic and the other way round.
#include <cstdint>
#include <string>

struct debug_symbol;

// Base type codes; 32 and above index the program's type descriptions.
enum : int {
    kTypeVoid = 1,
    kTypeChar = 2,
    kTypeUChar = 3,
    kTypeShort = 4,
    kTypeUShort = 5,
    kTypeInt = 6,
    kTypeUInt = 7,
    kTypeLong = 8,
    kTypeULong = 9,
    kTypeFloat = 10,
    kTypeDouble = 11,
    kTypeLongDouble = 12,
    kTypeEllipsis = 13,
    kTypeBcd = 14,
    kTypeDerived = 32,
    kTypeAddressOf = 10000,  // the one synthetic pointer of the address-of operator
};

// Where a value lives.
enum : int { kValueInMemory = 0, kValueConstant = 1, kValueInRegister = 2 };

struct value {
    const debug_symbol* symbol = nullptr;  // a local variable's record
    bool invalid = false;
    int storage = kValueInMemory;
    bool isAddress = false;  // v holds the address of an object
    int pointerSize = 0;     // for a pointer held by an inspector: 1 near, 2 far
    uint32_t address = 0;    // of the object in target memory
    // A bit-field in memory: `bitWidth` bits from bit `bitShift` of the byte at `address`.
    uint8_t bitShift = 0;
    uint8_t bitWidth = 0;
    int type = 0;
    uint32_t v = 0;
    uint8_t bytes[8] = {};  // a BCD real
    float f = 0;
    double d = 0;
    double ld = 0;
    std::string text;  // the characters of a string constant
};

inline bool isIntegerType(int type) { return type >= kTypeChar && type <= kTypeULong; }
inline bool isBinaryFloatType(int type) { return type >= kTypeFloat && type <= kTypeLongDouble; }
inline bool isFloatingType(int type) { return isBinaryFloatType(type) || type == kTypeBcd; }
inline bool isUnsignedType(int type) {
    return type == kTypeUChar || type == kTypeUShort || type == kTypeUInt || type == kTypeULong;
}
