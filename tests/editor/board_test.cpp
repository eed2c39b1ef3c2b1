// An editor window as the debugger's source view over the simulated board, through the real
// host code: a breakpoint toggled in the editor is planted by the debugger, a run stops on it and
// the program-counter mark follows, run to cursor moves it on, and the breakpoint follows edits.
#include <filesystem>
#include <fstream>

#include "editor/debugger_adapter.h"
#include "editor/editor_window.h"
#include "editor_fixture.h"
#include "debugger/core/debug_info.h"
#include "debugger/core/watch_list.h"
#include "tests/debugger/core/program_model.h"
#include "tests/debugger/target/board_session_fixture.h"
#include "tests/debugger/target/debug_program.h"

namespace {

// main:  2000 LD HL,5 (line 3) | 2003 CALL f (4) | 2006 LD (3000h),HL (5) | 2009 JR $ (6)
// f:     2100 INC HL (10) | 2101 INC HL (11) | 2102 RET (12)
const std::vector<uint8_t> kMain = {0x21, 0x05, 0x00, 0xCD, 0x00, 0x21,
                                    0x22, 0x00, 0x30, 0x18, 0xFE};
const std::vector<uint8_t> kF = {0x23, 0x23, 0xC9};

const char* kSource =
    "/* blink */\n"
    "void main(void)\n"
    "{   hl = 5;\n"
    "    f();\n"
    "    total = hl;\n"
    "    for (;;) ;\n"
    "}\n"
    "\n"
    "void f(void)\n"
    "{   hl++;\n"
    "    hl++;\n"
    "}\n";

// The IDE's frame: it hands the debugger's breakpoint marks, source lines and states to the
// editors.
class SourceViewFrame : public IdeFrame {
public:
    SourceViewFrame() {
        AddEventHandler(
            WEventId::Message,
            [](WEventData& d) {
                if (d.message == platform::registerWindowMessage("CMDsetClearSourceBP")) {
                    auto* bp = reinterpret_cast<Breakpoint*>(d.wParam);
                    if (d.lParam)
                        Editor::SetSourceBP(bp);
                    else
                        Editor::ClearSourceBP(bp);
                    return true;
                }
                if (d.message == platform::registerWindowMessage("CMDeditorFindReplace")) {
                    Editor::FindReplaceEditor(reinterpret_cast<const char*>(d.wParam),
                                              long(d.lParam));
                    return true;
                }
                // A stop switches the editors' debug functions on again.
                if (d.message == platform::registerWindowMessage("CMDupdateMenus") &&
                    (d.wParam == 1 || d.wParam == 6)) {
                    Editor::EnableDebugFunctions(true);
                    return true;
                }
                if (d.message == platform::registerWindowMessage("CMDgetTopEditorZOrder")) {
                    Editor* top = Editor::GetTopEditor();
                    d.result = top && top->GetFrame() ? top->GetFrame()->GetZIndex(top) + 1 : 0;
                    return true;
                }
                return false;
            },
            true);
    }
};

// A session on the board whose main window is the IDE's frame, with an editor over a source.
class EditorSession : public ravel_test::BoardSession {
protected:
    void TearDown() override {
        wtesting::ProcessEvents();
        editor_test::closeEditors();
        WatchList::DeleteAll();
        BoardSession::TearDown();
    }
    bool showFrame() {
        if (!frame.Create("Orvane", 900, 600)) return false;
        frame.Show();
        debugger->mainWindow = &frame;
        return true;
    }
    bool openEditor(std::string path) {
        const int opened = Editor::OpenEditor(editor, &frame, path, 0, true);
        wtesting::ProcessEvents();
        return opened == 1;
    }
    // Whether the program stopped and the monitor let go within `ms`.
    bool stoppedWithin(int ms) {
        bool done = waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); }, ms);
        wtesting::ProcessEvents();
        return done;
    }
    SourceViewFrame frame;
    Editor* editor = nullptr;
};

class EditorOnBoard : public EditorSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        useDebuggerLibrary();
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        board().writeMemory(0x2000, kMain);
        board().writeMemory(0x2100, kF);
        // The program's debug information as the loader leaves it in the model.
        ravel_test::ProgramModel(*debugger)
            .module(0, "prog.c")
            .lines(0, 0x2000, 0x200A, {{3, 0x2000}, {4, 0x2003}, {5, 0x2006}, {6, 0x2009}})
            .lines(0, 0x2100, 0x2102, {{10, 0x2100}, {11, 0x2101}, {12, 0x2102}})
            .function("_main", 0, 0x2000, 0x2009)
            .function("_f", 0, 0x2100, 0x2102);
        debugger->debugInfoLoaded = true;
        ASSERT_TRUE(showFrame());
        // The debugger knows the file by its path relative to the current folder.
        std::ofstream("prog.c", std::ios::binary) << kSource;
        ASSERT_TRUE(openEditor("prog.c"));
    }
    void startAt(uint16_t pc) {
        ASSERT_FALSE(target->ReadRegisters());
        target->SetSP(0xDFF0);
        ASSERT_FALSE(target->SetPC(pc));
        debugger->Update(0x0FFF);
    }
    uint32_t stopped() { return stoppedWithin(3000) ? target->GetPCPhysical() : 0; }
};

TEST_F(EditorOnBoard, BreakpointAndProgramCounterMarksFollowTheDebugger) {
    EXPECT_EQ(editor->debugPath(), "prog.c");
    Editor::EnableDebugFunctions(true);
    EXPECT_TRUE(editor->DebugSource());
    EXPECT_TRUE(editor->ToolbarShown(true));

    // F2 on line 10: the debugger plants it and the editor shows its mark.
    editor->engine()->GotoLine(10, 1);
    editor->Key(VK_F2, 0);
    ASSERT_EQ(Breakpoint::Count(), 1u);
    Breakpoint* bp = Breakpoint::List()[0];
    EXPECT_TRUE(bp->resolved);
    EXPECT_EQ(bp->address, 0x2100u);
    Bookmark* mark = editor->engine()->FindBookmark(kBreakpointMark, 10);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(bp->mark, mark);

    // Run from main: the program stops on the breakpoint and the program-counter mark is there.
    startAt(0x2000);
    editor->ToolButton(true, 105)->Click();
    ASSERT_EQ(stopped(), 0x2100u);
    EXPECT_EQ(Editor::pcEditor, editor);
    EXPECT_NE(editor->engine()->FindBookmark(kPcMark, 10), nullptr);
    EXPECT_EQ(editor->StatusField(0), "Break at 02100 in f ( )");
    editor->Invalidate();
    EXPECT_TRUE(wtesting::SaveImage(
        *editor, std::string(ORVANE_TEST_OUTPUT_DIR) + "/editor-board-breakpoint.png"));

    // Run to the cursor on line 12: the mark moves there.
    editor->engine()->GotoLine(12, 1);
    editor->Key(VK_F4, 0);
    ASSERT_EQ(stopped(), 0x2102u);
    EXPECT_NE(editor->engine()->FindBookmark(kPcMark, 12), nullptr);
    EXPECT_EQ(editor->engine()->FindBookmark(kPcMark, 10), nullptr);

    // A line typed above the breakpoint moves its mark and the breakpoint's line with it.
    editor->engine()->GotoLine(8, 1);
    editor->Character('\r');
    EXPECT_EQ(bp->line, 11);
    EXPECT_NE(editor->engine()->FindBookmark(kBreakpointMark, 11), nullptr);

    // F2 on the mark's line: the debugger deletes the breakpoint and the mark goes.
    editor->engine()->GotoLine(11, 1);
    editor->Key(VK_F2, 0);
    EXPECT_EQ(Breakpoint::Count(), 0u);
    EXPECT_EQ(editor->engine()->FindBookmark(kBreakpointMark, 11), nullptr);

    // Disconnected: the program-counter mark and the debug toolbar go.
    debugger->Disable(true);
    Editor::EnableDebugFunctions(false);
    EXPECT_EQ(Editor::pcEditor, nullptr);
    EXPECT_FALSE(editor->ToolbarShown(true));
}

// A program built for debugging, loaded and stopped at a breakpoint set in its editor: the value
// tips show what the board holds, and a watch goes to the session's watch list.
const char kTipsMain[] =
    "int total;\n"                          // 1
    "int counts[3];\n"                      // 2
    "int main(void) {\n"                    // 3
    "    int i;\n"                          // 4
    "    for (i = 0; i < 3; i++)\n"         // 5
    "        counts[i] = i * 2;\n"          // 6
    "    total = counts[2] + 4;\n"          // 7
    "    /* frame at SP+2, HL free */\n"    // 8
    "    return total;\n"                   // 9
    "}\n";                                  // 10

class EditorOnBuiltProgram : public EditorSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        useDebuggerLibrary();
        static const std::string error =
            ravel_test::buildDebugProgram("tips", {{"main.c", kTipsMain}}, "tips");
        ASSERT_EQ(error, "");
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        ASSERT_TRUE(showFrame());
        debugger->Load((std::filesystem::current_path() / "tips/tips").string(), kLoadAll);
        ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
        ASSERT_TRUE(debugger->debugInfoLoaded.load()) << ::testing::PrintToString(boxTexts());
        ASSERT_TRUE(stopped());
        ASSERT_TRUE(openEditor("tips/main.c"));
        Editor::EnableDebugFunctions(true);
        wtesting::ProcessEvents();
    }
    bool stopped() { return stoppedWithin(5000); }
    // The tip that the mouse over a column of a line brings up.
    std::string tipAt(long line, int column) {
        TarnwickEditor* t = editor->engine();
        WWindow* area = wtesting::FindByName(*editor, "_edit");
        if (!area) return "no edit area";
        // From outside the square of the last tip, which keeps its text while the mouse is in it.
        WRect r = area->GetClientRectangle();
        wtesting::Hover(*area, {r.w - 1, r.h - 1});
        wtesting::Hover(*area, {t->gutterWidth + column * t->charWidth + t->charWidth / 2,
                                int(line - t->firstLine - 1) * t->rowHeight + t->rowHeight / 2});
        return wtesting::ToolTipOf(*area);
    }
    static std::string word(unsigned v) {
        char text[40];
        std::snprintf(text, sizeof text, "%u 0x%.4X", v & 0xFFFF, v & 0xFFFF);
        return text;
    }
};

TEST_F(EditorOnBuiltProgram, ValueTipsAndWatchesAtABreakpoint) {
    ASSERT_TRUE(editor->DebugSource());
    editor->engine()->GotoLine(9, 1);
    editor->Key(VK_F2, 0);
    ASSERT_EQ(Breakpoint::Count(), 1u);
    editor->ToolButton(true, 105)->Click();
    ASSERT_TRUE(stopped());
    ASSERT_NE(editor->engine()->FindBookmark(kPcMark, 9), nullptr);
    unsigned sp = target->GetSP();

    // The word under the mouse, a register or a variable, in decimal and hexadecimal; a number
    // or a name the program does not know has no tip.
    EXPECT_EQ(tipAt(8, 16), "SP = " + word(sp));
    EXPECT_EQ(tipAt(6, 20), "i = 3 0x0003") << "a local by its type";
    EXPECT_EQ(tipAt(8, 19), "");
    EXPECT_EQ(tipAt(2, 11), "");
    EXPECT_EQ(tipAt(8, 8), "");
    // Inside the selection, the selected expression.
    editor->engine()->SetBlock(16, 8, 20, 8);
    EXPECT_EQ(tipAt(8, 19), "SP+2 = " + word(sp + 2));
    editor->Invalidate();
    EXPECT_TRUE(wtesting::SaveImage(
        *editor, std::string(ORVANE_TEST_OUTPUT_DIR) + "/editor-board-value-tip.png"));
    editor->engine()->Command(EditCommand::BlockHide, 0);
    // While the program runs nothing is read.
    debugger->Run();
    EXPECT_EQ(tipAt(8, 16), "");
    debugger->Stop(true, true);
    ASSERT_TRUE(stopped());

    // A watch on the word at the cursor: the IDE is asked for the watch view and the session
    // keeps the expression once; one that does not parse is refused. The watch is added
    // once through the popup, once through its key.
    editor->engine()->GotoPosition(23, 8, 0);
    editor->PopupMenu()->FindItem(10004)->Click();
    WWindow* area = wtesting::FindByName(*editor, "_edit");
    ASSERT_NE(area, nullptr);
    area->SetFocus();
    wtesting::PressKey(*area, 'W', FCONTROL);
    std::vector<intptr_t> views;
    for (const auto& m : frame.messages)
        if (m.name == "CMDopenDebugWindow") views.push_back(m.wParam);
    EXPECT_EQ(views, (std::vector<intptr_t>{14, 14}));
    ASSERT_EQ(WatchList::Watches().size(), 1u);
    EXPECT_EQ(WatchList::Watches()[0]->expression, "HL");
    EXPECT_EQ(WatchList::Watches()[0]->format, unsigned(kFormatDecimal));
    EXPECT_TRUE(boxes.empty()) << "tips and watches of good names ask nothing";
    debugger->AddWatch("SP+");
    EXPECT_EQ(WatchList::Watches().size(), 1u);
    EXPECT_TRUE(sawBox("Illegal C expression syntax"));
}

}  // namespace
