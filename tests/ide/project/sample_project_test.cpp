// The sample project (samples/calc: C and assembler sources, a library project it uses, two build
// models) built through the build driver: the same Intel HEX image as the tool programs give by
// hand, nothing built again when nothing changed, and a touched header rebuilding exactly the
// items whose dependency records name it.
#include "tests/ide/project/sample_build.h"

#include "platform/base/process.h"
#include "tests/support/board_link.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace project;

class SampleProject : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::current_path() / "sample";
        sample::prepare(folder);
    }
    void TearDown() override {
        std::error_code error;
        fs::current_path(folder.parent_path(), error);
    }
    // The last write of each object of the program in the model's folder.
    std::map<std::string, fs::file_time_type> objectTimes(const std::string& modelFolder) {
        std::map<std::string, fs::file_time_type> times;
        for (const char* name : {"cstart", "main", "table", "scale"})
            times[name] = fs::last_write_time(folder / modelFolder / (std::string(name) + ".obj"));
        return times;
    }
    // The stamp of a file one step later than every object's, as an edit would leave it.
    void touch(const fs::path& file) {
        fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(4));
    }
    fs::path folder;
};

TEST_F(SampleProject, TheDriverBuildsTheImageTheToolsGiveByHand) {
    std::string failure;
    ASSERT_EQ(sample::buildAll(folder, 0, failure), kBuilt) << failure;
    ASSERT_TRUE(fs::is_regular_file(folder / "debug/calc.hex"));
    ASSERT_TRUE(fs::is_regular_file(folder / "debug/calc.TVX"));

    // By hand, in a folder of its own: the programs with the switches the project gives them,
    // the library through the librarian's entry (it has no program of its own).
    const fs::path hand = folder / "hand";
    fs::create_directories(hand);
    const std::string bin = ORVANE_BIN_DIR;
    const std::string include = "-i" + bin + "/Include";
    struct Step {
        const char* folder;  // where the program runs, as the project of the file has it
        const char* program;
        std::vector<std::string> arguments;
    } steps[] = {
        {"util",
         "PelcorRabbit",
         {"-s", "-o(", include, "-h" + (hand / "util.obj").string(), "util.c"}},
        {"util", "DunmarkRabbit", {"-h" + (hand / "rotate.obj").string(), "rotate.asm"}},
        {".",
         "PelcorRabbit",
         {"-s", "-o(", include, "-dVARIANT=1", "-h" + (hand / "main.obj").string(), "main.c"}},
        {".",
         "PelcorRabbit",
         {"-s", "-o(", include, "-dVARIANT=1", "-h" + (hand / "table.obj").string(), "table.c"}},
        {".", "DunmarkRabbit", {"-h" + (hand / "scale.obj").string(), "scale.asm"}},
        {".", "DunmarkRabbit", {"-h" + (hand / "cstart.obj").string(), "cstart.asm"}},
    };
    for (const Step& step : steps) {
        fs::current_path(folder / step.folder);
        ASSERT_EQ(platform::runProgram(bin + "/" + step.program, step.arguments), 0)
            << step.program << " " << step.arguments.back();
    }
    fs::current_path(folder);
    test_support::ToolHost librarian("libpomel.so");
    ASSERT_EQ(librarian.runLinkEntry("pomel",
                                     "-D 'hand/util.lib' +'hand/util.obj' "
                                     "+'hand/rotate.obj'"),
              0);
    // The segments of a new Rabbit project, the code from 1100h, above the board's kernel.
    std::vector<std::string> link = {"-l" + bin + "/Lib", "-fhi", "-ohand/calc", "hand/cstart.obj",
                                     "hand/main.obj", "hand/table.obj", "hand/scale.obj",
                                     "hand/util.lib", "PelcorRabbit.lib"};
    for (const std::string& clause : test_support::boardSegmentClauses())
        link.push_back(clause.rfind("(CODE,", 0) == 0 ? "(CODE,START=01100,CODE)" : clause);
    for (const char* rename :
         {"-r__format=__iformat", "-r$_format=$_iformat", "-r_fscan=_iscan", "-r$fscan=$iscan"})
        link.push_back(rename);
    ASSERT_EQ(platform::runProgram(bin + "/Brantel", link), 0);
    const std::string image = test_support::readFile(folder / "debug/calc.hex");
    EXPECT_FALSE(image.empty());
    EXPECT_EQ(image, test_support::readFile(hand / "calc.hex"));
}

// A program that prints: the user adds the standard C library and the kernel output module of
// the program folder to the sample, and Make links it as the IDE sets the linker up by default.
// The library is kept by its name, which the linker finds in the program's Lib folder.
TEST_F(SampleProject, APrintfProgramLinksWithTheLibraryAndTheKernelOutput) {
    {
        std::string main = test_support::readFile(folder / "main.c");
        main.insert(0, "#include <stdio.h>\n");
        const std::string end = "    done = 0x55AA;";
        main.insert(main.find(end), "    printf(\"gcd %d, %s\\n\", results[2], \"done\");\n");
        std::ofstream(folder / "main.c", std::ios::binary) << main;
        sample::OpenProject library(folder / "util/util.prj", -1);
        ASSERT_EQ(library.Make(), kBuilt) << sample::report(library);
    }
    sample::OpenProject program(folder / "calc.prj", 0);
    ASSERT_EQ(program.readResult, 0);
    const std::string bin = ORVANE_BIN_DIR;
    program.form.AddFiles({bin + "/Lib/PelcorLIB.lib", bin + "/Resources/KernelOutput.asm"});
    ASSERT_NE(program.form.FindItem("PelcorLIB.lib"), nullptr);
    EXPECT_EQ(program.form.FindItem("PelcorLIB.lib")->record->objectFile, "PelcorLIB.lib");
    EXPECT_EQ(program.Make(), kBuilt) << sample::report(program);
    EXPECT_TRUE(program.host.shown.empty()) << ::testing::PrintToString(program.host.shown);
    EXPECT_TRUE(fs::is_regular_file(folder / "debug/calc.hex"));

    program.form.modified = true;
    EXPECT_FALSE(program.form.WriteProject());
    const std::string saved = test_support::readFile(folder / "calc.prj");
    EXPECT_NE(saved.find("@begin file\r\nPelcorLIB.lib\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Lib/PelcorLIB.lib"), std::string::npos) << saved;
}

TEST_F(SampleProject, OnlyWhatChangedIsBuiltAgain) {
    std::string failure;
    ASSERT_EQ(sample::buildAll(folder, 0, failure), kBuilt) << failure;
    sample::OpenProject program(folder / "calc.prj", 0);
    ASSERT_EQ(program.readResult, 0);
    const auto built = objectTimes("debug");
    const auto linked = fs::last_write_time(folder / "debug/calc.hex");

    EXPECT_EQ(program.Make(), kBuildUpToDate);
    EXPECT_EQ(objectTimes("debug"), built);
    EXPECT_EQ(fs::last_write_time(folder / "debug/calc.hex"), linked);

    // calc.h is named by the records of main.c's and table.c's objects, util.h by main.c's.
    struct Case {
        const char* header;
        std::vector<std::string> rebuilt;
    } cases[] = {{"calc.h", {"main", "table"}}, {"util/util.h", {"main"}}};
    for (const Case& c : cases) {
        const auto before = objectTimes("debug");
        touch(folder / c.header);
        EXPECT_EQ(program.Make(), kBuilt) << c.header;
        const auto after = objectTimes("debug");
        for (const auto& [name, time] : after) {
            const bool expected =
                std::find(c.rebuilt.begin(), c.rebuilt.end(), name) != c.rebuilt.end();
            EXPECT_EQ(time != before.at(name), expected) << c.header << ": " << name;
        }
        EXPECT_EQ(program.Make(), kBuildUpToDate) << c.header;
    }
    EXPECT_TRUE(program.host.shown.empty()) << ::testing::PrintToString(program.host.shown);
}

TEST_F(SampleProject, TheSecondModelBuildsIntoItsOwnFolder) {
    std::string failure;
    ASSERT_EQ(sample::buildAll(folder, 0, failure), kBuilt) << failure;
    sample::OpenProject program(folder / "calc.prj", 1);
    EXPECT_EQ(program.form.statusText[1], "Files to make: 4");
    EXPECT_EQ(program.Make(), kBuilt);
    const std::string debug = test_support::readFile(folder / "debug/calc.hex");
    const std::string release = test_support::readFile(folder / "release/calc.hex");
    EXPECT_FALSE(release.empty());
    EXPECT_NE(debug, release);  // VARIANT differs
    // Each model keeps its own state: back in Debug nothing needs building.
    program.form.SelectModel(0, true);
    EXPECT_EQ(program.form.statusText[1], "Model is up to date");
}

TEST_F(SampleProject, ItsStartUpModuleIsTheProgramFoldersAndAMissingLibrarySaysWhatToDo) {
    // The sample builds as it stands: its start-up module is the one a new project gets.
    EXPECT_EQ(test_support::readFile(folder / "cstart.asm"),
              test_support::readFile(fs::path(ORVANE_BIN_DIR) / "CStart/CStart.asm"));
    // The program made before its library: the link fails, and the messages say how to mend it.
    sample::OpenProject program(folder / "calc.prj", 0);
    EXPECT_EQ(program.Make(), kBuildErrors);
    std::vector<std::string> texts;
    for (const auto& message : ToolMessageSink::Messages()) texts.push_back(message->text);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Library \"util/util.lib\" is not built yet: build its library project "
                        "\"util/util.prj\" first."),
              texts.end())
        << sample::report(program);
    // Built, the library is taken without a word.
    {
        sample::OpenProject library(folder / "util/util.prj", -1);
        ASSERT_EQ(library.Make(), kBuilt) << sample::report(library);
    }
    sample::OpenProject again(folder / "calc.prj", 0);
    EXPECT_EQ(again.Make(), kBuilt) << sample::report(again);
    for (const auto& message : ToolMessageSink::Messages())
        EXPECT_EQ(message->text.find("is not built yet"), std::string::npos) << message->text;
}

}  // namespace
