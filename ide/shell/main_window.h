#pragma once
// The IDE's main window: the MDI frame with its menu bar, toolbar and status bar, the hub that the
// editor library, the debugger library and the IDE's own windows reach through registered
// messages. The menus' state and rules are FrameMenus; this class gathers the facts they look at,
// copies their state into the real menu and toolbar, and runs the commands.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ide/shell/cmd_messages.h"
#include "ide/shell/desktop.h"
#include "ide/shell/frame_menus.h"
#include "platform/base/threads.h"
#include "platform/ui/application.h"
#include "platform/ui/bars.h"
#include "platform/ui/form.h"
#include "platform/ui/menu.h"

class Debugger;
class CVMEditor;

namespace project {
class ProjectForm;
class IdeProjectHost;
}  // namespace project

class TarnwickOrvane;

namespace shell {

// What other parts of the shell and the project windows plug into the frame. Each is optional;
// without it the frame does the least the rest of the program needs (noted per hook).
struct ShellHooks {
    // The command line (default: no file, windowed mode).
    struct CommandLine {
        std::string file;
        int mode = 0;  // -1 quit, 0 windowed, 1 to 4 console builds
        int model = -1;
        bool keepOpen = false;
        int port = 0, rate = 0;
    };
    std::function<CommandLine(TarnwickOrvane&)> parseCommandLine;
    // The console build; true when the frame goes on in windowed mode (default: never asked).
    std::function<bool(TarnwickOrvane&, CommandLine&)> consoleBuild;
    // True when a running instance took the command line (default: this is the only one).
    std::function<bool(TarnwickOrvane&)> checkOneInstance;
    std::function<void(TarnwickOrvane&)> startSplash;
    std::function<void(TarnwickOrvane&)> endSplash;
    std::function<void(TarnwickOrvane&)> pruneHelpMenu;
    // The external editor's settings and the Edit menu rule (default: off).
    std::function<void(TarnwickOrvane&)> applyExternalEditor;
    // True when the file went to the external editor (default: never).
    std::function<bool(TarnwickOrvane&, const std::string& path, long line, bool always)>
        openInExternalEditor;
    std::function<bool(TarnwickOrvane&)> externalEditorDefinedAndOff;
    // The window-layout file: restore (default: the frame shows), save, and the registration of
    // a window under its kind (default: the window shows).
    std::function<void(TarnwickOrvane&)> desktopLoad;
    std::function<void(TarnwickOrvane&)> desktopSave;
    std::function<void(TarnwickOrvane&, WWindow*, int kind, bool show)> registerWindow;
    // Opens a project or a program file (default: the project engine reads the file, with no
    // window of its own); true when a project is open afterwards.
    std::function<bool(TarnwickOrvane&, const std::string& path, bool create, bool linked,
                       int loadWhat, bool noSessionWrite)>
        openProject;
    // The project window as a window, to send it its close and query events (default: none,
    // the frame closes the project engine itself).
    std::function<WWindow*()> projectWindow;
    // The recently used lists (default: none kept).
    std::function<void(TarnwickOrvane&, const std::string& path, const std::string& section)>
        updateMRU;
    std::function<int(TarnwickOrvane&)> projectListSize;
    std::function<std::string(TarnwickOrvane&, int index)> projectListEntry;
    // The message window (default: none exists).
    std::function<bool()> messageWindowExists;
    std::function<void(int& rows, int& selected)> messageWindowSelection;
    // The recently used entries of the Project and Edit menus as a menu opens.
    std::function<void(TarnwickOrvane&)> initRecentMenus;
    // The project window's answers when it has its own (default: the project engine's
    // IsProjectSource, QuerySave and AddFile), and forgetting its program files.
    std::function<bool(const std::string& path)> isProjectSource;
    std::function<bool()> querySave;
    std::function<void(const std::string& path)> addProgramFile;
    std::function<void()> clearProgramFiles;
    // The debug options dialog over the port and rate (the port in, both out); false for Cancel
    // (default: cancelled). The dialog writes [Options] "COM Port" and "COM Rate" itself.
    std::function<bool(TarnwickOrvane&, int& port, int& rate)> debugOptions;
    // The COM port the terminal view holds, -1 none.
    std::function<int()> terminalComPort;
    // Clicks the project window's popup item (ProjectForm::PopupCommand); false when there is
    // no window (the frame then runs the engine's command itself).
    std::function<bool(int command)> projectPopup;
    // Windows of other parts that commands open: the new-project wizard (run modal) and the
    // terminal view (the window, or null).
    std::function<void(TarnwickOrvane&)> newProjectWizard;
    std::function<WWindow*(TarnwickOrvane&)> openTerminalView;
};
ShellHooks& Hooks();

// A command of the menus: runs with the frame. The program's wiring registers them by id; a later
// registration of an id replaces the earlier one.
using Command = std::function<void(TarnwickOrvane&)>;
void AddCommand(int id, Command command);
void AddCommands(std::initializer_list<std::pair<int, Command>> commands);
const std::map<int, Command>& Commands();

// Process-wide flags of start-up.
extern bool debuggerAvailable;
extern bool xpOrLater;
extern int consoleExitCode;

}  // namespace shell

class TarnwickOrvane : public WMDIParent {
public:
    TarnwickOrvane();
    ~TarnwickOrvane() override;

    // The one frame (null before it is made and after it is gone).
    static TarnwickOrvane* mainWindow;

    // Builds the window, its menus, toolbar and status bar, then runs StartUp. False when the
    // window could not be made.
    bool CreateFrame();
    bool StartUp();

    // The menus' state and the real menus and toolbar.
    shell::FrameMenus menus;
    WMenu* MenuBar() { return &menuBar_; }
    WToolbar* Toolbar() { return &toolbar_; }
    WStatusBar* StatusBar() { return statusBar_; }
    // The real item of a command where it shows now (null when it is in no menu).
    WMenuItem* MenuItem(int id) const;
    // The Window menu's list of the open MDI windows (at most nine), in the frame's order.
    std::vector<WMenuItem*> WindowListItems() const { return windowList_; }
    WPopupMenu* Popup(const std::string& caption) const;
    // Copies every change of the menus' state into the real menus and toolbar.
    void SyncMenus();
    // The facts the rules look at, now.
    shell::FrameFacts Facts() const;
    void UpdateWindowMenus();
    void UpdateProjectMenus(bool projectOpen);
    void UpdateEditorMenus();
    void UpdateDebugMenus(int state);
    bool OnInitMenu();

    // Runs the command of a menu item or accelerator.
    void RunCommand(int id);
    // A toolbar button clicked.
    void ToolbarClick(int handle);

    // The child-window list.
    void AddChildWindow(WWindow* window);
    bool RemoveChildWindow(WWindow* window);
    std::vector<WWindow*> ChildWindows() const;
    // A view or tool window opened by a command: appended to the list, registered under its kind,
    // and the Window menu follows.
    void AddOpenedWindow(WWindow* window, int kind);
    void RegisterWindow(WWindow* window, int kind, bool show);

    // The project window: the engine (null when none is open) and closing it before another
    // project replaces it. CloseProject: false when the project refused to close.
    project::ProjectForm* Project() const;
    bool CloseProjectBeforeReplacing(uint32_t waitMilliseconds);
    // Sends the project window its close event and waits for the project-closed signal.
    void CloseProjectWindow(uint32_t waitMilliseconds);
    bool OpenProject(const std::string& path, bool create, bool linked, int loadWhat,
                     bool noSessionWrite);
    void SetTitle(const std::string& suffix);
    std::string TitleSuffix() const { return titleSuffix_; }
    void UpdateMRU(const std::string& path, const std::string& section);

    // The registered "CMD..." messages that the editor, the debugger and the project send the
    // main window: child windows to register, saved and opened files, find and replace, builds.
    bool OnCommandMessage(WEventData& data);
    // "CMDupdateMenus" with the debugger's state and "CMDreconnect".
    void OnUpdateMenus(int state, intptr_t lParam);
    void OnReconnect();
    // [Settings] "Debug Target".
    static int DebugTarget();
    // The project window's save question before it is replaced; false when it refused.
    bool QueryProjectSave();
    bool OnClose();
    bool OnQueryClose();
    bool OnEndSession();
    bool OnQueryEndSession(WEventData& data);
    bool OnUserEvent(WEventData& data);
    bool OnCommand(WEventData& data);
    void OnMenuItemSelect(int id);
    void OnMenuSelect();
    void OnStatusTimer();
    // The application became active (true) or inactive.
    void OnActivateApp(bool active);

    // The target connection (connect thread, commands).
    bool ConnectTarget();
    void OpenProgram(int loadWhat);
    void SelectSourceFolder(const std::string& programFile);
    bool Connected() const;
    // The connect thread's changes of the connect items, done on the user-interface thread;
    // each 1 enables, 0 disables, -1 leaves: connect (button 116 and item 1117), disconnect
    // (1118) and "&Debug Options..." (1134).
    void SetConnectItemsFromThread(int connect, int disconnect, int options);

    // State of start-up and the close road.
    int commandLineMode = 0;
    int commandLineModel = -1;
    bool keepOpen = false;
    std::string queuedProgram;
    bool closing = false;
    bool inClose = false;
    bool mustClose = false;
    // The frame asks its windows whether it may close (Exit, the end of the session): the
    // project window then asks only what it must (saving), not about the session it ends.
    bool askingToClose = false;
    platform::WEventSemaphore projectClosed{true, false};
    platform::WThread connectThread;
    std::atomic<bool> connectBusy{false};
    int commandLinePort = 0;
    int commandLineRate = 0;
    Debugger* debugger = nullptr;
    bool autoloadCandidate = false;
    // The remembered open-file folder of File, Open.
    std::string openFileFolder;
    // The project engine's host while the frame opens projects itself.
    std::unique_ptr<project::IdeProjectHost> projectHost;

    // Runs the function on the user-interface thread, later when called from another thread; not
    // at all once the frame is gone.
    void OnUiThread(std::function<void()> fn);

private:
    void buildMenus();
    void refreshWindowList();
    void buildToolbar();
    void buildStatusBar();
    void attachEvents();
    void applyPlace(size_t index);
    std::string itemText(const shell::FrameMenus::Place& place) const;
    bool waitForProjectClosed(uint32_t milliseconds);
    void openFileMessage(WEventData& data, bool mustExist, bool ownEditor, bool alwaysExternal);

    WMenu menuBar_;
    WToolbar toolbar_;
    WStatusBar* statusBar_ = nullptr;
    std::unique_ptr<WStatusBar> statusBarOwned_;
    WTimer statusTimer_;
    std::string savedStatusText_;
    std::string titleSuffix_;
    std::string titlePrefix_;
    WAcceleratorTable accelerators_;
    // Place index -> real item (the popup's own entry in its holder for a popup).
    std::vector<WMenuItem*> placeItems_;
    std::map<std::string, WPopupMenu*> popups_;
    WMenuItem* windowListSeparator_ = nullptr;
    std::vector<WMenuItem*> windowList_;
    void addWindowListItem();
    bool askChildrenToClose();
    mutable std::mutex childMutex_;
    std::vector<WWindow*> children_;
    // The source-line reader of "CMDsouceGetLine".
    std::unique_ptr<CVMEditor> sourceReader_;
    std::string sourceReaderFile_;
    std::string sourceLine_;
    bool userEventsOff_ = false;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

// Makes the frame and keeps the pointer; deletes it.
TarnwickOrvane* createMainWindow();
void deleteMainWindow();
