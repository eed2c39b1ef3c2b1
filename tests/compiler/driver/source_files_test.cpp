#include "compiler/driver/source_files.h"
#include "compiler/pipeline/stages.h"
#include "tests/compiler/driver/compiler_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using fixture::CompilerTest;
using fixture::readFile;
using fixture::runConsole;
using fixture::runHost;
using fixture::writeFile;

namespace {

// Replaces the stand-in parser with one that keeps the logical characters it reads.
std::string charactersRead;
// Starts from empty text because a test may run it more than once. The character stays an int
// until it has been compared with EndMark, and is narrowed only afterwards.
void collectCharacters() {
    charactersRead.clear();
    for (int c; (c = pelcor::getChar()) != pelcor::EndMark;) charactersRead += static_cast<char>(c);
}

}  // namespace

TEST_F(CompilerTest, SourceNamesGetTheirExtension) {
    // The dot in the folder's name must not pass for an extension: dir.x/main still has to become
    // dir.x/main.c.
    std::filesystem::create_directory("dir.x");
    writeFile("main.c", "\n");
    writeFile("dir.x/main.c", "\n");
    struct Case {
        std::string given, opened;
    } cases[] = {{"main", "/main.c"}, {"main.c", "/main.c"}, {"dir.x/main", "/dir.x/main.c"}};
    for (const Case& c : cases) {
        auto run = runHost(c.given);
        ASSERT_EQ(run.compiled.size(), 1u) << c.given;
        EXPECT_EQ(run.compiled[0].name, folder + c.opened);
    }
}

TEST_F(CompilerTest, IncludesAreFoundAsWrittenThenAlongThePathsInOrder) {
    std::filesystem::create_directories("first");
    std::filesystem::create_directories("second");
    // Each copy of inc.h reports a different identifier, so the message text tells which one was
    // opened. second is given first on the command line and must win.
    writeFile("second/inc.h", "error 400 second\n");
    writeFile("first/inc.h", "error 400 first\n");
    writeFile("x.c", "include inc.h\n");
    auto run = runHost("-Isecond -Ifirst x.c");
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].text, "Undefined identifier 'second' referenced.");
    EXPECT_EQ(run.messages[0].file, folder + "/second/inc.h");
    EXPECT_EQ(run.messages[0].line, 1);
    // A copy found under the name as written comes before the one in second.
    writeFile("inc.h", "error 400 here\n");
    run = runHost("-Isecond x.c");
    EXPECT_EQ(run.messages[0].text, "Undefined identifier 'here' referenced.");
    // y.c does not exist, so this is the error for the source itself and not for an include.
    run = runHost("-Inowhere y.c");
    EXPECT_EQ(run.numbers(), (std::vector<int>{1004}));
}

TEST_F(CompilerTest, MessagesAfterAnIncludeBelongToTheParentAgain) {
    writeFile("inc.h", "int a;\nint b;\n");
    writeFile("x.c", "int x;\ninclude inc.h\nerror 400 after\n");
    auto run = runHost("x.c");
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].file, folder + "/x.c");
    EXPECT_EQ(run.messages[0].line, 3);
}

TEST_F(CompilerTest, PreprocessedOutputMarksIncludeBoundaries) {
    writeFile("inc.h", "int i;\n");
    writeFile("x.c", "include inc.h\nint x;\n");
    // A "File:" line is written on entering inc.h and another on returning to x.c, so that the
    // text after each can be traced to its file. -P- gives the same text without them.
    runConsole({"-P", "x.c"});
    EXPECT_EQ(readFile("x.ppc"), "include inc.h\nFile: " + folder +
                                     "/inc.h\nint i;\nFile: " + folder + "/x.c\nint x;\n");
    runConsole({"-P-", "x.c"});
    EXPECT_EQ(readFile("x.ppc"), "include inc.h\nint i;\nint x;\n");
}

TEST_F(CompilerTest, LastLineWithoutLineEndStillEnds) {
    writeFile("x.c", "int x;\nerror 400 last");
    auto run = runHost("x.c");
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].line, 2);
}

TEST_F(CompilerTest, LogicalCharactersDropReturnsJoinLinesAndReplaceTrigraphs) {
    pelcor::compilerStages().parse = collectCharacters;
    // The question marks are split over adjacent literals so that the compiler building this test
    // cannot take them for trigraphs. With -OT the first group becomes #, the returns vanish, and
    // the backslash joins ab and cd. The group before x is not a trigraph and stays as it is.
    writeFile("t.c",
              "?"
              "?=define X 1\r\nab\\\r\ncd ?"
              "?x\n");
    runHost("-OT t.c");
    EXPECT_EQ(charactersRead,
              "#define X 1\nabcd ?"
              "?x\n");
    // Without -OT the trigraph is left alone, but returns are still dropped and lines still
    // joined.
    runHost("t.c");
    EXPECT_EQ(charactersRead,
              "?"
              "?=define X 1\nabcd ?"
              "?x\n");
}

TEST_F(CompilerTest, LineCommentContinuedByABackslashWarnsOnce) {
    // The parse function sets the comment flag itself, so that getChar treats the whole text as a
    // line comment, and clears it afterwards because the flag is shared state.
    pelcor::compilerStages().parse = [] {
        pelcor::preprocessorView().inLineComment = true;
        pelcor::preprocessorView().lineCommentWarned = false;
        collectCharacters();
        pelcor::preprocessorView().inLineComment = false;
    };
    // Two lines end in a backslash, so a warning for each join would give two messages instead of
    // one.
    writeFile("c.c", "// one \\\ntwo \\\nthree\n");
    auto run = runHost("c.c");
    EXPECT_EQ(run.numbers(), (std::vector<int>{908}));
    EXPECT_EQ(run.messages[0].severity, 1);
}

TEST_F(CompilerTest, IncludeNestingIsLimited) {
    // The file includes itself without end, so only the depth limit can stop the run.
    writeFile("self.h", "include self.h\n");
    writeFile("x.c", "include self.h\n");
    auto run = runHost("x.c");
    EXPECT_EQ(run.numbers(), (std::vector<int>{1010}));
    EXPECT_EQ(run.result, 0xFFFF);
    // The fatal end must also close the includes that were open, or the depth would stay above 0.
    EXPECT_EQ(pelcor::includeDepth(), 0);
}

TEST_F(CompilerTest, UncreatableOutputIsFatal) {
    writeFile("x.c", "\n");
    // A folder that already has the output's name makes creating the file fail.
    std::filesystem::create_directory("x.$$$");
    auto run = runHost("x.c");
    ASSERT_EQ(run.numbers(), (std::vector<int>{1006}));
    EXPECT_EQ(run.messages[0].text, "Cannot create 'x.$$$'.");
}

TEST_F(CompilerTest, ScannerSnapshotRestoresThePositionAndClosesLaterIncludes) {
    // Static, so that the lambda can reach them without a capture and the test can read them after
    // the run.
    static std::string first, again;
    static int lineAtSnapshot, lineAfterRestore, depthAfterRestore;
    pelcor::compilerStages().parse = [] {
        first.clear();
        again.clear();
        for (int i = 0; i < 4; ++i) pelcor::getChar();  // "int "
        lineAtSnapshot = pelcor::currentLine();
        pelcor::ScannerSnapshot* snapshot = pelcor::saveScannerState();
        // Reads "x;" after the snapshot. The loop stops only at a line end, so the source must
        // have one beyond the current position.
        for (int c; (c = pelcor::getChar()) != '\n';) first += static_cast<char>(c);
        pelcor::findFile("inc.h", nullptr, 1);
        pelcor::restoreScannerState(snapshot, true);
        lineAfterRestore = pelcor::currentLine();
        depthAfterRestore = pelcor::includeDepth();
        for (int c; (c = pelcor::getChar()) != '\n';) again += static_cast<char>(c);
    };
    writeFile("inc.h", "int i;\n");
    writeFile("s.c", "int x;\nint y;\n");
    runHost("s.c");
    EXPECT_EQ(first, "x;");
    EXPECT_EQ(again, "x;");
    EXPECT_EQ(lineAfterRestore, lineAtSnapshot);
    // The source itself counts as depth 1, so this shows that inc.h is no longer open.
    EXPECT_EQ(depthAfterRestore, 1);
}

TEST_F(CompilerTest, NoOutputFileVariantOpensNothing) {
    writeFile("d.c", "int x;\n");
    // With -YD the file still counts as compiled and the run succeeds, but neither the .asm nor
    // the .$$$ file appears.
    auto run = runHost("-YD d.c");
    EXPECT_EQ(run.compiled.size(), 1u);
    EXPECT_FALSE(fixture::exists("d.asm"));
    EXPECT_FALSE(fixture::exists("d.$$$"));
    EXPECT_EQ(run.result, 0);
}
