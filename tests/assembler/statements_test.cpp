// Statements, directives, expressions and symbols, through the whole assembler.
#include <gtest/gtest.h>

#include "asm_harness.h"

using namespace asmtest;

namespace {

// A non-zero status is only a non-fatal failure, so the bytes are still returned and the caller's
// comparison adds its own report.
std::vector<uint8_t> bytesOf(const std::string& src, const std::string& options = "") {
    Result r = assemble(src, options, "st.asm");
    EXPECT_EQ(r.status, 0) << src << ::testing::PrintToString(r.numbers());
    return r.bytes;
}

using B = std::vector<uint8_t>;

}  // namespace

TEST(Expressions, NumbersOperatorsAndAttributes) {
    // Values are unsigned 32-bit and true is all ones. 1 < -1 holds because -1 compares as
    // FFFFFFFFH, and -8 >> 1 shifts a zero into FFFFFFF8H, giving 7FFFFFFCH. HIGH drops the low
    // eight bits without masking the rest, so 12345H gives 123H.
    const struct {
        const char* expr;
        uint32_t value;
    } cases[] = {
        {"10H", 16},
        {"0x10", 16},
        {"$10", 16},
        {"16", 16},
        {"101B", 5},
        {"17Q", 15},
        {"%101", 5},
        {"'AB'", 0x4142},
        {"1 < -1", 0xFFFFFFFF},
        {"7/0", 0},
        {"HIGH 12345H", 0x123},
        {"LOW 1234H", 0x34},
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"1 SHL 4", 16},
        {"-8 >> 1", 0x7FFFFFFC},
        {"5 AND 3", 1},
        {"5 OR 3", 7},
        {"5 XOR 3", 6},
        {"!0", 0xFFFFFFFF},
        {"^3", 8},
        {"EVEN 5", 6},
        {"MSW 12345678H", 0x1234},
        {"LSW 12345678H", 0x5678},
        {"3 == 3", 0xFFFFFFFF},
        {"3 <> 3", 0},
        {"7 MOD 4", 3},
        {"NOT 0", 0xFFFFFFFF},
        {"1 && 2", 0xFFFFFFFF},
        {"0 || 0", 0},
    };
    for (const auto& c : cases) {
        Result r = assemble(std::string("\tdl ") + c.expr + "\n", "", "ex.asm");
        // Must be fatal: the indexing below would run past the end of a shorter result. It also
        // ends the whole test, including the checks after the loop.
        ASSERT_EQ(r.bytes.size(), 4u) << c.expr << ::testing::PrintToString(r.numbers());
        // The low byte comes first. The top byte is cast before its shift, because a promoted int
        // would push a value of 80H or more into the sign bit.
        uint32_t v = r.bytes[0] | r.bytes[1] << 8 | r.bytes[2] << 16 |
                     static_cast<uint32_t>(r.bytes[3]) << 24;
        EXPECT_EQ(v, c.value) << c.expr;
    }
    // In radix 16 the final B is a digit, so the word is 101BH, stored as 1B 10. The table above
    // reads the same text in the default radix as binary 5.
    Result radix = assemble("\tradix 16\n\tdw 101B\n", "", "ex.asm");
    EXPECT_EQ(radix.bytes, (B{0x1B, 0x10}));
    Result div = assemble("\tdb 7/0\n", "", "ex.asm");
    EXPECT_TRUE(div.has(40)) << "division by zero is reported in the final pass";
    // The suffix B makes the number binary, where 9 is no digit.
    Result badDigit = assemble("\tdb 19B\n", "", "ex.asm");
    EXPECT_TRUE(badDigit.has(20));
    EXPECT_TRUE(assemble("\tdb (1+2\n", "", "ex.asm").has(22));
    EXPECT_TRUE(assemble("\tdb 1+2)\n", "", "ex.asm").has(34));
}

TEST(Expressions, SegmentRelativeDifferencesAreAbsolute) {
    // label2 - label1 in one segment is absolute: a plain byte, no fix-up
    EXPECT_EQ(bytesOf("a:\tnop\n\tnop\nb:\tdb b-a\n"), (B{0, 0, 2}));
    // The final address of e is not known here, so only the status is checked and not the byte.
    Result ext = assemble("\textern e\n\tdb e+5\n", "", "ex.asm");
    EXPECT_EQ(ext.status, 0);
}

TEST(Data, DirectivesAndStrings) {
    // DC marks the end of the string by setting bit 7 of its last character: 'B' is 42H and
    // becomes C2H.
    EXPECT_EQ(bytesOf("\tdc 'AB'\n"), (B{0x41, 0xC2}));
    EXPECT_EQ(bytesOf("\tdz 'A'\n"), (B{0x41, 0}));
    EXPECT_EQ(bytesOf("\tdw -1\n"), (B{0xFF, 0xFF}));
    EXPECT_EQ(bytesOf("\tdb 'It''s'\n"), (B{'I', 't', '\'', 's'}));
    EXPECT_EQ(bytesOf("\tdb '\\x41\\x4a'\n"), (B{0x41, 0x4A}));
    // With -Y the backslash is an ordinary character, so three bytes come out; the next check has
    // the same source without the option, where \n is the single byte 10.
    EXPECT_EQ(bytesOf("\tdb 'a\\n'\n", "-Y"), (B{'a', '\\', 'n'}));
    EXPECT_EQ(bytesOf("\tdb 'a\\n'\n"), (B{'a', 10}));
    // An empty string still takes up one byte, a zero.
    EXPECT_EQ(bytesOf("\tdb ''\n"), (B{0}));
    EXPECT_EQ(bytesOf("\tds 3,0AAH\n"), (B{0xAA, 0xAA, 0xAA}));
    // 1.0 as an IEEE single is 3F800000H, stored low byte first.
    EXPECT_EQ(bytesOf("\tdf 1.0\n"), (B{0x00, 0x00, 0x80, 0x3F}));
    // A number too large for its field has its own diagnostic for each size: 74 for a word (70000
    // is above 65535) and 43 for a byte. A string too long for a word is 26.
    EXPECT_TRUE(assemble("\tdw 70000\n", "", "d.asm").has(74));
    EXPECT_TRUE(assemble("\tdb 256\n", "", "d.asm").has(43));
    EXPECT_TRUE(assemble("\tdw 'ABC'\n", "", "d.asm").has(26));
    EXPECT_TRUE(assemble("\tdb 'abc\n", "", "d.asm").has(24));
    EXPECT_TRUE(assemble("\tdb 1,\n", "", "d.asm").has(53));
}

TEST(Labels, ColonsLocalsAndRedefinitions) {
    Result a = assemble("LOOP:\tJR LOOP\n", "", "l.asm");
    // JR counts from the following instruction, so a jump to itself is -2, or FEH.
    EXPECT_EQ(a.bytes, (B{0x18, 0xFE}));
    EXPECT_FALSE(a.has(176));
    // Without the colon the label is still defined and the code is the same, but 176 is reported.
    Result b = assemble("LOOP\tJR LOOP\n", "", "l.asm");
    EXPECT_EQ(b.bytes, (B{0x18, 0xFE}));
    EXPECT_TRUE(b.has(176));
    // two local labels of one name in two blocks
    EXPECT_EQ(bytesOf("one:\n..x:\tjr ..x\ntwo:\n..x:\tjr ..x\n"), (B{0x18, 0xFE, 0x18, 0xFE}));
    EXPECT_TRUE(assemble("x:\tnop\nx:\tnop\n", "", "l.asm").has(10));
    // EQU fixes a value for good, while DEFL may set it again and each use sees the latest one,
    // hence the bytes 1 and 2 below.
    EXPECT_TRUE(assemble("x\tequ 1\nx\tequ 2\n", "", "l.asm").has(10));
    EXPECT_EQ(bytesOf("x\tdefl 1\n\tdb x\nx\tdefl 2\n\tdb x\n"), (B{1, 2}));
    EXPECT_TRUE(assemble("\tequ 5\n", "", "l.asm").has(93));
    EXPECT_TRUE(assemble("123\tnop\n", "", "l.asm").has(27));
    // case folding
    EXPECT_TRUE(assemble("Loop:\tnop\nLOOP:\tnop\n", "", "l.asm").has(10));
    // With -U, names that differ only in letter case are separate symbols.
    EXPECT_FALSE(assemble("Loop:\tnop\nLOOP:\tnop\n", "-U", "l.asm").has(10));
}

// A line's first name is its label only when the second is a directive that takes one (in any
// case, with or without a dot) or MACRO; an operation's operands are not looked up as such.
TEST(Labels, TheSecondNameDecidesWhetherTheFirstIsALabel) {
    struct Case {
        const char* source;
        // The complete list in order, so an extra diagnostic fails a case as much as a missing
        // one.
        std::vector<int> diagnostics;
        B bytes;
    };
    // 183 reports a register name that is also a symbol. The register wins: after B equ 5, ld a,b
    // is still the register move 78H and not a load of 5.
    const Case cases[] = {
        {"sub\tequ 5\n\tld a,sub\n", {}, {0x3E, 5}},
        {"add\t.EQU 7\n\tld b,add\n", {}, {0x06, 7}},
        {"and\tEquate 1\nor\tdefl 2\nxor\tAset 3\n\tdb and,or,xor\n", {}, {1, 2, 3}},
        {"set\tmacro\n\tnop\n\tendm\n\tset\n", {}, {0}},
        {"ld\tmacro x\n\tdb x\n\tendm\n\tld 4\n", {}, {4}},
        // operands that only look like directives' names
        {"equx\tequ 9\n\tld a,equx\n\tcp equx\n", {}, {0x3E, 9, 0xFE, 9}},
        {"\tld a,'x'\n\tld b,\"y\"\n", {}, {0x3E, 'x', 0x06, 'y'}},
        // a register with a symbol of its name, defined in any case or as a label
        {"hl:\tnop\n\tld hl,1\n", {183}, {0, 0x21, 1, 0}},
        {"B\tequ 5\n\tld a,b\n", {183}, {0x78}},
        {"\tld a,b\n", {}, {0x78}},
    };
    for (const Case& c : cases) {
        Result r = assemble(c.source, "", "second.asm");
        EXPECT_EQ(r.numbers(), c.diagnostics) << c.source;
        EXPECT_EQ(r.bytes, c.bytes) << c.source;
    }
}

// Near the table's limit most probes pass thousands of slots, and the names of one stem share
// their probe sequence: every kind of look-up must still find the entry it names.
TEST(Labels, NamesResolveInANearlyFullTable) {
    std::string src;
    // The remainder keeps each value within a byte, and neighbouring names get different values,
    // so finding the wrong entry shows up in the output.
    for (int i = 0; i < 39000; ++i)
        src += "n" + std::to_string(i) + "\tequ " + std::to_string(i % 251) + "\n";
    for (int i = 0; i < 300; ++i)
        src += "samestem" + std::to_string(i) + "\tequ " + std::to_string(i % 241) + "\n";
    // Locals made at each expansion, and a parameter named as a label.
    src += "m\tmacro n5\n\tlocal l\nl:\tjr l\n\tdb n5\n\tendm\n";
    // The parameter n5 hides the symbol n5 inside the body, so these emit 9 and 8 where the symbol
    // would give 5. Each expansion needs its own l, or the second would be a redefinition.
    src += "\tm 9\n\tm 8\n";
    src += "\tdb n0, n5, n38999, n19999, samestem0, SAMESTEM299, samestem150\n";
    src += "\tdb undefined_in_a_full_table + 0\n";
    Result r = assemble(src, "", "full.asm");
    // The undefined name is the only complaint, so none of the 39300 EQU names was mistaken for
    // another and reported as a redefinition. It still emits a byte, the final 0.
    EXPECT_EQ(r.numbers(), (std::vector<int>{30}));
    EXPECT_EQ(r.bytes, (B{0x18, 0xFE, 9, 0x18, 0xFE, 8, 0, 5, 38999 % 251, 19999 % 251, 0,
                          299 % 241, 150, 0}));
}

TEST(Labels, OverLongNamesAreBounded) {
    std::string longName(400, 'q');
    Result r = assemble(longName + ":\tnop\n\tjp " + longName + "\n", "", "long.asm");
    EXPECT_TRUE(r.hasOn(25, 1));
    EXPECT_TRUE(r.hasOn(25, 2));
    // A name of 260 characters is still accepted whole.
    std::string kept(260, 'q');
    EXPECT_EQ(assemble(kept + ":\tnop\n\tjp " + kept + "\n", "", "long.asm").status, 0);
    // Names defined on the command line are bounded too: one of 100 characters already draws 3.
    Result opt = run("long.asm -D" + std::string(100, 'z') + "=1");
    EXPECT_TRUE(opt.has(3));
}

TEST(Segments, StackOrgAndEnd) {
    std::string push;
    for (int i = 0; i < 17; ++i) push += "\tseg push\n";
    Result r = assemble(push, "", "seg.asm");
    EXPECT_TRUE(r.has(246));
    EXPECT_NE(r.diags.back().text.find("Segment"), std::string::npos);
    // ORG may not move back behind what the segment already holds: here from 10 to 5.
    EXPECT_TRUE(assemble("\tds 10\n\torg 5\n", "", "seg.asm").has(14));
    // Nothing after END is assembled, so only the first NOP gives a byte.
    Result end = assemble("\tnop\n\tend\n\tnop\n\tnop\n", "", "seg.asm");
    EXPECT_EQ(end.bytes, (B{0}));
    Result endText = assemble("\tnop\n\tend start junk\nstart:\n", "", "seg.asm");
    EXPECT_TRUE(assemble("\tseg nowhere\n", "", "seg.asm").has(15));
    EXPECT_TRUE(assemble("\tdefseg s1 class=weird\n", "", "seg.asm").has(17));
    EXPECT_EQ(bytesOf("\tdefseg mine data\n\tseg mine\n\tdb 1\n\tseg code\n\tdb 2\n"), (B{1, 2}));
    EXPECT_TRUE(assemble("\tradix 17\n", "", "seg.asm").has(45));
    (void)endText;
}

TEST(Conditionals, BranchesAndNesting) {
    EXPECT_EQ(bytesOf("\tif 0\n\tdb 1\n\telse\n\tdb 2\n\tendif\n"), (B{2}));
    // a taken branch makes its ELSE skip
    EXPECT_EQ(bytesOf("\tif 1\n\tdb 1\n\telse\n\tdb 2\n\tendif\n"), (B{1}));
    // Only the first true branch counts: ELIF 1 is skipped once the IF was taken, and so is the
    // ELSE.
    EXPECT_EQ(bytesOf("\tif 1\n\tdb 1\n\telif 1\n\tdb 2\n\telse\n\tdb 3\n\tendif\n"), (B{1}));
    EXPECT_EQ(bytesOf("\tif 0\n\tdb 1\n\telif 1\n\tdb 2\n\telse\n\tdb 3\n\tendif\n"), (B{2}));
    // Inside a skipped block a nested IF is counted, so that its ENDIF does not close the outer
    // one, but its condition is not evaluated; otherwise undefined_here would be reported.
    EXPECT_EQ(bytesOf("\tif 0\n\tif undefined_here\n\tdb 1\n\tendif\n\tendif\n\tdb 9\n"), (B{9}));
    EXPECT_EQ(bytesOf("x\tequ 1\n\tifdef x\n\tdb 1\n\tendif\n\tifndef y\n\tdb 2\n\tendif\n"),
              (B{1, 2}));
    // IFIDN ignores letter case here, and IFB is true for an empty argument.
    EXPECT_EQ(bytesOf("\tifidn <abc>,<ABC>\n\tdb 1\n\tendif\n\tifb <>\n\tdb 2\n\tendif\n"),
              (B{1, 2}));
    EXPECT_EQ(bytesOf("\tif1\n\tdb 1\n\tendif\n\tif2\n\tdb 2\n\tendif\n"), (B{1}));
    EXPECT_TRUE(assemble("\telse\n", "", "c.asm").has(80));
    EXPECT_TRUE(assemble("\tendif\n", "", "c.asm").has(81));
    EXPECT_TRUE(assemble("\tif 1\n\telse\n\telse\n\tendif\n", "", "c.asm").has(79));
    EXPECT_TRUE(assemble("\tif 1\n", "", "c.asm").has(230));
    std::string deep;
    // Sixty-four open conditionals are the limit that still assembles; wrapping this text in one
    // more pair makes 65 and draws 233.
    for (int i = 0; i < 64; ++i) deep += "\tif 1\n";
    for (int i = 0; i < 64; ++i) deep += "\tendif\n";
    EXPECT_EQ(assemble(deep, "", "c.asm").status, 0);
    std::string deeper = "\tif 1\n" + deep + "\tendif\n";
    EXPECT_TRUE(assemble(deeper, "", "c.asm").has(233));
}

TEST(Macros, ParametersLocalsAndRepeats) {
    // The missing second argument is replaced by nothing, so the line becomes db +0; the +0 keeps
    // the operand from being blank.
    EXPECT_EQ(bytesOf("m\tmacro a,b\n\tdb a\n\tdb b+0\n\tendm\n\tm 1\n"), (B{1, 0}));
    // The angle brackets make 1,2 a single argument and are removed from it, so the line reads db
    // 1,2.
    EXPECT_EQ(bytesOf("m\tmacro a\n\tdb a\n\tendm\n\tm <1,2>\n"), (B{1, 2}));
    EXPECT_EQ(bytesOf("m\tmacro a\n\tdb a\n\tendm\n\tm %3+4\n"), (B{7}));
    // Inside quotes a parameter is replaced only when & marks it. The IRPC case further down has
    // no &, so it emits the letter c three times and not a, b, c.
    EXPECT_EQ(bytesOf("m\tmacro a\n\tdb 'X&a'\n\tendm\n\tm Y\n"), (B{'X', 'Y'}));
    EXPECT_EQ(bytesOf("m\tmacro\n\tlocal l\nl:\tjr l\n\tendm\n\tm\n\tm\n"),
              (B{0x18, 0xFE, 0x18, 0xFE}));
    EXPECT_EQ(bytesOf("\trept 3\n\tdb 7\n\tendm\n"), (B{7, 7, 7}));
    EXPECT_EQ(bytesOf("\trept 0\n\tdb 7\n\tendm\n\tdb 1\n"), (B{1}));
    // Unlike a LOCAL name, a plain label in a repeated body is defined anew at each round, and the
    // second one is a redefinition.
    EXPECT_TRUE(assemble("\trept 3\nl:\tnop\n\tendm\n", "", "m.asm").has(10));
    EXPECT_EQ(bytesOf("\tirp x,<1,2,3>\n\tdb x\n\tendm\n"), (B{1, 2, 3}));
    EXPECT_EQ(bytesOf("\tirpc c,abc\n\tdb 'c'\n\tendm\n"), (B{'c', 'c', 'c'}));
    // EXITM leaves the macro from inside an open IF. That IF must be dropped with it, or it would
    // be reported as unclosed at the end of the file.
    EXPECT_EQ(bytesOf("m\tmacro\n\tdb 1\n\tif 1\n\texitm\n\tendif\n\tdb 2\n\tendm\n\tm\n\tdb 3\n"),
              (B{1, 3}));
    EXPECT_TRUE(assemble("\texitm\n", "", "m.asm").has(73));
    EXPECT_TRUE(assemble("\tendm\n", "", "m.asm").has(68));
    EXPECT_TRUE(assemble("m\tmacro\n\tnop\n", "", "m.asm").has(232));
    // The sum is passed on as text in the current radix: 10+5 is 15, written as F. The 10 is read
    // as ten here, for 10H+5 would have given the text 15.
    Result radix = assemble("\tradix 16\nm\tmacro a\n\tdb '&a'\n\tendm\n\tm %10+5\n", "", "m.asm");
    EXPECT_EQ(radix.bytes, (B{'F'}));
}

TEST(Source, LastLineWithoutLineFeedAndExternalsOnTheFly) {
    EXPECT_EQ(bytesOf("\tnop\n\tret"), (B{0x00, 0xC9}));
    // The ## declares the name external where it is used, and the plain use on the next line
    // relies on that.
    Result r = assemble("\tjp faraway##\n\tcall faraway\n", "", "fly.asm");
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    EXPECT_TRUE(assemble("x:\tnop\n\tjp x##\n", "", "fly.asm").has(91));
    EXPECT_TRUE(assemble("\tjp x#\n", "", "fly.asm").has(41));
    // a label defined only in the first pass keeps its first-pass value
    EXPECT_EQ(bytesOf("\tif1\nonce\tequ 5\n\tendif\n\tdb once\n"), (B{5}));
}

TEST(Source, EndlessMacroAndIncludeRecursionEndTheFile) {
    // The macro calls itself without a condition, so only the nesting limit can stop it. That ends
    // the run with status -1, as it does for the file below that includes itself.
    Result m = assemble("m\tmacro\n\tm\n\tendm\n\tm\n", "", "rec.asm");
    EXPECT_TRUE(m.has(247));
    EXPECT_EQ(m.status, -1);
    writeFile("self.inc", "\tinclude self.inc\n");
    Result i = assemble("\tinclude self.inc\n", "", "rec.asm");
    EXPECT_TRUE(i.has(247));
    EXPECT_EQ(i.status, -1);
}
