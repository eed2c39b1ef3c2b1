/*
 * Runs real programs through the process helpers and judges them by exit status or by the files
 * they leave. It covers direct starts by full path, commands given to the shell, children that run
 * beside the caller, detached programs and the search for a program by name. The shell itself
 * often serves as the probe, with a small script that compares what it received with what was
 * meant. The system's usual /bin programs must be present.
 */
#include "platform/base/process.h"

#include "platform/base/environment.h"
#include "platform/base/file_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

TEST(Process, ProgramFolderIsTheFolderOfTheRunningExecutable) {
    EXPECT_EQ(platform::programFolder(), platform::fullPath(ORVANE_BIN_DIR));
}

TEST(Process, RunsByFullPathAndReportsTheExitStatus) {
    EXPECT_EQ(platform::runProgram("/bin/true", {}), 0);
    EXPECT_EQ(platform::runProgram("/bin/false", {}), 1);
    // A program that cannot be started gives -1, which no exit status from 0 to 255 can be
    // mistaken for.
    EXPECT_EQ(platform::runProgram("/no/such/program", {"x"}), -1);
    EXPECT_EQ(platform::runProgram("true", {}), -1);  // never found through a search path
}

TEST(Process, ArgumentsReachTheProgramVerbatim) {
    // No shell sees the argument: blanks, quotes and substitutions stay as they are.
    const std::string tricky = "a b;'$HOME' `x` \"q\"";
    // The word after the script becomes $0, so the two copies of the text arrive as $1 and $2.
    EXPECT_EQ(platform::runProgram("/bin/sh", {"-c", "test \"$1\" = \"$2\"", "sh", tricky, tricky}),
              0);
    // Counting the arguments shows that the blanks in the text did not split it.
    EXPECT_EQ(platform::runProgram("/bin/sh", {"-c", "test $# -eq 1", "sh", tricky}), 0);
}

TEST(Process, ShellCommandsRunThroughTheCommandInterpreter) {
    EXPECT_EQ(platform::runShellCommand("exit 3"), 3);
    // Death by a signal is reported as 128 plus its number, here 15 for SIGTERM, which gives 143.
    EXPECT_EQ(platform::runShellCommand("kill -TERM $$"), 128 + 15);
    platform::setEnvironment("ORVANE_CHILD_SEES", "yes");
    EXPECT_EQ(platform::runShellCommand("test \"$ORVANE_CHILD_SEES\" = yes"), 0);
    platform::unsetEnvironment("ORVANE_CHILD_SEES");
    EXPECT_FALSE(platform::getEnvironment("ORVANE_CHILD_SEES").has_value());
}

TEST(Process, QuotedWordsMeanNothingToTheShell) {
    for (const std::string text : {"", "plain", "a b", "it's", "''", "$HOME `id` $(id)", "a;b|c&d",
                                   "\"q\" \\ * ? ~ # %n", "line\nbreak"}) {
        // The same text travels twice, quoted inside the script and untouched as $1, and both must
        // match after the shell has parsed the script. The empty text needs a quoted empty word,
        // or test would lack its right side.
        EXPECT_EQ(platform::runProgram(
                      "/bin/sh", {"-c", "test \"$1\" = " + platform::shellQuote(text), "sh", text}),
                  0)
            << text;
    }
}

TEST(Process, AChildRunsBesideTheCallerAndCanBeEnded) {
    platform::ChildProcess quick;
    ASSERT_TRUE(quick.StartShell("exit 4"));
    EXPECT_TRUE(quick.Wait(0xFFFFFFFF));
    EXPECT_FALSE(quick.Running());
    EXPECT_EQ(quick.ExitCode(), 4);

    // A hanging command: the time runs out, then ending it ends what it started too.
    platform::ChildProcess hang;
    // The subshell in the background would create late.txt after one second, while the foreground
    // sleep keeps the command alive far longer than the wait below.
    ASSERT_TRUE(hang.StartShell("(sleep 1; touch late.txt) & sleep 30"));
    EXPECT_FALSE(hang.Wait(50));
    EXPECT_TRUE(hang.Running());
    hang.Terminate();
    EXPECT_TRUE(hang.Wait(0xFFFFFFFF));
    // SIGKILL is signal 9, so the code is 137.
    EXPECT_EQ(hang.ExitCode(), 128 + 9);
    platform::ChildProcess later;
    // 1.5 seconds is longer than the subshell's one second: had it survived Terminate, the file
    // would exist by now.
    ASSERT_TRUE(later.StartShell("sleep 1.5"));
    later.Wait(0xFFFFFFFF);
    EXPECT_FALSE(platform::isRegularFile("late.txt"));

    platform::ChildProcess missing;
    EXPECT_FALSE(missing.Start("/no/such/program", {}));
    EXPECT_FALSE(missing.Running());
    EXPECT_EQ(missing.ExitCode(), -1);
}

TEST(Process, ProgramsAreFoundByPathOrThroughTheSearchFolders) {
    EXPECT_EQ(platform::findProgram("/bin/sh"), "/bin/sh");
    EXPECT_FALSE(platform::findProgram("sh").empty());
    EXPECT_EQ(platform::findProgram("sh").front(), '/');
    EXPECT_EQ(platform::findProgram("no-such-program-anywhere"), "");
    EXPECT_EQ(platform::findProgram("/etc/hostname-not-there"), "");
    // A file that cannot be run is no program, and a folder neither.
    std::ofstream("plain.txt") << "x";
    EXPECT_EQ(platform::findProgram("./plain.txt"), "");
    // A folder usually has its execute bits set, so checking those alone would accept it.
    EXPECT_EQ(platform::findProgram("/bin"), "");
}

TEST(Process, ADetachedProgramOutlivesNobodyWaitingForIt) {
    const std::string done = platform::fullPath("detached.txt");
    // The output path is made absolute so that it does not depend on the folder the detached
    // program runs in.
    ASSERT_TRUE(platform::startDetachedProgram("/bin/sh", {"-c", "echo $1 > \"$2\"", "sh", "ran", done}));
    // There is no handle to wait on, so the file is polled for up to about five seconds (500 times
    // 10 ms).
    for (int i = 0; i < 500 && !platform::isRegularFile(done); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(platform::isRegularFile(done));
    // A failed start is still reported to the caller, although nobody waits for the program.
    EXPECT_FALSE(platform::startDetachedProgram("/no/such/program", {}));
}
