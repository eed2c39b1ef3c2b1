// The Rabbit interface: run control and the breakpoints that the host plants.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/target/comm_error.h"
#include "debugger/target/interface_rabbit.h"
#include "debugger/target/strings.h"
#include "platform/ui/application.h"

namespace {

// Whether a run at interrupt priority 3 may ask again; set by every run below priority 3.
std::atomic<bool> askAboutInterrupts{true};

bool condition(uint8_t f, int cc) {
    switch (cc) {
    case 0: return !(f & 0x40);  // NZ
    case 1: return f & 0x40;     // Z
    case 2: return !(f & 0x01);  // NC
    case 3: return f & 0x01;     // C
    case 4: return !(f & 0x04);  // NV (LZ)
    case 5: return f & 0x04;     // V (LO)
    case 6: return !(f & 0x80);  // P
    default: return f & 0x80;    // M
    }
}

}  // namespace

void InterfaceRabbit::ClearAllBreakpoints() {
    if (debugger) debugger->swBreakpoints.Clear();
}

bool InterfaceRabbit::ClearBreakpoint(uint32_t address) {
    if (!debugger) return true;
    if (debugger->softwareBreakpoints.load()) {
        debugger->swBreakpoints.Remove(address);
        return false;
    }
    uint8_t request[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                          static_cast<uint8_t>(address >> 16)};
    return debugger->SendPacket(0x32, request, 3) != 0;
}

bool InterfaceRabbit::SetBreakpoint(uint32_t address, int) { return SetExecBreakpoint(address); }

bool InterfaceRabbit::SetExecBreakpoint(uint32_t address) {
    if (kernelEnd == 0) kernelEnd = ReadWord(8);
    if (address < kernelEnd) {
        displayError(526);
        ClearBreakpoint(address);
        return true;
    }
    if (!debugger) return true;
    if (debugger->swBreakpoints.Contains(address)) return false;
    debugger->swBreakpoints.Add(address);
    return false;
}

uint16_t InterfaceRabbit::WordAt(uint16_t logical) { return ReadWord(LogicalToPhysical(logical)); }

void InterfaceRabbit::Push(uint16_t word) {
    uint16_t sp = static_cast<uint16_t>(GetSP() - 2);
    WriteWord(LogicalToPhysical(sp), word);
    SetSP(sp);
}

// Carries out the instruction under a breakpoint at the start of a run; false when the run must
// not start.
bool InterfaceRabbit::CarryOut(uint16_t pc, const uint8_t* code, int length,
                               const InstructionInfo& info) {
    uint8_t op = code[0];
    uint16_t nn = static_cast<uint16_t>(code[1] | code[2] << 8);
    auto e = static_cast<int8_t>(code[1]);
    uint8_t f = Flags();
    uint16_t newPc = pc;
    bool handled = true;
    switch (info.kind) {
    case Call:
        Push(static_cast<uint16_t>(pc + 3));
        newPc = nn;
        break;
    case Branch:
    case Jump:
        if (op == 0xC3)
            newPc = nn;
        else if (op == 0xC7) {
            // LJP x:nn: the long jump sets XPC and PC together.
            registerImage[29] = code[3];
            newPc = nn;
        } else if ((op & 0xC7) == 0xC2)
            newPc = condition(f, (op >> 3) & 7) ? nn : static_cast<uint16_t>(pc + 3);
        else if (op == 0x18)
            newPc = static_cast<uint16_t>(pc + 2 + e);
        else if (op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38)
            newPc = condition(f, (op >> 3) & 3) ? static_cast<uint16_t>(pc + 2 + e)
                                                : static_cast<uint16_t>(pc + 2);
        else if (op == 0x10) {
            uint8_t b = static_cast<uint8_t>(registerImage[17] - 1);
            registerImage[17] = b;
            newPc = b != 0 ? static_cast<uint16_t>(pc + 2 + e) : static_cast<uint16_t>(pc + 2);
        } else
            handled = false;
        break;
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
        Push(static_cast<uint16_t>(pc + 1));
        WriteRegisters();
        newPc = static_cast<uint16_t>(registerImage[25] * 0x100 + (info.kind - 7) * 0x10);
        break;
    case SystemCall:
        // The return address follows the two bytes of the instruction.
        Push(static_cast<uint16_t>(pc + 2));
        WriteRegisters();
        newPc = static_cast<uint16_t>(registerImage[25] * 0x100 + 0x60);
        break;
    case LongCall: {
        uint16_t sp = static_cast<uint16_t>(GetSP() - 1);
        WriteByte(LogicalToPhysical(sp), registerImage[29]);
        SetSP(sp);
        Push(static_cast<uint16_t>(pc + 4));
        registerImage[29] = code[3];
        newPc = nn;
        break;
    }
    case Return:
    case ReturnAlways: {
        bool take = op == 0xC9 || (op == 0xED && code[1] == 0x4D);
        if (op != 0xED && op != 0xC9 && (op & 0xC7) == 0xC0) take = condition(f, (op >> 3) & 7);
        if (op == 0xED && code[1] == 0x4D) {
            uint16_t sp = GetSP();
            registerImage[20] = ReadByte(LogicalToPhysical(sp));
            newPc = WordAt(static_cast<uint16_t>(sp + 1));
            SetSP(static_cast<uint16_t>(sp + 3));
        } else if (op == 0xC9 || (op & 0xC7) == 0xC0) {
            if (take) {
                uint16_t sp = GetSP();
                newPc = WordAt(sp);
                SetSP(static_cast<uint16_t>(sp + 2));
            } else {
                newPc = static_cast<uint16_t>(pc + 1);
            }
        } else {
            handled = false;
        }
        break;
    }
    case LongReturn: {
        // LRET: the word of PC, then the byte of XPC.
        uint16_t sp = GetSP();
        newPc = WordAt(sp);
        registerImage[29] = ReadByte(LogicalToPhysical(static_cast<uint16_t>(sp + 2)));
        SetSP(static_cast<uint16_t>(sp + 3));
        break;
    }
    default:
        if (op == 0xED &&
            (code[1] == 0x46 || code[1] == 0x56 || code[1] == 0x4E || code[1] == 0x5E)) {
            int level = code[1] == 0x46 ? 0 : code[1] == 0x56 ? 1 : code[1] == 0x4E ? 2 : 3;
            registerImage[20] = static_cast<uint8_t>(registerImage[20] * 4 + level);
            newPc = static_cast<uint16_t>(pc + 2);
        } else if (op == 0xED && code[1] == 0x67) {
            registerImage[29] = registerImage[19];
            newPc = static_cast<uint16_t>(pc + 2);
        } else {
            // Out of line: the kernel executes the instruction and goes on after it.
            uint16_t next = static_cast<uint16_t>(pc + length);
            std::vector<uint8_t> request = {static_cast<uint8_t>(next),
                                            static_cast<uint8_t>(next >> 8)};
            request.insert(request.end(), code, code + length);
            return SendCommand(0x2C, request.data(), static_cast<uint16_t>(request.size())) == 0;
        }
    }
    if (!handled) return true;
    return !SetPC(newPc);
}

// Readies a run from the program counter: the instruction under a breakpoint is carried out
// first, the run's temporary breakpoints and the host's breakpoints are planted. False when the
// run must not start.
bool InterfaceRabbit::Launch(uint16_t pc, uint32_t breakpoint1, uint32_t breakpoint2) {
    bool host = debugger->softwareBreakpoints.load();
    bool under = (host ? debugger->swBreakpoints.Contains(runStartAddress)
                       : Breakpoint::FindAtAddress(runStartAddress)) ||
                 debugger->tempBreakpoints.Contains(runStartAddress);
    if (under) {
        if (!host) {
            ClearBreakpoint(runStartAddress);
            startBreakpointLifted = true;
        } else {
            uint8_t code[8] = {};
            if (ReadBlock(runStartAddress, code,
                          static_cast<uint32_t>(targetAddressFormat.instructionWindow)))
                return false;
            InstructionInfo info;
            int length = Disassemble(code, nullptr, 0, runStartAddress, &info);
            if (!CarryOut(pc, code, length, info)) return false;
        }
    }

    if (breakpoint1 != 0xFFFFFFFF && SetExecBreakpoint(breakpoint1)) return false;
    if (breakpoint2 != 0xFFFFFFFF && SetExecBreakpoint(breakpoint2)) {
        if (breakpoint1 != 0xFFFFFFFF) ClearBreakpoint(breakpoint1);
        return false;
    }
    if (host) InsertBreakpoints();
    return true;
}

void InterfaceRabbit::Run(bool stepping, uint32_t breakpoint1, uint32_t breakpoint2) {
    if (!debugger || Running()) return;
    runBreakpoints[0] = breakpoint1;
    runBreakpoints[1] = breakpoint2;
    runStartAddress = GetPCPhysical();
    uint16_t pc = GetPC();
    startBreakpointLifted = false;

    if ((registerImage[20] & 3) == 3) {
        if (askAboutInterrupts.load() && displayError(594) == IDNO) return;
        askAboutInterrupts = false;
    } else {
        askAboutInterrupts = true;
    }

    if (backStepCount < 32) ++backStepCount;
    std::memcpy(backStepRing[backStepHead], registerImage, sizeof registerImage);
    backStepHead = (backStepHead + 1) & 31;
    std::memcpy(previousImage, registerImage, sizeof registerImage);

    if (!Launch(pc, breakpoint1, breakpoint2)) return;

    debugger->SetRunning(true);
    debugger->SendToMain("CMDupdateMenus", stepping ? 3 : 4, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (SendCode(0x33) != 0) {
        HandleStop(105, false);
        return;
    }
    debugger->StartMonitor(true);
}

int InterfaceRabbit::HandleStop(int code, bool notify) {
    if (!debugger) return 0;
    if (code == 0x68) {
        // A breakpoint whose pass count has not run out: lift the breakpoints, step past the
        // instruction under it and go on with the same run.
        Locked lock(*this);
        if (debugger->softwareBreakpoints.load()) RemoveBreakpoints();
        if (ReadRegisters()) return 105;
        runStartAddress = GetPCPhysical();
        if (!Launch(GetPC(), runBreakpoints[0], runBreakpoints[1])) return 105;
        return SendCode(0x33) == 0 ? 0 : 105;
    }
    ++debugger->runNesting;
    {
        Locked lock(*this);
        debugger->SetRunning(false);
        if (debugger->softwareBreakpoints.load()) RemoveBreakpoints();
        if (startBreakpointLifted) SetExecBreakpoint(runStartAddress);
        for (uint32_t b : runBreakpoints)
            if (b != 0xFFFFFFFF && !Breakpoint::FindAtAddress(b)) ClearBreakpoint(b);
    }
    --debugger->runNesting;
    if (notify && debugger->stoppedForOperation.load() == 0) {
        debugger->SendToMain("CMDupdateMenus", 6, 0);
        debugger->Update(0x0FFF);
    }
    return 0;
}

int InterfaceRabbit::BackStep() {
    if (Running()) {
        displayError(501, "back step");
        return 0;
    }
    std::memcpy(previousImage, registerImage, sizeof registerImage);
    if (backStepCount > 0) {
        backStepHead = (backStepHead - 1) & 31;
        --backStepCount;
        std::memcpy(registerImage, backStepRing[backStepHead], sizeof registerImage);
        WriteRegisters();
    }
    return 0;
}

bool InterfaceRabbit::InsertBreakpoints() {
    if (!debugger) return false;
    TSWBreakPointList& list = debugger->swBreakpoints;
    if (list.Count() == 0) return false;
    Locked lock(*this);
    for (size_t first = 0; first < list.Count(); first += 84) {
        size_t n = std::min<size_t>(84, list.Count() - first);
        std::vector<uint8_t> request = {static_cast<uint8_t>(n)};
        for (size_t i = 0; i < n; ++i) {
            uint32_t a = list[first + i].address;
            request.insert(request.end(), {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8),
                                           static_cast<uint8_t>(a >> 16)});
        }
        DebugReply reply;
        // A reply shorter than the batch would leave breakpoints with no replaced byte: such a batch
        // counts as not planted.
        if (debugger->TransferPacket(0x2B, request.data(), static_cast<int>(request.size()),
                                     &reply) != 0 ||
            reply.length < n)
            continue;
        for (size_t i = 0; i < n; ++i) {
            list[first + i].replaced = reply.data[i];
            list[first + i].planted = true;
        }
    }
    return false;
}

bool InterfaceRabbit::RemoveBreakpoints() {
    if (!debugger) return false;
    TSWBreakPointList& list = debugger->swBreakpoints;
    if (list.Count() == 0) return false;
    Locked lock(*this);
    std::vector<size_t> planted;
    for (size_t i = 0; i < list.Count(); ++i)
        if (list[i].planted) planted.push_back(i);
    for (size_t first = 0; first < planted.size(); first += 63) {
        size_t n = std::min<size_t>(63, planted.size() - first);
        std::vector<uint8_t> request = {static_cast<uint8_t>(n)};
        for (size_t i = 0; i < n; ++i) {
            const TSWBreakPoint& b = list[planted[first + i]];
            request.insert(request.end(),
                           {static_cast<uint8_t>(b.address), static_cast<uint8_t>(b.address >> 8),
                            static_cast<uint8_t>(b.address >> 16), b.replaced});
        }
        // Only a removal that reached the kernel clears the marks; the others are tried again.
        if (debugger->SendPacket(0x2E, request.data(), static_cast<int>(request.size())) != 0)
            continue;
        for (size_t i = 0; i < n; ++i) list[planted[first + i]].planted = false;
    }
    return false;
}

uint32_t InterfaceRabbit::BranchTarget(const InstructionInfo* info) {
    if (!info) return 0;
    switch (info->kind) {
    case Call:
    case Branch:
    case LongCall:
    case Jump: return info->value;
    case JumpHL: return LogicalToPhysical(GetRegister(3));
    case JumpIX: return LogicalToPhysical(GetRegister(8));
    case JumpIY: return LogicalToPhysical(GetRegister(9));
    case Return:
    case ReturnAlways: return ReadReturnAddress(0, false);
    case LongReturn: return ReadReturnAddress(0, true);
    case 9:
    case 10:
    case 11:
    case 12:
    case 14: return LogicalToPhysical(registerImage[25] * 0x100u + info->kind * 0x10u - 0x70u);
    default: return 0;
    }
}

bool InterfaceRabbit::StepInFlash(bool) { return debugger && debugger->flashDebug.load(); }
