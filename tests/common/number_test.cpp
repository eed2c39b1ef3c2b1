/*
 * Checks three number parsers against tables of text, radix, error and value. parseNumber trims
 * its text in place, while parseNumberText leaves the caller's text alone. Both ignore what
 * follows a number after a blank or a point, which parseWholeNumber refuses. All three return true
 * for an error, and the value is then 0.
 */
#include <gtest/gtest.h>

#include "common/number.h"

namespace {

struct NumberCase {
    const char* text;
    int radix;
    bool error;
    uint32_t value;
};

TEST(ParseNumber, SuffixAndRadixRules) {
    // A suffix counts only where its letter is not a digit of the radix: 101B is 5 in radix 10 but
    // 101BH in radix 16. H is never such a digit and even overrides a leading #, so #12h is 18.
    const NumberCase cases[] = {
        {"1F", 16, false, 31},
        {"0x1F", 16, false, 31},
        {"0X1f", 10, false, 31},
        {"#31", 16, false, 31},
        {"1Fh", 16, false, 31},
        {"31D", 16, false, 0x31D},  // D is a digit in radix 16
        {"101B", 16, false, 0x101B},
        {"101B", 10, false, 5},
        {"377O", 10, false, 255},
        {"377Q", 10, false, 255},
        {"377q", 16, false, 255},
        {"12D", 10, false, 12},
        {"FFh", 10, false, 255},
        {"#12h", 16, false, 18},
        {"19", 8, true, 0},  // a digit at or above the radix
        {"0x12h", 16, true, 0},
        {"1x12", 16, true, 0},
        {"0x", 16, true, 0},
        {"12 34", 16, false, 0x12},  // text after the number is ignored here
        {"1.5", 10, false, 1},
        {"-5", 10, true, 0},
        {"", 16, false, 0},
        {"   ", 16, false, 0},
        {"#", 16, false, 0},
        {"h", 16, false, 0},
        {"FFFFFFFF", 16, false, 0xFFFFFFFF},
        {"4294967295", 10, false, 4294967295u},
        {"FFFFFFFF1", 16, true, 0},  // beyond 32 bits: refused, not wrapped
        {"4294967296", 10, true, 0},
        {"  2Ah\t", 16, false, 42},
        {"G1", 16, true, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a parser that fails to write its result is
        // noticed, also on errors.
        uint32_t value = 12345;
        std::string text = c.text;
        EXPECT_EQ(parseNumber(text, &value, c.radix), c.error)
            << '"' << c.text << "\" radix " << c.radix;
        EXPECT_EQ(value, c.value) << '"' << c.text << "\" radix " << c.radix;
        uint32_t copy = 1;
        EXPECT_EQ(parseNumberText(c.text, &copy, c.radix), c.error) << c.text;
        EXPECT_EQ(copy, c.value) << c.text;
    }
}

TEST(ParseNumber, TrimsTheTextInPlace) {
    std::string text = "  0x40 ";
    uint32_t value = 0;
    EXPECT_FALSE(parseNumber(text, &value, 10));
    EXPECT_EQ(text, "0x40");
    EXPECT_EQ(value, 0x40u);
    const std::string constant = " 7 ";
    EXPECT_FALSE(parseNumberText(constant, &value, 10));
    EXPECT_EQ(constant, " 7 ");
}

TEST(ParseNumber, WholeNumberRefusesTrailingText) {
    // Blanks around the number are still allowed, and an empty text is still 0 without an error.
    const NumberCase cases[] = {
        {"12 34", 16, true, 0},  {"1.5", 10, true, 0}, {"10,", 10, true, 0},
        {" 1F ", 16, false, 31}, {"", 16, false, 0},   {"FFFFFFFF1", 16, true, 0},
    };
    for (const auto& c : cases) {
        uint32_t value = 99;
        EXPECT_EQ(parseWholeNumber(c.text, &value, c.radix), c.error) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

}  // namespace
