#pragma once
// The Rabbit family: the Rabbit 2000 and 3000A instruction sets (the Z80 core as the Rabbit
// changed it, the Rabbit's own instructions, the ALTD, IOI and IOE prefixes), and the Rabbit
// 4000 and 5000 (their 32-bit registers, 24-bit addresses and far transfers; the 8-bit register
// loads and arithmetic behind 7Fh) as a processor set of their own.
#include "isa/isa.h"

namespace isa {

// Mnemonics in the order of the assembler's opcode table; ALTD, IOE and IOI are the prefixes.
extern const char* const kRabbitMnemonics[];  // ends with a null entry
// The form lines (see rabbit_forms.def), ends with a null entry.
extern const char* const kRabbitForms[];

// Clock cycles of the forms, ends with a null form.
extern const CycleRow kRabbitCycles[];
// Clock cycles of the Rabbit 4000's own forms that have a count, ends with a null form.
extern const CycleRow kRabbit4000Cycles[];

// The description, built once from the lines above and constant afterwards.
const Description& rabbit();

// The Rabbit 4000's own form lines (see rabbit4k_forms.def), ends with a null entry.
extern const char* const kRabbit4000Forms[];

// The Rabbit 4000 and 5000: the forms of rabbit() that they share, then their own. The
// assemblers do not take it; the debugger's disassembler does.
const Description& rabbit4000();

// Prefix bytes and their prefix bits.
constexpr uint8_t kAltdByte = 0x76, kIoiByte = 0xD3, kIoeByte = 0xDB;
constexpr int kAltd = 0x08, kIoe = 0x10, kIoi = 0x20;

}  // namespace isa
