/*
 * Turns the compiler's requests for instructions, labels, data and segment changes into assembler
 * lines and hands them to the optimiser's line store, which keeps them until the end of the file.
 * Code passes gates for reachability and errors, while directives and data pass only the error
 * gate in emitText. A logical segment number goes through map_ to an entry of descriptors_, which
 * holds the name to write and the running size. String literals collect in a near and a far pool
 * and are written when the pool is flushed. fileStart must come before the lines of each file and
 * fileEnd after them, since they reset this state and flush the pools.
 */
#include "compiler/output/asm_output.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <istream>

#include "optimiser/optimiser.h"
#include "platform/base/text.h"

namespace pelcor {

// Text beyond 512 characters is cut without notice, because the buffer holds 512 and the
// terminator. Callers with long or unbounded text must split it first, as ByteLines does.
std::string formatLine(const char* format, ...) {
    char buffer[513];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

namespace {

struct BuiltIn {
    const char* name;
    int descriptor;  // default descriptor, -1 the current code segment
    bool needsDefseg;
};

// The order must match the seg:: numbers, and fileStart pushes the descriptors in this same order,
// so the descriptor numbers here index both lists. LIT is entry 2 but maps to descriptor 3, so
// literals land in CONST by default.
const BuiltIn builtIns[seg::builtIn] = {
    {"CODE", 0, false},        {"FARCODE", 1, true}, {"LIT", 3, false},       {"CONST", 3, true},
    {"FARCONST", 4, true},     {"DATA", 5, false},   {"FARDATA", 6, true},    {"BSS", 7, false},
    {"FARBSS", 8, true},       {"BSSZ", 9, true},    {"INTERNAL", 10, false}, {"INITBCD", 11, true},
    {"SWITCHDATA", -1, false},
};

using platform::upper;

}  // namespace

// Starting with empty texts sets up the segment map and descriptors without adding a line to the
// store.
AsmOutput::AsmOutput(DiagnosticSink& sink, opt::Optimizer& lines) : sink_(sink), lines_(lines) {
    fileStart({}, {}, {});
}

// One reported error is enough to stop all further lines of the file. The size counters in addSize
// are not gated by this.
bool AsmOutput::suppressed() const {
    return options.noOutput || sink_.errorCount() > 0 || sink_.fatalSeen();
}

// Does not look at reachability, so data and directives are written even inside an unreachable
// region.
void AsmOutput::emitText(std::string_view text) {
    if (suppressed()) return;
    lines_.addNonCode(text.substr(0, 512));
}

void AsmOutput::emitInstruction(int size, std::string_view text) {
    if (!emitting()) return;
    // State 1 means an unreachable region was opened with a warning still due. The first
    // instruction in it reports 766, at most once per file, and moves the state to -1 so the
    // region stays silent. This must come before the reachability test below, which would
    // otherwise return first.
    if (unreachableState_ == 1) {
        if (!unreachableWarned_) sink_.report(766);
        unreachableWarned_ = true;
        unreachableState_ = -1;
    }
    if (!reachable_ || suppressed()) return;
    lines_.addInstruction(size, text);
}

void AsmOutput::emitJump(int label, int condition) {
    if (!emitting()) return;
    if (unreachableState_ == 1) {
        if (!unreachableWarned_) sink_.report(766);
        unreachableWarned_ = true;
        unreachableState_ = -1;
    }
    if (!reachable_ || suppressed()) return;
    lines_.addJump(label, condition);
    // Recorded only for jumps really added, so a jump dropped as unreachable does not make its
    // target count as reached.
    noteJumpTo(label);
}

void AsmOutput::noteJumpTo(int label) {
    // Zero and negative targets are not numbered labels; the optimiser uses -1 for a return and -2
    // for a call.
    if (label <= 0) return;
    const auto at = static_cast<std::size_t>(label);
    if (at >= jumpedTo_.size()) jumpedTo_.resize(at + 1);
    jumpedTo_[at] = true;
}

void AsmOutput::branchMarker(int kind) {
    if (!emitting() || !reachable_ || suppressed()) return;
    if (kind == -1)
        lines_.addBarrier();
    else if (kind == -2)
        lines_.addMaterialiseMarker();
}

// Reserves placeholder lines in the store. The lines written between beginPrologue and endPrologue
// fill them later, so this call has to come first, at the place where the prologue belongs.
void AsmOutput::reservePrologue() {
    if (!emitting() || suppressed()) return;
    lines_.reservePlaceholders();
}

void AsmOutput::beginPrologue() {
    if (suppressed()) return;
    lines_.replaceMode(true);
}

void AsmOutput::endPrologue() {
    if (suppressed()) return;
    lines_.replaceMode(false);
}

void AsmOutput::completeLabel(int label) {
    if (suppressed()) return;
    lines_.completeLabel(label, 0);
}

void AsmOutput::emitLabelLine(const std::string& name, bool isPublic, bool far) {
    if (suppressed()) return;
    lines_.addNonCodeLabel(asmName(name, far), isPublic);
}

void AsmOutput::emitLocalLabel(int n) {
    if (n == 0) {
        sink_.report(msg::internalError, "Bad label");
        return;
    }
    // A label may be the target of a jump, so the code after it counts as reachable again. This
    // runs before the gate so that the state stays right even when nothing is written.
    endUnreachable();
    if (!emitting() || suppressed()) return;
    lines_.addLabel(n);
}

// Unlike emitLocalLabel, keeps an unreachable region open when no jump to the label has been added
// so far. The label is still written, so that references to it resolve, but the code after it goes
// on being dropped. A label reached only by a later backward jump must therefore go through
// emitLocalLabel.
void AsmOutput::emitReachedLabel(int n) {
    if (n > 0 && !reachable_ && !jumpedTo(n)) {
        if (emitting() && !suppressed()) lines_.addLabel(n);
        return;
    }
    emitLocalLabel(n);
}

std::string AsmOutput::labelRef(int n, std::int32_t offset) {
    if (n == 0) {
        sink_.report(msg::internalError, "Bad label ref");
        return {};
    }
    // After an error the line that would use the text is dropped anyway, so callers must accept an
    // empty reference.
    if (sink_.errorCount() > 0) return {};
    if (offset == 0) return formatLine("@%u", static_cast<unsigned>(n));
    return formatLine("@%u%c%d", static_cast<unsigned>(n), offset < 0 ? '-' : '+',
                      offset < 0 ? -offset : offset);
}

std::string AsmOutput::addressText(const std::string& name, std::int32_t offset, bool bare) {
    std::string t = name;
    if (offset != 0) t += formatLine("%c%d", offset < 0 ? '-' : '+', offset < 0 ? -offset : offset);
    return bare ? t : "(" + t + ")";
}

// Names starting with '@' are local labels and keep their form. Others get '$' for far or '_' for
// near, and the result is at most 264 characters, so it fits a formatted line.
std::string AsmOutput::asmName(const std::string& name, bool far) {
    if (!name.empty() && name[0] == '@') return name.substr(0, 264);
    return (far ? "$" : "_") + name.substr(0, 263);
}

void AsmOutput::setReachable(bool flag) {
    // Within an unreachable region the request is ignored; only endUnreachable leaves the region,
    // and it restores the value saved here.
    if (unreachableState_ != 0) return;
    reachable_ = saved_ = flag;
}

void AsmOutput::endUnreachable() {
    reachable_ = saved_;
    unreachableState_ = 0;
}

// Leaves saved_ alone, so endUnreachable can return to the state from before the region.
void AsmOutput::beginUnreachable(bool warn) {
    reachable_ = false;
    unreachableState_ = warn ? 1 : -1;
}

// A negative number means the current code segment, a number below seg::builtIn goes through the
// map, and a larger one is already a descriptor index. A mapped value of -1, the default of
// SWITCHDATA, follows the current code segment: while that is CODE with its default mapping, the
// result is descriptor 0.
int AsmOutput::descriptorOf(int logical) const {
    if (logical < 0) logical = currentCode_;
    int d = logical < seg::builtIn ? map_[logical] : logical;
    if (d < 0) d = map_[currentCode_];
    return d;
}

void AsmOutput::writeSegmentDirective(int logical) {
    int d = descriptorOf(logical);
    if (d < 0 || d >= static_cast<int>(descriptors_.size())) return;
    Descriptor& desc = descriptors_[d];
    // A named segment must be declared before its first use, and once per file is enough.
    if (desc.needsDefseg && !desc.declared) {
        emitText(formatLine("\t.defseg\t%s", desc.name.c_str()));
        desc.declared = true;
    }
    // The directive follows the descriptor's name, not the logical number, so a segment redirected
    // to DATA gets .dseg like DATA itself. Report 432 is raised when a segment that is not for
    // code lands in CODE inside a function.
    if (desc.name == "CODE") {
        if (logical != seg::code && logical != seg::farCode && logical != seg::switchData &&
            inFunction_)
            sink_.report(432);
        emitText("\t.cseg");
    } else if (desc.name == "DATA") {
        emitText("\t.dseg");
    } else if (desc.name == "BSS") {
        emitText("\t.bseg");
    } else if (desc.name == "INTERNAL") {
        emitText("\t.iseg");
    } else {
        emitText(formatLine("\t.seg\t%s", desc.name.c_str()));
    }
}

void AsmOutput::switchSegment(int n) {
    if (n < 0) n = currentCode_;
    writeSegmentDirective(n);
    // Only the two code segments are remembered here, so that a later negative number or
    // SWITCHDATA finds the way back to the right one after a switch to data.
    if (n == seg::code || n == seg::farCode) currentCode_ = n;
    current_ = n;
}

void AsmOutput::pragmaSeg(const std::string& name, const std::string& target) {
    std::string n = upper(name);
    int logical = -1;
    for (int i = 0; i < seg::builtIn; ++i)
        if (n == builtIns[i].name) logical = i;
    if (logical < 0) {
        sink_.report(430, name);
        return;
    }
    // The strings pooled so far are written under the old mapping before it changes. The flush
    // also makes LIT the current segment, so the last line of this method then writes the
    // directive for the new target.
    if (logical == seg::lit) flushPool(nearPool_, seg::lit);
    if (target.empty()) {
        map_[logical] = builtIns[logical].descriptor;
    } else {
        std::string t = upper(target);
        int d = -1;
        for (int i = 0; i < static_cast<int>(descriptors_.size()); ++i)
            if (descriptors_[i].name == t) d = i;
        if (d < 0) {
            if (descriptors_.size() >= seg::maxDescriptors) {
                sink_.report(431);
                return;
            }
            // An unknown target becomes a new descriptor that needs .defseg; the limit applies
            // only to new names, so known ones can still be chosen when the list is full.
            descriptors_.push_back({t, true, false, 0});
            d = static_cast<int>(descriptors_.size()) - 1;
        }
        map_[logical] = d;
    }
    // If the redirected segment is the current one, its directive must be written at once, since a
    // later switch to the same logical number may be skipped as no change.
    if (logical == current_) writeSegmentDirective(current_);
}

std::string AsmOutput::segmentName(int n) const {
    int d = descriptorOf(n);
    return d >= 0 && d < static_cast<int>(descriptors_.size()) ? descriptors_[d].name : "";
}

bool AsmOutput::dataSegmentRedirected() const {
    return map_[seg::data] != builtIns[seg::data].descriptor;
}

std::uint32_t AsmOutput::descriptorSize(const std::string& name) const {
    for (const Descriptor& d : descriptors_)
        if (d.name == name) return d.size;
    return 0;
}

void AsmOutput::addSize(std::uint32_t n) {
    // Before the first segment switch current_ is -1, and bytes are counted to CODE.
    int d = descriptorOf(current_ < 0 ? seg::code : current_);
    if (d >= 0 && d < static_cast<int>(descriptors_.size())) descriptors_[d].size += n;
}

void AsmOutput::fileStart(const std::string& banner, const std::string& version,
                          const std::string& notice) {
    descriptors_.clear();
    for (int i = 0; i < seg::builtIn; ++i) {
        map_[i] = builtIns[i].descriptor;
        if (i != seg::lit && i != seg::switchData)
            descriptors_.push_back({builtIns[i].name, builtIns[i].needsDefseg, false, 0});
        else
            descriptors_.push_back({builtIns[i].name, false, false, 0});
    }
    labels_ = 0;
    current_ = -1;
    currentCode_ = seg::code;
    reachable_ = saved_ = true;
    unreachableState_ = 0;
    unreachableWarned_ = false;
    jumpedTo_.clear();
    nearPool_ = Pool();
    farPool_ = Pool();
    emission_ = 1;
    inFunction_ = false;
    if (!banner.empty() || !version.empty()) {
        emitText(formatLine("\t.objcmt\t%s%s", banner.c_str(), version.c_str()));
        emitText(formatLine("\t.objcmt\t%s", notice.c_str()));
    }
}

void AsmOutput::sourceLineComment(std::uint32_t line, const std::string& text) {
    emitText(formatLine(";%u %.75s", static_cast<unsigned>(line), text.c_str()));
}

// Switches to the symbol's segment and writes its label, with space after it when reserve is set.
// Returns false without writing if the symbol is null or already defined, so a second call cannot
// produce a duplicate label. A far function goes to FARCODE whatever segment was passed.
bool AsmOutput::defineSymbol(int segment, Symbol* symbol, bool reserve, int alignment) {
    if (!symbol || (symbol->flags & symflag::dataDefined)) return false;
    const TypeNode* t = skipTypedefs(symbol->type);
    bool function = t && t->kind == tkind::function;
    bool far = function && (t->qualifiers & qual::farBit);
    if (far) segment = seg::farCode;
    if (segment != current_) switchSegment(segment);
    if (alignment > 0) emitText(formatLine("\t.align\t%d", alignment));
    bool isPublic = !(symbol->storage & storage::staticBit);
    if (far && ((t->qualifiers & qual::nearCall) || (symbol->flags & symflag::nearStubB) ||
                options.nearEntries)) {
        // Writes a near entry in front of the far one: for a function f the label is $$f, and its
        // single instruction, which exchanges iy with the top of the stack, falls through into $f.
        // Nothing may be emitted between the two.
        emitText("\t.align\t4");
        emitText(formatLine("$%s%s", asmName(symbol->name, true).c_str(), isPublic ? "::" : ":"));
        emitInstruction(2, "\tex\t(sp),iy");
        symbol->flags |= symflag::nearStubA;
    }
    // Static locals and hidden initialiser copies are known by their local label number.
    const std::string& label =
        !symbol->asmName.empty() && symbol->asmName[0] == '@' ? symbol->asmName : symbol->name;
    if (label.empty() || label[0] != '@')
        emitLabelLine(label, isPublic, far);
    else
        emitText(label + (isPublic ? "::" : ":"));
    if (reserve) {
        emitText(formatLine("\t.ds\t%u", static_cast<unsigned>(symbol->size)));
        addSize(symbol->size);
    }
    symbol->flags |= symflag::dataDefined;
    return true;
}

void AsmOutput::initialiser(const TypeNode* type, const InitValue& v) {
    type = skipTypedefs(type);
    std::uint32_t k = type ? type->kind : tkind::sint;
    auto dw2 = [&] {
        // The low word comes first: 0x12345678 gives 0x5678, 0x1234.
        emitText(formatLine("\t.dw\t%#x, %#x", v.value[0] & 0xFFFF, (v.value[0] >> 16) & 0xFFFF));
        addSize(4);
    };
    switch (k) {
    case tkind::schar:
    case tkind::uchar:
    case tkind::enumByte:
        emitText(formatLine("\t.db\t%#x", v.value[0] & 0xFF));
        addSize(1);
        return;
    case tkind::sshort:
    case tkind::ushort:
    case tkind::sint:
    case tkind::uint:
    case tkind::enumType:
        emitText(formatLine("\t.dw\t%#x", v.value[0] & 0xFFFF));
        addSize(2);
        return;
    case tkind::slong:
    case tkind::ulong:
    case tkind::floatType:
    case tkind::doubleType:
    case tkind::longDouble: dw2(); return;
    case tkind::nearPointer:
    case tkind::farPointer: {
        bool far = k == tkind::farPointer;
        // A pointer to a string literal refers to the pool label plus an offset, as the string has
        // no name of its own. A far pointer is written as the low word of the physical address and
        // then the bits above 16.
        if (v.literal) {
            std::string ref = labelRef(v.poolLabel, v.offset);
            if (far) {
                emitText(formatLine("\t.dw\tword (phys %s)", ref.c_str()));
                emitText(formatLine("\t.dw\tphys %s >> 16", ref.c_str()));
                addSize(4);
            } else {
                emitText(formatLine("\t.dw\t%s", ref.c_str()));
                addSize(2);
            }
            return;
        }
        // Without an address the pointer is a plain number, such as a null pointer, and is written
        // in the pointer's full width.
        if (!v.address) {
            if (far)
                dw2();
            else {
                emitText(formatLine("\t.dw\t%#x", v.value[0] & 0xFFFF));
                addSize(2);
            }
            return;
        }
        std::string a = addressText(v.name, v.offset, true);
        const char* text = nullptr;
        // The width comes from the initialiser, not from the pointer type, so an address can also
        // be stored as only its low byte.
        switch (v.pointerSize) {
        case 1: text = far ? "\t.db\tlow phys %s" : "\t.db\tlow %s"; break;
        case 4: text = far ? "\t.dl\tphys %s" : "\t.dl\t%s"; break;
        default: text = far ? "\t.dw\tword (phys %s)" : "\t.dw\tword %s"; break;
        }
        emitText(formatLine(text, a.c_str()));
        addSize(v.pointerSize);
        return;
    }
    default: sink_.report(msg::internalError, "Init type");
    }
}

void AsmOutput::dataByte(std::int32_t v) {
    emitText(formatLine("\t.db\t%d", v));
    addSize(1);
}

void AsmOutput::dataWord(std::int32_t v) {
    emitText(formatLine("\t.dw\t%d", v));
    addSize(2);
}

void AsmOutput::dataLong(std::int32_t low, std::int32_t high) {
    emitText(formatLine("\t.dw\t%d,%d", low, high));
    addSize(4);
}

void AsmOutput::arrayFromString(const std::string& bytes, std::uint32_t declaredSize) {
    std::string b = bytes;  // holds its NUL, which an array of unknown size keeps
    // With "abc" and its NUL, a declared size of 3 drops the NUL, 6 writes the four bytes and then
    // two zero bytes, and 0 keeps all four.
    if (declaredSize > 0 && b.size() > declaredSize) b.resize(declaredSize);
    emitBytes(b);
    addSize(static_cast<std::uint32_t>(b.size()));
    if (declaredSize > b.size()) {
        emitText(formatLine("\t.ds\t%u,0", static_cast<unsigned>(declaredSize - b.size())));
        addSize(declaredSize - static_cast<std::uint32_t>(b.size()));
    }
}

// Returns the offset of the string from poolLabel; its bytes are written only at the next flush.
std::int32_t AsmOutput::stringLiteral(const std::string& bytes, bool far, int& poolLabel) {
    Pool& pool = far ? farPool_ : nearPool_;
    if (pool.label == 0) pool.label = newLabel();
    poolLabel = pool.label;
    if (!options.noStringMerge && !bytes.empty()) {
        // Finds the bytes anywhere in the pool, so a string can share the tail of an earlier one:
        // with "hello" and its NUL at offset 0, "lo" with its NUL gets offset 3.
        std::size_t at = pool.bytes.find(bytes);
        if (at != std::string::npos) return static_cast<std::int32_t>(at);
    }
    std::int32_t offset = static_cast<std::int32_t>(pool.bytes.size());
    pool.bytes += bytes;
    return offset;
}

void AsmOutput::segmentEvent(int n) {
    if (n != current_) switchSegment(n);
}

void AsmOutput::pad(std::uint32_t written, std::uint32_t size) {
    if (written >= size) return;
    if (size - written == 1)
        emitText("\t.db\t0");
    else
        emitText(formatLine("\t.ds\t%u,0", static_cast<unsigned>(size - written)));
    addSize(size - written);
}

// Writes the pool's label and bytes and empties it. An empty pool returns before the segment
// switch, so unused pools leave no directive; otherwise the pool's segment stays current
// afterwards.
void AsmOutput::flushPool(Pool& pool, int segment) {
    if (pool.bytes.empty()) return;
    switchSegment(segment);
    emitText(formatLine("@%u:", static_cast<unsigned>(pool.label)));
    emitText("");
    emitBytes(pool.bytes);
    int d = descriptorOf(seg::lit);
    if (d >= 0) descriptors_[d].size += static_cast<std::uint32_t>(pool.bytes.size());
    pool.bytes.clear();
}

void AsmOutput::fileEnd() {
    // The pools must go out before .end, which closes the assembler text.
    flushPool(nearPool_, seg::lit);
    flushPool(farPool_, seg::farConst);
    emitText("\t.end");
}

std::string AsmOutput::segmentSizes() const {
    if (!options.verbose || sink_.errorCount() > 0) return {};
    std::string out = "\nSegment sizes\tHex\tDec\n";
    for (const Descriptor& d : descriptors_)
        if (d.size != 0) out += formatLine("%-8s\t%-4X\t%-5u\n", d.name.c_str(), d.size, d.size);
    return out;
}

void AsmOutput::external(Symbol* symbol, int typeNumber) {
    if (!symbol) return;
    const TypeNode* t = skipTypedefs(symbol->type);
    bool far = t && t->kind == tkind::function && (t->qualifiers & qual::farBit);
    emitText(formatLine("\t.extern\t%s %d", asmName(symbol->name, far).c_str(), typeNumber));
    symbol->flags |= symflag::hasPlace;
}

void AsmOutput::jumpTableEntry(int label) {
    if (!emitting() || suppressed()) return;
    // Added as a two-byte instruction rather than as data text, so the optimiser counts the entry
    // when it measures jump distances.
    lines_.addInstruction(2, "\t.dw\t" + labelRef(label));
    // The table holds the label only as text, so no jump record refers to it; marking tells the
    // optimiser that it is still in use.
    lines_.markLabel(label);
    noteJumpTo(label);
    addSize(2);
}

// Builds .db lines from bytes that may arrive in pieces; a line is written once it grows past
// 256 characters, wherever the pieces begin and end.
class AsmOutput::ByteLines {
public:
    explicit ByteLines(AsmOutput& out) : out_(out) {}
    // Writes the last, partly filled line, so the object must go out of scope before any line that
    // should follow the bytes.
    ~ByteLines() { flush(); }
    void add(std::string_view bytes) {
        for (unsigned char c : bytes) {
            // Quotes and backslashes are written as numbers, so no escapes are needed in the
            // quoted parts. The bytes a, quote, b and NUL give "a",34,"b",0.
            const bool printable = c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
            if (printable) {
                if (!open_) {
                    line_ += line_.empty() ? "\t.db\t\"" : ",\"";
                    open_ = true;
                }
                line_ += static_cast<char>(c);
            } else {
                if (open_) {
                    line_ += '"';
                    open_ = false;
                }
                line_ += line_.empty() ? "\t.db\t" : ",";
                line_ += std::to_string(c);
            }
            // The check follows each byte, and one byte adds at most five characters to a line of
            // 256, so a line stays within 261 and emitText never cuts it.
            if (line_.size() > 256) flush();
        }
    }

private:
    void flush() {
        if (open_) line_ += '"';
        open_ = false;
        if (!line_.empty()) out_.emitText(line_);
        line_.clear();
    }
    AsmOutput& out_;
    std::string line_;
    bool open_ = false;
};

// The temporary is destroyed at the end of this statement, which writes the remaining bytes before
// returning.
void AsmOutput::emitBytes(const std::string& bytes) { ByteLines(*this).add(bytes); }

// Copies up to size bytes and returns how many were read; a smaller result than size means that
// the stream ended early, and filling the rest is left to the caller.
std::uint32_t AsmOutput::bytesFromStream(std::istream& in, std::uint32_t size) {
    // Read in pieces: the file may be large, and only the lines are kept.
    ByteLines lines(*this);
    char piece[4096];
    std::uint32_t done = 0;
    while (done < size && in) {
        in.read(piece,
                static_cast<std::streamsize>(std::min<std::uint32_t>(sizeof piece, size - done)));
        // The final read may be short and put the stream in a failed state, yet its bytes count,
        // so they are added before the loop tests the stream again.
        const auto got = static_cast<std::uint32_t>(in.gcount());
        if (got == 0) break;
        lines.add(std::string_view(piece, got));
        done += got;
    }
    addSize(done);
    return done;
}

}  // namespace pelcor
