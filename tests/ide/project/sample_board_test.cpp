// The sample project built through the build driver, loaded into the simulated board
// (sim:rabbit3000) through the debugger and run to its end: it computes what its C says, in
// each build model.
#include "tests/debugger/target/board_session_fixture.h"
#include "tests/ide/project/sample_build.h"

#include "debugger/core/value.h"

namespace {

namespace fs = std::filesystem;

class SampleOnBoard : public ravel_test::BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        folder = fs::current_path() / "sample";
        sample::prepare(folder);
    }
    void TearDown() override {
        std::error_code error;
        fs::current_path(folder.parent_path(), error);
        BoardSession::TearDown();
    }
    // The program's results once main has returned.
    std::vector<int> run(const std::string& program) {
        debugger->Load(program, kLoadAll);  // ".TVX" is added; the load runs to main
        EXPECT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
        EXPECT_TRUE(waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); },
            10000));
        EXPECT_TRUE(debugger->RunTo("__cstart_exit"));
        EXPECT_TRUE(waitFor([&] { return !debugger->running.load(); }, 30000));
        std::vector<int> values;
        value results, done;
        if (!debugger->debugInfo->globals.Find("_results", results) ||
            !debugger->debugInfo->globals.Find("_done", done)) {
            ADD_FAILURE() << "no symbols of the program";
            return values;
        }
        const auto bytes = board().readMemory(results.v, 12);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            values.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
        const auto flag = board().readMemory(done.v, 2);
        values.push_back(flag[0] | flag[1] << 8);
        return values;
    }
    fs::path folder;
};

TEST_F(SampleOnBoard, TheImageComputesWhatItsCSaysInEachModel) {
    std::string failure;
    ASSERT_EQ(sample::buildAll(folder, 0, failure), project::kBuilt) << failure;
    {
        sample::OpenProject release(folder / "calc.prj", 1);
        ASSERT_EQ(release.Make(), project::kBuilt) << sample::report(release);
    }
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    // twice(21), -(3+1+4+1+5), gcd(84, 36), clamp(250, 0, 100), VARIANT * 100 + the weighted
    // sum 46, 1234h turned by four bits, and the end mark.
    const struct {
        const char* program;
        int variant;
    } models[] = {{"debug/calc", 1}, {"release/calc", 2}};
    for (const auto& m : models) {
        EXPECT_EQ(run((folder / m.program).string()),
                  (std::vector<int>{42, -14, 12, 100, m.variant * 100 + 46, 0x2341, 0x55AA}))
            << m.program;
    }
}

}  // namespace
