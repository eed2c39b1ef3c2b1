// Project-file sections of the item records: round trips and the forms older files have.
#include "ide/project/fdx.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace project;

namespace {

// With defaults set, the same record goes out under a header that starts with "@def ", which
// AssemblerRoundTrip checks.
std::string written(const FDX& record, bool defaults = false) {
    std::ostringstream out;
    record.Write(out, defaults);
    return out.str();
}

// Reads a section written by Write, header and "@end" taken off as the project reader does.
FDX reread(const std::string& section, FDXKind kind, int version = 6) {
    std::istringstream in(section);
    std::string header;
    // getline stops at the '\n', so the '\r' leaves with the header and Read starts on the flag
    // line. The header is not examined, so the caller has to pass the kind that matches it.
    std::getline(in, header);
    FDX record("", kind);
    record.Read(in, version);
    return record;
}

FDX assembler() {
    FDX r("", kAsmSource);
    r.sourceDebug = r.passes2 = r.genXref = r.byteOrder = r.ignoreModel = true;
    r.alwaysBuild = r.localOptions = true;
    r.asmCompat = 4;
    r.asmCpu = 3;
    r.tabWidth = "8";
    r.lineWidth = "132";
    r.linesPage = "";
    r.locationIndex = 5;
    r.outPath = "obj/";
    r.outName = "boot.obj";
    r.objectFile = "boot.obj";
    r.include_lb = {"inc", "my 'inc'"};
    r.warning_lb = {"183"};
    return r;
}

FDX cSource() {
    FDX r("", kCSource);
    r.autoStatic = r.reservedC4 = r.optSize = r.nestedCmt = r.BCD = true;
    r.BCDRst = 5;
    r.far32 = r.warningsErr = r.fastFloat = r.opt_jump = r.reservedC38 = true;
    r.opt_jr_jp = r.farFunctions = r.costate = r.savePreOptimizedOutput = true;
    r.outName = "main.obj";
    r.objectFile = "main.obj";
    r.define_lb = {"A=1", "B"};
    return r;
}

TEST(ItemSection, AssemblerRoundTrip) {
    FDX r = assembler();
    std::string text = written(r);
    // The header and its line end take 14 characters, so a search from 14 finds the end of the
    // flag line. Counted from 0, position 7 holds asmCompat 4 and position 12 holds asmCpu 3.
    EXPECT_EQ(text.substr(0, text.find("\r\n", 14) + 2), "@asm options\r\n10100014010130101\r\n");
    EXPECT_EQ(text.substr(text.size() - 6), "@end\r\n");
    EXPECT_EQ(written(r, true).rfind("@def asm options\r\n", 0), 0u);
    FDX back = reread(text, kAsmSource);
    // Comparing texts covers each value that Write puts out. A value that both Write and Read drop
    // would go unseen, so some fields are compared one by one as well.
    EXPECT_EQ(written(back), text);
    EXPECT_EQ(back.asmCpu, 3u);
    EXPECT_EQ(back.include_lb, r.include_lb);
    EXPECT_EQ(back.objectFile, "boot.obj");
}

TEST(ItemSection, CRoundTripKeepsReservedFlags) {
    FDX r = cSource();
    std::string text = written(r);
    auto flags = text.substr(text.find("\r\n") + 2, 46);
    EXPECT_EQ(flags.size(), 46u);
    // Position 20 is a digit and not an on/off flag: it carries BCDRst.
    EXPECT_EQ(flags[20], '5');
    EXPECT_EQ(flags[27], '0');
    FDX back = reread(text, kCSource);
    EXPECT_EQ(written(back), text);
    EXPECT_TRUE(back.reservedC4);
    EXPECT_TRUE(back.reservedC38);
    EXPECT_EQ(back.BCDRst, 5u);
}

TEST(ItemSection, SegmentObjectAndLibraryRoundTrip) {
    FDX segment("", kSegment);
    segment.segment = "BCODE";
    segment.alias = segment.precede = true;
    segment.start = "6000";
    segment.sourceSegment = "CODE";
    segment.aliasOrCopy = 2;
    segment.segmentKind = 3;
    segment.locationIndex = 1;
    segment.endAddr = "7FFF";
    FDX library("", kLibraryFile);
    library.locationIndex = 4;
    library.objectFile = "lib/rt.lib";
    for (FDX* r : {&segment, &library}) {
        std::string text = written(*r);
        // The kind decides the layout, so each record is read back with its own: a library section
        // has no flag line, only its location and its path.
        EXPECT_EQ(written(reread(text, r->kind)), text);
    }
    EXPECT_EQ(written(library), "@lib options\r\n4\r\nlib/rt.lib\r\n@end\r\n");
}

TEST(ItemSection, OlderAssemblerFlags) {
    // 12 characters: the processor and every later flag are missing.
    FDX r = reread("@asm options\r\n111111111111\r\n\r\n\r\n\r\n-1\r\n\r\na.obj\r\n0\r\n0\r\n0\r\n",
                   kAsmSource);
    EXPECT_EQ(r.asmCpu, 0u);
    EXPECT_FALSE(r.deleteDependency || r.alwaysBuild || r.expr16bit || r.localOptions);
    EXPECT_TRUE(r.ignoreModel);
    EXPECT_TRUE(r.include_lb.empty() && r.define_lb.empty() && r.warning_lb.empty());
    // Processors of old files were numbered from 4; every digit reads as a choice that is
    // written back as it reads again.
    for (char digit = '0'; digit <= '9'; ++digit) {
        SCOPED_TRACE(digit);
        // The digit lands at position 12 and is taken modulo 4: '4' gives 0, '7' gives 3 and '9'
        // gives 1.
        FDX old = reread(std::string("@asm options\r\n000000000000") + digit + "\r\n", kAsmSource);
        EXPECT_EQ(old.asmCpu, static_cast<std::uint32_t>(digit - '0') % 4);
        const std::string text = written(old);
        EXPECT_EQ(written(reread(text, kAsmSource)), text);
    }
}

TEST(ItemSection, OlderCFlagsTurnOptimiserOn) {
    // With 33 characters the later positions are missing, and the optimiser flags among them read
    // as on, while farFunctions, costate and savePreOptimizedOutput read as off. A full line of 46
    // zeros is taken literally and leaves the optimiser flags off.
    std::string flags33(33, '0');
    FDX old = reread("@c options\r\n" + flags33 + "\r\n", kCSource);
    EXPECT_TRUE(old.opt_jump && old.opt_reg_track && old.opt_tail_merge && old.opt_peephole);
    EXPECT_TRUE(old.reservedC38 && old.opt_push_pop && old.opt_jr_jp);
    EXPECT_FALSE(old.farFunctions || old.costate || old.savePreOptimizedOutput);
    FDX current = reread("@c options\r\n" + std::string(46, '0') + "\r\n", kCSource);
    EXPECT_FALSE(current.opt_jump || current.opt_reg_track || current.opt_jr_jp);
    // Even a line far too short reads without trouble.
    FDX tiny = reread("@c options\r\n1\r\n", kCSource);
    EXPECT_TRUE(tiny.sourceDebug);
    EXPECT_FALSE(tiny.opt_disable);
}

TEST(ItemSection, Version3SegmentGainsEndAddress) {
    std::string v3 =
        "@segment\r\n00000100\r\nBCODE\r\n6000\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n"
        "3\r\n2\r\n@end\r\n";
    // The version tells Read that no end address follows the location 2. Without it the "@end"
    // line could be taken for the address. Writing the record again adds the empty address line
    // before "@end".
    FDX r = reread(v3, kSegment, 3);
    EXPECT_EQ(r.segment, "BCODE");
    EXPECT_TRUE(r.samebank);
    EXPECT_EQ(r.locationIndex, 2);
    EXPECT_TRUE(r.endAddr.empty());
    std::string again = written(r);
    EXPECT_NE(again.find("\r\n2\r\n\r\n@end\r\n"), std::string::npos) << again;
}

TEST(ItemSection, TruncatedSectionReadsAsEmpty) {
    FDX r = reread("@c options\r\n", kCSource);
    EXPECT_EQ(r.locationIndex, 0);
    EXPECT_TRUE(r.outName.empty());
    // The count promises 99999999 entries but the input ends after one. The list has to stop at
    // the end of the input and must not be sized from the count.
    FDX huge =
        reread("@asm options\r\n0\r\n\r\n\r\n\r\n0\r\n\r\n\r\n99999999\r\nonly\r\n", kAsmSource);
    EXPECT_EQ(huge.include_lb.size(), 1u);
}

}  // namespace
