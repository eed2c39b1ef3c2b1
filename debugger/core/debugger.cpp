#include "debugger/core/debugger.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <thread>

#include "debugger/target/interface_rabbit.h"
#include "debugger/target/strings.h"
#include "outside/board/sim_board.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"

Debugger* Debugger::debugger = nullptr;

namespace {

const char kOptions[] = "Options";
const char kProfile[] = "WIN.INI";

// "sim:" ports reach the simulated board in any program that carries this library.
const bool simulatedBoardInstalled = [] {
    board::SimBoard::install();
    return true;
}();

std::mutex userBreakpointsMutex;
std::vector<uint32_t>& userBreakpoints() {
    static std::vector<uint32_t> list;
    return list;
}

}  // namespace

// Waits for a thread of the debugger with a time limit. The user-interface thread keeps handling
// events meanwhile: the thread may be sending a message to a window and waiting for the answer.
bool Debugger::WaitThread(platform::WThread& thread, uint32_t milliseconds) {
    if (!thread.IsActive()) return true;
    if (thread.GetThreadId() == platform::currentThreadId()) return false;
    if (platform::currentThreadId() != uiThread_ || !WApplication::IsInitialized())
        return thread.Wait(milliseconds);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    WApplication::WaitWhileHandlingEvents(
        [&] { return !thread.IsActive() || std::chrono::steady_clock::now() > deadline; });
    return thread.Wait(0);
}

bool Breakpoint::FindAtAddress(uint32_t address) {
    std::lock_guard<std::mutex> lock(userBreakpointsMutex);
    auto& list = userBreakpoints();
    return std::find(list.begin(), list.end(), address) != list.end();
}

void Breakpoint::SetUserBreakpoints(std::vector<uint32_t> addresses) {
    std::lock_guard<std::mutex> lock(userBreakpointsMutex);
    userBreakpoints() = std::move(addresses);
}

int displayError(int id, ...) {
    const char* format = ravel::stringText(id);
    va_list args;
    va_start(args, id);
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    unsigned style;
    if (id < 590)
        style = MB_ICONHAND | MB_OK;
    else if (id < 600)
        style = MB_ICONEXCLAMATION | MB_YESNO;
    else if (id < 605)
        style = MB_ICONEXCLAMATION | MB_YESNOCANCEL;
    else if (id < 620)
        style = MB_ICONEXCLAMATION | MB_OK;
    else
        style = MB_ICONQUESTION | MB_YESNO;
    Debugger* d = Debugger::GetDebugger();
    return WMessageBox::Show(d ? d->mainWindow : nullptr, text, "Debugger", style);
}

Debugger::Debugger() : uiThread_(platform::currentThreadId()) {
    (void)simulatedBoardInstalled;
    updateMenusMessage = platform::registerWindowMessage("CMDupdateMenus");
    notifyTargetMessage = platform::registerWindowMessage("CMDnotifyTarget");
}

Debugger::~Debugger() {
    stopThreads = true;
    WaitThread(monitorThread, 1000);
    if (interface) {
        interface->ClearAllBreakpoints();
        delete interface;
        interface = nullptr;
    }
    if (debugger == this) debugger = nullptr;
}

bool Debugger::CreateDebugger(createDebugger kind, bool, bool rabbit4000) {
    auto* d = new Debugger();
    debugger = d;
    d->debugInfo = std::make_unique<DebugInfo>(d);
    d->kind = kind;
    switch (kind) {
    case kRabbitSerial:
        // The Rabbit 4000 interface comes with its own stage; a Rabbit 2000/3000 serves until then.
        if (rabbit4000) d->kind = kRabbit4000;
        d->interface = new InterfaceRabbit(d);
        break;
    case kNoTargetRabbit:
        d->profile.SetRegistryKey("Software\\Tarnwick Inc\\Tarnwick Debugger", false);
        break;
    default: return true;
    }
    d->flashDebug = d->profile.GetInt(kOptions, "FlashDebug", 0, kProfile) != 0;
    return true;
}

Debugger* Debugger::GetDebugger() { return debugger; }

TdetectResult Debugger::Connect(int port, serialRate rate) {
    if (!interface) return kNotConnected;
    flashDebug = profile.GetInt(kOptions, "FlashDebug", 0, kProfile) != 0;
    quiet = true;
    connecting = true;
    TdetectResult result = interface->bootStrap(port, rate);
    connecting = false;
    quiet = false;
    return result;
}

void Debugger::Disable(bool closePort) {
    stopThreads = true;
    WaitThread(monitorThread, 1000);
    paused = 0;
    if (interface) TimedStatus(ravel::formatString(119, interface->CpuName().c_str()), 0);
    if (debugInfo) debugInfo->Clear();
    debugInfoLoaded = false;
    if (connected.load() && kernelAlive.load()) {
        connected = false;
        running = false;
        kernelAlive = false;
        connectedEvent.Reset();
    }
    // Asked to disconnect, the port is let go also after a lost link has already ended the
    // connection (the lost-connection question's Cancel).
    if (closePort && interface) interface->Close();
    if (interface) {
        interface->kernelReady = false;
        interface->SetLinkUp(false);
    }
    swBreakpoints.Clear();
    SendToMain("CMDupdateMenus", 0, 0);
}

void Debugger::Destroy() {
    stopThreads = true;
    WaitThread(monitorThread, 1000);
    swBreakpoints.Clear();
}

void Debugger::Delete() {
    Destroy();
    delete this;
}

void Debugger::Update(updateFlags flags) {
    if (flags & 0x1000) Breakpoint::ResolveAll();
    if (!connected.load() || !kernelAlive.load() || paused.load()) return;
    if (running.load()) {
        if (!(flags & 0x8000)) flags &= 0x0002;
    } else if (interface) {
        interface->ReadRegisters();
    }
    lastViewUpdate = flags;
}

void Debugger::MinimizeWindows(bool minimize) { viewsMinimized = minimize; }

void Debugger::TimedStatus(const std::string& text, int ms) {
    SendToMain("CMDtimedStatus", reinterpret_cast<intptr_t>(text.c_str()), ms);
}

void Debugger::BackStep() {
    if (interface) interface->BackStep();
    Update(0x0FFF);
}

void Debugger::TargetLost() {
    bool notReset = !interface || interface->ResetTarget();
    Disable(false);
    if (!notReset) PostToMain("CMDreconnect", 0, 0);
}

intptr_t Debugger::SendToMain(const char* message, intptr_t wParam, intptr_t lParam) {
    if (!mainWindow) return 0;
    return mainWindow->SendMessage(platform::registerWindowMessage(message), wParam, lParam);
}

void Debugger::PostToMain(const char* message, intptr_t wParam, intptr_t lParam) {
    if (mainWindow)
        mainWindow->PostMessage(platform::registerWindowMessage(message), wParam, lParam);
}

// ---- exchanges with a target that may run ------------------------------------------------

int Debugger::Wrapped(const std::function<int()>& exchange) {
    if (!interface) return 2;
    bool wasRunning = running.load();
    if (wasRunning) {
        ++stoppedForOperation;
        if (!Stop(true, true)) {
            --stoppedForOperation;
            return 2;
        }
        paused = 1;
    }
    int result = exchange();
    if (wasRunning) {
        paused = 0;
        if (result == 0)
            interface->Run(false, interface->runBreakpoints[0], interface->runBreakpoints[1]);
        --stoppedForOperation;
    }
    return result;
}

int Debugger::SendPacket(uint8_t code, const uint8_t* data, int length) {
    return Wrapped(
        [&] { return interface->SendCommand(code, data, static_cast<uint16_t>(length)); });
}

int Debugger::TransferPacket(uint8_t code, const uint8_t* data, int length, DebugReply* reply) {
    return Wrapped(
        [&] { return interface->Transact(code, data, static_cast<uint16_t>(length), reply, 50); });
}

int Debugger::ReadBlock(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                        size_t count) {
    return Wrapped([&] {
        return interface->DebugProtocol::ReadBlock(request, requestLength, destination, count);
    });
}

int Debugger::WriteBlock(uint8_t* request, const uint8_t* data, size_t count) {
    return Wrapped([&] { return interface->DebugProtocol::WriteBlock(request, data, count); });
}

// ---- monitor --------------------------------------------------------------------------------

void Debugger::StartMonitor(bool) {
    // The monitor of the last run may still be finishing its stop.
    WaitThread(monitorThread, 1000);
    stopThreads = false;
    monitorThread.Start([this] {
        MonitorBody();
        return 0;
    });
}

void Debugger::MonitorBody() {
    while (!stopThreads.load() && running.load()) {
        uint8_t byte = 0;
        bool none;
        {
            TargetInterface::Locked lock(*interface);
            none = interface->GetByte(&byte);
        }
        if (none) continue;
        if (byte == 0xA5) {
            DebugReply report;
            int received;
            {
                TargetInterface::Locked lock(*interface);
                received = interface->ReceiveReply(&report);
            }
            if (received != 0) {
                WMessageBox::Show(mainWindow, ravel::stringText(163), "Reply", MB_ICONINFORMATION);
                report.code = 0;
            }
            interface->HandleStop(report.code, true);
            return;
        }
        if (byte == 0x00) {
            running = false;
            WMessageBox::Show(mainWindow, ravel::stringText(127), "System error", MB_ICONHAND);
            TargetLost();
            return;
        }
        std::lock_guard<std::mutex> lock(printfMutex_);
        printf_.push_back(static_cast<char>(byte));
    }
}

bool Debugger::Stop(bool wait, bool) {
    if (!interface || !running.load()) return true;
    while (true) {
        {
            TargetInterface::Locked lock(*interface);
            interface->port.Purge();
            interface->PutByte(0x00);
        }
        // The monitor sees the 0xA5 and handles the stop: 250 ms and ten more reads of 50 ms. It
        // needs the lock for that, which a caller inside a target operation holds.
        int depth = interface->ReleaseAll();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        while (running.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        interface->Relock(depth);
        if (!running.load()) {
            WaitThread(monitorThread, 1000);
            return true;
        }
        if (!wait || !interface->ShowBreakError()) {
            TargetLost();
            return false;
        }
    }
}

std::string Debugger::PrintfText() const {
    std::lock_guard<std::mutex> lock(printfMutex_);
    return printf_;
}

// ---- queries ------------------------------------------------------------------------------

const char* Debugger::GetSymbol(unsigned address) {
    if (!debugInfo) return nullptr;
    unsigned offset = 0;
    const char* name = debugInfo->globals.SymbolText(address, offset);
    if (!name || !*name) return nullptr;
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
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return debugInfo->modules.FindByName(name.c_str());
}

std::string* Debugger::GetSourceName(int index) {
    if (!debugInfo || index < 0 || index >= debugInfo->modules.Count()) return nullptr;
    return &debugInfo->modules[index]->sourcePath;
}

bool Debugger::SourceLineHasDebugInfo(const char* file, int line, unsigned* address) {
    if (!connected.load() || !debugInfoLoaded.load() || !debugInfo) return false;
    int module = GetSourceIndex(file);
    if (module < 0) return false;
    uint32_t found = 0;
    int result = debugInfo->lines.AddressOfLine(module, line, found);
    if (result != 0 && address) *address = found;
    return result == 2;
}
