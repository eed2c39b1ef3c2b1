// A project's program loads into the simulated board through the debugger library after the
// up-to-date check, and runs: up to date it loads at once; out of date the user may load the
// older program or stop; a library project is not loaded.
#include "ide/project/binding/ide_project_host.h"

#include "debugger/core/breakpoints.h"
#include "debugger/core/value.h"
#include "tests/debugger/target/board_session_fixture.h"
#include "tests/debugger/target/debug_program.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using project::FDX;
using project::IdeProjectHost;
using project::ProjectForm;

const char* const kMain =
    "int total, done;\n"                     // 1
    "int square(int v) { return v * v; }\n"  // 2
    "int main(void) {\n"                     // 3
    "    int i;\n"                           // 4
    "    for (i = 1; i <= 4; i++)\n"         // 5
    "        total += square(i);\n"          // 6
    "    done = 1;\n"                        // 7
    "    for (;;)\n"                         // 8
    "        ;\n"                            // 9
    "}\n";

// The base class supplies the board, the debugger and the recorded boxes; this class adds a built
// program and a project that matches it.
class ProjectLoad : public ravel_test::BoardSession {
protected:
    // The base class is set up first, because the connection made here needs its session. A failed
    // assertion leaves SetUp early, and the test body is then not run.
    void SetUp() override {
        BoardSession::SetUp();
        folder = (fs::current_path() / "squares").string();
        // An empty string means that the program was built; other text is shown by the failed
        // assertion.
        ASSERT_EQ(ravel_test::buildDebugProgram(folder, {{"main.c", kMain}}, "prog"), "");
        // The linker names its output "prog.TVX"; the program file may be asked for as
        // "prog.tvx" as well.
        fs::create_symlink("prog.TVX", folder + "/prog.tvx");
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        project.SetHost(&host);
        project.UpdateTitle(folder + "/prog.prj");
        auto source = std::make_shared<FDX>("", project::kCSource);
        // The record points at main.obj, the object already made in the folder. The tests that
        // change file times measure from that same file.
        source->outName = source->objectFile = "main.obj";
        source->sourceDebug = true;
        // The order of location is not the order of insertion: CStart.obj takes 0, main.obj 1 and
        // the library 2.
        source->locationIndex = 1;
        project.InsertItem("main.c", source);
        auto start = std::make_shared<FDX>("", project::kObjectFile);
        start->objectFile = "CStart.obj";
        start->locationIndex = 0;
        project.InsertItem("CStart.obj", start);
        auto library = std::make_shared<FDX>("", project::kLibraryFile);
        library->objectFile = "PelcorRabbit.lib";
        library->locationIndex = 2;
        project.InsertItem("PelcorRabbit.lib", library);
        // The segments the program was linked with by hand.
        struct Segment {
            const char* name;
            std::uint32_t kind;  // CODE 0, DATA 1, STACK 2, FARCODE 6
            const char* start;
            const char* end;
            bool overlap, precede;
            const char* copyOf;
        } segments[] = {
            {"CODE", 0, "01100", "", false, false, ""},
            {"CONST", 1, "", "", false, false, ""},
            {"DATA", 1, "", "", false, false, ""},
            {"FARCODE", 6, "", "", true, false, ""},
            {"FARCONST", 1, "", "", true, false, ""},
            {"BSS", 1, "", "", false, true, ""},
            {"BSSZ", 1, "", "", false, true, ""},
            {"IDATA", 1, "", "", false, true, "DATA"},
            {"STACK", 2, "0DFFF", "1FFFF", false, false, ""},
            {"FARBSS", 1, "", "", false, false, ""},
        };
        // Places 0 to 2 belong to the three modules above, so the ten segments take 3 to 12 in the
        // order of the table.
        int place = 3;
        for (const Segment& s : segments) {
            auto segment = std::make_shared<FDX>("", project::kSegment);
            segment->segment = s.name;
            segment->segmentKind = s.kind;
            segment->start = s.start;
            segment->endAddr = s.end;
            segment->overlap = s.overlap;
            segment->precede = s.precede;
            // A segment is a copy exactly when copyOf is not empty: IDATA names DATA and gets
            // true, the other nine get false.
            segment->copy = *s.copyOf != 0;
            segment->sourceSegment = s.copyOf;
            segment->locationIndex = place++;
            project.linkOptions.locateList.push_back(segment);
        }
        project.linkOptions.HEX_cb = true;
        project.linkOptions.HEX_tb = "32";
        // The library item is inserted without a folder; this search path gives the linker a place
        // to look for it.
        project.linkOptions.search_lb = {std::string(ORVANE_BIN_DIR) + "/Lib"};
    }
    // The form's check thread may still be using the project, so it has to end before the session
    // is taken down.
    void TearDown() override {
        project.WaitForCheckThread();
        BoardSession::TearDown();
    }
    // Waits in two steps, each with its own limit: first for the load to finish, then for the
    // target to stand still with no monitor thread at work. False means that one of the waits ran
    // out, so the tests assert on it before they go on.
    bool loaded() {
        return waitFor([&] { return !debugger->Loading(); }, 30000) &&
               waitFor(
                   [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); },
                   10000);
    }
    // Changes the loop's bound and makes the source newer than its object.
    void editMain(const char* bound) {
        std::string source = kMain;
        source.replace(source.find("i <= 4"), 6, bound);
        std::ofstream(folder + "/main.c") << source;
        // The time is set from the object's rather than left to the clock: a write soon after the
        // build could fall in the same time step as main.obj and look current.
        fs::last_write_time(folder + "/main.c",
                            fs::last_write_time(folder + "/main.obj") + std::chrono::seconds(10));
    }
    // Runs the loaded program to its endless loop and reads what it computed.
    long runToTheEnd() {
        unsigned address = 0;
        EXPECT_TRUE(debugger->SourceLineHasDebugInfo((folder + "/main.c").c_str(), 7, &address));
        debugger->SetSourceBP(folder + "/main.c", 7);
        debugger->Run();
        EXPECT_TRUE(waitFor([&] { return !debugger->running.load(); }, 10000));
        value total;
        // The debug information lists the C variable total with a leading underscore.
        EXPECT_TRUE(debugger->debugInfo->globals.Find("_total", total));
        auto bytes = board().readMemory(total.v, 2);
        // Joins the two bytes of the int, low byte first: a total of 30 lies in memory as 1E 00.
        return bytes[0] | bytes[1] << 8;
    }
    std::string folder;
    IdeProjectHost host{nullptr};
    ProjectForm project;
};

TEST_F(ProjectLoad, AnUpToDateProgramLoadsAtOnceAndRuns) {
    project.LoadIntoDebugger(true, false);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    // Only the stem is compared, because the extension may be written as TVX or tvx.
    EXPECT_EQ(fs::path(project.programFile).stem(), "prog");
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(debugger->debugInfoLoaded.load());
    EXPECT_EQ(runToTheEnd(), 1 + 4 + 9 + 16);
}

TEST_F(ProjectLoad, AnOutOfDateProgramIsLoadedOnlyWhenTheUserSaysNo) {
    // The source changed after its object was made.
    fs::last_write_time(folder + "/main.c",
                        fs::last_write_time(folder + "/main.obj") + std::chrono::seconds(10));
    // Cancel must leave the debugger as it was: no load under way and no debug information.
    answer = IDCANCEL;
    project.LoadIntoDebugger(true, false);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_EQ(boxes[0].text,
              "Project or current model is not up to date.\n\nClick Yes to make project before "
              "continuing\nor No to use out of date '" +
                  project.programFile + "'.");
    EXPECT_FALSE(debugger->Loading());
    EXPECT_FALSE(debugger->debugInfoLoaded.load());

    // The first question is still in boxes, so a count of 2 means that it was asked once more and
    // that No then loaded the older program.
    answer = IDNO;
    project.LoadIntoDebugger(true, true);
    ASSERT_EQ(boxes.size(), 2u);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(debugger->debugInfoLoaded.load());
}

TEST_F(ProjectLoad, AMakeAfterAnEditRebuildsLoadsAndRunsTheNewProgram) {
    editMain("i <= 5");
    // The tools are bound only around the make; the next test makes the same edit without binding
    // them and gets an error.
    project.BindTools(true);
    project.Make(true);
    project.BindTools(false);
    EXPECT_EQ(project.lastResult, project::kBuilt) << ::testing::PrintToString(boxTexts());
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(debugger->debugInfoLoaded.load());
    // A total of 55 instead of 30 shows that the new program is running, since the old loop ended
    // at 4.
    EXPECT_EQ(runToTheEnd(), 1 + 4 + 9 + 16 + 25);
}

// The worker asks its question through the user-interface thread, which is waiting for it.
TEST_F(ProjectLoad, AMakeWithoutTheCompilerSaysSoAndLoadsNothing) {
    editMain("i <= 5");
    project.Make(true);
    EXPECT_EQ(project.lastResult, project::kBuildErrors);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("is required to execute compiler."), std::string::npos)
        << boxes[0].text;
    EXPECT_FALSE(debugger->Loading());
    EXPECT_FALSE(debugger->debugInfoLoaded.load());
}

TEST_F(ProjectLoad, ALibraryIsNotLoaded) {
    // With linked false the project counts as a library. The box then names prog.lib although
    // programFile says prog.TVX, so the name shown does not carry the program's extension.
    project.linked = false;
    project.programFile = "prog.TVX";
    project.LoadIntoDebugger(true, false);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cannot load or run library 'prog.lib'");
    EXPECT_FALSE(debugger->Loading());
    EXPECT_FALSE(debugger->debugInfoLoaded.load());
}

}  // namespace
