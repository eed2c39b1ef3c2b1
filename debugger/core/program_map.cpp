#include "debugger/core/program_map.h"

#include "debugger/core/debugger.h"
#include "debugger/core/value.h"

DebugInfo* ProgramMap::info() const { return debugger_.debugInfo.get(); }

int ProgramMap::ModuleCount() const { return info() ? info()->modules.Count() : 0; }

int ProgramMap::ModuleOf(const std::string& file) const {
    return debugger_.GetSourceIndex(file.c_str());
}

std::string ProgramMap::ModulePath(int module) const {
    std::string path;
    if (info() && module >= 0) info()->modules.GetSourcePath(static_cast<uint32_t>(module), path);
    return path;
}

bool ProgramMap::LineAddress(int module, int& line, uint32_t& address) const {
    if (!info()) return false;
    int found = line;
    uint32_t where = 0xFFFFFFFF;
    int result = info()->lines.AddressOfLine(module, found, where);
    // A line past the last one with code leaves both untouched.
    if (result == 0 || where == 0xFFFFFFFF) return false;
    line = found;
    address = where;
    return true;
}

bool ProgramMap::AddressLine(uint32_t address, int& module, int& line, bool& exact) const {
    if (!info()) return false;
    int m = -1, l = 0;
    int result = info()->lines.LineOfAddress(address, m, l);
    if (result == 0) return false;
    module = m;
    line = l;
    exact = result == 2;
    return true;
}

bool ProgramMap::NextLineAddress(uint32_t address, uint32_t& next) const {
    if (!info()) return false;
    uint32_t at = address;
    if (info()->lines.AddressOfNextLine(at) == 0 || at == address) return false;
    next = at;
    return true;
}

const SourceFunction* ProgramMap::FunctionAt(uint32_t address) const {
    if (!info()) return nullptr;
    const char* name = nullptr;
    return info()->FunctionAt(address, name);
}

std::vector<const SourceFunction*> ProgramMap::Functions() const {
    std::vector<const SourceFunction*> all;
    if (!info()) return all;
    for (int i = 0; i < info()->functions.Count(); ++i) {
        const debug_function* f = info()->functions[i];
        // Labels and functions of no module are no C functions to break in.
        if (f->type != 0 && f->module != kNoModule) all.push_back(f);
    }
    return all;
}

std::vector<uint32_t> ProgramMap::LineAddresses(const SourceFunction& function) const {
    std::vector<uint32_t> all;
    if (info())
        info()->lines.ForEachAddress([&](uint32_t at) { all.push_back(at); }, function.entry,
                                     function.last);
    return all;
}

bool ProgramMap::SymbolNear(uint32_t address, std::string& name, uint32_t& offset) const {
    if (!info()) return false;
    unsigned distance = 0;
    const char* found = info()->globals.SymbolText(address, distance);
    if (!found || !*found) return false;
    name = found;
    offset = distance;
    return true;
}

bool ProgramMap::SymbolAddress(const std::string& name, uint32_t& address) const {
    if (!info()) return false;
    value v;
    if (info()->globals.Find(name.c_str(), v)) {
        address = v.v;
        return true;
    }
    if (const debug_function* f = info()->functions.FindByName(name.c_str())) {
        address = f->entry;
        return true;
    }
    return false;
}
