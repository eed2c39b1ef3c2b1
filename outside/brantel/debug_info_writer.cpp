/*
 * Collects the debug records of the linked modules and encodes them as one byte stream.
 * debugInfoFile first walks the modules, giving source files, types and scopes numbers that hold
 * for the whole program and turning segment offsets into physical addresses; then it adds the
 * publics, completes the functions from them and the image, and groups the lines. Only after that
 * does it call TvxWriter, whose methods append records in the order of the calls, so the order of
 * those calls is the order in the file.
 */
#include "outside/brantel/debug_info_writer.h"

#include <algorithm>
#include <map>
#include <set>
#include <variant>

namespace linker {

namespace {

// Low byte first; bits above the sixteenth are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v);
    put16(out, v >> 16);
}

void putText(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

}  // namespace

// A record is its type byte, a 16-bit length and the payload. A payload over 65535 bytes is cut,
// so that the length still matches the bytes that follow.
void TvxWriter::record(std::uint8_t type, const std::vector<std::uint8_t>& payload) {
    std::size_t n = std::min<std::size_t>(payload.size(), 0xFFFF);
    out_.push_back(type);
    put16(out_, static_cast<std::uint32_t>(n));
    out_.insert(out_.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
}

// The header is always 28 bytes, and those not set here stay 0. A count above 32767 is stored as
// 32767, so the header can state fewer symbols than the file holds.
void TvxWriter::header(bool caseSensitive, bool banked, int globals, int fileStatics, int locals) {
    std::vector<std::uint8_t> p(28, 0);
    p[2] = caseSensitive ? 1 : 0;
    p[3] = banked ? 1 : 0;
    auto count = [&](int at, int n) {
        n = std::clamp(n, 0, 32767);
        p[at] = static_cast<std::uint8_t>(n);
        p[at + 1] = static_cast<std::uint8_t>(n >> 8);
    };
    count(6, globals);
    count(8, fileStatics);
    count(10, locals);
    record(kHeader, p);
}

void TvxWriter::program(std::uint32_t address, const std::uint8_t* bytes, std::size_t count,
                        std::size_t piece) {
    // Each payload starts with a 4-byte address, so 65531 bytes is the most that fits the 16-bit
    // length. The lower bound of 1 keeps the loop moving when piece is 0.
    piece = std::clamp<std::size_t>(piece, 1, 0xFFFF - 4);
    // With address 100h, count 10 and piece 4 this writes records at 100h, 104h and 108h holding
    // 4, 4 and 2 bytes.
    for (std::size_t at = 0; at < count; at += piece) {
        std::size_t n = std::min(piece, count - at);
        std::vector<std::uint8_t> p;
        put32(p, address + static_cast<std::uint32_t>(at));
        p.insert(p.end(), bytes + at, bytes + at + n);
        record(kProgram, p);
    }
}

void TvxWriter::symbol(std::uint8_t kind, std::uint32_t address, std::uint16_t type,
                       std::uint16_t word, std::uint16_t moduleOrScope, std::uint8_t storageClass,
                       const std::string& name) {
    std::vector<std::uint8_t> p;
    p.push_back(kind);
    put32(p, address);
    put16(p, type);
    // Both layouts take four bytes here, so the name starts at offset 11 for every kind. Kind 2
    // ignores `word`, the others ignore `storageClass`.
    if (kind == 2) {
        p.push_back(storageClass);
        put16(p, moduleOrScope);
        p.push_back(0);
    } else {
        put16(p, word);
        put16(p, moduleOrScope);
    }
    putText(p, name);
    record(kSymbol, p);
}

void TvxWriter::lines(std::uint16_t module, std::uint32_t low, std::uint32_t high,
                      const std::vector<Line>& entries) {
    std::vector<std::uint8_t> p;
    // The start values are reversed so that the first entry replaces both; without entries the low
    // one must be put back to 0 below.
    std::uint16_t lowLine = 0xFFFF, highLine = 0;
    for (const Line& e : entries) {
        lowLine = std::min(lowLine, e.line);
        highLine = std::max(highLine, e.line);
    }
    if (entries.empty()) lowLine = 0;
    put16(p, module);
    // The entry count is 16 bits wide and the record is cut at 65535 bytes, so the caller has to
    // keep its groups small enough.
    put16(p, static_cast<std::uint32_t>(entries.size()));
    put32(p, low);
    put32(p, high);
    put16(p, lowLine);
    put16(p, highLine);
    for (const Line& e : entries) {
        put32(p, e.address);
        put16(p, e.line);
    }
    record(kLines, p);
}

void TvxWriter::type(const std::vector<std::uint8_t>& description) { record(kType, description); }

void TvxWriter::module(const std::string& sourceFile) {
    std::vector<std::uint8_t> p{0};
    putText(p, sourceFile);
    record(kModule, p);
}

void TvxWriter::moduleName(const std::string& displayName) {
    std::vector<std::uint8_t> p{0x0B, 0};
    putText(p, displayName);
    record(kModuleName, p);
}

void TvxWriter::function(std::uint16_t type, std::uint16_t module, std::uint16_t line,
                         std::uint16_t flags, std::uint32_t entry, std::uint32_t last,
                         std::uint16_t returnOffset, const std::string& name) {
    std::vector<std::uint8_t> p;
    put16(p, type);
    put16(p, module);
    put16(p, 0);
    put16(p, line);
    put16(p, flags);
    put32(p, entry);
    put32(p, last);
    put16(p, returnOffset);
    putText(p, name);
    record(kFunction, p);
}

void TvxWriter::scope(std::uint16_t number, std::uint32_t first, std::uint32_t last,
                      std::uint16_t enclosing) {
    std::vector<std::uint8_t> p;
    put16(p, number);
    put32(p, first);
    put32(p, last);
    put16(p, enclosing);
    record(kScope, p);
}

void TvxWriter::entry(std::uint32_t address) {
    std::vector<std::uint8_t> p;
    put32(p, address);
    record(kEntry, p);
}

void TvxWriter::basicType(std::int16_t number, std::int16_t value) {
    std::vector<std::uint8_t> p;
    // The cast keeps the bits of a negative number: -1 is stored as FFFFh.
    put16(p, static_cast<std::uint16_t>(number));
    put16(p, static_cast<std::uint16_t>(value));
    record(kBasicType, p);
}

void TvxWriter::end() { record(kEnd, {}); }

// ---- from the objects' debug records --------------------------------------------------------

namespace {

// Stands for "no module": for linked modules without debug records and for publics that belong to
// none of the input modules.
constexpr std::uint16_t kNoModule = 0xFFFF;

// What key means depends on kind: a module number for kinds 0 and 1, a scope number for kind 2.
// For locals on the frame, address holds a sign-extended offset instead of a physical address.
struct Symbol {
    std::uint8_t kind = 0;
    std::uint32_t address = 0;
    std::uint16_t type = 0, word = 0, key = 0;
    std::uint8_t storageClass = 0;
    std::string name;
};

// entry and last are both inclusive. last equals entry until the function's end record is met, so
// the range is never empty.
struct Function {
    std::string name;
    std::uint16_t type = 0, module = 0, line = 0, flags = 0;
    std::uint32_t entry = 0, last = 0;
    std::uint16_t returnOffset = 0;
    bool ended = false;
};

// A scope's number is its index in the scopes vector. One that names itself as enclosing is the
// outermost scope of a function.
struct Scope {
    std::uint32_t first = 0, last = 0;
    std::uint16_t enclosing = 0;
};

// module is the file the line stands in, which can be an include file.
struct LineEntry {
    std::uint32_t address = 0;
    std::uint16_t line = 0;
    std::uint16_t module = 0;
};

// Reading past the end gives 0, so a caller that must tell a short buffer from a zero has to check
// the size itself.
std::uint16_t get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return at + 1 < b.size() ? static_cast<std::uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

// A write that does not fit entirely is dropped.
void set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    if (at + 1 >= b.size()) return;
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A type description with its type numbers moved into the program's numbering; false when it
// is cut short (the compiler writes whole ones).
bool renumberType(std::vector<std::uint8_t>& d,
                  const std::function<std::uint16_t(std::uint16_t)>& map) {
    // Every description starts with a form byte, its own type number at 1 and a 16-bit size at 3.
    // The own number is moved for all forms, the rest according to the form. On false the buffer
    // may be partly renumbered and must be thrown away.
    if (d.size() < 5) return false;
    set16(d, 1, map(get16(d, 1)));
    std::uint16_t size = get16(d, 3);
    switch (d[0]) {
    case 0:
    case 6:
    // get16 and set16 do nothing harmful on a short buffer, so the size can be judged after the
    // mapping.
    case 8: set16(d, 5, map(get16(d, 5))); return d.size() >= 7;
    case 1: set16(d, 5, map(get16(d, 5))); return d.size() >= 9;
    case 2:
        set16(d, 5, map(get16(d, 5)));
        // For this form size counts the entries of four bytes from offset 7, of which only the
        // first two are a type number. A size of 2 thus needs 15 bytes.
        for (std::size_t i = 0, at = 7; i < size; ++i, at += 4) {
            if (at + 4 > d.size()) return false;
            set16(d, at, map(get16(d, at)));
        }
        return true;
    case 3:
    case 4: {
        if (d.size() < 8) return false;
        std::uint16_t count = get16(d, 5);
        std::size_t at = 7;
        // Skips a text with a length byte in front: a length of 3 moves the first entry from 7 to
        // 11.
        at += 1 + d[at];
        for (std::uint16_t i = 0; i < count; ++i) {
            // An entry is a type number, two more bytes and a text with its length byte. Five
            // bytes must be left so that the length byte can be read; an entry at 11 with a text
            // of 2 puts the next one at 18.
            if (at + 5 > d.size()) return false;
            set16(d, at, map(get16(d, at)));
            at += 4;
            at += 1 + d[at];
        }
        // The last text may claim more bytes than there are, which only shows here.
        return at <= d.size();
    }
    default: return true;
    }
}

// The stack the compiler's prologue takes, read from the code at the function's entry: a trace
// rst, an interrupt function's saved registers, the frame pointer, the locals ("add sp,d" or
// "ld hl,n / add hl,sp / ld sp,hl"). The return address then lies that far above the stack
// pointer. The objects carry no frame sizes; this is the least that finds them.
std::uint16_t prologueDepth(const std::vector<std::uint8_t>& image, std::uint32_t entry) {
    std::uint32_t a = entry, depth = 0;
    // Past the end of the image this reads 0, which matches none of the opcodes looked for, so the
    // walk ends there.
    auto at = [&](std::uint32_t i) -> std::uint8_t { return i < image.size() ? image[i] : 0; };
    // The mask drops the three target bits, so C7h, CFh and so on to FFh all match. The
    // instruction is passed over without adding to the depth.
    if ((at(a) & 0xC7) == 0xC7) a += 1;        // rst
    if (at(a) == 0xED && at(a + 1) == 0x76) {  // push ip, then the saved registers
        depth += 1;
        a += 2;
        // Counts two bytes for each push of hl, de, bc, af or iy. exx (D9h) takes no stack but
        // must be stepped over, as pushes of the other register set may follow it. The first other
        // opcode ends the loop.
        for (;;) {
            std::uint8_t op = at(a);
            if (op == 0xE5 || op == 0xD5 || op == 0xC5 || op == 0xF5) {
                depth += 2;
                a += 1;
            } else if (op == 0xD9) {
                a += 1;
            } else if (op == 0xFD && at(a + 1) == 0xE5) {
                depth += 2;
                a += 2;
            } else {
                break;
            }
        }
    }
    // Without push ix there is no frame to follow, and the depth is what was saved so far.
    if (at(a) != 0xDD || at(a + 1) != 0xE5) return static_cast<std::uint16_t>(depth);
    depth += 2;
    a += 2;
    if (at(a) == 0xDD && at(a + 1) == 0x21) a += 4;  // ld ix,0
    if (at(a) == 0xDD && at(a + 1) == 0x39) a += 2;  // add ix,sp
    if (at(a) == 0x27) {                             // add sp,d
        // The displacement is negative when room is made, and subtracting it adds to the depth:
        // bytes 27h F6h mean -10 and turn a depth of 2 into 12. The signed cast is what extends
        // the sign before the unsigned subtraction.
        depth -= static_cast<std::uint32_t>(static_cast<std::int8_t>(at(a + 1)));
    } else if (at(a) == 0x21 && at(a + 3) == 0x39 && at(a + 4) == 0xF9) {
        // The same with a 16-bit operand: ld hl,FFF0h is -16, so a depth of 2 becomes 18.
        depth -= static_cast<std::uint32_t>(static_cast<std::int16_t>(at(a + 1) | at(a + 2) << 8));
    }
    return static_cast<std::uint16_t>(depth);
}

}  // namespace

std::vector<std::uint8_t> debugInfoFile(const DebugLinkInput& in) {
    std::vector<std::string> moduleFiles;
    std::map<std::string, std::uint16_t> moduleOf;
    // A file named by several objects keeps the number of its first appearance. The number is the
    // size of moduleFiles before the file is added, hence its index there.
    auto moduleNumber = [&](const std::string& file) {
        auto [it, fresh] =
            moduleOf.try_emplace(file, static_cast<std::uint16_t>(moduleFiles.size()));
        if (fresh) moduleFiles.push_back(file);
        return it->second;
    };
    std::set<std::uint16_t> sourceModules;  // the objects' own sources, not their includes
    std::vector<std::vector<std::uint8_t>> types;
    std::vector<Symbol> globals, statics, locals;
    std::vector<Function> functions;
    std::vector<Scope> scopes;
    std::vector<LineEntry> lines;
    std::map<std::int16_t, std::int16_t> basicTypes;
    // Per linked module: its main module number and its type numbering.
    std::vector<std::uint16_t> mainModule(in.modules.size(), kNoModule);
    std::vector<std::map<std::uint16_t, std::uint16_t>> typeMaps(in.modules.size());
    // Type numbers below 32 mean the same in every object and pass unchanged, so the program's own
    // numbers begin here.
    std::uint16_t nextType = 32;

    for (std::size_t mi = 0; mi < in.modules.size(); ++mi) {
        const DebugModuleInput& dm = in.modules[mi];
        const objfile::Module& mod = *dm.module;
        bool debug = std::any_of(mod.body.begin(), mod.body.end(), [](const auto& r) {
            return std::holds_alternative<objfile::LineRecord>(r) ||
                   std::holds_alternative<objfile::FunctionBegin>(r) ||
                   std::holds_alternative<objfile::DebugSymbol>(r) ||
                   std::holds_alternative<objfile::TypeTable>(r) ||
                   std::holds_alternative<objfile::DebugFlag>(r);
        });
        // A module without debug records gets no module number and no type map. Its publics are
        // still listed further down, with kNoModule.
        if (!debug) continue;
        std::uint16_t main = moduleNumber(mod.header.sourceName);
        mainModule[mi] = main;
        sourceModules.insert(main);
        auto& typeMap = typeMaps[mi];
        // Numbers the module's types in a pass of their own, because records and descriptions may
        // refer to a type whose table comes later. A repeated number keeps its first mapping, and
        // once the 16-bit range is used up the remaining types stay unmapped.
        for (const auto& r : mod.body)
            if (auto* t = std::get_if<objfile::TypeTable>(&r); t && t->bytes.size() >= 3) {
                std::uint16_t old = get16(t->bytes, 1);
                if (old >= 32 && !typeMap.count(old) && nextType < 0xFFFF)
                    typeMap[old] = nextType++;
            }
        auto mapType = [&](std::uint16_t n) -> std::uint16_t {
            if (n < 32) return n;
            auto it = typeMap.find(n);
            // A reference to a type the object never describes becomes 0.
            return it == typeMap.end() ? 0 : it->second;
        };
        // Answers nullopt when place finds no address for the offset; each user below then leaves
        // its record out.
        auto physical = [&](std::uint8_t segment,
                            std::uint32_t offset) -> std::optional<std::uint32_t> {
            auto p = dm.place(segment, offset);
            if (!p) return std::nullopt;
            return p->second;
        };
        // A stack of the open files. back() is the file that lines and functions belong to now;
        // the bottom entry is the module's own source, which a surplus IncludeEnd cannot remove.
        std::vector<std::uint16_t> files{main};
        std::vector<std::uint16_t> scopeStack;
        int openFunction = -1;
        // Lines met before any SelectSegment count as segment 1.
        std::uint8_t segment = 1;
        for (const auto& r : mod.body) {
            if (auto* s = std::get_if<objfile::SelectSegment>(&r)) {
                segment = s->index;
            } else if (auto* ib = std::get_if<objfile::IncludeBegin>(&r)) {
                files.push_back(moduleNumber(ib->name));
            } else if (std::holds_alternative<objfile::IncludeEnd>(r)) {
                if (files.size() > 1) files.pop_back();
            } else if (auto* lr = std::get_if<objfile::LineRecord>(&r)) {
                std::uint32_t address = lr->startAddress;
                std::uint32_t line = lr->firstLine;
                auto add = [&] {
                    if (auto p = physical(segment, address))
                        lines.push_back({*p, static_cast<std::uint16_t>(line), files.back()});
                };
                add();
                // Each step packs two advances, the address in the low byte and the line in the
                // high byte: 0203h moves on 3 bytes and 2 lines.
                for (std::uint16_t step : lr->entries) {
                    address += step & 0xFF;
                    line += step >> 8;
                    add();
                }
            } else if (auto* fb = std::get_if<objfile::FunctionBegin>(&r)) {
                auto entry = physical(fb->function.segment, fb->function.value);
                // An unplaced function opens no scope. With scopeStack empty since the previous
                // function's end, its blocks and frame locals are left out too.
                if (!entry) continue;
                Function f;
                f.name = fb->name;
                f.type = mapType(fb->number);
                f.module = files.back();
                f.line = fb->function.third;
                f.entry = f.last = *entry;
                functions.push_back(f);
                openFunction = static_cast<int>(functions.size() - 1);
                // The size before the push is the number of the scope about to be added. The push
                // then passes the same number as enclosing, which marks the function's outermost
                // scope.
                scopeStack.assign(1, static_cast<std::uint16_t>(scopes.size()));
                scopes.push_back({*entry, *entry, static_cast<std::uint16_t>(scopes.size())});
            } else if (auto* fe = std::get_if<objfile::FunctionEnd>(&r)) {
                if (openFunction < 0) continue;
                Function& f = functions[static_cast<std::size_t>(openFunction)];
                auto end = physical(fe->end.segment, fe->end.value);
                // The record gives the first address behind the function, while last is inclusive:
                // entry 100h and end 120h give 11Fh. An end that is missing or not above the entry
                // leaves a range of one byte.
                f.last = end && *end > f.entry ? *end - 1 : f.entry;
                f.ended = true;
                if (!scopeStack.empty()) scopes[scopeStack.front()].last = f.last;
                scopeStack.clear();
                openFunction = -1;
            } else if (auto* bb = std::get_if<objfile::BlockBegin>(&r)) {
                auto first = physical(bb->begin.segment, bb->begin.value);
                auto end = physical(bb->end.segment, bb->end.value);
                if (!first || !end || scopeStack.empty()) continue;
                std::uint16_t number = static_cast<std::uint16_t>(scopes.size());
                // The enclosing scope is the innermost open one, so it has to be read before this
                // block's number goes on the stack.
                scopes.push_back({*first, *end > *first ? *end - 1 : *first, scopeStack.back()});
                scopeStack.push_back(number);
            } else if (std::holds_alternative<objfile::BlockEnd>(r)) {
                // The function's own scope stays at the bottom until FunctionEnd clears the stack.
                if (scopeStack.size() > 1) scopeStack.pop_back();
            } else if (auto* ds = std::get_if<objfile::DebugSymbol>(&r)) {
                Symbol s;
                s.name = ds->name;
                s.type = mapType(ds->type);
                switch (ds->kind) {
                case 1: {  // a file-static at its label
                    auto a = physical(ds->address.segment, ds->address.value);
                    // This continue goes on to the next record, so a symbol without an address is
                    // not added at all.
                    if (!a) continue;
                    s.kind = 1;
                    s.address = *a;
                    s.word = ds->extra;
                    s.key = main;
                    statics.push_back(s);
                    break;
                }
                case 2: {  // a static local at its label; outside a function: file-static
                    auto a = physical(ds->address.segment, ds->address.value);
                    if (!a) continue;
                    s.address = *a;
                    if (scopeStack.empty()) {
                        s.kind = 1;
                        s.key = main;
                        statics.push_back(s);
                    } else {
                        s.kind = 2;
                        s.storageClass = 0;
                        s.key = scopeStack.back();
                        locals.push_back(s);
                    }
                    break;
                }
                case 3:
                case 4:
                    // Frame symbols mean nothing without a scope and are left out.
                    if (scopeStack.empty()) continue;
                    s.kind = 2;
                    s.storageClass = ds->kind == 3 ? 1 : 2;
                    // The frame offset, signed.
                    s.address = static_cast<std::uint32_t>(
                        static_cast<std::int32_t>(static_cast<std::int16_t>(ds->address.value)));
                    s.key = scopeStack.back();
                    locals.push_back(s);
                    break;
                default: break;
                }
            } else if (auto* dp = std::get_if<objfile::DebugPair>(&r)) {
                // One map serves all modules, so the last pair read for a number wins.
                if (dp->a < 16) basicTypes[dp->a] = dp->b;
            } else if (auto* tt = std::get_if<objfile::TypeTable>(&r)) {
                // Works on a copy, as the object's record is const and a description found cut
                // short is dropped half renumbered.
                std::vector<std::uint8_t> d = tt->bytes;
                if (renumberType(d, mapType)) types.push_back(std::move(d));
            }
        }
    }

    // Globals: every public; the C ones carry their type and attributes.
    std::map<std::string, std::uint16_t> globalAttributes;
    for (const DebugPublic& p : in.publics) {
        Symbol s;
        s.kind = 0;
        s.name = p.name;
        s.address = p.physical;
        s.key = kNoModule;
        // A public without a module in the input keeps type 0, attributes 0 and kNoModule.
        if (p.module >= 0 && static_cast<std::size_t>(p.module) < in.modules.size()) {
            std::size_t m = static_cast<std::size_t>(p.module);
            s.key = mainModule[m];
            for (const objfile::PublicRecord& r : in.modules[m].module->publics)
                if (r.name == p.name) {
                    std::uint16_t t = r.debugType;
                    // The same rule as mapType, which existed only inside the loop over the
                    // modules: below 32 unchanged, unknown becomes 0.
                    if (t >= 32) {
                        auto it = typeMaps[m].find(t);
                        t = it == typeMaps[m].end() ? 0 : it->second;
                    }
                    s.type = t;
                    s.word = r.debugWord;
                    break;
                }
        }
        // Kept by name for the functions below. Of two publics with one name the later sets the
        // attributes.
        globalAttributes[s.name] = s.word;
        globals.push_back(s);
    }

    // A C function whose object names no type for it still is one: it gets a function type of
    // its own ("function returning unknown, parameters unknown"), for a function of type 0 is
    // taken for a label.
    std::uint16_t untyped = 0;
    for (Function& f : functions) {
        if (f.type != 0) continue;
        // The type is made when the first such function turns up and shared by all later ones. Its
        // bytes are form 2, its number, zero entries and type 0; the number is already the
        // program's, so the description must not pass through renumberType.
        if (untyped == 0 && nextType < 0xFFFF) {
            untyped = nextType++;
            types.push_back({2, static_cast<std::uint8_t>(untyped),
                             static_cast<std::uint8_t>(untyped >> 8), 0, 0, 0, 0});
        }
        f.type = untyped;
    }
    // Needs globalAttributes complete, so it runs after the publics. Without an image returnOffset
    // stays 0.
    for (Function& f : functions) {
        auto it = globalAttributes.find(f.name);
        if (it != globalAttributes.end()) f.flags |= it->second;
        if (in.image) f.returnOffset = prologueDepth(*in.image, f.entry);
        // The compiler names a far function's entry with '$': it returns with lret.
        if (!f.name.empty() && f.name[0] == '$') f.flags |= 0x0008;
    }

    TvxWriter w;
    w.header(in.caseSensitive, false, static_cast<int>(globals.size()),
             static_cast<int>(statics.size()), static_cast<int>(locals.size()));
    // The image is indexed by physical address. A range that reaches past its end is left out
    // whole, and comparing with the remaining size avoids a sum that could wrap.
    if (in.image)
        for (const auto& [start, size] : in.ranges)
            if (start < in.image->size() && size <= in.image->size() - start)
                w.program(start, in.image->data() + start, size);
    // The debugger names a module by its file's name without the extension: an include file
    // keeps its extension, so that "items" is items.c's module and items.h's is "items.h".
    for (std::uint16_t m = 0; m < moduleFiles.size(); ++m) {
        const std::string& file = moduleFiles[m];
        // The name goes out before the module record it belongs to. Without a slash find_last_of
        // gives npos, and adding 1 wraps to 0, which keeps the whole name.
        if (!sourceModules.count(m)) w.moduleName(file.substr(file.find_last_of("/\\") + 1));
        w.module(file);
    }
    for (const auto& d : types) w.type(d);
    for (const auto& [number, value] : basicTypes) w.basicType(number, value);

    // Line groups: one per function and module, the lines outside functions in runs.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LineEntry& a, const LineEntry& b) { return a.address < b.address; });
    // These pointers lead into functions, so that vector must not grow or move from here on.
    std::vector<const Function*> byEntry;
    for (const Function& f : functions) byEntry.push_back(&f);
    std::sort(byEntry.begin(), byEntry.end(),
              [](const Function* a, const Function* b) { return a->entry < b->entry; });
    // Finds the last function that begins at or before the address, then checks its end. With
    // functions at 100h-11Fh and 140h-150h, 11Fh belongs to the first and 130h to none.
    auto functionOf = [&](std::uint32_t address) -> const Function* {
        auto it = std::upper_bound(byEntry.begin(), byEntry.end(), address,
                                   [](std::uint32_t a, const Function* f) { return a < f->entry; });
        if (it == byEntry.begin()) return nullptr;
        const Function* f = *(it - 1);
        return address <= f->last ? f : nullptr;
    };
    // A group record takes 16 bytes and 6 per entry, so 10000 entries make 60016 bytes, within the
    // 65535 a record can hold.
    constexpr std::size_t kGroupEntries = 10000;
    const Function* previous = nullptr;
    for (std::size_t i = 0; i < lines.size();) {
        const Function* f = functionOf(lines[i].address);
        std::uint16_t module = lines[i].module;
        std::vector<TvxWriter::Line> group;
        std::size_t j = i;
        // Lines[i] itself always passes these tests, so a group has at least one entry and the
        // outer loop moves on.
        while (j < lines.size() && lines[j].module == module && functionOf(lines[j].address) == f &&
               group.size() < kGroupEntries) {
            group.push_back({lines[j].address, lines[j].line});
            ++j;
        }
        // A function's first group covers it from its entry; a later one (lines of another file,
        // or a long function) from its own first line, so that groups do not overlap.
        std::uint32_t low = group.front().address;
        if (f && f != previous) low = std::min(f->entry, low);
        std::uint32_t high;
        if (f) {
            // While the function goes on in another group, this one ends just below that group's
            // first line: 124h when the next line is at 125h. If the next line shares the last
            // address, say 120h, max makes the result 120h and keeps high from falling below it.
            high = j < lines.size() && functionOf(lines[j].address) == f
                       ? std::max(lines[j].address, group.back().address + 1) - 1
                       : f->last;
        } else {
            // Assembler lines: up to the next line or function, at most an instruction's length.
            high = group.back().address + 3;
            // A line at the same address is no limit, since it would put high below the group's
            // last line. From 200h with the next line at 202h, high drops from 203h to 201h.
            if (j < lines.size() && lines[j].address > group.back().address)
                high = std::min(high, lines[j].address - 1);
            auto next =
                std::upper_bound(byEntry.begin(), byEntry.end(), group.back().address,
                                 [](std::uint32_t a, const Function* g) { return a < g->entry; });
            // upper_bound finds only entries above the last line, so the subtraction cannot go
            // below that line's address.
            if (next != byEntry.end()) high = std::min(high, (*next)->entry - 1);
        }
        w.lines(module, low, high, group);
        previous = f;
        i = j;
    }

    // File-statics before the functions (the reader merges their flags), the functions before
    // the globals (a global at a line start makes a label entry, unless a function of its name
    // is there), the lines before both.
    for (const Symbol& s : statics) w.symbol(1, s.address, s.type, s.word, s.key, 0, s.name);
    for (const Function& f : functions)
        w.function(f.type, f.module, f.line, f.flags, f.entry, f.last, f.returnOffset, f.name);
    for (const Symbol& s : globals) w.symbol(0, s.address, s.type, s.word, s.key, 0, s.name);
    for (std::size_t i = 0; i < scopes.size(); ++i)
        w.scope(static_cast<std::uint16_t>(i), scopes[i].first, scopes[i].last,
                scopes[i].enclosing);
    // Locals follow the scopes whose numbers they carry. Their word is passed as 0 because records
    // of kind 2 do not store it.
    for (const Symbol& s : locals) w.symbol(2, s.address, s.type, 0, s.key, s.storageClass, s.name);
    // Without a known entry address the record is omitted, not written as 0.
    if (in.entry) w.entry(*in.entry);
    w.end();
    return w.bytes();
}

}  // namespace linker
