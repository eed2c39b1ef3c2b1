#include <gtest/gtest.h>

#include "parser_fixture.h"

namespace pelcor::test {
namespace {

using RecoveryTest = ParserFixture;

TEST_F(RecoveryTest, RepairsOneTerminalAndParsesOn) {
    struct Case {
        const char* text;
        std::vector<int> numbers;
        std::vector<std::string> args;
        bool accepted;
    } cases[] = {
        // Two identifiers in a row: one repair, then the next statement parses.
        {"void f(void) { a b; c = 1; }\n", {310}, {"b"}, true},
        // A missing closing brace at the end of the file is assumed.
        {"void f(void) {\n  int a;\n  a = 1;\n", {312}, {"}"}, true},
        {"void f(void) { x = 1 }\n", {312}, {";"}, true},
        {"void f(void) { x = (1 + 2; }\n", {312}, {")"}, true},
        // A base type keyword is named by what it stands for.
        {"void f(void) { x = (1 + 2 int; }\n", {313}, {"int|)"}, true},
        // More than five repairs on one line: the sixth is not made and the parse ends.
        {"int a b c d e f g h i;\nint z;\n",
         {312, 312, 312, 312, 312},
         {",", ",", ",", ",", ","},
         false},
        // At the end of the file a construct that cannot be closed is reported as such.
        {"void f(void) {\n  if (a",
         {312, 312, 312, 312, 312, 1005},
         {",", "identifier", ",", "identifier", ",", "test.c"},
         false},
    };
    for (const Case& c : cases) {
        parse(c.text);
        EXPECT_EQ(sink.numbers(), c.numbers) << c.text << sink.text();
        std::vector<std::string> args;
        for (const Reported& r : sink.messages)
            args.push_back(r.arg2.empty() ? r.arg1 : r.arg1 + "|" + r.arg2);
        EXPECT_EQ(args, c.args) << c.text << sink.text();
        EXPECT_EQ(parser.accepted(), c.accepted) << c.text;
    }
}

TEST_F(RecoveryTest, UndoneReductionsLeaveNoTraceAndTrialsRunNoActions) {
    parse("void f(void) { x = 1 }\n");
    ASSERT_EQ(sink.numbers(), std::vector<int>{312});
    // The expression was reduced before the error showed; its actions run once, after the
    // repair, and none ran during the trial parses.
    EXPECT_EQ(actions.count("genTree"), 1);
    EXPECT_EQ(actions.count("endExpression"), 1);
    EXPECT_EQ(actions.count("identifierLeaf"), 1);
    EXPECT_EQ(actions.count("closeBlock"), 1);
}

TEST_F(RecoveryTest, RecoveryLineHoldsUntilTheNextLine) {
    std::vector<std::uint32_t> seenAtBody;
    actions.hooks["closeBlock"] = [&](std::int32_t) {
        seenAtBody.push_back(parser.recoveryLine());
        return 0;
    };
    parse("void f(void) { a b; }\nvoid g(void) {\n a b;\n c = 1;\n}\n");
    ASSERT_EQ(sink.messages.size(), 2u) << sink.text();
    for (int number : sink.numbers()) EXPECT_TRUE(number >= 310 && number <= 313) << number;
    // The first body closes on the line of its repair, the second lines after it.
    EXPECT_EQ(seenAtBody, (std::vector<std::uint32_t>{1, 0}));
}

TEST_F(RecoveryTest, RepairedIdentifierGetsAName) {
    std::vector<std::string> names;
    actions.hooks["identifierLeaf"] = [&](std::int32_t) {
        names.push_back(parser.hasPendingName() ? parser.pendingName() : "");
        return 0;
    };
    parse("void f(void) { x = 1 + ; }\n");
    ASSERT_EQ(sink.numbers(), std::vector<int>{312}) << sink.text();
    EXPECT_EQ(sink.messages[0].arg1, "identifier");
    EXPECT_EQ(names, (std::vector<std::string>{"x", "identifier"}));
}

}  // namespace
}  // namespace pelcor::test

namespace pelcor::test {
namespace {

// Token soup from a fixed seed: every input ends, with the parser's own messages only.
TEST_F(RecoveryTest, ArbitraryTokenSequencesEndCleanly) {
    const char* words[] = {"int",   "x",    "y",      "(",      ")",       "{",   "}",  "[",
                           "]",     ";",    ",",      "=",      "+",       "*",   "if", "else",
                           "while", "1",    "\"s\"",  "struct", "typedef", ":",   "?",  "->",
                           "...",   "case", "return", "_asm",   "_HL",     "far", "\n"};
    unsigned seed = 12345;
    auto random = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 150; ++round) {
        std::string text;
        int length = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i) {
            text += words[random() % (sizeof words / sizeof *words)];
            text += ' ';
        }
        parse(text + "\n");
        for (int number : sink.numbers())
            ASSERT_TRUE((number >= 310 && number <= 313) || number == msg::unexpectedEof)
                << number << " for: " << text;
    }
}

}  // namespace
}  // namespace pelcor::test
