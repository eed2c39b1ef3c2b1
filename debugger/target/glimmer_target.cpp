// The emulator interface's target operations: memory, I/O and registers through the emulator's
// commands, the Z180 and Z80 memory maps, breakpoints the emulator keeps, run control, and the
// disassembler over the Z180 or Z80 set.
#include "debugger/target/glimmer_target.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "debugger/target/comm_error.h"
#include "debugger/target/disassembler.h"
#include "debugger/target/glimmer.h"
#include "debugger/target/interface_glimmer.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "platform/ui/application.h"

namespace {

// Carries out the debugger's requests on the emulator around one shared copy of the registers,
// registerImage. ReadRegisters fills it, the setters change it and WriteRegisters sends it back
// whole. Address translation reads the Z180's mapping bytes from that same copy, or currentBank
// and the bank window for the Z80, so its results are only as fresh as the last read. Run places
// its breakpoints and records the state for BackStep before starting; HandleStop then undoes what
// Run placed or lifted. In the memory, register and breakpoint commands coded here, a true result
// means failure.
void put24(std::vector<uint8_t>& out, uint32_t a) {
    out.insert(out.end(), {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8),
                           static_cast<uint8_t>(a >> 16)});
}

// RateText hands these out by position and checks the index against 6, so a change in the count
// has to be made there too.
const char* const kRates[] = {"115200", "57600", "38400", "19200", "9600", "4800"};

}  // namespace

// Byte 30 (CBAR) holds two area starts in 4K units, common in the high nibble and banked in the
// low one; bytes 31 (CBR) and 32 (BBR) are their bases. With 0xC4, 0x10 and 0x20, logical 0xD123
// becomes 0x1D123, 0x5000 becomes 0x25000, and 0x3000 stays as it is.
uint32_t z180LogicalToPhysical(const uint8_t* image, uint32_t logical) {
    uint32_t ca = image[30] >> 4, ba = image[30] & 0x0F;
    logical &= 0xFFFF;
    // The common area is tested first because it lies above the banked one, whose test has no
    // upper limit. The mask keeps the sum within the Z180's 20 address bits.
    if (logical >= ca * 0x1000) return (logical + image[31] * 0x1000u) & 0xFFFFF;
    if (logical >= ba * 0x1000) return (logical + image[32] * 0x1000u) & 0xFFFFF;
    return logical;
}

// The reverse of z180LogicalToPhysical, with true meaning that no logical address reaches
// `physical`; `logical` is then left untouched. With the bytes 0xC4, 0x10 and 0x20, 0x25000 falls
// in the banked window 0x24000 to 0x2BFFF and gives 0x5000, while 0x30000 fits nowhere. If windows
// overlap, common wins over banked and banked over unmapped.
bool z180PhysicalToLogical(const uint8_t* image, uint32_t physical, uint16_t* logical) {
    uint32_t ca = (image[30] >> 4) * 0x1000u, ba = (image[30] & 0x0F) * 0x1000u;
    uint32_t cbr = image[31] * 0x1000u, bbr = image[32] * 0x1000u;
    uint32_t l;
    if (physical >= cbr + ca && physical < cbr + 0x10000)
        l = physical - cbr;
    else if (physical >= bbr + ba && physical < bbr + ca)
        l = physical - bbr;
    else if (physical < ba)
        l = physical;
    else
        return true;
    if (logical) *logical = static_cast<uint16_t>(l);
    return false;
}

int glimmerDisassemble(TargetInterface& target, bool z180, const uint8_t* code, char* text,
                       size_t capacity, uint32_t address, InstructionInfo* info) {
    return kernelcmd::disassemble(target, z180 ? z180InstructionSet() : z80InstructionSet(), code,
                                  text, capacity, address, info);
}

int glimmerAssemble(TargetInterface& target, bool z180, const char* text, uint8_t* out,
                    uint32_t address) {
    return kernelcmd::assemble(target, z180 ? z180InstructionSet() : z80InstructionSet(), text, out,
                               address);
}

// ---- the emulator interface -------------------------------------------------------------

bool InterfaceGlimmer::Running() const { return debugger && debugger->running.load(); }
bool InterfaceGlimmer::Closing() const { return debugger && debugger->closing.load(); }

// Low byte first: 0x34 at the offset and 0x12 after it give 0x1234.
uint16_t InterfaceGlimmer::Word(int offset) const {
    return static_cast<uint16_t>(registerImage[offset] | registerImage[offset + 1] << 8);
}

// Changes the host's copy only; the emulator sees it with the next WriteRegisters.
void InterfaceGlimmer::PutWord(int offset, uint16_t value) {
    registerImage[offset] = static_cast<uint8_t>(value);
    registerImage[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint8_t InterfaceGlimmer::ReadByte(uint32_t address, bool* failed) {
    return kernelcmd::readByte(*this, address, failed);
}

bool InterfaceGlimmer::WriteByte(uint32_t address, uint8_t value) {
    return kernelcmd::writeByte(*this, address, value);
}

uint16_t InterfaceGlimmer::ReadWord(uint32_t address) {
    return kernelcmd::readWord(*this, address);
}

bool InterfaceGlimmer::WriteWord(uint32_t address, uint16_t value) {
    return kernelcmd::writeWord(*this, address, value);
}

uint32_t InterfaceGlimmer::ReadPointer(uint32_t address) {
    return kernelcmd::readPointer(*this, address);
}

uint32_t InterfaceGlimmer::LogicalToPhysical(uint32_t logical) {
    logical &= 0xFFFF;
    if (processorType == 1) return z180LogicalToPhysical(registerImage, logical);
    // Z80 banks are numbered from 1 and laid end to end from 0x10000; bank 0 means no translation.
    // With a window at 0x8000 of size 0x4000 and bank 2, logical 0x9000 becomes 0x1000 + 0x4000 +
    // 0x10000 = 0x15000.
    if (currentBank != 0 && bankSize != 0 && logical >= bankStart && logical <= bankEnd)
        return ((logical - bankStart) + (currentBank - 1u) * bankSize + 0x10000) & 0xFFFFF;
    return logical;
}

// True means the address can't be reached with the present mapping, and `logical` is then not
// written.
bool InterfaceGlimmer::PhysicalToLogical(uint32_t physical, uint16_t* logical) {
    if (processorType == 1) return z180PhysicalToLogical(registerImage, physical, logical);
    if (physical < 0x10000) {
        if (logical) *logical = static_cast<uint16_t>(physical);
        return false;
    }
    // A bank size of 0 (no banking reported) reaches nothing above 64K.
    if (bankSize == 0) return true;
    // Undoes the sum in LogicalToPhysical: 0x15000 with size 0x4000 gives bank 2 and offset
    // 0x1000, hence 0x9000 for a window at 0x8000. An address in a bank other than the current one
    // is not visible.
    uint32_t bank = (physical - 0x10000) / bankSize + 1;
    if (bank != currentBank) return true;
    if (logical) *logical = static_cast<uint16_t>(bankStart + (physical - 0x10000) % bankSize);
    return false;
}

uint32_t InterfaceGlimmer::ReadLong(uint32_t address) {
    return kernelcmd::readLong(*this, address);
}

bool InterfaceGlimmer::WriteLong(uint32_t address, uint32_t value) {
    return kernelcmd::writeLong(*this, address, value);
}

bool InterfaceGlimmer::ReadBlock(uint32_t address, uint8_t* buffer, uint32_t count) {
    if (!debugger) return true;
    return kernelcmd::readBlock(*this, address, buffer, count, 4090);
}

bool InterfaceGlimmer::WriteBlock(uint32_t address, const uint8_t* data, uint32_t count) {
    // An empty write succeeds even without a host, so this test stands before the next.
    if (count == 0) return false;
    if (!debugger) return true;
    Locked lock(*this);
    // Sends pieces of at most 512 bytes under one lock: 1300 bytes go as 512, 512 and 276. When a
    // piece fails, those before it have already been written.
    while (count > 0) {
        uint32_t n = std::min<uint32_t>(count, 512);
        if (kernelcmd::writeBlock(*this, address, data, n)) return true;
        address += n, data += n, count -= n;
    }
    return false;
}

// Refused with a message while the program runs. A count of 0 succeeds without sending anything.
bool InterfaceGlimmer::FillMemory(uint32_t address, uint32_t count, uint8_t value) {
    if (Running()) {
        displayError(501, "fill memory");
        return true;
    }
    if (count == 0) return false;
    uint8_t request[10];
    kernelcmd::put32(request, address);
    kernelcmd::put32(request + 4, count);
    request[8] = 2;
    request[9] = value;
    Locked lock(*this);
    if (SendCommand(0x28, request, 10) != 0) return true;
    // The end of the fill is signalled by CTS rather than by a reply. The lock is held through the
    // wait, and a signal that does not come in time is a failure.
    return !WaitModemStatus(platform::kModemCts, true, 10000);
}

// The Z180's MMU registers by their ports: the program's values live in its register image.
static int mmuOffset(uint16_t port) {
    // The ports run CBR, BBR, CBAR, while the image keeps CBAR first, at 30. Any other port gives
    // -1.
    return port == 0x38 ? 31 : port == 0x39 ? 32 : port == 0x3A ? 30 : -1;
}

uint16_t InterfaceGlimmer::ReadInternalIO(uint16_t port) {
    return kernelcmd::readIO(*this, 0x3A, port, 2);
}

bool InterfaceGlimmer::WriteInternalIO(uint16_t port, uint8_t value) {
    Locked lock(*this);
    // Sending these ports on their own would leave the image behind: translation would go on with
    // the old mapping, and the next WriteRegisters would send the old value back. Update(2)
    // follows because the mapping may have changed.
    if (int offset = processorType == 1 ? mmuOffset(port) : -1; offset >= 0) {
        registerImage[offset] = value;
        WriteRegisters();
        if (debugger) debugger->Update(2);
        return false;
    }
    uint8_t request[3] = {static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8), value};
    return !debugger || debugger->SendPacket(0x3E, request, 3) != 0;
}

// A failed query leaves the image alone. A short reply is copied as far as it goes and then
// reported as a failure.
bool InterfaceGlimmer::ReadRegisters() {
    Locked lock(*this);
    DebugReply reply;
    if (Query(0x29, &reply, 50) != 0) return true;
    std::memcpy(registerImage, reply.data, std::min<size_t>(reply.length, sizeof registerImage));
    // For the Z80 the reply's code is the current bank, so each register read also refreshes the
    // Z80 address translation.
    if (processorType == 0) currentBank = reply.code;
    return reply.length < sizeof registerImage;
}

// Sends the entire image, not just one register, so a stale image would overwrite newer values in
// the target. Refused with a message while the program runs.
bool InterfaceGlimmer::WriteRegisters() {
    if (Running()) {
        displayError(501, "change registers");
        return true;
    }
    Locked lock(*this);
    return SendCommand(0x2A, registerImage, sizeof registerImage) != 0;
}

uint16_t InterfaceGlimmer::GetPC() { return Word(24); }
uint16_t InterfaceGlimmer::GetSP() { return Word(22); }
// `index` is a row of registerTable; a missing table or a negative index gives 0.
uint16_t InterfaceGlimmer::GetRegister(int index) {
    if (!registerTable || index < 0) return 0;
    return Word(static_cast<int>(registerTable[index].offset));
}
// Sends the whole image, so changes made earlier with SetSP or PutWord go out with it.
bool InterfaceGlimmer::SetPC(uint16_t pc) {
    PutWord(24, pc);
    return WriteRegisters();
}
// Only stores the value; a WriteRegisters, for example through SetPC, must follow for the emulator
// to get it.
void InterfaceGlimmer::SetSP(uint16_t sp) { PutWord(22, sp); }
uint32_t InterfaceGlimmer::GetPCPhysical() { return LogicalToPhysical(GetPC()); }
uint32_t InterfaceGlimmer::GetSPPhysical() { return LogicalToPhysical(GetSP()); }
// Offset 2 is IX, which serves as the frame pointer.
uint32_t InterfaceGlimmer::GetFramePhysical() { return LogicalToPhysical(Word(2)); }

bool InterfaceGlimmer::ResetTargetState() {
    std::memset(registerImage, 0, sizeof registerImage);
    // Puts the common area at 0xF000 and the banked area at 0; with both bases cleared, every
    // logical address maps to itself.
    if (processorType == 1) registerImage[30] = 0xF0;
    std::memcpy(previousImage, registerImage, sizeof registerImage);
    bool failed = WriteRegisters();
    // The recorded steps belong to the state before the reset, so stepping back into them is cut
    // off.
    backStepHead = backStepCount = 0;
    return failed;
}

void InterfaceGlimmer::ClearAllBreakpoints() {}

// The address travels as three bytes, lowest first: 0x15000 is sent as 00 50 01. Without a host
// the result is failure.
bool InterfaceGlimmer::ClearBreakpoint(uint32_t address) {
    uint8_t request[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                          static_cast<uint8_t>(address >> 16)};
    Locked lock(*this);
    return !debugger || debugger->SendPacket(0x32, request, 3) != 0;
}

bool InterfaceGlimmer::SetExecBreakpoint(uint32_t address) {
    uint8_t request[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                          static_cast<uint8_t>(address >> 16)};
    Locked lock(*this);
    return !debugger || debugger->SendPacket(0x31, request, 3) != 0;
}

// 0 sets an execution breakpoint. Otherwise each access bit has its own command: 0x20 for memory
// reads, 0x40 for memory writes, 0x80 for I/O writes. A kind of 0x60 sends two, and the second is
// tried even if the first failed.
bool InterfaceGlimmer::SetBreakpoint(uint32_t address, int kind) {
    uint8_t request[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                          static_cast<uint8_t>(address >> 16)};
    Locked lock(*this);
    if (kind == 0) return SendCommand(0x31, request, 3) != 0;
    bool failed = false;
    if (kind & 0x20) failed |= SendCommand(0x3F, request, 3) != 0;
    if (kind & 0x40) failed |= SendCommand(0x40, request, 3) != 0;
    if (kind & 0x80) failed |= SendCommand(0x41, request, 3) != 0;
    return failed;
}

bool InterfaceGlimmer::SetHardwareBreakpoints(uint32_t address, uint16_t mask) {
    Locked lock(*this);
    SendCode(0x42);
    // Every execution breakpoint of the removed range goes: the range is the addresses that
    // agree with `address` outside the mask.
    uint32_t base = address & ~static_cast<uint32_t>(mask);
    // Visits just the offsets made of mask bits. For address 0x1237 and mask 5 the base is 0x1232,
    // and offsets 0, 1, 4 and 5 clear 0x1232, 0x1233, 0x1236 and 0x1237. `offset` is wider than
    // the mask so that the loop also ends for 0xFFFF.
    for (uint32_t offset = 0; offset <= mask; ++offset)
        if ((offset & ~static_cast<uint32_t>(mask)) == 0) ClearBreakpoint(base | offset);
    // The clearing above may have taken the debugger's own breakpoints with it, so its list is
    // placed again; entries with access 0xFF are left out.
    if (debugger)
        for (const PlacedBreakpoint& b : debugger->ResolvedBreakpoints())
            if (b.access != 0xFF) SetBreakpoint(b.address, b.access);
    return false;
}

// The emulator keeps software breakpoints itself: the debugger's list goes to it (0x2F sets, 0x30
// clears) in packets of 84 addresses, and is emptied.
bool InterfaceGlimmer::SendBreakpointList(uint8_t command) {
    if (!debugger) return false;
    TSWBreakPointList& list = debugger->swBreakpoints;
    if (list.Count() == 0) return false;
    Locked lock(*this);
    // 200 addresses go as 84, 84 and 32. A full packet is one count byte and 84 times 3 address
    // bytes, 253 in all.
    for (size_t first = 0; first < list.Count(); first += 84) {
        size_t n = std::min<size_t>(84, list.Count() - first);
        std::vector<uint8_t> request = {static_cast<uint8_t>(n)};
        for (size_t i = 0; i < n; ++i) put24(request, list[first + i].address);
        if (debugger->SendPacket(command, request.data(), static_cast<int>(request.size())) != 0)
            break;
    }
    list.Clear();
    return false;
}

bool InterfaceGlimmer::InsertBreakpoints() { return SendBreakpointList(0x2F); }

bool InterfaceGlimmer::RemoveBreakpoints() { return SendBreakpointList(0x30); }

void InterfaceGlimmer::Run(bool stepping, uint32_t breakpoint1, uint32_t breakpoint2) {
    if (!debugger || Running()) return;
    // Kept for HandleStop, which clears both after the stop; 0xFFFFFFFF stands for no breakpoint.
    runBreakpoints[0] = breakpoint1;
    runBreakpoints[1] = breakpoint2;
    runStartAddress = GetPCPhysical();
    // Saves the state in the ring that BackStep reads, so it has to happen before the program
    // moves.
    kernelcmd::recordRun(*this, registerImage, previousImage, &backStepRing[0][0],
                         sizeof registerImage);
    if (breakpoint1 != 0xFFFFFFFF) SetExecBreakpoint(breakpoint1);
    if (breakpoint2 != 0xFFFFFFFF) SetExecBreakpoint(breakpoint2);
    startBreakpointLifted = false;
    // A breakpoint on the starting instruction would stop the run before it got anywhere, so it is
    // lifted here. This follows the two placements above, because either of them may be at that
    // very address.
    if (debugger->UserBreakpointAt(runStartAddress) ||
        debugger->TemporaryBreakpointAt(runStartAddress) || runStartAddress == breakpoint1 ||
        runStartAddress == breakpoint2) {
        ClearBreakpoint(runStartAddress);
        startBreakpointLifted = true;
    }
    kernelcmd::go(*this, stepping);
}

int InterfaceGlimmer::HandleStop(int code, bool notify) {
    // Answered before anything else: the program is not treated as stopped, and the result is 0 if
    // command 0x33 went out, else 105.
    if (code == 104) return SendCode(0x33) == 0 ? 0 : 105;
    if (!debugger) return code;
    ++debugger->runNesting;
    debugger->SetRunning(false);
    // Restored before the run's own breakpoints are cleared. If the start address was one of
    // those, the loop then takes it away again instead of leaving it behind.
    if (startBreakpointLifted) SetExecBreakpoint(runStartAddress);
    for (uint32_t b : runBreakpoints)
        if (b != 0xFFFFFFFF) ClearBreakpoint(b);
    if (notify && debugger->stoppedForOperation.load() == 0)
        debugger->SendToMain("CMDupdateMenus", 6, 0);
    --debugger->runNesting;
    // Codes 1 to 7 show messages 610 to 616; code 3, for instance, shows 612.
    if (code >= 1 && code <= 7) displayError(609 + code);
    return code;
}

int InterfaceGlimmer::BackStep() {
    // Uses the same ring and entry size as recordRun in Run; the two calls must stay in step.
    return kernelcmd::backStep(*this, registerImage, previousImage, &backStepRing[0][0],
                               sizeof registerImage);
}

// The physical address of `logical` with the bank register (Z180 BBR, Z80 the current bank)
// set to `bank` for the mapping; the register is restored.
uint32_t InterfaceGlimmer::MapWithBank(uint16_t logical, uint8_t bank) {
    // LogicalToPhysical has no bank parameter, so the value is swapped into the host's copy for
    // the one call. Nothing is sent to the emulator.
    uint8_t& reg = processorType == 1 ? registerImage[32] : currentBank;
    uint8_t saved = reg;
    reg = bank;
    uint32_t physical = LogicalToPhysical(logical);
    reg = saved;
    return physical;
}

uint32_t InterfaceGlimmer::ReadReturnAddress(int offset, bool) {
    uint32_t address = ReadPointer(GetSPPhysical() + static_cast<uint32_t>(offset));
    std::optional<BankedCalls> banked = debugger ? debugger->BankedProgram() : std::nullopt;
    // Only an address equal to the program's banked return point needs the second look-up; an
    // ordinary return address is final.
    if (!banked || address != banked->ret) return address;
    // A banked call returns through the banked-call stack: the bank below its pointer, and below
    // that the address (high byte first).
    auto p = static_cast<uint16_t>(ReadWord(banked->stack));
    // With a pointer of 0x8103 and the bytes 12 34 02 from 0x8100 on, the bank is 2 and the
    // address 0x1234. The 16-bit casts keep the pointer arithmetic within the 64K logical space.
    uint8_t bank = ReadByte(LogicalToPhysical(static_cast<uint16_t>(p - 1)));
    auto logical =
        static_cast<uint16_t>(ReadByte(LogicalToPhysical(static_cast<uint16_t>(p - 3))) << 8 |
                              ReadByte(LogicalToPhysical(static_cast<uint16_t>(p - 2))));
    return MapWithBank(logical, bank);
}

uint32_t InterfaceGlimmer::BranchTarget(const InstructionInfo* info) {
    if (!info) return 0;
    switch (info->kind) {
    case Call:
        if (std::optional<BankedCalls> banked = debugger ? debugger->BankedProgram() : std::nullopt;
            banked && info->value == banked->call) {
            // CALL _bank_call, then the target's address and its bank.
            uint32_t pc = GetPCPhysical();
            // The CALL takes three bytes, so at a PC of 0x4000 the target's word is at 0x4003 and
            // its bank at 0x4005.
            return MapWithBank(ReadWord(pc + 3), ReadByte(pc + 5));
        }
        return info->value;
    case Branch: return info->value;
    case JumpHL: return LogicalToPhysical(Word(12));
    case JumpIX: return LogicalToPhysical(Word(2));
    case JumpIY: return LogicalToPhysical(Word(0));
    case Return: return ReadReturnAddress(0, false);
    default:
        // Kinds 7 to 14 are the eight RST vectors, 8 bytes apart: kind 9 gives 0x10 and kind 14
        // gives 0x38. Anything else yields 0.
        if (info->kind >= 7 && info->kind <= 14) return LogicalToPhysical((info->kind - 7u) * 8u);
        return 0;
    }
}

uint32_t InterfaceGlimmer::VariableAddress(const LocationRecord* location) {
    if (!location) return 0;
    switch (location->storageClass) {
    case 0: return location->value;
    case 1:
    case 2:
        // Before the function has set up its frame, IX still belongs to the caller. The frame will
        // lie two bytes below the present SP once IX is pushed, so SP 0x1F000 and value 4 give
        // 0x1F002.
        if (debugger && debugger->FrameNotSetUp(GetPCPhysical()))
            return GetSPPhysical() + location->value - 2;
        return GetFramePhysical() + location->value;
    default: return 0;
    }
}

int InterfaceGlimmer::Disassemble(const uint8_t* code, char* text, size_t capacity,
                                  uint32_t address, InstructionInfo* info) {
    // Only type 1 selects the Z180 set; a type still unknown is decoded as Z80.
    return glimmerDisassemble(*this, processorType == 1, code, text, capacity, address, info);
}

int InterfaceGlimmer::Assemble(const char* text, uint8_t* out, uint32_t address) {
    return glimmerAssemble(*this, processorType == 1, text, out, address);
}

// The plain name is for type 2, so bootStrap's first status line shows it before the processor is
// known.
std::string InterfaceGlimmer::CpuName() {
    return processorType == 0 ? "Z80 Glimmer" : processorType == 1 ? "Z180 Glimmer" : "Glimmer";
}

std::string InterfaceGlimmer::TargetName() {
    return processorType == 0 ? "Z80" : processorType == 1 ? "Z180" : "Z80/Z180";
}

std::string InterfaceGlimmer::TargetSuffix() {
    // Goes by the clock flags last reported by the emulator, not by the chosen options; external
    // at half rate reads "(Ext clk/2)".
    std::string text = extClockActive ? "(Ext clk" : "(Int clk";
    return text + (halfClockActive ? "/2)" : ")");
}

// An index outside the table gives null, so a caller can count up from 0 until it gets one.
const char* InterfaceGlimmer::RateText(int index) {
    return index >= 0 && index < 6 ? kRates[index] : nullptr;
}

bool InterfaceGlimmer::ShowBreakError() { return kernelcmd::showBreakError(*this, 165);
}
