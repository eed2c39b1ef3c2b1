/*
 * Keeps the state of the build window behind one mutex and passes changes on to an optional host.
 * An operation changes the state under the lock, releases it and then calls the host, which may
 * call back into the model, and a thread cannot take this mutex twice. The driver resets the
 * model, sets phases and files, steps the bars and closes with Finish or AllDone; in between it
 * polls CheckStop. The button and the close request raise a stop flag for that poll, and finished_
 * decides whether the window may close.
 */
#include "ide/project/build_form.h"

#include "ide/project/tool_messages.h"

#include <atomic>

namespace project {

namespace {

std::atomic<BuildFormModel*> currentForm{nullptr};

}  // namespace

BuildFormModel::BuildFormModel(BuildFormHost* host) : host_(host) { currentForm = this; }

BuildFormModel::~BuildFormModel() {
    // The exchange clears the pointer only if it still names this model, so a newer one stays
    // registered. It needs a local variable, as it overwrites its first argument on failure.
    BuildFormModel* self = this;
    currentForm.compare_exchange_strong(self, nullptr);
}

BuildFormModel* BuildFormModel::Current() { return currentForm; }

// Other operations copy the pointer under the lock and use it after releasing it, so an old host
// must outlive calls already under way.
void BuildFormModel::SetHost(BuildFormHost* host) {
    std::lock_guard lock(mutex_);
    host_ = host;
}

void BuildFormModel::changed() {
    BuildFormHost* host;
    {
        std::lock_guard lock(mutex_);
        host = host_;
    }
    if (host) host->Changed();
}

// The number matters for linking only: kLinking with 2 gives "Linking - Pass 2:".
std::string BuildFormModel::PhaseText(int index, int number) {
    switch (index) {
    case kAssembling: return "Assembling:";
    case kCompiling: return "Compiling:";
    case kLinking: return "Linking - Pass " + std::to_string(number) + ":";
    case kLibrarian: return "Librarian";
    default: return {};
    }
}

void BuildFormModel::StartModel(const std::string& name) {
    BuildFormHost* host;
    bool firstUse;
    {
        std::lock_guard lock(mutex_);
        host = host_;
        // Read before Reset, which sets shown_ and would hide that this is the first use.
        firstUse = !shown_;
    }
    if (host && firstUse) host->Show();
    Reset();
    {
        std::lock_guard lock(mutex_);
        state_.model = name;
        state_.modelVisible = true;
        state_.progress.SetPosition(0);
    }
    changed();
}

void BuildFormModel::Reset() {
    BuildFormHost* host;
    {
        std::lock_guard lock(mutex_);
        host = host_;
        shown_ = true;
        showCountsLocked();
        stopRequested_ = false;
        finished_ = false;
        // Forgetting the phase lets SetPhase accept the same phase again for the next model. The
        // old phase text stays until then.
        phaseIndex_ = kNoPhase;
        phaseNumber_ = 0;
        stopHandler_ = nullptr;
        state_.timerRunning = false;
        state_.buildAlert = false;
        state_.errorsAlert = false;
        state_.progress.visible = true;
        state_.progress.SetPosition(0);
    }
    if (host && !host->IsActive()) host->Activate();
    changed();
}

void BuildFormModel::SetPhase(int index, int number) {
    BuildFormHost* host;
    bool show;
    {
        std::lock_guard lock(mutex_);
        if (index == phaseIndex_ && number == phaseNumber_) return;
        phaseIndex_ = index;
        phaseNumber_ = number;
        host = host_;
        show = !shown_;
        shown_ = true;
        state_.build = PhaseText(index, number);
    }
    if (host && show) host->Show();
    changed();
}

void BuildFormModel::SetCurrentFile(const std::string& text, bool showPhase) {
    BuildFormHost* host;
    {
        std::lock_guard lock(mutex_);
        host = host_;
    }
    // The host measures the text without the lock, hence the two locked sections.
    std::string fitted = host ? host->FitPath(text) : text;
    {
        std::lock_guard lock(mutex_);
        state_.buildVisible = showPhase;
        state_.buildWhat = std::move(fitted);
        state_.buildWhatVisible = true;
    }
    changed();
}

void BuildFormModel::HideCurrentFile() {
    update([&] { state_.buildWhatVisible = false; });
}

void BuildFormModel::Hide() {
    BuildFormHost* host;
    {
        std::lock_guard lock(mutex_);
        host = host_;
        finished_ = true;
    }
    if (host) host->Hide();
    changed();
}

// The caller must hold mutex_. ShowCounts cannot be used in its place there, as it would lock
// again.
void BuildFormModel::showCountsLocked() {
    const int errors = ToolMessageSink::ErrorCount();
    const int warnings = ToolMessageSink::WarningCount();
    if (errors == 0 && warnings == 0) {
        state_.label_2Visible = false;
        state_.countsVisible = false;
        state_.label_1 = "No errors or warnings!";
    } else {
        state_.label_2Visible = true;
        state_.countsVisible = true;
        state_.label_1 = "Errors:";
    }
    state_.errors = std::to_string(errors);
    state_.warnings = std::to_string(warnings);
}

void BuildFormModel::ShowCounts() {
    update([&] { showCountsLocked(); });
}

void BuildFormModel::SetModelProgress(int count, int position) {
    update([&] {
        if (count > 1) {
            state_.modelProgress.SetRange(count);
            state_.modelProgress.SetPosition(position);
            state_.modelProgress.visible = true;
        } else {
            state_.modelProgress.visible = false;
        }
    });
}

// The counts as they are now: messages that came while no message window refreshed them count.
void BuildFormModel::EndModel(bool aborted, bool failed) {
    update([&] {
        showCountsLocked();
        if (aborted) {
            state_.buildAlert = true;
            state_.build = "ABORTED BY USER!";
        } else {
            state_.buildAlert = failed;
            state_.build = failed ? kFailedText : "Done!";
            state_.modelProgress.Step();
        }
        finished_ = true;
    });
}

void BuildFormModel::Finish() {
    BuildFormHost* host;
    bool errors;
    {
        std::lock_guard lock(mutex_);
        host = host_;
        // The handler and the stop request end with this build, so that neither reaches the next
        // one.
        stopHandler_ = nullptr;
        state_.progress.ToMaximum();
        state_.modelProgress.ToMaximum();
        stopRequested_ = false;
        state_.button = "Close";
        finished_ = true;
        errors = ToolMessageSink::ErrorCount() != 0;
        if (errors) state_.timerRunning = true;
    }
    if (host) {
        if (errors) host->PlayExclamation();
        host->BringToFront();
    }
    changed();
}

// Unlike Finish, this starts no blinking, plays no sound and leaves the model bar alone.
void BuildFormModel::AllDone(bool failed) {
    update([&] {
        showCountsLocked();
        state_.button = "Close";
        state_.buildAlert = failed;
        state_.build = failed ? kFailedText : "Done!";
        state_.progress.ToMaximum();
        finished_ = true;
    });
}

void BuildFormModel::MarkFinished() {
    std::lock_guard lock(mutex_);
    finished_ = true;
}

void BuildFormModel::SetButtonText(const std::string& text) {
    update([&] { state_.button = text; });
}

bool BuildFormModel::CheckStop() {
    BuildFormHost* host;
    {
        std::lock_guard lock(mutex_);
        host = host_;
    }
    // Messages run without the lock, because a STOP click among them enters OnButton, which takes
    // it. The flag is read afterwards, so that such a click counts at once.
    if (host && host->ProcessMessages()) return true;
    std::lock_guard lock(mutex_);
    return stopRequested_;
}

void BuildFormModel::SetProgressRange(int maximum) {
    update([&] { state_.progress.SetRange(maximum); });
}

void BuildFormModel::StepProgress() {
    update([&] { state_.progress.Step(); });
}

void BuildFormModel::SetProgressToMaximum() {
    update([&] { state_.progress.ToMaximum(); });
}

void BuildFormModel::OnButton() {
    std::function<void()> handler;
    BuildFormHost* host;
    bool close;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        handler = stopHandler_;
        host = host_;
        // Read before the handler runs: a build that ends inside the handler does not make this
        // same click close the window.
        close = finished_;
    }
    if (handler) handler();
    if (!close) return;
    {
        std::lock_guard lock(mutex_);
        stopHandler_ = nullptr;
    }
    if (host) host->Close();
}

bool BuildFormModel::OnCloseRequest() {
    std::lock_guard lock(mutex_);
    // A finished window may close; a running build refuses and is asked to stop instead.
    if (finished_) return false;
    stopRequested_ = true;
    return true;
}

void BuildFormModel::OnTimer() {
    update([&] {
        // This leaves only the inner function, so a tick without blinking still repaints.
        if (!state_.timerRunning) return;
        state_.errorsAlert = !state_.errorsAlert;
    });
}

void BuildFormModel::SetStopHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    stopHandler_ = std::move(handler);
}

BuildFormState BuildFormModel::State() const {
    // The copy is made under the lock, so a repaint does not see a half-made change.
    std::lock_guard lock(mutex_);
    return state_;
}

bool BuildFormModel::StopRequested() const {
    std::lock_guard lock(mutex_);
    return stopRequested_;
}

bool BuildFormModel::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool BuildFormModel::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

int BuildFormModel::PhaseIndex() const {
    std::lock_guard lock(mutex_);
    return phaseIndex_;
}

void UpdateCounts() {
    if (BuildFormModel* form = BuildFormModel::Current()) form->ShowCounts();
}

}  // namespace project
