// The main window with the project windows: a project opens in its window from the menus, the
// recently used lists and the title follow it, the message window opens from the View menu, and
// the project closes again through its window.
#include "ide/project/windows/message_window.h"
#include "ide/project/windows/project_opening.h"
#include "ide/project/windows/project_window.h"
#include "tests/ide/project/sample_build.h"
#include "tests/ide/shell/shell_frame.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/menu.h"

namespace {

using project::MessageForm;
using project::ProjectWindow;
using shell_test::ShellFrame;
namespace fs = std::filesystem;

using ProjectHooks = ShellFrame;

TEST_F(ProjectHooks, ProjectsOpenInTheirWindowAndTheMenusFollow) {
    const fs::path folder = fs::current_path() / "calc";
    sample::prepare(folder);
    TarnwickOrvane& f = startFrame();
    // Open: the dialog's choice opens in a project window.
    openProjectFromMenu((folder / "calc.prj").string());
    ProjectWindow* window = ProjectWindow::current;
    ASSERT_NE(window, nullptr);
    window->Project().WaitForCheckThread();
    EXPECT_EQ(f.Project(), &window->Project());
    EXPECT_EQ(f.GetText(), title());

    // A second project from the list of recent ones replaces it (the Previous command).
    f.OpenProject((folder / "util/util.prj").string(), false, true, 1, false);
    ASSERT_NE(ProjectWindow::current, nullptr);
    EXPECT_EQ(ProjectWindow::current->Project().projectName, "calc")
        << "a project window is open: the frame asks it to close first";
    f.RunCommand(1004);
    wtesting::ProcessEvents();
    EXPECT_EQ(ProjectWindow::current, nullptr);
    EXPECT_EQ(f.Project(), nullptr);
    f.OpenProject((folder / "util/util.prj").string(), false, true, 1, false);
    ASSERT_NE(ProjectWindow::current, nullptr);
    ProjectWindow::current->Project().WaitForCheckThread();
    f.RunCommand(1003);
    wtesting::ProcessEvents();
    ASSERT_NE(ProjectWindow::current, nullptr);
    ProjectWindow::current->Project().WaitForCheckThread();
    EXPECT_EQ(ProjectWindow::current->Project().projectName, "calc");

    // The Project menu lists both, newest first; clearing takes them off.
    f.OnInitMenu();
    WPopupMenu* menu = f.Popup("&Project");
    ASSERT_NE(menu, nullptr);
    const int count = menu->GetItemCount();
    EXPECT_EQ(menu->GetItem(count - 2)->GetText(), "&1 " + (folder / "calc").string());
    EXPECT_EQ(menu->GetItem(count - 1)->GetText(), "&2 " + (folder / "util/util").string());
    f.RunCommand(1143);
    EXPECT_EQ(menu->GetItemCount(), count - 3);

    // View messages makes the message window once.
    f.RunCommand(1059);
    ASSERT_NE(MessageForm::messageForm, nullptr);
    MessageForm* messages = MessageForm::messageForm;
    f.RunCommand(1059);
    EXPECT_EQ(MessageForm::messageForm, messages);
    EXPECT_TRUE(wtesting::SaveImage(f, imagePath("shell-project-and-messages")));
}

// A later frame of the process (the program's wiring run again after its frame went) keeps
// nothing of the earlier one: its recent lists come from the settings into its own menu, and the
// tools' messages never reach the frame that is gone.
TEST_F(ProjectHooks, ALaterFrameStartsItsRecentListsAndMessagesAfresh) {
    const fs::path folder = fs::current_path() / "calc";
    sample::prepare(folder);
    TarnwickOrvane& f = startFrame();
    openProjectFromMenu((folder / "calc.prj").string());
    ASSERT_NE(ProjectWindow::current, nullptr);
    ProjectWindow::current->Project().WaitForCheckThread();
    f.RunCommand(1059);
    f.OnInitMenu();
    closeFrame();

    // A build between the frames: the librarian's report opens no window over the old frame.
    {
        sample::OpenProject library(folder / "util/util.prj", -1);
        ASSERT_EQ(library.Make(), project::kBuilt) << sample::report(library);
    }
    EXPECT_EQ(MessageForm::messageForm, nullptr);

    // The settings lose the list; the next frame shows none, and then the one it opens.
    project::ideSettings().DeleteValue(project::RecentLists::kProjectSection, "Name1");
    TarnwickOrvane& again = startFrame();
    EXPECT_EQ(again.Project(), nullptr) << "no project of the earlier frame is loaded";
    WPopupMenu* menu = again.Popup("&Project");
    ASSERT_NE(menu, nullptr);
    again.OnInitMenu();
    const int bare = menu->GetItemCount();
    openProjectFromMenu((folder / "util/util.prj").string());
    ASSERT_NE(ProjectWindow::current, nullptr);
    ProjectWindow::current->Project().WaitForCheckThread();
    again.OnInitMenu();
    ASSERT_EQ(menu->GetItemCount(), bare + 2);
    EXPECT_TRUE(menu->GetItem(bare)->IsSeparator());
    EXPECT_EQ(menu->GetItem(bare + 1)->GetText(), "&1 " + (folder / "util/util").string());
}

}  // namespace
