#pragma once
// The expression evaluator's result: a type code (1 void, 2 char, 3 unsigned char, 4 short,
// 5 unsigned short, 6 int, 7 unsigned int, 8 long, 9 unsigned long, 10 float, 11 double,
// 12 long double) and a 32-bit value.
#include <cstdint>

struct value {
    int type = 0;
    uint32_t v = 0;
};
