#pragma once
// The target's 8-byte decimal reals: fourteen packed digits d1..d14 from byte 6 (d1 d2) down to
// byte 0 (d13 d14), and in byte 7 the decimal exponent plus 64 in bits 7..1 and the sign in bit 0.
// A value other than zero has d1 != 0; zero is all digits 0 with byte 7 = 0x7E. "long" here is
// the target's 32-bit long.
#include <cstdint>

// 0 converted, 1 syntax error, 2 exponent out of range; the bytes change only on 0.
int bcdFromText(unsigned char* bcd, const char* text);
// The text in a buffer that the next call overwrites (at most 19 characters).
const char* bcdToText(const unsigned char* bcd);
// The integer part, 0 for a magnitude below 1 or an exponent above 9.
int32_t bcdToLong(const unsigned char* bcd);
uint32_t bcdToULong(const unsigned char* bcd);
void bcdFromLong(unsigned char* bcd, int32_t v);
void bcdFromULong(unsigned char* bcd, uint32_t v);

// What the evaluator's arithmetic needs beyond the conversions above.
bool bcdIsZero(const unsigned char* bcd);
int bcdExponent(const unsigned char* bcd);
bool bcdNegative(const unsigned char* bcd);
// The value as a binary number (digits above 9 count with their face value).
long double bcdToBinary(const unsigned char* bcd);
// Rounds to fourteen digits; false (bytes unchanged) when the result lies outside the exponent
// range or is not a number.
bool bcdFromBinary(unsigned char* bcd, long double x);
