// The expression scanner: tokens, the types that numbers get, literals and the refusals.
#include "debugger/core/expression_scanner.h"

#include <gtest/gtest.h>

#include "debugger/core/bcd_real.h"
#include "tests/debugger/core/message_log.h"

namespace ravel_test {
namespace {

// Runs short texts through an ExpressionScanner and checks the token code, the value it carries,
// the text left behind it and the messages sent. Single-token cases go through scanOne, which
// builds a fresh scanner for its text, so no case inherits state from the one before. Tests of
// token sequences drive a scanner themselves: Start hands it a text and comes before the first
// NextToken, and calling it again moves the same scanner to another text. Messages gather in the
// test's MessageLog until Take returns and empties them, so where Take is called decides which
// scans a check covers.
struct Scanned {
    int code;
    value token;
    std::string rest;  // what follows the token
};

// Scans just the first token and copies the results out before the local scanner goes away.
// Messages are on, and bcd selects BCD reals for floating constants.
Scanned scanOne(const char* text, bool bcd = false) {
    ExpressionScanner s;
    s.Start(text, true, bcd);
    Scanned r;
    // NextToken has to run before the two copies below, because it fills token and moves position
    // past what it read.
    r.code = s.NextToken();
    r.token = s.token;
    r.rest = s.position;
    return r;
}

// The smallest fitting type depends on the value: "100" is a char, "200" an unsigned char, "40000"
// an unsigned int and "100000" a long. A hexadecimal digit is enough to switch the radix without a
// prefix, so "1e5" is 0x1E5 = 485 and no floating constant. A value too large for 32 bits, such as
// 99999999999, is held at 0xFFFFFFFF.
TEST(ExpressionScanner, NumbersTakeRadixAndTypeFromTheirText) {
    MessageLog log;
    struct Case {
        const char* text;
        int type;
        uint32_t v;
        const char* rest;
    } cases[] = {
        {"0ff", kTypeUChar, 255, ""},
        {"12h", kTypeUChar, 18, ""},
        {"0x12", kTypeChar, 18, ""},
        {"0x7F", kTypeChar, 0x7F, ""},
        {"0xFF", kTypeUChar, 0xFF, ""},
        {"1ab", kTypeUInt, 0x1AB, ""},
        {"0x12345", kTypeLong, 0x12345, ""},
        {"1e5", kTypeUInt, 0x1E5, ""},
        {"09", kTypeChar, 0, ""},
        {"010", kTypeChar, 8, ""},
        {"0777", kTypeInt, 511, ""},
        {"100000", kTypeLong, 100000, ""},
        {"40000", kTypeUInt, 40000, ""},
        {"100", kTypeChar, 100, ""},
        {"200", kTypeUChar, 200, ""},
        {"32767", kTypeInt, 32767, ""},
        {"5u", kTypeUInt, 5, ""},
        {"100000u", kTypeUInt, 100000, ""},  // "u" alone keeps unsigned int
        {"5L", kTypeLong, 5, ""},
        {"5ul", kTypeULong, 5, ""},
        {"5LU", kTypeULong, 5, ""},
        {"0x80000000L", kTypeULong, 0x80000000u, ""},
        {"12hL", kTypeULong, 18, ""},
        {"3000000000", kTypeULong, 3000000000u, ""},
        {"99999999999", kTypeULong, 0xFFFFFFFFu, ""},
        {"7+1", kTypeChar, 7, "+1"},
        {"0x1fU]", kTypeUInt, 0x1F, "]"},
    };
    for (const Case& c : cases) {
        Scanned s = scanOne(c.text);
        // Stops the test on a wrong code, since the token's fields mean nothing for the checks
        // below unless a constant was read.
        ASSERT_EQ(s.code, kTokenConstant) << c.text;
        EXPECT_EQ(s.token.type, c.type) << c.text;
        EXPECT_EQ(s.token.v, c.v) << c.text;
        EXPECT_EQ(s.token.storage, kValueConstant) << c.text;
        EXPECT_EQ(s.rest, c.rest) << c.text;
    }
    // One check after the loop covers the whole table: none of these numbers may send a message.
    EXPECT_EQ(log.Take(), "");
}

// A point, or an exponent with a sign, makes a constant floating: "12e+5" is 1200000.0, while the
// unsigned "1e5" of the test above stays hexadecimal.
TEST(ExpressionScanner, FloatingConstants) {
    MessageLog log;
    struct Case {
        const char* text;
        int type;
        double x;
    } cases[] = {
        {"1.5", kTypeDouble, 1.5},    {"1.5f", kTypeFloat, 1.5},   {"1.5L", kTypeLongDouble, 1.5},
        {".5", kTypeDouble, 0.5},     {"1.0e5", kTypeDouble, 1e5}, {"12e+5", kTypeDouble, 12e5},
        {"3.e-2", kTypeDouble, 0.03}, {"5.", kTypeDouble, 5.0},
    };
    for (const Case& c : cases) {
        Scanned s = scanOne(c.text);
        ASSERT_EQ(s.code, kTokenConstant) << c.text;
        EXPECT_EQ(s.token.type, c.type) << c.text;
        EXPECT_EQ(s.rest, "") << c.text;
        // The type tells which field to compare. The expected number is narrowed to float for a
        // float row, because the table keeps it as a double.
        switch (c.type) {
        case kTypeFloat: EXPECT_EQ(s.token.f, static_cast<float>(c.x)) << c.text; break;
        case kTypeDouble: EXPECT_DOUBLE_EQ(s.token.d, c.x) << c.text; break;
        default: EXPECT_DOUBLE_EQ(s.token.ld, c.x) << c.text;
        }
    }
    // A float constant is held to float precision in every field.
    Scanned tenth = scanOne("0.1f");
    // Tells the two precisions apart: 0.1f widened is about 0.10000000149, so a token that kept
    // the double 0.1 in d would fail here.
    EXPECT_EQ(tenth.token.d, static_cast<double>(0.1f));
    // With BCD floats every floating constant is a BCD real and its suffix is taken.
    for (const char* text : {"1.5", "1.5f", "1.5L", "15e-1"}) {
        Scanned s = scanOne(text, true);
        ASSERT_EQ(s.code, kTokenConstant) << text;
        EXPECT_EQ(s.token.type, kTypeBcd) << text;
        // Comparing the text shows that the number is normalized: "15e-1" has to come out as "1.5"
        // like the others.
        EXPECT_STREQ(bcdToText(s.token.bytes), "1.5") << text;
        EXPECT_EQ(s.rest, "") << text;
    }
    EXPECT_EQ(log.Take(), "");
    // A BCD exponent out of range is refused while scanning, so the caller gets an error token and
    // no clipped number.
    EXPECT_EQ(scanOne("1.0e99", true).code, kTokenError);
    EXPECT_EQ(log.Take(), "Illegal digit or character in number.");
}

// Pins two kinds of refusal, with the digit message and without any. The exact text matters: "12x"
// tells its message, while "0x12g" and "5uu" fail silently.
TEST(ExpressionScanner, RefusedNumbers) {
    MessageLog log;
    const char* kDigit = "Illegal digit or character in number.";
    struct Case {
        const char* text;
        const char* message;  // empty: refused without one
    } cases[] = {{"12x", kDigit}, {"12e", ""},       {"1eac", ""}, {"0x12g", ""},
                 {"5uu", ""},     {"5lL", ""},       {"1.5e", ""}, {"1.5q", kDigit},
                 {"0xz", kDigit}, {"1a2e+5", kDigit}};
    for (const Case& c : cases) {
        Scanned s = scanOne(c.text);
        EXPECT_EQ(s.code, kTokenError) << c.text;
        // Take empties the log on each round, so a message belongs to the case just scanned and
        // cannot hide a silent refusal in the next one.
        EXPECT_EQ(log.Take(), c.message) << c.text;
    }
}

// A literal of several characters yields two results: token.text holds the string and v its last
// character, so 'AB' gives "AB" and 'B'. A single character leaves the text empty. Escapes keep 8
// bits, so \x1FF becomes 0xFF, and \19 is 1*8 + 9 = 17. A newline ends a literal and is consumed
// with it.
TEST(ExpressionScanner, CharacterAndStringLiterals) {
    MessageLog log;
    struct Case {
        const char* text;
        uint32_t v;
        const char* string;  // null: a character constant
        const char* rest;
    } cases[] = {
        {"'A'", 65, nullptr, ""},        {"'AB'", 'B', "AB", ""},
        {"'\\x41'", 65, nullptr, ""},    {"'\\101'", 65, nullptr, ""},
        {"'\\n'", 10, nullptr, ""},      {"'\\x1FF'", 0xFF, nullptr, ""},
        {"'\\19'", 0x11, nullptr, ""},  // 8 and 9 count with their face value in octal
        {"'\\q'", 'q', nullptr, ""},     {"\"ab\"+", 'b', "ab", "+"},
        {"'x\" y", 'x', nullptr, " y"},  // either quote closes
        {"\"a\\\"b\"", 'b', "a\"b", ""}, {"''", 0, nullptr, ""},
        {"'abc", 'c', "abc", ""},  // unterminated: ends at the end of the text
        {"'ab\ncd'", 'b', "ab", "cd'"},
    };
    for (const Case& c : cases) {
        Scanned s = scanOne(c.text);
        ASSERT_EQ(s.code, kTokenConstant) << c.text;
        EXPECT_EQ(s.token.type, kTypeChar) << c.text;
        EXPECT_EQ(s.token.v, c.v) << c.text;
        // A null string in the table stands for a character constant, whose token text must be
        // empty.
        EXPECT_EQ(s.token.text, c.string ? c.string : "") << c.text;
        EXPECT_EQ(s.rest, c.rest) << c.text;
    }
    // Asks for more tokens after an unterminated literal: the scanner must stay on the end of the
    // text and answer kTokenEnd again and again, not run past the terminator.
    ExpressionScanner s;
    s.Start("'abc", true, false);
    EXPECT_EQ(s.NextToken(), kTokenConstant);
    EXPECT_EQ(s.NextToken(), kTokenEnd);
    EXPECT_EQ(s.NextToken(), kTokenEnd);
    EXPECT_EQ(log.Take(), "");
}

TEST(ExpressionScanner, OperatorsIdentifiersAndErrors) {
    MessageLog log;
    ExpressionScanner s;
    // The \x1A character ends the text like a terminator, so the word after it must not show up
    // among the tokens.
    s.Start(" a->b :: c<=d||!e  sizeof Sizeof $x_1 # ? \x1A ignored", true, false);
    std::vector<int> codes;
    std::vector<std::string> names;
    for (int code; (code = s.NextToken()) != kTokenEnd;) {
        codes.push_back(code);
        // The name is copied at once, because the scanner keeps it in a member that the next
        // identifier replaces.
        if (code == kTokenIdentifier) names.push_back(s.identifier);
    }
    EXPECT_EQ(codes,
              (std::vector<int>{kTokenIdentifier, kTokenArrow, kTokenIdentifier, kTokenScope,
                                kTokenIdentifier, kTokenLess + 2, kTokenIdentifier, kTokenOrOr,
                                kTokenNot, kTokenIdentifier, kTokenSizeof, kTokenIdentifier,
                                kTokenIdentifier, kTokenHash, kTokenQuestion}));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "e", "Sizeof", "$x_1"}));
    // Stays one identifier behind: the last one read is "$x_1", so the one before it is "Sizeof".
    // That name is an identifier because the keyword is matched with its case.
    EXPECT_EQ(s.previousIdentifier, "Sizeof");

    // Every operator of the table comes back as its own code.
    for (int i = 0; i < kTokenCount - kTokenQuestion; ++i) {
        // Entry i of the operator table must have the code kTokenQuestion + i, so a new operator
        // needs the same place in the table and in the token codes.
        s.Start(expressionOperators[i], true, false);
        EXPECT_EQ(s.NextToken(), kTokenQuestion + i) << expressionOperators[i];
        // Shows that the operator was taken whole. Reading "<=" as "<" would leave a second token
        // here.
        EXPECT_EQ(s.NextToken(), kTokenEnd) << expressionOperators[i];
    }
    // "<>" is no pair: two operators.
    s.Start("<>", true, false);
    EXPECT_EQ(s.NextToken(), kTokenLess);
    EXPECT_EQ(s.NextToken(), kTokenGreater);
    EXPECT_EQ(log.Take(), "");

    s.Start("a = 1", true, false);
    EXPECT_EQ(s.NextToken(), kTokenIdentifier);
    EXPECT_EQ(s.NextToken(), kTokenError);
    EXPECT_EQ(log.Take(), "Illegal or unsupported operator in expression.");
    for (const char* text : {"\\", "\n", "`", "\x80"}) {
        s.Start(text, true, false);
        EXPECT_EQ(s.NextToken(), kTokenInvalidCharacter);
    }
    // The four messages gather over the loop and come back joined in order. The byte 0x80 must
    // print as 80, without the sign extension a signed char would bring.
    EXPECT_EQ(log.Take(),
              "Illegal character (5C) in expression. | Illegal character (0A) in expression. | "
              "Illegal character (60) in expression. | Illegal character (80) in expression.");
    s.Start("=", false, false);  // messages off
    EXPECT_EQ(s.NextToken(), kTokenError);
    EXPECT_EQ(log.Take(), "");
}

}  // namespace
}  // namespace ravel_test
