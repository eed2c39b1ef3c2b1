// The Rabbit interface: run control and the breakpoints that the host plants.
#include <vector>

#include "debugger/target/interface_rabbit.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/target_host.h"

// Moves a run past its starting instruction and deals with the stop that follows. CarryOut works
// out calls, jumps and returns on the register image and the target's stack, then sends the image
// with the new PC; other instructions mostly go to the kernel to execute. HandleStop either
// resumes the same run through Launch, with the breakpoints Run stored, or ends it and refreshes
// the display. BranchTarget predicts where an instruction leads without changing anything.
bool InterfaceRabbit::CarryOut(uint16_t pc, const uint8_t* code, int length,
                               const InstructionInfo& info) {
    uint8_t op = code[0];
    // The operands are taken before the kind is known, so code must have at least three readable
    // bytes even for a one-byte instruction.
    uint16_t nn = static_cast<uint16_t>(code[1] | code[2] << 8);
    auto e = static_cast<int8_t>(code[1]);
    uint8_t f = Flags();
    uint16_t newPc = pc;
    bool handled = true;
    switch (info.kind) {
    case Call:
        // The return address skips the three bytes of the call. Push writes target memory at once
        // but moves SP in the image alone; SetPC at the end sends it.
        Push(static_cast<uint16_t>(pc + 3));
        newPc = nn;
        break;
    case Branch:
    case Jump:
        // Conditional forms carry their condition in the opcode: 0xCA gives (0xCA >> 3) & 7 = 1,
        // and 0x28 gives 5 & 3 = 1. Relative jumps count from the next instruction, so at 0x4000
        // an offset of -2 leads back to 0x4000.
        if (op == 0xC3)
            newPc = nn;
        else if (op == 0xC7) {
            // LJP x:nn: the long jump sets XPC and PC together.
            registerImage[29] = code[3];
            newPc = nn;
        } else if ((op & 0xC7) == 0xC2)
            newPc = kernelcmd::conditionHolds(f, (op >> 3) & 7) ? nn : static_cast<uint16_t>(pc + 3);
        else if (op == 0x18)
            newPc = static_cast<uint16_t>(pc + 2 + e);
        else if (op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38)
            newPc = kernelcmd::conditionHolds(f, (op >> 3) & 3) ? static_cast<uint16_t>(pc + 2 + e)
                                                : static_cast<uint16_t>(pc + 2);
        else if (op == 0x10) {
            // The count is B in the image and no flag changes. A count of 1 reaches zero and falls
            // through; 0 wraps to 255 and jumps.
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
        // Kind 9 gives offset 0x20 and kind 14 gives 0x70 from the page in byte 25, so a page of
        // 0x12 and kind 9 lead to 0x1220.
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
        // XPC is pushed before the return address and so lies above it, the order in which
        // LongReturn takes them back.
        WriteByte(LogicalToPhysical(sp), registerImage[29]);
        SetSP(sp);
        Push(static_cast<uint16_t>(pc + 4));
        // Changed after the pushes, because a stack at 0xE000 or higher is mapped through XPC and
        // would otherwise be written elsewhere.
        registerImage[29] = code[3];
        newPc = nn;
        break;
    }
    case Return:
    case ReturnAlways: {
        bool take = op == 0xC9 || (op == 0xED && code[1] == 0x4D);
        if (op != 0xED && op != 0xC9 && (op & 0xC7) == 0xC0) take = kernelcmd::conditionHolds(f, (op >> 3) & 7);
        if (op == 0xED && code[1] == 0x4D) {
            uint16_t sp = GetSP();
            // This return finds the priority byte on top of the stack and PC above it, so SP moves
            // by three.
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
        // PC has been read by now, and this address is worked out before the assignment, so both
        // reads use the old XPC.
        registerImage[29] = ReadByte(LogicalToPhysical(static_cast<uint16_t>(sp + 2)));
        SetSP(static_cast<uint16_t>(sp + 3));
        break;
    }
    default:
        if (op == 0xED &&
            (code[1] == 0x46 || code[1] == 0x56 || code[1] == 0x4E || code[1] == 0x5E)) {
            int level = code[1] == 0x46 ? 0 : code[1] == 0x56 ? 1 : code[1] == 0x4E ? 2 : 3;
            // Priorities form a stack of two-bit levels: 0x02 with a new level 1 becomes 0x09, and
            // the oldest level drops off the top.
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
            // Returns without SetPC, since the kernel takes the next address from the front of the
            // request.
            return SendCommand(0x2C, request.data(), static_cast<uint16_t>(request.size())) == 0;
        }
    }
    if (!handled) return true;
    // SetPC reports failure as true, while here true lets the run go on.
    return !SetPC(newPc);
}

// Returns 0 once the stop is dealt with and 105 when a resumed run could not go on.
int InterfaceRabbit::HandleStop(int code, bool notify) {
    if (!debugger) return 0;
    if (code == 0x68) {
        // A breakpoint whose pass count has not run out: lift the breakpoints, step past the
        // instruction under it and go on with the same run.
        Locked lock(*this);
        if (debugger->softwareBreakpoints.load()) RemoveBreakpoints();
        // Launch works from the PC and registers in the image, which still date from before the
        // run until this read.
        if (ReadRegisters()) return 105;
        runStartAddress = GetPCPhysical();
        if (!Launch(GetPC(), runBreakpoints[0], runBreakpoints[1])) return 105;
        return SendCode(0x33) == 0 ? 0 : 105;
    }
    ++debugger->runNesting;
    kernelcmd::endRun(*this, startBreakpointLifted);
    --debugger->runNesting;
    // A stop made for the sake of another operation leaves the display alone.
    if (notify && debugger->stoppedForOperation.load() == 0) {
        debugger->SendToMain("CMDupdateMenus", 6, 0);
        debugger->Update(0x0FFF);
    }
    return 0;
}

uint32_t InterfaceRabbit::BranchTarget(const InstructionInfo* info) {
    if (!info) return 0;
    switch (info->kind) {
    case Call:
    case Branch:
    case LongCall:
    case Jump: return info->value;
    // Rows 3, 8 and 9 of the register table are HL, IX and IY.
    case JumpHL: return LogicalToPhysical(GetRegister(3));
    case JumpIX: return LogicalToPhysical(GetRegister(8));
    case JumpIY: return LogicalToPhysical(GetRegister(9));
    case Return:
    // Reads the top of the stack without testing the condition, so the answer holds for a return
    // that is taken.
    case ReturnAlways: return ReadReturnAddress(0, false);
    case LongReturn: return ReadReturnAddress(0, true);
    case 9:
    case 10:
    case 11:
    case 12:
    // The same vector as in CarryOut: kind 9 gives 0x90 - 0x70 = 0x20.
    case 14: return LogicalToPhysical(registerImage[25] * 0x100u + info->kind * 0x10u - 0x70u);
    default: return 0;
    }
}
