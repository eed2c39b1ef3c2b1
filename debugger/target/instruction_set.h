#pragma once
// The per-processor tables of the disassembler and line assembler: rows of one instruction form
// each, grouped by length and sorted by their fixed bytes, with the mnemonic and operand pattern
// texts they are shown and typed with. The tables are made from the instruction-set
// descriptions (isa/) once and are constant afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/target/instruction_info.h"

struct OpcodeEntry {
    uint32_t length = 0;       // 1..5
    uint32_t operandMask = 0;  // bit i: byte i carries operand data
    uint32_t mnemonic = 0;     // index into the mnemonic list
    uint32_t operand1 = 0;     // index into the operand pattern list, 0 none
    uint32_t operand2 = 0;
    uint8_t flowKind = Sequential;
    uint8_t bytes[8] = {};  // the template; operand positions hold no meaning
};

struct InstructionSet {
    std::string name;
    std::vector<OpcodeEntry> rows;
    struct Group {
        uint32_t first = 0, count = 0;
    };
    std::vector<Group> groups;           // [length]: index 0 unused
    std::vector<std::string> mnemonics;  // index 0 unused
    std::vector<std::string> patterns;   // index 0: no operand
    bool prefixRule = false;             // IOI, IOE and ALTD are prefixes (Rabbit)
    bool fileStaticNames = false;        // addresses also named by file-static symbols (Rabbit)
    // Accumulator instructions take a line with or without their A, which the table spells one
    // way (Rabbit 4000).
    bool eitherAccumulatorSpelling = false;
    uint32_t maxLength() const { return static_cast<uint32_t>(groups.size()) - 1; }
};

const InstructionSet& rabbitInstructionSet();    // Rabbit 2000/3000
const InstructionSet& rabbit4kInstructionSet();  // Rabbit 4000/5000
const InstructionSet& z180InstructionSet();
const InstructionSet& z80InstructionSet();
