// The terminal view over a serial line of its own (a fake line on COM3) both ways, its port and
// rate lists, its settings and its log; and on the debug link's port, where the program output
// of a C program on the simulated board comes to it instead of the printf view.
#include "debugger/views/terminal_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/views/printf_view.h"
#include "platform/testing/fake_serial.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"
#include "tests/debugger/target/board_session_fixture.h"
#include "tests/debugger/target/debug_program.h"
#include "tests/debugger/views/view_frame.h"
#include "tests/debugger/views/view_waits.h"

namespace {

using ravel_test::eventually;
using ravel_test::unixLines;
using ravel_test::ViewFrame;

// Both fixtures open their WProfile at this key, so a value seeded before a view opens lies where
// the view looks for it, and a value the view stores can be read back by the test.
const char kRoot[] = "Software\\Tarnwick Inc\\Tarnwick Debugger";

// Binary mode keeps every CR and LF as it is on disk, which the exact comparison of the log relies
// on. A file that cannot be opened gives an empty string rather than an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the terminal view against two fake lines, COM3 and COM6, with no target connected. A case
// may store settings first, since the view takes them up when it opens; it then calls open(),
// sends bytes in at the far end of a line and looks at the buffer, the window text or the stored
// settings. Received bytes arrive through the view's reader, so checks on them wait with
// eventually().
class TerminalView : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        // The buffer outlasts the views: no text and no count from an earlier case.
        terminalBuffer.Clear();
        // The exact "Recv: 16" check needs the count to start from zero.
        terminalBuffer.received = 0;
        line = platform::FakeSerialLine::create();
        line->setHasModemLines(false);
        other = platform::FakeSerialLine::create();
        // Only ports 3 and 6 exist; any other number gives null and "absent", which is why the
        // port list has just two entries. The error pointer is tested because a caller may pass
        // none.
        platform::setSerialPortFactory(
            [this](int port, std::string* error) -> std::unique_ptr<platform::SerialDevice> {
                if (port == 3) return line->open(error);
                if (port == 6) return other->open(error);
                if (error) *error = "absent";
                return nullptr;
            });
        // Answers each message box with OK at once, so that no case stops to wait for a user.
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
        SetBeepHook([this](unsigned) { ++beeps; });
        ASSERT_TRUE(Debugger::CreateDebugger(kNoTargetRabbit, true, false));
        debugger = Debugger::GetDebugger();
        ASSERT_TRUE(frame.Create());
        debugger->mainWindow = &frame;
        settings.SetRegistryKey(kRoot, false);
        // Set again for each case, because choosing another port in the view overwrites it: the
        // port list case leaves 6 here.
        settings.SetInt("Options", "Terminal COM Port", 3, "");
    }
    void TearDown() override {
        // The view goes first, while the debugger, the frame and the fake lines it may still use
        // exist. Single() is null when the case opened no view.
        if (ViewTerminal* v = ViewTerminal::Single()) {
            v->Destroy();
            delete v;
        }
        delete debugger;
        frame.Destroy();
        // The port factory and the beep and message box hooks capture this fixture, so they must
        // be taken out before it is destroyed. An empty function removes each one.
        platform::setSerialPortFactory({});
        WCommonDialogs::SetResponder({});
        SetBeepHook({});
        WMessageBox::SetResponder({});
    }
    // Call it once in a case at most: OpenTerminalView returns null when the view is already
    // there, and the expectation would fail.
    ViewTerminal* open() {
        EXPECT_NE(ViewTerminal::OpenTerminalView(&frame), nullptr);
        wtesting::ProcessEvents();
        return ViewTerminal::Single();
    }
    std::string written() {
        platform::SerialBytes bytes = line->takeWritten();
        return std::string(bytes.begin(), bytes.end());
    }

    std::shared_ptr<platform::FakeSerialLine> line, other;
    WProfile settings;
    // Null until SetUp has made the debugger. GoogleTest runs TearDown even after a failed SetUp,
    // and deleting null does nothing.
    Debugger* debugger = nullptr;
    ViewFrame frame;
    std::vector<std::string> boxes;
    int beeps = 0;
};

TEST_F(TerminalView, TextComesFromTheLineAndKeysGoOutOnIt) {
    // With no view open the port is -1, although the settings already hold 3.
    EXPECT_EQ(ViewTerminal::GetTerminalComPort(), -1);
    ViewTerminal* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ViewTerminal::GetTerminalComPort(), 3);
    EXPECT_TRUE(view->LinkOpen());
    EXPECT_TRUE(view->ReaderRunning());
    EXPECT_EQ(view->Caption(), "Terminal = COM3 - 115200");
    EXPECT_EQ(line->rate(), 115200);
    // Opening a second time brings the view forward and makes nothing.
    EXPECT_EQ(ViewTerminal::OpenTerminalView(&frame), nullptr);

    // Thirteen bytes go in. The LF is stored as CR LF, one more character, and the tab after
    // "world" fills columns 5 to 7 with three spaces, two more than the byte itself: 13 + 1 + 2 =
    // 16.
    line->send({'h', 'e', 'l', 'l', 'o', '\n', 'w', 'o', 'r', 'l', 'd', '\t', '!'});
    EXPECT_TRUE(eventually([&] { return unixLines(view->Text().GetText()) == "hello\nworld   !"; }))
        << view->Text().GetText();
    // The tab's spaces count as received characters, as does the CR before the LF.
    EXPECT_TRUE(eventually([&] { return view->ReceivedText() == "Recv: 16"; }))
        << view->ReceivedText();

    view->Text().SetFocus();
    wtesting::TypeText(view->Text(), "ab");
    // Ctrl+C is not taken as a copy command here: it goes out on the line as the control byte
    // 0x03, after the two typed letters.
    wtesting::PressKey(*view, 'C', FCONTROL);
    EXPECT_EQ(written(), std::string("ab\x03"));
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(wtesting::SaveImage(
        *view, std::string(ORVANE_TEST_OUTPUT_DIR) + "/debugger-terminal-view.png"));

    // The popup's Clear empties the buffer and the text.
    view->Popup()->FindItem(ViewTerminal::kClear)->Click();
    EXPECT_EQ(terminalBuffer.Text(), "");
    EXPECT_EQ(view->Text().GetText(), "");
}

TEST_F(TerminalView, PortAndRateListsAndARefusedRate) {
    // COM1 and COM2 are absent: the list starts with the terminal's COM3, selected.
    line->setAcceptedRates([](int rate) { return rate <= 115200; });
    ViewTerminal* view = open();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->PortList().GetCount(), 2);
    EXPECT_EQ(view->PortList().GetItemText(0), "  COM3");
    EXPECT_EQ(view->PortList().GetItemText(1), "  COM6");
    EXPECT_EQ(view->PortList().GetSelected(), 0);
    EXPECT_EQ(view->RateList().GetItemText(view->RateList().GetSelected()), "  115200");

    // A rate the port refuses is taken back.
    view->RateList().SetSelected(0);  // 460800
    // The test calls the handler itself after moving the selection, as it does for the port list
    // and the check boxes below.
    view->RateSelected();
    EXPECT_EQ(view->Caption(), "Terminal = COM3 - 115200");
    // The default of 0 makes a missing entry fail too, so the rate in use must really be stored
    // after the refusal.
    EXPECT_EQ(settings.GetInt("Options", "Terminal COM Rate", 0, ""), 115200);
    EXPECT_EQ(view->RateList().GetItemText(view->RateList().GetSelected()), "  115200");
    view->RateList().SetSelected(3);  // 57600
    view->RateSelected();
    EXPECT_EQ(line->rate(), 57600);
    EXPECT_EQ(view->Caption(), "Terminal = COM3 - 57600");
    EXPECT_EQ(settings.GetInt("Options", "Terminal COM Rate", 0, ""), 57600);

    // Another port: the reader moves to it.
    view->PortList().SetSelected(1);
    // Moving closes the old line and opens the new one, and the rate chosen before, 57600, goes
    // along to COM6.
    view->PortSelected();
    EXPECT_EQ(ViewTerminal::GetTerminalComPort(), 6);
    EXPECT_EQ(settings.GetInt("Options", "Terminal COM Port", 0, ""), 6);
    EXPECT_FALSE(line->isOpen());
    EXPECT_TRUE(other->isOpen());
    EXPECT_EQ(view->Caption(), "Terminal = COM6 - 57600");
    other->send({'x', '\n'});
    EXPECT_TRUE(eventually([&] { return unixLines(view->Text().GetText()) == "x\n"; }));
}

// The line and the caption use the stored 300 as it is. The list has no such entry and falls back
// to index 1, 230400, so its selection does not tell the real rate here, and making that selection
// must not change the rate.
TEST_F(TerminalView, AStoredRateOutsideTheListRunsButSelectsTheSecondEntry) {
    settings.SetInt("Options", "Terminal COM Rate", 300, "");
    ViewTerminal* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(line->rate(), 300);
    EXPECT_EQ(view->RateList().GetItemText(view->RateList().GetSelected()), "  230400");
    EXPECT_EQ(view->Caption(), "Terminal = COM3 - 300");
}

TEST_F(TerminalView, TheCrSettingAndTheLog) {
    // Stored before the view opens, because the box takes its first state from it. With 0 an LF
    // enters the buffer without a CR.
    settings.SetInt("Options", "Terminal CR", 0, "");
    ViewTerminal* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->CrBox().GetCheck());
    line->send({'a', '\n'});
    EXPECT_TRUE(eventually([&] { return terminalBuffer.Text() == "a\n"; }));

    const std::string log = (std::filesystem::current_path() / "terminal.log").string();
    WCommonDialogs::SetResponder([&](const WCommonDialogRequest& r) {
        EXPECT_EQ(r.title, "Log filename");
        WCommonDialogAnswer a;
        a.accepted = true;
        a.path = log;
        return a;
    });
    view->LogBox().SetCheck(true);
    // With the box ticked this asks for a file name through the responder above and starts the
    // log. The box's label then shows the file name without its folder.
    view->LogClicked();
    EXPECT_TRUE(view->Logging());
    EXPECT_EQ(view->LogBox().GetText(), "Logging: terminal.log");
    view->CrBox().SetCheck(true);
    view->CrClicked();
    EXPECT_EQ(settings.GetInt("Options", "Terminal CR", 0, ""), 1);
    line->send({'b', '\n'});
    // The setting acts on bytes that arrive from now on: "a\n" stays as it was stored and only the
    // new LF gains a CR.
    EXPECT_TRUE(eventually([&] { return terminalBuffer.Text() == "a\nb\r\n"; }));
    // Unticked, the log is closed and later bytes stay out of it.
    view->LogBox().SetCheck(false);
    view->LogClicked();
    EXPECT_FALSE(view->Logging());
    EXPECT_EQ(view->LogBox().GetText(), "Log data to file");
    line->send({'c'});
    EXPECT_TRUE(eventually([&] { return terminalBuffer.Text().ends_with("c"); }));
    // The 'a' came before the log was opened and the 'c' after it was closed. The CR added for the
    // buffer is not in the file, which holds the LF as received. A log left by an earlier run must
    // be overwritten, not appended to, for this to match.
    EXPECT_EQ(readFile(log), "b\n");

    // A log that cannot be created leaves the box unticked.
    WCommonDialogs::SetResponder([&](const WCommonDialogRequest&) {
        WCommonDialogAnswer a;
        a.accepted = true;
        // The dialog is accepted, so it is the failed creation in a missing folder, not a
        // cancelled choice, that clears the box.
        a.path = "/nonexistent/folder/x.log";
        return a;
    });
    view->LogBox().SetCheck(true);
    view->LogClicked();
    EXPECT_FALSE(view->Logging());
    EXPECT_FALSE(view->LogBox().GetCheck());
}

TEST_F(TerminalView, ThePortIsLetGoAndTakenAgain) {
    ViewTerminal* view = open();
    ASSERT_NE(view, nullptr);
    ViewTerminal::EnableComPort(4, false);  // not the terminal's port: nothing
    EXPECT_TRUE(view->LinkOpen());
    // Giving up the port stops the reader and closes the device itself, so another user can open
    // it; the view stays open meanwhile.
    ViewTerminal::EnableComPort(3, false);
    EXPECT_FALSE(view->LinkOpen());
    EXPECT_FALSE(view->ReaderRunning());
    EXPECT_FALSE(line->isOpen());
    // Keys beep while the port is away.
    view->Text().SetFocus();
    wtesting::TypeText(view->Text(), "z");
    EXPECT_EQ(beeps, 1);
    ViewTerminal::EnableComPort(3, true);
    EXPECT_TRUE(view->LinkOpen());
    EXPECT_TRUE(view->ReaderRunning());
    line->send({'k'});
    EXPECT_TRUE(eventually([&] { return terminalBuffer.Text() == "k"; }));
}

// ---- on the debug link's port ---------------------------------------------------------------------

const char kHello[] =
    "#include <stdio.h>\n"
    "int main(void) {\n"
    "    printf(\"hello\\nterminal\");\n"
    "    return 0;\n"
    "}\n";

// Runs the terminal view on COM1, the port the debug link to the simulated board uses. The
// debugger comes from BoardSession, so the base SetUp has to run before the frame is attached to
// it. In TearDown the windows go before the base session, and the frame goes last because the
// debugger's mainWindow points at it.
class TerminalOnTheDebugPort : public ravel_test::BoardSession {
protected:
    void SetUp() override {
        terminalBuffer.Clear();
        printfBuffer.Clear();
        BoardSession::SetUp();
        ASSERT_TRUE(frame.Create());
        debugger->mainWindow = &frame;
        SetBeepHook([this](unsigned) { ++beeps; });
        WProfile settings;
        settings.SetRegistryKey(kRoot, false);
        settings.SetInt("Options", "Terminal COM Port", 1, "");
    }
    void TearDown() override {
        if (ViewTerminal* v = ViewTerminal::Single()) {
            v->Destroy();
            delete v;
        }
        DebugWindow::CloseAll();
        wtesting::ProcessEvents();
        SetBeepHook({});
        BoardSession::TearDown();
        frame.Destroy();
    }
    ViewFrame frame;
    int beeps = 0;
};

// Follows COM1 through three owners: the terminal alone, the debug link once connected, and the
// terminal again after the disconnect. The terminal is opened before connecting so that both
// handovers can be seen.
TEST_F(TerminalOnTheDebugPort, ProgramOutputComesHereAndThePrintfViewCloses) {
    const std::string folder = (std::filesystem::current_path() / "hello").string();
    std::string error = ravel_test::buildDebugProgram(folder, {{"hello.c", kHello}}, "hello", true);
    ASSERT_TRUE(error.empty()) << error;
    // Before the debugger connects, the terminal has COM1 to itself.
    ASSERT_NE(ViewTerminal::OpenTerminalView(&frame), nullptr);
    wtesting::ProcessEvents();
    ViewTerminal* view = ViewTerminal::Single();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->LinkOpen());
    EXPECT_EQ(ViewTerminal::GetTerminalComPort(), 1);
    // Connecting takes the port from it.
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    EXPECT_FALSE(view->LinkOpen());
    EXPECT_FALSE(view->ReaderRunning());
    // While the terminal shares the debug link's port, no printf view opens.
    EXPECT_EQ(debugger->OpenPrintf(), nullptr);
    EXPECT_EQ(ViewPrintf::Single(), nullptr);

    debugger->Load(folder + "/hello", kLoadAll);
    ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
    // The end of loading is not enough to go on: Run waits until the target has stopped and the
    // monitor thread has ended.
    ASSERT_TRUE(
        waitFor([&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); }));
    debugger->Run();
    EXPECT_TRUE(waitFor([&] { return terminalBuffer.Text() == "hello\r\nterminal"; }, 20000))
        << terminalBuffer.Text();
    // Waited for separately, since the window's text can lag behind the buffer. Line ends are
    // brought to LF before comparing.
    EXPECT_TRUE(waitFor([&] { return unixLines(view->Text().GetText()) == "hello\nterminal"; }));
    // The output has one receiver: what the terminal shows is not also kept for the printf view.
    EXPECT_EQ(printfBuffer.Text(), "");
    // Typed keys have no port of the terminal's own to go to.
    beeps = 0;
    view->Text().SetFocus();
    wtesting::TypeText(view->Text(), "q");
    EXPECT_EQ(beeps, 1);

    // Disconnected, the debugger hands the port back.
    debugger->Disable(true);
    EXPECT_TRUE(view->LinkOpen());
    EXPECT_TRUE(view->ReaderRunning());
}

// The reverse order of the case above: the printf view is open first, and opening the terminal on
// the same port closes it and clears printfOpened.
TEST_F(TerminalOnTheDebugPort, APrintfViewClosesWhenTheTerminalTakesTheDebugPort) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    ASSERT_NE(debugger->OpenPrintf(), nullptr);
    wtesting::ProcessEvents();
    ASSERT_NE(ViewPrintf::Single(), nullptr);
    ASSERT_NE(ViewTerminal::OpenTerminalView(&frame), nullptr);
    wtesting::ProcessEvents();
    ViewTerminal* view = ViewTerminal::Single();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ViewPrintf::Single(), nullptr);
    EXPECT_FALSE(debugger->printfOpened.load());
    // The debug link holds the port: the terminal opens nothing of its own.
    EXPECT_FALSE(view->LinkOpen());
    // The list still offers COM1 as the terminal's port, although the view has not opened it.
    EXPECT_EQ(view->PortList().GetItemText(0), "  COM1");
}

}  // namespace
