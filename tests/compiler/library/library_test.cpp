// The compiler as its users meet it: the library through dlopen and the console program as a
// process.
#include "tests/support/case_folder.h"
#include "tests/support/test_files.h"
#include "compiler/pelcor_entries.h"
#include "platform/base/file_system.h"
#include "tests/support/fake_object_file.h"
#include "tests/support/tool_host.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

using test_support::runProgramCaptured;
using test_support::ToolHost;

namespace fs = std::filesystem;

namespace {

using test_support::readFile;

class LibraryTest : public ::testing::Test {
protected:
    // Sets the folder that file() and write() build their paths from. A derived fixture that
    // overrides SetUp has to call this one before using either, since with an empty folder
    // file("a.c") would give "/a.c".
    void SetUp() override { folder = test_support::freshCaseFolder().string(); }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file, so a program started on the next line reads the complete text. Writing the same name
    // again replaces its contents.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name)) << text;
    }
    std::string folder;
};

}  // namespace

TEST(CompilerLibrary, GetVersionFillsTheRecordAndNothingElse) {
    ToolHost host("libPelcorRabbit.so");
    ASSERT_TRUE(host.loaded()) << host.loadError();
    VersionRecord record = host.version(0xEE);
    // Reading the record as raw bytes pins the offsets themselves, so a field that moves or
    // changes size fails here even if the struct still compiles.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    EXPECT_EQ(bytes[0], 130);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0x02);
    EXPECT_EQ(bytes[3], 0x14);
    EXPECT_EQ(bytes[4], 0x02);
    EXPECT_EQ(bytes[5], 0x00);
    // Bytes 6 to 9 must still hold the 0xEE passed to version() above: the entry leaves this gap
    // in the record untouched.
    for (int i = 6; i < 10; ++i) EXPECT_EQ(bytes[i], 0xEE) << i;
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 10), "Mar 18 2017");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 34), "2.20.02");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 66),
                 "PelcorRabbit Quenby Advanced Globally Optimizing Compiler");
    EXPECT_EQ(host.entry<GetVersionEntry>("getVersion")(&record), 0);
}

TEST_F(LibraryTest, HostEntryDeliversNumberedDiagnosticsThroughTheCallback) {
    ToolHost host("libPelcorRabbit.so");
    ASSERT_TRUE(host.loaded()) << host.loadError();
    write("a.c", "int x;\n");
    testing::internal::CaptureStdout();
    // One run meets two separate errors, an unknown option and a missing source, ahead of a file
    // that does exist. Standard output is captured around it because the messages must arrive
    // through the callback alone.
    int result = host.runHostEntry("pelcorrabbitx", "-K " + file("missing.c") + " " + file("a.c"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result, 65535);
    // Fatal on purpose: the references below index messages 0 and 1, and a mere expectation would
    // carry on into elements that don't exist.
    ASSERT_GE(host.messages().size(), 2u);
    const test_support::ToolMessage& bad = host.messages()[0];
    EXPECT_EQ(bad.severity, 2);
    EXPECT_EQ(bad.number, 302);
    EXPECT_EQ(bad.line, 0);
    EXPECT_EQ(bad.text, "Unknown command line option 'K'.");
    EXPECT_EQ(bad.tool, 0);
    const test_support::ToolMessage& missing = host.messages()[1];
    EXPECT_EQ(missing.severity, 3);
    EXPECT_EQ(missing.number, 1004);
    EXPECT_EQ(missing.text, "Cannot find or open '" + file("missing.c") + "'.");
    // The library stays loaded and runs again from its defaults.
    host.clearMessages();
    // With the list cleared, a single 1026 shows that nothing carried over: a remembered -K would
    // add a 302, and a remembered a.c would mean there was a source file.
    EXPECT_EQ(host.runHostEntry("pelcorrabbitx", ""), 65535);
    EXPECT_EQ(host.numbers(), (std::vector<int>{1026}));
}

TEST_F(LibraryTest, ConsoleEntryRefusesHostVersionsBelowTwo) {
    ToolHost host("libPelcorRabbit.so");
    auto console = host.entry<CompilerConsoleEntry>("crabbitmain");
    ASSERT_NE(console, nullptr);
    char name[] = "host", option[] = "-Q";
    char* argv[] = {name, option, nullptr};
    // The first argument is the host version. Version 1 is turned away with 0xA5A5, while the same
    // argv with version 2 below gets as far as looking for a source file.
    EXPECT_EQ(console(1, nullptr, 2, argv), 0xA5A5);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(console(2, nullptr, 2, argv), 0xFFFF);  // runs: no source file
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Fatal error 1026: Source file not specified."), std::string::npos) << out;
    EXPECT_NE(err.find("Version 2.20.02"), std::string::npos) << err;
}

TEST_F(LibraryTest, ConsoleProgramUsageAndOptionErrors) {
    const std::string program = std::string(ORVANE_BIN_DIR) + "/PelcorRabbit";
    auto run = runProgramCaptured(program, {}, folder);
    EXPECT_EQ(run.status, 0);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
    // the usage text must be the first thing on standard output, while the title is looked for on
    // the error stream.
    EXPECT_EQ(run.out.rfind("Usage: PelcorRabbit file [opts] [file [opts]] ...\n\nPelcorRabbit "
                            "Option   Description\n",
                            0),
              0u)
        << run.out;
    EXPECT_NE(run.err.find("PelcorRabbit Quenby Advanced Globally Optimizing Compiler"),
              std::string::npos);

    write("a.c", "int x;\n");
    run = runProgramCaptured(program, {"-K", "a.c"}, folder);
    EXPECT_NE(run.out.find("Error 302: Unknown command line option 'K'.\n"), std::string::npos)
        << run.out;

    run = runProgramCaptured(program, {"-Q"}, folder);
    // A process status keeps eight bits, so a result of 65535, as the library entries return
    // above, would be seen here as 255.
    EXPECT_EQ(run.status, 255);
}

// MAKE mode starts the assembler and linker programs from the program folder: a folder of the
// test's own holds a copy of the console program and library with stand-ins for both.
class MakeProgramsTest : public LibraryTest {
protected:
    void SetUp() override {
        // Has to come first: bin and log are derived from folder, and with folder still empty the
        // copies would be aimed at "/bin".
        LibraryTest::SetUp();
        bin = folder + "/bin";
        fs::create_directories(bin);
        fs::copy_file(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit", bin + "/PelcorRabbit");
        fs::copy_file(std::string(ORVANE_BIN_DIR) + "/libPelcorRabbit.so",
                      bin + "/libPelcorRabbit.so");
        // Stand-ins in the current folder must never be the ones started.
        fs::copy_file(std::string(ORVANE_TEST_TOOLS_DIR) + "/fake_tool", file("DunmarkRabbit"));
        fs::copy_file(std::string(ORVANE_TEST_TOOLS_DIR) + "/fake_tool", file("Brantel"));
        log = file("tools.log");
    }
    void addTool(const std::string& name) {
        fs::copy_file(std::string(ORVANE_TEST_TOOLS_DIR) + "/fake_tool", bin + "/" + name);
    }
    // The environment is taken by value so that the log setting can be appended to whatever the
    // test passes, without changing the caller's list.
    test_support::ProgramRun make(const std::vector<std::string>& args,
                                  std::vector<std::string> env = {}) {
        env.push_back("FAKE_TOOL_LOG=" + log);
        env.push_back("PELCOROPT");
        return runProgramCaptured(bin + "/PelcorRabbit", args, folder, env);
    }
    std::string bin, log;
};

TEST_F(MakeProgramsTest, OutOfDateAssemblerSourceRunsTheAssemblerThenTheLinker) {
    addTool("DunmarkRabbit");
    addTool("Brantel");
    write("util.asm", "; code\n");
    write("proj.mak", "util.asm -l -x\n");
    auto run = make({"@proj.mak"});
    EXPECT_EQ(run.status, 0) << run.out;
    // Each started tool leaves one line: its full path, then its arguments in brackets. The
    // assembler gets the quoted source and the options from the project line; the linker gets "@"
    // and the project path without ".mak". The bin prefix also proves that the copies in the
    // current folder were passed over.
    EXPECT_EQ(readFile(log), bin + "/DunmarkRabbit ['" + file("util.asm") + "'] [-l -x]\n" + bin +
                                 "/Brantel [@" + file("proj") + "]\n");

    // Lines from separate tool processes add up in one log, so the first run's two lines must go
    // before the next comparison.
    fs::remove(log);
    run = make({"-S", "-N", "@proj.mak"});
    // With -S and -N given, "-s" follows the line's own options and no linker line appears.
    EXPECT_EQ(readFile(log), bin + "/DunmarkRabbit ['" + file("util.asm") + "'] [-l -x -s]\n");
}

TEST_F(MakeProgramsTest, FailingAssemblerStopsTheLinker) {
    addTool("DunmarkRabbit");
    addTool("Brantel");
    write("util.asm", "; code\n");
    write("proj.mak", "util.asm\n");
    auto run = make({"@proj.mak"}, {"FAKE_DunmarkRabbit_STATUS=2"});
    EXPECT_EQ(run.status, 1);
    // The assembler's status 2 comes back as 1 from the compiler, and the empty brackets stand for
    // a project line without options.
    EXPECT_EQ(readFile(log), bin + "/DunmarkRabbit ['" + file("util.asm") + "'] []\n");
}

TEST_F(MakeProgramsTest, CurrentObjectsRunNothing) {
    addTool("DunmarkRabbit");
    addTool("Brantel");
    write("util.asm", "; code\n");
    // The stamp is read back from util.asm itself, so the source has to be written first and the
    // two stamps agree exactly, whatever the clock does in between.
    test_support::writeFakeObject(file("util.obj"),
                                  {{"util.asm", *platform::fileDosStamp(file("util.asm")), {}}});
    write("proj.mak", "util.asm -l\n");
    auto run = make({"@proj.mak"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("MAKE file is up to date\n"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(MakeProgramsTest, MissingProgramsAreReported) {
    write("util.asm", "; code\n");
    write("proj.mak", "util.asm\n");
    auto run = make({"@proj.mak"});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(
        run.out.find("Fatal error 1024: Cannot find Dunmark or not enough memory to assemble"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("'" + file("util.asm") + "'."), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(log));

    // With the assembler in place the run gets past the first error and stops at the linker
    // instead.
    addTool("DunmarkRabbit");
    run = make({"@proj.mak"});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("Fatal error 1025: MAKE cannot find or execute Brantel."),
              std::string::npos)
        << run.out;
}

TEST_F(MakeProgramsTest, InterruptEndsTheConsoleRunWithTheFatalStatus) {
    addTool("DunmarkRabbit");
    addTool("Brantel");
    write("util.asm", "; code\n");
    write("later.c", "int x;\n");
    // The shell line interrupts the compiler itself, as Ctrl+C would.
    write("proj.mak", "util.asm\n*kill -INT $PPID\nlater.c\n");
    // The project lines are taken in order: util.asm is assembled, the signal arrives from the
    // shell's line, and later.c and the link step must not follow.
    auto run = make({"@proj.mak"});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("\nUser break.  Compilation terminated.\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Totals for"), std::string::npos) << run.out;
    EXPECT_EQ(readFile(log),
              bin + "/DunmarkRabbit ['" + file("util.asm") + "'] []\n");  // no linker
}
