// Every case of a test binary run whole starts as it would in a process of its own: in a folder
// of its own, with the settings and runtime folders run-test made emptied of what earlier cases
// left there. Files only: state a case keeps in memory is its fixture's to reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

class FreshCase : public ::testing::EmptyTestEventListener {
public:
    // Only inside a case folder that run-test made under the tests' work folder: nothing else is
    // ever emptied.
    FreshCase() {
        std::error_code error;
        const char* work = std::getenv("ORVANE_TEST_WORK");
        const char* config = std::getenv("ORVANE_CONFIG_HOME");
        folder_ = fs::current_path(error);
        if (error || !work || !config || folder_.parent_path() != fs::path(work) ||
            !folder_.filename().string().starts_with("case.") || fs::path(config) != folder_ / "config")
            folder_.clear();
    }
    void OnTestStart(const ::testing::TestInfo&) override {
        if (folder_.empty()) return;
        std::error_code error;
        const fs::path own = folder_ / ("case-" + std::to_string(++started_));
        fs::create_directories(own, error);
        fs::current_path(own, error);
        if (started_ == 1) return;  // the first case has the folders as run-test made them
        // The settings and runtime folders keep their paths (stores opened once hold them) and
        // lose their contents. What earlier cases left in their own folders stays: a suite may
        // keep what it built once for all its cases; run-test removes it all.
        for (const char* name : {"config", "run"}) {
            for (const auto& entry : fs::directory_iterator(folder_ / name, error))
                fs::remove_all(entry.path(), error);
            fs::create_directories(folder_ / name, error);
        }
        fs::permissions(folder_ / "run", fs::perms::owner_all, error);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::error_code error;
        if (!folder_.empty()) fs::current_path(folder_, error);
    }

private:
    fs::path folder_;
    int started_ = 0;
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshCase);
    return true;
}();

}  // namespace
