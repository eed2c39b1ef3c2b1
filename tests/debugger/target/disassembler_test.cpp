// The disassembler and line assembler engine over the three instruction tables.
#include "debugger/target/disassembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/reference_tables.h"

namespace {

// A target whose MMU maps every logical address to itself plus an offset, with a few symbols.
class Host : public DisassemblyHost {
public:
    // Added to each logical address before the result is masked with physicalMask. At 0 an
    // in-range address maps to itself, which most tests rely on.
    uint32_t offset = 0;
    // Both maps are keyed by physical address, so a symbol must be entered at the address after
    // the offset: with offset 0x10000, logical 0x1234 needs the key 0x11234.
    std::map<uint32_t, std::string> globals, statics;
    std::map<std::string, uint32_t> values;
    uint32_t LogicalToPhysical(uint32_t logical) override {
        return (logical + offset) & physicalMask;
    }
    // An empty string means that no symbol sits exactly at this address. There is no
    // nearest-symbol search, so an address one byte into a function has no name here.
    std::string SymbolAt(uint32_t physical, bool fileStatic) override {
        auto& m = fileStatic ? statics : globals;
        auto it = m.find(physical);
        return it == m.end() ? "" : it->second;
    }
    // On an unknown name the result is false and value keeps what the caller had in it.
    bool ValueOf(const std::string& name, uint32_t& value) override {
        auto it = values.find(name);
        if (it == values.end()) return false;
        value = it->second;
        return true;
    }
};

// Appends eight zero bytes, so that a decoder looking ahead for a longer row stays inside the
// vector even when the test gives one byte.
std::vector<uint8_t> padded(std::vector<uint8_t> b) {
    b.resize(b.size() + 8, 0);
    return b;
}

struct Shown {
    int length;
    std::string line;
    InstructionInfo info;
};

// Disassembles one instruction with a text buffer. Without a host, a fresh one is used that maps
// addresses to themselves and knows no symbols, so operands come out as numbers.
Shown show(const InstructionSet& set, std::vector<uint8_t> bytes, uint32_t address = 0x01234,
           Host* host = nullptr) {
    Host own;
    Host& h = host ? *host : own;
    std::vector<uint8_t> code = padded(std::move(bytes));
    Shown s{};
    char text[128];
    // A marker no test expects from decoding: if it is still there afterwards, the disassembler
    // did not set the value.
    s.info.value = 0xDEAD;
    s.length = disassembleInstruction(set, h, code.data(), text, sizeof text, address, &s.info);
    s.line = text;
    return s;
}

// The instruction part of a listing line (after the address and the byte field).
std::string instructionOf(const std::string& line, size_t bytes, int digits = 5) {
    // The byte field is padded to 12 characters at five digits. The instruction then starts at 1 +
    // 5 + 2 + 12 = column 20, and more than six bytes would push it further right. The line must
    // reach that column or substr throws, so the short line of an unknown byte is compared whole
    // instead.
    size_t width = 2 * static_cast<size_t>(digits + 1);
    return line.substr(1 + static_cast<size_t>(digits) + 2 + std::max(width, bytes * 2));
}

// A refused line has length 0 and gives an empty vector, which is how the tables below spell a
// refusal. The output buffer is not initialised, so just the first n bytes are read.
std::vector<uint8_t> assemble(const InstructionSet& set, const std::string& text,
                              uint32_t address = 0x01234, Host* host = nullptr) {
    Host own;
    uint8_t out[8];
    int n = assembleLine(set, host ? *host : own, text.c_str(), out, address);
    return std::vector<uint8_t>(out, out + n);
}

}  // namespace

TEST(Disassembler, LaysOutTheLineInColumns) {
    Shown s = show(z80InstructionSet(), {0x3E, 0x12});
    EXPECT_EQ(s.line, " 01234  3E12        LD              A,12");
    // 20 columns for address and bytes, 16 for the padded mnemonic and 4 for "A,12".
    EXPECT_EQ(s.line.size(), 40u);
    EXPECT_EQ(s.length, 2);
    EXPECT_EQ(s.info.kind, Sequential);
    EXPECT_EQ(s.info.value, 0x12u);
    // A line never runs past the buffer.
    char small[10];
    Host h;
    std::vector<uint8_t> code = padded({0x3E, 0x12});
    // Ten bytes hold nine characters and the terminating zero, so the text stops after the first
    // digit of 3E. The length is still 2: cutting the text must not change how far a caller steps.
    // A null info pointer is accepted.
    EXPECT_EQ(disassembleInstruction(z80InstructionSet(), h, code.data(), small, sizeof small,
                                     0x01234, nullptr),
              2);
    EXPECT_STREQ(small, " 01234  3");
}

TEST(Disassembler, UnknownBytesTakeOneByte) {
    // No row matches CB 30, so the line shows the one byte and no instruction text. A length of 1
    // rather than 0 keeps a listing loop moving forward.
    Shown s = show(z80InstructionSet(), {0xCB, 0x30});
    EXPECT_EQ(s.line, " 01234  CB");
    EXPECT_EQ(s.length, 1);
    EXPECT_EQ(s.info.value, 0xDEADu) << "left unchanged";
    EXPECT_NE(show(z80InstructionSet(), {0x30, 0x00}).line.find("JR              NC,"),
              std::string::npos);
    Shown e0 = show(rabbitInstructionSet(), {0xE0});
    EXPECT_EQ(instructionOf(e0.line, 1), "RET             NV");
    EXPECT_EQ(e0.info.kind, Return);
    // Although four bytes are given, the miss consumes ED alone, and decoding would go on at 63.
    Shown ed63 = show(z80InstructionSet(), {0xED, 0x63, 0x34, 0x12});
    EXPECT_EQ(ed63.length, 1);
}

TEST(Disassembler, TakesRabbitPrefixesAtMostTwiceAndOnceEach) {
    const InstructionSet& r = rabbitInstructionSet();
    // On the Rabbit D3 is IOI, DB is IOE and 76 is ALTD. The prefix word shares the 16-character
    // mnemonic column, so the operands stay aligned with those of unprefixed lines.
    Shown ioi = show(r, {0xD3, 0x7E});
    EXPECT_EQ(ioi.length, 2);
    EXPECT_EQ(ioi.line, " 01234  D37E        IOI LD          A,(HL)");
    // The second D3 repeats a prefix already taken, so it ends the instruction itself. The length
    // is 2 and 7E is left to be decoded as the next instruction.
    Shown twice = show(r, {0xD3, 0xD3, 0x7E});
    EXPECT_EQ(twice.length, 2);
    EXPECT_EQ(twice.line, " 01234  D3D3        IOI IOI         ");
    // After two different prefixes a third one is no longer put in front of an instruction: it
    // closes this one at three bytes, and again 7E stays behind.
    Shown three = show(r, {0x76, 0xDB, 0xD3, 0x7E});
    EXPECT_EQ(three.length, 3);
    EXPECT_EQ(three.line, " 01234  76DBD3      ALTD IOE IOI    ");
    // When a primed spelling exists, ALTD is shown as the prime on the destination. The ADD below
    // has no such spelling and keeps the prefix word.
    Shown alt = show(r, {0x76, 0x78});
    EXPECT_EQ(alt.length, 2);
    EXPECT_EQ(instructionOf(alt.line, 2), "LD              A',B");
    Shown altAdd = show(r, {0x76, 0x80});
    EXPECT_EQ(instructionOf(altAdd.line, 2), "ALTD ADD        A,B");
    // The same byte 76 is a complete instruction on the Z80, so prefixes must be recognised per
    // instruction set and not by value alone.
    EXPECT_EQ(instructionOf(show(z80InstructionSet(), {0x76}).line, 1), "HALT            ");
    EXPECT_EQ(instructionOf(show(r, {0x5B}).line, 1), "IDET            ");
    // 4B could be decoded alone, but the two-byte row 4B 42 is longer and wins.
    Shown pair = show(r, {0x4B, 0x42});
    EXPECT_EQ(pair.length, 2);
    EXPECT_EQ(instructionOf(pair.line, 2), "LD              BC,DE");
}

// Long rows win over shorter ones, and of rows with the same bytes the last in table order.
TEST(Disassembler, PrefersLongRowsAndTheLongSpelling) {
    const InstructionSet* sets[] = {&rabbitInstructionSet(), &z180InstructionSet(),
                                    &z80InstructionSet()};
    for (const InstructionSet* set : sets)
        EXPECT_EQ(instructionOf(show(*set, {0x80}).line, 1), "ADD             A,B") << set->name;
    // A row with a leading ED must be matched whole, or the ED would be listed as an unknown byte
    // of length 1.
    EXPECT_EQ(instructionOf(show(z80InstructionSet(), {0xED, 0x6D}).line, 2),
              "ADD             HL,A");
    EXPECT_EQ(instructionOf(show(z180InstructionSet(), {0xED, 0x38, 0x05}).line, 3),
              "IN0             A,(05)");
    EXPECT_EQ(instructionOf(show(rabbitInstructionSet(), {0xD4, 0x00}).line, 2),
              "LD              (SP+00),HL");
    EXPECT_EQ(instructionOf(show(z80InstructionSet(), {0xDD, 0x7E, 0xFF}).line, 3),
              "LD              A,(IX+FF)");
}

TEST(Disassembler, ShowsAddressesAsSymbolsAndWordsAsWritten) {
    Host h;
    h.offset = 0x10000;  // the MMU maps logical 0x1234 to 0x11234
    h.globals[0x11234] = "main";
    h.statics[0x12000] = "helper";
    const InstructionSet& r = rabbitInstructionSet();
    // The operand 0x1234 is looked up at its physical address 0x1234 + 0x10000 = 0x11234, where
    // main is entered. The reported value is that physical address too.
    Shown call = show(r, {0xCD, 0x34, 0x12}, 0x01234, &h);
    EXPECT_EQ(instructionOf(call.line, 3), "CALL            main");
    EXPECT_EQ(call.info.kind, Call);
    EXPECT_EQ(call.info.value, 0x11234u);
    // Text and value differ on purpose: the text keeps the 5678 of the instruction, while
    // info.value holds the translated 0x15678.
    Shown imm = show(r, {0x21, 0x78, 0x56}, 0x01234, &h);
    EXPECT_EQ(instructionOf(imm.line, 3), "LD              HL,5678")
        << "an immediate word is shown as written";
    EXPECT_EQ(imm.info.value, 0x15678u);
    EXPECT_EQ(instructionOf(show(r, {0xC3, 0x00, 0x20}, 0, &h).line, 3), "JP              helper")
        << "file-static names on the Rabbit";
    // Same bytes and same host as the line before, but this set does not show file-static names,
    // so the logical address is printed.
    EXPECT_EQ(instructionOf(show(z80InstructionSet(), {0xC3, 0x00, 0x20}, 0, &h).line, 3),
              "JP              2000");
    EXPECT_EQ(instructionOf(show(r, {0xC3, 0x00, 0x00}, 0, &h).line, 3), "JP              0000");
    // The displacement FE is -2, counted from the end of the two-byte instruction: 0x1234 + 2 - 2
    // = 0x1234. The target is shown in the address space of the given address, without the host's
    // offset.
    Shown jr = show(r, {0x18, 0xFE}, 0x01234, &h);
    EXPECT_EQ(instructionOf(jr.line, 2), "JR              01234");
    EXPECT_EQ(jr.info.kind, Jump);
    EXPECT_EQ(show(z80InstructionSet(), {0x18, 0xFE}).info.kind, Branch);
    // Long jumps: inside the XPC window as the physical address, elsewhere as XPC:address.
    Shown ljp = show(r, {0xC7, 0x23, 0xE1, 0x10});
    // The XPC byte 0x10 counts in steps of 0x1000, so the physical address is 0xE123 + 0x10000 =
    // 0x1E123.
    EXPECT_EQ(instructionOf(ljp.line, 4), "LJP             1E123");
    EXPECT_EQ(ljp.info.value, 0x1E123u);
    Shown high = show(r, {0xC7, 0x23, 0xF1, 0x10});
    EXPECT_EQ(instructionOf(high.line, 4), "LJP             10:F123");
    // The value is the same kind of sum as for the address in the window, here 0x1F123. Just the
    // spelling in the text changes, so callers can use the value without parsing the line.
    EXPECT_EQ(high.info.value, 0x10000u + 0xF123u);
    EXPECT_EQ(high.info.kind, Branch);
    EXPECT_EQ(show(r, {0xCF, 0x23, 0xE1, 0x10}).info.kind, LongCall);
}

TEST(Disassembler, ReportsTheFlowKindWithoutAText) {
    Host h;
    struct Case {
        const InstructionSet* set;
        std::vector<uint8_t> bytes;
        // For restarts the kind carries the vector number: EF is vector 28h, and 0x28 / 8 = 5
        // gives Restart + 5, while C7 is vector 0. The same byte may have another kind in another
        // set, as C9 shows.
        uint8_t kind;
    } cases[] = {
        {&rabbitInstructionSet(), {0xC9}, ReturnAlways},
        {&z80InstructionSet(), {0xC9}, Return},
        {&rabbitInstructionSet(), {0xEF}, Restart + 5},
        {&z80InstructionSet(), {0xC7}, Restart},
        {&rabbitInstructionSet(), {0xED, 0x45}, LongReturn},
        {&rabbitInstructionSet(), {0xED, 0x75}, SystemCall},
        {&rabbitInstructionSet(), {0xDD, 0xE9}, JumpIX},
        {&z80InstructionSet(), {0xCC, 0, 0}, Branch},
        {&rabbitInstructionSet(), {0xE2, 0, 0}, Branch},
        {&rabbitInstructionSet(), {0x10, 0}, Branch},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> code = padded(c.bytes);
        InstructionInfo info;
        // Any number the decoder would not produce here will do; it must survive the call, because
        // the value is worked out along with the text.
        info.value = 7;
        // A null text of size 0 asks for length and kind alone. The length must cover the operand
        // bytes too, so each case lists its whole instruction.
        EXPECT_EQ(disassembleInstruction(*c.set, h, code.data(), nullptr, 0, 0, &info),
                  static_cast<int>(c.bytes.size()));
        EXPECT_EQ(info.kind, c.kind) << c.set->name << " " << int(c.bytes[0]);
        EXPECT_EQ(info.value, 7u) << "no text: the value stays";
    }
}

TEST(LineAssembler, ParsesMnemonicOperandsAndPrefixes) {
    const InstructionSet& r = rabbitInstructionSet();
    const InstructionSet& z = z80InstructionSet();
    struct Case {
        const InstructionSet* set;
        const char* line;
        // Empty means that the line must be refused. Plain numbers are read as hex with this
        // engine and host, so "LD A,(1234)" ends in 34 12 and "RST 28" is EF. A displacement below
        // the register is stored as a two's complement byte: -6 becomes 256 - 6 = FA.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {&z, "ld a,b", {0x78}},
        {&z, "  LD   A , B", {}},  // a blank before the comma
        {&z, "add b", {0x80}},
        {&z, "ADD A,B", {0x80}},
        {&z, "LD A,(1234)", {0x3A, 0x34, 0x12}},
        {&z, "HALT", {0x76}},
        {&z, "LD A,B,C", {}},
        {&z, "LDABCDEFGHIJ", {}},
        {&z, "LD HL,12345678901234567890", {}},
        {&z, "FROB A", {}},
        {&r, "XOR A,B", {}},
        {&r, "XOR B", {0xA8}},
        {&z, "XOR A,B", {0xA8}},
        {&r, "IOI", {}},
        {&r, "IOI LD A,(HL)", {0xD3, 0x7E}},
        {&r, "altd ioi ld a,(hl)", {0x76, 0xD3, 0x7E}},
        {&r, "LD A',B", {0x76, 0x78}},
        {&r, "LD (SP),HL", {0xD4, 0x00}},
        {&r, "LD (SP+4),HL", {0xD4, 0x04}},
        {&r, "LD BC,DE", {0x4B, 0x42}},
        {&r, "RST 28H", {0xEF}},
        {&z, "RST 28", {0xEF}},
        {&z180InstructionSet(), "OUT0 (05),A", {0xED, 0x39, 0x05}},
        {&z, "LD (IX+FF),A", {0xDD, 0x77, 0xFF}},
        {&z, "LD A,1+2*3", {0x3E, 0x07}},
        {&z, "LD A,(2)", {0x3A, 0x02, 0x00}},
        {&z, "LD A,xyz", {}},
        // The spellings people type: a displacement left out or below the register, a restart
        // vector by its value, the alternate AF without its prime.
        {&z, "LD A,(IX)", {0xDD, 0x7E, 0x00}},
        {&z, "LD A,(IX-6)", {0xDD, 0x7E, 0xFA}},
        {&z, "LD A,(IX+-6)", {0xDD, 0x7E, 0xFA}},
        {&z, "LD (IY),B", {0xFD, 0x70, 0x00}},
        {&z180InstructionSet(), "RST 8", {0xCF}},
        {&z180InstructionSet(), "RST 08H", {0xCF}},
        {&z180InstructionSet(), "RST 08", {0xCF}},
        {&z, "RST 7", {}},
        {&z, "EX AF,AF", {0x08}},
        {&z, "EX AF,AF'", {0x08}},
        {&r, "EX AF,AF", {0x08}},
        {&r, "LD HL,(SP)", {0xC4, 0x00}},
    };
    // The default host knows no names, which is why "LD A,xyz" has to fail.
    for (const Case& c : cases)
        EXPECT_EQ(assemble(*c.set, c.line), c.bytes) << c.set->name << ": " << c.line;
}

// The mended rules: relative branches must reach their target, counted from the end of the whole
// instruction; long addresses go in as the physical address or as XPC:address.
TEST(LineAssembler, RefusesRelativeBranchesOutOfRange) {
    const InstructionSet& r = rabbitInstructionSet();
    EXPECT_TRUE(assemble(r, "JR 1200", 0x1000).empty()) << "200 bytes away";
    // The instruction ends at 0x1002, and 0x1081 - 0x1002 = 0x7F is the largest forward step of a
    // signed byte. One address further is refused instead of wrapping to a backward jump.
    EXPECT_EQ(assemble(r, "JR 1081", 0x1000), (std::vector<uint8_t>{0x18, 0x7F}));
    EXPECT_EQ(assemble(r, "JR 1082", 0x1000), std::vector<uint8_t>{});
    // The backward limit: 0xF82 - 0x1002 = -0x80, stored as 80. The next lower address no longer
    // fits.
    EXPECT_EQ(assemble(r, "JR F82", 0x1000), (std::vector<uint8_t>{0x18, 0x80}));
    EXPECT_EQ(assemble(r, "JR F81", 0x1000), std::vector<uint8_t>{});
    // The ALTD byte counts towards the end of the instruction: 0x1000 - 0x1003 = -3, stored as FD.
    // Counting from DJNZ alone would land one byte off.
    EXPECT_EQ(assemble(r, "ALTD DJNZ 1000", 0x1000), (std::vector<uint8_t>{0x76, 0x10, 0xFD}));
    EXPECT_EQ(instructionOf(show(r, {0x76, 0x10, 0xFD}, 0x01000).line, 3), "ALTD DJNZ       01000");
    // A physical address is split so that it lies in the E000 window: 0xE345 + 4 * 0x1000 =
    // 0x12345, hence address E345 and XPC 04. With the colon form, on the next line, both parts go
    // in unchanged.
    EXPECT_EQ(assemble(r, "LJP 12345"), (std::vector<uint8_t>{0xC7, 0x45, 0xE3, 0x04}));
    EXPECT_EQ(assemble(r, "LJP 56:1234"), (std::vector<uint8_t>{0xC7, 0x34, 0x12, 0x56}));
}

TEST(LineAssembler, RegisterNamesAreValuesOnlyWhereNoRegisterRowMatches) {
    Host h;
    h.values["count"] = 0x42;
    h.values["B"] = 0x99;  // a register's current value
    const InstructionSet& z = z80InstructionSet();
    EXPECT_EQ(assemble(z, "LD A,count", 0, &h), (std::vector<uint8_t>{0x3E, 0x42}));
    EXPECT_EQ(assemble(z, "LD A,B", 0, &h), (std::vector<uint8_t>{0x78}));
    // No register operand is spelled "B+1", so the text is evaluated as an expression with the
    // value of B: 0x99 + 1 = 0x9A. The plain B above matches a register row first and never
    // reaches that value.
    EXPECT_EQ(assemble(z, "LD A,B+1", 0, &h), (std::vector<uint8_t>{0x3E, 0x9A}));
}

// ---------------------------------------------------------------------------------------------
// Against the reference tables: every row disassembles to the instruction the row names and
// assembles back to its bytes.

namespace {

using RefRow = test_support::ReferenceRow;

std::string upper(std::string s) {
    // The cast matters because toupper is undefined for negative values other than EOF, which a
    // signed char can hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string strip(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

std::vector<std::string> splitOperands(const std::string& s) {
    std::vector<std::string> out;
    // A blank list means no operands. Without this check the final push_back would report one
    // empty operand, and the counts compared later would differ.
    if (strip(s).empty()) return out;
    std::string cur;
    for (char c : s) {
        if (c == ',') {
            out.push_back(strip(cur));
            cur.clear();
        } else
            cur += c;
    }
    out.push_back(strip(cur));
    return out;
}

// The other assembler's numbers: decimal, 0x hex, ASMPC for the instruction's address, + and -.
bool refValue(const std::string& s, uint32_t asmpc, int64_t& v) {
    v = 0;
    size_t p = 0;
    // A sign applies to the next number and then falls back to plus. In a row of signs the last
    // one wins, so "+-6" reads as -6, the form that displacements are brought into below.
    int sign = 1;
    bool any = false;
    while (p < s.size()) {
        if (s[p] == '+') {
            sign = 1;
            ++p;
            continue;
        }
        if (s[p] == '-') {
            sign = -1;
            ++p;
            continue;
        }
        int64_t t = 0;
        // The text must already be upper case. With asmpc at 0x4000, "ASMPC-0X10" gives 0x3FF0.
        // compare stops at the end of the string, so a short rest simply does not match.
        if (s.compare(p, 5, "ASMPC") == 0) {
            t = asmpc;
            p += 5;
        } else if (s.compare(p, 2, "0X") == 0) {
            size_t e = p + 2;
            while (e < s.size() && std::isxdigit(static_cast<unsigned char>(s[e]))) ++e;
            t = std::stoll(s.substr(p + 2, e - p - 2), nullptr, 16);
            p = e;
        } else if (std::isdigit(static_cast<unsigned char>(s[p]))) {
            size_t e = p;
            while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
            t = std::stoll(s.substr(p, e - p));
            p = e;
        } else
            return false;
        v += sign * t;
        sign = 1;
        any = true;
    }
    // An empty text or a lone sign has no number and is refused, though v is then 0.
    return any;
}

// Drops the first prime of an operand list (an alternate destination stands for ALTD).
bool dropPrime(std::vector<std::string>& ops) {
    // One prime is removed from the first operand that has one. A prime in a later operand belongs
    // to that operand and must stay for the comparison.
    for (std::string& o : ops) {
        size_t q = o.find('\'');
        if (q != std::string::npos) {
            o.erase(q, 1);
            return true;
        }
    }
    return false;
}

// Whether our row and operand texts name the same instruction as the reference text.
bool sameInstruction(const InstructionSet& set, const RefRow& ref, const OpcodeEntry& row,
                     int prefixes, const std::string& ourText, uint32_t address) {
    // Prefix words, mnemonic, operands of both sides.
    auto split = [](const std::string& text, std::vector<std::string>& words, std::string& mnemonic,
                    std::string& rest) {
        // Leading prefix words are collected in any order, the first other word is the mnemonic,
        // and the remainder goes uncut into rest for splitOperands.
        std::istringstream in(text);
        std::string w;
        while (in >> w) {
            std::string u = upper(w);
            if (u == "ALTD" || u == "IOI" || u == "IOE") {
                words.push_back(u);
                continue;
            }
            mnemonic = u;
            break;
        }
        std::getline(in, rest);
    };
    std::vector<std::string> theirWords, ourWords;
    std::string theirMnemonic, ourMnemonic, theirRest, ourRest;
    split(ref.text, theirWords, theirMnemonic, theirRest);
    split(ourText, ourWords, ourMnemonic, ourRest);
    std::vector<std::string> theirs = splitOperands(upper(theirRest)),
                             ours = splitOperands(ourRest);
    // An ALTD byte in front: a primed destination on either side is the prefix.
    size_t altdAt = static_cast<size_t>(
        std::find(ref.bytes.begin(), ref.bytes.begin() + prefixes + 1, 0x76) - ref.bytes.begin());
    if (altdAt <= static_cast<size_t>(prefixes)) {
        auto norm = [](std::vector<std::string>& words, std::vector<std::string>& ops) {
            // Brings both spellings to one form: "LD A',B" and "altd ld a, b" each become the word
            // ALTD with operands A and B. If the word is already there, a remaining prime is kept.
            if (std::find(words.begin(), words.end(), "ALTD") == words.end() && dropPrime(ops))
                words.push_back("ALTD");
        };
        norm(theirWords, theirs);
        norm(ourWords, ours);
    }
    // The order in which the prefixes are written carries no meaning for this comparison, so both
    // lists are sorted first.
    std::sort(theirWords.begin(), theirWords.end());
    std::sort(ourWords.begin(), ourWords.end());
    if (theirWords != ourWords || theirMnemonic != ourMnemonic) return false;
    std::vector<std::string> patterns;
    // Index 0 stands for no operand. The patterns must line up one to one with our operand texts,
    // because the loop below uses one index for both.
    for (uint32_t p : {row.operand1, row.operand2})
        if (p) patterns.push_back(set.patterns[p]);
    if (patterns.size() != ours.size()) return false;
    static const std::set<std::string> accumulator = {"ADD", "ADC", "SUB", "SBC", "AND",
                                                      "XOR", "OR",  "CP",  "CPL", "NEG"};
    // One side may leave out the accumulator, as "add b" for "ADD A,B". The pattern is erased with
    // the operand to keep the two lists in step.
    if (accumulator.count(ourMnemonic) && ours.size() == theirs.size() + 1 && ours[0] == "A") {
        ours.erase(ours.begin());
        patterns.erase(patterns.begin());
    }
    if (ourMnemonic == "DJNZ" && theirs.size() == 2 && theirs[0] == "B")
        theirs.erase(theirs.begin());
    if ((ourMnemonic == "LJP" || ourMnemonic == "LCALL") && theirs.size() == 2) {
        int64_t x, l;
        if (!refValue(theirs[0], address, x) || !refValue(theirs[1], address, l)) return false;
        char buf[32];
        // Puts the bank and address operands of the reference into our one-operand form, so that
        // 16 and 0xF123 compare as "10:F123".
        std::snprintf(buf, sizeof buf, "%02X:%04X", static_cast<unsigned>(x),
                      static_cast<unsigned>(l));
        theirs = {buf};
    }
    if (ours.size() != theirs.size()) return false;
    for (size_t i = 0; i < ours.size(); ++i) {
        const std::string& pattern = patterns[i];
        std::string t = theirs[i];
        for (const char* reg : {"(IX", "(IY", "(HL", "(SP"}) {
            std::string r = reg;
            // Reference displacements take the shape of the patterns: "(IX-6)" becomes "(IX+-6)".
            // A bare "(IX)" becomes "(IX+0)", but just where the pattern has a displacement, so
            // that a plain "(HL)" is left alone.
            if (t.compare(0, r.size() + 1, r + "-") == 0) t = r + "+" + t.substr(r.size());
            if (t == r + ")" && pattern.rfind(r + "+*B", 0) == 0) t = r + "+0)";
        }
        if (ours[i] == t) continue;
        // A '*' or '!' marks where the number begins in a pattern, followed by a letter for its
        // kind. Text before it must agree literally. A pattern without a mark can differ only in
        // the spelling of a restart vector, where our "28H" equals a reference 40.
        size_t field = pattern.find_first_of("*!");
        if (field == std::string::npos) {
            // RST vectors: hex on our side.
            int64_t v;
            std::string o = ours[i];
            if (!o.empty() && o.back() == 'H') o.pop_back();
            if (ourMnemonic == "RST" && refValue(t, address, v) && std::stoll(o, nullptr, 16) == v)
                continue;
            return false;
        }
        if (t.compare(0, field, pattern, 0, field) != 0 || ours[i].size() < field) return false;
        std::string rest = t.substr(field);
        if (!rest.empty() && rest.back() == ')' && pattern.back() == ')') rest.pop_back();
        std::string mine = ours[i].substr(field);
        if (!mine.empty() && mine.back() == ')' && pattern.back() == ')') mine.pop_back();
        int64_t v;
        if (!refValue(rest, address, v)) return false;
        char letter = pattern[field + 1];
        // A text with a colon is no single hex number and would be cut short by stoul, so it is
        // set to 0 here; for the letter S it is rejected below.
        uint32_t got = mine.find(':') != std::string::npos
                           ? 0
                           : static_cast<uint32_t>(std::stoul(mine, nullptr, 16));
        uint32_t want = static_cast<uint32_t>(v);
        // Byte fields compare by their low eight bits, so our FA equals a reference -6. Other
        // numbers compare by the low sixteen, which drops the fifth digit of a physical address.
        if (letter == 'B' && pattern[field] == '*') {
            if ((got & 0xFF) != (want & 0xFF)) return false;
        } else if (letter == 'S' && mine.find(':') != std::string::npos) {
            return false;
        } else if ((got & 0xFFFF) != (want & 0xFFFF)) {
            return false;
        }
    }
    return true;
}

const std::vector<std::regex>& undocumentedZ80() {
    // Matched against the lower-case reference text, with blanks as the table writes them. The
    // list is static because it is used for each spelling of each row, and building a regex is
    // slow.
    static const std::vector<std::regex> k = {
        std::regex(R"(i[xy][hl])"),
        std::regex(R"(\(i[xy][^)]*\), [a-l]$)"),
        std::regex(R"(^ld [a-l], [a-z]+ )"),
        std::regex(R"(^(sll|sli|sl1|sls|swap) )"),
        std::regex(R"(^out \((c|bc)\), (0|f))"),
        std::regex(R"(^in (f, )?\((c|bc)\)$)"),
        std::regex(R"(^(and|or|xor) i[xy], (bc|de)$)"),
        std::regex(R"(^(bool|neg) i[xy]$)"),
        std::regex(R"(^ld (i[xy], (bc|de)|(bc|de), i[xy])$)"),
    };
    return k;
}

void checkReference(const InstructionSet& set, const char* name, bool z80Family) {
    std::string file = test_support::referenceTable(name);
    ORVANE_REQUIRE_REFERENCE(file, name);
    std::vector<RefRow> rows = test_support::readReferenceRows(file);
    // Used as the address of the first instruction and as ASMPC for the reference, so relative
    // targets on both sides are counted from the same place.
    const uint32_t address = 0x04000;
    Host host;
    // Rows of the same bytes are spellings of one instruction: one of them must be ours.
    std::map<std::vector<uint8_t>, std::vector<const RefRow*>> byBytes;
    // The map holds pointers into rows, so rows must not grow or be reordered from here on.
    for (const RefRow& r : rows) byBytes[r.bytes].push_back(&r);
    int named = 0, failures = 0;
    for (const auto& [bytes, spellings] : byBytes) {
        bool odd = false;
        if (z80Family)
            for (const RefRow* r : spellings)
                for (const std::regex& re : undocumentedZ80())
                    odd = odd || std::regex_search(r->text, re);
        // One matching spelling is enough to leave out the whole byte sequence, together with its
        // other names.
        if (odd) continue;
        std::vector<uint8_t> code = padded(bytes);
        std::string why;
        size_t at = 0;
        int instructions = 0;
        std::string ourText;
        const OpcodeEntry* row = nullptr;
        int prefixes = 0;
        // One reference row may stand for several of our instructions. Each is decoded at its own
        // address and must assemble back to its own bytes; the first failure ends the loop.
        while (at < bytes.size() && why.empty()) {
            char text[128];
            uint32_t here = address + static_cast<uint32_t>(at);
            int n = disassembleInstruction(set, host, code.data() + at, text, sizeof text, here,
                                           nullptr);
            // The row and prefix count are fetched separately, since the disassembler hands out
            // text and length but not the table entry that sameInstruction needs.
            row = findInstruction(set, code.data() + at, prefixes);
            if (!row)
                why = "unknown bytes";
            else {
                std::string insn = instructionOf(text, static_cast<size_t>(n));
                ourText = insn;
                uint8_t back[8];
                int m = assembleLine(set, host, insn.c_str(), back, here);
                // The lengths are compared first, so memcmp does not look at bytes the assembler
                // never wrote.
                if (m != n || std::memcmp(back, code.data() + at, static_cast<size_t>(n)) != 0)
                    why = "\"" + insn + "\" assembles to other bytes";
            }
            at += static_cast<size_t>(n);
            ++instructions;
        }
        // The other assembler's aliases (mnemonics that are no instruction of the set) only go back.
        bool alias = true;
        for (const RefRow* r : spellings) {
            std::istringstream in(r->text);
            std::string w;
            // The empty loop skips the prefix words and leaves w on the mnemonic. The row counts
            // as an alias just if none of its spellings has a mnemonic of this set.
            while (in >> w && (w == "altd" || w == "ioi" || w == "ioe")) {}
            alias = alias && std::find(set.mnemonics.begin(), set.mnemonics.end(), upper(w)) ==
                                 set.mnemonics.end();
        }
        // Names are compared for single instructions alone: row, prefixes and ourText describe the
        // last one decoded and would not cover a longer sequence.
        if (why.empty() && instructions == 1 && !alias) {
            bool any = false;
            for (const RefRow* r : spellings)
                any = any || sameInstruction(set, *r, *row, prefixes, ourText, address);
            // Two names of one encoding: the Rabbit 3000A's IDET is the Rabbit 2000's LD E,E.
            if (!any && !(spellings.front()->text == "ld e, e" && ourText.rfind("IDET", 0) == 0))
                why = "shown as \"" + ourText + "\"";
            else
                ++named;
        }
        // Each failure is counted, but the first 25 are printed, so a broken table does not flood
        // the log.
        if (!why.empty() && ++failures <= 25)
            ADD_FAILURE() << name << ": " << spellings.front()->text << ": " << why;
    }
    EXPECT_EQ(failures, 0) << name;
    // Guards against a pass without work, for example when the table is read as empty or the
    // filter drops nearly all of it.
    EXPECT_GT(named, 500) << name;
}

}  // namespace

TEST(DisassemblerReference, Rabbit3000ARows) {
    checkReference(rabbitInstructionSet(), "r3k.tsv", false);
}
TEST(DisassemblerReference, Rabbit2000ARows) {
    // Checked with the same instruction set as the r3k table; with z80Family false, no spelling is
    // filtered out.
    checkReference(rabbitInstructionSet(), "r2ka.tsv", false);
}
TEST(DisassemblerReference, Z180Rows) { checkReference(z180InstructionSet(), "z180.tsv", true); }
TEST(DisassemblerReference, Z80Rows) { checkReference(z80InstructionSet(), "z80.tsv", true); }
