// Hostile and damaged input through the assembler: every run ends in bounded time with a
// diagnostic and a result that matches what was shown, and no output replaces an input.
#include <gtest/gtest.h>

#include <filesystem>

#include "asm_harness.h"
#include "tests/support/tool_host.h"
#include "toolkit/memory_pool.h"

extern "C" int dunmarkrabbitMain(int hostVersion, int argc, char** argv);

using namespace asmtest;

namespace {

std::string here() { return std::filesystem::current_path().string(); }
std::string program() { return std::string(ORVANE_BIN_DIR) + "/DunmarkRabbit"; }

}  // namespace

// A shift count of INT_MIN, as any count, is taken modulo 32 (once negated, it is 0).
TEST(BadInput, ShiftCountsAreTakenModulo32) {
    struct Case {
        const char* line;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"\tdw 1 shl 80000000h\n", {0x01, 0x00}},
                          {"\tdw 8000h shr 80000000h\n", {0x00, 0x80}},
                          {"\tdw 1 shl -1\n", {0x00, 0x00}},
                          {"\tdw 2 shl 0FFFFFFFFh\n", {0x01, 0x00}},
                          {"\tdw 1 shl 33\n", {0x02, 0x00}}};
    for (const Case& c : cases) {
        Result r = assemble(c.line);
        EXPECT_EQ(r.status, 0) << c.line;
        EXPECT_EQ(r.bytes, c.bytes) << c.line;
    }
}

// Expansions that emit nothing are stopped by a limit on the lines and repetitions of one pass,
// with a fatal error that names it; a large real repetition is well inside it.
TEST(BadInput, ExpansionsWithoutCodeEndAtTheirLimit) {
    const char* endless[] = {
        "\trept 1000\n\trept 1000\n\trept 1000\n\tendm\n\tendm\n\tendm\n",
        "\trept 7FFFFFFFh\n\tendm\n",
        "m\tmacro\n\trept 100000\n\tendm\n\tendm\n\trept 1000\n\tm\n\tendm\n",
    };
    for (const char* text : endless) {
        Result r = assemble(text);
        EXPECT_EQ(r.status, -1) << text;
        ASSERT_TRUE(r.has(247)) << text;
        bool named = false;
        for (const Diag& d : r.diags)
            named = named || d.text.find("repetitions in one pass") != std::string::npos;
        EXPECT_TRUE(named) << text;
        EXPECT_FALSE(std::filesystem::exists("t.obj"));
    }
    Result big = assemble("\trept 60000\n\tdb 1\n\tendm\n");
    EXPECT_EQ(big.status, 0);
    EXPECT_EQ(big.bytes.size(), 60000u);
}

// A file without end (a link to /dev/zero) as INCLUDE source is refused at a size limit; BINCLUDE
// reads only the 65535 bytes it takes.
TEST(BadInput, IncludesOfAnEndlessFileEnd) {
    std::filesystem::remove("zero.inc");
    std::filesystem::create_symlink("/dev/zero", "zero.inc");
    Result inc = assemble("\tinclude zero.inc\n\tnop\n");
    EXPECT_EQ(inc.status, -1);
    ASSERT_TRUE(inc.has(247));
    EXPECT_NE(inc.diags.back().text.find("is larger than"), std::string::npos)
        << inc.diags.back().text;
    EXPECT_FALSE(std::filesystem::exists("t.obj"));

    Result bin = assemble("\tbinclude zero.inc\n");
    EXPECT_EQ(bin.status, 0);
    EXPECT_EQ(bin.bytes.size(), 0xFFFFu);

    // A folder is no source: refused as a file that cannot be opened, never read as empty.
    std::filesystem::create_directory("folder.inc");
    for (const char* line : {"\tinclude folder.inc\n", "\tbinclude folder.inc\n"}) {
        Result r = assemble(line);
        EXPECT_EQ(r.status, -1) << line;
        EXPECT_TRUE(r.has(201)) << line;
    }
}

// Errors found while the object file is closed (a public name too long for its record), and
// errors of lines only the first pass assembles, count: no "No errors" and no object.
TEST(BadInput, ErrorsShownAreCountedInTheResult) {
    const std::string longName = "L" + std::string(254, 'x');
    struct Case {
        std::string text;
        int number;
    };
    const Case cases[] = {
        {"\tpublic " + longName + "\n" + longName + ":\tnop\n", 25},
        {"\tjp fwd\n\tif1\n\tseg nosuch\n\tendif\nfwd:\tnop\n", 15},
        {"\tjp fwd\n\tif1\n\terriffalse 1, always\n\tendif\nfwd:\tnop\n", 101},
    };
    for (const Case& c : cases) {
        Result r = assemble(c.text);
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_TRUE(r.has(c.number)) << c.text;
        EXPECT_FALSE(std::filesystem::exists("t.obj")) << c.text;
    }
    // A forward reference in a link-time check is no error: the later pass resolves it.
    Result forward = assemble("x:\tnop\n\terriffalse fwd, fwd is zero\nfwd:\tnop\n");
    EXPECT_EQ(forward.status, 0);
    EXPECT_TRUE(forward.diags.empty());
}

// A refused option is an error of the run: the result says so even when the file is clean.
TEST(BadInput, RefusedOptionsCountInTheResult) {
    writeFile("clean.asm", "\tnop\n");
    for (const char* options : {"-K", "-K3", "-M", "-Cz80x"}) {
        Result r = run(std::string("clean.asm ") + options);
        EXPECT_GT(r.status, 0) << options;
    }
    EXPECT_EQ(run("clean.asm -Q").status, 0);
}

// An output named like the source (the object of hello.obj, the listing of t.lst) would destroy
// it: the file is refused before anything is written.
TEST(BadInput, NoOutputReplacesTheSource) {
    ASSERT_EQ(assemble("\tnop\n", "", "hello.asm").status, 0);
    std::filesystem::rename("hello.obj", "copy.obj");
    struct Case {
        const char* source;
        const char* options;
    };
    const Case cases[] = {{"copy.obj", ""}, {"t.lst", "-L"}, {"t.xrf", "-X"}};
    for (const Case& c : cases) {
        if (std::string(c.source) != "copy.obj") writeFile(c.source, "\tnop\n");
        const std::string before = readFile(c.source);
        Result r = run(std::string(c.source) + " " + c.options);
        EXPECT_EQ(r.status, -1) << c.source;
        EXPECT_TRUE(r.has(247)) << c.source;
        EXPECT_EQ(readFile(c.source), before) << c.source;
    }
    // The error file of the console program: a source named t.err with -E.
    writeFile("t.err", "\tnop\n");
    auto console =
        test_support::runProgramCaptured(program(), {"t.err", "-E"}, here(), {"DUNMARKOPT"});
    EXPECT_NE(console.status, 0) << console.out;
    EXPECT_EQ(readFile("t.err"), "\tnop\n");
}

// MAKE mode: when the linker it starts fails, the run fails with the linker's status.
TEST(BadInput, MakeRunWithAFailingLinkerFails) {
    writeFile("main.asm", "\textern nowhere\n\tcall nowhere\n");
    writeFile("proj.mak", "main.asm\n");
    writeFile("proj.link", "main.obj -fh -oproj\n");
    auto run = test_support::runProgramCaptured(program(), {"@proj.mak"}, here(), {"DUNMARKOPT"});
    EXPECT_TRUE(std::filesystem::exists("main.obj")) << run.out;
    EXPECT_NE(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists("proj.hex"));

    writeFile("good.asm", "\tnop\n");
    writeFile("good.mak", "good.asm\n");
    writeFile("good.link", "good.obj -fh -ogood\n");
    auto good = test_support::runProgramCaptured(program(), {"@good.mak"}, here(), {"DUNMARKOPT"});
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_TRUE(std::filesystem::exists("good.hex"));
}

// Memory the pool cannot give ends the file with Fatal error 254 and leaves no object, not even
// an empty one, in place of the old one; the same source assembles within the usual limits. The
// pool is cut to its first block here, as a huge source would exhaust the usual 32 blocks.
TEST(BadInput, MemoryLimitEndsTheFileWithoutAnObject) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "l" + std::to_string(i) + ":\tnop\n";
    struct Restore {
        ~Restore() { tool::toolPool().setLimits({}); }
    } restore;
    const tool::ToolMemoryPool::Limits oneBlock{2u << 20, 1u << 20, 1};

    writeFile("t.obj", "old object");
    tool::toolPool().setLimits(oneBlock);
    Result r = assemble(text);
    EXPECT_EQ(r.status, -1);
    ASSERT_EQ(r.numbers(), std::vector<int>{254});
    EXPECT_EQ(r.diags[0].severity, SeverityFatal);
    EXPECT_EQ(r.diags[0].text, "Out of memory during assembly.");
    EXPECT_FALSE(std::filesystem::exists("t.obj"));

    tool::toolPool().setLimits({});
    Result fits = assemble(text);
    EXPECT_EQ(fits.status, 0);
    EXPECT_GT(std::filesystem::file_size("t.obj"), 0u);

    // The console program says why it stopped and exits with a failure.
    tool::toolPool().setLimits(oneBlock);
    testing::internal::CaptureStdout();
    std::string argv0 = "DunmarkRabbit", source = "t.asm";
    char* argv[] = {argv0.data(), source.data(), nullptr};
    const int status = dunmarkrabbitMain(3, 2, argv);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("Fatal error 254: Out of memory during assembly."), std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists("t.obj"));
}
