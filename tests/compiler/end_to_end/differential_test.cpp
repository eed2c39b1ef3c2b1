// Random programs (fixed seeds) built for the host and for the target: every recorded value of
// the target run equals the host's. build-test/test-tools/differential_check runs many more.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/corpus.h"
#include "tests/support/random_program.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

void expectSameAsHost(std::initializer_list<unsigned> seeds, int expressions, const RandomProgramOptions& shape,
                      const std::string& prefix) {
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const fs::path folder = fs::current_path() / (prefix + "." + std::to_string(seed));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string file = "gen" + std::to_string(seed) + ".c";
        std::ofstream(folder / file, std::ios::binary) << randomProgram(seed, expressions, shape);
        BothWaysCheck run = checkBothWays(file, folder.string(), {}, HostBuildKind::Generated);
        ASSERT_TRUE(run.ran) << run.message;
        for (const CorpusDifference& d : run.differences)
            ADD_FAILURE() << file << " line " << d.line << ": expected " << d.expected << ", target "
                          << (d.actual.empty() ? "(missing)" : d.actual);
        EXPECT_EQ(run.targetCount, run.expected.bytes.size());
    }
}

TEST(Differential, RandomProgramsComputeWhatTheHostComputes) {
    if (findHostCompiler().empty()) GTEST_SKIP() << "no host C compiler";
    expectSameAsHost({1u, 2u, 3u}, 30, {}, "differential");
}

// Float operands among the integer ones: the run-time routines, conversions to and from every
// integer width, float arguments and results, float lvalues in every form.
TEST(Differential, RandomFloatProgramsComputeWhatTheHostComputes) {
    if (findHostCompiler().empty()) GTEST_SKIP() << "no host C compiler";
    RandomProgramOptions floats;
    floats.floats = true;
    expectSameAsHost({1u, 2u, 3u}, 20, floats, "differential-float");
}

}  // namespace
