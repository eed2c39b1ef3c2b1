// The single-instance hand-over: the running copy takes the command line of a second start of the
// program on its user-interface thread while the second copy waits, and closes its project
// before opening the one it was handed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/folders.h"
#include "ide/shell/single_instance.h"
#include "platform/base/file_system.h"
#include "platform/base/instance_channel.h"
#include "platform/base/process.h"
#include "platform/ui/application.h"
#include "platform/ui/testing.h"

namespace {

// Starts the IDE program as a second copy, while this copy goes on handling events.
int startSecondCopy(const std::vector<std::string>& arguments) {
    std::atomic<bool> done{false};
    int exitCode = -2;
    std::thread other([&] {
        exitCode =
            platform::runProgram(std::string(ORVANE_BIN_DIR) + "/Tarnwick Orvane", arguments);
        done = true;
    });
    WApplication::WaitWhileHandlingEvents([&] { return done.load(); });
    other.join();
    return exitCode;
}

TEST(SingleInstance, ASecondCopyHandsItsCommandLineToTheRunningOne) {
    wtesting::EnsureApplication();
    std::vector<std::string> got;
    std::thread::id uiThread = std::this_thread::get_id(), handledOn;
    ASSERT_FALSE(shell::CheckOneInstance(nullptr, {}, [&](const std::string& text) {
        got.push_back(text);
        handledOn = std::this_thread::get_id();
    }));
    // A second main window of this process does not hand over to itself.
    EXPECT_FALSE(shell::CheckOneInstance(nullptr, {"x.prj"}, {}));
    EXPECT_EQ(startSecondCopy({"/my projects/demo.prj"}), 0);
    EXPECT_EQ(startSecondCopy({}), 0);
    EXPECT_EQ(got, (std::vector<std::string>{"/my projects/demo.prj", ""}));
    EXPECT_EQ(handledOn, uiThread);
    shell::StopTakingHandOvers();
    EXPECT_FALSE(platform::sendToInstance(shell::kInstanceChannel, "x", 300, 300));
}

TEST(SingleInstance, TheHandedPathOpensAfterTheProjectClosed) {
    std::vector<std::string> steps;
    bool refuse = false;
    auto close = [&] {
        steps.push_back("close");
        return !refuse;
    };
    auto open = [&](const std::string& path) { steps.push_back("open " + path); };
    shell::onNewInstance("   ", nullptr, close, open);
    EXPECT_TRUE(steps.empty());
    shell::onNewInstance("  demo.prj  ", nullptr, close, open);
    EXPECT_EQ(steps, (std::vector<std::string>{"close",
                                               "open " + platform::currentFolder() + "/demo.prj"}));
    steps.clear();
    refuse = true;
    shell::onNewInstance("/abs/prog.tvx", nullptr, close, open);
    EXPECT_EQ(steps, (std::vector<std::string>{"close"}));
}

}  // namespace
