// Preprocessed tokens read by the real parser: macros, conditionals and includes as the parser
// sees them, and its trial parses going back over lines with directives.
#include "../parser/parser_fixture.h"
#include "compiler/preproc/token_source.h"
#include "pp_harness.h"

namespace {

class ParseThrough : public pelcor::test::ParserFixture {
protected:
    void parseThrough(const std::string& main, std::map<std::string, std::string> includes = {}) {
        reset();
        sink.messages.clear();
        actions.run.clear();
        run = std::make_unique<pctest::PpRun>(main, std::move(includes));
        run->diagnostics.quiet = [this] { return !parser.actionsEnabled(); };
        run->pp.startSource();
        run->source.openMain();
        scanner = std::make_unique<pelcor::Scanner>(run->diagnostics, &run->pp);
        tokens = std::make_unique<pelcor::PreprocessedTokens>(*scanner, run->pp, run->source);
        parser.parseFile(*tokens);
    }
    std::unique_ptr<pctest::PpRun> run;
    std::unique_ptr<pelcor::Scanner> scanner;
    std::unique_ptr<pelcor::PreprocessedTokens> tokens;
};

}  // namespace

TEST_F(ParseThrough, ValidSourceWithMacrosParsesCleanly) {
    parseThrough("#include \"defs.h\"\n"
                 "#define SQUARE(x) ((x) * (x))\n"
                 "#define STR(s) #s\n"
                 "#ifdef BIG\nlong\n#else\nint\n#endif\n  value = SQUARE(LIMIT);\n"
                 "char *name = STR(value) \"s\"\n  \"joined\";\n"
                 "int main(void)\n{\n#if LIMIT > 2\n    return SQUARE(value) + 0x10u;\n#endif\n}\n",
                 {{"defs.h", "#ifndef DEFS\n#define DEFS\n#define LIMIT 3\n#endif\n"}});
    EXPECT_EQ(sink.text(), "");
    EXPECT_TRUE(run->diagnostics.messages.empty());
    EXPECT_TRUE(parser.accepted());
}

TEST_F(ParseThrough, RecoveryGoesBackOverDirectiveLines) {
    // The first error's trial parses read on over the directives to the end of the file; going
    // back must neither make the second reading a redefinition nor lose the lines after it
    // (the second error shows they were read again).
    parseThrough("int a b;\n#define V 2\n#if V\n#undef V\n#define V 3\n#endif\nint c = V V;\n");
    EXPECT_EQ(sink.messages.size(), 2u) << sink.text();
    EXPECT_TRUE(run->diagnostics.messages.empty());
    EXPECT_EQ(run->pp.conditionalDepth(), 0);
}

TEST_F(ParseThrough, FatalErrorMetInATrialParseIsReportedOnce) {
    parseThrough("int a b;\nint c;\n#if 0\nint d;\n");
    EXPECT_EQ(sink.messages.size(), 1u) << sink.text();
    EXPECT_EQ(run->diagnostics.numbers(), std::vector<int>{1002});
    EXPECT_EQ(run->diagnostics.messages[0].line, 3u);
}
