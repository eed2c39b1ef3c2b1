#include "ide/options/option_form.h"

#include <set>

namespace options {

void FormSpec::Register() const {
    WResourceModule& module = WResourceModule::Program();
    if (module.FindDialog(Resource())) return;
    WDialogTemplate t;
    t.caption = caption;
    t.cx = cx;
    t.cy = cy;
    t.font = "8.MS Sans Serif";
    for (const ControlSpec& c : controls)
        t.controls.push_back(WControlEntry{c.kind, c.id, c.text, c.x, c.y, c.cx, c.cy, c.style});
    module.AddDialog(Resource(), std::move(t));
}

const ControlSpec* FormSpec::Find(int id) const {
    for (const ControlSpec& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

// The controls are drawn by the desktop's own style, as themed controls are.
bool ThemedControls() { return true; }

bool CheckNumberBoxes(WForm& form, const FormSpec& spec) {
    for (const ControlSpec& c : spec.controls) {
        if (!c.number || c.free) continue;
        auto* box = dynamic_cast<HexTextBox*>(form.GetControl(c.id));
        if (box && box->IsEnabled() && !box->Validate()) return false;
    }
    return true;
}

}  // namespace options
