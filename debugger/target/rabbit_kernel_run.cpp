// The Rabbit kernel targets' run control: the breakpoints the host keeps and plants around each
// run, the instruction under a breakpoint carried out at the start of a run, and the step back.
#include <atomic>

#include "debugger/target/interface_rabbit_kernel.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/target_host.h"
#include "platform/ui/messagebox.h"

namespace {

// Whether a run at interrupt priority 3 asks first; one for the whole library, set again by
// every run below priority 3.
std::atomic<bool> interruptQuestion{true};

}  // namespace

void RabbitKernelInterface::ClearAllBreakpoints() {
    if (debugger) debugger->swBreakpoints.Clear();
}

bool RabbitKernelInterface::ClearBreakpoint(uint32_t address) {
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

bool RabbitKernelInterface::SetBreakpoint(uint32_t address, int) {
    return SetExecBreakpoint(address);
}

bool RabbitKernelInterface::SetExecBreakpoint(uint32_t address) {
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

uint16_t RabbitKernelInterface::WordAt(uint16_t logical) {
    return ReadWord(LogicalToPhysical(logical));
}

void RabbitKernelInterface::Push(uint16_t word) {
    uint16_t sp = static_cast<uint16_t>(GetSP() - 2);
    WriteWord(LogicalToPhysical(sp), word);
    SetSP(sp);
}

bool RabbitKernelInterface::Launch(uint16_t pc, uint32_t breakpoint1, uint32_t breakpoint2) {
    auto window = static_cast<uint32_t>(targetAddressFormat.instructionWindow);
    return kernelcmd::launch(
        *this, pc, breakpoint1, breakpoint2, window, pc,
        [this](uint16_t at, const uint8_t* code, int length, const InstructionInfo& info) {
            return CarryOut(at, code, length, info);
        });
}

void RabbitKernelInterface::Run(bool stepping, uint32_t breakpoint1, uint32_t breakpoint2) {
    if (!debugger || Running()) return;
    runBreakpoints[0] = breakpoint1;
    runBreakpoints[1] = breakpoint2;
    runStartAddress = GetPCPhysical();
    uint16_t pc = GetPC();
    startBreakpointLifted = false;

    if ((currentImage_[layout_.ip] & 3) == 3) {
        if (interruptQuestion.load() && displayError(594) == IDNO) return;
        interruptQuestion = false;
    } else {
        interruptQuestion = true;
    }

    kernelcmd::recordRun(*this, currentImage_, previous_, ring_, registerImageSize);

    if (Launch(pc, breakpoint1, breakpoint2)) kernelcmd::go(*this, stepping);
}

int RabbitKernelInterface::BackStep() {
    return kernelcmd::backStep(*this, currentImage_, previous_, ring_, registerImageSize);
}

bool RabbitKernelInterface::InsertBreakpoints() { return kernelcmd::insertBreakpoints(*this); }

bool RabbitKernelInterface::RemoveBreakpoints() {
    return kernelcmd::removeBreakpoints(*this, true);
}

bool RabbitKernelInterface::StepInFlash(bool) { return debugger && debugger->flashDebug.load(); }
