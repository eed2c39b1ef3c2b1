#pragma once
// A debugging session for the views: a C program of two files built with full debug
// information, loaded into the simulated board and run to main. The IDE's main window answers
// "CMDsouceGetLine" from the source files, as the editor would.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "debugger/core/debug_info.h"
#include "platform/base/registered_messages.h"
#include "tests/debugger/target/board_session_fixture.h"
#include "debugger/views/debug_window.h"
#include "tests/debugger/target/debug_program.h"
#include "tests/debugger/views/view_frame.h"

namespace ravel_test {

inline const char kViewMain[] =
    "int total;\n"                     // 1
    "int square(int x);\n"             // 2
    "int main(void) {\n"               // 3
    "    int i;\n"                     // 4
    "    int sum = 0;\n"               // 5
    "    for (i = 0; i < 3; i++) {\n"  // 6
    "\tsum += square(i);\n"            // 7 (a tab, as editors keep it)
    "    }\n"                          // 8
    "    total = sum;\n"               // 9
    "    return 0;\n"                  // 10
    "}\n";                             // 11

inline const char kViewSquare[] =
    "int square(int x) {\n"  // 1
    "    int r;\n"           // 2
    "    r = x * x;\n"       // 3
    "    return r;\n"        // 4
    "}\n";                   // 5

class ViewSession : public BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        if (HasFatalFailure()) return;
        static const std::string folder =
            (std::filesystem::current_path() / ("views_" + boardName)).string();
        static const std::string failure =
            buildDebugProgram(folder, {{"main.c", kViewMain}, {"square.c", kViewSquare}}, "views");
        ASSERT_TRUE(failure.empty()) << failure;
        folder_ = folder;
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        debugger->Load(folder_ + "/views", kLoadAll);
        ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
        ASSERT_TRUE(debugger->debugInfoLoaded.load());
        ASSERT_TRUE(stopped());
        // From here on the IDE's main window is an MDI frame that the views open in.
        ASSERT_TRUE(frame.Create());
        debugger->mainWindow = &frame;
        const uint32_t getLine = platform::registerWindowMessage("CMDsouceGetLine");
        frame.AddEventHandler(WEventId::Message, [this, getLine](WEventData& d) {
            if (d.message != getLine || !d.wParam) return false;
            const char* line =
                sourceLine(reinterpret_cast<const char*>(d.wParam), static_cast<int>(d.lParam));
            d.result = reinterpret_cast<intptr_t>(line);
            return true;
        });
    }

    void TearDown() override {
        DebugWindow::CloseAll();
        wtesting::ProcessEvents();
        for (DebugWindow* w : std::vector<DebugWindow*>(DebugWindow::List())) delete w;
        BoardSession::TearDown();
        frame.Destroy();
    }

    bool stopped() {
        return waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); }, 5000);
    }

    // The text of a line of a source file, as the editor's store gives it; null past the end.
    const char* sourceLine(const std::string& path, int line) {
        auto& lines = files_[path];
        if (lines.empty()) {
            std::ifstream in(path);
            for (std::string s; std::getline(in, s);) lines.push_back(s);
        }
        if (line < 1 || line > static_cast<int>(lines.size())) return nullptr;
        return lines[static_cast<size_t>(line - 1)].c_str();
    }

    std::string path(const char* file) const { return folder_ + "/" + file; }

    // The entry of a C function of the program (its record is named with '_' or '$' first).
    uint32_t entryOf(const std::string& name) {
        for (const char* prefix : {"_", "$"})
            if (const debug_function* f =
                    debugger->debugInfo->functions.FindByName((prefix + name).c_str()))
                return f->entry;
        return 0;
    }
    // The first address of a source line.
    uint32_t addressOf(const char* file, int line) {
        unsigned address = 0;
        EXPECT_TRUE(debugger->SourceLineHasDebugInfo(path(file).c_str(), line, &address))
            << file << ":" << line;
        return address;
    }

    ViewFrame frame;
    std::string folder_;
    std::map<std::string, std::vector<std::string>> files_;
};

}  // namespace ravel_test
