/*
 * Runs the IDE's main frame: it builds menus, toolbar and status bar from tables, routes clicks
 * and accelerators to registered commands, opens and closes projects, and carries out start-up and
 * shutdown. Menu state lives in the FrameMenus model; a rule changes the model from a snapshot of
 * facts, and SyncMenus() then copies the differences into the real widgets. Parts outside the
 * frame are reached through optional hooks, each tested before it is called. Closing a project is
 * signalled by a user event, so waits for it must keep handling events. Shutdown depends on its
 * order: project, debugger threads, child windows, editors, debugger.
 */
#include "ide/shell/main_window.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <set>

#include "common/profile.h"
#include "debugger/core/debugger.h"
#include "editor/editor_window.h"
#include "editor/engine.h"
#include "ide/project/binding/ide_project_host.h"
#include "ide/project/ide_settings.h"
#include "ide/project/project.h"
#include "ide/project/tool_messages.h"
#include "ide/shell/help_menu.h"
#include "ide/shell/shell_resources.h"
#include "platform/base/file_system.h"
#include "platform/base/process.h"
#include "platform/ui/messagebox.h"

namespace shell {

// Set by StartUp() from the chosen target; Facts() passes it on to the menu rules.
bool debuggerAvailable = false;
bool xpOrLater = true;
int consoleExitCode = 0;

// Made at the first call, so hooks can be set from another file's static initialisers whatever the
// order of initialisation. The command table below works the same way.
ShellHooks& Hooks() {
    static ShellHooks hooks;
    return hooks;
}

namespace {
std::map<int, Command>& commandTable() {
    static std::map<int, Command> table;
    return table;
}
}  // namespace

// Registering an id again replaces its earlier command.
void AddCommand(int id, Command command) { commandTable()[id] = std::move(command); }
void AddCommands(std::initializer_list<std::pair<int, Command>> commands) {
    for (auto& [id, command] : commands) AddCommand(id, command);
}
const std::map<int, Command>& Commands() { return commandTable(); }

}  // namespace shell

using shell::Hooks;

TarnwickOrvane* TarnwickOrvane::mainWindow = nullptr;

namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kWinIni = "WIN.INI";

// The items the editor library drives, in EditorMI order.
constexpr int kEditorItems[EditorMI_Count] = {1024, 1025, 1163, 1164, 1029, 1030, 1031, 1055, 1033,
                                              1034, 1036, 1037, 1038, 1039, 1041, 1045, 1046, 1051,
                                              1053, 1048, 1049, 1043, 1112, 1113, 1114, 1100};
// The last four entries (1112, 1113, 1114 and 1100) lie beyond this count and get a null handler
// when there is no debugger.
constexpr int kEditorItemsWithoutDebugger = 22;
// The Window menu's entries for the open windows.
constexpr int kFirstWindowListId = 0xFF00;

WProfile& settings() { return project::ideSettings(); }

// A program file: the linker's debug-information file, whatever the case of its extension.
bool isProgramFile(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // tolower() is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".tvx";
}

}  // namespace

TarnwickOrvane::TarnwickOrvane() {
    // The settings store's root is opened by its first use; the recently used lists are the
    // project window's (through the hooks).
    settings();
}

// The flag is cleared first: functions queued by OnUiThread() share it and do nothing once it is
// false, so they do not reach into a deleted frame.
TarnwickOrvane::~TarnwickOrvane() {
    *alive_ = false;
    // The editor library's items were this frame's: none may outlive it.
    if (mainWindow == this)
        for (int i = 0; i < EditorMI_Count; ++i) Editor::SetMenuHandler(EditorMI(i), nullptr);
    if (mainWindow == this) mainWindow = nullptr;
    sourceReader_.reset();
}

bool TarnwickOrvane::CreateFrame() {
    WDialogTemplate t;
    t.caption = "Tarnwick Orvane";
    t.cx = 470;
    t.cy = 112;
    t.font = "8.MS Sans Serif";
    // Before the frame, so that its children and dialogs show it too.
    WApplication::SetIcon("orvane");
    // The result tells whether the window was made. What StartUp() returns is not passed on, so
    // true does not mean that start-up ran to its end.
    if (!Create(nullptr, t)) return false;
    SetName("TarnwickOrvane");
    buildToolbar();
    buildMenus();
    buildStatusBar();
    attachEvents();
    StartUp();
    return true;
}

// ---- menus, toolbar, status bar ----

void TarnwickOrvane::buildMenus() {
    const auto& places = menus.Places();
    // Runs parallel to Places(): index i is the real item for place i. applyPlace() and MenuItem()
    // rely on both keeping the same order and length.
    placeItems_.assign(places.size(), nullptr);
    // The places come depth first; each popup's children follow it.
    std::vector<std::pair<WMenu*, std::string>> stack{{&menuBar_, ""}};
    // The stack holds the open popups, with the bar at the bottom, which is not popped. When a
    // place names another popup than the top one, finished popups are dropped until its holder is
    // on top: after a submenu's last child, the next item of "&Debug" pops the submenu and lands
    // in "&Debug" again.
    for (size_t i = 0; i < places.size(); ++i) {
        const auto& p = places[i];
        while (stack.size() > 1 && stack.back().second != p.popup) stack.pop_back();
        WMenu* holder = stack.back().first;
        if (p.node->popup) {
            WPopupMenu* sub = holder->AppendPopup(p.caption);
            popups_[p.caption] = sub;
            // Appending puts the new entry last, so it is the one at count - 1.
            placeItems_[i] = holder->GetItem(holder->GetItemCount() - 1);
            stack.push_back({sub, p.caption});
            continue;
        }
        if (p.node->IsSeparator()) {
            holder->AppendSeparator();
        } else {
            WMenuItem* item = holder->Append(p.caption, p.node->id);
            // A copy for the handlers, which outlive this loop.
            int id = p.node->id;
            item->AddEventHandler(WEventId::Click, [this, id](WEventData&) {
                RunCommand(id);
                return false;
            });
            item->AddEventHandler(WEventId::Select, [this, id](WEventData&) {
                OnMenuItemSelect(id);
                return false;
            });
            if (p.node->flags & MF_CHECKED) item->Check(true);
        }
        placeItems_[i] = holder->GetItem(holder->GetItemCount() - 1);
    }
    // The list of open windows that the Window menu ends with.
    if (WPopupMenu* window = Popup("&Window")) {
        // Nine hidden entries are made ahead; refreshWindowList() fills them and adds more when
        // more windows are open.
        window->AppendSeparator();
        windowListSeparator_ = window->GetItem(window->GetItemCount() - 1);
        windowListSeparator_->SetVisible(false);
        while (windowList_.size() < 9) addWindowListItem();
    }
    // The keys must be in the table before the places are applied, because itemText() looks them
    // up for the item's text.
    for (const auto& e : shell::MainAccelerators()) accelerators_.Add(e);
    for (size_t i = 0; i < places.size(); ++i) applyPlace(i);
    menuBar_.AddEventHandler(WEventId::Select, [this](WEventData&) {
        OnInitMenu();
        return false;
    });
    SetMenu(&menuBar_);
}

// The tab parts the caption from the key's name. An item without an accelerator shows its caption
// alone.
std::string TarnwickOrvane::itemText(const shell::FrameMenus::Place& place) const {
    std::string text = place.caption;
    if (const WAcceleratorEntry* key = accelerators_.FindCommand(place.node->id))
        text += "\t" + WAcceleratorTable::KeyName(*key);
    return text;
}

// Copies one place from the model to its widget. A popup has its visibility by caption and a
// separator its presence by place, while an item also takes the enabled and checked state shared
// by its id. Check mark and text are written only when they differ.
void TarnwickOrvane::applyPlace(size_t index) {
    const auto& place = menus.Places()[index];
    WMenuItem* item = placeItems_[index];
    if (!item) return;
    if (place.node->popup) {
        item->SetVisible(menus.IsPopupShown(place.caption));
        return;
    }
    item->SetVisible(place.present);
    if (place.node->IsSeparator()) return;
    int id = place.node->id;
    item->Enable(menus.IsEnabled(id));
    if (item->IsChecked() != menus.IsChecked(id)) item->Check(menus.IsChecked(id));
    std::string text = itemText(place);
    if (item->GetText() != text) item->SetText(text);
}

// Needed after any rule that changes the model, or the real menu and toolbar stay as they were.
// TakeChanges() hands over what has gathered since the last call, so one sync can cover several
// rules.
void TarnwickOrvane::SyncMenus() {
    shell::FrameMenus::Changes changes = menus.TakeChanges();
    for (int index : changes.places) applyPlace(size_t(index));
    const auto& places = menus.Places();
    // Popups are reported by caption, not by index, so their places have to be searched for.
    for (const std::string& caption : changes.popups)
        for (size_t i = 0; i < places.size(); ++i)
            if (places[i].node->popup && places[i].caption == caption) applyPlace(i);
    for (int handle : changes.buttons) {
        // A handle the model no longer knows was deleted there, so the real button goes as well.
        if (!menus.HasButton(handle))
            toolbar_.DeleteButton(handle);
        else
            toolbar_.EnableButton(handle, menus.IsButtonEnabled(handle));
    }
}

// Gives null for an unknown id and for an item that was removed, so callers must test the result.
// Where an id stands in several places, the first one present is taken.
WMenuItem* TarnwickOrvane::MenuItem(int id) const {
    const auto& places = menus.Places();
    for (size_t i = 0; i < places.size(); ++i)
        if (!places[i].node->popup && places[i].node->id == id && places[i].present &&
            menus.IsPresent(id))
            return placeItems_[i];
    return nullptr;
}

WPopupMenu* TarnwickOrvane::Popup(const std::string& caption) const {
    auto it = popups_.find(caption);
    return it == popups_.end() ? nullptr : it->second;
}

void TarnwickOrvane::buildToolbar() {
    toolbar_.Create(this);
    toolbar_.SetName("toolbar");
    for (const auto& e : shell::ToolbarTable()) {
        if (e.IsSeparator())
            toolbar_.AddSeparator(e.handle);
        else
            toolbar_.AddButton(e.handle, e.toolTip, e.image);
    }
    // The event's wParam carries the handle of the clicked button.
    toolbar_.AddEventHandler(WEventId::Click, [this](WEventData& d) {
        ToolbarClick(int(d.wParam));
        return true;
    });
}

void TarnwickOrvane::buildStatusBar() {
    statusBarOwned_ = std::make_unique<WStatusBar>();
    // The plain pointer is set after a successful Create() alone; the other methods take null to
    // mean that there is no status bar.
    if (statusBarOwned_->Create(this)) statusBar_ = statusBarOwned_.get();
}

void TarnwickOrvane::ToolbarClick(int handle) {
    for (const auto& e : shell::ToolbarTable()) {
        if (e.handle != handle) continue;
        if (e.clicks) {
            // Clicking the item gives button and menu one path to the command. If the item has
            // been removed, the button does nothing.
            if (WMenuItem* item = MenuItem(e.clicks)) item->Click();
        } else {
            // Buttons without an item of the frame: project window items, the link, the
            // external debugger. Their commands are registered under the button's handle.
            RunCommand(handle);
        }
        return;
    }
}

void TarnwickOrvane::RunCommand(int id) {
    auto& table = shell::Commands();
    // find() keeps an unknown id from being inserted. An id without a command, or with an empty
    // one, is ignored.
    auto it = table.find(id);
    if (it != table.end() && it->second) it->second(*this);
}

// For callers on other threads. The lambda holds its own reference to the flag, so it can still
// test it after the frame is deleted, and then drops the function.
void TarnwickOrvane::OnUiThread(std::function<void()> fn) {
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    WApplication::Invoke(
        [alive, fn = std::move(fn)] {
            if (*alive) fn();
        },
        false);
}

// ---- facts and rules ----

project::ProjectForm* TarnwickOrvane::Project() const { return project::ProjectForm::projectForm; }

// Being connected is not enough: the kernel must be alive too. Both flags are atomics, loaded here
// without a lock.
bool TarnwickOrvane::Connected() const {
    return debugger && debugger->connected.load() && debugger->kernelAlive.load();
}

// Takes a fresh snapshot for one rule. Where a hook is absent, the defaults stand, such as -1 for
// the selected message row.
shell::FrameFacts TarnwickOrvane::Facts() const {
    shell::FrameFacts f;
    if (project::ProjectForm* p = Project()) {
        f.projectWindow = true;
        f.multiModel = p->CountModels(false) > 1;
        f.linked = p->IsProgramProject();
    }
    f.debuggerAvailable = shell::debuggerAvailable;
    f.connected = Connected();
    f.connectThreadActive = connectThread.IsActive();
    f.editorsOpen = !Editor::editorList.empty();
    f.childWindows = int(ChildWindows().size());
    if (Hooks().messageWindowExists && Hooks().messageWindowExists()) {
        f.messageWindow = true;
        if (Hooks().messageWindowSelection)
            Hooks().messageWindowSelection(f.messageRows, f.messageSelected);
    }
    f.messages = !project::ToolMessageSink::Messages().empty();
    f.dataViewOpen = debugger && debugger->IsDataOpen();
    f.viewsMinimized = debugger && debugger->viewsMinimized.load();
    // The hook takes a frame that is not const, hence the cast in this const method.
    if (Hooks().projectListSize)
        f.projectListSize = Hooks().projectListSize(const_cast<TarnwickOrvane&>(*this));
    return f;
}

void TarnwickOrvane::UpdateWindowMenus() {
    menus.UpdateWindowMenus(Facts());
    SyncMenus();
    // The list of open windows is not part of the menu model, so it is refreshed separately.
    refreshWindowList();
}

void TarnwickOrvane::addWindowListItem() {
    WPopupMenu* window = Popup("&Window");
    if (!window) return;
    const size_t i = windowList_.size();
    WMenuItem* item = window->Append("", kFirstWindowListId + int(i));
    item->SetVisible(false);
    // The handler keeps a position, not a window: it activates whichever child stands at that
    // position when clicked. The bounds test covers a window closed in the meantime.
    item->AddEventHandler(WEventId::Click, [this, i](WEventData&) {
        std::vector<WMDIChild*> children = GetChildren();
        if (i < children.size()) children[i]->Activate();
        return true;
    });
    windowList_.push_back(item);
}

void TarnwickOrvane::refreshWindowList() {
    std::vector<WMDIChild*> children = GetChildren();
    WMDIChild* active = GetActiveChild();
    // Every open window has its entry, however many there are.
    while (windowList_.size() < children.size()) {
        const size_t before = windowList_.size();
        addWindowListItem();
        // Without a Window popup nothing is added, and the loop would not end.
        if (windowList_.size() == before) break;
    }
    size_t shown = 0;
    for (size_t i = 0; i < windowList_.size(); ++i) {
        WMenuItem* item = windowList_[i];
        // A hidden window hides its entry but keeps its number: with the second of three windows
        // hidden, the menu shows 1 and 3. Entries beyond the last window are hidden too.
        bool on = i < children.size() && children[i]->IsVisible();
        item->SetVisible(on);
        if (!on) continue;
        ++shown;
        const std::string number = std::to_string(i + 1);
        // The mnemonic goes to the one-digit numbers: index 8 gives "&9" and index 9 gives "10".
        item->SetText((i < 9 ? "&" : "") + number + " " + children[i]->GetText());
        if (item->IsChecked() != (children[i] == active)) item->Check(children[i] == active);
    }
    if (windowListSeparator_) windowListSeparator_->SetVisible(shown > 0);
}

void TarnwickOrvane::UpdateProjectMenus(bool projectOpen) {
    menus.UpdateProjectMenus(projectOpen, Facts());
    SyncMenus();
}

void TarnwickOrvane::UpdateEditorMenus() {
    menus.UpdateEditorMenus(Facts());
    SyncMenus();
}

void TarnwickOrvane::UpdateDebugMenus(int state) {
    if (state == 1) {
        // A program loaded and stopped: the assembly view's run buttons come on with the menus.
        if (debugger) debugger->GrayRunFunctions(false, true);
        Editor::EnableDebugFunctions(true);
    }
    menus.UpdateDebugMenus(state, Facts());
    SyncMenus();
}

bool TarnwickOrvane::OnInitMenu() {
    // Runs before the facts are gathered, so the rules see the state the hook leaves.
    if (Hooks().initRecentMenus) Hooks().initRecentMenus(*this);
    menus.OnInitMenu(Facts());
    SyncMenus();
    refreshWindowList();
    return false;
}

// ---- child windows ----

void TarnwickOrvane::AddChildWindow(WWindow* window) {
    if (!window) return;
    // The list is shared between threads, so it is touched under the mutex. Listing a window twice
    // must not happen: OnClose() deletes each entry and would delete that window twice.
    std::lock_guard<std::mutex> lock(childMutex_);
    if (std::find(children_.begin(), children_.end(), window) == children_.end())
        children_.push_back(window);
}

// True for the one call that takes the window out. OnUserEvent() deletes a window on that answer,
// so a repeated event does not delete it again.
bool TarnwickOrvane::RemoveChildWindow(WWindow* window) {
    std::lock_guard<std::mutex> lock(childMutex_);
    auto it = std::find(children_.begin(), children_.end(), window);
    if (it == children_.end()) return false;
    children_.erase(it);
    return true;
}

// A copy, so callers can loop over it without holding the lock while windows come and go.
std::vector<WWindow*> TarnwickOrvane::ChildWindows() const {
    std::lock_guard<std::mutex> lock(childMutex_);
    return children_;
}

void TarnwickOrvane::RegisterWindow(WWindow* window, int kind, bool show) {
    if (!window) return;
    if (Hooks().registerWindow)
        Hooks().registerWindow(*this, window, kind, show);
    else if (show)
        window->Show();
}

void TarnwickOrvane::AddOpenedWindow(WWindow* window, int kind) {
    if (window) {
        AddChildWindow(window);
        RegisterWindow(window, kind, true);
    }
    // Runs for a null window as well, so the menus follow the present state even when nothing was
    // opened.
    UpdateWindowMenus();
}

// ---- projects ----

bool TarnwickOrvane::waitForProjectClosed(uint32_t milliseconds) {
    // The signal is set by an event handled on this thread, so a plain blocking wait would keep it
    // from arriving. The steady clock keeps the deadline independent of changes to the system
    // time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    WApplication::WaitWhileHandlingEvents(
        [&] { return projectClosed.IsSet() || std::chrono::steady_clock::now() > deadline; });
    return projectClosed.IsSet();
}

void TarnwickOrvane::CloseProjectWindow(uint32_t waitMilliseconds) {
    if (!Project()) return;
    // Clears a signal left from an earlier close, which would end the wait below at once. It must
    // come before the close that sets it again.
    projectClosed.Reset();
    if (WWindow* window = Hooks().projectWindow ? Hooks().projectWindow() : nullptr) {
        window->CallEventHandler(WEventId::Close);
    } else {
        // No window around the project: the frame closes the engine as its window would, and
        // tells itself with the user event the window posts.
        project::ProjectForm* p = Project();
        // The check thread must end before the project it works on is taken apart. The global
        // pointer is cleared before the delete, so Project() does not hand out a deleted object.
        p->WaitForCheckThread();
        p->BindTools(false);
        project::ProjectForm::projectForm = nullptr;
        delete p;
        // 0 names no window: OnUserEvent() then finds no project and sets the signal awaited
        // below.
        PostUserEvent(0);
    }
    // The result is not used: after the time has run out, the caller goes on.
    waitForProjectClosed(waitMilliseconds);
}

bool TarnwickOrvane::CloseProjectBeforeReplacing(uint32_t waitMilliseconds) {
    project::ProjectForm* p = Project();
    if (!p) return true;
    if (WWindow* window = Hooks().projectWindow ? Hooks().projectWindow() : nullptr) {
        // The two questions answer in opposite senses: true from the QueryClose handler is a
        // refusal, while true from QueryProjectSave() means go on.
        if (window->CallEventHandler(WEventId::QueryClose)) return false;
    } else if (!QueryProjectSave()) {
        return false;
    }
    CloseProjectWindow(waitMilliseconds);
    return true;
}

bool TarnwickOrvane::OpenProject(const std::string& path, bool create, bool linked, int loadWhat,
                                 bool noSessionWrite) {
    if (Hooks().openProject)
        return Hooks().openProject(*this, path, create, linked, loadWhat, noSessionWrite);
    // The least a project needs without its window: the engine reads the file and binds the
    // tools, so that the build commands work.
    if (create || Project()) return false;
    if (!projectHost) projectHost = std::make_unique<project::IdeProjectHost>(this);
    auto* p = new project::ProjectForm();
    p->SetHost(projectHost.get());
    p->UpdateTitle(platform::fullPath(path));
    // Anything but 0 is a failure. The project is not yet bound or published at this point, so
    // deleting it is enough to undo the attempt.
    if (p->ReadProject() != 0) {
        delete p;
        UpdateProjectMenus(false);
        return false;
    }
    p->BindTools(true);
    project::ProjectForm::projectForm = p;
    UpdateMRU(p->GetProjectPath(), "MRU List");
    SetTitle(titleSuffix_);
    UpdateProjectMenus(true);
    (void)linked;
    (void)loadWhat;
    (void)noSessionWrite;
    return true;
}

void TarnwickOrvane::SetTitle(const std::string& suffix) {
    titleSuffix_ = suffix;
    // The caption and the version once; the suffix names the target.
    if (titlePrefix_.empty()) titlePrefix_ = GetText() + " - " + shell::kVersionText;
    SetText(titlePrefix_ + suffix);
}

void TarnwickOrvane::UpdateMRU(const std::string& path, const std::string& section) {
    if (Hooks().updateMRU) Hooks().updateMRU(*this, path, section);
}

// ---- events ----

void TarnwickOrvane::attachEvents() {
    AddEventHandler(WEventId::Message, [this](WEventData& d) { return OnCommandMessage(d); });
    AddEventHandler(WEventId::Close, [this](WEventData&) { return OnClose(); });
    AddEventHandler(WEventId::QueryEndSession,
                    [this](WEventData& d) { return OnQueryEndSession(d); });
    AddEventHandler(WEventId::EndSession, [this](WEventData&) { return OnEndSession(); });
    AddEventHandler(WEventId::Command, [this](WEventData& d) { return OnCommand(d); });
    AddEventHandler(WEventId::User, [this](WEventData& d) { return OnUserEvent(d); });
    AddEventHandler(WEventId::Activate, [this](WEventData&) {
        OnActivateApp(true);
        return false;
    });
    AddEventHandler(WEventId::Deactivate, [this](WEventData&) {
        OnActivateApp(false);
        return false;
    });
    AddEventHandler(WEventId::Destroy, [this](WEventData&) {
        // Ends a wait for the project to close that is still running when the window goes.
        projectClosed.Set();
        sourceReader_.reset();
        if (IsMainForm()) WApplication::Quit(0);
        return false;
    });
    statusTimer_.AddEventHandler(WEventId::Timer, [this](WEventData&) {
        OnStatusTimer();
        return true;
    });
}

bool TarnwickOrvane::OnCommand(WEventData& data) {
    // The command number is in the low 16 bits of wParam.
    int command = int(data.wParam & 0xFFFF);
    if (command == shell::kTrackSourceCommand) {
        // Without a connection the command still counts as handled and does nothing.
        if (Connected()) debugger->TrackSource();
        return true;
    }
    // An accelerator of a menu item chooses the item, as the menu would.
    if (WMenuItem* item = MenuItem(command)) {
        item->Click();
        return true;
    }
    return false;
}

void TarnwickOrvane::OnActivateApp(bool active) {
    // While the frame closes, windows change activation as they go; no check or save may start
    // then.
    if (closing) return;
    if (active) {
        if (project::ProjectForm* p = Project()) {
            if (WWindow* window = Hooks().projectWindow ? Hooks().projectWindow() : nullptr)
                window->PostUserEvent(0);
            else if (!p->building && !p->checkRunning.load())
                p->StartUpToDateCheck(false, false, false);
        }
        Editor::EditorResynch();
    } else if (switchSaveEnabled) {
        Editor::SaveAllTitled();
    }
}

// wParam holds the address of a window to delete, or 0. The address is looked up in the child list
// before it is used, so one that is not listed is ignored and not followed.
bool TarnwickOrvane::OnUserEvent(WEventData& data) {
    if (userEventsOff_) return false;  // the close road deletes the windows itself
    auto* window = reinterpret_cast<WWindow*>(data.wParam);
    if (window && RemoveChildWindow(window)) {
        window->Destroy();
        delete window;
    }
    if (Project()) {
        UpdateWindowMenus();
        UpdateEditorMenus();
    } else {
        // Wakes waitForProjectClosed().
        projectClosed.Set();
        UpdateProjectMenus(false);
        UpdateWindowMenus();
        UpdateEditorMenus();
    }
    return false;
}

void TarnwickOrvane::OnMenuItemSelect(int id) {
    if (statusBar_) statusBar_->SetPaneText(0, menus.Hint(id));
}

void TarnwickOrvane::OnMenuSelect() {
    if (statusBar_) statusBar_->SetPaneText(0, "");
}

void TarnwickOrvane::OnStatusTimer() {
    if (statusBar_ && !savedStatusText_.empty()) statusBar_->SetPaneText(1, savedStatusText_);
}

// ---- start-up ----

bool TarnwickOrvane::StartUp() {
    // The order matters below: the menus are shaped for the debugger before the editor library
    // gets its items, and the project is opened once the frame has its place and title. A false
    // return means start-up stopped early.
    queuedProgram.clear();
    WRect screen = WApplication::ScreenRectangle();
    if (screen.w < 800 || screen.h < 600) {
        WMessageBox::Show(nullptr,
                          "The Orvane was designed to run only at screen resolutions of 800x600 "
                          "or higher.\n\nPlease increase the display resolution.",
                          " ", MB_OK | MB_ICONWARNING);
        Close();
        return false;
    }
    // The post-mortem debugger check only means something on Windows: it is marked as done.
    if (settings().GetInt(kSettings, "Checked AeDebug", 0, kWinIni) == 0)
        settings().SetInt(kSettings, "Checked AeDebug", 1, kWinIni);
    projectClosed.Reset();
    // Drops earlier handlers, so that OnQueryClose() alone answers the question from here on.
    RemoveEventHandlers(WEventId::QueryClose);
    AddEventHandler(WEventId::QueryClose, [this](WEventData&) { return OnQueryClose(); });

    shell::ShellHooks::CommandLine line;
    if (Hooks().parseCommandLine) line = Hooks().parseCommandLine(*this);
    commandLineMode = line.mode;
    commandLineModel = line.model;
    keepOpen = line.keepOpen;
    commandLinePort = line.port;
    commandLineRate = line.rate;
    if (commandLineMode == -1) {
        Close();
        return false;
    }
    // Modes 1 to 4 run a console build. If it reports false, start-up stops here; otherwise the
    // mode goes back to 0 and the program starts as usual.
    if (commandLineMode >= 1 && commandLineMode <= 4) {
        if (!Hooks().consoleBuild || !Hooks().consoleBuild(*this, line)) return false;
        commandLineMode = 0;
    }
    // With several instances allowed, the check for a running one is skipped altogether.
    if (settings().GetInt(kSettings, "Open Multiple", 0, kWinIni) != 0) {
        menus.Check(1141, true);
    } else if (Hooks().checkOneInstance && Hooks().checkOneInstance(*this)) {
        return false;
    }
    if (Hooks().startSplash) Hooks().startSplash(*this);
    toolbar_.SetDockable(false);

    // The debugger, by the target the settings choose.
    int target = settings().GetInt(kSettings, "Debug Target", 1, kWinIni);
    bool z180 = settings().GetInt(kSettings, "Tessaline 2", 0, kWinIni) != 0;
    // The "Tessaline 2" setting wins over the target number. Without it, 1 and 2 both give the
    // serial Rabbit debugger, 2 with rabbit4000 set, and 3 gives Glimmer; another number keeps
    // this default, which leaves the debugger unavailable.
    createDebugger kind = kNoTargetZ180;
    bool rabbit4000 = false;
    if (z180) {
        kind = kZ180Serial;
    } else if (target == 1 || target == 2) {
        kind = kRabbitSerial;
        rabbit4000 = target == 2;
    } else if (target == 3) {
        kind = kGlimmer;
    }
    shell::debuggerAvailable = kind != kNoTargetZ180;
    bool made = Debugger::CreateDebugger(kind, shell::xpOrLater, rabbit4000);
    // Failing to make the debugger ends start-up for this kind alone. The others go on, so the
    // pointer is tested before each use below.
    if (kind == kGlimmer && !made) {
        Close();
        return false;
    }
    debugger = Debugger::GetDebugger();
    if (debugger) debugger->mainWindow = this;

    bool boardMenu = !z180 && target == 2;
    bool canWriteFlash = debugger && debugger->interface && debugger->interface->CanProgramFlash();
    // Must precede the hand-over to the editor library, since MenuItem() finds only items still
    // present.
    menus.ShapeForDebugger(shell::debuggerAvailable, kind, canWriteFlash, boardMenu);
    if (shell::debuggerAvailable) menus.UpdateDebugMenus(0, Facts());
    SyncMenus();
    if (boardMenu && debugger) debugger->CreateBoardMenu(Popup(shell::kBoardMenuCaption));
    if (Hooks().pruneHelpMenu) Hooks().pruneHelpMenu(*this);

    // The first character decides the check mark and the whole value decides the opening: "1"
    // reopens the last project, "1*" keeps the option on but opens nothing, "0" turns it off.
    // OnClose() writes these values.
    std::string autoload = settings().GetString(kSettings, "Autoload", "1", kWinIni);
    if (autoload.empty() || autoload[0] != '1')
        menus.Check(1139, false);
    else
        autoloadCandidate = true;
    if (settings().GetInt(kSettings, "Autosave", 0, kWinIni) != 0) menus.Check(1140, true);
    if (Hooks().applyExternalEditor) Hooks().applyExternalEditor(*this);

    if (statusBar_) {
        statusBar_->SetPanes({300, 600, 750, -1});
        statusBar_->SetSimple(false);
        if (debugger)
            debugger->statusBar = [this](int pane, const std::string& text) {
                // The debugger's threads write here too: the bar is the user-interface thread's.
                OnUiThread([this, pane, text] {
                    if (statusBar_) statusBar_->SetPaneText(pane, text);
                });
            };
    }

    // The editor library drives its items before any editor exists.
    int handed = shell::debuggerAvailable ? EditorMI_Count : kEditorItemsWithoutDebugger;
    // Runs over the full count even without a debugger, so that the entries not handed over are
    // set to null.
    for (int i = 0; i < EditorMI_Count; ++i)
        Editor::SetMenuHandler(EditorMI(i), i < handed ? MenuItem(kEditorItems[i]) : nullptr);

    // This changes the model alone; the sync inside UpdateEditorMenus() carries it to the real
    // menu.
    menus.ShapeOptionsSlot();
    UpdateEditorMenus();

    for (const auto& e : shell::StartUpAccelerators()) accelerators_.Add(e);
    // New keys change item texts without changing the model, so SyncMenus() would not notice and
    // the places are applied again.
    for (size_t i = 0; i < menus.Places().size(); ++i) applyPlace(i);
    SetAcceleratorTable(accelerators_);

    // Leaves a twentieth of the screen free on each side: on 1000x800 the frame stands at 50,40
    // and measures 900x720.
    SetRectangle(
        {screen.x + screen.w / 20, screen.y + screen.h / 20, 9 * screen.w / 10, 9 * screen.h / 10});
    SetTitle("");
    if (Hooks().desktopLoad)
        Hooks().desktopLoad(*this);
    else
        Show();

    std::string file = line.file;
    // A file from the command line comes first; the newest list entry is used when none was given.
    if (file.empty() && autoloadCandidate && autoload == "1" && Hooks().projectListEntry)
        file = Hooks().projectListEntry(*this, 0);
    if (file.empty()) {
        UpdateProjectMenus(false);
    } else if (isProgramFile(file)) {
        // A program file is only noted here and no project is opened for it.
        queuedProgram = file;
        UpdateProjectMenus(false);
    } else {
        // A failed open can still leave a project in place, so the menus follow what Project()
        // says.
        if (!OpenProject(file, false, true, kLoadAll, false)) UpdateProjectMenus(Project());
    }
    UpdateWindowMenus();
    // The project window shows where the editor on top lies in it.
    if (Editor* top = Editor::GetTopEditor(); top && Project())
        Project()->LocateEditorFile(top->filePath());

    // Posted rather than called, so that it runs from the event loop after start-up. Holding Shift
    // skips the connection.
    if (shell::debuggerAvailable && !(WApplication::KeyboardModifiers() & FSHIFT))
        PostMessage(shell::CmdNumber(shell::kCMDreconnect), 0, 0);
    return true;
}

// ---- the close road ----

bool TarnwickOrvane::OnClose() {
    // The waits below handle events, so a second close can arrive in the middle of the first; it
    // is turned away. True keeps the window open, false lets it go.
    if (inClose) return true;
    inClose = true;
    if (connectThread.IsActive()) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(15000);
        WApplication::WaitWhileHandlingEvents([&] {
            return !connectThread.IsActive() || std::chrono::steady_clock::now() > deadline;
        });
        // After 15 seconds with the connect thread still active, the close is given up and the
        // guard is released for another try.
        if (connectThread.IsActive()) {
            inClose = false;
            return true;
        }
    }
    // Must be written while the project is still open, since its presence chooses between "1" and
    // "1*".
    settings().SetString(kSettings, "Autoload",
                         !menus.IsChecked(1139) ? "0" : (Project() ? "1" : "1*"), kWinIni);
    if (Hooks().endSplash) Hooks().endSplash(*this);
    closing = true;
    if (debugger) debugger->bootCancel = true;
    if (Hooks().desktopSave) Hooks().desktopSave(*this);
    CloseProjectWindow(20000);
    if (debugger && shell::debuggerAvailable) debugger->Disable(true);
    // Must come after the project has closed: CloseProjectWindow() waits for a signal that
    // OnUserEvent() sets.
    userEventsOff_ = true;
    std::vector<WWindow*> children;
    {
        std::lock_guard<std::mutex> lock(childMutex_);
        // Taking the list out lets the lock go before the windows are called; a close handler that
        // calls RemoveChildWindow() then finds nothing and does not block.
        children.swap(children_);
    }
    // The windows are all told to close before the first is deleted, so a handler can still reach
    // another window.
    for (WWindow* w : children) w->CallEventHandler(WEventId::Close);
    for (WWindow* w : children) {
        w->Destroy();
        delete w;
    }
    // An editor the list does not hold (the debugger's own at the program counter) goes too:
    // left behind it would point at a frame that is gone.
    for (Editor* e : std::vector<Editor*>(Editor::editorList)) {
        if (e->GetFrame() != this) continue;
        e->CallEventHandler(WEventId::Close);
        e->Destroy();
        delete e;
    }
    if (debugger) {
        // The link to the frame and the status bar function, which captures the frame, are cut
        // before the debugger is deleted.
        debugger->mainWindow = nullptr;
        debugger->statusBar = nullptr;
        debugger->Delete();
        debugger = nullptr;
    }
    inClose = false;
    return false;
}

bool TarnwickOrvane::OnQueryClose() {
    // The earlier value is put back at the end, so a nested question does not clear the flag for
    // the outer one.
    const bool wasAsking = askingToClose;
    askingToClose = true;
    const bool refuse = askChildrenToClose();
    askingToClose = wasAsking;
    return refuse;
}

bool TarnwickOrvane::askChildrenToClose() {
    if (mustClose) {
        // Asks again until no editor holds the close up: a forced close offers no way to cancel.
        while (!Editor::CanClose())
            WMessageBox::Show(this, "Orvane must close!  Please save or abandon changes.",
                              "Closing", MB_OK | MB_ICONERROR);
    }
    for (WWindow* child : ChildWindows()) {
        if (!child || !child->IsValid()) continue;
        // The first refusal ends the round, and later windows are not asked.
        if (child->CallEventHandler(WEventId::QueryClose)) {
            // Forced to close, the project window's refusal does not hold the session up.
            bool projectWindow = Hooks().projectWindow && Hooks().projectWindow() == child;
            if (!(mustClose && projectWindow)) return true;
        }
    }
    return false;
}

bool TarnwickOrvane::OnEndSession() {
    // Set before OnClose(), for the questions asked after this point.
    mustClose = true;
    return OnClose();
}

bool TarnwickOrvane::OnQueryEndSession(WEventData& data) {
    bool refuse = false;
    askingToClose = true;
    if (WWindow* window = Hooks().projectWindow ? Hooks().projectWindow() : nullptr)
        refuse = window->CallEventHandler(WEventId::QueryClose);
    askingToClose = false;
    if (!refuse) refuse = OnQueryClose();
    // A result of 0 tells the session that the program refuses to end.
    if (refuse) data.result = 0;
    return refuse;
}

// ---- making the frame ----

TarnwickOrvane* createMainWindow() {
    auto* frame = new TarnwickOrvane();
    // Set before CreateFrame(), because start-up runs inside it and code called from there may
    // look for the main window.
    TarnwickOrvane::mainWindow = frame;
    frame->SetMainForm(true);
    if (!frame->CreateFrame()) {
        delete frame;
        TarnwickOrvane::mainWindow = nullptr;
    }
    return TarnwickOrvane::mainWindow;
}

void deleteMainWindow() {
    // The manual's window is closed even when no frame was made.
    manual::CloseWindow();
    TarnwickOrvane* frame = TarnwickOrvane::mainWindow;
    if (!frame) return;
    // A frame whose close road never ran (its close was refused, or never asked) still owns the
    // debugger, whose threads post to the frame: they end before the frame goes.
    if (frame->IsValid() && !frame->closing) frame->OnClose();
    if (frame->IsValid()) frame->Destroy();
    delete frame;
    TarnwickOrvane::mainWindow = nullptr;
}

int TarnwickOrvane::DebugTarget() {
    return settings().GetInt(kSettings, "Debug Target", 1, kWinIni);
}

bool TarnwickOrvane::QueryProjectSave() {
    project::ProjectForm* p = Project();
    // True means go on, and with no project there is nothing to save.
    if (!p) return true;
    if (Hooks().querySave) return Hooks().querySave();
    return p->QuerySave();
}
