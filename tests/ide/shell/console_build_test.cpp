// The console build end to end: the IDE program builds the sample project from its command line,
// writes the tools' messages to the project's ".err" file and answers with its exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
