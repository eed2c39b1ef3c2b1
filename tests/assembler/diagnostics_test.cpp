// Numbered diagnostics: the message table, counting, the error file and what the host receives.
#include <gtest/gtest.h>

#include <filesystem>

#include "asm_harness.h"
#include "assembler/asm.h"
#include "tests/support/tool_host.h"

using namespace asmtest;

// Checks diagnostics at three levels: the message table read directly, runs inside the test
// process through the harness, and the console program for the error file on disk. In the harness
// runs the status is -1 after a fatal diagnostic and otherwise the number of errors, while
// warnings leave it at 0. Some options live in the global dunmark::A and outlast a run, so the
// order of the calls matters and a test that sets such an option has to undo it.
TEST(Messages, TableHoldsTheMessageTexts) {
    const struct {
        int number;
        const char* text;
    } samples[] = {
        {1, "Unknown command line sub-option '%s'"},
        {2, "Unknown command line option '%.1s'"},
        {39, "Reference to (HL) is not guaranteed to occur in all Rabbit 2000 revisions"},
        {75, "%s"},
        {114, "Code was generated outside of a module"},
        {184, "Dunmark-Rabbit emulated Z180 CALL instruction"},
        {199, "%s"},
        {211, "Segment '%s' exceeds 1MB"},
        {250, "Internal error.  Contact Tarnwick, Inc"},
        {256, "Source line exceeds 511 characters"},
        {301, "%s"},
    };
    for (const auto& s : samples) ASSERT_STREQ(dunmark::messageText(s.number), s.text) << s.number;
    EXPECT_EQ(dunmark::messageText(51), nullptr);
    EXPECT_EQ(dunmark::messageText(1028), nullptr);
    // The count covers numbers 0 to 400. If the table gains a text above 400 that messageCount()
    // includes, the two totals differ and this range has to grow with it.
    int withText = 0;
    for (int n = 0; n <= 400; ++n)
        if (dunmark::messageText(n)) ++withText;
    EXPECT_EQ(withText, dunmark::messageCount());
    EXPECT_GE(withText, 141);
}

// Source text goes into a message as its argument and is never read as a format.
TEST(Messages, SourceTextIsAnArgumentNotAFormat) {
    // ERROR hands its text to message 75, whose own text is just %s. The percent signs must come
    // out unchanged, with a full stop added at the end.
    Result r = assemble("\tdb 1\n\terror %s%n%x\n", "", "fmt.asm");
    ASSERT_EQ(r.diags.size(), 1u) << ::testing::PrintToString(r.numbers()) << r.diags[0].text;
    EXPECT_EQ(r.diags[0].number, 75);
    EXPECT_EQ(r.diags[0].text, "%s%n%x.");
    Result l = assemble("%d%s:\tnop\n%d%s:\tnop\n", "", "fmt2.asm");
    // Either number will do. What matters is that percent signs in a label end in an ordinary
    // diagnostic.
    EXPECT_TRUE(l.has(31) || l.has(10));
}

// A fatal diagnostic ends the file even when the line already had an error: here the label in
// front of FATAL and INCLUDE is error 23 first.
TEST(Diagnostics, FatalIsNeverDroppedAfterAnErrorOnTheLine) {
    for (const char* line : {"lbl\tfatal stop here\n", "lbl\tinclude nothere.inc\n"}) {
        // Both rounds use the same file name, so an object file left from before would spoil the
        // check that none was written.
        std::filesystem::remove("fatalline.obj");
        // The NOP after the fatal line is the probe: had assembly gone on, its byte would show in
        // lineBytes.
        Result r = assemble(std::string(line) + "\tnop\n", "", "fatalline.asm");
        ASSERT_GE(r.diags.size(), 2u) << line;
        EXPECT_EQ(r.diags[0].number, 23) << line;
        EXPECT_GE(r.diags[1].number, 200) << line;
        EXPECT_EQ(r.status, -1) << line;
        EXPECT_FALSE(std::filesystem::exists("fatalline.obj"));
        EXPECT_TRUE(r.lineBytes.empty()) << "the file ends at the fatal line";
    }
}

TEST(Diagnostics, PlainMessageAndBracketsOfTheErrorFile) {
    std::filesystem::remove("a.err");
    writeFile("a.asm", "\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tmsg hello\n");
    Result r = run("a.asm -E(");
    ASSERT_EQ(r.diags.size(), 1u);
    EXPECT_EQ(r.diags[0].severity, 0);
    EXPECT_EQ(r.diags[0].text, "hello.");
    EXPECT_EQ(r.diags[0].line, 7);
}

TEST(Diagnostics, MoreThanFiftyErrorsBecomeFatal) {
    std::string src;
    // 300 does not fit in the 8-bit register A, so each line gives exactly one error and 60 lines
    // pass the limit of fifty.
    for (int i = 0; i < 60; ++i) src += "\tld a,300\n";
    Result r = assemble(src, "", "many.asm");
    EXPECT_TRUE(r.has(255));
    EXPECT_EQ(r.status, -1);
    Result unlimited = assemble(src, "-E*", "many.asm");
    EXPECT_FALSE(unlimited.has(255));
    // With -E* there is no limit, and the status is the full error count, 60, instead of the -1 of
    // a fatal end.
    EXPECT_EQ(unlimited.status, 60);
}

TEST(Diagnostics, WarningSuppression) {
    const char* src = "\tcall nz,x\nx:\tret\n";
    EXPECT_TRUE(assemble(src, "", "w.asm").has(184));
    // Suppressing number 100 must leave 184 alone, which shows that the number after -W is matched
    // and does not switch off warnings as a whole.
    EXPECT_TRUE(assemble(src, "-W100", "w.asm").has(184));
    Result all = assemble(src, "-W", "w.asm");
    EXPECT_FALSE(all.has(184));
    EXPECT_TRUE(assemble(src, "", "w.asm").has(184)) << "-W lasts for one run";
    EXPECT_FALSE(assemble(src, "-W184", "w.asm").has(184));
    EXPECT_FALSE(assemble(src, "", "w.asm").has(184)) << "suppressed numbers stay for later runs";
    // The numbers given with -W stay in the global options, so without this the later tests in
    // this process would never see warning 184.
    dunmark::A.opt.suppressed.clear();
}

TEST(Diagnostics, LongLineIsFatalAtTheLimit) {
    // The text before the filler is 7 characters, counting the tab, so 7 + 504 makes a line of
    // 511. The newline brings the string to 512 but does not count towards the limit. The second
    // string has one more x and is a line of 512, the first length refused.
    std::string ok = "\tdb 1 ;" + std::string(511 - 7, 'x') + "\n";
    ASSERT_EQ(ok.size(), 512u);
    EXPECT_EQ(assemble(ok, "", "long.asm").status, 0);
    std::string bad = "\tdb 1 ;" + std::string(512 - 7, 'x') + "\n";
    Result r = assemble(bad, "", "long.asm");
    EXPECT_TRUE(r.has(256));
    EXPECT_EQ(r.status, -1);
}

TEST(Diagnostics, ErrorFileIsKeptWithDiagnosticsAndDeletedWhenClean) {
    std::string prog = std::string(ORVANE_BIN_DIR) + "/DunmarkRabbit";
    std::string dir = std::filesystem::current_path().string();
    writeFile("ef.asm", "\tnop\n\tcall nz,x\nx:\tret\n");
    auto warned = test_support::runProgramCaptured(prog, {"ef.asm", "-E("}, dir, {"DUNMARKOPT"});
    EXPECT_EQ(warned.status, 0);
    std::string err = readFile("ef.err");
    EXPECT_NE(err.find("ef.asm(2) - Warning 184: Dunmark-Rabbit emulated Z180 CALL instruction."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("call nz,x"), std::string::npos) << "the offending source line";
    writeFile("ef.asm", "\tnop\n");
    auto clean = test_support::runProgramCaptured(prog, {"ef.asm", "-E"}, dir, {"DUNMARKOPT"});
    EXPECT_EQ(clean.status, 0);
    // ef.err exists from the first run, so this shows that a run without diagnostics removes an
    // old error file as well as leaving none of its own.
    EXPECT_FALSE(std::filesystem::exists("ef.err"));
}

// Each line gets one error per pass, but a line is known by its file: the same error on line 2
// of an include and on line 2 of the source is two messages.
TEST(Diagnostics, SameErrorOnTheSameLineOfAnotherFileIsKept) {
    writeFile("twice.inc", "\tnop\n\tld a,missing\n");
    Result r = assemble("\tinclude twice.inc\n\tld a,missing\n", "", "twice.asm");
    std::vector<std::string> files;
    for (const Diag& d : r.diags)
        if (d.number == 30 && d.line == 2)
            files.push_back(std::filesystem::path(d.file).filename().string());
    EXPECT_EQ(files, (std::vector<std::string>{"twice.inc", "twice.asm"}))
        << ::testing::PrintToString(r.numbers());
}
