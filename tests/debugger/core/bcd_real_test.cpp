// The target's decimal reals to and from text and 32-bit integers.
#include "debugger/core/bcd_real.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using Bytes = std::array<unsigned char, 8>;

// Prints the digits in reading order, which means from byte 6 down to byte 0, then the exponent
// byte set apart.
std::string hex(const Bytes& b) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X%02X %02X", b[6], b[5], b[4], b[3],
                  b[2], b[1], b[0], b[7]);
    return text;
}

// Digits d1..d14 as written, then byte 7.
Bytes bcd(const char* digits, unsigned char exponentByte) {
    // `digits` must hold at least fourteen characters, as all of them are read without a length
    // check. The first pair goes to the highest digit byte: "12..." puts 0x12 in b[6].
    Bytes b{};
    for (int i = 0; i < 7; ++i) {
        // Letters from A stand for nibbles above 9, so a test can plant a digit that isn't
        // decimal.
        auto nibble = [&](int k) {
            char c = digits[k];
            return c >= 'A' ? c - 'A' + 10 : c - '0';
        };
        b[6 - i] = static_cast<unsigned char>(nibble(2 * i) << 4 | nibble(2 * i + 1));
    }
    b[7] = exponentByte;
    return b;
}

unsigned char expByte(int exponent, bool negative = false) {
    // The exponent is biased by 64 and sits above the sign bit: exponent 4, negative, gives 68 * 2
    // + 1 = 137. The range -64 to 63 just fills the byte. Zero's 0x7E equals expByte(-1).
    return static_cast<unsigned char>((exponent + 64) * 2 + (negative ? 1 : 0));
}

TEST(BcdReal, TextConvertsToDigitsAndExponent) {
    // Answer 0 means stored, 1 that the text is malformed, 2 that the exponent doesn't fit. The
    // exponent is that of the leading nonzero digit, so "0012.50" has 1 and "10e63" would need 64.
    // Digits past the fourteenth are cut, not rounded: 1.99999999999999999 stays at nines.
    struct Case {
        const char* text;
        int answer;
        const char* digits;
        unsigned char exponentByte;
    } cases[] = {
        {"1", 0, "10000000000000", expByte(0)},
        {"0.05", 0, "50000000000000", expByte(-2)},
        {"-12.5e3", 0, "12500000000000", expByte(4, true)},
        {"+7", 0, "70000000000000", expByte(0)},
        {"0012.50", 0, "12500000000000", expByte(1)},
        {"0", 0, "00000000000000", 0x7E},
        {"-0", 0, "00000000000000", 0x7E},
        {".", 0, "00000000000000", 0x7E},
        {"", 0, "00000000000000", 0x7E},
        {"-0.000e-5", 0, "00000000000000", 0x7E},
        {"1.5x", 0, "15000000000000", expByte(0)},
        {"1.99999999999999999", 0, "19999999999999", expByte(0)},
        {"123456789012345678", 0, "12345678901234", expByte(17)},
        {"1e63", 0, "10000000000000", expByte(63)},
        {"1e-64", 0, "10000000000000", expByte(-64)},
        {"1E+2", 0, "10000000000000", expByte(2)},
        {"10e63", 2, nullptr, 0},
        {"1e64", 2, nullptr, 0},
        {"0.1e-64", 2, nullptr, 0},
        {"1e99999999999", 2, nullptr, 0},
        {"e5", 1, nullptr, 0},
        {"1e", 1, nullptr, 0},
        {"1e+", 1, nullptr, 0},
        {"-x", 1, nullptr, 0},
    };
    for (const Case& c : cases) {
        Bytes out;
        // A known filling shows whether a refused text has touched the buffer.
        out.fill(0xAA);
        EXPECT_EQ(bcdFromText(out.data(), c.text), c.answer) << c.text;
        // The refused rows have null `digits`, so bcd() may be called only on this branch.
        if (c.answer == 0) {
            EXPECT_EQ(hex(out), hex(bcd(c.digits, c.exponentByte))) << c.text;
        } else {
            Bytes untouched;
            untouched.fill(0xAA);
            EXPECT_EQ(out, untouched) << c.text << ": written on a refusal";
        }
    }
}

TEST(BcdReal, ValuesReadAsText) {
    // Exponent -9 is still written out in full while -10 takes the E form. At most twelve decimals
    // are shown and the rest cut, so 1.2345E-9 loses its 5. Whole numbers keep a ".0", and a
    // nibble that is no digit ends the text with "?".
    struct Case {
        const char* digits;
        unsigned char exponentByte;
        const char* text;
    } cases[] = {
        {"00000000000000", 0x7E, "0.0"},
        {"10000000000000", expByte(2), "100.0"},
        {"12345000000000", expByte(3), "1234.5"},
        {"50000000000000", expByte(-1), "0.5"},
        {"12345000000000", expByte(-9), "0.000000001234"},
        {"15000000000000", expByte(12), "1.5E12"},
        {"15000000000000", expByte(-10), "1.5E-10"},
        {"12500000000000", expByte(4, true), "-12500.0"},
        {"12345678901234", expByte(0), "1.234567890123"},
        {"12345678901234", expByte(9), "1234567890.1234"},
        {"99999999999999", expByte(-63, true), "-9.999999999999E-63"},
        {"1A000000000000", expByte(0), "1.?"},
        {"1000000000000F", expByte(0), "1.000000000000"},  // d14 lies past twelve places
    };
    for (const Case& c : cases) {
        Bytes b = bcd(c.digits, c.exponentByte);
        const char* text = bcdToText(b.data());
        EXPECT_STREQ(text, c.text) << hex(b);
        // The longest text is a sign, one digit, the point, twelve decimals and an exponent such
        // as "E-63": 1 + 1 + 1 + 12 + 4 = 19.
        EXPECT_LE(std::strlen(text), 19u);
    }
}

TEST(BcdReal, IntegerParts) {
    // Fractions are cut towards zero, and the unsigned reading drops the sign, so -7.9 gives -7
    // and 7. Ten integer digits are the most that are read; a larger exponent gives 0.
    struct Case {
        const char* text;
        int32_t asLong;
        uint32_t asULong;
    } cases[] = {
        {"12000000000", 0, 0},  // exponent 10
        {"0.99", 0, 0},
        {"-7.9", -7, 7},
        {"4294967295", -1, 4294967295u},
        {"2147483648", INT32_MIN, 2147483648u},
        {"9999999999", 1410065407, 1410065407u},  // the low 32 bits of ten digits
        {"1234.5", 1234, 1234},
        {"0", 0, 0},
    };
    for (const Case& c : cases) {
        Bytes b;
        // Must stop here on failure, because b has no contents until a text has been stored.
        ASSERT_EQ(bcdFromText(b.data(), c.text), 0) << c.text;
        EXPECT_EQ(bcdToLong(b.data()), c.asLong) << c.text;
        EXPECT_EQ(bcdToULong(b.data()), c.asULong) << c.text;
    }
}

TEST(BcdReal, IntegersStoreExactly) {
    struct Case {
        int64_t v;  // taken as unsigned when above INT32_MAX
        const char* digits;
        unsigned char exponentByte;
    } cases[] = {
        {0, "00000000000000", 0x7E},
        {1, "10000000000000", expByte(0)},
        {-250, "25000000000000", expByte(2, true)},
        {4294967295LL, "42949672950000", expByte(9)},
        {INT32_MIN, "21474836480000", expByte(9, true)},
        {1000000000, "10000000000000", expByte(9)},
    };
    for (const Case& c : cases) {
        Bytes b;
        // Only the unsigned function can take values above INT32_MAX; the cast to int32_t would
        // change them.
        if (c.v > INT32_MAX)
            bcdFromULong(b.data(), static_cast<uint32_t>(c.v));
        else
            bcdFromLong(b.data(), static_cast<int32_t>(c.v));
        EXPECT_EQ(hex(b), hex(bcd(c.digits, c.exponentByte))) << c.v;
        // Reads back through the function that matches the one used for storing.
        if (c.v >= INT32_MIN && c.v <= INT32_MAX) {
            EXPECT_EQ(bcdToLong(b.data()), c.v);
        } else {
            EXPECT_EQ(bcdToULong(b.data()), static_cast<uint32_t>(c.v));
        }
    }
    // Round trips through text for every power of ten and its neighbours.
    for (uint32_t p = 1; p <= 1000000000u; p *= 10)
        for (uint32_t v : {p - 1, p, p + 1}) {
            // The first p is 1, so p - 1 sends zero through as well. The outer loop ends because
            // ten times 1000000000 wraps to 1410065408 in 32 bits, which is above the limit.
            Bytes b, back;
            bcdFromULong(b.data(), v);
            ASSERT_EQ(bcdFromText(back.data(), bcdToText(b.data())), 0);
            EXPECT_EQ(bcdToULong(back.data()), v) << bcdToText(b.data());
        }
}

TEST(BcdReal, BinaryNumbersRoundToFourteenDigits) {
    Bytes b;
    ASSERT_TRUE(bcdFromBinary(b.data(), 1.0L / 3));
    EXPECT_STREQ(bcdToText(b.data()), "0.333333333333");
    // The text shows only twelve of the digits, so the bytes are compared to check all fourteen.
    EXPECT_EQ(hex(b), hex(bcd("33333333333333", expByte(-1))));
    ASSERT_TRUE(bcdFromBinary(b.data(), -2.0L / 3));
    // The last digit is 7: binary input is rounded, unlike digits read from text.
    EXPECT_EQ(hex(b), hex(bcd("66666666666667", expByte(-1, true))));
    ASSERT_TRUE(bcdFromBinary(b.data(), 0));
    EXPECT_TRUE(bcdIsZero(b.data()));
    EXPECT_EQ(b[7], 0x7E);
    // The exponents 64 and -70 lie outside -64 to 63, so both numbers are refused, the tiny one
    // too, rather than stored as zero.
    EXPECT_FALSE(bcdFromBinary(b.data(), 1e64L));
    EXPECT_FALSE(bcdFromBinary(b.data(), 1e-70L));
    ASSERT_EQ(bcdFromText(b.data(), "-1.2345678901234e-20"), 0);
    // Decimal fractions have no exact binary form, so the comparison allows a few units in the
    // last place of a double.
    EXPECT_DOUBLE_EQ(static_cast<double>(bcdToBinary(b.data())), -1.2345678901234e-20);
}

}  // namespace
