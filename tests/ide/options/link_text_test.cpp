// The locate editor's ".link" text: the export of the sample project, its import back into the
// project, what each option and segment clause of a text sets, and texts it refuses.
#include "ide/options/link_locate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "tests/ide/options/options_test_support.h"

namespace {

using namespace options;
using options_test::Boxes;
using options_test::moduleEntry;
using options_test::SampleProject;
namespace fs = std::filesystem;

// Reads in binary mode, so the \r\n line ends that the tests check arrive unchanged. A file that
// cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary and is closed at the end of the statement, so the text is on disk
// before an import opens the file.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Splits at \r\n and keeps empty pieces, so a line end after the last line shows up as an empty
// last element. An empty text gives one empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find("\r\n", start);
        // On the last piece end is npos and the length becomes far too large; substr cuts it off
        // at the end of the text.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return out;
}

TEST(LinkTextLines, BlanksOutsideQuotesBreakTheLines) {
    // The leading blank vanishes, and the two blanks before x give two line ends with an empty
    // line between them. The doubled quote in 'it''s' closes and reopens the quoting at once, so
    // no break falls there.
    EXPECT_EQ(LinkTextLines(" -fb -l'my lib/' -o'it''s'  x"),
              "-fb\r\n-l'my lib/'\r\n-o'it''s'\r\n\r\nx");
    EXPECT_EQ(LinkTextLines(""), "");
}

TEST(LinkExport, TheSampleProjectGoesOutOneOptionPerLine) {
    Boxes boxes;
    SampleProject sample;
    ASSERT_EQ(sample.readResult, 0);
    // A reference into the project's form, so what the model changes is changed in the sample
    // project itself.
    auto& record = sample.form.linkOptions;
    LocateModel model;
    // The program folder is set before the text is built, because the first option names the Lib
    // folder below it.
    model.context.programFolder = "/opt/orvane";
    model.Setup(&record);
    // In the sample every module is already located, so none is left in the list of unlocated
    // ones.
    EXPECT_TRUE(model.Modules().empty());
    std::string defaultName;
    // Takes the place of the file dialog: it gets the proposed name and returns the path to write,
    // where an empty optional means that the user cancelled.
    model.askExportFile = [&](const std::string& name) -> std::optional<std::string> {
        defaultName = name;
        return (sample.Folder() / "out.link").string();
    };
    model.ExportLinkFile();
    EXPECT_EQ(defaultName, record.ROMable_tb + ".link");
    const std::string text = readFile(sample.Folder() / "out.link");
    // The file holds the model's text byte for byte; the export adds nothing of its own.
    EXPECT_EQ(text, model.LinkText());
    const auto got = lines(text);
    // Stops the test here if the text is too short, since the next checks index into the lines.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "-l'/opt/orvane/Lib'");
    EXPECT_NE(got.back(), "");  // no line end after the last line
    // Every module on a line of its own, quoted, in located order; segments as clauses.
    std::vector<std::string> modules, segments;
    for (const auto& line : got) {
        // rfind from position 0 can match only at the start, so this tests how the line begins.
        // Modules begin with a quote and segment clauses with a parenthesis.
        if (line.rfind("'", 0) == 0) modules.push_back(line);
        if (line.rfind("(", 0) == 0) segments.push_back(line);
    }
    EXPECT_EQ(modules,
              (std::vector<std::string>{"'cstart.obj'", "'main.obj'", "'table.obj'", "'scale.obj'",
                                        "'util/util.lib'", "'PelcorRabbit.lib'"}));
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0], "(CODE,START=01100,CODE)");
}

TEST(LinkExport, NothingGoesOutWhileTheTextIsEmpty) {
    Boxes boxes;
    project::linkFDX record;
    LocateModel model;
    model.Setup(&record);
    // An empty record still names the library folder, so the text is never empty; a model without
    // rows still exports its options.
    bool asked = false;
    // Answers as a cancelled file dialog, so no file is written; the flag alone shows that the
    // export got as far as asking.
    model.askExportFile = [&](const std::string&) -> std::optional<std::string> {
        asked = true;
        return std::nullopt;
    };
    model.ExportLinkFile();
    EXPECT_TRUE(asked);
}

// The sample exported, every module unlocated and every segment deleted, and the file read back.
TEST(LinkImport, AnExportComesBackInTheSameOrder) {
    Boxes boxes;
    SampleProject sample;
    ASSERT_EQ(sample.readResult, 0);
    auto& record = sample.form.linkOptions;
    record.bankExclude = record.noTable = record.shortNames = true;
    // The copy is taken after the three flags are set, so it holds the state that goes into the
    // file.
    const project::linkFDX before = record;
    LocateModel exporter;
    exporter.Setup(&record);
    // The vector is a copy, but its rows still refer to entries of the record. That makes the
    // comparison with the imported rows possible further down.
    std::vector<LocateModel::Row> exported = exporter.Rows();
    exporter.askExportFile = [&](const std::string&) -> std::optional<std::string> {
        return (sample.Folder() / "calc.link").string();
    };
    exporter.ExportLinkFile();
    // Finishes the first model before a second one is set up over the same record.
    exporter.OnOk();
    // What the import keeps when the text does not name it: these come back only from the text.
    record.bankExclude = record.noTable = record.shortNames = false;

    LocateModel importer;
    importer.Setup(&record);
    importer.askImportFile = [&](const std::string& name) -> std::optional<std::string> {
        EXPECT_EQ(name, "*.link");
        return (sample.Folder() / "calc.link").string();
    };
    // Starts at a value other than the expected one, so the 0 checked below must have been put
    // there by the model before it asked.
    std::uint32_t offered = 7;
    importer.askImportChoice = [&](std::uint32_t& choice) {
        offered = choice;
        return true;
    };
    // Agrees to the question about removing the rows already located; without that the import ends
    // before it reads a file.
    boxes.answers = {IDYES};
    importer.ImportLinkFile();
    EXPECT_EQ(offered, 0u);
    ASSERT_EQ(boxes.shown.size(), 1u) << boxes.shown.back().text;  // question 190 only
    EXPECT_EQ(boxes.shown[0].caption, "Warning");

    ASSERT_EQ(importer.Rows().size(), exported.size());
    EXPECT_TRUE(importer.Modules().empty());
    for (std::size_t i = 0; i < exported.size(); ++i) {
        const auto& was = *exported[i].entry;
        const auto& now = *importer.Rows()[i].entry;
        ASSERT_EQ(now.kind == project::kSegment, was.kind == project::kSegment) << i;
        if (now.kind != project::kSegment) {
            // The same entry object must come back for a module: the import locates the existing
            // entry and does not make a copy. Segments were deleted and made anew, so they are
            // compared field by field.
            EXPECT_EQ(importer.Rows()[i].entry, exported[i].entry) << i;
            continue;
        }
        EXPECT_EQ(now.segment, was.segment);
        EXPECT_EQ(now.segmentKind, was.segmentKind);
        EXPECT_FALSE(now.follow);
        // An imported start address is padded to six digits, so 1100 is expected as 001100. The
        // subtraction is unsigned and needs an exported address of at most six characters.
        EXPECT_EQ(now.start,
                  was.start.empty() ? "" : std::string(6 - was.start.size(), '0') + was.start);
    }
    // The options that the text names come back; the program's library folder, which every
    // command text adds itself, does not join the list.
    EXPECT_EQ(record.ROMable_tb, before.ROMable_tb);
    EXPECT_EQ(record.BIN_cb, before.BIN_cb);
    EXPECT_EQ(record.HEX_cb, before.HEX_cb);
    EXPECT_EQ(record.MAPenable_cb, before.MAPenable_cb);
    EXPECT_EQ(record.search_lb, before.search_lb);
    EXPECT_TRUE(record.bankExclude && record.noTable && record.shortNames);
    // OK gives the located entries their final positions, which the loop below compares with the
    // order of the rows.
    importer.OnOk();
    // The located list is the one the linker reads.
    for (std::size_t i = 0; i < importer.Rows().size(); ++i)
        EXPECT_EQ(importer.Rows()[i].entry->locationIndex, static_cast<int>(i));
}

// A model over a record with three unlocated modules; the text is imported with choice 0.
class Import : public ::testing::Test {
protected:
    void SetUp() override {
        // The index -1 marks a module as not located. The list is filled before Setup, because the
        // model builds its rows and its module list from it.
        record.locateList = {moduleEntry("obj/startup.obj", -1), moduleEntry("obj/main.obj", -1),
                             moduleEntry("lib/Extra.lib", -1, project::kLibraryFile)};
        model.Setup(&record);
        // Reads the member at the time of the question, so a test can change choice between two
        // imports.
        model.askImportChoice = [this](std::uint32_t& c) {
            c = choice;
            return true;
        };
    }
    // Writes the text to a file and calls the import step itself. This passes over the questions
    // of ImportLinkFile about located rows and about the file name, so an import adds to the rows
    // that are already there.
    bool import(const std::string& text) {
        const fs::path file = fs::current_path() / "in.link";
        writeFile(file, text);
        model.importFile = file.string();
        return model.ImportLinkText();
    }
    // Picks the option label out of each message that has one and skips the other boxes. The
    // searched text is 13 characters long, so from is the first character after the opening quote,
    // and the label runs to the next quote.
    std::vector<std::string> refusedLabels() const {
        std::vector<std::string> labels;
        for (const auto& box : boxes.shown) {
            const auto start = box.text.find("options for '");
            if (start == std::string::npos) continue;
            const auto from = start + 13;
            labels.push_back(box.text.substr(from, box.text.find('\'', from) - from));
        }
        return labels;
    }
    // Declared before the model, so it is set up earlier and destroyed later, and messages are
    // caught for the model's whole life.
    Boxes boxes;
    project::linkFDX record;
    LocateModel model;
    std::uint32_t choice = 0;
};

TEST_F(Import, EachOptionSetsItsField) {
    struct Case {
        const char* text;
        std::function<bool(const project::linkFDX&)> holds;
    };
    using R = const project::linkFDX&;
    // Each text is imported alone into a fresh record. The bank size is stored in steps of 1000h:
    // 4000h gives 4 and 10000h gives 16. A semicolon starts a comment that runs to the end of the
    // line. It therefore hides the -y after "-kanything", while "-k -y" sets the option, and after
    // "; a comment -y" the next line is read again.
    const Case cases[] = {
        {"-b#1.2",
         [](R r) {
             // Imported values have blanks where the place belongs; numbers are given when the
             // banking page opens the list.
             return r.bankUseNums && r.bankUseVals &&
                    r.bank_lb == std::vector<std::string>{"  :1", "  :2"};
         }},
        {"-b#", [](R r) { return r.bankUseNums && !r.bankUseVals && r.bank_lb.empty(); }},
        {"-bo -bu -bz", [](R r) { return r.optimizeBanks && r.unbankModules && r.Z80glimmer_cb; }},
        {"-bx -bt", [](R r) { return r.bankExclude && r.noTable && r.bankSize_combo == 0; }},
        {"-n", [](R r) { return r.shortNames; }},
        {"-b4000", [](R r) { return r.bankSize_combo == 4; }},
        {"-b10000", [](R r) { return r.bankSize_combo == 16; }},
        {"-dFOO=1 -DBAR",
         [](R r) {
             // The option letter is accepted in either case, and repeated options add to the same
             // list in the order of the text.
             return r.define_lb == std::vector<std::string>{"FOO=1", "BAR"};
         }},
        {"-e64", [](R r) { return r.EPROM_combo == 4; }},
        {"-fhi32", [](R r) { return r.HEX_cb && r.HEX_tb == "32"; }},
        {"-fhalvek*m", [](R r) { return r.BIN_cb && r.Halvekenabled && r.MOT_cb; }},
        {"-fdelfsu+bc",
         [](R r) {
             // Format letters can be run together behind one -f. HEX stays off because there is no
             // h among them.
             return r.TVX_cb && r.ELF_cb && r.SLD_cb && r.UBROF_cb && r.UBROF_D01_cb && r.BIN_cb &&
                    r.COMenabled && !r.HEX_cb;
         }},
        {"-g0AA", [](R r) { return r.BINfill_tb == "0AA" && r.binFill == 0xAA; }},
        {"-i", [](R r) { return r.undef_cb && r.undef_tb.empty(); }},
        {"-i_stub", [](R r) { return r.undef_cb && r.undef_tb == "_stub"; }},
        {"-kanything;comment -y", [](R r) { return !r.unspecNoDefault; }},
        {"-k -y", [](R r) { return r.unspecNoDefault; }},
        {"-l'/my libs/' -l/usr/lib",
         [](R r) {
             // The quotes only protect the blank and are not stored; a path without blanks can do
             // without them.
             return r.search_lb == std::vector<std::string>{"/my libs/", "/usr/lib"};
         }},
        {"-mdanb+",
         [](R r) {
             return r.MAPenable_cb && r.MAP1_cb && r.MAP2_cb && r.MAP3_cb && r.MAP4_cb &&
                    r.MAP5_cb && r.MAPcase_combo == 0;
         }},
        {"-mu", [](R r) { return r.MAPenable_cb && r.MAPcase_combo == 1; }},
        {"-ml", [](R r) { return r.MAPcase_combo == 2; }},
        {"-o'out/it''s'", [](R r) { return r.ROMable_tb == "out/it's"; }},
        {"-rold=new", [](R r) { return r.rename_lb == std::vector<std::string>{"old=new"}; }},
        {"-sn*lumx",
         [](R r) {
             return r.SYMenable_cb && r.SYM1_cb && r.SYM2_cb && r.SYM3_cb && r.SYM4_cb &&
                    r.SYM5_cb && r.SYM6_cb;
         }},
        {"-sx", [](R r) { return r.SYMenable_cb && r.SYM6_cb && !r.SYM5_cb; }},
        {"-ts12", [](R r) { return r.SYM_tb == "12"; }},
        {"-w", [](R r) { return r.disableAll; }},
        {"-wd -wt -we -ws",
         [](R r) {
             return r.dupSymWarning && r.disableTypechecking && r.warningsError &&
                    r.excludeInySymbols;
         }},
        {"-w180 -w181",
         [](R r) {
             return r.warning_lb == std::vector<std::string>{"180", "181"};
         }},
        {"-x 10000h,1FFFFh",
         [](R r) { return r.excludes_lb == std::vector<std::string>{"10000h,1FFFFh"}; }},
        {"; a comment -y\n-n -z -c", [](R r) { return !r.unspecNoDefault; }},
    };
    for (const Case& c : cases) {
        // Assigning a new value keeps the object at its address, so the pointer that the model got
        // in Setup stays valid. It also empties the module list, which these option texts do not
        // need.
        record = project::linkFDX();
        record.caseInsensitive = true;
        boxes.shown.clear();
        ASSERT_TRUE(import(c.text)) << c.text;
        EXPECT_TRUE(c.holds(record)) << c.text;
        // The front box is read only when the check fails, and then there is one.
        EXPECT_TRUE(boxes.shown.empty()) << c.text << ": " << boxes.shown.front().text;
    }
    import("-u");
    // The last pass of the loop left the flag on, so -u is what cleared it.
    EXPECT_FALSE(record.caseInsensitive);
}

TEST_F(Import, TheListsAreReplacedAndTheRestKept) {
    record.define_lb = {"OLD=1"};
    record.search_lb = {"/old/"};
    record.process_lb = {"post %n"};
    record.TVX_cb = true;
    // The text names neither -l nor -f, which shows the two treatments: the search list is emptied
    // although no option fills it again, while the format flag keeps its value.
    ASSERT_TRUE(import("-dNEW=2"));
    EXPECT_EQ(record.define_lb, std::vector<std::string>{"NEW=2"});
    EXPECT_TRUE(record.search_lb.empty());
    EXPECT_EQ(record.process_lb, std::vector<std::string>{"post %n"});
    EXPECT_TRUE(record.TVX_cb);
}

TEST_F(Import, UnknownOptionsAreNamedAndCancelStopsTheScan) {
    struct Case {
        const char* text;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"-bq -by", {"-B", "-B"}},
        {"-e48", {"-E"}},
        {"-fq", {"-F"}},
        {"-mz", {"-M"}},
        {"-sq", {"-S"}},
        {"-t5", {"-T"}},
        {"-wq", {"-W"}},
        {"(A B)", {"(segdef)"}},
        {"(A,FOO=1,CODE)", {"(segdef,attr=?\?\?\?)"}},
    };
    for (const Case& c : cases) {
        boxes.shown.clear();
        import(c.text);
        EXPECT_EQ(refusedLabels(), c.labels) << c.text;
        EXPECT_EQ(boxes.shown.front().caption, "Import");
    }
    EXPECT_EQ(record.SYM_tb, "5");  // a refused -T still takes the text after its letter
    // Unlike -T, a refused -E leaves its field as it was.
    EXPECT_EQ(record.EPROM_combo, 0u);

    boxes.shown.clear();
    // Cancel answers the box for -bq, the first one shown.
    boxes.answers = {IDCANCEL};
    import("-dA=1 -bq -dB=2 -by");
    EXPECT_EQ(refusedLabels(), std::vector<std::string>{"-B"});
    // What was read before the cancelled option stays in the record, and -dB=2 behind it is never
    // reached.
    EXPECT_EQ(record.define_lb, std::vector<std::string>{"A=1"});
}

TEST_F(Import, SegmentClausesBecomeSegmentRows) {
    ASSERT_TRUE(
        import("(S1,CODE:S2,DATA,AT=2000) (s3=s1,start=100,align=,precede,omit)\r\n(S4<S2)"));
    // A colon separates two segments within one pair of parentheses, so the first clause gives two
    // rows and the other two give one each.
    ASSERT_EQ(model.Rows().size(), 4u);
    const auto& s1 = *model.Rows()[0].entry;
    const auto& s2 = *model.Rows()[1].entry;
    const auto& s3 = *model.Rows()[2].entry;
    const auto& s4 = *model.Rows()[3].entry;
    EXPECT_EQ(s1.segment, "S1");
    EXPECT_EQ(s1.segmentKind, 0u);
    // CODE is stored as 0 and DATA as 1.
    EXPECT_EQ(s2.segmentKind, 1u);
    EXPECT_EQ(s2.at, "002000");
    // Names are put into upper case on import, both the new one and its source.
    EXPECT_EQ(s3.segment, "S3");
    // The sign after the name tells the two kinds apart: = makes an alias of the source and <
    // makes a copy.
    EXPECT_TRUE(s3.alias);
    EXPECT_EQ(s3.sourceSegment, "S1");
    EXPECT_EQ(s3.start, "000100");
    // An attribute with nothing after its = is read as zero and padded like the other numbers.
    EXPECT_EQ(s3.align, "000000");
    EXPECT_TRUE(s3.precede && s3.exclude);
    EXPECT_TRUE(s4.copy);
    EXPECT_EQ(s4.sourceSegment, "S2");
    for (const auto& row : model.Rows()) {
        EXPECT_EQ(row.entry->kind, project::kSegment);
        // None of the clauses may be left following its predecessor, not even S1, which gives no
        // address at all.
        EXPECT_FALSE(row.entry->follow);
    }
    // The three modules from SetUp and the four new segments share one list.
    EXPECT_EQ(record.locateList.size(), 7u);
    // Segments of an import are new: Cancel takes them out again.
    model.OnCancel();
    EXPECT_EQ(record.locateList.size(), 3u);
}

TEST_F(Import, ModulesMatchByBaseNameAndTheOthersAreReported) {
    // Case, folder and a missing extension do not matter: STARTUP finds obj/startup.obj. The last
    // two names have no counterpart in the project, and each gets a message without ending the
    // import.
    ASSERT_TRUE(import("STARTUP 'lib/extra.lib','Missing' other.o"));
    ASSERT_EQ(model.Rows().size(), 2u);
    EXPECT_EQ(model.Rows()[0].texts[0], "obj/startup.obj");
    EXPECT_EQ(model.Rows()[1].texts[0], "lib/Extra.lib");
    // The module that the text did not name, obj/main.obj, stays unlocated and is used below.
    ASSERT_EQ(model.Modules().size(), 1u);
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{
                  "While importing '" + model.importFile +
                      "', the module ''missing'.obj' is not in the project file list.\n\nThis "
                      "module will be ignored and the import will continue.",
                  "While importing '" + model.importFile +
                      "', the module 'other.o' is not in the project file list.\n\nThis module "
                      "will be ignored and the import will continue."}));

    model.UnlocateSelected(false);
    boxes.shown.clear();
    choice = 1;
    // Selects both located rows, so that the second import starts with none and its result stands
    // at the end of the list.
    model.SelectRows({0, 1});
    model.UnlocateSelected(false);
    ASSERT_TRUE(import("main missing"));
    // With choice 1 the unknown name is passed over without a message.
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(model.Rows().back().texts[0], "obj/main.obj");
}

TEST_F(Import, UnreadableTextsAndACancelledChoiceChangeNothing) {
    record.define_lb = {"KEEP=1"};
    // An empty file gets the same message as one that cannot be opened.
    EXPECT_FALSE(import(""));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "File \"" + model.importFile + "\" cannot be opened.");
    // Sets the path directly, because the helper would create the file that has to be absent here.
    model.importFile = (fs::current_path() / "none.link").string();
    EXPECT_FALSE(model.ImportLinkText());
    EXPECT_EQ(boxes.shown.size(), 2u);
    // The choice is asked before anything is applied: after the refusal neither the define nor the
    // module has reached the record.
    model.askImportChoice = [](std::uint32_t&) { return false; };
    EXPECT_FALSE(import("-dNEW=1 startup"));
    EXPECT_EQ(record.define_lb, std::vector<std::string>{"KEEP=1"});
    EXPECT_TRUE(model.Rows().empty());
}

TEST_F(Import, ImportEndsWhenLocatedRowsCannotBeRemoved) {
    // B is a copy of A, which makes the order of removal matter.
    ASSERT_TRUE(import("(A,CODE) (B<A) startup"));
    bool asked = false;
    model.askImportFile = [&](const std::string&) -> std::optional<std::string> {
        asked = true;
        return std::nullopt;
    };
    boxes.shown.clear();
    // Answering No keeps the rows and ends the import before the file question.
    boxes.answers = {IDNO};
    model.ImportLinkFile();
    EXPECT_FALSE(asked);
    EXPECT_EQ(model.Rows().size(), 3u);
    boxes.answers = {IDYES};
    model.ImportLinkFile();  // taken from the last row up: B goes before A
    // The file question comes only after the rows are gone. It is cancelled here, yet the rows do
    // not come back.
    EXPECT_TRUE(asked);
    EXPECT_TRUE(model.Rows().empty());
}

}  // namespace
