// The corpus of C test programs: each program built for the host gives the same results plain and
// optimised under the undefined-behaviour sanitizer (so they do not depend on undefined
// behaviour), a few results are checked against values known by hand, and on the target the
// results area must equal the host's.
#include "tests/support/corpus.h"
#include "tests/support/rabbit_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

namespace test_support {
namespace {

// A scratch folder of the running test's own: the test cases run as parallel processes that
// would otherwise build the same executables in one place.
std::string testFolder() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    std::filesystem::path folder = std::filesystem::current_path() / name;
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Host runs are shared by the checks of one test.
const HostRun& hostRun(const std::string& program, HostBuildKind kind) {
    static std::map<std::pair<std::string, HostBuildKind>, HostRun> runs;
    auto key = std::make_pair(program, kind);
    auto found = runs.find(key);
    if (found == runs.end())
        found = runs.emplace(key, runCorpusOnHost(program, testFolder(), kind)).first;
    return found->second;
}

// The 1-based line of the program that holds `text`; 0 when it is not there exactly once.
int uniqueLine(const std::string& program, const std::string& text) {
    std::ifstream in(corpusFolder() + "/" + program);
    int number = 0, found = 0, count = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.find(text) != std::string::npos) {
            found = number;
            ++count;
        }
    }
    return count == 1 ? found : 0;
}

class CorpusHostTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (findHostCompiler().empty())
            GTEST_SKIP() << "no host C compiler (gcc) to compute the expected results";
    }
};

TEST_P(CorpusHostTest, SameResultsPlainAndOptimisedUnderTheSanitizer) {
    const HostRun& plain = hostRun(GetParam(), HostBuildKind::Plain);
    ASSERT_TRUE(plain.ok) << plain.message;
    const HostRun& checked = hostRun(GetParam(), HostBuildKind::OptimisedChecked);
    ASSERT_TRUE(checked.ok) << checked.message;
    ASSERT_FALSE(plain.results.records.empty());
    EXPECT_LE(plain.results.bytes.size(), 1024u);
    ASSERT_EQ(plain.results.records.size(), checked.results.records.size());
    for (size_t i = 0; i < plain.results.records.size(); ++i) {
        const CorpusRecord& a = plain.results.records[i];
        const CorpusRecord& b = checked.results.records[i];
        ASSERT_TRUE(a.line == b.line && a.bytes == b.bytes)
            << GetParam() << " line " << a.line << ": the plain and the optimised builds differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CorpusHostTest, ::testing::ValuesIn(corpusPrograms()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return std::filesystem::path(info.param).stem().string();
                         });

// Results known without a compiler: little-endian bytes of the value recorded on that line.
struct KnownResult {
    const char* program;
    const char* line;
    std::vector<uint8_t> bytes;
};

TEST(CorpusKnownResultsTest, HostResultsMatchValuesWorkedOutByHand) {
    if (findHostCompiler().empty()) GTEST_SKIP() << "no host C compiler (gcc)";
    const std::vector<KnownResult> known = {
        {"calls.c", "R16(fib(15));", {0x62, 0x02}},
        {"calls.c", "R32(factorial(12));", {0x00, 0xFC, 0x8C, 0x1C}},
        {"calls.c", "R16(ackermann(2, 3));", {0x09, 0x00}},
        {"calls.c", "R16(old_style(300, -4, 70000L));", {0xC0, 0x0C}},  // 68800 - 65536
        {"int16_ops.c", "x += 32700; R16(x);", {0x20, 0x80}},           // 32800 wraps to -32736
        {"uint16_ops.c", "x++; R16(x);", {0x00, 0x00}},                 // 0xFFFF + 1
        {"float_ops.c", "RF(third);", {0xAB, 0xAA, 0xAA, 0x3E}},        // 1/3 rounded to nearest
        {"structs.c", "R16(sizeof(struct record));", {18, 0}},          // no gaps between members
        {"initialisers.c", "R16(sizeof text);", {4, 0}},
        {"pointers.c", "R16(wq - wp);", {4, 0}},
    };
    for (const KnownResult& k : known) {
        int line = uniqueLine(k.program, k.line);
        ASSERT_NE(line, 0) << k.program << ": no single line holds " << k.line;
        const HostRun& run = hostRun(k.program, HostBuildKind::Plain);
        ASSERT_TRUE(run.ok) << run.message;
        auto record = std::find_if(run.results.records.begin(), run.results.records.end(),
                                   [&](const CorpusRecord& r) { return r.line == line; });
        ASSERT_NE(record, run.results.records.end())
            << k.program << " line " << line << " recorded nothing";
        EXPECT_EQ(record->bytes, k.bytes) << k.program << " line " << line;
    }
}

TEST(CorpusCompareTest, NamesTheFirstDifferingLine) {
    CorpusResults expected;
    std::string error;
    ASSERT_TRUE(
        parseHostOutput("R 0 10 0102\nR 2 11 ff\nR 3 12 00112233\nEND 7\n", expected, error))
        << error;
    ASSERT_EQ(expected.bytes, (std::vector<uint8_t>{1, 2, 0xFF, 0x00, 0x11, 0x22, 0x33}));

    EXPECT_EQ(compareWithHost("p.c", expected, expected.bytes, 7), "");
    std::vector<uint8_t> wrong = expected.bytes;
    wrong[5] = 0x99;
    EXPECT_EQ(compareWithHost("p.c", expected, wrong, 7),
              "p.c line 12 (offset 3): expected 00112233, the target computed 00119933 (bytes in "
              "memory order)");
    EXPECT_NE(
        compareWithHost("p.c", expected, expected.bytes, 3).find("line 12 (offset 3) is missing"),
        std::string::npos);
    std::vector<uint8_t> longer = expected.bytes;
    longer.push_back(0);
    EXPECT_EQ(compareWithHost("p.c", expected, longer, 8),
              "p.c: the target recorded 8 bytes, the host 7");
}

TEST(CorpusCompareTest, RejectsMalformedHostOutput) {
    CorpusResults results;
    std::string error;
    for (const char* text : {"R 0 10 0102\n",         // no END
                             "R 0 10 0102\nEND 3\n",  // END count differs
                             "R 1 10 01\nEND 1\n",    // offset out of order
                             "R 0 10 012\nEND 1\n",   // odd hex digits
                             "hello\nEND 0\n"}) {
        EXPECT_FALSE(parseHostOutput(text, results, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

// The code forms every program is also built in: the options that change the generated code
// the most (run-time calls against inline sequences, far addresses for every plain pointer,
// inline frames that keep the frame pointer, far functions reached through near pointers).
// None of them changes what C computes, so the host's results hold for each.
const std::vector<std::vector<std::string>> codeForms = {{},      {"-OS"},        {"-OZ"},
                                                         {"-OP"}, {"-OF", "-OX"}, {"-O("}};

using ProgramAndForm = std::tuple<std::string, std::vector<std::string>>;

class CorpusTargetTest : public ::testing::TestWithParam<ProgramAndForm> {};

TEST_P(CorpusTargetTest, TargetResultsEqualTheHostResults) {
    const auto& [program, options] = GetParam();
    TargetBuild build = buildCorpusForTarget(program, testFolder(), options);
    // A failing tool fails the test; only a tool missing from the build skips.
    ASSERT_FALSE(build.failed) << build.reason;
    if (!build.ok) GTEST_SKIP() << program << " is not run on the target: " << build.reason;
    const HostRun& host = hostRun(program, HostBuildKind::Plain);
    ASSERT_TRUE(host.ok) << host.message;
    std::string difference = checkCorpusOnTarget(program, build, host.results);
    EXPECT_EQ(difference, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, CorpusTargetTest,
                         ::testing::Combine(::testing::ValuesIn(corpusPrograms()),
                                            ::testing::ValuesIn(codeForms)),
                         [](const ::testing::TestParamInfo<ProgramAndForm>& info) {
                             std::string name =
                                 std::filesystem::path(std::get<0>(info.param)).stem().string();
                             for (const std::string& option : std::get<1>(info.param))
                                 for (char c : option)
                                     if (std::isalnum(static_cast<unsigned char>(c)))
                                         name += c;
                                     else if (c == '-')
                                         name += '_';
                                     else if (c == '(')
                                         name += "Far";
                             return name;
                         });

}  // namespace
}  // namespace test_support
