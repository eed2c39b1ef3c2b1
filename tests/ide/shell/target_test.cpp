// Connecting to the target on the connect thread and the commands that act on it, with the
// simulated board on COM1.
#include "tests/ide/shell/shell_frame.h"

#include <fstream>

#include "platform/ui/dialogs.h"

namespace {

namespace fs = std::filesystem;
using shell_test::BoardFrame;

class Target : public BoardFrame {
protected:
    void SetUp() override {
        BoardFrame::SetUp();
        // The debug options dialog: records the port it was shown with and answers with
        // `chosenPort` (OK) or Cancel when it is 0.
        shell::Hooks().debugOptions = [this](TarnwickOrvane&, int& port, int& rate) {
            optionsShownWith.push_back(port);
            if (chosenPort == 0) return false;
            port = chosenPort;
            rate = 115200;
            setPort(port);
            return true;
        };
        WApplication::SetKeyboardModifiersForTesting(0);
    }
    void TearDown() override {
        BoardFrame::TearDown();
        shell::Hooks().debugOptions = nullptr;
        WApplication::SetArgumentsForTesting(std::nullopt);
        WCommonDialogs::SetResponder({});
    }
    bool itemEnabled(int id) { return frame->MenuItem(id)->IsEnabled(); }
    std::vector<int> optionsShownWith;
    int chosenPort = 0;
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
    EXPECT_EQ(f.GetText().rfind("Tarnwick Orvane == ", 0), 0u) << f.GetText();
    EXPECT_GT(f.GetText().size(), std::string("Tarnwick Orvane == ").size());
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
    EXPECT_EQ(f.GetText(), "Tarnwick Orvane");
    f.MenuItem(1117)->Click();
    ASSERT_TRUE(connected());
    // Reset processor lets the target go.
    f.MenuItem(1116)->Click();
    wtesting::ProcessEvents();
    EXPECT_FALSE(f.Connected());
    EXPECT_EQ(f.StatusBar()->GetPaneText(1), "Not connected");
    EXPECT_TRUE(itemEnabled(1117));
    EXPECT_FALSE(itemEnabled(1118));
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
    // The dialog came with the stored port and was cancelled: nothing changed.
    EXPECT_EQ(optionsShownWith, (std::vector<int>{7}));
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
    EXPECT_EQ(optionsShownWith, (std::vector<int>{7, 7}));
    EXPECT_EQ(storedPort(), 1);
}

TEST_F(Target, ACommandLinePortWinsUntilTheDebugOptionsAreUsed) {
    setPort(7);
    WApplication::SetArgumentsForTesting(std::vector<std::string>{"-com=1"});
    TarnwickOrvane& f = startFrame();
    ASSERT_TRUE(connected());
    EXPECT_TRUE(optionsShownWith.empty());
    EXPECT_EQ(storedPort(), 7);
    // Debug Options forgets the command line's port even when it is cancelled.
    f.MenuItem(1134)->Click();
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
