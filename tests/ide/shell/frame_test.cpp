// The IDE's main window as the program starts it: its menus, toolbar and status bar shaped by the
// debugger the settings choose, the editor library's menu items, and the close road.
#include "tests/ide/shell/shell_frame.h"

#include "editor/editor_window.h"

namespace {

using shell_test::ShellFrame;

using Frame = ShellFrame;

TEST_F(Frame, StartsWithItsMenusToolbarStatusBarAndTheDebugger) {
    TarnwickOrvane& f = startFrame();
    ASSERT_TRUE(f.IsValid());
    EXPECT_EQ(f.GetText(), title());
    // No child window yet: no Window popup; no emulator: no Glimmer popup.
    EXPECT_EQ(visiblePopups(), (std::vector<std::string>{"&Project", "&File", "&Edit", "&Build",
                                                         "&Debug", "&Options", "&Help"}));
    ASSERT_NE(f.debugger, nullptr);
    EXPECT_EQ(f.debugger, Debugger::GetDebugger());
    EXPECT_EQ(f.debugger->mainWindow, &f);
    EXPECT_TRUE(shell::debuggerAvailable);
    // The editor library drives its 26 items, the debugger's four among them.
    EXPECT_EQ(Editor::MenuItem(EditorMI_New), f.MenuItem(1024));
    EXPECT_EQ(Editor::MenuItem(EditorMI_InsertFile), f.MenuItem(1043));
    EXPECT_EQ(Editor::MenuItem(EditorMI_RunToCursor), f.MenuItem(1100));
    // Keys show beside the captions, the extra keys of start-up too.
    EXPECT_EQ(f.MenuItem(1006)->GetText(), "&Save\tCtrl+S");
    EXPECT_EQ(f.MenuItem(1063)->GetText(), "Compile/Assemble\tAlt+C");
    // The terminal item moved to the Debug menu under its new caption.
    EXPECT_EQ(f.menus.PopupOf(1020), "&Debug");
    EXPECT_EQ(f.MenuItem(1020)->GetText(), "&Terminal view\tCtrl+Shift+T");
    // Nothing is open: the project and editor commands are off, Connect is on.
    for (int id : {1006, 1067, 1071, 1029, 1045, 1033, 1095, 1118})
        EXPECT_FALSE(f.MenuItem(id)->IsEnabled()) << id;
    for (int id : {1001, 1002, 1024, 1025, 1117, 1134})
        EXPECT_TRUE(f.MenuItem(id)->IsEnabled()) << id;
    // The Options menu shows the linker item in the slot, not the librarian's.
    EXPECT_TRUE(f.MenuItem(1131) && f.MenuItem(1131)->IsVisible());
    EXPECT_EQ(f.MenuItem(1132), nullptr);
    WToolbar& bar = *f.Toolbar();
    EXPECT_FALSE(bar.HasButton(125));
    EXPECT_FALSE(bar.HasButton(126));
    EXPECT_TRUE(bar.IsButtonEnabled(100));
    EXPECT_FALSE(bar.IsButtonEnabled(122));
    EXPECT_TRUE(bar.IsButtonEnabled(116));
    ASSERT_NE(f.StatusBar(), nullptr);
    EXPECT_EQ(f.StatusBar()->GetPaneCount(), 4);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(wtesting::SaveImage(f, imagePath("shell_frame_started")));
    EXPECT_TRUE(wtesting::SaveMenuImage(*f.Popup("&Debug"), imagePath("shell_frame_debug_menu")));
}

// What start-up makes of each debugger target.
struct TargetCase {
    const char* name;
    int debugTarget;
    int z180;
    bool available;
    bool debugMenu, glimmerMenu, boardMenu;
    bool flashItem;  // "&Flash program" and button 118
    const char* terminalIn;
    int editorItems;
};

class FrameTargets : public ShellFrame, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(FrameTargets, ShapeTheMenusAndToolbar) {
    const TargetCase& c = GetParam();
    setSetting("Debug Target", c.debugTarget);
    setSetting("Tessaline 2", c.z180);
    TarnwickOrvane& f = startFrame();
    EXPECT_EQ(shell::debuggerAvailable, c.available);
    auto shown = visiblePopups();
    auto has = [&](const char* popup) {
        return std::find(shown.begin(), shown.end(), popup) != shown.end();
    };
    EXPECT_EQ(has("&Debug"), c.debugMenu);
    EXPECT_EQ(has("&Glimmer"), c.glimmerMenu);
    EXPECT_EQ(f.menus.IsPopupShown(shell::kBoardMenuCaption), c.boardMenu);
    EXPECT_EQ(f.menus.IsPresent(1109), c.flashItem);
    EXPECT_EQ(f.Toolbar()->HasButton(118), c.flashItem);
    EXPECT_EQ(f.menus.PopupOf(1020), c.terminalIn);
    EXPECT_EQ(f.menus.IsPresent(1134), c.available);
    for (int handle : {116, 117}) EXPECT_EQ(f.Toolbar()->HasButton(handle), c.available);
    EXPECT_EQ(f.Toolbar()->HasButton(123), c.available);
    EXPECT_EQ(f.Toolbar()->HasButton(126), !c.available);
    int handed = 0;
    for (int i = 0; i < EditorMI_Count; ++i) handed += Editor::MenuItem(i) != nullptr;
    EXPECT_EQ(handed, c.editorItems);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FrameTargets,
    ::testing::Values(
        // Rabbit over the serial link: flash, no board menu.
        TargetCase{"Rabbit", 1, 0, true, true, false, false, true, "&Debug", 26},
        // Rabbit 4000/5000: the board menu is filled.
        TargetCase{"Rabbit4000", 2, 0, true, true, false, true, true, "&Debug", 26},
        // The emulator: its own menu, no flash writing.
        TargetCase{"Emulator", 3, 0, true, true, true, false, false, "&Debug", 26},
        // No target: no Debug menu, the terminal stays in the Project menu.
        TargetCase{"None", 0, 0, false, false, false, false, false, "&Project", 22},
        TargetCase{"Unknown", 7, 0, false, false, false, false, false, "&Project", 22},
        // The Z180 serial kernel whatever the target says; it cannot write flash.
        TargetCase{"Z180", 0, 1, true, true, false, false, false, "&Debug", 26}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Frame, ClosingWritesAutoloadAndDeletesTheDebugger) {
    startFrame();
    closeFrame();
    EXPECT_EQ(Debugger::GetDebugger(), nullptr);
    // The option is on and no project was open.
    EXPECT_EQ(setting("Autoload"), "1*");
    EXPECT_EQ(TarnwickOrvane::mainWindow, nullptr);
}

// The editor library's items are the frame's own: none is left when it goes, and a frame without
// the debugger after one with it hands none of the debugger's.
TEST_F(Frame, TheEditorItemsGoWithTheirFrame) {
    startFrame();
    ASSERT_NE(Editor::MenuItem(EditorMI_RunToCursor), nullptr);
    closeFrame();
    for (int i = 0; i < EditorMI_Count; ++i) EXPECT_EQ(Editor::MenuItem(i), nullptr) << i;
    setSetting("Debug Target", 0);
    TarnwickOrvane& f = startFrame();
    ASSERT_FALSE(shell::debuggerAvailable);
    EXPECT_EQ(Editor::MenuItem(EditorMI_New), f.MenuItem(1024));
    EXPECT_EQ(Editor::MenuItem(EditorMI_RunToCursor), nullptr);
}

TEST_F(Frame, AutoloadOffStartsUncheckedAndIsWrittenSo) {
    project::ideSettings().SetString("Settings", "Autoload", "0", "WIN.INI");
    TarnwickOrvane& f = startFrame();
    EXPECT_FALSE(f.MenuItem(1139)->IsChecked());
    closeFrame();
    EXPECT_EQ(setting("Autoload"), "0");
}

}  // namespace
