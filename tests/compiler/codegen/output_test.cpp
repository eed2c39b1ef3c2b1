// Assembler-text output: reachability, segments, data and literal pools.
#include "codegen_fixture.h"

namespace pelcor::cg::test {
namespace {

std::string written(Harness& h) { return h.text(); }

// Two instructions are dropped but only one 766 is reported. The label makes the code reachable
// again, so the inc after it is written.
TEST(Output, CodeAfterAReturnIsDroppedWithOneWarning) {
    Harness h;
    h.out.emitInstruction(1, "\tret");
    h.out.beginUnreachable(true);
    h.out.emitInstruction(1, "\tnop");
    h.out.emitInstruction(1, "\tnop");
    h.out.emitLocalLabel(h.out.newLabel());
    h.out.emitInstruction(1, "\tinc\thl");
    EXPECT_EQ(h.sink.count(766), 1);
    EXPECT_EQ(written(h), "ret\n@1:\ninc hl\n");
}

TEST(Output, DataMappedOntoCodeInsideAFunctionReports432) {
    Harness h;
    h.out.pragmaSeg("CONST", "CODE");
    h.out.setInFunction(true);
    h.out.switchSegment(seg::constData);
    EXPECT_TRUE(h.sink.has(432));
}

TEST(Output, UserSegmentIsDeclaredBeforeItsFirstUse) {
    Harness h;
    h.out.pragmaSeg("DATA", "mydata");
    h.out.switchSegment(seg::data);
    h.out.switchSegment(seg::code);
    // Returning to the segment must write only .seg, since .defseg belongs to the first use. The
    // name given in lower case comes out in upper case.
    h.out.switchSegment(seg::data);
    EXPECT_EQ(written(h), ".defseg MYDATA\n.seg MYDATA\n.cseg\n.seg MYDATA\n");
    EXPECT_TRUE(h.out.dataSegmentRedirected());
}

TEST(Output, SegmentPragmaErrors) {
    Harness h;
    h.out.pragmaSeg("NOSUCH", "X");
    EXPECT_TRUE(h.sink.has(430));
    Harness many;
    // The names differ, so each one asks for a new segment. The loop shows only that the limit is
    // reached within 60.
    for (int i = 0; i < 60; ++i) many.out.pragmaSeg("DATA", "S" + std::to_string(i));
    EXPECT_TRUE(many.sink.has(431));
}

TEST(Output, EqualLiteralsShareOnePoolEntryUnlessMergingIsOff) {
    for (bool merge : {true, false}) {
        Harness h;
        h.out.options.noStringMerge = !merge;
        int label = 0;
        // The explicit length keeps the terminating zero, which makes the literal 6 bytes long. An
        // unmerged second copy therefore starts at offset 6 under the same label.
        std::string hello("hello\0", 6);
        EXPECT_EQ(h.out.stringLiteral(hello, false, label), 0);
        EXPECT_EQ(h.out.stringLiteral(hello, false, label), merge ? 0 : 6);
        h.out.fileEnd();
        EXPECT_EQ(written(h),
                  merge ? ".defseg CONST\n.seg CONST\n@1:\n.db \"hello\",0\n.end\n"
                        : ".defseg CONST\n.seg CONST\n@1:\n.db \"hello\",0,\"hello\",0\n.end\n")
            << merge;
    }
}

// The source has 4 bytes with its zero. An array of 3 drops the zero, and one of 5 takes all 4 and
// fills up with a .ds of 1.
TEST(Output, CharArraysFromStrings) {
    Harness h;
    std::string abc("abc\0", 4);
    h.out.arrayFromString(abc, 3);
    h.out.arrayFromString(abc, 5);
    EXPECT_EQ(written(h), ".db \"abc\"\n.db \"abc\",0\n.ds 1,0\n");
}

TEST(Output, LongStringsSplitIntoLinesOfAbout256Characters) {
    Harness h;
    h.out.emitBytes(std::string(300, 'x'));
    std::string t = written(h);
    std::size_t lines = 0, longest = 0, start = 0;
    for (std::size_t at = t.find('\n'); at != std::string::npos; at = t.find('\n', start)) {
        ++lines;
        longest = std::max(longest, at - start);
        start = at + 1;
    }
    EXPECT_EQ(lines, 2u);
    // Allows 256 characters plus 6 for the directive, its space and the two quotes.
    EXPECT_LE(longest, 262u);
}

// The same value goes through types of different width: 0x12345678 is cut to 0x78 for a char and
// 0x5678 for an int, and a long is written low word first. Addresses and pool literals then go
// through near and far pointers.
TEST(Output, InitialisersByType) {
    Harness h;
    InitValue v;
    v.value[0] = 0x12345678;
    h.out.initialiser(h.type(tkind::uchar), v);
    h.out.initialiser(h.type(tkind::sint), v);
    h.out.initialiser(h.type(tkind::slong), v);
    InitValue a;
    a.address = true;
    a.name = "_x";
    a.offset = 4;
    h.out.initialiser(h.pointer(h.type(tkind::sint)), a);
    h.out.initialiser(h.pointer(h.type(tkind::sint), true), a);
    // Only the pointer size changes here, which turns the word form of the same far address into
    // .dl.
    a.pointerSize = 4;
    h.out.initialiser(h.pointer(h.type(tkind::sint), true), a);
    InitValue lit;
    lit.literal = true;
    lit.poolLabel = 7;
    lit.offset = 2;
    h.out.initialiser(h.pointer(h.type(tkind::schar)), lit);
    h.out.initialiser(h.pointer(h.type(tkind::schar), true), lit);
    // Fills from an offset up to the next multiple of the alignment: from 3 to 4 takes one byte,
    // from 1 to 4 takes three.
    h.out.pad(3, 4);
    h.out.pad(1, 4);
    EXPECT_EQ(
        written(h),
        ".db 0x78\n.dw 0x5678\n.dw 0x5678, 0x1234\n.dw word _x+4\n.dw word (phys _x+4)\n"
        ".dl phys _x+4\n.dw @7+2\n.dw word (phys @7+2)\n.dw phys @7+2 >> 16\n.db 0\n.ds 3,0\n");
    // The segment's running size must match the bytes written, one term for each call above, 25 in
    // all.
    EXPECT_EQ(h.out.descriptorSize("CODE"), 1u + 2 + 4 + 2 + 2 + 4 + 2 + 4 + 1 + 3);
}

TEST(Output, DefinitionOfAFarFunctionWithANearEntry) {
    Harness h;
    Symbol* f =
        h.global("ff", h.function(h.type(tkind::sint), {}, true, qual::farBit | qual::nearCall));
    EXPECT_TRUE(h.out.defineSymbol(seg::code, f, false, 0));
    // A second definition is refused and writes nothing, so the expected text holds both entry
    // labels just once.
    EXPECT_FALSE(h.out.defineSymbol(seg::code, f, false, 0));
    EXPECT_EQ(written(h), ".defseg FARCODE\n.seg FARCODE\n.align 4\n$$ff::\nex (sp),iy\n$ff::\n");
}

// Label 0 is not a valid number and reports 2000. In labelRef a negative offset brings its own
// sign and a zero offset is left out, while asmName leaves names that start with @ unprefixed.
TEST(Output, LabelErrors) {
    Harness h;
    h.out.emitLocalLabel(0);
    EXPECT_TRUE(h.sink.has(2000));
    Harness r;
    EXPECT_EQ(r.out.labelRef(5, -3), "@5-3");
    EXPECT_EQ(r.out.labelRef(5), "@5");
    EXPECT_EQ(AsmOutput::asmName("@12", false), "@12");
    EXPECT_EQ(AsmOutput::asmName("main", false), "_main");
    EXPECT_EQ(AsmOutput::asmName("main", true), "$main");
}

}  // namespace
}  // namespace pelcor::cg::test
