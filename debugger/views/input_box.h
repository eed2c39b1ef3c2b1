#pragma once
// The debugger's one-line input dialog: a prompt and a combo box that remembers the recent
// answers of each purpose (an MRU list under its key in the debugger's settings).
#include <string>

#include "debugger/views/combo_box_mru.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class __InputBox_Base : public WDialog {
public:
    bool Create(WWindow* parent);

protected:
    WLabel _prompt;
    WComboBox _input;
    WCommandButton OkButton;
    WCommandButton CancelButton;
};

class InputBox : public __InputBox_Base {
public:
    // The MRU keys of the library's prompts.
    static constexpr const char* kMRUKeys[] = {
        "MRUload",    "MRUsave",    "MRUasm",      "MRUaddr",     "MRUval",   "MRUfill",
        "MRUreg",     "MRUdata",    "MRUwatch",    "MRUwatchIdx", "MRUrunTo", "MRUIOval",
        "MRUIOwrite", "MRUaddrMon", "MRUaddrEram", "MRUinspect"};

    // Shows the dialog over parent: 1 when confirmed (text the answer without blanks at either
    // end), 2 otherwise (text empty). A text on entry is the field's first content; a first
    // character (a key that opened the box; 0 none, CR and blank ignored) is typed into it.
    static int GetString(WWindow* parent, std::string& text, const std::string& title,
                         const std::string& prompt, const std::string& mruKey, int firstKey = 0);
    // As GetString titled "Input" (an empty prompt: "Enter address"); the answer evaluated as an
    // expression. True only when it was confirmed and evaluated.
    static bool GetAddress(WWindow* parent, unsigned& address, const std::string& mruKey,
                           const std::string& prompt);

    std::string text;
    std::string title;
    std::string prompt;
    std::string mruKey;
    ComboBoxMRU mru;
    int firstKey = 0;

private:
    friend class __InputBox_Base;
    void Created();
};
