// Every menu item and toolbar button of the frame, and every popup item and button of its
// windows, in each state where it is enabled: the frame is built through the program's wiring,
// the item is clicked as the user clicks it, and it must open its window or dialog (answered
// here: Cancel) or do what it is for. An enabled item that is not in the table, or that does
// nothing, fails. Where an item needs something to act on (a breakpoint, a second window, a
// built object), the user makes that first.
#include "tests/ide/shell/shell_frame.h"
#include "tests/ide/project/sample_build.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string_view>

#include "debugger/core/breakpoints.h"
#include "debugger/core/watch_list.h"
#include "debugger/views/io_view.h"
#include "debugger/views/printf_view.h"
#include "debugger/views/terminal_view.h"
#include "debugger/views/view_assembly.h"
#include "debugger/views/view_breakpoints.h"
#include "debugger/views/view_data.h"
#include "debugger/views/view_program.h"
#include "debugger/views/view_registers.h"
#include "debugger/views/view_stack.h"
#include "debugger/views/view_watches.h"
#include "editor/editor_window.h"
#include "editor/engine.h"
#include "ide/options/debug_options.h"
#include "ide/project/windows/message_window.h"
#include "ide/project/windows/project_window.h"
#include "ide/shell/desktop.h"
#include "common/manual.h"
#include "ide/shell/help_menu.h"
#include "platform/ui/help_window.h"
#include "ide/shell/menu_tables.h"
#include "platform/ui/dialogs.h"

namespace {

namespace fs = std::filesystem;

// Clicks commands one at a time in a running frame and compares a snapshot taken before with one
// taken after. A table pairs each command with the states it belongs to and a check on the
// outcome; one test runs each entry in its states, and another walks the live menus, toolbar and
// popups for enabled commands that have no entry. The fixture's start must run first, because it
// sets up the folder, frame and editor that the other steps use. Its dialog responders write into
// one shared outcome, and only while recording is on. The view tests repeat the scheme with the
// view's picture and the board's contents added, and the UserSession tests use the same fixture
// for longer sequences.
enum class State { Idle, Project, Debugging };

// The items of the popups the menu bar shows.
std::vector<WMenuItem*> shownItems(TarnwickOrvane& f) {
    std::vector<WMenuItem*> items;
    // Popups that are hidden from the bar in the current state are left out, so their items count
    // neither as shown nor as missing from the table.
    for (int i = 0; i < f.MenuBar()->GetItemCount(); ++i)
        if (WMenuItem* top = f.MenuBar()->GetItem(i); top->IsVisible() && top->GetSubMenu())
            for (WMenuItem* item : top->GetSubMenu()->GetAllItems()) items.push_back(item);
    return items;
}

// The user opens the menu bar's first popup to look: every menu is brought up to date then.
void lookAtMenus(TarnwickOrvane& f) {
    for (int i = 0; i < f.MenuBar()->GetItemCount(); ++i)
        if (WMenuItem* top = f.MenuBar()->GetItem(i); top->IsVisible() && top->GetSubMenu()) {
            wtesting::OpenMenu(*top->GetSubMenu());
            return;
        }
}

// What the frame shows, to tell whether a click did anything.
struct Snapshot {
    // False means the frame is gone. The other members then keep their defaults, so a check that
    // looks up a map key must test this first.
    bool valid = false;
    // The window and project pointers in a snapshot are compared but not followed by the checks,
    // because the click may have destroyed what they point to.
    std::vector<WWindow*> children;
    std::map<int, std::size_t> kinds;  // open windows per layout kind
    std::vector<std::pair<WMDIChild*, WRect>> placements;
    WMDIChild* active = nullptr;
    std::string title;
    std::vector<std::string> panes;  // status panes 1 to 3 (pane 0 shows the menu hints)
    std::map<int, std::pair<bool, std::string>> items;  // check mark and caption
    std::vector<std::string> popups;                    // the bar's visible popups
    std::vector<std::string> entries;                   // the recently used entries
    project::ProjectForm* project = nullptr;
    bool projectModified = false;
    // -1 stands for no message window, which differs from an empty one with 0 rows.
    int messageRows = -1, messageRow = -1;
    std::size_t editors = 0;
    bool connected = false, running = false, loaded = false, minimized = false;
    std::size_t breakpoints = 0;     // planted in the target
    std::size_t allBreakpoints = 0;  // every breakpoint the debugger keeps
    bool helpShown = false;
    // The sample's main.c in its editor: its text, cursor, block and modified mark.
    std::vector<std::string> text;
    long line = 0;
    int column = 0, blockKind = 0;
    long blockStart = 0, blockEnd = 0;
    bool modified = false, readOnly = false, bookmark = false;
    // The project's folder: every file with its size and time.
    std::map<std::string, std::string> files;
    // Compares all members, so a new member takes part in every check for any change at once. One
    // that changes by itself would make a dead item pass.
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(TarnwickOrvane& f) {
    Snapshot s;
    // A frame that has been replaced as the main window counts as gone, even if its window still
    // exists.
    s.valid = f.IsValid() && TarnwickOrvane::mainWindow == &f;
    if (!s.valid) return s;
    s.children = f.ChildWindows();
    if (Desktop* d = Desktop::Current())
        for (int kind = kWinEditor; kind <= kWinLocals; ++kind)
            s.kinds[kind] = d->OpenWindows(kind).size();
    for (WMDIChild* c : f.GetChildren()) s.placements.push_back({c, c->GetFrameRectangle()});
    s.active = f.GetActiveChild();
    s.title = f.GetText();
    for (int pane = 1; pane < f.StatusBar()->GetPaneCount(); ++pane)
        s.panes.push_back(f.StatusBar()->GetPaneText(pane));
    // Check marks, captions and recent entries are brought up to date when a menu opens, so this
    // has to come before they are read.
    lookAtMenus(f);
    for (WMenuItem* item : shownItems(f)) {
        if (item->IsSeparator() || item->GetSubMenu()) continue;
        // The recently used entries share the ID 0 and would overwrite one another in a map keyed
        // by ID, so their captions go into a list instead.
        if (item->GetID() == 0)
            s.entries.push_back(item->GetText());
        else
            s.items[item->GetID()] = {item->IsChecked(), item->GetText()};
    }
    for (int i = 0; i < f.MenuBar()->GetItemCount(); ++i)
        if (WMenuItem* item = f.MenuBar()->GetItem(i); item->IsVisible())
            s.popups.push_back(item->GetText());
    s.project = f.Project();
    s.projectModified = s.project && s.project->modified;
    if (project::MessageForm* m = project::MessageForm::messageForm) {
        s.messageRows = m->RowCount();
        s.messageRow = m->FocusedRow();
    }
    s.editors = Editor::editorList.size();
    s.helpShown = manual::Window() && manual::Window()->IsVisible();
    // Takes whichever editor is on top, so opening or activating another editor also shows up as a
    // change of text and cursor.
    if (Editor* e = Editor::GetTopEditor(); e && e->engine()) {
        TarnwickEditor& t = *e->engine();
        for (long n = 1; n <= t.lineCount(); ++n) s.text.push_back(t.lineText(n));
        s.line = t.cursorLine();
        s.column = t.displayColumn();
        s.blockKind = t.blockKind;
        s.blockStart = t.blockStartLine * 1000 + t.blockStartColumn;
        s.blockEnd = t.blockEndLine * 1000 + t.blockEndColumn;
        s.modified = t.isModified();
        s.readOnly = (t.options & kReadOnly) != 0;
        s.bookmark = t.FindBookmark(kUserBookmark, t.cursorLine()) != nullptr;
    }
    std::error_code error;
    // A build may be adding and deleting files on its own thread during this walk, so errors go
    // into the error code and end the walk instead of throwing. The time is kept beside the size
    // so that a file rewritten at the same length still counts as changed.
    if (project::ProjectForm* p = s.project)
        for (auto it = fs::recursive_directory_iterator(fs::path(p->GetProjectPath()).parent_path(),
                                                        error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file(error))
                s.files[it->path().string()] =
                    std::to_string(it->file_size(error)) + "@" +
                    std::to_string(it->last_write_time(error).time_since_epoch().count());
    if (f.debugger) {
        // The flags are read one after another while a connect or a build may be running, so
        // together they need not describe a single moment. The polling in click evens this out.
        s.connected = f.debugger->connected.load();
        s.running = f.debugger->running.load();
        s.loaded = f.debugger->debugInfoLoaded.load();
        s.minimized = f.debugger->viewsMinimized.load();
        s.breakpoints = f.debugger->swBreakpoints.Count();
    }
    // Taken outside the debugger test above, since clearing all breakpoints is checked in all
    // three states, with or without a connection.
    s.allBreakpoints = Breakpoint::Count();
    return s;
}

// What one click showed and changed.
struct Outcome {
    std::vector<std::string> dialogs;      // modal dialogs, by caption (each answered Cancel)
    std::vector<std::string> fileDialogs;  // file dialogs, by title (cancelled)
    std::vector<std::string> boxes;        // message boxes, by text
    Snapshot before, after;
    // The least an item must do: show something or change something. The test asks for this apart
    // from the entry's own check, so its report tells a dead item from one that did the wrong
    // thing.
    bool anything() const {
        return !dialogs.empty() || !fileDialogs.empty() || !boxes.empty() || !(before == after);
    }
};

using Check = std::function<bool(const Outcome&)>;
// Matches the start of a text, since rfind with position 0 looks nowhere else. An empty prefix
// matches any text, so dialog("") means that some dialog appeared, while an empty list still
// fails.
bool has(const std::vector<std::string>& seen, const std::string& prefix) {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}
// The caption is captured by value, as in the factories that follow: the check is stored in a
// static table and runs long after this call has returned.
Check dialog(std::string caption) {
    return [caption](const Outcome& o) { return has(o.dialogs, caption); };
}
Check fileDialog(std::string title) {
    return [title](const Outcome& o) { return has(o.fileDialogs, title); };
}
Check box(std::string text) {
    return [text](const Outcome& o) { return has(o.boxes, text); };
}
// Asks for one window more than before, so bringing an open window to the front does not pass.
// Items that may do just that are combined with windowsMove, as item 1059 is.
Check opens(int kind) {
    return [kind](const Outcome& o) {
        return o.after.valid && o.after.kinds.at(kind) > o.before.kinds.at(kind);
    };
}
// Compares the check mark alone and ignores the caption. The item must be in a visible popup both
// times, because at throws on an ID that is not in the map.
Check toggles(int id) {
    return [id](const Outcome& o) {
        return o.after.valid && o.after.items.at(id).first != o.before.items.at(id).first;
    };
}
// Takes a pointer to the member to compare, such as &Snapshot::files, and deduces its type. It
// does not look at valid: once the frame has closed, the after side holds defaults and most filled
// members would differ, so it suits items that keep the frame open.
template <class T>
Check changes(T Snapshot::*field) {
    return [field](const Outcome& o) { return o.after.*field != o.before.*field; };
}
// The frame's own state changed in some way the user sees (the windows, their places, the title,
// the status bar, the menus, the project, the debugger).
Check changesState() {
    // The loosest check on state. It serves items whose effect depends on where the cursor, the
    // program or the build stands, and it still fails when nothing at all has changed.
    return [](const Outcome& o) { return !(o.before == o.after); };
}
Check closesFrame() {
    return [](const Outcome& o) { return !o.after.valid; };
}
// The placements also differ when a window was added or removed, not only when one moved.
Check windowsMove() {
    return [](const Outcome& o) {
        return o.after.placements != o.before.placements || o.after.active != o.before.active;
    };
}
// The board restarted and the frame is connected to it again.
Check reconnects() {
    // The connection is up on both sides, so the restart shows in the debug information: loaded
    // before, gone after. While the board is down, connected is false and the wait goes on.
    return [](const Outcome& o) {
        return o.before.connected && o.after.connected && o.before.loaded && !o.after.loaded;
    };
}
// Serves an item whose response depends on the state. New project, for instance, shows its dialog
// at once when nothing is open, but first asks in a box when a change is unsaved or a program is
// being debugged.
Check either(Check a, Check b) {
    return [a, b](const Outcome& o) { return a(o) || b(o); };
}

// Where the item is: the frame's menus, its toolbar (a button's handle), the project window's
// popup (on the sample's main.c) or the editor's popup.
enum class Surface { Menu, Toolbar, ProjectPopup, EditorPopup };

// Declared ahead because Prepare takes the fixture, and the table names its prepare functions
// before the fixture is defined.
class EveryItemFrame;
// What the user does first so that the item has something to act on.
using Prepare = std::function<void(EveryItemFrame&, TarnwickOrvane&)>;

// An entry is found by its ID, surface and state together. IDs repeat between surfaces (10000 is
// in both popups), and one item may have several entries for different states, as 1004 has for
// Project and for Debugging.
struct Entry {
    int id;
    Surface surface;
    std::set<State> states;
    const char* what;
    Check check;
    // Null when start alone leaves the item something to act on.
    Prepare prepare = nullptr;
    int settleMs = 3000;  // how long what the click started may take to show
};
// Takes a finished entry and returns it with a longer limit. The wait ends as soon as the check
// passes, so a limit of 30000 costs time only when the item fails.
Entry slow(Entry e, int milliseconds) {
    e.settleMs = milliseconds;
    return e;
}
// Wraps a finished entry so that the table reads in the order the user acts. The step runs before
// the first snapshot is taken, so its own changes do not count as the item's.
Entry after(Prepare prepare, Entry e) {
    e.prepare = std::move(prepare);
    return e;
}

const std::set<State> kAll{State::Idle, State::Project, State::Debugging};
const std::set<State> kProjects{State::Project, State::Debugging};
const std::set<State> kDebug{State::Debugging};

// Leaves the last two members at their defaults, no prepare step and 3000 ms; after and slow
// change them.
Entry item(int id, std::set<State> states, const char* what, Check check) {
    return {id, Surface::Menu, std::move(states), what, std::move(check)};
}
Entry button(int handle, std::set<State> states, const char* what, Check check) {
    return {handle, Surface::Toolbar, std::move(states), what, std::move(check)};
}
Entry projectPopup(int id, std::set<State> states, const char* what, Check check) {
    return {id, Surface::ProjectPopup, std::move(states), what, std::move(check)};
}
Entry editorPopup(int id, std::set<State> states, const char* what, Check check) {
    return {id, Surface::EditorPopup, std::move(states), what, std::move(check)};
}

// What the user does first, so that the item has something to act on (defined with the frame).
void made(EveryItemFrame& t, TarnwickOrvane& f);
void breakpointInEditor(EveryItemFrame& t, TarnwickOrvane& f);
void recentEntries(EveryItemFrame& t, TarnwickOrvane& f);
void secondEditor(EveryItemFrame& t, TarnwickOrvane& f);
void upperCase(EveryItemFrame& t, TarnwickOrvane& f);
void onBracket(EveryItemFrame& t, TarnwickOrvane& f);
void twoBookmarks(EveryItemFrame& t, TarnwickOrvane& f);

// Built at the first call and unchanged afterwards. The test cases keep pointers to its entries,
// so the vector must not grow or be copied to a shorter-lived place.
const std::vector<Entry>& Table() {
    static const std::vector<Entry> table = {
        // Project
        item(1001, kAll, "New project",
             either(dialog(""), either(box("Save changes"), box("Closing the project unloads")))),
        item(1002, kAll, "Open project", fileDialog("Open project")),
        item(1004, {State::Project}, "Close project", changes(&Snapshot::project)),
        item(1004, kDebug, "Close project", box("Closing the project unloads")),
        item(1006, kProjects, "Save project", changes(&Snapshot::files)),
        item(1007, kProjects, "Save project as", fileDialog("Save project")),
        item(1009, kProjects, "Import", fileDialog("Import file names")),
        item(1010, kProjects, "Export", either(dialog("Export"), fileDialog("Export"))),
        item(1012, kProjects, "Add file", fileDialog("Add")),
        item(1013, kProjects, "Delete file", either(dialog(""), changesState())),
        item(1014, kProjects, "Rename file", dialog("Rename project file")),
        item(1015, kProjects, "File options", dialog("")),
        item(1018, kProjects, "To-do list", opens(kWinToDoEditor)),
        item(1019, kProjects, "MAP file", either(opens(kWinMapFileEditor), box(""))),
        item(1020, kAll, "Terminal view", opens(kWinTerminal)),
        item(1022, kAll, "Exit", either(closesFrame(), box("Save changes"))),
        // File
        item(1024, kAll, "New file", opens(kWinEditor)),
        item(1025, kAll, "Open file", fileDialog("")),
        item(1027, kProjects, "Find in files", either(dialog(""), opens(kWinFindInFiles))),
        // Build
        item(1059, kAll, "View messages", either(opens(kWinMessages), windowsMove())),
        item(1063, kProjects, "Compile/Assemble", changesState()),
        item(1065, kProjects, "Select model", dialog("")),
        item(1067, kProjects, "Make", changesState()),
        item(1068, kProjects, "Make without load", changesState()),
        item(1071, kProjects, "Build", changesState()),
        item(1074, kProjects, "Locate modules", dialog("")),
        item(1075, kProjects, "Run linker",
             either(box("Project cannot be linked"), changes(&Snapshot::files))),
        item(1078, kDebug, "Clear messages", changes(&Snapshot::messageRows)),
        after(made, item(1078, {State::Project}, "Clear messages", changes(&Snapshot::messageRows))),
        item(1079, kDebug, "Clean OBJs", changes(&Snapshot::files)),
        after(made, item(1079, {State::Project}, "Clean OBJs", changes(&Snapshot::files))),
        // Debug
        item(1082, kDebug, "Assembly view", opens(kWinAssembly)),
        item(1083, kDebug, "Breakpoints view", opens(kWinBreakpoints)),
        item(1084, kDebug, "Data view", opens(kWinData)),
        item(1087, kDebug, "Register view", opens(kWinRegisters)),
        item(1088, kDebug, "Printf view", opens(kWinPrintf)),
        item(1089, kDebug, "Program view", opens(kWinProgram)),
        item(1090, kDebug, "Stack view", opens(kWinStack)),
        item(1091, kDebug, "Watch view", opens(kWinWatch)),
        item(1092, kDebug, "IO view", opens(kWinIO)),
        item(1093, kDebug, "Minimize debug views", changes(&Snapshot::minimized)),
        item(1095, kDebug, "Run", changesState()),
        item(1097, kDebug, "Run to address", dialog("Input")),
        item(1098, kDebug, "Step into", changesState()),
        item(1099, kDebug, "Step over", changesState()),
        item(1104, kDebug, "Reset program", changesState()),
        item(1105, kDebug, "Stop debugging", changes(&Snapshot::loaded)),
        item(1106, kDebug, "Load program", changesState()),
        item(1107, kDebug, "Load debug info", changesState()),
        item(1108, kDebug, "Unload program", changes(&Snapshot::loaded)),
        item(1110, kDebug, "Run flash program", changesState()),
        after(breakpointInEditor,
              item(1114, kAll, "Clear all breakpoints", changes(&Snapshot::allBreakpoints))),
        slow(item(1116, kDebug, "Reset processor", reconnects()), 30000),
        slow(item(1117, {State::Idle, State::Project}, "Connect to system",
                  changes(&Snapshot::connected)),
             10000),
        item(1118, kDebug, "Disconnect system", changes(&Snapshot::connected)),
        // Options
        item(1129, kProjects, "Assembler options", dialog("")),
        item(1130, kProjects, "Compiler options", dialog("")),
        item(1131, kProjects, "Linker options", dialog("")),
        item(1134, kAll, "Debug options", dialog("Debug Options")),
        item(1136, kAll, "Editor options", dialog("")),
        item(1137, kAll, "External editor options", dialog("")),
        item(1139, kAll, "Autoload project", toggles(1139)),
        item(1140, kAll, "Autosave project", toggles(1140)),
        item(1141, kAll, "Open multiple", toggles(1141)),
        // Window
        item(1155, kProjects, "Cascade", windowsMove()),
        item(1156, kProjects, "Tile", windowsMove()),
        item(1157, kProjects, "Tile", windowsMove()),
        item(1158, kProjects, "Arrange icons", windowsMove()),
        // File and Edit, on the open editor with a change of its own
        item(1029, kProjects, "Save file", changes(&Snapshot::modified)),
        item(1030, kProjects, "Save file as", fileDialog("")),
        item(1031, kProjects, "Save all", changes(&Snapshot::modified)),
        item(1033, kProjects, "Undo", changesState()),
        item(1041, kProjects, "Select all", changesState()),
        item(1043, kProjects, "Insert file", fileDialog("")),
        item(1045, kProjects, "Find", either(dialog(""), changesState())),
        item(1046, kProjects, "Replace", either(dialog(""), changesState())),
        item(1048, kProjects, "Indent", changesState()),
        item(1049, kProjects, "Unindent", changesState()),
        item(1051, kProjects, "Go to line", dialog("")),
        item(1053, kProjects, "Font", either(dialog(""), fileDialog(""))),
        item(1055, kProjects, "Print", dialog("")),
        item(1056, kAll, "Page setup", dialog("")),
        item(1057, kAll, "Printer setup", dialog("")),
        item(1163, kProjects, "Close editors", either(box(""), changes(&Snapshot::editors))),
        item(1069, kProjects, "Make all models", changesState()),
        item(1072, kProjects, "Build all models", changesState()),
        item(1080, kProjects, "Clean all models OBJs", box("Delete all object files")),
        item(1100, kDebug, "Run to cursor", changesState()),
        item(1101, kDebug, "Run to C function end", either(box(""), changesState())),
        item(1102, kDebug, "Run to C function caller", either(box(""), changesState())),
        item(1109, kDebug, "Flash program", changesState()),
        item(1112, kDebug, "Toggle breakpoint", changes(&Snapshot::breakpoints)),
        // Help: the manuals the program folder holds, in the help window.
        item(shell::kHelpMain, kAll, "Orvane help", changes(&Snapshot::helpShown)),
        item(shell::kHelpOnHelp, kAll, "Help on help", changes(&Snapshot::helpShown)),
        item(shell::kHelpAbout, kAll, "About", dialog("")),
        // The project window's popup, over table.c.
        projectPopup(10000, kProjects, "Open", opens(kWinEditor)),
        projectPopup(10001, kProjects, "Open in Orvane", opens(kWinEditor)),
        projectPopup(10002, kProjects, "Replace editor", changesState()),
        projectPopup(10003, kProjects, "Add", fileDialog("Add files")),
        projectPopup(10004, kProjects, "Delete", either(dialog(""), changesState())),
        projectPopup(10005, kProjects, "Rename", dialog("Rename project file")),
        projectPopup(10006, kProjects, "Print", dialog("")),
        projectPopup(10008, kProjects, "Compile", changesState()),
        projectPopup(10010, kProjects, "Locate modules", dialog("")),
        projectPopup(10011, kDebug, "Mark to remake", changes(&Snapshot::files)),
        after(made,
              projectPopup(10011, {State::Project}, "Mark to remake", changes(&Snapshot::files))),
        projectPopup(10013, kProjects, "Model", dialog("")),
        projectPopup(10014, kProjects, "Options", dialog("")),
        projectPopup(10015, kProjects, "Includes", either(opens(kWinEditor), changesState())),
        projectPopup(10019, kProjects, "Change to OBJ file", changes(&Snapshot::projectModified)),
        // The editor's popup, on main.c.
        editorPopup(10000, kDebug, "Toggle breakpoint", changes(&Snapshot::breakpoints)),
        editorPopup(10001, kDebug, "Execute to here", changesState()),
        editorPopup(10002, kDebug, "Goto PC", changesState()),
        editorPopup(10003, kDebug, "Set PC here", either(box(""), changesState())),
        editorPopup(10004, kDebug, "Watch", opens(kWinWatch)),
        // Lists and windows, given something to act on.
        after(recentEntries,
              item(1143, kAll, "Clear project MRU", changes(&Snapshot::entries))),
        after(recentEntries, item(1144, kAll, "Clear edit MRU", changes(&Snapshot::entries))),
        after(secondEditor, item(1160, kProjects, "Next window", windowsMove())),
        after(secondEditor, item(1161, kProjects, "Previous window", windowsMove())),
        after(secondEditor,
              item(1164, kProjects, "Close inactive editors", changes(&Snapshot::editors))),
        after(breakpointInEditor,
              item(1113, kDebug, "Clear breakpoints in file", changes(&Snapshot::allBreakpoints))),
        item(1060, kDebug, "Next error", changes(&Snapshot::messageRow)),
        item(1086, kDebug, "Locals view", opens(kWinLocals)),
        item(shell::kHelpRabbitInstructions, kAll, "Rabbit instructions",
             changes(&Snapshot::helpShown)),
        item(shell::kHelpDunmarkRabbit, kAll, "Assembler manual", changes(&Snapshot::helpShown)),
        item(shell::kHelpPelcorRabbit, kAll, "Compiler manual", changes(&Snapshot::helpShown)),
        item(shell::kHelpBrantel, kAll, "Linker manual", changes(&Snapshot::helpShown)),
        item(shell::kHelpPomelVantry, kAll, "Librarian manual", changes(&Snapshot::helpShown)),
        item(shell::kHelpGlimmer, kAll, "Emulator manual", changes(&Snapshot::helpShown)),
        item(shell::kHelpDebugger, kAll, "Debugger manual", changes(&Snapshot::helpShown)),
        button(108, kProjects, "Compile file", changesState()),
        // The editor's own popup, on main.c.
        editorPopup(10006, kProjects, "Undo", changesState()),
        editorPopup(10013, kProjects, "Select all", changesState()),
        editorPopup(10015, kProjects, "Find", either(dialog(""), changesState())),
        editorPopup(10016, kProjects, "Replace", either(dialog(""), changesState())),
        editorPopup(10018, kProjects, "Save", changes(&Snapshot::modified)),
        editorPopup(10020, kProjects, "Insert file", fileDialog("")),
        editorPopup(10022, kProjects, "Indent", changes(&Snapshot::text)),
        editorPopup(10023, kProjects, "Outdent", changes(&Snapshot::text)),
        editorPopup(10025, kProjects, "Make upper", changes(&Snapshot::text)),
        after(upperCase, editorPopup(10026, kProjects, "Make lower", changes(&Snapshot::text))),
        editorPopup(10028, kProjects, "Font", either(dialog(""), fileDialog(""))),
        editorPopup(10029, kProjects, "Read only", changes(&Snapshot::readOnly)),
        editorPopup(10031, kProjects, "Go to line", dialog("")),
        after(onBracket, editorPopup(10032, kProjects, "Match bracket", changesState())),
        editorPopup(10033, kProjects, "Go to last edit", changesState()),
        editorPopup(10034, kProjects, "Go to previous line", changesState()),
        editorPopup(10036, kProjects, "Toggle bookmark", changes(&Snapshot::bookmark)),
        after(twoBookmarks, editorPopup(10037, kProjects, "Next bookmark", changesState())),
        after(twoBookmarks, editorPopup(10038, kProjects, "Previous bookmark", changesState())),
        // Toolbar buttons without a menu item of their own.
        button(105, kProjects, "Include files", either(opens(kWinEditor), changesState())),
        button(111, kProjects, "Link",
               either(box("Project cannot be linked"), changes(&Snapshot::files))),
        button(120, kProjects, "Select model", dialog("")),
    };
    return table;
}

// The state has to match too: an entry for Debugging does not cover the same item when it is
// enabled in Idle. Null means that the item is not listed.
const Entry* find(State state, int id, Surface surface) {
    for (const Entry& e : Table())
        if (e.id == id && e.surface == surface && e.states.count(state)) return &e;
    return nullptr;
}

// Adds to BoardFrame the answers to dialogs and boxes, the three starting states, and one way to
// click any surface. A test calls start, then any prepare step, then click, and reads the result
// from outcome.
class EveryItemFrame : public shell_test::BoardFrame {
public:
    void SetUp() override {
        BoardFrame::SetUp();
        // Set after the base class has done its setup so that this responder is the one in force.
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            if (recording) outcome.boxes.push_back(r.text);
            // The low four bits of the style name the set of buttons. A Yes/No box gets No and a
            // plain OK box gets OK; the rest, such as Yes/No/Cancel, get Cancel. An item that asks
            // first therefore goes no further, and its box is the result to check.
            return (r.style & 0xF) == MB_YESNO ? IDNO : (r.style & 0xF) == MB_OK ? IDOK : IDCANCEL;
        });
        cancelFiles();
        answerModals();
    }
    void TearDown() override {
        // The handler that is already armed may still take one dialog, but it no longer arms
        // another after that.
        answering = false;
        // A program left running stops before the board goes.
        if (frame && frame->IsValid() && frame->MenuItem(1096) &&
            frame->MenuItem(1096)->IsEnabled())
            frame->MenuItem(1096)->Click();
        // The responder holds a pointer to this fixture, so it is taken out before the fixture
        // goes.
        WCommonDialogs::SetResponder({});
        // Otherwise the next test in this process would start its frame with this project's path
        // as argument.
        WApplication::SetArgumentsForTesting(std::nullopt);
        BoardFrame::TearDown();
        std::error_code error;
        // Returns to the folder that held the sample when the test began. The error code keeps
        // this from throwing when start has not run and folder is empty.
        fs::current_path(folder.parent_path(), error);
    }
    // OnNextModal serves a single dialog, so the handler arms itself again before it does anything
    // else. A second dialog that follows the first is then answered as well, instead of leaving
    // the test waiting in it.
    void answerModals() {
        wtesting::OnNextModal([this](WDialog& d) {
            if (answering) answerModals();
            if (recording) outcome.dialogs.push_back(d.GetText());
            d.Dismiss(0);
        });
    }
    // The frame in the state: no project; the sample project with an editor on its main file;
    // the sample built and loaded on the board.
    TarnwickOrvane& start(State state) {
        folder = fs::current_path() / "sample";
        // The sample is prepared anew for each test, since items here delete objects, rewrite the
        // project and save sources.
        sample::prepare(folder);
        if (state == State::Debugging) {
            // Only the Debugging state needs a program that links, so the library project is built
            // here first. Its object goes out of scope before the frame starts and opens calc.prj.
            sample::OpenProject library(folder / "util/util.prj", -1);
            EXPECT_EQ(library.Make(), project::kBuilt);
        }
        if (state != State::Idle)
            WApplication::SetArgumentsForTesting(
                std::vector<std::string>{(folder / "calc.prj").string()});
        // Shift held down keeps the frame from connecting as it starts; no modifier lets it
        // connect. It has to be set before startFrame, which reads it.
        WApplication::SetKeyboardModifiersForTesting(state == State::Debugging ? 0u : unsigned(FSHIFT));
        TarnwickOrvane& f = startFrame();
        if (state == State::Debugging) {
            // ASSERT macros return without a value, which a function returning a reference cannot
            // do. A failed start is therefore recorded, and the test goes on from there.
            EXPECT_TRUE(connected());
            EXPECT_TRUE(makeAndLoad(f));
        }
        if (state != State::Idle) {
            std::string path = (folder / "main.c").string();
            // The message carries only a pointer to the characters, so path must stay alive until
            // the message has been handled.
            f.SendMessage(shell::CmdNumber(shell::kCMDopenFile),
                          reinterpret_cast<intptr_t>(path.c_str()), 0);
            wtesting::ProcessEvents();
            // A change to save and undo: a blank after the first comment.
            if (Editor* e = editor(); e && e->engine()) {
                // Column 200 lies past the end of the line, and the End key then puts the cursor
                // after the last character. The text area needs the focus before it takes the
                // keys.
                e->JumpToLine(1, 200);
                WWindow* area = wtesting::FindByName(*e, "_edit");
                area->SetFocus();
                wtesting::PressKey(*area, VK_END);
                wtesting::TypeText(*area, " ");
                e->JumpToLine(14, 5);  // an indented line of main()
                f.UpdateEditorMenus();
            }
        }
        wtesting::ProcessEvents();
        if (project::ProjectWindow* w = project::ProjectWindow::current) {
            // The popup is over a source that no editor shows yet.
            w->Tree()->SetSelected(
                w->TreeItemOf(w->Project().FindItem((folder / "table.c").string())));
            // The popup's enabled items follow the selection and are read from this state, so it
            // is brought up to date after the selection changes.
            w->Project().UpdatePopupState();
        }
        // The enabled state of the menu items is worked out when a menu opens; without this,
        // enabled would read what held before the editor and the project were there.
        lookAtMenus(f);
        return f;
    }
    // Null while main.c is not open, as after a start in Idle, so callers test the result.
    Editor* editor() { return Editor::FindEditor((folder / "main.c").string()); }
    // Runs the frame's item with the file dialog answering the path; the dialogs are cancelled
    // again afterwards.
    void withFile(TarnwickOrvane& f, int item, const fs::path& path) {
        // The answer fills both the single path and the list of paths, so it fits a dialog that
        // takes one file and one that takes several. The responder must be in place before the
        // click, because the file dialog opens and closes within it.
        WCommonDialogs::SetResponder([path](const WCommonDialogRequest&) {
            WCommonDialogAnswer a;
            a.accepted = true;
            a.path = path.string();
            a.paths = {a.path};
            return a;
        });
        // The item is clicked without looking whether it is enabled, so the caller picks one that
        // is available in the state, such as 1002 or 1025.
        f.MenuItem(item)->Click();
        wtesting::ProcessEvents();
        cancelFiles();
    }
    // An answer without accepted set counts as a cancelled dialog. Unlike the handler for modal
    // dialogs, this responder stays in force until another replaces it, so it does not have to arm
    // itself again.
    void cancelFiles() {
        WCommonDialogs::SetResponder([this](const WCommonDialogRequest& r) {
            if (recording) outcome.fileDialogs.push_back(r.title);
            return WCommonDialogAnswer{};
        });
    }
    // Double-clicks the editor's left margin at its cursor line, as the user sets a breakpoint.
    void marginDoubleClick(Editor& e) {
        TarnwickEditor* t = e.engine();
        WWindow* area = wtesting::FindByName(e, "_edit");
        WPoint p{2, int(t->cursorLine() - t->firstLine - 1) * t->rowHeight + 2};
        // A plain click comes before the double one, in the order a mouse delivers them.
        wtesting::Click(*area, p);
        wtesting::Click(*area, p, true);
        wtesting::ProcessEvents();
    }
    // Null for a surface that is not a popup, and when the window that owns the popup is not open.
    // click follows the pointer without a test, so enabled must have returned true first.
    WMenuItem* popupItem(const Entry& e) {
        if (e.surface == Surface::ProjectPopup && project::ProjectWindow::current)
            return project::ProjectWindow::current->Popup()->FindItem(e.id);
        if (e.surface == Surface::EditorPopup && editor())
            return editor()->PopupMenu()->FindItem(e.id);
        return nullptr;
    }
    // Each surface is asked where it keeps its own state: the toolbar by handle, the project popup
    // in the project's popup state rather than in the menu item, the editor popup in the item
    // after a refresh. A menu item must also be visible.
    bool enabled(TarnwickOrvane& f, const Entry& e) {
        switch (e.surface) {
        case Surface::Toolbar:
            return f.Toolbar()->HasButton(e.id) && f.Toolbar()->IsButtonEnabled(e.id);
        case Surface::ProjectPopup:
            return popupItem(e) && project::ProjectWindow::current->Project().popup.Enabled(e.id);
        case Surface::EditorPopup:
            if (!popupItem(e)) return false;
            editor()->EnablePopupItems();  // as the popup opens
            return popupItem(e)->IsEnabled();
        case Surface::Menu: break;
        }
        WMenuItem* item = f.MenuItem(e.id);
        return item && item->IsVisible() && item->IsEnabled();
    }
    void click(TarnwickOrvane& f, const Entry& e) {
        outcome = {};
        // The first snapshot is taken before recording starts, so nothing that reading the frame
        // sets off is taken for the item's doing.
        outcome.before = snapshot(f);
        recording = true;
        if (e.surface == Surface::Toolbar)
            f.Toolbar()->ClickButton(e.id);
        else if (e.surface == Surface::Menu)
            f.MenuItem(e.id)->Click();
        else
            popupItem(e)->Click();
        // What the click started may run on a thread of its own (a build, a connect).
        waitFor(
            [&] {
                // Each poll takes a whole snapshot and runs the check on it, so the wait ends at
                // the first moment the item has done its work. A closed frame ends it too, since
                // nothing more can change. The result of the wait is ignored here; the test judges
                // the final outcome.
                return !f.IsValid() || e.check(Outcome{outcome.dialogs, outcome.fileDialogs,
                                                       outcome.boxes, outcome.before, snapshot(f)});
            },
            e.settleMs);
        // The condition cannot become true, so this waits the full 300 ms. The check runs once
        // more on the state after it, so an effect that appears and is then undone does not pass.
        waitFor([] { return false; }, 300);  // what the click started settles
        recording = false;
        outcome.after = snapshot(f);
    }

    // Empty until start has run. It holds calc.prj, main.c, table.c and the library under util.
    fs::path folder;
    // Written by the responders as well as by click, which empties it at its start; what an
    // earlier click recorded is lost.
    Outcome outcome;
    // recording decides whether dialogs and boxes go into outcome. answering decides whether the
    // modal handler arms itself again; a test that handles a dialog itself turns it off.
    bool recording = false, answering = true;
};

// Gives Clear messages its rows, Clean OBJs its files and Mark to remake its objects in the
// Project state. In Debugging, start has already built the program, so those entries do without
// this step.
void made(EveryItemFrame&, TarnwickOrvane& f) {
    f.MenuItem(1068)->Click();  // Make without load: the objects, and the link's message
    wtesting::ProcessEvents();
}
void breakpointInEditor(EveryItemFrame& t, TarnwickOrvane& f) {
    if (!t.editor()) {
        t.withFile(f, 1025, t.folder / "main.c");
        if (Editor* e = t.editor()) e->JumpToLine(14, 5);
    }
    if (Editor* e = t.editor()) t.marginDoubleClick(*e);
}
// Without a project, calc.prj is opened and closed again, which leaves its name on the list and
// the frame as it was. The files go through Open file, so both lists have an entry to clear.
void recentEntries(EveryItemFrame& t, TarnwickOrvane& f) {
    // A project and a file opened and closed again are on the lists.
    if (!f.Project()) {
        t.withFile(f, 1002, t.folder / "calc.prj");
        f.MenuItem(1004)->Click();
    }
    if (!t.editor()) t.withFile(f, 1025, t.folder / "main.c");
    t.withFile(f, 1025, t.folder / "table.c");
    wtesting::ProcessEvents();
}
// Leaves two editors open with main.c active. Next and Previous window have somewhere to go, and
// Close inactive editors has table.c to close.
void secondEditor(EveryItemFrame& t, TarnwickOrvane& f) {
    t.withFile(f, 1025, t.folder / "table.c");
    if (Editor* e = t.editor()) e->Activate();
    wtesting::ProcessEvents();
}
// Make lower would change nothing in text that is lower case already, so Make upper from the same
// popup goes first.
void upperCase(EveryItemFrame& t, TarnwickOrvane&) {
    if (Editor* e = t.editor()) e->PopupMenu()->FindItem(10025)->Click();
}
void onBracket(EveryItemFrame& t, TarnwickOrvane&) {
    Editor* e = t.editor();
    if (!e) return;
    const std::string line = e->engine()->lineText(13);  // void main(void) {
    // find counts from 0 and editor columns from 1. In "void main(void) {" the bracket is at index
    // 9, so the cursor goes to column 10.
    e->JumpToLine(13, int(line.find('(')) + 1);
}
void twoBookmarks(EveryItemFrame& t, TarnwickOrvane&) {
    Editor* e = t.editor();
    if (!e) return;
    e->PopupMenu()->FindItem(10036)->Click();
    e->JumpToLine(16, 5);
    e->PopupMenu()->FindItem(10036)->Click();
    e->JumpToLine(15, 5);
}

// One entry in one state. The entry points into the static table, which outlives the tests.
struct Case {
    State state;
    const Entry* entry;
};
// The arrays are indexed by the enumerators' values, so they must keep the order of State and
// Surface. Item 1078 in Project becomes ProjectItem1078. Names must be unique within a suite, so
// the same ID, surface and state cannot be listed twice.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    const char* state[] = {"Idle", "Project", "Debugging"};
    const char* surface[] = {"Item", "Button", "ProjectPopup", "EditorPopup"};
    return std::string(state[int(info.param.state)]) + surface[int(info.param.entry->surface)] +
           std::to_string(info.param.entry->id);
}
// An entry gives one case for each of its states, so one listed under kAll runs three times, each
// with a frame of its own.
std::vector<Case> cases() {
    std::vector<Case> all;
    for (const Entry& e : Table())
        for (State s : e.states) all.push_back({s, &e});
    return all;
}

class EveryItem : public EveryItemFrame, public ::testing::WithParamInterface<Case> {};

TEST_P(EveryItem, DoesWhatItIsFor) {
    const Case& c = GetParam();
    TarnwickOrvane& f = start(c.state);
    if (c.entry->prepare) {
        // What the user did first may enable the item, so the menus are brought up to date again
        // before enabled reads them.
        c.entry->prepare(*this, f);
        lookAtMenus(f);
    }
    // Stops the test here, because clicking an item that is missing would follow a null pointer.
    ASSERT_TRUE(enabled(f, *c.entry)) << c.entry->what << " is not enabled here";
    click(f, *c.entry);
    EXPECT_TRUE(outcome.anything()) << c.entry->what << " did nothing";
    EXPECT_TRUE(c.entry->check(outcome))
        << c.entry->what << ": dialogs " << ::testing::PrintToString(outcome.dialogs)
        << ", file dialogs " << ::testing::PrintToString(outcome.fileDialogs) << ", boxes "
        << ::testing::PrintToString(outcome.boxes);
}

INSTANTIATE_TEST_SUITE_P(Frame, EveryItem, ::testing::ValuesIn(cases()), caseName);

// The table holds every item and button that is enabled in a state.
class EveryItemListed : public EveryItemFrame, public ::testing::WithParamInterface<State> {};

// Goes the opposite way from the test above: from what the frame enables to the table. A new
// command thus fails here until it gets an entry. Missing ones are collected first and reported
// together, so one run names them all.
TEST_P(EveryItemListed, InTheTable) {
    const State state = GetParam();
    TarnwickOrvane& f = start(state);
    std::vector<std::string> missing;
    for (WMenuItem* item : shownItems(f)) {
        // Items that are hidden or disabled in this state are passed over; an entry may still list
        // them for another state.
        const int id = item->GetID();
        if (item->IsSeparator() || item->GetSubMenu() || !item->IsVisible() || !item->IsEnabled())
            continue;
        // The recently used entries and the window list: entries of lists, not commands.
        if (id == 0 || id >= 0xFF00) continue;
        if (!find(state, id, Surface::Menu))
            missing.push_back(std::to_string(id) + " " + item->GetText());
    }
    for (int handle : f.Toolbar()->GetHandles()) {
        const auto& t = shell::ToolbarTable();
        // A button that clicks a menu item is covered by that item's entry, so only the buttons
        // that act by themselves need one. Separators, and handles without a row in the toolbar's
        // table, are passed over.
        auto it = std::find_if(t.begin(), t.end(), [&](auto& e) { return e.handle == handle; });
        if (it == t.end() || it->IsSeparator() || it->clicks ||
            !f.Toolbar()->IsButtonEnabled(handle))
            continue;
        if (!find(state, handle, Surface::Toolbar))
            missing.push_back("button " + std::to_string(handle));
    }
    // The project popup and the editor popup are examined only when their windows are open. In
    // Idle start opens neither, so nothing is asked of them there.
    if (project::ProjectWindow* w = project::ProjectWindow::current)
        for (WMenuItem* item : w->Popup()->GetAllItems())
            if (!item->IsSeparator() && !item->GetSubMenu() &&
                w->Project().popup.Enabled(item->GetID()) &&
                !find(state, item->GetID(), Surface::ProjectPopup))
                missing.push_back("project popup " + std::to_string(item->GetID()) + " " +
                                  item->GetText());
    if (Editor* e = editor()) {
        e->EnablePopupItems();  // as the popup opens
        for (WMenuItem* item : e->PopupMenu()->GetAllItems())
            if (!item->IsSeparator() && !item->GetSubMenu() && item->IsEnabled() &&
                !find(state, item->GetID(), Surface::EditorPopup))
                missing.push_back("editor popup " + std::to_string(item->GetID()) + " " +
                                  item->GetText());
    }
    for (const std::string& m : missing) ADD_FAILURE() << "not in the table: " << m;
}

// Indexed by the enumerator's value, in the order of State.
std::string stateName(const ::testing::TestParamInfo<State>& info) {
    const char* state[] = {"Idle", "Project", "Debugging"};
    return state[int(info.param)];
}
INSTANTIATE_TEST_SUITE_P(Frame, EveryItemListed,
                         ::testing::Values(State::Idle, State::Project, State::Debugging),
                         stateName);

// ---- The debugger's views: their popup items and buttons, with the sample loaded on the board.

enum class View { Assembly, Breakpoints, Data, Locals, Registers, Printf, Program, Stack, Watch, IO,
                  Terminal };

struct ViewInfo {
    const char* name;
    int menuItem;  // the frame's item that opens it
    int kind;      // its layout kind
};
// The rows are indexed by the enumerator, so they must stand in the order of View: Assembly is row
// 0 and Terminal row 10. A view added to the enum needs its row at the same place.
const ViewInfo& viewInfo(View v) {
    static const ViewInfo views[] = {
        {"Assembly", 1082, kWinAssembly}, {"Breakpoints", 1083, kWinBreakpoints},
        {"Data", 1084, kWinData},         {"Locals", 1086, kWinLocals},
        {"Registers", 1087, kWinRegisters}, {"Printf", 1088, kWinPrintf},
        {"Program", 1089, kWinProgram},   {"Stack", 1090, kWinStack},
        {"Watch", 1091, kWinWatch},       {"IO", 1092, kWinIO},
        {"Terminal", 1020, kWinTerminal}};
    return views[int(v)];
}

// What the view and the board show, to tell whether a click did anything to what the view acts
// on.
struct ViewState {
    bool open = false;
    // The image holds the bytes of the saved picture file, so two pictures can be compared as
    // strings.
    std::string image, caption, clipboard;
    std::map<int, bool> ticks;  // the popup's check marks
    // A hash is enough, because the checks ask only whether it differs.
    std::size_t board = 0;      // the board's registers and memory
    uint64_t toBoard = 0;   // bytes the host sent to the board
    // Used for the failure message, which says so when neither the view nor the board changed.
    bool operator==(const ViewState&) const = default;
};

// Holds the frame's outcome beside the view's own states, so one entry can ask about either: a
// dialog in the frame, or a picture that changed in the view.
struct ViewOutcome {
    Outcome frame;
    ViewState before, after;
};
using ViewCheck = std::function<bool(const ViewOutcome&)>;

// Lets the checks written for the frame's table serve for the views, by handing them the frame's
// part of the outcome.
ViewCheck inFrame(Check check) {
    return [check](const ViewOutcome& o) { return check(o.frame); };
}
// Compares the view as drawn, so it needs to know nothing of how the view keeps its data. A
// caption that changes counts as well, for a mode that shows only in the title.
ViewCheck viewChanges() {
    return [](const ViewOutcome& o) {
        return o.after.image != o.before.image || o.after.caption != o.before.caption;
    };
}
// Sees a step, a run or a written value through the simulated board itself, not through what the
// view says about it.
ViewCheck boardChanges() {
    return [](const ViewOutcome& o) { return o.after.board != o.before.board; };
}
// The view read the board again (a refresh of what may have changed behind its back).
ViewCheck readsBoard() {
    // The count of bytes only grows, and asking for data sends bytes as well. A refresh therefore
    // passes even when the board's contents, and so the picture, are the same as before.
    return [](const ViewOutcome& o) { return o.after.toBoard > o.before.toBoard; };
}
// The item's mode changed: its check mark (a display mode that the value's type does not show).
ViewCheck ticks() {
    return [](const ViewOutcome& o) { return o.after.ticks != o.before.ticks; };
}
// The text must differ from what the clipboard held before, so copying the same text twice would
// not pass.
ViewCheck copies() {
    return [](const ViewOutcome& o) { return o.after.clipboard != o.before.clipboard; };
}
// Asks that the view was open before, so a view that failed to open cannot pass as closed.
ViewCheck closesView() {
    return [](const ViewOutcome& o) { return o.before.open && !o.after.open; };
}
ViewCheck anyOf(ViewCheck a, ViewCheck b) {
    return [a, b](const ViewOutcome& o) { return a(o) || b(o); };
}

class ViewItemFrame;
using ViewPrepare = std::function<void(ViewItemFrame&, WWindow&)>;

// The view, the ID and the button flag identify an entry together. The check sees the frame and
// the view; the prepare step gets the open view's window.
struct ViewEntry {
    View view;
    int id;
    bool button;  // a button of the view, else an item of its popup
    const char* what;
    ViewCheck check;
    ViewPrepare prepare = nullptr;  // gives the item something to act on
};
// popup and press differ only in the flag that tells an item of the popup from a button in the
// window.
ViewEntry popup(View v, int id, const char* what, ViewCheck check, ViewPrepare prepare = nullptr) {
    return {v, id, false, what, std::move(check), std::move(prepare)};
}
ViewEntry press(View v, int id, const char* what, ViewCheck check, ViewPrepare prepare = nullptr) {
    return {v, id, true, what, std::move(check), std::move(prepare)};
}

// Adds the way to open a view, reach its popups and buttons, put a line under its cursor and read
// its state. The methods find the concrete view by dynamic_cast. start(State::Debugging) must have
// run, since they use the frame, the editor and the loaded program.
class ViewItemFrame : public EveryItemFrame {
public:
    board::SimBoard& simBoard() { return board(); }
    // The view as the frame's item opens it, with the popup's items enabled as when it opens.
    WWindow* open(View v) {
        frame->MenuItem(viewInfo(v).menuItem)->Click();
        wtesting::ProcessEvents();
        return window(v);
    }
    // Looks the view up anew on each call and gives null when none is open. A click may destroy
    // the view, so the state after it must not be read through a pointer kept from before. If
    // several of the kind are open, the last in the list is taken.
    WWindow* window(View v) {
        Desktop* d = Desktop::Current();
        if (!d) return nullptr;
        std::vector<WWindow*> open = d->OpenWindows(viewInfo(v).kind);
        return open.empty() ? nullptr : open.back();
    }
    static WMenu* popupOf(View v, WWindow& w, int id) {
        // The registers view has a second popup for its flags, and the toggle item is looked for
        // there. This test has to come first, or a later cast would return the view's main popup.
        if (auto* r = dynamic_cast<ViewRegisters*>(&w); r && id == ViewRegisters::kToggle)
            return r->FlagPopup();
        if (auto* t = dynamic_cast<TextRowsView*>(&w)) return t->Popup();
        if (auto* b = dynamic_cast<ViewBreakpoints*>(&w)) return b->Popup();
        if (auto* p = dynamic_cast<ViewWatches*>(&w)) return p->Popup();
        if (auto* p = dynamic_cast<ViewProgram*>(&w)) return p->Popup();
        if (auto* p = dynamic_cast<ViewIO*>(&w)) return p->Popup();
        if (auto* p = dynamic_cast<ViewPrintf*>(&w)) return p->Popup();
        if (auto* p = dynamic_cast<ViewTerminal*>(&w)) return p->Popup();
        (void)v;
        return nullptr;
    }
    // The ID 0 asks for the main popup. An entry can be null, so the callers test each one before
    // they use it.
    static std::vector<WMenu*> popupsOf(View v, WWindow& w) {
        std::vector<WMenu*> menus{popupOf(v, w, 0)};
        if (auto* r = dynamic_cast<ViewRegisters*>(&w)) menus.push_back(r->FlagPopup());
        return menus;
    }
    // The buttons of the view: the disassembly's tools, the breakpoints' push buttons, the
    // terminal's check boxes.
    static std::vector<int> buttonsOf(WWindow& w) {
        // buttonOf must know the IDs given here. A view without buttons of its own gives an empty
        // list.
        if (dynamic_cast<ViewAssembly*>(&w))
            return {ViewAssembly::kStop,         ViewAssembly::kRun,          ViewAssembly::kStepInto,
                    ViewAssembly::kStepOver,     ViewAssembly::kRunToEnd,     ViewAssembly::kRunToCaller,
                    ViewAssembly::kRunToCursor,  ViewAssembly::kRunToAddress, ViewAssembly::kOpenRegisters,
                    ViewAssembly::kOpenData,     ViewAssembly::kOpenStack};
        if (dynamic_cast<ViewBreakpoints*>(&w)) return {103, 104, 105, 106};
        if (dynamic_cast<ViewTerminal*>(&w))
            return {__ViewTerminal_Base::kCrId, __ViewTerminal_Base::kLogId};
        return {};
    }
    // Null for a view without buttons. In the terminal view any ID other than kCrId gives the log
    // box.
    static WWindow* buttonOf(WWindow& w, int id) {
        if (auto* a = dynamic_cast<ViewAssembly*>(&w)) return a->Tool(id);
        if (auto* b = dynamic_cast<ViewBreakpoints*>(&w)) return &b->Button(id);
        if (auto* t = dynamic_cast<ViewTerminal*>(&w))
            return id == __ViewTerminal_Base::kCrId ? static_cast<WWindow*>(&t->CrBox())
                                                    : &t->LogBox();
        return nullptr;
    }
    // The popup's items enabled for the view's current line, as when the popup opens.
    static void enableItems(WWindow& w) {
        if (auto* v = dynamic_cast<ViewWatches*>(&w)) v->EnablePopupItems();
        if (auto* v = dynamic_cast<ViewIO*>(&w)) v->EnablePopupItems();
        if (auto* v = dynamic_cast<ViewBreakpoints*>(&w)) v->EnablePopupItems();
        // In the program view the items follow the current line, so setting the line to itself
        // brings them up to date.
        if (auto* v = dynamic_cast<ViewProgram*>(&w)) v->SetCurrent(v->Current());
    }
    // What the views start with: a line to act on where they have lines.
    void givesLines(View v, WWindow& w) {
        if (auto* a = dynamic_cast<ViewAssembly*>(&w)) {
            // Two rows below the program counter, inside main.
            a->Model().ClickRow(std::max(0, a->Model().PCRow()) + 2);
        } else if (auto* b = dynamic_cast<ViewBreakpoints*>(&w)) {
            if (Editor* e = editor()) {  // the editor's line in main
                e->EnablePopupItems();
                // The editor's own popup sets the breakpoint, since this view lists breakpoints
                // and needs one to show. The refresh below then brings it in as a row that can be
                // selected.
                e->PopupMenu()->FindItem(10000)->Click();
            }
            wtesting::ProcessEvents();
            b->Refresh();
            b->SelectRow(0);
        } else if (auto* p = dynamic_cast<ViewWatches*>(&w); p && v == View::Watch) {
            // The locals view is of the same class, so the view is tested above as well: a watch
            // must not be added on its behalf. The value is not 0, so switching between decimal
            // and hex has something to show.
            ViewWatches::AddWatch("table[1]");  // a value that is not 0
            p->SetCurrent(p->ItemOf("table[1]"));
        } else if (auto* p = dynamic_cast<ViewProgram*>(&w)) {
            // Takes the first line under any module whose second column contains main. The test
            // for a current line keeps later matches from replacing it.
            for (WTreeViewItem module : p->ModuleItems())
                for (WTreeViewItem line : p->Tree().GetChildren(module))
                    if (!p->Current() &&
                        p->Tree().GetColumnText(line, 1).find("main") != std::string::npos)
                        p->SetCurrent(line);
        } else if (auto* io = dynamic_cast<ViewIO*>(&w)) {
            // The answer is armed before the click, because the click opens the input box and does
            // not return until the box has closed.
            type("PADR");
            io->Popup()->FindItem(ViewIO_Rabbit::kAddInternal)->Click();
            wtesting::ProcessEvents();
            io->List().SetSelected(0);
        } else if (dynamic_cast<ViewPrintf*>(&w)) {
            // Output arrives one character at a time, as from a running program. The events that
            // follow let the view show it before its picture is taken.
            for (char c : std::string("output\n")) ViewPrintf::Write(static_cast<unsigned char>(c));
            wtesting::ProcessEvents();
        }
        // The lines above changed what is current, so the items are enabled anew for it.
        enableItems(w);
    }
    // The next input box is answered with the text (OK).
    void type(const std::string& text) {
        // Takes the place of the cancelling handler for one dialog, and arms that again first so
        // later dialogs are cancelled as before. The text is captured by value, because the
        // handler runs after this call has returned.
        wtesting::OnNextModal([this, text](WDialog& d) {
            answerModals();
            auto* input = dynamic_cast<WComboBox*>(wtesting::FindByName(d, "_input"));
            ASSERT_NE(input, nullptr) << d.GetText();
            input->SetText(text);
            // Clicks OK rather than dismissing the dialog, so the text goes through the dialog's
            // own acceptance.
            static_cast<WCommandButton*>(wtesting::FindByName(d, "OkButton"))->Click();
        });
    }
    // A byte of the board changed behind the debugger's back (a refresh shows it).
    void changeBehind(uint32_t physical) {
        // Flipping all the bits gives a different value whatever the byte was: 0x3E becomes 0xC1.
        // It is written straight into the board, so the view shows the old value until it reads
        // again.
        std::vector<uint8_t> b = board().readMemory(physical, 1);
        board().writeMemory(physical, {static_cast<uint8_t>(b[0] ^ 0xFF)});
    }
    ViewState state(View v) {
        ViewState s;
        WWindow* w = window(v);
        s.open = w != nullptr;
        if (w) {
            // Pending repaints are handled first; otherwise the picture could still show the view
            // as it was before the click.
            wtesting::ProcessEvents();
            const std::string file = (fs::current_path() / "view.png").string();
            // If the picture cannot be saved, the image stays empty and the rest of the state is
            // still compared.
            if (wtesting::SaveImage(*w, file)) {
                std::ifstream in(file, std::ios::binary);
                s.image.assign(std::istreambuf_iterator<char>(in), {});
            }
            s.caption = w->GetText();
            for (WMenu* menu : popupsOf(v, *w))
                if (menu)
                    for (WMenuItem* item : menu->GetAllItems())
                        if (!item->IsSeparator()) s.ticks[item->GetID()] = item->IsChecked();
        }
        s.clipboard = WClipboard::GetText();
        // Works on a copy of the processor, so its registers and memory belong to one moment even
        // if the board runs on.
        board::RabbitCpu c = board().cpuState();
        const auto& m = c.memory();
        // The registers are mixed in at bit positions that do not overlap: PC from bit 1, SP from
        // 17, HL from 33 and A from 49. Equal changes in two of them therefore cannot cancel out.
        // The shifts need a 64-bit size_t. A change in another register shows only if one of these
        // or memory changes as well.
        s.board = std::hash<std::string_view>()(
                      std::string_view(reinterpret_cast<const char*>(m.data()), m.size())) ^
                  (std::size_t(c.pc) << 1) ^ (std::size_t(c.sp) << 17) ^
                  (std::size_t(c.hl()) << 33) ^ (std::size_t(c.main.a) << 49);
        s.toBoard = board().bytesToBoard();
        return s;
    }
};

const std::vector<ViewEntry>& ViewTable() {
    using A = ViewAssembly;
    using D = ViewData;
    using R = ViewRegisters;
    using S = ViewStack;
    using W = ViewWatches;
    using P = ViewPrintf;
    using T = ViewTerminal;
    using IO = ViewIO_Rabbit;
    // A refresh looks the same unless the board differs from what the view last read, so the byte
    // under the cursor is changed first. dataTop does this for the memory view.
    auto assemblyCursor = [](ViewItemFrame& t, WWindow& w) {
        t.changeBehind(dynamic_cast<ViewAssembly&>(w).Model().CursorAddress());
    };
    auto dataTop = [](ViewItemFrame& t, WWindow& w) {
        t.changeBehind(dynamic_cast<ViewData&>(w).Model().CursorAddress());
    };
    // Moves the listing to another address, so that Goto PC has a way to go back and the picture
    // changes.
    auto away = [](ViewItemFrame&, WWindow& w) {
        dynamic_cast<ViewAssembly&>(w).Model().Goto(0x1000);
    };
    // Moves the cursor from where the view opened, so going to it changes what is shown.
    auto cursorDown = [](ViewItemFrame&, WWindow& w) {
        dynamic_cast<ViewData&>(w).Model().PlaceCursor(0, 3);
    };
    // The toggle item acts on the selected flag, so one is selected first.
    auto onFlag = [](ViewItemFrame&, WWindow& w) {
        dynamic_cast<ViewRegisters&>(w).Model().SelectFlag(0);
    };
    // The view opens showing bytes, so choosing Bytes at once would change nothing. Words, DWords
    // and Floats follow kBytes by 1, 2 and 3 and need no such step.
    auto inWords = [](ViewItemFrame&, WWindow& w) {
        dynamic_cast<ViewData&>(w).Popup()->FindItem(ViewData::kBytes + 1)->Click();
    };
    // Copy takes the selection, and the view has none when it opens.
    auto selectAll = [](ViewItemFrame&, WWindow& w) {
        dynamic_cast<ViewPrintf&>(w).Popup()->FindItem(ViewPrintf::kSelectAll)->Click();
    };
    // Selecting everything changes the picture only when there is text. It is set directly in the
    // control, with no port involved.
    auto terminalTyped = [](ViewItemFrame&, WWindow& w) {
        dynamic_cast<ViewTerminal&>(w).Text().SetText("typed");
    };
    // As terminalTyped, and then selects the text, because Copy needs a selection.
    auto terminalText = [](ViewItemFrame&, WWindow& w) {
        auto& t = dynamic_cast<ViewTerminal&>(w);
        t.Text().SetText("typed");
        t.Popup()->FindItem(ViewTerminal::kSelectAll)->Click();
    };
    static const std::vector<ViewEntry> table = {
        // Disassembly, with the cursor two rows below the program counter.
        popup(View::Assembly, A::kToggleBreakpoint, "Toggle breakpoint",
              inFrame(changes(&Snapshot::breakpoints))),
        popup(View::Assembly, A::kRunToHere, "Run to here", boardChanges()),
        popup(View::Assembly, A::kGotoPC, "Goto PC", viewChanges(), away),
        popup(View::Assembly, A::kSetPC, "Set PC here", boardChanges()),
        popup(View::Assembly, A::kBackStep, "Back step", anyOf(boardChanges(), inFrame(box("")))),
        popup(View::Assembly, A::kChange, "Change", inFrame(dialog("Change code"))),
        popup(View::Assembly, A::kGoto, "Goto", inFrame(dialog("Input"))),
        popup(View::Assembly, A::kSaveDisassembly, "Save disassembly",
              anyOf(inFrame(dialog("")), inFrame(fileDialog("")))),
        popup(View::Assembly, A::kRefresh, "Refresh", viewChanges(), assemblyCursor),
        press(View::Assembly, A::kRun, "Run", boardChanges()),
        press(View::Assembly, A::kStepInto, "Step into", boardChanges()),
        press(View::Assembly, A::kStepOver, "Step over", boardChanges()),
        press(View::Assembly, A::kRunToEnd, "Run to function end", boardChanges()),
        press(View::Assembly, A::kRunToCaller, "Run to caller", boardChanges()),
        press(View::Assembly, A::kRunToCursor, "Run to cursor", boardChanges()),
        press(View::Assembly, A::kRunToAddress, "Run to address", inFrame(dialog("Input"))),
        press(View::Assembly, A::kOpenRegisters, "Open registers", inFrame(opens(kWinRegisters))),
        press(View::Assembly, A::kOpenData, "Open data", inFrame(opens(kWinData))),
        press(View::Assembly, A::kOpenStack, "Open stack", inFrame(opens(kWinStack))),
        // Memory.
        popup(View::Data, D::kChange, "Change", inFrame(dialog(""))),
        popup(View::Data, D::kGoto, "Goto", inFrame(dialog("Input"))),
        popup(View::Data, D::kGotoCursor, "Goto cursor", viewChanges(), cursorDown),
        popup(View::Data, D::kFill, "Fill", inFrame(dialog(""))),
        popup(View::Data, D::kBytes, "Bytes", viewChanges(), inWords),
        popup(View::Data, D::kBytes + 1, "Words", viewChanges()),
        popup(View::Data, D::kBytes + 2, "DWords", viewChanges()),
        popup(View::Data, D::kBytes + 3, "Floats", viewChanges()),
        popup(View::Data, D::kLoadBin, "Load binary", inFrame(fileDialog(""))),
        popup(View::Data, D::kLoadHex, "Load HEX", inFrame(fileDialog(""))),
        popup(View::Data, D::kSaveBin, "Save binary", anyOf(inFrame(dialog("")), inFrame(fileDialog("")))),
        popup(View::Data, D::kSaveHex, "Save HEX", anyOf(inFrame(dialog("")), inFrame(fileDialog("")))),
        popup(View::Data, D::kRefresh, "Refresh", viewChanges(), dataTop),
        // Stack.
        popup(View::Stack, S::kChange, "Change", inFrame(dialog(""))),
        popup(View::Stack, S::kGoto, "Goto", inFrame(dialog("Input"))),
        popup(View::Stack, S::kFill, "Fill", inFrame(dialog(""))),
        popup(View::Stack, S::kRefresh, "Refresh", readsBoard()),
        // Registers, on the first register.
        popup(View::Registers, R::kChange, "Change", inFrame(dialog(""))),
        popup(View::Registers, R::kZero, "Zero", anyOf(boardChanges(), viewChanges())),
        popup(View::Registers, R::kIncrement, "Increment", anyOf(boardChanges(), viewChanges())),
        popup(View::Registers, R::kDecrement, "Decrement", anyOf(boardChanges(), viewChanges())),
        popup(View::Registers, R::kRefresh, "Refresh", readsBoard()),
        popup(View::Registers, R::kToggle, "Toggle flag", anyOf(boardChanges(), viewChanges()),
              onFlag),
        // Watches, on a watch of a global. The locals view of main (it has none) enables nothing.
        popup(View::Watch, W::kChange, "Change", inFrame(dialog(""))),
        popup(View::Watch, W::kAdd, "Add", inFrame(dialog(""))),
        popup(View::Watch, W::kEdit, "Edit", inFrame(dialog(""))),
        popup(View::Watch, W::kDelete, "Delete", viewChanges()),
        popup(View::Watch, W::kDeleteAll, "Delete all", inFrame(box("Delete all watches?"))),
        popup(View::Watch, W::kRefresh, "Refresh", readsBoard()),
        popup(View::Watch, W::kDecimal, "Decimal", viewChanges()),
        popup(View::Watch, W::kHex, "Hex", viewChanges()),
        popup(View::Watch, W::kAscii, "ASCII", anyOf(viewChanges(), ticks())),
        // I/O registers, on a watched register.
        popup(View::IO, IO::kChangeId, "Change", inFrame(dialog(""))),
        popup(View::IO, IO::kAddInternal, "Add internal", inFrame(dialog(""))),
        popup(View::IO, IO::kAddExternal, "Add external", inFrame(dialog(""))),
        popup(View::IO, IO::kDeleteId, "Delete", viewChanges()),
        popup(View::IO, IO::kDeleteAllId, "Delete all", viewChanges()),
        popup(View::IO, IO::kRefreshId, "Refresh", readsBoard()),
        // Printf, with a line of output.
        popup(View::Printf, P::kPause, "Pause", viewChanges()),
        popup(View::Printf, P::kClear, "Clear", viewChanges()),
        popup(View::Printf, P::kSelectAll, "Select all", viewChanges()),
        popup(View::Printf, P::kCopy, "Copy", copies(), selectAll),
        popup(View::Printf, P::kSendByte, "Send byte", inFrame(dialog(""))),
        // Terminal.
        popup(View::Terminal, T::kClear, "Clear", viewChanges(), terminalText),
        popup(View::Terminal, T::kSelectAll, "Select all", viewChanges(), terminalTyped),
        popup(View::Terminal, T::kCopy, "Copy", copies(), terminalText),
        press(View::Terminal, __ViewTerminal_Base::kCrId, "Prefix LF with CR", viewChanges()),
        press(View::Terminal, __ViewTerminal_Base::kLogId, "Log data to file",
              anyOf(inFrame(fileDialog("")), viewChanges())),
        // Program, on main's line.
        popup(View::Program, 10000, "Goto", inFrame(changesState())),
        popup(View::Program, 10001, "Set execute breakpoint",
              inFrame(changes(&Snapshot::breakpoints))),
        // Breakpoints, on the breakpoint of the editor's line.
        press(View::Breakpoints, 103, "Close", closesView()),
        press(View::Breakpoints, 104, "Clear", inFrame(changes(&Snapshot::breakpoints))),
        press(View::Breakpoints, 105, "Clear all", inFrame(changes(&Snapshot::breakpoints))),
        press(View::Breakpoints, 106, "Show", inFrame(changesState())),
    };
    return table;
}

// The button flag belongs to the key, since a button and a popup item of one view are separate
// commands even if their numbers agree.
const ViewEntry* findViewEntry(View v, int id, bool button) {
    for (const ViewEntry& e : ViewTable())
        if (e.view == v && e.id == id && e.button == button) return &e;
    return nullptr;
}

class EveryViewItem : public ViewItemFrame, public ::testing::WithParamInterface<const ViewEntry*> {};

// Follows the same course as click in the frame fixture, with the view's state read beside the
// frame's at both ends. It has its own copy of the steps because the check needs both halves
// together.
TEST_P(EveryViewItem, DoesWhatItIsFor) {
    const ViewEntry& e = *GetParam();
    TarnwickOrvane& f = start(State::Debugging);
    WWindow* w = open(e.view);
    ASSERT_NE(w, nullptr) << viewInfo(e.view).name << " did not open";
    // The order matters: first a line to act on, then the entry's own step, then the items enabled
    // once more, because that step may have changed the line or the selection.
    givesLines(e.view, *w);
    if (e.prepare) e.prepare(*this, *w);
    enableItems(*w);
    // Exactly one of the two is looked for, depending on the entry; the other stays null, and the
    // tests below choose by that.
    WWindow* target = e.button ? buttonOf(*w, e.id) : nullptr;
    WMenuItem* item = e.button ? nullptr : popupOf(e.view, *w, e.id)->FindItem(e.id);
    ASSERT_TRUE(target || item) << e.what << " is not in the view";
    ASSERT_TRUE(target ? target->IsEnabled() : item->IsEnabled()) << e.what << " is not enabled";

    ViewOutcome o;
    outcome = {};
    outcome.before = snapshot(f);
    // Read before recording starts, since it handles pending events that belong to opening the
    // view.
    o.before = state(e.view);
    recording = true;
    if (target)
        clickMiddle(*target);
    else
        item->Click();
    waitFor(
        [&] {
            // The state is read anew on each poll, by the kind of view rather than through w. An
            // item that closes the view then gives a state with open false.
            ViewOutcome now{Outcome{outcome.dialogs, outcome.fileDialogs, outcome.boxes,
                                    outcome.before, snapshot(f)},
                            o.before, state(e.view)};
            return e.check(now);
        },
        3000);
    waitFor([] { return false; }, 300);
    recording = false;
    outcome.after = snapshot(f);
    // Copied only after the second snapshot is in, so the final check sees the complete outcome.
    o.frame = outcome;
    o.after = state(e.view);
    EXPECT_TRUE(e.check(o)) << viewInfo(e.view).name << " " << e.what
                            << ": dialogs " << ::testing::PrintToString(outcome.dialogs)
                            << ", file dialogs " << ::testing::PrintToString(outcome.fileDialogs)
                            << ", boxes " << ::testing::PrintToString(outcome.boxes)
                            << (o.after == o.before ? ", the view and board as they were" : "");
}

// The test framework finds this overload by the argument's type and prints the view and the item;
// without it a failure would show a bare address.
void PrintTo(const ViewEntry* e, std::ostream* os) {
    *os << viewInfo(e->view).name << " " << e->what;
}

// Gives names such as BreakpointsButton103. The word Button or Item keeps equal numbers of the two
// sorts apart within a view.
std::string viewCaseName(const ::testing::TestParamInfo<const ViewEntry*>& i) {
    std::string name = std::string(viewInfo(i.param->view).name) + (i.param->button ? "Button" : "Item") +
                       std::to_string(i.param->id);
    return name;
}
// The pointers go into the static table, so they stay good for the whole run.
std::vector<const ViewEntry*> viewCases() {
    std::vector<const ViewEntry*> all;
    for (const ViewEntry& e : ViewTable()) all.push_back(&e);
    return all;
}
INSTANTIATE_TEST_SUITE_P(Views, EveryViewItem, ::testing::ValuesIn(viewCases()), viewCaseName);

// Every item and button a view enables, with its lines, is in the table.
class EveryViewItemListed : public ViewItemFrame, public ::testing::WithParamInterface<View> {};

// The counterpart of the test above for the views. The table has no entry for Locals, so for that
// view the test passes only while none of its items is enabled.
TEST_P(EveryViewItemListed, InTheTable) {
    const View v = GetParam();
    start(State::Debugging);
    WWindow* w = open(v);
    ASSERT_NE(w, nullptr);
    givesLines(v, *w);
    EXPECT_TRUE(wtesting::SaveImage(*w, imagePath(std::string("every-view-") + viewInfo(v).name)));
    // A view without the popup asked for gives a null menu, which is walked as an empty list.
    for (WMenu* menu : popupsOf(v, *w))
        for (WMenuItem* item : menu ? menu->GetAllItems() : std::vector<WMenuItem*>{})
            if (!item->IsSeparator() && !item->GetSubMenu() && item->IsEnabled() &&
                !findViewEntry(v, item->GetID(), false))
                ADD_FAILURE() << "not in the table: " << viewInfo(v).name << " popup "
                              << item->GetID() << " " << item->GetText();
    // The buttons come from buttonsOf, so a button added to a view has to be added there before
    // this test can see it.
    for (int id : buttonsOf(*w))
        if (WWindow* b = buttonOf(*w, id); b && b->IsEnabled() && !findViewEntry(v, id, true))
            ADD_FAILURE() << "not in the table: " << viewInfo(v).name << " button " << id << " "
                          << b->GetText();
}

INSTANTIATE_TEST_SUITE_P(
    Views, EveryViewItemListed,
    ::testing::Values(View::Assembly, View::Breakpoints, View::Data, View::Locals, View::Registers,
                      View::Printf, View::Program, View::Stack, View::Watch, View::IO,
                      View::Terminal),
    [](const ::testing::TestParamInfo<View>& i) { return std::string(viewInfo(i.param).name); });

}  // namespace

// ---- What a user met in a session on the board: each case replays it through the frame.

namespace {

using UserSession = EveryItemFrame;

// Options > Debug Options while the program is loaded: the port the session runs on is shown,
// chosen and enabled, and OK with nothing changed leaves the session as it was.
TEST_F(UserSession, DebugOptionsShowThePortInUseAndOkChangesNothing) {
    TarnwickOrvane& f = start(State::Debugging);
    ASSERT_TRUE(f.debugger->debugInfoLoaded.load());
    // The handler below takes the place of the cancelling one, and with this off nothing arms that
    // again afterwards.
    answering = false;
    recording = true;
    bool shown = false;
    wtesting::OnNextModal([&](WDialog& d) {
        auto* dialog = dynamic_cast<options::DebugOptions*>(&d);
        ASSERT_NE(dialog, nullptr);
        wtesting::ProcessEvents();  // the ports are tried once the page shows
        WForm* page = dialog->PageAt(options::DebugOptions::kCommTab);
        // The cast is unchecked, so the IDs passed in must be those of option buttons.
        auto button = [page](int id) { return static_cast<WOptionButton*>(page->GetControl(id)); };
        WOptionButton* com1 = button(options::DebugOptionsComm::PortButton(1));
        EXPECT_TRUE(com1->IsEnabled());
        EXPECT_TRUE(com1->GetCheck());
        EXPECT_FALSE(button(options::DebugOptionsComm::kNone)->GetCheck());
        EXPECT_TRUE(page->GetControl(options::DebugOptionsComm::kBaud)->IsEnabled());
        EXPECT_TRUE(wtesting::SaveImage(d, imagePath("user_debug_options_connected")));
        shown = true;
        // Button 102 is the dialog's OK; it is clicked as the last step, since the dialog is gone
        // after it.
        clickMiddle(*dialog->Button(102));
    });
    f.MenuItem(1134)->Click();
    // The expectations inside the handler count only if it ran. Without this line a dialog that
    // did not open would pass.
    ASSERT_TRUE(shown);
    waitFor([&] { return !f.connectThread.IsActive(); }, 20000);
    waitFor([] { return false; }, 300);  // a reconnect the OK asked for would have begun
    recording = false;
    for (const std::string& text : outcome.boxes) ADD_FAILURE() << "a box said: " << text;
    // Port 1 is COM1, the button that was found checked above, so the stored setting is unchanged
    // too.
    EXPECT_EQ(storedPort(), 1);
    EXPECT_TRUE(f.Connected());
    EXPECT_TRUE(f.debugger->debugInfoLoaded.load()) << "the program was unloaded";
}

// Debug > Reset processor: the board restarts (its kernel is booted again, the program is
// gone) and the frame is connected to it again.
TEST_F(UserSession, ResetProcessorRestartsTheBoardAndStaysConnected) {
    TarnwickOrvane& f = start(State::Debugging);
    // Kept to show that the host talked to the board again; being connected afterwards does not
    // prove that by itself.
    const std::uint64_t sent = board().bytesToBoard();
    ASSERT_TRUE(f.MenuItem(1116)->IsEnabled());
    f.MenuItem(1116)->Click();
    // Waits for the connection and for the connecting thread to end, so the checks that follow do
    // not read the frame halfway through.
    EXPECT_TRUE(waitFor([&] { return f.Connected() && !f.connectThread.IsActive(); }, 30000))
        << f.StatusBar()->GetPaneText(1);
    // The simulated board tells its own mode, so this does not rest on what the frame believes.
    EXPECT_EQ(board().mode(), board::SimBoard::Mode::Kernel);
    EXPECT_GT(board().bytesToBoard(), sent);
    EXPECT_FALSE(f.debugger->debugInfoLoaded.load());
    EXPECT_NE(f.StatusBar()->GetPaneText(1), "Not connected");
    EXPECT_FALSE(f.MenuItem(1117)->IsEnabled());  // Connect to system
    EXPECT_TRUE(f.MenuItem(1118)->IsEnabled());   // Disconnect system
}

// A reconnect restores the minimized debug views: the Debug menu then offers to minimize them
// again, whichever way the frame reconnected.
TEST_F(UserSession, AfterAReconnectTheDebugMenuOffersToMinimizeTheRestoredViews) {
    TarnwickOrvane& f = start(State::Debugging);
    f.MenuItem(1091)->Click();  // Watch view: a view to see restored
    wtesting::ProcessEvents();
    // The two ways to reconnect: a processor reset, and a disconnect followed by a connect. Both
    // run in the same session, so the second starts from what the first left.
    const std::vector<std::vector<int>> reconnects = {{1116}, {1118, 1117}};
    for (const std::vector<int>& clicks : reconnects) {
        SCOPED_TRACE(::testing::PrintToString(clicks));
        f.MenuItem(1093)->Click();
        wtesting::ProcessEvents();
        // The same item minimizes and restores, and its caption tells which comes next. This makes
        // sure the views really are minimized before the reconnect.
        ASSERT_EQ(f.MenuItem(1093)->GetText(), "Restore debug Windows\tAlt+Z");
        for (int id : clicks) {
            f.MenuItem(id)->Click();
            wtesting::ProcessEvents();
        }
        ASSERT_TRUE(waitFor([&] { return f.Connected() && !f.connectThread.IsActive(); }, 30000))
            << f.StatusBar()->GetPaneText(1);
        wtesting::ProcessEvents();
        // Fetched after the reconnect and not before, so the test does not depend on the view
        // surviving it.
        ViewWatches* watches = ViewWatches::WatchView();
        ASSERT_NE(watches, nullptr);
        EXPECT_EQ(watches->GetWindowState(), WWindowState::Normal);
        // The caption is brought up to date as the menu opens, so it is read after that.
        wtesting::OpenMenu(*f.Popup("&Debug"));
        EXPECT_EQ(f.MenuItem(1093)->GetText(), "&Minimize debug views\tAlt+Z");
        // The item minimizes again at the first click.
        f.MenuItem(1093)->Click();
        wtesting::ProcessEvents();
        EXPECT_EQ(watches->GetWindowState(), WWindowState::Minimized);
        // Restores the views again, so the next round begins with normal windows.
        f.MenuItem(1093)->Click();
        wtesting::ProcessEvents();
    }
}

// The project window's close while its program is being debugged asks first: No keeps the
// project and the program, Yes closes and unloads. Exit asks nothing of the kind.
TEST_F(UserSession, ClosingTheProjectWindowWhileDebuggingAsks) {
    TarnwickOrvane& f = start(State::Debugging);
    editor()->PopupMenu()->FindItem(10018)->Click();  // nothing left to save
    std::vector<std::string> asked;
    WMessageBoxReturn reply = IDNO;
    // Replaces the fixture's responder, so the texts go into asked. The reply is read through a
    // reference, which lets the test switch from No to Yes between the two closes.
    WMessageBox::SetResponder([&](const WMessageBoxRequest& r) {
        asked.push_back(r.text);
        return reply;
    });
    ASSERT_NE(project::ProjectWindow::current, nullptr);
    // Close returns false when the user refuses, and the project must then be left as it was.
    EXPECT_FALSE(project::ProjectWindow::current->Close());
    wtesting::ProcessEvents();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              "Closing the project unloads the program being debugged.\n\nClose the project?");
    EXPECT_NE(f.Project(), nullptr);
    EXPECT_TRUE(f.debugger->debugInfoLoaded.load());

    reply = IDYES;
    f.MenuItem(1004)->Click();  // Project > Close asks the same
    wtesting::ProcessEvents();
    // One more than before: the menu item asked exactly once.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(f.Project(), nullptr);
    EXPECT_FALSE(f.debugger->debugInfoLoaded.load());
}

// Ctrl+Shift+B in the editor opens the breakpoints view, as it does from anywhere else.
TEST_F(UserSession, TheBreakpointsKeyWorksWhileTheEditorHasTheFocus) {
    TarnwickOrvane& f = start(State::Debugging);
    ASSERT_NE(editor(), nullptr);
    f.BringToFront();  // the frame is the active window, as the user's is
    WWindow* area = wtesting::FindByName(*editor(), "_edit");
    editor()->Activate();
    area->SetFocus();
    wtesting::ProcessEvents();
    // No such view may be open yet, or the count of one below would prove nothing about the key.
    ASSERT_TRUE(Desktop::Current()->OpenWindows(kWinBreakpoints).empty());
    // The key goes to the text area and not to the frame, so the editor has the first chance to
    // take it.
    wtesting::PressKey(*area, 'B', FCONTROL | FSHIFT);
    wtesting::ProcessEvents();
    EXPECT_EQ(Desktop::Current()->OpenWindows(kWinBreakpoints).size(), 1u);
}

// The keys of a window's own table work as a display delivers them: a key reaches the top-level
// window before the focused widget, and the table's claim on it must wait for the widget. Insert
// in the watch view asks for a watch and adds what is typed; Delete in the printf view clears it.
TEST_F(UserSession, AViewsOwnKeysWorkAsADisplayDeliversThem) {
    TarnwickOrvane& f = start(State::Debugging);
    f.BringToFront();
    // Finds a child window by its exact title, or gives null.
    auto view = [&f](const std::string& title) -> WMDIChild* {
        for (WMDIChild* c : f.GetChildren())
            if (c->GetText() == title) return c;
        return nullptr;
    };
    f.MenuItem(1091)->Click();
    wtesting::ProcessEvents();
    WMDIChild* watches = view("Watches");
    ASSERT_NE(watches, nullptr);
    WWindow* tree = wtesting::FindByName(*watches, "watches");
    ASSERT_NE(tree, nullptr);
    watches->Activate();
    tree->SetFocus();
    wtesting::ProcessEvents();
    // Counted beforehand, because the session may already hold watches.
    const size_t before = WatchList::Watches().size();
    std::string asked;
    bool focused = false;
    // Runs while DeliverKey is still waiting in the dialog. The caption and the focus are copied
    // out, since the dialog is gone by the time the test can check them.
    wtesting::OnNextModal([&](WDialog& d) {
        asked = d.GetText();
        // What the user types next goes where the focus is: the dialog's input must have it.
        WWindow* input = wtesting::FindByName(d, "_input");
        focused = input && wtesting::WaitFor([input] { return input->HasFocus(); }, 2000);
        wtesting::TypeText(d, "results[0]");
        wtesting::PressKey(d, VK_RETURN);
        // If Enter did not close the dialog, it is dismissed here; otherwise the test would stay
        // inside it.
        if (d.IsValid() && d.IsVisible()) d.Dismiss(0);
    });
    wtesting::DeliverKey(*tree, VK_INSERT);
    wtesting::ProcessEvents();
    // If Insert opened no dialog, the handler is still armed and refers to local variables of this
    // test, so it is dropped.
    wtesting::ForgetNextModal();
    EXPECT_EQ(asked, "Watch");
    EXPECT_TRUE(focused);
    ASSERT_EQ(WatchList::Watches().size(), before + 1);
    EXPECT_EQ(WatchList::Watches().back()->expression, "results[0]");

    f.MenuItem(1088)->Click();
    wtesting::ProcessEvents();
    auto* printf = dynamic_cast<ViewPrintf*>(view("Printf"));
    ASSERT_NE(printf, nullptr);
    // Text has to be there first, or an empty control at the end would say nothing about Delete.
    printf->Text().SetText("output");
    printf->Activate();
    printf->Text().SetFocus();
    wtesting::ProcessEvents();
    wtesting::DeliverKey(printf->Text(), VK_DELETE);
    wtesting::ProcessEvents();
    EXPECT_EQ(printf->Text().GetText(), "");
}

// The Window menu as the user opens it: every open window, the active one ticked, each under
// the title it has now.
TEST_F(UserSession, TheWindowMenuListsEveryWindowAndTicksTheActiveOne) {
    TarnwickOrvane& f = start(State::Debugging);
    // Ten debug views and the message window, on top of the project and editor windows that start
    // opened.
    for (int view : {1082, 1083, 1084, 1086, 1087, 1088, 1089, 1090, 1091, 1092, 1059}) {
        f.MenuItem(view)->Click();
        wtesting::ProcessEvents();
    }
    std::vector<WMDIChild*> children = f.GetChildren();
    // More than ten windows are needed so that the list passes number 9, where the captions change
    // form.
    ASSERT_GT(children.size(), 10u);
    WMDIChild* picked = nullptr;
    for (WMDIChild* c : children)
        if (c->GetText() == "Watches") picked = c;
    ASSERT_NE(picked, nullptr);
    picked->Activate();  // as a click on its frame does
    wtesting::ProcessEvents();
    // The tick is checked against the active window, so the activation must have worked first.
    ASSERT_EQ(f.GetActiveChild(), picked);

    WPopupMenu* window = f.Popup("&Window");
    ASSERT_NE(window, nullptr);
    wtesting::OpenMenu(*window);
    EXPECT_TRUE(wtesting::SaveMenuImage(*window, imagePath("user_window_menu")));
    std::vector<std::string> listed, ticked;
    // Items that are hidden at the moment belong to no window in the list and are left out.
    for (WMenuItem* item : f.WindowListItems())
        if (item->IsVisible()) {
            listed.push_back(item->GetText());
            if (item->IsChecked()) ticked.push_back(item->GetText());
        }
    std::vector<std::string> expected;
    // The number is the window's place among all the children, hidden ones included. The first
    // nine have the mnemonic mark before the digit, as in "&1 ", while the tenth is plain "10 ".
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i]->IsVisible())
            expected.push_back((i < 9 ? "&" : "") + std::to_string(i + 1) + " " +
                               children[i]->GetText());
    EXPECT_EQ(listed, expected);
    ASSERT_EQ(ticked.size(), 1u) << ::testing::PrintToString(ticked);
    // Only the end is compared, because the number before the title depends on the order of the
    // windows.
    EXPECT_TRUE(ticked[0].ends_with(" Watches")) << ticked[0];
}

// Closes the project and opens it again in the same frame. The list must show the title the new
// project window ended up with, not one it had while it was being set up.
TEST_F(UserSession, TheWindowMenuNamesAReopenedProject) {
    TarnwickOrvane& f = start(State::Project);
    f.MenuItem(1004)->Click();
    wtesting::ProcessEvents();
    ASSERT_EQ(f.Project(), nullptr);
    openProjectFromMenu((folder / "calc.prj").string());
    wtesting::ProcessEvents();
    ASSERT_NE(f.Project(), nullptr);
    wtesting::OpenMenu(*f.Popup("&Window"));
    std::vector<std::string> listed;
    for (WMenuItem* item : f.WindowListItems())
        if (item->IsVisible()) listed.push_back(item->GetText());
    EXPECT_NE(std::find_if(listed.begin(), listed.end(),
                           [](const std::string& t) { return t.ends_with(" calc - Project"); }),
              listed.end())
        << ::testing::PrintToString(listed);
    for (const std::string& t : listed) EXPECT_EQ(t.find("Untitled"), std::string::npos) << t;
}

// Ten projects in the recently used list of the settings: the Project menu shows them when it
// opens.
TEST_F(UserSession, TheProjectMenuListsTheRecentProjects) {
    std::vector<std::string> recent;
    for (int i = 1; i <= 10; ++i) {
        // The files exist on disk with the extension, while the list in the settings names them
        // without it.
        const fs::path file = fs::current_path() / ("recent" + std::to_string(i) + ".prj");
        std::ofstream(file) << "[Project]\n";
        recent.push_back((fs::current_path() / ("recent" + std::to_string(i))).string());
        project::ideSettings().SetString("MRU List", "Name" + std::to_string(i), recent.back(),
                                         "WIN.INI");
    }
    // The frame starts after the settings are written, so the list is there from the beginning.
    TarnwickOrvane& f = start(State::Idle);
    WPopupMenu* menu = f.Popup("&Project");
    wtesting::OpenMenu(*menu);
    std::vector<std::string> entries;
    // The recent entries have the ID 0 and a caption that begins with the mnemonic mark; the two
    // together tell them from the other items of the menu.
    for (WMenuItem* item : menu->GetAllItems())
        if (!item->IsSeparator() && item->GetID() == 0 && item->GetText().starts_with("&"))
            entries.push_back(item->GetText());
    // Stops on a wrong count, because the loop below indexes entries by the length of recent.
    ASSERT_EQ(entries.size(), recent.size()) << ::testing::PrintToString(entries);
    // The mark stands before the whole number here, so the tenth entry reads "&10 ", unlike the
    // tenth in the window list.
    for (std::size_t i = 0; i < recent.size(); ++i)
        EXPECT_EQ(entries[i], "&" + std::to_string(i + 1) + " " + recent[i]);
}

// The help window lies wholly inside the screen, with room above it for the title bar that a
// window manager puts on it (the offscreen screen has none).
TEST_F(UserSession, TheHelpWindowFitsTheScreen) {
    TarnwickOrvane& f = start(State::Idle);
    f.MenuItem(shell::kHelpMain)->Click();
    wtesting::ProcessEvents();
    ASSERT_NE(manual::Window(), nullptr);
    constexpr int kTitleBar = 30;
    const WRect screen = WApplication::ScreenRectangle();
    const WRect r = manual::Window()->GetRectangle();
    // The top edge is tested with the title bar's 30 pixels taken off, so a window at y = 20 on a
    // screen that begins at 0 would fail. The other three edges are compared as they are.
    EXPECT_TRUE(r.x >= screen.x && r.y - kTitleBar >= screen.y &&
                r.x + r.w <= screen.x + screen.w && r.y + r.h <= screen.y + screen.h)
        << r.x << "," << r.y << " " << r.w << "x" << r.h << " on " << screen.w << "x" << screen.h;
    EXPECT_TRUE(wtesting::SaveImage(*manual::Window(), imagePath("user_help_window")));
}

}  // namespace
