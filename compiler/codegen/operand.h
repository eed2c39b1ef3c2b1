// Operand descriptors and expression-tree nodes of the code generator.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "compiler/model/symbol_table.h"

namespace pelcor::cg {

// How an operand is reached.
namespace state {
constexpr std::uint32_t constant = 0;
constexpr std::uint32_t inRegister = 1;
constexpr std::uint32_t named = 2;
constexpr std::uint32_t nearIndirect = 3;
constexpr std::uint32_t farIndirect = 4;
constexpr std::uint32_t nearAbsolute = 5;
constexpr std::uint32_t farAbsolute = 6;
constexpr std::uint32_t literal = 7;
constexpr std::uint32_t structCopy = 8;
constexpr std::uint32_t registerVariable = 9;
}  // namespace state

// Outcome of a comparison still in the flags; the low bit of a pair is the negation.
namespace cond {
constexpr std::uint32_t none = 0;
constexpr std::uint32_t test = 2;
constexpr std::uint32_t equal = 4;
constexpr std::uint32_t notEqual = 5;
constexpr std::uint32_t less = 6;
constexpr std::uint32_t greaterEqual = 7;
constexpr std::uint32_t lessEqual = 8;
constexpr std::uint32_t greater = 9;
constexpr std::uint32_t signedOffset = 16;
constexpr std::uint32_t knownTrue = 32;
constexpr std::uint32_t knownFalse = 33;
}  // namespace cond

// Jump conditions of the instruction list.
namespace jc {
constexpr int always = 0;
constexpr int z = 2;
constexpr int nz = 3;
constexpr int c = 4;
constexpr int nc = 5;
constexpr int m = 6;
constexpr int p = 7;
}  // namespace jc

// Operation codes of tree nodes.
namespace op {
constexpr int leaf = 0;
constexpr int plus = 1, negate = 2, addressOf = 3, indirect = 4, complement = 5, logicalNot = 6;
constexpr int index = 7, member = 8, pointerMember = 9, memberChained = 10, pointerChained = 11;
constexpr int callStart = 12, argument = 13, callEnd = 14, cast = 15, sizeOf = 16;
constexpr int postInc = 17, postDec = 18, preInc = 19, preDec = 20, comma = 21;
constexpr int asmArgument = 22, asmEnd = 23, asmRegister = 24, asmNextRegister = 25,
              asmRegistersClosed = 26;
constexpr int assign = 28, mulAssign = 29, divAssign = 30, modAssign = 31, addAssign = 32,
              subAssign = 33, shlAssign = 34, shrAssign = 35, andAssign = 36, xorAssign = 37,
              orAssign = 38;
constexpr int orElse = 40, andAlso = 41;
constexpr int bitOr = 42, bitXor = 43, bitAnd = 44;
constexpr int eq = 45, ne = 46, lt = 47, gt = 48, le = 49, ge = 50;
constexpr int shl = 51, shr = 52, add = 53, sub = 54, mul = 55, div = 56, mod = 57;
constexpr int question = 58, colon = 59, conditional = 60;
constexpr int orStart = 61, andStart = 62, andEnd = 63, orEnd = 64;
constexpr int inInternal = 65, inExternal = 66, outInternal = 67, outExternal = 68;
constexpr int rotateLeft = 69, rotateRight = 70, copyBits = 71;
constexpr int inWordInternal = 72, inWordExternal = 73, outWordInternal = 74, outWordExternal = 75;
}  // namespace op

struct CallRecord;

struct Operand {
    std::uint32_t mark = 0;
    std::uint32_t size = 0;
    std::uint32_t qualifiers = 0;
    TypeNode* type = nullptr;
    std::int16_t reg = 0;  // slot, 0 none, -1 pushed, -2 a pushed 4-byte value
    std::int32_t label = 0;
    Symbol* symbol = nullptr;
    std::int32_t stored = 0;
    bool address = false;
    // Pending dereferences, newest at the back; the oldest is performed first.
    std::deque<std::uint8_t> derefs;
    Symbol* member = nullptr;
    CallRecord* call = nullptr;
    std::int16_t regSize = 0;
    std::int16_t pushedSlot = 0;  // the pair a pushed value came from
    std::int16_t pushedAt = 0;    // the tracked stack depth just after it was pushed
    std::uint32_t liveSince = 0;  // when the value first got a register (older values are smaller)
    std::uint32_t state = state::constant;
    std::uint32_t condition = cond::none;
    std::int32_t chainLabel = 0;
    bool zeroIfEqual = false;  // the register holds a value that is 0 exactly when equal
    std::string name;
    std::string text;  // the bytes of a string literal not yet placed
    std::int32_t offset = 0;
    std::uint32_t value[2] = {0, 0};
    // A bit field: the operand is the unit (1, 2 or 4 bytes) that holds it, the field its
    // `bitWidth` bits from bit `bitShift`, of the declared type `fieldType`.
    std::uint8_t bitWidth = 0;
    std::uint8_t bitShift = 0;
    TypeNode* fieldType = nullptr;

    int derefCount() const { return static_cast<int>(derefs.size()); }
    std::int32_t ivalue() const { return static_cast<std::int32_t>(value[0]); }
};

struct ExprNode {
    int operation = op::leaf;
    Operand operand;
    ExprNode* left = nullptr;
    ExprNode* right = nullptr;
    ExprNode* extra = nullptr;
};

// A call being built; a stack, since arguments may contain calls.
struct CallRecord {
    CallRecord* link = nullptr;
    MemberRecord* parameters = nullptr;
    int parameterCount = 0;
    int argumentCount = 0;
    int pushed = 0;
    bool voidParameters = false;
    bool ellipsis = false;
    bool prototyped = false;
    int firstRegister = 0;
    Operand first;
    bool firstKept = false;
    std::string name;
};

}  // namespace pelcor::cg
