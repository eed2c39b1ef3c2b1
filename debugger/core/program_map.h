#pragma once
// What run control and the breakpoints ask of the loaded program's debug information: modules
// and their lines, the C functions, and the symbols near an address, answered from the
// Debugger's debug-information model.
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/core/debug_info.h"

// A C function of the loaded program: the model's record.
using SourceFunction = debug_function;

class Debugger;

// The function's return instruction, at its end: a far function's LRET takes two bytes.
inline uint32_t returnInstruction(const SourceFunction& function) {
    return function.flags & 0x0008 ? function.last - 1 : function.last;
}

// The answers of the Debugger's debug-information model; with nothing loaded every question
// finds nothing.
class ProgramMap {
public:
    explicit ProgramMap(Debugger& debugger) : debugger_(debugger) {}
    int ModuleCount() const;
    // The module number of a source file (names as written), -1 when none.
    int ModuleOf(const std::string& file) const;
    std::string ModulePath(int module) const;
    // The address of `line` in the module; a line without code moves `line` on to the next line
    // that has some. False when no later line of its part of the module has code.
    bool LineAddress(int module, int& line, uint32_t& address) const;
    // The line that holds the address; `exact` when the address starts it.
    bool AddressLine(uint32_t address, int& module, int& line, bool& exact) const;
    // The start of the source line that follows the one holding the address.
    bool NextLineAddress(uint32_t address, uint32_t& next) const;
    const SourceFunction* FunctionAt(uint32_t address) const;
    // The C functions (no labels, none without a module).
    std::vector<const SourceFunction*> Functions() const;
    // The line starts from a function's entry to its end, in address order.
    std::vector<uint32_t> LineAddresses(const SourceFunction& function) const;
    // The symbol nearest at or below the address and the distance to it.
    bool SymbolNear(uint32_t address, std::string& name, uint32_t& offset) const;
    // The address of a global symbol or a function by its name.
    bool SymbolAddress(const std::string& name, uint32_t& address) const;

private:
    DebugInfo* info() const;
    Debugger& debugger_;
};
