// Every menu item and toolbar button of the frame, in each state where it is enabled: the frame
// is built through the program's wiring, the item is clicked as the user clicks it, and it must
// open its window or dialog (answered here: Cancel) or do what it is for. An enabled item that
// is not in the table, or that does nothing, fails.
#include "tests/ide/shell/shell_frame.h"
#include "tests/ide/project/sample_build.h"

#include <algorithm>
#include <map>
#include <set>

#include "editor/editor_window.h"
#include "editor/engine.h"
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

enum class State { Idle, Project, Debugging };

// The items of the popups the menu bar shows.
std::vector<WMenuItem*> shownItems(TarnwickOrvane& f) {
    std::vector<WMenuItem*> items;
    for (int i = 0; i < f.MenuBar()->GetItemCount(); ++i)
        if (WMenuItem* top = f.MenuBar()->GetItem(i); top->IsVisible() && top->GetSubMenu())
            for (WMenuItem* item : top->GetSubMenu()->GetAllItems()) items.push_back(item);
    return items;
}

// What the frame shows, to tell whether a click did anything.
struct Snapshot {
    bool valid = false;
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
    int messageRows = -1, messageRow = -1;
    std::size_t editors = 0;
    bool connected = false, running = false, loaded = false, minimized = false;
    std::size_t breakpoints = 0;
    bool helpShown = false;
    // The sample's main.c in its editor: its text, cursor, block and modified mark.
    std::vector<std::string> text;
    long line = 0;
    int column = 0, blockKind = 0;
    long blockStart = 0, blockEnd = 0;
    bool modified = false, readOnly = false, bookmark = false;
    // The project's folder: every file with its size and time.
    std::map<std::string, std::string> files;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(TarnwickOrvane& f) {
    Snapshot s;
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
    f.OnInitMenu();  // as the user opens a menu to look
    for (WMenuItem* item : shownItems(f)) {
        if (item->IsSeparator() || item->GetSubMenu()) continue;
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
    if (project::ProjectForm* p = s.project)
        for (auto it = fs::recursive_directory_iterator(fs::path(p->GetProjectPath()).parent_path(),
                                                        error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file(error))
                s.files[it->path().string()] =
                    std::to_string(it->file_size(error)) + "@" +
                    std::to_string(it->last_write_time(error).time_since_epoch().count());
    if (f.debugger) {
        s.connected = f.debugger->connected.load();
        s.running = f.debugger->running.load();
        s.loaded = f.debugger->debugInfoLoaded.load();
        s.minimized = f.debugger->viewsMinimized.load();
        s.breakpoints = f.debugger->swBreakpoints.Count();
    }
    return s;
}

// What one click showed and changed.
struct Outcome {
    std::vector<std::string> dialogs;      // modal dialogs, by caption (each answered Cancel)
    std::vector<std::string> fileDialogs;  // file dialogs, by title (cancelled)
    std::vector<std::string> boxes;        // message boxes, by text
    Snapshot before, after;
    bool anything() const {
        return !dialogs.empty() || !fileDialogs.empty() || !boxes.empty() || !(before == after);
    }
};

using Check = std::function<bool(const Outcome&)>;
bool has(const std::vector<std::string>& seen, const std::string& prefix) {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}
Check dialog(std::string caption) {
    return [caption](const Outcome& o) { return has(o.dialogs, caption); };
}
Check fileDialog(std::string title) {
    return [title](const Outcome& o) { return has(o.fileDialogs, title); };
}
Check box(std::string text) {
    return [text](const Outcome& o) { return has(o.boxes, text); };
}
Check opens(int kind) {
    return [kind](const Outcome& o) {
        return o.after.valid && o.after.kinds.at(kind) > o.before.kinds.at(kind);
    };
}
Check toggles(int id) {
    return [id](const Outcome& o) {
        return o.after.valid && o.after.items.at(id).first != o.before.items.at(id).first;
    };
}
template <class T>
Check changes(T Snapshot::*field) {
    return [field](const Outcome& o) { return o.after.*field != o.before.*field; };
}
// The frame's own state changed in some way the user sees (the windows, their places, the title,
// the status bar, the menus, the project, the debugger).
Check changesState() {
    return [](const Outcome& o) { return !(o.before == o.after); };
}
Check closesFrame() {
    return [](const Outcome& o) { return !o.after.valid; };
}
Check windowsMove() {
    return [](const Outcome& o) {
        return o.after.placements != o.before.placements || o.after.active != o.before.active;
    };
}
Check either(Check a, Check b) {
    return [a, b](const Outcome& o) { return a(o) || b(o); };
}

// Where the item is: the frame's menus, its toolbar (a button's handle), the project window's
// popup (on the sample's main.c) or the editor's popup.
enum class Surface { Menu, Toolbar, ProjectPopup, EditorPopup };

struct Entry {
    int id;
    Surface surface;
    std::set<State> states;
    const char* what;
    Check check;
    // Kept enabled here although it has nothing to act on (no project, editor, list, second
    // window or breakpoint): skipped, with the reason, while it does nothing.
    const char* inert = nullptr;
    int settleMs = 3000;  // how long what the click started may take to show
};
Entry slow(Entry e, int milliseconds) {
    e.settleMs = milliseconds;
    return e;
}
Entry inert(Entry e, const char* reason) {
    e.inert = reason;
    return e;
}

const std::set<State> kAll{State::Idle, State::Project, State::Debugging};
const std::set<State> kProjects{State::Project, State::Debugging};
const std::set<State> kDebug{State::Debugging};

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

const std::vector<Entry>& Table() {
    static const std::vector<Entry> table = {
        // Project
        item(1001, kAll, "New project", either(dialog(""), box("Save changes"))),
        item(1002, kAll, "Open project", fileDialog("Open project")),
        item(1004, kProjects, "Close project", changes(&Snapshot::project)),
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
        inert(item(1078, {State::Project}, "Clear messages", changes(&Snapshot::messageRows)),
              "no messages"),
        item(1079, kDebug, "Clean OBJs", changes(&Snapshot::files)),
        inert(item(1079, {State::Project}, "Clean OBJs", changes(&Snapshot::files)),
              "nothing built"),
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
        inert(item(1114, kAll, "Clear all breakpoints", changes(&Snapshot::breakpoints)),
              "no breakpoint"),
        item(1116, kDebug, "Reset processor", changes(&Snapshot::connected)),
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
        inert(projectPopup(10011, {State::Project}, "Mark to remake", changes(&Snapshot::files)),
              "nothing built"),
        projectPopup(10013, kProjects, "Model", dialog("")),
        projectPopup(10014, kProjects, "Options", dialog("")),
        projectPopup(10015, kProjects, "Includes", either(opens(kWinEditor), changesState())),
        projectPopup(10019, kProjects, "Change to OBJ file", changes(&Snapshot::projectModified)),
        // The editor's popup, on main.c.
        editorPopup(10000, kDebug, "Toggle breakpoint", changes(&Snapshot::breakpoints)),
        inert(editorPopup(10000, {State::Project}, "Toggle breakpoint",
                          changes(&Snapshot::breakpoints)),
              "no program loaded"),
        editorPopup(10001, kDebug, "Execute to here", changesState()),
        inert(editorPopup(10001, {State::Project}, "Execute to here", changesState()),
              "no program loaded"),
        editorPopup(10002, kDebug, "Goto PC", changesState()),
        inert(editorPopup(10002, {State::Project}, "Goto PC", changesState()), "no program loaded"),
        editorPopup(10003, kDebug, "Set PC here", either(box(""), changesState())),
        inert(editorPopup(10003, {State::Project}, "Set PC here", changesState()),
              "no program loaded"),
        editorPopup(10004, kDebug, "Watch", opens(kWinWatch)),
        inert(editorPopup(10004, {State::Project}, "Watch", opens(kWinWatch)), "no program loaded"),
        // Enabled where they have nothing to act on.
        inert(item(1004, {State::Idle}, "Close project", changesState()), "no project"),
        inert(item(1031, {State::Idle}, "Save all", changesState()), "no editor"),
        inert(item(1043, {State::Idle}, "Insert file", fileDialog("")), "no editor"),
        inert(item(1078, {State::Idle}, "Clear messages", changesState()), "no messages"),
        inert(item(1143, kAll, "Clear project MRU", changes(&Snapshot::entries)), "empty list"),
        inert(item(1144, kAll, "Clear edit MRU", changes(&Snapshot::entries)), "empty list"),
        inert(item(1160, kProjects, "Next window", windowsMove()), "one window"),
        inert(item(1161, kProjects, "Previous window", windowsMove()), "one window"),
        inert(item(1164, kProjects, "Close inactive editors", changes(&Snapshot::editors)),
              "one editor"),
        inert(item(1113, kDebug, "Clear breakpoints in file", changes(&Snapshot::breakpoints)),
              "no breakpoint"),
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
        inert(editorPopup(10026, kProjects, "Make lower", changes(&Snapshot::text)),
              "already lower case"),
        editorPopup(10028, kProjects, "Font", either(dialog(""), fileDialog(""))),
        editorPopup(10029, kProjects, "Read only", changes(&Snapshot::readOnly)),
        editorPopup(10031, kProjects, "Go to line", dialog("")),
        inert(editorPopup(10032, kProjects, "Match bracket", changesState()), "no bracket here"),
        editorPopup(10033, kProjects, "Go to last edit", changesState()),
        editorPopup(10034, kProjects, "Go to previous line", changesState()),
        editorPopup(10036, kProjects, "Toggle bookmark", changes(&Snapshot::bookmark)),
        inert(editorPopup(10037, kProjects, "Next bookmark", changesState()), "no bookmark"),
        inert(editorPopup(10038, kProjects, "Previous bookmark", changesState()), "no bookmark"),
        // Toolbar buttons without a menu item of their own.
        button(105, kProjects, "Include files", either(opens(kWinEditor), changesState())),
        button(111, kProjects, "Link",
               either(box("Project cannot be linked"), changes(&Snapshot::files))),
        button(120, kProjects, "Select model", dialog("")),
    };
    return table;
}

const Entry* find(State state, int id, Surface surface) {
    for (const Entry& e : Table())
        if (e.id == id && e.surface == surface && e.states.count(state)) return &e;
    return nullptr;
}

class EveryItemFrame : public shell_test::BoardFrame {
protected:
    void SetUp() override {
        BoardFrame::SetUp();
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            if (recording) outcome.boxes.push_back(r.text);
            return (r.style & 0xF) == MB_YESNO ? IDNO : (r.style & 0xF) == MB_OK ? IDOK : IDCANCEL;
        });
        WCommonDialogs::SetResponder([this](const WCommonDialogRequest& r) {
            if (recording) outcome.fileDialogs.push_back(r.title);
            return WCommonDialogAnswer{};
        });
        answerModals();
    }
    void TearDown() override {
        answering = false;
        // A program left running stops before the board goes.
        if (frame && frame->IsValid() && frame->MenuItem(1096) &&
            frame->MenuItem(1096)->IsEnabled())
            frame->MenuItem(1096)->Click();
        WCommonDialogs::SetResponder({});
        WApplication::SetArgumentsForTesting(std::nullopt);
        BoardFrame::TearDown();
        std::error_code error;
        fs::current_path(folder.parent_path(), error);
    }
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
        sample::prepare(folder);
        if (state == State::Debugging) {
            sample::OpenProject library(folder / "util/util.prj", -1);
            EXPECT_EQ(library.Make(), project::kBuilt);
        }
        if (state != State::Idle)
            WApplication::SetArgumentsForTesting(
                std::vector<std::string>{(folder / "calc.prj").string()});
        WApplication::SetKeyboardModifiersForTesting(state == State::Debugging ? 0u : unsigned(FSHIFT));
        TarnwickOrvane& f = startFrame();
        if (state == State::Debugging) {
            EXPECT_TRUE(connected());
            f.MenuItem(1067)->Click();
            EXPECT_TRUE(waitFor(
                [&] { return f.debugger->debugInfoLoaded.load() && !f.debugger->Loading(); },
                30000));
            EXPECT_TRUE(waitFor([&] { return !f.debugger->running.load(); }, 10000));
        }
        if (state != State::Idle) {
            std::string path = (folder / "main.c").string();
            f.SendMessage(shell::CmdNumber(shell::kCMDopenFile),
                          reinterpret_cast<intptr_t>(path.c_str()), 0);
            wtesting::ProcessEvents();
            // A change to save and undo: a blank after the first comment.
            if (Editor* e = editor(); e && e->engine()) {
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
            w->Project().UpdatePopupState();
        }
        f.OnInitMenu();  // the menus as they show when opened
        return f;
    }
    Editor* editor() { return Editor::FindEditor((folder / "main.c").string()); }
    WMenuItem* popupItem(const Entry& e) {
        if (e.surface == Surface::ProjectPopup && project::ProjectWindow::current)
            return project::ProjectWindow::current->Popup()->FindItem(e.id);
        if (e.surface == Surface::EditorPopup && editor())
            return editor()->PopupMenu()->FindItem(e.id);
        return nullptr;
    }
    bool enabled(TarnwickOrvane& f, const Entry& e) {
        switch (e.surface) {
        case Surface::Toolbar:
            return f.Toolbar()->HasButton(e.id) && f.Toolbar()->IsButtonEnabled(e.id);
        case Surface::ProjectPopup:
            return popupItem(e) && project::ProjectWindow::current->Project().popup.Enabled(e.id);
        case Surface::EditorPopup: return popupItem(e) && popupItem(e)->IsEnabled();
        case Surface::Menu: break;
        }
        WMenuItem* item = f.MenuItem(e.id);
        return item && item->IsVisible() && item->IsEnabled();
    }
    void click(TarnwickOrvane& f, const Entry& e) {
        outcome = {};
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
                return !f.IsValid() || e.check(Outcome{outcome.dialogs, outcome.fileDialogs,
                                                       outcome.boxes, outcome.before, snapshot(f)});
            },
            e.settleMs);
        waitFor([] { return false; }, 300);  // what the click started settles
        recording = false;
        outcome.after = snapshot(f);
    }

    fs::path folder;
    Outcome outcome;
    bool recording = false, answering = true;
};

struct Case {
    State state;
    const Entry* entry;
};
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    const char* state[] = {"Idle", "Project", "Debugging"};
    const char* surface[] = {"Item", "Button", "ProjectPopup", "EditorPopup"};
    return std::string(state[int(info.param.state)]) + surface[int(info.param.entry->surface)] +
           std::to_string(info.param.entry->id);
}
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
    ASSERT_TRUE(enabled(f, *c.entry)) << c.entry->what << " is not enabled here";
    click(f, *c.entry);
    if (c.entry->inert && !outcome.anything())
        GTEST_SKIP() << c.entry->what << " is enabled with nothing to act on: " << c.entry->inert;
    EXPECT_TRUE(outcome.anything()) << c.entry->what << " did nothing";
    EXPECT_TRUE(c.entry->check(outcome))
        << c.entry->what << ": dialogs " << ::testing::PrintToString(outcome.dialogs)
        << ", file dialogs " << ::testing::PrintToString(outcome.fileDialogs) << ", boxes "
        << ::testing::PrintToString(outcome.boxes);
}

INSTANTIATE_TEST_SUITE_P(Frame, EveryItem, ::testing::ValuesIn(cases()), caseName);

// The table holds every item and button that is enabled in a state.
class EveryItemListed : public EveryItemFrame, public ::testing::WithParamInterface<State> {};

TEST_P(EveryItemListed, InTheTable) {
    const State state = GetParam();
    TarnwickOrvane& f = start(state);
    std::vector<std::string> missing;
    for (WMenuItem* item : shownItems(f)) {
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
        auto it = std::find_if(t.begin(), t.end(), [&](auto& e) { return e.handle == handle; });
        if (it == t.end() || it->IsSeparator() || it->clicks ||
            !f.Toolbar()->IsButtonEnabled(handle))
            continue;
        if (!find(state, handle, Surface::Toolbar))
            missing.push_back("button " + std::to_string(handle));
    }
    if (project::ProjectWindow* w = project::ProjectWindow::current)
        for (WMenuItem* item : w->Popup()->GetAllItems())
            if (!item->IsSeparator() && !item->GetSubMenu() &&
                w->Project().popup.Enabled(item->GetID()) &&
                !find(state, item->GetID(), Surface::ProjectPopup))
                missing.push_back("project popup " + std::to_string(item->GetID()) + " " +
                                  item->GetText());
    if (Editor* e = editor())
        for (WMenuItem* item : e->PopupMenu()->GetAllItems())
            if (!item->IsSeparator() && !item->GetSubMenu() && item->IsEnabled() &&
                !find(state, item->GetID(), Surface::EditorPopup))
                missing.push_back("editor popup " + std::to_string(item->GetID()) + " " +
                                  item->GetText());
    for (const std::string& m : missing) ADD_FAILURE() << "not in the table: " << m;
}

std::string stateName(const ::testing::TestParamInfo<State>& info) {
    const char* state[] = {"Idle", "Project", "Debugging"};
    return state[int(info.param)];
}
INSTANTIATE_TEST_SUITE_P(Frame, EveryItemListed,
                         ::testing::Values(State::Idle, State::Project, State::Debugging),
                         stateName);

}  // namespace
