#pragma once
// A debugger session on the simulated board whose IDE main window is an MDI frame, with a small
// C program built for debugging, loaded and run to main; for the tests of the views.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "debugger/core/debugger.h"
#include "platform/ui/testing.h"
#include "tests/debugger/target/board_session_fixture.h"
#include "tests/debugger/target/debug_program.h"

namespace ravel_test {

class ViewsBoard : public BoardSession {
protected:
    using Files = std::vector<std::pair<std::string, std::string>>;

    ViewsBoard() { mdiFrame = true; }

    // Builds the program (once per test process and name), connects, loads it with its debug
    // information and lets it run to main.
    void loadProgram(const std::string& name, const Files& files) {
        folder = (std::filesystem::current_path() / name).string();
        if (!std::filesystem::exists(folder + "/" + name + ".TVX") &&
            !std::filesystem::exists(folder + "/" + name + ".tvx")) {
            ASSERT_EQ(buildDebugProgram(folder, files, name), "");
        }
        this->files = files;
        if (!debugger->connected.load()) {
            ASSERT_EQ(connectToRunningKernel(), kConnected);
        }
        debugger->Load(folder + "/" + name, kLoadAll);
        ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
        ASSERT_TRUE(debugger->debugInfoLoaded.load()) << ::testing::PrintToString(boxTexts());
        ASSERT_TRUE(stopped());
        wtesting::ProcessEvents();
    }

    bool stopped() {
        bool ok = waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); },
            10000);
        // The refresh after a stop reaches the views through the event queue.
        wtesting::ProcessEvents();
        return ok;
    }

    // The line of the first occurrence of the text in one of the program's files.
    int lineOf(const std::string& file, const std::string& text) {
        for (const auto& [name, source] : files) {
            if (name != file) continue;
            int line = 1;
            for (size_t at = 0; at < source.size(); ++line) {
                size_t end = source.find('\n', at);
                if (source.substr(at, end - at).find(text) != std::string::npos) return line;
                if (end == std::string::npos) break;
                at = end + 1;
            }
        }
        return 0;
    }

    // Runs to the line of the text and waits for the stop.
    void runToLineOf(const std::string& file, const std::string& text) {
        int line = lineOf(file, text);
        ASSERT_GT(line, 0) << text;
        debugger->RunTo(folder + "/" + file, line);
        ASSERT_TRUE(stopped());
        int at = 0;
        unsigned pc = 0;
        debugger->GetPCsourceName(at, pc);
        ASSERT_EQ(at, line) << text;
    }

    static std::string outputFile(const std::string& name) {
        return std::string(ORVANE_TEST_OUTPUT_DIR) + "/" + name;
    }

    std::string folder;
    Files files;
};

}  // namespace ravel_test
