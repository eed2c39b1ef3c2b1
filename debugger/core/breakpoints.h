#pragma once
// The breakpoint lists that the target link uses: software breakpoints planted by the host, the
// temporary breakpoints of a run, and the user breakpoints (kept by a later stage; only the
// address test is here).
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

struct TSWBreakPoint {
    uint32_t address = 0;
    uint8_t replaced = 0;
    bool planted = false;
};

// Kept sorted by address.
class TSWBreakPointList {
public:
    size_t Count() const { return entries_.size(); }
    TSWBreakPoint& operator[](size_t i) { return entries_[i]; }
    bool Contains(uint32_t address) const { return find(address) != entries_.end(); }
    void Add(uint32_t address) {
        auto at =
            std::lower_bound(entries_.begin(), entries_.end(), address,
                             [](const TSWBreakPoint& b, uint32_t a) { return b.address < a; });
        entries_.insert(at, TSWBreakPoint{address, 0, false});
    }
    void Remove(uint32_t address) {
        auto it = find(address);
        if (it != entries_.end()) entries_.erase(it);
    }
    void Clear() { entries_.clear(); }

private:
    std::vector<TSWBreakPoint>::const_iterator find(uint32_t address) const {
        return std::find_if(entries_.begin(), entries_.end(),
                            [address](const TSWBreakPoint& b) { return b.address == address; });
    }
    std::vector<TSWBreakPoint>::iterator find(uint32_t address) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [address](const TSWBreakPoint& b) { return b.address == address; });
    }
    std::vector<TSWBreakPoint> entries_;
};

class TBreakPointList {
public:
    bool Contains(uint32_t address) const {
        return std::find(entries_.begin(), entries_.end(), address) != entries_.end();
    }
    void Add(uint32_t address) { entries_.push_back(address); }
    void Clear() { entries_.clear(); }

private:
    std::vector<uint32_t> entries_;
};

class Breakpoint {
public:
    // Whether an enabled user execution breakpoint is set at the address.
    static bool FindAtAddress(uint32_t address);
    // The user execution breakpoints (until the breakpoint stage keeps its own records).
    static void SetUserBreakpoints(std::vector<uint32_t> addresses);
    static void ResolveAll() {}
};
