// The library's entries, the pass loop and the results a host sees, through a host that loads
// libDunmarkRabbit.so, and the console program.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "asm_harness.h"
#include "objfile/object_file.h"
#include "tests/support/tool_host.h"

using namespace asmtest;
using test_support::ToolHost;

namespace {

// Drives the assembler by three routes: inside the process through the harness for the pass logic,
// through ToolHost for the entries of the shared library, and as a separate program for console
// output, exit status and signals. The files are written to the current folder, and this helper
// supplies that folder for the child processes and for the full paths the assembler reports.
// In-process results give -1 for a fatal end and otherwise the error count; as an exit status -1
// is seen as 255.
std::string here() { return std::filesystem::current_path().string(); }

}  // namespace

TEST(Entries, VersionRecordLeavesTheCallersBytes) {
    ToolHost host("libDunmarkRabbit.so");
    ASSERT_TRUE(host.loaded()) << host.loadError();
    VersionRecord v = host.version(0xEE);
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&v);
    uint16_t size;
    uint32_t version;
    // The version starts at offset 2, which is not aligned for a 32-bit value, so both fields are
    // copied out and not read through a cast pointer.
    std::memcpy(&size, raw, 2);
    std::memcpy(&version, raw + 2, 4);
    EXPECT_EQ(size, 130);
    // In hexadecimal 3, 0E and 00 are 3, 14 and 0, the same version as the text 3.14.00.
    EXPECT_EQ(version, 0x30E00u);
    // The record was filled with EEh before the call. These four bytes after the version must
    // still hold it, which shows that the entry does not write to them.
    for (int i = 6; i < 10; ++i) EXPECT_EQ(raw[i], 0xEE);
    EXPECT_STREQ(v.buildDate, "Mar 19 2013");
    EXPECT_STREQ(v.versionText, "3.14.00");
    EXPECT_STREQ(v.description, "DunmarkRabbit Advanced Macro Cross Assembler");
}

TEST(Entries, ConsoleEntryRefusesOldHosts) {
    ToolHost host("libDunmarkRabbit.so");
    auto main = host.entry<int (*)(int, int, char**)>("dunmarkrabbitMain");
    ASSERT_NE(main, nullptr);
    char prog[] = "host";
    char* argv[] = {prog, nullptr};
    // The first argument decides: 2 is refused with A5A5h, while 3 is accepted further down. The
    // second is the number of strings in argv, which ends with a null pointer.
    EXPECT_EQ(main(2, 1, argv), 0xA5A5);
    writeFile("old.asm", "\tnop\n");
    char file[] = "old.asm";
    char quiet[] = "-Q";
    char* argv2[] = {prog, file, quiet, nullptr};
    EXPECT_EQ(main(3, 3, argv2), 0);
    EXPECT_TRUE(std::filesystem::exists("old.obj"));
}

TEST(Entries, HostEntryDeliversEveryDiagnosticToTheCallback) {
    ToolHost host("libDunmarkRabbit.so");
    writeFile("h.asm", "\tld a,undefined\n\tnop\n");
    int r = host.runHostEntry("dunmarkrabbitx", "h.asm");
    EXPECT_EQ(r, 1);
    // Exactly one number is expected, so the undefined symbol must not be reported again by
    // another pass. The ASSERT also guards the access to the first message.
    ASSERT_EQ(host.numbers(), std::vector<int>{30});
    const auto& m = host.messages()[0];
    EXPECT_EQ(m.severity, 2);
    EXPECT_EQ(m.line, 1);
    EXPECT_EQ(m.text, "Symbol 'undefined' is not defined.");
    // The host passed a relative name but gets the full path back.
    EXPECT_EQ(m.file, here() + "/h.asm");
    EXPECT_EQ(m.tool, 1);
    EXPECT_FALSE(std::filesystem::exists("h.obj"));
}

TEST(Entries, EmbeddedEntryAssemblesTwoArguments) {
    ToolHost host("libDunmarkRabbit.so");
    auto embedded = host.entry<int (*)(const char*, const char*)>("dunmarkrabbitInt");
    ASSERT_NE(embedded, nullptr);
    writeFile("emb.asm", "\tret\n");
    std::filesystem::remove("emb.obj");
    // This entry takes the source file and the options as two plain strings, without an argv.
    EXPECT_EQ(embedded("emb.asm", "-Q"), 0);
    EXPECT_TRUE(std::filesystem::exists("emb.obj"));
}

TEST(Passes, ForwardReferenceNeedsASecondPassAndGetsFinalValues) {
    Result r = assemble("\tjp fwd\n\tnop\nfwd:\tret\n", "", "fwd.asm");
    EXPECT_EQ(r.status, 0);
    // The JP is complete apart from its address, which stays 0 until the linker fills it in.
    EXPECT_EQ(r.lineBytes[1], (std::vector<uint8_t>{0xC3, 0, 0}));  // relocatable: a fix-up
    objfile::ObjectFile obj;
    objfile::ReadError err;
    ASSERT_TRUE(objfile::loadObjectFile("fwd.obj", obj, err)) << err.text();
    bool found = false;
    for (const auto& rec : obj.modules[0].body)
        if (auto* f = std::get_if<objfile::Fixup>(&rec)) {
            EXPECT_EQ(f->code, objfile::code::kFixSegment + 1);
            // This is the offset of the target, not of the operand: JP takes bytes 0 to 2 and NOP
            // byte 3, so fwd is at 4.
            EXPECT_EQ(f->offset, 4u);
            found = true;
        }
    EXPECT_TRUE(found);
}

// With -P one pass is all there is: a forward reference cannot be resolved, and must not leave
// an object file that looks good nor a run that reports success.
TEST(Passes, OnePassWithAForwardReferenceFails) {
    std::filesystem::remove("onepass.obj");
    Result r = assemble("\tjp fwd\nfwd:\tret\n", "-P", "onepass.asm");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.has(245));
    EXPECT_FALSE(std::filesystem::exists("onepass.obj"));
    // Here the label comes before its use, so its value is known when JP is read and one pass is
    // enough.
    Result ok = assemble("back:\tret\n\tjp back\n", "-P", "onepass.asm");
    EXPECT_EQ(ok.status, 0);
    EXPECT_TRUE(std::filesystem::exists("onepass.obj"));
}

TEST(Passes, UndefinedSymbolIsReportedOnceInTheFinalPass) {
    Result r = assemble("\tld hl,nowhere\n", "", "undef.asm");
    // In the first pass an unknown name may still be defined further down, so the error has to
    // wait for the final pass and then appear once.
    EXPECT_EQ(r.numbers(), std::vector<int>{30});
    EXPECT_EQ(r.status, 1);
}

TEST(Passes, AFatalFileDoesNotStopTheNextFile) {
    writeFile("good.asm", "\tnop\n");
    std::filesystem::remove("good.obj");
    Result r = run("missing.asm good.asm");
    // The fatal error of the first file decides the status of the whole run, even though the
    // second file assembles and gets its object file.
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(r.has(200));
    EXPECT_TRUE(std::filesystem::exists("good.obj"));
}

TEST(Passes, TwoErrorsOnALineCountOnce) {
    Result r = assemble("\tld a,undefined1+undefined2\n", "", "two.asm");
    // The line has two undefined names, but only its first error is reported and counted.
    EXPECT_EQ(r.numbers(), std::vector<int>{30});
    EXPECT_EQ(r.status, 1);
}

TEST(ConsoleProgram, AssemblesAndPrintsItsStatistics) {
    writeFile("con.asm", "start:\tnop\n\tjp start\n");
    auto run = test_support::runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/DunmarkRabbit",
                                                {"con.asm"}, here(), {"DUNMARKOPT"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Writing: " + here() + "/con.obj"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("No errors.  No warnings."), std::string::npos) << run.out;
    // The banner goes to standard error and the statistics to standard output, so a caller can
    // capture the two apart.
    EXPECT_NE(run.err.find("Supports: Rabbit family"), std::string::npos) << run.err;
}

TEST(ConsoleProgram, QuietModePrintsNoPassesNorStatistics) {
    writeFile("quiet.asm", "\tnop\n");
    auto run = test_support::runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/DunmarkRabbit",
                                                {"quiet.asm", "-q"}, here(), {"DUNMARKOPT"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

// INPUT reads standard input until a line is not blank; at the end of the input the assembly
// ends with a fatal error instead of waiting for ever.
TEST(ConsoleProgram, InputAtTheEndOfStandardInputIsFatal) {
    writeFile("input.asm", "value\tinput\n\tld a,value\n");
    // A shell is needed for the redirection. /dev/null is at its end from the start, so INPUT
    // never gets a line.
    auto run = test_support::runProgramCaptured(
        "/bin/sh", {"-c", std::string(ORVANE_BIN_DIR) + "/DunmarkRabbit input.asm < /dev/null"},
        here(), {"DUNMARKOPT"});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("Fatal error 247"), std::string::npos) << run.out;
    // The first two lines are empty or hold only spaces and must be passed over; 12 becomes the
    // value. The exit status of a pipeline is that of its last command, here the assembler.
    auto answered = test_support::runProgramCaptured(
        "/bin/sh",
        {"-c",
         "printf '\\n  \\n12\\n' | " + std::string(ORVANE_BIN_DIR) + "/DunmarkRabbit input.asm"},
        here(), {"DUNMARKOPT"});
    EXPECT_EQ(answered.status, 0) << answered.out;
}

TEST(HostInput, LabelValueComesFromTheHost) {
    ToolHost host("libDunmarkRabbit.so");
    writeFile("hin.asm", "value\tinput\n\tld a,value\n");
    host.setLabelAnswer("42");
    EXPECT_EQ(host.runHostEntry("dunmarkrabbitx", "hin.asm"), 0);
    ASSERT_FALSE(host.messages().empty());
    // The prompt reaches the host through the same callback as the diagnostics, with ABCDh as its
    // number.
    EXPECT_EQ(host.messages()[0].number, 0xABCD);
    EXPECT_EQ(host.messages()[0].text, "Input value for value: ");
    // Clearing keeps the prompt and messages of the first run out of the checks on the second,
    // where an empty answer is treated like the end of the input.
    host.clearMessages();
    host.setLabelAnswer("");
    EXPECT_EQ(host.runHostEntry("dunmarkrabbitx", "hin.asm"), -1);
    EXPECT_EQ(host.numbers().back(), 247);
}

// Ctrl+C only sets a flag; the assembly stops at the next poll of 256 lines, deletes its object
// file and the program ends with status 255. The break arrives while INPUT waits for its answer.
TEST(ConsoleProgram, UserBreakIsActedOnAtThePoll) {
    std::string src = "value\tinput\n";
    for (int i = 0; i < 600; ++i) src += "\tnop\n";
    writeFile("brk.asm", src);
    std::filesystem::remove("brk.obj");
    // mkfifo fails if the name already exists, for instance after a run that was cut short.
    std::filesystem::remove("brk.in");
    std::string prog = std::string(ORVANE_BIN_DIR) + "/DunmarkRabbit";
    // Opening a FIFO waits for the other end, so the assembler and exec 4> start together, and
    // descriptor 4 keeps the input open. The loop waits for the prompt, so the signal comes before
    // the answer 5. A shell without job control starts background commands with SIGINT ignored, so
    // the break works only if the program installs its own handler.
    std::string script =
        "mkfifo brk.in; " + prog +
        " brk.asm < brk.in > brk.out 2>/dev/null & pid=$!; exec 4>brk.in; "
        "until grep -q 'Input value' brk.out 2>/dev/null; do :; done; kill -INT $pid; echo 5 >&4; "
        "wait $pid; echo status=$?; rm -f brk.in";
    auto run = test_support::runProgramCaptured("/bin/sh", {"-c", script}, here(), {"DUNMARKOPT"});
    // The script ends with rm, so the assembler's status has to be printed to be seen. Death by
    // the signal itself would give 130; 255 means the program ended on its own terms.
    EXPECT_NE(run.out.find("status=255"), std::string::npos) << run.out << run.err;
    EXPECT_NE(readFile("brk.out").find("User break.  Assembly terminated."), std::string::npos)
        << readFile("brk.out");
    EXPECT_FALSE(std::filesystem::exists("brk.obj"));
}

// Labels that never settle: the size of the macro's output depends on where fin lands. The final
// pass must not write an object file that looks good, nor may the run report success.
TEST(Passes, FinalPassWhoseLabelsStillMoveFails) {
    // The macro emits one byte for each digit of 100-fin. With fin at 90 the value is 10, two
    // digits, which moves fin to 91; then the value is 9, one digit, and fin goes back to 90. No
    // number of passes settles it.
    const char* src =
        "m\tmacro v\n\tirpc c,v\n\tdb 0\n\tendm\n\tendm\n"
        "\taseg\n\tds 89\n\tm %(100-fin)\nfin:\tnop\n";
    std::filesystem::remove("osc.obj");
    Result r = assemble(src, "", "osc.asm");
    EXPECT_TRUE(r.has(245));
    EXPECT_EQ(r.status, -1);
    EXPECT_FALSE(std::filesystem::exists("osc.obj"));
    // With -2 the result must be the same: asking for two passes is no excuse for accepting labels
    // that still move.
    Result two = assemble(src, "-2", "osc.asm");
    EXPECT_TRUE(two.has(245));
    EXPECT_FALSE(std::filesystem::exists("osc.obj"));
}

// The IDE assembles every source with -2c: a source without forward references still gets its
// object records from a second pass.
TEST(Passes, TwoPassFormOfTheCompilerWritesItsRecords) {
    Result r = assemble("\tnop\n\tret\n", "-2c", "twoc.asm");
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    objfile::ObjectFile obj;
    objfile::ReadError err;
    ASSERT_TRUE(objfile::loadObjectFile("twoc.obj", obj, err)) << err.text();
    std::vector<uint8_t> code;
    for (const auto& rec : obj.modules[0].body)
        if (auto* c = std::get_if<objfile::CodeBlock>(&rec))
            code.insert(code.end(), c->data.begin(), c->data.end());
    EXPECT_EQ(code, (std::vector<uint8_t>{0x00, 0xC9}));
}

TEST(ConsoleProgram, RunSummaryAndVerboseStatistics) {
    writeFile("s1.asm", "\tnop\n");
    writeFile("s2.asm", "\tld a,300\n");
    std::string prog = std::string(ORVANE_BIN_DIR) + "/DunmarkRabbit";
    auto two = test_support::runProgramCaptured(prog, {"s1.asm", "s2.asm"}, here(), {"DUNMARKOPT"});
    EXPECT_EQ(two.status, 1);
    // Each file has one line, giving 2 in total, and the error comes from the 300 in s2.asm. The
    // exit status 1 is that error count.
    EXPECT_NE(two.out.find("\n2 files, 2 total lines assembled\n1 error.  No warnings.\n\n"),
              std::string::npos)
        << two.out;
    auto verbose = test_support::runProgramCaptured(prog, {"s1.asm", "-v"}, here(), {"DUNMARKOPT"});
    // Memory and time differ from run to run, so only the fixed words around the figures are
    // matched.
    EXPECT_NE(verbose.out.find("1 lines assembled.  Mem used: "), std::string::npos) << verbose.out;
    EXPECT_NE(verbose.out.find("Elapsed time: "), std::string::npos) << verbose.out;
    EXPECT_NE(verbose.out.find("Segment"), std::string::npos) << verbose.out;
}
