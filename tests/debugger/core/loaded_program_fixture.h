#pragma once
// A board session with a C program of several files, built with full debug information once per
// test process, loaded with it into the simulated board and run to main.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/debugger/target/board_session_fixture.h"
#include "tests/debugger/target/debug_program.h"

namespace ravel_test {

// A file name and a line.
using Place = std::pair<std::string, int>;

class LoadedProgram : public BoardSession {
protected:
    // Builds `name` from the files in a folder of that name, connects and loads it; a failed
    // build or load fails the test. The first test of the process builds, in its own folder,
    // and the later ones load from there.
    void LoadProgram(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& files) {
        struct Built {
            std::string folder, log;
        };
        static std::map<std::string, Built> builds;
        auto built = builds.find(name);
        if (built == builds.end()) {
            const std::string at = (std::filesystem::current_path() / name).string();
            built = builds.emplace(name, Built{at, buildDebugProgram(at, files, name)}).first;
        }
        folder = built->second.folder;
        ASSERT_TRUE(built->second.log.empty()) << built->second.log;
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        debugger->Load(folder + "/" + name, kLoadAll);
        ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
        ASSERT_TRUE(debugger->debugInfoLoaded.load()) << ::testing::PrintToString(boxTexts());
        ASSERT_TRUE(stopped());
    }

    bool stopped() {
        return waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); }, 5000);
    }
    // File name and line of the program counter; line 0 inside a line, "" outside every module.
    Place where() {
        int line = 0;
        unsigned address = 0;
        std::string file = debugger->GetPCsourceName(line, address);
        return {std::filesystem::path(file).filename().string(), line};
    }

    std::string folder;
};

}  // namespace ravel_test
