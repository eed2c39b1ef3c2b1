#pragma once
// Helpers on values that the scanner, the evaluator, the operators and the inspectors share.
#include "debugger/core/value.h"

// Stores a floating number for a floating type: the float field to float precision, the double
// fields to double precision (a float's double fields hold the float's own value).
void setFloating(value& v, int type, long double x);
// The number of a floating value (float, double, long double or BCD real).
long double floatingOf(const value& v);
// Cuts the integer field to the width of the value's type: 8 bits for the chars, 16 for the
// shorts and ints.
void cutToWidth(value& v);
// An integer value as the signed or unsigned number its type holds.
int64_t integerOf(const value& v);
// The truth of a value: an integer not 0, a floating value not zero.
bool valueIsTrue(const value& v);
