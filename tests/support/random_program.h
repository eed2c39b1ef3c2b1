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
// written in an expression is not otherwise read or written in it.
#include <string>

namespace test_support {

// The source of one program (it includes "corpus.h"); the same seed gives the same program.
std::string randomProgram(unsigned seed, int expressions);

}  // namespace test_support
