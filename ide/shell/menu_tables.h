#pragma once
// The main window's resources as tables: the menu tree with its hints, the accelerator table and
// the toolbar.
#include <string>
#include <vector>

#include "platform/ui/resources.h"

namespace shell {

// One entry of the menu tree: an item (id not 0), a separator (no caption, no id) or a popup
// (children, or the popup flag for one that starts empty).
struct MenuNode {
    std::string caption;
    int id = 0;
    std::string hint;
    unsigned flags = 0;  // MF_GRAYED, MF_CHECKED
    std::vector<MenuNode> children;
    bool popup = false;
    bool IsSeparator() const { return !popup && id == 0 && caption.empty(); }
};

// The menu resource "ID_TarnwickOrvane_mainMenu": nine popups, in bar order.
const std::vector<MenuNode>& MainMenuTree();
// The accelerator resource of the same name (55 entries) and the keys start-up adds to it.
const std::vector<WAcceleratorEntry>& MainAccelerators();
const std::vector<WAcceleratorEntry>& StartUpAccelerators();

// The command of the Ctrl+H accelerator, which has no menu item.
inline constexpr int kTrackSourceCommand = 20000;
// The placeholder item of the board submenu, removed when the layout runs.
inline constexpr int kBoardPlaceholder = 65535;
inline constexpr const char* kBoardMenuCaption = "Select Module/Board ID";

// One toolbar entry: handle 100 plus its place; a separator has no tool tip. clicks: the menu
// item it clicks, or 0 when the frame gives it a handler of its own (project window items, the
// link button, the external debugger).
struct ToolbarEntry {
    int handle;
    std::string toolTip;
    std::string image = {};
    int clicks = 0;
    bool IsSeparator() const { return toolTip.empty(); }
};
const std::vector<ToolbarEntry>& ToolbarTable();

}  // namespace shell
