// Preprocessed tokens read by the real parser: macros, conditionals and includes as the parser
// sees them, and its trial parses reading on over directive lines.
#include "compiler/pipeline/scanner_source.h"
#include "pp_harness.h"
#include "tests/compiler/parser/parser_fixture.h"

#include <random>

namespace {

class ParseThrough : public pelcor::test::ParserFixture {
protected:
    void parseThrough(const std::string& main, std::map<std::string, std::string> includes = {}) {
        reset();
        sink.messages.clear();
        actions.run.clear();
        source.files = std::move(includes);
        source.files["main.c"] = main;
        recorded.quiet = [this] { return !parser.actionsEnabled(); };
        tokens = std::make_unique<pelcor::ScannerTokenSource>(recorded, "main.c");
        pp = std::make_unique<pelcor::Preprocessor>(source, tokens->readerDiagnostics(), hooks,
                                                    pctest::fixedClock);
        scanner = std::make_unique<pelcor::Scanner>(tokens->readerDiagnostics(), pp.get());
        tokens->attach(*scanner);
        pp->startSource();
        source.openMain();
        parser.parseFile(*tokens);
    }
    pctest::MemorySource source;
    pctest::RecordingDiagnostics recorded;
    pctest::RecordingHooks hooks;
    std::unique_ptr<pelcor::ScannerTokenSource> tokens;
    std::unique_ptr<pelcor::Preprocessor> pp;
    std::unique_ptr<pelcor::Scanner> scanner;
};

}  // namespace

TEST_F(ParseThrough, ValidSourceWithMacrosParsesCleanly) {
    parseThrough(
        "#include \"defs.h\"\n"
        "#define SQUARE(x) ((x) * (x))\n"
        "#define STR(s) #s\n"
        "#ifdef BIG\nlong\n#else\nint\n#endif\n  value = SQUARE(LIMIT);\n"
        "char *name = STR(value) \"s\"\n  \"joined\";\n"
        "int main(void)\n{\n#if LIMIT > 2\n    return SQUARE(value) + 0x10u;\n#endif\n}\n",
        {{"defs.h", "#ifndef DEFS\n#define DEFS\n#define LIMIT 3\n#endif\n"}});
    EXPECT_EQ(sink.text(), "");
    EXPECT_TRUE(recorded.messages.empty());
    EXPECT_TRUE(parser.accepted());
}

TEST_F(ParseThrough, TrialParsesReadOnOverDirectiveLines) {
    // The first error's trial parses read on over the directives to the end of the file; the
    // directives still act once, and the second error shows the lines after them were parsed.
    parseThrough("int a b;\n#define V 2\n#if V\n#undef V\n#define V 3\n#endif\nint c = V V;\n");
    EXPECT_EQ(sink.messages.size(), 2u) << sink.text();
    EXPECT_TRUE(recorded.messages.empty());
    EXPECT_EQ(pp->conditionalDepth(), 0);
}

TEST_F(ParseThrough, FatalErrorMetInATrialParseIsReportedOnce) {
    parseThrough("int a b;\nint c;\n#if 0\nint d;\n");
    EXPECT_EQ(sink.messages.size(), 1u) << sink.text();
    EXPECT_EQ(recorded.numbers(), std::vector<int>{1002});
    EXPECT_EQ(recorded.messages[0].line, 3u);
}

TEST_F(ParseThrough, MessagesOfTrialReadingComeOnceInSourceOrder) {
    parseThrough("int a b;\nint c = 99999999999;\n#define W 1\n#define W 2\nint d;\n");
    EXPECT_EQ(recorded.numbers(), (std::vector<int>{pelcor::msgConstantTruncated, 753, 506}));
}

// Random C and directive pieces from a fixed seed, through the preprocessor into the parser and
// its error recovery: every input ends.
TEST_F(ParseThrough, RandomSourcesReachTheEnd) {
    static const char* const pieces[] = {
        "int ",       "char ",     "long ",    "float ",
        "unsigned ",  "struct s ", "union u ", "enum e ",
        "typedef ",   "static ",   "extern ",  "const ",
        "far ",       "nodebug ",  "x",        "y",
        "f",          "(",         ")",        "{",
        "}",          "[",         "]",        ";",
        ",",          "=",         "+",        "-",
        "*",          "&",         "->",       ".",
        "...",        "?",         ":",        "if ",
        "else ",      "while ",    "for ",     "do ",
        "switch ",    "case 1:",   "default:", "return ",
        "goto ",      "sizeof ",   "1",        "0x7FFFFFFF",
        "1.5",        "'c'",       "\"s\"",    "#define M(a) a a\n",
        "#if M(1)\n", "#else\n",   "#endif\n", "#include \"h.h\"\n",
        "#asm\n",     "#endasm\n", "M(",       "M",
        "_asm ",      "\n",        "\n",       " ",
        "/*",         "*/",        "\\\n",     "#",
        "##",
    };
    std::mt19937 random(8080);
    for (int round = 0; round < 150; ++round) {
        std::string text;
        for (int n = 1 + static_cast<int>(random() % 80); n > 0; --n)
            text += pieces[random() % std::size(pieces)];
        // A fatal stop leaves the in-memory files open: each round starts with fresh ones.
        source = pctest::MemorySource{};
        try {
            parseThrough(text + "\n",
                         {{"h.h", "#ifndef H\n#define H\nint h;\n#include \"h.h\"\n#endif\n"}});
        } catch (const pelcor::FatalStop&) {}
        ASSERT_FALSE(::testing::Test::HasFailure()) << text;
    }
}
