// The editor's side of the debugger: breakpoint marks set and cleared through the debugger and
// following edits, the program-counter mark, run to cursor, and showing the debugger's file
// without losing the top editor's unsaved text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "editor/editor_window.h"
#include "editor_fixture.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

// Plays the debugger and the IDE between it and the editor library.
struct FakeDebugger : EditorDebugLink {
    // Held by pointer so that each breakpoint keeps its address while the vector grows or shrinks;
    // the editor is handed the raw address.
    std::vector<std::unique_ptr<EditorBreakpoint>> breakpoints;
    std::vector<std::pair<std::string, long>> runs;
    // The breakpoint is stored first, and the editor then gets the stored object, not a temporary
    // one.
    void SetSourceBP(const std::string& file, long line) override {
        breakpoints.push_back(std::make_unique<EditorBreakpoint>(file, line));
        Editor::SetSourceBP(breakpoints.back().get());
    }
    // The editor knows the breakpoint by its mark, so the search goes by mark. Erasing destroys
    // the object, so the editor has to let go of it first, and the loop must end there because the
    // iterator is no longer valid.
    void ClearSourceBP(Bookmark* mark) override {
        for (auto it = breakpoints.begin(); it != breakpoints.end(); ++it)
            if ((*it)->mark == mark) {
                Editor::ClearSourceBP(it->get());
                breakpoints.erase(it);
                return;
            }
    }
    // Compares addresses only and drops the object without calling back into the editor, unlike
    // ClearSourceBP. An unknown pointer is ignored.
    void DeleteBreakpoint(void* bp) override {
        for (auto it = breakpoints.begin(); it != breakpoints.end(); ++it)
            if (it->get() == bp) {
                breakpoints.erase(it);
                return;
            }
    }
    void RunTo(const std::string& file, long line) override { runs.push_back({file, line}); }
    bool Debugging() override { return debugging; }
    bool Live() override { return live; }
    bool Running() override { return running; }
    // Any name with ".c" somewhere in it counts as having source.
    bool HasSource(const std::string& file) override { return file.find(".c") != file.npos; }
    void Command(int button) override { commands.push_back(button); }
    void Update(unsigned flags) override { updates.push_back(flags); }
    void TrackSource() override { ++tracked; }
    bool LineAddress(const std::string&, long line, unsigned& address) override {
        // Asking with count first matters: indexing a missing line would add it with address 0,
        // and the next call would then succeed.
        if (!lineAddresses.count(line)) return false;
        address = lineAddresses[line];
        return true;
    }
    // Always succeeds and reports whatever the test has put into the two fields.
    bool ProgramCounter(unsigned& physical, unsigned& logical) override {
        physical = pcPhysical;
        logical = pcLogical;
        return true;
    }
    // Moves the logical address only; the physical one stays as the test set it.
    bool SetProgramCounter(unsigned logical) override {
        pcLogical = logical;
        return true;
    }
    void ShowError(int id) override { errors.push_back(id); }
    void AddWatch(const std::string& expression) override { watches.push_back(expression); }
    // The string carries the expression in and the value out. It stays unchanged when the name is
    // unknown.
    bool Evaluate(std::string& text) override {
        if (!values.count(text)) return false;
        text = values[text];
        return true;
    }
    // The default is a debugger that is present but not yet live; tests that need a live target
    // set it themselves.
    bool debugging = true, live = false, running = false;
    std::vector<int> commands, errors;
    std::vector<unsigned> updates;
    std::vector<std::string> watches;
    std::map<long, unsigned> lineAddresses;
    std::map<std::string, std::string> values;
    unsigned pcPhysical = 0, pcLogical = 0;
    int tracked = 0;
};

class DebuggerSide : public editor_test::FrameTest {
protected:
    DebuggerSide() : FrameTest("debugger-side") { answer = IDNO; }
    void SetUp() override {
        FrameTest::SetUp();
        setEditorDebugLink(&debugger);
    }
    // Reverse order of SetUp. The link is a plain pointer to a member of this fixture, so it must
    // be cleared before the fixture goes away.
    void TearDown() override {
        setEditorDebugLink(nullptr);
        FrameTest::TearDown();
    }
    // OpenEditor gets its own copy of the path. On failure the pointer stays null and only a
    // non-fatal check fails, so callers test the result before using it.
    Editor* open(const std::string& p) {
        Editor* e = nullptr;
        std::string path = p;
        EXPECT_GE(Editor::OpenEditor(e, &frame, path, 0, true), 0);
        return e;
    }
    FakeDebugger debugger;
};

// The steps build on each other: the line typed at the top moves the breakpoint from 5 to 6, and
// the later line numbers count with that extra line.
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
    // One typed character makes the editor modified, which is what must keep it from being reused
    // below.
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
    // Three files were shown in two editors: the modified one kept its place, and the second was
    // used twice.
    EXPECT_EQ(Editor::editorList.size(), 2u);
}

// The new logical address keeps the distance between physical and logical: 0x7F123 - 0xE123 is
// 0x71000, so 0x7F200 becomes 0xE200. For 0x81000 the same sum gives 0x10000, which no longer fits
// in 16 bits, and the call must refuse.
TEST(ProgramCounter, ALineMustBeReachedThroughTheSameMapping) {
    struct {
        unsigned address, physical, logical;
        bool ok;
        unsigned expected;
    } cases[] = {
        {0x7F200, 0x7F123, 0xE123, true, 0xE200},  // in the same XPC window
        {0x01000, 0x7F123, 0xE123, false, 0},      // root code from the XPC window
        {0x81000, 0x7F123, 0xE123, false, 0},      // past the window's end
        {0x03000, 0x01000, 0x1000, true, 0x3000},  // root to root
        {0x7E000, 0x01000, 0x1000, false, 0},      // root into the window
        {0x0DFFF, 0x01000, 0x1000, true, 0xDFFF},  // the last root address
    };
    for (const auto& c : cases) {
        unsigned logical = 0;
        EXPECT_EQ(newProgramCounter(c.address, c.physical, c.logical, logical), c.ok)
            << std::hex << c.address << " from " << c.logical;
        // The result is compared only on success; the zeros in the refused rows are fillers.
        if (c.ok) {
            EXPECT_EQ(logical, c.expected);
        }
    }
}

TEST_F(DebuggerSide, TheDebugToolbarAndThePopupFollowTheDebugger) {
    Editor* e = open(source("board.c", "int counter;\nvoid main(void)\n{\n    counter = 12;\n}\n"));
    ASSERT_NE(e, nullptr);
    debugger.live = true;
    // Live but the window has not seen it yet: no breakpoint, a warning instead.
    boxes.clear();
    e->Key(VK_F2, 0);
    EXPECT_TRUE(debugger.breakpoints.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Breakpoints can only be set within an open project window.");

    // This call makes the editors take up the debugger's state; setting live in the fake was not
    // enough by itself.
    Editor::EnableDebugFunctions(true);
    EXPECT_TRUE(e->DebugLive());
    EXPECT_TRUE(e->DebugSource());
    EXPECT_TRUE(e->ToolbarShown(true));
    // For each button, whether it is enabled while the target is stopped and while it runs. Only
    // 102 needs a running target, and 113 works in both states.
    struct {
        int id;
        bool stopped, running;
    } buttons[] = {{102, false, true},
                   {105, true, false},
                   {106, true, false},
                   {110, true, false},
                   {113, true, true}};
    for (bool running : {false, true}) {
        debugger.running = running;
        // Called again after each change of state, so that the buttons are checked against the
        // current value of running.
        Editor::EnableDebugFunctions(true);
        for (const auto& b : buttons)
            EXPECT_EQ(e->ToolButton(true, b.id)->IsEnabled(), running ? b.running : b.stopped)
                << b.id << (running ? " running" : " stopped");
    }
    // Back to stopped before the clicks, since button 105 is disabled while the target runs.
    debugger.running = false;
    Editor::EnableDebugFunctions(true);
    e->Invalidate();
    EXPECT_TRUE(
        wtesting::SaveImage(*e, std::string(ORVANE_TEST_OUTPUT_DIR) + "/editor-debug-toolbar.png"));
    // The two buttons take different ways: 105 goes to the debugger as a command, while 113 asks
    // the frame to open a debug window and must not show up in the command list.
    e->ToolButton(true, 105)->Click();
    e->ToolButton(true, 113)->Click();
    EXPECT_EQ(debugger.commands, std::vector<int>{105});
    // Fatal on purpose: the next line reads the last message, which must exist.
    ASSERT_GE(frame.count("CMDopenDebugWindow"), 1);
    EXPECT_EQ(frame.messages.back().wParam, 10);

    e->EnablePopupItems();
    for (int id : {10000, 10001, 10002, 10003, 10004})
        EXPECT_TRUE(e->PopupMenu()->FindItem(id)->IsEnabled()) << id;
    // Switched off: no toolbar, no PC mark.
    Editor::FindReplaceEditor(e->filePath().c_str(), 4);
    Editor::EnableDebugFunctions(false);
    EXPECT_FALSE(e->ToolbarShown(true));
    EXPECT_EQ(Editor::pcEditor, nullptr);
    EXPECT_EQ(e->engine()->FindBookmark(kPcMark, 4), nullptr);
}

TEST_F(DebuggerSide, SetPcWatchAndHoverValues) {
    Editor* e =
        open(source("values.c", "int counter;\nvoid main(void)\n{\n    counter = 12;\n}\n"));
    ASSERT_NE(e, nullptr);
    debugger.live = true;
    Editor::EnableDebugFunctions(true);
    debugger.pcPhysical = 0x7F123;
    debugger.pcLogical = 0xE123;
    debugger.lineAddresses = {{4, 0x7F140}, {2, 0x01000}};
    struct {
        long line;
        unsigned pcAfter;
        int errors;
    } cases[] = {{4, 0xE140, 0}, {2, 0xE140, 1}, {3, 0xE140, 2}};
    for (const auto& c : cases) {
        e->engine()->GotoLine(c.line, 1);
        e->PopupMenu()->FindItem(10003)->Click();
        EXPECT_EQ(debugger.pcLogical, c.pcAfter) << c.line;
        EXPECT_EQ(int(debugger.errors.size()), c.errors) << c.line;
    }
    EXPECT_EQ(debugger.errors, (std::vector<int>{579, 579}));
    // Only the move that succeeded has the source view follow.
    EXPECT_EQ(debugger.tracked, 1);

    // A watch on the word at the cursor, or on the selection.
    e->engine()->GotoPosition(7, 4, 0);
    e->PopupMenu()->FindItem(10004)->Click();
    // Columns 4 up to 16, end not included, are the twelve characters "counter = 12"; the
    // selection takes priority over the word at the cursor.
    e->engine()->SetBlock(4, 4, 16, 4);
    e->PopupMenu()->FindItem(10004)->Click();
    EXPECT_EQ(debugger.watches, (std::vector<std::string>{"counter", "counter = 12"}));
    // Hides the selection so that the hover checks start without one.
    e->engine()->Command(EditCommand::BlockHide, 0);

    // Hover values: a name, never a number; a long value is cut to 80 characters.
    debugger.values = {{"counter", "12"}, {"main", std::string(100, '7')}};
    TarnwickEditor* t = e->engine();
    // Turns a text position into a pixel: half a character in, so that it falls inside the cell,
    // and two pixels below the top of the row. firstLine counts from 0 and line from 1, hence the
    // extra 1.
    auto point = [&](long line, int column) {
        return WPoint{t->gutterWidth + column * t->charWidth + t->charWidth / 2 + 1,
                      int(line - t->firstLine - 1) * t->rowHeight + 2};
    };
    WPoint onCounter = point(4, 6), onNumber = point(4, 15), onMain = point(2, 6);
    EXPECT_EQ(e->HoverText(onCounter.x, onCounter.y), "counter = 12");
    EXPECT_EQ(e->HoverText(onNumber.x, onNumber.y), "");
    std::string cut = e->HoverText(onMain.x, onMain.y);
    // The limit covers the whole text: "main = " takes 7 characters, which leaves 73 of the 100
    // sevens.
    EXPECT_EQ(cut.size(), 80u);
    EXPECT_EQ(cut.substr(0, 10), "main = 777");
    // No EnableDebugFunctions call follows, so the hover text must ask the debugger each time.
    debugger.running = true;
    EXPECT_EQ(e->HoverText(onCounter.x, onCounter.y), "") << "no values while it runs";
}

TEST_F(DebuggerSide, ClearingTheFilesBreakpointsAndAMissingFile) {
    Editor* e = open(source("marks.c", "a\nb\nc\nd\n"));
    ASSERT_NE(e, nullptr);
    for (long line : {1, 3, 4}) {
        e->engine()->GotoLine(line, 1);
        e->Key(VK_F2, 0);
    }
    ASSERT_EQ(debugger.breakpoints.size(), 3u);
    debugger.breakpoints[1]->deleting = true;  // the debugger holds on to this one
    e->ClearBreakpoints();
    ASSERT_EQ(debugger.breakpoints.size(), 1u);
    EXPECT_EQ(debugger.breakpoints[0]->line, 3);
    EXPECT_NE(e->engine()->FindBookmark(kBreakpointMark, 3), nullptr);
    EXPECT_EQ(debugger.updates.back(), 1u);
    debugger.breakpoints[0]->deleting = false;

    // The debugger stops in a project file that is not on disk: an error, and the assembly view.
    frame.answers["CMDisProjectSource"] = 1;
    boxes.clear();
    EXPECT_EQ(Editor::FindReplaceEditor((dir / "gone.c").string().c_str(), 3), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Cannot find or open program source file '" + (dir / "gone.c").string() + "'");
    EXPECT_EQ(frame.messages.back().name, "CMDopenDebugWindow");
    EXPECT_EQ(frame.messages.back().wParam, 10);
    // The failed attempt must not leave an empty editor behind; only the one opened at the start
    // is listed.
    EXPECT_EQ(Editor::editorList.size(), 1u);
}

}  // namespace
