// The single-instance hand-over: the first copy takes later command lines on its user-interface
// thread while the sender waits; an over-long command line is not handed over; the running copy
// closes its project before opening the one it was handed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/folders.h"
#include "ide/shell/single_instance.h"
#include "platform/base/file_system.h"
#include "platform/base/instance_channel.h"
#include "platform/ui/application.h"
#include "platform/ui/testing.h"

namespace {

// Runs the sending copy's check on a thread of its own, as another process would, while this
// thread goes on handling events.
bool handOver(const std::vector<std::string>& arguments) {
    std::atomic<bool> done{false}, taken{false};
    std::thread other([&] {
        taken = shell::CheckOneInstance(nullptr, arguments, {});
        done = true;
    });
    WApplication::WaitWhileHandlingEvents([&] { return done.load(); });
    other.join();
    return taken;
}

TEST(SingleInstance, TheRunningCopyTakesLaterCommandLines) {
    wtesting::EnsureApplication();
    std::vector<std::string> got;
    std::thread::id uiThread = std::this_thread::get_id(), handledOn;
    ASSERT_FALSE(shell::CheckOneInstance(nullptr, {"-x"}, [&](const std::string& text) {
        got.push_back(text);
        handledOn = std::this_thread::get_id();
    }));
    EXPECT_TRUE(handOver({"/my projects/demo.prj"}));
    EXPECT_TRUE(handOver({}));
    EXPECT_TRUE(handOver({"-m", "demo"}));
    EXPECT_FALSE(handOver({std::string(253, 'a')}));
    EXPECT_EQ(got, (std::vector<std::string>{"/my projects/demo.prj", "", "-m demo"}));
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
