#pragma once
// The controls of the editor's dialogs and pages by id, as their kinds, and the bindings they
// repeat.
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace form_controls {

inline WCheckBox* check(WForm& form, int id) {
    return dynamic_cast<WCheckBox*>(form.GetControl(id));
}
inline WTextBox* text(WForm& form, int id) { return dynamic_cast<WTextBox*>(form.GetControl(id)); }
inline WCommandButton* button(WForm& form, int id) {
    return dynamic_cast<WCommandButton*>(form.GetControl(id));
}
inline WUpDown* spin(WForm& form, int id) { return dynamic_cast<WUpDown*>(form.GetControl(id)); }

// Check boxes onto flags, by id.
inline void bindChecks(WForm& form, std::initializer_list<std::pair<int, bool*>> boxes) {
    for (auto [id, flag] : boxes) check(form, id)->SetDataSource(flag);
}
// A text box over a text of the record that takes at most `limit` characters.
inline void bindText(WForm& form, int id, int limit, std::string* field) {
    text(form, id)->SetTextLimit(limit);
    text(form, id)->SetDataSource(field);
}
// Arrows that step the number in a box between low and high.
inline void bindSpin(WForm& form, int arrows, int box, int low, int high) {
    spin(form, arrows)->SetBuddy(text(form, box));
    spin(form, arrows)->SetRange(low, high);
}

}  // namespace form_controls
