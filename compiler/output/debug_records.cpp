/*
 * Turns compile events and numbered types into .debug lines of the assembler text. The event
 * methods fill a DebugRecordLine and pass it to record(), which formats it. A type takes a longer
 * path: typeRecord() gathers its bytes in record_ and a last appendTypeBytes() call in mode 0
 * formats and clears them, so one type must be finished before the next begins. Both paths end in
 * write(), which drops the text while output is silent. fullInfo decides whether the optional
 * records are written at all.
 */
#include "compiler/output/debug_records.h"

namespace pelcor {

namespace {
const char* const prefix = "\t.debug\t";

namespace rec = objfile::debugrec;

// Labels are written as in the assembler text's local form: 12 gives "@12".
std::string label(int number) { return "@" + std::to_string(number); }

std::int32_t number(std::uint32_t value) { return static_cast<std::int32_t>(value); }
}  // namespace

DebugRecords::DebugRecords(AsmOutput& out, TypeTable& types, DiagnosticSink& sink)
    : out_(out), types_(types), sink_(sink) {}

// An unset actionsEnabled counts as enabled, so only a callback that returns false silences the
// records.
bool DebugRecords::silent() const {
    return out_.suppressed() || (actionsEnabled && !actionsEnabled());
}

void DebugRecords::write(const std::string& text) {
    if (!silent()) out_.emitText(text);
}

void DebugRecords::record(const objfile::DebugRecordLine& line) {
    write(prefix + objfile::formatDebugRecordLine(line));
}

void DebugRecords::sourceName(const std::string& fullName, std::uint32_t stamp) {
    record({.letter = rec::kSource, .hasFile = true, .file = fullName, .stamp = stamp});
}

// The include letter needs full info and an ordinary file. An init file, or any file without full
// info, gets the dependency letter but still carries its name and stamp.
void DebugRecords::includeBegin(const std::string& fullName, std::uint32_t stamp, bool initFile) {
    char letter = fullInfo && !initFile ? rec::kInclude : rec::kDependency;
    record({.letter = letter, .hasFile = true, .file = fullName, .stamp = stamp});
}

// The closing record uses the include letter without a file, which is what tells it from an
// opening one.
void DebugRecords::includeEnd() {
    if (fullInfo) record({.letter = rec::kInclude});
}

// Unreachable code gets no line record. The parameter hides the helper of the same name, hence the
// qualified call.
void DebugRecords::line(std::uint32_t number) {
    if (!fullInfo || !out_.reachable() || silent()) return;
    record({.letter = rec::kLine, .numbers = {pelcor::number(number)}});
}

void DebugRecords::functionBegin(const std::string& asmName, int typeNumber, std::uint32_t line,
                                 int labelA, int labelB) {
    record({.letter = rec::kFunctionBegin,
            .name = asmName,
            .labelA = label(labelA),
            .labelB = label(labelB),
            .numbers = {typeNumber, number(line)}});
}

// The silent test comes first because traceEvent has an effect of its own: a trial parse must not
// raise the trace for a record that is then dropped.
void DebugRecords::functionEnd(int label, std::uint32_t line) {
    if (silent()) return;
    if (traceEvent) traceEvent();
    record(
        {.letter = rec::kFunctionEnd, .labelA = pelcor::label(label), .numbers = {number(line)}});
}

void DebugRecords::blockBegin(int startLabel, int endLabel) {
    if (fullInfo)
        record(
            {.letter = rec::kBlockBegin, .labelA = label(startLabel), .labelB = label(endLabel)});
}

void DebugRecords::blockEnd() {
    if (fullInfo) record({.letter = rec::kBlockEnd});
}

// The two outputs are independent: offsetLabels alone still writes the equate, for instance ".x =
// -4" for a local x at offset -4.
void DebugRecords::local(const std::string& name, int offset, int typeNumber) {
    if (fullInfo) record({.letter = rec::kLocal, .name = name, .numbers = {offset, typeNumber}});
    if (offsetLabels) write(formatLine(".%s = %d", name.c_str(), offset));
}

void DebugRecords::parameter(const std::string& name, int offset, int typeNumber) {
    if (fullInfo)
        record({.letter = rec::kParameter, .name = name, .numbers = {offset, typeNumber}});
    if (offsetLabels) write(formatLine(".%s = %d", name.c_str(), offset));
}

// Statics are left out without full info, while globals are written either way.
void DebugRecords::global(const std::string& asmName, int typeNumber, int attributes,
                          bool isStatic) {
    if (isStatic && !fullInfo) return;
    record({.letter = isStatic ? rec::kStatic : rec::kGlobal,
            .name = asmName,
            .numbers = {typeNumber, attributes}});
}

void DebugRecords::staticLocal(const std::string& name, const std::string& label, int typeNumber) {
    if (fullInfo)
        record(
            {.letter = rec::kStaticLocal, .name = name, .labelA = label, .numbers = {typeNumber}});
}

void DebugRecords::processor(int number) {
    record({.letter = fullInfo ? rec::kProcessor : rec::kProcessorOnly, .numbers = {number}});
}

void DebugRecords::target(int a, int b) {
    if (fullInfo) record({.letter = rec::kTarget, .numbers = {a, b}});
}

// Low byte first, whatever the host's byte order: 0x1234 is appended as 34 12.
void DebugRecords::u16(std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
    appendTypeBytes(b, 2, 1);
}

void DebugRecords::countedName(const std::string& name) {
    appendTypeBytes(reinterpret_cast<const std::uint8_t*>(name.c_str()), name.size(), -1);
}

// The length byte of a counted name includes the closing zero: "ab" becomes 3, 'a', 'b', 0. Modes
// -1 and 1 only gather.
void DebugRecords::appendTypeBytes(const std::uint8_t* bytes, std::size_t count, int mode) {
    if (record_.capacity() < 1024) record_.reserve(1024);
    if (mode == -1) {
        record_.push_back(static_cast<std::uint8_t>(count + 1));
        record_.insert(record_.end(), bytes, bytes + count);
        record_.push_back(0);
        return;
    }
    if (bytes && count) record_.insert(record_.end(), bytes, bytes + count);
    if (mode != 0) return;
    // One record may need several lines. The buffer is cleared even when write() drops them, so a
    // silent record can't leak into the next one.
    for (const std::string& text : objfile::formatTypeTableLines(record_)) write(prefix + text);
    record_.clear();
}

std::uint16_t DebugRecords::numberOf(TypeNode* t) { return types_.debugNumber(t); }

void DebugRecords::typeRecord(const TypeNode* t, std::uint16_t number) {
    // Common start of a record, seven bytes: the kind, then three words. The last two change
    // meaning with the kind, for example a function puts its parameter count where others have a
    // size.
    auto header = [&](std::uint8_t kind, std::uint16_t size, std::uint16_t third) {
        u8(kind);
        u16(number);
        u16(size);
        u16(third);
    };
    switch (t->kind) {
    // Void leaves before anything is gathered, so it gets no record.
    case tkind::voidType: return;
    case tkind::nearPointer:
    case tkind::farPointer:
        header(t->kind == tkind::farPointer ? 8 : 0, t->kind == tkind::farPointer ? 4 : 2,
               numberOf(t->next));
        break;
    case tkind::array: {
        std::uint32_t element = 0;
        // An array node's size is its element count, so the loop multiplies the counts of nested
        // arrays until it meets a type that is no array. For 3 rows of 4 two-byte elements,
        // element goes 4, then 8, and the header gets 3 * 8 = 24 bytes, followed by the count 3.
        for (const TypeNode* e = t->next; e;) {
            // Byte size of the element type.
            if (e->kind == tkind::array) {
                element = element ? element : 1;
                element *= e->size;
                e = e->next;
                continue;
            }
            // The size of a structure or union is taken from its tag when it has one, as in its
            // own record below.
            std::uint32_t s =
                (e->kind == tkind::structType || e->kind == tkind::unionType) && e->tag
                    ? e->tag->size
                    : e->size;
            element = (element ? element : 1) * s;
            break;
        }
        header(1, static_cast<std::uint16_t>(t->size * element), numberOf(t->next));
        u16(static_cast<std::uint16_t>(t->size));
        break;
    }
    case tkind::function: {
        std::uint16_t count = 0;
        for (const MemberRecord* p = t->list; p; p = p->next) ++count;
        // The third word is the return type. Each parameter follows as a type number and an
        // offset.
        header(2, count, numberOf(t->next));
        for (const MemberRecord* p = t->list; p; p = p->next) {
            u16(numberOf(p->type));
            u16(static_cast<std::uint16_t>(p->offset));
        }
        break;
    }
    case tkind::structType:
    case tkind::unionType: {
        // The member list is read from the type the tag points to, so a node that merely refers to
        // the tag still lists the members. Without such a type the node itself is used.
        const TypeNode* owner = t->tag && t->tag->type ? t->tag->type : t;
        std::uint16_t count = 0;
        for (const MemberRecord* m = owner->list; m; m = m->next) ++count;
        std::string tag = t->tag ? t->tag->name : std::string();
        // An empty list is reported, yet the record is still written with a count of 0.
        if (count == 0) sink_.report(776, tag);
        header(t->kind == tkind::structType ? 3 : 4,
               static_cast<std::uint16_t>(t->tag ? t->tag->size : t->size), count);
        countedName(tag);
        for (const MemberRecord* m = owner->list; m; m = m->next) {
            u16(numberOf(m->type));
            u16(static_cast<std::uint16_t>(m->offset));
            countedName(m->name);
            // These equates go out at once while the record is still being gathered, so they
            // precede its .debug lines in the text. A member y at offset 2 of tag point gives
            // ".point.y = 2"; without a tag it is ".y = 2".
            if (offsetLabels) {
                if (!tag.empty())
                    write(formatLine(".%s.%s = %u", tag.c_str(), m->name.c_str(),
                                     static_cast<unsigned>(m->offset)));
                else
                    write(
                        formatLine(".%s = %u", m->name.c_str(), static_cast<unsigned>(m->offset)));
            }
        }
        bitLayout(owner);
        break;
    }
    case tkind::enumType:
    case tkind::enumByte: {
        const TypeNode* owner = t->tag && t->tag->type ? t->tag->type : t;
        std::uint16_t count = 0;
        for (const MemberRecord* m = owner->list; m; m = m->next) ++count;
        std::string tag = t->tag ? t->tag->name : std::string();
        if (count == 0) sink_.report(776, tag);
        // Kind 9 is the one-byte enum, kind 5 the two-byte one.
        header(t->kind == tkind::enumByte ? 9 : 5, t->kind == tkind::enumByte ? 1 : 2, count);
        countedName(tag);
        for (const MemberRecord* m = owner->list; m; m = m->next) {
            // For an enumerator, offset holds its value. It comes before the name and no type
            // number is written, unlike a structure member.
            u16(static_cast<std::uint16_t>(m->offset));
            countedName(m->name);
        }
        break;
    }
    case tkind::typedefType:
        header(6, static_cast<std::uint16_t>(t->size), numberOf(t->next));
        countedName(t->tag ? t->tag->name : std::string());
        break;
    default:
        sink_.report(msg::internalError, "C_DBG_type");
        // Empties the buffer so that the next type starts clean after the internal error.
        record_.clear();
        return;
    }
    // Nothing is added here; mode 0 writes out what the case above gathered.
    appendTypeBytes(nullptr, 0, 0);
}

// Bit-fields: after the members, a layout mark and per member its first bit (from its byte
// offset) and its width, 0 for a whole member. Written only for a structure that has one, so
// that the records of every other type stay as readers before it knew them.
void DebugRecords::bitLayout(const TypeNode* owner) {
    // Once one member has a width, every member gets a pair, in list order, so a reader can match
    // pairs to members by position. Widths 3 and 5 from bit 0, then a whole member, give 1, 0 3, 3
    // 5, 0 0.
    bool any = false;
    for (const MemberRecord* m = owner->list; m; m = m->next) any = any || m->width != 0;
    if (!any) return;
    u8(kBitLayoutMark);
    for (const MemberRecord* m = owner->list; m; m = m->next) {
        u8(m->width ? m->bitOffset : 0);
        u8(m->width);
    }
}

// Numbers come from the type table's walk, which ends at the first null.
void DebugRecords::typeRecords() {
    std::uint16_t number = 0;
    for (;;) {
        TypeNode* t = types_.nextNumberedType(number);
        if (!t) break;
        typeRecord(t, number);
    }
}

}  // namespace pelcor
