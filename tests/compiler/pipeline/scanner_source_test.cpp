/*
 * Feeds the parser from the real scanner through ScannerTokenSource instead of from a test token
 * source. Lines supplies the program text, the scanner cuts it into tokens, and the token source
 * lets the parser read ahead and return to earlier tokens during a repair. Scanner and parser
 * messages land in one recording sink, so their relative order can be checked.
 */
#include <gtest/gtest.h>

#include "compiler/pipeline/scanner_source.h"
#include "tests/compiler/parser/parser_fixture.h"

namespace pelcor::test {
namespace {

class Lines : public LineSource {
public:
    explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    bool nextProgramLine(std::string& text, std::uint32_t& line) override {
        if (next_ >= lines_.size()) return false;
        text = lines_[next_++];
        // next_ has already moved on, so the first line gets number 1.
        line = static_cast<std::uint32_t>(next_);
        return true;
    }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// The scanner's and the parser's messages in the order they come out.
class Messages : public Diagnostics {
public:
    explicit Messages(RecordingSink& parserSide) : parserSide_(parserSide) {}
    void report(int number, std::uint32_t line, const std::vector<MessageArg>&) override {
        parserSide_.messages.push_back({number, "line " + std::to_string(line), ""});
    }

private:
    RecordingSink& parserSide_;
};

class ScannerSourceTest : public ParserFixture {
protected:
    void parseLines(std::vector<std::string> text) {
        // One fixture may parse several texts, so the parser, messages and recorded actions start
        // afresh each time.
        reset();
        sink.clear();
        actions.run.clear();
        lines = std::make_unique<Lines>(std::move(text));
        tokens = std::make_unique<ScannerTokenSource>(scannerMessages, "test.c");
        // The scanner needs the token source's diagnostics when it is built, and the token source
        // needs the scanner to read from. The circle is broken by creating the token source first
        // and attaching the scanner afterwards.
        scanner = std::make_unique<Scanner>(tokens->readerDiagnostics(), lines.get());
        tokens->attach(*scanner);
        parser.parseFile(*tokens);
    }

    Messages scannerMessages{sink};
    std::unique_ptr<Lines> lines;
    std::unique_ptr<ScannerTokenSource> tokens;
    // Declared last so that it is destroyed first, before the lines and the token source it was
    // built on.
    std::unique_ptr<Scanner> scanner;
};

TEST_F(ScannerSourceTest, ParsesFromTheTokenScanner) {
    std::vector<std::string> literals;
    actions.hooks["literalLeaf"] = [&](std::int32_t) {
        // The literal is seen as it was spelled: 0x20 is not turned into 32, and 'c' keeps its
        // quotes even though it begins a new line.
        literals.push_back(tokens->previousText());
        return 0;
    };
    parseLines({"int a = 1;", "void f(void)", "{", "  a = a + 0x20 +", "    'c';", "}"});
    EXPECT_TRUE(sink.messages.empty()) << sink.text();
    EXPECT_TRUE(parser.accepted());
    EXPECT_EQ(literals, (std::vector<std::string>{"1", "0x20", "'c'"}));
}

// The trial parses of the repair on line 1 read line 2, where the scanner warns; the warning
// comes out once, after the repair, as if the lines had been read only once.
TEST_F(ScannerSourceTest, MessagesOfTokensReadAheadComeOutOnceInOrder) {
    parseLines({"void f(void) { x = 1 }", "long big = 70000;", "int c = 2;"});
    EXPECT_TRUE(parser.accepted());
    ASSERT_EQ(sink.messages.size(), 2u) << sink.text();
    EXPECT_EQ(sink.messages[0].number, msg::expectedAssumed);
    EXPECT_EQ(sink.messages[1].number, 753);
    EXPECT_EQ(sink.messages[1].arg1, "line 2");
}

TEST_F(ScannerSourceTest, RecoveryReadsTheSameTokensAgain) {
    parseLines({"void f(void) {", "  a b;", "  c = 1;", "}"});
    EXPECT_TRUE(parser.accepted());
    ASSERT_EQ(sink.messages.size(), 1u) << sink.text();
    EXPECT_EQ(actions.count("closeBlock"), 1);
    EXPECT_EQ(actions.count("endExpression"), 2);
}

}  // namespace
}  // namespace pelcor::test
