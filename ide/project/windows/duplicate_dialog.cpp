/*
 * Asks whether to merge a duplicate file or add it anyway, by way of a small general runner for
 * modal dialogs. AskDuplicateDialog supplies the check boxes and a callback that reads them;
 * runDialog appends the buttons, runs the dialog and calls that callback at OK, while the controls
 * still exist.
 */
#include "ide/project/windows/duplicate_dialog.h"

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <functional>
#include <string>
#include <vector>

namespace project {

namespace {

using K = WControlKind;
enum : int { kOk = 1, kCancel = 2, kFirst = 101 };

// A modal dialog of the given controls with OK and Cancel below them; 'made' binds the controls
// once they exist and 'taken' reads them back at OK.
bool runDialog(WWindow* parent, const std::string& caption, int width, int height,
               std::vector<WControlEntry> controls, const std::function<void(WDialog&)>& made,
               const std::function<void(WDialog&)>& taken) {
    WDialogTemplate t;
    t.caption = caption;
    t.cx = width;
    // The extra 24 units hold the buttons. For width 220 and height 34 the dialog is 58 high, with
    // OK at x 108 and Cancel at x 163, both at y 38.
    t.cy = height + 24;
    t.controls = std::move(controls);
    t.controls.push_back(
        {K::CommandButton, kOk, "OK", width - 112, height + 4, 50, 14, BS_DEFPUSHBUTTON});
    t.controls.push_back(
        {K::CommandButton, kCancel, "Cancel", width - 57, height + 4, 50, 14, BS_CANCEL});
    WDialog dialog;
    // Capturing locals by reference works because Create runs the modal dialog to its end before
    // this function returns.
    dialog.AddEventHandler(WEventId::Create, [&](WEventData&) {
        dialog.CreateControls();
        if (made) made(dialog);
        dialog.GetControl(kOk)->AddEventHandler(WEventId::Click, [&](WEventData&) {
            if (taken) taken(dialog);
            dialog.Dismiss(1);
            return true;
        });
        dialog.GetControl(kCancel)->AddEventHandler(WEventId::Click, [&](WEventData&) {
            dialog.Dismiss(0);
            return true;
        });
        return false;
    });
    // A dialog that could not be created counts as Cancel.
    return dialog.Create(parent, t) && dialog.GetReturnValue() == 1;
}

WCheckBox* box(WDialog& d, int id) { return static_cast<WCheckBox*>(d.GetControl(id)); }

}  // namespace

bool AskDuplicateDialog(WWindow* parent, bool& merge, bool& addAnyway) {
    // Cleared first, so both are false after Cancel whatever the caller passed in.
    merge = addAnyway = false;
    return runDialog(parent, "Add Duplicate", 220, 34,
                     {{K::CheckBox, kFirst, "Merge file ignoring duplicates", 7, 7, 206, 10, 0},
                      {K::CheckBox, kFirst + 1, "Add anyway - for experts only - be careful!", 7,
                       21, 206, 10, 0}},
                     {}, [&](WDialog& d) {
                         // The boxes are independent: both can come back true, or neither.
                         merge = box(d, kFirst)->GetCheck();
                         addAnyway = box(d, kFirst + 1)->GetCheck();
                     });
}

}  // namespace project
