/*
 * Runs whole compiles over one or more files and checks what the driver does around the stages:
 * the order of files, the summary, the result, the files left on disk and the calls to the
 * assembler. A recording callback plays the assembler; it notes its arguments and returns a result
 * that the test chooses beforehand. The console and host entries are compared where they differ,
 * mainly in printing, in assembling and in the intermediate file. Several tests end with another
 * run in the same process, to show that a failure or a break leaves no state behind.
 */
#include "compiler/driver/driver.h"
#include "compiler/driver/run_state.h"
#include "compiler/pipeline/stages.h"
#include "compiler/pelcor_entries.h"
#include "toolkit/memory_pool.h"
#include "tests/compiler/driver/compiler_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

using fixture::CompilerTest;
using fixture::exists;
using fixture::readFile;
using fixture::runConsole;
using fixture::runHost;
using fixture::writeFile;

namespace {

struct AssembleCall {
    std::string file;
    std::string options;
    std::string content;
};
// Shared by the tests because the callback is a plain function; a test clears it before the runs
// it wants to count.
std::vector<AssembleCall> assembleCalls;
// What the next assembly returns: 0 for success, a positive number of errors, or -1 for a user
// break. A test that changes it sets it back to 0.
int16_t assembleResult = 0;

int16_t recordAssemble(const char* quoted, const char* options) {
    std::string name = quoted;
    // The name arrives in quotes, so 'a.$$$' with its 7 characters is cut to the 5 from index 1.
    // The content is read during the call because the console run deletes the file afterwards.
    std::string content = name.size() > 2 ? readFile(name.substr(1, name.size() - 2)) : "";
    assembleCalls.push_back({quoted, options, content});
    return assembleResult;
}

}  // namespace

// The fatal error ends only bad.c, before its error 400. The second file is compiled and its
// warning joins the totals, but the run keeps the fatal result.
TEST_F(CompilerTest, SecondFileIsCompiledAfterAFatalFirstFile) {
    writeFile("bad.c", "fatal 1000 stop\nerror 400 never\n");
    writeFile("good.c", "warn 766\n");
    auto run = runConsole({"bad.c", "good.c"});
    ASSERT_EQ(run.compiled.size(), 2u);
    EXPECT_EQ(run.result, 0xFFFF);
    EXPECT_NE(run.out.find("\rFatal error 1000.  Compilation terminated.\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Error 400"), std::string::npos);
    EXPECT_NE(run.out.find(" lines) compiled:\n1 fatal error, No errors, 1 warning.\n\n"),
              std::string::npos)
        << run.out;
}

TEST_F(CompilerTest, CleanFileShowsItsCountsAndNoTotals) {
    writeFile("one.c", "int x;\n");
    auto run = runConsole({"one.c"});
    EXPECT_NE(run.out.find("Reading: " + folder + "/one.c\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("No errors.  No warnings.\n\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Totals for"), std::string::npos);
    EXPECT_EQ(run.result, 0);
    // Host mode and the option -Q both leave the output empty for a file without messages.
    EXPECT_EQ(runHost("one.c").out, "");
    EXPECT_EQ(runConsole({"-Q", "one.c"}).out, "");
}

// Warnings count, with -WE, only when the whole run has no errors. So -WE with e2.c gives 2 and
// not 3, and adding w3.c still gives 2 and not 2 + 4.
TEST_F(CompilerTest, ResultIsErrorsOrWithWEWarnings) {
    writeFile("w3.c", "warn 766\nwarn 761\nwarn 766\n");
    writeFile("e2.c", "error 400 a\nerror 400 b\nwarn 766\n");
    struct Case {
        std::string line;
        int result;
    } cases[] = {
        {"-WE w3.c", 3}, {"w3.c", 0}, {"-WE e2.c", 2}, {"e2.c w3.c", 2}, {"-WE e2.c w3.c", 2}};
    for (const Case& c : cases) EXPECT_EQ(runHost(c.line).result, c.result) << c.line;
}

TEST_F(CompilerTest, ConsoleEntryRefusesOldHosts) {
    // An array and not a literal, because argv takes pointers to writable characters.
    char name[] = "PelcorRabbit";
    char* argv[] = {name, nullptr};
    // The first argument is the host's version of the interface: 1 is refused with 0xA5A5 before
    // anything runs, while 2 without a file prints the usage and returns 0.
    EXPECT_EQ(crabbitmain(1, nullptr, 1, argv), 0xA5A5);
    testing::internal::CaptureStdout();
    EXPECT_EQ(crabbitmain(2, nullptr, 1, argv), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Usage: PelcorRabbit file [opts] [file [opts]] ..."),
              std::string::npos);
}

TEST_F(CompilerTest, StepsNotYetBuiltEndTheFileWithAFatalError) {
    // Removes the stages that SetUp installed, so the driver meets an empty slot.
    pelcor::compilerStages() = pelcor::CompilerStages{};
    writeFile("s.c", "int x;\n");
    auto run = runHost("s.c");
    ASSERT_EQ(run.numbers(), (std::vector<int>{2000}));
    EXPECT_EQ(run.messages[0].text, "Internal compiler error <scanner not yet built>.");
    EXPECT_EQ(run.result, 0xFFFF);

    // With the scanner present the next empty slot is reported: the parser for a plain compile,
    // the preprocessor with -P.
    pelcor::compilerStages().prepareScanner = [] {};
    run = runHost("s.c");
    ASSERT_EQ(run.numbers(), (std::vector<int>{2000}));
    EXPECT_EQ(run.messages[0].text, "Internal compiler error <parser not yet built>.");
    run = runHost("-P s.c");
    EXPECT_EQ(run.messages[0].text, "Internal compiler error <preprocessor not yet built>.");
}

TEST_F(CompilerTest, MissingSourceIsFatalAndTheRunGoesOn) {
    writeFile("there.c", "\n");
    auto run = runHost("gone.c there.c");
    ASSERT_EQ(run.numbers(), (std::vector<int>{1004}));
    EXPECT_EQ(run.messages[0].text, "Cannot find or open '" + std::string("gone.c") + "'.");
    // The missing file never reaches the parse stage, so only there.c is recorded, yet the result
    // stays fatal.
    EXPECT_EQ(run.compiled.size(), 1u);
    EXPECT_EQ(run.result, 0xFFFF);
}

// By default the options include -u, which -OU takes away, and -! is passed on to the assembler at
// the end.
TEST_F(CompilerTest, AssembleCallbackGetsTheQuotedOutputAndItsOptions) {
    writeFile("a.c", "int x;\n");
    struct Case {
        std::vector<std::string> args;
        std::string options;
    } cases[] = {
        {{"a.c"}, "-2C -r -u"},
        {{"-OU", "a.c"}, "-2C -r"},
        {{"-!", "a.c"}, "-2C -r -u -!"},
    };
    for (const Case& c : cases) {
        assembleCalls.clear();
        assembleResult = 0;
        auto run = runConsole(c.args, recordAssemble);
        ASSERT_EQ(assembleCalls.size(), 1u);
        EXPECT_EQ(assembleCalls[0].file, "'" + folder + "/a.$$$'");
        EXPECT_EQ(assembleCalls[0].options, c.options);
        EXPECT_EQ(assembleCalls[0].content, "; code\n");
        EXPECT_FALSE(exists("a.$$$"));  // the intermediate file is gone
        EXPECT_EQ(run.result, 0);
    }
}

// The 2 errors returned by the assembler and error 305 itself add up to a result of 3.
TEST_F(CompilerTest, AssemblyErrorsCountWithError305) {
    writeFile("a.c", "int x;\n");
    assembleCalls.clear();
    assembleResult = 2;
    auto run = runConsole({"a.c"}, recordAssemble);
    EXPECT_NE(run.out.find("Error 305: Errors found in assembly code.\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.result, 3);
    assembleResult = 0;

    // A file with errors is not assembled.
    writeFile("e.c", "error 400 a\n");
    assembleCalls.clear();
    EXPECT_EQ(runConsole({"e.c"}, recordAssemble).result, 1);
    EXPECT_TRUE(assembleCalls.empty());
}

TEST_F(CompilerTest, KeptAndPlainOutputFiles) {
    writeFile("k.c", "int x;\n");
    assembleCalls.clear();
    // With -YK the output is kept as k.asm and still assembled; with -Y alone the .asm file is the
    // final product and the assembler is not called.
    runConsole({"-YK", "k.c"}, recordAssemble);
    EXPECT_EQ(assembleCalls.size(), 1u);
    EXPECT_EQ(readFile("k.asm"), "; code\n");

    assembleCalls.clear();
    writeFile("y.c", "int x;\n");
    auto run = runConsole({"-Y", "y.c"}, recordAssemble);
    EXPECT_TRUE(assembleCalls.empty());
    EXPECT_EQ(readFile("y.asm"), "; code\n");
    EXPECT_NE(run.out.find("Writing: " + folder + "/y.asm\n"), std::string::npos);

    // -Z clears the write-output flag of the file it precedes only.
    writeFile("z.c", "int x;\n");
    assembleCalls.clear();
    runConsole({"-Z", "z.c", "k.c"}, recordAssemble);
    EXPECT_FALSE(exists("z.$$$"));
    EXPECT_FALSE(exists("z.asm"));
    ASSERT_EQ(assembleCalls.size(), 1u);
    EXPECT_EQ(assembleCalls[0].file, "'" + folder + "/k.$$$'");

    // Host mode keeps the output for the host to assemble.
    writeFile("h.c", "int x;\n");
    runHost("h.c");
    EXPECT_EQ(readFile("h.$$$"), "; code\n");
}

TEST_F(CompilerTest, OldObjectFileIsDeletedBeforeTheCompile) {
    writeFile("x.c", "error 400 a\n");
    writeFile("x.obj", "old");
    std::filesystem::create_directory("out");
    writeFile("out/x.obj", "old");
    // The old object goes even though the compile fails, so it cannot be taken for the result of
    // this run. With -Hout the object is looked for in that folder, where the intermediate file is
    // written too.
    runHost("x.c");
    EXPECT_FALSE(exists("x.obj"));
    runHost("-Hout x.c");
    EXPECT_FALSE(exists("out/x.obj"));
    EXPECT_TRUE(exists("out/x.$$$"));
}

TEST_F(CompilerTest, AssemblerBreakEndsTheRunWithoutEndingTheProcess) {
    writeFile("a.c", "int x;\n");
    writeFile("b.c", "int y;\n");
    assembleCalls.clear();
    // The callback reports a user break while a.c is being assembled, so b.c is never compiled and
    // the intermediate file of a.c is removed.
    assembleResult = -1;
    auto run = runConsole({"a.c", "b.c"}, recordAssemble);
    assembleResult = 0;
    EXPECT_EQ(run.result, 0xFFFF);
    EXPECT_NE(run.out.find("\nUser break.  Compilation terminated.\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.compiled.size(), 1u);
    EXPECT_FALSE(exists("a.$$$"));
    // The library is ready for the next run.
    EXPECT_EQ(runConsole({"b.c"}, recordAssemble).result, 0);
}

// The source itself raises the break flag while it is read. The host gets the fatal result and no
// printed text, the second file is skipped, and the flag does not carry over into the next run.
TEST_F(CompilerTest, InterruptFlagEndsTheRunInHostModeWithTheFatalResult) {
    writeFile("a.c", "break\nerror 400 late\n");
    writeFile("b.c", "int y;\n");
    auto run = runHost("a.c b.c");
    EXPECT_EQ(run.result, 0xFFFF);
    EXPECT_EQ(run.compiled.size(), 1u);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(runHost("b.c").result, 0);
}

// Zero is written as "No" with the plural, one keeps the singular and larger counts add an s. A
// null tail ends the text right after the word.
TEST(CountText, WordsForNoneOneAndMany) {
    struct Case {
        int n;
        const char* word;
        const char* tail;
        std::string text;
    } cases[] = {{0, "error", ".  ", "No errors.  "},
                 {1, "warning", ".\n\n", "1 warning.\n\n"},
                 {3, "fatal error", ", ", "3 fatal errors, "},
                 {2, "error", nullptr, "2 errors"}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        pelcor::countText(c.n, c.word, c.tail);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    }
}

TEST_F(CompilerTest, VerboseStatisticsAndTheSegmentSizeEvent) {
    // Static because the handler below captures nothing; it is cleared first in case the test runs
    // more than once in a process.
    static std::vector<pelcor::OutputEvent> events;
    events.clear();
    pelcor::compilerStages().emitOutputEvent = [](pelcor::OutputEvent e) { events.push_back(e); };
    writeFile("v.c", "int a;\nint b;\nint c;\n");
    auto run = runConsole({"-VM", "v.c"});
    EXPECT_NE(run.out.find("\n3 lines compiled in "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" sec.\nMemory used: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("k.\nNo errors.  No warnings.\n\n"), std::string::npos) << run.out;
    // The segment size event comes last and only with -VM; the plain run below gives just the two
    // file events.
    EXPECT_EQ(events, (std::vector<pelcor::OutputEvent>{pelcor::OutputEvent::FileStart,
                                                        pelcor::OutputEvent::FileEnd,
                                                        pelcor::OutputEvent::SegmentSizes}));
    events.clear();
    run = runConsole({"v.c"});
    EXPECT_EQ(run.out.find("lines compiled"), std::string::npos);
    EXPECT_EQ(events.size(), 2u);
}

// A refused option is a failure of the run wherever it stands on the line.
TEST_F(CompilerTest, OptionErrorsCountInTheSummaryAndTheResult) {
    writeFile("one.c", "int x;\n");
    struct Case {
        std::vector<std::string> line;
        const char* summary;
        int result;
    } cases[] = {{{"-Cx", "one.c"}, "1 error.  No warnings.\n\n", 1},
                 {{"-Vx", "-Sz", "one.c"}, "2 errors.  No warnings.\n\n", 2},
                 {{"one.c", "-Cx"}, "1 error.  No warnings.\n\n", 1}};
    // In the third case the bad option follows the file, yet the file's own summary already counts
    // it.
    for (const Case& c : cases) {
        auto run = runConsole(c.line);
        EXPECT_EQ(run.out.find("No errors."), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
        EXPECT_EQ(run.result, c.result) << run.out;
    }
    EXPECT_EQ(runHost("-Cx one.c").result, 1);
    EXPECT_EQ(runHost("one.c -CT9").result, 1);
}

// Memory that runs out, in the pool (here cut to one small block, which the records of nested
// includes fill) or on the heap, ends the file with Fatal error 1028: the run fails, nothing is
// assembled, the console leaves neither the intermediate file nor an object, and the next file
// compiles.
TEST_F(CompilerTest, MemoryThatRunsOutEndsTheFileWithItsFatalError) {
    // A failed ASSERT leaves the test at once; the destructor then still lifts the limits, which
    // would otherwise stay in force for later tests.
    struct Restore {
        ~Restore() { tool::toolPool().setLimits({}); }
    } restore;
    // Headers n0 to n7 each include the next and n8 includes nothing, so with deep.c ten files are
    // open at the deepest point.
    for (int i = 0; i < 8; ++i)
        writeFile("n" + std::to_string(i) + ".h", "include n" + std::to_string(i + 1) + ".h\n");
    writeFile("n8.h", "int x;\n");
    writeFile("deep.c", "include n0.h\n");
    writeFile("heap.c", "int x;\nexhaust\n");
    writeFile("good.c", "int y;\n");
    struct Case {
        const char* source;
        tool::ToolMemoryPool::Limits limits;
    };
    // Only deep.c needs the reduced pool; heap.c keeps the default limits and fails through its
    // own exhaust line.
    const Case cases[] = {{"deep.c", {1u << 16, 1u << 16, 1}}, {"heap.c", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string base = std::string(c.source).substr(0, std::string(c.source).find('.'));
        writeFile(base + ".obj", "old object");
        assembleCalls.clear();
        assembleResult = 0;
        tool::toolPool().setLimits(c.limits);
        auto run = runConsole({c.source}, recordAssemble);
        tool::toolPool().setLimits({});
        EXPECT_EQ(run.result, 0xFFFF);
        EXPECT_NE(run.out.find("Fatal error 1028: Out of memory."), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\rFatal error 1028.  Compilation terminated.\n"), std::string::npos)
            << run.out;
        EXPECT_TRUE(assembleCalls.empty());
        EXPECT_FALSE(exists(base + ".$$$"));
        EXPECT_FALSE(exists(base + ".obj"));

        // The limits apply to good.c as well, so its output shows that a file after the failure
        // compiles even with the reduced pool.
        tool::toolPool().setLimits(c.limits);
        auto host = runHost(std::string(c.source) + " good.c");
        tool::toolPool().setLimits({});
        EXPECT_EQ(host.result, 0xFFFF);
        // One message and no more: the failure is not followed by further errors from the same
        // file.
        ASSERT_EQ(host.numbers(), std::vector<int>{1028});
        EXPECT_EQ(host.messages[0].severity, SeverityFatal);
        EXPECT_FALSE(exists(base + ".obj"));
        EXPECT_EQ(readFile("good.$$$"), "; code\n");
    }
    // The same nested includes compile under the default limits, so it was the small pool and not
    // the depth that ended the file.
    EXPECT_EQ(runConsole({"deep.c"}, recordAssemble).result, 0);
}
