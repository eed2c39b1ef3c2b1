// Random programs (fixed seeds) built for the host and for the target: every recorded value of
// the target run equals the host's. build-test/test-tools/differential_check runs many more.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/random_program.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

struct SeedRun {
    unsigned seed;
    const char* option;  // a compiler option, or null for the defaults
    bool floats;         // float operands among the integer ones
};

class Differential : public ::testing::TestWithParam<SeedRun> {};

TEST_P(Differential, RandomProgramsComputeWhatTheHostComputes) {
    if (findHostCompiler().empty()) GTEST_SKIP() << "no host C compiler";
    const SeedRun& r = GetParam();
    const fs::path folder = fs::current_path() / ("differential." + std::to_string(r.seed));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string file = "gen" + std::to_string(r.seed) + ".c";
    RandomProgramOptions shape;
    shape.floats = r.floats;
    std::ofstream(folder / file, std::ios::binary) << randomProgram(r.seed, 40, shape);
    std::vector<std::string> options;
    if (r.option) options.push_back(r.option);
    BothWaysCheck run = checkBothWays(file, folder.string(), options, HostBuildKind::Generated);
    ASSERT_TRUE(run.ran) << run.message;
    for (const CorpusDifference& d : run.differences)
        ADD_FAILURE() << file << " line " << d.line << ": expected " << d.expected << ", target "
                      << (d.actual.empty() ? "(missing)" : d.actual);
    EXPECT_EQ(run.targetCount, run.expected.bytes.size());
}

// Seeds 6, 8, 12, 21, 23, 38 and 40 once computed wrong values (spills out of age order,
// identity folds, one-byte conditions), most -OP seeds ended in internal errors. The float
// programs reach the run-time routines, conversions to and from every integer width, float
// arguments and results, float lvalues in every form.
std::vector<SeedRun> runs() {
    std::vector<SeedRun> all;
    const struct {
        const char* option;
        unsigned seeds;
        bool floats;
    } forms[] = {{nullptr, 40, false}, {"-OP", 20, false}, {"-OS", 8, false},
                 {"-O(", 8, false},    {"-OPS", 8, false}, {nullptr, 12, true}};
    for (const auto& form : forms)
        for (unsigned seed = 1; seed <= form.seeds; ++seed)
            all.push_back({seed, form.option, form.floats});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Seeds, Differential, ::testing::ValuesIn(runs()), [](const auto& info) {
    std::string name = "seed" + std::to_string(info.param.seed);
    if (info.param.option)
        for (char c : std::string(info.param.option))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    if (info.param.floats) name += "float";
    return name;
});

}  // namespace
