#pragma once
// What a debugger test needs of the IDE around the library: its main window, which records the
// registered messages the library sends and answers the questions it asks, and the message
// boxes, answered and recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "debugger/core/debug_views.h"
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

class IdeFrameFixture : public ::testing::Test {
protected:
    // The main window records the messages of these names; "CMDgetActiveSelection" among them
    // is answered with `selection` and not recorded.
    void startFrame(std::initializer_list<const char*> recorded) {
        wtesting::EnsureApplication();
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
        for (const char* name : recorded) names_[platform::registerWindowMessage(name)] = name;
        host->AddEventHandler(WEventId::Message, [this](WEventData& d) {
            auto it = names_.find(d.message);
            if (it == names_.end()) return false;
            const std::string& name = it->second;
            if (name == "CMDgetActiveSelection") {
                d.result = reinterpret_cast<intptr_t>(selection.c_str());
                return true;
            }
            SentMessage m{name, d.wParam, {}, d.lParam};
            if ((name == "CMDnotifyTarget" || name == "CMDtimedStatus" ||
                 name == "CMDeditorFindReplace") &&
                d.wParam)
                m.text = reinterpret_cast<const char*>(d.wParam);
            if (name == "CMDgetTopEditorZOrder") d.result = topEditorZOrder;
            messages.push_back(m);
            return true;
        });
    }

    // The views go while the debugger they show is still there.
    void closeViews() {
        if (!mdiFrame) return;
        debugViews().CloseAll();
        wtesting::ProcessEvents();
    }

    void endFrame() {
        closeViews();
        main_.Destroy();
        frame_.Destroy();
        WMessageBox::SetResponder({});
    }

    WWindow* mainWindow() { return mdiFrame ? static_cast<WWindow*>(&frame_) : &main_; }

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

    std::vector<WMessageBoxRequest> boxes;
    std::vector<SentMessage> messages;
    WMessageBoxReturn answer = IDOK;
    intptr_t topEditorZOrder = 0;  // the IDE's answer: no editor gives a z-order
    std::string selection;         // the active editor's selection
    // The main window is an MDI frame (for the debugger's views); set before startFrame.
    bool mdiFrame = false;

private:
    WModelessDialog main_;
    WMDIParent frame_;
    std::map<uint32_t, std::string> names_;
};

}  // namespace ravel_test
