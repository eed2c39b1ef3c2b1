// The library converter end to end: libraries of the board dialect become C and H files that our
// compiler builds and whose functions compute on the simulator what the library text says.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/test_files.h"
#include "tools/lomax/converter.h"
#include "tools/lomax/lomax_model.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

const std::string Fixtures = std::string(ORVANE_FIXTURES_DIR) + "/lomax";

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Scripted answers and a record of every question.
struct ScriptedHost : lomax::WindowHost {
    // Each question takes the next answer from its queue. An empty queue answers Cancel, so a
    // question the test did not expect stops the work and does not let it go on unnoticed.
    std::deque<Answer> yesNo;
    std::deque<bool> okCancel;
    std::vector<std::string> chosen;
    std::vector<std::string> asked, notices;
    std::string initialName;
    Answer AskYesNoCancel(const std::string& text, const std::string&) override {
        asked.push_back(text);
        Answer a = yesNo.empty() ? Cancel : yesNo.front();
        if (!yesNo.empty()) yesNo.pop_front();
        return a;
    }
    bool AskOkCancel(const std::string& text, const std::string&) override {
        asked.push_back(text);
        bool a = okCancel.empty() ? false : okCancel.front();
        if (!okCancel.empty()) okCancel.pop_front();
        return a;
    }
    void Notice(const std::string& text, const std::string&) override { notices.push_back(text); }
    std::vector<std::string> ChooseFiles(const std::string& initial, const std::string&) override {
        initialName = initial;
        return chosen;
    }
};

std::string here() { return fs::current_path().string(); }

// Works on copies in the current folder, since the converter writes its output there. Overwriting
// lets the test run again in the same folder.
void copyFixtures() {
    for (const char* f : {"mathx.dc", "other.dc", "main.c", "dcdefs.h", "dcrtcp.h", "time.h"})
        fs::copy_file(Fixtures + "/" + f, f, fs::copy_options::overwrite_existing);
}

// Runs the built image from its entry to its exit address and fetches two memory ranges: range 0
// is the output buffer, range 1 the two-byte count. The count is capped at 1024, the number of
// buffer bytes fetched, so a wild value cannot read past them. The caller must check run.end,
// because a run stopped by the step limit returns text too.
std::string programOutput(const TargetBuild& build, SimResult& run) {
    SimRequest request;
    request.imageFile = build.imageFile;
    request.entry = build.entry;
    request.stopAt = build.exitAddress;
    request.stepLimit = 50'000'000;
    request.reads = {{build.physical.at("__output_buffer"), 1024},
                     {build.physical.at("__output_count"), 2}};
    run = runOnSimulator(request);
    unsigned count = std::min<unsigned>(run.word(0, 1), 1024);
    return std::string(run.memory[0].begin(), run.memory[0].begin() + count);
}

}  // namespace

TEST(Lomax, ConvertedLibrariesCompileAndComputeWhatTheirTextSays) {
    copyFixtures();
    fs::create_directory("inc");
    ScriptedHost host;
    lomax::LomaxModel model(host, here());
    // The banner state is kept outside the model, so it is reset here for the banner text to be
    // expected in this log whichever test ran before.
    lomax::ResetBanner();
    model.LoadSettings();
    // Given without a slash; the conversion adds it, as checked below.
    model.incFolder = "inc";
    // The line ends of the edit field are CR LF. The converted C file must have plain newlines in
    // their place and keep the empty line.
    model.addLines = "/* lines to add */\r\n\r\n#define ADDED 1";
    model.multipleFiles = true;
    // The second name has no extension and must still find other.dc.
    host.chosen = {here() + "/mathx.dc", here() + "/other"};
    model.OpenClicked();
    EXPECT_EQ(model.incFolder, "inc/");
    EXPECT_NE(model.log.find("\r\nTarnwick Dynamic C LIB to ANSI C C/H file converter\r\n"),
              std::string::npos);
    EXPECT_NE(model.log.find("Processed '" + here() + "/inc/mathx.h' and 4 C files.\r\n"),
              std::string::npos)
        << model.log;
    EXPECT_NE(model.log.find("Processed '" + here() + "/inc/other.h' and 1 C files.\r\n"),
              std::string::npos);
    EXPECT_TRUE(model.log.ends_with("Done...\r\n"));

    std::string h = readFile("inc/mathx.h");
    EXPECT_TRUE(h.starts_with("#ifndef __mathx_h\n#define __mathx_h\n\n#include \"dcrtcp.h\"\n"))
        << h;
    EXPECT_NE(h.find("#define MATHX_NAME \"mathx.h  \""), std::string::npos) << h;
    EXPECT_NE(h.find("#include \"other.h\""), std::string::npos)
        << "a #use of a library includes its header";
    // Memory directives and header markers steer the converter and must not reach the compiler.
    EXPECT_EQ(h.find("#memmap"), std::string::npos);
    EXPECT_EQ(h.find("Beginheader"), std::string::npos);
    EXPECT_TRUE(h.ends_with("\n#endif"));
    std::string c1 = readFile("mathx_01.c");
    EXPECT_NE(
        c1.find(
            "// Converted to C and H files by Tarnwick, Inc. Lomax utility - Version 1.9\n\n"
            "#include \"dcdefs.h\"\n/* lines to add */\n\n#define ADDED 1\n#include \"mathx.h\"\n"),
        std::string::npos)
        << c1;
    EXPECT_NE(c1.find("int add3(int a, int b, int c)"), std::string::npos);
    EXPECT_EQ(c1.find("nodebug\n"), std::string::npos);
    std::string c2 = readFile("mathx_02.c");
    // The leading blanks belong to the expected text here and in the check of the third file, so a
    // change in what the converter leaves at the start of a line shows up.
    EXPECT_NE(c2.find("     int clamp(int v"), std::string::npos) << c2;
    EXPECT_NE(c2.find("// nodebug in a comment stays"), std::string::npos);
    EXPECT_NE(readFile("mathx_03.c").find("              unsigned square"), std::string::npos);

    // The converted files build with our compiler and run on the simulator.
    for (const char* f : {"inc/mathx.h", "inc/other.h"}) fs::copy_file(f, fs::path(f).filename());
    // The C files include their headers without a folder, which is why the headers were copied
    // next to them. The list has to match the numbers of C files reported in the log, four and
    // one.
    std::vector<std::string> files = {"main.c",     "mathx_01.c", "mathx_02.c",
                                      "mathx_03.c", "mathx_04.c", "other_01.c"};
    TargetBuild build = buildFilesForTarget(files, "lomax", here());
    ASSERT_TRUE(build.ok) << build.reason;
    SimResult run;
    std::string output = programOutput(build, run);
    // Checked before the output, because a program that did not reach its end may have written
    // just part of it.
    ASSERT_EQ(run.end, SimEnd::ReachedStop) << run.message;
    EXPECT_EQ(output, readFile(Fixtures + "/expected.txt"));
}

TEST(Lomax, ReconversionKeepsUnchangedFilesAndNeverLosesEditedOnes) {
    writeFile(
        "lib.dc",
        "/*** BeginHeader f */\nint f(void);\n/*** EndHeader */\nint f(void) { return 1; }\n");
    ScriptedHost host;
    lomax::LomaxModel model(host, here());
    lomax::ResetBanner();
    // The converter function takes no model, yet its messages arrive in this one's log, so the
    // model must stay alive during the calls. The log is emptied first, so each check sees the
    // messages of one run. The name is passed without its extension.
    auto convert = [&](bool noPrompt) {
        model.log.clear();
        return lomax::ConvertLibrary((here() + "/lib").c_str(), "", "", noPrompt, false);
    };
    ASSERT_EQ(convert(true), 0);
    EXPECT_NE(model.log.find("-> Wrote '" + here() + "/lib.c'"), std::string::npos);
    auto stamp = fs::last_write_time("lib.c");
    // The second run yields the same text, so the file is left alone: no message, the same time
    // stamp and no backup.
    ASSERT_EQ(convert(true), 0);
    EXPECT_EQ(model.log.find("-> Wrote"), std::string::npos) << model.log;
    EXPECT_EQ(fs::last_write_time("lib.c"), stamp);
    EXPECT_FALSE(fs::exists("lib.c$"));

    // A hand-edited output survives a conversion without the question, under its backup name.
    writeFile("lib.c", "hand edited\n");
    ASSERT_EQ(convert(true), 0);
    EXPECT_EQ(readFile("lib.c$"), "hand edited\n");
    // The next conversion would replace that backup: it asks first, and Cancel keeps everything.
    writeFile("lib.c", "edited again\n");
    // Replacing an existing backup is asked about even with noPrompt set. The refusal returns 1
    // and leaves both files as they were.
    host.okCancel = {false};
    EXPECT_EQ(convert(true), 1) << "the conversion is abandoned";
    EXPECT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(readFile("lib.c"), "edited again\n");
    EXPECT_EQ(readFile("lib.c$"), "hand edited\n");

    // With the overwrite question answered OK the earlier versions go, as the user agreed.
    host.asked.clear();
    // One answer has to cover the whole run. A further question would find the queue empty, count
    // as Cancel and fail the assertion.
    host.okCancel = {true};
    ASSERT_EQ(convert(false), 0);
    EXPECT_EQ(host.asked.at(0), "Warning: C and H files exist.  Do you want to continue?");
    EXPECT_NE(readFile("lib.c").find("int f(void) { return 1; }"), std::string::npos);
    EXPECT_FALSE(fs::exists("lib.c$"));
    host.okCancel = {false};
    // Cancel at the first question is a normal end and returns 0, unlike the abandoned conversions
    // that return 1.
    ASSERT_EQ(convert(false), 0);
    EXPECT_EQ(model.log.find("Processed"), std::string::npos) << "Cancel converts nothing";

    // A C file that cannot be made abandons the conversion; the earlier file stays.
    fs::create_directories("ro/lib.c$/taken");
    writeFile("ro/lib.dc", "nodebug\nint g(void) { return 2; }\n");
    writeFile("ro/lib.c", "earlier\n");
    host.okCancel = {true};
    model.log.clear();
    EXPECT_EQ(lomax::ConvertLibrary((here() + "/ro/lib.dc").c_str(), "", "", false, false), 1);
    EXPECT_EQ(model.log.find("Processed"), std::string::npos);
    EXPECT_EQ(readFile("ro/lib.c"), "earlier\n");
    EXPECT_TRUE(readFile("lib.h").ends_with("\n#endif"));
}

TEST(Lomax, KeywordsMarkersAndLongLines) {
    // A keyword counts when it is a whole word outside a comment with a blank behind it. In "rootx
    // root y" the first "root" runs on into "x", so the match is at offset 6.
    struct Case {
        const char* line;
        const char* keyword;
        int at;  // -1: not found
    } cases[] = {
        {"nodebug int f(void)\n", "nodebug", 0},
        {"int nodebugger;\n", "nodebug", -1},
        {"x; // nodebug here\n", "nodebug", -1},
        {"\troot int f;\n", "root", 1},
        {"xmem", "xmem", -1},  // the end of the text is not a blank
        {"rootx root y\n", "root", 6},
    };
    for (const auto& c : cases) {
        // FindKeyword is given a writable pointer, so the literal is copied first. Its result
        // points into that copy and is turned into an offset.
        std::string line = c.line;
        char* p = lomax::FindKeyword(line.data(), c.keyword);
        EXPECT_EQ(p ? static_cast<int>(p - line.data()) : -1, c.at) << c.line;
    }
    EXPECT_TRUE(lomax::HasOpenComment("a /* b", 0));
    EXPECT_FALSE(lomax::HasOpenComment("a /* b */", 0));
    // With 1 passed in, a line that closes the comment still yields true.
    EXPECT_TRUE(lomax::HasOpenComment("b */", 1));

    // Long "#use" names and rest-of-line texts, and a line of 2000 characters, pass whole.
    ScriptedHost host;
    lomax::LomaxModel model(host, here());
    std::string longName(200, 'n');
    std::string rest(300, 'r');
    std::string longLine = "int v = " + std::string(2000, '1') + ";\n";
    // Covers three spellings. A quoted name gets ".h" for its extension and keeps the text behind
    // it, an unquoted one is passed on unchanged, and "a.b.lib" becomes "a.h", cut at the first
    // dot. The directive is recognized in capitals too.
    writeFile("big.dc", "#use \"" + longName + ".lib\" // " + rest +
                            "\n#use MATH.LIB\n#USE \"a.b.lib\"\n"
                            "nodebug\n" +
                            longLine);
    ASSERT_EQ(lomax::ConvertLibrary((here() + "/big.dc").c_str(), "", "", true, false), 0);
    std::string h = readFile("big.h");
    EXPECT_NE(h.find("#include \"" + longName + ".h\" // " + rest + "\n"), std::string::npos);
    EXPECT_NE(h.find("#include MATH.LIB\n"), std::string::npos);
    EXPECT_NE(h.find("#include \"a.h\"\n"), std::string::npos);
    EXPECT_NE(readFile("big.c").find(longLine), std::string::npos)
        << "nodebug alone moved the line to C";
    // An empty library: the guard, the fixed includes and the end only.
    writeFile("empty.dc", "");
    ASSERT_EQ(lomax::ConvertLibrary((here() + "/empty").c_str(), "", "", true, false), 0);
    EXPECT_EQ(readFile("empty.h"),
              "#ifndef __empty_h\n#define __empty_h\n\n#include \"dcrtcp.h\"\n#include "
              "\"ctype.h\"\n#include "
              "\"time.h\"\n#include \"stdlib.h\"\n#include \"string.h\"\n#include "
              "\"stddef.h\"\n\n\n#endif");
    // With no code to hold, no C file is made.
    EXPECT_FALSE(fs::exists("empty.c"));
}

TEST(Lomax, SettingsKeepEveryLineAndLibTwinsAreAskedAbout) {
    ScriptedHost host;
    {
        // The block ends the life of this model, so the values the next one loads can come only
        // from the saved settings.
        lomax::LomaxModel model(host, here());
        model.LoadSettings();
        EXPECT_EQ(model.addLines, "");
        EXPECT_EQ(model.incFolder, "");
        EXPECT_TRUE(model.noPrompt);
        EXPECT_FALSE(model.multipleFiles);
        EXPECT_EQ(model.rememberedPath, here());
        EXPECT_EQ(model.Title(), "Lomax C & H converter - Version 1.9");
        // The empty line in the middle is the point: a reader that takes it for the end of the
        // list would lose "three".
        model.addLines = "one\r\n\r\nthree\r\n";
        model.incFolder = "inc/";
        model.multipleFiles = true;
        model.SaveSettings();
    }
    {
        lomax::LomaxModel model(host, here());
        model.LoadSettings();
        EXPECT_EQ(model.addLines, "one\r\n\r\nthree\r\n") << "lines after an empty line are kept";
        EXPECT_EQ(model.incFolder, "inc/");
        EXPECT_TRUE(model.multipleFiles);
        // Saves a shorter list over a longer one, so entries left from the earlier save would show
        // up in the next load.
        model.addLines = "only\r\n";
        model.SaveSettings();
        model.LoadSettings();
        EXPECT_EQ(model.addLines, "only\r\n") << "no line of the longer list comes back";
    }
    // tcp.lib with a tcp.dc twin: Yes converts the twin untouched, No copies the library first.
    writeFile("tcp.lib", "int lib(void) { return 1; }\n");
    writeFile("tcp.dc", "int dc(void) { return 2; }\n");
    // This model does not load the settings, so the lines and folder saved above play no part in
    // the conversions below.
    lomax::LomaxModel model(host, here());
    model.multipleFiles = false;
    host.chosen = {here() + "/tcp.lib"};
    // One answer per click: the twin is the one thing asked about with Yes, No or Cancel.
    host.yesNo = {lomax::WindowHost::Yes};
    model.OpenClicked();
    EXPECT_EQ(readFile("tcp.dc"), "int dc(void) { return 2; }\n");
    EXPECT_NE(readFile("tcp.h").find("dc(void)"), std::string::npos);
    EXPECT_TRUE(host.notices.empty());
    // With No, the library replaces the twin's text, and the user is told of the copy in a single
    // notice.
    host.yesNo = {lomax::WindowHost::No};
    model.OpenClicked();
    EXPECT_EQ(readFile("tcp.dc"), "int lib(void) { return 1; }\n");
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_NE(host.notices[0].find("has been copied to " + here() + "/tcp.dc"), std::string::npos);
    host.yesNo = {lomax::WindowHost::Cancel};
    model.OpenClicked();
    // The search covers the whole log, so it also requires that the text of the two earlier clicks
    // is gone.
    EXPECT_EQ(model.log.find("Done..."), std::string::npos);
}
