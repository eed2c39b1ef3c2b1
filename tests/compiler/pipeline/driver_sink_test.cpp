/*
 * Runs the parser with the driver's diagnostic sink and checks what reaches the host's message
 * callback. The callback is installed in the global run state, and the messages it gets are
 * collected in a global vector. The parser publishes its own state through parserView, which is
 * global too, so the fixture sets all of this up before each test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include "../parser/parser_fixture.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/run_state.h"
#include "compiler/pipeline/stages.h"
#include "compiler/pipeline/driver_sink.h"

namespace {

struct HostMessage {
    int severity;
    int number;
    std::string text;
};
// Global because the callback is a free function with no object to store into; the fixture empties
// it before each test.
std::vector<HostMessage> received;

int collect(int severity, int number, const char*, int, const char* text, int) {
    // The text is copied into a string here, so the record does not depend on the caller's buffer.
    received.push_back({severity, number, text});
    return 0;
}

class DriverSinkTest : public ::testing::Test {
protected:
    DriverSinkTest() {
        received.clear();
        pelcor::runState().hostMode = true;
        pelcor::runState().message = collect;
        pelcor::parserView() = pelcor::ParserView{};
        pelcor::startFileDiagnostics();
    }
    // The run state outlives the test, so the callback and host mode are taken out again for
    // whatever runs next in the process.
    ~DriverSinkTest() override {
        pelcor::runState().hostMode = false;
        pelcor::runState().message = nullptr;
        pelcor::parserView() = pelcor::ParserView{};
    }
};

TEST_F(DriverSinkTest, RepairsReachTheFormatterWithTheParserState) {
    // The sink comes first because the symbol table, the value stack and the parser are all built
    // on it.
    pelcor::DriverDiagnosticSink sink;
    pelcor::SymbolTable symbols(sink);
    pelcor::ValueStack values(sink);
    pelcor::Parser parser(pelcor::cGrammarTables, symbols, values, sink);
    pelcor::test::RecordingActions actions(parser, pelcor::cGrammarTables);
    std::vector<int> recoveryLines;
    actions.hooks["closeBlock"] = [&](std::int32_t) {
        EXPECT_TRUE(pelcor::parserView().actionsEnabled);
        recoveryLines.push_back(pelcor::parserView().recoveryLine);
        return 0;
    };
    parser.setActions(&actions);
    symbols.initSymbolTable('M');
    values.resetValueStack();
    parser.resetParser();
    pelcor::test::TextSource text("void f(void) { x = 1 }\nvoid g(void) { }\n");
    parser.parseFile(text);

    EXPECT_TRUE(parser.accepted());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].number, 312);
    EXPECT_EQ(received[0].severity, 2);
    EXPECT_EQ(received[0].text, "';' is expected and assumed.");
    EXPECT_EQ(sink.errorCount(), 1);
    EXPECT_FALSE(sink.fatalSeen());
    EXPECT_EQ(recoveryLines, (std::vector<int>{1, 0}));
}

TEST_F(DriverSinkTest, AMessageWithThreeArgumentsKeepsThemAll) {
    pelcor::DriverDiagnosticSink sink;
    static_cast<pelcor::DiagnosticSink&>(sink).reportThree(786, "x", "BSS", "CONST");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].text, "Redeclaration of 'x' changes from segment 'BSS' to 'CONST'.");
}

TEST_F(DriverSinkTest, FatalEndsTheFileThroughTheDriversHandler) {
    pelcor::DriverDiagnosticSink sink;
    pelcor::SymbolTable symbols(sink);
    pelcor::ValueStack values(sink);
    pelcor::Parser parser(pelcor::cGrammarTables, symbols, values, sink);
    symbols.initSymbolTable('M');
    values.resetValueStack();
    parser.resetParser();
    // 400 open parentheses nest deeper than the parser stack allows, so parsing stops before the
    // closing error could matter.
    pelcor::test::TextSource text("int x = " + std::string(400, '(') + "1;\n");
    // The fatal message is delivered to the host first and the exception then leaves parseFile,
    // which is why one message can still be checked below.
    EXPECT_THROW(parser.parseFile(text), pelcor::FatalDiagnostic);
    EXPECT_TRUE(sink.fatalSeen());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].number, 2001);
    EXPECT_EQ(received[0].text, "Parser stack overflow.");
}

}  // namespace
