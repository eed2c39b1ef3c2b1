/*
 * Make runs are checked by what they compile. The tests build a small project in the fixture's
 * folder, give its files chosen ages, list the sources in a project file and then look at the
 * run's compiled files and messages. The usual start is currentProject, a state in which nothing
 * is due, so a test changes one thing and any compilation can be put down to that change. The last
 * test needs no project and checks object names directly.
 */
#include "compiler/driver/make_mode.h"
#include "platform/base/file_system.h"
#include "tests/compiler/driver/compiler_fixture.h"
#include "tests/support/fake_object_file.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <ctime>
#include <filesystem>

using fixture::CompilerTest;
using fixture::readFile;
using fixture::runConsole;
using fixture::runHost;
using fixture::writeFile;

namespace {

// Sets access and modification time alike, in whole seconds. A failed ASSERT leaves only this
// helper, so the calling test goes on after it.
void setTime(const std::string& name, std::time_t when) {
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(name.c_str(), times), 0);
}

// The stamp is read back from the file rather than worked out from the time given to setTime, so
// it has the form a run would read from the same file.
std::uint32_t stampOf(const std::string& name) { return platform::fileDosStamp(name).value(); }

// main.c with an object that records its current stamp; the object is an hour newer.
void currentProject(std::time_t now) {
    writeFile("main.c", "int x;\n");
    writeFile("defs.h", "#define X\n");
    // Dating must come after writing, which would set the time to the present, and before the
    // object is made, because the object records the stamp main.c has at that moment.
    setTime("main.c", now - 7200);
    setTime("defs.h", now - 7200);
    test_support::writeFakeObject("main.obj", {{"main.c", stampOf("main.c"), {}}});
    // An hour back leaves room for a file that is newer than the object and still in the past,
    // such as one dated now - 60.
    setTime("main.obj", now - 3600);
}

}  // namespace

TEST_F(CompilerTest, MakeRebuildsOnlyWhatIsOutOfDate) {
    const std::time_t now = std::time(nullptr);
    currentProject(now);
    writeFile("proj.mak", "main : defs.h\n");

    auto run = runConsole({"@proj.mak"});
    EXPECT_TRUE(run.compiled.empty());
    EXPECT_NE(run.out.find("MAKE file is up to date\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.result, 0);

    // main.c still matches its recorded stamp, so only the dependency named in the project file
    // can make it due.
    setTime("defs.h", now - 60);  // newer than the object
    run = runConsole({"-Y", "@proj.mak"});
    ASSERT_EQ(run.compiled.size(), 1u);
    EXPECT_EQ(run.compiled[0].name, folder + "/main.c");
    EXPECT_EQ(run.out.find("MAKE file is up to date"), std::string::npos);

    // The project is set up afresh because the newer defs.h would cause a compilation by itself.
    // main.c then becomes a day old, well before the object, so a plain "newer than" test would
    // miss it.
    currentProject(now);
    setTime("main.c", now - 86400);  // an older source differs from the recorded stamp too
    EXPECT_EQ(runConsole({"@proj.mak"}).compiled.size(), 1u);

    currentProject(now);
    EXPECT_EQ(runConsole({"-A", "-Z", "@proj.mak"}).compiled.size(), 1u);
    currentProject(now);
    EXPECT_TRUE(runConsole({"@proj.mak"}).compiled.empty());  // -A did not outlive its run
}

TEST_F(CompilerTest, MakeLineOptionsApplyToTheLineAndLaterLines) {
    const std::time_t now = std::time(nullptr);
    currentProject(now);
    writeFile("b.c", "\n");
    // Comment lines and the empty line name no source. -Oa stands on main's line, yet b.c on the
    // next line is compiled with it.
    writeFile("proj.mak", "; the project\n# ignored\n\nmain -Oa\nb.c ; note\n");
    auto run = runConsole({"@proj.mak"});
    ASSERT_EQ(run.compiled.size(), 1u);  // main is current, b has no object
    EXPECT_EQ(run.compiled[0].name, folder + "/b.c");
    EXPECT_TRUE(run.compiled[0].options.autosStatic);
}

TEST_F(CompilerTest, MakeDependencyRecordsWithAD) {
    const std::time_t now = std::time(nullptr);
    currentProject(now);
    // The object now also records gone.h, which is never written. Without -AD that record does not
    // matter and main stays current; with -AD it makes main due.
    test_support::writeFakeObject("main.obj",
                                  {{"main.c", stampOf("main.c"), {{0x12345678, "gone.h"}}}});
    // Writing the object again gave it a new time, so its age has to be restored.
    setTime("main.obj", now - 3600);
    writeFile("proj.mak", "main\n");
    EXPECT_TRUE(runConsole({"@proj.mak"}).compiled.empty());
    EXPECT_EQ(runConsole({"-AD", "@proj.mak"}).compiled.size(), 1u);
}

TEST_F(CompilerTest, MakeMissingSourceOrDependencyEndsTheRun) {
    const std::time_t now = std::time(nullptr);
    currentProject(now);
    writeFile("proj.mak", "missing\nmain\n");
    // -A would compile main in any case, so the empty list shows that the run ended at the missing
    // name before reaching the next line.
    auto run = runHost("-A @proj.mak");
    ASSERT_EQ(run.numbers(), (std::vector<int>{1021}));
    EXPECT_EQ(run.messages[0].text,
              "Cannot find or open source file '" + folder + "/missing.c' in MAKE.");
    EXPECT_TRUE(run.compiled.empty());
    EXPECT_EQ(run.result, 0xFFFF);

    writeFile("proj.mak", "main : nothere.h\n");
    run = runHost("@proj.mak");
    ASSERT_EQ(run.numbers(), (std::vector<int>{1023}));
    EXPECT_EQ(run.messages[0].text, "Cannot find dependency file 'nothere.h' in MAKE.");
}

TEST_F(CompilerTest, MakeDependenciesAreSearchedAlongTheIncludePaths) {
    const std::time_t now = std::time(nullptr);
    currentProject(now);
    std::filesystem::create_directory("inc");
    writeFile("inc/deep.h", "\n");
    // Newer than the object, so finding it through -Iinc makes main due. If the path were not
    // searched, the run would compile nothing.
    setTime("inc/deep.h", now - 60);
    writeFile("proj.mak", "-Iinc\nmain : deep.h\n");
    EXPECT_EQ(runConsole({"@proj.mak"}).compiled.size(), 1u);
}

TEST_F(CompilerTest, MakeShellLinesRunOnlyAfterACleanBuild) {
    const std::time_t now = std::time(nullptr);
    currentProject(now);
    writeFile("b.c", "\n");
    writeFile("bad.c", "error 400 x\n");
    // One shell line stands ahead of the source and one after it; only the second leaves its file.
    writeFile("proj.mak", "*echo before > before.txt\nb.c\n*echo after > after.txt\n");
    runConsole({"-N", "@proj.mak"});
    EXPECT_FALSE(fixture::exists("before.txt"));
    EXPECT_EQ(readFile("after.txt"), "after\n");

    // The error in bad.c keeps the shell line after it from running.
    writeFile("proj.mak", "bad.c\n*echo failed > failed.txt\n");
    runConsole({"@proj.mak"});
    EXPECT_FALSE(fixture::exists("failed.txt"));
}

// No fixture folder is set up here, so the C source's object is compared with whatever folder is
// current.
TEST(MakeObjectName, CSourcesUseTheOutputFolderAssemblerSourcesTheirOwn) {
    EXPECT_EQ(pelcor::makeObjectName("/src/util.asm", true), "/src/util.obj");
    EXPECT_EQ(pelcor::makeObjectName("/src/main.c", false),
              platform::currentFolder() + "/main.obj");
}
