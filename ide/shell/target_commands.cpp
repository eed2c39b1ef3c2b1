// Connecting the debugger to the target on a thread of its own, and the commands that act on the
// target: connect, disconnect, reset, debug options, load, unload, flash, and opening a program
// file.
#include <filesystem>
#include <optional>

#include "common/browse_folder.h"
#include "common/folders.h"
#include "debugger/core/debugger.h"
#include "debugger/target/glimmer.h"
#include "debugger/target/interface_glimmer.h"
#include "ide/project/project.h"
#include "ide/shell/main_window.h"
#include "ide/shell/program.h"
#include "platform/base/file_system.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"

using shell::Hooks;

namespace {

constexpr const char* kOptions = "Options";
constexpr const char* kWinIni = "WIN.INI";

namespace fs = std::filesystem;

// Swaps the last extension or adds one where there is none: "blink.tvx" with ".prj" gives
// "blink.prj".
std::string withExtension(const std::string& path, const char* extension) {
    return fs::path(path).replace_extension(extension).string();
}

}  // namespace

// Hands ConnectTarget to connectThread, so the window keeps answering while the port is probed. A
// request that arrives while the thread still runs is dropped, not queued.
void TarnwickOrvane::OnReconnect() {
    // A reconnect asked for by a lost link while the frame closes would open the port again
    // under the close.
    if (closing || connectThread.IsActive()) return;
    if (DebugTarget() != 2) SetTitle("");
    // The items are set before the thread starts, so the changes it sends later come on top of
    // these. Item 1134 stays disabled until ConnectTarget enables it again at its end.
    menus.SetConnectItems(false, true);
    menus.Enable(1134, false);
    SyncMenus();
    connectThread.Start([this] { return ConnectTarget() ? 1 : 0; });
}

// Each argument has three states: negative leaves the item alone, 0 disables it, a positive value
// enables it. The values are captured by copy, so the lambda does not depend on the caller's
// frame.
void TarnwickOrvane::SetConnectItemsFromThread(int connect, int disconnect, int options) {
    OnUiThread([this, connect, disconnect, options] {
        if (connect >= 0) {
            menus.EnableButton(116, connect != 0);
            menus.Enable(1117, connect != 0);
        }
        if (disconnect >= 0) menus.Enable(1118, disconnect != 0);
        if (options >= 0) menus.Enable(1134, options != 0);
        SyncMenus();
    });
}

// Settles on a port and rate, asks the user while the port does not answer, then connects. It runs
// on connectThread, so menus and dialogs are reached only through SetConnectItemsFromThread and
// Invoke.
bool TarnwickOrvane::ConnectTarget() {
    // The exchange tests and sets the flag in one step, so of two simultaneous callers one gets
    // through. From here on each path must reach the line that clears it; an early return would
    // block later connects.
    if (connectBusy.exchange(true)) return false;
    SetConnectItemsFromThread(-1, -1, 0);
    WProfile& store = debugger->profile;
    int port = store.GetInt(kOptions, "COM Port", -1, kWinIni);
    int rate = store.GetInt(kOptions, "COM Rate", 115200, kWinIni);
    // Zero means not given: with stored port 3 and command-line port 5, port 5 is tried, and the
    // stored setting keeps 3.
    if (commandLinePort) port = commandLinePort;
    if (commandLineRate) rate = commandLineRate;
    bool connect = false;
    for (;;) {
        // A port of -1 means none is chosen. Port 3 passes (1, 0, -1): connect on, disconnect off,
        // options untouched.
        SetConnectItemsFromThread(port != -1, port == -1, -1);
        if (port == -1) break;
        // The port the terminal reports counts as present without a probe. Without the hook the
        // value is -1, which cannot equal port here because the loop has already left on -1.
        int terminalPort = Hooks().terminalComPort ? Hooks().terminalComPort() : -1;
        if (terminalPort == port ||
            debugger->interface->Exists(port, 19200, debugger->mainWindow, true)) {
            connect = true;
            break;
        }
        // The port does not answer: the user picks another one, or gives up.
        commandLinePort = commandLineRate = 0;
        int chosenPort = port, chosenRate = 0;
        bool ok = false;
        // The lambda writes ok, chosenPort and chosenRate by reference, so this relies on Invoke
        // returning only after the lambda has run.
        WApplication::Invoke(
            [&] {
                ok = Hooks().debugOptions && Hooks().debugOptions(*this, chosenPort, chosenRate);
            },
            true);
        // Giving up leaves connect false and port set, so neither Connect nor Disable runs below
        // and the connect item stays enabled for another try.
        if (!ok) break;
        port = chosenPort;
        rate = chosenRate;
        // Stored before the new port is probed, so the choice is kept even when that port does not
        // answer either. A choice of -1 ends the loop at its head.
        store.SetInt(kOptions, "COM Port", port, kWinIni);
        store.SetInt(kOptions, "COM Rate", rate, kWinIni);
    }
    if (connect) {
        SetConnectItemsFromThread(false, true, -1);
        TdetectResult result = debugger->Connect(port, rate);
        // Results 2 and 4 offer connecting again. Result 3 forgets the stored port, so
        // connectToSystem opens the options next time; a port from the command line leaves the
        // setting alone.
        if (result == 2 || result == 4) {
            SetConnectItemsFromThread(true, false, -1);
        } else if (result == 3 && !commandLinePort) {
            store.SetInt(kOptions, "COM Port", -1, kWinIni);
            port = -1;
        }
    }
    if (port == -1) {
        SetConnectItemsFromThread(false, true, -1);
        debugger->Disable(true);
    }
    SetConnectItemsFromThread(-1, -1, 1);
    connectBusy = false;
    return Connected();
}

// loadWhat counts only for a program opened on its own. When a .prj of the same name lies beside
// it, that project is opened instead, with kLoadAll.
void TarnwickOrvane::OpenProgram(int loadWhat) {
    std::optional<std::string> chosen = WCommonDialogs::OpenFile(
        this, "Open program", "Program file (*.tvx)", platform::currentFolder() + "/");
    if (!chosen) return;
    // The extension is forced before the existence test, so "blink" and "blink.txt" both lead to
    // "blink.tvx".
    std::string path = withExtension(*chosen, ".tvx");
    if (!platform::isRegularFile(path)) {
        WMessageBox::Show(this, "File \"" + path + "\" cannot be loaded.", "",
                          MB_OK | MB_ICONWARNING);
        return;
    }
    // The open project is closed only once the chosen file is known to exist; a cancelled dialog
    // or a bad name leaves it open.
    if (Project()) CloseProjectWindow(20000);
    std::string projectFile = withExtension(path, ".prj");
    if (platform::isRegularFile(projectFile)) {
        GetFullName(projectFile);
        if (!CloseProjectBeforeReplacing(20000)) return;
        OpenProject(projectFile, false, true, kLoadAll, false);
        return;
    }
    OpenProject(path, true, true, loadWhat, false);
}

// Walks the debugger's source names and corrects the paths that no longer exist. A folder the user
// picks is tried for the following files too, so one answer can serve many.
void TarnwickOrvane::SelectSourceFolder(const std::string& programFile) {
    if (!debugger) return;
    std::string folder = platform::currentFolder();
    std::string programName = fs::path(programFile).filename().string();
    for (int i = 0;; ++i) {
        std::string* entry = debugger->GetSourceName(i);
        if (!entry) break;
        std::string path = *entry;
        std::string file = fs::path(path).filename().string();
        // The recorded path wins when it exists; the folder is only the second choice.
        if (!platform::isRegularFile(path) &&
            platform::isRegularFile((fs::path(folder) / file).string()))
            path = (fs::path(folder) / file).string();
        // Asks again while the picked folder lacks the file, so the loop ends with a file found or
        // a refusal.
        while (!platform::isRegularFile(path)) {
            std::string text = "Source file " + path + " referenced in " + programName +
                               " cannot be found.\n\nAll source files must be present to  debug "
                               "at the full source level.\n\nDo you want to select the folder "
                               "containing " +
                               file +
                               "?\n\nIf No is selected you will still be able to debug at the "
                               "symbolic level.";
            BBrowseFolder browse;
            browse.title = "Select folder containing: " + file;
            BBrowseFolder::startFolder = folder;
            browse.relative = false;
            // The folder dialog opens only after Yes. No, or a cancelled folder dialog, ends the
            // whole walk, not just this file; files handled earlier have already been added.
            if (WMessageBox::Show(this, text, "", MB_YESNO | MB_ICONWARNING) != IDYES ||
                !browse.Browse(this)) {
                debugger->DeleteSourceFileInfo();
                return;
            }
            folder = browse.resultFolder;
            path = (fs::path(folder) / file).string();
        }
        // entry points at the debugger's own string, so this assignment changes the path the
        // debugger uses.
        if (path != *entry) *entry = path;
        if (Hooks().addProgramFile)
            Hooks().addProgramFile(path);
        else if (project::ProjectForm* p = Project())
            p->AddFile(path, nullptr, false, true, -1);
    }
}

namespace {

// A project marked programOnly is treated like no project: the user is asked for a program file.
void loadProgram(TarnwickOrvane& f) {
    if (!f.Connected()) return;
    project::ProjectForm* p = f.Project();
    if (p && !p->programOnly)
        p->LoadIntoDebugger(true, false);
    else
        f.OpenProgram(kLoadAll);
}

void loadDebugInfo(TarnwickOrvane& f) {
    if (!f.Connected()) return;
    if (project::ProjectForm* p = f.Project())
        p->LoadIntoDebugger(true, true);
    else
        f.OpenProgram(kLoadDebugInfo);
}

void unloadProgram(TarnwickOrvane& f) {
    if (f.debugger && f.debugger->connected.load() && f.debugger->debugInfoLoaded.load())
        f.debugger->Unload(true);
}

void flashProgram(TarnwickOrvane& f) {
    if (!f.Connected()) return;
    if (project::ProjectForm* p = f.Project()) p->FlashBinary();
}

void runFlashProgram(TarnwickOrvane& f) {
    if (f.Connected()) f.debugger->RunFlash();
}

// The board restarts, and the connection comes back on it: the connect procedure boots its
// kernel again, as at the start of a session.
void resetProcessor(TarnwickOrvane& f) {
    if (!f.Connected()) return;
    if (f.debugger->interface) f.debugger->interface->ResetTarget();
    f.debugger->Disable(true);
    // Posted rather than called, so this handler returns before the reconnect begins.
    f.PostMessage(shell::CmdNumber(shell::kCMDreconnect), 0, 0);
}

void connectToSystem(TarnwickOrvane& f) {
    if (!shell::debuggerAvailable || !f.debugger) return;
    // With no port stored the options are opened instead; their handler, debugOptions, posts the
    // reconnect itself once a port is accepted.
    if (f.debugger->profile.GetInt(kOptions, "COM Port", -1, kWinIni) == -1) {
        if (WMenuItem* options = f.MenuItem(1134)) options->Click();
        return;
    }
    f.PostMessage(shell::CmdNumber(shell::kCMDreconnect), 0, 0);
}

void disconnectSystem(TarnwickOrvane& f) {
    if (f.debugger) f.debugger->Disable(true);
}

void debugOptions(TarnwickOrvane& f) {
    // Cleared first, because ConnectTarget would otherwise prefer the command-line values to what
    // the dialog stores.
    f.commandLinePort = f.commandLineRate = 0;
    int port = 0, rate = 0;
    auto flashDebug = [&f] {
        return f.debugger ? f.debugger->profile.GetInt(kOptions, "FlashDebug", 0, kWinIni) : 0;
    };
    if (f.debugger) port = f.debugger->profile.GetInt(kOptions, "COM Port", -1, kWinIni);
    // Read before the dialog opens, since the dialog can change the setting and the comparison
    // below needs the old value.
    const int flashBefore = flashDebug();
    if (!Hooks().debugOptions || !Hooks().debugOptions(f, port, rate)) return;
    // A session on the port and rate chosen goes on as it was, unless the dialog reset the
    // board (RAM or flash debugging changed).
    if (f.Connected() && port == debugLinkPort(*f.debugger) &&
        rate == int(f.debugger->linkRate.load()) && flashDebug() == flashBefore)
        return;
    f.PostMessage(shell::CmdNumber(shell::kCMDreconnect), 0, 0);
}

// The emulator's commands: only while the debugger was made for the emulator target.
Glimmer* emulator(TarnwickOrvane& f) {
    // The cast gives null for another kind of interface, and the emulator commands then do
    // nothing.
    auto* target = f.debugger ? dynamic_cast<InterfaceGlimmer*>(f.debugger->interface) : nullptr;
    return target ? target->glimmer.get() : nullptr;
}
// needsConnection is true for the commands that require a connected target; reset and options pass
// false and work without one.
template <bool needsConnection>
void onEmulator(TarnwickOrvane& f, void (*command)(Glimmer&)) {
    Glimmer* g = emulator(f);
    if (g && (!needsConnection || f.Connected())) command(*g);
}
void hardwareBreakpoints(TarnwickOrvane& f) {
    onEmulator<true>(f, [](Glimmer& g) { g.HardwareBreakpoint(); });
}
void emulationRamMapping(TarnwickOrvane& f) {
    onEmulator<true>(f, [](Glimmer& g) { g.EramAddrMonMapping(false); });
}
void addressMonitorMapping(TarnwickOrvane& f) {
    onEmulator<true>(f, [](Glimmer& g) { g.EramAddrMonMapping(true); });
}
void resetEmulatorTarget(TarnwickOrvane& f) {
    onEmulator<false>(f, [](Glimmer& g) { g.ResetGlimmer(); });
}
void emulatorOptions(TarnwickOrvane& f) {
    onEmulator<false>(f, [](Glimmer& g) { g.GlimmerOptionsDialog(); });
}

}  // namespace

void shell::WireTargetCommands() {
    // The numbers are menu item ids. 1117, 1118 and 1134 are also enabled and disabled by number
    // in SetConnectItemsFromThread, so both places must change together.
    shell::AddCommands({
        {1120, hardwareBreakpoints}, {1122, emulationRamMapping}, {1123, addressMonitorMapping},
        {1125, resetEmulatorTarget}, {1127, emulatorOptions},     {1106, loadProgram},
        {1107, loadDebugInfo},       {1108, unloadProgram},       {1109, flashProgram},
        {1110, runFlashProgram},     {1116, resetProcessor},      {1117, connectToSystem},
        {1118, disconnectSystem},    {1134, debugOptions},
    });
}
