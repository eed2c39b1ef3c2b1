#pragma once
// What run control and the breakpoints ask of the loaded program's debug information: modules
// and their lines, the C functions, and the symbols near an address. The Debugger holds one; the
// loaded model answers through it, and with nothing loaded every question finds nothing.
#include <cstdint>
#include <string>
#include <vector>

// A C function of the loaded program.
struct SourceFunction {
    std::string name;
    uint32_t entry = 0;  // physical entry address
    uint32_t last = 0;   // physical address of its last instruction (its return)
    // 0x0002 and 0x8000: no entry breakpoint; 0x0008: far return address.
    uint16_t flags = 0;
    // Stack offset of the return address once the frame is set up.
    uint16_t returnOffset = 0;
    const void* record = nullptr;  // the model's own record
};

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
