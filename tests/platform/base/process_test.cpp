#include "platform/base/process.h"

#include "platform/base/environment.h"
#include "platform/base/file_system.h"

#include <gtest/gtest.h>

TEST(Process, ProgramFolderIsTheFolderOfTheRunningExecutable) {
    EXPECT_EQ(platform::programFolder(), platform::fullPath(ORVANE_BIN_DIR));
}

TEST(Process, RunsByFullPathAndReportsTheExitStatus) {
    EXPECT_EQ(platform::runProgram("/bin/true", {}), 0);
    EXPECT_EQ(platform::runProgram("/bin/false", {}), 1);
    EXPECT_EQ(platform::runProgram("/no/such/program", {"x"}), -1);
    EXPECT_EQ(platform::runProgram("true", {}), -1);  // never found through a search path
}

TEST(Process, ArgumentsReachTheProgramVerbatim) {
    // No shell sees the argument: blanks, quotes and substitutions stay as they are.
    const std::string tricky = "a b;'$HOME' `x` \"q\"";
    EXPECT_EQ(platform::runProgram("/bin/sh", {"-c", "test \"$1\" = \"$2\"", "sh", tricky, tricky}),
              0);
    EXPECT_EQ(platform::runProgram("/bin/sh", {"-c", "test $# -eq 1", "sh", tricky}), 0);
}

TEST(Process, ShellCommandsRunThroughTheCommandInterpreter) {
    EXPECT_EQ(platform::runShellCommand("exit 3"), 3);
    EXPECT_EQ(platform::runShellCommand("kill -TERM $$"), 128 + 15);
    platform::setEnvironment("ORVANE_CHILD_SEES", "yes");
    EXPECT_EQ(platform::runShellCommand("test \"$ORVANE_CHILD_SEES\" = yes"), 0);
    platform::unsetEnvironment("ORVANE_CHILD_SEES");
    EXPECT_FALSE(platform::getEnvironment("ORVANE_CHILD_SEES").has_value());
}
