/*
 * Shows the progress of a build in an MDI child window and keeps its controls in step with a
 * BuildFormModel. Create records the calling thread, makes the controls and routes clicks, keys,
 * close queries and timer ticks to the attached model. In the other direction Changed leads to
 * Refresh, which copies a snapshot of the model's state onto the controls. Changed, Close and Hide
 * may come from another thread and are then queued to the recorded one, guarded by the shared
 * alive_ flag. Closing detaches the model first and leaves the deletion to the frame.
 */
#include "ide/project/windows/build_window.h"

#include "platform/base/registered_messages.h"
#include "platform/ui/canvas.h"
#include "platform/ui/messagebox.h"

#include <algorithm>

namespace project {

namespace {

WDialogTemplate buildTemplate() {
    WDialogTemplate t;
    t.caption = "Making Project";
    t.cx = 324;
    t.cy = 121;
    t.font = "8.MS Sans Serif";
    using K = WControlKind;
    // Empty captions are filled from the model by Refresh. The model label and the model progress
    // bar start hidden and appear when the state asks for them.
    t.controls = {
        {K::ProgressBar, BuildForm::kProgress, "", 10, 57, 295, 15, 0},
        {K::CommandButton, BuildForm::kButton, "STOP", 255, 78, 50, 16, BS_DEFPUSHBUTTON},
        {K::Label, BuildForm::kBuildWhat, "", 21, 37, 270, 11, 0},
        {K::Label, BuildForm::kBuild, "", 15, 25, 120, 10, 0},
        {K::Label, BuildForm::kLabel1, "Errors:", 15, 81, 32, 10, 0},
        {K::Label, BuildForm::kLabel2, "Warnings:", 91, 81, 47, 10, 0},
        {K::Label, BuildForm::kErrors, "", 50, 81, 25, 13, 0},
        {K::Label, BuildForm::kWarnings, "", 140, 81, 25, 13, 0},
        {K::Label, BuildForm::kModelLabel, "Model: ", 11, 5, 35, 10, WS_HIDDEN},
        {K::Label, BuildForm::kModel, "", 45, 5, 135, 13, 0},
        {K::ProgressBar, BuildForm::kModelProgress, "", 180, 4, 125, 12, WS_HIDDEN},
        {K::GroupBox, BuildForm::kFrame1, "", 10, 20, 295, 30, 0},
    };
    return t;
}

const WColor kAlert(255, 0, 0);
const WColor kText(0, 0, 0);
const WColor kBackground(239, 239, 239);

}  // namespace

BuildForm::BuildForm() = default;

// Clears the flag that queued calls test before they touch this window, then detaches the model so
// that it does not keep a host pointer to a destroyed object.
BuildForm::~BuildForm() {
    *alive_ = false;
    if (model_) model_->SetHost(nullptr);
}

bool BuildForm::Create(WMDIParent* frame) {
    // Close, Hide, Changed and ProcessMessages compare against this id, so Create has to be called
    // on the user-interface thread.
    uiThread_ = std::this_thread::get_id();
    // Registered before WMDIChild::Create because the controls are needed as soon as that call
    // returns: the code below uses control(id) without a null test.
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        CreateControls();
        return false;
    });
    static const WDialogTemplate kTemplate = buildTemplate();
    if (!WMDIChild::Create(frame, kTemplate)) return false;
    SetMinimumTrackingSize(GetRectangle().w, GetRectangle().h);
    if (frame)
        frame->SendMessage(platform::registerWindowMessage("CMDregisterChildWindow"), 0,
                           reinterpret_cast<intptr_t>(this));
    for (int id : {kBuildWhat, kBuild}) control(id)->SetFont(WFont("MS Sans Serif", 8, true));
    for (int id : {kLabel1, kLabel2, kErrors, kWarnings, kModelLabel, kModel})
        control(id)->SetFont(WFont("MS Sans Serif", 10, true));
    // Kept because Refresh widens this label while the counts are hidden and needs the original
    // rectangle to go back to.
    label1_ = control(kLabel1)->GetRectangle();
    control(kButton)->AddEventHandler(WEventId::Click, [this](WEventData&) {
        if (model_) model_->OnButton();
        return true;
    });
    // Enter and Space act like a click on the button; without a model they do nothing.
    AddEventHandler(WEventId::Character, [this](WEventData& d) {
        if ((d.wParam == '\r' || d.wParam == ' ') && model_) model_->OnButton();
        return true;
    });
    AddEventHandler(WEventId::QueryClose,
                    [this](WEventData&) { return model_ != nullptr && model_->OnCloseRequest(); });
    AddEventHandler(WEventId::Close, [this](WEventData&) {
        closed();
        return false;
    });
    blink_.AddEventHandler(WEventId::Timer, [this](WEventData&) {
        if (model_) model_->OnTimer();
        return true;
    });
    Refresh();
    return true;
}

// Setting the same model again changes nothing. Otherwise the old model loses its host before the
// new one gets this window, and model_ is assigned before SetHost(this), so a Changed call made
// from inside it already finds the new model.
void BuildForm::SetModel(BuildFormModel* model) {
    if (model_ == model) return;
    if (model_) model_->SetHost(nullptr);
    model_ = model;
    if (model_) model_->SetHost(this);
    Refresh();
}

// Runs its steps once, guarded by closed_. The timer stops and the model is detached before
// onClosed_ is called, so that handler sees a window without a model, and a later Refresh returns
// early.
void BuildForm::closed() {
    if (closed_) return;
    closed_ = true;
    blink_.Stop();
    if (model_) model_->SetHost(nullptr);
    model_ = nullptr;
    if (onClosed_) onClosed_();
    // Hidden at once, since the deletion comes later through the posted event. The pointer is
    // converted to WWindow* before it becomes an integer because, with two base classes, the
    // address of a base part can differ from this.
    WMDIChild::Hide();
    // The frame deletes the window; nothing is deleted inside its own handlers.
    if (GetFrame())
        GetFrame()->PostUserEvent(reinterpret_cast<intptr_t>(static_cast<WWindow*>(this)));
}

void BuildForm::Show() {
    if (GetWindowState() == WWindowState::Minimized) SetWindowState(WWindowState::Normal);
    WMDIChild::Show(true);
}

bool BuildForm::IsActive() { return GetFrame() && GetFrame()->GetActiveChild() == this; }

void BuildForm::Activate() { WMDIChild::Activate(); }

void BuildForm::BringToFront() {
    WMDIChild::Show(true);
    WMDIChild::Activate();
}

void BuildForm::PlayExclamation() { WMessageBeep(MB_ICONEXCLAMATION); }

// Pumps events on the user-interface thread only. Handlers such as a button click or a close can
// run inside this call, so the caller must expect changed state when it returns. The result is
// false on both paths.
bool BuildForm::ProcessMessages() {
    if (std::this_thread::get_id() != uiThread_) return false;
    WApplication::ProcessEvents();
    return false;
}

// From another thread the request is queued and the caller goes on. The queued lambda holds only a
// weak pointer to the flag, so it does nothing once the window is destroyed; otherwise it calls
// Close again, which then takes the direct path.
void BuildForm::Close() {
    if (std::this_thread::get_id() != uiThread_) {
        std::weak_ptr<bool> alive = alive_;
        WApplication::Invoke(
            [this, alive] {
                if (auto live = alive.lock(); live && *live) Close();
            },
            false);
        return;
    }
    // A window that has closed but still waits for its deletion is not closed a second time.
    if (!closed_) WMDIChild::Close();
}

// Hands over between threads as Close does, but leaves the model and the timer alone, so the
// window can be shown again.
void BuildForm::Hide() {
    if (std::this_thread::get_id() != uiThread_) {
        std::weak_ptr<bool> alive = alive_;
        WApplication::Invoke(
            [this, alive] {
                if (auto live = alive.lock(); live && *live) WMDIChild::Hide();
            },
            false);
        return;
    }
    WMDIChild::Hide();
}

// The closed_ test keeps a window that waits for deletion from picking up a model again after
// closed() has dropped it.
void BuildForm::Changed() {
    // The driver makes its model over this window as the program's build window.
    if (model_ == nullptr && !closed_) model_ = BuildFormModel::Current();
    if (std::this_thread::get_id() == uiThread_) {
        Refresh();
        return;
    }
    // From the phase worker: painted on the user-interface thread, which may be gone by then.
    std::weak_ptr<bool> alive = alive_;
    WApplication::Invoke(
        [this, alive] {
            if (auto live = alive.lock(); live && *live) Refresh();
        },
        false);
}

// Shortens by measuring: a small canvas takes the label's font, and characters are dropped around
// "..." until the text fits the label. Text beyond 511 characters is cut off at the end first.
std::string BuildForm::FitPath(const std::string& path) {
    const std::string text = path.size() > 511 ? path.substr(0, 511) : path;
    WCanvas canvas(1, 1);
    canvas.SetFont(control(kBuildWhat)->GetFont());
    const int width = control(kBuildWhat)->GetClientRectangle().w;
    // A label without width gives nothing to fit to, so the text comes back whole.
    if (width <= 0 || canvas.TextWidth(text) <= width) return text;
    // Cut from the middle, keeping the file name's end whole where possible.
    std::string head = text.substr(0, text.size() / 2);
    std::string tail = text.substr(text.size() / 2);
    while (!head.empty() || !tail.empty()) {
        // The longer half loses a character next to the gap, the head on a tie. "abcdefgh" splits
        // into "abcd" and "efgh" and becomes "abc...efgh", then "abc...fgh", then "ab...fgh".
        if (head.size() >= tail.size() && !head.empty())
            head.pop_back();
        else
            tail.erase(0, 1);
        const std::string fitted = head + "..." + tail;
        if (canvas.TextWidth(fitted) <= width) return fitted;
    }
    // Reached when even the dots alone are wider than the label.
    return "...";
}

// Works from one copy of the state, so the controls agree with each other. Before the window
// exists or without a model it does nothing.
void BuildForm::Refresh() {
    if (!IsValid() || model_ == nullptr) return;
    const BuildFormState s = model_->State();
    auto* progress = static_cast<WProgressBar*>(control(kProgress));
    // The upper end is at least 1: a maximum of 0 gives the range 0 to 1 at position 0, an empty
    // bar, instead of a range without extent.
    progress->SetRange(0, std::max(1, s.progress.maximum));
    progress->SetPosition(s.progress.maximum > 0 ? s.progress.position : 0);
    auto* modelProgress = static_cast<WProgressBar*>(control(kModelProgress));
    modelProgress->SetRange(0, std::max(1, s.modelProgress.maximum));
    modelProgress->SetPosition(s.modelProgress.position);
    modelProgress->Show(s.modelProgress.visible);
    control(kButton)->SetText(s.button);
    control(kBuildWhat)->SetText(s.buildWhat);
    control(kBuildWhat)->Show(s.buildWhatVisible);
    control(kBuild)->SetText(s.build);
    control(kBuild)->Show(s.buildVisible);
    control(kBuild)->SetColors(s.buildAlert ? kAlert : kText, kBackground);
    control(kLabel1)->SetText(s.label_1);
    // "No errors or warnings!" takes the row the counts leave, up to the button.
    WRect label = label1_;
    // In template units the label then grows from 32 to 255 - 15 = 240.
    if (!s.countsVisible) label.w = control(kButton)->GetRectangle().x - label.x;
    control(kLabel1)->SetRectangle(label);
    control(kLabel2)->Show(s.label_2Visible);
    control(kErrors)->SetText(s.errors);
    control(kWarnings)->SetText(s.warnings);
    control(kErrors)->Show(s.countsVisible);
    control(kWarnings)->Show(s.countsVisible);
    control(kErrors)->SetColors(s.errorsAlert ? kAlert : kText, kBackground);
    control(kModel)->SetText(s.model);
    control(kModel)->Show(s.modelVisible);
    control(kModelLabel)->Show(s.modelVisible);
    // A running timer is left alone, because restarting it at each Refresh could keep putting off
    // its next tick.
    if (s.timerRunning && !blink_.IsRunning())
        blink_.Start(BuildFormModel::kBlinkMilliseconds);
    else if (!s.timerRunning && blink_.IsRunning())
        blink_.Stop();
}

}  // namespace project
