// The registered messages that reach the main window: what it does with each and what it
// answers.
#include "tests/ide/shell/shell_frame.h"

#include <fstream>

#include "editor/editor_window.h"

namespace {

namespace fs = std::filesystem;
using shell::CmdNumber;

// Each test begins with a started frame that has no project and no editor open, so any window it
// finds is one that it made itself.
class Messages : public shell_test::ShellFrame {
protected:
    void SetUp() override {
        ShellFrame::SetUp();
        startFrame();
    }
    // Delivers the message as the platform does; its answer and whether it was handled.
    struct Outcome {
        intptr_t answer;
        bool handled;
    };
    // Calls the frame's handler directly, then runs the pending events, so that work the message
    // posted is finished before the test looks at the windows. The answer is whatever the handler
    // left in the event's result.
    Outcome send(shell::CmdMessage message, intptr_t wParam = 0, intptr_t lParam = 0) {
        WEventData d;
        d.message = CmdNumber(message);
        d.wParam = wParam;
        d.lParam = lParam;
        bool handled = frame->OnCommandMessage(d);
        wtesting::ProcessEvents();
        return {d.result, handled};
    }
    // Only the address travels in the message, so the string must stay alive until send returns.
    // That is why the tests keep their texts in named variables.
    static intptr_t text(const std::string& s) { return reinterpret_cast<intptr_t>(s.c_str()); }
    // The temporary stream closes at the end of its statement, so the content is on disk before
    // the path is handed out. The path is absolute, as the current folder is put in front of the
    // name.
    std::string writeFile(const std::string& name, const std::string& content) {
        std::string path = (fs::current_path() / name).string();
        std::ofstream(path) << content;
        return path;
    }
    // The windows of a kind the layout file keeps.
    static std::size_t registered(int kind) { return Desktop::Current()->OpenWindows(kind).size(); }
};

TEST_F(Messages, OpeningAFileTwiceAnswersTheSameEditorAndRegistersItOnce) {
    std::string path = writeFile("main.c", "int main(void) { return 0; }\n");
    Outcome first = send(shell::kCMDopenFile, text(path), 1);
    ASSERT_TRUE(first.handled);
    ASSERT_NE(first.answer, 0);
    // The second request differs in its last parameter, 0 instead of 1, and must still find the
    // open editor by its path and not make another.
    Outcome again = send(shell::kCMDopenFile, text(path), 0);
    EXPECT_TRUE(again.handled);
    EXPECT_EQ(again.answer, first.answer);
    EXPECT_EQ(registered(kWinEditor), 1u);
    // The editor is a child of the frame: the Window popup and the editor items came on.
    EXPECT_TRUE(frame->MenuItem(1155)->IsVisible());
    EXPECT_TRUE(frame->MenuItem(1045)->IsEnabled());
    EXPECT_EQ(frame->ChildWindows().size(), 1u);
    // The Window menu lists it.
    auto list = frame->WindowListItems();
    // The list holds more items than there are windows: with one editor open, the first item is
    // shown and numbered &1, while the second exists but stays hidden.
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(list[0]->IsVisible());
    EXPECT_EQ(list[0]->GetText(), "&1 Editor: " + path);
    EXPECT_FALSE(list[1]->IsVisible());
}

TEST_F(Messages, AMissingFileOpensOnlyWhereItNeedNotExist) {
    std::string path = (fs::current_path() / "new.c").string();
    // The strict message goes first, while no editor is open on this path; it is left unhandled
    // with the answer 0. The optional one then opens an editor on the same path, though no file is
    // there.
    Outcome mustExist = send(shell::kCMDopenFile, text(path), 0);
    EXPECT_FALSE(mustExist.handled);
    EXPECT_EQ(mustExist.answer, 0);
    Outcome optional = send(shell::kCMDopenFileOpt, text(path), 0);
    ASSERT_TRUE(optional.handled);
    auto* editor = reinterpret_cast<Editor*>(optional.answer);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->filePath(), path);
}

TEST_F(Messages, AChildThatClosesIsDeletedByTheFrame) {
    // Made with a plain new and never deleted here, because the frame takes over the deletion when
    // the child closes.
    auto* child = new WMDIChild();
    WDialogTemplate t;
    t.caption = "child";
    t.cx = 80;
    t.cy = 40;
    ASSERT_TRUE(child->Create(frame, t));
    send(shell::kCMDregisterChildWindow, 0, reinterpret_cast<intptr_t>(child));
    frame->UpdateWindowMenus();
    EXPECT_TRUE(frame->menus.IsPopupShown("&Window"));
    // The child's own address is the event's value, which tells the frame which window to delete.
    // Once the events have run the pointer dangles, so the checks below ask only the frame.
    frame->PostUserEvent(reinterpret_cast<intptr_t>(child));
    wtesting::ProcessEvents();
    EXPECT_TRUE(frame->ChildWindows().empty());
    EXPECT_FALSE(frame->menus.IsPopupShown("&Window"));
}

TEST_F(Messages, TheLoadedProgramShowsInTheStatusBarWithTheMenusOfAStop) {
    std::string program = "/work/programs/prog.tvx";
    // With 7 the text is the program's path, of which the status bar shows the file name alone:
    // /work/programs/prog.tvx gives "Loaded: prog.tvx".
    send(shell::kCMDupdateMenus, 7, text(program));
    EXPECT_EQ(frame->StatusBar()->GetPaneText(2), "Loaded: prog.tvx");
    EXPECT_EQ(frame->StatusBar()->GetPaneText(3), "Stopped...");
    // The state remembered is not the number sent: 7 leaves 6 behind, and 8 further down leaves 1.
    // Code that compares with the previous state must use these values.
    EXPECT_EQ(frame->menus.PreviousDebugState(), 6);
    EXPECT_TRUE(frame->MenuItem(1095)->IsEnabled());
    EXPECT_FALSE(frame->MenuItem(1096)->IsEnabled());
    send(shell::kCMDupdateMenus, 8);
    EXPECT_EQ(frame->StatusBar()->GetPaneText(2), "");
    EXPECT_EQ(frame->menus.PreviousDebugState(), 1);
    // Item 1096 is the mirror of the stop above: off while stopped, on while running.
    send(shell::kCMDupdateMenus, 4);
    EXPECT_EQ(frame->StatusBar()->GetPaneText(3), "Running...");
    EXPECT_TRUE(frame->MenuItem(1096)->IsEnabled());
}

TEST_F(Messages, SourceLinesComeFromOneReaderPerFile) {
    std::string a = writeFile("a.c", "first\nsecond\n");
    std::string b = writeFile("b.c", "other\n");
    // The answer is the address of the text, copied into a string at once so that no comparison
    // depends on how long the reader keeps its buffer.
    auto line = [&](const std::string& file, long n) {
        return std::string(
            reinterpret_cast<const char*>(send(shell::kCMDsouceGetLine, text(file), n).answer));
    };
    // Lines count from 1. Asking for 2 and then 1 makes the reader go back, and 9 in a file of two
    // lines gives an empty text, not a null address, which could not be turned into a string.
    EXPECT_EQ(line(a, 2), "second");
    EXPECT_EQ(line(a, 1), "first");
    EXPECT_EQ(line(a, 9), "");
    EXPECT_EQ(line(b, 1), "other");
}

TEST_F(Messages, ATimedStatusGoesBackToTheLastingOne) {
    std::string lasting = "Connected", timed = "Flashing";
    // A last parameter of 0 makes the text the lasting one; the 20 in the next message makes
    // "Flashing" temporary, and it must not overwrite what is to come back.
    send(shell::kCMDtimedStatus, text(lasting), 0);
    EXPECT_EQ(frame->StatusBar()->GetPaneText(1), "Connected");
    send(shell::kCMDtimedStatus, text(timed), 20);
    EXPECT_EQ(frame->StatusBar()->GetPaneText(1), "Flashing");
    // The return comes from a timer, so the test polls for it with a limit of 2000 instead of
    // checking once.
    EXPECT_TRUE(waitFor([&] { return frame->StatusBar()->GetPaneText(1) == "Connected"; }, 2000));
}

TEST_F(Messages, TheTargetsNameFollowsTheTitle) {
    std::string name = "Rabbit 3000";
    // The title changes although the message is reported as unhandled, so false here does not mean
    // that the frame ignored it. An empty name takes the suffix off again.
    Outcome named = send(shell::kCMDnotifyTarget, text(name));
    EXPECT_FALSE(named.handled);
    EXPECT_EQ(frame->GetText(), title(" == Rabbit 3000"));
    std::string none;
    send(shell::kCMDnotifyTarget, text(none));
    EXPECT_EQ(frame->GetText(), title());
}

TEST_F(Messages, AnswersWithoutProjectOrEditor) {
    std::string file = "main.c";
    struct Case {
        shell::CmdMessage message;
        intptr_t wParam, lParam;
        intptr_t answer;
        bool handled;
    } cases[] = {
        {shell::kCMDisProjectSource, 0, text(file), 0, true},
        {shell::kCMDgetTopEditorZOrder, 0, 0, 1000, true},
        {shell::kCMDopenDebugWindow, 99, 0, 0, true},
        {shell::kCMDextEditorDefinedAndOff, 0, 0, 0, true},
        {shell::kCMDupdateProject, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        Outcome o = send(c.message, c.wParam, c.lParam);
        EXPECT_EQ(o.answer, c.answer) << shell::CmdName(c.message);
        EXPECT_EQ(o.handled, c.handled) << shell::CmdName(c.message);
    }
    WEventData d;
    // A number away from the registered ones must come back unhandled.
    d.message = CmdNumber(shell::kCMDnotifyTarget) + 1000;
    EXPECT_FALSE(frame->OnCommandMessage(d));
}

TEST_F(Messages, ChangingASourceOfALoadedProgramAsksWhetherToUnload) {
    // The reply is set before the message is sent, because the question comes up while the frame
    // handles it. A No leaves the message unhandled, and the question may be put only once.
    answer = IDNO;
    Outcome o = send(shell::kCMDeditUnloadDebug);
    EXPECT_FALSE(o.handled);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_EQ(boxes[0].style, unsigned(MB_YESNO | MB_ICONWARNING));
}

TEST_F(Messages, TheMessagesCarryTheirRegisteredNumbers) {
    // The libraries register by name, in any case: they reach the same numbers.
    EXPECT_EQ(platform::registerWindowMessage("CMDOpenDebugWindow"),
              CmdNumber(shell::kCMDopenDebugWindow));
    EXPECT_EQ(platform::registerWindowMessage("CMDupdateMenus"), CmdNumber(shell::kCMDupdateMenus));
    // The name is spelled exactly as it is registered. Numbers are found by name, so changing its
    // letters on one side alone would break the match.
    EXPECT_EQ(std::string(shell::CmdName(shell::kCMDsouceGetLine)), "CMDsouceGetLine");
}

}  // namespace

namespace {

TEST_F(Messages, AnEditorThatMayNotCloseKeepsTheFrameOpen) {
    std::string path = writeFile("edited.c", "int x;\n");
    auto* editor = reinterpret_cast<Editor*>(send(shell::kCMDopenFile, text(path), 0).answer);
    ASSERT_NE(editor, nullptr);
    // Changing the text makes the editor ask about saving when the frame closes, while the file on
    // disk still holds "int x;".
    editor->SetEditText("int y;\n", false);
    answer = IDCANCEL;  // the save question
    frame->Close();
    wtesting::ProcessEvents();
    ASSERT_TRUE(frame->IsValid());
    ASSERT_FALSE(boxes.empty());
    // Cancel at the editor's question stops the whole close: the frame is still valid and the
    // editor is still in the list.
    EXPECT_EQ(Editor::editorList.size(), 1u);
    answer = IDNO;  // do not save: the close goes on
    closeFrame();
    EXPECT_TRUE(Editor::editorList.empty());
    // Reading the file back shows that No discarded the edit: it still has "int x;" and not "int
    // y;".
    std::ifstream in(path);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "int x;\n");
}

}  // namespace
