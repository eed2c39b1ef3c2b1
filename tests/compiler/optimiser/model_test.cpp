// Instruction model, input operations and the writer.
#include "opt_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace pelcor::opt::test {

// Checks how one line of text is split into prefix, mnemonic and two operands, which the passes
// then compare instead of the raw text.
TEST(OptModel, ParsesMnemonicOperandsAndPrefixes) {
    struct Case {
        const char* text;
        int kind;
        const char* mnemonic;
        uint8_t prefix;
        const char* op1;
        const char* op2;
        // In the table 1 goes with a register name, 2 with (hl), and 3 with the rest: frame and
        // static addresses, numbers, and an operand that is absent.
        int op1Kind, op2Kind;
    };
    // A prefix such as altd or ioi is taken off the front, so the mnemonic is still ld, and the
    // blank after the comma in "de, 12" is not part of the operand.
    const Case cases[] = {
        {"\tld\ta,(ix-4)", kInstr2, "ld", 0, "a", "(ix-4)", 1, 3},
        {"\tld\ta,(hl)", kInstr2, "ld", 0, "a", "(hl)", 1, 2},
        {"\taltd ld\thl,de", kInstr2, "ld", kAltd, "hl", "de", 1, 1},
        {"\tioi ld\ta,(0x30)", kInstr2, "ld", kIoi, "a", "(0x30)", 1, 3},
        {"\tpush\thl", kInstr1, "push", 0, "hl", "", 1, 3},
        {"\tret", kInstr0, "ret", 0, "", "", 3, 3},
        {"\tld\tde, 12", kInstr2, "ld", 0, "de", "12", 1, 3},
        // Pieces longer than a record holds in place.
        {"\tld\thl,(_a_long_global_name+30)", kInstr2, "ld", 0, "hl", "(_a_long_global_name+30)",
         1, 3},
    };
    for (const Case& c : cases) {
        // The size is given by the caller and not worked out from the text, so 1 serves for every
        // line here.
        OptCode item(1, c.text, 0);
        EXPECT_EQ(item.kind, c.kind) << c.text;
        EXPECT_EQ(item.mnemonic(), c.mnemonic) << c.text;
        EXPECT_EQ(item.prefix, c.prefix) << c.text;
        EXPECT_EQ(item.op1Text(), c.op1) << c.text;
        EXPECT_EQ(item.op2Text(), c.op2) << c.text;
        EXPECT_EQ(item.op1.kind, c.op1Kind) << c.text;
        EXPECT_EQ(item.op2.kind, c.op2Kind) << c.text;
    }
    OptCode n(3, "\tld\tde,0x1234", 0);
    EXPECT_TRUE(n.op2.isNumber);
    EXPECT_EQ(n.op2.value, 0x1234);
    EXPECT_TRUE(n.load);
    // A pair covers both of its halves, so the mask of de is the bits of d and e together; a pass
    // that tests for either half finds the pair as well.
    EXPECT_EQ(n.op1.mask(), static_cast<uint32_t>(kMaskD | kMaskE));
}

// Short texts live inside the record and longer ones in separate storage, so assignment has to
// cope with each change between the two.
TEST(OptModel, LineTextKeepsEveryLengthAcrossReassignment) {
    // 15 characters is the first length kept off the record.
    const std::string texts[] = {"", "a", std::string(14, 'x'), std::string(15, 'y'),
                                 std::string(16, 'z'), std::string(300, 'w')};
    // Six lengths against six give 36 pairs, among them short over long, long over short, and a
    // text over another of its own length.
    for (const std::string& first : texts) {
        for (const std::string& second : texts) {
            LineText t(first);
            EXPECT_EQ(t.view(), first);
            // The copy is made before t is reassigned and must still read as the first text
            // afterwards, which fails if both share one storage.
            LineText copy(t);
            t = second;
            EXPECT_EQ(t.view(), second);
            EXPECT_EQ(copy.view(), first);
            copy = t;
            EXPECT_EQ(copy.view(), second);
        }
        // A piece of its own text: the old storage goes only after the copy.
        LineText t(first);
        // substr(1) on an empty text would throw, so that length is left out. The 15-character
        // text shrinks to 14 here and so moves from separate storage into the record.
        if (!first.empty()) t = t.view().substr(1);
        EXPECT_EQ(t.view(), first.empty() ? first : first.substr(1));
    }
}

TEST(OptModel, WritesPrefixesAndJumpForms) {
    EXPECT_EQ(OptCode(1, "\taltd ld\ta,b", 0).outputText(), "\taltd ld\ta,b");
    // A prefix is kept on every form, not only on two-operand instructions.
    EXPECT_EQ(OptCode(1, "\taltd inc\thl", 0).outputText(), "\taltd inc\thl");
    // The third argument chooses the short form: true gives jr with two bytes, false gives jp with
    // three.
    OptJumpCode j(7, kNZ, true, 0);
    EXPECT_EQ(j.outputText(), "\tjr\tnz,@7");
    // A target of -1 stands for no label at all, and the jump is written as a return that keeps
    // its condition.
    OptJumpCode r(-1, kC, false, 0);
    EXPECT_EQ(r.outputText(), "\tret\tc");
    OptJumpCode u(7, kAlways, false, 0);
    EXPECT_EQ(u.outputText(), "\tjp\t@7");
    EXPECT_EQ(u.size, 3);
    EXPECT_EQ(j.size, 2);
    // Directives that come as instructions are written exactly as they came, and so is a line
    // whose operand is longer than the record's pieces can hold.
    EXPECT_EQ(OptCode(2, "\t.dw\t@5", 0).outputText(), "\t.dw\t@5");
    const std::string huge = "\tld\t(_" + std::string(70000, 'v') + "),a";
    OptCode big(3, huge, 0);
    // With raw set the line is not put together again from its parts, so all 70000 characters of
    // the name come back.
    EXPECT_TRUE(big.raw);
    EXPECT_EQ(big.outputText(), huge);
}

TEST(OptModel, ReturnPointIsAddedOnce) {
    Optimizer o;
    o.addInstruction(1, "\tnop");
    // Label number 0 means the return point and not an ordinary label. A second one directly after
    // it adds nothing, so the list holds just the nop and one return point.
    o.addLabel(0);
    o.addLabel(0);
    // This has to be an ASSERT, because the next line indexes the second entry.
    ASSERT_EQ(o.code.size(), 2u);
    EXPECT_EQ(o.code[1]->kind, kReturnPoint);
}

TEST(OptModel, ReplaceModeFillsPlaceholdersAndDropsTheRest) {
    Optimizer o;
    o.options = 0;
    o.addInstruction(1, "\tnop");
    // Holds a place between the nop and the body for lines that become known only after the body
    // has been generated, such as the frame set-up.
    o.reservePlaceholders();
    o.addInstruction(1, "\tld\ta,1");
    o.addInstruction(1, "\tret");
    // Until replace mode is switched off, added lines go to the reserved place and not to the end.
    // The non-code line follows the four instructions there, and slots left over produce no
    // output.
    o.replaceMode(true);
    const char* prologue[] = {"\tpush\tix", "\tld\tix,0", "\tadd\tix,sp", "\tadd\tsp,-4"};
    for (const char* p : prologue) o.addInstruction(2, p);
    o.addNonCode("@3\tequ\t6");
    o.replaceMode(false);
    EXPECT_EQ(written(o), "nop\npush ix\nld ix,0\nadd ix,sp\nadd sp,-4\n@3\tequ\t6\nld a,1\nret\n");
}

TEST(OptModel, ReplaceModeWithMoreLinesThanPlaceholdersKeepsOrder) {
    Optimizer o;
    o.options = 0;
    o.reservePlaceholders();
    o.addInstruction(1, "\tret");
    o.replaceMode(true);
    // When the slots run out, further lines must still be inserted before the ret that was added
    // earlier, so all 22 come out ahead of it.
    for (int i = 0; i < 22; ++i) o.addInstruction(1, "\tnop");
    o.replaceMode(false);
    std::string expected;
    for (int i = 0; i < 22; ++i) expected += "nop\n";
    EXPECT_EQ(written(o), expected + "ret\n");
}

TEST(OptModel, PlaceholdersNeverFilledLeaveNoLine) {
    Optimizer o;
    o.options = 0;
    o.reservePlaceholders();
    o.addInstruction(1, "\tret");
    EXPECT_EQ(written(o), "ret\n");
    // The same optimiser is used again after a run: the ret of the first round must not appear a
    // second time.
    o.reservePlaceholders();
    o.addInstruction(1, "\tret");
    std::string all;
    // Collects the raw output because written drops empty lines and would hide a slot that came
    // out as a bare line end.
    o.run([&](std::string_view s) { all += s; }, true);
    EXPECT_EQ(all, "\tret\r\n");
}

TEST(OptModel, NonCodeKeepsItsPlaceBetweenInstructions) {
    const char* script =
        ";1 int x;\n"
        "ld a,1\n"
        "ld b,2\n"
        ";2 x = 3;\n"
        ".dseg\n"
        "ld c,3\n";
    // Comment and directive lines are kept in a list apart from the code, yet each must come out
    // between the same two instructions as it went in.
    EXPECT_EQ(optimise(script, 0), ";1 int x;\nld a,1\nld b,2\n;2 x = 3;\n.dseg\nld c,3\n");
}

TEST(OptModel, AppendedCodeGoesAfterTheCodeAndBeforeTrailingLines) {
    Optimizer o;
    o.options = 0;
    o.addInstruction(1, "\tnop");
    // Added between the two nops but written after the second. The directive added last still
    // follows it, since it belongs behind all the code.
    o.addAppendedInstruction(1, "\tret");
    o.addInstruction(1, "\tnop");
    o.addNonCode("\t.end");
    EXPECT_EQ(written(o), "nop\nnop\nret\n.end\n");
}

TEST(OptModel, NothingIsAddedOnceTheFileHasErrors) {
    Optimizer o;
    bool errors = false;
    // The callback captures the flag by reference and is consulted when something is added, so
    // setting the flag later affects the additions after it and leaves the first nop in place.
    o.fileHasErrors = [&] { return errors; };
    o.addInstruction(1, "\tnop");
    errors = true;
    o.addInstruction(1, "\tret");
    o.addNonCode(";x");
    o.addLabel(4);
    EXPECT_EQ(o.code.size(), 1u);
    EXPECT_TRUE(o.nonCode.empty());
}

TEST(OptModel, FileWithErrorsIsWrittenAsProduced) {
    // Passes skipped: the jump to the next line, the unreferenced label and the dead
    // load all stay.
    const char* script = "ld a,1\njp @2\n@2:\nld a,2\n";
    // The third argument skips the passes, and it outweighs the option word, which would otherwise
    // allow them.
    EXPECT_EQ(optimise(script, 0xEFFF, true), "ld a,1\njp @2\n@2:\nld a,2\n");
}

TEST(OptModel, DistanceAndNothingBetween) {
    Optimizer o;
    o.addInstruction(3, "\tld\thl,5");
    o.addLabel(1);
    o.addInstruction(2, "\tld\ta,1");
    o.addInstruction(1, "\tret");
    // The distance sums the sizes from the first entry up to but not including the second: 3 for
    // the load, 0 for the label and 2 for the next load make 5. Going backwards gives the same
    // number negated.
    EXPECT_EQ(o.distance(0, 3), 5);
    EXPECT_EQ(o.distance(3, 0), -5);
    // Only a label lies between these two entries, and a label does not count as something in
    // between; in the next check ld a,1 does.
    EXPECT_TRUE(o.nothingBetween(0, 2));
    EXPECT_FALSE(o.nothingBetween(0, 3));
}

TEST(OptModel, FileEntryWritesCrLfLinesAndEmptiesTheLists) {
    // The free functions share one global optimiser, so it is cleared of what an earlier user may
    // have left.
    optReset();
    optAddInstruction(1, "\tnop");
    optAddNonCode("\t.end");
    std::string path = "opt_entry.asm";
    platform::OutputFile out;
    ASSERT_TRUE(out.open(path));
    EXPECT_TRUE(runOptimizer(&out, false, 0xFF));
    EXPECT_TRUE(out.close());
    // Binary mode keeps the C library from turning CR LF into a single line end before the
    // comparison.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    char buf[64] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "\tnop\r\n\t.end\r\n");
    // The run must leave both lists empty, otherwise the next file would start with the code of
    // this one.
    EXPECT_TRUE(optimizer().code.empty());
    EXPECT_TRUE(optimizer().nonCode.empty());
}

}  // namespace pelcor::opt::test
