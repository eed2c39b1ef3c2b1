// Hostile input the compiler must end with a fatal error that names the limit it reached, while
// real programs of the same shape still compile; outputs that would replace the source, paths
// that MAKE mode must keep whole, and a temporary file that cannot be written.
#include "tests/support/test_files.h"
#include "tests/support/tool_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using test_support::readFile;

void write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

std::string here() { return std::filesystem::current_path().string(); }
std::string compiler() { return std::string(ORVANE_BIN_DIR) + "/PelcorRabbit"; }

class CompilerBadInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host_.loaded()) << host_.loadError(); }

    int run(const std::string& commandLine) {
        host_.clearMessages();
        return host_.runHostEntry("pelcorrabbitx", commandLine);
    }
    bool has(int number) const {
        for (const auto& m : host_.messages())
            if (m.number == number) return true;
        return false;
    }
    std::string texts() const {
        std::string all;
        for (const auto& m : host_.messages())
            all += std::to_string(m.number) + " " + m.text + "\n";
        return all;
    }

    test_support::ToolHost host_{"libPelcorRabbit.so"};
};

std::string pointerTypedefs(int count) {
    std::string text = "typedef int *t0;\n";
    for (int i = 1; i < count; ++i)
        text += "typedef t" + std::to_string(i - 1) + " *t" + std::to_string(i) + ";\n";
    return text + "t" + std::to_string(count - 1) + " x;\n";
}

// Macros nested `depth` levels, each expanding the one below twice over a short text.
std::string doublingMacros(int depth) {
    std::string text = "#define F0(x) x\n";
    for (int i = 1; i < depth; ++i) {
        const std::string n = std::to_string(i), below = std::to_string(i - 1);
        text += "#define F" + n + "(x) F" + below + "(F" + below + "(x))\n";
    }
    return text + "int a = F" + std::to_string(depth - 1) + "(1);\n";
}

}  // namespace

// Long type chains and macro work that doubles per level end with the fatal error of their limit;
// the same shapes at real sizes compile cleanly.
TEST_F(CompilerBadInput, LimitsEndHostileSourcesAndKeepRealOnes) {
    struct Case {
        std::string source;
        int fatal;  // 0: must compile without a diagnostic
    };
    const Case cases[] = {
        {"int " + std::string(40000, '*') + "p;\n", 1031},
        {"int " + std::string(200000, '*') + "p;\n", 1031},
        {pointerTypedefs(4000), 1031},
        {"char (*(*(*" + std::string(300, '*') + "f)[2])(void))[3];\n", 1031},
        {doublingMacros(40), 1032},
        {"int " + std::string(12, '*') + "p;\n", 0},
        {pointerTypedefs(40), 0},
        {"char (*(*(*g[2])(int (*)(long *)))[3])(void);\n", 0},
        {doublingMacros(12), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 60));
        write("limit.c", c.source);
        const int result = run("-Z limit.c");
        if (c.fatal) {
            EXPECT_EQ(result, 0xFFFF);
            EXPECT_TRUE(has(c.fatal)) << texts();
        } else {
            EXPECT_EQ(result, 0) << texts();
            EXPECT_TRUE(host_.messages().empty()) << texts();
        }
    }
}

// Trees the parser repaired after an error still go through the code generator: a postfix
// operator whose operand was left pushed (a stray token dropped before it) reads no register
// slot out of range, and one whose store is refused leaves no slot owned by its dead copies
// (the sanitizers end the test on either).
TEST_F(CompilerBadInput, RepairedTreesWithPostfixOperators) {
    const char* const bodies[] = {"a++ ~ (*p)--;", "1++ (*p)--;", "a = 1++ ~ (*p)++;",
                                  "c-- ~ (*q)++;", "a++ ~ (*f)--;", "(*p)-- ~ a++ ~ c--;",
                                  // A store refused (no lvalue) leaves no slot to a dead operand.
                                  "~((++\"s\")--)++;", "a = ((++\"s\")--)++;"};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        write("fix.c", std::string("void fn(void) { int a; char c; long *p; char *q; float *f; ") +
                           body + " }\n");
        EXPECT_NE(run("-Y fix.c"), 0);
        EXPECT_FALSE(host_.messages().empty());
        EXPECT_FALSE(has(2000)) << texts();
    }
}

// A compound assignment to a structure after the error recovery's "',' is expected and
// assumed" (found by the C source fuzz target) leaves no register slot owned by an operand of
// a finished call: the console program runs with stack-use-after-return detection on, which
// an AddressSanitizer build reports and ends on.
TEST_F(CompilerBadInput, CompoundAssignmentsAfterRecoveryLeaveNoDeadOwners) {
    write("owner.c", "struct d r{r&=i r-=i;");
    const char* inherited = std::getenv("ASAN_OPTIONS");
    const std::string asan = std::string("ASAN_OPTIONS=") + (inherited ? inherited : "") +
                             (inherited && *inherited ? ":" : "") +
                             "detect_stack_use_after_return=1";
    auto console =
        test_support::runProgramCaptured(compiler(), {"-Y", "owner.c"}, here(), {"PELCOROPT", asan});
    EXPECT_EQ(console.err.find("AddressSanitizer"), std::string::npos) << console.err;
    EXPECT_EQ(console.status, 2) << console.out << console.err;
    EXPECT_NE(console.out.find("Error 312"), std::string::npos) << console.out;
    EXPECT_EQ(console.out.find("2000"), std::string::npos) << console.out;
}

// A ':' that reaches the code generator without its '?' (found by the C source fuzz target, with
// -OT -ON) ends in diagnostics, not in a read before the start of the '?' labels.
TEST_F(CompilerBadInput, ColonWithoutItsQuestionMark) {
    write("colon.c",
          std::string("void)\n{j?  float x; lues[ \nx;\n )\n l\0\0\1 \nx;\n  \1 \n", 48));
    EXPECT_NE(run("-Y -OT -ON colon.c"), 0);
    EXPECT_FALSE(host_.messages().empty());
    EXPECT_FALSE(has(2000)) << texts();
}

// The enumerator after INT_MAX wraps like the counter it is kept in; no signed overflow (UBSan
// ends the test on one).
TEST_F(CompilerBadInput, EnumeratorAfterTheLargestValue) {
    write("en.c", "enum e { A = 2147483647, B };\nint b = B;\nenum f { C = 2147483647 };\n");
    run("-Z en.c");
    EXPECT_FALSE(has(2000)) << texts();
}

// An output named like the source would delete or overwrite it: the file is refused with fatal
// 1033 before anything is deleted or written.
TEST_F(CompilerBadInput, NoOutputReplacesTheSource) {
    struct Case {
        const char* source;
        const char* options;
    };
    const Case cases[] = {{"x.obj", ""}, {"x.asm", "-Y"}, {"x.ppc", "-P"}, {"x.obj", "-Y"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        write(c.source, "int x;\n");
        EXPECT_EQ(run(std::string(c.options) + " " + c.source), 0xFFFF);
        EXPECT_TRUE(has(1033)) << texts();
        EXPECT_EQ(readFile(c.source), "int x;\n");
    }
    // The error log of x.err would be the source: no log, error 304, the source kept.
    write("x.err", "int x;\n");
    auto console =
        test_support::runProgramCaptured(compiler(), {"-E", "-Z", "x.err"}, here(), {"PELCOROPT"});
    EXPECT_NE(console.status, 0);
    EXPECT_NE(console.out.find("Error 304"), std::string::npos) << console.out;
    EXPECT_EQ(readFile("x.err"), "int x;\n");
}

// MAKE mode hands each assembler source to the assembler program as one name, however many
// blanks and option-like words it holds, and only the extension makes a source assembler text.
TEST_F(CompilerBadInput, MakeKeepsPathsWhole) {
    write("keep.obj", "precious");
    std::filesystem::create_directory("my dir");
    write("my dir/a.asm", "\tnop\n");
    write("x -hkeep.obj.asm", "\tnop\n");
    std::filesystem::create_directory("src.asm");
    write("src.asm/y.c", "int y;\n");
    write("proj.mak", "'my dir/a.asm'\n'x -hkeep.obj.asm'\nsrc.asm/y.c\n");
    auto run =
        test_support::runProgramCaptured(compiler(), {"-N", "@proj.mak"}, here(), {"PELCOROPT"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(readFile("keep.obj"), "precious");
    EXPECT_TRUE(std::filesystem::exists("my dir/a.obj")) << run.out;
    EXPECT_TRUE(std::filesystem::exists("x -hkeep.obj.obj")) << run.out;
    // y.c is C: compiled into the output folder, not handed to the assembler.
    EXPECT_TRUE(std::filesystem::exists("y.obj")) << run.out;
    EXPECT_FALSE(std::filesystem::exists("src.asm/y.obj"));

    // "x.asm -hkeep.obj" is no assembler source (its extension is .obj) and its object would be
    // the source itself: refused, and keep.obj is not touched either.
    write("x.asm -hkeep.obj", "int x;\n");
    write("bad.mak", "'x.asm -hkeep.obj'\n");
    run = test_support::runProgramCaptured(compiler(), {"-N", "@bad.mak"}, here(), {"PELCOROPT"});
    EXPECT_NE(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Fatal error 1033"), std::string::npos) << run.out;
    EXPECT_EQ(readFile("keep.obj"), "precious");
    EXPECT_EQ(readFile("x.asm -hkeep.obj"), "int x;\n");
}

// A temporary file that cannot be written (a full disk: here /dev/full) is reported as such,
// never assembled, and not left behind.
TEST_F(CompilerBadInput, FailedWritesOfTheTemporaryFileAreReported) {
    write("full.c",
          "char *s = \"" + std::string(40000, 'a') + "\";\nint main(void) { return 0; }\n");
    std::filesystem::remove("full.$$$");
    std::filesystem::create_symlink("/dev/full", "full.$$$");
    auto run = test_support::runProgramCaptured(compiler(), {"full.c"}, here(), {"PELCOROPT"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("Fatal error 1007"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Unterminated"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("full.$$$")));
    EXPECT_FALSE(std::filesystem::exists("full.obj"));

    // -Y keeps its output: one that could not be written is not kept half.
    std::filesystem::create_symlink("/dev/full", "full.asm");
    EXPECT_NE(this->run("-Y full.c"), 0);
    EXPECT_TRUE(has(1007)) << texts();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("full.asm")));
}
