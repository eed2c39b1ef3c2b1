/*
 * Turns debug record lines from text into a parsed DebugRecordLine, from there into object-file
 * records, and back into text. parseDebugRecordLine reads fields with a Fields cursor;
 * processDebugRecordLine calls it, resolves labels through the host and passes the results to the
 * writer or the host. The field order of a letter is spelled out both in the parser's switch and
 * in formatDebugRecordLine, so the two must change together. A line whose labels are still unknown
 * produces no debug record and asks for another pass.
 */
#include "objfile/debug_records.h"

#include <limits>

#include "platform/base/text.h"

namespace objfile {

namespace {

// A cursor over one line. Each field reader skips leading blanks, consumes its field and, on
// failure, stores the diagnostic and returns false, so callers can chain readers with &&. It
// refers to the caller's text and error object, which must outlive it.
class Fields {
public:
    Fields(std::string_view text, DebugLineError& error) : t_(text), err_(error) {}

    void skipBlanks() {
        while (p_ < t_.size() && platform::isSpace(t_[p_])) ++p_;
    }
    bool atEnd() {
        skipBlanks();
        return p_ >= t_.size();
    }
    // Returns an empty view at the end of the text, which is how word() and number() notice a
    // missing field.
    std::string_view token() {
        skipBlanks();
        std::size_t start = p_;
        while (p_ < t_.size() && !platform::isSpace(t_[p_])) ++p_;
        return t_.substr(start, p_ - start);
    }
    bool word(std::string& out, std::size_t limit, const char* what) {
        std::string_view w = token();
        if (w.empty()) return fail(debugdiag::kSyntax, what);
        // The diagnostic quotes just the first 40 characters of an over-long field; out is left as
        // it was.
        if (w.size() > limit) return fail(debugdiag::kTooLong, std::string(w.substr(0, 40)));
        out.assign(w);
        return true;
    }
    // As "%d" reads it, but the whole field must be the number.
    bool number(std::vector<std::int32_t>& out) {
        std::string_view w = token();
        std::size_t i = 0;
        bool negative = false;
        if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
        // Catches both a missing field and a sign with no digits after it.
        if (i == w.size()) return fail(debugdiag::kSyntax, std::string(w));
        std::int64_t value = 0;
        for (; i < w.size(); ++i) {
            if (w[i] < '0' || w[i] > '9') return fail(debugdiag::kSyntax, std::string(w));
            value = value * 10 + (w[i] - '0');
            // Keeps the value modulo 2^32, so a long run of digits cannot overflow the 64-bit
            // accumulator. For example 4294967297 becomes 1.
            if (value > std::numeric_limits<std::uint32_t>::max()) value &= 0xFFFFFFFF;
        }
        // Negates in 64 bits and then reinterprets the low 32 bits as signed: 4294967295 and -1
        // both give -1.
        out.push_back(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(negative ? -value : value)));
        return true;
    }
    // Stops at the first bad field; the numbers read before it stay in out.
    bool numbers(std::vector<std::int32_t>& out, int count) {
        for (int i = 0; i < count; ++i)
            if (!number(out)) return false;
        return true;
    }
    // Reads a name between single quotes, where a doubled quote stands for one: 'it''s' gives
    // it's. Blanks inside the quotes belong to the name, which is why token() is not used.
    bool quoted(std::string& out) {
        skipBlanks();
        if (p_ >= t_.size() || t_[p_] != '\'') return fail(debugdiag::kSyntax, "file name");
        ++p_;
        out.clear();
        for (;;) {
            if (p_ >= t_.size()) return fail(debugdiag::kUnterminatedString, "");
            char c = t_[p_++];
            if (c == '\'') {
                if (p_ < t_.size() && t_[p_] == '\'')
                    ++p_;
                else
                    break;
            }
            // Tested before the append, so a name of exactly the limit passes and one more
            // character fails.
            if (out.size() == kMaxDebugNameField)
                return fail(debugdiag::kTooLong, out.substr(0, 40));
            out.push_back(c);
        }
        return true;
    }
    // Takes whole digit pairs and stops without an error at anything else, a blank included: "0A1"
    // gives the single byte 0x0A.
    void hex(std::vector<std::uint8_t>& out) {
        skipBlanks();
        while (p_ + 1 < t_.size() && platform::hexDigitValue(t_[p_]) >= 0 &&
               platform::hexDigitValue(t_[p_ + 1]) >= 0) {
            out.push_back(static_cast<std::uint8_t>(platform::hexDigitValue(t_[p_]) << 4 |
                                                    platform::hexDigitValue(t_[p_ + 1])));
            p_ += 2;
        }
    }
    // Returns false so that a reader can store the diagnostic and leave in one statement.
    bool fail(int number, std::string argument) {
        err_ = {number, std::move(argument)};
        return false;
    }

private:
    std::string_view t_;
    std::size_t p_ = 0;
    DebugLineError& err_;
};

// Builds a record address from a label, keeping the low 16 bits of both numbers: a value of
// 0x12345 is stored as 0x2345. The third word carries a line number or 0, as the caller chooses.
DebugAddress at(const LabelPlace& l, std::uint32_t third) {
    return {l.segment, static_cast<std::uint16_t>(l.value), static_cast<std::uint16_t>(third)};
}

}  // namespace

bool parseDebugRecordLine(std::string_view text, DebugRecordLine& out, DebugLineError& error) {
    out = {};
    error = {};
    // Cuts the text before any field is read, so a file name that runs past the cut has lost its
    // closing quote and fails as unterminated.
    if (text.size() > kMaxDebugLineText) text = text.substr(0, kMaxDebugLineText);
    Fields f(text, error);
    std::string_view letter = f.token();
    // The letter must stand alone as a word. Otherwise out.letter stays 0 and the line counts as
    // parsed, and processDebugRecordLine then does nothing with it.
    if (letter.size() != 1) return true;  // no record letter: ignored
    out.letter = letter[0];
    // The six numbers after the name are packed into the stamp in the order they were read, the
    // same order in which the formatter unpacks them.
    auto withFile = [&] {
        out.hasFile = true;
        if (!f.quoted(out.file) || !f.numbers(out.numbers, 6)) return false;
        out.stamp = packDosStamp({out.numbers[0], out.numbers[1], out.numbers[2], out.numbers[3],
                                  out.numbers[4], out.numbers[5]});
        return true;
    };
    const std::size_t name = kMaxDebugNameField, label = kMaxDebugLabelField;
    // Within each case the && chain follows the order of the fields in the text and stops at the
    // first failure, whose diagnostic is the one reported.
    switch (out.letter) {
    case debugrec::kSource:
    case debugrec::kDependency: return withFile();
    case debugrec::kInclude: return f.atEnd() || withFile();
    case debugrec::kLine:
    case debugrec::kProcessor:
    case debugrec::kProcessorOnly: return f.number(out.numbers);
    case debugrec::kFunctionBegin:
        return f.word(out.name, name, "function") && f.numbers(out.numbers, 2) &&
               f.word(out.labelA, label, "label") && f.word(out.labelB, label, "label");
    case debugrec::kFunctionEnd: return f.word(out.labelA, label, "label") && f.number(out.numbers);
    case debugrec::kBlockBegin:
        return f.word(out.labelA, label, "label") && f.word(out.labelB, label, "label");
    case debugrec::kParameter:
    case debugrec::kLocal:
    case debugrec::kStatic:
    case debugrec::kGlobal: return f.word(out.name, name, "name") && f.numbers(out.numbers, 2);
    case debugrec::kStaticLocal:
        return f.word(out.name, name, "name") && f.word(out.labelA, label, "label") &&
               f.number(out.numbers);
    case debugrec::kExternal: return f.word(out.name, name, "name") && f.number(out.numbers);
    case debugrec::kTarget: return f.numbers(out.numbers, 2);
    case debugrec::kTypeBytes: f.hex(out.hex); return true;
    default: return true;  // '>' has no fields; other letters are ignored
    }
}

void processDebugRecordLine(std::string_view text, DebugRecordHost& host, ObjectWriter& writer) {
    DebugRecordLine r;
    DebugLineError error;
    // A line that fails to parse is reported and has no effect on the writer.
    if (!parseDebugRecordLine(text, r, error)) {
        host.report(error.number, error.argument);
        return;
    }
    // These index without a bounds check: a successful parse has stored as many numbers as the
    // letter's case reads. The cast wraps, so an offset of -2 becomes 0xFFFE.
    auto u16 = [&](std::size_t i) { return static_cast<std::uint16_t>(r.numbers[i]); };
    auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(r.numbers[i]); };
    // A label that must already be defined (F, S, { name): its absence is an internal error.
    auto required = [&](const std::string& n) {
        std::optional<LabelPlace> place = host.findLabel(n);
        if (!place) host.report(debugdiag::kInternal, n);
        return place;
    };
    // Labels that may be defined further down: no record now, and another pass.
    auto forward = [&](const std::string& n) {
        std::optional<LabelPlace> place = host.findLabel(n);
        if (!place) host.labelChanged();
        return place;
    };
    switch (r.letter) {
    case debugrec::kSource:
        writer.overrideSource(r.file, r.stamp);
        // The override itself counts as a label change in the first pass, so a second pass follows
        // even if no label moved.
        if (host.firstPass()) host.labelChanged();
        break;
    case debugrec::kInclude:
        if (!r.hasFile) {
            writer.includeEnd();
            break;
        }
        // A file that is included is also a dependency; the kDependency case does this half alone.
        writer.addDependency(r.stamp, r.file);
        writer.includeBegin(r.file);
        break;
    case debugrec::kDependency: writer.addDependency(r.stamp, r.file); break;
    case debugrec::kLine:
        writer.addLinePair(host.location(), static_cast<std::uint32_t>(r.numbers[0]));
        break;
    case debugrec::kFunctionBegin: {
        auto fn = required(r.name);
        if (!fn) break;
        auto a = forward(r.labelA);
        // The second label is looked up only if the first was found, so one line counts at most
        // one label change.
        auto b = a ? forward(r.labelB) : std::nullopt;
        if (!a || !b) break;
        std::uint32_t line = static_cast<std::uint32_t>(r.numbers[1]);
        // Comes after all three lookups, so a line that must wait for another pass adds no line
        // pair either.
        writer.addLinePair(host.location(), line);
        writer.debugRecord(
            FunctionBegin{at(*fn, line), at({0, a->value}, line), at(*b, line), u16(0), r.name});
        break;
    }
    case debugrec::kFunctionEnd: {
        auto l = forward(r.labelA);
        if (!l) break;
        std::uint32_t line = static_cast<std::uint32_t>(r.numbers[0]);
        writer.addLinePair(host.location(), line);
        writer.debugRecord(FunctionEnd{at(*l, line)});
        break;
    }
    case debugrec::kBlockBegin: {
        auto a = forward(r.labelA);
        auto b = a ? forward(r.labelB) : std::nullopt;
        if (a && b) writer.debugRecord(BlockBegin{at(*a, 0), at(*b, 0)});
        break;
    }
    case debugrec::kBlockEnd: writer.debugRecord(BlockEnd{}); break;
    case debugrec::kParameter:
    case debugrec::kLocal:
        // Parameters and locals have no label: their offset takes the place of the address value,
        // in segment 0. "A x 4 7" gives kind 4, value 4 and type 7.
        writer.debugRecord(
            DebugSymbol{static_cast<std::uint8_t>(r.letter == debugrec::kParameter ? 4 : 3),
                        {0, u16(0), 0},
                        0,
                        u16(1),
                        r.name});
        break;
    case debugrec::kStatic:
        if (auto l = required(r.name))
            writer.debugRecord(DebugSymbol{1, at(*l, 0), u16(1), u16(0), r.name});
        break;
    case debugrec::kStaticLocal:
        // The lookup uses the label, while the record keeps the name from the source.
        if (auto l = required(r.labelA))
            writer.debugRecord(DebugSymbol{2, at(*l, 0), 0, u16(0), r.name});
        break;
    case debugrec::kGlobal:
        // No record is written here; the type is handed to the host, which keeps it with the
        // label.
        if (!host.setLabelDebugType(r.name, u16(0), u16(1)))
            host.report(debugdiag::kInternal, r.name);
        break;
    case debugrec::kExternal:
        if (!host.setLabelDebugType(r.name, u16(0), std::nullopt))
            host.report(debugdiag::kInternal, r.name);
        break;
    case debugrec::kProcessor:
    case debugrec::kProcessorOnly:
        writer.debugLevel(u8(0), r.letter == debugrec::kProcessor);
        break;
    case debugrec::kTarget: writer.debugRecord(DebugPair{u8(0), u8(1)}); break;
    case debugrec::kTypeBytes: {
        std::span<const std::uint8_t> bytes(r.hex);
        // With no table open, the first two bytes are the table's length, low byte first: 3400
        // announces 52 bytes. Whatever follows on that line, and the whole of later lines until
        // the table closes, is table data.
        if (!writer.typeTableOpen()) {
            if (bytes.size() < 2) {
                host.report(debugdiag::kSyntax, "type table length");
                break;
            }
            writer.beginTypeTable(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
            bytes = bytes.subspan(2);
        }
        writer.addTypeTableBytes(bytes);  // digits beyond the table's length are dropped
        break;
    }
    default: break;
    }
}

namespace {

// The inverse of Fields::quoted: a quote inside the name is doubled, or the parser would end the
// name there.
void appendQuoted(std::string& out, std::string_view name) {
    out += '\'';
    for (char c : name) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
}

// The leading blank separates this field from the one before it, so callers add no separators
// themselves.
void appendNumber(std::string& out, std::int32_t n) {
    out += ' ';
    out += std::to_string(n);
}

void appendWord(std::string& out, std::string_view w) {
    out += ' ';
    out += w;
}

// Writes two digits per byte, high half first, as Fields::hex reads them back.
void appendHex(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
}

}  // namespace

std::string formatDebugRecordLine(const DebugRecordLine& r) {
    std::string out(1, r.letter);
    auto number = [&](std::size_t i) {
        // A number the caller did not supply is written as 0, so the line still has all its fields
        // when it is parsed.
        appendNumber(out, i < r.numbers.size() ? r.numbers[i] : 0);
    };
    auto withFile = [&] {
        out += ' ';
        appendQuoted(out, r.file);
        // The date and time fields come from the packed stamp; r.numbers is not consulted for file
        // records.
        for (int field : unpackDosStamp(r.stamp)) appendNumber(out, field);
    };
    switch (r.letter) {
    case debugrec::kSource:
    case debugrec::kDependency: withFile(); break;
    case debugrec::kInclude:
        if (r.hasFile) withFile();
        break;
    case debugrec::kLine:
    case debugrec::kProcessor:
    case debugrec::kProcessorOnly: number(0); break;
    case debugrec::kFunctionBegin:
        appendWord(out, r.name);
        number(0);
        number(1);
        appendWord(out, r.labelA);
        appendWord(out, r.labelB);
        break;
    case debugrec::kFunctionEnd:
        appendWord(out, r.labelA);
        number(0);
        break;
    case debugrec::kBlockBegin:
        appendWord(out, r.labelA);
        appendWord(out, r.labelB);
        break;
    case debugrec::kParameter:
    case debugrec::kLocal:
    case debugrec::kStatic:
    case debugrec::kGlobal:
        appendWord(out, r.name);
        number(0);
        number(1);
        break;
    case debugrec::kStaticLocal:
        appendWord(out, r.name);
        appendWord(out, r.labelA);
        number(0);
        break;
    case debugrec::kExternal:
        appendWord(out, r.name);
        number(0);
        break;
    case debugrec::kTarget:
        number(0);
        number(1);
        break;
    case debugrec::kTypeBytes:
        out += '\t';
        appendHex(out, r.hex.data(), r.hex.size());
        break;
    default: break;
    }
    return out;
}

// A record of 60 bytes makes 124 digits, 3C00 and then 120 of data, and so lines of 54, 50 and 20
// digits. An empty record still gives one line, with the length 0000.
std::vector<std::string> formatTypeTableLines(const std::vector<std::uint8_t>& record) {
    std::string digits;
    const std::uint8_t length[2] = {static_cast<std::uint8_t>(record.size() & 0xFF),
                                    static_cast<std::uint8_t>(record.size() >> 8 & 0xFF)};
    appendHex(digits, length, 2);
    appendHex(digits, record.data(), record.size());
    // The length's four digits ride on the first line beside a full piece of the record.
    std::vector<std::string> lines;
    const std::string head(1, debugrec::kTypeBytes);
    // Both piece sizes, 54 and 50, are even. An odd size would split a byte between two lines, and
    // the parser drops a lone digit.
    std::size_t first = 4 + debugrec::kTypeDigitsPerLine;
    lines.push_back(head + '\t' + digits.substr(0, first));
    for (std::size_t at = first; at < digits.size(); at += debugrec::kTypeDigitsPerLine)
        lines.push_back(head + '\t' + digits.substr(at, debugrec::kTypeDigitsPerLine));
    return lines;
}

}  // namespace objfile
