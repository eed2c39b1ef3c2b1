#pragma once
// The state of the main window's menus and toolbar, and the rules that enable and disable their
// commands by project, editor and debugger state. Plain C++: the window's skin copies what
// changed into the real menu and toolbar (TakeChanges), tests read it here.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ide/shell/menu_tables.h"

namespace shell {

// What the rules look at; the frame gathers it from the project window, the editors and the
// debugger before each rule runs.
struct FrameFacts {
    bool projectWindow = false;  // a project window exists
    bool multiModel = false;     // ... and it has more than one active model
    bool linked = false;         // ... and it makes a linked program (not a library)
    bool debuggerAvailable = false;
    bool connected = false;  // the debugger is connected and its kernel answers
    bool connectThreadActive = false;
    bool editorsOpen = false;
    int childWindows = 0;  // the frame's child-window list
    bool messageWindow = false;
    int messageRows = 0;
    bool messages = false;     // the build's message list holds messages (window or not)
    int messageSelected = -1;  // first selected row of the message window, -1 none
    int projectListSize = 0;
    bool dataViewOpen = false;
    bool viewsMinimized = false;  // the debug views are minimized
};

class FrameMenus {
public:
    FrameMenus();

    // Items by command id. An id may stand in more than one place (the terminal item); the
    // state is shared, the presence is by place.
    void Enable(int id, bool on);
    bool IsEnabled(int id) const;
    void Check(int id, bool on);
    bool IsChecked(int id) const;
    void SetCaption(int id, const std::string& caption);
    std::string Caption(int id) const;
    std::string Hint(int id) const;
    // Present: the item is in a menu (shown in the popup it belongs to).
    bool IsPresent(int id) const;
    void Remove(int id);
    void Restore(int id);
    // The popup (by caption, "&Debug") that holds the present place of the id; empty for none.
    std::string PopupOf(int id) const;
    // The present items of a popup in order (0 for a separator; sub-popups are skipped).
    std::vector<int> ItemsOf(const std::string& popup) const;

    // Popups of the bar, and the board submenu, by caption. A removed popup is gone for good; a
    // hidden one (the Window and the Edit popup) comes back at its place.
    void RemovePopup(const std::string& caption);
    void ShowPopup(const std::string& caption, bool shown);
    bool IsPopupShown(const std::string& caption) const;
    // The captions of the bar's popups as they show now.
    std::vector<std::string> BarPopups() const;

    // Toolbar buttons by handle; a deleted button ignores later requests.
    void EnableButton(int handle, bool on);
    bool IsButtonEnabled(int handle) const;
    void DeleteButton(int handle);
    bool HasButton(int handle) const;

    // Every change since the last call, for the skin: items by place index (see Places), popups
    // by caption, buttons by handle.
    struct Changes {
        std::set<int> places;
        std::set<std::string> popups;
        std::set<int> buttons;
        bool Empty() const { return places.empty() && popups.empty() && buttons.empty(); }
    };
    Changes TakeChanges();

    // The places of the items in tree order (depth first, popups and separators included), as
    // the skin builds its menu from MainMenuTree.
    struct Place {
        const MenuNode* node;
        std::string popup;  // caption of the popup that holds it (the bar: empty)
        bool present = true;
        std::string caption;
    };
    const std::vector<Place>& Places() const { return places_; }
    const Place* PlaceOf(int id) const;  // the present place of an item, else the first

    // The rules.
    // Start-up's shape by the debugger: kind is the debugger's target kind (createDebugger),
    // canWriteFlash what its target interface answers, boardMenu whether the board submenu is
    // filled.
    void ShapeForDebugger(bool available, int kind, bool canWriteFlash, bool boardMenu);
    // The linker item back at its place, the librarian item held for the swap.
    void ShapeOptionsSlot();
    void UpdateWindowMenus(const FrameFacts& facts);
    void UpdateProjectMenus(bool open, const FrameFacts& facts);
    void UpdateEditorMenus(const FrameFacts& facts);
    // Part of "CMDupdateMenus": the debugger's state s (the frame itself switches the editors'
    // debug functions on for s = 1).
    void UpdateDebugMenus(int state, const FrameFacts& facts);
    // A menu of the bar is about to open.
    void OnInitMenu(const FrameFacts& facts);
    // Minimize debug views says what a click does, by the views' state: the connect thread
    // restores them without the item.
    void ShowViewsMinimized(bool minimized);
    // "CMDupdateBuild": e 0 at the start of a build or check, 1 at its end.
    void UpdateBuild(int e, const FrameFacts& facts);
    // "CMDupdateToolbar": bit 0 enables button 107, bit 1 button 108.
    void UpdateToolbar(int bits);
    // The connect procedure's items: connect (button 116 and item 1117) and disconnect (1118).
    void SetConnectItems(bool connect, bool disconnect);

    int BuildNesting() const { return buildNesting_; }
    int PreviousDebugState() const { return previousState_; }

private:
    struct ItemState {
        bool enabled = true;
        bool checked = false;
    };
    void touchId(int id);
    void setPresent(size_t place, bool on);
    std::vector<Place> places_;
    std::map<int, ItemState> items_;
    std::map<std::string, bool> popupShown_;
    std::set<std::string> popupRemoved_;
    std::map<int, bool> buttons_;  // handle -> enabled
    Changes changes_;
    int buildNesting_ = 0;
    int previousState_ = 0;
    bool remembered107_ = false, remembered108_ = false;
};

}  // namespace shell
