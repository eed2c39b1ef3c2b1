// Connecting to the target on the connect thread and the commands that act on it, with the
// simulated board on COM1.
#include "tests/ide/shell/shell_frame.h"

#include <fstream>

#include "ide/options/debug_options.h"
#include "platform/ui/dialogs.h"

namespace {

namespace fs = std::filesystem;
using shell_test::BoardFrame;

class Target : public BoardFrame {
protected:
    void SetUp() override {
        BoardFrame::SetUp();
        answerDebugOptions();
        WApplication::SetKeyboardModifiersForTesting(0);
    }
    void TearDown() override {
        answering = false;
        BoardFrame::TearDown();
        WApplication::SetArgumentsForTesting(std::nullopt);
        WCommonDialogs::SetResponder({});
    }
    // Answers each debug options dialog as the user would: records the port its COM Port page
    // shows (-1: None), then picks `chosenPort` and OK, or Cancel when it is 0.
    void answerDebugOptions() {
        wtesting::OnNextModal([this](WDialog& d) {
            auto* dialog = dynamic_cast<options::DebugOptions*>(&d);
            if (!answering || !dialog) return d.Dismiss(0);
            answerDebugOptions();
            wtesting::ProcessEvents();  // the ports are tried once the page shows
            WForm* page = dialog->PageAt(options::DebugOptions::kCommTab);
            int shown = -1;
            for (int port = 1; port <= 15; ++port)
                if (static_cast<WOptionButton*>(
                        page->GetControl(options::DebugOptionsComm::PortButton(port)))
                        ->GetCheck())
                    shown = port;
            optionsShownWith.push_back(shown);
            if (chosenPort == 0) return clickMiddle(*dialog->Button(103));
            clickMiddle(*page->GetControl(options::DebugOptionsComm::PortButton(chosenPort)));
            clickMiddle(*dialog->Button(102));
        });
    }
    bool itemEnabled(int id) { return frame->MenuItem(id)->IsEnabled(); }
    std::vector<int> optionsShownWith;
    int chosenPort = 0;
    bool answering = true;
};

TEST_F(Target, StartUpConnectsToTheStoredPortOnItsOwnThread) {
    TarnwickOrvane& f = startFrame();
    ASSERT_TRUE(connected());
    EXPECT_TRUE(optionsShownWith.empty());
    EXPECT_FALSE(itemEnabled(1117));
    EXPECT_TRUE(itemEnabled(1118));
    EXPECT_TRUE(itemEnabled(1134));
    EXPECT_FALSE(f.Toolbar()->IsButtonEnabled(116));
    // The debugger names the board it found in the title.
    EXPECT_EQ(f.GetText().rfind(title(" == "), 0), 0u) << f.GetText();
    EXPECT_GT(f.GetText().size(), title(" == ").size());
    // Minimize debug views toggles, and its caption with it.
    f.MenuItem(1093)->Click();
    EXPECT_EQ(f.menus.Caption(1093), "Restore debug Windows");
    EXPECT_TRUE(f.debugger->viewsMinimized.load());
    f.MenuItem(1093)->Click();
    EXPECT_EQ(f.menus.Caption(1093), "&Minimize debug views");
    EXPECT_EQ(f.MenuItem(1093)->GetText(), "&Minimize debug views\tAlt+Z");
    // Disconnect frees the port; Connect to system tries again with the stored port.
    f.MenuItem(1118)->Click();
    wtesting::ProcessEvents();
    EXPECT_FALSE(f.Connected());
    EXPECT_TRUE(itemEnabled(1117));
    EXPECT_FALSE(itemEnabled(1118));
    EXPECT_EQ(f.GetText(), title());
    f.MenuItem(1117)->Click();
    ASSERT_TRUE(connected());
    // Reset processor restarts the board, and the frame connects to it again.
    f.MenuItem(1116)->Click();
    ASSERT_TRUE(connected(30000));
    EXPECT_NE(f.StatusBar()->GetPaneText(1), "Not connected");
    EXPECT_FALSE(itemEnabled(1117));
    EXPECT_TRUE(itemEnabled(1118));
}

TEST_F(Target, WithoutAPortConnectAsksForOneFirst) {
    setPort(-1);
    TarnwickOrvane& f = startFrame();
    EXPECT_TRUE(waitFor([&] { return !f.connectThread.IsActive(); }));
    wtesting::ProcessEvents();
    EXPECT_FALSE(f.Connected());
    EXPECT_TRUE(optionsShownWith.empty());
    // No port: the debugger is let go and Connect to system waits for the user.
    EXPECT_TRUE(itemEnabled(1117));
    EXPECT_FALSE(itemEnabled(1118));
    chosenPort = 1;
    f.MenuItem(1117)->Click();
    EXPECT_EQ(optionsShownWith, (std::vector<int>{-1}));
    EXPECT_TRUE(connected());
    EXPECT_EQ(storedPort(), 1);
}

TEST_F(Target, APortThatDoesNotAnswerIsReportedAndAnotherAskedFor) {
    setenv("ORVANE_COM7", "/nonexistent/tty7", 1);
    setPort(7);
    TarnwickOrvane& f = startFrame();
    EXPECT_TRUE(waitFor([&] { return !f.connectThread.IsActive(); }));
    wtesting::ProcessEvents();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text.rfind("Previously defined port COM7 is not available.", 0), 0u)
        << boxes[0].text;
    // The dialog came up, with no port picked since the stored one does not answer, and was
    // cancelled: nothing changed.
    EXPECT_EQ(optionsShownWith, (std::vector<int>{-1}));
    EXPECT_FALSE(f.Connected());
    EXPECT_EQ(storedPort(), 7);
    EXPECT_TRUE(itemEnabled(1117));
    EXPECT_FALSE(itemEnabled(1118));
    EXPECT_TRUE(itemEnabled(1134));
    // Choosing a port that answers connects.
    chosenPort = 1;
    boxes.clear();
    f.MenuItem(1117)->Click();
    EXPECT_TRUE(connected());
    EXPECT_EQ(optionsShownWith, (std::vector<int>{-1, -1}));
    EXPECT_EQ(storedPort(), 1);
}

TEST_F(Target, ACommandLinePortWinsUntilTheDebugOptionsAreUsed) {
    setPort(7);
    WApplication::SetArgumentsForTesting(std::vector<std::string>{"-com=1"});
    TarnwickOrvane& f = startFrame();
    ASSERT_TRUE(connected());
    EXPECT_TRUE(optionsShownWith.empty());
    EXPECT_EQ(storedPort(), 7);
    // Options > Debug Options opens the dialog, and forgets the command line's port even when
    // it is cancelled.
    f.MenuItem(1134)->Click();
    EXPECT_EQ(optionsShownWith, (std::vector<int>{-1}));  // COM7 is not there: None
    EXPECT_EQ(f.commandLinePort, 0);
}

// Opening a program file when no project is open.
class OpenProgram : public shell_test::ShellFrame {
protected:
    void TearDown() override {
        ShellFrame::TearDown();
        WCommonDialogs::SetResponder({});
    }
    void choose(const std::string& path) {
        WCommonDialogs::SetResponder([path, this](const WCommonDialogRequest& r) {
            requests.push_back(r);
            WCommonDialogAnswer a;
            a.accepted = true;
            a.path = path;
            return a;
        });
    }
    std::vector<WCommonDialogRequest> requests;
};

TEST_F(OpenProgram, AMissingFileIsReported) {
    TarnwickOrvane& f = startFrame();
    std::string path = (fs::current_path() / "absent").string();
    choose(path);
    f.OpenProgram(kLoadAll);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Open program");
    EXPECT_EQ(requests[0].filter, "Program file (*.tvx)");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "File \"" + path + ".tvx\" cannot be loaded.");
    EXPECT_EQ(f.Project(), nullptr);
}

TEST_F(OpenProgram, AProjectBesideTheProgramOpensInstead) {
    TarnwickOrvane& f = startFrame();
    fs::create_directories("app");
    std::ofstream("app/prog.tvx") << "";
    {
        std::ofstream prj("app/prog.prj");
        prj << "";
    }
    // An empty project file is not a project: the open is refused, but it was the project
    // that the frame tried, not the program.
    choose((fs::current_path() / "app/prog").string());
    f.OpenProgram(kLoadAll);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Project \"" + (fs::current_path() / "app/prog.prj").string() + "\" cannot be opened.");
    // Without the project it is the program, which needs the board.
    fs::remove("app/prog.prj");
    boxes.clear();
    f.OpenProgram(kLoadDebugInfo);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cannot load program '" + (fs::current_path() / "app/prog.tvx").string() +
                                 "' without a connection to a target system.");
    EXPECT_EQ(f.Project(), nullptr);
}

}  // namespace

namespace {

TEST_F(Target, AProgramNamedAtStartOpensOnceTheDebuggerIsConnected) {
    std::string program = (fs::current_path() / "prog.tvx").string();
    WApplication::SetArgumentsForTesting(std::vector<std::string>{program});
    TarnwickOrvane& f = startFrame();
    EXPECT_EQ(f.queuedProgram, program);
    ASSERT_TRUE(connected());
    // It opens in a program window of its own.
    ASSERT_TRUE(waitFor([&] { return f.Project() != nullptr; }));
    EXPECT_TRUE(f.Project()->programOnly);
    EXPECT_EQ(fs::path(f.Project()->GetProjectPath()).stem(), "prog");
    EXPECT_TRUE(f.queuedProgram.empty());
}

}  // namespace
