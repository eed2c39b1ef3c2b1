#pragma once
// What the build window shows and how it reacts, without a window: the phase, the file being
// worked on, the source and model progress bars, the counts, the STOP / "Close" button and the
// blinking error display. The window skins this model; the build driver drives it, from its
// phase worker as well as from the user-interface thread, so every operation takes a lock.
#include <functional>
#include <mutex>
#include <string>

namespace project {

// What only a window can do; without a host the model keeps its state alone. Each operation
// does nothing by default, so a skin (or a test's) takes only what it shows.
class BuildFormHost {
public:
    virtual ~BuildFormHost() = default;
    virtual void Show() {}
    virtual bool IsActive() { return true; }
    virtual void Activate() {}
    // Brings the window to the front when the program has the focus.
    virtual void BringToFront() {}
    virtual void PlayExclamation() {}
    // Runs the waiting window messages of the user-interface thread; true when a system close
    // command was among them (the host posts it back to the window). Called from another thread
    // it does nothing and returns false.
    virtual bool ProcessMessages() { return false; }
    // The window closes (after the build).
    virtual void Close() {}
    // The window is hidden (a link that found no linker).
    virtual void Hide() {}
    // The state changed: repaint from State().
    virtual void Changed() {}
    // The path shortened to the width of the current-file line by an ellipsis in its middle;
    // the host measures it.
    virtual std::string FitPath(const std::string& path) { return path; }
};

struct ProgressBarState {
    int maximum = 100;
    int position = 0;
    bool visible = true;
    void SetRange(int max) {
        maximum = max > 0 ? max : 0;
        if (position > maximum) position = maximum;
    }
    void SetPosition(int value) { position = value < 0 ? 0 : (value > maximum ? maximum : value); }
    void Step() { SetPosition(position + 1); }
    void ToMaximum() { position = maximum; }
};

// The controls' contents, as the window paints them.
struct BuildFormState {
    ProgressBarState progress;
    ProgressBarState modelProgress{100, 0, false};
    std::string button = "STOP";
    std::string buildWhat;  // current file
    bool buildWhatVisible = true;
    std::string build;  // phase or result text
    bool buildVisible = true;
    bool buildAlert = false;  // the phase line in the alert colour
    std::string label_1 = "No errors or warnings!";
    bool label_2Visible = false;  // the warnings heading
    std::string errors = "0";
    std::string warnings = "0";
    bool countsVisible = false;  // errors and warnings
    bool errorsAlert = false;    // the error display's blink colour
    std::string model;
    bool modelVisible = false;  // model and modelLabel
    bool timerRunning = false;  // 500 ms blink timer
};

class BuildFormModel {
public:
    enum Phase { kNoPhase = 0, kAssembling = 1, kCompiling = 2, kLinking = 3, kLibrarian = 4 };
    static constexpr int kBlinkMilliseconds = 500;
    static constexpr const char* kFailedText = "Build failed!";

    // Registers itself as the program's build window; the destructor clears that again.
    explicit BuildFormModel(BuildFormHost* host = nullptr);
    ~BuildFormModel();
    BuildFormModel(const BuildFormModel&) = delete;
    BuildFormModel& operator=(const BuildFormModel&) = delete;

    // The program's build window, or none.
    static BuildFormModel* Current();
    void SetHost(BuildFormHost* host);

    void StartModel(const std::string& name);
    void Reset();
    void SetPhase(int index, int number = 0);
    void SetCurrentFile(const std::string& text, bool showPhase);
    // A linker or librarian run ended: the current-file line goes.
    void HideCurrentFile();
    // Hides the window and marks it finished.
    void Hide();
    void ShowCounts();
    void SetModelProgress(int count, int position);
    // A build that failed (a tool reported errors or refused to run) never reads "Done!".
    void EndModel(bool aborted, bool failed);
    void Finish();
    void AllDone(bool failed);
    void MarkFinished();
    void SetButtonText(const std::string& text);
    // True when the build should stop: STOP was pressed, or a close request came meanwhile.
    bool CheckStop();

    // The source progress bar, as the driver sets it.
    void SetProgressRange(int maximum);
    void StepProgress();
    void SetProgressToMaximum();

    // The window's own reactions.
    void OnButton();
    // True when the close is refused (a build is running; the build is asked to stop).
    bool OnCloseRequest();
    void OnTimer();

    void SetStopHandler(std::function<void()> handler);
    // A copy of what the window shows.
    BuildFormState State() const;
    bool StopRequested() const;
    bool Finished() const;
    bool Shown() const;
    int PhaseIndex() const;

    // The phase text of an index, "%d" replaced by the number; empty for index 0 and unknown ones.
    static std::string PhaseText(int index, int number);

private:
    void showCountsLocked();
    // The host's repaint, called without the lock: a host may hand it to another thread and wait.
    void changed();
    // Applies the change under the lock, then repaints.
    template <typename Change>
    void update(Change change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed();
    }

    mutable std::mutex mutex_;
    BuildFormHost* host_ = nullptr;
    BuildFormState state_;
    int phaseIndex_ = kNoPhase;
    int phaseNumber_ = 0;
    bool stopRequested_ = false;
    bool finished_ = false;
    bool shown_ = false;
    std::function<void()> stopHandler_;
};

// ShowCounts on the program's build window, when there is one.
void UpdateCounts();

}  // namespace project
