/*
 * Converts an ObjectFile to and from its byte format: a chain of modules, each with a header, a
 * directory of counts and offsets, body records and name tables. serialize writes through Out,
 * reserving the directory as zeros and patching it once positions are known. Reading goes through
 * In, which checks bounds and totals the bytes taken; readFile decodes everything, while
 * readModuleSummaries skips the bodies. Layouts are spelled out in both writeRecord and
 * readRecord, and in both fix-up functions, so each pair must change together. The remaining
 * functions add file loading and stamp comparison.
 */
#include "objfile/object_file.h"

#include "platform/base/file_io.h"
#include "platform/base/file_system.h"

#include <cstdio>
#include <type_traits>

namespace objfile {

std::string ReadError::text() const {
    // The longest prefix, with 16 hex digits, takes 27 characters and a NUL, so it fits.
    char head[32];
    std::snprintf(head, sizeof head, "offset 0x%llX: ", static_cast<unsigned long long>(offset));
    return head + message;
}

namespace {

// CRC-16 with polynomial 0x1021, a byte at a time through a table of the 256 bit-by-bit steps:
// every code block of every object read or written passes through it.
struct CrcTable {
    // step[b] is the register after shifting byte b through eight times from zero; step[1] is
    // 0x1021, because its bit reaches the top only at the eighth shift.
    std::uint16_t step[256] = {};
    constexpr CrcTable() {
        for (unsigned b = 0; b < 256; ++b) {
            auto crc = static_cast<std::uint16_t>(b << 8);
            for (int i = 0; i < 8; ++i)
                crc = (crc & 0x8000) ? static_cast<std::uint16_t>(crc << 1 ^ 0x1021)
                                     : static_cast<std::uint16_t>(crc << 1);
            step[b] = crc;
        }
    }
};
// Being constexpr, the table is computed at compile time and needs no initialisation order.
constexpr CrcTable kCrc;

// Starts from 0 and applies no final inversion, so an empty block has check word 0. The top byte
// of the register, combined with the next input byte, selects the table step.
std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>(crc << 8 ^ kCrc.step[(crc >> 8 ^ b) & 0xFF]);
    return crc;
}

// Inherits the call operator of each lambda, so std::visit selects one by the record's type. A
// record type that no lambda accepts is a compile error, which keeps the visitors below complete.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
// Lets the compiler deduce the lambda types from a braced list.
template <class... F>
Overload(F...) -> Overload<F...>;

// The gate for fix-up codes on both sides. writeFixup and readFixupBody sort codes with open
// comparisons such as c <= 0x88 and rely on this test having refused 0x83 to 0x85 beforehand.
bool isFixupCode(std::uint8_t c) {
    return (c >= 0x80 && c <= 0x82) || (c >= 0x86 && c <= 0x92) || c == code::kFixJumpTarget ||
           c == code::kFixCallTarget;
}

// ----- writing

class Out {
public:
    // Appends to the caller's vector, which must outlive this object.
    explicit Out(std::vector<std::uint8_t>& bytes) : b_(bytes) {}
    std::size_t pos() const { return b_.size(); }
    // Keeps the low 8 bits only; callers check ranges first where a larger value must be refused.
    void u8(std::uint32_t v) { b_.push_back(static_cast<std::uint8_t>(v)); }
    // Numbers are stored low byte first: 0x1234 becomes 34 12. u32 builds on this in the same
    // order.
    void u16(std::uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    // Overwrites four bytes that must already exist. serialize uses it to fill in directory fields
    // reserved earlier.
    void at32(std::size_t where, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b_[where + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void at16(std::size_t where, std::uint32_t v) {
        b_[where] = static_cast<std::uint8_t>(v);
        b_[where + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    bool name(std::string_view n) {
        if (n.size() > kMaxNameLength)
            return fail("name longer than 254 characters: " + std::string(n.substr(0, 40)) + "...");
        // The length byte counts the closing NUL, so "ab" is stored as 03 61 62 00. That is why
        // 254 characters is the limit: 255 is the most the byte can hold.
        u8(n.size() + 1);
        b_.insert(b_.end(), n.begin(), n.end());
        u8(0);
        return true;
    }
    void addr(const DebugAddress& a) {
        u8(a.segment);
        u16(a.value);
        u16(a.third);
    }
    bool fail(std::string message) {
        // Keeps the first message, since later failures may just follow from it.
        if (error_.empty()) error_ = std::move(message);
        return false;
    }
    const std::string& error() const { return error_; }

private:
    std::vector<std::uint8_t>& b_;
    std::string error_;
};

// Writes the code, a payload whose shape depends on the code, and the source line last. The code
// decides whether the number takes 8 or 16 bits and whether there is an offset of 16 or 32 bits.
bool writeFixup(Out& o, const Fixup& f) {
    std::uint8_t c = f.code;
    if (!isFixupCode(c)) return o.fail("not a fix-up code");
    o.u8(c);
    if (c <= 0x82) {
        o.u8(f.number);
        o.u16(f.offset);
    } else if (c <= 0x88) {
        o.u8(f.number);
    } else if (c <= 0x8B || c == code::kFixJumpTarget || c == code::kFixCallTarget) {
        o.u16(f.number);
    } else if (c == code::kFixExtOffset8W) {
        o.u8(f.number);
        o.u16(f.offset);
    } else if (c == code::kFixExtOffset8L) {
        o.u8(f.number);
        o.u32(f.offset);
    } else if (c == code::kFixExtOffset16W) {
        o.u16(f.number);
        o.u16(f.offset);
    } else if (c == code::kFixExtOffset16L) {
        o.u16(f.number);
        o.u32(f.offset);
    } else {
        // With no items there would be no last item to carry the end mark, and a reader could not
        // tell where the expression stops.
        if (f.items.empty()) return o.fail("complex fix-up without items");
        for (std::size_t i = 0; i < f.items.size(); ++i) {
            bool last = i + 1 == f.items.size();
            // The expression has no count; the flag on its last item ends it. It is set or cleared
            // here whatever the caller left in op, so a stray flag cannot cut the expression
            // short.
            std::uint8_t op = static_cast<std::uint8_t>(last ? f.items[i].op | kExprLast
                                                             : f.items[i].op & ~kExprLast);
            o.u8(op);
            o.u16(f.items[i].attribute);
            o.u32(f.items[i].value);
        }
    }
    o.u16(f.line);
    return true;
}

// Writes the record's code byte and then its fields. Bytes written before a failure stay in the
// buffer until serialize clears it.
bool writeRecord(Out& o, const BodyRecord& record) {
    return std::visit(Overload{
                          [&](const CodeBlock& r) {
                              if (r.data.size() > kMaxCodeBlock)
                                  return o.fail("code block longer than 0x4000 bytes");
                              std::vector<std::uint8_t> stored(r.data.size());
                              std::uint8_t prev = kCodeBlockChainStart;
                              // Each byte is combined with the stored byte before it, the first
                              // with kCodeBlockChainStart. After a stored 0x10, the data byte 0x01
                              // is stored as 0x11, which then affects the next one.
                              for (std::size_t i = 0; i < r.data.size(); ++i)
                                  prev = stored[i] = r.data[i] ^ prev;
                              o.u8(code::kCodeBlock);
                              o.u16(stored.size());
                              for (auto b : stored) o.u8(b);
                              // The check word covers the stored bytes, not the plain data, so a
                              // reader can test it before decoding.
                              o.u16(crc16(stored));
                              return true;
                          },
                          [&](const SelectSegment& r) {
                              o.u8(code::kSelectSegment);
                              o.u8(r.index);
                              return true;
                          },
                          [&](const Reserve& r) {
                              if (r.wide) {
                                  o.u8(code::kReserveWord);
                                  o.u16(r.count);
                              } else {
                                  // u8 would silently drop the high byte of a larger count, so the
                                  // short form refuses it.
                                  if (r.count > 0xFF) return o.fail("short reservation above 255");
                                  o.u8(code::kReserveByte);
                                  o.u8(r.count);
                              }
                              return true;
                          },
                          [&](const Org& r) {
                              o.u8(code::kOrg);
                              o.u32(r.address);
                              return true;
                          },
                          [&](const FillChar& r) {
                              o.u8(code::kFillChar);
                              o.u8(r.value);
                              return true;
                          },
                          [&](const EntryPoint& r) {
                              o.u8(code::kEntryPoint);
                              o.u8(r.segment);
                              o.u16(r.address);
                              return true;
                          },
                          [&](const IncludeBegin& r) {
                              o.u8(code::kIncludeBegin);
                              return o.name(r.name);
                          },
                          [&](const IncludeEnd&) {
                              o.u8(code::kIncludeEnd);
                              return true;
                          },
                          [&](const Text& r) {
                              o.u8(code::kText);
                              return o.name(r.text);
                          },
                          [&](const DebugFlag&) {
                              o.u8(code::kDebugFlag);
                              return true;
                          },
                          [&](const LineRecord& r) {
                              // The count field is 16 bits wide. It precedes the start address and
                              // first line, so the reader knows the size early.
                              if (r.entries.size() > 0xFFFF) return o.fail("line record too long");
                              o.u8(code::kLineRecord);
                              o.u16(r.entries.size());
                              o.u16(r.startAddress);
                              o.u16(r.firstLine);
                              for (auto e : r.entries) o.u16(e);
                              return true;
                          },
                          [&](const DebugLevel& r) {
                              o.u8(code::kDebugLevel);
                              o.u8(r.level);
                              return true;
                          },
                          [&](const DebugSymbol& r) {
                              if (r.kind < 1 || r.kind > 4)
                                  return o.fail("unknown debug symbol kind");
                              o.u8(code::kDebugSymbol);
                              o.u8(r.kind);
                              o.addr(r.address);
                              // Only kind 1 has the extra word; the reader makes the same
                              // distinction, or every later field would shift by two bytes.
                              if (r.kind == 1) o.u16(r.extra);
                              o.u16(r.type);
                              return o.name(r.name);
                          },
                          [&](const FunctionBegin& r) {
                              o.u8(code::kFunctionBegin);
                              o.addr(r.function);
                              o.addr(r.labelA);
                              o.addr(r.labelB);
                              o.u16(r.number);
                              return o.name(r.name);
                          },
                          [&](const BlockBegin& r) {
                              o.u8(code::kBlockBegin);
                              o.addr(r.begin);
                              o.addr(r.end);
                              return true;
                          },
                          [&](const BlockEnd&) {
                              o.u8(code::kBlockEnd);
                              return true;
                          },
                          [&](const FunctionEnd& r) {
                              o.u8(code::kFunctionEnd);
                              o.addr(r.end);
                              return true;
                          },
                          [&](const TypeTable& r) {
                              if (r.bytes.size() > 0xFFFF)
                                  return o.fail("type table longer than 65535 bytes");
                              o.u8(code::kTypeTable);
                              o.u16(r.bytes.size());
                              for (auto b : r.bytes) o.u8(b);
                              return true;
                          },
                          [&](const DebugPair& r) {
                              o.u8(code::kDebugPair);
                              o.u8(r.a);
                              o.u8(r.b);
                              return true;
                          },
                          [&](const Fixup& r) { return writeFixup(o, r); },
                          [&](const CombineNext& r) {
                              // The 2 and the 3 around the opcode are fixed bytes that readRecord
                              // insists on.
                              o.u8(code::kFixCombine);
                              o.u8(2);
                              o.u8(r.opcode);
                              o.u8(3);
                              return true;
                          },
                          [&](const LinkerCheck& r) {
                              o.u8(r.error ? code::kErrIfFalse : code::kWarnIfFalse);
                              // The fix-up is nested whole, with its own code byte and line, and
                              // the message follows. If the fix-up fails, no text is written.
                              return writeFixup(o, r.value) && o.name(r.text);
                          },
                      },
                      record);
}

// Directory counts are 16 bits wide, so this must run before at16 stores a size, which would drop
// the higher bits.
template <class T>
bool countFits(Out& o, const std::vector<T>& table, const char* what) {
    if (table.size() <= 0xFFFF) return true;
    return o.fail(std::string("more than 65535 ") + what);
}

}  // namespace

// Gives the code byte that writeRecord would put first. For most types it is fixed; for Reserve,
// Fixup and LinkerCheck it depends on the contents.
std::uint8_t recordCode(const BodyRecord& record) {
    return std::visit(
        Overload{
            [](const CodeBlock&) { return code::kCodeBlock; },
            [](const SelectSegment&) { return code::kSelectSegment; },
            [](const Reserve& r) { return r.wide ? code::kReserveWord : code::kReserveByte; },
            [](const Org&) { return code::kOrg; },
            [](const FillChar&) { return code::kFillChar; },
            [](const EntryPoint&) { return code::kEntryPoint; },
            [](const IncludeBegin&) { return code::kIncludeBegin; },
            [](const IncludeEnd&) { return code::kIncludeEnd; },
            [](const Text&) { return code::kText; },
            [](const DebugFlag&) { return code::kDebugFlag; },
            [](const LineRecord&) { return code::kLineRecord; },
            [](const DebugLevel&) { return code::kDebugLevel; },
            [](const DebugSymbol&) { return code::kDebugSymbol; },
            [](const FunctionBegin&) { return code::kFunctionBegin; },
            [](const BlockBegin&) { return code::kBlockBegin; },
            [](const BlockEnd&) { return code::kBlockEnd; },
            [](const FunctionEnd&) { return code::kFunctionEnd; },
            [](const TypeTable&) { return code::kTypeTable; },
            [](const DebugPair&) { return code::kDebugPair; },
            [](const Fixup& r) { return r.code; },
            [](const CombineNext&) { return code::kFixCombine; },
            [](const LinkerCheck& r) { return r.error ? code::kErrIfFalse : code::kWarnIfFalse; },
        },
        record);
}

// Returns false with bytes empty and, if error is not null, the first failure's message. What
// bytes held before the call is discarded in either case.
bool serialize(const ObjectFile& file, std::vector<std::uint8_t>& bytes, std::string* error) {
    bytes.clear();
    Out o(bytes);
    // fail returns false, so this both records the message for an empty file and keeps the loop
    // from starting.
    bool ok = !file.modules.empty() || o.fail("an object file needs at least one module");
    for (std::size_t m = 0; ok && m < file.modules.size(); ++m) {
        const Module& mod = file.modules[m];
        bool last = m + 1 == file.modules.size();
        if (mod.header.version < kLegacyVersionLimit) {
            ok = o.fail("cannot write the older directory format");
            break;
        }
        o.u8(code::kHeader);
        o.u8(mod.header.version);
        o.u8(mod.header.flag);
        o.u32(mod.header.sourceStamp);
        for (auto b : mod.header.reserved) o.u8(b);
        ok = o.name(mod.header.sourceName);
        // dir is the position of the directory's code byte, and d, below, that of its first field.
        // The zeros hold the place until the tables' positions are known.
        std::size_t dir = o.pos();
        o.u8(code::kDirectory);
        for (std::size_t i = 0; i < kDirectorySize; ++i) o.u8(0);
        std::size_t d = dir + 1;

        std::uint32_t types = 0, firstType = 0;
        // firstType takes the position before the record is written, so it points at the code byte
        // of the first type table and stays 0 when there is none.
        for (const BodyRecord& r : mod.body) {
            if (std::holds_alternative<TypeTable>(r) && types++ == 0)
                firstType = static_cast<std::uint32_t>(o.pos());
            if (!(ok = writeRecord(o, r))) break;
        }
        if (!ok) break;
        if (types > 0xFFFF) {
            ok = o.fail("more than 65535 type tables");
            break;
        }
        o.u8(code::kModuleEnd);
        // The file end byte closes the body of the last module. That module's name and tables
        // still come after it.
        if (last) o.u8(code::kFileEnd);

        // The offsets added to d follow the field order of readDirectory: the next module at 0,
        // the name at 4, then a 2-byte count and a 4-byte position for each table. Positions count
        // from the start of the file, not of the module.
        o.at32(d + 4, static_cast<std::uint32_t>(o.pos()));
        ok = o.name(mod.name);
        ok = ok && countFits(o, mod.dependencies, "dependency records") &&
             countFits(o, mod.segments, "segment records") &&
             countFits(o, mod.publics, "public records") &&
             countFits(o, mod.externals, "external records") &&
             countFits(o, mod.locals, "local records");
        if (!ok) break;
        // Dependencies are written first though their directory slot is the last. The order of the
        // tables is free, because readers find each one through its offset.
        o.at16(d + 38, mod.dependencies.size());
        o.at32(d + 40, static_cast<std::uint32_t>(o.pos()));
        for (const auto& r : mod.dependencies) {
            o.u32(r.stamp);
            // After one bad name the remaining names are skipped, though the loops run on; the
            // result is thrown away below.
            ok = ok && o.name(r.name);
        }
        o.at16(d + 8, mod.segments.size());
        o.at32(d + 10, static_cast<std::uint32_t>(o.pos()));
        for (const auto& r : mod.segments) {
            o.u32(r.size);
            o.u16(r.align);
            o.u32(r.at);
            o.u32(r.start);
            o.u16(r.maxSize);
            o.u8(r.classBits);
            o.u8(r.attributes);
            ok = ok && o.name(r.name);
        }
        o.at16(d + 14, mod.publics.size());
        o.at32(d + 16, static_cast<std::uint32_t>(o.pos()));
        for (const auto& r : mod.publics) {
            o.u8(r.segment);
            // Publics keep 32 bits of value, while the locals further down keep 16.
            o.u32(r.value);
            o.u16(r.debugType);
            o.u16(r.debugWord);
            ok = ok && o.name(r.name);
        }
        o.at16(d + 20, mod.externals.size());
        o.at32(d + 22, static_cast<std::uint32_t>(o.pos()));
        for (const auto& r : mod.externals) {
            o.u16(r.number);
            o.u16(r.debugType);
            ok = ok && o.name(r.name);
        }
        o.at16(d + 26, mod.locals.size());
        o.at32(d + 28, static_cast<std::uint32_t>(o.pos()));
        for (const auto& r : mod.locals) {
            o.u8(r.segment);
            o.u16(r.value);
            ok = ok && o.name(r.name);
        }
        o.at16(d + 32, types);
        o.at32(d + 34, firstType);
        // Positions are stored in 32 bits. The test comes after each module, and a failure
        // discards the whole output with its shortened offsets.
        if (o.pos() > 0xFFFFFFFFu) ok = o.fail("object file larger than 4 GB");
        // The next module starts right where this one ends. 0 marks the last module, which is
        // unambiguous because no later module can start at 0.
        o.at32(d + 0, last ? 0 : static_cast<std::uint32_t>(o.pos()));
    }
    if (!ok) {
        if (error) *error = o.error();
        bytes.clear();
    }
    return ok;
}

// ----- reading

namespace {

// A read cursor over the caller's bytes. A read that fails leaves the position where it was and
// describes the problem in the caller's error object. Both the bytes and the error must outlive
// it.
class In {
public:
    In(std::span<const std::uint8_t> bytes, ReadError& error) : b_(bytes), err_(error) {}
    std::size_t pos() const { return p_; }
    std::size_t size() const { return b_.size(); }
    bool seek(std::uint64_t where, const char* what) {
        // A position equal to the size is accepted; the next read there fails instead.
        if (where > b_.size()) return fail(std::string(what) + " lies outside the file");
        p_ = static_cast<std::size_t>(where);
        return true;
    }
    bool need(std::size_t n, const char* what) {
        // Since p_ never exceeds the size, this subtraction cannot wrap, whereas p_ + n might.
        if (b_.size() - p_ >= n) return true;
        return fail(std::string("file ends inside ") + what);
    }
    // The regions of a sound file are disjoint, so no byte is read twice. Modules or tables that
    // point into each other's bytes would let a small file claim any amount of memory and time.
    bool consume(std::size_t n, const char* what) {
        if (!need(n, what)) return false;
        // The total keeps counting across seeks. In a 100-byte file with 90 bytes taken, a 20-byte
        // read is refused wherever the cursor stands.
        if (b_.size() - consumed_ < n)
            return fail(std::string("records overlap other records at ") + what);
        consumed_ += n;
        return true;
    }
    bool u8(std::uint8_t& v, const char* what) {
        if (!consume(1, what)) return false;
        v = b_[p_++];
        return true;
    }
    bool u16(std::uint16_t& v, const char* what) {
        if (!consume(2, what)) return false;
        v = static_cast<std::uint16_t>(b_[p_] | b_[p_ + 1] << 8);
        p_ += 2;
        return true;
    }
    bool u32(std::uint32_t& v, const char* what) {
        if (!consume(4, what)) return false;
        v = static_cast<std::uint32_t>(b_[p_]) | static_cast<std::uint32_t>(b_[p_ + 1]) << 8 |
            static_cast<std::uint32_t>(b_[p_ + 2]) << 16 |
            static_cast<std::uint32_t>(b_[p_ + 3]) << 24;
        p_ += 4;
        return true;
    }
    bool bytes(std::size_t n, std::vector<std::uint8_t>& out, const char* what) {
        if (!consume(n, what)) return false;
        out.assign(b_.begin() + p_, b_.begin() + p_ + n);
        p_ += n;
        return true;
    }
    // The bytes where they lie in the file, for a record that decodes them anyway.
    bool view(std::size_t n, std::span<const std::uint8_t>& out, const char* what) {
        if (!consume(n, what)) return false;
        out = b_.subspan(p_, n);
        p_ += n;
        return true;
    }
    // Reads what Out::name writes: 03 61 62 00 gives "ab". Even an empty name has a length of 1
    // for its NUL, so a length of 0 is malformed. Format errors point at the length byte.
    bool name(std::string& out, const char* what) {
        std::size_t at = p_;
        std::uint8_t len;
        if (!u8(len, what)) return false;
        if (len == 0) return failAt(at, std::string("empty name field in ") + what);
        // The NUL is examined before the bytes are consumed, so their presence must be checked
        // first or the index could pass the end.
        if (!need(len, what)) return false;
        if (b_[p_ + len - 1] != 0)
            return failAt(at, std::string("name without its NUL in ") + what);
        if (!consume(len, what)) return false;
        out.assign(reinterpret_cast<const char*>(b_.data() + p_), len - 1);
        p_ += len;
        return true;
    }
    // Each table record takes at least `least` bytes: a count beyond what is left is refused before
    // any memory is set aside for it.
    bool fits(std::size_t count, std::size_t least, const char* what) {
        // For example, 1000 records of at least 11 bytes are refused when 5000 bytes are left.
        if (count * least <= b_.size() - consumed_) return true;
        return fail(std::string("record count beyond the file's size in ") + what);
    }
    bool addr(DebugAddress& a, const char* what) {
        return u8(a.segment, what) && u16(a.value, what) && u16(a.third, what);
    }
    bool fail(std::string message) { return failAt(p_, std::move(message)); }
    // The latest failure replaces an earlier one, unlike in Out, where the first is kept.
    bool failAt(std::size_t at, std::string message) {
        err_.offset = at;
        err_.message = std::move(message);
        return false;
    }

private:
    std::span<const std::uint8_t> b_;
    std::size_t p_ = 0;
    std::size_t consumed_ = 0;
    ReadError& err_;
};

// The caller has already read the code byte and checked it with isFixupCode. The branches match
// the layouts in writeFixup, and 8-bit numbers are widened into the same fields.
bool readFixupBody(In& in, std::uint8_t c, Fixup& f) {
    f.code = c;
    std::uint8_t n8;
    std::uint16_t n16;
    const char* what = "a fix-up record";
    if (c <= 0x82 || c == code::kFixExtOffset8W) {
        if (!in.u8(n8, what) || !in.u16(n16, what)) return false;
        f.number = n8;
        f.offset = n16;
    } else if (c <= 0x88) {
        if (!in.u8(n8, what)) return false;
        f.number = n8;
    } else if (c <= 0x8B || c == code::kFixJumpTarget || c == code::kFixCallTarget) {
        if (!in.u16(f.number, what)) return false;
    } else if (c == code::kFixExtOffset8L) {
        if (!in.u8(n8, what) || !in.u32(f.offset, what)) return false;
        f.number = n8;
    } else if (c == code::kFixExtOffset16W) {
        if (!in.u16(f.number, what) || !in.u16(n16, what)) return false;
        f.offset = n16;
    } else if (c == code::kFixExtOffset16L) {
        if (!in.u16(f.number, what) || !in.u32(f.offset, what)) return false;
    } else {
        for (;;) {
            ExprItem item;
            if (!in.u8(item.op, "an expression item") ||
                !in.u16(item.attribute, "an expression item") ||
                !in.u32(item.value, "an expression item"))
                return false;
            // The end flag is removed from op, so items in memory hold the plain operator;
            // writeFixup puts the flag back by position.
            bool last = item.op & kExprLast;
            item.op &= static_cast<std::uint8_t>(~kExprLast);
            f.items.push_back(item);
            if (last) break;
        }
    }
    return in.u16(f.line, what);
}

bool readRecord(In& in, std::uint8_t c, BodyRecord& out) {
    // The caller has consumed the code byte, so this points errors at the start of the record.
    std::size_t at = in.pos() - 1;
    switch (c) {
    case code::kCodeBlock: {
        std::uint16_t n, check;
        std::span<const std::uint8_t> stored;
        if (!in.u16(n, "a code block")) return false;
        if (n > kMaxCodeBlock) return in.failAt(at, "code block longer than 0x4000 bytes");
        if (!in.view(n, stored, "a code block") || !in.u16(check, "a code block")) return false;
        // Compared before decoding, so a damaged block is refused without producing any data.
        if (crc16(stored) != check) return in.failAt(at, "code block check word does not match");
        CodeBlock r;
        r.data.resize(n);
        std::uint8_t prev = kCodeBlockChainStart;
        // Undoes the chain with the previous stored byte, not the decoded one: a stored 0x11 after
        // a stored 0x10 gives 0x01.
        for (std::size_t i = 0; i < n; ++i) {
            r.data[i] = stored[i] ^ prev;
            prev = stored[i];
        }
        out = std::move(r);
        return true;
    }
    case code::kSelectSegment: {
        SelectSegment r;
        if (!in.u8(r.index, "a segment record")) return false;
        out = r;
        return true;
    }
    case code::kReserveByte: {
        std::uint8_t n;
        if (!in.u8(n, "a reservation")) return false;
        // The flag remembers which form was read, so writing the record again yields the same code
        // even for a small count.
        out = Reserve{n, false};
        return true;
    }
    case code::kReserveWord: {
        Reserve r{0, true};
        if (!in.u16(r.count, "a reservation")) return false;
        out = r;
        return true;
    }
    case code::kOrg: {
        Org r;
        if (!in.u32(r.address, "an ORG record")) return false;
        out = r;
        return true;
    }
    case code::kFillChar: {
        FillChar r;
        if (!in.u8(r.value, "a fill record")) return false;
        out = r;
        return true;
    }
    case code::kEntryPoint: {
        EntryPoint r;
        if (!in.u8(r.segment, "an entry point") || !in.u16(r.address, "an entry point"))
            return false;
        out = r;
        return true;
    }
    case code::kIncludeBegin: {
        IncludeBegin r;
        if (!in.name(r.name, "an include record")) return false;
        out = std::move(r);
        return true;
    }
    case code::kIncludeEnd: out = IncludeEnd{}; return true;
    case code::kText: {
        Text r;
        if (!in.name(r.text, "a text record")) return false;
        out = std::move(r);
        return true;
    }
    case code::kDebugFlag: out = DebugFlag{}; return true;
    case code::kLineRecord: {
        LineRecord r;
        std::uint16_t n;
        // The presence of all 2 * n bytes is tested before the resize, so a count beyond the
        // file's end sets no memory aside.
        if (!in.u16(n, "a line record") || !in.u16(r.startAddress, "a line record") ||
            !in.u16(r.firstLine, "a line record") || !in.need(2u * n, "a line record"))
            return false;
        r.entries.resize(n);
        for (auto& e : r.entries) in.u16(e, "a line record");
        out = std::move(r);
        return true;
    }
    case code::kDebugLevel: {
        DebugLevel r;
        if (!in.u8(r.level, "a debug record")) return false;
        out = r;
        return true;
    }
    case code::kDebugSymbol: {
        DebugSymbol r;
        const char* w = "a debug symbol record";
        if (!in.u8(r.kind, w)) return false;
        // Refused before the other fields are read, since the kind decides whether the extra word
        // is there.
        if (r.kind < 1 || r.kind > 4) return in.failAt(at, "unknown debug symbol kind");
        if (!in.addr(r.address, w) || (r.kind == 1 && !in.u16(r.extra, w)) || !in.u16(r.type, w) ||
            !in.name(r.name, w))
            return false;
        out = std::move(r);
        return true;
    }
    case code::kFunctionBegin: {
        FunctionBegin r;
        const char* w = "a function record";
        if (!in.addr(r.function, w) || !in.addr(r.labelA, w) || !in.addr(r.labelB, w) ||
            !in.u16(r.number, w) || !in.name(r.name, w))
            return false;
        out = std::move(r);
        return true;
    }
    case code::kBlockBegin: {
        BlockBegin r;
        if (!in.addr(r.begin, "a block record") || !in.addr(r.end, "a block record")) return false;
        out = r;
        return true;
    }
    case code::kBlockEnd: out = BlockEnd{}; return true;
    case code::kFunctionEnd: {
        FunctionEnd r;
        if (!in.addr(r.end, "a function record")) return false;
        out = r;
        return true;
    }
    case code::kTypeTable: {
        TypeTable r;
        std::uint16_t n;
        if (!in.u16(n, "a type table") || !in.bytes(n, r.bytes, "a type table")) return false;
        out = std::move(r);
        return true;
    }
    case code::kDebugPair: {
        DebugPair r;
        if (!in.u8(r.a, "a debug record") || !in.u8(r.b, "a debug record")) return false;
        out = r;
        return true;
    }
    case code::kFixCombine: {
        std::uint8_t a, op, b;
        if (!in.u8(a, "a combined fix-up") || !in.u8(op, "a combined fix-up") ||
            !in.u8(b, "a combined fix-up"))
            return false;
        if (a != 2 || b != 3) return in.failAt(at, "malformed combined fix-up");
        out = CombineNext{op};
        return true;
    }
    case code::kWarnIfFalse:
    case code::kErrIfFalse: {
        LinkerCheck r;
        // Both checks share one layout; the code byte alone tells an error from a warning.
        r.error = c == code::kErrIfFalse;
        std::uint8_t fc;
        if (!in.u8(fc, "a linker check")) return false;
        // Points at the nested code byte, which is the wrong one, and not at the start of the
        // check.
        if (!isFixupCode(fc)) return in.failAt(in.pos() - 1, "linker check without a fix-up");
        if (!readFixupBody(in, fc, r.value) || !in.name(r.text, "a linker check")) return false;
        out = std::move(r);
        return true;
    }
    default:
        // Fix-up codes are ranges, not single cases, so they are recognised here before the code
        // is called unknown.
        if (isFixupCode(c)) {
            Fixup f;
            if (!readFixupBody(in, c, f)) return false;
            out = std::move(f);
            return true;
        }
        char text[48];
        std::snprintf(text, sizeof text, "unknown record code 0x%02X", c);
        return in.failAt(at, text);
    }
}

// Reads the fields in the order serialize writes them, which readSourceStamp also depends on for
// the stamp's position.
bool readHeader(In& in, ModuleHeader& h) {
    std::uint8_t c;
    if (!in.u8(c, "a module header")) return false;
    if (c != code::kHeader)
        return in.failAt(in.pos() - 1, "not an object file module (no 0xFC header)");
    if (!in.u8(h.version, "a module header") || !in.u8(h.flag, "a module header") ||
        !in.u32(h.sourceStamp, "a module header"))
        return false;
    for (auto& b : h.reserved)
        if (!in.u8(b, "a module header")) return false;
    return in.name(h.sourceName, "a module header");
}

// An older module has a shorter directory without the type-table and dependency fields, which then
// keep the values d came with.
bool readDirectory(In& in, bool legacy, ModuleDirectory& d) {
    std::uint8_t c;
    if (!in.u8(c, "a module directory")) return false;
    if (c != code::kDirectory) return in.failAt(in.pos() - 1, "module directory (0xFD) expected");
    std::size_t base = in.pos();
    const char* w = "a module directory";
    if (!in.need(legacy ? kLegacyDirectorySize : kDirectorySize, w)) return false;
    in.u32(d.nextModule, w);
    in.u32(d.nameOffset, w);
    in.u16(d.segmentCount, w);
    in.u32(d.segmentOffset, w);
    in.u16(d.publicCount, w);
    in.u32(d.publicOffset, w);
    in.u16(d.externalCount, w);
    in.u32(d.externalOffset, w);
    in.u16(d.localCount, w);
    in.u32(d.localOffset, w);
    if (!legacy) {
        in.u16(d.typeTableCount, w);
        in.u32(d.typeTableOffset, w);
        in.u16(d.dependencyCount, w);
        in.u32(d.dependencyOffset, w);
    }
    // Leaves the cursor at the first body byte, going by the directory's size.
    return in.seek(base + (legacy ? kLegacyDirectorySize : kDirectorySize), w);
}

bool readNameAt(In& in, std::uint32_t offset, std::string& name) {
    return in.seek(offset, "the module name") && in.name(name, "the module name");
}

bool readSegments(In& in, const ModuleDirectory& d, std::vector<SegmentRecord>& out) {
    const char* w = "the segment records";
    // The least segment record is 18 bytes of numbers and a 2-byte empty name, so 20. The other
    // readers derive their minimum in the same way and must be adjusted when a field is added.
    if (!in.seek(d.segmentOffset, w) || !in.fits(d.segmentCount, 20, w)) return false;
    out.resize(d.segmentCount);
    for (auto& r : out)
        if (!in.u32(r.size, w) || !in.u16(r.align, w) || !in.u32(r.at, w) || !in.u32(r.start, w) ||
            !in.u16(r.maxSize, w) || !in.u8(r.classBits, w) || !in.u8(r.attributes, w) ||
            !in.name(r.name, w))
            return false;
    return true;
}

bool readDependencies(In& in, const ModuleDirectory& d, DependencyRecords& out) {
    const char* w = "the dependency records";
    if (!in.seek(d.dependencyOffset, w) || !in.fits(d.dependencyCount, 6, w)) return false;
    out.resize(d.dependencyCount);
    for (auto& r : out)
        if (!in.u32(r.stamp, w) || !in.name(r.name, w)) return false;
    return true;
}

// Next module's offset, checked to move forward so that a corrupt chain cannot loop.
bool nextModule(In& in, std::size_t moduleStart, const ModuleDirectory& d, std::size_t& next) {
    // False means either the end of the chain or a bad offset. The caller tells them apart by
    // whether an error message is set.
    if (d.nextModule == 0) return false;
    if (d.nextModule <= moduleStart || d.nextModule >= in.size()) {
        in.failAt(moduleStart, "next-module offset outside the file or not forward");
        return false;
    }
    next = d.nextModule;
    return true;
}

// Decodes into a local ObjectFile and moves it to out only at the end, so a failure leaves out as
// it was. Directories are appended to dirs module by module, so after a failure it may hold the
// earlier ones. The error must be empty on entry, because the end of the chain is judged by it.
bool readFile(std::span<const std::uint8_t> bytes, ObjectFile& out,
              std::vector<ModuleDirectory>* dirs, ReadError& error) {
    In in(bytes, error);
    ObjectFile file;
    std::size_t start = 0;
    for (;;) {
        if (!in.seek(start, "a module")) return false;
        Module m;
        ModuleDirectory d;
        if (!readHeader(in, m.header)) return false;
        // Must be decided before the directory is read, since its size depends on the version.
        if (m.header.version < kLegacyVersionLimit)
            return in.failAt(start + 1, "older object format (32-byte directory) is not supported");
        if (!readDirectory(in, false, d)) return false;
        std::uint16_t types = 0;
        std::uint32_t firstType = 0;
        for (;;) {
            std::uint8_t c;
            if (!in.u8(c, "the module body")) return false;
            if (c == code::kModuleEnd) break;
            // Counts the tables and notes the first one's code byte, the same position that
            // serialize stored.
            if (c == code::kTypeTable && types++ == 0)
                firstType = static_cast<std::uint32_t>(in.pos() - 1);
            BodyRecord r;
            if (!readRecord(in, c, r)) return false;
            m.body.push_back(std::move(r));
        }
        // The directory, not the body, says whether this is the last module, and only then is a
        // file end byte expected here.
        if (d.nextModule == 0) {
            std::uint8_t c;
            if (!in.u8(c, "the file end")) return false;
            if (c != code::kFileEnd)
                return in.failAt(in.pos() - 1, "last module without the file end (0xFF)");
        }
        // The directory's count and position must agree with what the body really held; a module
        // without type tables needs 0 in both.
        if (types != d.typeTableCount || firstType != d.typeTableOffset)
            return in.failAt(start, "directory does not match the module's type tables");
        const char* w;
        // Each table is reached by seeking, so this order need not match the order in the file.
        if (!readNameAt(in, d.nameOffset, m.name) || !readDependencies(in, d, m.dependencies) ||
            !readSegments(in, d, m.segments))
            return false;
        w = "the public records";
        if (!in.seek(d.publicOffset, w) || !in.fits(d.publicCount, 11, w)) return false;
        m.publics.resize(d.publicCount);
        for (auto& r : m.publics)
            if (!in.u8(r.segment, w) || !in.u32(r.value, w) || !in.u16(r.debugType, w) ||
                !in.u16(r.debugWord, w) || !in.name(r.name, w))
                return false;
        w = "the external records";
        if (!in.seek(d.externalOffset, w) || !in.fits(d.externalCount, 6, w)) return false;
        m.externals.resize(d.externalCount);
        for (auto& r : m.externals)
            if (!in.u16(r.number, w) || !in.u16(r.debugType, w) || !in.name(r.name, w))
                return false;
        w = "the local records";
        if (!in.seek(d.localOffset, w) || !in.fits(d.localCount, 5, w)) return false;
        m.locals.resize(d.localCount);
        for (auto& r : m.locals)
            if (!in.u8(r.segment, w) || !in.u16(r.value, w) || !in.name(r.name, w)) return false;
        file.modules.push_back(std::move(m));
        if (dirs) dirs->push_back(d);
        std::size_t next;
        if (!nextModule(in, start, d, next)) {
            // A message here means that nextModule found a bad offset and not the end of the
            // chain.
            if (!error.message.empty()) return false;
            break;
        }
        start = next;
    }
    out = std::move(file);
    return true;
}

bool loadBytes(const std::string& path, std::vector<std::uint8_t>& bytes, ReadError& error) {
    // The default case covers every result other than success and failure to open. The offset is 0
    // because no position in the file is involved.
    switch (platform::readWholeFile(path, bytes)) {
    case platform::ReadResult::Ok: return true;
    case platform::ReadResult::CannotOpen: error = {0, "cannot open '" + path + "'"}; return false;
    default: error = {0, "cannot read '" + path + "'"}; return false;
    }
}

}  // namespace

bool readObjectFile(std::span<const std::uint8_t> bytes, ObjectFile& out, ReadError& error) {
    error = {};
    return readFile(bytes, out, nullptr, error);
}

// Runs the full decoder and throws the modules away, so damage in a body or table also makes it
// fail.
bool readDirectories(std::span<const std::uint8_t> bytes, std::vector<ModuleDirectory>& out,
                     ReadError& error) {
    error = {};
    ObjectFile file;
    out.clear();
    return readFile(bytes, file, &out, error);
}

bool loadObjectFile(const std::string& path, ObjectFile& out, ReadError& error) {
    std::vector<std::uint8_t> bytes;
    // The bytes are local: the decoded file holds its own copies, and nothing refers to the buffer
    // afterwards.
    return loadBytes(path, bytes, error) && readObjectFile(bytes, out, error);
}

// Goes from each directory straight to the tables by offset without reading the body, so damage
// inside a body goes unnoticed. Unlike readFile, it accepts modules of the older format, whose
// dependency list stays empty. After a failure, out keeps the summaries finished so far.
bool readModuleSummaries(std::span<const std::uint8_t> bytes, std::vector<ModuleSummary>& out,
                         ReadError& error) {
    error = {};
    out.clear();
    In in(bytes, error);
    std::size_t start = 0;
    for (;;) {
        ModuleSummary s;
        s.offset = start;
        if (!in.seek(start, "a module") || !readHeader(in, s.header)) return false;
        s.legacy = s.header.version < kLegacyVersionLimit;
        if (!readDirectory(in, s.legacy, s.directory) ||
            !readNameAt(in, s.directory.nameOffset, s.name) ||
            !readSegments(in, s.directory, s.segments) ||
            (!s.legacy && !readDependencies(in, s.directory, s.dependencies)))
            return false;
        out.push_back(std::move(s));
        std::size_t next;
        // s has been moved from, so the directory is taken from the stored copy. The result is
        // true only when the chain ended without an error.
        if (!nextModule(in, start, out.back().directory, next)) return error.message.empty();
        start = next;
    }
}

bool loadModuleSummaries(const std::string& path, std::vector<ModuleSummary>& out,
                         ReadError& error) {
    std::vector<std::uint8_t> bytes;
    return loadBytes(path, bytes, error) && readModuleSummaries(bytes, out, error);
}

// Reads just the first 11 bytes to get the first module's source stamp cheaply. A file longer than
// that reports TooLarge, which is the usual case and counts as success; a shorter file or another
// first byte gives nullopt.
std::optional<std::uint32_t> readSourceStamp(const std::string& path) {
    std::vector<std::uint8_t> head;
    const platform::ReadResult read = platform::readWholeFile(path, head, 11);
    if ((read != platform::ReadResult::Ok && read != platform::ReadResult::TooLarge) ||
        head.size() < 11 || head[0] != code::kHeader)
        return std::nullopt;
    // The stamp lies in bytes 3 to 6, low byte first, after the code, version and flag bytes.
    return static_cast<std::uint32_t>(head[3]) | static_cast<std::uint32_t>(head[4]) << 8 |
           static_cast<std::uint32_t>(head[5]) << 16 | static_cast<std::uint32_t>(head[6]) << 24;
}

// True only if each recorded stamp equals the present one. A differing stamp counts as changed
// even when it is older, and a dependency without a stamp now makes the object stale. Bytes that
// cannot be read also give false, while an object with no dependencies gives true.
bool dependenciesCurrent(std::span<const std::uint8_t> bytes, const StampLookup& stampOf) {
    std::vector<ModuleSummary> modules;
    ReadError error;
    if (!readModuleSummaries(bytes, modules, error)) return false;
    for (const auto& m : modules) {
        // The older format records no dependencies, so nothing can be confirmed and the object
        // counts as stale.
        if (m.legacy) return false;
        for (const auto& d : m.dependencies) {
            std::optional<std::uint32_t> now = stampOf(d.name);
            if (!now || *now != d.stamp) return false;
        }
    }
    return true;
}

bool dependenciesCurrent(const std::string& objectPath, const StampLookup& stampOf) {
    std::vector<std::uint8_t> bytes;
    ReadError error;
    // A file that cannot be loaded counts as not current; the error text is dropped.
    return loadBytes(objectPath, bytes, error) && dependenciesCurrent(bytes, stampOf);
}

// Looks up present stamps on disk, using the recorded names as paths just as they stand.
bool dependenciesCurrent(const std::string& objectPath) {
    return dependenciesCurrent(
        objectPath, [](const std::string& name) { return platform::fileDosStamp(name); });
}

}  // namespace objfile
