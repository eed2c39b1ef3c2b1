// The packet commands shared by the kernel-protocol target interfaces.
#include "debugger/target/kernel_commands.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "debugger/target/comm_error.h"
#include "debugger/target/disassembler.h"
#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "debugger/target/target_interface.h"
#include "platform/base/process.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

namespace kernelcmd {

namespace {

using Locked = TargetInterface::Locked;

// The position in this table is the index that kernelRateText takes, so a new rate also needs that
// function's upper bound raised.
const char* const kRates[] = {"460800", "403200", "384000", "345600", "230400",
                              "115200", "57600",  "38400",  "19200"};

// The kernel variables below the kernel's end that a block may be written to: start and the
// largest count (the first exactly).
struct KernelArea {
    uint32_t start;
    uint32_t largest;
};
const KernelArea kKernelAreas[] = {{0x0000, 3}, {0x000E, 2},  {0x0010, 8}, {0x0018, 32},
                                   {0x0038, 8}, {0x0050, 16}, {0x0060, 46}};

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Breakpoint packets carry addresses as three bytes, low byte first: 0x012345 goes out as 45 23
// 01. Bits above the 24th are dropped.
void put24(std::vector<uint8_t>& out, uint32_t a) {
    out.insert(out.end(), {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8),
                           static_cast<uint8_t>(a >> 16)});
}

// A read of the value at an address: the reply's data, or none on failure or a short reply.
bool readValue(TargetInterface& target, uint8_t command, uint32_t address, uint16_t size,
               DebugReply& reply) {
    uint8_t request[4];
    put32(request, address);
    Locked lock(target);
    // A transfer result of 0 means success. With a size of 0 the length check always passes, which
    // readByte needs because its value comes in the reply's code and not in its data.
    return target.debugger && target.debugger->TransferPacket(command, request, 4, &reply) == 0 &&
           reply.length >= size;
}

// The answer is true on failure, the reverse of readValue, and a target without a debugger counts
// as failed. The write functions below pass it on unchanged.
bool send(TargetInterface& target, uint8_t command, const uint8_t* request, int length) {
    Locked lock(target);
    return !target.debugger || target.debugger->SendPacket(command, request, length) != 0;
}

// What the disassembler asks of the target.
class TargetDisassemblyHost : public DisassemblyHost {
public:
    // The address format is copied at construction. As disassemble and assemble build a new host
    // for each call, a changed format takes effect from the next instruction.
    explicit TargetDisassemblyHost(TargetInterface& target) : target_(target) {
        addressDigits = targetAddressFormat.addressDigits;
        logicalMask = targetAddressFormat.logicalMask;
        physicalMask = targetAddressFormat.physicalMask;
    }
    uint32_t LogicalToPhysical(uint32_t logical) override {
        return target_.LogicalToPhysical(logical);
    }
    std::string SymbolAt(uint32_t physical, bool fileStatic) override {
        // File-static names are never looked up here; they get the same empty answer as an address
        // without a symbol.
        if (fileStatic || !target_.debugger) return "";
        const char* name = target_.debugger->GetSymbol(physical);
        // GetSymbol may give null, from which a std::string must not be built.
        return name ? name : "";
    }
    bool ValueOf(const std::string& name, uint32_t& result) override {
        uint32_t size = 0;
        // FindRegister also reports the register's size, which the disassembler's interface has no
        // place for, so it is dropped.
        return target_.FindRegister(name.c_str(), result, size);
    }
    // Operands are the debugger's C expressions: numbers decimal unless written otherwise,
    // functions and variables by their C names, registers by their values.
    bool Evaluate(const std::string& expression, uint32_t& result) override {
        // An interface without a debugger of its own falls back to the current host; when there is
        // none either, the expression counts as not evaluated.
        TargetHost* host = target_.debugger ? target_.debugger : TargetHost::Current();
        return host && host->EvaluateOperand(expression, result);
    }

private:
    // Held by reference, so the host must not outlive the target; both users below keep it as a
    // local of one call.
    TargetInterface& target_;
};

}  // namespace

// The flag is the only way to tell a failed read from a byte that is 0. The other readers below
// answer 0 in both cases.
uint8_t readByte(TargetInterface& target, uint32_t address, bool* failed) {
    if (failed) *failed = false;
    DebugReply reply;
    if (!readValue(target, 0x37, address, 0, reply)) {
        if (failed) *failed = true;
        return 0;
    }
    return reply.code;
}

uint16_t readWord(TargetInterface& target, uint32_t address) {
    DebugReply reply;
    if (!readValue(target, 0x38, address, 2, reply)) return 0;
    // The low byte comes first: data 34 12 gives 0x1234.
    return static_cast<uint16_t>(reply.data[0] | reply.data[1] << 8);
}

uint32_t readLong(TargetInterface& target, uint32_t address) {
    DebugReply reply;
    if (!readValue(target, 0x39, address, 4, reply)) return 0;
    uint32_t v = 0;
    // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    for (int i = 0; i < 4; ++i) v |= uint32_t{reply.data[i]} << (8 * i);
    return v;
}

// The word is read here and not through readWord, so that a failed read answers 0 and not the
// mapping of logical address 0.
uint32_t readPointer(TargetInterface& target, uint32_t address) {
    DebugReply reply;
    if (!readValue(target, 0x38, address, 2, reply)) return 0;
    return target.LogicalToPhysical(static_cast<uint16_t>(reply.data[0] | reply.data[1] << 8));
}

bool writeByte(TargetInterface& target, uint32_t address, uint8_t value) {
    uint8_t request[5];
    put32(request, address);
    request[4] = value;
    return send(target, 0x3B, request, 5);
}

bool writeWord(TargetInterface& target, uint32_t address, uint16_t value) {
    uint8_t request[6];
    put32(request, address);
    put16(request + 4, value);
    return send(target, 0x3C, request, 6);
}

bool writeLong(TargetInterface& target, uint32_t address, uint32_t value) {
    uint8_t request[8];
    put32(request, address);
    put32(request + 4, value);
    return send(target, 0x3D, request, 8);
}

// A reply shorter than the width counts as a failure and gives 0, like a port that reads 0. With a
// width of 1, further bytes of the reply are ignored.
uint16_t readIO(TargetInterface& target, uint8_t command, uint16_t port, int width) {
    uint8_t request[2];
    put16(request, port);
    DebugReply reply;
    Locked lock(target);
    if (!target.debugger || target.debugger->TransferPacket(command, request, 2, &reply) != 0 ||
        reply.length < width)
        return 0;
    return width == 1 ? reply.data[0] : static_cast<uint16_t>(reply.data[0] | reply.data[1] << 8);
}

bool writeIO(TargetInterface& target, uint8_t command, uint16_t port, uint8_t value) {
    uint8_t request[3];
    put16(request, port);
    request[2] = value;
    return send(target, command, request, 3);
}

// An area matches only at its very start: two bytes at 0x0018 pass, the same two at 0x001A do not,
// although they lie inside the 32 bytes. The area at 0 takes exactly 3 bytes, the others any count
// up to their largest.
bool kernelBlockAllowed(uint32_t address, uint32_t count) {
    for (const KernelArea& area : kKernelAreas)
        if (address == area.start &&
            (area.start == 0 ? count == area.largest : count <= area.largest))
            return true;
    // Here, unlike in the table's areas, a write may start at any of the sixteen addresses.
    return address >= 0xC0 && address <= 0xCF && count <= 16;
}

bool readBlock(TargetInterface& target, uint32_t address, uint8_t* buffer, uint32_t count,
               uint32_t piece) {
    // The lock is held over all pieces, so they form one exchange as far as other users of the
    // lock are concerned.
    Locked lock(target);
    while (count > 0) {
        // A count of 300 with pieces of 128 is read as 128, 128 and 44. The piece size must not be
        // 0, or the loop would make no progress. After a failure the buffer keeps the pieces that
        // were already read.
        uint32_t n = std::min(count, piece);
        uint8_t request[10] = {};
        put32(request, address);
        put32(request + 4, n);
        if (!target.debugger || target.debugger->ReadBlock(request, 10, buffer, n) != 0)
            return true;
        address += n;
        buffer += n;
        count -= n;
    }
    return false;
}

// The request has the address, the count and then a 1, where sendFill puts a 2; its last two bytes
// stay 0. The data is passed separately.
bool writeBlock(TargetInterface& target, uint32_t address, const uint8_t* data, uint32_t count) {
    uint8_t request[11] = {};
    put32(request, address);
    put32(request + 4, count);
    request[8] = 1;
    Locked lock(target);
    return !target.debugger || target.debugger->WriteBlock(request, data, count) != 0;
}

// The return value speaks only of the send. When that fails, the flag is left as it was, so a
// caller that looks at it must give it a value first.
bool sendFill(TargetInterface& target, uint32_t address, uint32_t count, uint8_t value,
              bool* noAnswer) {
    uint8_t request[10];
    put32(request, address);
    put32(request + 4, count);
    request[8] = 2;
    request[9] = value;
    Locked lock(target);
    if (target.SendCommand(0x28, request, 10) != 0) return true;
    uint8_t done = 0;
    // The lock is still held during this wait, so that no other command under it can take the byte
    // that ends the fill.
    bool none = target.GetByteWait(&done, 10000);
    if (noAnswer) *noAnswer = none;
    return false;
}

// The program's bytes at the entries from `first` on, read before they are planted. Near
// addresses (the list is sorted) share one block. True when a read failed.
bool readProgramBytes(TargetInterface& target, TSWBreakPointList& list, size_t first, size_t n,
                      std::vector<uint8_t>& bytes) {
    // A gap shorter than a block read's own traffic is cheaper read than asked for anew.
    constexpr uint32_t kJoinGap = 32, kLongestBlock = 256;
    // Entries are gathered into runs, and each run is read as one block. With breakpoints at
    // 0x1000, 0x1010 and 0x1040, the first two are 16 apart and share a block of 17 bytes; the
    // third is 48 further on and gets its own. The distance from the start stays below 256, so no
    // block is longer than that.
    bytes.assign(n, 0);
    std::vector<uint8_t> block;
    for (size_t i = 0; i < n;) {
        uint32_t start = list[first + i].address;
        size_t last = i;
        while (last + 1 < n &&
               list[first + last + 1].address - list[first + last].address <= kJoinGap &&
               list[first + last + 1].address - start < kLongestBlock)
            ++last;
        block.resize(list[first + last].address - start + 1);
        if (target.ReadBlock(start, block.data(), static_cast<uint32_t>(block.size()))) return true;
        // This loop moves the outer index too, leaving it at the first entry after the run.
        for (; i <= last; ++i) bytes[i] = block[list[first + i].address - start];
    }
    return false;
}

// Sends the entries from `first` with these saved bytes to the kernel's removal; false when it
// did not reach the kernel.
bool sendRemoval(TargetHost& debugger, TSWBreakPointList& list, const std::vector<size_t>& sent,
                 size_t first, size_t n, const uint8_t* saved) {
    // Each entry takes four bytes, three of address and one of program, after the count byte: 63
    // entries make 253 bytes, as many as 84 entries of three bytes make when planting. The batch
    // sizes of both callers follow from this.
    std::vector<uint8_t> request = {static_cast<uint8_t>(n)};
    for (size_t i = 0; i < n; ++i) {
        put24(request, list[sent[first + i]].address);
        // Without separate saved bytes, each entry's own stored byte is sent. The undo in
        // insertBreakpoints passes its own, since the entries do not hold them yet.
        request.push_back(saved ? saved[i] : list[sent[first + i]].replaced);
    }
    return debugger.SendPacket(0x2E, request.data(), static_cast<int>(request.size())) == 0;
}

// The answer is false on every path; whether a breakpoint is in place shows only in its entry's
// planted mark. A batch whose program bytes can't be read is skipped and its marks stay as they
// were.
bool insertBreakpoints(TargetInterface& target) {
    TargetHost* debugger = target.debugger;
    if (!debugger) return false;
    TSWBreakPointList& list = debugger->swBreakpoints;
    if (list.Count() == 0) return false;
    Locked lock(target);
    std::vector<size_t> all(list.Count());
    // The removal finds its entries through a list of indices. This one maps every position to
    // itself, so that a batch can be undone with the same function.
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::vector<uint8_t> original;
    for (size_t first = 0; first < list.Count(); first += 84) {
        size_t n = std::min<size_t>(84, list.Count() - first);
        // The saved bytes are the ones read here, not the reply's: a request sent again after
        // its answer went astray finds the breakpoints of the first one in place and answers
        // those.
        if (readProgramBytes(target, list, first, n, original)) continue;
        std::vector<uint8_t> request = {static_cast<uint8_t>(n)};
        for (size_t i = 0; i < n; ++i) put24(request, list[first + i].address);
        DebugReply reply;
        bool answered = debugger->TransferPacket(0x2B, request.data(),
                                                 static_cast<int>(request.size()), &reply) == 0 &&
                        reply.length >= n;
        // Without a whole answer the kernel may have planted them all the same: the program's
        // bytes go back, or stay on the books for a later removal.
        if (!answered) {
            bool undone = true;
            // A batch of 84 is undone as 63 and 21. The results are joined with &=, which does not
            // short-circuit, so the second part is sent even when the first failed.
            for (size_t at = 0; at < n; at += 63)
                undone &= sendRemoval(*debugger, list, all, first + at,
                                      std::min<size_t>(63, n - at), original.data() + at);
            if (undone) continue;
        }
        // Reached after a whole answer or an incomplete undo. In the second case some entries may
        // not be planted in fact, but marking them is harmless: removal then writes back the
        // program's own byte.
        for (size_t i = 0; i < n; ++i) {
            list[first + i].replaced = original[i];
            list[first + i].planted = true;
        }
    }
    return false;
}

// As with planting, the answer is always false and the marks tell the outcome. An entry whose
// removal failed keeps its mark, so a later call with plantedOnly sends it again.
bool removeBreakpoints(TargetInterface& target, bool plantedOnly) {
    TargetHost* debugger = target.debugger;
    if (!debugger) return false;
    TSWBreakPointList& list = debugger->swBreakpoints;
    if (list.Count() == 0) return false;
    Locked lock(target);
    // The saved byte of a breakpoint that never was planted is not the program's: writing it
    // back would overwrite the program.
    std::vector<size_t> sent;
    for (size_t i = 0; i < list.Count(); ++i)
        if (!plantedOnly || list[i].planted) sent.push_back(i);
    for (size_t first = 0; first < sent.size(); first += 63) {
        size_t n = std::min<size_t>(63, sent.size() - first);
        // Only a removal that reached the kernel clears the marks.
        if (!sendRemoval(*debugger, list, sent, first, n, nullptr)) continue;
        for (size_t i = 0; i < n; ++i) list[sent[first + i]].planted = false;
    }
    return false;
}

// A debugger must be attached; it is not checked here. The running state is cleared first, because
// the debugger's wrappers stop a running program for an exchange and this one has already stopped.
void endRun(TargetInterface& target, bool startLifted) {
    TargetHost* debugger = target.debugger;
    Locked lock(target);
    debugger->SetRunning(false);
    if (debugger->softwareBreakpoints.load()) target.RemoveBreakpoints();
    if (startLifted) target.SetExecBreakpoint(target.runStartAddress);
    // 0xFFFFFFFF marks an unused place among the run's breakpoints.
    for (uint32_t b : target.runBreakpoints)
        if (b != 0xFFFFFFFF && !debugger->UserBreakpointAt(b)) target.ClearBreakpoint(b);
}

// The ring must have room for 32 images of this size. The head is the slot written next: it goes
// from 31 back to 0, and once the count has reached 32, each run overwrites the oldest image.
void recordRun(TargetInterface& target, const uint8_t* image, uint8_t* previous, uint8_t* ring,
               size_t size) {
    std::memcpy(ring + target.backStepHead * size, image, size);
    target.backStepHead = (target.backStepHead + 1) & 31;
    if (target.backStepCount < 32) ++target.backStepCount;
    std::memcpy(previous, image, size);
}

int backStep(TargetInterface& target, uint8_t* image, uint8_t* previous, const uint8_t* ring,
             size_t size) {
    if (target.debugger && target.debugger->running.load()) {
        displayError(501, "back step");
        return 0;
    }
    // The image from before the step back is kept as the previous one, even when the history is
    // empty and nothing is restored.
    std::memcpy(previous, image, size);
    if (target.backStepCount > 0) {
        // The head points past the newest image, so it moves back before the copy. After 33 runs
        // it is 1, and the step back takes slot 0, which holds the 33rd image; from 0 the mask
        // leads to 31.
        target.backStepHead = (target.backStepHead - 1) & 31;
        --target.backStepCount;
        std::memcpy(image, ring + target.backStepHead * size, size);
        target.WriteRegisters();
    }
    return 0;
}

uint8_t wakeKernel(TargetInterface& target) {
    sleepMs(200);
    target.PutByte(0x00);
    sleepMs(50);
    // Whatever came in before is thrown away, so that the byte read below can be taken as the
    // answer to the 0x55.
    target.port.Purge();
    target.PutByte(0x55);
    uint8_t answer = 0;
    bool none = target.GetByteWait(&answer, 250);
    return !none && (answer == 0xAA || answer == 0xA5) ? answer : 0;
}

bool identify(TargetInterface& target, uint8_t answer, DebugReply& reply) {
    bool failed = false;
    // The waiting reply has to be taken first, or the query would find it in place of its own. The
    // query then overwrites it in the same record.
    if (answer == 0xA5) failed = target.ReceiveReply(&reply) != 0;
    if (!failed) failed = target.Query(0x18, &reply, 50) != 0;
    return failed;
}

RateChange agreeRate(TargetInterface& target, int& requested, int portNumber, DebugReply& reply,
                     bool rtsHandshake) {
    WWindow* main = target.debugger ? target.debugger->mainWindow : nullptr;
    sleepMs(250);
    // The rate travels in hundreds as 16 bits, low byte first: 115200 becomes 1152, or 0x0480,
    // sent as 80 04. All rates of the table are multiples of 100, so nothing is lost.
    uint8_t request[2] = {static_cast<uint8_t>(requested / 100),
                          static_cast<uint8_t>((requested / 100) >> 8)};
    if (target.Transact(0x36, request, 2, &reply, 50) != 0) return kRateNotAsked;
    if (reply.code == 'E') {
        // An offer uses the same form: data 80 04 means 115200. It is written back to the caller's
        // rate, so the port is set to what the kernel can do.
        int offered = (reply.data[0] | reply.data[1] << 8) * 100;
        WMessageBox::Show(main, ravel::formatString(105, requested, offered), "", MB_ICONHAND);
        requested = offered;
        target.maxTargetRate = offered;
    }
    // The port changes only after the kernel's reply, which still arrives at the old rate.
    if (!target.port.SetRate(requested, rtsHandshake)) {
        WMessageBox::Show(main, ravel::formatString(101, requested, portNumber), "", MB_ICONHAND);
        return kRateNotSet;
    }
    sleepMs(250);
    return kRateAgreed;
}

// A debugger must be attached and runStartAddress already set. That is the address compared with
// the breakpoints, while pc is only handed on to carryOut.
bool launch(TargetInterface& target, uint16_t pc, uint32_t breakpoint1, uint32_t breakpoint2,
            uint32_t window, uint32_t decodeAddress, const CarryOut& carryOut) {
    constexpr uint32_t kNone = 0xFFFFFFFF;
    TargetHost* debugger = target.debugger;
    uint32_t start = target.runStartAddress;
    bool host = debugger->softwareBreakpoints.load();
    // A run to where it starts goes on to the next time the program gets there.
    bool under =
        (host ? debugger->swBreakpoints.Contains(start) : debugger->UserBreakpointAt(start)) ||
        debugger->TemporaryBreakpointAt(start) ||
        (host && (breakpoint1 == start || breakpoint2 == start));
    if (under) {
        if (!host) {
            target.ClearBreakpoint(start);
            // The target keeps this breakpoint itself, so it is taken out for the run. The mark
            // records that endRun has to be told to set it again.
            target.startBreakpointLifted = true;
        } else {
            // The host's breakpoints are not planted yet, so this reads the program's own
            // instruction. At most 8 bytes are read whatever the window; with a smaller one the
            // rest stay 0.
            uint8_t code[8] = {};
            if (target.ReadBlock(start, code, std::min<uint32_t>(window, sizeof code)))
                return false;
            InstructionInfo info;
            // Only the length and the decoded information are wanted, hence no text buffer.
            int length = target.Disassemble(code, nullptr, 0, decodeAddress, &info);
            if (!carryOut(pc, code, length, info)) return false;
        }
    }

    if (breakpoint1 != kNone && target.SetExecBreakpoint(breakpoint1)) return false;
    if (breakpoint2 != kNone && target.SetExecBreakpoint(breakpoint2)) {
        // The first temporary breakpoint is taken back, as no run follows whose end would clear
        // it.
        if (breakpoint1 != kNone) target.ClearBreakpoint(breakpoint1);
        return false;
    }
    // Planting comes last, since an earlier one would have put breakpoint bytes into the code read
    // above.
    if (host) target.InsertBreakpoints();
    return true;
}

void go(TargetInterface& target, bool stepping) {
    TargetHost* debugger = target.debugger;
    // The debugger already counts the program as running when go is sent. A failed send therefore
    // has to pass through HandleStop and can't simply return.
    debugger->SetRunning(true);
    debugger->SendToMain("CMDupdateMenus", stepping ? 3 : 4, 0);
    sleepMs(10);
    if (target.SendCode(0x33) != 0) {
        target.HandleStop(0x69, false);
        return;
    }
    debugger->StartMonitor(true);
}

// The number is the three-bit condition field of the opcode: JP Z is 0xCA, and (0xCA >> 3) & 7 is
// 1. With flags 0x41, both Z and C hold. Numbers above 7 are treated as M.
bool conditionHolds(uint8_t f, int cc) {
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

bool callFunction(TargetInterface& target, const uint8_t* arguments, int length, uint8_t* result,
                  size_t capacity, uint32_t timeout) {
    // The reply goes into the target's own record and not a local one, so it can still be looked
    // at after the call.
    DebugReply& reply = target.replyRecord;
    // The length must fit in 16 bits; the cast would cut off a larger one.
    if (target.Transact(0x1A, arguments, static_cast<uint16_t>(length), &reply, timeout) != 0)
        return true;
    if (result) {
        size_t room = capacity ? capacity : sizeof reply.data;
        // An empty reply thus leaves a 0 in the first byte, so the buffer needs room for at least
        // one.
        result[0] = 0;
        // A reply of 10 bytes with a capacity of 4 copies 4. With a capacity of 0 the buffer must
        // be as large as the reply's data.
        std::memcpy(result, reply.data, std::min({size_t{reply.length}, room, sizeof reply.data}));
    }
    return false;
}

// An address of 0 also stands for no location, an unknown storage class or an unknown frame mode,
// so callers can't tell these from a variable at 0.
uint32_t variableAddress(TargetInterface& target, const LocationRecord* location) {
    if (!location) return 0;
    switch (location->storageClass) {
    case 0: return location->value;
    case 1:
    case 2: {
        TargetHost* debugger = target.debugger;
        int mode = debugger ? debugger->FrameMode() : 0;
        // Before the frame is set up, the address is worked out as if the frame lay two bytes
        // below the stack pointer. With SP at 0xDFF0 and an offset of 4 the result is 0xDFF2.
        if (mode == 0 && debugger && debugger->FrameNotSetUp(target.GetPCPhysical()))
            return target.GetSPPhysical() + location->value - 2;
        if (mode == 0) return target.GetFramePhysical() + location->value;
        if (mode == 1) return target.GetSPPhysical() + location->value;
        return 0;
    }
    default: return 0;
    }
}

uint32_t farReturnAddress(uint32_t value) {
    uint32_t low = value & 0xFFFF;
    // XPC counts only for logical addresses from 0xE000 up, and is added in units of 0x1000.
    // 0x0076E123 gives 0x76000 + 0xE123 = 0x84123, while 0x00761234 gives 0x1234. The result is
    // kept to 20 bits and the value's top byte is ignored.
    return low >= 0xE000 ? (((value & 0xFF0000) >> 4) + low) & 0xFFFFF : low;
}

bool loadImage(WWindow* main, bool builtIn, const std::string& resource, const std::string& name,
               std::vector<uint8_t>& image) {
    // A file that can't be opened leaves the image as it was; an empty file counts as read and
    // gives an empty image.
    auto readFile = [&](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        image.assign(std::istreambuf_iterator<char>(in), {});
        return !in.bad();
    };
    // A missing built-in copy ends in its message; the named file is not tried in its place.
    if (builtIn) {
        if (readFile(platform::programFolder() + "/Resources/" + resource)) return true;
        WMessageBox::Show(main, ravel::formatString(121, resource.c_str()), "Builtin error",
                          MB_ICONEXCLAMATION);
        return false;
    }
    std::string path =
        name.empty() || name[0] == '/' ? name : platform::programFolder() + "/" + name;
    // An empty name goes straight to the message without trying to open anything.
    if (!name.empty() && readFile(path)) return true;
    WMessageBox::Show(main, ravel::formatString(109, name.c_str()), "Open error",
                      MB_ICONEXCLAMATION);
    return false;
}

const char* kernelRateText(int index) {
    // 8 is the last index of kRates and has to change together with the table.
    if (index < 0 || index > 8) return nullptr;
    return kRates[index];
}

std::string flashSuffix(const TargetInterface& target) {
    return target.debugger && target.debugger->flashDebug.load() ? " (Flash)" : "";
}

bool showBreakError(TargetInterface& target, int textId) {
    // Asked from whatever thread stops the target; dialogs belong to the user-interface thread.
    int answer = 0;
    // The function passed holds references to this call's locals, and the answer is read right
    // afterwards, so the call must not return before the dialog has closed.
    WApplication::Invoke(
        [&] {
            BreakError dialog(ravel::stringText(textId));
            dialog.Create(target.debugger ? target.debugger->mainWindow : nullptr);
            answer = dialog.GetReturnValue();
        },
        true);
    return answer != 0;
}

// The returned length is what launch hands to carryOut. Text may be null with a capacity of 0 when
// only the length and the information are needed.
int disassemble(TargetInterface& target, const InstructionSet& set, const uint8_t* code, char* text,
                size_t capacity, uint32_t address, InstructionInfo* info) {
    TargetDisassemblyHost host(target);
    return disassembleInstruction(set, host, code, text, capacity, address, info);
}

int assemble(TargetInterface& target, const InstructionSet& set, const char* text, uint8_t* out,
             uint32_t address) {
    // The same kind of host serves both directions, so names in a typed line are resolved just as
    // they are for the disassembler.
    TargetDisassemblyHost host(target);
    return assembleLine(set, host, text, out, address);
}

}  // namespace kernelcmd
