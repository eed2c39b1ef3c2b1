#pragma once
// The part of the IDE's main window that the editor library relies on: a window that closes
// (or an editor that failed to load) is posted to the frame as a user event, and the frame
// deletes it.
#include <algorithm>
#include <vector>

#include "editor/editor_window.h"
#include "platform/ui/form.h"

class IdeFrame : public WMDIParent {
public:
    IdeFrame() {
        AddEventHandler(WEventId::User, [this](WEventData& d) {
            auto* w = reinterpret_cast<WWindow*>(d.wParam);
            if (w && std::find(deleted.begin(), deleted.end(), w) == deleted.end()) {
                deleted.push_back(w);
                w->Destroy();
                delete w;
            }
            return false;
        });
    }
    std::vector<WWindow*> deleted;
};
