/*
 * Holds the debug information of a loaded program and answers questions about it: symbols by name
 * or address, source lines to addresses and back, type names and sizes, functions and scopes; a
 * few text helpers for display follow at the end. The symbol lists share TSymbolList, which keeps
 * the same objects in name order and address order, and a search is valid once Sort has run after
 * the last Append. Locals are looked up from the scope at the program counter outwards, file
 * statics by the debugger's tracked module. DebugInfo::Clear empties the tables and also resets
 * what the debugger and the temporary breakpoints remember of them.
 */
#include "debugger/core/debug_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "debugger/core/debugger.h"
#include "debugger/core/value.h"

// Translates a basic type number to the one in effect, at first itself. Changing an entry makes
// typeSize and basicTypeKind treat that number as another basic type, and isBcdFloat tests the
// entry of float.
uint8_t basicTypeMap[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
bool bankedProgram = false;
uint32_t bankCallAddress = 0, bankStackAddress = 0, bankReturnAddress = 0;

namespace {

// Bytes per basic type, indexed by the translated number: 2 for int (6), 4 for long (8), and 8 for
// number 14, which is also named float. A 0 stands for a type without a size.
const unsigned kBasicSizes[16] = {0, 0, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 0, 8, 0};

// One shared record, which is not part of a TTypeList, for the pointer type that setPointerType
// gives a value.
debug_type& builtInPointer() {
    static debug_type t = [] {
        debug_type p;
        p.kind = kKindPointer;
        p.number = kAddressOfType;
        p.size = 2;
        return p;
    }();
    return t;
}

// The part after the last '\\' (or '/': paths keep the separators they were written with).
const char* lastPart(const std::string& path) {
    // A path without a separator is returned whole. The result points into path and is valid as
    // long as that string is unchanged.
    size_t at = path.find_last_of("\\/");
    return path.c_str() + (at == std::string::npos ? 0 : at + 1);
}

int compareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = TSortedList<int>::foldCase(static_cast<unsigned char>(*a));
        int cb = TSortedList<int>::foldCase(static_cast<unsigned char>(*b));
        // The difference of the folded characters gives the order. A shorter string ends here too,
        // because its terminator differs from the other's character.
        if (ca != cb || !ca) return ca - cb;
    }
}

Debugger* owningDebugger(const DebugInfo* info) {
    if (info && info->debugger) return info->debugger;
    return Debugger::GetDebugger();
}

// -1 means that no module is tracked or that there is no debugger.
int trackedModuleOf(const DebugInfo* info) {
    Debugger* d = owningDebugger(info);
    return d ? d->trackedModule : -1;
}

}  // namespace

// ---- functions and modules ----------------------------------------------------------------

debug_function* TFuncList::FindByName(const char* name) {
    // The list searches with its own comparison, so the name is wrapped in a temporary record; a
    // null name is searched as an empty one.
    debug_function key;
    key.name = name ? name : "";
    int at = IndexOf(&key);
    return at < 0 ? nullptr : At(at);
}

// Folders and case do not count: "src\a" and "lib\a" compare as equal.
int TModuleList::Compare(moduleInfo* item, moduleInfo* key) {
    return compareNoCase(lastPart(item->displayName), lastPart(key->displayName));
}

// Returns the module's number, not its position. The whole name is compared here, while the list's
// Compare uses the last part, hence the walk from the start.
int TModuleList::FindByName(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < count_; ++i)
        if (compareNoCase(items_[i]->displayName.c_str(), name) == 0)
            return static_cast<int>(items_[i]->number);
    return -1;
}

int TModuleList::FindByPath(const char* path) const {
    if (!path) return -1;
    for (int i = 0; i < count_; ++i)
        if (compareNoCase(items_[i]->sourcePath.c_str(), path) == 0)
            return static_cast<int>(items_[i]->number);
    return -1;
}

const moduleInfo* TModuleList::FindByNumber(uint32_t number) const {
    for (int i = 0; i < count_; ++i)
        if (items_[i]->number == number) return items_[i];
    return nullptr;
}

void TModuleList::GetSourcePath(uint32_t number, std::string& out) const {
    const moduleInfo* m = FindByNumber(number);
    out = m ? m->sourcePath : std::string();
}

void TModuleList::GetName(std::string& out, uint32_t number) const {
    const moduleInfo* m = FindByNumber(number);
    out = m ? m->displayName : std::string();
}

// ---- lines --------------------------------------------------------------------------------

namespace {

// The entry rules of the address-to-line lookup within one group.
int lineInGroup(const debug_line_group& g, uint32_t address, int& line) {
    const auto& e = g.entries;
    if (e.empty()) {
        line = -1;
        return 0;
    }
    for (size_t i = 0; i < e.size(); ++i) {
        bool last = i + 1 == e.size();
        if (e[i].address == address) {
            // Of several entries at one address the last one counts.
            if (!last && e[i + 1].address == address) continue;
            line = e[i].line;
            return 2;
        }
        if (!last && address > e[i].address && address < e[i + 1].address) {
            // Between two entries the line of the following one is reported; AddressOfNextLine
            // depends on this.
            line = e[i + 1].line;
            return 1;
        }
    }
    // Reached for an address outside the span of the entries: the last line stands in, marked as
    // not exact.
    line = e.back().line;
    return 1;
}

const debug_line_group* groupOfAddress(const TLinesList& list, uint32_t address) {
    // Searched from the end, so where ranges overlap the later group wins. Both bounds belong to
    // the range.
    for (int i = list.Count() - 1; i >= 0; --i) {
        const debug_line_group* g = list[i];
        if (address >= g->lowAddress && address <= g->highAddress) return g;
    }
    return nullptr;
}

// Exact line: 2; the smallest later line of the group: 1 (address and line updated when there is
// one).
int addressInGroup(const debug_line_group& g, int& line, uint32_t& address) {
    const debug_line* next = nullptr;
    for (const debug_line& e : g.entries) {
        if (e.line == line) {
            address = e.address;
            return 2;
        }
        if (e.line > line && (!next || e.line < next->line)) next = &e;
    }
    if (next) {
        address = next->address;
        line = next->line;
    }
    return 1;
}

}  // namespace

// Without groups the outputs stay untouched; an address outside the groups, or in one without
// entries, sets module and line to -1.
int TLinesList::LineOfAddress(uint32_t address, int& module, int& line) const {
    if (count_ == 0) return 0;
    const debug_line_group* g = groupOfAddress(*this, address);
    if (!g) {
        module = line = -1;
        return 0;
    }
    module = g->module;
    int result = lineInGroup(*g, address, line);
    if (result == 0) module = -1;
    return result;
}

int TLinesList::AddressOfLine(int module, int& line, uint32_t& address) const {
    for (int i = 0; i < count_; ++i) {
        const debug_line_group* g = items_[i];
        // The first group of the module whose line range spans the line answers alone; later
        // groups are not asked.
        if (g->module == module && line >= g->lowLine && line <= g->highLine)
            return addressInGroup(*g, line, address);
    }
    return 0;
}

int TLinesList::AddressOfNextLine(uint32_t& address) const {
    const debug_line_group* g = groupOfAddress(*this, address + 1);
    if (!g) return 0;
    int line = 0;
    if (lineInGroup(*g, address + 1, line) == 0) return 0;
    // Over all groups of the module: the exact line, else the smallest later one.
    const debug_line* next = nullptr;
    for (int i = 0; i < count_; ++i) {
        const debug_line_group* h = items_[i];
        if (h->module != g->module) continue;
        for (const debug_line& e : h->entries) {
            if (e.line == line) {
                address = e.address;
                return 2;
            }
            if (e.line > line && (!next || e.line < next->line)) next = &e;
        }
    }
    // Without a later line the address keeps its value, although the result is still 1.
    if (next) address = next->address;
    return 1;
}

void TLinesList::ForEachAddress(const std::function<void(uint32_t)>& callback, uint32_t low,
                                uint32_t high) const {
    for (int i = 0; i < count_; ++i) {
        const debug_line_group* g = items_[i];
        // low selects the groups, namely those whose range contains it, while high just limits the
        // entries reported.
        if (low < g->lowAddress || low > g->highAddress) continue;
        for (const debug_line& e : g->entries)
            if (e.address >= low && e.address <= high) callback(e.address);
    }
}

// ---- types --------------------------------------------------------------------------------

const debug_type* TTypeList::Find(uint16_t number) const {
    if (number == kAddressOfType) return &builtInPointer();
    for (int i = 0; i < count_; ++i)
        if (items_[i]->number == number) return items_[i];
    return nullptr;
}

const debug_type* addressOfType() { return &builtInPointer(); }

// Basic numbers go through basicTypeMap, and the masks keep both indexes inside their tables. An
// unknown described type has size 0.
unsigned typeSize(const TTypeList& types, uint16_t number) {
    if (number < kFirstDescribedType) return kBasicSizes[basicTypeMap[number & 15] & 15];
    if (number == kAddressOfType) return 2;
    const debug_type* t = types.Find(number);
    return t ? t->size : 0;
}

int basicTypeKind(uint16_t number) { return number < 16 ? basicTypeMap[number] : 0; }

bool isBcdFloat() { return basicTypeMap[kBasicFloat] == kBasicBcd; }

void setPointerType(value& v) {
    // The record is shared, so values typed earlier by this call now see the new target too; a
    // caller must use the target before the next call.
    builtInPointer().target = static_cast<uint16_t>(v.type);
    v.type = kAddressOfType;
}

namespace {

// Types refer to types; a corrupt file may make them refer to themselves, or name one type many
// times over (a function whose parameters are itself): the name is cut short after a bounded
// number of records, however they branch.
struct TypeNaming {
    const TTypeList& types;
    std::string& out;
    // Shared by the whole recursion. The depth limit bounds nesting, this one bounds the total,
    // which branching parameter lists could otherwise multiply.
    int recordsLeft = 256;
};

// Appends the name in record order: a pointer writes its target and then "*", giving "int *",
// while an array writes its bounds first, giving "[4]int ", which typeText turns round.
void typeNameAt(TypeNaming& n, uint16_t number, int depth) {
    static const char* const basic[] = {
        "unknown",      "void ",         "char ", "unsigned char ", "short ", "unsigned short ",
        "int ",         "unsigned int ", "long ", "unsigned long ", "float ", "double ",
        "long double ", "...",           "float "};
    std::string& out = n.out;
    if (number < kFirstDescribedType) {
        out += number < 15 ? basic[number] : "unknown";
        return;
    }
    if (n.recordsLeft <= 0) return;
    // The record that uses up the count writes the dots; those after it write nothing, so the dots
    // appear once.
    if (--n.recordsLeft == 0) {
        out += "...";
        return;
    }
    const debug_type* t = n.types.Find(number);
    if (!t || depth > 32) {
        out += "unknown";
        return;
    }
    char text[32];
    switch (t->kind) {
    case kKindPointer:
        typeNameAt(n, t->target, depth + 1);
        out += "*";
        break;
    case kKindFarPointer:
        typeNameAt(n, t->target, depth + 1);
        out += "far *";
        break;
    case kKindArray:
        std::snprintf(text, sizeof text, "[%d]", t->elements);
        out += text;
        typeNameAt(n, t->target, depth + 1);
        break;
    case kKindFunction:
        typeNameAt(n, t->target, depth + 1);
        out += "function (";
        for (size_t i = 0; i < t->parameters.size() && n.recordsLeft > 0; ++i) {
            if (i) out += ", ";
            typeNameAt(n, t->parameters[i], depth + 1);
        }
        out += ")";
        break;
    case kKindStruct:
    case kKindUnion:
        out += t->kind == kKindStruct ? "struct " : "union ";
        out += t->tag;
        out += " ";
        break;
    case kKindEnum:
    case kKindByteEnum:
        out += "enum ";
        out += t->tag;
        out += " ";
        break;
    // A typedef shows as the type it stands for.
    case kKindTypedef: typeNameAt(n, t->target, depth + 1); break;
    default: break;
    }
}

}  // namespace

// Adds to what the buffer already holds.
void typeName(const TTypeList& types, uint16_t number, std::string& buffer) {
    TypeNaming naming{types, buffer};
    typeNameAt(naming, number, 0);
}

void typeText(const TTypeList& types, std::string& out, uint16_t number) {
    out.clear();
    // With no types loaded a described type gives an empty text rather than "unknown".
    if (number >= kFirstDescribedType && number != kAddressOfType && types.Count() == 0) return;
    std::string text;
    typeName(types, number, text);
    const debug_type* t = number >= kFirstDescribedType ? types.Find(number) : nullptr;
    // Moves the element type in front of the bounds: "[2][3]int " becomes "int [2][3]". The type
    // itself must be an array, so a pointer to one keeps its text.
    size_t bracket = text.rfind(']');
    if (t && t->kind == kKindArray && bracket != std::string::npos)
        out = text.substr(bracket + 1) + text.substr(0, bracket + 1);
    else
        out = text;
}

// ---- symbols ------------------------------------------------------------------------------

int TSymbolList::CompareNames(const char* a, const char* b) const {
    // Sort and SearchName both compare through this, so a change of caseSensitive calls for a new
    // Sort.
    return caseSensitive ? std::strcmp(a, b) : compareNoCase(a, b);
}

// Takes ownership of the symbol on true; on false, when memory ran out, it stays with the caller.
// The symbol goes to the end, so the lists are out of order until Sort runs.
bool TSymbolList::Append(debug_symbol* symbol) {
    if (Count() >= capacity_) {
        if (Reserve(capacity_ + 100)) return false;
    }
    byName.push_back(symbol);
    if (!noAddressIndex) byAddress.push_back(symbol);
    return true;
}

// Makes room for n more symbols and returns true on failure, the reverse of Append.
bool TSymbolList::Reserve(int n) {
    if (n <= 0) return false;
    try {
        int want = capacity_ + n;
        byName.reserve(static_cast<size_t>(want));
        if (!noAddressIndex) byAddress.reserve(static_cast<size_t>(want));
        // Raised after both reservations succeeded, so a failure leaves the old limit in force.
        capacity_ = want;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::length_error&) {
        return true;
    }
    return false;
}

void TSymbolList::Sort() {
    std::sort(byName.begin(), byName.end(), [this](const debug_symbol* a, const debug_symbol* b) {
        // In a keyed list the key comes before the name, which puts the symbols of one module or
        // scope next to each other; FirstOfScope and the scope walk rely on that.
        if (Keyed() && KeyOf(a) != KeyOf(b)) return KeyOf(a) < KeyOf(b);
        return CompareNames(a->name.c_str(), b->name.c_str()) < 0;
    });
    if (!noAddressIndex)
        std::sort(
            byAddress.begin(), byAddress.end(),
            [](const debug_symbol* a, const debug_symbol* b) { return a->address < b->address; });
}

void TSymbolList::Clear() {
    // Both vectors hold the same pointers, so the objects are freed through one of them.
    for (debug_symbol* s : byName) delete s;
    byName.clear();
    byAddress.clear();
    byName.shrink_to_fit();
    byAddress.shrink_to_fit();
    capacity_ = 0;
}

// Binary search that stops when a probe repeats. On a miss index is the place where the name would
// go: looking for d among a, c, e probes c, e and c again and ends with 2. An empty list leaves
// index alone.
bool TSymbolList::SearchName(const char* name, uint16_t key, int& index) const {
    int count = Count();
    if (count == 0) return false;
    int lo = 0, hi = count, previous = -1;
    for (;;) {
        int m = lo + (hi - lo) / 2;
        if (m == previous || m >= count) {
            index = hi;
            return false;
        }
        const debug_symbol* s = byName[static_cast<size_t>(m)];
        int c = 0;
        // Same order as in Sort, key before name. The subtraction is done in int so that a smaller
        // key gives a negative result.
        if (Keyed()) c = static_cast<int>(key) - static_cast<int>(KeyOf(s));
        if (c == 0) c = CompareNames(name, s->name.c_str());
        if (c == 0) {
            index = m;
            return true;
        }
        if (c < 0)
            hi = m;
        else
            lo = m;
        previous = m;
    }
}

// With a null offset just an exact address counts; otherwise the nearest symbol at or below the
// address, at most 1024 bytes away, is accepted and its distance stored.
const debug_symbol* TSymbolList::SearchAddress(uint32_t address, unsigned* offset) const {
    int count = static_cast<int>(byAddress.size());
    if (count == 0) return nullptr;
    int lo = 0, hi = count - 1, probe = 0;
    while (lo <= hi) {
        probe = (lo + hi) / 2;
        const debug_symbol* s = byAddress[static_cast<size_t>(probe)];
        if (s->address == address) {
            if (offset) *offset = 0;
            return s;
        }
        if (s->address < address)
            lo = probe + 1;
        else
            hi = probe - 1;
    }
    if (!offset) return nullptr;
    // The last probe ends next to the address, on either side. With symbols at 0x100 and 0x200,
    // address 0x110 ends on 0x200, which is rejected, and 0x100 is taken with offset 16.
    for (int i : {probe, probe - 1}) {
        if (i < 0) continue;
        const debug_symbol* s = byAddress[static_cast<size_t>(i)];
        // For a symbol above the address the unsigned difference wraps to a huge number and fails
        // the limit, so no separate test is needed.
        uint32_t distance = address - s->address;
        if (distance <= 1024) {
            *offset = distance;
            return s;
        }
    }
    return nullptr;
}

bool TGlobalSymbolList::IndexOfName(const char* name, int& index) {
    return SearchName(name ? name : "", 0, index);
}

const char* TGlobalSymbolList::NameNear(uint32_t address, unsigned* offset) {
    const debug_symbol* s = SearchAddress(address, offset);
    return s ? s->name.c_str() : nullptr;
}

const char* TGlobalSymbolList::SymbolText(uint32_t address, unsigned& offset) {
    offset = 0;
    // While a module is tracked, a file static exactly at the address goes before the globals, and
    // offset stays 0 for it.
    if (owner && owner->fileStatics.Count() > 0 && trackedModuleOf(owner) != -1) {
        if (const char* name = owner->fileStatics.NameAt(address)) return name;
    }
    return NameNear(address, &offset);
}

bool TGlobalSymbolList::Find(const char* name, value& out) {
    int index = 0;
    if (!IndexOfName(name, index)) return false;
    const debug_symbol* s = ByName(index);
    out.type = s->type;
    // The value receives the symbol's address, not the contents stored there.
    out.v = s->address;
    return true;
}

bool TFileSymbolList::IndexOfName(const char* name, int& index) {
    int module = trackedModuleOf(owner);
    if (module == -1) return false;
    // The module number is the key, so statics of the same name in other modules do not match.
    return SearchName(name ? name : "", static_cast<uint16_t>(module), index);
}

const char* TFileSymbolList::NameAt(uint32_t address) {
    if (Count() == 0 || trackedModuleOf(owner) == -1) return nullptr;
    const debug_symbol* s = SearchAddress(address, nullptr);
    return s ? s->name.c_str() : nullptr;
}

bool TFileSymbolList::FindInModule(const char* name, unsigned module, value& out) {
    int index = 0;
    if (!SearchName(name ? name : "", static_cast<uint16_t>(module), index)) return false;
    const debug_symbol* s = ByName(index);
    out.type = s->type;
    out.v = s->address;
    return true;
}

namespace {

// The program counter's innermost scope, or null.
const debug_scope* pcScope(DebugInfo* owner) {
    Debugger* d = owningDebugger(owner);
    // Without an interface there is no program counter to place, so the local lookups find
    // nothing.
    if (!owner || !d || !d->interface) return nullptr;
    return owner->ScopeAt(d->interface->GetPCPhysical());
}

}  // namespace

bool TLocalSymbolList::IndexOfName(const char* name, int& index) {
    const debug_scope* scope = pcScope(owner);
    if (!scope || !owner) return false;
    // The enclosing chain of a corrupt file may loop: at most one pass per scope.
    for (int steps = 0; scope && steps <= owner->scopes.Count(); ++steps) {
        // Going from the inside out lets a local of an inner block hide one of the same name
        // further out.
        if (SearchName(name ? name : "", scope->number, index)) return true;
        // A scope that names itself or a scope outside the table as enclosing ends the chain.
        if (scope->enclosing == scope->number || scope->enclosing >= owner->scopes.Count()) break;
        scope = owner->scopes[scope->enclosing];
    }
    return false;
}

bool TLocalSymbolList::Find(const char* name, value& out) {
    int index = 0;
    if (!IndexOfName(name, index)) return false;
    const debug_symbol* s = ByName(index);
    out.symbol = s;
    out.type = s->type;
    Debugger* d = owningDebugger(owner);
    LocationRecord location{s->storageClass, s->address};
    // What the stored address means depends on the storage class, so the interface works out the
    // actual place; without an interface it is 0.
    out.v = d && d->interface ? d->interface->VariableAddress(&location) : 0;
    out.storage = s->storageClass == kStorageRegister ? 2 : 0;
    return true;
}

const char* TLocalSymbolList::FindInScope(int& cursor) {
    return FindInScopeFrom(cursor == 0 ? pcScope(owner) : nullptr, cursor);
}

// Needs the sorted list. For a scope without symbols it returns the place where they would be, so
// the caller still has to check the scope of the symbol found there.
int TLocalSymbolList::FirstOfScope(uint16_t scope) const {
    auto at = std::lower_bound(byName.begin(), byName.end(), scope,
                               [](const debug_symbol* s, uint16_t k) { return s->scope < k; });
    return static_cast<int>(at - byName.begin());
}

const char* TLocalSymbolList::FindInScopeFrom(const debug_scope* innermost, int& cursor) {
    // A cursor of 0 starts a new walk. After that it just counts, while the position is kept in
    // the list object, so one list supports a single walk at a time.
    if (cursor == 0) {
        walkScope_ = innermost ? innermost->number : -1;
        position_ = walkScope_ < 0 ? 0 : FirstOfScope(static_cast<uint16_t>(walkScope_));
    }
    last_ = nullptr;
    if (!owner || walkScope_ < 0) return nullptr;
    // The enclosing chain of a corrupt file may loop: at most one step per scope.
    for (int steps = 0; steps <= owner->scopes.Count(); ++steps) {
        if (position_ < Count() && ByName(position_)->scope == walkScope_) {
            // last_ keeps the symbol whose name is returned and is null once the walk is over.
            last_ = ByName(position_++);
            ++cursor;
            return last_->name.c_str();
        }
        if (walkScope_ >= owner->scopes.Count()) break;
        const debug_scope* s = owner->scopes[walkScope_];
        if (s->enclosing == s->number || s->enclosing >= owner->scopes.Count()) break;
        walkScope_ = s->enclosing;
        position_ = FirstOfScope(static_cast<uint16_t>(walkScope_));
    }
    // The end is remembered, and the cursor is raised above 0, so a further call returns null
    // again instead of starting over.
    walkScope_ = -1;
    ++cursor;
    return nullptr;
}

// ---- the model ----------------------------------------------------------------------------

DebugInfo::DebugInfo(Debugger* owner) : debugger(owner ? owner : Debugger::GetDebugger()) {
    // The lists need the way back to reach the scopes and the debugger during a lookup.
    globals.owner = fileStatics.owner = locals.owner = this;
}

DebugInfo::~DebugInfo() { functionCache_ = nullptr; }

void DebugInfo::Clear() {
    // Points into functions, so it is dropped before that table is emptied.
    functionCache_ = nullptr;
    modules.Clear();
    globals.Clear();
    fileStatics.Clear();
    locals.Clear();
    functions.Clear();
    lines.Clear();
    scopes.Clear();
    types.Clear();
    // The debugger keeps pointers into these tables; they are reset here, and the cleared loaded
    // flag keeps the breakpoints from consulting the map.
    if (Debugger* d = debugger) {
        d->trackedModule = -1;
        d->currentScope = nullptr;
        d->currentFunction = nullptr;
        d->debugInfoLoaded = false;
        d->localsFunction = nullptr;
        d->entryPoint = 0xFFFFFFFF;
    }
    // The temporary breakpoints' function records are gone.
    forgetTemporaryBreakpoints();
}

void DebugInfo::ClearSourceFiles() {
    // Lines go together with the modules because their groups refer to module numbers; symbols,
    // functions and types stay.
    modules.Clear();
    lines.Clear();
}

bool DebugInfo::AddModule(unsigned number, const char* file, const char* displayName) {
    auto* m = new moduleInfo;
    m->number = number;
    std::string path = file ? file : "";
    if (displayName) {
        m->displayName = displayName;
    } else {
        std::string name = lastPart(path);
        // Without a display name, the file name up to its last dot is used: "src\main.c" gives
        // "main".
        size_t dot = name.rfind('.');
        if (dot != std::string::npos) name.resize(dot);
        m->displayName = name;
    }
    m->sourcePath = path;
    // A negative result means that the list did not take the record, so it is freed here.
    if (modules.Add(m) < 0) delete m;
    return false;
}

const debug_function* DebugInfo::FunctionAt(uint32_t address, const char*& name) {
    const debug_function* f = nullptr;
    // Successive questions tend to fall into one function, so the last answer is tried before the
    // table is searched.
    if (functionCache_ && address >= functionCache_->entry && address <= functionCache_->last) {
        f = functionCache_;
    } else {
        int limit = std::min(functions.Count(), 32767);
        for (int i = 0; i < limit; ++i) {
            const debug_function* g = functions[i];
            if (g->module != kNoModule && g->type != 0 && address >= g->entry &&
                address <= g->last) {
                f = g;
                break;
            }
        }
        if (!f) return nullptr;
        functionCache_ = f;
    }
    name = f->name.c_str();
    // Drops one leading character, so "_main" is shown as "main" and "__x" as "_x". The name
    // points into the function's record and lasts as long as the table does; when nothing is found
    // it is left unset.
    if (*name == '_' || *name == '$') ++name;
    return f;
}

const debug_scope* DebugInfo::ScopeAt(uint32_t address) const {
    int count = std::min(scopes.Count(), 32767);
    // Searched from the end, so of nested scopes the one listed last is returned, which is the
    // innermost when inner scopes follow their outer ones.
    for (int i = count - 1; i >= 0; --i) {
        const debug_scope* s = scopes[i];
        if (address >= s->first && address <= s->last) return s;
    }
    return nullptr;
}

// ---- text routines ------------------------------------------------------------------------

int escapeChar(char c, char* out) {
    // Writes 1, 2 or 4 characters without a terminator and returns their number, so out needs room
    // for 4. The letters stand in code order from 7 to 13: code 10 takes index 3, the n.
    static const char controls[] = "abtnvfr";
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 7 && u <= 13) {
        out[0] = '\\';
        out[1] = controls[u - 7];
        return 2;
    }
    if (c == '"' || c == '\'' || c == '\\') {
        out[0] = '\\';
        out[1] = c;
        return 2;
    }
    if (u < 32 || u == 127 || u > 127) {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02X", u);
        // snprintf also writes a terminator, so the text is built aside and just its four
        // characters are copied.
        std::memcpy(out, text, 4);
        return 4;
    }
    out[0] = c;
    return 1;
}

const char* charLiteral(char c) {
    // Shared by successive calls, so a result lasts until the next one. The longest text, two
    // quotes around four characters and a terminator, takes 7 bytes.
    static char buffer[8];
    buffer[0] = '\'';
    int n = escapeChar(c, buffer + 1);
    buffer[n + 1] = '\'';
    buffer[n + 2] = 0;
    return buffer;
}

int formatHex(char* buffer, int digits, int pad, unsigned value) {
    static const char hex[] = "0123456789ABCDEF";
    // Fills from the right and drops what does not fit: two digits of 0x1234 give "34". The buffer
    // needs digits + pad + 1 bytes.
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = hex[value & 15];
        value >>= 4;
    }
    for (int i = 0; i < pad; ++i) buffer[digits + i] = ' ';
    buffer[digits + pad] = 0;
    return digits + pad;
}

// Cuts or fills the text to exactly width characters, so the buffer needs one more for the
// terminator. A null text gives blanks.
int padText(char* buffer, int width, const char* text) {
    int i = 0;
    for (; i < width && text && text[i]; ++i) buffer[i] = text[i];
    for (; i < width; ++i) buffer[i] = ' ';
    buffer[width] = 0;
    return width;
}

void textCells(int charWidth, int charHeight, int& width, int& height, bool& partialRow) {
    // A cell size of zero, from a font not measured yet for instance, would divide by zero below.
    if (charWidth <= 0 || charHeight <= 0) {
        width = height = 0;
        partialRow = false;
        return;
    }
    // Taken before height is overwritten with the number of rows.
    int rest = height % charHeight;
    width /= charWidth;
    height = height / charHeight + 1;
    // True when less than 13/16 of the extra last row is visible. For 16-pixel cells a height of
    // 100 gives 7 rows with 4 pixels left, which is partial; with 109 the 13 left count as a full
    // row.
    partialRow = rest * 16 < charHeight * 13;
}
