// The editor's side of the debugger: breakpoint marks set and cleared through the debugger and
// following edits, the program-counter mark, run to cursor, and showing the debugger's file
// without losing the top editor's unsaved text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "editor/editor_window.h"
#include "ide_frame.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

// Plays the debugger and the IDE between it and the editor library.
struct FakeDebugger : EditorDebugLink {
    std::vector<std::unique_ptr<EditorBreakpoint>> breakpoints;
    std::vector<std::pair<std::string, long>> runs;
    void SetSourceBP(const std::string& file, long line) override {
        breakpoints.push_back(std::make_unique<EditorBreakpoint>());
        breakpoints.back()->file = file;
        breakpoints.back()->line = line;
        Editor::SetSourceBP(breakpoints.back().get());
    }
    void ClearSourceBP(Bookmark* mark) override {
        for (auto it = breakpoints.begin(); it != breakpoints.end(); ++it)
            if ((*it)->mark == mark) {
                Editor::ClearSourceBP(it->get());
                breakpoints.erase(it);
                return;
            }
    }
    void DeleteBreakpoint(void* bp) override {
        for (auto it = breakpoints.begin(); it != breakpoints.end(); ++it)
            if (it->get() == bp) {
                breakpoints.erase(it);
                return;
            }
    }
    void RunTo(const std::string& file, long line) override { runs.push_back({file, line}); }
    bool Debugging() override { return true; }
};

class DebuggerSide : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        dir = std::filesystem::path(
                  std::getenv("ORVANE_CONFIG_HOME") ? std::getenv("ORVANE_CONFIG_HOME") : "/tmp") /
              "debugger-side";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(frame.Create("Orvane", 900, 600));
        frame.Show();
        setEditorDebugLink(&debugger);
        WMessageBox::SetResponder(
            [](const WMessageBoxRequest&) { return WMessageBoxReturn(IDNO); });
    }
    void TearDown() override {
        wtesting::ProcessEvents();
        setEditorDebugLink(nullptr);
        WMessageBox::SetResponder({});
        for (Editor* e : std::vector<Editor*>(Editor::editorList)) {
            e->engine()->store()->modified = false;
            e->Destroy();
            delete e;
        }
    }
    std::string source(const std::string& name, const std::string& text) {
        std::string p = (dir / name).string();
        std::ofstream(p) << text;
        return p;
    }
    Editor* open(const std::string& p) {
        Editor* e = nullptr;
        std::string path = p;
        EXPECT_GE(Editor::OpenEditor(e, &frame, path, 0, true), 0);
        return e;
    }
    FakeDebugger debugger;
    IdeFrame frame;
    std::filesystem::path dir;
};

TEST_F(DebuggerSide, BreakpointsFollowTheTextAndThePcMarkShows) {
    Editor* e = open(source("main.c", "int a;\nint b;\nvoid main(void)\n{\n    a = b;\n}\n"));
    ASSERT_NE(e, nullptr);
    e->engine()->GotoLine(5, 1);
    e->Key(VK_F2, 0);
    ASSERT_EQ(debugger.breakpoints.size(), 1u);
    EXPECT_NE(e->engine()->FindBookmark(kBreakpointMark, 5), nullptr);
    // A line typed above moves the mark, and the breakpoint with it.
    e->engine()->GotoLine(1, 1);
    e->Character('\r');
    EXPECT_EQ(debugger.breakpoints[0]->line, 6);
    Editor::FindReplaceEditor(e->filePath().c_str(), 4);
    EXPECT_EQ(Editor::pcEditor, e);
    EXPECT_NE(e->engine()->FindBookmark(kPcMark, 4), nullptr);
    e->Invalidate();
    wtesting::ProcessEvents();
    EXPECT_TRUE(
        wtesting::SaveImage(*e, std::string(ORVANE_TEST_OUTPUT_DIR) + "/editor-debug-marks.png"));
    e->engine()->GotoLine(6, 1);
    e->Key(VK_F4, 0);
    ASSERT_EQ(debugger.runs.size(), 1u);
    EXPECT_EQ(debugger.runs[0].second, 6);
    e->Key(VK_F2, 0);
    EXPECT_TRUE(debugger.breakpoints.empty());
    EXPECT_EQ(e->engine()->FindBookmark(kBreakpointMark, 6), nullptr);
    Editor::ClearPC();
    EXPECT_EQ(e->engine()->FindBookmark(kPcMark, 4), nullptr);
    // Deleting the breakpoint's line deletes the breakpoint.
    e->engine()->GotoLine(3, 1);
    e->Key(VK_F2, 0);
    ASSERT_EQ(debugger.breakpoints.size(), 1u);
    e->Key('Y', FCONTROL | FSHIFT);
    EXPECT_TRUE(debugger.breakpoints.empty());
}

TEST_F(DebuggerSide, ShowingTheDebuggersFileKeepsUnsavedText) {
    Editor* top = open(source("edited.c", "old\n"));
    ASSERT_NE(top, nullptr);
    top->Character('N');
    std::string other = source("other.c", "one\ntwo\nthree\n");
    Editor* shown = Editor::FindReplaceEditor(other.c_str(), 2);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, top);
    EXPECT_EQ(top->engine()->lineText(1), "Nold");
    EXPECT_TRUE(top->engine()->isModified());
    EXPECT_NE(shown->engine()->FindBookmark(kPcMark, 2), nullptr);
    // An editor without changes is reused for the next file.
    std::string third = source("third.c", "x\ny\n");
    Editor* reused = Editor::FindReplaceEditor(third.c_str(), 1);
    EXPECT_EQ(reused, shown);
    EXPECT_EQ(reused->filePath(), third);
    EXPECT_EQ(Editor::editorList.size(), 2u);
}

}  // namespace
