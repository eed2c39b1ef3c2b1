#pragma once
// The message sink's side of the windows: the editors that show a message's file, the message
// window's rows and the input box. The build worker calls it too; whatever touches a window
// runs on the user-interface thread while the worker waits.
#include "ide/project/tool_messages.h"

#include <functional>

class WMDIParent;

namespace project {

class IdeMessageHost : public MessageHost {
public:
    // The frame the message window opens in.
    explicit IdeMessageHost(WMDIParent* frame) : frame_(frame) {}

    CVMEditor* FindEditor(const std::string& file) override;
    void RefreshEditors() override;
    bool HasMessageWindow() override;
    void AddToMessageWindow(msgData* message) override;
    void DropFromMessageWindow(const FDX* item, int model) override;
    void EmptyMessageWindow() override;
    // Opens the message window in the frame (the main window's View messages command).
    void OpenMessageWindow() override;
    void ForwardBookmarkEvent(Bookmark* bookmark, int event) override;
    // The one-line input box; set by the shell (none: the request is refused).
    bool InputBox(const std::string& caption, const std::string& prompt,
                  std::string& answer) override;
    std::function<bool(const std::string&, const std::string&, std::string&)> inputBox;

private:
    WMDIParent* frame_;
};

}  // namespace project
