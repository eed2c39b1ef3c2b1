// The console build end to end: the IDE program builds the sample project from its command line,
// writes the tools' messages to the console and the project's ".err" file and answers with its
// exit code, never waiting for an answer nobody can give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/base/process.h"
#include "shell_test_support.h"
#include "tests/ide/project/sample_build.h"

namespace {

namespace fs = std::filesystem;

int runIde(const std::vector<std::string>& arguments) {
    return platform::runProgram(std::string(ORVANE_BIN_DIR) + "/Tarnwick Orvane", arguments);
}

TEST(ConsoleBuild, TheSampleBuildsFromTheCommandLineWithItsExitCode) {
    const fs::path folder = shelltest::scratch("calc");
    sample::prepare(folder);
    // The library first, then the program that links it.
    EXPECT_EQ(runIde({"-m", (folder / "util/util.prj").string()}), 0);
    // The sample has two models: a make of one leaves the other to build.
    EXPECT_EQ(runIde({"-m", (folder / "calc").string()}), 1);
    EXPECT_EQ(runIde({"-ma", (folder / "calc").string()}), 0);
    if (fs::exists(folder / "calc.err")) {
        EXPECT_EQ(shelltest::slurp(folder / "calc.err").find("rror"), std::string::npos);
    }
    // Nothing left to build: a make of the second model answers 0 again.
    EXPECT_EQ(runIde({"-m=1", (folder / "calc.prj").string()}), 0);

    // A source with an error: the build leaves something to build, and the error is in the file.
    std::ofstream(folder / "table.c", std::ios::app) << "\nint broken( {\n";
    EXPECT_EQ(runIde({"-ba", (folder / "calc.prj").string()}), 1);
    ASSERT_TRUE(fs::exists(folder / "calc.err"));
    std::string errors = shelltest::slurp(folder / "calc.err");
    EXPECT_NE(errors.find("table.c"), std::string::npos) << errors;

    // A project that is not there ends the console build with a failure, not a success.
    EXPECT_EQ(runIde({"-m", (folder / "missing.prj").string()}), 1);
    EXPECT_EQ(runIde({"-b"}), 1);
}

// Runs the program in the folder with the environment settings in front ("A=b" or "-u A"), with
// its standard output and error in 'output'; its exit code. A program that is still running after
// a minute (waiting for an answer) is ended and answers 124.
int runIdeIn(const fs::path& folder, const std::string& environment,
             const std::vector<std::string>& arguments, std::string& output) {
    std::string command = "cd " + platform::shellQuote(folder.string()) + " && exec env " +
                          environment + " timeout 60 " +
                          platform::shellQuote(std::string(ORVANE_BIN_DIR) + "/Tarnwick Orvane");
    for (const std::string& a : arguments) command += " " + platform::shellQuote(a);
    const fs::path out = folder / "console.out";
    command += " >" + platform::shellQuote(out.string()) + " 2>&1";
    const int code = platform::runShellCommand(command);
    output = shelltest::slurp(out);
    return code;
}

TEST(ConsoleBuild, ExitCodesAndWhatItSaysEndWithoutWaiting) {
    const fs::path folder = shelltest::scratch("codes");
    sample::prepare(folder);
    struct Step {
        const char* what;
        std::function<void()> before;
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> said;
    };
    const std::string prj = (folder / "calc.prj").string();
    const Step steps[] = {
        {"link error", nullptr, {"-ma", "calc"}, 1,
         {"Library \"util/util.lib\" is not built yet: build its library project "
          "\"util/util.prj\" first.",
          "<Debug> - Error 101: Cannot open file 'util/util.lib'", "calc.prj: not built (errors)"}},
        {"library", nullptr, {"-m", "util/util"}, 0, {"util.prj: built, 0 error(s)"}},
        {"one model", nullptr, {"-m=1", "calc"}, 1, {"calc.prj model \"Release\": built"}},
        {"success", nullptr, {"-ma", "calc"}, 0, {"calc.prj: built, 0 error(s), 0 warning(s)."}},
        {"up to date", nullptr, {"-ma", prj}, 0,
         {"All active models in project \"calc\" are up to date.", "calc.prj: up to date"}},
        {"compile error",
         [&] { std::ofstream(folder / "table.c", std::ios::app) << "\nint broken( {\n"; },
         {"-b", "calc"}, 1, {"table.c[", " - Error ", "not built (errors)"}},
        {"missing source",
         [&] {
             fs::remove(folder / "cstart.asm");
             fs::copy_file(ORVANE_SOURCE_DIR "/samples/calc/table.c", folder / "table.c",
                           fs::copy_options::overwrite_existing);
         },
         {"-m", "calc"}, 1, {"Project file \"cstart.asm\" not found."}},
        {"missing project", nullptr, {"-m", "missing"}, 1,
         {"Project \"" + (folder / "missing.prj").string() + "\" cannot be opened."}},
        {"no project", nullptr, {"-b"}, 1,
         {"A project file must be specified when using the Orvane command line mode."}},
        {"bad option", nullptr, {"-m", "-x", "calc"}, 1,
         {"Unknown command line option 'x'", "Command line options are:"}},
        {"bad model", nullptr, {"-m=2", "calc"}, 1, {"has no model 2"}},
        {"help", nullptr, {"-?"}, 0, {"Command line options are:", "-ma\t\t - Make all models"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.before) step.before();
        std::string said;
        EXPECT_EQ(runIdeIn(folder, "QT_QPA_PLATFORM=offscreen", step.arguments, said),
                  step.exitCode)
            << said;
        for (const std::string& text : step.said) {
            EXPECT_NE(said.find(text), std::string::npos) << text << " not in:\n" << said;
        }
        // No box text with its accelerator marks, no question left open.
        EXPECT_EQ(said.find("[&"), std::string::npos) << said;
        EXPECT_EQ(said.find("building?"), std::string::npos) << said;
        // A bad option builds nothing.
        if (std::string(step.what) == "bad option" || std::string(step.what) == "bad model") {
            EXPECT_EQ(said.find(": built"), std::string::npos) << said;
        }
    }

    // Nobody answered the questions: the project, its missing file included, is as it was.
    EXPECT_EQ(shelltest::slurp(folder / "calc.prj"),
              shelltest::slurp(ORVANE_SOURCE_DIR "/samples/calc/calc.prj"));

    // Without any display at all the same build runs.
    fs::copy_file(ORVANE_SOURCE_DIR "/samples/calc/cstart.asm", folder / "cstart.asm");
    std::string said;
    EXPECT_EQ(runIdeIn(folder, "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", {"-ma", "calc"},
                       said),
              0)
        << said;
    EXPECT_NE(said.find("calc.prj: built"), std::string::npos) << said;
}

}  // namespace
