// The Rabbit 4000 disassembler and line assembler: the listing line, the prefixes, the kinds the
// run control acts on, and the round trip of the reference table's rows the table holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <sstream>

#include "debugger/target/disassembler.h"
#include "tests/support/reference_tables.h"

namespace {

class Flat : public DisassemblyHost {
public:
    Flat() {
        addressDigits = 6;
        physicalMask = 0xFFFFFF;
    }
    uint32_t LogicalToPhysical(uint32_t logical) override { return logical; }
};

struct Shown {
    int length;
    std::string line;
    InstructionInfo info;
};

Shown show(std::vector<uint8_t> bytes, uint32_t address) {
    Flat host;
    bytes.resize(bytes.size() + 8, 0);
    Shown s{};
    char text[132];
    s.length = disassembleInstruction(rabbit4kInstructionSet(), host, bytes.data(), text,
                                      sizeof text, address, &s.info);
    s.line = text;
    return s;
}

std::vector<uint8_t> assemble(const std::string& line, uint32_t address) {
    Flat host;
    uint8_t out[16] = {};
    int n = assembleLine(rabbit4kInstructionSet(), host, line.c_str(), out, address);
    return std::vector<uint8_t>(out, out + n);
}

// The instruction after the address and the 14-character byte field.
std::string instructionOf(const std::string& line) {
    return line.size() > 23 ? line.substr(23) : std::string();
}

TEST(Rabbit4kDisassembler, ListingLinesPrefixesAndKinds) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t address;
        int length;
        const char* line;
        uint8_t kind;
    };
    const Case cases[] = {
        {{0x3E, 0x05}, 0x00E123, 2, " 00E123  3E05          LD              A,05", 0},
        {{0x76, 0xCC}, 0x4000, 2, " 004000  76CC          BOOL            HL'", 0},
        {{0x76, 0x7E}, 0x4000, 2, " 004000  767E          LD              A',(HL)", 0},
        {{0x76, 0xD3, 0x7E}, 0x4000, 3, " 004000  76D37E        ALTD IOI LD     A,(HL)", 0},
        {{0x20, 0xFE}, 0x4000, 2, " 004000  20FE          JR              NZ,004000", Branch},
        {{0xCD, 0x00, 0x40}, 0x1000, 3, " 001000  CD0040        CALL            4000", Call},
        {{0x7F, 0x78}, 0x4000, 2, " 004000  7F78          LD              A,B", 0},
        {{0xA0, 0x10}, 0x4000, 2, " 004000  A010          JR              GT,004012", Branch},
        {{0x87, 0x00, 0xE1, 0xF2, 0x0F},
         0x4000,
         5,
         " 004000  8700E1F20F    LLJP            0FF2:E100",
         LongLongJump},
        {{0x98, 0x00, 0x10},
         0x4000,
         3,
         " 004000  980010        JRE             005003",
         LongRelative},
        {{0xED, 0xC3, 0xFC, 0xFF},
         0x4000,
         4,
         " 004000  EDC3FCFF      JRE             NZ,004000",
         LongRelativeIf},
        {{0xED, 0x10, 0xFD},
         0x4000,
         3,
         " 004000  ED10FD        DWJNZ           004000",
         DecJumpNonZero},
        {{0xED, 0x8B}, 0x4000, 2, " 004000  ED8B          LLRET           ", LongLongReturn},
        {{0xDD, 0xEA}, 0x4000, 2, " 004000  DDEA          CALL            (IX)", CallIX},
        {{0xC7, 0x00, 0xE0, 0x12},
         0x4000,
         4,
         " 004000  C700E012      LJP             020000",
         Branch},
        {{0xEF}, 0x4000, 1, " 004000  EF            RST             28H", 12},
        {{0xED, 0x0C, 0x78, 0x56, 0x34, 0x12},
         0x4000,
         6,
         " 004000  ED0C78563412  LD              PW,12345678",
         0},
        {{0x06, 0xFF}, 0x4000, 2, " 004000  06FF          LD              B,FF", 0},
        {{0x78}, 0x4000, 1, " 004000  78            LD              A,B", 0},
        {{0x7F, 0x80}, 0x4000, 2, " 004000  7F80          ADD             A,B", 0},
        {{0x8D, 0xFE}, 0x4000, 2, " 004000  8DFE          LD              A,(PW+FE)", 0},
        {{0x6D, 0x44}, 0x4000, 2, " 004000  6D44          LD              PX,PW+IX", 0},
        {{0x6D, 0x9C, 0x10}, 0x4000, 3, " 004000  6D9C10        LD              PY,PX+10", 0},
        {{0xDD, 0xCF, 0x04}, 0x4000, 3, " 004000  DDCF04        LD              (IX+04),BCDE", 0},
        {{0xED, 0x0B, 0x56, 0x34, 0x12},
         0x4000,
         5,
         " 004000  ED0B563412    LDF             (123456),BC",
         0},
        {{0x9A, 0x00, 0x00, 0x08},
         0x4000,
         4,
         " 004000  9A000008      LDF             A,(080000)",
         0},
        {{0xFD, 0x4F}, 0x4000, 2, " 004000  FD4F          RLC             8,JKHL", 0},
        {{0xED, 0xB4}, 0x4000, 2, " 004000  EDB4          FLAG            LT,HL", 0},
        {{0xED, 0x7C}, 0x4000, 2, " 004000  ED7C          EX              JK',HL", 0},
        {{0xED, 0x80}, 0x4000, 2, " 004000  ED80          COPY            ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Shown s = show(c.bytes, c.address);
        EXPECT_EQ(s.length, c.length);
        EXPECT_EQ(s.line, c.line);
        EXPECT_EQ(s.info.kind, c.kind);
    }
    // A byte that no row takes shows as itself.
    Shown unknown = show({0xED, 0x20}, 0x4000);
    EXPECT_EQ(unknown.length, 1);
    EXPECT_EQ(unknown.info.kind, 0);
}

// Far and physical operands name the symbol that starts at their target; a 24-bit address is
// physical, so the MMU leaves one below 10000h alone.
TEST(Rabbit4kDisassembler, FarAndPhysicalOperandsNameTheirSymbols) {
    class Named : public Flat {
    public:
        uint32_t LogicalToPhysical(uint32_t logical) override {
            return logical > 0xFFFF ? logical : logical + 0x10000;
        }
        std::string SymbolAt(uint32_t physical, bool fileStatic) override {
            if (fileStatic) return physical == 0x123456 ? "table" : "";
            return physical == 0x00F000 ? "low" : physical == 0x153200 ? "far" : "";
        }
    };
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
        uint32_t target;
    };
    const Case cases[] = {
        {{0x9A, 0x56, 0x34, 0x12}, "LDF             A,(table)", 0x123456},
        {{0x8A, 0x00, 0xF0, 0x00}, "LDF             (low),A", 0x00F000},
        {{0x9A, 0x00, 0xF1, 0x00}, "LDF             A,(00F100)", 0x00F100},
        {{0x87, 0x00, 0xE2, 0x45, 0x01}, "LLJP            far", 0x153200},
        {{0x87, 0x00, 0xE3, 0x45, 0x01}, "LLJP            0145:E300", 0x153300},
    };
    for (const Case& c : cases) {
        Named host;
        std::vector<uint8_t> code = c.bytes;
        code.resize(code.size() + 8, 0);
        char text[132];
        InstructionInfo info;
        disassembleInstruction(rabbit4kInstructionSet(), host, code.data(), text, sizeof text,
                               0x4000, &info);
        EXPECT_EQ(instructionOf(text), c.text);
        EXPECT_EQ(info.value, c.target) << c.text;
    }
}

TEST(Rabbit4kDisassembler, LinesAssemble) {
    struct Case {
        const char* line;
        uint32_t address;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"ld a, 5", 0x4000, {0x3E, 0x05}},
        {"ALTD LD A,B", 0x4000, {0x76, 0x78}},
        {"ALTD LD B,C", 0x4000, {0x76, 0x7F, 0x41}},
        {"sub b", 0x4000, {0x7F, 0x90}},
        {"sub a,b", 0x4000, {0x7F, 0x90}},
        {"xor a,(ix+3)", 0x4000, {0xDD, 0xAE, 0x03}},
        {"xor c", 0x4000, {0x7F, 0xA9}},
        {"ld b", 0x4000, {}},
        {"ldf (0x123456),hl", 0x4000, {0x82, 0x56, 0x34, 0x12}},
        {"ld hl,(pw+0FEh)", 0x4000, {0x85, 0xFE}},
        {"ld (pz+hl),bcde", 0x4000, {0xDD, 0x3D}},
        {"ldl px,0x1234", 0x4000, {0xED, 0x1D, 0x34, 0x12}},
        {"add jkhl,bcde", 0x4000, {0xED, 0xC6}},
        {"push pw", 0x4000, {0xED, 0xC5}},
        {"JR NZ,0x3FF0", 0x4000, {0x20, 0xEE}},
        {"LD HL,(0x1234)", 0x4000, {0x2A, 0x34, 0x12}},
        {"LD HL,0x1234", 0x4000, {0x21, 0x34, 0x12}},
        {"llcall 0FF2:E100", 0x4000, {0x8F, 0x00, 0xE1, 0xF2, 0x0F}},
        {"jre z,0x3000", 0x4000, {0xED, 0xCB, 0xFC, 0xEF}},
        {"ld px,0x89ABCDEF", 0x4000, {0xED, 0x1C, 0xEF, 0xCD, 0xAB, 0x89}},
        {"unknown a", 0x4000, {}},
        {"abcdefghij", 0x4000, {}},
        {"ld a,5,6", 0x4000, {}},
        {"ld a ,5", 0x4000, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(assemble(c.line, c.address), c.bytes) << c.line;
}

// The reference table's rows against the table. A row the table holds (one instruction of the
// row's length, named as the row names it) disassembles to a line that assembles back to the
// row's bytes. Every other row is one of that assembler's conveniences: an alias, a form of its
// own syntax, or an expansion into several instructions, which then disassemble one by one.
TEST(Rabbit4kDisassembler, ReferenceRowsRoundTrip) {
    std::string path = test_support::referenceTable("r4k.tsv");
    ORVANE_REQUIRE_REFERENCE(path, "r4k.tsv");
    const InstructionSet& set = rabbit4kInstructionSet();
    auto upper = [](std::string w) {
        for (char& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return w;
    };
    auto known = [&](const std::string& m) {
        return std::find(set.mnemonics.begin(), set.mnemonics.end(), m) != set.mnemonics.end();
    };
    // The instruction's mnemonic in a listing line, after the prefixes.
    auto mnemonicOf = [](const std::string& text) {
        std::istringstream in(text);
        std::string w;
        while (in >> w && (w == "ALTD" || w == "IOI" || w == "IOE")) {}
        return w;
    };
    size_t held = 0;
    std::vector<std::string> wrong;
    for (const test_support::ReferenceRow& row : test_support::readReferenceRows(path)) {
        if (row.text.find("ASMPC") != std::string::npos) continue;  // relative to the row
        std::string mnemonic = mnemonicOf(upper(row.text));
        Shown s = show(row.bytes, 0x4000);
        std::string text = instructionOf(s.line);
        bool whole = s.length == static_cast<int>(row.bytes.size()) && !text.empty();
        // Its own syntax: (hl+) and the like, LDI and LDD with operands, CLR of a register
        // (LD x,0), RLC and RRC for RLCA and RRCA, and the second encoding of JP V.
        static const std::regex stepping(R"(\((hl|bc|de)[+-]\)|\(hl[id]\))");
        static const std::regex jumpV(R"(^j(p|mp)? ?(lo|pe)\b|^j_(lo|pe))");
        bool ownSyntax =
            std::regex_search(row.text, stepping) ||
            ((mnemonic == "LDI" || mnemonic == "LDD") && row.text.find(' ') != std::string::npos) ||
            (mnemonic == "CLR" && row.text != "clr hl" && row.text != "clr hl'") ||
            row.text == "rlc" || row.text == "rrc" || std::regex_search(row.text, jumpV);
        // The loads between A and another register have a one-byte form besides the one behind
        // 7Fh that the reference writes; the line assembler takes the one-byte form.
        const uint8_t b = row.bytes.size() == 2 && row.bytes[0] == 0x7F ? row.bytes[1] : 0;
        bool loadWithA = (b >= 0x78 && b <= 0x7D) || (b >= 0x47 && b <= 0x6F && (b & 7) == 7);
        if (whole && !ownSyntax && (!known(mnemonic) || mnemonicOf(text) == mnemonic)) {
            ++held;
            std::vector<uint8_t> want = row.bytes;
            if (loadWithA) want.erase(want.begin());
            if (assemble(text, 0x4000) != want) wrong.push_back(row.text + " -> " + text);
            continue;
        }
        if (ownSyntax || !known(mnemonic)) continue;
        // An expansion: whole instructions of the table, one after the other.
        size_t at = 0;
        int instructions = 0;
        while (at < row.bytes.size()) {
            Shown part = show(
                std::vector<uint8_t>(row.bytes.begin() + static_cast<long>(at), row.bytes.end()),
                0x4000);
            if (instructionOf(part.line).empty()) break;
            at += static_cast<size_t>(part.length);
            ++instructions;
        }
        if (at != row.bytes.size() || instructions < 2)
            wrong.push_back(row.text + ": not held -> " + text);
    }
    EXPECT_GT(held, 9000u);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " rows, first: "
                               << ::testing::PrintToString(std::vector<std::string>(
                                      wrong.begin(),
                                      wrong.begin() + std::min<size_t>(20, wrong.size())));
}

}  // namespace
