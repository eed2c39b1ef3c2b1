/*
 * Checks case-blind comparison and prefix matching on letters, other characters, high bytes and
 * embedded NULs.
 */
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reduces a result to -1, 0 or 1, so the table does not depend on its size.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(CaseRules, CompareIgnoringCaseOrdersAsTheCLocale) {
    struct Case {
        std::string a, b;
        int order;
    };
    // '[' is 0x5B and 'A' is 0x41, so "[" sorts before "A" only when letters fold to lower case.
    const Case cases[] = {
        {"Prog.C", "prog.c", 0},
        {"", "", 0},
        {"abc", "abd", -1},
        {"ABD", "abc", 1},
        {"ab", "abc", -1},
        {"abc", "AB", 1},
        // Outside the letters nothing folds: '[' lies between 'Z' and 'a'.
        {"[", "a", -1},
        {"[", "A", -1},
        // Bytes above 127 order as unsigned, as the C library does.
        {"\xE9", "z", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(platform::compareIgnoringCase(c.a, c.b)), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(sign(platform::compareIgnoringCase(c.b, c.a)), -c.order) << c.b << " / " << c.a;
    }
}

TEST(CaseRules, StartsIgnoringCaseNeedsTheWholePrefix) {
    EXPECT_TRUE(platform::startsIgnoringCase("HALVEK*", "halvek"));
    EXPECT_TRUE(platform::startsIgnoringCase("elf", "ELF"));
    EXPECT_FALSE(platform::startsIgnoringCase("el", "elf"));
    // The explicit length keeps the NUL and the 'f' after it in the string.
    EXPECT_FALSE(platform::startsIgnoringCase(std::string("el\0f", 4), "elf"));
    EXPECT_TRUE(platform::startsIgnoringCase("anything", ""));
}

}  // namespace
