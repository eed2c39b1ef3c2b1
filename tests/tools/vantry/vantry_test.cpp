// Vantry end to end: the assembler writes ".xrf" files for a real source, Vantry reports them;
// command lines, indirect files and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/tool_host.h"
#include "tools/vantry/vantry.h"

namespace fs = std::filesystem;
using test_support::readFile;

namespace {

const std::string Bin = ORVANE_BIN_DIR;
const std::string Fixtures = std::string(ORVANE_FIXTURES_DIR) + "/vantry";

// Binary mode keeps line ends and zero bytes as given. The stream closes on return, so the file is
// complete before a run reads it.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The date in page headers changes with the run; it always has the same width.
std::string normalised(std::string report) {
    // The day may be padded with a blank, hence the blank in its first class. The replacement has
    // the same 25 characters as a match, so columns and line lengths stay comparable with the
    // golden file.
    static const std::regex date(
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9], [0-9]{4}; [0-9]{2}:[0-9]{2}[ap]m");
    return std::regex_replace(report, date, "Www Mmm dd, yyyy; hh:mmxm");
}

void assembleFixtures() {
    for (const char* name : {"main.asm", "defs.inc", "util.asm", "tables.asm"})
        fs::copy_file(Fixtures + "/" + name, name, fs::copy_options::overwrite_existing);
    for (const char* name : {"main.asm", "util.asm", "tables.asm"}) {
        auto run = test_support::runProgramCaptured(Bin + "/DunmarkRabbit", {name, "-X"},
                                                    fs::current_path().string());
        ASSERT_EQ(run.status, 0) << name << "\n" << run.out << run.err;
    }
}

// XrefMain in this process, with a command line.
int runVantry(std::vector<std::string> args) {
    // The program name goes in before any pointer is taken, since the insertion moves the strings.
    args.insert(args.begin(), "VANTRY");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // The closing null is not counted: {"main"} gives an argc of 2 and three pointers. They point
    // into args, which lives until the call returns.
    argv.push_back(nullptr);
    return vantry::XrefMain(static_cast<int>(args.size()), argv.data());
}

// Each value keeps its low eight bits, so 0x80 and 0xFF can be written as plain numbers.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// The length byte counts the closing zero too: "loop" becomes 5, the four letters and 0. One byte
// therefore allows names up to 254 characters.
std::string name(const std::string& text) {
    return static_cast<char>(text.size() + 1) + text + '\0';
}

// Six bytes, with slot and line stored low byte first: record(0x80, 0x80, 0x8001, 4) gives 80 80
// 01 80 04 00.
std::string record(int attributes, int file, int slot, int line) {
    return bytes({attributes, file, slot & 0xFF, slot >> 8, line & 0xFF, line >> 8});
}

// A small module: two files, a local referenced twice, a public defined and referenced.
std::string smallXref() {
    // The six-byte header holds the symbol count in its third and fourth bytes, low byte first;
    // here 2, for slots 0 and 1.
    std::string x = bytes({0, 0, 2, 0, 0, 0});
    // Slot 0xFFFF marks a record that names a source file; the file byte is the index that later
    // records use.
    x += record(0, 0, 0xFFFF, 0) + name("/src/small.asm");
    // The high bit of the slot says that a name follows and the rest is the slot number, so 0x8000
    // names slot 0. The low seven bits of the file byte are the file index, here 0, which places
    // "loop" at small.asm[3].
    x += record(0, 0x80, 0x8000, 3) + name("loop");
    x += record(0x80, 0x80, 0x8001, 4) + name("pub");
    x += record(0, 0xFFFF & 1, 0xFFFF, 0) + name("/src/small.inc");
    x += record(0, 1, 0, 1);
    x += record(0x80, 0, 1, 7);
    return x;
}

}  // namespace

TEST(Vantry, ReportOfAssembledModulesMatchesTheGoldenFile) {
    assembleFixtures();
    // Runs the built program as a process of its own, so options from the environment are covered
    // as well: -LR comes from VANTRYOPT and -LU from the command line. "util,tables" passes two
    // modules in one argument.
    auto run =
        test_support::runProgramCaptured(Bin + "/Vantry", {"main", "util,tables", "-LU", "-Oxref"},
                                         fs::current_path().string(), {"VANTRYOPT=-LR"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.err.find(vantry::Banner), std::string::npos);
    EXPECT_NE(run.out.find("Mem used: "), std::string::npos);
    std::string report = normalised(readFile("xref.ref"));
    std::string golden = readFile(Fixtures + "/report.golden");
    if (report != golden)
        writeFile(std::string(ORVANE_TEST_OUTPUT_DIR) + "/vantry_report.ref", report);
    EXPECT_EQ(report, golden) << "the report is in the test output folder";
}

TEST(Vantry, CommandLines) {
    assembleFixtures();
    fs::copy_file("main.xrf", "dotted.xrf");
    // The dot in the folder name must not be taken for the extension of "obj.d/util".
    fs::create_directory("obj.d");
    fs::copy_file("util.xrf", "obj.d/util.xrf");
    writeFile("list", "; the modules\nmain ; first\n\n  util -LU\n");
    writeFile("nested.ind", "main @list\n");
    // The result counts the ordinary errors, and a fatal one gives -1. With "-Q" and "-Lx" both
    // wrong the result is 2 and the last message is the one about x.
    struct Case {
        std::vector<std::string> args;
        int result;
        std::string message;  // the last message, empty for none
        std::string report;   // a report that must exist afterwards ("" for none)
    } cases[] = {
        {{}, 0, "", ""},
        {{"-G", "main", "util"}, 0, "", ""},
        {{"main.obj"}, 1, "Error 3: Cross reference file extension must XRF", ""},
        {{"nothere.obj"},
         -1,
         "Fatal error 200: Cannot find or open file '" + fs::absolute("nothere.xrf").string() + "'",
         ""},
        {{"-Q", "-Lx", "main"}, 2, "Error 2: Illegal command line syntax x", ""},
        {{"-q", "main"}, 1, "Error 1: Unknown command line option Q", ""},
        {{"-LR"}, -1, "Fatal error 204: No cross reference file(s) specified", ""},
        {{"@list", "-Olisted"}, 0, "", "listed.ref"},
        {{"@nested"}, -1, "Fatal error 252: Indirect command file not nestable", ""},
        {{"@missing"}, -1, "Fatal error 201: Cannot find or open indirect file 'missing'", ""},
        {{"-O'my report'", "util", "main"}, 0, "", "my report.ref"},
        {{"obj.d/util", "-Pu"}, 0, "", "obj.d/util.ref"},
        {{"-Onew/dir/x", "main"},
         -1,
         "Fatal error 202: Cannot create '" + fs::absolute("new/dir/x.ref").string() + "'",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Reports of earlier cases go first, so that one found afterwards was written by this
        // case.
        for (const char* r : {"main.ref", "my report.ref", "obj.d/util.ref", "util.ref"})
            fs::remove(r);
        EXPECT_EQ(runVantry(c.args), c.result);
        // All cases run in one process. An empty message after a case that failed shows that each
        // run starts with the message cleared.
        EXPECT_EQ(vantry::lastMessage(), c.message);
        if (!c.report.empty()) {
            EXPECT_TRUE(fs::exists(c.report));
        }
        if (c.result != 0) {
            EXPECT_FALSE(fs::exists("main.ref"));
        }
    }
    // "-P": full paths in the report; "-U": names compare with case.
    ASSERT_EQ(runVantry({"util", "-P", "-LR"}), 0);
    EXPECT_NE(readFile("util.ref").find(fs::absolute("util.asm").string()), std::string::npos);
}

TEST(Vantry, SmallFileSectionsAndLongNames) {
    writeFile("small.xrf", smallXref());
    ASSERT_EQ(runVantry({"small", "-LR"}), 0);
    std::string report = readFile("small.ref");
    EXPECT_NE(report.find("Module: small"), std::string::npos);
    EXPECT_NE(report.find("References in source file:\t\tsmall.inc"), std::string::npos);
    EXPECT_NE(report.find("  loop\t\t\t\t\tsmall.asm[3]\n\t    1\n"), std::string::npos) << report;
    // The global section names the public symbol without its "*".
    EXPECT_NE(report.find("  pub\t\t\t\t\tsmall.asm[4]"), std::string::npos) << report;

    // A name of 200 characters and 150 file records: both fit, the line shows 37 characters.
    std::string x = bytes({0, 0, 1, 0, 0, 0});
    // The index wraps after 127: records 128 to 149 use 0 to 21 again. Index 127 is given once, so
    // the symbol below must show f127.asm.
    for (int i = 0; i < 150; ++i)
        x += record(0, i & 0x7F, 0xFFFF, 0) + name("/src/f" + std::to_string(i) + ".asm");
    std::string longName(200, 'n');
    x += record(0, 0x80 | 127, 0x8000, 9) + name(longName);
    writeFile("long.xrf", x);
    ASSERT_EQ(runVantry({"long", "-LU"}), 0);
    EXPECT_NE(readFile("long.ref").find("  " + std::string(37, 'n') + "\tf127.asm[9]"),
              std::string::npos);
}

TEST(Vantry, DamagedFilesEndWithTheBadFileMessage) {
    const std::string good = smallXref();
    const std::string path = fs::absolute("d.xrf").string();
    const std::string bad = "Fatal error 205: Cross reference file '" + path + "' is bad";
    auto runOn = [&](const std::string& content) {
        writeFile("d.xrf", content);
        return runVantry({"d", "-LR", "-LU"});
    };
    // The undamaged file must pass first, or the failures below would prove nothing. It also
    // leaves a d.ref, which a failing run has to remove.
    ASSERT_EQ(runOn(good), 0);
    // The last three cases have whole records with wrong numbers: slot 1 where the count of 1
    // allows just slot 0, file index 5 where just file 0 is named, and a reference to slot 0
    // before any record names it.
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"header cut", good.substr(0, 4)},
        {"record cut", good.substr(0, 6 + 6 + 3)},
        {"name cut", good.substr(0, 6 + 6 + 5)},
        {"count 2047", bytes({0, 0, 0xFF, 0x07, 0, 0})},
        {"slot beyond count", bytes({0, 0, 1, 0, 0, 0}) + record(0, 0, 0xFFFF, 0) + name("a") +
                                  record(0, 0, 0x8001, 1) + name("x")},
        {"file index not in the table", bytes({0, 0, 1, 0, 0, 0}) + record(0, 0, 0xFFFF, 0) +
                                            name("a") + record(0, 5, 0x8000, 1) + name("x")},
        {"slot without a name",
         bytes({0, 0, 1, 0, 0, 0}) + record(0, 0, 0xFFFF, 0) + name("a") + record(0, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runOn(c.content), -1) << c.what;
        EXPECT_EQ(vantry::lastMessage(), bad) << c.what;
        EXPECT_FALSE(fs::exists("d.ref")) << c.what;
    }
    // Every cut and every byte changed: a report or the message, never a crash.
    int failures = 0;
    // A result of 0 is accepted, because some changes, such as another letter in a name, still
    // leave a readable file.
    auto check = [&](const std::string& content, const std::string& what) {
        int result = runOn(content);
        if (result == 0) return;
        EXPECT_EQ(result, -1) << what;
        EXPECT_EQ(vantry::lastMessage(), bad) << what;
        ++failures;
    };
    for (size_t n = 0; n < good.size(); ++n)
        check(good.substr(0, n), "cut at " + std::to_string(n));
    // 0x80 and 0x01 flip one bit, the other values replace the byte: 0x02 becomes 0x82 or 0x03,
    // but 0x00, 0xFF or 0x7F outright.
    for (size_t i = 0; i < good.size(); ++i)
        for (int change : {0x00, 0xFF, 0x80, 0x01, 0x7F}) {
            std::string damaged = good;
            damaged[i] =
                static_cast<char>(change == 0x80 || change == 0x01 ? damaged[i] ^ change : change);
            check(damaged, "byte " + std::to_string(i) + " " + std::to_string(change));
        }
    EXPECT_GT(failures, 0);
}

// A public symbol defined in two modules: the first module's definition counts; the second joins
// only where it also refers to the symbol. "-U" keeps names that differ in case apart.
TEST(Vantry, GlobalSectionAcrossModulesAndCase) {
    // Each module has one symbol in slot 0, defined at defLine; a refLine of 0 leaves the
    // reference out.
    auto module = [](const std::string& file, int defLine, int refLine, const std::string& sym) {
        std::string x = bytes({0, 0, 1, 0, 0, 0}) + record(0, 0, 0xFFFF, 0) + name("/src/" + file);
        x += record(0x80, 0x80, 0x8000, defLine) + name(sym);
        if (refLine) x += record(0x80, 0, 0, refLine);
        return x;
    };
    writeFile("a.xrf", module("a.asm", 5, 0, "Shared"));
    writeFile("b.xrf", module("b.asm", 9, 12, "Shared"));
    writeFile("c.xrf", module("c.asm", 3, 0, "Shared"));
    writeFile("d.xrf", module("d.asm", 4, 0, "SHARED"));
    ASSERT_EQ(runVantry({"a", "b", "c", "d"}), 0);
    std::string report = readFile("a.ref");
    EXPECT_NE(report.find("  Shared\t\t\t\ta.asm[5]\n\n\tb.asm\t\t\t        9,    12\n\f"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("SHARED"), std::string::npos) << "without -U the names are one";
    ASSERT_EQ(runVantry({"a", "b", "c", "d", "-U"}), 0);
    report = readFile("a.ref");
    EXPECT_NE(report.find("  SHARED\t\t\t\td.asm[4]"), std::string::npos) << report;
}

// The program expands '?' and '*' itself: a quoted pattern reaches it unexpanded. The matches
// come in name order, so the report is the one of the names written out in that order.
TEST(Vantry, WildcardsNameTheMatchingFiles) {
    assembleFixtures();
    fs::create_directory("sub");
    fs::copy_file("util.xrf", "sub/util.xrf", fs::copy_options::overwrite_existing);
    fs::create_directory("dir.xrf");  // a folder is no match
    // Removing out.ref first means that the returned text is empty unless this very run wrote a
    // report.
    auto report = [](const std::vector<std::string>& args) {
        fs::remove("out.ref");
        std::vector<std::string> all = args;
        all.insert(all.end(), {"-LU", "-Oout"});
        auto run = test_support::runProgramCaptured(Bin + "/Vantry", all,
                                                    fs::current_path().string());
        return std::make_pair(run, fs::exists("out.ref") ? normalised(readFile("out.ref")) : "");
    };
    ASSERT_EQ(report({"main", "tables", "util"}).first.status, 0);
    // "*" has no extension, yet it must match just the .xrf files although the sources lie beside
    // them. The pattern with inner quotes must work like the plain one.
    const struct {
        std::vector<std::string> args;
        std::string same;  // the names it stands for
    } cases[] = {
        {{"*.xrf"}, "main tables util"},
        {{"'*.xrf'"}, "main tables util"},
        {{"*"}, "main tables util"},
        {{"?ain", "t*s.xrf", "u*"}, "main tables util"},
        {{"sub/u?il.xrf"}, "sub/util"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> names;
        // Splits at blanks. At the last name find gives npos, which min turns into the size, so
        // the next start lies past the end and the loop stops.
        for (std::size_t at = 0, next; at < c.same.size(); at = next + 1) {
            next = std::min(c.same.find(' ', at), c.same.size());
            names.push_back(c.same.substr(at, next - at));
        }
        const auto [run, text] = report(c.args);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(text, report(names).second);
    }
    // No match: the name goes to the run as written, which cannot open it.
    const auto [none, text] = report({"none*.xrf"});
    // The mask accepts an exit code of -1 whether the system hands it back as -1 or as 255.
    EXPECT_EQ(none.status & 0xFF, 0xFF);
    EXPECT_NE(none.out.find("Fatal error 200: Cannot find or open file '" +
                            fs::absolute("none*.xrf").string() + "'"),
              std::string::npos)
        << none.out;
    EXPECT_TRUE(text.empty());
}
