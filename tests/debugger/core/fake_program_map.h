/*
 * Answers a debugger's questions about modules, lines, functions and symbols by scanning public
 * containers that a test fills directly. Nothing is cached, so a change to a table shows in the
 * next query. Queries by address over the lines work on a sorted copy, in which a line's code runs
 * up to the next entry of whatever module. A query that returns false leaves its output parameters
 * untouched.
 */
#pragma once
// A program's debug information given as tables: modules, line starts, functions and symbols,
// for tests of breakpoints and run control over code assembled by hand.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "debugger/core/program_map.h"

namespace ravel_test {

// The start of one line's code; module is an index into FakeProgramMap::modules.
struct FakeLine {
    int module;
    int line;
    uint32_t address;
};

// last is the function's final address, not one past it: FunctionAt and LineAddresses both count
// it in.
inline SourceFunction function(const char* name, uint32_t entry, uint32_t last, uint16_t flags = 0,
                               uint16_t returnOffset = 0) {
    SourceFunction f;
    f.type = 1;
    f.name = name;
    f.entry = entry;
    f.last = last;
    f.flags = flags;
    f.returnOffset = returnOffset;
    return f;
}

class FakeProgramMap : public ProgramMap {
public:
    std::vector<std::string> modules;
    std::vector<FakeLine> lines;  // any order
    std::vector<SourceFunction> functions;
    std::map<std::string, uint32_t> symbols;
    uint32_t codeEnd = 0xFFFFFFFF;  // the last line ends here

    int ModuleCount() const override { return static_cast<int>(modules.size()); }
    int ModuleOf(const std::string& file) const override {
        for (size_t i = 0; i < modules.size(); ++i)
            if (modules[i] == file) return static_cast<int>(i);
        return -1;
    }
    std::string ModulePath(int module) const override {
        return module >= 0 && module < ModuleCount() ? modules[static_cast<size_t>(module)] : "";
    }
    bool LineAddress(int module, int& line, uint32_t& address) const override {
        const FakeLine* best = nullptr;
        for (const FakeLine& l : lines)
            if (l.module == module && l.line >= line && (!best || l.line < best->line)) best = &l;
        if (!best) return false;
        line = best->line;
        address = best->address;
        return true;
    }
    bool AddressLine(uint32_t address, int& module, int& line, bool& exact) const override {
        std::vector<FakeLine> sorted = byAddress();
        for (size_t i = 0; i < sorted.size(); ++i) {
            // The end is exclusive. With starts at 0x100 and 0x108, address 0x107 belongs to the
            // first line with exact false, and 0x108 to the second with exact true. Addresses
            // below the first start belong to no line.
            uint32_t end = i + 1 < sorted.size() ? sorted[i + 1].address : codeEnd;
            if (address >= sorted[i].address && address < end) {
                module = sorted[i].module;
                line = sorted[i].line;
                exact = address == sorted[i].address;
                return true;
            }
        }
        return false;
    }
    bool NextLineAddress(uint32_t address, uint32_t& next) const override {
        for (const FakeLine& l : byAddress())
            if (l.address > address) {
                next = l.address;
                return true;
            }
        return false;
    }
    // The pointer goes into functions, so it is valid only until that vector reallocates. Where
    // ranges overlap, the earlier entry wins.
    const SourceFunction* FunctionAt(uint32_t address) const override {
        for (const SourceFunction& f : functions)
            if (address >= f.entry && address <= f.last) return &f;
        return nullptr;
    }
    std::vector<const SourceFunction*> Functions() const override {
        std::vector<const SourceFunction*> all;
        for (const SourceFunction& f : functions) all.push_back(&f);
        return all;
    }
    std::vector<uint32_t> LineAddresses(const SourceFunction& f) const override {
        std::vector<uint32_t> all;
        for (const FakeLine& l : byAddress())
            if (l.address >= f.entry && l.address <= f.last) all.push_back(l.address);
        return all;
    }
    // Finds the highest symbol at or below the address: with one at 0x200, address 0x205 gives
    // offset 5. Among symbols of equal address the alphabetically first name wins, as the map runs
    // in name order and only a higher address replaces best.
    bool SymbolNear(uint32_t address, std::string& name, uint32_t& offset) const override {
        const std::pair<const std::string, uint32_t>* best = nullptr;
        for (auto& s : symbols)
            if (s.second <= address && (!best || s.second > best->second)) best = &s;
        if (!best) return false;
        name = best->first;
        offset = address - best->second;
        return true;
    }
    bool SymbolAddress(const std::string& name, uint32_t& address) const override {
        auto it = symbols.find(name);
        if (it == symbols.end()) return false;
        address = it->second;
        return true;
    }

private:
    // The order of entries with equal addresses is unspecified, because std::sort is not stable.
    std::vector<FakeLine> byAddress() const {
        std::vector<FakeLine> sorted = lines;
        std::sort(sorted.begin(), sorted.end(),
                  [](const FakeLine& a, const FakeLine& b) { return a.address < b.address; });
        return sorted;
    }
};

}  // namespace ravel_test
