#pragma once
// The expression evaluator's result: a type code (1 void, 2 char, 3 unsigned char, 4 short,
// 5 unsigned short, 6 int, 7 unsigned int, 8 long, 9 unsigned long, 10 float, 11 double,
// 12 long double, 32 and above a type description of the debug information) and a 32-bit value.
#include <cstdint>

struct debug_symbol;

struct value {
    int type = 0;
    uint32_t v = 0;
    // A local variable's symbol, and its storage kind (2: held in a register).
    const debug_symbol* symbol = nullptr;
    int storage = 0;
};
