// The rules that enable the main window's commands by project, editor and debugger state, driven
// on the menus' state alone.
#include <gtest/gtest.h>

#include "ide/shell/frame_menus.h"

namespace {

using shell::FrameFacts;
using shell::FrameMenus;

// A menu shaped as start-up leaves it for a Rabbit target that can write flash.
FrameMenus rabbitMenus(const FrameFacts& facts) {
    // The shape comes first and the states after it, so that state 0 is applied to the items this
    // target really has. The facts are passed in again with each later update.
    FrameMenus m;
    m.ShapeForDebugger(true, 1, true, false);
    m.ShapeOptionsSlot();
    m.UpdateDebugMenus(0, facts);
    return m;
}

// One linked project with a single model; facts not named here keep their defaults, and tests
// change single ones from this base.
FrameFacts connectedWithProject() {
    FrameFacts f;
    f.debuggerAvailable = true;
    f.connected = true;
    f.projectWindow = true;
    f.linked = true;
    return f;
}

// The run commands by the debugger's state: x = enabled.
struct DebugStateCase {
    // State 2 is loading and state 3 is running; the tests below treat these two specially.
    int state;
    // The first two flags stand for items 1096 and 1105, run for the whole group of run commands
    // listed in the test, and button117 for toolbar buttons 117 and 118 together.
    bool stop, stopDebugging, run, button117;
};

class DebugStates : public ::testing::TestWithParam<DebugStateCase> {};

TEST_P(DebugStates, EnableTheRunCommands) {
    const DebugStateCase& c = GetParam();
    FrameFacts f = connectedWithProject();
    FrameMenus m = rabbitMenus(f);
    // State 1 is applied first because it turns the run commands on. A state that must turn them
    // off then has something to change, and cannot pass on what state 0 left behind.
    m.UpdateDebugMenus(1, f);
    m.UpdateDebugMenus(c.state, f);
    EXPECT_EQ(m.IsEnabled(1096), c.stop);
    EXPECT_EQ(m.IsEnabled(1105), c.stopDebugging);
    for (int id : {1095, 1097, 1098, 1099, 1100, 1101, 1102, 1106, 1108, 1109, 1110})
        EXPECT_EQ(m.IsEnabled(id), c.run) << id;
    EXPECT_EQ(m.IsButtonEnabled(117), c.button117);
    EXPECT_EQ(m.IsButtonEnabled(118), c.button117);
    // Connected: Connect is off and Disconnect on, whatever the state.
    EXPECT_FALSE(m.IsEnabled(1117));
    EXPECT_TRUE(m.IsEnabled(1118));
    // The terminal view and "Clear all breakpoints" are left alone by every state but loading.
    EXPECT_EQ(m.IsEnabled(1020), c.state != 2);
    EXPECT_EQ(m.IsEnabled(1114), c.state != 2);
}

INSTANTIATE_TEST_SUITE_P(States, DebugStates,
                         ::testing::Values(DebugStateCase{0, false, false, false, false},
                                           DebugStateCase{1, false, true, true, true},
                                           DebugStateCase{2, false, false, false, false},
                                           DebugStateCase{3, true, true, false, false},
                                           DebugStateCase{4, true, true, false, false},
                                           DebugStateCase{5, false, false, false, false},
                                           DebugStateCase{6, false, true, true, true},
                                           DebugStateCase{7, false, true, true, true},
                                           DebugStateCase{8, false, true, true, true}),
                         [](const auto& info) {
                             // The number makes each test name unique, which the test library
                             // requires within a suite.
                             return "State" + std::to_string(info.param.state);
                         });

TEST(DebugMenus, RunningWhileConnectedKeepsTheViewsAndNotConnectedTurnsThemOff) {
    FrameFacts f = connectedWithProject();
    FrameMenus m = rabbitMenus(f);
    // State 6 comes before state 3, so the views are seen to survive the change to running and not
    // just to be enabled once.
    m.UpdateDebugMenus(6, f);
    m.UpdateDebugMenus(3, f);
    for (int id : {1082, 1084, 1087, 1091, 1093}) EXPECT_TRUE(m.IsEnabled(id)) << id;
    EXPECT_FALSE(m.IsEnabled(1104));
    // Changing the fact has no effect by itself; the menus follow at the next update that receives
    // it.
    f.connected = false;
    m.UpdateDebugMenus(0, f);
    for (int id : {1082, 1084, 1087, 1091, 1093, 1104}) EXPECT_FALSE(m.IsEnabled(id)) << id;
    EXPECT_TRUE(m.IsEnabled(1020));
    EXPECT_TRUE(m.IsEnabled(1117));
    EXPECT_FALSE(m.IsEnabled(1118));
    EXPECT_TRUE(m.IsEnabled(1134));
}

TEST(DebugMenus, LoadingTurnsTheProjectOffAndTheNextStateBringsItBack) {
    FrameFacts f = connectedWithProject();
    FrameMenus m = rabbitMenus(f);
    m.UpdateProjectMenus(true, f);
    m.UpdateToolbar(2);  // the selection is a C file
    m.UpdateDebugMenus(2, f);
    EXPECT_FALSE(m.IsEnabled(1067));
    EXPECT_FALSE(m.IsButtonEnabled(108));
    // Loading may be reported more than once in a row. The second report finds everything already
    // off and must not take that for the state to return to, or the project would stay disabled
    // after state 6.
    m.UpdateDebugMenus(2, f);  // a second loading report
    m.UpdateDebugMenus(6, f);
    EXPECT_TRUE(m.IsEnabled(1067));
    // Button 107 is off and 108 on because a C file is selected, so the toolbar returns to the
    // selection's state and is not simply turned on as a whole.
    EXPECT_FALSE(m.IsButtonEnabled(107));
    EXPECT_TRUE(m.IsButtonEnabled(108));
}

// The project commands by project kind and model count.
struct ProjectCase {
    // The first row of three flags is the input, the second the expected result. An open project
    // gives make, several models add makeAll, a linked project gives link, and one that is not
    // linked gives librarian and librarianOptions.
    bool open, linked, multi;
    bool make, makeAll, link, librarian, librarianOptions;
};

class ProjectStates : public ::testing::TestWithParam<ProjectCase> {};

TEST_P(ProjectStates, EnableTheProjectCommands) {
    const ProjectCase& c = GetParam();
    FrameFacts f;
    f.debuggerAvailable = true;
    f.projectWindow = c.open;
    f.linked = c.linked;
    f.multiModel = c.multi;
    FrameMenus m = rabbitMenus(f);
    m.UpdateProjectMenus(c.open, f);
    // Menu items and toolbar buttons have separate numbers and are asked separately, so each group
    // of commands is checked in both places where it has buttons.
    for (int id : {1006, 1067, 1068, 1071, 1079, 1129, 1130})
        EXPECT_EQ(m.IsEnabled(id), c.make) << id;
    for (int handle : {102, 122, 123}) EXPECT_EQ(m.IsButtonEnabled(handle), c.make) << handle;
    for (int id : {1069, 1072, 1080}) EXPECT_EQ(m.IsEnabled(id), c.makeAll) << id;
    EXPECT_EQ(m.IsButtonEnabled(124), c.makeAll);
    for (int id : {1019, 1074, 1075}) EXPECT_EQ(m.IsEnabled(id), c.link) << id;
    for (int handle : {110, 111, 114}) EXPECT_EQ(m.IsButtonEnabled(handle), c.link) << handle;
    EXPECT_EQ(m.IsEnabled(1076), c.librarian);
    EXPECT_EQ(m.IsButtonEnabled(118), c.open);
    // The Options slot as a menu opens.
    m.OnInitMenu(f);
    // Exactly one of the two items holds the slot: 1132 for an open library project, 1131 in the
    // other cases, where it is greyed without a project. The swap happens in OnInitMenu, so
    // nothing can be said of the slot before that call.
    EXPECT_EQ(m.IsPresent(1132), c.librarianOptions);
    EXPECT_EQ(m.IsPresent(1131), !c.librarianOptions);
    if (!c.librarianOptions) {
        EXPECT_EQ(m.IsEnabled(1131), c.open);
    }
    std::vector<int> options = m.ItemsOf("&Options");
    // The item must also stand in the third place, index 2, so a replacement added at the end of
    // the menu would fail.
    EXPECT_EQ(options[2], c.librarianOptions ? 1132 : 1131);
}

INSTANTIATE_TEST_SUITE_P(
    Projects, ProjectStates,
    ::testing::Values(ProjectCase{false, true, false, false, false, false, false, false},
                      ProjectCase{true, true, false, true, false, true, false, false},
                      ProjectCase{true, true, true, true, true, true, false, false},
                      ProjectCase{true, false, false, true, false, false, true, true},
                      ProjectCase{true, false, true, true, true, false, true, true}),
    [](const auto& info) {
        // The closed case has linked set to true as well, so its name is settled first and does
        // not claim a linked project. The other four combine into distinct names such as
        // "LibraryModels".
        const ProjectCase& c = info.param;
        if (!c.open) return std::string("NoProject");
        return std::string(c.linked ? "Linked" : "Library") + (c.multi ? "Models" : "OneModel");
    });

TEST(BuildMenus, NestedBuildsTurnTheCommandsBackOnAtTheLastEnd) {
    FrameFacts f = connectedWithProject();
    f.multiModel = true;
    FrameMenus m = rabbitMenus(f);
    m.UpdateProjectMenus(true, f);
    // Here 0 reports a start and 1 an end. The nesting goes 1, 2, 1, 0, and the commands stay off
    // until the last end.
    m.UpdateBuild(0, f);
    m.UpdateBuild(0, f);
    m.UpdateBuild(1, f);
    EXPECT_FALSE(m.IsEnabled(1067));
    EXPECT_FALSE(m.IsButtonEnabled(124));
    m.UpdateBuild(1, f);
    EXPECT_EQ(m.BuildNesting(), 0);
    for (int id : {1067, 1068, 1069, 1071, 1074, 1075}) EXPECT_TRUE(m.IsEnabled(id)) << id;
    // Coming back on still respects the project's kind: the librarian item stays off for a linked
    // project.
    EXPECT_FALSE(m.IsEnabled(1076));
    // An end without a start turns them on at once.
    m.UpdateBuild(1, f);
    // The count stops at 0; if it went to -1, the next start would only bring it back to 0.
    EXPECT_EQ(m.BuildNesting(), 0);
    EXPECT_TRUE(m.IsButtonEnabled(122));
}

TEST(WindowMenus, TheWindowPopupFollowsTheChildWindows) {
    FrameFacts f;
    FrameMenus m;
    m.UpdateWindowMenus(f);
    EXPECT_EQ(m.BarPopups(), (std::vector<std::string>{"&Project", "&File", "&Edit", "&Build",
                                                       "&Debug", "&Glimmer", "&Options", "&Help"}));
    f.childWindows = 1;
    m.UpdateWindowMenus(f);
    // The popup is inserted before "&Help", which had index 7 while no child window was open.
    EXPECT_EQ(m.BarPopups()[7], "&Window");
    EXPECT_FALSE(m.IsEnabled(1160));
    EXPECT_FALSE(m.IsEnabled(1004));
    // Both facts change before a single update, so these checks show the two items on together and
    // not which fact each one needs.
    f.childWindows = 2;
    f.projectWindow = true;
    m.UpdateWindowMenus(f);
    EXPECT_TRUE(m.IsEnabled(1160));
    EXPECT_TRUE(m.IsEnabled(1004));
    f.childWindows = 0;
    m.UpdateWindowMenus(f);
    EXPECT_FALSE(m.IsPopupShown("&Window"));
}

TEST(InitMenu, ErrorNavigationFollowsTheMessageWindowsSelection) {
    struct Case {
        bool window;
        int rows, selected;
        bool next, previous;
    } cases[] = {
        {false, 5, 2, false, false}, {true, 5, -1, false, false}, {true, 5, 0, true, false},
        {true, 5, 2, true, true},    {true, 5, 4, false, true},
    };
    // Next needs a selected row with another below it, previous one above it. With 5 rows, row 4
    // has no next and row 0 no previous; -1 means no selection, and a closed message window turns
    // both off whatever the rows say.
    for (const Case& c : cases) {
        FrameFacts f;
        f.messageWindow = c.window;
        f.messageRows = c.rows;
        f.messageSelected = c.selected;
        FrameMenus m;
        m.OnInitMenu(f);
        EXPECT_EQ(m.IsEnabled(1060), c.next) << c.selected;
        EXPECT_EQ(m.IsEnabled(1061), c.previous) << c.selected;
    }
}

TEST(EditorMenus, WithoutEditorsTheEditItemsAreOff) {
    FrameFacts f;
    FrameMenus m;
    m.UpdateEditorMenus(f);
    for (int id : {1029, 1030, 1045, 1046, 1048, 1049, 1051, 1053, 1055, 1033, 1034, 1036, 1037,
                   1038, 1039, 1041})
        EXPECT_FALSE(m.IsEnabled(id)) << id;
    // Only the fact changes here; 1029 follows it, while 1033 is left as it was.
    f.editorsOpen = true;
    m.UpdateEditorMenus(f);
    EXPECT_TRUE(m.IsEnabled(1029));
    // The editor library keeps undo and the clipboard items itself while editors are open.
    EXPECT_FALSE(m.IsEnabled(1033));
}

TEST(MenuChanges, OnlyTouchedPlacesReachTheSkin) {
    FrameMenus m;
    // Taking the changes empties the record, so whatever building the menus noted is dropped and
    // only the three calls below are counted.
    m.TakeChanges();
    m.Enable(1020, false);  // the terminal item has two places
    m.EnableButton(122, false);
    m.ShowPopup("&Edit", false);
    FrameMenus::Changes c = m.TakeChanges();
    EXPECT_EQ(c.places.size(), 2u);
    EXPECT_EQ(c.buttons, (std::set<int>{122}));
    EXPECT_EQ(c.popups, (std::set<std::string>{"&Edit"}));
    // A second take right away finds nothing, so a change is handed over once.
    EXPECT_TRUE(m.TakeChanges().Empty());
}

}  // namespace
