#pragma once
// The Rabbit family: the Rabbit 2000 and 3000A instruction sets (the Z80 core as the Rabbit
// changed it, the Rabbit's own instructions, the ALTD, IOI and IOE prefixes). The Rabbit 4000
// and 5000 additions (24-bit addresses, their prefixes) are further forms and processor bits of
// the same description.
#include "isa/isa.h"

namespace isa {

// Mnemonics in the order of the assembler's opcode table; ALTD, IOE and IOI are the prefixes.
extern const char* const kRabbitMnemonics[];  // ends with a null entry
// The form lines (see rabbit_forms.def), ends with a null entry.
extern const char* const kRabbitForms[];

struct CycleRow {
    const char* form;  // "mnemonic|first|second" as in the form lines
    unsigned count;
    unsigned second;
};
// Clock cycles of the forms, ends with a null form.
extern const CycleRow kRabbitCycles[];

// The description, built once from the lines above and constant afterwards.
const Description& rabbit();

// Prefix bytes and their prefix bits.
constexpr uint8_t kAltdByte = 0x76, kIoiByte = 0xD3, kIoeByte = 0xDB;
constexpr int kAltd = 0x08, kIoe = 0x10, kIoi = 0x20;

}  // namespace isa
