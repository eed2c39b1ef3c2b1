/*
 * Converts an eight-byte decimal real to and from text, 32-bit integers and long double. Bytes 6
 * down to 0 hold fourteen digits, two per byte, read as d1.d2...d14 times a power of ten; byte 7
 * holds the exponent plus 64 in its upper seven bits and the sign in bit 0. Values from long
 * double go through text, so bcdFromText does the normalising and range check for them.
 */
#include "debugger/core/bcd_real.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kDigits = 14;
constexpr unsigned char kZeroExponentByte = 0x7E;

// Digit i (0 = d1 .. 13 = d14).
int digitAt(const unsigned char* bcd, int i) {
    // Digit 0 is the high half of byte 6 and digit 13 the low half of byte 0.
    unsigned char pair = bcd[6 - i / 2];
    return i % 2 == 0 ? pair >> 4 : pair & 0x0F;
}

void pack(unsigned char* bcd, const int* digits, int exponent, bool negative) {
    for (int i = 0; i < 7; ++i)
        bcd[6 - i] = static_cast<unsigned char>(digits[2 * i] << 4 | digits[2 * i + 1]);
    // Exponent 2 with a minus sign gives (2 + 64) * 2 + 1 = 133. Only -64 to 63 fits in the byte.
    bcd[7] = static_cast<unsigned char>((exponent + 64) * 2 + (negative ? 1 : 0));
    if (bcd[6] == 0) bcd[7] = kZeroExponentByte;
}

void setZero(unsigned char* bcd) {
    for (int i = 0; i < 7; ++i) bcd[i] = 0;
    // This byte reads back as exponent -1 and positive, so bcdToText shows zero as 0.0 and
    // bcdToULong returns 0.
    bcd[7] = kZeroExponentByte;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int bcdExponent(const unsigned char* bcd) { return (bcd[7] >> 1) - 64; }
bool bcdNegative(const unsigned char* bcd) { return (bcd[7] & 1) != 0; }

bool bcdIsZero(const unsigned char* bcd) {
    for (int i = 0; i < 7; ++i)
        if (bcd[i] != 0) return false;
    return true;
}

// Returns 0 on success, 1 for malformed text and 2 for an exponent out of range; bcd is written
// only on success. Empty text gives zero, and characters after the number are ignored.
int bcdFromText(unsigned char* bcd, const char* text) {
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p != '\0' && *p != '.' && !isDigit(*p)) return 1;
    while (*p == '0') ++p;
    int digits[kDigits] = {};
    int taken = 0;
    // Becomes the exponent of the first significant digit: 123.4 ends with 2, and 0.05 with -2,
    // since each zero skipped after the point lowers it by one.
    int position = -1;
    for (; isDigit(*p); ++p) {
        ++position;
        // Digits past the fourteenth are dropped without rounding, but in the integer part they
        // still raise the position.
        if (taken < kDigits) digits[taken++] = *p - '0';
    }
    if (*p == '.') {
        ++p;
        if (taken == 0)
            for (; *p == '0'; ++p) --position;
        for (; isDigit(*p); ++p)
            if (taken < kDigits) digits[taken++] = *p - '0';
    }
    long exponent = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool minus = false;
        if (*p == '-' || *p == '+') minus = *p++ == '-';
        if (!isDigit(*p)) return 1;
        // The cap keeps the number below a million, so a long run of digits cannot overflow.
        for (; isDigit(*p); ++p)
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        if (minus) exponent = -exponent;
    }
    // Zero is settled before the range check, so 0e999 is accepted.
    if (taken == 0) {
        setZero(bcd);
        return 0;
    }
    exponent += position;
    if (exponent < -64 || exponent > 63) return 2;
    pack(bcd, digits, static_cast<int>(exponent), negative);
    return 0;
}

const char* bcdToText(const unsigned char* bcd) {
    // The result lives in one static buffer, so the next call overwrites it.
    static char buffer[32];
    char* out = buffer;
    auto put = [&](int digit) { *out++ = digit > 9 ? '?' : static_cast<char>('0' + digit); };
    if (bcdNegative(bcd)) *out++ = '-';
    int exponent = bcdExponent(bcd);
    bool fixed = exponent >= -9 && exponent <= 9;
    // The decimals as a digit sequence: leading zeros of a negative exponent, then the digits
    // that the integer part did not use.
    int leadingZeros = 0;
    int next = 0;  // the first digit still to write
    if (fixed && exponent >= 0) {
        for (; next <= exponent; ++next) put(digitAt(bcd, next));
    } else if (fixed) {
        put(0);
        // Exponent -3 needs two zeros after the point before the first digit, as in 0.005.
        leadingZeros = -exponent - 1;
    } else {
        put(digitAt(bcd, next++));
    }
    *out++ = '.';
    auto restIsZero = [&](int from) {
        for (int i = from; i < kDigits; ++i)
            if (digitAt(bcd, i) != 0) return false;
        return true;
    };
    // Writes at least one decimal and at most twelve, stopping once the remaining digits are zero:
    // 1500 becomes 1500.0. Digits beyond that are cut off, not rounded.
    for (int places = 0; places < 12; ++places) {
        if (places > 0 && restIsZero(next)) break;
        if (leadingZeros > 0) {
            put(0);
            --leadingZeros;
        } else if (next < kDigits) {
            put(digitAt(bcd, next++));
        } else {
            put(0);
        }
    }
    if (!fixed) {
        *out++ = 'E';
        int e = exponent;
        if (e < 0) {
            *out++ = '-';
            e = -e;
        }
        *out++ = static_cast<char>('0' + e / 10);
        *out++ = static_cast<char>('0' + e % 10);
    }
    *out = '\0';
    return buffer;
}

// Takes the integer part and drops the fraction. An exponent above 9 gives 0, while ten-digit
// values above 4294967295 wrap modulo 2^32.
uint32_t bcdToULong(const unsigned char* bcd) {
    int exponent = bcdExponent(bcd);
    if (exponent < 0 || exponent > 9) return 0;
    uint32_t result = 0;
    for (int i = 0; i <= exponent; ++i)
        result = result * 10u + static_cast<uint32_t>(digitAt(bcd, i));
    return result;
}

int32_t bcdToLong(const unsigned char* bcd) {
    uint32_t magnitude = bcdToULong(bcd);
    return static_cast<int32_t>(bcdNegative(bcd) ? 0u - magnitude : magnitude);
}

void bcdFromULong(unsigned char* bcd, uint32_t v) {
    if (v == 0) {
        setZero(bcd);
        return;
    }
    int digits[kDigits] = {};
    int count = 0;
    for (; v != 0; v /= 10) {
        // Digits come out lowest first, so earlier ones move right to make room: 507 yields 7,
        // then 07, then 507, with exponent 3 - 1 = 2.
        for (int i = kDigits - 1; i > 0; --i) digits[i] = digits[i - 1];
        digits[0] = static_cast<int>(v % 10);
        ++count;
    }
    pack(bcd, digits, count - 1, false);
}

void bcdFromLong(unsigned char* bcd, int32_t v) {
    // Negating as unsigned also works for -2147483648, whose magnitude does not fit in int32_t.
    uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    bcdFromULong(bcd, magnitude);
    if (v < 0) bcd[7] |= 1;
}

long double bcdToBinary(const unsigned char* bcd) {
    long double mantissa = 0;
    for (int i = 0; i < kDigits; ++i) mantissa = mantissa * 10 + digitAt(bcd, i);
    // The loop read the digits as a fourteen-digit integer, so the exponent is lowered by 13.
    long double x = mantissa * std::pow(10.0L, bcdExponent(bcd) - (kDigits - 1));
    return bcdNegative(bcd) ? -x : x;
}

bool bcdFromBinary(unsigned char* bcd, long double x) {
    if (std::isnan(x) || std::isinf(x)) return false;
    if (x == 0) {
        setZero(bcd);
        return true;
    }
    char text[48];
    // One digit before the point and 13 after make fourteen, so snprintf does the rounding and
    // bcdFromText has none to drop.
    std::snprintf(text, sizeof text, "%.13Le", x);
    return bcdFromText(bcd, text) == 0;
}
