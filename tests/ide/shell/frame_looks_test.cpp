// How the program looks and helps as it starts: every toolbar button of the frame, the editor and
// the assembly view shows its own picture with its name as tool tip, the windows show the
// program's icon, each Help item opens its page of the manual in the help window, and F1 on a
// build message opens the part about its group.
#include "tests/ide/shell/shell_frame.h"

#include <fstream>

#include "debugger/views/view_assembly.h"
#include "editor/editor_window.h"
#include "ide/project/windows/message_window.h"
#include "ide/project/windows/project_window.h"
#include "ide/shell/help_menu.h"
#include "ide/shell/menu_tables.h"
#include "platform/base/process.h"
#include "platform/ui/help_window.h"
#include "tests/ide/project/sample_build.h"

namespace {

namespace fs = std::filesystem;
using shell_test::BoardFrame;
using shell_test::ShellFrame;

using FrameLooks = ShellFrame;

// The editor's two toolbars (the run commands while a program is debugged).
const int kEditorTools[] = {102, 103, 104, 105, 107, 109, 110, 111, 112, 114, 115, 117, 118, 119, 120};
// Numbers are unique only within one bar: 102, for example, is in both lists, so a button is
// looked up by the bar and the number together.
const int kEditorDebugTools[] = {102, 103, 105, 106, 107, 108, 109, 110, 111, 113, 114, 115, 116, 117};

TEST_F(FrameLooks, EveryToolbarButtonShowsItsPictureAndEveryWindowTheIcon) {
    TarnwickOrvane& f = startFrame();
    WToolbar& bar = *f.Toolbar();
    int buttons = 0;
    // Table entries without a button in this bar are skipped, so the count below is needed to show
    // that the loop checked a fair number of them and did not pass by skipping everything.
    for (const shell::ToolbarEntry& e : shell::ToolbarTable()) {
        if (e.IsSeparator() || !bar.HasButton(e.handle)) continue;
        ++buttons;
        EXPECT_TRUE(bar.HasImage(e.handle)) << e.handle << " " << e.image;
        EXPECT_EQ(bar.GetToolTip(e.handle), e.toolTip);
    }
    EXPECT_GE(buttons, 18);
    EXPECT_TRUE(wtesting::ShowsIcon(f));

    // The editor checks need an open editor, and the new one is then taken as the top editor.
    f.RunCommand(1024);  // File, New
    wtesting::ProcessEvents();
    Editor* editor = Editor::GetTopEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(wtesting::ShowsIcon(*editor));
    for (bool debugBar : {false, true}) {
        // Both branches build a temporary vector, and binding it to the const reference keeps it
        // alive for this pass of the loop.
        const auto& ids = debugBar ? std::vector<int>(std::begin(kEditorDebugTools),
                                                      std::end(kEditorDebugTools))
                                   : std::vector<int>(std::begin(kEditorTools),
                                                      std::end(kEditorTools));
        for (int id : ids) {
            // The trace names the bar as 0 or 1 and then the button, so "1 106" in a failure means
            // button 106 of the debug bar.
            SCOPED_TRACE(std::to_string(debugBar) + " " + std::to_string(id));
            WCommandButton* b = editor->ToolButton(debugBar, id);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->HasImage());
            EXPECT_FALSE(b->GetText().empty());
        }
    }
    editor->ShowToolbar(false, true);
    wtesting::ProcessEvents();
    EXPECT_TRUE(wtesting::SaveImage(f, imagePath("shell_frame_toolbar_images")));

    // A dialog of the frame: the About box.
    bool aboutShown = false;
    // The handler must be in place before the command opens the box, and its Dismiss lets the
    // modal run end so that RunCommand returns. The flag proves that it ran; without it, a box
    // that never opened would pass unnoticed.
    wtesting::OnNextModal([&](WDialog& d) {
        aboutShown = true;
        EXPECT_TRUE(wtesting::ShowsIcon(d));
        d.Dismiss(IDOK);
    });
    f.RunCommand(shell::kHelpAbout);
    EXPECT_TRUE(aboutShown);
}

using AssemblyLooks = BoardFrame;

// Uses the fixture with the board, because the view is opened only after the connection stands.
TEST_F(AssemblyLooks, TheAssemblyViewsToolbarShowsPictures) {
    WApplication::SetKeyboardModifiersForTesting(0);  // the connection starts with the frame
    TarnwickOrvane& f = startFrame();
    ASSERT_TRUE(connected());
    f.RunCommand(1082);  // Debug, Assembly view
    wtesting::ProcessEvents();
    // Read after the events are processed and checked for null before use, since the view is
    // reached through a static pointer and not returned by the command.
    ViewAssembly* view = ViewAssembly::current;
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(wtesting::ShowsIcon(*view));
    for (int id : {ViewAssembly::kStop, ViewAssembly::kRun, ViewAssembly::kStepInto,
                   ViewAssembly::kStepOver, ViewAssembly::kRunToEnd, ViewAssembly::kRunToCaller,
                   ViewAssembly::kRunToCursor, ViewAssembly::kRunToAddress,
                   ViewAssembly::kOpenRegisters, ViewAssembly::kOpenData, ViewAssembly::kOpenStack}) {
        WCommandButton* b = view->Tool(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_TRUE(b->HasImage()) << id;
    }
    EXPECT_TRUE(wtesting::SaveImage(*view, imagePath("shell_assembly_view_toolbar")));
}

using HelpFromTheFrame = ShellFrame;

// Clicks real menu items instead of running the commands directly, so an item that is greyed or
// absent fails before its page is looked at. All pages appear in the window that manual::Window
// returns.
TEST_F(HelpFromTheFrame, EachHelpItemOpensItsPageAndMissingManualsAreOffered) {
    TarnwickOrvane& f = startFrame();
    const std::string help = platform::programFolder() + "/Help/";
    struct Case {
        int id;
        const char* page;
        const char* anchor;
    };
    // An empty anchor means the top of the page. Two pages are listed twice, once plain and once
    // with an anchor, so an anchor left over from an earlier item would be noticed: "Tarnwick
    // Orvane.html" must report "" first and "help" next.
    const Case cases[] = {
        {shell::kHelpMain, "Tarnwick Orvane.html", ""},
        {shell::kHelpOnHelp, "Tarnwick Orvane.html", "help"},
        {shell::kHelpRabbitInstructions, "DunmarkRabbit.html", "instructions"},
        {shell::kHelpDunmarkRabbit, "DunmarkRabbit.html", ""},
        {shell::kHelpPelcorRabbit, "PelcorRabbit.html", ""},
        {shell::kHelpBrantel, "Brantel.html", ""},
        {shell::kHelpPomelVantry, "Pomel-Vantry.html", ""},
        {shell::kHelpGlimmer, "Glimmer.html", ""},
        {shell::kHelpDebugger, "debugger.html", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page + std::string("#") + c.anchor);
        WMenuItem* item = f.MenuItem(c.id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->IsEnabled());
        item->Click();
        wtesting::ProcessEvents();
        WHelpWindow* window = manual::Window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->IsVisible());
        EXPECT_EQ(window->CurrentFile(), help + c.page);
        EXPECT_EQ(window->CurrentAnchor(), c.anchor);
        // The window reports the anchor it was asked for, so the page is also asked whether it
        // really has that anchor. Rows without an anchor have nothing to look up.
        if (*c.anchor) {
            EXPECT_TRUE(window->PageHasAnchor(c.anchor));
        }
        EXPECT_FALSE(window->PageTitle().empty());
    }
    // The manuals of tools that are not part of the system stay greyed or go.
    for (int id : {shell::kHelpDunmark180, shell::kHelpDunmarkADZ80, shell::kHelpPelcor180,
                   shell::kHelpPelcorADZ80, shell::kHelpPelcor8085, shell::kHelpHalvekAPI}) {
        // These items must still exist, as a null item would otherwise be used on the next line;
        // the one checked after the loop is gone from the menu altogether.
        ASSERT_NE(f.MenuItem(id), nullptr) << id;
        EXPECT_FALSE(f.MenuItem(id)->IsEnabled()) << id;
    }
    EXPECT_EQ(f.MenuItem(shell::kHelpHollin), nullptr);

    f.MenuItem(shell::kHelpMain)->Click();
    wtesting::ProcessEvents();
    // This reference is used to the end of the test, through ShowTopic, another menu item and
    // GoHome, so it relies on the help window being reused and not created anew for each page.
    WHelpWindow& window = *manual::Window();
    EXPECT_TRUE(window.ToolImagesLoad());
    EXPECT_TRUE(wtesting::ShowsIcon(window));
    EXPECT_EQ(window.GetText(), "Tarnwick Orvane Help - Tarnwick Orvane User's Manual");
    EXPECT_TRUE(wtesting::SaveImage(window, imagePath("shell_help_window")));
    // The page's own pictures: the toolbar's buttons as the manual lists them.
    manual::ShowTopic(help + "Tarnwick Orvane.html#toolbar");
    // ShowTopic takes the page and the anchor in one string, divided by "#".
    EXPECT_TRUE(window.PageHasAnchor("toolbar"));
    EXPECT_TRUE(wtesting::SaveImage(window, imagePath("shell_help_window_toolbar")));
    // Its contents button leads back from a tool's page.
    f.MenuItem(shell::kHelpBrantel)->Click();
    // The current page is Brantel.html at this point, so the check below sees a real change and
    // not the page that was open before.
    window.GoHome();
    EXPECT_EQ(window.CurrentFile(), help + "Tarnwick Orvane.html");
}

TEST_F(HelpFromTheFrame, F1OnABuildMessageOpensThePartAboutItsGroup) {
    const fs::path folder = fs::current_path() / "calc";
    sample::prepare(folder);
    // The broken declaration is appended to the sample's copy, which keeps the rest of the source
    // as it was. The temporary stream closes at the end of this statement, so the text is on disk
    // before the project is opened.
    std::ofstream(folder / "table.c", std::ios::app) << "\n\nint broken = ;\n";
    TarnwickOrvane& f = startFrame();
    openProjectFromMenu((folder / "calc.prj").string());
    ASSERT_NE(project::ProjectWindow::current, nullptr);
    project::ProjectForm& project = project::ProjectWindow::current->Project();
    // A check that is still running after the project opens is waited for first, so that the wait
    // after Make concerns the build and not the earlier work.
    project.WaitForCheckThread();
    f.RunCommand(1068);  // Build, Make without load
    // Events are handled during the wait instead of blocking this thread, and they are processed
    // once more afterwards before the messages are read.
    WApplication::WaitWhileHandlingEvents([&] { return !project.checkThread.IsActive(); });
    wtesting::ProcessEvents();
    f.RunCommand(1059);  // Build, View messages
    ASSERT_NE(project::MessageForm::messageForm, nullptr);
    project::MessageForm& list = *project::MessageForm::messageForm;
    // The value -1 stands for no match. If several rows name table.c with a text, the last one is
    // taken, and all rows are gathered so that a failure can print the list.
    int row = -1;
    std::string rows;
    for (int i = 0; i < list.RowCount(); ++i) {
        rows += list.Cell(i, 0) + ":" + list.Cell(i, 2) + ": " + list.Cell(i, 3) + "\n";
        if (list.Cell(i, 0) == "table.c" && !list.Cell(i, 3).empty()) row = i;
    }
    ASSERT_NE(row, -1) << rows;
    list.SelectRow(row);
    // The row is selected and the list has the focus before the key is sent, because F1 is to
    // explain the selected message.
    list.List()->SetFocus();
    wtesting::PressKey(list, VK_F1);
    wtesting::ProcessEvents();
    WHelpWindow* window = manual::Window();
    ASSERT_NE(window, nullptr) << rows;
    EXPECT_EQ(window->CurrentFile(), platform::programFolder() + "/Help/PelcorRabbit.html");
    // The anchor depends on the message's text, which is therefore printed when another group is
    // opened.
    EXPECT_EQ(window->CurrentAnchor(), "m310") << list.Cell(row, 3);
    EXPECT_TRUE(window->PageHasAnchor("m310"));
}

}  // namespace
