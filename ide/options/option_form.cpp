/*
 * Enters a form's layout into the program's resource module as a dialog template, looks up a
 * control's layout by id, and checks a form's number boxes before its fields are stored.
 */
#include "ide/options/option_form.h"

#include <set>

namespace options {

void FormLayout::Register() const {
    WResourceModule& module = WResourceModule::Program();
    // The name alone decides: a second layout with the same name leaves the first template in
    // place.
    if (module.FindDialog(Resource())) return;
    WDialogTemplate t;
    t.caption = caption;
    t.cx = cx;
    t.cy = cy;
    t.font = "8.MS Sans Serif";
    for (const ControlLayout& c : controls)
        t.controls.push_back(WControlEntry{c.kind, c.id, c.text, c.x, c.y, c.cx, c.cy, c.style});
    module.AddDialog(Resource(), std::move(t));
}

const ControlLayout* FormLayout::Find(int id) const {
    for (const ControlLayout& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

// The controls are drawn by the desktop's own style, as themed controls are.
bool ThemedControls() { return true; }

bool CheckNumberBoxes(WForm& form, const FormLayout& layout) {
    for (const ControlLayout& c : layout.controls) {
        if (!c.number || c.free) continue;
        auto* box = dynamic_cast<HexTextBox*>(form.GetControl(c.id));
        // A disabled box is not validated, so its text cannot hold up OK.
        if (box && box->IsEnabled() && !box->Validate()) return false;
    }
    return true;
}

}  // namespace options
