#pragma once
// What run control and the breakpoints ask of the loaded program's debug information: modules
// and their lines, the C functions, and the symbols near an address. The Debugger's answers from
// its debug-information model (ModelProgramMap); the base answers nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/core/debug_info.h"

// A C function of the loaded program: the model's record.
using SourceFunction = debug_function;

class Debugger;

class ProgramMap {
public:
    virtual ~ProgramMap() = default;
    virtual int ModuleCount() const { return 0; }
    // The module index of a source file (names as written), -1 when none.
    virtual int ModuleOf(const std::string&) const { return -1; }
    virtual std::string ModulePath(int) const { return {}; }
    // The address of `line` in the module; a line without code moves `line` on to the next line
    // that has some. False when no line from there on has code.
    virtual bool LineAddress(int, int&, uint32_t&) const { return false; }
    // The line that holds the address; `exact` when the address starts it.
    virtual bool AddressLine(uint32_t, int&, int&, bool&) const { return false; }
    // The start of the source line that follows the one holding the address.
    virtual bool NextLineAddress(uint32_t, uint32_t&) const { return false; }
    virtual const SourceFunction* FunctionAt(uint32_t) const { return nullptr; }
    virtual std::vector<const SourceFunction*> Functions() const { return {}; }
    // The line starts from a function's entry to its end, in address order.
    virtual std::vector<uint32_t> LineAddresses(const SourceFunction&) const { return {}; }
    // The symbol nearest at or below the address and the distance to it.
    virtual bool SymbolNear(uint32_t, std::string&, uint32_t&) const { return false; }
    // The address of a global symbol by its C name.
    virtual bool SymbolAddress(const std::string&, uint32_t&) const { return false; }
};

// The answers of the Debugger's debug-information model.
class ModelProgramMap : public ProgramMap {
public:
    explicit ModelProgramMap(Debugger& debugger) : debugger_(debugger) {}
    int ModuleCount() const override;
    int ModuleOf(const std::string& file) const override;
    std::string ModulePath(int module) const override;
    bool LineAddress(int module, int& line, uint32_t& address) const override;
    bool AddressLine(uint32_t address, int& module, int& line, bool& exact) const override;
    bool NextLineAddress(uint32_t address, uint32_t& next) const override;
    const SourceFunction* FunctionAt(uint32_t address) const override;
    std::vector<const SourceFunction*> Functions() const override;
    std::vector<uint32_t> LineAddresses(const SourceFunction& function) const override;
    bool SymbolNear(uint32_t address, std::string& name, uint32_t& offset) const override;
    bool SymbolAddress(const std::string& name, uint32_t& address) const override;

private:
    DebugInfo* info() const;
    Debugger& debugger_;
};
