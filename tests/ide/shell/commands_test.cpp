// The commands of the Project, File and Options menus on the frame, with the sample project.
#include "tests/ide/shell/shell_frame.h"
#include "tests/ide/project/sample_build.h"

#include <algorithm>
#include <csignal>
#include <fstream>

#include <sys/resource.h>

#include "editor/editor_window.h"
#include "platform/ui/dialogs.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Drives the frame through its menu items, by id, on a freshly prepared copy of the sample
// project, and checks the windows, message boxes, settings and files that result. SetUp prepares
// the sample before the frame starts. A test that reaches a file dialog calls choose() first,
// because the dialog is answered by the responder installed there, which also records the request.
// click() then runs the command and the events it queued, so the checks after it see the finished
// state.
class Commands : public shell_test::ShellFrame {
protected:
    void SetUp() override {
        ShellFrame::SetUp();
        folder = fs::current_path() / "sample";
        sample::prepare(folder);
        startFrame();
    }
    void TearDown() override {
        ShellFrame::TearDown();
        // The responder holds a pointer to this fixture, so it must not outlive the test.
        WCommonDialogs::SetResponder({});
        // The error_code form keeps a failed change of folder from throwing out of TearDown. The
        // parent of the sample is the folder that was current when SetUp built the path.
        std::error_code error;
        fs::current_path(folder.parent_path(), error);
    }
    // The file dialogs answer with these paths (none: Cancel).
    void choose(std::vector<std::string> paths) {
        // Takes the paths by copy, as the responder runs after choose() has returned.
        WCommonDialogs::SetResponder([paths, this](const WCommonDialogRequest& r) {
            requests.push_back(r);
            WCommonDialogAnswer a;
            a.accepted = !paths.empty();
            if (!paths.empty()) a.path = paths[0];
            // A single choice is handed over in path alone; with several, path has the first and
            // paths the whole list.
            if (paths.size() > 1) a.paths = paths;
            return a;
        });
    }
    void click(int id) {
        WMenuItem* item = frame->MenuItem(id);
        // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
        // line.
        ASSERT_NE(item, nullptr) << id;
        item->Click();
        wtesting::ProcessEvents();
    }
    fs::path folder;
    std::vector<WCommonDialogRequest> requests;
};

TEST_F(Commands, OpenProjectTakesTheNameWithoutExtensionAndCloseTurnsTheMenusOff) {
    choose({(folder / "calc").string()});
    click(1002);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Open project");
    // The project is dereferenced below, so a failed open stops here and shows the first box, if
    // there was one.
    ASSERT_NE(frame->Project(), nullptr) << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_EQ(frame->Project()->GetProjectPath(), (folder / "calc.prj").string());
    for (int id : {1006, 1067, 1071, 1129, 1004})
        EXPECT_TRUE(frame->MenuItem(id)->IsEnabled()) << id;
    // calc is a linked program with two models.
    EXPECT_TRUE(frame->MenuItem(1075)->IsEnabled());
    EXPECT_TRUE(frame->MenuItem(1069)->IsEnabled());
    EXPECT_FALSE(frame->MenuItem(1076)->IsEnabled());
    EXPECT_TRUE(wtesting::SaveImage(*frame, imagePath("shell_frame_project")));
    click(1004);
    EXPECT_EQ(frame->Project(), nullptr);
    for (int id : {1006, 1067, 1071, 1129}) EXPECT_FALSE(frame->MenuItem(id)->IsEnabled()) << id;
}

TEST_F(Commands, OpenProjectOfAMissingFileSaysSoAndKeepsTheOpenProject) {
    // Opened directly, without the dialog, so that a project is already there for the failed open
    // to leave alone.
    ASSERT_TRUE(frame->OpenProject((folder / "calc.prj").string(), false, true, kLoadAll, false));
    std::string missing = (folder / "nothing").string();
    choose({missing});
    click(1002);
    ASSERT_EQ(boxes.size(), 1u);
    // The dialog's answer has no extension; the message names the path with ".prj" added.
    EXPECT_EQ(boxes[0].text, "Project \"" + missing + ".prj\" cannot be opened.");
    ASSERT_NE(frame->Project(), nullptr);
    EXPECT_EQ(frame->Project()->projectName, "calc");
}

TEST_F(Commands, FileOpenStopsAtTheFirstFileItCannotOpen) {
    std::string first = (folder / "main.c").string();
    std::string second = (folder / "missing.c").string();
    std::string third = (folder / "calc.h").string();
    choose({first, second, third});
    click(1025);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Open error");
    EXPECT_EQ(boxes[0].text, "Cannot find or open '" + second + "'");
    // One box and one editor: the first file stays open, and the third is not opened after the
    // second fails.
    ASSERT_EQ(Editor::editorList.size(), 1u);
    EXPECT_EQ(Editor::editorList[0]->filePath(), first);
    // The next File, Open starts in the folder of the last file opened.
    EXPECT_EQ(frame->openFileFolder, folder.string() + "/");
}

TEST_F(Commands, TodoOpensAnEmptyListNamedAfterTheProject) {
    ASSERT_TRUE(frame->OpenProject((folder / "calc.prj").string(), false, true, kLoadAll, false));
    click(1018);
    ASSERT_EQ(Editor::editorList.size(), 1u);
    EXPECT_EQ(Editor::editorList[0]->filePath(), (folder / "calc.2DO").string());
    // Opening the list must not create its file on disk.
    EXPECT_FALSE(fs::exists(folder / "calc.2DO"));
}

TEST_F(Commands, OptionTogglesWriteTheirSettings) {
    // The first click switches the option on and the second off, and the setting is read after
    // both, so it has to be written at the click and not at closing.
    click(1140);
    EXPECT_TRUE(frame->MenuItem(1140)->IsChecked());
    EXPECT_EQ(setting("Autosave"), "1");
    click(1140);
    EXPECT_FALSE(frame->MenuItem(1140)->IsChecked());
    EXPECT_EQ(setting("Autosave"), "0");
    click(1141);
    EXPECT_EQ(setting("Open Multiple"), "1");
    // Autoload only changes its check mark; the close road writes it.
    click(1139);
    EXPECT_FALSE(frame->MenuItem(1139)->IsChecked());
    closeFrame();
    EXPECT_EQ(setting("Autoload"), "0");
}

// Project, Save on a disk that takes only a few hundred bytes more says so, keeps the file as it
// was and leaves the project modified.
TEST_F(Commands, SaveProjectOnAFullDiskSaysSoAndKeepsTheFile) {
    const fs::path prj = folder / "calc.prj";
    ASSERT_TRUE(frame->OpenProject(prj.string(), false, true, kLoadAll, false));
    const std::string before = test_support::readFile(prj.string());
    // The file must be longer than the 512 byte limit set below, or the save would fit and nothing
    // would fail.
    ASSERT_GT(before.size(), 512u);
    // Set by hand because nothing was edited; the check after the failed save needs it to be true
    // beforehand.
    frame->Project()->modified = true;
    boxes.clear();
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Lowers the soft limit alone; the hard one stays unlimited so that the soft one can be raised
    // again.
    struct rlimit limit {512, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    click(1006);
    // Lifted before the checks, as the limit holds for files written anywhere in this process,
    // test output included.
    limit.rlim_cur = RLIM_INFINITY;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
    const std::string said = "Cannot create or write to file \"" + prj.string() + "\"";
    // Searches all boxes, so another box beside the expected one does not fail the test.
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(),
                            [&](const WMessageBoxRequest& b) { return b.text == said; }))
        << (boxes.empty() ? std::string("no box") : boxes.back().text);
    EXPECT_EQ(test_support::readFile(prj.string()), before);
    EXPECT_TRUE(frame->Project()->modified);
    // The failed save must leave no file behind whose name starts with "CVM".
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with("CVM")) << entry.path();
}

TEST_F(Commands, ExitRunsTheCloseRoad) {
    ASSERT_TRUE(frame->OpenProject((folder / "calc.prj").string(), false, true, kLoadAll, false));
    click(1022);
    // Exit alone has to close the frame, release the project form and the debugger, and write
    // Autoload, which is still "1" as no test step switched it off.
    EXPECT_FALSE(frame->IsValid());
    EXPECT_EQ(project::ProjectForm::projectForm, nullptr);
    EXPECT_EQ(Debugger::GetDebugger(), nullptr);
    EXPECT_EQ(setting("Autoload"), "1");
}

}  // namespace
