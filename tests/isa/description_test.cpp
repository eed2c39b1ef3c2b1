// The Rabbit description against the independent reference tables: every row's bytes decode to
// instructions of the description that encode back to the same bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

#include "isa/rabbit.h"
#include "tests/support/reference_tables.h"

namespace {

using Row = test_support::ReferenceRow;

std::string mnemonicOf(const std::string& text) {
    std::istringstream in(text);
    std::string w;
    while (in >> w && (w == "altd" || w == "ioi" || w == "ioe")) {}
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return w;
}

// Decodes the bytes instruction by instruction and encodes each again.
std::string roundTrip(const isa::Description& d, const Row& r, isa::Cpu cpu, int& instructions,
                      std::string& firstMnemonic) {
    const uint32_t base = 0x4000;
    size_t at = 0;
    instructions = 0;
    while (at < r.bytes.size()) {
        uint32_t address = base + static_cast<uint32_t>(at);
        isa::Decoded insn = isa::decode(d, r.bytes.data() + at, r.bytes.size() - at, cpu, address);
        if (!insn.form) return "no form at offset " + std::to_string(at);
        if (!instructions++) firstMnemonic = insn.form->mnemonic;
        int prefixBytes = ((insn.prefixes & isa::kAltd) ? 1 : 0) + ((insn.prefixes & 0x30) ? 1 : 0);
        isa::Encoding e =
            isa::encode(*insn.form, insn.ops, address + static_cast<uint32_t>(insn.length));
        std::vector<uint8_t> want(
            r.bytes.begin() + static_cast<long>(at + static_cast<size_t>(prefixBytes)),
            r.bytes.begin() + static_cast<long>(at + static_cast<size_t>(insn.length)));
        if (e.bytes != want || !e.holes.empty() || e.outOfRange)
            return "\"" + isa::print(insn) + "\" encodes differently";
        at += static_cast<size_t>(insn.length);
    }
    return "";
}

void checkTable(const char* name, isa::Cpu cpu, const isa::Description& d = isa::rabbit()) {
    std::string file = test_support::referenceTable(name);
    ORVANE_REQUIRE_REFERENCE(file, name);
    std::vector<Row> rows = test_support::readReferenceRows(file);
    ASSERT_GT(rows.size(), 8000u);
    int failures = 0, single = 0;
    for (const Row& r : rows) {
        int n = 0;
        std::string mn;
        std::string why = roundTrip(d, r, cpu, n, mn);
        if (why.empty() && n == 1) {
            ++single;
            // Aliases of the other assembler name instructions by other words.
            std::string want = mnemonicOf(r.text);
            bool known = false;
            for (const std::string& m : d.mnemonics) known = known || m == want;
            // Two names for one encoding: on the 3000A 5B is IDET (LD E,E on the 2000); RLC and
            // RRC without operands are the other assembler's spellings of RLCA and RRCA.
            bool synonym = (r.text == "ld e, e" && mn == "IDET") ||
                           (r.text == "rlc" && mn == "RLCA") || (r.text == "rrc" && mn == "RRCA") ||
                           (want == "CLR" && mn == "LD");  // its CLR x is LD x,0
            if (known && want != mn && !synonym) why = "decodes as " + mn;
        }
        if (!why.empty() && ++failures <= 20) ADD_FAILURE() << r.text << ": " << why;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(single, 7000);
}

}  // namespace

TEST(RabbitDescription, EveryRabbit3000ARowDecodesAndEncodesBack) {
    checkTable("r3k.tsv", isa::Cpu::Rabbit3000A);
}

TEST(RabbitDescription, EveryRabbit2000ARowDecodesAndEncodesBack) {
    checkTable("r2ka.tsv", isa::Cpu::Rabbit2000);
}

TEST(RabbitDescription, EveryRabbit4000RowDecodesAndEncodesBack) {
    checkTable("r4k.tsv", isa::Cpu::Rabbit4000, isa::rabbit4000());
}

// The Rabbit 4000 set: the shared forms it encodes differently are not in it, and its own
// operands print in the assembler's syntax.
TEST(RabbitDescription, TheRabbit4000HasItsOwnEncodingsAndOperands) {
    const isa::Description& d = isa::rabbit4000();
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{0x7F, 0x41}, "LD B,C"},
        {{0x78}, "LD A,B"},
        {{0x7F, 0x86}, "ADD A,(HL)"},
        {{0x42}, "RL HL"},
        {{0x6D, 0x1A}, "LD PW,(PX+HL)"},
        {{0x85, 0xFE}, "LD HL,(PW-02H)"},
        {{0x6D, 0x4C, 0x05}, "LD PX,PW+05H"},
        {{0xDD, 0x0E, 0x80}, "LD BCDE,(PW-80H)"},
        {{0x9A, 0x56, 0x34, 0x12}, "LDF A,(123456H)"},
        {{0xED, 0x0C, 0x78, 0x56, 0x34, 0x12}, "LD PW,12345678H"},
        {{0x87, 0x00, 0xE1, 0xF2, 0x0F}, "LLJP 0FF2H:0E100H"},
        {{0xED, 0xC3, 0xFC, 0xFF}, "JRE NZ,4000H"},
        {{0xFD, 0x4F}, "RLC 8,JKHL"},
        {{0xED, 0xA4}, "FLAG GT,HL"},
    };
    for (const Case& c : cases) {
        isa::Decoded insn =
            isa::decode(d, c.bytes.data(), c.bytes.size(), isa::Cpu::Rabbit4000, 0x4000);
        EXPECT_EQ(isa::print(insn), c.text);
        EXPECT_EQ(insn.length, static_cast<int>(c.bytes.size())) << c.text;
    }
    // The 2000's one-byte ADD A,B is the 4000's LD HL,BC; neither set has the other's form.
    const uint8_t add[] = {0x81};
    EXPECT_EQ(isa::print(isa::decode(d, add, 1, isa::Cpu::Rabbit4000, 0)), "LD HL,BC");
    EXPECT_EQ(isa::print(isa::decode(isa::rabbit(), add, 1, isa::Cpu::Rabbit3000A, 0)), "ADD A,C");
    for (const isa::Form& f : d.forms) EXPECT_TRUE(isa::any(f.cpu & isa::Cpu::Rabbit4000)) << f.key;
    for (const isa::Form& f : isa::rabbit().forms)
        EXPECT_TRUE(isa::any(f.cpu & isa::cpus::kRabbit2000And3000A)) << f.key;
}

// What a Rabbit 2000 lacks the description does not decode for it, and the prefixes stand only
// before forms that take them.
TEST(RabbitDescription, ProcessorSetsAndPrefixesLimitDecoding) {
    const isa::Description& d = isa::rabbit();
    const uint8_t uma[] = {0xED, 0xC0};
    EXPECT_EQ(isa::decode(d, uma, 2, isa::Cpu::Rabbit2000, 0).form, nullptr);
    isa::Decoded u = isa::decode(d, uma, 2, isa::Cpu::Rabbit3000A, 0);
    ASSERT_NE(u.form, nullptr);
    EXPECT_EQ(isa::print(u), "UMA");
    const uint8_t altdIoi[] = {0x76, 0xD3, 0x7E};
    isa::Decoded l = isa::decode(d, altdIoi, 3, isa::Cpu::Rabbit3000A, 0);
    EXPECT_EQ(l.length, 3);
    EXPECT_EQ(isa::print(l), "ALTD IOI LD A,(HL)");
    const uint8_t ioiPush[] = {0xD3, 0xC5};  // PUSH takes no I/O prefix
    EXPECT_EQ(isa::decode(d, ioiPush, 2, isa::Cpu::Rabbit3000A, 0).form, nullptr);
    const uint8_t ioiIoe[] = {0xD3, 0xDB, 0x7E};  // conflicting prefixes
    EXPECT_EQ(isa::decode(d, ioiIoe, 3, isa::Cpu::Rabbit3000A, 0).form, nullptr);
}

// Operands print in the assembler's syntax; relative branches as their target, long jumps as
// the XPC byte and the address.
TEST(RabbitDescription, PrintsOperandsInTheAssemblersSyntax) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{0xDD, 0x8E, 0x80}, "ADC A,(IX-80H)"},
        {{0xFD, 0x36, 0x05, 0xFF}, "LD (IY+05H),0FFH"},
        {{0x18, 0xFE}, "JR 4000H"},
        {{0x20, 0x10}, "JR NZ,4012H"},
        {{0xC7, 0x45, 0xE3, 0x04}, "LJP 04H,0E345H"},
        {{0xCB, 0x5E}, "BIT 3,(HL)"},
        {{0xED, 0x56}, "IPSET 1"},
        {{0xEF}, "RST 28H"},
        {{0xC4, 0x7F}, "LD HL,(SP+7FH)"},
        {{0xDD, 0xE4, 0xFE}, "LD HL,(HL-02H)"},
        {{0x3A, 0x34, 0x12}, "LD A,(1234H)"},
        {{0xF5}, "PUSH AF"},
    };
    for (const Case& c : cases) {
        isa::Decoded insn = isa::decode(isa::rabbit(), c.bytes.data(), c.bytes.size(),
                                        isa::Cpu::Rabbit3000A, 0x4000);
        EXPECT_EQ(isa::print(insn), c.text);
        EXPECT_EQ(insn.length, static_cast<int>(c.bytes.size())) << c.text;
    }
}

// The encoder stores what it is given and leaves unknown values to its caller as holes.
// An encoding keeps its bytes and holes in place: a form that outgrew them would lose bytes.
TEST(Descriptions, EveryFormFitsAnEncoding) {
    for (const isa::Description* d : {&isa::rabbit(), &isa::rabbit4000(), &isa::z80()})
        for (const isa::Form& f : d->forms) {
            EXPECT_LE(static_cast<size_t>(f.size), isa::kMaxFormBytes) << f.key;
            EXPECT_LE(f.bytes.size(), isa::kMaxFormTokens) << f.key;
            size_t filled = 0;
            for (const isa::ByteToken& t : f.bytes)
                filled += t.data ? static_cast<size_t>(t.size) : 1;
            EXPECT_EQ(filled, static_cast<size_t>(f.size)) << f.key;
        }
}

TEST(RabbitDescription, EncodeLeavesUnknownValuesAndFlagsFarBranches) {
    const isa::Description& d = isa::rabbit();
    const isa::Form* ljp = d.formByKey("LJP|p|");
    ASSERT_NE(ljp, nullptr);
    isa::Operand ops[2];
    ops[0].present = true;
    ops[0].value = 0x12345;
    EXPECT_EQ(isa::encode(*ljp, ops, 0).bytes, (std::vector<uint8_t>{0xC7, 0x45, 0xE3, 0x04}));
    ops[0].known = false;
    isa::Encoding e = isa::encode(*ljp, ops, 0);
    ASSERT_EQ(e.holes.size(), 1u);
    EXPECT_EQ(e.holes[0].offset, 1);
    EXPECT_EQ(e.holes[0].size, 3);
    const isa::Form* jr = d.formByKey("JR|jc|e");
    ASSERT_NE(jr, nullptr);
    isa::Operand j[2];
    j[0].present = j[1].present = true;
    j[0].reg = isa::R_C;
    j[1].value = 0x1000 + 2 + 127;
    isa::Encoding in = isa::encode(*jr, j, 0x1002);
    EXPECT_FALSE(in.outOfRange);
    EXPECT_EQ(in.bytes, (std::vector<uint8_t>{0x38, 0x7F}));
    j[1].value += 1;
    EXPECT_TRUE(isa::encode(*jr, j, 0x1002).outOfRange);
    const isa::Form* rst = d.formByKey("RST|rst|");
    ASSERT_NE(rst, nullptr);
    isa::Operand r[2];
    r[0].present = true;
    r[0].known = false;
    isa::Encoding re = isa::encode(*rst, r, 0);
    ASSERT_EQ(re.holes.size(), 1u);
    EXPECT_EQ(re.holes[0].kind, 'c');
    EXPECT_EQ(re.holes[0].byte, 0xC7);
}

// The Z80 family's description against the Z80 and Z180 tables: every row made of documented
// instructions decodes and encodes back; the undocumented ones (index register halves, SLL,
// IN F,(C), OUT (C),0, the register copies of the DD CB group) are not in it.
TEST(Z80Description, EveryDocumentedRowDecodesAndEncodesBack) {
    const std::vector<std::regex> undocumented = {
        std::regex(R"(i[xy][hl])"),
        std::regex(R"(\(i[xy][^)]*\), [a-l]$)"),
        std::regex(R"(^ld [a-l], [a-z]+ )"),
        std::regex(R"(^(sll|sli|sl1|sls|swap) )"),
        std::regex(R"(^out \((c|bc)\), (0|f))"),
        std::regex(R"(^in (f, )?\((c|bc)\)$)"),
        // the other assembler's expansions through the index register halves
        std::regex(R"(^(and|or|xor) i[xy], (bc|de)$)"),
        std::regex(R"(^(bool|neg) i[xy]$)"),
        std::regex(R"(^ld (i[xy], (bc|de)|(bc|de), i[xy])$)"),
    };
    for (auto [name, cpu] :
         {std::pair{"z80.tsv", isa::Cpu::Z80}, std::pair{"z180.tsv", isa::Cpu::Z180}}) {
        std::string file = test_support::referenceTable(name);
        ORVANE_REQUIRE_REFERENCE(file, name);
        int decoded = 0, skipped = 0, failures = 0;
        for (const Row& r : test_support::readReferenceRows(file)) {
            const isa::Description& d = isa::z80();
            size_t at = 0;
            std::string why;
            while (at < r.bytes.size() && why.empty()) {
                isa::Decoded insn =
                    isa::decode(d, r.bytes.data() + at, r.bytes.size() - at, cpu, 0x100);
                if (!insn.form) {
                    why = "no form";
                    break;
                }
                isa::Encoding e =
                    isa::encode(*insn.form, insn.ops, 0x100 + static_cast<uint32_t>(insn.length));
                if (e.bytes !=
                    std::vector<uint8_t>(r.bytes.begin() + static_cast<long>(at),
                                         r.bytes.begin() + static_cast<long>(at) + insn.length))
                    why = isa::print(insn) + " encodes differently";
                at += static_cast<size_t>(insn.length);
            }
            bool odd = false;
            for (const std::regex& re : undocumented) odd = odd || std::regex_search(r.text, re);
            if (why.empty())
                ++decoded;
            else if (odd)
                ++skipped;
            else if (++failures <= 20)
                ADD_FAILURE() << name << ": " << r.text << ": " << why;
        }
        EXPECT_EQ(failures, 0) << name;
        EXPECT_GT(decoded, 1500) << name;
    }
}

// What a code generator asks: the length of a line of text, without its expressions' values.
TEST(RabbitDescription, SizesLinesOfText) {
    struct Case {
        const char* line;
        int size;
    } cases[] = {
        {"\tld\thl,(ix-2)", 2},  {"\tld\t(iy+4),hl", 3},   {"\tld\thl,(sp+8)", 2},
        {"\tld\tbc,hl", 2},      {"\tld\tbc',de", 2},      {"\tld\tde',hl", 4},
        {"\tcall\tnz,label", 6}, {"\tioi ld\ta,(hl)", 2},  {"\tld\ta',b", 2},
        {"\tadd\ta,(ix+1)", 3},  {"\tadd\t5", 2},          {"\tjp\t(iy)", 2},
        {"\tljp\t0x12345", 4},   {"\tlcall\t3,1234h", 4},  {"\tbit\t3,(iy-1)", 4},
        {"\tex\tde',hl'", 2},    {"\tld\ta,(label+2)", 3}, {"\tld\t(sp),hl", 2},
        {"\tfrob\ta", -1},       {"\tld\ta,(bc+1)", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(isa::lineSize(isa::rabbit(), c.line), c.size) << c.line;
    // Every instruction the description prints has the length it decodes with.
    const isa::Description& d = isa::rabbit();
    int checked = 0;
    for (const isa::Row& r : d.rows) {
        // The ED forms of LD HL,(nn) and LD (nn),HL read as the one-byte forms the assembler takes.
        if (r.fixed[0] == 0xED && (r.fixed[1] == 0x6B || r.fixed[1] == 0x63)) continue;
        for (int prefix : {0, isa::kAltd, isa::kIoi}) {
            if (prefix & ~r.form->prefixes) continue;
            isa::Decoded insn;
            insn.form = r.form;
            insn.ops[0] = r.ops[0];
            insn.ops[1] = r.ops[1];
            insn.prefixes = prefix;
            insn.length = r.length + (prefix ? 1 : 0);
            EXPECT_EQ(isa::lineSize(d, isa::print(insn)), insn.length) << isa::print(insn);
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}
