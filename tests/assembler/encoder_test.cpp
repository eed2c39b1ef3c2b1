// The encoder's own rules: prefixes, built forms, value checks and the CPU selection.
#include <gtest/gtest.h>

#include "asm_harness.h"

using namespace asmtest;

namespace {

std::vector<uint8_t> bytesOf(const std::string& line, const std::string& cpu = "3000A",
                             Result* out = nullptr) {
    Result r = assemble("\t" + cpu + "\n" + line + "\n", "", "enc.asm");
    if (out) *out = r;
    auto it = r.lineBytes.find(2);
    return it == r.lineBytes.end() ? std::vector<uint8_t>() : it->second;
}

struct Case {
    const char* source;
    std::vector<uint8_t> bytes;
};

}  // namespace

TEST(Encoder, EncodesEachKindOfForm) {
    // Some rows hide a calculation. ljp 12345h keeps its low 12 bits in the window at E000h,
    // giving E345h, and the remaining 4000h becomes XPC 04h. ld bc,de is built from ld c,e and ld
    // b,d. jr $ counts from the next instruction, so its offset is -2, or FEh.
    const Case cases[] = {
        {"\tadc b", {0x88}},
        {"\tadc a,b", {0x88}},
        {"\taltd ioi ld a,(hl)", {0x76, 0xD3, 0x7E}},
        {"\trst 28h", {0xEF}},
        {"\tljp 12345h", {0xC7, 0x45, 0xE3, 0x04}},
        {"\tlcall 56h, 1234h", {0xCF, 0x34, 0x12, 0x56}},
        {"\tld bc,de", {0x4B, 0x42}},
        {"\tld bc',hl", {0x76, 0x4D, 0x76, 0x44}},
        {"\tld a',b", {0x76, 0x78}},
        {"\tex af,af'", {0x08}},
        {"\tld hl,(sp+255)", {0xC4, 0xFF}},
        {"\tld (ix-2),a", {0xDD, 0x77, 0xFE}},
        {"\tld (ix),a", {0xDD, 0x77, 0x00}},
        {"\tld hl,(ix+3)", {0xE4, 0x03}},
        {"\tld hl,(iy+3)", {0xFD, 0xE4, 0x03}},
        {"\tbit 7,(iy+1)", {0xFD, 0xCB, 0x01, 0x7E}},
        {"\tjp (ix)", {0xDD, 0xE9}},
        {"\tipset 2", {0xED, 0x4E}},
        {"\tioe ld (1234h),hl", {0xDB, 0x22, 0x34, 0x12}},
        {"\tjr $", {0x18, 0xFE}},
        {"\tdjnz $", {0x10, 0xFE}},
        {"\tld a,'A'", {0x3E, 0x41}},
        {"\tld a,-1", {0x3E, 0xFF}},
    };
    for (const Case& c : cases) EXPECT_EQ(bytesOf(c.source), c.bytes) << c.source;
}

TEST(Encoder, RefusalsCarryTheirErrorNumbers) {
    const struct {
        const char* source;
        int number;
        const char* cpu;
    } cases[] = {
        {"\tioi ioe ld a,(hl)", 98, "3000A"},
        {"\taltd altd ld a,b", 98, "3000A"},
        {"\tioi", 97, "3000A"},
        {"\tioi push bc", 99, "3000A"},
        {"\taltd ld sp,1234h", 99, "3000A"},
        {"\trst 30h", 61, "3000A"},
        {"\trst 0", 61, "3000A"},
        {"\tbit 8,a", 61, "3000A"},
        {"\tuma", 49, "Rabbit"},
        {"\tpush su", 49, "Rabbit"},
        {"\tjr nv,$", 60, "3000A"},
        {"\tld sp,de", 58, "3000A"},
        {"\tld a,(bc+1)", 50, "3000A"},
        {"\tld b,(bc)", 50, "3000A"},
        {"\tnop a", 55, "3000A"},
        {"\tld a", 56, "3000A"},
        {"\tpush", 57, "3000A"},
        {"\tld a,300", 43, "3000A"},
        {"\tld a b", 33, "3000A"},
        {"\tld a,", 53, "3000A"},
        {"\tin a,(0)", 31, "3000A"},
        {"\tinc nz", 62, "3000A"},
    };
    for (const auto& c : cases) {
        Result r;
        std::vector<uint8_t> b = bytesOf(c.source, c.cpu, &r);
        EXPECT_TRUE(r.hasOn(c.number, 2))
            << c.source << " gave " << ::testing::PrintToString(r.numbers());
        EXPECT_TRUE(b.empty()) << c.source;
        EXPECT_NE(r.status, 0) << c.source;
    }
}

TEST(Encoder, UmaIsAcceptedWithThe3000AKeyword) {
    EXPECT_EQ(bytesOf("\tuma", "3000A"), (std::vector<uint8_t>{0xED, 0xC0}));
}

TEST(Encoder, RelativeBranchOutOfRange) {
    // The offset counts from the end of the two-byte jr: ds 130 needs +130, beyond the signed-byte
    // limit of 127, while ds 126 gives 7Eh.
    Result r = assemble("\tjr c,far\n\tds 130\nfar:\tnop\n", "", "jr.asm");
    EXPECT_TRUE(r.hasOn(47, 1));
    Result ok = assemble("\tjr c,near\n\tds 126\nnear:\tnop\n", "", "jr.asm");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.lineBytes[1], (std::vector<uint8_t>{0x38, 0x7E}));
}

TEST(Encoder, ConditionalCallIsBuiltFromAJumpAroundACall) {
    Result r = assemble("\taseg\n\torg 100h\n\tcall nz,sub\nsub:\tret\n", "", "call.asm");
    // The condition is inverted: CAh is jp z, which skips the three-byte call when nz fails. The
    // pair fills 100h to 105h, so sub lies at 106h and both operands are the same address.
    EXPECT_EQ(r.lineBytes[3], (std::vector<uint8_t>{0xCA, 0x06, 0x01, 0xCD, 0x06, 0x01}));
    EXPECT_TRUE(r.has(184));
    EXPECT_EQ(r.status, 0);
}

TEST(Encoder, IndexOffsetOutOfRangeWarns) {
    Result r;
    // The byte is still written: 200 becomes C8h, which the processor reads as -56.
    EXPECT_EQ(bytesOf("\tld a,(ix+200)", "3000A", &r), (std::vector<uint8_t>{0xDD, 0x7E, 0xC8}));
    EXPECT_TRUE(r.has(186));
}

TEST(Encoder, IoPrefixOnHlWarnsForTheRabbit2000Only) {
    Result r;
    bytesOf("\tioi ld a,(hl)", "Rabbit", &r);
    EXPECT_TRUE(r.has(39));
    Result r3;
    bytesOf("\tioi ld a,(hl)", "3000A", &r3);
    EXPECT_FALSE(r3.has(39));
}

TEST(Encoder, SymbolNamedLikeARegisterIsAmbiguous) {
    Result r = assemble("b\tequ 5\n\tld a,b\n", "", "amb.asm");
    EXPECT_TRUE(r.has(183));
    // 78h is ld a with register b; the symbol's value would have given 3Eh 05h.
    EXPECT_EQ(r.lineBytes[2], (std::vector<uint8_t>{0x78}));
}

// Far C functions are named '$' + name: such a token is a symbol when it is one or cannot be a
// hexadecimal number, and stays a number otherwise.
TEST(Encoder, DollarTokensAreFarNamesUnlessTheyAreHexNumbers) {
    Result r = assemble(
        "\taseg\n\torg 100h\n$add:\tnop\n\tld hl,$add\n\tld hl,$main\n$main:\tnop\n\tld hl,$1f\n",
        "", "dollar.asm");
    EXPECT_EQ(r.status, 0);
    // $add could be the number 0ADDh, but the label at 100h wins. $main lies ahead at 107h, after
    // one nop and two three-byte loads. No symbol is called $1f, so it stays 001Fh.
    EXPECT_EQ(r.lineBytes[4], (std::vector<uint8_t>{0x21, 0x00, 0x01}));
    EXPECT_EQ(r.lineBytes[5], (std::vector<uint8_t>{0x21, 0x07, 0x01}));
    EXPECT_EQ(r.lineBytes[7], (std::vector<uint8_t>{0x21, 0x1F, 0x00}));
}
