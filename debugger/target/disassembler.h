#pragma once
// The disassembler and line assembler engine: one instruction shown as a listing line, or one
// typed line turned into bytes, through an instruction table. Stateless: what it needs of the
// target (the MMU, symbol names, expression values) it asks of its host.
#include <cstddef>
#include <cstdint>
#include <string>

#include "debugger/target/instruction_info.h"
#include "debugger/target/instruction_set.h"

class DisassemblyHost {
public:
    virtual ~DisassemblyHost() = default;
    // The physical address of a logical one, as the target's MMU maps it.
    virtual uint32_t LogicalToPhysical(uint32_t logical) = 0;
    // The name of the symbol at exactly this physical address, empty for none; fileStatic asks
    // among the file-static symbols instead of the global ones.
    virtual std::string SymbolAt(uint32_t physical, bool fileStatic);
    // The value of an operand's expression; false when it is not one. The default reads numbers
    // in hex, as the disassembler shows them, and names through ValueOf.
    virtual bool Evaluate(const std::string& expression, uint32_t& value);
    // The value of a name in an expression (a register or a symbol); false for none.
    virtual bool ValueOf(const std::string& name, uint32_t& value);

    int addressDigits = 5;
    uint32_t logicalMask = 0xFFFF;
    uint32_t physicalMask = 0xFFFFF;
};

// Decodes the instruction at `code` (at least 7 bytes readable) that stands at `address`; writes
// its listing line into `text` (capacity bytes, cut to fit) when one is given, and its flow kind
// and last operand value into `info`. Returns the bytes it takes, prefixes included, at least 1.
int disassembleInstruction(const InstructionSet& set, DisassemblyHost& host, const uint8_t* code,
                           char* text, size_t capacity, uint32_t address, InstructionInfo* info);

// Assembles one line for `address` into `out` (8 bytes); returns the byte count, 0 when the line
// cannot be assembled.
int assembleLine(const InstructionSet& set, DisassemblyHost& host, const char* text, uint8_t* out,
                 uint32_t address);

// The row the bytes at `code` decode to, after `prefixes` Rabbit prefix bytes; none for unknown
// bytes.
const OpcodeEntry* findInstruction(const InstructionSet& set, const uint8_t* code, int& prefixes);
