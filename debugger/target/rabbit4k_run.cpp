// The Rabbit 4000 interface: run control, the breakpoints the host plants around each run, the
// step back and the destinations of control transfers. A run that starts on a planted address
// carries that one instruction out itself, on the host or by the kernel out of place.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/target/interface_rabbit4k.h"
#include "platform/ui/messagebox.h"

namespace {

// Whether a run at interrupt priority 3 may ask again; set by every run below priority 3.
std::atomic<bool> interruptQuestion{true};

constexpr uint8_t kS = 0x80, kZ = 0x40, kV = 0x04, kC = 0x01;
constexpr uint32_t kNone = 0xFFFFFFFF;

enum Cond { NZ, Z, NC, C, NV, V, P, M, GT, GTU, LT };

bool holds(uint8_t f, Cond c) {
    bool s = f & kS, z = f & kZ, v = f & kV, carry = f & kC;
    switch (c) {
    case NZ: return !z;
    case Z: return z;
    case NC: return !carry;
    case C: return carry;
    case NV: return !v;
    case V: return v;
    case P: return !s;
    case M: return s;
    case GT: return !z && s == v;
    case GTU: return !z && !carry;
    default: return s != v;  // LT
    }
}

// The condition of JR cc and of the long conditional forms (the byte after ED): GT, GTU, LT, V
// in bits 3-4 of 0xA0..0xBB, NZ, Z, NC, C of 0x20..0x38 and 0xC2..0xDB.
Cond relativeCondition(uint8_t op) {
    static const Cond low[4] = {NZ, Z, NC, C}, high[4] = {GT, GTU, LT, V};
    return (op & 0xE0) == 0xA0 ? high[(op >> 3) & 3] : low[(op >> 3) & 3];
}

// JP cc, RET cc: 0xC0 + 8 cc for the eight classic conditions, 0xA2.. for GT, GTU, LT, V.
Cond jumpCondition(uint8_t op) {
    static const Cond classic[8] = {NZ, Z, NC, C, NV, V, P, M};
    if ((op & 0xC0) == 0xC0) return classic[(op >> 3) & 7];
    return relativeCondition(op);
}

bool isPrefix(uint8_t b) { return b == 0x76 || b == 0xD3 || b == 0xDB; }

}  // namespace

void InterfaceRabbit4k::ClearAllBreakpoints() {
    if (debugger) debugger->swBreakpoints.Clear();
}

bool InterfaceRabbit4k::ClearBreakpoint(uint32_t address) {
    if (!debugger) return true;
    if (debugger->softwareBreakpoints.load()) {
        debugger->swBreakpoints.Remove(address);
        return false;
    }
    uint8_t request[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                          static_cast<uint8_t>(address >> 16)};
    Locked lock(*this);
    return debugger->SendPacket(0x32, request, 3) != 0;
}

bool InterfaceRabbit4k::SetBreakpoint(uint32_t address, int) { return SetExecBreakpoint(address); }

bool InterfaceRabbit4k::SetExecBreakpoint(uint32_t address) {
    if (!debugger) return true;
    ReadKernelEnd();
    // A kernel end that cannot be read leaves the kernel unprotected: no breakpoint then.
    if (kernelEnd == 0) return true;
    if (address < kernelEnd) {
        displayError(526);
        ClearBreakpoint(address);
        return true;
    }
    if (!debugger->swBreakpoints.Contains(address)) debugger->swBreakpoints.Add(address);
    return false;
}

uint16_t InterfaceRabbit4k::WordAt(uint16_t logical) {
    return ReadWord(LogicalToPhysical(logical));
}

void InterfaceRabbit4k::Push(uint16_t word) {
    uint16_t sp = static_cast<uint16_t>(GetSP() - 2);
    WriteWord(LogicalToPhysical(sp), word);
    SetSP(sp);
}

// Carries out the instruction under a breakpoint at the start of a run; false when the run must
// not start.
bool InterfaceRabbit4k::CarryOut(uint16_t pc, const uint8_t* all, int length,
                                 const InstructionInfo& info) {
    // Control transfers are carried out without their prefixes.
    int skip = 0;
    if (info.kind != Sequential)
        while (skip < length - 1 && skip < 2 && isPrefix(all[skip])) ++skip;
    const uint8_t* code = all + skip;
    auto word = [&](int at) { return static_cast<uint16_t>(code[at] | code[at + 1] << 8); };
    auto rel8 = [&](int at) { return static_cast<int8_t>(code[at]); };
    auto rel16 = [&](int at) { return static_cast<int16_t>(word(at)); };
    auto plus = [&](int n) { return static_cast<uint16_t>(pc + n); };
    uint8_t f = registerImage[kF];
    uint8_t op = code[0];
    uint16_t next = pc;
    switch (info.kind) {
    case Call:
        Push(plus(3));
        next = word(1);
        break;
    case Branch:
        if (op == 0x10) {  // DJNZ
            auto b = static_cast<uint8_t>(registerImage[kBC + 1] - 1);
            registerImage[kBC + 1] = b;
            next = b != 0 ? plus(2 + rel8(1)) : plus(2);
        } else if (op == 0xC7) {  // LJP xpc,mn: the far form
            PutWord(kXPC, code[3]);
            next = word(1);
        } else if ((op & 0xE7) == 0x20 || (op & 0xE7) == 0xA0) {  // JR cc
            next = holds(f, relativeCondition(op)) ? plus(2 + rel8(1)) : plus(2);
        } else {  // JP cc
            next = holds(f, jumpCondition(op)) ? word(1) : plus(3);
        }
        break;
    case Jump: next = op == 0x18 ? plus(2 + rel8(1)) : word(1); break;
    case Return:
    case ReturnAlways: {
        uint16_t sp = GetSP();
        if (op == 0xED) {  // RETI
            registerImage[kIP] = ReadByte(LogicalToPhysical(sp));
            next = WordAt(static_cast<uint16_t>(sp + 1));
            SetSP(static_cast<uint16_t>(sp + 3));
        } else if (op == 0xC9 || holds(f, jumpCondition(op))) {
            next = WordAt(sp);
            SetSP(static_cast<uint16_t>(sp + 2));
        } else {
            next = plus(1);
        }
        break;
    }
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
        Push(plus(1));
        WriteRegisters();
        next = static_cast<uint16_t>(registerImage[kIIR] * 0x100 + (info.kind - 7) * 0x10);
        break;
    case LongCall: {
        uint16_t sp = static_cast<uint16_t>(GetSP() - 1);
        WriteByte(LogicalToPhysical(sp), registerImage[kXPC]);
        SetSP(sp);
        Push(plus(4));
        PutWord(kXPC, code[3]);
        next = word(1);
        break;
    }
    case SystemCall: {
        // The frame SYSRET takes: SU at the stack pointer, the address after the call above it.
        Push(plus(2));
        uint16_t sp = static_cast<uint16_t>(GetSP() - 1);
        WriteByte(LogicalToPhysical(sp), registerImage[kSU]);
        SetSP(sp);
        registerImage[kSU] = static_cast<uint8_t>(registerImage[kSU] << 2);
        WriteRegisters();
        next = static_cast<uint16_t>(registerImage[kIIR] * 0x100 + 0x60);
        break;
    }
    case CallHL:
    case CallIX:
    case CallIY:
        Push(plus(2));
        next = Word(info.kind == CallHL ? kHL : info.kind == CallIX ? kIX : 0);
        break;
    case DecJumpNonZero: {
        auto bc = static_cast<uint16_t>(Word(kBC) - 1);
        PutWord(kBC, bc);
        next = bc != 0 ? plus(3 + rel8(2)) : plus(3);
        break;
    }
    case LongRelativeIf:
        next = holds(f, relativeCondition(code[1])) ? plus(4 + rel16(2)) : plus(4);
        break;
    case LongRelative: next = plus(3 + rel16(1)); break;
    case LongLongCall:
        Push(Word(kXPC));
        Push(plus(5));
        PutWord(kXPC, word(3));
        next = word(1);
        break;
    case LongLongCallJKHL:
        Push(Word(kXPC));
        Push(plus(2));
        PutWord(kXPC, Word(kJK));
        next = Word(kHL);
        break;
    case LongLongJump:
        PutWord(kXPC, word(3));
        next = word(1);
        break;
    case LongLongJumpIf:
        if (holds(f, relativeCondition(code[1]))) {
            PutWord(kXPC, word(4));
            next = word(2);
        } else {
            next = plus(6);
        }
        break;
    case SystemReturn: {
        uint16_t sp = GetSP();
        registerImage[kSU] = ReadByte(LogicalToPhysical(sp));
        next = WordAt(static_cast<uint16_t>(sp + 1));
        SetSP(static_cast<uint16_t>(sp + 3));
        break;
    }
    default:
        if (all[0] == 0xED &&
            (all[1] == 0x46 || all[1] == 0x56 || all[1] == 0x4E || all[1] == 0x5E)) {
            int level = all[1] == 0x46 ? 0 : all[1] == 0x56 ? 1 : all[1] == 0x4E ? 2 : 3;
            registerImage[kIP] = static_cast<uint8_t>(registerImage[kIP] << 2 | level);
            next = plus(2);
        } else if (all[0] == 0xED && all[1] == 0x67) {
            PutWord(kXPC, registerImage[kA]);
            next = plus(2);
        } else {
            // Out of place: the kernel executes the bytes and goes on after them.
            uint16_t after = plus(length);
            std::vector<uint8_t> request = {static_cast<uint8_t>(after),
                                            static_cast<uint8_t>(after >> 8)};
            request.insert(request.end(), all, all + length);
            return SendCommand(0x2C, request.data(), static_cast<uint16_t>(request.size())) == 0;
        }
    }
    return !SetPC(next);
}

void InterfaceRabbit4k::Run(bool stepping, uint32_t breakpoint1, uint32_t breakpoint2) {
    if (!debugger || Running()) return;
    runBreakpoints[0] = breakpoint1;
    runBreakpoints[1] = breakpoint2;
    runStartAddress = GetPCPhysical();
    uint16_t pc = GetPC();
    startBreakpointLifted = false;

    if ((registerImage[kIP] & 3) == 3) {
        if (interruptQuestion.load() && displayError(594) == IDNO) return;
        interruptQuestion = false;
    } else {
        interruptQuestion = true;
    }

    std::memcpy(backStepRing[backStepHead], registerImage, sizeof registerImage);
    backStepHead = (backStepHead + 1) & 31;
    if (backStepCount < 32) ++backStepCount;
    std::memcpy(previousImage, registerImage, sizeof registerImage);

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
            if (ReadBlock(runStartAddress, code, 8)) return;
            InstructionInfo info;
            int length = Disassemble(code, nullptr, 0, pc, &info);
            if (!CarryOut(pc, code, length, info)) return;
        }
    }

    if (breakpoint1 != kNone && SetExecBreakpoint(breakpoint1)) return;
    if (breakpoint2 != kNone && SetExecBreakpoint(breakpoint2)) {
        if (breakpoint1 != kNone) ClearBreakpoint(breakpoint1);
        return;
    }
    if (host) InsertBreakpoints();

    debugger->SetRunning(true);
    debugger->SendToMain("CMDupdateMenus", stepping ? 3 : 4, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (SendCode(0x33) != 0) {
        HandleStop(0x69, false);
        return;
    }
    debugger->StartMonitor(true);
}

int InterfaceRabbit4k::HandleStop(int code, bool notify) {
    if (code == 0x68) return SendCode(0x33) == 0 ? 0 : 0x69;
    if (!debugger) return 0;
    ++debugger->runNesting;
    {
        Locked lock(*this);
        debugger->SetRunning(false);
        if (debugger->softwareBreakpoints.load()) RemoveBreakpoints();
        if (startBreakpointLifted) SetExecBreakpoint(runStartAddress);
        for (uint32_t b : runBreakpoints)
            if (b != kNone && !Breakpoint::FindAtAddress(b)) ClearBreakpoint(b);
    }
    --debugger->runNesting;
    if (notify && debugger->paused.load() == 0) debugger->SendToMain("CMDupdateMenus", 6, 0);
    return 0;
}

int InterfaceRabbit4k::BackStep() {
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

bool InterfaceRabbit4k::InsertBreakpoints() {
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
        // A reply shorter than the packet would leave breakpoints without their replaced byte:
        // such a packet counts as not planted.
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

bool InterfaceRabbit4k::RemoveBreakpoints() {
    if (!debugger) return false;
    TSWBreakPointList& list = debugger->swBreakpoints;
    if (list.Count() == 0) return false;
    Locked lock(*this);
    // Only planted breakpoints go back: the saved byte of one that never was planted is not the
    // program's, and writing it would overwrite the program.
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
        if (debugger->SendPacket(0x2E, request.data(), static_cast<int>(request.size())) != 0)
            continue;
        for (size_t i = 0; i < n; ++i) list[planted[first + i]].planted = false;
    }
    return false;
}

uint32_t InterfaceRabbit4k::BranchTarget(const InstructionInfo* info) {
    if (!info) return 0;
    switch (info->kind) {
    case Call:
    case Branch:
    case LongCall:
    case Jump:
    case DecJumpNonZero:
    case LongRelativeIf:
    case LongRelative:
    case LongLongCall:
    case LongLongJump:
    case LongLongJumpIf: return info->value;
    case JumpHL:
    case CallHL: return LogicalToPhysical(Word(kHL));
    case JumpIX:
    case CallIX: return LogicalToPhysical(Word(kIX));
    case JumpIY:
    case CallIY: return LogicalToPhysical(Word(0));
    case Return:
    case ReturnAlways: return ReadReturnAddress(0, false);
    case 9:
    case 10:
    case 11:
    case 12:
    case 14: return LogicalToPhysical(registerImage[kIIR] * 0x100u + (info->kind - 7u) * 0x10u);
    case SystemCall: {
        // The step commands see the vector as a restart's.
        const_cast<InstructionInfo*>(info)->kind = 13;
        return LogicalToPhysical(registerImage[kIIR] * 0x100u + 0x60u);
    }
    case LongReturn:
    case SystemReturn: return ReadReturnAddress(0, true);
    case LongLongReturn: {
        uint32_t v = ReadLong(GetSPPhysical());
        uint32_t a = v & 0xFFFF;
        return a >= 0xE000 ? (((v & 0xFFF0000) >> 4) + a) & 0xFFFFFF : a;
    }
    case LongLongCallJKHL: return LogicalToPhysical(Long(kHL));
    default: return 0;
    }
}

bool InterfaceRabbit4k::StepInFlash(bool) { return debugger && debugger->flashDebug.load(); }
