// The compiler's front end as its users meet it, through the library's host entry and the console
// program: preprocessor, scanner, parser and the declaration and statement actions over whole
// files, with the back end behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/compiler/front/corpus.h"
#include "tests/support/tool_host.h"

namespace fs = std::filesystem;
using front_test::baseName;
using front_test::writeText;
using test_support::runProgramCaptured;
using test_support::ToolHost;
using test_support::ToolMessage;

namespace {

// Gives each test a folder of its own, emptied at the start and named after the suite and the
// test, and two ways to run the compiler on sources written there. compile() goes through the
// library's host entry and leaves its messages in host, while console() runs the console program
// and returns its output and exit status. Messages from a console run are therefore looked for in
// the output or in the error files, not in host.messages().
class FrontLibrary : public ::testing::Test {
protected:
    // A failed load ends SetUp with a fatal failure, and googletest then skips the test's body, so
    // no test calls into a library that is not there.
    void SetUp() override {
        ASSERT_TRUE(host.loaded()) << host.loadError();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = (fs::current_path() / (std::string(info->test_suite_name()) + "." + info->name()))
                     .string();
        // Files of an earlier run must go, because some tests check that an .asm or .err file does
        // not exist.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    // Returns the full path, which compile() needs. Console tests pass bare names instead, since
    // the program runs with the test's folder.
    std::string write(const std::string& name, const std::string& text) const {
        writeText(file(name), text);
        return file(name);
    }
    // Clearing first lets a test compile several times and still index the messages of the latest
    // run from 0. The result is the number of errors, without the warnings, or 65535 when a fatal
    // error stopped a file.
    int compile(const std::string& commandLine) {
        host.clearMessages();
        return host.runHostEntry("pelcorrabbitx", commandLine);
    }
    test_support::ProgramRun console(const std::vector<std::string>& arguments) const {
        return runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit", arguments, folder);
    }

    // googletest builds a new fixture object for every test, so no messages pass from one test to
    // the next.
    ToolHost host{"libPelcorRabbit.so"};
    std::string folder;
};

// C the front end accepts reaches the back end's end of file: no fatal stop, and the only errors
// are the target's refusals of intrinsics it lacks or uses out of their place.
TEST_F(FrontLibrary, ValidCorporaCompileToTheEnd) {
    const auto files = front_test::validSources();
    ASSERT_FALSE(files.empty());
    for (const std::string& source : files) {
        const int result = compile("-Y " + source);
        for (const ToolMessage& m : host.messages()) {
            const bool targetRefusal = m.number == 436 || m.number == 441 || m.number == 442;
            if (!targetRefusal) {
                EXPECT_EQ(m.severity, 1) << source << ": " << m.number << " " << m.text;
            }
            EXPECT_EQ(m.file, source);
            EXPECT_GT(m.line, 0) << source;
        }
        EXPECT_NE(result, 65535) << source;
    }
}

// Each diagnostic fixture gives the messages it names, in order, unless a fatal error ends the
// file first. The back end may add warnings of its own about the same code, but no other error.
TEST_F(FrontLibrary, DiagnosticFixturesGiveTheirMessages) {
    const auto files = front_test::diagnosticSources();
    ASSERT_FALSE(files.empty());
    for (const std::string& source : files) {
        const std::vector<int> expected = front_test::expectedNumbers(source);
        ASSERT_FALSE(expected.empty()) << source;
        compile("-Y " + source);
        std::vector<int> named;
        bool stopped = false;
        for (const ToolMessage& m : host.messages()) {
            // Membership alone is tested here; order and repeats are checked after the loop.
            const bool isNamed =
                std::find(expected.begin(), expected.end(), m.number) != expected.end();
            if (isNamed) {
                // A fatal error that the fixture names is counted here and does not set stopped,
                // so the full list is still required.
                named.push_back(m.number);
            } else if (m.severity == 3 && &m == &host.messages().back()) {
                stopped = true;
            } else {
                EXPECT_EQ(m.severity, 1) << baseName(source) << " " << m.number << " " << m.text;
            }
            EXPECT_EQ(m.file, source);
            EXPECT_GT(m.line, 1) << baseName(source) << " "
                                 << m.number;  // line 1 holds the expectation
        }
        // This has to stop the test before std::equal, which reads as many elements of expected as
        // named holds and would run past its end if named were longer. With 322 334 expected, a
        // fatal stop after 322 leaves a matching prefix and passes; without the stop, the full
        // comparison below fails.
        ASSERT_LE(named.size(), expected.size()) << baseName(source);
        EXPECT_TRUE(std::equal(named.begin(), named.end(), expected.begin())) << baseName(source);
        if (!stopped) {
            EXPECT_EQ(named, expected) << baseName(source);
        }
    }
}

TEST_F(FrontLibrary, MessagesCarryTheirFileLineAndTextThroughTheCallback) {
    write("inc.h", "\nextern int y z;\n");
    // The repair of line 3 reads ahead into w.h; the scanner's warnings there still name it.
    write("w.h", "extern long big[99999999999];\n");
    // The result is 3 although five messages follow: the two of severity 1 are warnings and are
    // not counted.
    const std::string main = write("main.c",
                                   "typedef int T;\n#include \"inc.h\"\nextern T a b;\n"
                                   "#include \"w.h\"\nint x;\nlong x;\n");
    // Include files are found as written, from the host's folder, then along the paths.
    EXPECT_EQ(compile("-I" + folder + " " + main), 3);
    const std::vector<ToolMessage> expected = {
        {2, 312, file("inc.h"), 2, "',' is expected and assumed.", 0},
        {2, 310, main, 3, "Misplaced 'b' is ignored.", 0},
        {1, 791, file("w.h"), 1, "Constant exceeds 32 bits and is truncated.", 0},
        {1, 753, file("w.h"), 1, "Constant is long.", 0},
        {2, 325, main, 6, "Redeclaration of 'x' has different type.", 0},
    };
    // Stops on a different count, since the loop indexes both lists by the same i.
    ASSERT_EQ(host.messages().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ToolMessage& m = host.messages()[i];
        const ToolMessage& e = expected[i];
        EXPECT_EQ(m.severity, e.severity) << i;
        EXPECT_EQ(m.number, e.number) << i;
        EXPECT_EQ(m.file, e.file) << i;
        EXPECT_EQ(m.line, e.line) << i;
        EXPECT_EQ(m.text, e.text) << i;
        EXPECT_EQ(m.tool, 0) << i;
    }
}

TEST_F(FrontLibrary, ConsoleNamesTheFunctionInHand) {
    write("f.c", "int f(int) { return 0; }\n");
    auto run = console({"f.c"});
    EXPECT_NE(
        run.out.find("f.c[1] - Error 350 'f ()': Function definition for 'f' missing parameter\n\t"
                     "identifier(s).\n"),
        std::string::npos)
        << run.out;
    // The stand-in's internal error is not shown after an error, and the file still fails.
    EXPECT_EQ(run.out.find("2000"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 error.  No warnings."), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 1);
}

TEST_F(FrontLibrary, SourceThatNeedsNoCodeCompilesSilently) {
    const std::string text =
        "#define N 4\n"
        "typedef unsigned char byte;\n"
        "typedef struct point { int x, y; } point;\n"
        "enum colour { red, green = N, blue };\n"
        "extern byte table[N];\n"
        "extern point origin;\n"
        "int distance(point a, point b);\n"
        "union both { long l; char c[4]; };\n";
    const std::string source = write("decl.c", text);
    EXPECT_EQ(compile(source), 0);
    // The streamed part is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(host.messages().empty()) << host.messages()[0].number;

    auto run = console({"decl.c"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("No errors.  No warnings.\n"), std::string::npos) << run.out;
    // Nothing was generated, so nothing was handed to the assembler or left behind.
    EXPECT_EQ(run.out.find("Error 305"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(file("decl.asm")));
}

TEST_F(FrontLibrary, ErrorLimitCountsFrontEndErrors) {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "extern int a" + std::to_string(i) + " b" + std::to_string(i) + ";\n";
    const std::string source = write("many.c", text);

    EXPECT_EQ(compile(source), 65535);
    ASSERT_EQ(host.messages().size(), 51u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(host.messages()[i].severity, 2) << i;
    EXPECT_EQ(host.messages()[50].number, 1030);
    EXPECT_EQ(host.messages()[50].line, 51);

    // With this option the limit is off: all 60 errors are reported and the result is their count.
    EXPECT_EQ(compile("-E* " + source), 60);
    EXPECT_EQ(host.messages().size(), 60u);
}

TEST_F(FrontLibrary, ErrorFileHoldsFrontEndMessages) {
    write("e.c", "extern int a b;\n\nextern int c d;\n");
    write("clean.c", "extern int a;\n");
    // A leftover error file must disappear when its source compiles without messages.
    write("clean.err", "old\n");
    auto run = console({"-E", "e.c", "clean.c"});
    EXPECT_EQ(front_test::readText(file("e.err")),
              "e.c[1] - Error 312: ',' is expected and assumed.\n"
              "e.c[3] - Error 310: Misplaced 'd' is ignored.\n");
    EXPECT_FALSE(fs::exists(file("clean.err")));

    run = console({"-E(", "e.c"});
    // rfind from position 0 compared with 0 tests for a prefix: the option changes the line
    // number's brackets from e.c[1] to e.c(1).
    EXPECT_EQ(front_test::readText(file("e.err")).rfind("e.c(1) - Error 312", 0), 0u);
}

TEST_F(FrontLibrary, FatalErrorInTheParserStillFinishesTheFile) {
    // The nesting of 420 parentheses is there to exhaust the parser's stack; the expression is
    // otherwise valid.
    write("deep.c", "int a = " + std::string(420, '(') + "1" + std::string(420, ')') + ";\n");
    write("open.c", "struct s { int a;\n");
    write("fine.c", "extern int a;\n");
    auto run = console({"-E", "deep.c", "fine.c"});
    EXPECT_NE(run.out.find("deep.c[1] - Fatal error 2001: Parser stack overflow.\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\rFatal error 2001.  Compilation terminated.\n"), std::string::npos)
        << run.out;
    // The file after the fatal one is still read and gets its own summary, free of the earlier
    // error.
    EXPECT_NE(run.out.find("Reading: " + file("fine.c") + "\nNo errors.  No warnings."),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("1 fatal error, No errors, No warnings."), std::string::npos) << run.out;
    // 255 is the low byte of 65535, the result compile() gives for a fatal stop.
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(front_test::readText(file("deep.err")),
              "deep.c[1] - Fatal error 2001: Parser stack overflow.\n");

    EXPECT_EQ(compile(file("open.c") + " " + file("fine.c")), 65535);
    // back() on an empty list would be undefined, so this check has to end the test first.
    ASSERT_FALSE(host.messages().empty());
    // fine.c has nothing to report, so the fatal error of open.c stays last although another file
    // follows it.
    const ToolMessage& last = host.messages().back();
    EXPECT_EQ(last.number, 1005);
    EXPECT_EQ(last.severity, 3);
    EXPECT_EQ(last.file, file("open.c"));
    EXPECT_EQ(last.text, "Unexpected end of file '" + file("open.c") + "'.");
}

}  // namespace
