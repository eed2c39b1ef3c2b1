// The Z180 serial-kernel interface: memory, I/O and registers through the kernel's packets, the
// Z180 MMU, breakpoints kept by the host and planted by the kernel for each run, and the run
// control that carries out the instruction under a breakpoint at the start of a run.
#include "debugger/target/interface_serial.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "debugger/target/comm_error.h"
#include "debugger/target/glimmer_target.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

namespace {

// Each row gives a name, a size in bytes and an offset into registerImage. Pairs are stored low
// byte first, so BC at 16 is C at 16 and B at 17. Row order matters: the constructor's spIndex 10
// and pcIndex 11 point at the SP and PC rows, so a row inserted above them shifts both. The null
// name ends the table.
const RegisterEntry kRegisters[] = {
    {"A", 1, 19},    {"BC ", 2, 16}, {"DE", 2, 14},  {"HL", 2, 12},   {"A'", 1, 11}, {"BC'", 2, 8},
    {"DE'", 2, 6},   {"HL'", 2, 4},  {"IX", 2, 2},   {"IY", 2, 0},    {"SP", 2, 22}, {"PC", 2, 24},
    {"CBAR", 1, 30}, {"CBR", 1, 31}, {"BBR", 1, 32}, {"B", 1, 17},    {"C", 1, 16},  {"D", 1, 15},
    {"E", 1, 14},    {"H", 1, 13},   {"L", 1, 12},   {"B'", 1, 9},    {"C'", 1, 8},  {"D'", 1, 7},
    {"E'", 1, 6},    {"H'", 1, 5},   {"L'", 1, 4},   {nullptr, 0, 0},
};

// The second column is an image offset and the third a bit number: the main flags sit in byte 18,
// the alternate ones in byte 10. There is no end marker, so flagCount in the constructor has to
// match the 13 rows.
const FlagEntry kFlags[] = {
    {"I ", 20, 7, 1}, {"S ", 18, 7, 1}, {"Z ", 18, 6, 1}, {"H ", 18, 4, 1}, {"V ", 18, 2, 1},
    {"N ", 18, 1, 1}, {"C ", 18, 0, 1}, {"S'", 10, 7, 1}, {"Z'", 10, 6, 1}, {"H'", 10, 4, 1},
    {"V'", 10, 2, 1}, {"N'", 10, 1, 1}, {"C'", 10, 0, 1},
};

// Whether a run with interrupts off may ask again; set by every run with interrupts on.
std::atomic<bool> askAboutInterrupts{true};

// The image offsets of the MMU registers by their I/O ports (CBR, BBR, CBAR).
int mmuOffset(uint16_t port) {
    // The -1 matters to both internal I/O methods: it sends the access to the kernel, while an
    // offset keeps it in the register image.
    switch (port) {
    case 0x38: return 31;
    case 0x39: return 32;
    case 0x3A: return 30;
    default: return -1;
    }
}

}  // namespace

// Wires the base class to this target's tables and images. The sizes and indexes here must agree
// with kRegisters and kFlags, since nothing checks them. The owner may be null, in which case the
// profile is left alone.
InterfaceSerial::InterfaceSerial(TargetHost* owner) : InterfaceGlimmer(owner, NotAnEmulator{}) {
    registerImageSize = 34;
    registerTable = kRegisters;
    flagTable = kFlags;
    flagCount = 13;
    pcIndex = 11;
    spIndex = 10;
    registerCount = 16;
    processorType = 1;
    currentRegisters = registerImage;
    previousRegisters = previousImage;
    currentImage_ = registerImage;
    if (owner) owner->profile.SetRegistryKey("Software\\Tarnwick Inc\\Tarnwick Debugger", false);
}

InterfaceSerial::~InterfaceSerial() = default;

// Starts a session with an empty back-step history and two equal images, so nothing from an
// earlier connection counts as a change. Setting softwareBreakpoints makes ClearBreakpoint edit
// the host's list instead of sending a command.
bool InterfaceSerial::AfterConnect() {
    backStepHead = 0;
    backStepCount = 0;
    ReadRegisters();
    std::memcpy(previousImage, registerImage, sizeof registerImage);
    if (debugger) debugger->softwareBreakpoints = true;
    return true;
}

void InterfaceSerial::ClearAllBreakpoints() {
    if (debugger) debugger->swBreakpoints.Clear();
}

// Clears the four image bytes from 30 on, which include CBAR, CBR and BBR, and leaves the other
// registers as they were. The previous image is copied after the clearing, so the reset itself
// does not show up as a difference.
bool InterfaceSerial::ResetTargetState() {
    std::memset(registerImage + 30, 0, 4);
    std::memcpy(previousImage, registerImage, sizeof registerImage);
    return WriteRegisters();
}

// Refuses (with message 526) a write into the kernel; true when refused. A refused write is a
// failure to the caller: answering success would let it believe the kernel's memory changed.
bool InterfaceSerial::KernelGuard(uint32_t address, uint32_t count) {
    // Only the start address decides whether the block needs a closer look: at or above kKernelEnd
    // it passes, below it kernelBlockAllowed has the last word. The single-value writes are
    // stricter and refuse every address below the limit.
    if (address >= kKernelEnd) return false;
    bool allowed = kernelcmd::kernelBlockAllowed(address, count);
    if (!allowed) displayError(526);
    return !allowed;
}

// As in the other memory writes here, true means failure, so a refusal after message 526 reaches
// the caller as a write that did not happen.
bool InterfaceSerial::WriteByte(uint32_t address, uint8_t value) {
    if (address < kKernelEnd) {
        displayError(526);
        return true;
    }
    return InterfaceGlimmer::WriteByte(address, value);
}

bool InterfaceSerial::WriteWord(uint32_t address, uint16_t value) {
    if (address < kKernelEnd) {
        displayError(526);
        return true;
    }
    return InterfaceGlimmer::WriteWord(address, value);
}

// Both translations work from the register image, not from the board, so they follow the stopped
// program's mapping as last read or edited. A change to CBAR, CBR or BBR in the image takes effect
// on the next call.
uint32_t InterfaceSerial::LogicalToPhysical(uint32_t logical) {
    return z180LogicalToPhysical(registerImage, logical);
}

bool InterfaceSerial::PhysicalToLogical(uint32_t physical, uint16_t* logical) {
    return z180PhysicalToLogical(registerImage, physical, logical);
}

bool InterfaceSerial::WriteLong(uint32_t address, uint32_t value) {
    if (address < kKernelEnd) {
        displayError(526);
        return true;
    }
    return InterfaceGlimmer::WriteLong(address, value);
}

bool InterfaceSerial::ReadBlock(uint32_t address, uint8_t* buffer, uint32_t count) {
    if (!debugger) return true;
    // The size limit is the port's queue less 16 bytes. Taking the maximum first keeps the
    // unsigned subtraction from wrapping: a queue of 1024 gives 1008, one of 10 gives 0.
    return kernelcmd::readBlock(*this, address, buffer, count,
                                std::max<uint32_t>(16, port.GetQueueSize()) - 16);
}

bool InterfaceSerial::WriteBlock(uint32_t address, const uint8_t* data, uint32_t count) {
    // The guard runs before the empty-block test, so an empty write is still judged by its
    // address. Past the guard, a count of 0 succeeds without a packet.
    if (KernelGuard(address, count)) return true;
    if (count == 0) return false;
    if (!debugger) return true;
    return kernelcmd::writeBlock(*this, address, data, count);
}

bool InterfaceSerial::FillMemory(uint32_t address, uint32_t count, uint8_t value) {
    if (Running()) {
        displayError(501, "fill memory");
        return true;
    }
    if (address < kKernelEnd) {
        displayError(526);
        return true;
    }
    if (count == 0) return false;
    // Physical memory ends at 1 MB. This test must come before the subtraction below, which would
    // wrap for a higher address. A fill that crosses the top is cut there: 0x20 bytes at 0xFFFF0
    // become 0x10.
    if (address >= 0x100000) return true;
    count = std::min<uint32_t>(count, 0x100000 - address);
    bool noAnswer = false;
    // A fill the kernel leaves unanswered is reported as failed, even when the send itself
    // succeeded.
    return kernelcmd::sendFill(*this, address, count, value, &noAnswer) || noAnswer;
}

uint16_t InterfaceSerial::ReadInternalIO(uint16_t port) {
    // The MMU registers of the stopped program are those of its register image, not the kernel's.
    if (int offset = mmuOffset(port); offset >= 0) return registerImage[offset];
    return kernelcmd::readIO(*this, 0x3A, port, 2);
}

bool InterfaceSerial::WriteInternalIO(uint16_t port, uint8_t value) {
    Locked lock(*this);
    // An MMU port is changed in the image first and then sent with the whole register set, which
    // keeps the address translation in step with the write. WriteRegisters takes the lock again on
    // this thread, so nested locking has to keep working.
    if (int offset = mmuOffset(port); offset >= 0) {
        registerImage[offset] = value;
        WriteRegisters();
        if (debugger) debugger->Update(2);
        return false;
    }
    return kernelcmd::writeIO(*this, 0x3E, port, value);
}

uint16_t InterfaceSerial::ReadExternalIO(uint16_t port) {
    return kernelcmd::readIO(*this, 0x2F, port, 2);
}

bool InterfaceSerial::WriteExternalIO(uint16_t port, uint8_t value) {
    return kernelcmd::writeIO(*this, 0x30, port, value);
}

// True means failure: no reply, or one shorter than the image. A 20-byte reply refreshes offsets 0
// to 19, keeps the older MMU bytes and still returns true. A longer reply is cut to the image size
// and counts as success.
bool InterfaceSerial::ReadRegisters() {
    Locked lock(*this);
    DebugReply reply;
    if (Query(0x29, &reply, 50) != 0) return true;
    // A short reply leaves the rest of the image as it was rather than reading past what came.
    std::memcpy(registerImage, reply.data, std::min<size_t>(reply.length, sizeof registerImage));
    return reply.length < sizeof registerImage;
}

// Sends the whole image in one command, so a caller edits registerImage first and then calls this.
// A stale byte elsewhere in the image is written to the target along with the edit.
bool InterfaceSerial::WriteRegisters() {
    if (Running()) return displayError(501, "change registerBytes") != 0;
    Locked lock(*this);
    return SendCommand(0x2A, registerImage, sizeof registerImage) != 0;
}

bool InterfaceSerial::ClearBreakpoint(uint32_t address) {
    if (!debugger) return true;
    // With software breakpoints the host's list is the only record, and removing an entry needs no
    // packet. Otherwise the kernel is sent the 24-bit address low byte first: 0x12345 goes out as
    // 45 23 01.
    if (debugger->softwareBreakpoints.load()) {
        debugger->swBreakpoints.Remove(address);
        return false;
    }
    uint8_t request[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                          static_cast<uint8_t>(address >> 16)};
    Locked lock(*this);
    return SendCommand(0x32, request, 3) != 0;
}

// Only records the address in the host's list; planting is left to InsertBreakpoints. The kind is
// ignored and an address already listed is not added twice. A refused address is also taken off
// the list, so no entry is left there from before.
bool InterfaceSerial::SetBreakpoint(uint32_t address, int) {
    if (address < kKernelEnd) {
        displayError(526);
        ClearBreakpoint(address);
        return true;
    }
    if (!debugger) return true;
    if (!debugger->swBreakpoints.Contains(address)) debugger->swBreakpoints.Add(address);
    return false;
}

bool InterfaceSerial::SetExecBreakpoint(uint32_t address) { return SetBreakpoint(address, 0); }

void InterfaceSerial::Push(uint16_t word) {
    // The stack pointer wraps at 16 bits, so a push at SP 0 lands at 0xFFFE. The new value is a
    // logical address and must go through the MMU translation before the write.
    uint16_t sp = static_cast<uint16_t>(GetSP() - 2);
    WriteWord(LogicalToPhysical(sp), word);
    SetSP(sp);
}

// Works out calls, jumps, returns and restarts on the host by changing the stack, registers and
// program counter, and hands other instructions to the kernel. True means success here, the
// reverse of the memory and register methods.
bool InterfaceSerial::CarryOut(uint16_t pc, const uint8_t* code, int length,
                               const InstructionInfo& info) {
    uint8_t op = code[0];
    // The operands are picked up before the kind is known, so code must have at least three
    // readable bytes even for a one-byte instruction.
    auto nn = static_cast<uint16_t>(code[1] | code[2] << 8);
    auto e = static_cast<int8_t>(code[1]);
    uint8_t f = registerImage[18];
    // The request is the address of the following instruction, low byte first, then the
    // instruction's own bytes. A two-byte instruction at 0x2000 is sent as 02 20 and its two
    // bytes.
    auto outOfLine = [&] {
        auto next = static_cast<uint16_t>(pc + length);
        std::vector<uint8_t> request = {static_cast<uint8_t>(next),
                                        static_cast<uint8_t>(next >> 8)};
        request.insert(request.end(), code, code + length);
        Locked lock(*this);
        return SendCommand(0x2C, request.data(), static_cast<uint16_t>(request.size())) == 0;
    };
    uint16_t newPc;
    switch (info.kind) {
    case Call:
        Push(static_cast<uint16_t>(pc + 3));
        newPc = nn;
        break;
    case Branch:
        // DJNZ counts B down in the image without touching the flags. B of 1 becomes 0 and falls
        // through; B of 0 wraps to 0xFF and jumps. The signed distance counts from the next
        // instruction, so at 0x2000 a distance byte of 0xFE (-2) leads back to 0x2000.
        if (op == 0x10) {
            auto b = static_cast<uint8_t>(registerImage[17] - 1);
            registerImage[17] = b;
            newPc = static_cast<uint16_t>(b != 0 ? pc + 2 + e : pc + 2);
        } else if (op == 0x18) {
            newPc = static_cast<uint16_t>(pc + 2 + e);
        } else if (op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38) {
            // JR has only the first four conditions, so two bits are enough: 0x20 gives 0 (NZ) and
            // 0x38 gives 3 (C).
            newPc = static_cast<uint16_t>(kernelcmd::conditionHolds(f, (op >> 3) & 3) ? pc + 2 + e : pc + 2);
        } else if (op == 0xC3) {
            newPc = nn;
        } else if ((op & 0xC7) == 0xC2) {
            // The mask drops the three condition bits, so one test matches every JP cc: 0xCA gives
            // condition 1 (Z). An untaken jump skips its three bytes.
            newPc = kernelcmd::conditionHolds(f, (op >> 3) & 7) ? nn : static_cast<uint16_t>(pc + 3);
        } else if ((op & 0xC7) == 0xC4) {
            // CALL cc: taken it is a call, else the instruction after it.
            if (kernelcmd::conditionHolds(f, (op >> 3) & 7)) {
                Push(static_cast<uint16_t>(pc + 3));
                newPc = nn;
            } else {
                newPc = static_cast<uint16_t>(pc + 3);
            }
        } else {
            return outOfLine();
        }
        break;
    case Return: {
        // 0xED is the prefix of RETI and RETN. It must be recognised before the condition test,
        // because its bits 3 to 5 would otherwise be read as condition 5.
        bool take = op == 0xC9 || op == 0xED || kernelcmd::conditionHolds(f, (op >> 3) & 7);
        if (take) {
            uint16_t sp = GetSP();
            newPc = ReadWord(LogicalToPhysical(sp));
            SetSP(static_cast<uint16_t>(sp + 2));
        } else {
            newPc = static_cast<uint16_t>(pc + 1);
        }
        break;
    }
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
        // RST n: the return address goes on the stack, the program goes on at the vector.
        Push(static_cast<uint16_t>(pc + 1));
        // Kinds 7 to 14 stand for the eight restart vectors: kind 7 goes to 0x00, kind 9 to 0x10
        // and kind 14 to 0x38.
        newPc = static_cast<uint16_t>((info.kind - 7) * 8);
        break;
    default: return outOfLine();
    }
    // SetPC's result is inverted because it reports failure as true, while this method reports
    // success as true.
    return !SetPC(newPc);
}

void InterfaceSerial::Run(bool stepping, uint32_t breakpoint1, uint32_t breakpoint2) {
    if (!debugger || Running()) return;
    runBreakpoints[0] = breakpoint1;
    runBreakpoints[1] = breakpoint2;
    runStartAddress = GetPCPhysical();
    uint16_t pc = GetPC();
    startBreakpointLifted = false;

    if (!(registerImage[20] & 0x80)) {
        askAboutInterrupts = true;
    } else if (askAboutInterrupts.load()) {
        if (displayError(594) == IDNO) return;
        askAboutInterrupts = false;
    }

    // The history must be recorded before the launch, because CarryOut can already change B and
    // the stack pointer in the image. It comes after the interrupt question, so a cancelled run
    // leaves no entry.
    kernelcmd::recordRun(*this, registerImage, previousImage, &backStepRing[0][0],
                         sizeof registerImage);
    bool launched =
        kernelcmd::launch(*this, pc, breakpoint1, breakpoint2, 6, runStartAddress,
                          [this](uint16_t at, const uint8_t* code, int length,
                                 const InstructionInfo& info) {
                              return CarryOut(at, code, length, info);
                          });
    // If the launch fails, for instance because CarryOut did, the program is not started.
    if (launched) kernelcmd::go(*this, stepping);
}

int InterfaceSerial::HandleStop(int code, bool notify) {
    // Code 0x68 is answered with a command of its own and leaves the run's state alone; 0x69 tells
    // the caller that the send failed.
    if (code == 0x68) return SendCode(0x33) == 0 ? 0 : 0x69;
    if (!debugger) return 0;
    // The nesting count stays raised while endRun works, so code that checks it can tell it is
    // inside the end of a run. The two lines must stay paired.
    ++debugger->runNesting;
    kernelcmd::endRun(*this, startBreakpointLifted);
    --debugger->runNesting;
    if (debugger->paused.load() == 0 && notify) debugger->SendToMain("CMDupdateMenus", 6, 0);
    return 0;
}

uint32_t InterfaceSerial::ReadReturnAddress(int offset, bool far) {
    uint32_t at = GetSPPhysical() + static_cast<uint32_t>(offset);
    if (!far) return ReadPointer(at);
    return kernelcmd::farReturnAddress(ReadLong(at));
}

// Gives the physical address the instruction leads to if taken; the flags are not consulted, so a
// conditional return also yields the address on top of the stack. The Word offsets 12, 2 and 0 are
// HL, IX and IY in kRegisters. An answer of 0 stands for no known target.
uint32_t InterfaceSerial::BranchTarget(const InstructionInfo* info) {
    if (!info) return 0;
    switch (info->kind) {
    case Call:
    case Branch: return info->value;
    case JumpHL: return LogicalToPhysical(Word(12));
    case JumpIX: return LogicalToPhysical(Word(2));
    case JumpIY: return LogicalToPhysical(Word(0));
    case Return: return ReadReturnAddress(0, false);
    default:
        if (info->kind >= 7 && info->kind <= 14) return LogicalToPhysical((info->kind - 7u) * 8u);
        return 0;
    }
}

uint32_t InterfaceSerial::VariableAddress(const LocationRecord* location) {
    return kernelcmd::variableAddress(*this, location);
}

int InterfaceSerial::Disassemble(const uint8_t* code, char* text, size_t capacity, uint32_t address,
                                 InstructionInfo* info) {
    // The run control needs the instruction's length and kind; the views its text.
    return glimmerDisassemble(*this, true, code, text, capacity, address, info);
}

int InterfaceSerial::Assemble(const char* text, uint8_t* out, uint32_t address) {
    return glimmerAssemble(*this, true, text, out, address);
}

bool InterfaceSerial::CallFunction(const uint8_t* arguments, int length, uint8_t* result,
                                   size_t resultCapacity) {
    // Lengths outside 0 to 255 fail before the lock is taken or anything is sent.
    if (length < 0 || length > 255) return true;
    Locked lock(*this);
    return kernelcmd::callFunction(*this, arguments, length, result, resultCapacity, 5000);
}

std::string InterfaceSerial::TargetSuffix() { return kernelcmd::flashSuffix(*this); }

const char* InterfaceSerial::RateText(int index) { return kernelcmd::kernelRateText(index); }

bool InterfaceSerial::ShowBreakError() { return kernelcmd::showBreakError(*this); }

bool InterfaceSerial::StepInFlash(bool) {
    if (!debugger || !debugger->flashDebug.load()) return false;
    uint8_t code[8];
    ReadBlock(GetPCPhysical(), code, 6);
    return true;
}

bool InterfaceSerial::InsertBreakpoints() { return kernelcmd::insertBreakpoints(*this); }

// Every breakpoint of the list goes back, planted or not.
bool InterfaceSerial::RemoveBreakpoints() { return kernelcmd::removeBreakpoints(*this, false); }

// Probes for a running kernel at up to three rates, moves the link to the requested rate, then
// marks the debugger connected and loads the registers. No loader is sent here, so a kernel must
// already be answering on the board.
TdetectResult InterfaceSerial::bootStrap(int portNumber, serialRate requested) {
    if (portNumber == -1) return kConnectAborted;
    if (!debugger) return kNotConnected;
    TdetectResult result = kNotConnected;
    // Probing starts at the rate the port already has, or the requested one if it has none, capped
    // by a non-zero maxTargetRate. A port at 115200 with a maximum of 57600 is first probed at
    // 57600.
    int firstRate = port.GetRate() ? port.GetRate() : requested;
    if (maxTargetRate && maxTargetRate < firstRate) firstRate = maxTargetRate;
    if (port.IsOpen() && port.GetPortNumber() != portNumber) Close();
    // Shared exit for the failures. It captures result by reference, so result must be set before
    // the call; left alone it is still kNotConnected.
    auto end = [&] {
        UpdateMenus(0);
        Status(ravel::formatString(117, CpuName().c_str()));
        SetLinkUp(false);
        return result;
    };
    auto giveUp = [&] {
        result = CommFailure(portNumber);
        return end();
    };
    // The old connection state is cleared before the cancel test, so a cancelled connect also
    // leaves the debugger marked as not connected.
    debugger->connected = false;
    debugger->SetRunning(false);
    debugger->kernelAlive = false;
    debugger->connectedEvent.Reset();
    if (debugger->bootCancel.load()) {
        result = kConnectAborted;
        return end();
    }
    Status(ravel::formatString(115, CpuName().c_str(), portNumber, requested));
    int openRate = firstRate;
    if (!Open(portNumber, openRate)) return end();
    SetLinkUp(true);
    // The fallback replaces requested itself, so the probe list, the rate agreement and the final
    // status line use 115200 from here on.
    if (!port.SetRate(requested, false)) requested = 115200;

    // Rates may repeat: a port at 19200 with 115200 requested is probed at 19200, 115200 and 19200
    // again.
    int rates[3] = {firstRate, requested, 19200};
    int answeredAt = 0;
    DebugReply reply;
    for (int attempt = 0; attempt < 3 && !answeredAt; ++attempt) {
        if (debugger->bootCancel.load()) {
            result = kConnectAborted;
            return end();
        }
        if (!port.SetRate(rates[attempt], false)) {
            result = CommFailure(portNumber);
            Close();
            debugger->connected = false;
            return end();
        }
        uint8_t answer = kernelcmd::wakeKernel(*this);
        // Silence only moves on to the next rate. A kernel that wakes but cannot be identified
        // ends the whole connect below, with the port closed.
        if (!answer) continue;
        if (kernelcmd::identify(*this, answer, reply)) {
            CommFailure(portNumber);
            Close();
            result = kNotConnected;
            return end();
        }
        if (reply.code == 'R' || reply.code == 'O') answeredAt = rates[attempt];
    }
    if (!answeredAt) {
        if (debugger->bootCancel.load()) return end();
        return giveUp();
    }
    if (reply.code == 'O') {
        WMessageBox::Show(debugger->mainWindow, ravel::stringText(106), "", MB_ICONHAND);
        Close();
        return end();
    }
    // Needed only when the kernel answered at another rate, such as 19200 with 115200 requested.
    // If both sides cannot settle on the new rate, the connect is given up.
    if (answeredAt != requested &&
        kernelcmd::agreeRate(*this, requested, portNumber, reply, false) != kernelcmd::kRateAgreed)
        return giveUp();
    result = kConnected;
    debugger->connected = true;
    debugger->SetRunning(false);
    debugger->connectedEvent.Set();
    if (debugger->bootCancel.load()) {
        result = kConnectAborted;
        return end();
    }
    WMessageBeep(MB_ICONINFORMATION);
    kernelReady = true;
    debugger->kernelAlive = true;
    AfterConnect();
    // AfterConnect returns true whatever happens to its register read, so the link itself is
    // checked to notice a connection lost meanwhile.
    if (!LinkUp()) return giveUp();
    Status(
        ravel::formatString(116, CpuName().c_str(), portNumber, requested, TargetSuffix().c_str()));
    debugger->MinimizeWindows(false);
    debugger->Update(0xFFF);
    // The flags are read again rather than assumed, since the calls above may have let the
    // connection change.
    UpdateMenus(debugger->connected.load() && debugger->kernelAlive.load() ? 1 : 0);
    return kConnected;
}
