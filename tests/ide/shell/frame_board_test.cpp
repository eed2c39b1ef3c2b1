// The IDE end to end: the program starts with the sample project named on its command line,
// connects to the simulated board on its own thread, builds the project from the Build menu,
// loads the program, runs it to its end, and closes in order.
#include "tests/ide/shell/shell_frame.h"
#include "tests/ide/project/sample_build.h"

#include <fstream>

#include "debugger/core/value.h"
#include "editor/editor_window.h"

namespace {

namespace fs = std::filesystem;

class FrameOnBoard : public shell_test::BoardFrame {
protected:
    void SetUp() override {
        BoardFrame::SetUp();
        folder = fs::current_path() / "sample";
        sample::prepare(folder);
    }
    void TearDown() override {
        BoardFrame::TearDown();
        WApplication::SetArgumentsForTesting(std::nullopt);
        std::error_code error;
        fs::current_path(folder.parent_path(), error);
    }
    // The sample built, loaded from the frame's Make and stopped at main.
    void startLoaded() {
        {
            sample::OpenProject library(folder / "util/util.prj", -1);
            ASSERT_EQ(library.Make(), project::kBuilt) << sample::report(library);
        }
        WApplication::SetArgumentsForTesting(
            std::vector<std::string>{(folder / "calc.prj").string()});
        WApplication::SetKeyboardModifiersForTesting(0);
        TarnwickOrvane& f = startFrame();
        ASSERT_TRUE(connected());
        ASSERT_TRUE(makeAndLoad(f));
    }
    fs::path folder;
};

TEST_F(FrameOnBoard, MakeFromTheMenuBuildsTheSampleWhichLoadsAndRuns) {
    {
        // The library the program links, built as its own project.
        sample::OpenProject library(folder / "util/util.prj", -1);
        ASSERT_EQ(library.readResult, 0);
        ASSERT_EQ(library.Make(), project::kBuilt) << sample::report(library);
    }
    const std::string projectFile = (folder / "calc.prj").string();
    WApplication::SetArgumentsForTesting(std::vector<std::string>{projectFile});
    WApplication::SetKeyboardModifiersForTesting(0);  // the connection starts with the frame
    TarnwickOrvane& f = startFrame();
    ASSERT_NE(f.Project(), nullptr) << ::testing::PrintToString(boxes.size());
    EXPECT_EQ(f.GetText(), title());
    ASSERT_TRUE(connected());
    EXPECT_FALSE(f.MenuItem(1117)->IsEnabled());
    EXPECT_TRUE(f.MenuItem(1118)->IsEnabled());

    ASSERT_TRUE(makeAndLoad(f));  // Make: builds, links and loads the current model's program
    EXPECT_EQ(f.Project()->lastResult, project::kBuilt);
    wtesting::ProcessEvents();
    EXPECT_EQ(f.StatusBar()->GetPaneText(2).rfind("Loaded: calc", 0), 0u)
        << f.StatusBar()->GetPaneText(2);
    EXPECT_TRUE(f.MenuItem(1095)->IsEnabled());   // Run
    EXPECT_FALSE(f.MenuItem(1096)->IsEnabled());  // Stop
    EXPECT_TRUE(wtesting::SaveImage(f, imagePath("shell_frame_loaded")));

    // Run to address asks for the address and runs there.
    std::string prompt;
    wtesting::OnNextModal([&](WDialog& d) {
        prompt = d.GetControl(101)->GetText();
        d.GetControl(102)->SetText("__cstart_exit");
        clickMiddle(*d.GetControl(103));
    });
    ASSERT_TRUE(f.MenuItem(1097)->IsEnabled());
    f.MenuItem(1097)->Click();
    EXPECT_EQ(prompt, "Enter address to run to");
    ASSERT_TRUE(waitFor([&] { return !f.debugger->running.load(); }, 30000));
    value results;
    ASSERT_TRUE(f.debugger->debugInfo->globals.Find("_results", results));
    auto bytes = board().readMemory(results.v, 4);
    EXPECT_EQ(int16_t(bytes[0] | bytes[1] << 8), 42);   // twice(21)
    EXPECT_EQ(int16_t(bytes[2] | bytes[3] << 8), -14);  // -(3+1+4+1+5)

    closeFrame();
    EXPECT_EQ(project::ProjectForm::projectForm, nullptr);
    EXPECT_EQ(Debugger::GetDebugger(), nullptr);
    EXPECT_EQ(setting("Autoload"), "1");
}

// Make of a model that is up to date still loads its program when the user asked for the load.
TEST_F(FrameOnBoard, MakeOfAnUpToDateModelLoadsItsProgram) {
    ASSERT_NO_FATAL_FAILURE(startLoaded());
    TarnwickOrvane& f = *frame;
    f.MenuItem(1108)->Click();  // Unload program
    ASSERT_TRUE(waitFor([&] { return !f.debugger->debugInfoLoaded.load(); }, 10000));
    ASSERT_TRUE(makeAndLoad(f));
    EXPECT_EQ(f.Project()->lastResult, project::kBuildUpToDate);
}

// File, Exit while the program runs on the board: the debugger stops its threads before the port
// and the board go, and nothing touches either after.
TEST_F(FrameOnBoard, ExitWhileTheProgramRunsClosesInOrder) {
    ASSERT_NO_FATAL_FAILURE(startLoaded());
    TarnwickOrvane& f = *frame;
    f.MenuItem(1095)->Click();  // Run: the sample loops after main
    ASSERT_TRUE(waitFor([&] { return f.debugger->running.load(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return board().mode() == board::SimBoard::Mode::Running; }, 10000));

    answer = IDNO;
    f.MenuItem(1022)->Click();
    wtesting::ProcessEvents();
    EXPECT_FALSE(f.IsValid());
    closeFrame();
    EXPECT_EQ(Debugger::GetDebugger(), nullptr);
}

// The program ends while its frame refused to close (an unsaved editor, Cancel): the frame still
// goes the close road, so the debugger's threads end before the frame they post to is deleted.
TEST_F(FrameOnBoard, AFrameThatRefusedToCloseStillEndsTheDebuggerWhenTheProgramEnds) {
    ASSERT_NO_FATAL_FAILURE(startLoaded());
    TarnwickOrvane& f = *frame;
    f.MenuItem(1095)->Click();  // Run: the monitor thread watches the board
    ASSERT_TRUE(waitFor([&] { return f.debugger->running.load(); }, 10000));

    std::string path = (fs::current_path() / "note.txt").string();
    std::ofstream(path) << "first\n";
    f.SendMessage(shell::CmdNumber(shell::kCMDopenFile), reinterpret_cast<intptr_t>(path.c_str()),
                  0);
    wtesting::ProcessEvents();
    Editor* editor = Editor::FindEditor(path);
    ASSERT_NE(editor, nullptr);
    WWindow* edit = wtesting::FindByName(*editor, "_edit");
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    wtesting::TypeText(*edit, "x");
    answer = IDCANCEL;  // "Save changes?" answered Cancel
    EXPECT_FALSE(f.Close());
    ASSERT_TRUE(f.IsValid());
    ASSERT_NE(Debugger::GetDebugger(), nullptr);

    shell::DeleteProgram();
    frame = nullptr;
    EXPECT_EQ(Debugger::GetDebugger(), nullptr);
}

}  // namespace
