/*
 * Reads target values into inspectors, formats them as text and writes changed values back.
 * createInspector picks the class by type, and inspectorExpand gives a compound value its
 * children. A structure or array first reads its whole block into byteCopy; its children then take
 * their bytes from there through Fetch, so a parent must be read before its children. Text works
 * from what the last Read left. Watches sit on top: they own or borrow an inspector, compare
 * successive texts and colour their tree row.
 */
#include "debugger/core/watch_values.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "debugger/core/bcd_real.h"
#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/core/expression_evaluator.h"
#include "debugger/core/expression_values.h"

// A soft limit: listText tests it after each complete element, so a text can run past it.
// WatchList::EvaluateExpression changes it for the length of one call.
size_t inspectTextLimit = 128;

namespace {

TargetInterface* target() { return ExpressionEvaluator::Target(); }

const debug_type* recordOf(int type) { return ExpressionEvaluator::TypeRecord(type); }

int mapped(int type) { return ExpressionEvaluator::MappedType(type); }

bool isCharType(int type) {
    int t = mapped(type);
    return t == kTypeChar || t == kTypeUChar;
}

// Runs from the last byte down, so 34 12 gives 0x1234. Beyond four bytes the highest ones are
// shifted out.
uint32_t littleEndian(const uint8_t* b, size_t n) {
    uint32_t v = 0;
    for (size_t i = n; i-- > 0;) v = v << 8 | b[i];
    return v;
}

std::string printed(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts the result at 255 characters, so longer output is shortened rather than
// overrunning the buffer.
std::string printed(const char* pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// An exact match among the file statics is tried before the nearest global. With four address
// digits, 0x1234 reads `1234`, or `&name (1234)` when a name is found. modifyValue depends on the
// exact word NULL for zero.
std::string pointerText(uint32_t p) {
    if (p == 0) return "NULL";
    std::string digits = printed("%0*X", targetAddressFormat.addressDigits, p);
    DebugInfo* info = ExpressionEvaluator::Info();
    const char* name = nullptr;
    if (info) {
        name = info->fileStatics.NameAt(p);
        if (!name) name = info->globals.NameNear(p, nullptr);
    }
    if (!name) return digits;
    return std::string("&") + name + " (" + digits + ")";
}

// Stops at the first zero byte or after n, so a buffer without a terminator is fine.
std::string escaped(const uint8_t* chars, size_t n) {
    std::string out;
    for (size_t i = 0; i < n && chars[i] != 0; ++i) {
        char e[8];
        int k = escapeChar(static_cast<char>(chars[i]), e);
        out.append(e, static_cast<size_t>(k));
    }
    return out;
}

// Starts from a copy of the parent's value and resets what must not be inherited. A bit width left
// over would make createInspector treat the child as a bit-field, and a constant storage would
// keep it from being read.
value childValue(const Inspect& parent, int type, uint32_t address) {
    value v = parent.val;
    v.type = mapped(type);
    v.address = address;
    v.v = address;
    v.isAddress = false;
    v.storage = kValueInMemory;
    v.bitShift = v.bitWidth = 0;
    v.pointerSize = 0;
    v.text.clear();
    return v;
}

ValueAsker& valueAsker() {
    static ValueAsker asker;
    return asker;
}

}  // namespace

// ---- the base ---------------------------------------------------------------------------------

Inspect::Inspect(const value& v, const debug_type* r) : val(v), address(v.address), record(r) {
    children.reserve(10);
}

Inspect::~Inspect() = default;

// A string inspector also has a pointer record, but it owns its bytes and is already a list of
// characters, so it is excluded.
bool Inspect::CanShowAsArray() const {
    return !ownBytes && record && (record->kind == kKindPointer || record->kind == kKindFarPointer);
}

// Both ends are inclusive: 0 to 9 gives 10 children, and 0 to -1 gives none, which is how an empty
// array is stored.
void Inspect::SetIndexRange(int first, int last) {
    firstIndex = first;
    lastIndex = last;
    childCount = last - first + 1;
}

// Gets bytes from the parent's buffer when there is one, otherwise from the target. The output is
// zeroed first, so a failure leaves zeros and not stale data. An inspector with ownBytes bypasses
// its parent, because its characters may lie elsewhere.
bool Inspect::Fetch(uint8_t* out, size_t count) {
    std::memset(out, 0, count);
    if (parentBytes && !ownBytes) {
        const std::vector<uint8_t>& from = parentBytes->byteCopy;
        // A child that reaches past the parent's buffer fails here instead of reading beyond the
        // vector.
        if (parentOffset + count > from.size()) return false;
        std::memcpy(out, from.data() + parentOffset, count);
        return true;
    }
    TargetInterface* t = target();
    if (!t) return false;
    uint32_t v;
    switch (count) {
    case 1: out[0] = t->ReadByte(address); return true;
    case 2: v = t->ReadWord(address); break;
    case 4: v = t->ReadLong(address); break;
    default: return !t->ReadBlock(address, out, static_cast<uint32_t>(count));
    }
    // Lays the value out low byte first, the order of a raw block, so callers decode both sources
    // alike.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
    return true;
}

// ---- integers -------------------------------------------------------------------------------

void InspectChar::Read() {
    uint8_t b;
    // When nothing can be fetched, val.v keeps its former value; this is also how a constant keeps
    // its own.
    if (InMemory() && Fetch(&b, 1)) val.v = b;
}

// The format bits add up, each in a fixed order. 0xFF in decimal and hexadecimal gives `-1 0xFF`,
// the cast to int8_t supplying the sign. The hexadecimal part brings its own leading blank, even
// when it stands alone.
std::string InspectChar::Text() {
    std::string t;
    uint8_t c = static_cast<uint8_t>(val.v);
    if (format & kFormatDecimal) t += printed("%d", static_cast<int8_t>(c));
    if (format & kFormatCharacter) t += std::string(" ") + charLiteral(static_cast<char>(c));
    if (format & kFormatHex) t += printed(" 0x%.2X", c);
    return t;
}

void InspectChar::Write(const value& v) {
    if (TargetInterface* t = target()) t->WriteByte(address, static_cast<uint8_t>(v.v));
}

std::string InspectUChar::Text() {
    std::string t;
    uint8_t c = static_cast<uint8_t>(val.v);
    if (format & kFormatDecimal) t += printed("%u", c);
    if (format & kFormatCharacter) t += std::string(" ") + charLiteral(static_cast<char>(c));
    if (format & kFormatHex) t += printed(" 0x%.2X", c);
    return t;
}

void InspectInt::Read() {
    uint8_t b[2];
    if (InMemory() && Fetch(b, 2)) val.v = littleEndian(b, 2);
}

// val.v is held unsigned, so the cast restores the sign: 0xFFFE shows as `-2 0xFFFE`.
std::string InspectInt::Text() {
    std::string t;
    if (format & kFormatDecimal) t += printed("%d", static_cast<int16_t>(val.v));
    if (format & kFormatHex) t += printed(" 0x%.4X", val.v & 0xFFFF);
    return t;
}

void InspectInt::Write(const value& v) {
    if (TargetInterface* t = target()) t->WriteWord(address, static_cast<uint16_t>(v.v));
}

std::string InspectUInt::Text() {
    std::string t;
    if (format & kFormatDecimal) t += printed("%u", val.v & 0xFFFF);
    if (format & kFormatHex) t += printed(" 0x%.4X", val.v & 0xFFFF);
    return t;
}

// Compares the low 16 bits with each enumerator and takes the first match, so of two names with
// the same value the earlier one shows. With no match only the number appears after the blank.
std::string InspectEnum::Text() {
    std::string t;
    if (record)
        for (const debug_member& m : record->members)
            if (m.value == (val.v & 0xFFFF)) {
                t = m.name;
                break;
            }
    t += " ";
    if (format & kFormatDecimal) t += printed("%u", val.v & 0xFFFF);
    if (format & kFormatHex) t += printed(" 0x%4.4X", val.v & 0xFFFF);
    return t;
}

void InspectByteEnum::Read() {
    uint8_t b;
    if (InMemory() && Fetch(&b, 1)) val.v = b;
}

void InspectByteEnum::Write(const value& v) {
    if (TargetInterface* t = target()) t->WriteByte(address, static_cast<uint8_t>(v.v));
}

void InspectLong::Read() {
    uint8_t b[4];
    if (InMemory() && Fetch(b, 4)) val.v = littleEndian(b, 4);
}

std::string InspectLong::Text() {
    std::string t;
    if (format & kFormatDecimal) t += printed("%dL", static_cast<int32_t>(val.v));
    if (format & kFormatHex) t += printed(" 0x%X", val.v);
    return t;
}

void InspectLong::Write(const value& v) {
    if (TargetInterface* t = target()) t->WriteLong(address, v.v);
}

std::string InspectULong::Text() {
    std::string t;
    if (format & kFormatDecimal) t += printed("%uL", val.v);
    if (format & kFormatHex) t += printed(" 0x%X", val.v);
    return t;
}

// ---- floating ---------------------------------------------------------------------------------

void InspectFloat::Read() {
    uint8_t b[4];
    if (!InMemory() || !Fetch(b, 4)) return;
    float f;
    std::memcpy(&f, b, 4);
    // createInspector uses this class for double and long double as well, all read as four bytes.
    // setFloating is given kTypeFloat to fill the three precisions, and the declared type is then
    // put back.
    int type = val.type;
    setFloating(val, kTypeFloat, f);
    val.type = type;
}

std::string InspectFloat::Text() { return printed("%G", static_cast<double>(val.f)); }

// The float's bit pattern is copied unchanged and sent as a 32-bit integer; a numeric conversion
// would turn 1.0 into 1 instead of 0x3F800000.
void InspectFloat::Write(const value& v) {
    uint32_t bits;
    std::memcpy(&bits, &v.f, 4);
    if (TargetInterface* t = target()) t->WriteLong(address, bits);
}

void InspectBCDFloat::Read() {
    // Fetch clears its output first, so a failed read leaves eight zero bytes here, unlike the
    // integer inspectors, which keep the old value.
    if (InMemory()) Fetch(val.bytes, 8);
}

std::string InspectBCDFloat::Text() { return bcdToText(val.bytes); }

void InspectBCDFloat::Write(const value& v) {
    if (TargetInterface* t = target()) t->WriteBlock(address, v.bytes, 8);
}

// ---- pointers -----------------------------------------------------------------------------------

InspectPointer::InspectPointer(const value& v, const debug_type* r, bool hasChildren)
    : InspectUInt(v, r) {
    val.pointerSize = 1;
    // Must be set before Pointee is called below, since Pointee tests it.
    function = r && r->kind == kKindFunction;
    childCount = hasChildren && !function && Pointee() != kTypeVoid ? 1 : 0;
}

// Zero means there is no pointee type. It differs from kTypeVoid, so comparing with void alone
// does not recognise a function.
int InspectPointer::Pointee() const {
    if (!record || function) return 0;
    return mapped(record->target);
}

void InspectPointer::Read() {
    if (function) {
        val.v = address;  // a function stands for its entry
        childCount = 0;
        return;
    }
    if (InMemory()) {
        // The parent's buffer holds the two raw bytes of a logical address, which must be
        // translated before use. A direct read goes through ReadPointer and needs no such step
        // here. Without a target the logical value stands.
        if (parentBytes && !ownBytes) {
            uint8_t b[2];
            Fetch(b, 2);
            uint32_t logical = littleEndian(b, 2);
            TargetInterface* t = target();
            val.v = t ? t->LogicalToPhysical(logical) : logical;
        } else if (TargetInterface* t = target()) {
            val.v = t->ReadPointer(address);
        }
    }
    // A null or void pointer gets no child, so the tree offers nothing to open; this is decided
    // again at each Read because the pointer may change.
    childCount = val.v == 0 || function || Pointee() == kTypeVoid ? 0 : 1;
}

std::string InspectPointer::Text() { return pointerText(val.v); }

void InspectPointer::Write(const value& v) {
    if (TargetInterface* t = target()) t->WriteWord(address, static_cast<uint16_t>(v.v));
}

InspectFarPointer::InspectFarPointer(const value& v, const debug_type* r) : InspectPointer(v, r) {
    val.pointerSize = 2;
}

// Takes all four bytes as the pointer, without the logical to physical translation of a near one.
void InspectFarPointer::Read() {
    uint8_t b[4];
    if (InMemory() && Fetch(b, 4)) val.v = littleEndian(b, 4);
    childCount = val.v == 0 || Pointee() == kTypeVoid ? 0 : 1;
}

void InspectFarPointer::Write(const value& v) {
    if (TargetInterface* t = target()) t->WriteLong(address, v.v);
}

// The value is the object's own address and not something stored in memory, so it is set here and
// Read only sets it again. Being expandable, it is turned away by modifyValue.
InspectAddress::InspectAddress(const value& v, const debug_type* r) : InspectPointer(v, r) {
    expandable = true;
    if (r && r->kind == kKindFarPointer) val.pointerSize = 2;
    val.v = address;
}

void InspectAddress::Read() {
    val.v = address;
    childCount = Pointee() == kTypeVoid ? 0 : 1;
}

void InspectAddress::Write(const value& v) {
    if (TargetInterface* t = target()) t->WriteWord(address, static_cast<uint16_t>(v.v));
}

// ---- strings, structures, arrays ----------------------------------------------------------------

InspectString::InspectString(const value& v, const debug_type* r, size_t n, bool withPointer,
                             uint32_t pointer)
    : InspectPointer(v, r), pointerText(withPointer), length(n), pointerValue(pointer) {
    ownBytes = true;
    byteCopy.assign(n, 0);
    val.v = pointer;
}

void InspectString::Read() {
    if (children.empty() && childCount > 0) inspectorExpand(*this);
    // Clearing first makes a null pointer or a missing target yield an empty buffer instead of the
    // previous characters. The children are read last, because they take their bytes from it.
    std::fill(byteCopy.begin(), byteCopy.end(), 0);
    TargetInterface* t = target();
    if (t && pointerValue != 0 && !byteCopy.empty())
        t->ReadBlock(address, byteCopy.data(), static_cast<uint32_t>(byteCopy.size()));
    for (auto& child : children) child->Read();
}

std::string InspectString::Text() {
    if (pointerValue == 0) return "NULL";
    // The member flag pointerText hides the function of the same name, hence the `::`.
    std::string t = pointerText ? ::pointerText(pointerValue) + " " : std::string();
    return t + "\"" + escaped(byteCopy.data(), byteCopy.size()) + "\"";
}

void InspectString::Write(const value& v) {
    // A string constant replaces the characters, as far as they reach.
    TargetInterface* t = target();
    if (!t || v.text.empty() || pointerValue == 0) return;
    std::vector<uint8_t> chars(v.text.begin(), v.text.end());
    chars.push_back(0);
    // The buffer's length bounds the write, terminator included. With a length of 4, `ab` writes
    // three bytes, while `abcd` writes its four characters and the zero is cut off.
    if (chars.size() > length) chars.resize(length);
    t->WriteBlock(address, chars.data(), static_cast<uint32_t>(chars.size()));
}

// Splits the work: this object reads and writes the bits, and `shown` is an ordinary inspector of
// the declared type that only formats the result.
InspectBitField::InspectBitField(const value& v, std::unique_ptr<Inspect> shown)
    : Inspect(v, nullptr), shown_(std::move(shown)) {}

void InspectBitField::Read() {
    // Five bytes hold the widest case: 32 bits starting at bit 7 end at bit 38.
    uint8_t b[5];
    size_t n = std::min(Bytes(), sizeof b);
    if (!InMemory() || !Fetch(b, n)) return;
    uint64_t word = 0;
    for (size_t i = n; i-- > 0;) word = word << 8 | b[i];
    // Computed in 64 bits so that a width of 32 is a valid shift. For width 3 and shift 2 the mask
    // is 7, and the byte 0x14 gives 5.
    const uint64_t mask = (uint64_t{1} << val.bitWidth) - 1;
    uint64_t bits = word >> val.bitShift & mask;
    // A signed field's top bit is its sign.
    bool isSigned = isIntegerType(val.type) && !isUnsignedType(val.type);
    // Fills all bits above the field with ones. In a signed three-bit field, 5 is binary 101, so
    // it becomes -3.
    if (isSigned && val.bitWidth && (bits >> (val.bitWidth - 1) & 1)) bits |= ~mask;
    val.v = static_cast<uint32_t>(bits);
    // Returns the sign-extended value to the width of its type, as values are held everywhere: -3
    // in an int becomes 0xFFFD.
    cutToWidth(val);
    shown_->val.v = val.v;
}

std::string InspectBitField::Text() {
    // SetFormat reaches only this object, so the format is passed on each time.
    shown_->format = format;
    return shown_->Text();
}

void InspectBitField::Write(const value& v) {
    TargetInterface* t = target();
    uint8_t b[5];
    size_t n = std::min(Bytes(), sizeof b);
    // The neighbouring bits share these bytes, so they are read fresh from the target. If that
    // fails nothing is written, or the neighbours would be overwritten with garbage.
    if (!t || t->ReadBlock(address, b, static_cast<uint32_t>(n))) return;
    uint64_t word = 0;
    for (size_t i = n; i-- > 0;) word = word << 8 | b[i];
    const uint64_t mask = ((uint64_t{1} << val.bitWidth) - 1) << val.bitShift;
    // With width 3 and shift 2 the mask is 0x1C. Writing 2 over 0xFF gives 0xE3 | 0x08 = 0xEB.
    // Bits of the value that do not fit the field are dropped by the mask.
    word = (word & ~mask) | (uint64_t{v.v} << val.bitShift & mask);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(word >> (8 * i));
    t->WriteBlock(address, b, static_cast<uint32_t>(n));
}

InspectStruct::InspectStruct(const value& v, const debug_type* r) : Inspect(v, r) {
    structure = true;
    expandable = true;
    childCount = r ? static_cast<int>(r->members.size()) : 0;
    byteCopy.assign(r ? r->size : 0, 0);
}

// The children are made on the first Read and reused later. The block has to be fetched before
// they are read, since each member copies from byteCopy at its offset; a nested structure gets its
// own block from its parent's buffer in the same way.
void InspectStruct::Read() {
    if (children.empty() && childCount > 0) inspectorExpand(*this);
    Fetch(byteCopy.data(), byteCopy.size());
    for (auto& child : children) child->Read();
}

namespace {

// "{ " the children's texts " }", stopping at the length limit.
std::string listText(const std::vector<std::unique_ptr<Inspect>>& children, bool markCut) {
    std::string t = "{ ";
    for (size_t i = 0; i < children.size(); ++i) {
        if (i > 0) t += ", ";
        t += children[i]->Text();
        // No cut is made after the last element, since nothing is left out. With a limit of 5, the
        // values 10, 20 and 30 give `{ 10, 20, ... }`: four characters after the first, eight
        // after the second.
        if (t.size() >= inspectTextLimit && i + 1 < children.size()) {
            if (markCut) t += ", ...";
            break;
        }
    }
    return t + " }";
}

}  // namespace

std::string InspectStruct::Text() {
    if (!record) return "{ ... }";
    return listText(children, false);
}

InspectArray::InspectArray(const value& v, const debug_type* r) : Inspect(v, r) {
    expandable = true;
    showAsArray = true;
    val.isAddress = true;
    // The cap bounds both the buffer and the number of child inspectors for a large array.
    int count = r ? std::min<int>(r->elements, kMaxArrayElements) : 0;
    SetIndexRange(0, count - 1);
    byteCopy.assign(static_cast<size_t>(count) * ElementSize(), 0);
}

// Zero for an array without elements avoids a division by zero and makes the buffer empty.
unsigned InspectArray::ElementSize() const {
    return record && record->elements ? record->size / record->elements : 0;
}

void InspectArray::Read() {
    if (children.empty() && childCount > 0) inspectorExpand(*this);
    // The index range can be changed after construction, so the buffer is sized anew at each Read.
    // An empty range gives 0.
    size_t shown = static_cast<size_t>(std::max(0, lastIndex - firstIndex + 1));
    byteCopy.assign(shown * ElementSize(), 0);
    if (parentBytes && !ownBytes) {
        Fetch(byteCopy.data(), byteCopy.size());
    } else if (TargetInterface* t = target(); t && !byteCopy.empty()) {
        // The block starts at the first shown element: with address 0x100, first index 10 and
        // two-byte elements, it begins at 0x114.
        t->ReadBlock(address + static_cast<uint32_t>(firstIndex) * ElementSize(), byteCopy.data(),
                     static_cast<uint32_t>(byteCopy.size()));
    }
    for (auto& child : children) child->Read();
}

std::string InspectArray::Text() {
    if (!record) return "{ ... }";
    return listText(children, true);
}

// ---- making and expanding -------------------------------------------------------------------------

Inspect* createInspector(const value& v, unsigned fmt, const std::string& name, int stringMode) {
    // The caller owns the result and must expect null: void, typedef records and unknown codes
    // produce no inspector. Most classes leave reading to a later Read.
    Inspect* made = nullptr;
    value val = v;
    int type = v.type < kTypeDerived ? mapped(v.type) : v.type;
    val.type = type;
    if (type == kTypeVoid) {
        displayError(561);
        return nullptr;
    }
    // The inner inspector gets a copy without bit position and with constant storage. Clearing the
    // width ends the recursion after one step, and the storage keeps the inner object from reading
    // the target itself.
    if (val.bitWidth && val.storage == kValueInMemory && !val.isAddress) {
        value whole = val;
        whole.storage = kValueConstant;
        whole.bitShift = whole.bitWidth = 0;
        std::unique_ptr<Inspect> shown(createInspector(whole, fmt, name, kStringsOff));
        if (!shown) return nullptr;
        auto* field = new InspectBitField(val, std::move(shown));
        field->format = fmt;
        field->name = name;
        field->typeText = field->shown()->typeText;
        return field;
    }
    TargetInterface* t = target();
    if (type < kTypeDerived) {
        switch (type) {
        case kTypeChar: made = new InspectChar(val, nullptr); break;
        case kTypeUChar: made = new InspectUChar(val, nullptr); break;
        case kTypeShort:
        case kTypeInt: made = new InspectInt(val, nullptr); break;
        case kTypeUShort:
        case kTypeUInt: made = new InspectUInt(val, nullptr); break;
        case kTypeLong: made = new InspectLong(val, nullptr); break;
        case kTypeULong: made = new InspectULong(val, nullptr); break;
        case kTypeFloat:
        case kTypeDouble:
        case kTypeLongDouble: made = new InspectFloat(val, nullptr); break;
        case kTypeBcd: made = new InspectBCDFloat(val, nullptr); break;
        default: return nullptr;
        }
    } else {
        const debug_type* r = recordOf(type);
        if (!r) return nullptr;
        switch (r->kind) {
        case kKindPointer:
        case kKindFarPointer: {
            bool far = r->kind == kKindFarPointer;
            // A character pointer becomes a string unless the caller turned that off, as is done
            // for array elements.
            if (stringMode != kStringsOff && isCharType(r->target)) {
                uint32_t pointer = val.v;
                // For a constant or an address, val.v is already the pointer. In memory it has to
                // be read now, because the inspector's address is about to be replaced by the
                // place it points to.
                if (!val.isAddress && val.storage == kValueInMemory)
                    pointer =
                        t ? (far ? t->ReadLong(val.address) : t->ReadPointer(val.address)) : 0;
                value at = val;
                at.address = pointer;
                made = new InspectString(at, r, kPointerStringLength,
                                         stringMode == kStringsWithPointer, pointer);
            } else if (val.isAddress) {
                made = new InspectAddress(val, r);
            } else if (far) {
                made = new InspectFarPointer(val, r);
            } else {
                made = new InspectPointer(val, r);
            }
            break;
        }
        case kKindArray:
            if (stringMode != kStringsOff && isCharType(r->target)) {
                int count = std::min<int>(r->elements, kMaxArrayElements);
                // The array's declared size bounds the text, and its own address serves as the
                // pointer, so no pointer is read or shown.
                auto* s = new InspectString(val, r, static_cast<size_t>(count), false, val.address);
                s->expandable = true;
                s->record = r;
                s->SetIndexRange(0, count - 1);
                made = s;
            } else {
                val.isAddress = true;
                made = new InspectArray(val, r);
            }
            break;
        case kKindFunction: made = new InspectPointer(val, r, false); break;
        case kKindStruct:
        case kKindUnion: made = new InspectStruct(val, r); break;
        case kKindEnum: made = new InspectEnum(val, r); break;
        case kKindByteEnum: made = new InspectByteEnum(val, r); break;
        case kKindTypedef: displayError(563); return nullptr;
        default: return nullptr;
        }
    }
    made->format = fmt;
    made->name = name;
    // Dereferencing an address gives back the object itself, so `*&x` is shown as `x` and no
    // longer counts as an address.
    if (name.rfind("*&", 0) == 0) {
        made->name = name.substr(2);
        made->val.isAddress = false;
    }
    if (v.storage == kValueInRegister) {
        made->typeText = "register";
    } else if (DebugInfo* info = ExpressionEvaluator::Info()) {
        // Uses the type as passed in, not the mapped one, so the text describes the declared type.
        typeText(info->types, made->typeText, static_cast<uint16_t>(v.type));
    }
    return made;
}

// Builds the children anew, destroying earlier ones, so raw pointers to them must be renewed
// afterwards. childCount ends as the number really made, since a member without an inspector is
// skipped.
void inspectorExpand(Inspect& in) {
    if (!in.record) return;
    in.children.clear();
    // Stops nested values from expanding without end; at the limit the inspector counts as having
    // no children.
    if (in.depth >= kMaxInspectorDepth) {
        in.childCount = 0;
        return;
    }
    TargetInterface* t = target();
    const debug_type* r = in.record;
    auto add = [&](Inspect* child, Inspect* bytesFrom, size_t offset) {
        if (!child) return;
        child->depth = in.depth + 1;
        if (bytesFrom) {
            child->parentBytes = bytesFrom;
            child->parentOffset = offset;
        }
        in.children.emplace_back(child);
    };
    if (r->kind == kKindPointer || r->kind == kKindFarPointer) {
        bool far = r->kind == kKindFarPointer;
        int pointee = mapped(r->target);
        if (pointee == kTypeVoid) return;
        auto* asString = dynamic_cast<InspectString*>(&in);
        bool isAddress = dynamic_cast<InspectAddress*>(&in) != nullptr;
        // Characters, and pointers switched to array display, show a fixed number of elements,
        // whatever the terminator or the real size of the data.
        if (isCharType(r->target) || in.showAsArray) {
            uint32_t start;
            // A string's address already is its first character and an address-of inspector's is
            // the object. In the other cases `in.address` is where the pointer is stored, so the
            // pointer has to be read first.
            if (in.showAsArray && !asString)
                start = t ? (far ? t->ReadLong(in.address) : t->ReadPointer(in.address)) : 0;
            else if (asString || isAddress)
                start = in.address;
            else
                start = t ? (far ? t->ReadLong(in.address) : t->ReadPointer(in.address)) : 0;
            unsigned size = ExpressionEvaluator::SizeOf(pointee);
            for (int i = 0; i < kPointerStringLength; ++i) {
                uint32_t at = start + static_cast<uint32_t>(i) * size;
                value cv = childValue(in, pointee, at);
                Inspect* child =
                    createInspector(cv, in.format, "[" + std::to_string(i) + "]", kStringsOff);
                // Only a string has a buffer for its characters; without one the children read the
                // target themselves.
                add(child, asString, static_cast<size_t>(i) * size);
            }
        } else {
            // An ordinary pointer is followed through val.v, so it must have been read before it
            // is expanded.
            uint32_t at = isAddress ? in.address : in.val.v;
            value cv = childValue(in, pointee, at);
            Inspect* child = createInspector(cv, in.format, "*" + in.name, kStringsWithPointer);
            add(child, nullptr, 0);
            if (child) child->Read();
        }
        in.childCount = static_cast<int>(in.children.size());
        return;
    }
    if (r->kind == kKindArray) {
        unsigned size = r->elements ? r->size / r->elements : 0;
        int element = mapped(r->target);
        for (int i = in.firstIndex; i <= in.lastIndex; ++i) {
            uint32_t at = in.address + static_cast<uint32_t>(i) * size;
            value cv = childValue(in, element, at);
            Inspect* child =
                createInspector(cv, in.format, "[" + std::to_string(i) + "]", kStringsOff);
            // The address counts from element 0 but the offset from the first shown one, where the
            // buffer starts. With first index 10 and size 2, element 12 lies at address + 24 and
            // at offset 4.
            add(child, &in, static_cast<size_t>(i - in.firstIndex) * size);
        }
        in.childCount = static_cast<int>(in.children.size());
        return;
    }
    if (r->kind == kKindStruct || r->kind == kKindUnion) {
        for (const debug_member& m : r->members) {
            // For a member of a structure `value` is its byte offset. Whole bytes of the bit
            // offset move into the address and the rest becomes the shift: bit 11 gives one byte
            // more and a shift of 3.
            const uint32_t offset = m.value + m.bitOffset / 8u;
            value cv = childValue(in, m.type, in.address + offset);
            cv.bitShift = static_cast<uint8_t>(m.bitOffset % 8u);
            cv.bitWidth = m.bitWidth;
            Inspect* child = createInspector(cv, in.format, m.name, kStringsWithPointer);
            add(child, &in, offset);
        }
        in.childCount = static_cast<int>(in.children.size());
    }
}

// ---- changing a value ---------------------------------------------------------------------------

ValueAsker setValueAsker(ValueAsker asker) {
    // The former asker is handed back so that a caller can restore it later.
    ValueAsker previous = std::move(valueAsker());
    valueAsker() = std::move(asker);
    return previous;
}

// Asks for a new value, evaluates it and writes it to the target. False means that nothing was
// written: the value cannot be changed, the prompt was declined, or the answer did not evaluate or
// convert.
bool modifyValue(Inspect& inspector, WWindow*) {
    if (inspector.val.storage == kValueInRegister) {
        displayError(560);
        return false;
    }
    if (inspector.val.storage == kValueConstant || inspector.expandable || inspector.val.invalid) {
        displayError(562);
        return false;
    }
    // Read first so that the prompt offers the current value. Decimal is set just for this text,
    // which the expression evaluator has to accept again.
    inspector.Read();
    unsigned kept = inspector.format;
    inspector.format = kFormatDecimal;
    std::string text = inspector.Text();
    inspector.format = kept;
    if (text == "NULL") text = "0";
    // Only a text that starts with a digit is offered. A quoted string, a named pointer or a
    // negative number opens an empty prompt.
    if (text.empty() || text[0] < '0' || text[0] > '9') text.clear();
    ValueAsker& ask = valueAsker();
    if (!ask || !ask("Modify " + inspector.name, "Change value", "MRUinspect", text)) return false;
    value answer;
    if (!evaluateWatch(text.c_str(), answer)) return false;
    // The answer takes the inspected type, so that 5 written to a float writes 5.0.
    int type = inspector.val.type;
    // Conversion applies between base types only; derived types and string constants go on
    // unconverted.
    if (type < kTypeDerived && answer.type < kTypeDerived && answer.text.empty() &&
        !convertToType(answer, type))
        return false;
    // Made only to test that the answer has a type that can be inspected; it is discarded on
    // return.
    std::unique_ptr<Inspect> check(createInspector(answer, inspector.format, "", kStringsOff));
    if (!check) return false;
    // The inspector takes the new contents but keeps its own type, address and storage. Write is
    // given the answer, not val.
    inspector.val.v = answer.v;
    std::memcpy(inspector.val.bytes, answer.bytes, sizeof answer.bytes);
    inspector.val.f = answer.f;
    inspector.val.d = answer.d;
    inspector.val.ld = answer.ld;
    inspector.val.text = answer.text;
    inspector.Write(answer);
    return true;
}

// ---- watches --------------------------------------------------------------------------------------

namespace {
struct WatchTreeColors {
    WTreeViewMultiColumn* tree;
    WColor text, change;
};
std::vector<WatchTreeColors>& watchTrees() {
    static std::vector<WatchTreeColors> trees;
    return trees;
}
// The pointer leads into the vector and holds only until the next registration or removal.
const WatchTreeColors* colorsOf(const WTreeViewMultiColumn* tree) {
    for (const WatchTreeColors& c : watchTrees())
        if (c.tree == tree) return &c;
    return nullptr;
}
}  // namespace

void registerWatchTree(WTreeViewMultiColumn* tree, WColor text, WColor change) {
    // Removing an earlier entry first keeps one set of colours per tree, so registering again
    // replaces them.
    unregisterWatchTree(tree);
    watchTrees().push_back({tree, text, change});
}

void unregisterWatchTree(WTreeViewMultiColumn* tree) {
    std::erase_if(watchTrees(), [tree](const WatchTreeColors& c) { return c.tree == tree; });
}

Watch::Watch(const std::string& text, bool owns, WTreeViewMultiColumn* view, WTreeViewItem at)
    : ownsInspector(owns), expression(text), tree(view), item(at) {
    children.reserve(10);
    if (tree && item) {
        tree->Expand(item, false);
        tree->SetItemChildren(item, 0);
    }
}

Watch::~Watch() {
    // The watches below borrow inspectors that belong to the parent's inspector, so only an owner
    // may delete.
    if (ownsInspector) delete inspector;
}

// Column 1 is not touched here; Update writes this text when the watch has no inspector.
void Watch::SetNotAvailable() {
    valueText = "Not available";
    if (tree && item) {
        tree->Expand(item, false);
        tree->SetItemChildren(item, 0);
    }
}

// Formats what the inspector holds without reading the target, so Read has to come first. The
// first call has no earlier text and marks no change; after that 5 followed by 6 is marked, and
// another 6 clears the mark.
void Watch::Update() {
    if (inspector) valueText = inspector->Text();
    if (!previousText.empty()) changed = valueText != previousText;
    previousText = valueText;
    if (tree && item) {
        if (const WatchTreeColors* c = colorsOf(tree))
            tree->SetItemColor(item, changed ? c->change : c->text);
        tree->SetColumnText(item, 1, valueText);
        // Rows under a collapsed item are skipped until it is expanded.
        if (tree->IsExpanded(item) && inspector) {
            for (size_t i = 0; i < children.size() && i < inspector->children.size(); ++i) {
                // Expanding the parent's inspector destroys its former children, so each row is
                // bound again before it is updated. The loop stops at the shorter list.
                children[i]->inspector = inspector->children[i].get();
                children[i]->Update();
            }
        }
    }
}

void Watch::SetFormat(unsigned newFormat) {
    format = newFormat;
    if (inspector) {
        inspector->format = newFormat;
        for (auto& child : inspector->children) child->format = newFormat;
        valueText = inspector->Text();
        // The new text also becomes the earlier one; otherwise the next Update would mark a mere
        // change of format as a change of value.
        previousText = valueText;
        changed = false;
        if (tree && item) {
            if (const WatchTreeColors* c = colorsOf(tree)) tree->SetItemColor(item, c->text);
            tree->SetColumnText(item, 1, valueText);
        }
    }
    // Descends through the child watches, which reach inspector levels below the direct children
    // set above.
    for (auto& child : children) child->SetFormat(newFormat);
}
