/*
 * Keeps the state of the main menu and the toolbar as plain data and records which places, popups
 * and buttons were touched, for a caller to collect through TakeChanges. An item can stand at
 * several places: its enabled and checked states belong to the id, its presence and caption to
 * each place. The shaping rules take away what a configuration lacks, and the update rules then
 * derive the enabled states from the facts passed in. Debug and build updates also depend on
 * earlier calls, through the previous state, two remembered buttons and a nesting count.
 */
#include "ide/shell/frame_menus.h"

#include <algorithm>
#include <initializer_list>

namespace shell {

namespace {

// Walks the tree depth first, so places_ keeps the menu order, which ShapeForDebugger relies on to
// find the separator after an item. Each place points into the tree, so the nodes must outlive it.
void addPlaces(std::vector<FrameMenus::Place>& places, const std::vector<MenuNode>& nodes,
               const std::string& popup) {
    for (const MenuNode& node : nodes) {
        places.push_back({&node, popup, true, node.caption});
        if (node.popup) addPlaces(places, node.children, node.caption);
    }
}

// Popups are looked up by their full caption, so these must match the tree exactly, ampersand
// included.
constexpr const char* kDebugPopup = "&Debug";
constexpr const char* kGlimmerPopup = "&Glimmer";
constexpr const char* kWindowPopup = "&Window";
constexpr int kTerminalItem = 1020;
constexpr int kMinimizeItem = 1093;

}  // namespace

FrameMenus::FrameMenus() {
    addPlaces(places_, MainMenuTree(), "");
    for (Place& p : places_) {
        if (p.node->popup) {
            popupShown_[p.node->caption] = true;
        } else if (p.node->id != 0 && !items_.count(p.node->id)) {
            // The first place of an id sets its starting state, and further places share it. Id 0
            // gets no entry, which makes Enable and Check ignore it.
            items_[p.node->id] = {!(p.node->flags & MF_GRAYED), (p.node->flags & MF_CHECKED) != 0};
        }
        // The board submenu's placeholder goes when the layout runs; the terminal item shows in
        // the Debug menu only once start-up moves it there.
        if (p.node->id == kBoardPlaceholder ||
            (p.node->id == kTerminalItem && p.popup == kDebugPopup))
            p.present = false;
    }
    // Every button starts enabled; the update rules turn them off later.
    for (const ToolbarEntry& e : ToolbarTable()) buttons_[e.handle] = true;
}

// Marks every place of the id, also those not present at the moment.
void FrameMenus::touchId(int id) {
    for (size_t i = 0; i < places_.size(); ++i)
        if (places_[i].node->id == id) changes_.places.insert(int(i));
}

void FrameMenus::setPresent(size_t place, bool on) {
    // An unchanged presence is not recorded, unlike in Enable and Check, which record each call on
    // a known id.
    if (places_[place].present == on) return;
    places_[place].present = on;
    changes_.places.insert(int(place));
}

void FrameMenus::Enable(int id, bool on) {
    auto it = items_.find(id);
    // Unknown ids are ignored, so the rules can name items without testing for them first.
    if (it == items_.end()) return;
    it->second.enabled = on;
    touchId(id);
}

bool FrameMenus::IsEnabled(int id) const {
    auto it = items_.find(id);
    return it != items_.end() && it->second.enabled;
}

void FrameMenus::Check(int id, bool on) {
    auto it = items_.find(id);
    if (it == items_.end()) return;
    it->second.checked = on;
    touchId(id);
}

bool FrameMenus::IsChecked(int id) const {
    auto it = items_.find(id);
    return it != items_.end() && it->second.checked;
}

void FrameMenus::SetCaption(int id, const std::string& caption) {
    // Only the place's copy changes. The node keeps the original caption, which ShowViewsMinimized
    // uses to put it back.
    for (Place& p : places_)
        if (p.node->id == id) p.caption = caption;
    touchId(id);
}

std::string FrameMenus::Caption(int id) const {
    const Place* p = PlaceOf(id);
    return p ? p->caption : std::string();
}

std::string FrameMenus::Hint(int id) const {
    const Place* p = PlaceOf(id);
    return p ? p->node->hint : std::string();
}

// Prefers a place that is present in a popup not removed, and otherwise falls back to the first
// place of the id. Caption and Hint therefore still answer for a removed item, and null means that
// the tree has no such item.
const FrameMenus::Place* FrameMenus::PlaceOf(int id) const {
    const Place* first = nullptr;
    for (const Place& p : places_) {
        if (p.node->popup || p.node->id != id) continue;
        if (p.present && !popupRemoved_.count(p.popup)) return &p;
        if (!first) first = &p;
    }
    return first;
}

bool FrameMenus::IsPresent(int id) const {
    const Place* p = PlaceOf(id);
    // Tested again because PlaceOf may have returned its fallback.
    return p && p->present && !popupRemoved_.count(p->popup);
}

// Only the presence goes; the enabled and checked states stay and still apply after Restore.
void FrameMenus::Remove(int id) {
    for (size_t i = 0; i < places_.size(); ++i)
        if (!places_[i].node->popup && places_[i].node->id == id) setPresent(i, false);
}

void FrameMenus::Restore(int id) {
    for (size_t i = 0; i < places_.size(); ++i)
        if (!places_[i].node->popup && places_[i].node->id == id &&
            !(id == kTerminalItem))  // the terminal item's place is start-up's choice
            setPresent(i, true);
}

std::string FrameMenus::PopupOf(int id) const {
    const Place* p = PlaceOf(id);
    return p && IsPresent(id) ? p->popup : std::string();
}

// Separators are returned as id 0, so callers must skip those. Nested popups and their items are
// left out, while a popup that is merely hidden still lists its items.
std::vector<int> FrameMenus::ItemsOf(const std::string& popup) const {
    std::vector<int> ids;
    if (popupRemoved_.count(popup)) return ids;
    for (const Place& p : places_)
        if (p.popup == popup && p.present && !p.node->popup) ids.push_back(p.node->id);
    return ids;
}

// This is final: nothing takes a caption out of popupRemoved_ again, and ShowPopup ignores it from
// then on. Use ShowPopup to hide a popup for a time.
void FrameMenus::RemovePopup(const std::string& caption) {
    if (!popupShown_.count(caption) || popupRemoved_.count(caption)) return;
    popupRemoved_.insert(caption);
    popupShown_[caption] = false;
    changes_.popups.insert(caption);
}

void FrameMenus::ShowPopup(const std::string& caption, bool shown) {
    auto it = popupShown_.find(caption);
    if (it == popupShown_.end() || popupRemoved_.count(caption)) return;
    it->second = shown;
    changes_.popups.insert(caption);
}

bool FrameMenus::IsPopupShown(const std::string& caption) const {
    auto it = popupShown_.find(caption);
    return it != popupShown_.end() && it->second;
}

std::vector<std::string> FrameMenus::BarPopups() const {
    std::vector<std::string> bar;
    // Walks only the top level of the tree, so nested popups never appear here and the order is
    // that of the bar.
    for (const MenuNode& n : MainMenuTree())
        if (IsPopupShown(n.caption)) bar.push_back(n.caption);
    return bar;
}

void FrameMenus::EnableButton(int handle, bool on) {
    auto it = buttons_.find(handle);
    // A deleted button has no entry any more, so later updates of its handle do nothing and cannot
    // bring it back.
    if (it == buttons_.end()) return;
    it->second = on;
    changes_.buttons.insert(handle);
}

bool FrameMenus::IsButtonEnabled(int handle) const {
    auto it = buttons_.find(handle);
    return it != buttons_.end() && it->second;
}

void FrameMenus::DeleteButton(int handle) {
    // The handle is recorded although its entry is gone; whoever takes the changes can tell a
    // deletion by HasButton being false.
    if (buttons_.erase(handle)) changes_.buttons.insert(handle);
}

bool FrameMenus::HasButton(int handle) const { return buttons_.count(handle) != 0; }

FrameMenus::Changes FrameMenus::TakeChanges() {
    // The members are reset explicitly because a moved-from set has no guaranteed content. A
    // second call straight after returns nothing.
    Changes taken = std::move(changes_);
    changes_ = Changes();
    return taken;
}

// ---- rules ----

void FrameMenus::ShapeForDebugger(bool available, int kind, bool canWriteFlash, bool boardMenu) {
    // Removed popups and deleted buttons do not come back, so a second call with other arguments
    // cannot undo the first.
    constexpr int kEmulatorKind = 3;
    if (available && !canWriteFlash) {
        Remove(1109);
        DeleteButton(118);
    }
    if (!available) DeleteButton(123);
    if (kind == kEmulatorKind) {
        for (int id : {1088, 1116, 1110}) Remove(id);
    } else {
        RemovePopup(kGlimmerPopup);
    }
    if (available) {
        // Shows the terminal item in the Debug popup and hides it at its other places. This goes
        // through setPresent because Restore leaves that item alone.
        for (size_t i = 0; i < places_.size(); ++i)
            if (places_[i].node->id == kTerminalItem)
                setPresent(i, places_[i].popup == kDebugPopup);
        DeleteButton(126);
        DeleteButton(125);
    } else {
        RemovePopup(kDebugPopup);
        for (size_t i = 0; i < places_.size(); ++i) {
            if (places_[i].node->id != 1134) continue;
            setPresent(i, false);
            // The separator right after the item goes with it, so that no stray line remains in
            // the menu.
            if (i + 1 < places_.size() && places_[i + 1].node->IsSeparator())
                setPresent(i + 1, false);
        }
        for (int handle : {116, 117, 118}) DeleteButton(handle);
    }
    if (!boardMenu) RemovePopup(kBoardMenuCaption);
}

void FrameMenus::ShapeOptionsSlot() { Remove(1132); }

void FrameMenus::UpdateWindowMenus(const FrameFacts& f) {
    int n = f.childWindows;
    // Close has nothing to act on without a project window, also when no window is open.
    Enable(1004, f.projectWindow);
    if (n == 0) {
        // Tested first because ShowPopup records a change even when nothing differs.
        if (IsPopupShown(kWindowPopup)) ShowPopup(kWindowPopup, false);
        return;
    }
    Enable(1160, n >= 2);
    if (!IsPopupShown(kWindowPopup)) ShowPopup(kWindowPopup, true);
}

// open is separate from f.projectWindow: while loading, UpdateDebugMenus passes false although the
// project window may still be there.
void FrameMenus::UpdateProjectMenus(bool open, const FrameFacts& f) {
    bool multi = f.projectWindow && f.multiModel;
    bool linked = f.projectWindow && f.linked;
    for (int id : {1006, 1007, 1009, 1010, 1012, 1013, 1014, 1015, 1018, 1027, 1063, 1065, 1067,
                   1068, 1071, 1079, 1129, 1130, 1131})
        Enable(id, open);
    for (int handle : {102, 105, 113, 120, 122, 123}) EnableButton(handle, open);
    for (int id : {1069, 1072, 1080}) Enable(id, open && multi);
    EnableButton(124, open && multi);
    for (int id : {1019, 1074, 1075}) Enable(id, open && linked);
    for (int handle : {110, 111, 114}) EnableButton(handle, open && linked);
    for (int id : {1076, 1132}) Enable(id, open && !linked);
    if (f.debuggerAvailable) EnableButton(118, open && f.projectWindow);
    // These two are only switched off here. They come back through UpdateToolbar or from the
    // values remembered during loading.
    if (!open) {
        EnableButton(107, false);
        EnableButton(108, false);
    }
    UpdateWindowMenus(f);
}

void FrameMenus::UpdateEditorMenus(const FrameFacts& f) {
    bool e = f.editorsOpen;
    for (int id : {1029, 1030, 1045, 1046, 1048, 1049, 1051, 1053, 1055}) Enable(id, e);
    // Insert file needs an editor to insert into; Save all, a modified editor.
    Enable(1043, e);
    // Without an editor these are switched off; with one they keep their state, since an open
    // editor alone does not decide them.
    if (!e)
        for (int id : {1031, 1033, 1034, 1036, 1037, 1038, 1039, 1041}) Enable(id, false);
}

void FrameMenus::UpdateDebugMenus(int s, const FrameFacts& f) {
    // States 3, 4 and 5 count as running, and everything but 0 and 2 as active; 1 and 6 are thus
    // active without running.
    bool running = s == 3 || s == 4 || s == 5;
    bool active = s != 0 && s != 2;
    bool connected = f.connected;
    auto setAll = [this](const std::string& popup, bool on) {
        for (int id : ItemsOf(popup))
            if (id) Enable(id, on);
    };
    if (s == 0 && !f.connectThreadActive) {
        Enable(1134, true);
        EnableButton(116, true);
        Enable(1117, true);
        Enable(1118, false);
    }
    if (s == 0 || running) {
        // While connected, the Debug items up to and including 1093 keep their state and only
        // those after it are switched off. This depends on ItemsOf returning menu order.
        bool leaveAlone = connected;
        for (int id : ItemsOf(kDebugPopup)) {
            if (id == 0) continue;
            if (!leaveAlone && id != kTerminalItem && id != 1114) Enable(id, false);
            if (id == 1093) leaveAlone = false;
        }
        setAll(kGlimmerPopup, false);
        EnableButton(117, false);
        EnableButton(118, false);
        Enable(1134, s == 0);
    } else if (s == 1 || s == 6) {
        setAll(kDebugPopup, true);
        setAll(kGlimmerPopup, true);  // never running here
        Enable(1096, false);
        EnableButton(117, true);
        EnableButton(118, true);
        Enable(1134, true);
    } else if (s == 2) {
        setAll(kDebugPopup, false);
        setAll(kGlimmerPopup, false);
        EnableButton(117, false);
        EnableButton(118, false);
        // A second loading report must not forget what the buttons were before the first.
        if (previousState_ != 2) {
            // Must be read before the lines below switch both buttons off, as
            // UpdateProjectMenus(false) does too.
            remembered107_ = IsButtonEnabled(107);
            remembered108_ = IsButtonEnabled(108);
        }
        EnableButton(107, false);
        EnableButton(108, false);
        Enable(1134, true);
        UpdateProjectMenus(false, f);
    }
    // Loading has ended: the project commands and the two compile buttons come back.
    if (previousState_ == 2 && s != 2) {
        // The project update comes first because it may switch both buttons off; the remembered
        // values have the last word.
        UpdateProjectMenus(f.projectWindow, f);
        EnableButton(107, remembered107_);
        EnableButton(108, remembered108_);
    }
    previousState_ = s;
    // From here on the settings apply in every state and override the branches above. State 3, for
    // example, ends with 1096 and 1105 enabled and the listed ids disabled; state 1 ends with 1096
    // disabled and the listed ids enabled.
    bool idle = f.debuggerAvailable && !connected;
    EnableButton(116, idle);
    Enable(1117, idle);
    Enable(1118, !idle);
    Enable(1096, s == 3 || s == 4);
    Enable(1105, active && s != 5);
    for (int id : {1095, 1097, 1098, 1099, 1100, 1101, 1102, 1106, 1108, 1109, 1110})
        Enable(id, active && !running);
    EnableButton(117, active && !running);
    EnableButton(118, f.projectWindow && active && !running);
    ShowViewsMinimized(f.viewsMinimized);
}

void FrameMenus::OnInitMenu(const FrameFacts& f) {
    Enable(1003, f.projectListSize > 1);
    Enable(1078, f.messages);  // nothing to clear without messages
    Enable(1060, false);
    Enable(1061, false);
    if (f.messageWindow) {
        int r = f.messageSelected, c = f.messageRows;
        // Rows count from zero and a negative value means no selection. With three rows, row 0
        // enables only 1060, row 1 both, row 2 only 1061, and -1 neither.
        Enable(1060, r >= 0 && r + 1 < c);
        Enable(1061, r > 0);
    }
    // 1131 and 1132 take turns: each branch removes one and restores the other. Without a project
    // window 1131 is shown but disabled.
    if (!f.projectWindow || f.linked) {
        Restore(1131);
        Remove(1132);
        Enable(1131, f.projectWindow);
    } else {
        Remove(1131);
        Restore(1132);
    }
    if (f.debuggerAvailable && IsEnabled(1084)) Enable(1085, f.dataViewOpen);
    ShowViewsMinimized(f.viewsMinimized);
}

void FrameMenus::ShowViewsMinimized(bool minimized) {
    const Place* p = PlaceOf(kMinimizeItem);
    if (!p) return;
    std::string caption = minimized ? "Restore debug Windows" : p->node->caption;
    // The comparison avoids recording a change each time a menu opens with the caption already
    // right.
    if (p->caption != caption) SetCaption(kMinimizeItem, caption);
}

// Zero begins a build and any other value ends one. Only the outermost pair acts: for 0, 0, 1, 1
// the first call disables, the middle two return early and the last one enables. An end without a
// beginning still enables.
void FrameMenus::UpdateBuild(int e, const FrameFacts& f) {
    if (e == 0) {
        if (buildNesting_++ != 0) return;
    } else if (buildNesting_ != 0) {
        if (--buildNesting_ != 0) return;
    }
    bool on = e != 0;
    bool multi = f.projectWindow && f.multiModel;
    bool linked = f.projectWindow && f.linked;
    for (int handle : {122, 123, 120}) EnableButton(handle, on);
    EnableButton(124, on && multi);
    EnableButton(110, on && linked);
    EnableButton(111, on && linked);
    for (int id : {1067, 1068, 1071, 1079}) Enable(id, on);
    for (int id : {1069, 1072, 1080}) Enable(id, on && multi);
    Enable(1074, on && linked);
    Enable(1075, on && linked);
    Enable(1076, on && !linked);
}

void FrameMenus::UpdateToolbar(int bits) {
    // Bit 1 stands for button 107 and bit 2 for 108, so 3 enables both and 0 neither.
    EnableButton(107, (bits & 1) != 0);
    EnableButton(108, (bits & 2) != 0);
}

// Holds only until the next UpdateDebugMenus, which sets the same three from its own facts.
void FrameMenus::SetConnectItems(bool connect, bool disconnect) {
    EnableButton(116, connect);
    Enable(1117, connect);
    Enable(1118, disconnect);
}

}  // namespace shell
