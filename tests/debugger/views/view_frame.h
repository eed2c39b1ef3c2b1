#pragma once
// The part of the IDE's main window the debugger's views rely on: an MDI frame that deletes a
// window posted to it as a user event (a view that closed).
#include "platform/ui/form.h"

namespace ravel_test {

class ViewFrame : public WMDIParent {
public:
    ViewFrame() {
        AddEventHandler(WEventId::User, [this](WEventData& d) {
            // A view posts itself once: its close handlers go with the first close.
            if (auto* w = reinterpret_cast<WWindow*>(d.wParam)) {
                ++deleted;
                w->Destroy();
                delete w;
            }
            return false;
        });
    }
    bool Create() {
        if (!WMDIParent::Create("IDE", 900, 600)) return false;
        Show();
        return true;
    }
    int deleted = 0;
};

}  // namespace ravel_test
