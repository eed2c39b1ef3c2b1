#pragma once
// A program's debug information put into the Debugger's model by hand (modules, line groups,
// functions and symbols), for tests of breakpoints and run control over code assembled by hand.
#include <algorithm>
#include <string>
#include <vector>

#include "debugger/core/debugger.h"

namespace ravel_test {

struct ModelLine {
    int line;
    uint32_t address;
};

class ProgramModel {
public:
    explicit ProgramModel(Debugger& d) : info_(*d.debugInfo) {}

    ProgramModel& module(unsigned number, const char* path) {
        info_.AddModule(number, path, nullptr);
        return *this;
    }
    // The lines of one stretch of code, [low, high], in address order.
    ProgramModel& lines(uint16_t module, uint32_t low, uint32_t high,
                        std::vector<ModelLine> entries) {
        auto* g = new debug_line_group;
        g->module = module;
        g->lowAddress = low;
        g->highAddress = high;
        g->lowLine = 0xFFFF;
        g->highLine = 0;
        for (const ModelLine& e : entries) {
            g->entries.push_back({e.address, static_cast<uint16_t>(e.line)});
            g->lowLine = std::min<uint16_t>(g->lowLine, static_cast<uint16_t>(e.line));
            g->highLine = std::max<uint16_t>(g->highLine, static_cast<uint16_t>(e.line));
        }
        info_.lines.Add(g);
        return *this;
    }
    ProgramModel& function(const char* name, uint16_t module, uint32_t entry, uint32_t last,
                           uint16_t flags = 0, uint16_t returnOffset = 0) {
        auto* f = new debug_function;
        f->type = 1;
        f->module = module;
        f->name = name;
        f->entry = entry;
        f->last = last;
        f->flags = flags;
        f->returnOffset = returnOffset;
        info_.functions.Add(f);
        return *this;
    }
    ProgramModel& global(const char* name, uint32_t address) {
        auto* s = new debug_symbol;
        s->kind = kSymbolGlobal;
        s->name = name;
        s->address = address;
        s->type = kBasicInt;
        info_.globals.Append(s);
        info_.globals.Sort();
        return *this;
    }

private:
    DebugInfo& info_;
};

}  // namespace ravel_test
