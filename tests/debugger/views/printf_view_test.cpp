// The printf view: program output of a C program on the simulated board shown through the
// printf buffer's wrapping and line limit, the view opened by the IDE on the first output, and
// the view's own commands.
#include "debugger/views/printf_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "debugger/core/debugger.h"
#include "platform/base/registered_messages.h"
#include "platform/testing/fake_serial.h"
#include "platform/ui/application.h"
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

const char kRoot[] = "Software\\Tarnwick Inc\\Tarnwick Debugger";

// The IDE's side of "CMDOpenDebugWindow": the frame opens the view through the debugger.
class IdeFrame : public ViewFrame {
public:
    IdeFrame() {
        AddEventHandler(WEventId::Message, [this](WEventData& d) {
            if (d.message != platform::registerWindowMessage("CMDOpenDebugWindow")) return false;
            opens.push_back(d.wParam);
            if (d.wParam == kKindPrintf && openViews) Debugger::GetDebugger()->OpenPrintf();
            return true;
        });
    }
    std::vector<intptr_t> opens;
    bool openViews = true;
};

// ---- a program on the board -------------------------------------------------------------------

const char kLines[] =
    "#include <stdio.h>\n"
    "int main(void) {\n"
    "    int i;\n"
    "    for (i = 0; i < 5; i++) printf(\"%d: abcdefghijklmnopqrstuvwxyz\\n\", i);\n"
    "    printf(\"end\");\n"
    "    return 0;\n"
    "}\n";

struct Shaping {
    const char* name;
    int wrapOn;     // [Options] WrapOn, -1: not set
    int lineLimit;  // [Options] LineLimit, -1: not set
    std::string text;
};

void PrintTo(const Shaping& s, std::ostream* out) { *out << s.name; }

std::string line(int i) { return std::to_string(i) + ": abcdefghijklmnopqrstuvwxyz\r\n"; }

class PrintfOnTheBoard : public ravel_test::BoardSession,
                         public ::testing::WithParamInterface<Shaping> {
protected:
    void SetUp() override {
        // The settings are read when the debugger is made.
        WProfile settings;
        settings.SetRegistryKey(kRoot, false);
        if (GetParam().wrapOn >= 0) settings.SetInt("Options", "WrapOn", GetParam().wrapOn, "");
        if (GetParam().lineLimit >= 0)
            settings.SetInt("Options", "LineLimit", GetParam().lineLimit, "");
        BoardSession::SetUp();
        ASSERT_TRUE(frame.Create());
        debugger->mainWindow = &frame;
    }
    void TearDown() override {
        // Output of a program still running must not open a view in a frame about to go.
        frame.openViews = false;
        DebugWindow::CloseAll();
        wtesting::ProcessEvents();
        BoardSession::TearDown();
        frame.Destroy();
    }
    IdeFrame frame;
};

TEST_P(PrintfOnTheBoard, TheProgramsOutputLandsInThePrintfView) {
    const std::string folder = (std::filesystem::current_path() / "lines").string();
    std::string error = ravel_test::buildDebugProgram(folder, {{"lines.c", kLines}}, "lines", true);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    debugger->Load(folder + "/lines", kLoadAll);
    ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
    ASSERT_TRUE(
        waitFor([&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); }));
    debugger->Run();
    ASSERT_TRUE(waitFor([&] { return debugger->PrintfText().ends_with("end"); }, 20000))
        << debugger->PrintfText();
    EXPECT_EQ(debugger->PrintfText(), GetParam().text);

    // The first byte asked the IDE for the view, which shows the whole text.
    ASSERT_FALSE(frame.opens.empty());
    EXPECT_EQ(frame.opens.front(), kKindPrintf);
    ViewPrintf* view = ViewPrintf::Single();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(debugger->printfOpened.load());
    EXPECT_TRUE(waitFor([&] {
        return unixLines(view->Text().GetText()) == unixLines(GetParam().text);
    })) << view->Text().GetText();
    if (GetParam().wrapOn == -1 && GetParam().lineLimit == -1) {
        EXPECT_TRUE(wtesting::SaveImage(
            *view, std::string(ORVANE_TEST_OUTPUT_DIR) + "/debugger-printf-view.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PrintfOnTheBoard,
    ::testing::Values(
        Shaping{"defaults", -1, -1, line(0) + line(1) + line(2) + line(3) + line(4) + "end"},
        Shaping{"wrapped", 10, -1,
                "0: abcdefg\r\nhijklmnopq\r\nrstuvwxyz\r\n1: abcdefg\r\nhijklmnopq\r\n"
                "rstuvwxyz\r\n2: abcdefg\r\nhijklmnopq\r\nrstuvwxyz\r\n3: abcdefg\r\n"
                "hijklmnopq\r\nrstuvwxyz\r\n4: abcdefg\r\nhijklmnopq\r\nrstuvwxyz\r\nend"},
        Shaping{"line limit", -1, 2, line(3) + line(4) + "end"},
        Shaping{"wrapped lines count", 10, 4,
                "rstuvwxyz\r\n4: abcdefg\r\nhijklmnopq\r\nrstuvwxyz\r\nend"},
        Shaping{"no wrapping", 0, 1, line(4) + "end"}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

// ---- the view's commands ------------------------------------------------------------------------

class PrintfView : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        printfBuffer.Clear();
        ViewPrintf::ForgetAutoOpen();
        ASSERT_TRUE(Debugger::CreateDebugger(kNoTargetRabbit, true, false));
        debugger = Debugger::GetDebugger();
        ASSERT_TRUE(frame.Create());
        debugger->mainWindow = &frame;
        // Live, so that the views show and take keys.
        debugger->connected = true;
        debugger->kernelAlive = true;
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
        SetBeepHook([this](unsigned) { ++beeps; });
    }
    void TearDown() override {
        DebugWindow::CloseAll();
        wtesting::ProcessEvents();
        debugger->connected = false;
        SetBeepHook({});
        WMessageBox::SetResponder({});
        delete debugger;
        frame.Destroy();
        // What a case read or set for AutoOpen does not reach the cases after it.
        ViewPrintf::ForgetAutoOpen();
    }
    void write(const std::string& bytes) {
        for (unsigned char c : bytes) ViewPrintf::Write(c);
        wtesting::ProcessEvents();
    }
    // Answers the next input box with the text.
    void answer(const std::string& typed) {
        wtesting::OnNextModal([typed](WDialog& d) {
            static_cast<WComboBox*>(wtesting::FindByName(d, "_input"))->SetText(typed);
            static_cast<WCommandButton*>(wtesting::FindByName(d, "OkButton"))->Click();
        });
    }
    ViewPrintf* open() {
        debugger->OpenPrintf();
        wtesting::ProcessEvents();
        return ViewPrintf::Single();
    }
    Debugger* debugger = nullptr;
    IdeFrame frame;
    std::vector<std::string> boxes;
    int beeps = 0;
};

TEST_F(PrintfView, OutputAsksForTheViewUntilItExistsAndTheBufferKeepsEverything) {
    frame.openViews = false;
    write("ab");
    // Once per byte while no view exists.
    EXPECT_EQ(frame.opens, (std::vector<intptr_t>{kKindPrintf, kKindPrintf}));
    ViewPrintf* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(unixLines(view->Text().GetText()), "ab");
    write("c\nd");
    EXPECT_EQ(frame.opens.size(), 2u);
    // The line end shows at once; the partial line with the next timer tick.
    EXPECT_EQ(unixLines(view->Text().GetText()), "abc\n");
    EXPECT_TRUE(eventually([&] { return unixLines(view->Text().GetText()) == "abc\nd"; }));

    // Closed, the view leaves the text in the buffer for the next one.
    view->Close();
    wtesting::ProcessEvents();
    EXPECT_EQ(ViewPrintf::Single(), nullptr);
    EXPECT_FALSE(debugger->printfOpened.load());
    write("e");
    view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(unixLines(view->Text().GetText()), "abc\nde");
}

TEST_F(PrintfView, AutoOpenIsReadOnceAndZeroOpensNothing) {
    debugger->profile.SetInt("Options", "AutoOpen", 0, "WIN.INI");
    write("xy");
    EXPECT_TRUE(frame.opens.empty());
    EXPECT_EQ(printfBuffer.Text(), "xy");
    // Read with the first output and kept while the library is loaded.
    debugger->profile.SetInt("Options", "AutoOpen", 1, "WIN.INI");
    write("z");
    EXPECT_TRUE(frame.opens.empty());
}

TEST_F(PrintfView, PauseClearAndTheCaption) {
    ViewPrintf* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetText(), "Printf");
    view->Popup()->FindItem(ViewPrintf::kPause)->Click();
    EXPECT_EQ(view->GetText(), "Printf (paused)");
    EXPECT_TRUE(view->Popup()->FindItem(ViewPrintf::kPause)->IsChecked());
    write("one\ntwo\n");
    wtesting::ProcessEvents();
    EXPECT_EQ(view->Text().GetText(), "");
    EXPECT_EQ(printfBuffer.Text(), "one\r\ntwo\r\n");
    view->Popup()->FindItem(ViewPrintf::kPause)->Click();
    EXPECT_EQ(view->GetText(), "Printf");
    EXPECT_TRUE(eventually([&] { return unixLines(view->Text().GetText()) == "one\ntwo\n"; }));

    // Delete clears the buffer and the view.
    view->Text().SetFocus();
    wtesting::PressKey(*view, VK_DELETE);
    EXPECT_EQ(printfBuffer.Text(), "");
    EXPECT_EQ(view->Text().GetText(), "");
}

TEST_F(PrintfView, ProgramLoadedClosesTheViewWithAutoClose) {
    debugger->profile.SetInt("Options", "AutoClose", 1, "WIN.INI");
    ViewPrintf* view = open();
    ASSERT_NE(view, nullptr);
    write("old output\n");
    view->ProgramLoaded();
    wtesting::ProcessEvents();
    EXPECT_EQ(ViewPrintf::Single(), nullptr);
    EXPECT_EQ(printfBuffer.Text(), "");
}

TEST_F(PrintfView, BytesToTheTargetNeedARunningProgramAndZeroIsRefused) {
    ViewPrintf* view = open();
    ASSERT_NE(view, nullptr);
    // Not running: typed keys and control codes beep.
    view->Text().SetFocus();
    wtesting::TypeText(view->Text(), "a");
    wtesting::PressKey(*view, 'C', FCONTROL);
    EXPECT_EQ(beeps, 2);
    answer("0x100");
    view->Popup()->FindItem(ViewPrintf::kSendByte)->Click();
    EXPECT_EQ(boxes, (std::vector<std::string>{"0 is a reserved byte."}));
}

TEST_F(PrintfView, AfterALoadTheNextOutputBringsTheViewForwardAndOnTopAfterAStop) {
    for (bool onTop : {false, true}) {
        SCOPED_TRACE(onTop ? "OnTop 1" : "OnTop 0");
        debugger->profile.SetInt("Options", "OnTop", onTop ? 1 : 0, "WIN.INI");
        ViewPrintf* view = open();
        ASSERT_NE(view, nullptr);
        WMDIChild other;
        WDialogTemplate t;
        t.caption = "Editor";
        t.cx = 100;
        t.cy = 50;
        ASSERT_TRUE(other.Create(&frame, t));
        other.Show();
        other.Activate();
        wtesting::ProcessEvents();
        EXPECT_EQ(frame.GetZIndex(view), 1);
        write("a\n");
        // Raised with the first output only when it is to stay on top.
        EXPECT_EQ(frame.GetZIndex(view), onTop ? 0 : 1);
        EXPECT_EQ(view->alwaysOnTop.load(), onTop);

        // A load sends it to the back; the next output brings it forward again.
        frame.PlaceAt(&other, 0);
        view->ProgramLoaded();
        EXPECT_EQ(frame.GetZIndex(view), 1);
        EXPECT_FALSE(view->alwaysOnTop.load());
        write("b\n");
        EXPECT_EQ(frame.GetZIndex(view), 0);
        EXPECT_EQ(view->alwaysOnTop.load(), onTop);

        // A stop takes the on-top state away until the next output.
        view->TargetStopped();
        EXPECT_FALSE(view->alwaysOnTop.load());
        frame.PlaceAt(&other, 0);
        write("c\n");
        EXPECT_EQ(frame.GetZIndex(view), onTop ? 0 : 1);
        EXPECT_EQ(view->alwaysOnTop.load(), onTop);
        view->Close();
        other.Destroy();
        wtesting::ProcessEvents();
    }
}

TEST(PrintfViewOnALink, BytesGoToTheTargetOnTheDebugLink) {
    wtesting::EnsureApplication();
    auto line = platform::FakeSerialLine::create();
    platform::setSerialPortFactory([line](int, std::string* error) { return line->open(error); });
    ASSERT_TRUE(Debugger::CreateDebugger(kRabbitSerial, true, false));
    Debugger* debugger = Debugger::GetDebugger();
    IdeFrame frame;
    ASSERT_TRUE(frame.Create());
    debugger->mainWindow = &frame;
    debugger->connected = true;
    debugger->kernelAlive = true;
    int rate = 115200;
    ASSERT_TRUE(debugger->interface->Open(1, rate));
    ASSERT_NE(debugger->OpenPrintf(), nullptr);
    wtesting::ProcessEvents();
    ViewPrintf* view = ViewPrintf::Single();
    ASSERT_NE(view, nullptr);

    // "Send byte" sends whether or not the program runs.
    wtesting::OnNextModal([](WDialog& d) {
        EXPECT_EQ(d.GetText(), "Send byte");
        static_cast<WComboBox*>(wtesting::FindByName(d, "_input"))->SetText("0x41");
        static_cast<WCommandButton*>(wtesting::FindByName(d, "OkButton"))->Click();
    });
    view->Popup()->FindItem(ViewPrintf::kSendByte)->Click();
    EXPECT_EQ(line->takeWritten(), (platform::SerialBytes{0x41}));
    // Keys and Ctrl codes go while it runs.
    debugger->running = true;
    view->Text().SetFocus();
    wtesting::TypeText(view->Text(), "k");
    wtesting::PressKey(*view, 'C', FCONTROL);
    EXPECT_EQ(line->takeWritten(), (platform::SerialBytes{'k', 3}));
    debugger->running = false;

    DebugWindow::CloseAll();
    wtesting::ProcessEvents();
    debugger->connected = false;
    debugger->interface->Close();
    delete debugger;
    frame.Destroy();
    platform::setSerialPortFactory({});
}

}  // namespace
