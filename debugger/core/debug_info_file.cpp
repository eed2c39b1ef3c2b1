// The reader of the linker's debug-information file (".TVX"): a sequence of records, each a type
// byte, a 16-bit payload length and the payload. Program bytes go to the target as they are
// read; the rest fills the model. Every count, length and terminator is checked against the
// payload it stands in: a record that does not hold what it says is refused with message 516.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/core/program_files.h"
#include "debugger/core/progress.h"
#include "platform/base/file_system.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/types.h"

namespace {

// Types 1 to 10 are contiguous, and Run accepts them by that range alone, so a new ordinary type
// outside it would be refused until the range test is widened too.
enum : uint8_t {
    kRecordProgram = 1,
    kRecordSymbol = 2,
    kRecordLines = 3,
    kRecordType = 4,
    kRecordModule = 5,
    kRecordFunction = 6,
    kRecordScope = 7,
    kRecordEntry = 8,
    kRecordModuleName = 9,
    kRecordBasicType = 10,
    kRecordHeader = 0xFE,
    kRecordEnd = 0xFF,
};
// Run hands Record this many bytes for a header whatever the record's own length field says, and
// Record copies the same number into info_.header.
constexpr size_t kHeaderSize = 28;
constexpr const char* kLoad = "Load";
constexpr const char* kProfile = "WIN.INI";

// Little-endian reads within one payload; a read past its end marks the cursor bad.
class Payload {
public:
    // The bytes are borrowed, not copied, so the buffer must outlive the cursor.
    Payload(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    bool ok() const { return ok_; }
    size_t left() const { return at_ <= n_ ? n_ - at_ : 0; }
    size_t at() const { return at_; }
    // A failed read yields 0 and leaves the cursor bad, so a caller can read a run of fields and
    // test ok() once at the end.
    uint8_t u8() { return take(1) ? p_[at_ - 1] : 0; }
    uint16_t u16() {
        if (!take(2)) return 0;
        // The low byte comes first: the bytes 34 12 give 0x1234.
        return static_cast<uint16_t>(p_[at_ - 2] | p_[at_ - 1] << 8);
    }
    uint32_t u32() {
        if (!take(4)) return 0;
        const uint8_t* b = p_ + at_ - 4;
        // The top byte is made unsigned before its shift; as an int, a value of 0x80 or more would
        // be shifted into the sign bit.
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    void skip(size_t n) { take(n); }
    // A NUL-terminated text that must end inside the payload.
    std::string text() {
        if (!ok_) return {};
        const void* nul = std::memchr(p_ + at_, 0, left());
        if (!nul) {
            ok_ = false;
            return {};
        }
        size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (p_ + at_));
        std::string s(reinterpret_cast<const char*>(p_ + at_), length);
        // The cursor also passes the NUL: "main" gives a length of 4 and moves it by 5.
        at_ += length + 1;
        return s;
    }
    // A counted name: a length byte that includes the NUL, then exactly that many bytes, the
    // last being the NUL.
    std::string counted() {
        uint8_t length = u8();
        // The length is compared with what is left before it is used as an index. Zero is refused,
        // since even an empty name has a length of 1 for its NUL.
        if (!ok_ || length == 0 || length > left() || p_[at_ + length - 1] != 0) {
            ok_ = false;
            return {};
        }
        // The text stops at the first NUL, but the cursor moves by the whole counted length, so a
        // NUL inside the name shortens the text without misplacing the next field.
        std::string s(reinterpret_cast<const char*>(p_ + at_));
        at_ += length;
        return s;
    }

private:
    // Failure sticks: once a read does not fit, later ones fail as well, even shorter ones that
    // would fit. The position moves only on success and so never passes n_.
    bool take(size_t n) {
        if (!ok_ || n > left()) {
            ok_ = false;
            return false;
        }
        at_ += n;
        return true;
    }
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The two layouts differ in the four bytes after the type: a local has storage class, scope and a
// skipped byte, the others have attributes and module. The name therefore starts at offset 11 in
// both.
std::optional<debug_symbol> readSymbol(Payload& p) {
    debug_symbol s;
    s.kind = p.u8();
    s.address = p.u32();
    s.type = p.u16();
    if (s.kind == kSymbolLocal) {
        s.storageClass = p.u8();
        s.scope = p.u16();
        p.skip(1);
    } else {
        s.attributes = p.u16();
        s.module = p.u16();
    }
    s.name = p.text();
    if (!p.ok()) return std::nullopt;
    return s;
}

std::optional<debug_line_group> readLines(Payload& p) {
    debug_line_group g;
    g.module = p.u16();
    uint16_t count = p.u16();
    g.lowAddress = p.u32();
    g.highAddress = p.u32();
    g.lowLine = p.u16();
    g.highLine = p.u16();
    // An entry takes 6 bytes, 4 of address and 2 of line, so a count of 100 needs 600 bytes left.
    // Testing this before the resize keeps a wrong count from allocating memory, and means the
    // reads in the loop cannot fail.
    if (!p.ok() || static_cast<size_t>(count) * 6 > p.left()) return std::nullopt;
    g.entries.resize(count);
    for (debug_line& e : g.entries) {
        e.address = p.u32();
        e.line = p.u16();
    }
    return g;
}

std::optional<debug_function> readFunction(Payload& p) {
    debug_function f;
    f.type = p.u16();
    f.module = p.u16();
    f.reserved = p.u16();
    f.line = p.u16();
    f.flags = p.u16();
    f.entry = p.u32();
    f.last = p.u32();
    f.returnOffset = p.u16();
    f.name = p.text();
    if (!p.ok()) return std::nullopt;
    return f;
}

std::optional<debug_scope> readScope(Payload& p) {
    debug_scope s;
    s.number = p.u16();
    s.first = p.u32();
    s.last = p.u32();
    s.enclosing = p.u16();
    if (!p.ok()) return std::nullopt;
    return s;
}

// Kind, number and size are common to all types; the kind decides what follows. An unknown kind is
// refused, because its layout cannot be checked.
std::optional<debug_type> readType(Payload& p) {
    debug_type t;
    t.kind = p.u8();
    t.number = p.u16();
    t.size = p.u16();
    switch (t.kind) {
    case kKindPointer:
    case kKindFarPointer:
    case kKindTypedef: t.target = p.u16(); break;
    case kKindArray:
        t.target = p.u16();
        t.elements = p.u16();
        break;
    case kKindFunction:
        t.target = p.u16();
        // For a function the size field is the number of parameters. Each takes 4 bytes, a 2-byte
        // type number and 2 that are skipped, so 3 parameters need 12 bytes.
        if (static_cast<size_t>(t.size) * 4 > p.left()) return std::nullopt;
        for (uint16_t i = 0; i < t.size; ++i) {
            t.parameters.push_back(p.u16());
            p.skip(2);
        }
        break;
    case kKindStruct:
    case kKindUnion:
    case kKindEnum:
    case kKindByteEnum: {
        // Struct and union members carry a type number before their value; enum members have only
        // the value and the name.
        bool aggregate = t.kind == kKindStruct || t.kind == kKindUnion;
        uint16_t count = p.u16();
        t.tag = p.counted();
        // Each member takes at least its fixed fields and a one-byte name.
        size_t least = aggregate ? 6 : 4;
        // The smallest member is 6 bytes in an aggregate (type, value, length byte, NUL) and 4 in
        // an enum. The test bounds the resize below; longer names can still run out of payload,
        // which the final ok() catches.
        if (!p.ok() || static_cast<size_t>(count) * least > p.left()) return std::nullopt;
        t.members.resize(count);
        for (debug_member& m : t.members) {
            if (aggregate) m.type = p.u16();
            m.value = p.u16();
            m.name = p.counted();
        }
        // Bit-fields: a mark, then per member its first bit and width. Files written before
        // the layout existed end at the members.
        if (aggregate && p.ok() && p.left() >= 1 + static_cast<size_t>(count) * 2 &&
            p.u8() == kBitLayoutMark) {
            // The condition has already consumed the mark, so the pairs start here. Three members
            // need 1 + 3 * 2 = 7 bytes; with fewer left, or another first byte, the members keep
            // their default bit layout and the rest is ignored.
            for (debug_member& m : t.members) {
                m.bitOffset = p.u8();
                m.bitWidth = p.u8();
                if (m.bitWidth > 32) return std::nullopt;
            }
        }
        break;
    }
    case kKindOpaque: break;
    default: return std::nullopt;
    }
    if (!p.ok()) return std::nullopt;
    return t;
}

// Both kinds of slash separate folders; a path without either comes back unchanged.
std::string nameOnly(const std::string& path) {
    size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

// The reader's state for one read.
namespace {

class Reader {
public:
    Reader(DebugInfo& info, TloadWhat what, std::string file, std::atomic<bool>& abort)
        : info_(info), d_(info.debugger), what_(what), file_(std::move(file)), abort_(abort) {}

    bool Run(const std::vector<uint8_t>& bytes);

private:
    bool Record(uint8_t type, const uint8_t* payload, size_t length, size_t& consumed);
    // Always returns false, so that a caller can report and give up in one statement. The position
    // shown is that of the record's payload, just after its three-byte head.
    bool Bad(const char* what, uint8_t type) {
        displayError(516, file_.c_str(), what, type, type, static_cast<long>(afterHead_),
                     static_cast<long>(afterHead_));
        return false;
    }
    bool merging() const { return what_ == kMergeAll || what_ == kMergeDebugInfo; }
    // Asked again for each program record, because the answer to a failed write can change what_
    // in the middle of a read.
    bool programBytesWanted() const { return what_ != kLoadDebugInfo && what_ != kMergeDebugInfo; }

    DebugInfo& info_;
    Debugger* d_;
    TloadWhat what_;
    std::string file_;
    std::atomic<bool>& abort_;
    // The number of modules in the model when the read began. Module numbers in the file count
    // from zero, so symbols, functions and line groups add this base.
    int moduleBase_ = 0;
    int nextModule_ = 0;
    // A module-name record comes ahead of the module it names; its text waits here until the next
    // module record takes it.
    std::optional<std::string> pendingName_;
    int bytesSent_ = 0;
    size_t afterHead_ = 0;
};

bool Reader::Run(const std::vector<uint8_t>& bytes) {
    // With 3 modules already in the model, module 0 of the file becomes 3 and its module 1 becomes
    // 4. Without the base, a merged file's records would point at modules loaded earlier.
    moduleBase_ = nextModule_ = info_.modules.Count();
    size_t at = 0;
    bool ended = false;
    while (!ended && !abort_.load()) {
        if (at == bytes.size()) break;  // ends where a record would begin: as if an end record
        // A record head is three bytes, so a shorter remainder is a file cut off in the middle of
        // a head.
        if (bytes.size() - at < 3) {
            displayError(515);
            return false;
        }
        uint8_t type = bytes[at];
        size_t length = static_cast<size_t>(bytes[at + 1] | bytes[at + 2] << 8);
        at += 3;
        afterHead_ = at;
        size_t left = bytes.size() - at;
        size_t consumed = length;
        // The end record's length is neither checked nor skipped, and bytes after it are not read.
        if (type == kRecordEnd) {
            ended = true;
            consumed = 0;
        } else if (what_ == kLoadProgram && type != kRecordProgram) {
            // Records other than program bytes are stepped over in a program-only load, but the
            // length is still checked, or the position could pass the end of the file.
            if (length > left) {
                displayError(515);
                return false;
            }
        } else {
            // The header and the entry address are read by their fixed sizes.
            size_t need = type == kRecordHeader ? kHeaderSize : type == kRecordEntry ? 4 : length;
            // The type is tested before the length, so an unknown type is reported as such even
            // when its length would also overrun the file.
            if (type != kRecordHeader && type != kRecordEntry && !(type >= 1 && type <= 10))
                return Bad("Bad record type", type);
            if (need > left) {
                displayError(515);
                return false;
            }
            // Record is given the needed size as its length and sets consumed to it. The position
            // thus moves by 28 for a header and 4 for an entry address, not by their length
            // fields.
            if (!Record(type, bytes.data() + at, need, consumed)) return false;
        }
        at += consumed;
        if (info_.progress) {
            info_.progress->Update(static_cast<int>(at), bytesSent_);
            if (info_.progress->Cancelled()) return false;
        }
        // With a debugger attached, a lost link ends the load after the current record; a model
        // without a debugger is filled with no link at all.
        if (d_ && (!d_->connected.load() || !d_->kernelAlive.load())) return false;
    }
    // The loop also ends when abort_ was set from outside, and that must count as a failed load.
    return !abort_.load();
}

// Puts one record into the model or sends it to the target. False ends the whole read: some paths
// have shown a message by then, others, such as a lost link, return without one.
bool Reader::Record(uint8_t type, const uint8_t* data, size_t length, size_t& consumed) {
    Payload p(data, length);
    consumed = length;
    switch (type) {
    case kRecordProgram: {
        uint32_t address = p.u32();
        if (!p.ok()) return Bad("Program bytes without their address", type);
        size_t n = p.left();
        // A record with nothing to send, or one not wanted in this mode, is accepted and passed
        // over.
        if (!programBytesWanted() || n == 0) return true;
        TargetInterface* target = d_ ? d_->interface : nullptr;
        if (!target) return false;
        const uint8_t* bytes = data + 4;
        // A write that failed on a working link found no memory to take it.
        bool refused = target->WriteBlock(address, bytes, static_cast<uint32_t>(n));
        if (refused && !target->LinkUp()) return false;
        bytesSent_ += static_cast<int>(n);
        bool failed = false;
        // Only the first byte of the block is read back and compared, as a quick test that the
        // memory took the write. After a refused write there is nothing to compare.
        uint8_t back = refused ? 0 : target->ReadByte(address, &failed);
        if (failed) return false;
        if (refused || back != bytes[0]) {
            int answer = displayError(600, static_cast<unsigned long>(address));
            if (answer == IDCANCEL) return false;
            // Yes goes on with the debug information alone: later program records are no longer
            // written. The merging kind is kept, so that merging() still gives the same answer.
            if (answer == IDYES) what_ = what_ == kMergeAll ? kMergeDebugInfo : kLoadDebugInfo;
        }
        return true;
    }
    case kRecordSymbol: {
        auto s = readSymbol(p);
        if (!s) return Bad("Symbol record does not hold its name", type);
        if (s->kind == kSymbolGlobal) {
            s->module = static_cast<uint16_t>(s->module + moduleBase_);
            auto* symbol = new debug_symbol(*s);
            // A symbol that the list does not take still belongs to this method and is deleted
            // here; it gets no label function either.
            if (!info_.globals.Append(symbol)) {
                delete symbol;
                return true;
            }
            int module = -1, line = -1;
            // A result of 2 means that the address is exactly where a line begins. Such a global
            // also becomes a one-address function, so that it can be found as code. Only line
            // groups already read are searched, so the order of records in the file matters.
            if (info_.lines.LineOfAddress(s->address, module, line) == 2) {
                auto* f = new debug_function;
                f->type = 0;
                f->module = static_cast<uint16_t>(module);
                f->line = static_cast<uint16_t>(line);
                f->flags = kFunctionLabel;
                f->entry = f->last = s->address;
                f->name = s->name;
                info_.functions.Add(f);  // a function of that name already there stays
            }
        } else if (s->kind == kSymbolFileStatic) {
            s->module = static_cast<uint16_t>(s->module + moduleBase_);
            auto* symbol = new debug_symbol(*s);
            if (!info_.fileStatics.Append(symbol)) delete symbol;
        } else if (s->kind == kSymbolLocal) {
            // Locals carry a scope number in place of a module, so there is no base to add.
            auto* symbol = new debug_symbol(*s);
            if (!info_.locals.Append(symbol)) delete symbol;
        }
        return true;
    }
    case kRecordLines: {
        auto g = readLines(p);
        if (!g) return Bad("Line group holds fewer entries than its count", type);
        g->module = static_cast<uint16_t>(g->module + moduleBase_);
        auto* group = new debug_line_group(std::move(*g));
        if (info_.lines.Add(group) < 0) {
            delete group;
            return false;
        }
        return true;
    }
    case kRecordType: {
        auto t = readType(p);
        if (!t) return Bad("Type record does not hold what it describes", type);
        info_.types.Add(new debug_type(std::move(*t)));
        return true;
    }
    case kRecordModule: {
        p.u8();
        std::string name = p.text();
        if (!p.ok()) return Bad("Module record without its file name", type);
        // The module takes the next free number and the waiting name, if there is one. Resetting
        // the name afterwards keeps it from passing to a later module that has none of its own.
        info_.AddModule(static_cast<unsigned>(nextModule_++), name.c_str(),
                        pendingName_ ? pendingName_->c_str() : nullptr);
        pendingName_.reset();
        return true;
    }
    case kRecordFunction: {
        auto f = readFunction(p);
        if (!f) return Bad("Function record does not hold its name", type);
        f->module = static_cast<uint16_t>(f->module + moduleBase_);
        // The attribute flags of the file-static of the same name and module.
        for (int i = 0; i < info_.fileStatics.Count(); ++i) {
            const debug_symbol* s = info_.fileStatics.ByName(i);
            if (s->module == f->module &&
                info_.fileStatics.CompareNames(s->name.c_str(), f->name.c_str()) == 0) {
                // Both module numbers have had the base added by now, so they compare directly.
                // The file-static must have been read before its function, or its flags are
                // missed.
                f->flags |= s->attributes;
                break;
            }
        }
        info_.functions.Add(new debug_function(std::move(*f)));
        return true;
    }
    case kRecordScope: {
        auto s = readScope(p);
        if (!s) return Bad("Scope record too short", type);
        info_.scopes.Add(new debug_scope(*s));
        return true;
    }
    case kRecordEntry:
        if (d_) d_->entryPoint = p.u32();
        return true;
    case kRecordModuleName: {
        uint8_t subtype = p.u8();
        // Other subtypes are skipped without an error.
        if (subtype != 0x0B) return true;
        p.u8();
        std::string text = p.text();
        if (!p.ok()) return Bad("Module name without its terminator", type);
        pendingName_ = text;
        return true;
    }
    case kRecordBasicType: {
        int16_t number = static_cast<int16_t>(p.u16());
        int16_t setting = static_cast<int16_t>(p.u16());
        if (!p.ok()) return Bad("Basic-type setting too short", type);
        // The number indexes a table, so one outside 0 to 15 is ignored, though the record is
        // still accepted. Only the low byte of the setting is kept.
        if (number >= 0 && number <= 15) basicTypeMap[number] = static_cast<uint8_t>(setting);
        return true;
    }
    case kRecordHeader: {
        std::memcpy(info_.header, data, kHeaderSize);
        // Counts are signed 16-bit values: the bytes FF FF give -1, which the loop below passes
        // over.
        auto count = [&](int at) { return static_cast<int16_t>(data[at] | data[at + 1] << 8); };
        // A negative count reserves nothing: it never shrinks an array.
        TSymbolList* lists[] = {&info_.globals, &info_.fileStatics, &info_.locals};
        for (int i = 0; i < 3; ++i) {
            // The three counts stand at offsets 6, 8 and 10, in the order of the lists above.
            int n = count(6 + 2 * i);
            if (n > 0 && lists[i]->Reserve(n)) return false;
        }
        if (!merging()) {
            info_.functions.Clear();
            info_.types.Clear();
            info_.scopes.Clear();
        }
        // LoadFile requires the header to be the first record, so the three lists know how to
        // compare names before the first symbol arrives.
        bool caseSensitive = data[2] != 0;
        info_.globals.caseSensitive = info_.fileStatics.caseSensitive = info_.locals.caseSensitive =
            caseSensitive;
        return true;
    }
    default: return Bad("Bad record type", type);
    }
}

}  // namespace

// Finds a file whose name differs from the given one only in case, as when "A.TVX" is asked for
// and "a.tvx" is on disk. An exact match wins; with no match the path comes back unchanged, for
// the caller to report. Only the last part is matched this way, not the folders.
std::string findByRealName(const std::string& path) {
    if (path.empty() || platform::isRegularFile(path)) return path;
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string found;
    std::error_code error;
    // With the error code, a folder that cannot be read gives an empty loop instead of an
    // exception.
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        std::string entry = item.path().filename().string();
        // Equal lengths also keep the index into entry within its bounds in the loop below.
        if (entry.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = TSortedList<int>::foldCase(static_cast<unsigned char>(entry[i])) ==
                   TSortedList<int>::foldCase(static_cast<unsigned char>(name[i]));
        if (same) {
            found = slash == std::string::npos ? entry : folder + "/" + entry;
            break;
        }
    }
    return found.empty() ? path : found;
}

// A null file asks the user for one; an empty name fails without a message. The present model is
// kept until the new file has been read and recognised, but a failure after that clears it, even
// when merging.
bool DebugInfo::LoadFile(TloadWhat what, const char* file, std::atomic<bool>& abort) {
    static const char* const titles[] = {"",
                                         "Load program & debug info",
                                         "Load debug info only",
                                         "Load program only",
                                         "Merge program & debug info",
                                         "Merge debug info only"};
    bool merging = what == kMergeAll || what == kMergeDebugInfo;
    std::string name;
    if (!file) {
        int mode = what >= 1 && what <= 5 ? what : 1;
        auto chosen = WCommonDialogs::OpenFile(debugger ? debugger->mainWindow : nullptr,
                                               titles[mode], "TVX Files (*.TVX *.tvx)");
        if (!chosen) return false;
        name = *chosen;
    } else {
        if (!*file) return false;
        // Names stay as written: the file system tells "a.tvx" from "A.TVX".
        name = file;
        size_t folder = name.find_last_of("\\/");
        // A dot counts as an extension only after the last separator: "prog" and "dir.v2/prog" get
        // ".TVX" added, "prog.tvx" stays as it is.
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || (folder != std::string::npos && dot < folder))
            name += ".TVX";
    }
    // This follows the added extension, so that "prog" becomes "prog.TVX" and can then find
    // "prog.tvx".
    name = findByRealName(name);
    if (!platform::isRegularFile(name)) {
        displayError(510, name.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    {
        // A file that cannot be opened leaves bytes empty and is reported by the next test.
        std::ifstream in(name, std::ios::binary);
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (bytes.empty() || bytes[0] != kRecordHeader) {
        displayError(572, name.c_str());
        return false;
    }
    if (!merging) {
        if (debugger) {
            debugger->profile.SetString(kLoad, "LoadPrev", name, kProfile);
            debugger->profile.SetInt(kLoad, "LoadType", what, kProfile);
        }
        Clear();
    }
    frameMode = 0;
    // All ones stands for no entry address until an entry record supplies one.
    if (debugger) debugger->entryPoint = 0xFFFFFFFF;
    abort = false;
    if (progress)
        progress->Start("Loading: " + nameOnly(name), static_cast<int>(bytes.size()),
                        bytes.size() >= 16384);

    Reader reader(*this, what, name, abort);
    bool ok = reader.Run(bytes);
    if (debugger) debugger->profile.SetInt(kLoad, "LoadBeep", beepWhenDone ? 1 : 0, kProfile);
    if (!ok) {
        // A partly read model is not kept: what the records before the failure added is cleared
        // with the rest.
        abort = true;
        Clear();
        return false;
    }
    // Records append symbols in file order; the lists are sorted once here, ahead of the lookups
    // by name below.
    for (TSymbolList* list :
         {static_cast<TSymbolList*>(&globals), static_cast<TSymbolList*>(&fileStatics),
          static_cast<TSymbolList*>(&locals)})
        list->Sort();
    bankedProgram = header[3] != 0;
    if (bankedProgram) {
        // The address stays 0 unless all three symbols are found; if one is missing, message 535
        // is shown and the load still succeeds.
        bankStackAddress = 0;
        int call = 0, sp = 0, ret = 0;
        if (globals.IndexOfName("_bank_call", call) && globals.IndexOfName("_bank_sp", sp) &&
            globals.IndexOfName("_bank_ret", ret)) {
            bankCallAddress = globals.ByName(call)->address;
            bankStackAddress = globals.ByName(sp)->address;
            bankReturnAddress = globals.ByName(ret)->address;
        } else {
            displayError(535);
        }
    }
    // Set last, because other methods take this flag as leave to use the model.
    if (debugger) debugger->debugInfoLoaded = true;
    return true;
}
