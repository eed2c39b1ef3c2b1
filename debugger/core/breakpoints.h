#pragma once
// Breakpoints. User breakpoints (Breakpoint) are the developer's: on a source line or an address,
// for execution or for memory and I/O access; they live in one library-wide list, show as marks
// in the editor and are kept in the session file. Temporary breakpoints are planted by the run
// commands for one run: the line starts of the current function (TBreakPointList) and the entry
// of every C function. With software breakpoints the planted addresses go into the target
// host's TSWBreakPointList, whose bytes the interface swaps in around each run.
#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "debugger/target/target_host.h"

class Debugger;
struct Bookmark;
struct debug_function;
using SourceFunction = debug_function;

// The line breakpoints of one run.
class TBreakPointList {
public:
    bool Contains(uint32_t address) const {
        return std::find(entries_.begin(), entries_.end(), address) != entries_.end();
    }
    size_t Count() const { return entries_.size(); }
    void Add(uint32_t address) { entries_.push_back(address); }
    // Lifts every entry from the target (last to first) unless a user execution breakpoint sits
    // there, then forgets them all.
    void Clear(Debugger& debugger);

private:
    std::vector<uint32_t> entries_;
};

class Breakpoint {
public:
    // A breakpoint on a source line; resolved through the loaded debug information.
    Breakpoint(const std::string& file, long line);
    // A breakpoint on an address: access 0 execution, else an OR of 0x20 memory read, 0x40
    // memory write, 0x80 I/O write; mask bits of the address are ignored.
    Breakpoint(uint32_t address, int access, uint32_t addressMask);
    virtual ~Breakpoint();
    Breakpoint(const Breakpoint&) = delete;
    Breakpoint& operator=(const Breakpoint&) = delete;

    void Install();
    std::string AccessText() const;

    // Whether a resolved execution breakpoint sits at the address.
    static bool FindAtAddress(uint32_t address);
    // Asked on each breakpoint hit: true to stop; false counts the hit off and goes on.
    static bool CheckPassCount(uint32_t address);
    static void ResolveAll();
    static void InstallAll();
    static void DeleteAll();
    static void ToggleAtAddress(uint32_t address);
    static bool HasFixedExecBreakpoints();
    static void DeleteFixedExecBreakpoints();

    // The library-wide list, in creation order. Only the user-interface thread changes it.
    static std::vector<Breakpoint*> List();
    static size_t Count();
    static bool modified;

    bool deleting = false;
    int module = -1;
    int passCount = 1;
    long previousLine = 0;
    bool resolved = false;
    uint32_t address = 0;
    long line = 0;
    std::string file;
    std::unique_ptr<std::string> condition;
    bool fromAddress = false;
    int kind = 1;  // 1 source line, 3 address
    Bookmark* mark = nullptr;
    uint16_t addressMask = 0;
    int access = 0;

private:
    void Append();
    static void Dedup();
};

// Temporary breakpoints of the run commands.
void setFunctionBreakpoint(const SourceFunction& function, bool set);
void setFunctionEntryBreakpoints();
void clearFunctionEntryBreakpoints();
void setLineBreakpoints(const SourceFunction* function);
void clearLineBreakpoints();
bool functionEntryBreakpointsSet();
const SourceFunction* lineBreakpointsFunction();
// Forgets the temporary state when the program it points into is unloaded.
void forgetTemporaryBreakpoints();
