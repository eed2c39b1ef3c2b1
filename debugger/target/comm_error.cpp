/*
 * Builds the dialog resources and runs the two error dialogs over them. Each Create registers a
 * create handler before it calls WDialog::Create; the handler binds the controls by ID, fills them
 * and connects the buttons, whose clicks dismiss the dialog with its answer. The wish not to check
 * for a target is one flag for the whole process, shared by all CommError objects.
 */
#include "debugger/target/comm_error.h"

#include <atomic>

#include "debugger/target/strings.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/resources.h"

namespace {

// Set by the dialog's check box; nothing clears it while the library is loaded.
std::atomic<bool> dontCheckForTarget{false};

WResourceModule buildResources() {
    WResourceModule module;
    WDialogTemplate comm;
    comm.caption = "Communication error";
    comm.cx = 250;
    comm.cy = 100;
    // The IDs here must match those that the create handlers pass to each control's Create.
    comm.controls = {
        {WControlKind::CommandButton, 101, "&OK", 100, 78, 50, 14, BS_DEFPUSHBUTTON},
        {WControlKind::CheckBox, 102,
         "&Don't check for target anymore.  Use Options, Debug Options to re-enable.", 10, 57, 235,
         18, 0},
        {WControlKind::Label, 103, "", 40, 8, 200, 48, 0},
        {WControlKind::Label, 104, "", 10, 10, 20, 20, 0},
    };
    module.AddDialog("ID_CommError", comm);
    WDialogTemplate brk;
    brk.caption = "Break error";
    brk.cx = 260;
    brk.cy = 150;
    brk.controls = {
        {WControlKind::CommandButton, 101, "&Abort", 70, 128, 50, 14, BS_DEFPUSHBUTTON | BS_CANCEL},
        {WControlKind::CommandButton, 102, "&Wait", 140, 128, 50, 14, 0},
        {WControlKind::Label, 103, "", 10, 10, 20, 20, 0},
        {WControlKind::TextBox, 104, "", 40, 8, 212, 112, ES_MULTILINE | ES_READONLY},
    };
    module.AddDialog("ID_BreakError", brk);
    return module;
}

}  // namespace

const WResourceModule& ravelResources() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const WResourceModule module = buildResources();
    return module;
}

bool __CommError_Base::Create(WWindow* owner) {
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        cb_1.Create(this, 101);
        cb.Create(this, 102);
        info.Create(this, 103);
        icon.Create(this, 104);
        // Raised only once the four controls exist, because CommError's handler for it sets their
        // state and text.
        CallEventHandler(WEventId::User);
        cb_1.AddEventHandler(WEventId::Click, [this](WEventData&) {
            // The check box counts only when the dialog is left with OK; ticking it alone changes
            // nothing.
            dontCheckForTarget = cb.GetCheck();
            Dismiss(1);
            return true;
        });
        return false;
    });
    return WDialog::Create(owner, "ID_CommError", ravelResources());
}

CommError::CommError() {
    // Filled when the dialog starts (raised from the base's create handler).
    AddEventHandler(WEventId::User, [this](WEventData&) {
        // Starts from the stored choice, so that OK without touching the box keeps it.
        cb.SetCheck(dontCheckForTarget.load());
        icon.SetStockIcon(WStockIcon::Warning);
        info.SetText(InfoText());
        WMessageBeep(MB_ICONEXCLAMATION);
        return true;
    });
}

// To be called before Create, which reads both values for the text.
void CommError::SetTarget(int port, const std::string& processorName) {
    port_ = port;
    processor_ = processorName;
}

bool CommError::DontCheckForTarget() { return dontCheckForTarget.load(); }

std::string CommError::InfoText() const {
    // The format takes the processor name twice, after the port.
    return ravel::formatString(108, port_, processor_.c_str(), processor_.c_str());
}

bool __BreakError_Base::Create(WWindow* owner) {
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        cb_2.Create(this, 101);
        cb_1.Create(this, 102);
        icon.Create(this, 103);
        info.Create(this, 104);
        icon.SetStockIcon(WStockIcon::Warning);
        // The cast holds only when the object is a BreakError, so the base must not be created by
        // itself. The text has to be set by then.
        info.SetText(static_cast<BreakError*>(this)->text_);
        WMessageBeep(MB_ICONEXCLAMATION);
        // Abort answers 0 and Wait 1; the comma expression makes the handler return true after
        // dismissing.
        cb_2.AddEventHandler(WEventId::Click, [this](WEventData&) { return Dismiss(0), true; });
        cb_1.AddEventHandler(WEventId::Click, [this](WEventData&) { return Dismiss(1), true; });
        return false;
    });
    return WDialog::Create(owner, "ID_BreakError", ravelResources());
}
