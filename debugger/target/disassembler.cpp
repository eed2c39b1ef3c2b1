/*
 * Converts machine code to listing text and typed text to machine code, both through the same
 * table rows and operand patterns. Decoding steps over prefix bytes, finds the longest row that
 * fits, then expands the row's operand patterns from the bytes after the prefixes. Assembling
 * collects the rows with the typed mnemonic and matches the typed operands against their patterns.
 * operandText and matchOperand mirror each other, so a change to how a pattern letter is encoded
 * has to be made in both. Address mapping, symbol names and values come from the host, whose
 * default expression reader is at the end.
 */
#include "debugger/target/disassembler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// These values act as prefixes only where the set has prefixRule and the row found is one byte
// long; both callers test that first.
bool isPrefixByte(uint8_t b) { return b == 0xD3 || b == 0xDB || b == 0x76; }

// A set bit i in operandMask marks byte i as operand data, which may hold anything. With length 3
// and mask 6 only byte 0 is compared.
bool matchesRow(const OpcodeEntry& e, const uint8_t* key) {
    for (uint32_t i = 0; i < e.length; ++i)
        if (!(e.operandMask & (1u << i)) && e.bytes[i] != key[i]) return false;
    return true;
}

// The longest length that has a row for the key; of several rows the last in table order.
const OpcodeEntry* lookupRow(const InstructionSet& set, const uint8_t* key) {
    // Longest first, so that a short row cannot hide a longer one that starts with the same bytes.
    for (uint32_t length = set.maxLength(); length >= 1; --length) {
        const InstructionSet::Group& g = set.groups[length];
        // The binary search below needs the rows of a group sorted by first byte; in an unsorted
        // group rows would be missed without any error.
        const OpcodeEntry* begin = set.rows.data() + g.first;
        const OpcodeEntry* end = begin + g.count;
        // Every row fixes its first byte: the rows that can match lie together.
        const OpcodeEntry* at = std::lower_bound(
            begin, end, key[0], [](const OpcodeEntry& e, uint8_t b) { return e.bytes[0] < b; });
        const OpcodeEntry* found = nullptr;
        for (; at != end && at->bytes[0] == key[0]; ++at)
            if (matchesRow(*at, key)) found = at;
        if (found) return found;
    }
    return nullptr;
}

// digits is a minimum width: 12345h with 4 digits still gives five characters. It has to stay
// below 16 to fit the buffer.
std::string hexDigits(uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// Meant for bytes that isPrefixByte accepts, since whatever is neither D3 nor DB comes out as
// ALTD.
const char* prefixName(uint8_t b) { return b == 0xD3 ? "IOI" : b == 0xDB ? "IOE" : "ALTD"; }

// The symbol that starts at a non-zero address, or `otherwise`.
std::string symbolOr(const InstructionSet& set, DisassemblyHost& host, uint32_t physical,
                     const std::string& otherwise) {
    if (physical) {
        std::string name = host.SymbolAt(physical, false);
        if (name.empty() && set.fileStaticNames) name = host.SymbolAt(physical, true);
        if (!name.empty()) return name;
    }
    return otherwise;
}

// An address operand: its symbol, or the address in the set's digits.
std::string addressText(const InstructionSet& set, DisassemblyHost& host, uint32_t physical) {
    return symbolOr(set, host, physical, hexDigits(physical, host.addressDigits));
}

// Expands one pattern. The marker is * for a value or ! for a target relative to next, followed by
// a letter for the kind and a digit for the index of its first byte, counted without prefixes.
// "(IX+*B2)" with code[2] = 05 gives "(IX+05)". A pattern without a marker is returned as it is
// and leaves value alone, so a register operand does not wipe the value of the operand before it.
std::string operandText(const InstructionSet& set, DisassemblyHost& host,
                        const std::string& pattern, const uint8_t* code, uint32_t next,
                        uint32_t& value) {
    size_t field = pattern.find('*');
    if (field == std::string::npos) field = pattern.find('!');
    if (field == std::string::npos || field + 2 >= pattern.size()) return pattern;
    char letter = pattern[field + 1];
    int n = pattern[field + 2] - '0';
    std::string out = pattern.substr(0, field);
    // Read before the letter is looked at, so code[n + 1] must be readable even for a one-byte
    // operand.
    uint16_t word = static_cast<uint16_t>(code[n] | code[n + 1] << 8);
    // The sum wraps at 64K before it is mapped: next 0010h with displacement FFE0h (-32) gives
    // FFF0h.
    if (pattern[field] == '!' && letter == 'E') {
        // A 16-bit displacement: the target in the logical space, as the run control takes it.
        uint32_t logical = (next + static_cast<uint32_t>(static_cast<int16_t>(word))) & 0xFFFF;
        value = host.LogicalToPhysical(logical) & host.physicalMask;
        out += addressText(set, host, value);
    } else if (pattern[field] == '!') {
        // One signed byte, added without going through the MMU: next 01002h and FE (-2) give
        // 01000h.
        value = (next + static_cast<uint32_t>(static_cast<int8_t>(code[n]))) & host.physicalMask;
        out += addressText(set, host, value);
    } else if (letter == 'L' || letter == 'T') {
        uint32_t v = code[n] | uint32_t{code[n + 1]} << 8 | uint32_t{code[n + 2]} << 16;
        if (letter == 'L') v |= uint32_t{code[n + 3]} << 24;
        // A 24-bit address is physical already: the MMU would move one below 10000h.
        value = letter == 'T' ? v & host.physicalMask : host.LogicalToPhysical(v);
        out += symbolOr(set, host, value, hexDigits(v, letter == 'L' ? 8 : 6));
    } else if (letter == 'X') {
        // A far address with a 16-bit XPC, written XPC:address so that it assembles back.
        uint16_t xpc = static_cast<uint16_t>(code[n + 2] | code[n + 3] << 8);
        // From E000h up, XPC shifted by 12 is added to the address: XPC 0004 with E345h gives
        // 12345h. Below that XPC plays no part and the normal mapping applies.
        if (word >= 0xE000)
            value = ((static_cast<uint32_t>(xpc) << 12) + word) & host.physicalMask;
        else
            value = host.LogicalToPhysical(word) & host.physicalMask;
        out += symbolOr(set, host, value, hexDigits(xpc, 4) + ":" + hexDigits(word, 4));
    } else if (letter == 'B') {
        value = code[n];
        out += hexDigits(code[n], 2);
    } else if (letter == 'W') {
        // The word as written: an immediate is no address, and the MMU must not change what a
        // re-assembled line stores.
        uint32_t logical = word & host.logicalMask;
        // value carries the mapped address while the text keeps the unmapped word, so the two can
        // differ.
        value = host.LogicalToPhysical(logical) & host.physicalMask;
        // Zero is not looked up, so an operand of 0 does not turn into the symbol that stands
        // where logical 0 maps to.
        std::string name = logical ? host.SymbolAt(value, false) : std::string();
        if (name.empty() && logical && set.fileStaticNames) name = host.SymbolAt(value, true);
        out += name.empty() ? hexDigits(logical, 4) : name;
    } else if (letter == 'S') {
        uint8_t xpc = code[n + 2];
        // The same sum as for X with a one-byte XPC: F3 and E234h give 101234h, which a 20-bit
        // mask cuts to 01234h.
        if (word >= 0xE000)
            value = ((static_cast<uint32_t>(xpc) << 12) + word) & host.physicalMask;
        else
            value = host.LogicalToPhysical(word) & host.physicalMask;
        // Inside the XPC window the physical address says it all; elsewhere the XPC byte and the
        // address as written, so that the line assembles back to the same bytes.
        if (word >= 0xE000 && word < 0xF000)
            out += addressText(set, host, value);
        else
            out += symbolOr(set, host, value, hexDigits(xpc, 2) + ":" + hexDigits(word, 4));
    }
    // Skips the marker, its letter and its digit, which is why a byte index has to be a single
    // digit.
    return out + pattern.substr(field + 3);
}

void copyCut(const std::string& line, char* text, size_t capacity) {
    if (!text || !capacity) return;
    size_t n = std::min(line.size(), capacity - 1);
    std::memcpy(text, line.data(), n);
    text[n] = 0;
}

}  // namespace

std::string DisassemblyHost::SymbolAt(uint32_t, bool) { return ""; }

// With this default a name is only understood if it reads as hex: AF is then the number AFh.
bool DisassemblyHost::ValueOf(const std::string&, uint32_t&) { return false; }

// The row at the current position is either a prefix, which moves the position on, or the answer.
// At most two prefixes are taken and none twice: in D3 D3 the first is a prefix and the second is
// returned as an instruction of its own. When nothing matches, prefixes keeps the number already
// passed.
const OpcodeEntry* findInstruction(const InstructionSet& set, const uint8_t* code, int& prefixes) {
    prefixes = 0;
    bool taken[256] = {};
    for (;;) {
        const OpcodeEntry* row = lookupRow(set, code + prefixes);
        if (!row) return nullptr;
        uint8_t b = row->bytes[0];
        // The length test matters because a longer row starting with the same byte wins in
        // lookupRow and is then an ordinary instruction.
        if (set.prefixRule && row->length == 1 && isPrefixByte(b) && prefixes < 2 && !taken[b]) {
            taken[b] = true;
            ++prefixes;
            continue;
        }
        return row;
    }
}

int disassembleInstruction(const InstructionSet& set, DisassemblyHost& host, const uint8_t* code,
                           char* text, size_t capacity, uint32_t address, InstructionInfo* info) {
    int prefixes = 0;
    const OpcodeEntry* row = findInstruction(set, code, prefixes);
    const int digits = host.addressDigits;
    // Unknown code is listed one byte at a time, even if prefixes were passed, so the caller
    // resumes at the next byte. info is left untouched.
    if (!row) {
        copyCut(" " + hexDigits(address, digits) + "  " + hexDigits(code[0], 2), text, capacity);
        return 1;
    }
    const int length = static_cast<int>(row->length) + prefixes;
    if (info) info->kind = row->flowKind;
    // Length and flow kind are known by now, so without a text buffer no symbol or MMU call is
    // made, and info->value is not set.
    if (!text) return length;
    std::string line = " " + hexDigits(address, digits) + "  ";
    std::string bytes, prefixText;
    for (int i = 0; i < length; ++i) bytes += hexDigits(code[i], 2);
    for (int i = 0; i < prefixes; ++i) prefixText += std::string(prefixName(code[i])) + " ";
    // Five address digits give a byte column of 12 characters, room for six bytes. A longer
    // instruction pushes the rest of the line to the right and is not cut.
    size_t width = 2 * static_cast<size_t>(digits + 1);
    line += bytes + std::string(bytes.size() < width ? width - bytes.size() : 0, ' ');
    std::string head = prefixText + set.mnemonics[row->mnemonic];
    line += head + std::string(head.size() < 16 ? 16 - head.size() : 0, ' ');
    // Relative branches count from the end of the whole instruction, its prefixes included.
    const uint32_t next = address + static_cast<uint32_t>(length);
    // Pattern indexes count from the opcode, so the prefixes are skipped here although next
    // includes them.
    const uint8_t* insn = code + prefixes;
    // Both operands write this variable in turn, so the last one with a value wins; if neither has
    // one, info->value keeps what it held.
    uint32_t value = info ? info->value : 0;
    if (row->operand1)
        line += operandText(set, host, set.patterns[row->operand1], insn, next, value);
    if (row->operand2)
        line += "," + operandText(set, host, set.patterns[row->operand2], insn, next, value);
    if (info && row->operand1) info->value = value;
    copyCut(line, text, capacity);
    return length;
}

// ---------------------------------------------------------------------------------------------
// The line assembler

namespace {

// The cast is needed because std::isspace is undefined for negative char values.
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Reads an operand: letters, digits, blanks and punctuation other than ','; false when longer
// than 19 characters.
bool readOperand(const char*& p, std::string& out) {
    out.clear();
    // Stops without an error in front of a comma or a character it does not accept; the caller
    // looks at *p to tell them apart.
    while (*p && *p != ',' &&
           (std::isalnum(static_cast<unsigned char>(*p)) || blank(*p) ||
            std::ispunct(static_cast<unsigned char>(*p)))) {
        out += *p++;
        if (out.size() >= 20) return false;
    }
    return true;
}

// ok says that the operand fits, valued that its bytes came from an evaluated expression.
// assembleLine prefers rows where nothing was valued.
struct Match {
    bool ok = false;
    bool valued = false;
};

// A number written into a pattern (a restart vector, a bit, an interrupt mode): hex digits with
// an optional "H", as the listing shows them.
bool numberPattern(const std::string& pattern, uint32_t& number) {
    // The first character must be a decimal digit, which keeps names made of hex letters, such as
    // A or BC, from counting as numbers. 38H gives 56.
    std::string digits = pattern;
    if (digits.size() > 1 && digits.back() == 'H') digits.pop_back();
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0])) ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    number = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    return true;
}

// Tries exact spelling first, then fixed numbers, then the marker, whose value it encodes. bytes
// is changed only when the result is ok, and next must be the address behind the whole
// instruction.
Match matchOperand(DisassemblyHost& host, const std::string& text, const std::string& pattern,
                   uint8_t* bytes, uint32_t next) {
    Match m;
    if (equalNoCase(text, pattern)) {
        m.ok = true;
        return m;
    }
    std::string upper;
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A number in the pattern is written as the listing shows it, with or without its "H", or
    // as any number or expression of that value ("RST 8", "RST 08H").
    uint32_t number = 0, typed = 0;
    if (numberPattern(pattern, number)) {
        bool same = (pattern.back() == 'H' && upper + "H" == pattern) ||
                    (!upper.empty() && std::isdigit(static_cast<unsigned char>(upper[0])) &&
                     host.Evaluate(text, typed) && typed == number);
        m.ok = same;
        return m;
    }
    size_t field = pattern.find('*');
    if (field == std::string::npos) field = pattern.find('!');
    if (field == std::string::npos || field + 2 >= pattern.size()) return m;
    std::string rest;
    // In "(IX+*B2)" field is 4: the first three characters must agree and the fourth decides. A
    // ")" or "-" is handled here, a "+" by the last branch.
    if (field > 0 && pattern[field - 1] == '+' &&
        upper.compare(0, field - 1, pattern, 0, field - 1) == 0 &&
        (upper.size() == field && upper[field - 1] == ')')) {
        // "(IX)": no displacement is a displacement of 0.
        rest = "0";
    } else if (field > 0 && pattern[field - 1] == '+' &&
               upper.compare(0, field - 1, pattern, 0, field - 1) == 0 && upper.size() > field &&
               upper[field - 1] == '-') {
        // "(IX-6)": a displacement below the register.
        rest = text.substr(field - 1);
    } else {
        if (upper.compare(0, field, pattern, 0, field) != 0) return m;
        rest = text.substr(field);
        // "(IX)", "(IX-6)": a register in parentheses is never an absolute address.
        if (field == 1 && pattern[0] == '(') {
            size_t n = 0;
            while (n < rest.size() && std::isalnum(static_cast<unsigned char>(rest[n]))) ++n;
            uint32_t ignored = 0;
            if (n > 0 && host.ValueOf(rest.substr(0, n), ignored)) return m;
        }
    }
    // A parenthesis here belongs to a memory operand the pattern does not have: "(1234)" must not
    // fit the immediate "*W1". An expression therefore cannot begin with one.
    if (!rest.empty() && rest[0] == '(') return m;
    // The default Evaluate would reject the closing parenthesis as unread text: "(IX-6)" has
    // become "-6)" and goes on as "-6".
    if (!rest.empty() && rest.back() == ')') rest.pop_back();
    char letter = pattern[field + 1];
    int n = pattern[field + 2] - '0';
    uint32_t value = 0;
    if (letter == 'X') {
        size_t colon = rest.find(':');
        uint32_t xpc = 0, logical = 0;
        if (colon != std::string::npos) {
            if (!host.Evaluate(rest.substr(0, colon), xpc) ||
                !host.Evaluate(rest.substr(colon + 1), logical))
                return m;
        } else {
            uint32_t v = 0;
            if (!host.Evaluate(rest, v)) return m;
            // Splits a physical address so that the logical part lies in E000h-EFFFh: 12345h gives
            // E345h and XPC 4.
            logical = 0xE000 | (v & 0x0FFF);
            // Below E000h the subtraction wraps: 01234h gives XPC FF3h, and FF3000h + E234h cut to
            // 20 bits is 01234h again.
            xpc = ((v - 0xE000) >> 12) & 0xFFF;
        }
        bytes[n] = static_cast<uint8_t>(logical);
        bytes[n + 1] = static_cast<uint8_t>(logical >> 8);
        bytes[n + 2] = static_cast<uint8_t>(xpc);
        bytes[n + 3] = static_cast<uint8_t>(xpc >> 8);
        m.ok = m.valued = true;
        return m;
    }
    if (letter == 'S' && rest.find(':') != std::string::npos) {
        // XPC:address, as the disassembler writes a long address outside the XPC window.
        size_t colon = rest.find(':');
        uint32_t xpc = 0, logical = 0;
        if (!host.Evaluate(rest.substr(0, colon), xpc) ||
            !host.Evaluate(rest.substr(colon + 1), logical))
            return m;
        bytes[n] = static_cast<uint8_t>(logical);
        bytes[n + 1] = static_cast<uint8_t>(logical >> 8);
        bytes[n + 2] = static_cast<uint8_t>(xpc);
        m.ok = m.valued = true;
        return m;
    }
    if (!host.Evaluate(rest, value)) return m;
    if (pattern[field] == '!' && letter == 'E') {
        auto disp = static_cast<int32_t>((value & 0xFFFF) - (next & 0xFFFF));
        // A distance over half the 64K space goes the other way round: from next 0010h to FFF0h is
        // 65504, stored as -32. A 16-bit branch thus reaches any logical address.
        if (disp < -32768 || disp > 32767) disp = static_cast<int16_t>(disp);
        value = static_cast<uint32_t>(disp);
    } else if (pattern[field] == '!') {
        // Target 1000h with next 1002h gives -2, stored as FE. Being out of reach rules out only
        // this row; another candidate can still fit.
        auto disp = static_cast<int32_t>(value - next);
        if (disp < -128 || disp > 127) return m;  // a relative branch cannot reach it
        value = static_cast<uint32_t>(disp);
    }
    switch (letter) {
    case 'L':
    case 'T':
        for (int i = 0; i < (letter == 'L' ? 4 : 3); ++i)
            bytes[n + i] = static_cast<uint8_t>(value >> (8 * i));
        break;
    case 'E':
    case 'W':
        bytes[n] = static_cast<uint8_t>(value);
        bytes[n + 1] = static_cast<uint8_t>(value >> 8);
        break;
    case 'S': {
        // The same split as for X, keeping one byte of XPC: 12345h gives E345h and 04, 01234h
        // gives E234h and F3.
        uint32_t logical = 0xE000 | (value & 0x0FFF);
        bytes[n] = static_cast<uint8_t>(logical);
        bytes[n + 1] = static_cast<uint8_t>(logical >> 8);
        bytes[n + 2] = static_cast<uint8_t>(((value - 0xE000) >> 12) & 0xFF);
        break;
    }
    default: bytes[n] = static_cast<uint8_t>(value); break;
    }
    m.ok = m.valued = true;
    return m;
}

}  // namespace

// Each turn of the loop reads one word: a prefix is stored and the loop goes on, any other
// mnemonic ends in a return. out is written only on success.
int assembleLine(const InstructionSet& set, DisassemblyHost& host, const char* text, uint8_t* out,
                 uint32_t address) {
    if (!text) return 0;
    uint8_t prefixBytes[8];
    int prefixes = 0;
    const char* p = text;
    for (;;) {
        while (blank(*p)) ++p;
        std::string mnemonic;
        while (std::isalnum(static_cast<unsigned char>(*p))) {
            mnemonic += *p++;
            if (mnemonic.size() >= 10) return 0;
        }
        while (blank(*p)) ++p;
        std::vector<const OpcodeEntry*> candidates;
        for (const OpcodeEntry& e : set.rows)
            if (equalNoCase(set.mnemonics[e.mnemonic], mnemonic)) candidates.push_back(&e);
        if (candidates.empty()) return 0;
        const OpcodeEntry* first = candidates.front();
        if (set.prefixRule && first->length == 1 && isPrefixByte(first->bytes[0])) {
            // A prefix needs an instruction behind it, and seven prefixes leave one of the 8
            // output bytes for the opcode.
            if (prefixes >= 7 || !*p) return 0;
            prefixBytes[prefixes++] = first->bytes[0];
            continue;
        }
        std::string operands[2];
        int count = 0;
        if (*p) {
            if (!readOperand(p, operands[0])) return 0;
            count = 1;
            while (blank(*p)) ++p;
            if (*p && *p != ',') return 0;
            if (*p == ',') {
                ++p;
                while (blank(*p)) ++p;
                if (!readOperand(p, operands[1])) return 0;
                count = 2;
                while (blank(*p)) ++p;
                if (*p) return 0;
            }
        }
        const OpcodeEntry* chosen = nullptr;
        uint8_t chosenBytes[8] = {};
        // A row that fits by spelling alone beats one that needed a value. In "LD B,A" the default
        // reader could take A as the hex number 0A, which would fit a byte pattern. The search
        // ends at the second row that needs a value, so a row matched by spelling must stand
        // before that one in the table.
        auto choose = [&] {
            for (const OpcodeEntry* e : candidates) {
                int wanted = (e->operand1 ? 1 : 0) + (e->operand2 ? 1 : 0);
                if (wanted != count) continue;
                if (prefixes + static_cast<int>(e->length) > 8) continue;
                uint8_t bytes[8];
                // Operands are encoded into a copy, so a row that fails on its second operand
                // leaves nothing of the first behind.
                std::memcpy(bytes, e->bytes, sizeof bytes);
                // Must agree with next in disassembleInstruction, or relative branches behind a
                // prefix would be off by its length.
                const uint32_t next = address + static_cast<uint32_t>(prefixes) + e->length;
                bool ok = true, valued = false;
                for (int i = 0; i < count && ok; ++i) {
                    Match m =
                        matchOperand(host, operands[i], set.patterns[i ? e->operand2 : e->operand1],
                                     bytes, next);
                    ok = m.ok;
                    valued = valued || m.valued;
                }
                if (!ok) continue;
                if (!valued) {
                    chosen = e;
                    std::memcpy(chosenBytes, bytes, sizeof bytes);
                    return;
                }
                if (chosen) return;  // the first candidate that needed a value
                chosen = e;
                std::memcpy(chosenBytes, bytes, sizeof bytes);
            }
        };
        choose();
        static const char* const kAccumulator[] = {"ADC", "ADD", "AND", "CP",
                                                   "OR",  "SBC", "SUB", "XOR"};
        bool accumulator = false;
        for (const char* m : kAccumulator) accumulator = accumulator || equalNoCase(mnemonic, m);
        accumulator = accumulator && set.eitherAccumulatorSpelling;
        // The alternate AF is written with or without its prime ("ex af,af").
        if (!chosen && count == 2 && equalNoCase(operands[1], "AF")) {
            operands[1] = "AF'";
            choose();
        }
        // An accumulator instruction written with or without its A ("sub b", "xor a,b"), where
        // the table spells each encoding one way.
        if (!chosen && count == 1 && accumulator) {
            // choose sees operands and count by reference, so rearranging them is enough to search
            // the same candidates again.
            operands[1] = operands[0];
            operands[0] = "A";
            count = 2;
            choose();
        } else if (!chosen && count == 2 && accumulator && equalNoCase(operands[0], "A")) {
            operands[0] = operands[1];
            count = 1;
            choose();
        }
        if (!chosen) return 0;
        std::memcpy(out, prefixBytes, static_cast<size_t>(prefixes));
        std::memcpy(out + prefixes, chosenBytes, chosen->length);
        return prefixes + static_cast<int>(chosen->length);
    }
}

// ---------------------------------------------------------------------------------------------
// The default expression reader

namespace {

// Recursive descent: each level calls the next tighter one, from orExpr down to primary. An error
// sets failed and parsing goes on, so the result counts only once failed and the end position are
// checked. Arithmetic is unsigned 32-bit and wraps.
struct Reader {
    DisassemblyHost& host;
    const std::string& s;
    size_t p = 0;
    bool failed = false;

    void skip() {
        while (p < s.size() && blank(s[p])) ++p;
    }
    bool take(const char* op) {
        skip();
        size_t n = std::strlen(op);
        if (s.compare(p, n, op) != 0) return false;
        // a single < or > is no operator here, nor & as the start of &&
        p += n;
        return true;
    }
    uint32_t primary() {
        skip();
        if (p >= s.size()) {
            failed = true;
            return 0;
        }
        char c = s[p];
        if (c == '(') {
            ++p;
            uint32_t v = orExpr();
            if (!take(")")) failed = true;
            return v;
        }
        if (c == '-') {
            ++p;
            // Binds tighter than the binary operators, so -2+3 is 1. -6 becomes FFFFFFFAh, whose
            // low byte FA is the displacement stored.
            return 0u - primary();
        }
        if (c == '+') {
            ++p;
            return primary();
        }
        if (c == '~') {
            ++p;
            return ~primary();
        }
        size_t b = p;
        while (p < s.size() &&
               (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '_' || s[p] == '$'))
            ++p;
        std::string word = s.substr(b, p - b);
        if (word.empty()) {
            failed = true;
            return 0;
        }
        uint32_t v = 0;
        // Names come before numbers: where the host knows a register BC, its value wins over the
        // hex number BC.
        if (host.ValueOf(word, v)) return v;
        // Numbers are hex, as the disassembler writes them; 0x and a trailing H are allowed.
        std::string digits = word;
        // The H is dropped only from words that start with a digit: 0FFH is 255, while FFH keeps
        // its H and fails.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
            digits = digits.substr(2);
        else if (digits.size() > 1 && (digits.back() == 'H' || digits.back() == 'h') &&
                 std::isdigit(static_cast<unsigned char>(digits[0])))
            digits.pop_back();
        // Eight digits fit 32 bits, which also keeps std::stoul from throwing. Leading zeros count
        // towards the limit.
        if (digits.empty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); })) {
            failed = true;
            return 0;
        }
        return static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    }
    uint32_t mulExpr() {
        uint32_t v = primary();
        for (;;) {
            if (take("*"))
                v *= primary();
            else if (take("/")) {
                uint32_t d = primary();
                if (!d)
                    failed = true;
                else
                    v /= d;
            } else if (take("%")) {
                uint32_t d = primary();
                if (!d)
                    failed = true;
                else
                    v %= d;
            } else
                return v;
        }
    }
    uint32_t addExpr() {
        uint32_t v = mulExpr();
        for (;;) {
            if (take("+"))
                v += mulExpr();
            else if (take("-"))
                v -= mulExpr();
            else
                return v;
        }
    }
    uint32_t shiftExpr() {
        uint32_t v = addExpr();
        for (;;) {
            // The count is masked because shifting by 32 or more is undefined in C++; 1 << 20
            // reads 20 as hex and shifts by 0.
            if (take("<<"))
                v <<= (addExpr() & 31);
            else if (take(">>"))
                v >>= (addExpr() & 31);
            else
                return v;
        }
    }
    // As in C, & binds tighter than ^, and ^ tighter than |, so 1|2&4 is 1.
    uint32_t andExpr() {
        uint32_t v = shiftExpr();
        while (take("&")) v &= shiftExpr();
        return v;
    }
    uint32_t xorExpr() {
        uint32_t v = andExpr();
        while (take("^")) v ^= andExpr();
        return v;
    }
    uint32_t orExpr() {
        uint32_t v = xorExpr();
        while (take("|")) v |= xorExpr();
        return v;
    }
};

}  // namespace

// Text left behind a complete expression is an error, so "1<2" fails and does not give 1. value is
// written only on success.
bool DisassemblyHost::Evaluate(const std::string& expression, uint32_t& value) {
    Reader r{*this, expression};
    uint32_t v = r.orExpr();
    r.skip();
    if (r.failed || r.p != expression.size()) return false;
    value = v;
    return true;
}
