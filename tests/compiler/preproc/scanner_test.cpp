/*
 * Feeds lists of source lines to the scanner and checks the kind that nextToken() returns, then
 * the details of that token through token() or tokenText(). Each nextToken() call moves on and
 * changes the current token, so the details have to be read before the next call. A line end is a
 * token of its own, but string literals and comments can run past it into the next line. Messages
 * are collected beside the tokens, because many malformed inputs still give a usable token.
 */
#include "pp_harness.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pctest;

namespace {

struct Scan {
    // Members are initialised in the order they are declared. The scanner takes the addresses of
    // diagnostics and lines, so it has to stay below both.
    RecordingDiagnostics diagnostics;
    Lines lines;
    pelcor::Scanner scanner{diagnostics, &lines};
    explicit Scan(std::vector<std::string> l) : lines(std::move(l)) {}
};

}  // namespace

TEST(Scanner, ConstantTypesAndSizes) {
    // In these rows an upper-case type is signed and a lower-case one unsigned. The smallest
    // fitting type is chosen: 100 is C, 200 is c, 1000 is I, 40000 is i. A suffix can change this:
    // 5u takes 2 bytes although 0x5u takes 1. Warning 753 appears where a value needs 4 bytes and
    // has no L.
    struct Case {
        const char* text;
        char type;
        int size;
        std::uint32_t value;
        bool warns753;
    } cases[] = {
        {"100", 'C', 1, 100, false},
        {"200", 'c', 1, 200, false},
        {"1000", 'I', 2, 1000, false},
        {"40000", 'i', 2, 40000, false},
        {"70000", 'L', 4, 70000, true},
        {"70000L", 'L', 4, 70000, false},
        {"0xFFFFFFFF", 'l', 4, 0xFFFFFFFF, true},
        {"5u", 'i', 2, 5, false},
        {"0x5u", 'c', 1, 5, false},
        {"12lu", 'l', 4, 12, false},
        {"12ul", 'l', 4, 12, false},
        {"017", 'C', 1, 15, false},
        {"0x7FFF", 'I', 2, 0x7FFF, false},
        {"0x8000", 'i', 2, 0x8000, false},
        {"2147483648", 'l', 4, 0x80000000u, true},
        {"'a'", 'C', 1, 'a', false},
        {"'\\n'", 'C', 1, 10, false},
        {"'\\377'", 'C', 1, 255, false},
        // Only u/U on a decimal value above 16 bits keeps its value.
        {"70000u", 'l', 4, 70000, true},
    };
    for (const Case& c : cases) {
        Scan s({c.text});
        ASSERT_EQ(s.scanner.nextToken(), pelcor::tkConstant) << c.text;
        EXPECT_EQ(s.scanner.token().type, c.type) << c.text;
        EXPECT_EQ(s.scanner.token().size, c.size) << c.text;
        EXPECT_EQ(s.scanner.token().value, c.value) << c.text;
        EXPECT_EQ(s.diagnostics.find(753) != nullptr, c.warns753) << c.text;
        // The line must end here, which shows that suffix and quotes were read as part of the
        // constant.
        EXPECT_EQ(s.scanner.nextToken(), pelcor::tkLineEnd) << c.text;
    }
}

TEST(Scanner, MalformedConstants) {
    // A bad ending spoils the whole constant: 123abc is not read as 123 followed by a name. 0x
    // lacks digits, and 1e and 1.5e+ lack the digits of the exponent.
    for (const char* text : {"1e", "0x1g", "12LL", "12uu", "0x", "1.5e+", "'ab'", "''", "123abc"}) {
        Scan s({text});
        EXPECT_EQ(s.scanner.nextToken(), pelcor::tkBadConstant) << text;
    }
}

TEST(Scanner, FloatsConvertStraightToFloat) {
    Scan s({"1.5 1e3 .25f 3.4028235e38 1e39 1e-60"});
    const float expect[] = {1.5f, 1000.0f, 0.25f, 3.4028235e38f};
    for (float e : expect) {
        ASSERT_EQ(s.scanner.nextToken(), pelcor::tkConstant);
        EXPECT_EQ(s.scanner.token().type, 'F');
        EXPECT_EQ(s.scanner.token().size, 4);
        EXPECT_EQ(s.scanner.token().floatValue, e);
    }
    ASSERT_EQ(s.scanner.nextToken(), pelcor::tkConstant);  // 1e39: out of range
    EXPECT_EQ(s.scanner.token().floatValue, 0.0f);
    EXPECT_EQ(s.diagnostics.numbers(), std::vector<int>{315});
    ASSERT_EQ(s.scanner.nextToken(), pelcor::tkConstant);  // 1e-60: too small is 0 without error
    EXPECT_EQ(s.scanner.token().floatValue, 0.0f);
    EXPECT_EQ(s.diagnostics.numbers(), std::vector<int>{315});

    // Halfway between two floats, but not in long double: rounding through long double first
    // would land on the even neighbour.
    Scan t({"1.0000000596046447753906250000000001"});
    ASSERT_EQ(t.scanner.nextToken(), pelcor::tkConstant);
    // The text lies a little above 1 + 2^-24, the midpoint between 1 and the next float, 1 +
    // 2^-23, so the upper neighbour is correct. Rounding in two steps would lose the last digits
    // and give 1.
    EXPECT_EQ(t.scanner.token().floatValue, 1.00000011920928955078125f);
}

TEST(Scanner, LostDigitsAreDiagnosed) {
    // The low 32 bits are kept: 4294967296 is 2^32 and gives 0, and so does octal 040000000000,
    // which is 4 * 8^10. The digits 8 and 9 in an octal constant count with their own value, so
    // 0189 is 64 + 64 + 9 = 137.
    struct Case {
        const char* text;
        std::uint32_t value;
        int warning;
    } cases[] = {
        {"4294967296", 0, pelcor::msgConstantTruncated},
        {"99999999999", static_cast<std::uint32_t>(99999999999ull & 0xFFFFFFFF),
         pelcor::msgConstantTruncated},
        {"040000000000", 0, pelcor::msgConstantTruncated},
        {"0x100000000", 0, pelcor::msgConstantTruncated},
        {"09", 9, pelcor::msgOctalDigit},
        {"0189", 1 * 64 + 8 * 8 + 9, pelcor::msgOctalDigit},
        {"4294967295", 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        Scan s({c.text});
        ASSERT_EQ(s.scanner.nextToken(), pelcor::tkConstant) << c.text;
        EXPECT_EQ(s.scanner.token().value, c.value) << c.text;
        EXPECT_EQ(s.diagnostics.find(c.warning) != nullptr, c.warning != 0) << c.text;
        // The other of the two warnings must be absent too, so a row cannot pass with both of them
        // reported.
        EXPECT_EQ(
            s.diagnostics.find(c.warning == pelcor::msgOctalDigit ? pelcor::msgConstantTruncated
                                                                  : pelcor::msgOctalDigit),
            nullptr)
            << c.text;
    }
}

TEST(Scanner, Escapes) {
    // Values above 8 bits keep the low byte: \x141 gives 0x41, which is A, and \477 is 0x13F and
    // gives 0x3F, the question mark. \18 takes the 8 as a digit: 1 * 8 + 8 = 16.
    struct Case {
        const char* text;
        const char* bytes;
        std::size_t length;
        std::vector<int> messages;
    } cases[] = {
        {"\"\\a\\b\\f\\n\\r\\t\\v\"", "\a\b\f\n\r\t\v", 7, {}},
        {"\"\\\\\\'\\\"\"", "\\'\"", 3, {}},
        {"\"\\101\\0\"", "A\0", 2, {}},
        {"\"\\x41\\x141\"", "AA", 2, {755}},
        {"\"\\x0041\"", "A", 1, {756}},
        {"\"\\477\"", "?", 1, {755}},
        {"\"\\18\"", "\x10", 1, {pelcor::msgOctalDigit}},
        {"\"\\q\"", "q", 1, {}},
    };
    for (const Case& c : cases) {
        Scan s({c.text});
        ASSERT_EQ(s.scanner.nextToken(), pelcor::tkString) << c.text;
        const std::string& lit = s.scanner.token().literal;
        // The literal holds its closing zero byte, hence the + 1. The bytes are compared with
        // memcmp because a literal may also contain a zero, as "A\0" does.
        ASSERT_EQ(lit.size(), c.length + 1) << c.text;
        EXPECT_EQ(std::memcmp(lit.data(), c.bytes, c.length), 0) << c.text;
        EXPECT_EQ(s.diagnostics.numbers(), c.messages) << c.text;
    }
}

TEST(Scanner, StringLiteralsJoinAcrossLines) {
    Scan s({"x = \"ab\"  ", "   \"cd\" n;", "f\"far\" \"x\"n"});
    EXPECT_EQ(s.scanner.nextToken(), pelcor::tkIdentifier);
    EXPECT_EQ(s.scanner.nextToken(), pelcor::tkOperator);
    ASSERT_EQ(s.scanner.nextToken(), pelcor::tkString);
    // The size 5 is four letters and a single closing zero: joining drops the zero of the first
    // part. The line end between the two parts is not reported either, so the next tkLineEnd comes
    // only after the semicolon.
    EXPECT_EQ(s.scanner.token().literal, std::string("abcd", 5));
    EXPECT_FALSE(s.scanner.token().far);
    EXPECT_EQ(s.scanner.nextToken(), pelcor::tkIdentifier);  // n after a blank is a name
    EXPECT_EQ(s.scanner.nextToken(), pelcor::tkPunctuation);
    EXPECT_EQ(s.scanner.nextToken(), pelcor::tkLineEnd);
    // A far literal with the near suffix is malformed.
    EXPECT_EQ(s.scanner.nextToken(), pelcor::tkBadString);

    // An unclosed string ends with its line and does not join the literal on the next one. In the
    // second line the n touches the quote, so it is a suffix, and the literals still join after
    // it.
    Scan n({"\"open", "\"x\"n \"y\""});
    EXPECT_EQ(n.scanner.nextToken(), pelcor::tkBadString);
    EXPECT_EQ(n.scanner.nextToken(), pelcor::tkLineEnd);
    ASSERT_EQ(n.scanner.nextToken(), pelcor::tkString);
    EXPECT_EQ(n.scanner.token().literal, std::string("xy", 3));
    EXPECT_FALSE(n.scanner.token().far);

    Scan far({"\"p\""});
    far.scanner.setFarPointers(true);
    ASSERT_EQ(far.scanner.nextToken(), pelcor::tkString);
    EXPECT_TRUE(far.scanner.token().far);
}

TEST(Scanner, OperatorsPunctuationAndIllegalCharacters) {
    Scan s({"a<<=b->c...d>>e&&f|=g;h@`i\\"});
    std::vector<std::string> texts;
    for (int k; (k = s.scanner.nextToken()) != pelcor::tkLineEnd;)
        texts.push_back(s.scanner.tokenText());
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "<<=", "b", "->", "c", "...", "d", ">>", "e",
                                               "&&", "f", "|=", "g", ";", "h", "i"}));
    ASSERT_EQ(s.diagnostics.messages.size(), 3u);
    EXPECT_EQ(s.diagnostics.messages[0].number, 314);
    EXPECT_EQ(s.diagnostics.messages[0].arg(0), std::to_string('@'));
    EXPECT_EQ(s.diagnostics.messages[0].arg(1), std::to_string('@'));
    // The end of the file can be asked for repeatedly and gives the same answer.
    EXPECT_EQ(s.scanner.nextToken(), pelcor::tkEndOfFile);
    EXPECT_EQ(s.scanner.nextToken(), pelcor::tkEndOfFile);
}

TEST(Scanner, IdentifiersAreCutAt254) {
    // 254 characters pass without a message. Of the 300, the 46 beyond the limit are read and
    // thrown away, so they do not turn up as another name before "next".
    const std::string ok(254, 'k');
    const std::string longer(300, 'z');
    Scan s({ok + " " + longer + " next"});
    ASSERT_EQ(s.scanner.nextToken(), pelcor::tkIdentifier);
    EXPECT_EQ(s.scanner.tokenText(), ok);
    EXPECT_TRUE(s.diagnostics.messages.empty());
    ASSERT_EQ(s.scanner.nextToken(), pelcor::tkIdentifier);
    EXPECT_EQ(s.scanner.tokenText(), std::string(254, 'z'));
    EXPECT_EQ(s.diagnostics.numbers(), std::vector<int>{767});
    ASSERT_EQ(s.scanner.nextToken(), pelcor::tkIdentifier);
    EXPECT_EQ(s.scanner.tokenText(), "next");
}

TEST(Scanner, CommentLeftByAMacroRunsOverLines) {
    // No tkLineEnd is returned for the line end inside the comment: d follows a directly.
    Scan s({"a /* b", "c */ d"});
    EXPECT_EQ(s.scanner.nextToken(), pelcor::tkIdentifier);
    ASSERT_EQ(s.scanner.nextToken(), pelcor::tkIdentifier);
    EXPECT_EQ(s.scanner.tokenText(), "d");
    Scan e({"/* never closed"});
    EXPECT_EQ(e.scanner.nextToken(), pelcor::tkEndInComment);
}

TEST(Scanner, StateCanBeRestored) {
    Scan s({"a b", "c"});
    s.scanner.nextToken();
    // Saved after a, while b is still unread on the first line. The loop then reads on through the
    // second line, so restoring has to bring back the text of the first line as well as the
    // position in it.
    const auto state = s.scanner.saveState();
    std::vector<std::string> first, second;
    for (int k; (k = s.scanner.nextToken()) != pelcor::tkEndOfFile;)
        first.push_back(s.scanner.tokenText());
    s.scanner.restoreState(state);
    s.scanner.nextToken();
    EXPECT_EQ(s.scanner.tokenText(), "b");
    EXPECT_EQ(first.front(), "b");
}
