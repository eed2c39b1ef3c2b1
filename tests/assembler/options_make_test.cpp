// Options, DUNMARKOPT, option files and MAKE mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "asm_harness.h"
#include "tests/support/tool_host.h"

using namespace asmtest;
namespace fs = std::filesystem;

namespace {

// Checks how options reach the assembler, from the command line, the DUNMARKOPT variable and
// indirect files, and how MAKE mode decides what to assemble and run. The harness call run works
// inside the test process and gives diagnostics and bytes; console starts the real program in the
// current folder and gives its status and printed text. Tests write their own small sources and
// make files there. Outputs and marker files are deleted beforehand where their existence is the
// evidence.
std::string here() { return fs::current_path().string(); }

// Environment entries are either NAME=value or a bare name; the default passes DUNMARKOPT with no
// value. The linker test replaces program to start a copy from another folder.
test_support::ProgramRun console(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {"DUNMARKOPT"},
                                 const std::string& program = std::string(ORVANE_BIN_DIR) +
                                                              "/DunmarkRabbit") {
    return test_support::runProgramCaptured(program, args, here(), env);
}

}  // namespace

TEST(Options, ListingOptionOfTheVariableAppliesToTheNextFileOnly) {
    writeFile("oa.asm", "\tnop\n");
    writeFile("ob.asm", "\tnop\n");
    fs::remove("oa.lst");
    fs::remove("ob.lst");
    // Both files are named without an extension and the variable supplies -l once. Only oa gets a
    // listing, so the option is used up by the first file.
    auto r = console({"oa", "ob", "-q"}, {"DUNMARKOPT=-l"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists("oa.lst"));
    EXPECT_FALSE(fs::exists("ob.lst"));
}

TEST(Options, IncludePathsAndTheirReset) {
    fs::create_directories("inc1");
    fs::create_directories("inc2");
    writeFile("inc1/only1.inc", "\tdb 1\n");
    writeFile("inc2/only2.inc", "\tdb 2\n");
    writeFile("incs.asm", "\tinclude only2\n");
    EXPECT_EQ(run("incs.asm -Iinc1 -Iinc2").status, 0);
    writeFile("incs1.asm", "\tinclude only1\n");
    // -I- discards the paths given before it, so inc1 is no longer searched and only1 is not
    // found. The run after this one shows that inc2, given after the reset, still counts.
    Result gone = run("incs1.asm -Iinc1 -I- -Iinc2");
    EXPECT_TRUE(gone.has(201));
    Result one = run("incs.asm -Iinc1 -I- -Iinc2");
    EXPECT_EQ(one.status, 0);
}

TEST(Options, TabWidthsOutsideTheRangeBecomeEight) {
    writeFile("tabs.asm", "\tnop\n");
    for (const char* opt : {"-F1", "-F17", "-F"}) {
        ASSERT_EQ(run(std::string("tabs.asm -L ") + opt).status, 0);
        // The 24 blanks are 16 in front of the source text plus eight for its leading tab. A width
        // of 1 or 17 taken literally would give a different gap.
        EXPECT_NE(readFile("tabs.lst").find("00" + std::string(16 + 8, ' ') + "nop"),
                  std::string::npos)
            << opt << readFile("tabs.lst");
    }
}

TEST(Options, ErrorsOfTheCommandLine) {
    writeFile("opt.asm", "\tnop\n");
    EXPECT_TRUE(run("opt.asm -k").has(2));
    EXPECT_TRUE(run("opt.asm -Cz80").has(1));
    // The definition has no name before the equals sign, which is refused, while -Dvalue=7 below
    // defines a label that db can use.
    EXPECT_TRUE(run("opt.asm -D=1").has(3));
    EXPECT_TRUE(run("").has(208));
    Result labels = run("opt.asm -Dx=5");
    EXPECT_EQ(labels.status, 0);
    writeFile("dl.asm", "\tdb value\n");
    Result v = run("dl.asm -Dvalue=7");
    EXPECT_EQ(v.bytes, (std::vector<uint8_t>{7}));
}

TEST(Options, IndirectFileSuppliesOptionsAndFiles) {
    writeFile("ind1.asm", "\tdb value\n");
    // The file name and the option both come from this line, and the text from the semicolon on is
    // ignored. The byte 3 in the result proves that both arrived.
    writeFile("opts.txt", "ind1.asm -Dvalue=3 ; a comment\n");
    Result r = run("@opts.txt");
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    EXPECT_EQ(r.bytes, (std::vector<uint8_t>{3}));
    EXPECT_TRUE(run("@missing.txt").has(209));
}

// A line longer than 511 characters is read in pieces, as the compiler reads its option files:
// an option far along the line still counts.
TEST(Options, LongIndirectFileLinesAreReadInPieces) {
    writeFile("ind2.asm", "\tdb value\n");
    // Eight characters of file name and 592 blanks put -Dvalue=4 at offset 600, beyond the first
    // 511 characters. The cut falls among the blanks, so no word is split between two pieces.
    writeFile("long.txt", "ind2.asm" + std::string(592, ' ') + "-Dvalue=4\n");
    Result r = run("@long.txt");
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    EXPECT_EQ(r.bytes, (std::vector<uint8_t>{4}));
}

TEST(Make, CurrentObjectsAreSkippedAndChangedOnesAssembled) {
    writeFile("mk1.asm", "\tnop\n");
    writeFile("mk2.asm", "\tinclude mk2dep.inc\n");
    writeFile("mk2dep.inc", "\tret\n");
    // The name after the colon is a dependency of mk2.asm; mk1.asm has none, so touching
    // mk2dep.inc must leave it alone.
    writeFile("build.mak", "; the modules\nmk1.asm\nmk2.asm : mk2dep.inc\n");
    fs::remove("mk1.obj");
    fs::remove("mk2.obj");
    auto first = console({"@build", "-n"});
    EXPECT_EQ(first.status, 0) << first.out;
    ASSERT_TRUE(fs::exists("mk1.obj"));
    ASSERT_TRUE(fs::exists("mk2.obj"));
    auto again = console({"@build", "-n"});
    EXPECT_NE(again.out.find("MAKE file is up to date"), std::string::npos) << again.out;
    // A pass message would mean that a file was assembled, so its absence matters as much as the
    // up-to-date text.
    EXPECT_EQ(again.out.find("Pass"), std::string::npos) << again.out;
    // -a assembles the files even though their objects are current.
    auto all = console({"-a", "@build", "-n"});
    EXPECT_NE(all.out.find("mk1.asm"), std::string::npos) << all.out;
    // a dependency newer than the object
    auto later = fs::last_write_time("mk2.obj") + std::chrono::seconds(10);
    fs::last_write_time("mk2dep.inc", later);
    auto dep = console({"@build", "-n"});
    EXPECT_NE(dep.out.find("Pass  1: mk2.asm"), std::string::npos) << dep.out;
    EXPECT_EQ(dep.out.find("Pass  1: mk1.asm"), std::string::npos) << dep.out;
    EXPECT_TRUE(console({"@nobuild", "-n"}).out.find("Fatal error 240") != std::string::npos);
}

TEST(Make, CommandLinesRunOnlyAfterAClearRun) {
    writeFile("mkok.asm", "\tnop\n");
    writeFile("mkbad.asm", "\tld a,300\n");
    fs::remove("mkok.obj");
    // The markers are the only evidence checked, so one left by an earlier run would falsify
    // either result.
    fs::remove("ran_ok");
    fs::remove("ran_bad");
    writeFile("ok.mak", "mkok.asm\n*touch ran_ok\n");
    // A line that starts with an asterisk is a command. Here 300 does not fit in a byte, so
    // assembly fails and touch must not run.
    writeFile("bad.mak", "mkbad.asm\n*touch ran_bad\n");
    console({"@ok.mak", "-n"});
    EXPECT_TRUE(fs::exists("ran_ok"));
    console({"@bad.mak", "-n"});
    EXPECT_FALSE(fs::exists("ran_bad"));
}

TEST(Make, LinkerRunsAfterASuccessfulMake) {
    // a program folder of our own with the assembler and a stand-in linker
    fs::create_directories("prog");
    for (const char* f : {"DunmarkRabbit", "libDunmarkRabbit.so"})
        fs::copy_file(std::string(ORVANE_BIN_DIR) + "/" + f, std::string("prog/") + f,
                      fs::copy_options::overwrite_existing);
    fs::copy_file(std::string(ORVANE_BIN_DIR) + "/../test-tools/fake_tool", "prog/Brantel",
                  fs::copy_options::overwrite_existing);
    writeFile("lk.asm", "\tnop\n");
    writeFile("lk.mak", "lk.asm\n");
    fs::remove("lk.obj");
    fs::remove("tool.log");
    std::string log = here() + "/tool.log";
    auto r = console({"@lk.mak"}, {"DUNMARKOPT", "FAKE_TOOL_LOG=" + log},
                     here() + "/prog/DunmarkRabbit");
    EXPECT_EQ(r.status, 0) << r.out;
    // The linker receives the make file's full path without its extension, after an @ sign: lk.mak
    // becomes @ followed by the folder and /lk.
    EXPECT_NE(readFile("tool.log").find("Brantel [@" + here() + "/lk]"), std::string::npos)
        << readFile("tool.log");
    fs::remove("tool.log");
    // Without its object, lk.asm is assembled again, so -n is the only difference from the first
    // run and must be what keeps the linker from starting.
    fs::remove("lk.obj");
    console({"@lk.mak", "-n"}, {"DUNMARKOPT", "FAKE_TOOL_LOG=" + log},
            here() + "/prog/DunmarkRabbit");
    EXPECT_FALSE(fs::exists("tool.log"));
}

TEST(Options, OverLongTextsAreRefusedWithADiagnostic) {
    writeFile("ol.asm", "\tnop\n");
    auto longVar = console({"ol.asm", "-q"}, {"DUNMARKOPT=-q " + std::string(300, 'x')});
    EXPECT_NE(longVar.out.find("Error 3"), std::string::npos) << longVar.out;
    Result longName = run(std::string(300, 'n') + ".asm ol.asm");
    // The 300-character name is refused as too long with number 3, and number 200 must not be
    // reported as well.
    EXPECT_TRUE(longName.has(3));
    EXPECT_FALSE(longName.has(200));
}

TEST(Options, UsageTextWhenNothingIsGiven) {
    auto r = console({});
    EXPECT_NE(r.out.find("Usage: DunmarkRabbit file [opts] [file [opts]] ..."), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("-Hpath\tDefine output directory."), std::string::npos);
    EXPECT_NE(r.out.find(std::string(79, '-')), std::string::npos);
}

TEST(Make, DependencyRecordsAreCheckedWithAD) {
    writeFile("ad.asm", "\tinclude ad.inc\n");
    writeFile("ad.inc", "\tnop\n");
    // No dependency is listed after ad.asm, so the make file alone gives no reason to rebuild when
    // ad.inc changes.
    writeFile("ad.mak", "ad.asm\n");
    fs::remove("ad.obj");
    ASSERT_EQ(console({"@ad.mak", "-n"}).status, 0);
    ASSERT_TRUE(fs::exists("ad.obj"));
    // the include changes; only the object's dependency records know of it
    fs::last_write_time("ad.inc", fs::last_write_time("ad.inc") + std::chrono::seconds(10));
    // The plain run has to come first: it leaves the old object in place, whereas the -ad run
    // assembles again and would bring it up to date.
    auto plain = console({"@ad.mak", "-n"});
    EXPECT_NE(plain.out.find("MAKE file is up to date"), std::string::npos) << plain.out;
    auto deps = console({"-ad", "@ad.mak", "-n"});
    EXPECT_NE(deps.out.find("Pass  1: ad.asm"), std::string::npos) << deps.out;
}
