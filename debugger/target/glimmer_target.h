#pragma once
// What the emulator interface and the Z180 serial-kernel interface share: the Z180 MMU over the
// register image (CBAR at 30, CBR at 31, BBR at 32) and the disassembler and line assembler over
// the Z180 or Z80 instruction set.
#include <cstddef>
#include <cstdint>

#include "debugger/target/instruction_info.h"

class TargetInterface;

uint32_t z180LogicalToPhysical(const uint8_t* image, uint32_t logical);
// True when no area of the MMU setting reaches the physical address.
bool z180PhysicalToLogical(const uint8_t* image, uint32_t physical, uint16_t* logical);

int glimmerDisassemble(TargetInterface& target, bool z180, const uint8_t* code, char* text,
                       size_t capacity, uint32_t address, InstructionInfo* info);
int glimmerAssemble(TargetInterface& target, bool z180, const char* text, uint8_t* out,
                    uint32_t address);
