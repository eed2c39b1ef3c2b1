#pragma once
// The IDE's main window as the program makes it, in a test: the settings are the test's own, the
// message boxes are answered and kept, and the frame is closed through its close road at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "common/profile.h"
#include "debugger/core/debugger.h"
#include "ide/project/dialogs/project_wizard_form.h"
#include "ide/project/ide_settings.h"
#include "ide/project/project.h"
#include "ide/shell/main_window.h"
#include "ide/shell/program.h"
#include "ide/shell/shell_resources.h"
#include "outside/board/sim_board.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace shell_test {

class ShellFrame : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
        // No connection attempt at start unless a test asks for one.
        WApplication::SetKeyboardModifiersForTesting(FSHIFT);
    }
    void TearDown() override {
        // A close the case's answers refused (a change kept) is taken again with every question
        // answered No, so that no window of this frame is left for the next case.
        if (frame && frame->IsValid()) {
            frame->Close();
            wtesting::ProcessEvents();
            WMessageBox::SetResponder([](const WMessageBoxRequest& r) {
                const unsigned buttons = r.style & 0xF;
                return buttons == MB_YESNO || buttons == MB_YESNOCANCEL
                           ? WMessageBoxReturn(IDNO)
                           : WMessageBox::DefaultAnswer(r.style);
            });
        }
        closeFrame();
        WApplication::SetKeyboardModifiersForTesting(std::nullopt);
        WMessageBox::SetResponder({});
        WCommonDialogs::SetResponder({});
    }
    // Adding a file starts the project's up-to-date check on a thread of its own, and the build
    // commands stay greyed until its end reaches the menus, as a user sees them: a click on Make
    // before then does nothing. Waits for that end, as a user waits for the commands.
    void awaitProjectCheck() {
        project::ProjectForm* p = frame ? frame->Project() : nullptr;
        for (int i = 0; p && p->checkThread.IsActive() && i < 3000; ++i) {
            wtesting::ProcessEvents();
            p->checkThread.Wait(10);
        }
        wtesting::ProcessEvents();
    }
    // The file dialog's answer from now on: the one file.
    static void chooseFile(const std::string& path) {
        WCommonDialogs::SetResponder([path](const WCommonDialogRequest&) {
            WCommonDialogAnswer a;
            a.accepted = true;
            a.path = path;
            a.paths = {path};
            return a;
        });
    }
    static void setSetting(const std::string& key, int value) {
        project::ideSettings().SetInt("Settings", key, value, "WIN.INI");
    }
    static std::string setting(const std::string& key) {
        return project::ideSettings().GetString("Settings", key, "", "WIN.INI");
    }
    TarnwickOrvane& startFrame() {
        frame = shell::CreateProgram();
        EXPECT_NE(frame, nullptr);
        wtesting::ProcessEvents();
        return *frame;
    }
    // The close road, as File, Exit runs it.
    void closeFrame() {
        if (!frame) return;
        if (frame->IsValid()) frame->Close();
        wtesting::ProcessEvents();
        shell::DeleteProgram();
        frame = nullptr;
    }
    // The frame's title: the caption, the version and what follows.
    static std::string title(const std::string& suffix = {}) {
        return std::string("Tarnwick Orvane - ") + shell::kVersionText + suffix;
    }
    // Clicks the middle of a window as the user does.
    static void clickMiddle(WWindow& window) {
        WRect r = window.GetClientRectangle();
        wtesting::Click(window, {r.w / 2, r.h / 2});
        wtesting::ProcessEvents();
    }
    static bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
        return wtesting::WaitFor(condition, milliseconds);
    }
    // Project, Open... with the file dialog answered by the path.
    void openProjectFromMenu(const std::string& path) {
        WCommonDialogs::SetResponder([&](const WCommonDialogRequest&) {
            WCommonDialogAnswer a;
            a.accepted = true;
            a.path = path;
            return a;
        });
        frame->RunCommand(1002);
        WCommonDialogs::SetResponder({});
    }
    // Project, New through the wizard: the name typed on its first page, then Next on every page
    // and Finish on the last; 'onPage' sees each page (by its number) before its Next.
    void newProjectFromMenu(const std::string& file,
                            const std::function<void(WDialog&, int)>& onPage = {}) {
        wtesting::OnNextModal([&](WDialog& d) {
            auto* wizard = dynamic_cast<project::ProjectWizard*>(&d);
            ASSERT_NE(wizard, nullptr);
            wtesting::ProcessEvents();
            auto* name = dynamic_cast<WTextBox*>(
                wtesting::FindByName(*wizard->PageAt(project::kPageOutput), "name"));
            ASSERT_NE(name, nullptr);
            name->SetFocus();
            wtesting::TypeText(*name, file);
            for (int pages = 0; pages < 12 && d.IsValid() && d.IsVisible(); ++pages) {
                wtesting::ProcessEvents();
                if (onPage) onPage(d, wizard->Wizard().CurrentPage());
                clickMiddle(*wizard->Button(103));  // Next, on the last page Finish
            }
        });
        frame->MenuItem(1001)->Click();
        wtesting::ProcessEvents();
    }
    // Where the frame's images go.
    static std::string imagePath(const std::string& name) {
        return std::string(ORVANE_TEST_OUTPUT_DIR) + "/" + name + ".png";
    }
    std::vector<std::string> visiblePopups() const {
        std::vector<std::string> shown;
        WMenu* bar = frame->MenuBar();
        for (int i = 0; i < bar->GetItemCount(); ++i) {
            WMenuItem* item = bar->GetItem(i);
            if (item->GetSubMenu() && item->IsVisible()) shown.push_back(item->GetText());
        }
        return shown;
    }

    TarnwickOrvane* frame = nullptr;
    std::vector<WMessageBoxRequest> boxes;
    WMessageBoxReturn answer = IDOK;
};

// The frame with the simulated board on COM1, its kernel running already (as after an earlier
// session); the debugger's settings name the port unless a test changes them.
class BoardFrame : public ShellFrame {
protected:
    void SetUp() override {
        ShellFrame::SetUp();
        board::SimBoard::resetAll();
        setenv("ORVANE_COM1", ("sim:" + boardName).c_str(), 1);
        board_ = board::SimBoard::named(boardName);
        board_->setSpeedup(50);
        if (kernelRunning) board_->startKernel(115200);
        setPort(1);
        debuggerSettings().SetInt("Options", "COM Rate", 115200, "WIN.INI");
    }
    void TearDown() override {
        ShellFrame::TearDown();
        board_.reset();
        board::SimBoard::resetAll();
    }
    // The debugger library's settings store.
    static WProfile& debuggerSettings() {
        static WProfile store;
        store.SetRegistryKey("Software\\Tarnwick Inc\\Tarnwick Debugger", false);
        return store;
    }
    static void setPort(int port) {
        debuggerSettings().SetInt("Options", "COM Port", port, "WIN.INI");
    }
    static int storedPort() {
        return debuggerSettings().GetInt("Options", "COM Port", -1, "WIN.INI");
    }
    bool connected(int milliseconds = 20000) {
        return waitFor([&] { return frame->Connected() && !frame->connectThread.IsActive(); },
                       milliseconds);
    }
    // Make from the Build menu, once the project's up-to-date check (its own thread, which greys
    // the build items meanwhile) has ended; then waits until the program is loaded and stopped.
    ::testing::AssertionResult makeAndLoad(TarnwickOrvane& f) {
        if (!waitFor([&] { return f.MenuItem(1067)->IsEnabled(); }, 30000))
            return ::testing::AssertionFailure() << "Make stayed greyed";
        f.MenuItem(1067)->Click();
        if (!waitFor([&] { return f.debugger->debugInfoLoaded.load() && !f.debugger->Loading(); },
                     30000))
            return ::testing::AssertionFailure() << "the program did not load";
        if (!waitFor([&] { return !f.debugger->running.load(); }, 10000))
            return ::testing::AssertionFailure() << "the program did not stop";
        return ::testing::AssertionSuccess();
    }
    board::SimBoard& board() { return *board_; }
    // Set false before SetUp: the board runs no kernel yet, as one that was never booted.
    bool kernelRunning = true;
    // The simulated board on COM1, set before SetUp.
    std::string boardName = "rabbit3000";

private:
    std::shared_ptr<board::SimBoard> board_;
};

}  // namespace shell_test
