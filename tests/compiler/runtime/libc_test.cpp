// The standard C library (Lib/PelcorLIB.lib and the headers of the program folder's Include):
// its corpus of programs in tests/fixtures/programs/library, each built for the host (against
// the host's library) and for the target (against ours) and run on the simulator, the results
// compared byte for byte; a program of three files that prints through printf, built as a user
// builds it and its output read from the simulator's memory; the end of a program by exit,
// abort and a failed assert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/rabbit_sim.h"
#include "tests/support/tool_host.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

std::string libraryFolder() { return corpusFolder() + "/library"; }

// The list is built while gtest registers the tests, before one could report a problem, so a
// folder that cannot be opened gives an empty list through the error code instead of an exception.
// Sorting is needed because directory order is unspecified.
std::vector<std::string> libraryPrograms() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(libraryFolder(), ec))
        if (entry.is_regular_file() && entry.path().extension() == ".c")
            names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test a folder of its own, so tests that build files of the same name do not meet. It
// works only inside a running test, since gtest has no current test otherwise. Files of an earlier
// run are not removed.
std::string testFolder() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Names of parameterized tests contain slashes, which would otherwise turn into nested
    // folders.
    std::replace(name.begin(), name.end(), '/', '_');
    fs::path folder = fs::current_path() / name;
    fs::create_directories(folder);
    return folder.string();
}

// Overwriting is needed because the test folder may remain from an earlier run, and copying onto
// an existing file is an error by default.
void copyInto(const std::string& from, const std::string& folder) {
    fs::copy_file(from, folder + "/" + fs::path(from).filename().string(),
                  fs::copy_options::overwrite_existing);
}

// The library's code forms: the default, and speed, which inlines other sequences.
const std::vector<std::vector<std::string>> codeForms = {{}, {"-OS"}};

using ProgramAndForm = std::tuple<std::string, std::vector<std::string>>;

// Each test is one corpus program paired with one list of compiler options.
class LibraryCorpus : public ::testing::TestWithParam<ProgramAndForm> {};

TEST_P(LibraryCorpus, TargetResultsEqualTheHostLibrarysResults) {
    const auto& [program, options] = GetParam();
    // The expected bytes come from a build on this machine, so without a host compiler there is
    // nothing to compare with and the test is skipped, not failed.
    if (findHostCompiler().empty()) GTEST_SKIP() << "no host C compiler (gcc)";
    std::string folder = testFolder();
    copyInto(libraryFolder() + "/" + program, folder);
    copyInto(libraryFolder() + "/libcorpus.h", folder);
    BothWaysCheck check = checkBothWays(program, folder, options);
    ASSERT_TRUE(check.ran) << check.message;
    // Two empty results would agree with each other, so a program that records nothing must not
    // count as a pass.
    ASSERT_FALSE(check.expected.records.empty());
    for (const CorpusDifference& d : check.differences)
        ADD_FAILURE() << program << " line " << d.line << " (offset " << d.offset << "): expected "
                      << d.expected << ", the target computed "
                      << (d.actual.empty() ? "nothing" : d.actual);
    // The total is compared as well as the single records, so the target must have written exactly
    // as many bytes as the host.
    EXPECT_EQ(check.targetCount, check.expected.bytes.size());
}

// Combine pairs every program with every code form, so a file added to the library folder is
// tested in both forms without a change here.
INSTANTIATE_TEST_SUITE_P(Programs, LibraryCorpus,
                         ::testing::Combine(::testing::ValuesIn(libraryPrograms()),
                                            ::testing::ValuesIn(codeForms)),
                         [](const ::testing::TestParamInfo<ProgramAndForm>& info) {
                             // Gtest accepts only letters, digits and underscores in these names
                             // and needs them to be unique. The stem alone names the default form
                             // and the option's letters mark the other, as in lib_sort and
                             // lib_sortOS.
                             std::string name = fs::path(std::get<0>(info.param)).stem().string();
                             for (const std::string& option : std::get<1>(info.param))
                                 for (char c : option)
                                     if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// The host's results hold values known without any library: the C standard's generator from
// seed 1.
TEST(LibraryCorpusKnownResults, HostResultsHoldValuesWorkedOutByHand) {
    if (findHostCompiler().empty()) GTEST_SKIP() << "no host C compiler (gcc)";
    // The line is given by its text instead of its number, so the corpus program can be edited
    // without touching this table.
    struct Known {
        const char* program;
        const char* line;
        std::vector<uint8_t> bytes;
    };
    // The bytes are 16-bit values with the low byte first: 16838 is 0x41C6 and gives C6 41, and
    // 5758 is 0x167E and gives 7E 16.
    const std::vector<Known> known = {
        // 16838, 5758, 10113, 17515, 31051
        {"lib_sort.c",
         "R16(rand()); /* from seed 1 */",
         {0xC6, 0x41, 0x7E, 0x16, 0x81, 0x27, 0x6B, 0x44, 0x4B, 0x79}},
    };
    std::string folder = testFolder();
    copyInto(libraryFolder() + "/libcorpus.h", folder);
    copyInto(corpusFolder() + "/corpus.h", folder);
    for (const Known& k : known) {
        std::ifstream in(libraryFolder() + "/" + k.program);
        // Lines are counted from 1, so a line left at 0 means that the text was not found or the
        // file could not be read. If the text occurs more than once, the last place counts.
        int number = 0, line = 0;
        for (std::string text; std::getline(in, text);)
            if (++number, text.find(k.line) != std::string::npos) line = number;
        ASSERT_NE(line, 0) << k.program << " has no line " << k.line;
        copyInto(libraryFolder() + "/" + k.program, folder);
        HostRun run = runCorpusOnHost(folder + "/" + k.program, folder, HostBuildKind::Plain);
        ASSERT_TRUE(run.ok) << run.message;
        // One source line can leave several records when it runs repeatedly, so the bytes of all
        // records with that line number are joined in the order they were made.
        std::vector<uint8_t> got;
        for (const CorpusRecord& r : run.results.records)
            if (r.line == line) got.insert(got.end(), r.bytes.begin(), r.bytes.end());
        EXPECT_EQ(got, k.bytes) << k.program << " line " << line;
    }
}

// What a program printed: the bytes of __output_buffer that __output_count says were written.
std::string programOutput(const TargetBuild& build, SimResult& run) {
    // The caller gets the whole simulator result through run, because the output alone does not
    // tell whether the program reached its exit or which status it left.
    SimRequest request;
    request.imageFile = build.imageFile;
    request.entry = build.entry;
    request.stopAt = build.exitAddress;
    // A program that never reaches its exit is stopped here, and callers notice it by an end other
    // than ReachedStop.
    request.stepLimit = 50'000'000;
    // A program that prints nothing has no output module.
    bool prints = build.physical.count("__output_buffer") && build.physical.count("__output_count");
    if (prints)
        request.reads = {{build.physical.at("__output_buffer"), 1024},
                         {build.physical.at("__output_count"), 2}};
    // The program is run even when it has no output symbols, so that the end and the registers are
    // filled in for silent programs too.
    run = runOnSimulator(request);
    if (!prints) return "";
    // The count is the second read, hence index 1. It is held to the 1024 bytes that were fetched,
    // so a larger or damaged count cannot carry the copy past the end of the buffer's bytes.
    unsigned count = std::min<unsigned>(run.word(0, 1), 1024);
    return std::string(run.memory[0].begin(), run.memory[0].begin() + count);
}

TEST(LibraryProgram, ThreeFilesPrintAsTheHostBuildPrints) {
    std::string folder = testFolder();
    const std::string source = libraryFolder() + "/project";
    const std::vector<std::string> files = {"main.c", "stats.c", "text.c"};
    for (const std::string& f : files) copyInto(source + "/" + f, folder);
    copyInto(source + "/stats.h", folder);

    std::string compiler = findHostCompiler();
    if (compiler.empty()) GTEST_SKIP() << "no host C compiler (gcc)";
    // Strict C90 with warnings as errors keeps the project free of host extensions, so that the
    // same sources remain a fair input for both compilers.
    std::vector<std::string> args = {
        "-std=c90", "-pedantic-errors",      "-Wall", "-Wextra", "-Werror",
        "-o",       folder + "/host-program"};
    for (const std::string& f : files) args.push_back(folder + "/" + f);
    ProgramRun hostBuild = runProgramCaptured(compiler, args, folder);
    ASSERT_EQ(hostBuild.status, 0) << hostBuild.out << hostBuild.err;
    ProgramRun hostRun = runProgramCaptured(folder + "/host-program", {}, folder);
    ASSERT_EQ(hostRun.status, 0) << hostRun.out << hostRun.err;

    TargetBuild build = buildFilesForTarget(files, "project", folder);
    ASSERT_TRUE(build.ok) << build.reason;
    // Without these symbols programOutput would return an empty string, and the comparison below
    // would fail without showing the cause.
    ASSERT_TRUE(build.physical.count("__output_buffer") && build.physical.count("__output_count"));
    // Only what the program uses is linked from the library.
    EXPECT_EQ(build.logical.count("_setjmp"), 0u);
    EXPECT_EQ(build.logical.count("_strtod"), 0u);
    SimResult run;
    std::string output = programOutput(build, run);
    // The end is checked before the register and the text, which say little about a program that
    // was stopped halfway.
    ASSERT_EQ(run.end, SimEnd::ReachedStop) << simEndName(run.end) << ": " << run.message;
    EXPECT_EQ(run.registers.hl, 0) << "main's result";
    // At most 1024 bytes are fetched from the target, so the project must not print more than that
    // on the host either.
    EXPECT_EQ(output, hostRun.out);
    // Equal outputs could both be empty or cut short, so a piece of text known to belong to the
    // program is looked for as well.
    EXPECT_NE(output.find("== SAMPLES =="), std::string::npos) << output;
}

// printf's formatter as the IDE links it by default (no floating printf: the integer formatter
// in place of the full one), and as it links with floating printf.
TEST(LibraryProgram, PrintfWithAndWithoutFloatingConversions) {
    // The link options put __iformat in the place of __format. The integer formatter prints
    // nothing for %.2f, yet ok and -3 still follow correctly, which shows that it steps over the
    // bytes of the double argument instead of reading them as the next ones.
    const struct {
        const char* name;
        std::vector<std::string> linkOptions;
        const char* output;
    } cases[] = {
        {"integers_only", {"-r__format=__iformat", "-r$_format=$_iformat"}, "42|    7|ff||ok|-3\n"},
        {"floating", {}, "42|    7|ff|1.50|ok|-3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = testFolder() + "/" + c.name;
        fs::create_directories(folder);
        std::ofstream(folder + "/say.c")
            << "#include <stdio.h>\n"
               "int main(void) {\n"
               "    printf(\"%d|%5u|%x|%.2f|%s|%ld\\n\", 42, 7u, 255, 1.5, \"ok\", -3L);\n"
               "    return 0;\n}\n";
        TargetBuild build = buildFilesForTarget({"say.c"}, "say", folder, {}, {}, c.linkOptions);
        ASSERT_TRUE(build.ok) << build.reason;
        // Just one of the two formatters may be linked. If both were, the renaming would have
        // saved no space although the output could still be right.
        EXPECT_EQ(build.logical.count("__iformat"), c.linkOptions.empty() ? 0u : 1u);
        EXPECT_EQ(build.logical.count("__format"), c.linkOptions.empty() ? 1u : 0u);
        SimResult run;
        // This call fills run, so it has to come before the check of how the program ended.
        EXPECT_EQ(programOutput(build, run), c.output);
        EXPECT_EQ(run.end, SimEnd::ReachedStop) << simEndName(run.end);
    }
}

// exit, abort and a failed assert end the program at the start-up code's exit with their status
// in HL; the assert prints its expression, file and line first.
TEST(LibraryProgram, ExitAbortAndAssertEndTheProgram) {
    // The output field holds only the beginning of what is expected, because an assertion message
    // goes on with a file name that is checked separately.
    struct Case {
        const char* name;
        const char* text;
        uint16_t status;
        const char* output;
    };
    // Each main would return another value if the call under test came back: after exit(7) it
    // would return 0. In the NDEBUG row assert(0) must vanish, so main's own 5 arrives as the
    // status.
    const Case cases[] = {
        {"exits",
         "#include <stdio.h>\n#include <stdlib.h>\n"
         "int main(void) { printf(\"bye\"); exit(7); printf(\"never\"); return 0; }\n",
         7, "bye"},
        {"aborts", "#include <stdlib.h>\nint main(void) { abort(); return 0; }\n", 3, ""},
        {"asserts",
         "#include <assert.h>\nint x = 1;\n"
         "int main(void) { assert(x == 1);\n assert(x == 2); return 0; }\n",
         3, "Assertion failed: x == 2, file "},
        {"asserts_nothing_with_ndebug",
         "#define NDEBUG\n#include <assert.h>\nint main(void) { assert(0); return 5; }\n", 5, ""},
    };
    for (const Case& c : cases) {
        std::string folder = testFolder() + "/" + c.name;
        fs::create_directories(folder);
        std::ofstream(folder + "/" + c.name + ".c") << c.text;
        TargetBuild build = buildFilesForTarget({std::string(c.name) + ".c"}, c.name, folder);
        ASSERT_TRUE(build.ok) << c.name << ": " << build.reason;
        SimResult run;
        std::string output = programOutput(build, run);
        ASSERT_EQ(run.end, SimEnd::ReachedStop) << c.name << ": " << simEndName(run.end);
        EXPECT_EQ(run.registers.hl, c.status) << c.name;
        // Only as many characters as the row holds are compared, so a row with an empty text makes
        // no demand on the output.
        EXPECT_EQ(output.substr(0, std::string(c.output).size()), c.output)
            << c.name << ": " << output;
        // The failing assert stands on the fourth line of the generated source: the include, x and
        // the first assert, which holds because x is 1, take the three before it.
        if (std::string(c.name) == "asserts") {
            EXPECT_NE(output.find("asserts.c, line 4\n"), std::string::npos) << output;
        }
    }
}

// The modules a program takes from the libraries, in the MAP file's list of linked modules.
std::vector<std::string> libraryModules(const std::string& mapText) {
    std::vector<std::string> modules;
    std::istringstream lines(mapText);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("(from library)") != std::string::npos) {
            // The module name is the first word of such a line, and the rest of the line is
            // ignored.
            std::istringstream words(line);
            std::string name;
            words >> name;
            modules.push_back(name);
        }
    // Sorting makes the comparison independent of the order in which the linker took the modules.
    // A module listed twice stays twice and would fail the comparison.
    std::sort(modules.begin(), modules.end());
    return modules;
}

// A small program links the modules of the routines it calls and those they call, no others:
// the start-up code needs no library module, a signed division pulls the unsigned one it rests
// on but no comparison or shift, a float addition (with its conversion to int) no multiplication,
// division or comparison, a string copy none of the other copies, a class test the class table
// and no other class, malloc and free neither calloc nor realloc, an unsigned long division
// none of the signed code.
TEST(LibraryModules, ASmallProgramLinksOnlyWhatItCalls) {
    // The modules must be written in sorted byte order, with capitals before small letters,
    // because they are compared with a sorted list. The result is the 16-bit pattern of HL, so
    // negative values appear in two's complement.
    struct Case {
        const char* name;
        const char* text;
        uint16_t result;
        std::vector<std::string> modules;
    };
    // Division rounds toward zero, so -7 / 2 is -3, or 0xFFFD, and -70001 % 1000 is -1, or 0xFFFF.
    // The float sum 3.75 is cut to 3. In the first row n has no initializer, so the result 4 also
    // needs it to start at zero.
    const Case cases[] = {
        {"no_routine", "int n;\nint add(int a, int b) { return a + b; }\n"
                       "int main(void) { n = add(n, 4); return n; }\n",
         4, {}},
        {"signed_division", "int q(int a, int b) { return a / b; }\n"
                            "int main(void) { return q(-7, 2); }\n",
         0xFFFD, {"idiv", "uidiv"}},
        {"unsigned_modulo", "unsigned r(unsigned a, unsigned b) { return a % b; }\n"
                            "int main(void) { return r(40000u, 7u); }\n",
         40000 % 7, {"uidiv"}},
        {"unsigned_long_division",
         "unsigned long q(unsigned long a, unsigned long b) { return a / b; }\n"
         "int main(void) { return (int)q(7000000ul, 1000ul); }\n",
         7000, {"lframe", "uldiv"}},
        {"signed_long_modulo", "long r(long a, long b) { return a % b; }\n"
                               "int main(void) { return (int)r(-70001L, 1000L); }\n",
         0xFFFF, {"ldiv", "lframe", "lneg", "uldiv"}},
        {"heap", "#include <stdlib.h>\n"
                 "int main(void) { char *p = malloc(10); free(p); return 7; }\n",
         7, {"FREE", "MALLOC"}},
        {"long_compare", "int lt(long a, long b) { return a < b; }\n"
                         "int main(void) { return lt(-70000L, 3L); }\n",
         1, {"lcmp", "lframe"}},
        {"float_add", "float s(float a, float b) { return a + b; }\n"
                      "int main(void) { return (int)s(1.5f, 2.25f); }\n",
         3, {"fadd", "float", "fpack", "ftol", "funp", "lframe", "lneg"}},
        {"string_copy", "#include <string.h>\nchar b[9];\n"
                        "int main(void) { return (int)strlen(strcpy(b, \"seven!!\")); }\n",
         7, {"STRCPY", "STRLEN"}},
        {"class_test", "#include <ctype.h>\n"
                       "int main(void) { return isdigit('7') && !isdigit('x'); }\n",
         1, {"CTYPE", "ISDIGIT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = testFolder() + "/" + c.name;
        fs::create_directories(folder);
        std::ofstream(folder + "/" + c.name + ".c") << c.text;
        TargetBuild build = buildFilesForTarget({std::string(c.name) + ".c"}, c.name, folder);
        ASSERT_TRUE(build.ok) << build.reason;
        // The map is found under the program name given to the build, in the same folder as the
        // source.
        std::ifstream mapFile(folder + "/" + c.name + ".map");
        std::string map((std::istreambuf_iterator<char>(mapFile)),
                        std::istreambuf_iterator<char>());
        EXPECT_EQ(libraryModules(map), c.modules) << map;
        // The program is also run, since a short module list proves little if the linked code
        // computes a wrong value.
        SimResult run = runTargetBuild(build);
        ASSERT_EQ(run.end, SimEnd::ReachedStop) << simEndName(run.end) << ": " << run.message;
        EXPECT_EQ(run.registers.hl, c.result);
    }
}

// Every header twice (their guards), the values of the target's types in <limits.h>, <float.h>,
// <stddef.h> and the I/O register names; built also with -O(, where the library's functions,
// those that return pointers too, stay near calls that link.
TEST(LibraryHeaders, GiveTheTargetsValues) {
    const char* program =
        "#include <assert.h>\n#include <ctype.h>\n#include <errno.h>\n#include <float.h>\n"
        "#include <limits.h>\n#include <setjmp.h>\n#include <stdarg.h>\n#include <stddef.h>\n"
        "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n#include <rabbitio.h>\n";
    // The whole list of includes stands twice in front of the program, so a header whose guard
    // failed would define its types again and break the build.
    std::string text = std::string(program) + program +
                       "struct s { char a; int b; long c; };\n"
                       "long values[26];\nunsigned long floats[3];\n"
                       "union fb { float f; unsigned long u; };\n"
                       "char text[16];\n"
                       "int main(void) {\n"
                       "  union fb u;\n"
                       "  values[0] = CHAR_BIT; values[1] = SCHAR_MIN; values[2] = UCHAR_MAX;\n"
                       "  values[3] = CHAR_MIN; values[4] = CHAR_MAX; values[5] = INT_MIN;\n"
                       "  values[6] = INT_MAX; values[7] = UINT_MAX; values[8] = LONG_MIN;\n"
                       "  values[9] = LONG_MAX; values[10] = (long)(ULONG_MAX >> 1);\n"
                       "  values[11] = sizeof(size_t); values[12] = sizeof(ptrdiff_t);\n"
                       "  values[13] = sizeof(wchar_t); values[14] = offsetof(struct s, c);\n"
                       "  values[15] = sizeof(jmp_buf); values[16] = EOF; values[17] = RAND_MAX;\n"
                       "  values[18] = FLT_MANT_DIG; values[19] = DBL_DIG; values[20] = GOCR;\n"
                       "  values[21] = PADR; values[22] = SADR; values[23] = sizeof(double);\n"
                       "  strcpy(text, \"near\"); strcat(text, \"!\");\n"
                       "  values[24] = strlen(text) + (strchr(text, '!') - text) * 16;\n"
                       "  values[25] = sprintf(text, \"%d\", 12345);\n"
                       "  u.f = FLT_MAX; floats[0] = u.u; u.f = FLT_EPSILON; floats[1] = u.u;\n"
                       "  u.f = DBL_MIN; floats[2] = u.u;\n"
                       "  return 0;\n}\n";
    // The values follow the indexes used in the program. The struct has no padding, so c lies at 1
    // + 2 = 3. ULONG_MAX is halved to fit a signed long. "near!" has length 5 with its mark at
    // position 4, which gives 5 + 4 * 16 = 69 at index 24.
    const std::vector<int32_t> expected = {
        8, -128, 255, 0,     255, -32768, 32767, 65535, INT32_MIN, INT32_MAX, INT32_MAX,  2, 2, 2,
        3, 8,    -1,  32767, 24,  6,      0x0E,  0x30,  0xC0,      4,         5 + 4 * 16, 5};
    // The same source and the same expected values serve both builds, because the option may
    // change how functions are called but not what the headers define.
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{}, {"-O("}}) {
        std::string folder = testFolder() + (options.empty() ? "/plain" : "/far");
        fs::create_directories(folder);
        std::ofstream(folder + "/headers.c") << text;
        TargetBuild build = buildFilesForTarget({"headers.c"}, "headers", folder, options);
        ASSERT_TRUE(build.ok) << build.reason;
        SimRequest request;
        request.imageFile = build.imageFile;
        request.entry = build.entry;
        request.stopAt = build.exitAddress;
        // The sizes repeat the array lengths in the program text: 26 longs and 3 unsigned longs of
        // 4 bytes each. Adding a value means changing the array, this size and the expected list
        // together.
        request.reads = {{build.physical.at("_values"), 26 * 4},
                         {build.physical.at("_floats"), 12}};
        SimResult run = runOnSimulator(request);
        ASSERT_EQ(run.end, SimEnd::ReachedStop) << simEndName(run.end) << ": " << run.message;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(static_cast<int32_t>(run.dword(i * 4)), expected[i]) << "values[" << i << "]";
        // The union hands over the bits of the floats without a conversion, so they are compared
        // exactly. FLT_EPSILON is two to the power -23: its exponent field is 127 - 23 = 104, or
        // 0x68, which shifted left by 23 bits gives 0x34000000.
        EXPECT_EQ(run.dword(0, 1), 0x7F7FFFFFu) << "FLT_MAX";
        EXPECT_EQ(run.dword(4, 1), 0x34000000u) << "FLT_EPSILON";
        EXPECT_EQ(run.dword(8, 1), 0x00800000u) << "DBL_MIN";
    }
}

// The heap is what the start-up code reserves: HEAP_SIZE bytes, none with 0.
TEST(LibraryHeap, IsTheSizeTheStartUpCodeReserves) {
    // The program stores only whether each request succeeded. The blocks are never freed, so each
    // request has to fit into what the earlier ones left.
    const char* text =
        "#include <stdlib.h>\n"
        "unsigned char got[4];\n"
        "int main(void) {\n"
        "  got[0] = malloc(1) != NULL; got[1] = malloc(300) != NULL;\n"
        "  got[2] = malloc(200) != NULL; got[3] = calloc(1, 2) != NULL;\n"
        "  return 0;\n}\n";
    struct Case {
        const char* define;
        std::vector<uint8_t> expected;
    };
    // With 256 bytes the request for 300 must fail without using up any space, since the 200 bytes
    // asked for next still have to fit beside the first block, and the 2 from calloc after them.
    // With a size of 0 even one byte is refused.
    const Case cases[] = {{"-dHEAP_SIZE=0", {0, 0, 0, 0}}, {"-dHEAP_SIZE=256", {1, 0, 1, 1}}};
    for (const Case& c : cases) {
        // Dropping the leading "-d" leaves a folder name such as HEAP_SIZE=256, which keeps the
        // two builds apart.
        std::string folder = testFolder() + "/" + std::string(c.define).substr(2);
        fs::create_directories(folder);
        std::ofstream(folder + "/heap.c") << text;
        TargetBuild build = buildFilesForTarget({"heap.c"}, "heap", folder, {}, {c.define});
        ASSERT_TRUE(build.ok) << build.reason;
        SimRequest request;
        request.imageFile = build.imageFile;
        request.entry = build.entry;
        request.stopAt = build.exitAddress;
        // The C name got appears with a leading underscore among the build's symbols. If it were
        // not there, at would throw and end the test.
        request.reads = {{build.physical.at("_got"), 4}};
        SimResult run = runOnSimulator(request);
        ASSERT_EQ(run.end, SimEnd::ReachedStop) << simEndName(run.end) << ": " << run.message;
        EXPECT_EQ(run.memory[0], c.expected) << c.define;
    }
}

}  // namespace
