#pragma once
// Menus, popup menus and accelerator tables.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/window.h"

class QAction;
class QWidget;
class WPopupMenu;
class WForm;

// One entry of a menu. Choosing it raises its ClickEvent; highlighting it raises SelectEvent.
// A popup menu raises CloseEvent when it closes.
class WMenuItem : public WEventGenerator {
public:
    int GetID() const { return id_; }
    std::string GetText() const;
    void SetText(const std::string& text);
    const std::string& GetHint() const { return hint_; }
    void SetHint(const std::string& hint) { hint_ = hint; }
    void Enable(bool on = true);
    bool IsEnabled() const;
    void Check(bool on = true);
    bool IsChecked() const;
    bool IsSeparator() const;
    // A hidden item stays in its menu, keeps its place and its state, and shows nowhere.
    void SetVisible(bool on);
    bool IsVisible() const;
    WPopupMenu* GetSubMenu() const { return subMenu_; }
    void Click();  // as when the user chooses the item

    QAction* GetAction() const { return action_; }
    ~WMenuItem() override;

private:
    friend class WMenu;
    bool ownsAction_ = false;  // an item taken off its menu keeps its action
    WMenuItem(QAction* action, int id, WPopupMenu* subMenu);
    QAction* action_;
    int id_;
    std::string hint_;
    WPopupMenu* subMenu_;
};

// A menu bar raises SelectEvent as one of its popups is about to open.
class WMenu : public WEventGenerator {
public:
    WMenu();  // an empty menu bar
    ~WMenu() override;

    // Fills the menu from a menu table of the module; false when there is none.
    bool Load(const std::string& resource,
              const WResourceModule& module = WResourceModule::Program());
    WMenuItem* Append(const std::string& text, int id);
    void AppendSeparator();
    // Adds the popup as a sub-menu at the position (-1: the end); the menu does not own it.
    bool InsertPopup(WPopupMenu* popup, int position, const std::string& text = {});
    // Takes the popup out again without destroying it.
    bool RemovePopup(WPopupMenu* popup);
    WPopupMenu* AppendPopup(const std::string& text);  // owned by this menu
    // Takes the item with the id (not a sub-menu) off this menu or the first sub-menu that has
    // it; the caller owns it then. Null when there is none.
    std::unique_ptr<WMenuItem> RemoveItem(int id);
    // Takes a plain item or separator off the menu and deletes it; false when it is not one of
    // this menu's own (sub-menus go through RemovePopup).
    bool DeleteItem(WMenuItem* item);

    int GetItemCount() const { return int(items_.size()); }
    WMenuItem* GetItem(int index) const;          // null past the end
    WMenuItem* FindItem(int id) const;            // also in sub-menus
    std::vector<WMenuItem*> GetAllItems() const;  // depth first
    void Clear();

    QWidget* GetMenuWidget() const { return widget_; }

protected:
    explicit WMenu(bool popup);

private:
    void AddEntries(const std::vector<WMenuEntry>& items);
    bool RemoveSubMenu(WMenu* menu);
    WMenuItem* AddItem(QAction* action, int id, WPopupMenu* sub, int position);
    QWidget* widget_;  // a menu bar or a popup menu
    std::vector<std::unique_ptr<WMenuItem>> items_;
    std::vector<std::unique_ptr<WPopupMenu>> ownedPopups_;
    // The menus that show this one as a sub-menu; a menu that goes away leaves them.
    std::vector<WMenu*> holders_;
};

class WAcceleratorTable;

class WPopupMenu : public WMenu {
public:
    WPopupMenu();
    // A popup from the module's menu table of that name. With both flags set, the key names of the
    // module's accelerator table of the same name are appended to the item texts.
    WPopupMenu(const std::string& resource, const WResourceModule& module, bool appendKeys1,
               bool appendKeys2);
    ~WPopupMenu() override;

    // Shows the menu at a point of the owner's client area and returns after it closed; the chosen
    // item's ClickEvent has run by then. Null when nothing was chosen.
    WMenuItem* Popup(WWindow* owner, WPoint point);

    const std::string& GetResourceName() const { return resource_; }
    const WResourceModule* GetModule() const { return module_; }

private:
    std::string resource_;
    const WResourceModule* module_ = nullptr;
};

// Keys that choose commands, with the names menus show for them.
class WAcceleratorTable {
public:
    WAcceleratorTable() = default;
    explicit WAcceleratorTable(std::vector<WAcceleratorEntry> entries)
        : entries_(std::move(entries)) {}
    bool Load(const std::string& resource,
              const WResourceModule& module = WResourceModule::Program());
    void Add(const WAcceleratorEntry& entry) { entries_.push_back(entry); }
    const std::vector<WAcceleratorEntry>& GetEntries() const { return entries_; }
    bool IsEmpty() const { return entries_.empty(); }
    // The first entry of a command, or null.
    const WAcceleratorEntry* FindCommand(int command) const;
    // "Ctrl+L", "Shift+F5", "Del".
    static std::string KeyName(const WAcceleratorEntry& entry);
    // Each item whose command has an entry shows the key's name after a tab; a name already
    // shown is replaced, so doing it twice shows it once.
    void AppendToMenuItems(WMenu& menu) const;

private:
    std::vector<WAcceleratorEntry> entries_;
};
