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

TEST(Differential, RandomProgramsComputeWhatTheHostComputes) {
    if (findHostCompiler().empty()) GTEST_SKIP() << "no host C compiler";
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const fs::path folder = fs::current_path() / ("differential." + std::to_string(seed));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string file = "gen" + std::to_string(seed) + ".c";
        std::ofstream(folder / file, std::ios::binary) << randomProgram(seed, 30);
        BothWaysCheck run = checkBothWays(file, folder.string(), {}, HostBuildKind::Generated);
        ASSERT_TRUE(run.ran) << run.message;
        for (const CorpusDifference& d : run.differences)
            ADD_FAILURE() << file << " line " << d.line << ": expected " << d.expected << ", target "
                          << (d.actual.empty() ? "(missing)" : d.actual);
        EXPECT_EQ(run.targetCount, run.expected.bytes.size());
    }
}

}  // namespace
