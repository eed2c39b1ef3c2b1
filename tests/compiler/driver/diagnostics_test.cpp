/*
 * Checks how diagnostics are classified, worded, counted and delivered, on the console, through
 * the host callback and in the error log. The table, wrapping and warning list tests call the
 * functions directly. The others write small sources whose lines ask for given message numbers,
 * run a whole compile and compare what came out with the run's result. That result is an error
 * count, or 0xFFFF once a fatal error has ended a file.
 */
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/messages.h"
#include "tests/compiler/driver/compiler_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using fixture::CompilerTest;
using fixture::runConsole;
using fixture::runHost;
using fixture::writeFile;

namespace {

std::string twelveLines(const std::string& last) {
    std::string text;
    for (int i = 1; i < 12; ++i) text += "int x" + std::to_string(i) + ";\n";
    return text + last + "\n";
}

}  // namespace

TEST(MessageTable, ClassesAndTextsByNumber) {
    using pelcor::MessageClass;
    // The numbers sit on both sides of each class boundary, such as 749 and 750. Severity does not
    // follow from the class alone: warning 175 and fatal 200 both give 2, while warning 750 gives
    // 1 and fatal 1000 gives 3.
    struct Case {
        int number;
        MessageClass cls;
        int severity;
    } cases[] = {{0, MessageClass::Text, 0},      {1, MessageClass::Error, 2},
                 {174, MessageClass::Error, 2},   {175, MessageClass::Warning, 2},
                 {199, MessageClass::Warning, 2}, {200, MessageClass::Fatal, 2},
                 {255, MessageClass::Fatal, 2},   {256, MessageClass::Error, 2},
                 {749, MessageClass::Error, 2},   {750, MessageClass::Warning, 1},
                 {999, MessageClass::Warning, 1}, {1000, MessageClass::Fatal, 3},
                 {2004, MessageClass::Fatal, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(pelcor::messageClass(c.number), c.cls) << c.number;
        EXPECT_EQ(pelcor::callbackSeverity(c.number), c.severity) << c.number;
    }
    EXPECT_STREQ(pelcor::messageText(0), "%s");
    EXPECT_STREQ(pelcor::messageText(999), "%s");
    EXPECT_STREQ(pelcor::messageText(2004), "%s");
    EXPECT_STREQ(pelcor::messageText(301), "Unknown command line sub-option for '%c'");
    EXPECT_STREQ(pelcor::messageText(440),
                 "struct or far union size is %d bytes.  Maximum size of a copy is 65536");
    EXPECT_STREQ(pelcor::messageText(527),
                 "#define variable argument ... must be last argument in '%s'");
    EXPECT_STREQ(pelcor::messageText(790), "Ignoring unsupported '%s'");
    EXPECT_STREQ(pelcor::messageText(908),
                 "Single source line comment continues to the next source line");
    EXPECT_STREQ(pelcor::messageText(1030), "More than 50 errors in file");
    EXPECT_STREQ(pelcor::messageText(2001), "Parser stack %sflow");
    EXPECT_EQ(pelcor::messageText(320), nullptr);  // listed with an empty text
    EXPECT_EQ(pelcor::messageText(903), nullptr);
    EXPECT_EQ(pelcor::messageText(306), nullptr);  // not listed
    int count = 0;
    // Counts the numbers below 3000 that have a text, so adding or removing a message means
    // changing the expected total too.
    for (int n = 0; n < 3000; ++n) count += pelcor::messageText(n) != nullptr;
    // The table as listed, plus the two constant warnings 791 and 792 and the fatal limits 1031
    // (type nesting), 1032 (macro expansions) and 1033 (an output that is the source).
    EXPECT_EQ(count, 229);
}

TEST(ConsoleWrap, LongLinesContinueAfterATab) {
    std::string words;
    while (words.size() < 150) words += "word ";
    // Thirty times "word " makes 150 characters; without the last blank 149 remain, too many for
    // one line of 80.
    words.pop_back();
    std::string wrapped = pelcor::wrapConsoleLine(words);
    std::size_t first = wrapped.find("\n\t");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LE(first, 80u);
    // Each step skips the two characters of the break, so the tab is not counted in the width. The
    // last piece has no break after it and ends at the end of the string.
    for (std::size_t start = 0, end; start < wrapped.size(); start = end + 2) {
        end = wrapped.find("\n\t", start);
        if (end == std::string::npos) end = wrapped.size();
        EXPECT_LE(end - start, 80u);
    }
    EXPECT_EQ(pelcor::wrapConsoleLine("short line"), "short line");
    std::string solid(120, 'x');
    EXPECT_EQ(pelcor::wrapConsoleLine(solid), solid);  // no blank: unwrapped
}

// The position is written in square brackets by default and in round ones after the option -E(.
TEST_F(CompilerTest, ErrorLineShowsBaseNameBracketsNumberAndText) {
    writeFile("main.c", twelveLines("error 400 count"));
    auto run = runConsole({"main.c"});
    EXPECT_NE(run.out.find("\nmain.c[12] - Error 400: Undefined identifier 'count' referenced.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.result, 1);
    run = runConsole({"-E(", "main.c"});
    EXPECT_NE(run.out.find("main.c(12) - Error 400: "), std::string::npos) << run.out;
}

TEST_F(CompilerTest, FunctionNameAndMissingTextsInTheLine) {
    writeFile("f.c", "function main\nerror 320\nwarn 903\n");
    auto run = runConsole({"f.c"});
    EXPECT_NE(run.out.find("f.c[2] - Error 320 'main ()'.\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("f.c[3] - Warning 903 'main ()'.\n"), std::string::npos) << run.out;
}

// The IDE compiles many times in one process: the function a run ended in must not name what
// the next run reports outside any function.
TEST_F(CompilerTest, AFunctionNameEndsWithItsRun) {
    writeFile("f.c", "function main\nwarn 903\n");
    writeFile("a.c", "\n");
    auto run = runConsole({"f.c"});
    EXPECT_NE(run.out.find("f.c[2] - Warning 903 'main ()'.\n"), std::string::npos) << run.out;
    // The refused option is reported before a.c is read, when only a name left from the previous
    // run could appear.
    run = runConsole({"-K", "a.c"});
    EXPECT_NE(run.out.find("Error 302: Unknown command line option 'K'.\n"), std::string::npos)
        << run.out;
}

TEST_F(CompilerTest, MessageWithoutLineHasNoPrefix) {
    writeFile("a.c", "\n");
    auto run = runConsole({"-K", "a.c"});
    EXPECT_NE(run.out.find("Error 302: Unknown command line option 'K'.\n"), std::string::npos)
        << run.out;
    // A refused option fails the run: it counts toward the file that follows.
    EXPECT_EQ(run.result, 1);
}

// Fifty errors are delivered as they are; in place of the 51st comes fatal 1030, which makes 51
// messages and ends the file before error 401.
TEST_F(CompilerTest, FiftyFirstErrorEndsTheFileUnlessUnlimited) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "error 400 v\n";
    text += "error 401 after\n";
    writeFile("many.c", text);
    auto run = runHost("many.c");
    ASSERT_EQ(run.messages.size(), 51u);
    EXPECT_EQ(run.messages[49].number, 400);
    EXPECT_EQ(run.messages[50].number, 1030);
    EXPECT_EQ(run.messages[50].severity, 3);
    EXPECT_EQ(run.messages[50].text, "More than 50 errors in file.");
    EXPECT_EQ(run.result, 0xFFFF);

    // The option -E* lifts the limit, so all 60 errors and the final 401 arrive, and the result is
    // the plain count of 61.
    run = runHost("-E* many.c");
    EXPECT_EQ(run.messages.size(), 61u);
    EXPECT_EQ(run.messages.back().number, 401);
    EXPECT_EQ(run.result, 61);
}

// Warnings count toward the result only with -WE. A suppressed one is left out of that count as
// well: with -WE -W766 only 758 remains and the result is 1. The last case shows both warnings but
// still returns 0.
TEST_F(CompilerTest, SuppressedWarningsAreNeitherShownNorCounted) {
    writeFile("w.c", "warn 766\nwarn 758 x\n");
    struct Case {
        std::string options;
        std::vector<int> shown;
        int result;
    } cases[] = {
        {"-WE", {766, 758}, 2},
        {"-WE -W766", {758}, 1},
        {"-WE -W", {}, 0},
        {"", {766, 758}, 0},
    };
    for (const Case& c : cases) {
        auto run = runHost(c.options + " w.c");
        EXPECT_EQ(run.numbers(), c.shown) << c.options;
        EXPECT_EQ(run.result, c.result) << c.options;
    }
}

// The second argument asks with 0, adds with 1 and removes with -1. The return value tells whether
// the number was listed before the call, so the first add of 766 gives 0 and the second gives 1.
TEST(WarningList, AsksAddsAndRemoves) {
    pelcor::clearSuppressedWarnings();
    EXPECT_EQ(pelcor::warningListed(766, 0), 0);
    EXPECT_EQ(pelcor::warningListed(766, 1), 0);
    EXPECT_EQ(pelcor::warningListed(766, 0), 1);
    EXPECT_EQ(pelcor::warningListed(766, 1), 1);
    EXPECT_EQ(pelcor::warningListed(780, 1), 0);
    EXPECT_EQ(pelcor::warningListed(766, -1), 1);
    EXPECT_EQ(pelcor::warningListed(766, 0), 0);
    EXPECT_EQ(pelcor::warningListed(780, 0), 1);
    // With 780 still listed, these 64 make 65 entries, and the last one added, 863, must be found.
    for (int n = 0; n < 64; ++n) pelcor::warningListed(800 + n, 1);
    EXPECT_EQ(pelcor::warningListed(863, 0), 1);
    // The list belongs to the process, so it is emptied again for the tests that follow.
    pelcor::clearSuppressedWarnings();
}

// After error 400 the internal error is dropped and the file goes on to 401, giving a result of 2.
// With no error before it, 2000 is reported, ends the file and gives 0xFFFF.
TEST_F(CompilerTest, InternalErrorAfterAnErrorIsNotShown) {
    writeFile("i.c", "error 400 a\nfatal 2000 alloc\nerror 401 b\n");
    auto run = runHost("i.c");
    EXPECT_EQ(run.numbers(), (std::vector<int>{400, 401}));
    EXPECT_EQ(run.result, 2);
    writeFile("j.c", "fatal 2000 alloc\nerror 401 b\n");
    run = runHost("j.c");
    EXPECT_EQ(run.numbers(), (std::vector<int>{2000}));
    EXPECT_EQ(run.messages[0].text, "Internal compiler error <alloc>.");
    EXPECT_EQ(run.result, 0xFFFF);
}

// The callback receives the full path although the command line named only cb.c, and the text
// comes without the position, class or number that a console line carries.
TEST_F(CompilerTest, CallbackGetsSeverityNumberFullNameLineAndBareText) {
    writeFile("cb.c", "error 400 v\nwarn 766\nfatal 1000 stop\n");
    auto run = runHost("cb.c");
    ASSERT_EQ(run.messages.size(), 3u);
    const std::string full = folder + "/cb.c";
    EXPECT_EQ(run.messages[0].severity, 2);
    EXPECT_EQ(run.messages[0].file, full);
    EXPECT_EQ(run.messages[0].line, 1);
    EXPECT_EQ(run.messages[0].text, "Undefined identifier 'v' referenced.");
    EXPECT_EQ(run.messages[0].tool, 0);
    EXPECT_EQ(run.messages[1].severity, 1);
    EXPECT_EQ(run.messages[1].text, "Eliminating unreachable code.");
    EXPECT_EQ(run.messages[2].severity, 3);
    EXPECT_EQ(run.messages[2].number, 1000);
    EXPECT_EQ(run.messages[2].text, "#error: stop.");
    EXPECT_EQ(run.result, 0xFFFF);
    EXPECT_EQ(run.out, "");  // host mode prints nothing
}

// Number 0 passes its argument through as the text and gets the closing period like other
// messages. Number 320 has no text, and then no period is added either.
TEST_F(CompilerTest, PlainTextAndTextlessNumbersThroughTheCallback) {
    writeFile("t.c", "error 0 hello\nerror 320\n");
    auto run = runHost("t.c");
    ASSERT_EQ(run.messages.size(), 2u);
    EXPECT_EQ(run.messages[0].severity, 0);
    EXPECT_EQ(run.messages[0].number, 0);
    EXPECT_EQ(run.messages[0].text, "hello.");
    EXPECT_EQ(run.messages[1].number, 320);
    EXPECT_EQ(run.messages[1].text, "");
    EXPECT_EQ(run.result, 1);  // the plain text counts as nothing
}

TEST_F(CompilerTest, ErrorLogIsCreatedByTheFirstMessageOnly) {
    writeFile("clean.c", "int x;\n");
    writeFile("clean.err", "old log");
    // A clean compile still removes the log left by an earlier one, so an existing log means the
    // last run had messages.
    auto run = runConsole({"-E", "clean.c"});
    EXPECT_NE(run.out.find("Writing: " + folder + "/clean.err\n"), std::string::npos) << run.out;
    EXPECT_FALSE(fixture::exists("clean.err"));

    std::string longText = "error 400 " + std::string(100, 'n') + "\n";
    writeFile("bad.c", longText);
    run = runConsole({"-E", "-Q", "bad.c"});
    std::string expected =
        "bad.c[1] - Error 400: Undefined identifier '" + std::string(100, 'n') + "' referenced.\n";
    // The log holds the message as one unwrapped line, even though the same message is wrapped on
    // the console.
    EXPECT_EQ(fixture::readFile("bad.err"), expected);
    EXPECT_NE(run.out.find("\n\t"), std::string::npos);  // the console wraps it
}

TEST_F(CompilerTest, UncreatableErrorLogSwitchesLoggingOff) {
    // A directory that already has the log's name keeps the file from being created.
    std::filesystem::create_directory("dir.err");
    writeFile("dir.c", "error 400 a\nerror 401 b\n");
    auto run = runHost("-E dir.c");
    // Error 304 follows the first message once; 401 does not cause another attempt. It counts as
    // an error itself, so the result is 3.
    EXPECT_EQ(run.numbers(), (std::vector<int>{400, 304, 401}));
    EXPECT_EQ(run.result, 3);
}

TEST_F(CompilerTest, LongNamesAreFormattedWithinBounds) {
    // A name of 1023 characters must come back whole inside the message, neither cut nor
    // overrunning the text around it.
    std::string name(1023, 'q');
    writeFile("n.c", "error 330 " + name + "\nerror 400 " + name + "\n");
    auto run = runHost("n.c");
    ASSERT_EQ(run.messages.size(), 2u);
    EXPECT_EQ(run.messages[1].text, "Undefined identifier '" + name + "' referenced.");
}
