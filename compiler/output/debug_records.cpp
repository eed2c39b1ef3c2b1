#include "compiler/output/debug_records.h"

namespace pelcor {

namespace {
const char* const prefix = "\t.debug\t";

std::string quoted(const std::string& name) {
    std::string q = "'";
    for (char c : name) {
        q += c;
        if (c == '\'') q += '\'';
    }
    return q + "'";
}
}  // namespace

std::string dosStampFields(std::uint32_t stamp) {
    std::uint32_t time = stamp & 0xFFFF, date = stamp >> 16;
    return formatLine("%u %u %u %u %u %u", time & 0x1F, (time >> 5) & 0x3F, time >> 11,
                      date & 0x1F, (date >> 5) & 0xF, date >> 9);
}

DebugRecords::DebugRecords(AsmOutput& out, TypeTable& types, DiagnosticSink& sink)
    : out_(out), types_(types), sink_(sink) {}

bool DebugRecords::silent() const {
    return out_.suppressed() || (actionsEnabled && !actionsEnabled());
}

void DebugRecords::write(const std::string& text) {
    if (!silent()) out_.emitText(text);
}

void DebugRecords::sourceName(const std::string& fullName, std::uint32_t stamp) {
    write(formatLine("%sN %s %s", prefix, quoted(fullName).c_str(), dosStampFields(stamp).c_str()));
}

void DebugRecords::includeBegin(const std::string& fullName, std::uint32_t stamp, bool initFile) {
    char letter = fullInfo && !initFile ? 'I' : 'i';
    write(formatLine("%s%c %s %s", prefix, letter, quoted(fullName).c_str(),
                     dosStampFields(stamp).c_str()));
}

void DebugRecords::includeEnd() {
    if (fullInfo) write(formatLine("%sI", prefix));
}

void DebugRecords::line(std::uint32_t number) {
    if (!fullInfo || !out_.reachable() || silent()) return;
    write(formatLine("%s# %u", prefix, static_cast<unsigned>(number)));
}

void DebugRecords::functionBegin(const std::string& asmName, int typeNumber, std::uint32_t line,
                                 int labelA, int labelB) {
    write(formatLine("%s{ %s %d %u @%d @%d", prefix, asmName.c_str(), typeNumber,
                     static_cast<unsigned>(line), labelA, labelB));
}

void DebugRecords::functionEnd(int label, std::uint32_t line) {
    if (silent()) return;
    if (traceEvent) traceEvent();
    write(formatLine("%s} @%d %u", prefix, label, static_cast<unsigned>(line)));
}

void DebugRecords::blockBegin(int startLabel, int endLabel) {
    if (fullInfo) write(formatLine("%s< @%d @%d", prefix, startLabel, endLabel));
}

void DebugRecords::blockEnd() {
    if (fullInfo) write(formatLine("%s>", prefix));
}

void DebugRecords::local(const std::string& name, int offset, int typeNumber) {
    if (fullInfo) write(formatLine("%sL %s %d %d", prefix, name.c_str(), offset, typeNumber));
    if (offsetLabels) write(formatLine(".%s = %d", name.c_str(), offset));
}

void DebugRecords::parameter(const std::string& name, int offset, int typeNumber) {
    if (fullInfo) write(formatLine("%sA %s %d %d", prefix, name.c_str(), offset, typeNumber));
    if (offsetLabels) write(formatLine(".%s = %d", name.c_str(), offset));
}

void DebugRecords::global(const std::string& asmName, int typeNumber, int attributes,
                          bool isStatic) {
    if (isStatic && !fullInfo) return;
    write(formatLine("%s%c %s %d %d", prefix, isStatic ? 'F' : 'G', asmName.c_str(), typeNumber,
                     attributes));
}

void DebugRecords::staticLocal(const std::string& name, const std::string& label, int typeNumber) {
    if (fullInfo) write(formatLine("%sS %s %s %d", prefix, name.c_str(), label.c_str(), typeNumber));
}

void DebugRecords::processor(int number) {
    write(formatLine("%s%c %d", prefix, fullInfo ? 'P' : 'p', number));
}

void DebugRecords::target(int a, int b) {
    if (fullInfo) write(formatLine("%sX %d %d", prefix, a, b));
}

void DebugRecords::u16(std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
    appendTypeBytes(b, 2, 1);
}

void DebugRecords::countedName(const std::string& name) {
    appendTypeBytes(reinterpret_cast<const std::uint8_t*>(name.c_str()), name.size(), -1);
}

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
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::uint8_t b : record_) {
        hex += hexDigits[b >> 4];
        hex += hexDigits[b & 15];
    }
    std::size_t n = record_.size();
    write(formatLine("%sT\t%02X%02X%.50s", prefix, static_cast<unsigned>(n & 0xFF),
                     static_cast<unsigned>((n >> 8) & 0xFF), hex.c_str()));
    for (std::size_t at = 50; at < hex.size(); at += 50)
        write(formatLine("%sT\t%.50s", prefix, hex.c_str() + at));
    record_.clear();
}

std::uint16_t DebugRecords::numberOf(const TypeNode* t) {
    if (!t) return 0;
    return types_.typeNumber(t);
}

void DebugRecords::typeRecord(const TypeNode* t, std::uint16_t number) {
    auto header = [&](std::uint8_t kind, std::uint16_t size, std::uint16_t third) {
        u8(kind);
        u16(number);
        u16(size);
        u16(third);
    };
    switch (t->kind) {
    case tkind::voidType:
        return;
    case tkind::nearPointer:
    case tkind::farPointer:
        header(t->kind == tkind::farPointer ? 8 : 0, t->kind == tkind::farPointer ? 4 : 2,
               numberOf(t->next));
        break;
    case tkind::array: {
        std::uint32_t element = 0;
        for (const TypeNode* e = t->next; e;) {
            // Byte size of the element type.
            if (e->kind == tkind::array) {
                element = element ? element : 1;
                element *= e->size;
                e = e->next;
                continue;
            }
            std::uint32_t s = (e->kind == tkind::structType || e->kind == tkind::unionType) && e->tag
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
        header(2, count, numberOf(t->next));
        for (const MemberRecord* p = t->list; p; p = p->next) {
            u16(numberOf(p->type));
            u16(static_cast<std::uint16_t>(p->offset));
        }
        break;
    }
    case tkind::structType:
    case tkind::unionType: {
        const TypeNode* owner = t->tag && t->tag->type ? t->tag->type : t;
        std::uint16_t count = 0;
        for (const MemberRecord* m = owner->list; m; m = m->next) ++count;
        std::string tag = t->tag ? t->tag->name : std::string();
        if (count == 0) sink_.report(776, tag);
        header(t->kind == tkind::structType ? 3 : 4,
               static_cast<std::uint16_t>(t->tag ? t->tag->size : t->size), count);
        countedName(tag);
        for (const MemberRecord* m = owner->list; m; m = m->next) {
            u16(numberOf(m->type));
            u16(static_cast<std::uint16_t>(m->offset));
            countedName(m->name);
            if (offsetLabels) {
                if (!tag.empty())
                    write(formatLine(".%s.%s = %u", tag.c_str(), m->name.c_str(),
                                     static_cast<unsigned>(m->offset)));
                else
                    write(formatLine(".%s = %u", m->name.c_str(), static_cast<unsigned>(m->offset)));
            }
        }
        break;
    }
    case tkind::enumType:
    case tkind::enumByte: {
        const TypeNode* owner = t->tag && t->tag->type ? t->tag->type : t;
        std::uint16_t count = 0;
        for (const MemberRecord* m = owner->list; m; m = m->next) ++count;
        std::string tag = t->tag ? t->tag->name : std::string();
        if (count == 0) sink_.report(776, tag);
        header(t->kind == tkind::enumByte ? 9 : 5, t->kind == tkind::enumByte ? 1 : 2, count);
        countedName(tag);
        for (const MemberRecord* m = owner->list; m; m = m->next) {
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
        record_.clear();
        return;
    }
    appendTypeBytes(nullptr, 0, 0);
}

void DebugRecords::typeRecords() {
    std::uint16_t number = 0;
    for (;;) {
        TypeNode* t = types_.nextNumberedType(number);
        if (!t) break;
        typeRecord(t, number);
    }
}

}  // namespace pelcor
