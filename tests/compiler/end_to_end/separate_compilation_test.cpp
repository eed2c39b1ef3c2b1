// Programs of several C files and a library written in C, built as a project build of the IDE
// builds them: every file compiled by the compiler library and assembled by the assembler
// library, the library's modules archived by the librarian library, everything linked by the
// linker library with the start-up code and the run-time library, and the image run on the
// simulator. Each program records bytes with put() into `out`; the test reads them back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/board_link.h"
#include "tests/support/corpus.h"
#include "tests/support/rabbit_sim.h"
#include "tests/support/tool_host.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

struct Source {
    const char* name;
    const char* text;
};

struct Case {
    const char* name;
    std::vector<Source> program;   // linked as object files, in this order
    std::vector<Source> library;   // archived into "user.lib", one module each
    const char* expected;          // the bytes put into `out`, in hexadecimal
    const char* option = nullptr;  // a compiler option every file is built with
};

// Defines `out` and put(); every other file declares them.
const char* const kRecorder =
    "unsigned char out[64]; unsigned int out_count;\n"
    "void put(unsigned char v) { if (out_count < 64) out[out_count++] = v; }\n";

const Case cases[] = {
    // Uses of an external function and variable come before the compiler's declarations of
    // them, which close its output.
    {"two_files_and_a_library",
     {{"main.c",
       "extern int g(int); extern int v; int result;\n"
       "void put(unsigned char v);\n"
       "int main(void) { result = g(v); put(result); put(result >> 8); return 0; }\n"},
      {"rec.c", kRecorder}},
     {{"g.c", "extern int w; int g(int x) { return x * 3 + w; }\n"},
      {"v.c", "int v = 0x1234; int w = 1;\n"}},
     "9d36"},
    // Three files and a library of three modules, one never referred to: extern arrays, a
    // struct and a string defined elsewhere, a function pointer handed across, static functions
    // of one name in two files, a far function and long arithmetic in the library.
    {"three_files_and_a_library",
     {{"main.c",
       "struct pair { int a; long b; };\n"
       "extern struct pair table[3]; extern const char *name;\n"
       "extern int apply(int (*f)(int), int x); extern long total(void);\n"
       "extern void put(unsigned char v); extern int twice(int);\n"
       "static int step(int x) { return x + 1; }\n"
       "int main(void) {\n"
       "  int i; long t;\n"
       "  for (i = 0; i < 3; i++) put(table[i].a);\n"
       "  put(apply(step, 9)); put(apply(twice, 9));\n"
       "  t = total(); put(t); put(t >> 8); put(t >> 16); put(t >> 24);\n"
       "  put(name[0]); put(name[4]);\n"
       "  return 0;\n}\n"},
      {"data.c",
       "struct pair { int a; long b; };\n"
       "struct pair table[3] = { { 1, 100000L }, { 2, 200000L }, { 3, -1L } };\n"
       "const char *name = \"orvan\";\n"
       "static int step(int x) { return x - 1; }\n"
       "int twice(int x) { return step(x) * 2 + 2; }\n"},
      {"rec.c", kRecorder}},
     {{"apply.c", "int apply(int (*f)(int), int x) { return f(x); }\n"},
      {"total.c",
       "struct pair { int a; long b; };\n"
       "extern struct pair table[3];\n"
       "far long farsum(int n) { long s = 0; int i; for (i = 0; i < n; i++) s += table[i].b; "
       "return s; }\n"
       "long total(void) { return farsum(3); }\n"},
      {"unused.c", "int never_called(void) { return 99; }\n"}},
     "0102030a12"
     "df930400"
     "6f6e"},
};

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string dump(const ToolHost& host) {
    std::string text;
    for (const ToolMessage& m : host.messages())
        text += m.file + "(" + std::to_string(m.line) + "): " + std::to_string(m.number) + " " +
                m.text + "\n";
    return text;
}

bool hasErrors(const ToolHost& host) {
    for (const ToolMessage& m : host.messages())
        if (m.severity >= 2) return true;
    return false;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SeparateCompilation : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        folder =
            (fs::current_path() / ("SeparateCompilation." + std::string(GetParam().name))).string();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }

    // Compiles and assembles one C file into its object file beside it.
    void buildObject(const Source& source, const char* option) {
        std::ofstream(file(source.name)) << source.text;
        // -Y keeps the assembler text under the source's name in the output folder (-H).
        std::string line = file(source.name) + " -Y -H" + folder + "/";
        if (option) line += std::string(" ") + option;
        compiler.clearMessages();
        compiler.runHostEntry("pelcorrabbitx", line);
        ASSERT_FALSE(hasErrors(compiler)) << source.name << ":\n" << dump(compiler);
        std::string stem = fs::path(source.name).stem().string();
        assembler.clearMessages();
        EXPECT_EQ(assembler.runHostEntry("dunmarkrabbitx", file(stem + ".asm")), 0)
            << source.name << ":\n"
            << dump(assembler) << readText(file(stem + ".asm"));
        ASSERT_TRUE(fs::exists(file(stem + ".obj"))) << source.name;
    }

    std::string folder;
    ToolHost compiler{"libPelcorRabbit.so"}, assembler{"libDunmarkRabbit.so"};
    ToolHost librarian{"libpomel.so"}, linker{"libbrantel.so"};
};

TEST_P(SeparateCompilation, BuildsLinksAndRuns) {
    const Case& c = GetParam();
    for (const ToolHost* t : {&compiler, &assembler, &librarian, &linker})
        ASSERT_TRUE(t->loaded()) << t->loadError();
    const std::string bin = ORVANE_BIN_DIR;
    fs::copy_file(bin + "/CStart/CStart.asm", file("CStart.asm"),
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(assembler.runHostEntry("dunmarkrabbitx", file("CStart.asm")), 0) << dump(assembler);

    std::string objects;
    for (const Source& s : c.program) {
        ASSERT_NO_FATAL_FAILURE(buildObject(s, c.option));
        objects += " '" + file(fs::path(s.name).stem().string() + ".obj") + "'";
    }
    std::string members;
    for (const Source& s : c.library) {
        ASSERT_NO_FATAL_FAILURE(buildObject(s, c.option));
        members += " +'" + file(fs::path(s.name).stem().string() + ".obj") + "'";
    }
    ASSERT_EQ(librarian.runLinkEntry("pomel", "-D '" + file("user.lib") + "'" + members), 0)
        << dump(librarian);

    std::string link = "-l'" + bin + "/Lib' -fhi16 -mdn+ -o'" + file("prog") + "' '" +
                       file("CStart.obj") + "'" + objects + " '" + file("user.lib") +
                       "' 'PelcorRabbit.lib'";
    for (const std::string& clause : boardSegmentClauses()) link += " " + clause;
    ASSERT_EQ(linker.runLinkEntry("brantelx", link), 0) << dump(linker);

    const std::string map = readText(file("prog.map"));
    auto logical = mapPublics(map);
    auto physical = mapPhysicalAddresses(map);
    for (const char* name : {"__cstart", "__cstart_exit", "_out", "_out_count"})
        ASSERT_TRUE(logical.count(name) && physical.count(name))
            << name << " is not in the MAP file:\n"
            << map;
    // Only the library's modules that the program refers to are linked.
    EXPECT_EQ(logical.count("_never_called"), 0u);

    SimRequest request;
    request.imageFile = file("prog.hex");
    request.entry = logical["__cstart"];
    request.stopAt = logical["__cstart_exit"];
    request.reads = {{physical["_out"], 64}, {physical["_out_count"], 2}};
    SimResult run = runOnSimulator(request);
    ASSERT_EQ(run.end, SimEnd::ReachedStop) << simEndName(run.end) << ": " << run.message;
    std::string got;
    unsigned count = run.word(0, 1);
    ASSERT_LE(count, 64u);
    for (unsigned i = 0; i < count; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", run.byte(i));
        got += hex;
    }
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, SeparateCompilation, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
