// Command texts of assembler and C sources and the linker clauses of segment definitions.
#include "ide/project/fdx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

using namespace project;

namespace {

// Expected texts contain this folder with "/Include" added, so changing it means changing them as
// well.
const char* const kProgram = "/opt/orv";

// One row of the table: a record kind, the context it is built for, the fields to change, and the
// exact text wanted, including spaces and switch order.
struct Case {
    const char* name;
    FDXKind kind;
    TargetFamily family;
    int major, minor;  // the bound compiler's version
    // -1 means no model is selected. With 0 or more the -h output clause is left out, unless the
    // record sets ignoreModel.
    int modelIndex;
    // Runs on a record fresh from item(), so a row names only the fields that differ from that
    // starting point.
    std::function<void(FDX&)> set;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. A
// failure then prints the row's name instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A cleared record with its object in out/.
FDX item(FDXKind kind) {
    FDX record("", kind);
    // The trailing slash matters: path and name are joined as they stand, giving 'out/a.obj'.
    record.outPath = "out/";
    record.outName = "a.obj";
    return record;
}

const Case kCases[] = {
    {"asm_bare_z180", kAsmSource, TargetFamily::Z180, 2, 50, -1, [](FDX&) {},
     " -cZ180 -i'/opt/orv/Include' -h'out/a.obj'"},
    {"asm_cpus_of_the_z180_family", kAsmSource, TargetFamily::I8085, 2, 50, -1,
     [](FDX& r) { r.asmCpu = 3; }, " -cT6A84 -i'/opt/orv/Include' -h'out/a.obj'"},
    {"asm_listing_without_tabs", kAsmSource, TargetFamily::Z180, 2, 50, -1,
     [](FDX& r) {
         r.genListing = true;
         // A tab width of "0" writes no -f at all, while the "8" in the next row writes -f8.
         r.tabWidth = "0";
         r.lineWidth = "120";
         r.linesPage = "66";
     },
     " -cZ180 -l -mw120 -ml66 -i'/opt/orv/Include' -h'out/a.obj'"},
    {"asm_listing_empty_widths_still_written", kAsmSource, TargetFamily::Z180, 2, 50, -1,
     [](FDX& r) {
         // Line width and page length stay empty here, yet a listing still writes both switches,
         // as a bare -mw and -ml.
         r.genListing = true;
         r.byteOrder = true;
         r.tabWidth = "8";
     },
     " -cZ180 -l -mb -f8 -mw -ml -i'/opt/orv/Include' -h'out/a.obj'"},
    {"asm_disable_all_drops_warning_list", kAsmSource, TargetFamily::Z180, 2, 50, -1,
     [](FDX& r) {
         // With all warnings disabled a single bare -w is written and the list entry 183 is
         // dropped.
         r.disableAll = true;
         r.warning_lb = {"183"};
     },
     " -cZ180 -w -i'/opt/orv/Include' -h'out/a.obj'"},
    {"asm_warning_list_in_order", kAsmSource, TargetFamily::Z180, 2, 50, -1,
     [](FDX& r) {
         // Entries keep their list order and are not sorted, so 183 comes before 7.
         r.warning_lb = {"183", "7"};
     },
     " -cZ180 -w183 -w7 -i'/opt/orv/Include' -h'out/a.obj'"},
    {"asm_z180_compatibility", kAsmSource, TargetFamily::Z180Asm, 2, 50, -1,
     [](FDX& r) {
         // The CPU index is read within the family: 1 is Z80 here but 3000A in the Rabbit row
         // below.
         r.asmCpu = 1;
         r.expr16bit = true;
         r.asmCompat = 2;
         r.deleteDependency = true;
     },
     " -cZ80 -ks -k2 -! -i'/opt/orv/Include' -h'out/a.obj'"},
    {"asm_every_flag_rabbit", kAsmSource, TargetFamily::Rabbit, 2, 50, -1,
     [](FDX& r) {
         r.asmCpu = 1;
         r.sourceDebug = r.caseSensitive = r.passes2 = r.globalLabels = true;
         r.pass1include = r.IngnoreCescape = r.genXref = true;
         r.expr16bit = true;  // Z180 family only
         r.asmCompat = 4;     // Z180 family only
         r.deleteDependency = r.disableAll = true;
     },
     " -c3000A -s -u -2 -g -p -y -x -! -w -i'/opt/orv/Include' -h'out/a.obj'"},
    {"asm_rabbit4000_names_no_cpu", kAsmSource, TargetFamily::Rabbit4000, 2, 50, -1,
     [](FDX& r) { r.asmCpu = 1; }, " -i'/opt/orv/Include' -h'out/a.obj'"},
    {"asm_lists_quoted_and_unquoted", kAsmSource, TargetFamily::Rabbit, 2, 50, -1,
     [](FDX& r) {
         // Include folders go in single quotes, with inner quotes doubled, so my 'own' inc becomes
         // 'my ''own'' inc'. The record's folders come before the program's own, and defines are
         // written unquoted.
         r.include_lb = {"inc", "my 'own' inc"};
         r.define_lb = {"DEBUG", "RATE=9600"};
         // The output name follows the same quoting rule: it's/ gives 'it''s/a.obj'.
         r.outPath = "it's/";
     },
     " -c2000 -i'inc' -i'my ''own'' inc' -i'/opt/orv/Include' -dDEBUG -dRATE=9600 "
     "-h'it''s/a.obj'"},
    {"asm_model_selected_no_output", kAsmSource, TargetFamily::Rabbit, 2, 50, 0, [](FDX&) {},
     " -c2000 -i'/opt/orv/Include'"},
    {"asm_model_ignored_by_item", kAsmSource, TargetFamily::Rabbit, 2, 50, 1,
     [](FDX& r) { r.ignoreModel = true; }, " -c2000 -i'/opt/orv/Include' -h'out/a.obj'"},

    {"c_rabbit_disabled_optimiser_keeps_jr_jp", kCSource, TargetFamily::Rabbit, 2, 50, -1,
     [](FDX& r) {
         // Disabling the optimiser drops the four passes set on the next line but keeps opt_jr_jp,
         // so only its letter s follows -oo.
         r.opt_disable = r.opt_jr_jp = true;
         r.opt_reg_track = r.opt_tail_merge = r.opt_peephole = r.opt_push_pop = true;
     },
     " -oos -i'/opt/orv/Include' -h'out/a.obj'"},
    {"c_z180_new_compiler_adds_j", kCSource, TargetFamily::Z180, 2, 50, -1,
     [](FDX& r) { r.opt_disable = r.opt_jr_jp = true; },
     " -oojs -i'/opt/orv/Include' -h'out/a.obj'"},
    {"c_z180_old_compiler_jump_off", kCSource, TargetFamily::Z180, 2, 20, -1,
     [](FDX& r) { r.opt_disable = r.opt_jr_jp = true; }, " -oj -i'/opt/orv/Include' -h'out/a.obj'"},
    {"c_z180_old_compiler_jump_on", kCSource, TargetFamily::Z180, 2, 20, -1,
     [](FDX& r) { r.opt_jump = r.opt_reg_track = true; }, " -i'/opt/orv/Include' -h'out/a.obj'"},
    {"c_rabbit_old_compiler_one_oj_jump_off", kCSource, TargetFamily::Rabbit, 2, 20, -1,
     [](FDX& r) { r.opt_reg_track = true; }, " -oj -oor -i'/opt/orv/Include' -h'out/a.obj'"},
    {"c_rabbit_old_compiler_one_oj_jump_on", kCSource, TargetFamily::Rabbit, 2, 20, -1,
     [](FDX& r) { r.opt_jump = r.opt_reg_track = true; },
     " -oj -oor -i'/opt/orv/Include' -h'out/a.obj'"},
    {"c_z80_family_version_3", kCSource, TargetFamily::I8085, 3, 0, -1,
     [](FDX& r) {
         // In this family the -oo list begins with j, and the three enabled passes add t, p and o.
         // The separate -oj is written as well.
         r.opt_jump = true;
         r.opt_tail_merge = r.opt_peephole = r.opt_push_pop = true;
     },
     " -oj -oojtpo -i'/opt/orv/Include' -h'out/a.obj'"},
    {"c_adz80_gets_optimiser_with_j", kCSource, TargetFamily::ADZ80, 2, 20, -1,
     [](FDX& r) { r.opt_jump = true; }, " -oj -ooj -i'/opt/orv/Include' -h'out/a.obj'"},
    {"c_bcd_rst_in_hex", kCSource, TargetFamily::Rabbit, 2, 50, -1,
     [](FDX& r) {
         r.BCD = true;
         // The restart number is written as its address in hex: 5 times 8 is 40, which is 28 in
         // hex, hence -obcd28. The 2 in the long row below gives 16, hence -obcd10.
         r.BCDRst = 5;
     },
     " -obcd28 -i'/opt/orv/Include' -h'out/a.obj'"},
    {"c_bcd_without_rst", kCSource, TargetFamily::Rabbit, 2, 50, -1, [](FDX& r) { r.BCD = true; },
     " -obcd -i'/opt/orv/Include' -h'out/a.obj'"},
    {"c_cinasm_needs_keepasm_rst28_once", kCSource, TargetFamily::Rabbit, 2, 50, -1,
     [](FDX& r) {
         // Without keepAsm this writes nothing; the next row sets both and gets -yk -yc.
         r.cInAsm = true;
         // Both RST 28 options together give one -ct28. With rst28func alone, as in the next row,
         // the switch is -ctf28.
         r.rst28stmt = r.rst28func = true;
     },
     " -ct28 -i'/opt/orv/Include' -h'out/a.obj'"},
    {"c_every_switch_in_order", kCSource, TargetFamily::Rabbit, 2, 50, -1,
     [](FDX& r) {
         // Assignment order has no effect on the text; the expected string fixes the order in
         // which the switches are written.
         r.sourceDebug = r.disableAll = r.warningsErr = r.autoStatic = r.signedChars = true;
         r.costate = r.BCD = r.inlineFrame = r.stackCheck = r.optSpeed = r.cZ80 = true;
         r.BCDRst = 2;
         r.optSize = r.init0inBssz = r.trigraphs = r.intTrunc = r.preserveFrameReg = true;
         r.byteEnums = r.nestedCmt = r.far32 = r.farFunctions = r.nearFunc = true;
         r.noMerge = r.keepAsm = r.cInAsm = r.rst28func = true;
         r.opt_jump = r.opt_reg_track = r.opt_tail_merge = r.opt_peephole = true;
         r.opt_push_pop = r.opt_jr_jp = true;
         // No switch of their own.
         r.asmCase = r.printfFloat = r.scanfFloat = r.fastFloat = true;
         r.savePreOptimizedOutput = r.reservedC4 = r.reservedC38 = true;
         // Must not appear in the text, because disableAll above already reduces the warnings to a
         // bare -w.
         r.warning_lb = {"1"};
         r.define_lb = {"X=1"};
     },
     " -s -w -we -oa -oc -x -obcd10 -of -ok -os -cz80 -oz -ob -ot -ow -ox -oe -on -o3 -o( -o)"
     " -ol -yk -yc -ctf28 -oj -oortpos -i'/opt/orv/Include' -dX=1 -h'out/a.obj'"},
    {"c_rabbit4000_network_includes", kCSource, TargetFamily::Rabbit4000, 2, 50, -1,
     [](FDX& r) { r.include_lb = {"inc"}; },
     " -i'inc' -i'/opt/orv/Include' -i'/opt/orv/Include/lwip/src/include'"
     " -i'/opt/orv/Include/lwip/src/include/ipv4' -h'out/a.obj'"},
    {"c_model_selected_no_output", kCSource, TargetFamily::Rabbit, 2, 50, 2, [](FDX&) {},
     " -i'/opt/orv/Include'"},

    {"segment_banked_samebank", kSegment, TargetFamily::Rabbit, 2, 50, -1,
     [](FDX& r) {
         r.segment = "BCODE";
         r.segmentKind = 3;
         // The address is copied as typed: 0x6000 keeps its prefix here, and 1000 in the next row
         // gains none.
         r.start = "0x6000";
         r.samebank = true;
         r.follow = true;  // the linker's default: nothing to say
     },
     "(BCODE,START=0x6000,BANKED,SAMEBANK)"},
    {"segment_every_clause", kSegment, TargetFamily::Z180, 2, 50, -1,
     [](FDX& r) {
         r.segment = "FDATA";
         // With both set, alias wins and the name is joined by an equals sign, FDATA=DATA. Copy
         // alone uses the less-than sign, as in RCODE<CODE.
         r.alias = r.copy = true;
         r.sourceSegment = "DATA";
         r.start = "1000";
         r.at = "21000";
         r.runat = "3000";
         r.segmentKind = 6;
         r.align = "2";
         r.maxsize = "800";
         r.maxendat = "4000";
         r.endAddr = "3FFF";
         r.group = "1";
         r.bank = "5";
         r.precede = r.exclude = r.next = r.overlap = r.samebank = true;
     },
     "(FDATA=DATA,START=1000,AT=21000,RUNAT=3000,FARCODE,ALIGN=2,MAXSIZE=800,MAXENDAT=4000,"
     "ENDAT=3FFF,GROUP=1,BANK=5,PRECEDE,EXCLUDE,NEXT,OVERLAP,SAMEBANK)"},
    {"segment_copied", kSegment, TargetFamily::Rabbit, 2, 50, -1,
     [](FDX& r) {
         r.segment = "RCODE";
         r.copy = true;
         r.sourceSegment = "CODE";
         // Zero is a real kind that writes CODE, so it cannot be used to mean that no kind was
         // chosen.
         r.segmentKind = 0;
     },
     "(RCODE<CODE,CODE)"},
    {"object_file_has_no_text", kObjectFile, TargetFamily::Rabbit, 2, 50, -1, [](FDX&) {}, ""},
    {"library_file_has_no_text", kLibraryFile, TargetFamily::Rabbit, 2, 50, -1, [](FDX&) {}, ""},
};

class CommandLine : public testing::TestWithParam<Case> {};

TEST_P(CommandLine, Text) {
    const Case& c = GetParam();
    FDX record = item(c.kind);
    c.set(record);
    CommandContext context;
    context.family = c.family;
    context.compilerMajor = c.major;
    context.compilerMinor = c.minor;
    context.programFolder = kProgram;
    int checks = 0;
    // Stands in for the question to the user about the output folder: false lets the text go on,
    // true refuses. Counting the calls shows whether the folder was checked at all.
    context.checkFolder = [&checks](const std::string& folder) {
        ++checks;
        EXPECT_FALSE(folder.empty());
        return false;
    };
    // Starts as true so that the later check proves GetCommandLine itself writes false.
    bool failed = true;
    EXPECT_EQ(record.GetCommandLine(context, c.modelIndex, failed), c.expected);
    EXPECT_FALSE(failed);
    // The folder is checked exactly when the item names its own output.
    bool ownOutput =
        (c.kind == kAsmSource || c.kind == kCSource) && (c.modelIndex == -1 || record.ignoreModel);
    EXPECT_EQ(checks, ownOutput ? 1 : 0);
}

// Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Items, CommandLine, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST(CommandLineFolder, RefusedFolderEndsTextBeforeOutput) {
    FDX record = item(kCSource);
    record.define_lb = {"A"};
    CommandContext context;
    context.programFolder = kProgram;
    context.checkFolder = [](const std::string& folder) {
        EXPECT_EQ(folder, "out/");
        // Refusing ends the text after the defines: -dA is still there, but no -h follows, and
        // failed is set.
        return true;
    };
    bool failed = false;
    EXPECT_EQ(record.GetCommandLine(context, -1, failed), " -i'/opt/orv/Include' -dA");
    EXPECT_TRUE(failed);
    // The next call starts afresh.
    context.checkFolder = [](const std::string&) { return false; };
    record.GetCommandLine(context, -1, failed);
    EXPECT_FALSE(failed);
}

TEST(CommandLineFolder, WithoutAskerMissingLevelsAreCreated) {
    FDX record = item(kAsmSource);
    // Three levels at once, relative to the working directory. As checkFolder is left empty,
    // GetCommandLine creates them itself.
    record.outPath = "build/debug/obj/";
    CommandContext context;
    context.programFolder = kProgram;
    bool failed = true;
    record.GetCommandLine(context, -1, failed);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(std::filesystem::is_directory("build/debug/obj"));

    // A file where a level must go cannot become a folder.
    std::ofstream("blocked") << "x";
    // The level "blocked" is now a regular file, so creating obj below it fails. The text then
    // stops before -h, just as after a refusal.
    record.outPath = "blocked/obj/";
    EXPECT_EQ(record.GetCommandLine(context, -1, failed), " -c2000 -i'/opt/orv/Include'");
    EXPECT_TRUE(failed);
}

TEST(CommandLineFolder, ProgramFolderDefaultsToRunningProgram) {
    FDX record = item(kAsmSource);
    CommandContext context;
    context.family = TargetFamily::Rabbit4000;
    bool failed = false;
    // Model index 0 leaves out the output, so this call needs no output folder.
    std::string text = record.GetCommandLine(context, 0, failed);
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // check. It holds because Rabbit4000 writes no CPU switch before the includes.
    EXPECT_EQ(text.rfind(" -i'", 0), 0u) << text;
    // The folder in front depends on where the test program runs, so only its fixed ending is
    // compared.
    EXPECT_NE(text.find("/Include'"), std::string::npos) << text;
}

}  // namespace
