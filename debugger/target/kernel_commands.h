#pragma once
// The debug kernel's memory, I/O, breakpoint and routine commands as every target interface that
// speaks the packet protocol sends them: through the debugger's wrappers (which stop a running
// program for the exchange) under the interface's lock. The interfaces keep their own checks
// (kernel area, running program) and call these for the exchange itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "debugger/target/instruction_info.h"

class TargetInterface;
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

// The routine call 0x1A: true when the exchange failed. The result takes as many bytes as
// arrived, never more than `capacity` (0: a whole reply).
bool callFunction(TargetInterface& target, const uint8_t* arguments, int length, uint8_t* result,
                  size_t capacity, uint32_t timeout);

// A variable's address by its storage class and the debug information's frame mode.
uint32_t variableAddress(TargetInterface& target, const LocationRecord* location);
// A far return address read as a long: XPC in its third byte, the logical address below.
uint32_t farReturnAddress(uint32_t value);

// The serial rates of the kernel targets, fastest first; null beyond the list.
const char* kernelRateText(int index);
// " (Flash)" while the debugger debugs a program in flash.
std::string flashSuffix(const TargetInterface& target);
// The break-error dialog, on the user-interface thread; true for wait and try again.
bool showBreakError(TargetInterface& target);

// The disassembler and line assembler over a target: its MMU, the loaded program's symbols and
// the current register values.
int disassemble(TargetInterface& target, const InstructionSet& set, const uint8_t* code, char* text,
                size_t capacity, uint32_t address, InstructionInfo* info);
int assemble(TargetInterface& target, const InstructionSet& set, const char* text, uint8_t* out,
             uint32_t address);

}  // namespace kernelcmd
