#pragma once
// The progress window of loads and saves: a bar scaled to at most 65535 steps, a Cancel button,
// the bytes, time and speed lines of a debug-information load and the "Beep when finished"
// choice. The operation runs on its own thread or on the user-interface thread; the window
// always lives on the user-interface thread, and the state here is what it shows.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class WWindow;
class Progress;

// What the window shows.
struct ProgressState {
    std::string title;
    int range = 0;
    int scale = 1;
    int bar = 0;
    int changes = 0;  // how often the window changed since Start
    bool statistics = false;
    bool bytesShown = false, timeShown = false;
    std::string bytesLine, timeLine, speedLine;
    bool visible = false;
};

// The window: "Progress", with the bar, Cancel, the three lines and the beep check box.
class ProgressWindow : public WModelessDialog {
public:
    ProgressWindow(Progress& owner, bool* beep) : owner_(owner), beep_(beep) {}
    bool Create(WWindow* parent);
    void ShowState(const ProgressState& s);
    void Close();

    WProgressBar progress;
    WCommandButton cancel;
    WLabel loaded, time, speed;
    WCheckBox beep;

private:
    Progress& owner_;
    bool* beep_;
    bool closing_ = false;
};

class Progress {
public:
    Progress();
    ~Progress();  // closes the window
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Creates the window over the parent, its check box bound to the flag (or to its own).
    bool Create(WWindow* parent, bool* beepFlag);
    void Start(const std::string& title, int total, bool statistics);
    // The window changes only when position / scale enters a new hundred.
    void Update(int position, int bytes);
    bool Cancelled() const { return cancelled_.load(); }
    // The Cancel button, and closing the window.
    void Cancel();
    void Show(bool visible);

    using State = ProgressState;
    State Snapshot() const;
    ProgressWindow* Window() const { return window_; }

private:
    void Refresh();

    mutable std::mutex mutex_;
    State state_;
    std::atomic<bool> cancelled_{false};
    int lastShown_ = 0;
    std::chrono::steady_clock::time_point start_{};
    double speedSum_ = 0;
    int samples_ = 0;
    bool ownBeep_ = false;
    bool* beep_ = &ownBeep_;
    ProgressWindow* window_ = nullptr;
    // The window as the user-interface thread sees it; queued refreshes hold it.
    std::shared_ptr<ProgressWindow*> slot_ = std::make_shared<ProgressWindow*>(nullptr);
};
