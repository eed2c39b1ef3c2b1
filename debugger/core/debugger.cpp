/*
 * Runs a debugging session from creation to teardown: it picks the target interface, connects and
 * disconnects, unloads programs, refreshes the views and answers questions about addresses and
 * source lines. CreateDebugger comes first, Connect opens the link, Disable ends it, and Delete
 * closes the views and frees the object. The loader and monitor threads share the connected,
 * running and kernelAlive flags, so teardown sets stopThreads and waits for both before it
 * releases what they use. While the target is stopped, Update rereads the registers, then finds
 * the source line, then refreshes the views.
 */
#include "debugger/core/debugger.h"
#include "debugger/core/debug_views.h"
#include "debugger/core/expression.h"
#include "debugger/target/interface_glimmer.h"
#include "debugger/target/interface_serial.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "debugger/target/interface_rabbit.h"
#include "debugger/target/interface_rabbit4k.h"
#include "debugger/target/strings.h"
#include "outside/board/sim_board.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"

// The current debugger, set by CreateDebugger before the object is complete and cleared by the
// destructor.
Debugger* Debugger::debugger = nullptr;
// Shared by the whole program; its settings are changed under its own lock.
TerminalBuffer printfBuffer;

namespace {

const char kOptions[] = "Options";
const char kProfile[] = "WIN.INI";

// "sim:" ports reach the simulated board in any program that carries this library.
const bool simulatedBoardInstalled = [] {
    board::SimBoard::install();
    return true;
}();

}  // namespace

// Waits for a thread of the debugger with a time limit. The user-interface thread keeps handling
// events meanwhile: the thread may be sending a message to a window and waiting for the answer.
bool Debugger::WaitThread(platform::WThread& thread, uint32_t milliseconds) {
    // True means that the thread has ended, false that time ran out or that the caller is the
    // thread itself.
    if (!thread.IsActive()) return true;
    // A thread waiting for its own end would never return.
    if (thread.GetThreadId() == platform::currentThreadId()) return false;
    // Other threads have no events to handle, and without an application there is no event loop,
    // so a plain wait will do.
    if (platform::currentThreadId() != uiThread_ || !WApplication::IsInitialized())
        return thread.Wait(milliseconds);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    WApplication::WaitWhileHandlingEvents([&] {
        return !thread.IsActive() ||
               (milliseconds != platform::kInfinite && std::chrono::steady_clock::now() > deadline);
    });
    // The loop ends either way, so a wait of zero tells whether the thread finished or the
    // deadline passed.
    return thread.Wait(0);
}

// The creating thread is taken to be the user-interface thread, which WaitThread and
// MinimizeWindows rely on later.
Debugger::Debugger() : uiThread_(platform::currentThreadId()) {
    (void)simulatedBoardInstalled;
    updateMenusMessage = platform::registerWindowMessage("CMDupdateMenus");
    notifyTargetMessage = platform::registerWindowMessage("CMDnotifyTarget");
}

// The threads are waited for first, since they may still be using the interface. Its breakpoints
// are cleared while it still exists, then it is deleted.
Debugger::~Debugger() {
    stopThreads = true;
    WaitThread(loaderThread, 10000);
    WaitThread(monitorThread, 1000);
    forgetTemporaryBreakpoints();
    if (interface) {
        interface->ClearAllBreakpoints();
        delete interface;
        interface = nullptr;
    }
    // A newer debugger may have taken the pointer already; that one must stay.
    if (debugger == this) debugger = nullptr;
    Unregister(this);
}

// Makes the object current and registered before its parts exist. The unnamed second argument has
// no effect, and the result is true for every kind.
bool Debugger::CreateDebugger(createDebugger kind, bool, bool rabbit4000) {
    auto* d = new Debugger();
    debugger = d;
    Register(d);
    d->debugInfo = std::make_unique<DebugInfo>(d);
    d->kind = kind;
    switch (kind) {
    case kRabbitSerial:
        if (rabbit4000) {
            // The caller asks for the serial kind; the stored kind is narrowed here, so it can
            // differ from the argument.
            d->kind = kRabbit4000;
            d->interface = new InterfaceRabbit4k(d);
        } else {
            d->interface = new InterfaceRabbit(d);
        }
        d->ioWatchList = std::make_unique<ViewIO_Rabbit_Data>();
        break;
    // This kind gets no interface, which is why many methods test for one before using it.
    case kNoTargetRabbit:
        d->profile.SetRegistryKey("Software\\Tarnwick Inc\\Tarnwick Debugger", false);
        d->ioWatchList = std::make_unique<ViewIO_Rabbit_Data>();
        break;
    case kGlimmer:
        d->interface = new InterfaceGlimmer(d);
        d->ioWatchList = std::make_unique<ViewIO_Z180_Data>();
        break;
    case kZ180Serial:
        d->interface = new InterfaceSerial(d);
        d->ioWatchList = std::make_unique<ViewIO_Z180_Data>();
        break;
    // Other kinds return here, without the printf and flash settings read below.
    default: d->ioWatchList = std::make_unique<ViewIO_Z180_Data>(); return true;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(printfBuffer.Lock());
        printfBuffer.wrapWidth = d->profile.GetInt(kOptions, "WrapOn", 80, kProfile);
        printfBuffer.lineLimit = d->profile.GetInt(kOptions, "LineLimit", 250, kProfile);
    }
    d->flashDebug = d->profile.GetInt(kOptions, "FlashDebug", 0, kProfile) != 0;
    return true;
}

Debugger* Debugger::GetDebugger() { return debugger; }

int Debugger::FrameMode() { return debugInfo ? debugInfo->frameMode : 0; }

// At a function's entry the frame is not built yet, and at its return instruction it is already
// taken down, so locals cannot be found through it at either place. An address outside any known
// function gives false.
bool Debugger::FrameNotSetUp(uint32_t address) {
    const SourceFunction* function = Map().FunctionAt(address);
    return function && (address == function->entry || address == returnInstruction(*function));
}

std::optional<BankedCalls> Debugger::BankedProgram() {
    if (!bankedProgram) return std::nullopt;
    return BankedCalls{bankCallAddress, bankStackAddress, bankReturnAddress};
}

bool Debugger::UserBreakpointAt(uint32_t address) { return Breakpoint::FindAtAddress(address); }

bool Debugger::TemporaryBreakpointAt(uint32_t address) { return tempBreakpoints.Contains(address); }

void Debugger::InstallBreakpoints() { Breakpoint::InstallAll(); }

// Returns copies of address and access, leaving out breakpoints without an address and those being
// deleted.
std::vector<PlacedBreakpoint> Debugger::ResolvedBreakpoints() {
    std::vector<PlacedBreakpoint> placed;
    for (const Breakpoint* b : Breakpoint::List())
        if (b->resolved && !b->deleting) placed.push_back({b->address, b->access});
    return placed;
}

void Debugger::AddBreakpoint(uint32_t address, int access, uint32_t addressMask) {
    // The breakpoint list owns it.
    new Breakpoint(address, access, addressMask);
}

bool Debugger::ParseAddress(const char* text, unsigned& address, bool showErrors) {
    return parseAddress(text, address, showErrors);
}

// A nonzero return from evaluateInput is a failure, and a value with text is no use as a number.
// In both cases the result is left untouched.
bool Debugger::EvaluateOperand(const std::string& expression, uint32_t& result) {
    value v;
    if (evaluateInput(expression.c_str(), v, false, false) || !v.text.empty()) return false;
    result = v.v;
    return true;
}

uint32_t Debugger::NextListValue(const char*& text, unsigned typeCode, bool& end) {
    return evaluateExpression(text, typeCode, end).v;
}

// While the interface is open its real port is given, otherwise the port last asked for in
// Connect.
int debugLinkPort(Debugger& debugger) {
    if (debugger.interface && debugger.interface->IsOpen())
        return debugger.interface->port.GetPortNumber();
    return debugger.linkPort.load();
}

// The port and rate are stored before the attempt, so debugLinkPort can name the port even when
// the link does not open.
TdetectResult Debugger::Connect(int port, serialRate rate) {
    if (!interface) return kNotConnected;
    flashDebug = profile.GetInt(kOptions, "FlashDebug", 0, kProfile) != 0;
    linkPort = port;
    linkRate = rate;
    // The terminal lets go of the port for the debug link.
    debugViews().EnableTerminalPort(port, false);
    // Both flags hold only while bootStrap runs and are dropped whatever its result.
    quiet = true;
    connecting = true;
    TdetectResult result = interface->bootStrap(port, rate);
    connecting = false;
    quiet = false;
    return result;
}

// Ends the session but keeps the object, so Connect can be called again. The threads stop first,
// then the model and the breakpoints are cleared, and the port is dealt with last.
void Debugger::Disable(bool closePort) {
    stopThreads = true;
    // The port closes only once the threads that use it have ended.
    WaitThread(loaderThread, closePort ? 10000 : 2000);
    WaitThread(monitorThread, closePort ? 10000 : 1000);
    paused = 0;
    GrayRunFunctions(false, false);
    if (interface) TimedStatus(ravel::formatString(119, interface->CpuName().c_str()), 0);
    if (statusBar) statusBar(3, std::string());
    debugViews().HideAll();
    if (debugInfo) debugInfo->Clear();
    debugInfoLoaded = false;
    if (connected.load() && kernelAlive.load()) {
        connected = false;
        running = false;
        kernelAlive = false;
        connectedEvent.Reset();
    }
    tempBreakpoints.Clear(*this);
    forgetTemporaryBreakpoints();
    currentFunction = nullptr;
    localsFunction = nullptr;
    // Asked to disconnect, the port is let go also after a lost link has already ended the
    // connection (the lost-connection question's Cancel).
    if (interface && debugViews().TerminalPort() == debugLinkPort(*this)) {
        // The terminal takes its port back.
        int port = debugLinkPort(*this);
        // The port number was fetched before this, as debugLinkPort asks the open interface for
        // it. The link must be closed before the terminal can open the same port, so this happens
        // even without closePort.
        interface->Close();
        debugViews().EnableTerminalPort(port, true);
    } else if (closePort && interface) {
        interface->Close();
    }
    if (interface) {
        interface->kernelReady = false;
        interface->SetLinkUp(false);
    }
    swBreakpoints.Clear();
    SendToMain("CMDupdateMenus", 0, 0);
}

// Leaves the interface in place for the destructor to delete; Disable is the one that closes its
// port.
void Debugger::Destroy() {
    stopThreads = true;
    WaitThread(loaderThread, 10000);
    WaitThread(monitorThread, 1000);
    Breakpoint::DeleteAll();
    forgetTemporaryBreakpoints();
    swBreakpoints.Clear();
    debugViews().CloseAll();
}

// The object must come from new, as in CreateDebugger, and no pointer to it may be used
// afterwards.
void Debugger::Delete() {
    Destroy();
    delete this;
}

void Debugger::Update(updateFlags flags) {
    // Done ahead of the connection test, so breakpoints are resolved even without a link.
    if (flags & 0x1000) Breakpoint::ResolveAll();
    if (!connected.load() || !kernelAlive.load() || paused.load()) return;
    // Taken before the flags are cut down below, which would lose bit 0x0001.
    const bool dropPCMark = running.load() && (flags & 0x0001);
    if (running.load()) {
        // While the program runs only bit 0x0002 gets through, unless 0x8000 is set: 0x0FFF
        // becomes 0x0002, so the source is not tracked and most views are left alone.
        if (!(flags & 0x8000)) flags &= 0x0002;
    } else if (interface) {
        interface->ReadRegisters();
    }
    // Needs the registers read just above, since it starts from the program counter.
    if (flags & 0x0040) TrackSource();
    lastViewUpdate = flags;
    // The views belong to the user-interface thread; a stop reported by the monitor thread
    // refreshes them there.
    auto views = [flags, dropPCMark] {
        // The debugger is looked up when this runs rather than captured, as it may have been
        // deleted by then.
        Debugger* d = Debugger::GetDebugger();
        if (!d) return;
        if (dropPCMark) d->ShowPCInAssembly(true);
        if (flags & 0x0040) d->ShowPCInAssembly(false);
        debugViews().UpdateAll(flags);
    };
    if (WApplication::IsInitialized())
        WApplication::Invoke(views, false);
    else
        views();
}

void Debugger::MinimizeWindows(bool minimize) {
    // The connect thread restores the views too: the frame is asked on its own thread.
    WWindow* main = mainWindow;
    auto apply = [this, main, minimize] {
        // With a maximized active child nothing is minimized or restored, and viewsMinimized keeps
        // its value.
        if (auto* frame = dynamic_cast<WMDIParent*>(main))
            if (WMDIChild* active = frame->GetActiveChild())
                if (active->GetWindowState() == WWindowState::Maximized) return;
        debugViews().MinimizeAll(minimize);
        viewsMinimized = minimize;
    };
    if (platform::currentThreadId() == uiThread_ || !WApplication::IsInitialized())
        apply();
    else
        WApplication::Invoke(apply, false);
}

void Debugger::TimedStatus(const std::string& text, int ms) {
    // The message carries a bare pointer into the text, which may be gone once this returns, so it
    // must be sent and not posted.
    SendToMain("CMDtimedStatus", reinterpret_cast<intptr_t>(text.c_str()), ms);
}

void Debugger::BackStep() {
    if (interface) interface->BackStep();
    // These flags include 0x0040, so the source follows the new program counter, but not 0x1000,
    // so breakpoints are not resolved again.
    Update(0x0FFF);
}

intptr_t Debugger::SendToMain(const char* message, intptr_t wParam, intptr_t lParam) {
    // Without a main window the answer is 0, which IsSourceActive reads as no editor.
    if (!mainWindow) return 0;
    return mainWindow->SendMessage(platform::registerWindowMessage(message), wParam, lParam);
}

void Debugger::PostToMain(const char* message, intptr_t wParam, intptr_t lParam) {
    if (mainWindow)
        mainWindow->PostMessage(platform::registerWindowMessage(message), wParam, lParam);
}

// ---- the loaded program ------------------------------------------------------------------

void Debugger::Unload(bool reresolveBreakpoints) {
    // Without a live connection this does nothing, and the model stays as it is.
    if (!connected.load() || !kernelAlive.load()) return;
    // The program is stopped before its temporary breakpoints are taken out of the target.
    if (running.load()) Stop(true, false);
    ClearTemporaryBreakpoints();
    forgetTemporaryBreakpoints();
    // These were found through the model, so they are dropped before it is cleared.
    currentFunction = nullptr;
    localsFunction = nullptr;
    if (debugInfo) debugInfo->Clear();
    debugInfoLoaded = false;
    SendToMain("CMDupdateMenus", 6, 0);
    SendToMain("CMDupdateMenus", 8, 0);
    if (reresolveBreakpoints) {
        Breakpoint::ResolveAll();
        Update(0x0FFF);
    }
    for (ViewSlot view :
         {ViewSlot::Program, ViewSlot::Breakpoints, ViewSlot::Watches, ViewSlot::Locals})
        debugViews().PostToView(view, 0);
}

void Debugger::StopDebugging() {
    // If the program cannot be stopped it stays loaded. The false passed to Unload leaves
    // breakpoints unresolved and skips the refresh.
    if (running.load() && connected.load() && kernelAlive.load() && !Stop(true, false)) return;
    Unload(false);
}

void Debugger::CheckModify() {
    // The flag lets one request through until it is reset, so a series of edits does not queue a
    // message for each.
    if (connected.load() && debugInfoLoaded.load() && !unloadRequested.load()) {
        unloadRequested = true;
        PostToMain("CMDeditUnloadDebug", 0, 0);
    }
}

void Debugger::TrackSource() {
    if (!interface || !connected.load() || !debugInfoLoaded.load()) {
        SendToMain("CMDeditorFindReplace", 0, 0);
        return;
    }
    uint32_t pc = interface->GetPCPhysical();
    std::string name;
    uint32_t offset = 0;
    // Only the exact address of this symbol counts as the program's end; the user is told and the
    // tracked function and line stay as they were.
    if (Map().SymbolNear(pc, name, offset) && offset == 0 && name == "mainExit") {
        displayError(607);
        return;
    }
    currentFunction = Map().FunctionAt(pc);
    currentScope = debugInfo ? debugInfo->ScopeAt(pc) : nullptr;
    int module = -1, line = 0;
    bool exact = false;
    bool found = Map().AddressLine(pc, module, line, exact);
    if (found) trackedModule = module;
    // An exact hit sends the editor the path and line. An address inside a line sends the
    // open-window command and gives the editor nothing to show; an address without a line does
    // only the latter.
    if (found && exact) {
        std::string path = Map().ModulePath(module);
        SendToMain("CMDeditorFindReplace", reinterpret_cast<intptr_t>(path.c_str()), line);
    } else if (found) {
        SendToMain("CMDOpenDebugWindow", 10, 0);
        SendToMain("CMDeditorFindReplace", 0, 0);
    } else {
        SendToMain("CMDeditorFindReplace", 0, 0);
    }
}

void Debugger::TrackAddress(unsigned address, bool toEditor) {
    int module = -1, line = 0;
    bool exact = false;
    bool found = Map().AddressLine(address, module, line, exact);
    if (found) trackedModule = module;
    if (found && exact) {
        std::string path = Map().ModulePath(module);
        // The path is sent when the caller insists or the source is in front; otherwise the editor
        // gets the line without a file.
        if (toEditor || IsSourceActive())
            SendToMain("CMDeditorFindReplace", reinterpret_cast<intptr_t>(path.c_str()), line);
        else
            SendToMain("CMDeditorFindReplace", 0, line);
        return;
    }
    // With no exact line, the address is shown in the disassembly instead.
    SendToMain("CMDeditorFindReplace", 0, 0);
    SendToMain("CMDOpenDebugWindow", 10, 0);
    TrackAddressInAssembly(address);
}

// Compares z-order numbers: editor 2 and assembly 5 give true, editor 2 and assembly 1 give false.
// If either is not open, the source counts as active.
bool Debugger::IsSourceActive() {
    intptr_t top = SendToMain("CMDgetTopEditorZOrder", 0, 0);
    int assembly = AssemblyViewZOrder();
    if (top == 0 || assembly < 0) return true;
    return assembly >= top;
}

// ---- queries ------------------------------------------------------------------------------

const char* Debugger::GetSymbol(unsigned address) {
    if (!debugInfo) return nullptr;
    unsigned offset = 0;
    const char* name = debugInfo->globals.SymbolText(address, offset);
    if (!name || !*name) return nullptr;
    // The text is kept in a member, so the returned pointer holds only until the next call. An
    // address 5 past "main" gives "main+0x5".
    symbolText_ = name;
    if (offset) {
        char tail[24];
        std::snprintf(tail, sizeof tail, "+0x%X", offset);
        symbolText_ += tail;
    }
    return symbolText_.c_str();
}

const char* Debugger::GetPCsourceName(int& line, unsigned& address) {
    if (!connected.load() || !kernelAlive.load() || !interface) return "";
    address = interface->GetPCPhysical();
    int module = -1, found = 0;
    line = 0;
    sourceText_.clear();
    if (debugInfo) found = debugInfo->lines.LineOfAddress(address, module, line);
    if (found == 0) {
        line = 0;
        return "";
    }
    debugInfo->modules.GetSourcePath(static_cast<uint32_t>(module), sourceText_);
    if (found != 2) line = 0;
    return sourceText_.c_str();
}

int Debugger::GetSourceIndex(const char* file) {
    if (!debugInfo || debugInfo->modules.Count() == 0 || !file) return -1;
    int number = debugInfo->modules.FindByPath(file);
    if (number >= 0) return number;
    // The editor may name the file by its path while the model knows it by name.
    std::string name = file;
    size_t slash = name.find_last_of("\\/");
    // The folder goes before the extension, so that a dot in a folder name is not taken for one:
    // "lib.v2/main.c" becomes "main".
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return debugInfo->modules.FindByName(name.c_str());
}

std::string* Debugger::GetSourceName(int index) {
    if (!debugInfo || index < 0 || index >= debugInfo->modules.Count()) return nullptr;
    // Points into the module itself, so it must not be kept after the model is cleared.
    return &debugInfo->modules[index]->sourcePath;
}

bool Debugger::SourceLineHasDebugInfo(const char* file, int line, unsigned* address) {
    if (!connected.load() || !debugInfoLoaded.load() || !debugInfo) return false;
    int module = GetSourceIndex(file);
    if (module < 0) return false;
    uint32_t found = 0;
    int result = debugInfo->lines.AddressOfLine(module, line, found);
    // An inexact match still hands back its address although the method returns false; with no
    // match at all, address is left untouched.
    if (result != 0 && address) *address = found;
    return result == 2;
}
