/*
 * Keeps the list of user breakpoints, mirrors it to the target, and plants the temporary
 * breakpoints a run needs on line starts and function entries. A source line becomes an address
 * through the program map, either in the constructor or, once debug information is loaded, in
 * ResolveAll, which ends in Dedup to remove doubles and plant the rest. Constructors enter the
 * object in the list and the destructor takes it out, so callers just use new and delete. The
 * temporary functions ask FindAtAddress before planting or lifting, which leaves an address held
 * by a user breakpoint alone. SaveBPs and LoadBPs carry the list through the session file.
 */
#include "debugger/core/breakpoints.h"

#include <filesystem>
#include <istream>
#include <set>
#include <ostream>
#include <sstream>

#include "debugger/core/debug_views.h"
#include "debugger/core/debugger.h"
#include "debugger/core/program_map.h"
#include "platform/base/text.h"

// Set when a breakpoint is listed or deleted and reset by SaveBPs and LoadBPs, so it tells whether
// the list differs from the session file.
bool Breakpoint::modified = false;

namespace {

// Guards the list and the pass counts: the monitor thread counts hits off while the
// user-interface thread may change the list.
std::recursive_mutex listMutex;
// The vector is built on the first call, so it exists however early a breakpoint is made. Callers
// hold listMutex for as long as they use the reference.
std::vector<Breakpoint*>& list() {
    static std::vector<Breakpoint*> breakpoints;
    return breakpoints;
}

// True from setFunctionEntryBreakpoints until the matching clear. It makes a repeated call do
// nothing and tells plantedEntries whether the entries count at present.
bool entryBreakpointsPlanted = false;
// The function whose line starts were planted last, null when none are. It points into the program
// map, so it has to be reset before the map's functions go away.
const SourceFunction* lineFunction = nullptr;

Debugger* owner() { return Debugger::GetDebugger(); }

// Three degrees of readiness, which all accept a null debugger: loaded allows map lookups, alive
// means the target answers, and plantable adds the interface that sets breakpoints.
bool loaded(Debugger* d) { return d && d->connected.load() && d->debugInfoLoaded.load(); }
bool alive(Debugger* d) { return d && d->connected.load() && d->kernelAlive.load(); }
bool plantable(Debugger* d) { return d && d->interface && alive(d); }

std::string nameAndExtension(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The pointer travels as the message's integer argument; set is 1 to show the mark and 0 to remove
// it.
void sendMark(Breakpoint* b, int set) {
    if (Debugger* d = owner())
        d->SendToMain("CMDsetClearSourceBP", reinterpret_cast<intptr_t>(b), set);
}

// The breakpoints view lists the breakpoints again (posted: the list may change on a worker).
void tellBreakpointsView() { debugViews().PostToView(ViewSlot::Breakpoints, 0); }

// The C functions that step into enters. A module compiled without line records (a library
// routine) holds no more lines than each function's opening and closing one: a stop at such an
// entry could show no source, so a call of it is stepped over.
std::vector<const SourceFunction*> enteredFunctions(Debugger& d) {
    std::vector<const SourceFunction*> all = d.Map().Functions();
    std::set<uint16_t> withLines;
    // One function with more than two line addresses is enough to keep its whole module: with
    // functions of 2, 2 and 5 addresses, the two short ones are entered as well.
    for (const SourceFunction* f : all)
        if (d.Map().LineAddresses(*f).size() > 2) withLines.insert(f->module);
    std::erase_if(all, [&](const SourceFunction* f) {
        return (f->flags & 0x8002) || !withLines.count(f->module);
    });
    return all;
}

// The addresses that planted entry breakpoints hold: lifting a line breakpoint at one of them
// would take the entry breakpoint with it.
std::vector<uint32_t> plantedEntries(Debugger& d) {
    std::vector<uint32_t> entries;
    if (entryBreakpointsPlanted)
        for (const SourceFunction* f : enteredFunctions(d)) entries.push_back(f->entry);
    // TBreakPointList::Clear looks addresses up with a binary search, which needs ascending order.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Compares the pointer without reading through it, so it may be asked about an entry of an older
// copy of the list whose object has been deleted since.
bool isListed(Breakpoint* b) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    auto& l = list();
    return std::find(l.begin(), l.end(), b) != l.end();
}

}  // namespace

// ---- the line breakpoints of a run --------------------------------------------------------

void TBreakPointList::Clear(Debugger& debugger) {
    // Without a live target there is nothing to lift, but the entries are still forgotten below.
    if (alive(&debugger) && debugger.interface) {
        std::vector<uint32_t> entries = plantedEntries(debugger);
        // The index is unsigned, so it is tested before it is lowered: three entries are visited
        // as 2, 1, 0 and the loop ends without passing below zero.
        for (size_t i = entries_.size(); i-- > 0;)
            if (!Breakpoint::FindAtAddress(entries_[i]) &&
                !std::binary_search(entries.begin(), entries.end(), entries_[i]))
                debugger.interface->ClearBreakpoint(entries_[i]);
    }
    entries_.clear();
}

// ---- user breakpoints ---------------------------------------------------------------------

Breakpoint::Breakpoint(const std::string& path, long atLine) : line(atLine), file(path) {
    Debugger* d = owner();
    // Without debug information the breakpoint stays unresolved and waits for ResolveAll; it gets
    // its mark in the editor all the same.
    if (!loaded(d)) {
        module = -1;
        sendMark(this, 1);
    } else {
        const ProgramMap& map = d->Map();
        module = map.ModuleOf(file);
        if (module < 0) {
            displayError(519, nameAndExtension(file).c_str(), static_cast<int>(line));
        } else {
            int found = static_cast<int>(line);
            uint32_t where = 0;
            resolved = map.LineAddress(module, found, where);
            if (resolved) {
                address = where;
                // List() hands out a copy, so deleting inside the loop does not disturb it, and
                // this breakpoint is not in the list yet and cannot match itself.
                if (found != line) {
                    // An older breakpoint on the line this one moves to gives way.
                    for (Breakpoint* other : List())
                        if (!other->deleting && other->resolved && other->line == found &&
                            platform::compareIgnoringCase(other->file, file) == 0)
                            delete other;
                    line = found;
                }
                sendMark(this, 1);
                if (plantable(d)) d->interface->SetExecBreakpoint(address);
            } else {
                displayError(519, nameAndExtension(file).c_str(), static_cast<int>(line));
            }
        }
    }
    // An unresolved breakpoint is listed too; SetSourceBP looks at resolved afterwards and deletes
    // one that failed although debug information was loaded.
    Append();
}

// An address needs no lookup, so the breakpoint counts as resolved from the start and can be
// planted without debug information.
Breakpoint::Breakpoint(uint32_t at, int accessKind, uint32_t mask)
    : resolved(true),
      address(at),
      fromAddress(true),
      kind(3),
      addressMask(static_cast<uint16_t>(mask)),
      access(accessKind) {
    Debugger* d = owner();
    int m = -1, l = 0;
    bool exact = false;
    // An execution address that matches a source line exactly is shown as a line breakpoint of
    // kind 1. fromAddress stays true, so it is still saved by address, and the functions for fixed
    // breakpoints pass over it.
    if (access == 0 && loaded(d) && d->Map().AddressLine(address, m, l, exact) && exact) {
        kind = 1;
        module = m;
        line = l;
        file = d->Map().ModulePath(m);
        sendMark(this, 1);
    } else {
        module = -1;
    }
    if (plantable(d)) Install();
    Append();
}

// The lock covers just the insertion; the view is told after it is released.
void Breakpoint::Append() {
    {
        std::lock_guard<std::recursive_mutex> lock(listMutex);
        list().push_back(this);
    }
    tellBreakpointsView();
    modified = true;
}

Breakpoint::~Breakpoint() {
    if (deleting) return;
    // Set before anything else, because the object is still listed while it is being taken down:
    // ResolveAll, FindAtAddress and CheckPassCount skip it from here on.
    deleting = true;
    Debugger* d = owner();
    if (resolved && alive(d) && d->interface) {
        d->interface->ClearBreakpoint(address);
        if (access != 0 && addressMask != 0) {
            access = 0xFF;
            d->interface->SetHardwareBreakpoints(address, addressMask);
            // Plants the remaining breakpoints again after the masked addresses were reset. This
            // one is still in the list but is skipped, since deleting is set.
            ResolveAll();
        }
    } else if (d && d->softwareBreakpoints.load()) {
        d->swBreakpoints.RemoveAddress(address);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(listMutex);
        auto& l = list();
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }
    if (!file.empty()) sendMark(this, 0);
    modified = true;
    tellBreakpointsView();
}

// Plants the address and, with a mask, the further addresses that differ from it in mask bits
// alone. The member address is lowered to the base with the mask bits cleared and keeps that
// value.
void Breakpoint::Install() {
    Debugger* d = owner();
    if (!d || !d->interface) return;
    d->interface->SetBreakpoint(address, access);
    if (addressMask == 0) return;
    uint32_t first = address;
    address &= ~uint32_t{addressMask};
    // The base address and every combination of the mask bits over it.
    if (address != first) d->interface->SetBreakpoint(address, access);
    // Steps through the non-zero subsets of the mask in rising order and reaches 0 after the full
    // mask. With address 0x1236 and mask 5 the base is 0x1232, v runs 1, 4, 5, and 0x1233, 0x1236
    // and 0x1237 are set.
    for (uint32_t v = addressMask & (0u - addressMask); v != 0; v = (v - addressMask) & addressMask)
        d->interface->SetBreakpoint(address | v, access);
}

// Joins the names of the set bits, so 0x60 gives "Mem RD & Mem WR".
std::string Breakpoint::AccessText() const {
    if (access == 0) return "Exec";
    std::string text;
    auto add = [&](int bit, const char* name) {
        if (!(access & bit)) return;
        if (!text.empty()) text += " & ";
        text += name;
    };
    add(0x20, "Mem RD");
    add(0x40, "Mem WR");
    add(0x80, "I/O WR");
    return text;
}

// Returns a copy, so a caller may delete breakpoints while walking it. The pointers left in the
// copy can then be stale, which is why such loops ask isListed first.
std::vector<Breakpoint*> Breakpoint::List() {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    return list();
}

size_t Breakpoint::Count() {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    return list().size();
}

// Memory and I/O breakpoints do not count, as they do not stop execution at the address.
bool Breakpoint::FindAtAddress(uint32_t at) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    for (Breakpoint* b : list())
        if (!b->deleting && b->resolved && b->access == 0 && b->address == at) return true;
    return false;
}

// The first listed breakpoint at the address decides. A pass count of 3 lets two hits go by (3 to
// 2, 2 to 1) and stops on the third; it then stays at 1, so later hits stop too. An address
// without a user breakpoint, such as a temporary one, stops at once.
bool Breakpoint::CheckPassCount(uint32_t at) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    for (Breakpoint* b : list()) {
        if (b->deleting || b->address != at) continue;
        if (b->passCount <= 1) return true;
        --b->passCount;
        return false;
    }
    return true;
}

// Brings the list in line with the debug information: binds lines to addresses when it is loaded,
// and unbinds them when it is not. It may delete breakpoints, so it walks a copy.
void Breakpoint::ResolveAll() {
    Debugger* d = owner();
    bool isLoaded = loaded(d);
    bool canPlant = plantable(d);
    std::vector<Breakpoint*> all = List();
    for (size_t i = all.size(); i-- > 0;) {
        Breakpoint* b = all[i];
        // isListed has to come first: a deletion during this loop can run ResolveAll again and
        // remove further breakpoints, and reading deleting from a removed one would touch freed
        // memory.
        if (!isListed(b) || b->deleting) continue;
        // Kept for Dedup, whose message names the line from before the breakpoint moved.
        b->previousLine = b->line;
        // The mark follows edits in the source window, so its line overrides the stored one.
        if (b->mark && sourceMarks()) b->line = sourceMarks()->Line(*b->mark);
        if (isLoaded && b->fromAddress) {
            int m = -1, l = 0;
            bool exact = false;
            if (b->access == 0) {
                if (d->Map().AddressLine(b->address, m, l, exact) && exact) {
                    b->module = m;
                    b->line = l;
                    if (b->file.empty()) b->file = d->Map().ModulePath(m);
                }
            } else if (canPlant) {
                // Access breakpoints are planted here because Dedup handles execution breakpoints
                // alone.
                b->Install();
            }
        } else if (isLoaded) {
            if (!b->resolved) {
                if (b->module < 0) b->module = d->Map().ModuleOf(b->file);
                if (b->module >= 0) {
                    int found = static_cast<int>(b->line);
                    uint32_t where = 0;
                    b->resolved = d->Map().LineAddress(b->module, found, where);
                    if (b->resolved) {
                        b->address = where;
                        if (found != b->line) {
                            b->line = found;
                            // The mark has to move along, otherwise the next ResolveAll would read
                            // the old line back from it.
                            if (b->mark && sourceMarks()) sourceMarks()->MoveTo(*b->mark, found);
                        }
                    }
                }
            }
        } else {
            b->module = -1;
            if (b->fromAddress) {
                if (canPlant) b->Install();
            } else {
                // The address belongs to debug information that is no longer loaded. Lifting the
                // breakpoint and marking it unresolved makes the next load look the line up
                // afresh.
                if (b->resolved && canPlant) d->interface->ClearBreakpoint(b->address);
                b->resolved = false;
            }
        }
        if (!b->resolved && b->mark) {
            // Only with debug information does a line without code mean the breakpoint is gone.
            if (isLoaded) {
                displayError(519, nameAndExtension(b->file).c_str(), static_cast<int>(b->line));
                delete b;
            }
        } else if (!b->file.empty() && !b->mark) {
            sendMark(b, 1);
        }
    }
    // Comes last because it compares final addresses, and because it plants the execution
    // breakpoints.
    Dedup();
}

// Two execution breakpoints on one address: one of them goes (the one made from an address
// when there is one); the rest are planted.
void Breakpoint::Dedup() {
    Debugger* d = owner();
    bool canPlant = plantable(d);
    std::vector<Breakpoint*> all = List();
    for (size_t i = 0; i < all.size(); ++i) {
        Breakpoint* b = all[i];
        if (!isListed(b) || b->deleting || !b->resolved || b->access != 0) continue;
        Breakpoint* twin = nullptr;
        for (Breakpoint* o : all)
            if (o != b && isListed(o) && !o->deleting && o->resolved && o->address == b->address &&
                o->access == 0)
                twin = o;
        if (twin) {
            displayError(518, b->file.c_str(), static_cast<int>(b->previousLine));
            // If neither was made from an address, b goes, which is the one listed earlier: two
            // line breakpoints that resolve to one address leave the later one.
            if (twin->fromAddress) {
                delete twin;
            } else {
                delete b;
            }
            all = List();
            // The increment wraps this value round to 0. Each restart follows a deletion, so the
            // loop comes to an end.
            i = static_cast<size_t>(-1);  // the list changed: look again from the start
            continue;
        }
        if (canPlant) d->interface->SetExecBreakpoint(b->address);
        if (!b->file.empty() && !b->mark) sendMark(b, 1);
    }
}

// Plants from the stored addresses without consulting the map; an unresolved breakpoint has no
// address and is left out.
void Breakpoint::InstallAll() {
    std::vector<Breakpoint*> all = List();
    for (size_t i = all.size(); i-- > 0;)
        if (all[i]->resolved && !all[i]->deleting) all[i]->Install();
}

void Breakpoint::DeleteAll() {
    while (true) {
        // Takes the front of the live list each time instead of walking a copy, since one deletion
        // can cause others through ResolveAll. The lock is released before the delete.
        Breakpoint* first = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(listMutex);
            if (list().empty()) return;
            first = list().front();
        }
        // An object already being taken down is just unlisted: its destructor would return early
        // and leave it in front, and the loop would not end.
        if (first->deleting) {
            std::lock_guard<std::recursive_mutex> lock(listMutex);
            list().erase(list().begin());
        } else {
            delete first;
        }
    }
}

void Breakpoint::ToggleAtAddress(uint32_t at) {
    // The run's line breakpoints go first, so that the next setLineBreakpoints plants them anew
    // with the toggled address taken into account.
    clearLineBreakpoints();
    for (Breakpoint* b : List())
        if (!b->deleting && b->resolved && b->address == at) {
            delete b;
            return;
        }
    // The constructor puts the object in the list, which keeps it from here on.
    new Breakpoint(at, 0, 0);
}

// Kind 3 with access 0 is an execution breakpoint on an address that had no exact source line when
// it was made.
bool Breakpoint::HasFixedExecBreakpoints() {
    for (Breakpoint* b : List())
        if (!b->deleting && b->kind == 3 && b->access == 0) return true;
    return false;
}

void Breakpoint::DeleteFixedExecBreakpoints() {
    for (Breakpoint* b : List())
        if (isListed(b) && !b->deleting && b->kind == 3 && b->access == 0) delete b;
}

// ---- temporary breakpoints ----------------------------------------------------------------

namespace {

void plantTemporary(Debugger& d, uint32_t at) {
    if (d.softwareBreakpoints.load()) {
        d.swBreakpoints.Add(at);
    } else if (d.interface) {
        d.interface->SetExecBreakpoint(at);
    }
}

}  // namespace

void setFunctionBreakpoint(const SourceFunction& function, bool set) {
    Debugger* d = owner();
    // A user breakpoint at the entry already stops there, and lifting the address would remove it.
    // Functions with one of these flag bits are left out by enteredFunctions as well.
    if (!d || Breakpoint::FindAtAddress(function.entry) || (function.flags & 0x8002)) return;
    // A line breakpoint of the same address stays planted.
    if (!set && d->tempBreakpoints.Contains(function.entry)) return;
    if (d->softwareBreakpoints.load()) {
        if (set)
            d->swBreakpoints.Add(function.entry);
        else
            d->swBreakpoints.RemoveAddress(function.entry);
    } else if (d->interface) {
        if (set)
            d->interface->SetExecBreakpoint(function.entry);
        else
            d->interface->ClearBreakpoint(function.entry);
    }
}

void setFunctionEntryBreakpoints() {
    Debugger* d = owner();
    if (!d || entryBreakpointsPlanted) return;
    entryBreakpointsPlanted = true;
    for (const SourceFunction* f : enteredFunctions(*d)) setFunctionBreakpoint(*f, true);
}

// Goes through the functions of the current map again, so the map must be the one the breakpoints
// were planted from; when it is unloaded, forgetTemporaryBreakpoints takes the place of this call.
void clearFunctionEntryBreakpoints() {
    Debugger* d = owner();
    if (!d || !entryBreakpointsPlanted) return;
    entryBreakpointsPlanted = false;
    for (const SourceFunction* f : enteredFunctions(*d)) setFunctionBreakpoint(*f, false);
}

// Adds to what is planted: lines of an earlier function stay in tempBreakpoints until
// clearLineBreakpoints lifts them together.
void setLineBreakpoints(const SourceFunction* function) {
    Debugger* d = owner();
    if (!d || !function || lineFunction == function) return;
    for (uint32_t at : d->Map().LineAddresses(*function)) {
        if (Breakpoint::FindAtAddress(at)) continue;
        plantTemporary(*d, at);
        d->tempBreakpoints.Add(at);
    }
    lineFunction = function;
}

void clearLineBreakpoints() {
    Debugger* d = owner();
    if (!d || !lineFunction) return;
    d->tempBreakpoints.Clear(*d);
    lineFunction = nullptr;
}

bool functionEntryBreakpointsSet() { return entryBreakpointsPlanted; }
const SourceFunction* lineBreakpointsFunction() { return lineFunction; }

// Forgets the temporary state when the program map it points into goes away.
void forgetTemporaryBreakpoints() {
    // Resets the bookkeeping alone; nothing is lifted from the target here.
    entryBreakpointsPlanted = false;
    lineFunction = nullptr;
}

// ---- the Debugger's breakpoint commands ---------------------------------------------------

void Debugger::SetSourceBP(const std::string& path, long atLine) {
    HoldStopped hold(*this);
    auto* b = new Breakpoint(path, atLine);
    if (connected.load() && debugInfoLoaded.load()) {
        // With debug information a line without code is an error and the breakpoint goes; without
        // it, being unresolved is normal and the breakpoint is kept.
        if (!b->resolved)
            delete b;
        else
            Update(0x0001);
    }
}

void Debugger::ClearSourceBP(Bookmark* markToClear) {
    HoldStopped hold(*this);
    // Breakpoints without a mark hold null, so a null argument must not be compared: it would
    // delete the first of them.
    if (markToClear)
        for (Breakpoint* b : Breakpoint::List())
            if (b->mark == markToClear && !b->deleting) {
                delete b;
                break;
            }
    if (connected.load() && debugInfoLoaded.load()) Update(0x0001);
}

void Debugger::ClearAllBPs(bool update) {
    Breakpoint::DeleteAll();
    swBreakpoints.Clear();
    if (update) Update(0x0001);
}

// The block holds every breakpoint; older readers that allowed at most 50 read the blocks they
// wrote unchanged.
void Debugger::SaveBPs(std::ostream& out) {
    Breakpoint::modified = false;
    std::vector<Breakpoint*> all;
    for (Breakpoint* b : Breakpoint::List())
        if (!b->deleting) all.push_back(b);
    // An empty list writes no block at all, not even a count of 0.
    if (all.empty()) return;
    out << "@begin Breakpoints" << std::endl;
    out << all.size() << std::endl;
    for (Breakpoint* b : all) {
        // A line breakpoint takes two text lines, so that the path has one to itself and may
        // contain blanks. An execution breakpoint at address 4660 without a mask is written as "3
        // 4660 0 0".
        if (b->condition)
            out << 2 << ' ' << *b->condition << std::endl;
        else if (b->fromAddress)
            out << 3 << ' ' << b->address << ' ' << b->access << ' ' << b->addressMask << std::endl;
        else
            out << 1 << ' ' << b->file << std::endl << "0 0 " << b->line << std::endl;
    }
    out << "@end" << std::endl;
}

// Reads the entries line by line up to the block's "@end", which is left to the caller; a line
// that is not a valid entry is skipped, so one bad entry never puts the rest out of step.
void Debugger::LoadBPs(std::istream& in) {
    auto nextLine = [&](std::string& text) -> bool {
        while (true) {
            // Remembered before the read, so that the "@end" line can be given back to the caller.
            std::streampos at = in.tellg();
            if (!std::getline(in, text)) return false;
            if (!text.empty() && text.back() == '\r') text.pop_back();
            size_t start = text.find_first_not_of(" \t");
            if (start == std::string::npos) continue;
            if (text.compare(start, 4, "@end") == 0) {
                // Reading the last line may have set the end-of-file state, which is cleared
                // before going back.
                in.clear();
                in.seekg(at);
                return false;
            }
            text.erase(0, start);
            return true;
        }
    };
    std::string text;
    long count = 0;
    if (nextLine(text)) {
        std::istringstream(text) >> count;
        // Ends at the announced count or at "@end", whichever comes first; an unreadable count
        // leaves 0 and no entry is read.
        for (long i = 0; i < count && nextLine(text); ++i) {
            std::istringstream entry(text);
            int type = -1;
            if (!(entry >> type)) continue;
            if (type == 0) {
                unsigned long at = 0;
                if (entry >> at) new Breakpoint(static_cast<uint32_t>(at), 0, 0);
            } else if (type == 1) {
                std::string path;
                // Takes the rest of the line after the type, so blanks inside the path survive.
                std::getline(entry >> std::ws, path);
                std::string lineText;
                // Read before the path is checked, so both text lines of the entry are used up
                // even when it is then dropped.
                if (!nextLine(lineText)) break;
                std::istringstream numbers(lineText);
                long ignored1 = 0, ignored2 = 0, sourceLine = 0;
                if (!path.empty() && (numbers >> ignored1 >> ignored2 >> sourceLine))
                    new Breakpoint(path, sourceLine);
            } else if (type == 3) {
                unsigned long at = 0, mask = 0;
                int accessKind = 0;
                if (entry >> at >> accessKind >> mask)
                    new Breakpoint(static_cast<uint32_t>(at), accessKind,
                                   static_cast<uint32_t>(mask));
            }
        }
    }
    // The constructors above set the flag, but a list just read matches its file.
    Breakpoint::modified = false;
    Update(0x1000);
}
