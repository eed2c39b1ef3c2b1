#pragma once
// A debugger session with a simulated Z180 or Z80 board on COM1, through the real host code: the
// debugger object with its Z180 serial-kernel or emulator interface, the packet protocol and the
// serial port layer. Message boxes are answered by the fixture and recorded, and so are the
// registered messages sent to the IDE's main window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/target/glimmer.h"
#include "debugger/target/interface_glimmer.h"
#include "debugger/target/interface_serial.h"
#include "outside/board/sim_board.h"
#include "outside/board/z180_board.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace ravel_test {

class Z180Session : public ::testing::Test {
protected:
    // The board's name ("z180", "ice-z180", "ice-z80") and the debugger's target kind.
    void Start(const std::string& boardName, createDebugger kind) {
        wtesting::EnsureApplication();
        board::SimBoard::resetAll();
        setenv("ORVANE_COM1", ("sim:" + boardName).c_str(), 1);
        board_ = board::Z180Board::named(boardName);
        board_->setSpeedup(50);
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
        WDialogTemplate t;
        t.caption = "IDE";
        t.cx = 100;
        t.cy = 40;
        ASSERT_TRUE(main_.Create(nullptr, t));
        for (const char* name : {"CMDupdateMenus", "CMDtimedStatus", "CMDgetActiveSelection"})
            names_[platform::registerWindowMessage(name)] = name;
        main_.AddEventHandler(WEventId::Message, [this](WEventData& d) {
            auto it = names_.find(d.message);
            if (it == names_.end()) return false;
            if (it->second == "CMDgetActiveSelection") {
                d.result = reinterpret_cast<intptr_t>(selection.c_str());
                return true;
            }
            messages.push_back({it->second, d.wParam,
                                it->second == "CMDtimedStatus" && d.wParam
                                    ? reinterpret_cast<const char*>(d.wParam)
                                    : ""});
            return true;
        });
        ASSERT_TRUE(Debugger::CreateDebugger(kind, true, false));
        debugger = Debugger::GetDebugger();
        debugger->mainWindow = &main_;
        target = static_cast<InterfaceGlimmer*>(debugger->interface);
    }

    void TearDown() override {
        Breakpoint::DeleteAll();  // the library-wide list outlives a debugger
        if (debugger) {
            if (debugger->running.load()) debugger->Stop(false, true);
            debugger->Disable(true);
            delete debugger;
        }
        main_.Destroy();
        WMessageBox::SetResponder({});
        board_.reset();
        board::SimBoard::resetAll();
    }

    board::Z180Board& board() { return *board_; }

    bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        bool ok = false;
        WApplication::WaitWhileHandlingEvents([&] {
            ok = condition();
            return ok || std::chrono::steady_clock::now() > deadline;
        });
        return ok;
    }

    // Runs and waits for the stop; the registers are read again as the debugger core does.
    bool runToStop(uint32_t b1 = 0xFFFFFFFF, uint32_t b2 = 0xFFFFFFFF) {
        target->Run(false, b1, b2);
        bool stopped = waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); });
        if (!stopped)
            ADD_FAILURE() << "no stop; board running " << board().running() << " pc "
                          << board().cpuState().pc;
        if (stopped) target->ReadRegisters();
        return stopped;
    }

    // The communication-error dialog of a failed connect, answered with OK.
    void expectCommError() {
        wtesting::OnNextModal([this](WDialog& d) {
            ++commErrors;
            d.Dismiss(1);
        });
    }

    bool sawBox(const std::string& prefix) const {
        for (auto& b : boxes)
            if (b.text.rfind(prefix, 0) == 0) return true;
        return false;
    }
    size_t packets(uint8_t code) const {
        size_t n = 0;
        for (uint8_t c : board_->packetsSeen()) n += c == code;
        return n;
    }
    std::vector<intptr_t> menuStates() const {
        std::vector<intptr_t> states;
        for (auto& m : messages)
            if (m.name == "CMDupdateMenus") states.push_back(m.wParam);
        return states;
    }

    struct Message {
        std::string name;
        intptr_t wParam;
        std::string text;
    };
    std::vector<WMessageBoxRequest> boxes;
    std::vector<Message> messages;
    WMessageBoxReturn answer = IDOK;
    std::string selection;
    int commErrors = 0;
    Debugger* debugger = nullptr;
    InterfaceGlimmer* target = nullptr;

private:
    std::shared_ptr<board::Z180Board> board_;
    WModelessDialog main_;
    std::map<uint32_t, std::string> names_;
};

}  // namespace ravel_test
