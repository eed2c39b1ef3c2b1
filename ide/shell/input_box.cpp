/*
 * Asks for one line of text in a dialog built from a template made in code. Create() attaches a
 * handler that fills the controls once they exist, then runs the dialog; OK copies the text into
 * the answer and dismisses with 1, Cancel dismisses with 0. askInputBox() wraps this and writes to
 * the caller's string after OK alone.
 */
#include "ide/shell/input_box.h"

#include "ide/shell/shell_resources.h"

namespace shell {

namespace {

enum : int { kPrompt = 101, kInput = 102, kOk = 103, kCancel = 104 };

// The function-local static builds and registers the template once, at the first use.
const WDialogTemplate& inputBoxTemplate() {
    static const WDialogTemplate t = [] {
        using K = WControlKind;
        WDialogTemplate d;
        d.caption = "Input";
        d.cx = 201;
        d.cy = 70;
        d.controls = {
            {K::Label, kPrompt, "", 10, 10, 185, 15},
            {K::TextBox, kInput, "", 10, 30, 185, 12},
            {K::CommandButton, kOk, "OK", 85, 50, 50, 15, BS_DEFPUSHBUTTON},
            {K::CommandButton, kCancel, "Cancel", 145, 50, 50, 15, BS_CANCEL},
        };
        WResourceModule::Program().AddDialog("ID_InputBox", d);
        return d;
    }();
    return t;
}

}  // namespace

bool InputBox::Create(WWindow* parent) {
    // A caption given to the window before it exists counts as the caption too.
    if (caption.empty() && !GetText().empty()) caption = GetText();
    SetName("InputBox");
    // Must be attached before the base Create() below, which brings the event about.
    AddEventHandler(WEventId::Create, [this, parent](WEventData&) {
        CreateControls();
        auto* input = static_cast<WTextBox*>(GetControl(kInput));
        input->SetTextLimit(kMaxAnswer);
        input->SetName("_input");
        GetControl(kPrompt)->SetName("_prompt");
        GetControl(kOk)->SetHelpID(28443);
        GetControl(kCancel)->SetHelpID(28444);
        SetHeight(GetHeight() + shell::kTallerDialogPixels);
        Center(parent);
        // With no caption given, the template's "Input" stays.
        if (!caption.empty()) SetText(caption);
        GetControl(kPrompt)->SetText(prompt);
        input->SetText(answer);
        input->SelectAll();
        static_cast<WCommandButton*>(GetControl(kOk))
            ->AddEventHandler(WEventId::Click, [this, input](WEventData&) {
                // The text is read before the dialog, and its text box, are dismissed.
                answer = input->GetText();
                Dismiss(1);
                return true;
            });
        static_cast<WCommandButton*>(GetControl(kCancel))
            ->AddEventHandler(WEventId::Click, [this](WEventData&) {
                Dismiss(0);
                return true;
            });
        return false;
    });
    return WDialog::Create(parent, inputBoxTemplate());
}

bool askInputBox(WWindow* parent, const std::string& caption, const std::string& prompt,
                 std::string& answer) {
    // A dialog that could not be made and a cancelled one both give false and leave the caller's
    // answer untouched.
    InputBox box;
    box.caption = caption;
    box.prompt = prompt;
    box.answer = answer;
    if (!box.Create(parent) || box.GetReturnValue() != 1) return false;
    answer = box.answer;
    return true;
}

}  // namespace shell
