#pragma once
// The IDE's one-line question: a prompt above a text box, with OK and Cancel.
#include <string>

#include "platform/ui/form.h"

// In the shell's namespace: the debugger library has an input box of the same name.
namespace shell {

class InputBox : public WDialog {
public:
    InputBox() = default;
    // Runs the dialog over the parent; true when it was made. GetReturnValue() is then 1 after OK
    // (answer holds the text as typed) and 0 after Cancel (answer keeps its initial text).
    bool Create(WWindow* parent);

    std::string caption;  // replaces the caption "Input" when not empty
    std::string answer;   // the initial text; after OK the text the user left
    std::string prompt;

    static constexpr int kMaxAnswer = 100;
};

// Asks over the parent; true for OK, with the answer in `answer`.
bool askInputBox(WWindow* parent, const std::string& caption, const std::string& prompt,
                 std::string& answer);

}  // namespace shell
