// The linker's option text: formats, map and symbol files, banking, warnings and the locate list.
#include "ide/project/link_fdx.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

using namespace project;

namespace {

// What every text of a plain record holds around the part under test.
const std::string kLib = " -l'/opt/orv/Lib'";
// These renames appear when the last three arguments of GetCommandLine are false. With only the
// first of them true, the format pair goes and the scan pair stays; with all three true,
// -r__fmlt=__fmlt180 stands in their place.
const std::string kTail =
    " -r__format=__iformat -r$_format=$_iformat -r_fscan=_iscan -r$fscan=$iscan";

// The set function changes a new record, so a row lists only what differs from the defaults. That
// is why -n and -u turn up in most rows: shortNames starts on and caseInsensitive off.
struct Case {
    const char* name;
    std::function<void(linkFDX&)> set;
    const char* middle;  // between the library folder and the output
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The order of the options is part of what is tested: formats or -z, map, symbols, -n, banking,
// excludes, warnings and checks, -u, fill value, then definitions and renames.
const Case kCases[] = {
    {"no_format_gives_z", [](linkFDX&) {}, " -z -n -u"},
    {"every_format_letter_in_order",
     [](linkFDX& r) {
         // The letters run together behind one -f, and HEX_tb follows "hi" directly, giving hi16.
         // UBROF_D01_cb only adds to UBROF_cb, as the next row shows.
         r.TVX_cb = r.ELF_cb = r.SLD_cb = r.UBROF_cb = r.UBROF_D01_cb = true;
         r.BIN_cb = r.COMenabled = r.MOT_cb = r.HEX_cb = true;
         r.HEX_tb = "16";
     },
     " -fdelfsu+bcmhi16 -n -u"},
    {"ubrof_d01_alone_adds_nothing", [](linkFDX& r) { r.UBROF_D01_cb = true; }, " -z -n -u"},
    {"halvek_replaces_binary", [](linkFDX& r) { r.BIN_cb = r.Halvekenabled = true; },
     " -fhalvek -n -u"},
    {"eprom_needs_bin_or_hex", [](linkFDX& r) { r.EPROM_combo = 3; }, " -z -n -u"},
    {"eprom_with_hex",
     [](linkFDX& r) {
         // The option carries a size and not the index: 3 gives -e32 and, in the next row, 8 gives
         // -e1024. It needs a binary or hex format, so the row before this one has no -e.
         r.EPROM_combo = 3;
         r.HEX_cb = true;
         r.HEX_tb = "32";
     },
     " -fhi32 -n -e32 -u"},
    {"eprom_largest",
     [](linkFDX& r) {
         r.EPROM_combo = 8;
         r.BIN_cb = true;
     },
     " -fb -n -e1024 -u"},
    {"map_letters_and_case",
     [](linkFDX& r) {
         // MAPenable_cb opens the -m option and the others only add letters to it, so MAP1_cb
         // alone yields nothing.
         r.MAPenable_cb = r.MAP1_cb = r.MAP2_cb = r.MAP3_cb = r.MAP4_cb = r.MAP5_cb = true;
         r.MAPcase_combo = 2;
     },
     " -z -mdan+bl -n -u"},
    {"map_options_need_map", [](linkFDX& r) { r.MAP1_cb = true; }, " -z -n -u"},
    {"sym_letters_and_length",
     [](linkFDX& r) {
         r.SYMenable_cb = r.SYM1_cb = r.SYM2_cb = r.SYM3_cb = r.SYM4_cb = true;
         r.SYM5_cb = r.SYM6_cb = true;
         r.SYM_tb = "64";
     },
     " -z -sn*umx -ts64 -n -u"},
    {"sym_length_32_is_default",
     [](linkFDX& r) {
         // A length of 32 is left out, where 64 gives -ts64. Turning shortNames off removes -n.
         r.SYMenable_cb = true;
         r.SYM_tb = "32";
         r.shortNames = false;
     },
     " -z -s -u"},
    {"banking",
     [](linkFDX& r) {
         // The bank size counts in steps of 1000h and is written in hex: 2 gives -b2000 and 16
         // gives -b10000.
         r.bankSize_combo = 2;
         r.optimizeBanks = r.unbankModules = r.Z80glimmer_cb = r.bankExclude = true;
         r.noTable = true;
     },
     " -z -n -b2000 -bo -bu -bz -bx -bt -u"},
    {"bank_window_64k", [](linkFDX& r) { r.bankSize_combo = 16; }, " -z -n -b10000 -u"},
    {"bank_values",
     [](linkFDX& r) {
         // Only the part after the colon is used, and the values are joined by dots: " 0:1Fh" and
         // " 1:20h" become 1Fh.20h. Without bankUseVals just the -b# remains.
         r.bankUseNums = r.bankUseVals = true;
         r.bank_lb = {" 0:1Fh", " 1:20h"};
     },
     " -z -n -b#1Fh.20h -u"},
    {"bank_numbers_without_values",
     [](linkFDX& r) {
         r.bankUseNums = true;
         r.bank_lb = {" 0:1Fh"};
     },
     " -z -n -b# -u"},
    {"excludes_and_warnings",
     [](linkFDX& r) {
         r.excludes_lb = {"02000h,02FFFh", "10000h,1FFFFh"};
         r.warning_lb = {"12", "40"};
     },
     " -z -n -x02000h,02FFFh -x10000h,1FFFFh -w12 -w40 -u"},
    {"disable_all_drops_warning_list",
     [](linkFDX& r) {
         // A bare -w takes the place of the list, so warning 12 is not named.
         r.disableAll = true;
         r.warning_lb = {"12"};
     },
     " -z -n -w -u"},
    {"checks_and_undefined_externals",
     [](linkFDX& r) {
         // Turning caseInsensitive on takes -u away; the other flags each add an option.
         r.caseInsensitive = true;
         r.warningsError = r.dupSymWarning = r.disableTypechecking = true;
         r.unspecNoDefault = r.excludeInySymbols = r.undef_cb = true;
         r.undef_tb = "_dummy";
     },
     " -z -n -we -wd -wt -y -ws -i_dummy"},
    {"undefined_text_needs_its_flag", [](linkFDX& r) { r.undef_tb = "_dummy"; }, " -z -n -u"},
    {"fill_value_other_than_ff",
     [](linkFDX& r) {
         // The number and its text are set together, and the text is what follows -g, leading zero
         // included.
         r.binFill = 0;
         r.BINfill_tb = "00";
     },
     " -z -n -u -g00"},
    {"fill_value_ff_is_default",
     [](linkFDX& r) {
         r.binFill = 0xFF;
         r.BINfill_tb = "0FF";
     },
     " -z -n -u"},
    {"definitions_and_renames_unquoted",
     [](linkFDX& r) {
         // Search folders are quoted and their quotes doubled, while definitions and renames go
         // out as they stand.
         r.define_lb = {"STACK=2000h", "B=1"};
         r.rename_lb = {"old=new"};
         r.search_lb = {"my lib", "it's"};
     },
     " -l'my lib' -l'it''s' -z -n -u -dSTACK=2000h -dB=1 -rold=new"},
    {"processes_and_logical_sym_say_nothing",
     [](linkFDX& r) {
         r.process_lb = {"\"/bin/true\" %n"};
         r.active = r.SYM3_cb = r.relink = true;
     },
     " -z -n -u"},
};

class LinkCommandLine : public testing::TestWithParam<Case> {};

TEST_P(LinkCommandLine, Text) {
    linkFDX record;
    // The output is set before the row's own changes, so a row could replace it.
    record.ROMable_tb = "out/prog.hex";
    GetParam().set(record);
    CommandContext context;
    context.programFolder = "/opt/orv";
    std::string middle = GetParam().middle;
    // Search folders come before the program's own library folder.
    std::string expected;
    // The program's library folder has to be put between the row's search folders and its first
    // other option. A row that starts with -l therefore needs " -z" in its text, or substr would
    // throw.
    if (middle.rfind(" -l'", 0) == 0) {
        auto end = middle.find(" -z");
        expected = middle.substr(0, end) + kLib + middle.substr(end);
    } else {
        expected = kLib + middle;
    }
    expected += " -o'out/prog.hex'" + kTail;
    // Model -1 means no model, so the record itself names the output with -o.
    EXPECT_EQ(record.GetCommandLine(context, -1, "", "", "", false, false, false), expected);
}

INSTANTIATE_TEST_SUITE_P(Options, LinkCommandLine, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The location is the place in the link order. The linker gets outPath and objectFile joined, so a
// folder needs its closing slash.
std::shared_ptr<FDX> entry(FDXKind kind, int location, const char* path, const char* object) {
    auto record = std::make_shared<FDX>("", kind);
    record->locationIndex = location;
    record->outPath = path;
    record->objectFile = object;
    return record;
}

TEST(LinkLocateList, ModulesAndSegmentsInLocateOrder) {
    linkFDX record;
    record.shortNames = false;
    record.caseInsensitive = true;
    record.ROMable_tb = "bin/it's.hex";
    auto segment = std::make_shared<FDX>("", kSegment);
    segment->segment = "BCODE";
    segment->segmentKind = 3;
    segment->start = "6000";
    segment->locationIndex = 1;
    // The entries are out of order on purpose: the text follows their locations 0, 1, 2 and 3.
    // With six entries, location 9 lies past the end, and -1 means not located; both are left out.
    record.locateList = {
        entry(kCSource, 3, "obj/", "main.obj"),
        entry(kAsmSource, 0, "obj/", "cstart.obj"),
        segment,
        entry(kLibraryFile, 2, "", "lib/rt.lib"),
        entry(kObjectFile, 9, "", "far.obj"),  // beyond the list: not linked
        entry(kObjectFile, -1, "", "loose.obj"),
    };
    CommandContext context;
    context.programFolder = "/opt/orv";
    // A segment goes out in brackets between the modules, with segmentKind 3 as BANKED and no
    // quotes.
    EXPECT_EQ(record.GetCommandLine(context, -1, "", "", "", true, true, true),
              " -l'/opt/orv/Lib' -z -o'bin/it''s.hex' 'obj/cstart.obj' (BCODE,START=6000,BANKED)"
              " 'lib/rt.lib' 'obj/main.obj' -r__fmlt=__fmlt180");
}

TEST(LinkLocateList, ModelFoldersForSourcesThatFollowTheModel) {
    linkFDX record;
    record.shortNames = false;
    record.caseInsensitive = true;
    // ignoreModel keeps this source in its own folder although a model is selected.
    auto own = entry(kCSource, 2, "mine/", "own.obj");
    own->ignoreModel = true;
    record.locateList = {
        entry(kAsmSource, 0, "obj/", "cstart.obj"),
        entry(kCSource, 1, "obj/", "main.obj"),
        own,
        entry(kObjectFile, 3, "", "lib/x.obj"),
    };
    CommandContext context;
    context.programFolder = "/opt/orv";
    // With a model the model's additions name the output: no -o.
    EXPECT_EQ(record.GetCommandLine(context, 0, "Debug/asm/", "Debug/c/", "p/", true, false, false),
              " -l'/opt/orv/Lib' -z 'p/Debug/asm/cstart.obj' 'p/Debug/c/main.obj' 'mine/own.obj'"
              " 'lib/x.obj' -r_fscan=_iscan -r$fscan=$iscan");
}

// The command line rows build on these defaults: shortNames gives their -n, and a fill of 0xFF
// gives no -g.
TEST(LinkLocateList, NewRecordDefaults) {
    linkFDX record;
    EXPECT_TRUE(record.shortNames);
    EXPECT_EQ(record.binFill, 0xFFu);
    EXPECT_EQ(record.listSelection, -1);
    EXPECT_TRUE(record.locateList.empty());
}

}  // namespace

namespace {

std::string written(const linkFDX& record) {
    std::ostringstream out;
    record.Write(out);
    return out.str();
}

linkFDX reread(const std::string& section, int version = 6) {
    std::istringstream in(section);
    std::string header;
    std::getline(in, header);
    linkFDX record;
    record.Read(in, version);
    return record;
}

TEST(LinkSection, RoundTrip) {
    linkFDX r;
    r.TVX_cb = r.HEX_cb = r.MAP4_cb = r.SYM3_cb = r.ELF_cb = r.noTable = true;
    r.EPROM_combo = 8;
    r.MAPcase_combo = 2;
    r.bankSize_combo = 2;
    r.SYM_tb = "32";
    r.HEX_tb = "16";
    r.BINfill_tb = "00";
    r.binFill = 0;
    r.ROMable_tb = "out/it's.hex";
    r.bank_lb = {" 3:1Fh"};
    r.process_lb = {"\"/bin/echo\" %n"};
    std::string text = written(r);
    auto flags = text.substr(text.find("\r\n") + 2, 42);
    // Some positions hold more than on or off. EPROM_combo is stored as its digit, and position 25
    // holds a letter.
    EXPECT_EQ(flags[19], '8');
    EXPECT_EQ(flags[25], 'C');
    // substr cuts at 42 even if the line is longer. The distance between the two line ends, less
    // the 2 characters of the first, proves the exact length.
    EXPECT_EQ(text.find("\r\n", text.find("\r\n") + 2) - text.find("\r\n") - 2, 42u);
    linkFDX back = reread(text);
    EXPECT_EQ(written(back), text);
    EXPECT_EQ(back.binFill, 0u);
    EXPECT_EQ(back.bankSize_combo, 2u);
}

TEST(LinkSection, OlderFiles) {
    // Version 1: five lists, a flag line without its last eight flags, the default fill.
    std::string v1 = "@brantel options\r\n" + std::string(33, '1') +
                     "1\r\n32\r\n\r\n0FF\r\n\r\n"
                     "a.hex\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";
    linkFDX r = reread(v1, 1);
    EXPECT_TRUE(r.COMenabled);
    EXPECT_FALSE(r.warningsError || r.unbankModules || r.active || r.shortNames || r.bankExclude ||
                 r.noTable || r.excludeInySymbols || r.ELF_cb);
    EXPECT_EQ(r.binFill, 0xFFu);
    EXPECT_TRUE(r.warning_lb.empty() && r.process_lb.empty());
    std::string again = written(r);
    // Four empty lists take 3 characters each and "@end" with its line end takes 6, which makes
    // 18. The two lists that version 1 lacks are written as empty.
    EXPECT_EQ(again.substr(again.size() - 18), "0\r\n0\r\n0\r\n0\r\n@end\r\n");
    // A fill value that does not parse reads as 0.
    linkFDX bad = reread("@brantel options\r\n0\r\n\r\n\r\nzz\r\n", 6);
    EXPECT_EQ(bad.binFill, 0u);
    EXPECT_EQ(bad.BINfill_tb, "zz");
}

}  // namespace
