#pragma once
// The toolbar and the status bar of a main window (an MDI frame).
#include <string>
#include <vector>

#include "platform/ui/window.h"

class WMDIParent;

// A row of buttons docked along the top of the frame. Each button has a handle; a separator takes
// a handle too. Clicking an enabled button raises the toolbar's ClickEvent with the handle in
// wParam.
class WToolbar : public WWindow {
public:
    WToolbar();
    ~WToolbar() override;
    bool Create(WMDIParent* frame);
    // image: the name of the button's picture (platform/ui/images.h); the tool tip is its text.
    void AddButton(int handle, const std::string& toolTip, const std::string& image);
    void AddSeparator(int handle);
    // Removes the button (or separator); later requests for its handle are ignored.
    void DeleteButton(int handle);
    bool HasButton(int handle) const;
    // True when the button shows its own picture, not the placeholder of a missing one.
    bool HasImage(int handle) const;
    void EnableButton(int handle, bool on);
    bool IsButtonEnabled(int handle) const;
    std::string GetToolTip(int handle) const;
    // As the user clicks it: nothing while it is disabled or missing.
    void ClickButton(int handle);
    void SetDockable(bool on);
    // The handles of the buttons and separators left, in order.
    std::vector<int> GetHandles() const;

private:
    struct Button;
    Button* find(int handle) const;
    std::vector<Button*> buttons_;
};

// A status bar with panes: the right edges in pixels of all panes but the last, which reaches the
// end of the bar.
class WStatusBar : public WWindow {
public:
    WStatusBar();
    ~WStatusBar() override;
    bool Create(WMDIParent* frame);
    // rightEdges: the right edge of each pane, -1 for a pane that reaches the end.
    void SetPanes(const std::vector<int>& rightEdges);
    int GetPaneCount() const { return int(panes_.size()); }
    void SetPaneText(int pane, const std::string& text);
    std::string GetPaneText(int pane) const;
    // Without panes the bar shows one text over its whole width.
    void SetSimple(bool on);

private:
    std::vector<class QLabel*> panes_;
    class QLabel* simple_ = nullptr;
};
