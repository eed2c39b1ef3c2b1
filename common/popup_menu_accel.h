#pragma once
// The context menu of a form, showing the form's accelerator keys in its items and letting those
// keys choose the items.
#include <memory>
#include <string>

#include "platform/ui/form.h"
#include "platform/ui/menu.h"

class WPopupMenuAccel : public WPopupMenu {
public:
    // The popup from the module's menu table; with both flags, the key names of the accelerator
    // table of the same name are appended to the item texts.
    WPopupMenuAccel(const std::string& resource, const WResourceModule& module, bool appendKeys1,
                    bool appendKeys2);
    ~WPopupMenuAccel() override;

    // Shows the form's accelerator keys in the items, installs the form's table again and lets an
    // accelerator whose command is an item's choose that item while the form has the focus.
    void AttachAccelerators(WForm* form);
    bool OnFormCommand(WEventData& event);

private:
    void AppendKeyNames(const WAcceleratorTable& table);
    // Cleared when the popup goes, so that a form that outlives it no longer calls it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
