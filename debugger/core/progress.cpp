#include "debugger/core/progress.h"

#include <cstdio>
#include <functional>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/resources.h"

bool ProgressWindow::Create(WWindow* parent) {
    WDialogTemplate t;
    t.caption = "Progress";
    t.cx = 200;
    t.cy = 86;
    t.controls = {
        {WControlKind::ProgressBar, 101, "", 8, 8, 184, 12, 0},
        {WControlKind::CommandButton, 102, "Cancel", 142, 66, 50, 14, BS_DEFPUSHBUTTON | BS_CANCEL},
        {WControlKind::Label, 103, "", 8, 26, 184, 10, WS_HIDDEN},
        {WControlKind::Label, 104, "", 8, 38, 90, 10, WS_HIDDEN},
        {WControlKind::Label, 105, "", 100, 38, 92, 10, WS_HIDDEN},
        {WControlKind::CheckBox, 106, "Beep when finished", 8, 68, 120, 10, 0},
    };
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        progress.Create(this, 101);
        cancel.Create(this, 102);
        loaded.Create(this, 103);
        time.Create(this, 104);
        speed.Create(this, 105);
        beep.Create(this, 106);
        progress.SetRange(0, 100);
        progress.SetPosition(0);
        beep.SetCheck(*beep_);
        beep.AddEventHandler(WEventId::Click, [this](WEventData&) {
            *beep_ = beep.GetCheck();
            return false;
        });
        cancel.AddEventHandler(WEventId::Click, [this](WEventData&) {
            owner_.Cancel();
            return true;
        });
        return false;
    });
    AddEventHandler(WEventId::Destroy, [this](WEventData&) {
        if (!closing_) owner_.Cancel();
        return false;
    });
    if (!WModelessDialog::Create(parent, t)) return false;
    Center(parent);
    return true;
}
void ProgressWindow::ShowState(const ProgressState& s) {
    SetText(s.title);
    progress.SetRange(0, s.range);
    progress.SetPosition(s.bar);
    loaded.SetText(s.bytesLine);
    loaded.Show(s.bytesShown);
    time.SetText(s.timeLine);
    time.Show(s.timeShown);
    speed.SetText(s.speedLine);
    speed.Show(s.timeShown);
    WModelessDialog::Show(s.visible);
}
void ProgressWindow::Close() {
    closing_ = true;
    Destroy();
}

namespace {
// Windows belong to the user-interface thread; without an application there is none.
void onUiThread(const std::function<void()>& fn, bool wait) {
    if (WApplication::IsInitialized()) WApplication::Invoke(fn, wait);
}
}  // namespace

Progress::Progress() = default;

Progress::~Progress() {
    if (!window_) return;
    window_ = nullptr;
    auto slot = slot_;
    onUiThread(
        [slot] {
            ProgressWindow* w = *slot;
            *slot = nullptr;
            w->Close();
            delete w;
        },
        true);
}

bool Progress::Create(WWindow* parent, bool* beepFlag) {
    if (beepFlag) beep_ = beepFlag;
    if (!WApplication::IsInitialized()) return false;
    bool made = false;
    onUiThread(
        [&] {
            auto* w = new ProgressWindow(*this, beep_);
            made = w->Create(parent);
            if (made)
                window_ = *slot_ = w;
            else
                delete w;
        },
        true);
    return made;
}

void Progress::Start(const std::string& title, int total, bool statistics) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        speedSum_ = 0;
        samples_ = 0;
        cancelled_ = false;
        state_ = State{};
        while (total > 65535) {
            total /= 2;
            state_.scale *= 2;
        }
        state_.range = total;
        state_.title = title.empty() ? "Progress" : title;
        state_.statistics = statistics;
        state_.visible = true;
        lastShown_ = 0;
        start_ = std::chrono::steady_clock::now();
    }
    Refresh();
}

void Progress::Update(int position, int bytes) {
    if (cancelled_.load()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int p = position / state_.scale;
        if (p / 100 == lastShown_) return;
        if (state_.statistics) {
            state_.timeShown = true;
            double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            char text[64];
            std::snprintf(text, sizeof text, " %.1f sec ", seconds);
            state_.timeLine = text;
            if (bytes != 0) {
                state_.bytesShown = true;
                std::snprintf(text, sizeof text, " %d bytes loaded ", bytes);
                state_.bytesLine = text;
                if (seconds > 0) {
                    speedSum_ += bytes / seconds / 1024;
                    ++samples_;
                }
                std::snprintf(text, sizeof text, "%.2f K/S ", samples_ ? speedSum_ / samples_ : 0);
                state_.speedLine = text;
            }
        }
        state_.bar = p;
        ++state_.changes;
        lastShown_ = p / 100;
    }
    Refresh();
}

void Progress::Cancel() {
    cancelled_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_.bar = 0;
    }
    Refresh();
}

void Progress::Show(bool visible) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_.visible = visible;
    }
    Refresh();
}

Progress::State Progress::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void Progress::Refresh() {
    if (!window_) return;
    // Queued: the operation does not wait for the window, which may be gone when it runs.
    auto slot = slot_;
    State s = Snapshot();
    onUiThread(
        [slot, s] {
            if (*slot) (*slot)->ShowState(s);
        },
        false);
}
