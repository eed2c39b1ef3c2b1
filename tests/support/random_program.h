#pragma once
// Random C programs for differential runs: variables of every integer width and signedness with
// known initial values (globals, locals, parameters, array elements, structure members reached
// directly and through a pointer), and random expressions over them with calls, casts,
// assignments, compound assignments, ?:, && and ||. Every value is recorded with the corpus
// macros, so the host's build gives the expected results.
//
// The expressions keep to the corpus rules so that the host computes what the target must:
// every 16-bit intermediate is cast back to its type before it is used again, an unsigned
// 16-bit operand never meets a signed one without a cast, constants beyond 16 bits are cast to
// the corpus types, divisors are positive, shift counts stay below the width, and a variable
// written in an expression is not otherwise read or written in it. Character operands are
// promoted explicitly: the compiler computes with one-byte operands in one byte unless the value
// is stored wider (its "ANSI char promotion", warning 782).
#include <string>

namespace test_support {

// The integer types of the target's widths (the corpus types), with C's rules for them under a
// 16-bit int and a 32-bit long.
enum RandomType { S8, U8, I16, U16, I32, U32, randomTypeCount };
inline const char* const randomTypeNames[randomTypeCount] = {"s8",  "u8",  "i16",
                                                             "u16", "i32", "u32"};
inline constexpr int randomTypeBits[randomTypeCount] = {8, 8, 16, 16, 32, 32};

inline bool isSignedType(RandomType t) { return t == S8 || t == I16 || t == I32; }

// Integer promotion.
inline RandomType promoted(RandomType t) { return randomTypeBits[t] < 16 ? I16 : t; }

// The usual arithmetic conversions.
inline RandomType common(RandomType a, RandomType b) {
    a = promoted(a);
    b = promoted(b);
    if (a == U32 || b == U32) return U32;
    if (a == I32 || b == I32) return I32;
    if (a == U16 || b == U16) return U16;
    return I16;
}

// What the programs are made of beyond the integer operands.
struct RandomProgramOptions {
    // Float operands as well (variables, a structure member, a pointer, constants, casts to and
    // from every integer width, arithmetic, comparisons and calls); float results are recorded
    // by their bits, every NaN as one pattern. A float is clamped to the range of the integer
    // type it becomes and a float divisor is never zero, so the host's build stays defined C.
    // Without it a seed gives the same program as ever.
    bool floats = false;
};

// The source of one program (it includes "corpus.h"); the same seed gives the same program.
std::string randomProgram(unsigned seed, int expressions, const RandomProgramOptions& options = {});

}  // namespace test_support
