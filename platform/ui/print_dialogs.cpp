/*
 * Builds two small dialogs from control tables made in code and moves values between their
 * controls and the public members of the dialog object. Execute fills a template, attaches a
 * Create handler that makes the controls and loads the members into them, then runs the dialog and
 * turns its return value into a bool. Only the OK handlers write to the members, so Cancel leaves
 * the earlier choice in place for the next use.
 */
#include "platform/ui/print_dialogs.h"

#include <cstdlib>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace {

WControlEntry entry(WControlKind kind, int id, const char* text, int x, int y, int cx, int cy,
                    unsigned style = 0) {
    return WControlEntry{kind, id, text, x, y, cx, cy, style};
}

// A margin in thousandths of an inch: digits only, at most 10 inches.
bool parseMargin(const std::string& text, int& value) {
    // The length is checked before atoi, so the number is at most 99999 and cannot overflow an
    // int. "10000" passes, "10001" fails the range check below, and a sign, blank or decimal point
    // fails the digit check. On failure value is left untouched.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    int v = std::atoi(text.c_str());
    if (v > 10000) return false;
    value = v;
    return true;
}

}  // namespace

bool WPrintDialog::Execute(WWindow* parent, bool selectionAvailable, const std::string& caption) {
    using K = WControlKind;
    WDialogTemplate t;
    t.caption = caption;
    t.cx = 220;
    t.cy = 70;
    t.controls = {entry(K::Label, 101, "Print to &file:", 7, 8, 60, 9),
                  entry(K::TextBox, 102, "", 70, 6, 143, 13),
                  entry(K::CheckBox, 103, "&Selection only", 7, 28, 100, 10),
                  entry(K::CommandButton, 104, "OK", 108, 48, 50, 14, BS_DEFPUSHBUTTON),
                  entry(K::CommandButton, 105, "Cancel", 163, 48, 50, 14, BS_CANCEL)};
    WDialog d;
    d.AddEventHandler(WEventId::Create, [&](WEventData&) {
        // The controls must exist before GetControl looks them up by the ids of the template.
        d.CreateControls();
        d.GetControl(102)->SetName("file");
        d.GetControl(102)->SetText(outputFile);
        auto* selection = dynamic_cast<WCheckBox*>(d.GetControl(103));
        selection->SetName("selection");
        // Without a selection the box is shown clear and disabled, and OK then stores false even
        // if selectionOnly was true before.
        selection->SetCheck(selectionAvailable && selectionOnly);
        selection->Enable(selectionAvailable);
        // The pointer is captured by value because it is a local of the Create handler, which has
        // returned by the time the button is clicked.
        d.GetControl(104)->AddEventHandler(WEventId::Click, [&, selection](WEventData&) {
            if (d.GetControl(102)->GetText().empty()) return true;  // nowhere to print to
            outputFile = d.GetControl(102)->GetText();
            selectionOnly = selectionAvailable && selection->GetCheck();
            d.Dismiss(1);
            return true;
        });
        d.GetControl(105)->AddEventHandler(WEventId::Click, [&](WEventData&) {
            d.Dismiss(0);
            return true;
        });
        return false;
    });
    return d.Create(parent, t) && d.GetReturnValue() == 1;
}

bool WPageSetupDialog::Execute(WWindow* parent, const std::string& caption) {
    using K = WControlKind;
    WDialogTemplate t;
    t.caption = caption;
    t.cx = 200;
    t.cy = 92;
    const char* names[4] = {"&Left", "&Top", "&Right", "&Bottom"};
    // Labels take the odd ids and text boxes the even ones, each row 16 units lower: for i = 2 the
    // label is 105 and its box 106, at y = 38.
    for (int i = 0; i < 4; ++i) {
        t.controls.push_back(entry(K::Label, 101 + 2 * i, names[i], 7, 8 + 16 * i, 60, 9));
        t.controls.push_back(entry(K::TextBox, 102 + 2 * i, "", 70, 6 + 16 * i, 50, 13));
    }
    t.controls.push_back(entry(K::Label, 109, "(1/1000 inch)", 126, 8, 70, 9));
    t.controls.push_back(entry(K::CommandButton, 110, "OK", 88, 72, 50, 14, BS_DEFPUSHBUTTON));
    t.controls.push_back(entry(K::CommandButton, 111, "Cancel", 143, 72, 50, 14, BS_CANCEL));
    // Same order as names and keys; one index picks the label, the control name and the margin.
    int* fields[4] = {&margins.left, &margins.top, &margins.right, &margins.bottom};
    const char* keys[4] = {"left", "top", "right", "bottom"};
    WDialog d;
    d.AddEventHandler(WEventId::Create, [&](WEventData&) {
        d.CreateControls();
        for (int i = 0; i < 4; ++i) {
            d.GetControl(102 + 2 * i)->SetName(keys[i]);
            d.GetControl(102 + 2 * i)->SetText(std::to_string(*fields[i]));
        }
        d.GetControl(110)->AddEventHandler(WEventId::Click, [&](WEventData&) {
            // The four values are parsed into a local array first, so a bad last field does not
            // leave the margins half changed.
            int values[4];
            for (int i = 0; i < 4; ++i)
                if (!parseMargin(d.GetControl(102 + 2 * i)->GetText(), values[i])) {
                    d.GetControl(102 + 2 * i)->SetFocus();  // stays open on a bad value
                    return true;
                }
            for (int i = 0; i < 4; ++i) *fields[i] = values[i];
            d.Dismiss(1);
            return true;
        });
        d.GetControl(111)->AddEventHandler(WEventId::Click, [&](WEventData&) {
            d.Dismiss(0);
            return true;
        });
        return false;
    });
    return d.Create(parent, t) && d.GetReturnValue() == 1;
}
