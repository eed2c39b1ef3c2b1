#pragma once
// The debug kernel's memory, I/O, breakpoint and routine commands as every target interface that
// speaks the packet protocol sends them: through the debugger's wrappers (which stop a running
// program for the exchange) under the interface's lock. The interfaces keep their own checks
// (kernel area, running program) and call these for the exchange itself.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debugger/target/instruction_info.h"

class TargetInterface;
class WWindow;
struct DebugReply;
struct InstructionSet;
struct LocationRecord;

namespace kernelcmd {

inline void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads answer 0 on failure; writes answer true on failure (also without a debugger).
uint8_t readByte(TargetInterface& target, uint32_t address, bool* failed);
uint16_t readWord(TargetInterface& target, uint32_t address);
uint32_t readLong(TargetInterface& target, uint32_t address);
// The 16-bit word at the address, taken as a logical address and mapped.
uint32_t readPointer(TargetInterface& target, uint32_t address);
bool writeByte(TargetInterface& target, uint32_t address, uint8_t value);
bool writeWord(TargetInterface& target, uint32_t address, uint16_t value);
bool writeLong(TargetInterface& target, uint32_t address, uint32_t value);

// An I/O read (internal 0x3A, external 0x2F) whose value is `width` bytes of the reply.
uint16_t readIO(TargetInterface& target, uint8_t command, uint16_t port, int width);
bool writeIO(TargetInterface& target, uint8_t command, uint16_t port, uint8_t value);

// Whether a block write below the kernel's end is one the kernel allows: into one of its
// variables the debugger may set, within that variable's size.
bool kernelBlockAllowed(uint32_t address, uint32_t count);

// Block reads in pieces of at most `piece` bytes; a count of 0 sends nothing.
bool readBlock(TargetInterface& target, uint32_t address, uint8_t* buffer, uint32_t count,
               uint32_t piece);
// One block write of the whole count.
bool writeBlock(TargetInterface& target, uint32_t address, const uint8_t* data, uint32_t count);
// The fill request, sent directly; true when the send failed. The kernel's byte after the fill
// is awaited for up to 10 s; `noAnswer` tells whether it stayed away.
bool sendFill(TargetInterface& target, uint32_t address, uint32_t count, uint8_t value,
              bool* noAnswer);

// Plants the debugger's software breakpoints in packets of 84 (each takes its saved byte from
// the reply) and lifts them in packets of 63; with `plantedOnly` only those planted go back.
bool insertBreakpoints(TargetInterface& target);
bool removeBreakpoints(TargetInterface& target, bool plantedOnly);
// What a stop does to the breakpoints of the run, under the lock: lifted breakpoints, the start
// breakpoint set again when `startLifted`, the run's temporary breakpoints cleared unless a user
// breakpoint shares their address.
void endRun(TargetInterface& target, bool startLifted);

// The back-step history: a run stores the image in the ring of 32 (the oldest goes) and as the
// previous image; a step back restores the newest and writes it to the target.
void recordRun(TargetInterface& target, const uint8_t* image, uint8_t* previous, uint8_t* ring,
               size_t size);
int backStep(TargetInterface& target, uint8_t* image, uint8_t* previous, const uint8_t* ring,
             size_t size);

// The connect's exchanges with a resident kernel. The wake-up at the current rate answers the
// kernel's byte (0xAA, or 0xA5 with a reply waiting), 0 when none came.
uint8_t wakeKernel(TargetInterface& target);
// The kernel's identity after its answer, into the reply; true when the exchange failed.
bool identify(TargetInterface& target, uint8_t answer, DebugReply& reply);
// Asks the kernel for the requested rate and sets the port to it (with or without the RTS
// handshake); the kernel may offer a lower one (message 105), which becomes the requested rate
// and the most the target takes.
enum RateChange { kRateAgreed, kRateNotAsked, kRateNotSet };
RateChange agreeRate(TargetInterface& target, int& requested, int portNumber, DebugReply& reply,
                     bool rtsHandshake);

// Readies a run from the program counter: the instruction under a breakpoint is carried out
// first (`window` bytes read at the start, decoded at `decodeAddress`, then `carryOut`), the
// run's temporary breakpoints and the host's breakpoints are planted. False when the run must
// not start.
using CarryOut =
    std::function<bool(uint16_t pc, const uint8_t* code, int length, const InstructionInfo& info)>;
bool launch(TargetInterface& target, uint16_t pc, uint32_t breakpoint1, uint32_t breakpoint2,
            uint32_t window, uint32_t decodeAddress, const CarryOut& carryOut);
// Tells the debugger that the program runs and sends go; a failed go ends in the stop of code
// 0x69, a sent one starts the monitor.
void go(TargetInterface& target, bool stepping);
// The eight conditions of JP cc and RET cc (NZ, Z, NC, C, NV, V, P, M) over the flags.
bool conditionHolds(uint8_t flags, int cc);

// The routine call 0x1A: true when the exchange failed. The result takes as many bytes as
// arrived, never more than `capacity` (0: a whole reply).
bool callFunction(TargetInterface& target, const uint8_t* arguments, int length, uint8_t* result,
                  size_t capacity, uint32_t timeout);

// A variable's address by its storage class and the debug information's frame mode.
uint32_t variableAddress(TargetInterface& target, const LocationRecord* location);
// A far return address read as a long: XPC in its third byte, the logical address below.
uint32_t farReturnAddress(uint32_t value);

// An image the host downloads: the program folder's built-in copy of the resource, or the named
// file (a relative name from the program folder). False after message 121 or 109.
bool loadImage(WWindow* main, bool builtIn, const std::string& resource, const std::string& name,
               std::vector<uint8_t>& image);

// The serial rates of the kernel targets, fastest first; null beyond the list.
const char* kernelRateText(int index);
// " (Flash)" while the debugger debugs a program in flash.
std::string flashSuffix(const TargetInterface& target);
// The break-error dialog with the text of the string, on the user-interface thread; true for
// wait and try again.
bool showBreakError(TargetInterface& target, int textId = 164);

// The disassembler and line assembler over a target: its MMU, the loaded program's symbols and
// the current register values.
int disassemble(TargetInterface& target, const InstructionSet& set, const uint8_t* code, char* text,
                size_t capacity, uint32_t address, InstructionInfo* info);
int assemble(TargetInterface& target, const InstructionSet& set, const char* text, uint8_t* out,
             uint32_t address);

}  // namespace kernelcmd
