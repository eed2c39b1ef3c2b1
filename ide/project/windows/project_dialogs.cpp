/*
 * Asks the modal questions that come up when files are deleted, renamed, added twice or exported.
 * The four functions describe their controls as a list and hand it to runDialog, which adds OK and
 * Cancel, lets one callback fill the controls and another read them back, and reports whether OK
 * ended the dialog. Answers travel through the caller's reference parameters, or through the
 * return value for the rename question. The reading callback runs at OK alone, so Cancel keeps
 * whatever was set before the dialog opened.
 */
#include "ide/project/windows/project_dialogs.h"

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <functional>

namespace project {

namespace {

using K = WControlKind;
// Control ids: the callers number their own controls upward from kFirst, clear of the ids of the
// two buttons added here.
enum : int { kOk = 1, kCancel = 2, kFirst = 101 };

// A modal dialog of the given controls with OK and Cancel below them; 'made' binds the controls
// once they exist and 'taken' reads them back at OK.
bool runDialog(WWindow* parent, const std::string& caption, int width, int height,
               std::vector<WControlEntry> controls, const std::function<void(WDialog&)>& made,
               const std::function<void(WDialog&)>& taken) {
    // The buttons lie in a strip of 24 units under the caller's area. For 240 by 52 the dialog is
    // 76 high, with OK at x 128 and Cancel at x 183, both at y 56.
    WDialogTemplate t;
    t.caption = caption;
    t.cx = width;
    t.cy = height + 24;
    t.controls = std::move(controls);
    t.controls.push_back(
        {K::CommandButton, kOk, "OK", width - 112, height + 4, 50, 14, BS_DEFPUSHBUTTON});
    t.controls.push_back(
        {K::CommandButton, kCancel, "Cancel", width - 57, height + 4, 50, 14, BS_CANCEL});
    WDialog dialog;
    // Added before dialog.Create so that it sees the Create event. The lambdas hold references to
    // locals of this function, which works because the modal Create returns after the dialog has
    // ended.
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
    // A dialog that could not be created counts as Cancel, and so does an end with a result other
    // than 1.
    return dialog.Create(parent, t) && dialog.GetReturnValue() == 1;
}

// The cast is unchecked: the id must belong to an option button, as it must to a check box in the
// function below.
WOptionButton* option(WDialog& d, int id) { return static_cast<WOptionButton*>(d.GetControl(id)); }
WCheckBox* box(WDialog& d, int id) { return static_cast<WCheckBox*>(d.GetControl(id)); }

}  // namespace

bool AskDeleteOptionsDialog(WWindow* parent, const std::string& title, int& chosen) {
    // 3 is an entry value and not an answer, so it becomes 0 at once and a Cancel leaves 0 as
    // well.
    const bool fixed = chosen == 3;
    if (fixed) chosen = 0;
    return runDialog(
        parent, "Delete file?", 240, 52,
        {{K::Label, kFirst, title, 7, 7, 226, 10, 0},
         {K::OptionButton, kFirst + 1, "Delete file from project.  Do not delete disk file.", 7, 21,
          226, 10, WS_GROUP},
         {K::OptionButton, kFirst + 2, "Delete file from project and delete disk file.", 7, 35, 226,
          10, 0}},
        [&](WDialog& d) {
            // Option 1 is the button kFirst + 2; 0 and other values select kFirst + 1. With both
            // buttons disabled the first stays checked, so OK reads back 0.
            option(d, kFirst + (chosen == 1 ? 2 : 1))->SetCheck(true);
            if (fixed)
                for (int id : {kFirst + 1, kFirst + 2}) d.GetControl(id)->Enable(false);
        },
        [&](WDialog& d) { chosen = option(d, kFirst + 2)->GetCheck() ? 1 : 0; });
}

int AskRenameOptionDialog(WWindow* parent, const std::string& a, const std::string& b,
                          bool bExists) {
    // The preselected option avoids a copy over an existing B: 2 leaves A and takes B as it is,
    // while 3 copies A to B and then deletes A.
    int chosen = bExists ? 2 : 3;
    const char* const texts[] = {
        "Change the project to \"B\" and delete \"A\".",
        "Change the project to \"B\" and leave \"A\".",
        "Change the project to \"B\", copy \"A\" to \"B\" and delete \"A\".",
        "Change the project to \"B\", copy \"A\" to \"B\" and leave \"A\"."};
    std::vector<WControlEntry> controls = {
        {K::Label, kFirst, "A: " + a, 7, 7, 266, 10, 0},
        {K::Label, kFirst + 1, "B: " + b + (bExists ? "  (exists)" : ""), 7, 19, 266, 10, 0}};
    // Option i + 1 gets the id kFirst + 2 + i, so option 3 is control 105 at y 61. WS_GROUP on the
    // first button makes the four one group.
    for (int i = 0; i < 4; ++i)
        controls.push_back({K::OptionButton, kFirst + 2 + i, texts[i], 7, 35 + 13 * i, 266, 10,
                            i == 0 ? unsigned(WS_GROUP) : 0u});
    const bool ok = runDialog(
        parent, "Rename options", 280, 88, controls,
        [&](WDialog& d) { option(d, kFirst + 1 + chosen)->SetCheck(true); },
        [&](WDialog& d) {
            for (int i = 0; i < 4; ++i)
                if (option(d, kFirst + 2 + i)->GetCheck()) chosen = i + 1;
        });
    // 0 is free to mean Cancel because the options count from 1.
    return ok ? chosen : 0;
}

bool AskDuplicateDialog(WWindow* parent, bool& merge, bool& addAnyway) {
    // Cleared before the dialog is shown, so a Cancel leaves both answers false.
    merge = addAnyway = false;
    return runDialog(parent, "Add Duplicate", 220, 34,
                     {{K::CheckBox, kFirst, "Merge file ignoring duplicates", 7, 7, 206, 10, 0},
                      {K::CheckBox, kFirst + 1, "Add anyway - for experts only - be careful!", 7,
                       21, 206, 10, 0}},
                     {}, [&](WDialog& d) {
                         merge = box(d, kFirst)->GetCheck();
                         addAnyway = box(d, kFirst + 1)->GetCheck();
                     });
}

bool AskExportDialog(WWindow* parent, ProjectHost::ExportChoice& choice) {
    // The doubled ampersand in the library caption shows as one; a single one would mark a
    // shortcut letter.
    return runDialog(
        parent, "Export file names", 240, 92,
        {{K::Label, kFirst, "Export to file:", 7, 7, 226, 10, 0},
         {K::TextBox, kFirst + 1, "", 7, 19, 226, 13, 0},
         {K::CheckBox, kFirst + 2, "C files", 7, 38, 110, 10, 0},
         {K::CheckBox, kFirst + 3, "LIB && OBJ files", 7, 51, 110, 10, 0},
         {K::CheckBox, kFirst + 4, "ASM files", 7, 64, 110, 10, 0},
         {K::CheckBox, kFirst + 5, "Project file", 7, 77, 110, 10, 0}},
        [&](WDialog& d) {
            d.GetControl(kFirst + 1)->SetText(choice.path);
            box(d, kFirst + 2)->SetCheck(choice.cFiles);
            box(d, kFirst + 3)->SetCheck(choice.libObjFiles);
            box(d, kFirst + 4)->SetCheck(choice.asmFiles);
            box(d, kFirst + 5)->SetCheck(choice.projectFile);
        },
        [&](WDialog& d) {
            // The record is written here alone, so a Cancel keeps the caller's earlier path and
            // choices.
            choice.path = d.GetControl(kFirst + 1)->GetText();
            choice.cFiles = box(d, kFirst + 2)->GetCheck();
            choice.libObjFiles = box(d, kFirst + 3)->GetCheck();
            choice.asmFiles = box(d, kFirst + 4)->GetCheck();
            choice.projectFile = box(d, kFirst + 5)->GetCheck();
        });
}

}  // namespace project
