// The Rabbit 4000 disassembler and line assembler: the listing line, the prefixes, the kinds the
// run control acts on, and the round trip of the reference table's rows the table holds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Shown s = show(c.bytes, c.address);
        EXPECT_EQ(s.length, c.length);
        EXPECT_EQ(s.line, c.line);
        EXPECT_EQ(s.info.kind, c.kind);
    }
    // A byte that no row takes shows as itself.
    Shown unknown = show({0xED, 0x00}, 0x4000);
    EXPECT_EQ(unknown.length, 1);
    EXPECT_EQ(unknown.info.kind, 0);
}

TEST(Rabbit4kDisassembler, LinesAssemble) {
    struct Case {
        const char* line;
        uint32_t address;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"ld a, 5", 0x4000, {0x3E, 0x05}},
        {"ALTD LD A,B", 0x4000, {0x76, 0x7F, 0x78}},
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

// Every row of the reference table that the Rabbit 4000 table holds as one instruction of the
// row's length disassembles to a line that assembles back to the row's bytes, under the same
// mnemonic as the row's.
TEST(Rabbit4kDisassembler, ReferenceRowsRoundTrip) {
    std::string path = test_support::referenceTable("r4k.tsv");
    ORVANE_REQUIRE_REFERENCE(path, "r4k.tsv");
    const InstructionSet& set = rabbit4kInstructionSet();
    size_t held = 0;
    std::vector<std::string> wrong;
    for (const test_support::ReferenceRow& row : test_support::readReferenceRows(path)) {
        if (row.text.find("ASMPC") != std::string::npos) continue;  // relative to the row
        // That assembler's CLR of anything but HL is its alias of a load of 0.
        if (row.text.rfind("clr ", 0) == 0 && row.text != "clr hl") continue;
        // The processor has two encodings of JP V (BAh and EAh); a line names the first.
        if (row.text.rfind("jp lo,", 0) == 0 || row.text.rfind("jp pe,", 0) == 0) continue;
        Shown s = show(row.bytes, 0x4000);
        if (s.length != static_cast<int>(row.bytes.size())) continue;
        std::string mnemonic;
        for (char ch : row.text.substr(0, row.text.find(' ')))
            mnemonic += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        std::string text = instructionOf(s.line);
        if (text.empty()) continue;  // a byte the table does not hold
        bool known = false;
        for (const std::string& m : set.mnemonics) known = known || m == mnemonic;
        if (!known) continue;  // the reference table's own aliases
        ++held;
        // A prefix the reference table writes as a word of its own shows as a primed register.
        bool prefix = mnemonic == "ALTD" || mnemonic == "IOI" || mnemonic == "IOE";
        if ((!prefix && text.find(mnemonic) == std::string::npos) ||
            assemble(text, 0x4000) != row.bytes)
            wrong.push_back(row.text + " -> " + text);
    }
    EXPECT_GT(held, 1000u);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " rows, first: "
                               << ::testing::PrintToString(std::vector<std::string>(
                                      wrong.begin(),
                                      wrong.begin() + std::min<size_t>(20, wrong.size())));
}

}  // namespace
