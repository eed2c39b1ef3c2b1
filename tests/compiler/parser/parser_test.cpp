#include "tests/support/test_files.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "parser_fixture.h"

namespace pelcor::test {
namespace {

using test_support::readFile;

using ParserTest = ParserFixture;

TEST_F(ParserTest, ValidCorpusParsesWithoutDiagnostics) {
    std::filesystem::path folder = ORVANE_FIXTURES_DIR "/compiler/parser/valid";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".c") continue;
        ++files;
        // Every file gets a parser of its own, as the driver resets it per file.
        StandaloneParser file;
        RecordingActions fileActions(file.parser, cGrammarTables);
        file.start(&fileActions);
        file.parse(readFile(entry.path()));
        EXPECT_TRUE(file.sink.messages.empty()) << entry.path().filename() << "\n"
                                                << file.sink.text();
        EXPECT_TRUE(file.parser.accepted()) << entry.path().filename();
    }
    EXPECT_GE(files, 3);
}

TEST_F(ParserTest, ElseBelongsToTheNearestIf) {
    parse("void f(void) { if (a) if (b) c = 1; else c = 2; }");
    EXPECT_TRUE(parser.accepted()) << sink.text();
    EXPECT_TRUE(sink.messages.empty());
    // Both ifs end at the single else's statement: the inner one with its else branch first.
    ASSERT_EQ(actions.count("endIf"), 2);
    ASSERT_EQ(actions.count("elseKeyword"), 1);
    auto elseAt = std::find(actions.run.begin(), actions.run.end(), "elseKeyword");
    auto firstEnd = std::find(actions.run.begin(), actions.run.end(), "endIf");
    auto lastIf = std::find(actions.run.rbegin(), actions.run.rend(), "ifCondition");
    EXPECT_LT(elseAt, firstEnd);
    EXPECT_LT(lastIf.base() - 1, elseAt);
}

TEST_F(ParserTest, LookaheadChoosesBetweenReductions) {
    struct Case {
        const char* text;
        const char* action;
        int count;
    } cases[] = {
        {"void f(void) { here: ; }", "defineLabel", 1},
        {"void f(void) { here; }", "defineLabel", 0},
        {"int f(void) { return 0; }", "beginFunctionBody", 1},
        {"int x = 1;", "finishInitialisedDeclarator", 1},
        {"struct s { int a; };", "declareTag", 1},
        {"struct s *p;", "declareTag", 1},
        {"void f(void) { for (;;) ; }", "forCondition", 1},
        {"void f(void) { for (; x;) ; }", "forCondition", 1},
        {"int n = sizeof(int) + sizeof n;", "saveOp", 3},
        {"int n = (int) 2;", "typeLeaf", 1},
    };
    for (const Case& c : cases) {
        parse(c.text);
        EXPECT_TRUE(sink.messages.empty()) << c.text << "\n" << sink.text();
        EXPECT_EQ(actions.count(c.action), c.count) << c.text;
    }
}

TEST_F(ParserTest, ForHeaderArgumentsTellWhichPartsAreThere) {
    std::vector<std::int32_t> seen;
    actions.hooks["forCondition"] = [&](std::int32_t arg) {
        seen.push_back(arg);
        return 0;
    };
    parse("void f(void) { for (;;) ; for (; x;) ; for (; ; x++) ; for (; x; x++) ; }");
    EXPECT_TRUE(sink.messages.empty()) << sink.text();
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3, 4}));
}

// Names that only the grammar uses are ordinary names in a program; the words of the
// language (with the system's own, like far and CoState) stay keywords.
TEST_F(ParserTest, OnlyRealKeywordsAreKeywords) {
    for (const char* name : {"identifier", "EOF", "<type>", "<number>", "<error>"})
        EXPECT_EQ(symbols.lookupSymbol(name, symkind::terminal), nullptr) << name;
    struct Keyword {
        const char* name;
        int terminal;
    } keywords[] = {{"int", 10}, {"far", 28}, {"restrict", 32}, {"CoState", 56},
                    {"{", 44},   {"->", 125}, {"_JKHL", 152}};
    for (const Keyword& k : keywords) {
        Symbol* s = symbols.lookupSymbol(k.name, symkind::terminal);
        ASSERT_NE(s, nullptr) << k.name;
        EXPECT_EQ(s->kind, symkind::terminal);
        EXPECT_EQ(s->level, 0);
        EXPECT_EQ(s->terminal, k.terminal) << k.name;
    }
    EXPECT_EQ(symbols.scopeLevel(), 1);

    parse("int identifier, EOF;\nvoid f(void) { identifier = EOF; }\n");
    EXPECT_TRUE(parser.accepted());
    EXPECT_TRUE(sink.messages.empty()) << sink.text();
}

TEST_F(ParserTest, TypedefGateReadsTheNameByWhatCameBefore) {
    beforeParse = [&] {
        Symbol* t = symbols.insertSymbol("T", symkind::ordinary);
        ASSERT_NE(t, nullptr);
        t->storage = storage::typedefName;
    };

    // At the start of a declaration the typedef name is a type ...
    parse("T x;\n");
    EXPECT_TRUE(sink.messages.empty()) << sink.text();
    EXPECT_EQ(actions.count("useTypedefName"), 1);

    // ... after a base type keyword it is the declared identifier, so it can take a value.
    parse("int T = 5;\n");
    EXPECT_TRUE(sink.messages.empty()) << sink.text();
    EXPECT_EQ(actions.count("useTypedefName"), 0);
    EXPECT_EQ(actions.count("takeIdentifier"), 1);

    // The gate closes with each declaration.
    parse("int a; T b;\n");
    EXPECT_TRUE(sink.messages.empty()) << sink.text();
    EXPECT_EQ(actions.count("useTypedefName"), 1);
}

TEST_F(ParserTest, ActionsRunBeforeTheNextShiftAndReportThere) {
    std::string textAtAction;
    actions.hooks["finishDeclaration"] = [&](std::int32_t) {
        textAtAction = parser.currentTokenText();
        return 334;
    };
    parse("int;\n");
    EXPECT_EQ(textAtAction, ";");
    ASSERT_EQ(sink.messages.size(), 1u) << sink.text();
    EXPECT_EQ(sink.messages[0].number, 334);
    EXPECT_EQ(sink.messages[0].arg1, ";");
}

TEST_F(ParserTest, PendingNameGoesToTheDeclarationRecord) {
    std::vector<std::string> names;
    actions.hooks["declareIdentifier"] = [&](std::int32_t) {
        names.push_back(values.topValue().hasName ? values.topValue().name : "?");
        return 0;
    };
    parse("int alpha, beta;\n");
    // takeIdentifier of the fixture drops the names, so the hook sees the records' names
    // only when the token hook handed an unused pending name over.
    EXPECT_TRUE(sink.messages.empty()) << sink.text();
    EXPECT_EQ(actions.count("declareIdentifier"), 2);
    EXPECT_EQ(actions.count("takeIdentifier"), 2);
}

TEST_F(ParserTest, DeepNestingOverflowsTheStateStackCleanly) {
    std::string text = "int x = " + std::string(400, '(') + "1" + std::string(400, ')') + ";\n";
    parse(text);
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(sink.messages.back().number, msg::stackFlow);
    EXPECT_EQ(sink.messages.back().arg1, "over");
    EXPECT_FALSE(parser.accepted());
}

TEST_F(ParserTest, MalformedAndStrayTokensAreReported) {
    parse("int a = 'xy;\nint b @;\n");
    auto numbers = sink.numbers();
    ASSERT_GE(numbers.size(), 2u) << sink.text();
    EXPECT_EQ(numbers[0], msg::syntaxError);
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), msg::misplacedIgnored), numbers.end());
}

TEST_F(ParserTest, ConstantLineParsesInsideAFileAndLeavesItsState) {
    std::vector<bool> failed;
    std::vector<std::size_t> depthSeen;
    auto runLine = [&](const std::string& line) {
        TextSource text(line);
        text.readLine();
        std::int32_t value = -1;
        int top = values.topIndex();
        failed.push_back(parser.parseConstantLine(text, value));
        EXPECT_EQ(value, 0);  // no expression actions here: the record holds no constant
        EXPECT_EQ(values.topIndex(), top);
    };
    parse("int f(void)\n{\n  int a = 1 +\n#if defined && 2 > 1\n  2;\n#if 1 +\n  return a;\n}\n",
          [&](const std::string& line) {
              if (line.rfind("#if ", 0) != 0) return false;
              runLine(line.substr(4));
              return true;
          });
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_FALSE(failed[0]);
    EXPECT_TRUE(failed[1]);
    // The broken constant line is reported once; the function around it parses on.
    EXPECT_TRUE(parser.accepted()) << sink.text();
    ASSERT_EQ(sink.messages.size(), 1u) << sink.text();
}

}  // namespace
}  // namespace pelcor::test

namespace pelcor::test {
namespace {

// A table whose goto lists lack the entry a reduction needs must not send the search past the
// state's own entries.
TEST(ParserTables, MissingGotoEntryIsAnInternalError) {
    std::vector<std::uint16_t> noGotos(cGrammarTables.stateCount + 1, 0);
    ParserTables broken = cGrammarTables;
    broken.gotoIndex = noGotos.data();
    StandaloneParser run(broken);
    run.start(nullptr);
    run.parse("int x;\n");
    ASSERT_EQ(run.sink.numbers(), std::vector<int>{msg::internalError});
    EXPECT_EQ(run.sink.messages[0].arg1, "goto");
    EXPECT_FALSE(run.parser.accepted());
}

}  // namespace
}  // namespace pelcor::test
