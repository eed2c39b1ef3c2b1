#pragma once
// A debugger session with the simulated board on COM1, through the real host code: the
// debugger object, its Rabbit interface, the packet protocol and the serial port layer. Message
// boxes are answered by the fixture and recorded; the registered messages sent to the IDE's main
// window are recorded too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/target/interface_rabbit.h"
#include "debugger/views/debug_window.h"
#include "outside/board/sim_board.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace ravel_test {

struct SentMessage {
    std::string name;
    intptr_t wParam;
    std::string text;  // wParam as text, for the messages that carry one
    intptr_t lParam = 0;
};

class BoardSession : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        board::SimBoard::resetAll();
        setenv("ORVANE_COM1", ("sim:" + boardName).c_str(), 1);
        board_ = board::SimBoard::named(boardName);
        board_->setSpeedup(50);
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
        WDialogTemplate t;
        t.caption = "IDE";
        t.cx = 100;
        t.cy = 40;
        WWindow* host = &main_;
        if (mdiFrame) {
            // As the IDE's frame: the debugger's views live in it, and a view that closed is
            // posted to it to be deleted.
            ASSERT_TRUE(frame_.Create(nullptr, t));
            frame_.SetSize(1000, 700);
            frame_.Show();
            frame_.AddEventHandler(WEventId::User, [](WEventData& d) {
                if (auto* w = reinterpret_cast<WWindow*>(d.wParam)) {
                    w->Destroy();
                    delete w;
                }
                return false;
            });
            host = &frame_;
        } else {
            ASSERT_TRUE(main_.Create(nullptr, t));
        }
        for (const char* name :
             {"CMDupdateMenus", "CMDnotifyTarget", "CMDtimedStatus", "CMDreconnect",
              "CMDsetClearSourceBP", "CMDeditorFindReplace", "CMDOpenDebugWindow",
              "CMDeditUnloadDebug", "CMDgetTopEditorZOrder"})
            names_[platform::registerWindowMessage(name)] = name;
        host->AddEventHandler(WEventId::Message, [this](WEventData& d) {
            auto it = names_.find(d.message);
            if (it == names_.end()) return false;
            SentMessage m{it->second, d.wParam, {}};
            if (m.name == "CMDnotifyTarget" || m.name == "CMDtimedStatus" ||
                m.name == "CMDeditorFindReplace")
                m.text = d.wParam ? reinterpret_cast<const char*>(d.wParam) : "";
            m.lParam = d.lParam;
            if (m.name == "CMDgetTopEditorZOrder") d.result = topEditorZOrder;
            messages.push_back(m);
            return true;
        });
        ASSERT_TRUE(Debugger::CreateDebugger(kRabbitSerial, true, rabbit4000));
        debugger = Debugger::GetDebugger();
        debugger->mainWindow = host;
        if (!rabbit4000) target = static_cast<InterfaceRabbit*>(debugger->interface);
    }

    void TearDown() override {
        if (mdiFrame) {
            DebugWindow::CloseAll();
            wtesting::ProcessEvents();
        }
        if (debugger) {
            if (debugger->running.load()) debugger->Stop(false, true);
            Breakpoint::DeleteAll();
            debugger->Disable(true);
            delete debugger;
        }
        main_.Destroy();
        frame_.Destroy();
        WMessageBox::SetResponder({});
        board_.reset();
        board::SimBoard::resetAll();
    }

    board::SimBoard& board() { return *board_; }

    // The board's kernel runs already (as after an earlier session); connects at the rate.
    TdetectResult connectToRunningKernel(int rate = 115200, int kernelRate = 115200) {
        board().startKernel(kernelRate);
        return debugger->Connect(1, rate);
    }

    void setOption(const std::string& key, const std::string& value) {
        debugger->profile.SetString("Options", key, value, "WIN.INI");
    }

    // Waits, handling events, until the condition holds or the time is up.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        bool ok = false;
        WApplication::WaitWhileHandlingEvents([&] {
            ok = condition();
            return ok || std::chrono::steady_clock::now() > deadline;
        });
        return ok;
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (auto& b : boxes) texts.push_back(b.text);
        return texts;
    }
    bool sawBox(const std::string& prefix) const {
        for (auto& b : boxes)
            if (b.text.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::vector<intptr_t> menuStates() const {
        std::vector<intptr_t> states;
        for (auto& m : messages)
            if (m.name == "CMDupdateMenus") states.push_back(m.wParam);
        return states;
    }

    // The simulated board on COM1 and whether the debugger is made for a Rabbit 4000.
    std::string boardName = "rabbit3000";
    bool rabbit4000 = false;
    // The IDE's main window is an MDI frame (for the debugger's views), set before SetUp.
    bool mdiFrame = false;
    std::vector<WMessageBoxRequest> boxes;
    std::vector<SentMessage> messages;
    WMessageBoxReturn answer = IDOK;
    intptr_t topEditorZOrder = 0;  // the IDE's answer: no editor gives a z-order
    Debugger* debugger = nullptr;
    InterfaceRabbit* target = nullptr;

private:
    std::shared_ptr<board::SimBoard> board_;
    WModelessDialog main_;
    WMDIParent frame_;
    std::map<uint32_t, std::string> names_;
};

}  // namespace ravel_test
