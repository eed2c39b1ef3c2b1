#pragma once
// The part of the IDE's main window that the editor library relies on: a window that closes
// (or an editor that failed to load) is posted to the frame as a user event, and the frame
// deletes it.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/base/registered_messages.h"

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
        // The registered messages the editors send, with their words; answers by name.
        AddEventHandler(WEventId::Message, [this](WEventData& d) {
            for (const char* name : {"CMDregisterChildWindow", "CMDeditorOpen", "CMDeditorSave",
                                     "CMDlocateFind", "CMDisProjectSource", "CMDopenDebugWindow"})
                if (d.message == platform::registerWindowMessage(name)) {
                    std::string text;
                    if (std::string(name) == "CMDeditorSave" && d.wParam)
                        text = reinterpret_cast<const char*>(d.wParam);
                    if (std::string(name) == "CMDisProjectSource" && d.lParam)
                        text = reinterpret_cast<const char*>(d.lParam);
                    messages.push_back({name, d.wParam, text});
                    d.result = answers[name];
                    return true;
                }
            return false;
        });
    }
    struct Message {
        std::string name;
        intptr_t wParam;
        std::string text;  // a path the message carries
    };
    std::vector<Message> messages;
    std::map<std::string, intptr_t> answers;
    int count(const std::string& name) const {
        return int(std::count_if(messages.begin(), messages.end(),
                                 [&](const Message& m) { return m.name == name; }));
    }
    std::vector<WWindow*> deleted;
};
