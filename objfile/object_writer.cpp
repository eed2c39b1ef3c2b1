/*
 * Collects what an assembler pass emits (bytes, fix-ups, segment switches, line pairs, debug data)
 * as records in memory and writes them out as one object image at the end. Records gather in
 * current_; endModule completes them with the caller's tables, moves the module into file_ and
 * opens the next one, and close serializes file_ through image. startPass throws away the records
 * of the pass before, while dependencies noted in the first pass carry over. After stopOutput the
 * emitting calls add nothing until startPass runs again. Errors met on the way pile up in
 * diagnostics_ until takeDiagnostics fetches them.
 */
#include <cstdio>

#include "objfile/object_file.h"
#include "platform/base/file_system.h"

namespace objfile {

FixupValue FixupValue::absolute(std::uint32_t value) { return {Kind::Absolute, value, 0, {}}; }
FixupValue FixupValue::relative(std::uint8_t segment, std::uint32_t offset) {
    return {Kind::Relative, offset, segment, {}};
}
FixupValue FixupValue::external(std::uint16_t number) { return {Kind::External, 0, number, {}}; }
FixupValue FixupValue::complex(std::vector<ExprItem> items) {
    return {Kind::Complex, 0, 0, std::move(items)};
}
// The order of the tests decides when several attribute bits are set: complex wins over external,
// external over undefined, and relative comes last. A relative value carries its segment in bits 8
// to 15 of the attribute, so a relative attribute with 0x0300 in those bits gives segment 3.
FixupValue FixupValue::fromAttribute(std::uint32_t attribute, std::uint32_t value,
                                     std::span<const ExprItem> items) {
    if (attribute & kAttrComplex) return complex({items.begin(), items.end()});
    if (attribute & kAttrExternal) return external(static_cast<std::uint16_t>(value));
    // The mask also drops everything above bit 7, so segment bits cannot hide an undefined value.
    // The result is an absolute zero, which emitValue writes as plain zero bytes instead of a
    // fix-up.
    if ((attribute & 0xBF) == kAttrUndefined) return absolute(0);  // bit 0x40 only marks this pass
    if (attribute & kAttrRelative)
        return relative(static_cast<std::uint8_t>(attribute >> 8), value);
    return absolute(value);
}

namespace {
// Only names this long fit a name field; the assembler reports the longer ones (error 25).
constexpr int kNameTooLong = 25;
// Free-text errors (message "%s").
constexpr int kTextError = 75;

std::string plainName(const std::string& name) {
    std::size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}
}  // namespace

// An explicit object name wins, then the output folder joined with the source's plain name, then
// the source path itself. The extension is replaced in all three cases: source "src/main.asm" with
// folder "out" gives "out/main.obj", and an object name "a.bin" gives "a.obj".
std::string objectFileName(const std::string& source, const std::string& outputFolder,
                           const std::string& objectName, bool library) {
    std::string name = objectName;
    if (name.empty() && !outputFolder.empty()) {
        name = outputFolder;
        if (name.back() != '/') name += '/';
        name += plainName(source);
    }
    if (name.empty()) name = source;
    std::size_t slash = name.find_last_of('/');
    std::size_t dot = name.find_last_of('.');
    // A dot counts only after the last slash, so "v1.2/main" keeps its folder and becomes
    // "v1.2/main.obj".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    return name + (library ? ".lib" : ".obj");
}

ObjectWriter::ObjectWriter() { startPass(true); }

ObjectWriter::~ObjectWriter() = default;

// path_ is set before the output is opened, so close can tell a create that left no temporary file
// from one that was never called. For "out/main.obj" the temporary name is "main.obj.~tmp";
// without a slash, rfind plus one wraps to 0 and the whole path is used.
bool ObjectWriter::create(const std::string& path) {
    path_ = path;
    return out_.begin(path, {}, path.substr(path.rfind('/') + 1) + ".~tmp");
}

// Returns true when the object was committed or when the caller did not want to keep it. With no
// temporary file, keeping succeeds only if no path was ever given.
bool ObjectWriter::close(bool keep) {
    if (out_.temporaryName().empty()) return !keep || path_.empty();
    std::vector<std::uint8_t> bytes;
    bool ok = keep && image(bytes);
    if (ok) ok = out_.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ok = ok && out_.commit({}, false);
    // A failed assembly leaves no object, so no build takes an old one for it.
    if (!ok) {
        out_.abandon();
        platform::removeFile(path_);
    }
    return ok || !keep;
}

void ObjectWriter::setSource(std::string name, std::uint32_t stamp) {
    sourceName_ = std::move(name);
    sourceStamp_ = stamp;
}
void ObjectWriter::setPlainSourceNames(bool on) { plainNames_ = on; }
// sourceDebug_ holds the setting across passes. The other two flags are its working copies, which
// debugLevel may change and startPass restores.
void ObjectWriter::setSourceLevelDebug(bool on) {
    sourceDebug_ = on;
    debugFlag_ = autoPairs_ = on;
}
// The override stays in force for every module finished after this call, in later passes too,
// until another call replaces it.
void ObjectWriter::overrideSource(std::string name, std::uint32_t stamp) {
    override_.emplace(std::move(name), stamp);
}

// Module numbers restart at 0 in each pass, because dependencies from the first pass are matched
// to modules by that number.
void ObjectWriter::startPass(bool firstPass) {
    firstPass_ = firstPass;
    if (firstPass) dependencies_.clear();
    output_ = true;
    debugFlag_ = autoPairs_ = sourceDebug_;
    file_ = {};
    moduleIndex_ = 0;
    lastPairLine_.reset();
    diagnostics_.clear();
    openModule();
}

// Drops the finished modules as well as the current one. The type table count is left alone, since
// addTypeTableBytes still has to consume the table's lines.
void ObjectWriter::stopOutput() {
    output_ = false;
    file_ = {};
    current_ = {};
    linesActive_ = false;
    openRange_.reset();
    ranges_.clear();
}

// These records go straight into the body instead of through push, so touched_ stays false for a
// module that received nothing. finishModule relies on the two texts being the first two records.
void ObjectWriter::openModule() {
    current_ = {};
    current_.body.push_back(Text{std::string(kBannerText)});
    current_.body.push_back(Text{std::string(kFormatText)});
    current_.body.push_back(SelectSegment{1});
    touched_ = false;
    linesActive_ = false;
    currentAbsolute_ = false;
    currentSegment_ = 1;
    openRange_.reset();
    ranges_.clear();
    typeTableRemaining_ = 0;
}

// A name that is too long is reported in full but cut for the record, so the pass can go on.
std::string ObjectWriter::checkedName(std::string_view name) {
    if (name.size() <= kMaxNameLength) return std::string(name);
    diagnostics_.push_back({kNameTooLong, std::string(name)});
    return std::string(name.substr(0, kMaxNameLength));
}

void ObjectWriter::push(BodyRecord record) {
    touched_ = true;
    current_.body.push_back(std::move(record));
}

// Counts bytes only while a range of an absolute segment is open; in other segments there is
// nothing to measure.
void ObjectWriter::advance(std::uint32_t bytes) {
    if (openRange_) openRange_->length += bytes;
}

// Appends to the last record if it is a code block with room left. Any record in between, or a
// full block, starts a new block, which keeps bytes and other records in emission order.
void ObjectWriter::emitByte(std::uint8_t byte) {
    if (!output_) return;
    touched_ = true;
    advance(1);
    if (!current_.body.empty()) {
        if (auto* block = std::get_if<CodeBlock>(&current_.body.back());
            block && block->data.size() < kMaxCodeBlock) {
            block->data.push_back(byte);
            return;
        }
    }
    // Code runs on between fix-ups: room for a few instructions spares the first reallocations.
    CodeBlock block;
    block.data.reserve(32);
    block.data.push_back(byte);
    current_.body.push_back(std::move(block));
}

void ObjectWriter::emitBytes(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) emitByte(b);
}

// Builds the record without adding it to the body, so that linkerCheck can embed it. In most forms
// the width is added to a base code to pick the final code.
Fixup ObjectWriter::makeFixup(Width width, const FixupValue& v, std::uint32_t sourceLine, Use use) {
    Fixup f;
    auto w = static_cast<std::uint8_t>(width);
    // With automatic pairs the statement's own line is the pair's line, whatever order the caller
    // adds them in; pairs from debug records carry the C line that the fix-up belongs to.
    f.line = static_cast<std::uint16_t>(!autoPairs_ && lastPairLine_ ? *lastPairLine_ : sourceLine);
    switch (v.kind) {
    case FixupValue::Kind::
        Absolute:  // callers emit absolute values as data; kept for linker checks
        f.code = static_cast<std::uint8_t>(code::kFixComplex + w);
        f.items = {ExprItem{kExprLast, kAttrAbsolute, v.value}};
        break;
    case FixupValue::Kind::Relative:
        f.code = static_cast<std::uint8_t>(code::kFixSegment + w);
        f.number = v.index & 0xFF;
        f.offset = v.value & 0xFFFF;
        break;
    case FixupValue::Kind::External:
        f.number = v.index;
        // The use matters only for word-sized externals; other widths and value kinds ignore it.
        if (width == Width::Word && use != Use::Plain)
            f.code = use == Use::JumpTarget ? code::kFixJumpTarget : code::kFixCallTarget;
        else
            f.code = static_cast<std::uint8_t>(
                (v.index < 0x100 ? code::kFixExternal8 : code::kFixExternal16) + w);
        break;
    case FixupValue::Kind::Complex: {
        const auto& it = v.items;
        // external + constant (the evaluator puts the external first): the compact forms.
        bool extPlus = it.size() == 3 && it[0].op == 0 && (it[0].attribute & kAttrExternal) &&
                       !(it[0].attribute & kAttrComplex) && it[1].op == 0 &&
                       !(it[1].attribute & (kAttrExternal | kAttrRelative | kAttrComplex)) &&
                       (it[2].op & ~kExprLast) == kExprAdd;
        // The three items are in postfix order: external, constant, add. External 5 plus 0x10 as a
        // word takes the 8-bit number form with number 5 and offset 0x10, while external 0x100
        // needs the 16-bit form. Byte values have no compact form here and go out as a full
        // expression.
        if (extPlus && width != Width::Byte) {
            std::uint32_t n = it[0].value;
            bool small = n < 0x100;
            if (n > 0xFFFF) diagnostics_.push_back({kTextError, "External number above 65535"});
            f.number = static_cast<std::uint16_t>(n);
            f.offset = width == Width::Word ? it[1].value & 0xFFFF : it[1].value;
            f.code = width == Width::Word
                         ? (small ? code::kFixExtOffset8W : code::kFixExtOffset16W)
                         : (small ? code::kFixExtOffset8L : code::kFixExtOffset16L);
        } else {
            f.code = static_cast<std::uint8_t>(code::kFixComplex + w);
            f.items = it;
            // An empty expression becomes the constant 0, since the end mark below needs a last
            // item to sit on.
            if (f.items.empty()) f.items.push_back(ExprItem{0, kAttrAbsolute, 0});
            // Clearing the mark everywhere and setting it on the last item leaves exactly one end
            // mark, wherever the caller had put it.
            for (auto& item : f.items) item.op &= static_cast<std::uint8_t>(~kExprLast);
            f.items.back().op |= kExprLast;
        }
        break;
    }
    }
    return f;
}

// Absolute values become data bytes, low byte first: the word 0x1234 is emitted as 0x34, 0x12.
// Every other kind becomes a fix-up record.
void ObjectWriter::emitValue(Width width, const FixupValue& value, std::uint32_t sourceLine,
                             Use use) {
    if (!output_) return;
    if (value.kind == FixupValue::Kind::Absolute) {
        int n = width == Width::Byte ? 1 : width == Width::Word ? 2 : 4;
        for (int i = 0; i < n; ++i) emitByte(static_cast<std::uint8_t>(value.value >> (8 * i)));
        return;
    }
    // A combined fix-up stands where the opcode byte goes.
    bool combined =
        !current_.body.empty() && std::holds_alternative<CombineNext>(current_.body.back());
    // The test for a combine record has to come before this push, which makes the fix-up the last
    // record. A combined pair adds one byte to the range, whatever the width.
    push(makeFixup(width, value, sourceLine, use));
    advance(combined ? 1 : width == Width::Byte ? 1 : width == Width::Word ? 2 : 4);
}

// The fix-up must follow directly, because emitValue looks only at the last record. No byte is
// counted here; emitValue counts the one for the pair.
void ObjectWriter::emitCombine(std::uint8_t opcode) {
    if (output_) push(CombineNext{opcode});
}

void ObjectWriter::reserve(std::uint32_t count) {
    if (!output_) return;
    advance(count);
    // Each record holds at most 0xFFFF bytes, so 70000 becomes 65535 and 4465. A count of zero
    // adds no record.
    while (count > 0) {
        std::uint32_t n = count > 0xFFFF ? 0xFFFF : count;
        push(Reserve{static_cast<std::uint16_t>(n), n > 0xFF});
        count -= n;
    }
}

// Files the open range in ranges_, from which finishModule makes segment records. Empty ranges are
// dropped and overlapping ones merged, so stored ranges never overlap each other.
void ObjectWriter::closeRange() {
    if (!openRange_) return;
    Range r = *openRange_;
    openRange_.reset();
    if (r.length == 0) return;
    // The sums are 64 bits wide so that a range ending at the top of the address space does not
    // wrap. Ranges that merely touch, such as 0x100 to 0x10F and 0x110 to 0x11F, stay separate.
    auto overlaps = [](const Range& a, const Range& b) {
        return a.segment == b.segment &&
               std::uint64_t{a.start} < std::uint64_t{b.start} + b.length &&
               std::uint64_t{b.start} < std::uint64_t{a.start} + a.length;
    };
    auto merge = [](Range& into, const Range& from) {
        std::uint64_t end = std::max<std::uint64_t>(std::uint64_t{into.start} + into.length,
                                                    std::uint64_t{from.start} + from.length);
        into.start = std::min(into.start, from.start);
        into.length = static_cast<std::uint32_t>(end - into.start);
    };
    std::size_t target = 0;
    while (target < ranges_.size() && !overlaps(ranges_[target], r)) ++target;
    if (target == ranges_.size()) {
        ranges_.push_back(r);
        return;
    }
    // For example, 0x100 with length 0x20 and 0x110 with length 0x30 become 0x100 with length
    // 0x40. Entries before target overlap neither part, so they cannot overlap the union.
    merge(ranges_[target], r);
    // The grown range may now overlap later ones: fold them in too.
    for (std::size_t j = target + 1; j < ranges_.size();) {
        if (overlaps(ranges_[target], ranges_[j])) {
            merge(ranges_[target], ranges_[j]);
            ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(j));
            j = target + 1;
        } else {
            ++j;
        }
    }
}

void ObjectWriter::selectSegment(std::uint8_t index,
                                 std::optional<std::uint32_t> absoluteLocation) {
    if (!output_) return;
    // Pending line pairs and the open range belong to the old segment, so both are closed before
    // the switch is recorded.
    flushLines();
    closeRange();
    push(SelectSegment{index});
    currentSegment_ = index;
    currentAbsolute_ = absoluteLocation.has_value();
    if (absoluteLocation) openRange_ = Range{index, *absoluteLocation, 0};
}

// In an absolute segment the new address starts a new range; otherwise the gap jumped over would
// be left out and later bytes counted at the wrong place.
void ObjectWriter::org(std::uint32_t address) {
    if (!output_) return;
    closeRange();
    push(Org{address});
    if (currentAbsolute_) openRange_ = Range{currentSegment_, address, 0};
}

void ObjectWriter::fillChar(std::uint8_t value) {
    if (output_) push(FillChar{value});
}

void ObjectWriter::entryPoint(std::uint8_t segment, std::uint16_t address) {
    if (output_) push(EntryPoint{segment, address});
}

void ObjectWriter::includeBegin(std::string_view name) {
    if (!output_) return;
    // Line pairs gathered so far belong to the including file and must stand before this record.
    flushLines();
    push(IncludeBegin{checkedName(name)});
}

void ObjectWriter::includeEnd() {
    if (!output_) return;
    flushLines();
    push(IncludeEnd{});
}

void ObjectWriter::text(std::string_view text) {
    if (output_) push(Text{checkedName(text)});
}

void ObjectWriter::linkerCheck(bool error, const FixupValue& value, std::uint32_t sourceLine,
                               std::string_view text) {
    if (!output_) return;
    // A long fix-up is built even for an absolute value, which makeFixup wraps as a one-item
    // expression. advance is not called, as the check takes no room in the segment.
    push(LinkerCheck{error, makeFixup(Width::Long, value, sourceLine, Use::Plain),
                     checkedName(text)});
}

void ObjectWriter::statementLine(std::uint32_t location, std::uint32_t line) {
    if (autoPairs_) addLinePair(location, line);
}

void ObjectWriter::addLinePair(std::uint32_t location, std::uint32_t line) {
    if (!output_) return;
    touched_ = true;
    // Set even when the pair is dropped below as a repeat, because makeFixup takes its line from
    // here once automatic pairs are off.
    lastPairLine_ = line;
    if (linesActive_) {
        // lastLocation_ stays where the line began, so the next step is measured from there.
        if (line == lastLine_) return;
        std::int64_t step = std::int64_t{location} - lastLocation_;
        std::int64_t lines = std::int64_t{line} - lastLine_;
        // A line that goes down starts a new record too: a step byte cannot say "backwards".
        if (step >= 0 && step <= 255 && lines > 0 && lines <= 255 &&
            lines_.entries.size() + 1 < kMaxLinePairs) {
            lines_.entries.push_back(static_cast<std::uint16_t>(step | lines << 8));
            lastLocation_ = location;
            lastLine_ = line;
            return;
        }
        flushLines();
    }
    linesActive_ = true;
    // The first pair sits in the record's head, cut to 16 bits; the following ones are stored as
    // steps from it.
    lines_ = LineRecord{static_cast<std::uint16_t>(location), static_cast<std::uint16_t>(line), {}};
    lastLocation_ = location;
    lastLine_ = line;
}

// The line record enters the body only now, after any code emitted since its first pair.
// addLinePair has already set touched_, so push is not needed.
void ObjectWriter::flushLines() {
    if (!linesActive_) return;
    linesActive_ = false;
    current_.body.push_back(std::move(lines_));
    lines_ = {};
}

// Explicit debug records take over from automatic pairs for the rest of the pass. Both flags
// change even while output is stopped.
void ObjectWriter::debugLevel(std::uint8_t level, bool setFlag) {
    debugFlag_ = setFlag;
    autoPairs_ = false;
    if (output_) push(DebugLevel{level});
}

void ObjectWriter::debugRecord(BodyRecord record) {
    if (!output_) return;
    if (auto* s = std::get_if<DebugSymbol>(&record)) s->name = checkedName(s->name);
    if (auto* f = std::get_if<FunctionBegin>(&record)) f->name = checkedName(f->name);
    push(std::move(record));
}

// A pass that writes nothing still counts a table's bytes: its later lines are the table's,
// never the start of another.
void ObjectWriter::beginTypeTable(std::uint16_t count) {
    finishTypeTable();
    typeTableRemaining_ = typeTableLength_ = count;
    if (!output_) return;
    push(TypeTable{});
    std::get<TypeTable>(current_.body.back()).bytes.reserve(count);
    // An index is kept because later records can make the body reallocate, which would leave a
    // pointer dangling. It holds as long as records are only appended.
    typeTableIndex_ = current_.body.size() - 1;
}

// Returns how many bytes the table took, so the caller can tell what is left over: with 4 bytes
// outstanding and 6 given, it returns 4. Zero means that no table is waiting for data.
std::size_t ObjectWriter::addTypeTableBytes(std::span<const std::uint8_t> bytes) {
    if (typeTableRemaining_ == 0) return 0;
    std::size_t n = std::min(bytes.size(), typeTableRemaining_);
    typeTableRemaining_ -= n;
    if (!output_) return n;
    // The table stays one record even when other records come between its lines.
    auto& table = std::get<TypeTable>(current_.body[typeTableIndex_]).bytes;
    table.insert(table.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void ObjectWriter::finishTypeTable() {
    if (typeTableRemaining_ == 0) return;
    if (!output_) {
        typeTableRemaining_ = 0;
        return;
    }
    // A table whose lines stop short would leave its count wrong and the stream unreadable.
    auto& table = std::get<TypeTable>(current_.body[typeTableIndex_]).bytes;
    char text[96];
    std::snprintf(text, sizeof text, "Type table ends after %zu of its %zu bytes", table.size(),
                  typeTableLength_);
    diagnostics_.push_back({kTextError, text});
    // Zeros fill the table up to its announced length: 7 bytes out of 10 get three more.
    table.resize(typeTableLength_, 0);
    typeTableRemaining_ = 0;
}

// Works even while output is stopped. The module number stored with each entry lets finishModule
// pick it up in a later pass, so modules must come in the same order in every pass.
void ObjectWriter::addDependency(std::uint32_t stamp, std::string_view name) {
    if (!firstPass_ || plainNames_) return;
    dependencies_.push_back({moduleIndex_, Dependency{stamp, checkedName(name)}});
}

void ObjectWriter::finishModule(const ModuleTables& tables) {
    // These three calls may still add to or change current_, so they must run before it is moved
    // away.
    flushLines();
    closeRange();
    finishTypeTable();
    Module m = std::move(current_);
    const auto& source = override_ ? *override_ : std::make_pair(sourceName_, sourceStamp_);
    m.header.sourceStamp = source.second;
    m.header.sourceName = checkedName(plainNames_ ? plainName(source.first) : source.first);
    // Goes right after the two opening texts. The insertion shifts the later records, so
    // typeTableIndex_ must no longer be needed at this point.
    if (debugFlag_) m.body.insert(m.body.begin() + 2, DebugFlag{});
    m.name = checkedName(tables.name);
    for (const auto& [module, dep] : dependencies_)
        if (module == moduleIndex_) m.dependencies.push_back(dep);
    m.segments = tables.segments;
    // Each absolute range becomes a segment record of its own, appended after the caller's
    // segments so that their indexes do not move. It borrows the name of its segment, or
    // "ABSOLUTE" if the table has no such entry.
    for (const Range& r : ranges_) {
        SegmentRecord s;
        s.size = r.length;
        s.start = r.start;
        s.classBits = segclass::kAbsolute;
        s.attributes = segattr::kStart;
        s.name = r.segment < tables.segments.size() ? tables.segments[r.segment].name : "ABSOLUTE";
        m.segments.push_back(std::move(s));
    }
    for (auto& s : m.segments) s.name = checkedName(s.name);
    m.publics = tables.publics;
    for (auto& p : m.publics) p.name = checkedName(p.name);
    m.externals = tables.externals;
    for (auto& e : m.externals) e.name = checkedName(e.name);
    m.locals = tables.locals;
    for (auto& l : m.locals) l.name = checkedName(l.name);
    file_.modules.push_back(std::move(m));
}

void ObjectWriter::endModule(const ModuleTables& tables) {
    if (output_) finishModule(tables);
    // Counts on even without output, which keeps the numbers given to dependencies in step with
    // the modules.
    ++moduleIndex_;
    if (output_) openModule();
}

bool ObjectWriter::image(std::vector<std::uint8_t>& out) {
    if (!output_) {
        diagnostics_.push_back({kTextError, "No object records were written in the last pass"});
        return false;
    }
    // Records left after the last endModule are closed into a module with empty tables, and a file
    // without modules gets one too. openModule clears touched_, so a second call adds no further
    // module.
    if (touched_ || file_.modules.empty()) {
        finishModule({});
        ++moduleIndex_;
        openModule();
    }
    std::string error;
    if (!serialize(file_, out, &error)) {
        diagnostics_.push_back({kTextError, "Object file: " + error});
        return false;
    }
    return true;
}

// Hands over the messages and leaves the list empty, so each is delivered once. Fetch them before
// the next startPass, which discards them, and again after close, which can add more.
std::vector<WriterDiagnostic> ObjectWriter::takeDiagnostics() {
    std::vector<WriterDiagnostic> d = std::move(diagnostics_);
    diagnostics_.clear();
    return d;
}

}  // namespace objfile
