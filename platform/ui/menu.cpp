/*
 * Pairs each Qt menu bar or popup with a list of WMenuItem wrappers kept in the same order as the
 * widget's actions, so adding and removing must change both. Sub-menus are linked both ways: the
 * item points down to the popup, and the popup's holders_ points up to each menu showing it. Both
 * links have to be cut before either menu goes. Qt's signals are turned into events here, and
 * accelerator tables write their key names into the item texts.
 */
#include "platform/ui/menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/application.h"
#include "platform/ui/qt_private.h"

WMenuItem::WMenuItem(QAction* action, int id, WPopupMenu* subMenu)
    : action_(action), id_(id), subMenu_(subMenu) {
    // Sub-menu entries and separators raise no events of their own. The handlers below capture
    // this and stay connected as long as the action lives, so a wrapper and its action must go
    // together.
    if (subMenu_ || action_->isSeparator()) return;
    QObject::connect(action_, &QAction::triggered, action_,
                     [this] { CallEventHandler(WEventId::Click); });
    QObject::connect(action_, &QAction::hovered, action_,
                     [this] { CallEventHandler(WEventId::Select); });
}

WMenuItem::~WMenuItem() {
    // Only RemoveItem sets ownsAction_. Otherwise the action belongs to a widget and may already
    // be gone, so it must not be touched here.
    if (ownsAction_) delete action_;
}

std::string WMenuItem::GetText() const { return wqt::str(action_->text()); }
void WMenuItem::SetText(const std::string& text) { action_->setText(wqt::str(text)); }
void WMenuItem::Enable(bool on) { action_->setEnabled(on); }
bool WMenuItem::IsEnabled() const { return action_->isEnabled(); }

void WMenuItem::Check(bool on) {
    // Qt ignores setChecked on an action that is not checkable. Afterwards the action stays
    // checkable, so Qt flips its mark when the user chooses it, before the Click handler runs.
    action_->setCheckable(true);
    action_->setChecked(on);
}

bool WMenuItem::IsChecked() const { return action_->isChecked(); }
bool WMenuItem::IsSeparator() const { return action_->isSeparator(); }
void WMenuItem::SetVisible(bool on) { action_->setVisible(on); }
bool WMenuItem::IsVisible() const { return action_->isVisible(); }

void WMenuItem::Click() {
    // Raises the event directly instead of triggering the action, so a checkable item keeps its
    // mark. A disabled item does nothing.
    if (action_->isEnabled()) CallEventHandler(WEventId::Click);
}

WMenu::WMenu() : WMenu(false) {}

WMenu::WMenu(bool popup) {
    // Qt needs its application object before the first widget is made, and a menu may be the
    // first.
    WApplication::Initialize();
    if (!popup) {
        widget_ = new QMenuBar();
    } else {
        auto* menu = new QMenu();
        QObject::connect(menu, &QMenu::aboutToHide, menu,
                         [this] { CallEventHandler(WEventId::Close); });
        // What the menus show is brought up to date as one of them opens.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this] {
            // Loops over a copy because a handler may insert or remove popups and so change
            // holders_. Only menu bars are told: a popup opening inside another popup raises no
            // Select.
            for (WMenu* holder : std::vector<WMenu*>(holders_))
                if (qobject_cast<QMenuBar*>(holder->widget_))
                    holder->CallEventHandler(WEventId::Select);
        });
        widget_ = menu;
    }
    // A bar shown in a window goes with that window; the menu then has nothing left to delete.
    QObject::connect(widget_, &QObject::destroyed, [this] { widget_ = nullptr; });
}

// The order matters. Holders let go of this menu first, over a copy, since RemoveSubMenu edits
// holders_. Next the sub-menus forget this menu, so that the owned popups destroyed below do not
// call back into it. The widget goes last and takes the actions it still owns along.
WMenu::~WMenu() {
    for (WMenu* holder : std::vector<WMenu*>(holders_)) holder->RemoveSubMenu(this);
    for (const auto& item : items_)
        if (item->subMenu_) std::erase(item->subMenu_->holders_, this);
    items_.clear();
    ownedPopups_.clear();
    delete widget_;
}

bool WMenu::Load(const std::string& resource, const WResourceModule& module) {
    const std::vector<WMenuEntry>* items = module.FindMenu(resource);
    if (!items) return false;
    AddEntries(*items);
    return true;
}

// An entry with children becomes a sub-menu owned by this menu and is filled by recursion; its id
// and flags are not used. An entry with neither text nor id is a separator, and the rest are plain
// items.
void WMenu::AddEntries(const std::vector<WMenuEntry>& items) {
    for (const auto& s : items) {
        if (!s.children.empty()) {
            AppendPopup(s.text)->AddEntries(s.children);
        } else if (s.text.empty() && s.id == 0) {
            AppendSeparator();
        } else {
            WMenuItem* item = Append(s.text, s.id);
            if (s.flags & MF_GRAYED) item->Enable(false);
            if (s.flags & MF_CHECKED) item->Check(true);
        }
    }
}

// With three items, position 1 puts the new one between the first and second, while -1 or 3 puts
// it at the end: before is then null, which Qt also takes as appending.
WMenuItem* WMenu::AddItem(QAction* action, int id, WPopupMenu* sub, int position) {
    QAction* before = position >= 0 && position < int(items_.size())
                          ? items_[size_t(position)]->action_
                          : nullptr;
    widget_->insertAction(before, action);
    // The constructor is private and open to WMenu as a friend, which std::make_unique is not.
    auto item = std::unique_ptr<WMenuItem>(new WMenuItem(action, id, sub));
    WMenuItem* raw = item.get();
    if (before)
        items_.insert(items_.begin() + position, std::move(item));
    else
        items_.push_back(std::move(item));
    return raw;
}

WMenuItem* WMenu::Append(const std::string& text, int id) {
    return AddItem(new QAction(wqt::str(text), widget_), id, nullptr, -1);
}

void WMenu::AppendSeparator() {
    auto* a = new QAction(widget_);
    a->setSeparator(true);
    AddItem(a, 0, nullptr, -1);
}

// The entry's action is the popup's own menuAction. A popup shown in several menus has one title,
// so a text given here renames it in all of them.
bool WMenu::InsertPopup(WPopupMenu* popup, int position, const std::string& text) {
    if (!popup || popup == this) return false;
    auto* menu = qobject_cast<QMenu*>(popup->GetMenuWidget());
    if (!menu) return false;
    if (!text.empty()) menu->setTitle(wqt::str(text));
    AddItem(menu->menuAction(), 0, popup, position);
    popup->holders_.push_back(this);
    return true;
}

bool WMenu::RemovePopup(WPopupMenu* popup) { return RemoveSubMenu(popup); }

// Takes a WMenu because the base destructor calls it when the WPopupMenu part is already gone. A
// popup made by AppendPopup stays in ownedPopups_ after removal and is still destroyed with this
// menu.
bool WMenu::RemoveSubMenu(WMenu* popup) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (static_cast<WMenu*>((*it)->subMenu_) != popup) continue;
        widget_->removeAction((*it)->action_);
        items_.erase(it);
        std::erase(popup->holders_, this);
        return true;
    }
    return false;
}

std::unique_ptr<WMenuItem> WMenu::RemoveItem(int id) {
    // Separators and sub-menu entries carry id 0, so it cannot name an item.
    if (id == 0) return nullptr;
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        WMenuItem* item = it->get();
        if (item->subMenu_) {
            if (auto removed = item->subMenu_->RemoveItem(id)) return removed;
            continue;
        }
        if (item->id_ != id) continue;
        widget_->removeAction(item->action_);
        // Without a parent the action outlives the menu's widget; from here on the wrapper deletes
        // it.
        item->action_->setParent(nullptr);
        item->ownsAction_ = true;
        std::unique_ptr<WMenuItem> removed = std::move(*it);
        items_.erase(it);
        return removed;
    }
    return nullptr;
}

bool WMenu::DeleteItem(WMenuItem* item) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->get() != item || (*it)->subMenu_ != nullptr) continue;
        // Saved first, because erasing the entry destroys the wrapper that holds the pointer.
        QAction* action = (*it)->action_;
        widget_->removeAction(action);
        items_.erase(it);
        delete action;
        return true;
    }
    return false;
}

WPopupMenu* WMenu::AppendPopup(const std::string& text) {
    auto popup = std::make_unique<WPopupMenu>();
    WPopupMenu* raw = popup.get();
    ownedPopups_.push_back(std::move(popup));
    InsertPopup(raw, -1, text);
    return raw;
}

WMenuItem* WMenu::GetItem(int index) const {
    return index >= 0 && index < int(items_.size()) ? items_[size_t(index)].get() : nullptr;
}

WMenuItem* WMenu::FindItem(int id) const {
    for (const auto& item : items_) {
        if (item->subMenu_) {
            if (WMenuItem* found = item->subMenu_->FindItem(id)) return found;
        } else if (id != 0 && item->id_ == id) {
            return item.get();
        }
    }
    return nullptr;
}

// A sub-menu's entry comes just before its contents: a File menu with New and Open, followed by
// Edit, gives File, New, Open, Edit.
std::vector<WMenuItem*> WMenu::GetAllItems() const {
    std::vector<WMenuItem*> all;
    for (const auto& item : items_) {
        all.push_back(item.get());
        if (item->subMenu_)
            for (WMenuItem* sub : item->subMenu_->GetAllItems()) all.push_back(sub);
    }
    return all;
}

void WMenu::Clear() {
    for (const auto& item : items_) {
        widget_->removeAction(item->action_);
        // A sub-menu's action belongs to the popup's widget and must not be deleted here. Popups
        // added with InsertPopup survive, while those from AppendPopup are destroyed below and
        // pointers to them become invalid.
        if (item->subMenu_)
            std::erase(item->subMenu_->holders_, this);
        else
            delete item->action_;
    }
    items_.clear();
    ownedPopups_.clear();
}

WPopupMenu::WPopupMenu() : WMenu(true) {}

WPopupMenu::WPopupMenu(const std::string& resource, const WResourceModule& module, bool appendKeys1,
                       bool appendKeys2)
    : WMenu(true), resource_(resource), module_(&module) {
    Load(resource, module);
    if (appendKeys1 && appendKeys2) {
        WAcceleratorTable table;
        if (table.Load(resource, module)) table.AppendToMenuItems(*this);
    }
}

WPopupMenu::~WPopupMenu() = default;

WMenuItem* WPopupMenu::Popup(WWindow* owner, WPoint point) {
    auto* menu = qobject_cast<QMenu*>(GetMenuWidget());
    if (!WApplication::HasDisplay()) return nullptr;  // nobody could choose
    if (owner) point = owner->ToScreen(point);
    // Just beside the pointer (the menu still snaps to it when it has to open above or to the
    // left): mapped under the pointer, the menu is a crossing out of the window for the window
    // manager, whose focus may follow the pointer and leave the application, which then closes
    // its menus before the user can choose.
    QPoint global(point.x + 1, point.y + 1);
    QAction* chosen = menu->exec(global);
    if (!chosen) return nullptr;
    // The action may belong to a nested popup, so sub-menus are searched as well. If the Click
    // handler has already removed the item, the search can find nothing and the result is null.
    for (WMenuItem* item : GetAllItems())
        if (item->GetAction() == chosen) return item;
    return nullptr;
}

bool WAcceleratorTable::Load(const std::string& resource, const WResourceModule& module) {
    const std::vector<WAcceleratorEntry>* entries = module.FindAccelerators(resource);
    if (!entries) return false;
    // Replaces the whole table, including entries put in with Add. A failed load leaves the old
    // entries in place.
    entries_ = *entries;
    return true;
}

const WAcceleratorEntry* WAcceleratorTable::FindCommand(int command) const {
    for (const auto& e : entries_)
        if (e.command == command) return &e;
    return nullptr;
}

// Empty when the key has no Qt counterpart. PortableText gives the same names whatever the user's
// language.
std::string WAcceleratorTable::KeyName(const WAcceleratorEntry& entry) {
    int key = wqt::qtKey(entry.key);
    if (!key) return {};
    QKeySequence seq(QKeyCombination(wqt::qtModifiers(entry.modifiers), Qt::Key(key)));
    return wqt::str(seq.toString(QKeySequence::PortableText));
}

void WAcceleratorTable::AppendToMenuItems(WMenu& menu) const {
    for (WMenuItem* item : menu.GetAllItems()) {
        if (item->GetSubMenu() || item->IsSeparator() || item->GetID() == 0) continue;
        const WAcceleratorEntry* entry = FindCommand(item->GetID());
        if (!entry) continue;
        std::string name = KeyName(*entry);
        if (name.empty()) continue;
        std::string text = item->GetText();
        // Cuts at the first tab, or keeps the whole text when there is none. "Open\tF3" with an
        // entry for Ctrl+O becomes "Open\tCtrl+O". Items without an entry keep the key text they
        // have.
        text = text.substr(0, text.find('\t'));
        item->SetText(text + "\t" + name);
    }
}
