// What the frame reaches of the debugger library and the tools through its wiring: the terminal
// view with its layout, the assembler's label request, the end of the desktop session, and a
// first start that boots a board which runs no kernel yet.
#include "tests/ide/shell/shell_frame.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "debugger/views/terminal_view.h"
#include "editor/editor_window.h"
#include "ide/project/tool_messages.h"
#include "ide/shell/desktop.h"
#include "toolkit/tool_entry.h"

namespace {

using shell_test::ShellFrame;

using DebuggerJoins = ShellFrame;

TEST_F(DebuggerJoins, TheTerminalViewOpensOnceAndTheLayoutBringsItBack) {
    TarnwickOrvane& f = startFrame();
    ASSERT_NE(f.MenuItem(1020), nullptr);
    EXPECT_EQ(f.MenuItem(1020)->GetText(), "&Terminal view\tCtrl+Shift+T");
    f.MenuItem(1020)->Click();
    wtesting::ProcessEvents();
    ViewTerminal* view = ViewTerminal::Single();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsVisible());
    EXPECT_EQ(Desktop::Current()->OpenWindows(kWinTerminal).size(), 1u);
    // A second click brings the one view forward.
    f.MenuItem(1020)->Click();
    wtesting::ProcessEvents();
    EXPECT_EQ(ViewTerminal::Single(), view);
    EXPECT_EQ(Desktop::Current()->OpenWindows(kWinTerminal).size(), 1u);
    EXPECT_TRUE(wtesting::SaveImage(f, imagePath("shell_terminal_view")));

    closeFrame();
    EXPECT_EQ(ViewTerminal::Single(), nullptr);
    TarnwickOrvane& again = startFrame();
    ASSERT_NE(ViewTerminal::Single(), nullptr) << "the layout file reopens the terminal view";
    EXPECT_EQ(Desktop::Current()->OpenWindows(kWinTerminal).size(), 1u);
    auto children = again.ChildWindows();
    EXPECT_NE(std::find(children.begin(), children.end(), ViewTerminal::Single()), children.end());
    // No port is set up anywhere: the view opens none, and says nothing.
    for (const WMessageBoxRequest& b : boxes) ADD_FAILURE() << "a box said: " << b.text;
}

// The terminal opened on the board's port while connected comes back on that port when the next
// start restores it, before the connection is made, and the connection still comes up.
class TerminalOnTheBoard : public shell_test::BoardFrame {
protected:
    void SetUp() override {
        BoardFrame::SetUp();
        WApplication::SetKeyboardModifiersForTesting(0);  // each start connects
    }
};

TEST_F(TerminalOnTheBoard, TheRestoredTerminalTakesItsOwnPortWithoutABox) {
    TarnwickOrvane& f = startFrame();
    ASSERT_TRUE(connected());
    f.MenuItem(1020)->Click();
    wtesting::ProcessEvents();
    ASSERT_NE(ViewTerminal::Single(), nullptr);
    EXPECT_EQ(ViewTerminal::GetTerminalComPort(), 1);
    closeFrame();

    TarnwickOrvane& again = startFrame();
    ASSERT_NE(ViewTerminal::Single(), nullptr) << "the layout file reopens the terminal view";
    EXPECT_EQ(ViewTerminal::GetTerminalComPort(), 1);
    EXPECT_EQ(ViewTerminal::Single()->GetText(), "Terminal = COM1 - 115200");
    ASSERT_TRUE(connected());
    EXPECT_TRUE(again.Connected());
    for (const WMessageBoxRequest& b : boxes) ADD_FAILURE() << "a box said: " << b.text;
    EXPECT_TRUE(wtesting::SaveImage(again, imagePath("shell_terminal_restored")));
}

TEST_F(DebuggerJoins, TheAssemblersLabelRequestIsAskedInTheInputBox) {
    TarnwickOrvane& f = startFrame();
    f.RunCommand(1059);  // the message window: the tools' messages reach the frame from now on
    struct Case {
        bool ok;
        int result;
        const char* buffer;
    } cases[] = {{true, 1, "42\n"}, {false, 0, ""}};
    for (const Case& c : cases) {
        std::string caption, prompt;
        wtesting::OnNextModal([&](WDialog& d) {
            caption = d.GetText();
            prompt = d.GetControl(101)->GetText();
            if (c.ok) {
                d.GetControl(102)->SetText("42");
                clickMiddle(*d.GetControl(103));
            } else {
                clickMiddle(*d.GetControl(104));
            }
        });
        char buffer[LabelInputAnswerSize];
        std::strcpy(buffer, "Value of COUNT?");
        EXPECT_EQ(project::ToolMessageSink::Callback(SeverityFatal, LabelInputRequest, "", 0,
                                                     buffer, ToolAssembler),
                  c.result);
        EXPECT_EQ(caption, "Dunmark label");
        EXPECT_EQ(prompt, "Value of COUNT?");
        EXPECT_EQ(std::string(buffer), c.buffer);
    }
}

TEST_F(DebuggerJoins, TheEndOfTheSessionAsksTheEditorsAndThenCloses) {
    TarnwickOrvane& f = startFrame();
    // An editor with a change the user has not saved refuses.
    std::string path = (std::filesystem::current_path() / "note.txt").string();
    std::ofstream(path) << "first\n";
    f.SendMessage(shell::CmdNumber(shell::kCMDopenFile), reinterpret_cast<intptr_t>(path.c_str()),
                  0);
    wtesting::ProcessEvents();
    Editor* editor = Editor::FindEditor(path);
    ASSERT_NE(editor, nullptr);
    WWindow* edit = wtesting::FindByName(*editor, "_edit");
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    wtesting::TypeText(*edit, "x");
    ASSERT_TRUE(editor->engine()->isModified());
    answer = IDCANCEL;  // "Save changes?" answered Cancel
    EXPECT_FALSE(WApplication::EndSession());
    EXPECT_TRUE(f.IsValid());
    // Without the change the session may end, and the frame goes with it.
    answer = IDNO;
    EXPECT_TRUE(WApplication::EndSession());
    wtesting::ProcessEvents();
    EXPECT_FALSE(f.IsValid());
    EXPECT_EQ(setting("Autoload"), "1*");
}

// The simulated board on COM1 running no kernel, and nothing in the debugger's settings but the
// port: the first start of a new user.
class FirstStart : public shell_test::BoardFrame {
protected:
    FirstStart() { kernelRunning = false; }
    void SetUp() override {
        BoardFrame::SetUp();
        WApplication::SetKeyboardModifiersForTesting(0);
    }
};

TEST_F(FirstStart, ConnectColdBootsTheBoardWithTheBuiltInImages) {
    TarnwickOrvane& f = startFrame();
    ASSERT_TRUE(waitFor([&] { return f.Connected() && !f.connectThread.IsActive(); }, 30000))
        << ::testing::PrintToString(boxes.size());
    EXPECT_EQ(board().readMemory(0, 8),
              (std::vector<uint8_t>{'O', 'R', 'V', 'S', 'I', 'M', 'K', 'N'}));
    EXPECT_EQ(f.GetText().rfind(title(" == "), 0), 0u) << f.GetText();
}

}  // namespace
