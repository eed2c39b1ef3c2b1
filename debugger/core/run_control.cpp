// Run control: the run and step commands at source and instruction level, the run-to commands,
// the reset to the entry point, the target-monitor thread, stopping on request, holding the
// target stopped around an exchange, and the lost link.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "debugger/core/debug_views.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/target/interface_rabbit4k.h"
#include "debugger/target/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

}  // namespace

// ---- the frame of the commands --------------------------------------------------------------

bool Debugger::EnterRun() {
    if (++runNesting != 1 || running.load()) {
        --runNesting;
        return false;
    }
    return true;
}

void Debugger::ClearTemporaryBreakpoints() {
    clearFunctionEntryBreakpoints();
    clearLineBreakpoints();
    stepFrame = kNone;
}

// The place of the return address of a call of the function standing at `at`, which marks the
// call's frame: at the stack pointer before the frame is built and after it is taken down, above
// the frame at a line start in between. A deeper call lies lower.
uint32_t Debugger::FrameOf(const SourceFunction& function, uint32_t at) {
    uint32_t sp = interface->GetSP();
    return FrameNotSetUp(at) ? sp : sp + function.returnOffset;
}

// A line breakpoint of a step that a deeper call of the stepped function reaches (recursion) is
// passed by: the step ends in its own frame or a caller's, or at the entry of a call it steps
// into. On the monitor thread, the target stopped.
bool Debugger::BelowStepFrame(uint32_t at) {
    uint32_t floor = stepFrame.load();
    if (floor == kNone || !tempBreakpoints.Contains(at) || Breakpoint::FindAtAddress(at) ||
        at == interface->runBreakpoints[0] || at == interface->runBreakpoints[1])
        return false;
    const SourceFunction* function = Map().FunctionAt(at);
    if (!function || (functionEntryBreakpointsSet() && at == function->entry)) return false;
    {
        TargetInterface::Locked lock(*interface);
        if (interface->ReadRegisters()) return false;
    }
    return FrameOf(*function, at) < floor;
}

void Debugger::NotifyEditor() { SendToMain("CMDeditorFindReplace", 0, 0); }

// Instruction level when the disassembly view lies above every editor, or when no C function
// holds the program counter.
bool Debugger::InstructionLevel() {
    intptr_t top = SendToMain("CMDgetTopEditorZOrder", 0, 0);
    int assembly = AssemblyViewZOrder();
    if (top != 0 && assembly >= 0 && assembly < top) return true;
    return currentFunction == nullptr;
}

// A temporary stop at the address, unless a user breakpoint there stops the program anyway.
void Debugger::RunToAddress(uint32_t address, bool notify) {
    if (!interface) return;
    if (notify) NotifyEditor();
    if (Breakpoint::FindAtAddress(address))
        interface->Run(false, kNone, kNone);
    else
        interface->Run(true, address, kNone);
}

bool Debugger::ResolveAddress(const char* text, uint32_t& address, bool showErrors) {
    if (!text) return false;
    std::string name = text;
    while (!name.empty() && isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    size_t start = name.find_first_not_of(" \t");
    if (start != std::string::npos) name.erase(0, start);
    // A function or variable of the program by its C name (the compiler's leading underscore
    // added, or its '$' for a far function) before any reading as a number spelt with the
    // letters a to f.
    bool nameLike =
        !name.empty() && (isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    if (nameLike &&
        (Map().SymbolAddress(name, address) || Map().SymbolAddress("_" + name, address) ||
         Map().SymbolAddress("$" + name, address)))
        return true;
    unsigned value = 0;
    if (!parseAddress(name.c_str(), value, showErrors)) return false;
    address = value;
    return true;
}

// ---- the commands ---------------------------------------------------------------------------

void Debugger::Run() {
    if (!interface || !EnterRun()) return;
    NotifyEditor();
    ClearTemporaryBreakpoints();
    interface->Run(false, kNone, kNone);
    LeaveRun();
}

void Debugger::RunTo(unsigned address) {
    if (!interface || !EnterRun()) return;
    ClearTemporaryBreakpoints();
    NotifyEditor();
    interface->Run(true, address, kNone);
    LeaveRun();
}

void Debugger::RunTo() {
    if (!interface || !connected.load()) return;
    unsigned address = 0;
    if (!debugViews().AskAddress(mainWindow, address, "MRUrunTo", "Enter address to run to"))
        return;
    RunTo(address);
}

bool Debugger::RunTo(const char* expression) {
    if (!interface || !connected.load() || !debugInfoLoaded.load()) return false;
    uint32_t address = 0;
    if (!ResolveAddress(expression, address, true)) return false;
    // A refused command has not run to anything.
    if (!EnterRun()) return false;
    ClearTemporaryBreakpoints();
    NotifyEditor();
    interface->Run(true, address, kNone);
    LeaveRun();
    return true;
}

void Debugger::RunTo(const std::string& file, int line) {
    if (!interface) return;
    ClearTemporaryBreakpoints();
    int module = Map().ModuleOf(file);
    uint32_t address = 0;
    if (module < 0 || !Map().LineAddress(module, line, address)) {
        displayError(522);
        return;
    }
    RunToAddress(address, true);
}

void Debugger::RunToFuncEnd() {
    if (!interface) return;
    if (!currentFunction) {
        displayError(522);
        return;
    }
    ClearTemporaryBreakpoints();
    RunToAddress(returnInstruction(*currentFunction), true);
}

void Debugger::StepInto() {
    if (!interface) return;
    if (InstructionLevel()) {
        InstructionStep(true, false);
        return;
    }
    setFunctionEntryBreakpoints();
    setLineBreakpoints(currentFunction);
    SourceStepOver();
}

void Debugger::StepOver() {
    if (!interface) return;
    clearFunctionEntryBreakpoints();
    if (!InstructionLevel()) {
        setLineBreakpoints(currentFunction);
        SourceStepOver();
        return;
    }
    stepFrame = kNone;
    uint32_t next = 0;
    if (Map().NextLineAddress(interface->GetPCPhysical(), next)) {
        NotifyEditor();
        interface->Run(true, next, kNone);
        return;
    }
    InstructionStep(false, false);
}

void Debugger::SourceStepOver() {
    if (!interface || !EnterRun()) return;
    uint32_t pc = interface->GetPCPhysical();
    // On the function's last line no line of its own follows: the step ends in the caller.
    bool lastLine = currentFunction && pc >= currentFunction->last;
    if (currentFunction && !lastLine) {
        lastLine = true;
        for (uint32_t at : Map().LineAddresses(*currentFunction))
            if (at > pc && at <= currentFunction->last) lastLine = false;
    }
    if (lastLine) {
        LeaveRun();
        RunToCaller(true);
        return;
    }
    stepFrame = currentFunction ? FrameOf(*currentFunction, pc) : kNone;
    NotifyEditor();
    interface->Run(true, kNone, kNone);
    LeaveRun();
}

void Debugger::AsmStepInto(bool instructionOnly) { InstructionStep(true, !instructionOnly); }

void Debugger::AsmStepOver() { InstructionStep(false, false); }

void Debugger::InstructionStep(bool into, bool toNextLine) {
    if (!interface) return;
    uint32_t pc = interface->GetPCPhysical();
    if (interface->StepInFlash(into)) return;
    if (!EnterRun()) return;
    ClearTemporaryBreakpoints();
    uint8_t code[16] = {};
    int window = std::min(targetAddressFormat.instructionWindow, static_cast<int>(sizeof code));
    if (interface->ReadBlock(pc, code, static_cast<uint32_t>(window))) {
        LeaveRun();
        return;
    }
    InstructionInfo info;
    char text[132] = {};
    int length = interface->Disassemble(code, text, sizeof text, pc, &info);
    uint32_t first = pc + static_cast<uint32_t>(length > 0 ? length : 1);
    if (toNextLine) {
        uint32_t nextLine = 0;
        if (Map().NextLineAddress(pc, nextLine)) first = nextLine;
    }
    NotifyEditor();
    uint32_t destination = kNone;
    bool plant = info.kind != Sequential;
    if (!into) {
        // Stepping over goes on at the next instruction after calls and restarts; a jump or a
        // return, conditional ones too, is followed to where it leads.
        bool isCall = std::strncmp(text, "CALL", 4) == 0 || std::strncmp(text, "call", 4) == 0;
        switch (info.kind) {
        case JumpHL:
        case JumpIX:
        case JumpIY:
        case LongReturn:
        case Jump:
        case ReturnAlways:
        case Return: break;
        case Branch: plant = !isCall; break;
        default: plant = false;
        }
    }
    if (plant) {
        uint32_t target = interface->BranchTarget(&info);
        if (target != 0) destination = target;
    }
    interface->Run(true, first, destination);
    LeaveRun();
}

// Instruction level: the first of twelve stack words that looks like a return address.
uint32_t Debugger::ReturnAddress(bool& found) {
    found = false;
    auto usable = [&](uint32_t address, uint32_t past) {
        if (address == 0) return false;
        int module = -1, line = 0;
        bool exact = false;
        if (Map().AddressLine(address, module, line, exact)) return true;
        std::string name;
        uint32_t offset = 0;
        return Map().SymbolNear(address, name, offset) && offset == past;
    };
    for (int offset = 0; offset < 24; offset += 2) {
        uint32_t nearAddress = interface->ReadReturnAddress(offset, false);
        if (usable(nearAddress, 3)) {
            found = true;
            return nearAddress;
        }
        uint32_t farAddress = interface->ReadReturnAddress(offset, true);
        if (usable(farAddress, 4)) {
            found = true;
            return farAddress;
        }
    }
    return 0;
}

void Debugger::RunToCaller(bool stepOut) {
    if (!interface) return;
    if (InstructionLevel()) {
        ClearTemporaryBreakpoints();
        bool found = false;
        uint32_t address = ReturnAddress(found);
        if (!found) {
            displayError(529);
            return;
        }
        int module = -1, line = 0;
        bool exact = false;
        if (Map().AddressLine(address, module, line, exact) && !exact) {
            uint32_t next = 0;
            if (Map().NextLineAddress(address, next)) address = next;
        }
        RunToAddress(address, false);
        return;
    }
    clearLineBreakpoints();
    if (!stepOut) clearFunctionEntryBreakpoints();
    const SourceFunction* function = currentFunction;
    uint32_t pc = interface->GetPCPhysical();
    int offset = FrameNotSetUp(pc) ? 0 : function->returnOffset;
    uint32_t address = interface->ReadReturnAddress(offset, (function->flags & 0x0008) != 0);
    if (const SourceFunction* caller = Map().FunctionAt(address)) {
        setLineBreakpoints(caller);
        // Only a caller's frame ends it: the caller may be this function itself.
        stepFrame = FrameOf(*function, pc) + 1;
        interface->Run(false, kNone, kNone);
        return;
    }
    stepFrame = kNone;
    RunToAddress(address, true);
}

void Debugger::ResetProgram(bool runToMain) {
    if (!interface) return;
    Stop(true, false);
    runNesting = 0;
    ClearTemporaryBreakpoints();
    trackedModule = -1;
    currentFunction = nullptr;
    localsFunction = nullptr;
    interface->ResetTargetState();
    if (entryPoint == 0xFFFF) entryPoint = kNone;
    bool wanted = profile.GetInt("Options", "RunToMain", 1, "WIN.INI") != 0;
    if (!wanted || !runToMain || entryPoint == kNone) {
        Update(0x0FFF);
        return;
    }
    interface->SetPC(static_cast<uint16_t>(entryPoint));
    if (runToMainPending.load() && WMessageBox::Show(mainWindow, ravel::stringText(138), "Problem",
                                                     MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
        Update(0x0FFF);
        return;
    }
    uint32_t main = 0;
    if (!connected.load() || !debugInfoLoaded.load() || !ResolveAddress("main", main, true)) {
        Update(0x0FFF);
        return;
    }
    if (EnterRun()) {
        ClearTemporaryBreakpoints();
        NotifyEditor();
        interface->Run(true, main, kNone);
        LeaveRun();
    }
    runToMainPending = true;
}

// ---- the monitor thread ---------------------------------------------------------------------

void Debugger::StartMonitor(bool) {
    // The monitor of the last run may still be finishing its stop.
    WaitThread(monitorThread, 1000);
    stopRequest = false;
    stopThreads = false;
    monitorThread.Start([this] { return MonitorTarget(); });
}

int Debugger::MonitorTarget() {
    bool breakSent = false, stopAsked = false;
    int emptyReads = 0;
    while (true) {
        if (stopThreads.load() || !interface->IsOpen()) return 0;
        uint8_t byte = 0;
        bool none = true;
        if (stopRequest.load()) {
            stopAsked = true;
            if (!breakSent) {
                TargetInterface::Locked lock(*interface);
                interface->port.Purge();
                interface->PutByte(0x00);
                none = interface->GetByteWait(&byte, 250);
                breakSent = true;
                emptyReads = 0;
            }
        }
        if (none) {
            {
                TargetInterface::Locked lock(*interface);
                none = interface->GetByte(&byte);
            }
            if (none) {
                if (breakSent && ++emptyReads >= 10) return 105;
                continue;
            }
        }
        if (byte == 0x00) {
            running = false;
            WMessageBox::Show(mainWindow, ravel::stringText(127), "System error",
                              MB_ICONEXCLAMATION);
            interface->ResetTarget();
            PostToMain("CMDreconnect", 0, 0);
            Disable(false);
            return 106;
        }
        if (byte == 0xA5) {
            DebugReply report;
            int received;
            {
                TargetInterface::Locked lock(*interface);
                received = interface->ReceiveReply(&report);
                // Line noise spoils a report of a board that stopped as it should.
                if (received != 0 && !interface->RecoverStopReport(&report)) received = 0;
            }
            if (received != 0) {
                // A link lost meanwhile has told the user already.
                if (interface->LinkUp())
                    WMessageBox::Show(mainWindow, ravel::stringText(163), "Reply",
                                      MB_ICONINFORMATION);
                interface->HandleStop(0, true);
                return 105;
            }
            programOutput().Stopped();
            if (!stopAsked) runToMainPending = false;
            if (stopRequest.load()) return report.code;
            paused = 0;
            if (report.code != 0) {
                interface->HandleStop(report.code, true);
                return 0;
            }
            uint16_t pc = static_cast<uint16_t>(report.data[0] | report.data[1] << 8);
            uint32_t at = interface->LogicalToPhysical(pc);
            if (Breakpoint::CheckPassCount(at) && !BelowStepFrame(at)) {
                interface->HandleStop(0, true);
                return 0;
            }
            if (interface->HandleStop(0x68, false) != 0) return 105;
            continue;
        }
        programOutput().Deliver(*this, byte);
    }
}

bool Debugger::Stop(bool clearPause, bool notify) {
    if (!interface || !running.load() || !connected.load() || !kernelAlive.load() ||
        stopRequest.load())
        return false;
    // The monitor thread cannot wait for itself.
    if (monitorThread.GetThreadId() == platform::currentThreadId()) return false;
    if (clearPause) paused = 0;
    while (true) {
        stopRequest = true;
        // The monitor needs the target's lock for the break request and the report, and the
        // user-interface thread's answers to the messages it sends: neither is withheld here.
        int depth = interface->ReleaseAll();
        WaitThread(monitorThread, platform::kInfinite);
        interface->Relock(depth);
        int code = monitorThread.GetExitCode();
        if (code == 106) {
            paused = 0;
            stopRequest = false;
            return false;
        }
        if (code == 0) {
            stopRequest = false;
            interface->HandleStop(0, notify);
            return true;
        }
        if (interface->ShowBreakError()) {
            stopRequest = false;
            StartMonitor(true);
            continue;
        }
        paused = 0;
        stopRequest = false;
        // The target would not stop: nothing is running that could be stopped again.
        running = false;
        Unload(false);
        bool notReset = interface->ResetTarget();
        running = false;
        Disable(false);
        if (!notReset) PostToMain("CMDreconnect", 0, 0);
        return false;
    }
}

bool Debugger::PauseTarget() {
    if (running.load()) {
        paused = 1;
        if (!Stop(false, false)) {
            paused = 0;
            return false;
        }
    }
    return paused.load() != 0;
}

void Debugger::ResumeTarget() {
    if (paused.load() && interface) interface->Run(false, kNone, kNone);
}

Debugger::HoldStopped::HoldStopped(Debugger& d) : d_(d) {
    if (d_.running.load()) {
        d_.paused = 1;
        if (!d_.Stop(false, false)) d_.paused = 0;
    }
}

Debugger::HoldStopped::~HoldStopped() {
    if (d_.paused.load() && d_.interface) {
        d_.paused = 0;
        d_.interface->Run(false, kNone, kNone);
    }
}

std::string Debugger::PrintfText() const { return printfBuffer.Text(); }

// ---- exchanges with a target that may run ---------------------------------------------------

int Debugger::Wrapped(const std::function<int()>& exchange) {
    if (!interface) return 2;
    // The monitor thread talks to the target only once it has reported a stop.
    bool wasRunning = running.load() && monitorThread.GetThreadId() != platform::currentThreadId();
    if (wasRunning) {
        ++stoppedForOperation;
        if (!Stop(false, false)) {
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

void Debugger::TargetLost() {
    bool notReset = !interface || interface->ResetTarget();
    Disable(false);
    if (!notReset) PostToMain("CMDreconnect", 0, 0);
}

// ---- flash and board ------------------------------------------------------------------------

void Debugger::RunFlash() {
    if (!interface) return;
    interface->port.SetRate(2400, true);
    if (interface->ResetTarget()) return;
    // Out of bootstrap mode: the processor runs the program in flash.
    static const uint8_t kLeaveBootstrap[3] = {0x80, 0x24, 0x80};
    interface->Write(kLeaveBootstrap, sizeof kLeaveBootstrap);
    stopThreads = true;
    WaitThread(loaderThread, 10000);
    WaitThread(monitorThread, 1000);
    Breakpoint::DeleteAll();
    swBreakpoints.Clear();
    Disable(true);
}

// A Rabbit 4000/5000 image carries its board ID after a mark at offset 100h. An image that cannot
// be read is refused: it can neither be checked nor loaded.
bool Debugger::CheckProgramBoardID(const std::string& program) {
    if (kind != kRabbit4000) return false;
    std::string image = program;
    size_t slash = image.find_last_of('/');
    size_t dot = image.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) image.resize(dot);
    image += ".bin";
    auto problem = [&](const std::string& text) {
        WMessageBox::Show(mainWindow, text, "Problem", MB_OK | MB_ICONEXCLAMATION);
        return true;
    };
    FILE* file = std::fopen(image.c_str(), "rb");
    if (!file) return problem(ravel::formatString(157, image.c_str()));
    uint8_t bytes[6] = {};
    bool read = std::fseek(file, 0x100, SEEK_SET) == 0 && std::fread(bytes, 1, 6, file) == 6;
    std::fclose(file);
    uint32_t mark = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
    if (!read || mark != 0x6943F4BB) return problem(ravel::stringText(174));
    unsigned id = bytes[4] | bytes[5] << 8;
    if (id == boardID) return false;
    return problem(ravel::formatString(175, id, static_cast<unsigned>(boardID)));
}

void Debugger::SetProjectBoardID(unsigned id, const std::string& folder) {
    if (kind != kRabbit4000) return;
    boardID = id;
    boardConfigPath = folder.empty() ? "BoardConfig.inc" : folder + "/BoardConfig.inc";
    if (auto* r4k = dynamic_cast<InterfaceRabbit4k*>(interface))
        r4k->SetBoardID(id, boardConfigPath);
}

void Debugger::CreateBoardMenu(WMenu* menu) {
    if (auto* r4k = dynamic_cast<InterfaceRabbit4k*>(interface)) r4k->AddBoardMenu(menu);
}
