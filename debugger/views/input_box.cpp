/*
 * Asks the user for one line of text, offering recent answers, and can evaluate the answer as an
 * address. GetString fills an InputBox and creates the dialog; its Create event builds the
 * controls and calls Created, which puts in the texts and sets up the buttons. The buttons store
 * the answer and dismiss the dialog with 1 or 0, which GetString turns into 1 or 2. A static
 * initialiser also installs the box as the way to ask for a watch value.
 */
#include "debugger/views/input_box.h"

#include "common/profile.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/core/watch_values.h"
#include "debugger/target/strings.h"
#include "debugger/views/debug_window.h"

namespace {

// The ids 101 to 104 are those the Create handler binds the members to, so both places must change
// together.
const WDialogTemplate& inputTemplate() {
    static const WDialogTemplate t = [] {
        WDialogTemplate d;
        d.caption = "Input";
        d.cx = 200;
        d.cy = 62;
        d.font = "8.MS Sans Serif";
        d.controls = {
            {WControlKind::Label, 101, "", 7, 6, 186, 10, 0},
            {WControlKind::ComboBox, 102, "", 7, 20, 186, 70, 0},
            {WControlKind::CommandButton, 103, "OK", 88, 42, 50, 14, BS_DEFPUSHBUTTON},
            {WControlKind::CommandButton, 104, "Cancel", 143, 42, 50, 14, BS_CANCEL},
        };
        return d;
    }();
    return t;
}

WProfile* settings() {
    Debugger* d = Debugger::GetDebugger();
    return d ? &d->profile : nullptr;
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    // With two blanks, then a b, then one blank, b is 2 and e is 4, so three characters are kept.
    // Blanks inside the text stay.
    return s.substr(b, e - b + 1);
}

// The change dialog of the watch inspectors asks through the input box.
const bool valueAskerInstalled = [] {
    // This runs during static initialisation, so the debugger is looked up at each question and
    // not here.
    setValueAsker([](const std::string& title, const std::string& prompt, const char* mruKey,
                     std::string& text) {
        Debugger* d = Debugger::GetDebugger();
        return InputBox::GetString(d ? d->mainWindow : nullptr, text, title, prompt,
                                   mruKey ? mruKey : "") == 1;
    });
    return true;
}();

}  // namespace

bool __InputBox_Base::Create(WWindow* parent) {
    // The handler must be in place before WDialog::Create raises the event.
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        _prompt.Create(this, 101);
        _input.Create(this, 102);
        OkButton.Create(this, 103);
        CancelButton.Create(this, 104);
        _prompt.SetName("_prompt");
        _input.SetName("_input");
        OkButton.SetName("OkButton");
        CancelButton.SetName("CancelButton");
        // The cast holds only for a base that is part of an InputBox, so this class must not be
        // used by itself.
        static_cast<InputBox*>(this)->Created();
        return false;
    });
    return WDialog::Create(parent, inputTemplate());
}

void InputBox::Created() {
    (void)valueAskerInstalled;
    SetText(title);
    _input.SetText(text);
    mru.LoadMRU(&_input, settings(), mruKey, "MRU%d");
    // This comes last, so a typed character replaces the text set above.
    if (firstKey && firstKey != '\r' && firstKey != ' ')
        _input.SetText(std::string(1, char(firstKey)));
    _prompt.SetText(prompt);
    // The prompt may hold several lines: the label and what lies below it grow by whole lines.
    int lines = 1;
    for (char c : prompt)
        if (c == '\n') ++lines;
    if (lines > 1) {
        // A prompt of three lines with a character height of 13 adds 2 * 13 = 26 to the label, to
        // the positions below it and to the dialog.
        int extra = (lines - 1) * GetDialogUnits().charHeight;
        WRect r = _prompt.GetRectangle();
        _prompt.SetSize(r.w, r.h + extra);
        for (WControl* c : {static_cast<WControl*>(&_input), static_cast<WControl*>(&OkButton),
                            static_cast<WControl*>(&CancelButton)}) {
            WRect cr = c->GetRectangle();
            c->Move(cr.x, cr.y + extra);
        }
        WRect me = GetRectangle();
        SetSize(me.w, me.h + extra);
    }
    Center(GetParent());
    // The answer shown is selected: typing replaces it, as a new answer is typed.
    _input.SetFocus();
    // A character that opened the box stays unselected, or the next key would replace it.
    if (!firstKey || firstKey == '\r' || firstKey == ' ') _input.SelectAll();
    OkButton.AddEventHandler(WEventId::Click, [this](WEventData&) {
        mru.SaveMRU(&_input, settings(), mruKey, "MRU%d");
        text = _input.GetText();
        Dismiss(1);
        return true;
    });
    CancelButton.AddEventHandler(WEventId::Click, [this](WEventData&) {
        text.clear();
        Dismiss(0);
        return true;
    });
}

int InputBox::GetString(WWindow* parent, std::string& text, const std::string& title,
                        const std::string& prompt, const std::string& mruKey, int firstKey) {
    InputBox box;
    box.text = text;
    box.title = title;
    box.prompt = prompt;
    box.mruKey = mruKey;
    box.firstKey = firstKey;
    if (box.Create(parent) && box.GetReturnValue() != 0) {
        // A confirmed blank answer still returns 1, with an empty text.
        text = trimmed(box.text);
        return 1;
    }
    text.clear();
    return 2;
}

bool InputBox::GetAddress(WWindow* parent, unsigned& address, const std::string& mruKey,
                          const std::string& prompt) {
    std::string text;
    std::string shown = prompt.empty() ? ravel::stringText(126) : prompt;
    if (GetString(parent, text, "Input", shown, mruKey) != 1) return false;
    value result;
    // A nonzero result means that the evaluation failed; address is written only after a success.
    if (evaluateInput(text.c_str(), result, true, true)) return false;
    address = unsigned(result.v);
    return true;
}
