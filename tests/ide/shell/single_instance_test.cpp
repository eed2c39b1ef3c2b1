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
    EXPECT_EQ(startSecondCopy({"-com=1", "/my projects/demo.prj"}), 0);
    EXPECT_EQ(startSecondCopy({}), 0);
    ASSERT_EQ(got.size(), 2u);
    // The sender's folder and its arguments arrive apart, the options among them as options.
    auto first = shell::decodeHandOver(got[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->folder, platform::currentFolder());
    EXPECT_EQ(first->arguments, (std::vector<std::string>{"-com=1", "/my projects/demo.prj"}));
    auto second = shell::decodeHandOver(got[1]);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->arguments.empty());
    EXPECT_EQ(handledOn, uiThread);
    shell::StopTakingHandOvers();
    EXPECT_FALSE(platform::sendToInstance(shell::kInstanceChannel, "x", 300, 300));
}

TEST(SingleInstance, TheHandedFileOpensInTheSendersFolderAfterTheProjectClosed) {
    std::vector<std::string> steps;
    bool refuse = false;
    auto close = [&] {
        steps.push_back("close");
        return !refuse;
    };
    auto open = [&](const std::string& path) { steps.push_back("open " + path); };
    auto hand = [](std::vector<std::string> arguments) {
        return shell::encodeHandOver({"/home/user/work", std::move(arguments)});
    };
    struct Case {
        std::string text;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {hand({}), {}},
        {hand({"-com=1"}), {}},
        {hand({"-com=1", "demo"}), {"close", "open /home/user/work/demo.prj"}},
        {hand({"../other/calc.TVX", "-rate=57600"}), {"close", "open /home/user/other/calc.TVX"}},
        {hand({"'/my projects/demo'"}), {"close", "open /my projects/demo.prj"}},
        // Not a hand-over of ours, or one cut short: nothing opens.
        {"demo.prj", {}},
        {"", {}},
        {shell::encodeHandOver({"relative", {"demo"}}), {}},
        {hand({"demo"}).substr(0, hand({"demo"}).size() - 1), {}},
        {std::string("Orvane hand-over 2\0/x\0demo\0", 27), {}},
    };
    for (const Case& c : cases) {
        steps.clear();
        shell::onNewInstance(c.text, nullptr, close, open);
        EXPECT_EQ(steps, c.steps) << c.text;
    }
    steps.clear();
    refuse = true;
    shell::onNewInstance(hand({"/abs/prog.tvx"}), nullptr, close, open);
    EXPECT_EQ(steps, (std::vector<std::string>{"close"}));
}

}  // namespace
