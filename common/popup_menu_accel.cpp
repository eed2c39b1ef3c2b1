#include "common/popup_menu_accel.h"

WPopupMenuAccel::WPopupMenuAccel(const std::string& resource, const WResourceModule& module,
                                 bool appendKeys1, bool appendKeys2)
    : WPopupMenu(resource, module, appendKeys1, appendKeys2) {}

WPopupMenuAccel::~WPopupMenuAccel() { *alive_ = false; }

void WPopupMenuAccel::AppendKeyNames(const WAcceleratorTable& table) {
    // The table names its keys through a menu bar that holds the popup for the moment.
    WMenu bar;
    bar.InsertPopup(this, -1);
    table.AppendToMenuItems(bar);
    bar.RemovePopup(this);
}

void WPopupMenuAccel::AttachAccelerators(WForm* form) {
    if (!form) return;
    WAcceleratorTable table = form->GetAcceleratorTable();
    AppendKeyNames(table);
    form->SetAcceleratorTable(table, true);
    std::weak_ptr<bool> alive = alive_;
    // Ahead of the form's own command handlers, which then see only what the popup leaves.
    form->AddEventHandler(
        WEventId::Command,
        [this, alive](WEventData& e) {
            auto live = alive.lock();
            return live && *live && OnFormCommand(e);
        },
        true);
}

bool WPopupMenuAccel::OnFormCommand(WEventData& event) {
    if (((event.wParam >> 16) & 0xFFFF) != 1) return false;  // not from an accelerator
    WMenuItem* item = FindItem(int(event.wParam & 0xFFFF));
    if (!item) return false;
    item->Click();
    return true;
}
