/*
 * Shows watch expressions, or the locals of the function at the program counter, as a tree whose
 * lines are Watch objects. One class serves both, with locals_ choosing the list. Refresh
 * evaluates each expression, ShowWatch gives its line an Inspect object for the value, and
 * ShowChildren mirrors that object's children as child lines wherever the tree is expanded. A
 * Watch holds its tree item and the item holds the Watch's address, so the two have to be released
 * together. The static operations change the watch list with or without an open view.
 */
#include "debugger/views/view_watches.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <ostream>

#include "common/profile.h"
#include "debugger/core/breakpoints.h"
#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/core/watch_list.h"
#include "debugger/views/input_box.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/messagebox.h"

namespace {

const char kSettings[] = "Settings";
const char kProfileFile[] = "WIN.INI";
const char kNotAvailable[] = "Not available";
constexpr int kTreeId = 101;

ViewWatches* watchView = nullptr;
ViewWatches* localsView = nullptr;

void addResources() {
    WResourceModule& r = viewResources();
    WDialogTemplate t;
    t.caption = "Watches";
    t.cx = 260;
    t.cy = 120;
    t.font = "10.Courier New.Bold";
    t.controls = {{WControlKind::TreeView, kTreeId, "", 0, 0, 260, 120,
                   TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS}};
    r.AddDialog("ID_ViewWatches", t);
    using V = ViewWatches;
    r.AddMenu("ID_ViewWatches_popup", {
                                          {"&Change", V::kChange},
                                          {"&Add", V::kAdd},
                                          {"&Edit", V::kEdit},
                                          {"&Delete", V::kDelete},
                                          {"Delete &All", V::kDeleteAll},
                                          {"Refresh", V::kRefresh},
                                          {},
                                          {"Show as array", V::kShowAsArray},
                                          {"Change array indices", V::kArrayIndices},
                                          {},
                                          {"Display in Decimal", V::kDecimal},
                                          {"Display in Hex", V::kHex},
                                          {"Display in ASCII", V::kAscii},
                                          {},
                                          {"Break when written to", V::kBreakWhenWritten},
                                      });
    r.AddAccelerators("ID_ViewWatches_popup", {});
}

const bool registered = [] {
    addResources();
    DebugWindow::RegisterView(ViewSlot::Watches,
                              [](Debugger* d) { return new ViewWatches(d, false); });
    DebugWindow::RegisterView(ViewSlot::Locals,
                              [](Debugger* d) { return new ViewWatches(d, true); });
    return true;
}();

const char* hintOf(int id) {
    switch (id) {
    case ViewWatches::kChange: return "Change the value of an expression";
    case ViewWatches::kAdd: return "Add a new watch expression";
    case ViewWatches::kEdit: return "Edit selected watch expression";
    case ViewWatches::kDelete: return "Delete selected watch";
    case ViewWatches::kDeleteAll: return "Delete all watches";
    case ViewWatches::kRefresh: return "Refresh window";
    case ViewWatches::kShowAsArray: return "Display as an array";
    case ViewWatches::kArrayIndices: return "Change indices of watch array";
    case ViewWatches::kDecimal: return "Display result in decimal";
    case ViewWatches::kHex: return "Display result in hex";
    case ViewWatches::kAscii: return "Display char results in ASCII";
    case ViewWatches::kBreakWhenWritten: return "Break when variable is written to";
    default: return "";
    }
}

// Can be true before a child has been made: it decides whether a line gets an expand button, and
// inspectorExpand makes the children later.
bool reportsChildren(const Inspect* i) { return i && (i->expandable || i->childCount > 0); }

std::vector<std::unique_ptr<Watch>>& localsList() {
    // Being local to the function, the list is built on first use, whatever the order of static
    // initialisation.
    static std::vector<std::unique_ptr<Watch>> list;
    return list;
}

}  // namespace

// ---- the form ---------------------------------------------------------------------------------

bool __ViewWatches_Base::Create(WMDIParent* parent) {
    (void)registered;
    // The tree and the popup need the window, so they wait for its Create event, and Created runs
    // once both exist.
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        tree_.Create(this, kTreeId);
        tree_.SetName("watches");
        tree_.SetFont(WFont::FromDescription("8.MS Sans Serif"));
        popup_ =
            std::make_unique<WPopupMenuAccel>("ID_ViewWatches_popup", viewResources(), true, true);
        for (WMenuItem* item : popup_->GetAllItems()) item->SetHint(hintOf(item->GetID()));
        AddEventHandler(WEventId::Destroy, [this](WEventData&) {
            popup_.reset();
            return false;
        });
        Created();
        return false;
    });
    return WMDIChild::Create(parent, "ID_ViewWatches", viewResources());
}

// ---- the exported list operations --------------------------------------------------------------

ViewWatches* ViewWatches::WatchView() { return watchView; }
ViewWatches* ViewWatches::LocalsView() { return localsView; }
std::vector<std::unique_ptr<Watch>>& ViewWatches::LocalsList() { return localsList(); }

void ViewWatches::Load(std::istream& in) {
    // The items carry the addresses of the Watch objects that loading replaces, so the view lets
    // go of them first and makes its items anew afterwards.
    if (watchView && watchView->IsValid()) watchView->Unlink();
    WatchList::Load(in);
    if (watchView && watchView->IsValid()) {
        watchView->Rebuild();
        watchView->Refresh();
    }
}

void ViewWatches::Save(std::ostream& out) { WatchList::Save(out); }

void ViewWatches::DeleteAll() {
    if (watchView && watchView->IsValid()) {
        // As in Load, the view releases its items and inspectors while the Watch objects still
        // exist.
        watchView->Unlink();
        watchView->current_ = nullptr;
    }
    WatchList::DeleteAll();
    if (watchView && watchView->IsValid()) watchView->Refresh();
}

// False means that WatchList refused the expression. Without an open window or a loaded program
// the watch is still added, and its value comes with a later refresh.
bool ViewWatches::AddWatch(const std::string& expression) {
    if (!WatchList::Add(expression)) return false;
    ViewWatches* v = watchView;
    if (!v || !v->IsValid()) return true;
    // Relies on WatchList::Add putting the new watch at the end of the list.
    Watch& watch = *WatchList::Watches().back();
    v->AddItem(watch, nullptr);
    if (!v->Loaded()) return true;
    value parsed;
    if (evaluateWatch(expression.c_str(), parsed) && v->ShowWatch(watch, parsed, watch.format))
        watch.Update();
    return true;
}

bool ViewWatches::EvaluateExpression(std::string& text, int limit) {
    return WatchList::EvaluateExpression(text, limit);
}

// ---- the view ---------------------------------------------------------------------------------

ViewWatches::ViewWatches(Debugger*, bool locals) : locals_(locals) {
    windowKind = kKindWatches;
    updateMask = 0x20;
    (locals ? localsView : watchView) = this;
    text_ = WTextColor::Loaded(profile, "WatchText");
    change_ = WTextColor::Loaded(profile, "WatchChange");
}

ViewWatches::~ViewWatches() {
    // Undoes registerWatchTree in Created; otherwise a pointer to the dead tree_ would stay
    // registered.
    unregisterWatchTree(&tree_);
    if (watchView == this) watchView = nullptr;
    if (localsView == this) localsView = nullptr;
}

std::vector<std::unique_ptr<Watch>>& ViewWatches::Lines() {
    return locals_ ? localsList() : WatchList::Watches();
}

// Reading a value takes a connection, a live kernel and loaded debug information; Refresh,
// AddWatch, ReplaceWatch and AddressTip do without values when one of them is missing.
bool ViewWatches::Loaded() const {
    return debugger && debugger->connected.load() && debugger->kernelAlive.load() &&
           debugger->debugInfoLoaded.load();
}

void ViewWatches::Created() {
    if (locals_) SetText("Watch locals");
    SetMinimumTrackingSize(300, 100);
    registerWatchTree(&tree_, text_.foreground, change_.foreground);
    tree_.SetColors(text_.foreground, text_.background);
    int w = GetClientRectangle().w;
    tree_.AddColumn(locals_ ? "Local variables" : "Expression", 0, w / 3 - 10);
    tree_.AddColumn("Value", 1, w / 3);
    tree_.AddColumn("Type", 2, w / 6);
    // The locals are not known yet: their lines come from Refresh, once it has found the current
    // function.
    if (!locals_) Rebuild();

    // The popup's accelerator table was registered empty, so Insert and Delete are added to the
    // window's own table.
    WAcceleratorTable keys = GetAcceleratorTable();
    keys.Add({VK_INSERT, 0, kAdd});
    keys.Add({VK_DELETE, 0, kDelete});
    SetAcceleratorTable(keys);
    popup_->AttachAccelerators(this);
    HookPopupHints(popup_.get());
    for (WMenuItem* item : popup_->GetAllItems())
        item->AddEventHandler(WEventId::Click, [this, item](WEventData&) {
            Command(item->GetID());
            return true;
        });

    AddEventHandler(WEventId::Size, [this](WEventData&) {
        Layout();
        return false;
    });
    // The window itself has no use for the keyboard, so activation and focus are both passed on to
    // the tree.
    AddEventHandler(WEventId::Activate, [this](WEventData&) {
        tree_.SetFocus();
        return false;
    });
    AddEventHandler(WEventId::GotFocus, [this](WEventData&) {
        tree_.SetFocus();
        return false;
    });
    AddEventHandler(WEventId::User, [this](WEventData&) {
        ResetAll();
        return true;
    });
    AddEventHandler(
        WEventId::Destroy,
        [this](WEventData&) {
            // The watch view and the locals view share these keys, so the one closed last sets the
            // widths for both.
            for (int c = 0; c < 3; ++c)
                if (profile)
                    profile->SetInt(kSettings, "MsgCol" + std::to_string(c),
                                    int(tree_.GetColumnWidth(c)), kProfileFile);
            // The watches in WatchList outlive the window, so they have to give up their items and
            // inspectors while the tree is still there.
            Unlink();
            localsList().clear();
            return false;
        },
        true);
    tree_.AddEventHandler(WEventId::Expand, [this](WEventData& e) {
        Expanded(reinterpret_cast<WTreeViewItem>(e.wParam), e.lParam != 0);
        return false;
    });
    tree_.AddEventHandler(WEventId::Select, [this](WEventData& e) {
        SetCurrent(reinterpret_cast<WTreeViewItem>(e.wParam));
        return false;
    });
    tree_.AddEventHandler(WEventId::DoubleClick, [this](WEventData& e) {
        SetCurrent(reinterpret_cast<WTreeViewItem>(e.wParam));
        if (current_) Command(kChange);
        return true;
    });
    tree_.AddEventHandler(WEventId::RightButtonUp, [this](WEventData& e) {
        SetCurrent(tree_.ItemFromPoint(e.point));
        if (current_) tree_.SetSelected(current_);
        // The popup opens on empty space as well, so that a watch can be added to an empty view;
        // the commands that need a line are disabled then.
        EnablePopupItems();
        popup_->Popup(&tree_, e.point);
        return true;
    });
    tree_.SetToolTipProvider([this](WPoint p) { return AddressTip(p); });
    // The watch view's expressions are edited in place.
    tree_.SetLabelEditing(true);
    tree_.AddEventHandler(WEventId::BeginLabelEdit, [this](WEventData& e) {
        auto item = reinterpret_cast<WTreeViewItem>(e.wParam);
        // Returning true refuses the edit. A child line's name comes from its parent's inspector,
        // so only a top-level line of the watch view can be edited.
        if (locals_ || !item || tree_.Retrieve(item, TVGN_PARENT)) return true;
        // While this is set, DeleteWatch does nothing, so the Delete key pressed in the edit field
        // does not remove the whole watch.
        editing_ = true;
        return false;
    });
    tree_.AddEventHandler(WEventId::EndLabelEdit, [this](WEventData& e) {
        editing_ = false;
        auto item = reinterpret_cast<WTreeViewItem>(e.wParam);
        const std::string& text = *reinterpret_cast<const std::string*>(e.lParam);
        Watch* w = WatchOf(item);
        // True drops the typed text, which also covers an empty or unchanged one.
        if (!w || text.empty() || text == w->expression) return true;
        // A text that does not parse or is watched already leaves the old expression.
        return !ReplaceWatch(text, *w);
    });
    tree_.AddEventHandler(WEventId::HeadingChange, [this](WEventData&) {
        SetValueWidth();
        return false;
    });

    Refresh();
    for (int c = 0; c < 3; ++c)
        if (profile)
            tree_.SetColumnWidth(c, profile->GetInt(kSettings, "MsgCol" + std::to_string(c),
                                                    int(tree_.GetColumnWidth(c)), kProfileFile));
    // Has to follow the stored widths, since the text limit is worked out from the final width of
    // the value column.
    SetValueWidth();
    Layout();
}

void ViewWatches::Layout() {
    WRect r = GetClientRectangle();
    tree_.SetRectangle({0, 0, r.w, r.h});
}

// Takes every line of the list off the tree: children and inspectors go, the items too.
void ViewWatches::Unlink() {
    for (auto& w : Lines()) {
        // Child watches point at inspectors held by this watch's inspector, so they go before it
        // is deleted. A watch that does not own its inspector just forgets it.
        RemoveChildren(*w);
        if (w->ownsInspector) delete w->inspector;
        w->inspector = nullptr;
        w->tree = nullptr;
        w->item = nullptr;
    }
    current_ = nullptr;
    tree_.DeleteAll();
}

// The item keeps the address of the Watch, and WatchOf casts it back. That works because the lists
// hold unique_ptrs: the objects stay put while a list grows.
WTreeViewItem ViewWatches::AddItem(Watch& watch, WTreeViewItem parent) {
    WTreeViewItem item = tree_.Add(watch.expression, parent, 0, -1, 0, TreeItemLast(),
                                   reinterpret_cast<intptr_t>(&watch), 0, true);
    watch.tree = &tree_;
    watch.item = item;
    // No expand button yet; ShowWatch adds one when the value turns out to have children.
    tree_.SetItemChildren(item, 0);
    tree_.SetColumnText(item, 1, watch.valueText);
    return item;
}

void ViewWatches::Rebuild() {
    tree_.DeleteAll();
    current_ = nullptr;
    for (auto& w : WatchList::Watches()) {
        w->valueText = kNotAvailable;
        AddItem(*w, nullptr);
    }
}

Watch* ViewWatches::WatchOf(WTreeViewItem item) const {
    return item ? reinterpret_cast<Watch*>(tree_.GetUserData(item)) : nullptr;
}

// Looks through the top-level lines alone and returns the first match, or null.
WTreeViewItem ViewWatches::ItemOf(const std::string& expression) const {
    for (WTreeViewItem i = tree_.Retrieve(nullptr, TVGN_ROOT); i; i = tree_.Retrieve(i, TVGN_NEXT))
        if (tree_.GetText(i) == expression) return i;
    return nullptr;
}

void ViewWatches::SetCurrent(WTreeViewItem item) { current_ = item; }

void ViewWatches::Update() {
    if (debugger && debugger->connected.load() && debugger->debugInfoLoaded.load()) Refresh();
}

void ViewWatches::Refresh() {
    if (!Loaded() || !IsValid()) return;
    // Lives to the end of the function, so all evaluations below fall within the hold.
    Debugger::HoldStopped hold(*debugger);
    if (locals_) {
        const char* name = nullptr;
        const debug_function* function = nullptr;
        if (debugger->interface && debugger->debugInfo)
            function = debugger->debugInfo->FunctionAt(debugger->interface->GetPCPhysical(), name);
        // Within one function the lines and their expanded state are kept; moving to another one,
        // or to an address without a function, makes the list anew.
        if (function != shownFunction_) RebuildLocals(function);
    }
    // Refreshing may add children: walk by index.
    auto& lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i) RefreshWatch(*lines[i]);
}

void ViewWatches::RebuildLocals(const debug_function* function) {
    // Unlink walks the very list that is cleared next, so the order cannot be swapped.
    Unlink();
    localsList().clear();
    shownFunction_ = function;
    debugger->localsFunction = function;
    if (!function) return;
    DebugInfo& info = *debugger->debugInfo;
    // FindInScope moves the cursor on with each call and returns null after the last local.
    int cursor = 0;
    // Inner scopes come first: a name seen already hides the outer one.
    while (const char* name = info.locals.FindInScope(cursor)) {
        std::string n = name;
        auto& list = localsList();
        if (std::any_of(list.begin(), list.end(),
                        [&](const std::unique_ptr<Watch>& w) { return w->expression == n; }))
            continue;
        list.push_back(std::make_unique<Watch>(n, true));
        AddItem(*list.back(), nullptr);
    }
}

// Leaves early as soon as the value could be shown. A lost connection, an expression that does not
// evaluate or a failed read all fall through to the end, where the line is marked as not
// available.
void ViewWatches::RefreshWatch(Watch& watch) {
    value v;
    if (debugger->connected.load() && debugger->debugInfoLoaded.load()) {
        // A global switch, set for this single evaluation and put back before the result is looked
        // at, so that other callers are not affected.
        bareHexWordsOff = true;
        bool ok = evaluateWatch(watch.expression.c_str(), v);
        bareHexWordsOff = false;
        if (ok && debugger->kernelAlive.load()) {
            // The object may have moved (a pointer changed, a local of another call): an
            // inspector of the old place would show what lies there now. A computed value or a
            // register lives nowhere an inspector could read again: it takes the new value.
            if (watch.inspector && watch.ownsInspector &&
                (watch.inspector->val.type != v.type || v.storage != kValueInMemory ||
                 watch.inspector->val.address != v.address)) {
                // Has to be read now, because RemoveChildren collapses the line.
                bool expanded = watch.item && tree_.IsExpanded(watch.item);
                RemoveChildren(watch);
                delete watch.inspector;
                watch.inspector = nullptr;
                if (ShowWatch(watch, v, watch.format) && expanded) {
                    // Done without setting expanding_, so that the event reaches Expanded, which
                    // makes the child lines for the new inspector.
                    tree_.Expand(watch.item);
                }
                watch.Update();
                return;
            }
            if (ShowWatch(watch, v, watch.format)) {
                watch.Update();
                return;
            }
        }
    }
    RemoveChildren(watch);
    // The child watches pointing at these are gone by now. The inspector itself stays and is read
    // again when the expression evaluates once more.
    if (watch.inspector) watch.inspector->children.clear();
    watch.SetNotAvailable();
    if (watch.item) {
        tree_.SetColumnText(watch.item, 1, kNotAvailable);
        tree_.SetColumnText(watch.item, 2, "");
    }
}

// Brings a line up to date from its inspector. A line without one gets an inspector made from v;
// an existing one reads its own place again and v is not used. False means there is no value to
// show.
bool ViewWatches::ShowWatch(Watch& watch, const value& v, unsigned mode) {
    if (!watch.inspector) {
        watch.inspector = createInspector(v, mode, watch.expression, kStringsWithPointer);
        if (!watch.inspector) return false;
        // The inspector was created from v, so an extra read is done just for types from
        // kTypeDerived up.
        if (v.type >= kTypeDerived) watch.inspector->Read();
    } else {
        watch.inspector->Read();
    }
    // Tested after the reads, since the target can be lost during them; RefreshWatch then marks
    // the line as not available.
    if (!debugger->connected.load() || !debugger->kernelAlive.load()) return false;
    watch.format = mode;
    watch.inspector->format = mode;
    if (watch.item) tree_.SetColumnText(watch.item, 2, watch.inspector->typeText);
    if (reportsChildren(watch.inspector)) {
        if (watch.item) tree_.SetItemChildren(watch.item, 1);
        // Children are followed only where the line is expanded. This bounds the recursion through
        // ShowChildren, which would not end on a structure that points to itself, and spares reads
        // of values nobody sees.
        if (watch.item && tree_.IsExpanded(watch.item)) {
            inspectorExpand(*watch.inspector);
            ShowChildren(watch);
        }
    } else {
        RemoveChildren(watch);
        if (watch.item) {
            tree_.Expand(watch.item, false);
            tree_.SetItemChildren(watch.item, 0);
        }
    }
    return true;
}

void ViewWatches::ShowChildren(Watch& watch) {
    if (!watch.inspector) return;
    auto& kids = watch.inspector->children;
    for (size_t i = 0; i < kids.size(); ++i) {
        Inspect* child = kids[i].get();
        if (i >= watch.children.size()) {
            watch.children.push_back(std::make_unique<Watch>(child->name, false));
            Watch& w = *watch.children.back();
            w.format = watch.format;
            AddItem(w, watch.item);
        }
        Watch& w = *watch.children[i];
        // Set on each pass because the inspector's children may have been made again, and before
        // ShowWatch, which would otherwise create an inspector of its own.
        w.inspector = child;
        ShowWatch(w, child->val, watch.format);
    }
    while (watch.children.size() > kids.size()) {
        Watch& extra = *watch.children.back();
        RemoveChildren(extra);
        if (extra.item) tree_.Delete(extra.item);
        watch.children.pop_back();
    }
}

// Works from the bottom up, so an item is deleted after the ones below it, and leaves the line
// collapsed. The inspector's own children are not touched; callers that want them gone clear them
// afterwards.
void ViewWatches::RemoveChildren(Watch& watch) {
    for (auto& child : watch.children) {
        RemoveChildren(*child);
        if (child->item) {
            // Commands look their line up through current_, so it must not keep the handle of a
            // deleted item.
            if (current_ == child->item) current_ = nullptr;
            tree_.Delete(child->item);
            child->item = nullptr;
        }
    }
    watch.children.clear();
    if (watch.item && watch.tree == &tree_) {
        // Collapsing raises the Expand event, and the flag stops Expanded from calling back into
        // this method.
        expanding_ = true;
        tree_.Expand(watch.item, false);
        expanding_ = false;
    }
}

void ViewWatches::Expanded(WTreeViewItem item, bool expanded) {
    if (expanding_) return;
    Watch* watch = WatchOf(item);
    if (!watch) return;
    if (!expanded) {
        // The child lines are thrown away, so a refresh has nothing to read below a collapsed
        // line. The inspector keeps its children for the next expansion.
        RemoveChildren(*watch);
        return;
    }
    // Child lines already there mean the work has been done, for instance by ShowWatch.
    if (!watch->children.empty() || !reportsChildren(watch->inspector)) return;
    if (watch->inspector->children.empty()) inspectorExpand(*watch->inspector);
    ShowChildren(*watch);
    // Expands again now that the line has child items; the flag keeps this second event from being
    // handled as a click by the user.
    expanding_ = true;
    tree_.Expand(item, true);
    expanding_ = false;
    watch->Update();
    tree_.EnsureVisible(item);
}

bool ViewWatches::ReplaceWatch(const std::string& text, Watch& watch) {
    value parsed;
    // All tests come before the first change, so a false result leaves the watch as it was. A true
    // result from evaluateInput counts as an error, and a text that is already watched is refused.
    if (text.empty() || WatchList::Find(text) || evaluateInput(text.c_str(), parsed, true, true))
        return false;
    RemoveChildren(watch);
    watch.SetNotAvailable();
    watch.expression = text;
    if (watch.ownsInspector) delete watch.inspector;
    // With no inspector left, ShowWatch creates one for the new expression instead of reading the
    // old place.
    watch.inspector = nullptr;
    if (watch.item) tree_.SetText(watch.item, text);
    if (Loaded() && evaluateWatch(text.c_str(), parsed) && ShowWatch(watch, parsed, watch.format))
        watch.Update();
    return true;
}

void ViewWatches::ResetAll() {
    if (locals_) {
        // The locals came from the old program's scopes: they are made again at the next refresh.
        Unlink();
        localsList().clear();
        shownFunction_ = nullptr;
        return;
    }
    // The watches keep their expressions and lines and lose just values and inspectors, so a newly
    // loaded program can fill them again.
    for (auto& w : WatchList::Watches()) {
        RemoveChildren(*w);
        w->SetNotAvailable();
        if (w->ownsInspector) delete w->inspector;
        w->inspector = nullptr;
        if (w->item) {
            tree_.SetColumnText(w->item, 1, kNotAvailable);
            tree_.SetColumnText(w->item, 2, "");
        }
    }
}

void ViewWatches::SetValueWidth() {
    // At least 1, as the width is divided by it. The column is rounded up to whole characters and
    // the limit is twice that: 100 pixels at 8 per character make 13, so 26 characters.
    int c = std::max(1, WDialogUnits::ForFont(tree_.GetFont()).averageCharWidth);
    inspectTextLimit = size_t(2 * ((tree_.GetColumnWidth(1) + c - 1) / c));
}

// ---- commands ---------------------------------------------------------------------------------

void ViewWatches::EnablePopupItems() {
    auto item = [this](int id) { return popup_->FindItem(id); };
    Watch* w = WatchOf(current_);
    // Only a top-level line stands for an entry in the list; a child line is a part of one and can
    // be neither edited nor deleted.
    bool top = current_ && !tree_.Retrieve(current_, TVGN_PARENT);
    item(kChange)->Enable(current_ != nullptr);
    item(kAdd)->Enable(!locals_);
    item(kEdit)->Enable(!locals_ && top);
    item(kDelete)->Enable(!locals_ && top);
    item(kDeleteAll)->Enable(tree_.GetCount() > 0);
    // Nothing to read again while the view has no lines (the locals of a function without any).
    item(kRefresh)->Enable(!Lines().empty());
    // Starts from the plain state, because an earlier opening may have left "Show as pointer" in
    // the item.
    item(kShowAsArray)->SetText("Show as array");
    item(kShowAsArray)->Enable(false);
    item(kArrayIndices)->Enable(false);
    if (w && w->inspector) {
        if (w->inspector->showAsArray) {
            item(kShowAsArray)->SetText("Show as pointer");
            item(kShowAsArray)->Enable(true);
            item(kArrayIndices)->Enable(true);
        } else {
            item(kShowAsArray)->Enable(w->inspector->CanShowAsArray());
        }
    }
    unsigned mode = w ? w->format : 0;
    // The formats are separate bits, so more than one of them can be ticked.
    for (auto [id, bit] : {std::pair{kDecimal, kFormatDecimal}, std::pair{kHex, kFormatHex},
                           std::pair{kAscii, kFormatCharacter}}) {
        item(id)->Enable(current_ != nullptr);
        item(id)->Check(w && (mode & bit));
    }
    item(kBreakWhenWritten)
        ->Enable(current_ && w && w->inspector && debugger && debugger->kind == kGlimmer &&
                 !debugger->running.load());
}

void ViewWatches::Command(int id) {
    switch (id) {
    case kChange: ChangeValue(); break;
    case kAdd:
        if (!locals_) AskWatch();
        break;
    case kEdit: EditWatch(); break;
    case kDelete: DeleteWatch(); break;
    case kDeleteAll:
        if (displayError(593) == IDYES) DeleteAll();
        break;
    case kRefresh: Update(); break;
    case kShowAsArray: ToggleArray(); break;
    case kArrayIndices: ChangeIndices(); break;
    case kDecimal:
    case kHex:
    case kAscii: ToggleMode(id); break;
    case kBreakWhenWritten: BreakWhenWritten(); break;
    default: break;
    }
}

void ViewWatches::ChangeValue() {
    // The tree's own selection goes before current_, which may come from an earlier click.
    if (WTreeViewItem selected = tree_.GetSelected()) current_ = selected;
    Watch* w = WatchOf(current_);
    if (!w || !w->inspector || !Loaded()) return;
    w->Update();
    // Other windows are updated only after a real change. The mask 0x802d includes 0x20, the bit
    // in this view's own updateMask.
    if (modifyValue(*w->inspector, debugger->mainWindow)) debugger->Update(0x802d);
}

void ViewWatches::AskWatch() {
    std::string text;
    auto* selection = reinterpret_cast<const char*>(
        debugger ? debugger->SendToMain("CMDgetActiveSelection", 0, 0) : 0);
    // Copied into text at once, so the prompt starts with the selection and does not depend on the
    // returned pointer any longer.
    if (selection && *selection) text = selection;
    if (InputBox::GetString(debugger ? debugger->mainWindow : nullptr, text, "Watch",
                            "Enter watch expression", "MRUwatch") == 1)
        AddWatch(text);
}

void ViewWatches::EditWatch() {
    Watch* w = WatchOf(current_);
    if (locals_ || !w || tree_.Retrieve(current_, TVGN_PARENT)) return;
    std::string text = tree_.GetText(current_);
    if (InputBox::GetString(debugger->mainWindow, text, "Watch", "Enter watch expression",
                            "MRUwatch") == 1)
        ReplaceWatch(text, *w);
}

void ViewWatches::DeleteWatch() {
    if (editing_ || locals_ || !current_ || tree_.Retrieve(current_, TVGN_PARENT)) return;
    Watch* w = WatchOf(current_);
    auto& list = WatchList::Watches();
    auto it = std::find_if(list.begin(), list.end(),
                           [w](const std::unique_ptr<Watch>& p) { return p.get() == w; });
    if (it == list.end()) return;
    // Needs the Watch alive, so it comes before the erase below destroys it.
    RemoveChildren(*w);
    WTreeViewItem item = current_;
    // Cleared before the deletion, because the tree may select another line as it deletes this one
    // and the Select handler then sets current_ anew.
    current_ = nullptr;
    list.erase(it);
    tree_.Delete(item);
}

void ViewWatches::ToggleArray() {
    Watch* w = WatchOf(current_);
    if (!w || !w->inspector) return;
    // Going back to a pointer is possible at any time; the other direction depends on the
    // inspector.
    if (!w->inspector->showAsArray && !w->inspector->CanShowAsArray()) return;
    w->inspector->showAsArray = !w->inspector->showAsArray;
    // Child watches point into inspector->children, so they have to go before that list is
    // cleared. inspectorExpand then makes the children in the new form.
    RemoveChildren(*w);
    w->inspector->children.clear();
    inspectorExpand(*w->inspector);
    ShowChildren(*w);
    expanding_ = true;
    tree_.Expand(w->item, true);
    expanding_ = false;
    w->Update();
}

void ViewWatches::ChangeIndices() {
    Watch* w = WatchOf(current_);
    if (!w || !w->inspector || !w->inspector->showAsArray) return;
    Inspect& in = *w->inspector;
    char initial[40];
    std::snprintf(initial, sizeof initial, "%d, %d", in.firstIndex, in.lastIndex);
    std::string text = initial;
    if (InputBox::GetString(debugger->mainWindow, text, "Watch", "Enter indice range (start, end)",
                            "MRUwatchIdx") != 1)
        return;
    const char* p = text.c_str();
    bool end = false;
    // Both calls work on the same p, so the second goes on where the first stopped: "2, 7" gives 2
    // and then 7. An invalid number or a text that ends too soon is refused below.
    value first = evaluateExpression(p, kTypeInt, end);
    bool gotFirst = !end && !first.invalid;
    value last = evaluateExpression(p, kTypeInt, end);
    bool gotLast = !end && !last.invalid;
    // Indices are 16-bit signed numbers: 65535 is taken as -1.
    int start = int(int16_t(first.v)), stop = int(int16_t(last.v));
    if (!gotFirst || !gotLast || start > stop) {
        displayError(577);
        return;
    }
    // "0, 500" goes through at once, while "0, 501" asks first.
    if (stop - start >= 501 && displayError(596) != IDYES) return;
    // Read before RemoveChildren collapses the line.
    bool wasExpanded = tree_.IsExpanded(w->item);
    RemoveChildren(*w);
    in.children.clear();
    in.SetIndexRange(start, stop);
    in.childCount = stop - start + 1;
    // The children are made for a collapsed line too; Expanded finds them there later and makes
    // just the lines.
    inspectorExpand(in);
    if (wasExpanded) {
        ShowChildren(*w);
        expanding_ = true;
        tree_.Expand(w->item, true);
        expanding_ = false;
        w->Update();
    }
}

void ViewWatches::ToggleMode(int id) {
    Watch* w = WatchOf(current_);
    if (!w) return;
    unsigned bit = id == kDecimal ? kFormatDecimal : id == kHex ? kFormatHex : kFormatCharacter;
    WMenuItem* item = popup_->FindItem(id);
    bool ticked = w->format & bit;
    if (item) item->Check(!ticked);
    if (!debugger->connected.load() || !debugger->debugInfoLoaded.load()) return;
    unsigned mode = ticked ? w->format & ~bit : w->format | bit;
    // One format has to remain. Unticking decimal when it stands alone switches to hex; unticking
    // hex or ASCII alone switches to decimal.
    if (mode == 0) mode = id == kDecimal ? kFormatHex : kFormatDecimal;
    w->SetFormat(mode);
    w->Update();
}

void ViewWatches::BreakWhenWritten() {
    Watch* w = WatchOf(current_);
    // Repeats the conditions that enable the menu item, so the command does nothing when it
    // arrives without them.
    if (!w || !w->inspector || !debugger || debugger->running.load() || debugger->kind != kGlimmer)
        return;
    new Breakpoint(w->inspector->address, 0x40, 0);
}

std::string ViewWatches::AddressTip(WPoint point) {
    if (!Loaded()) return {};
    Watch* w = WatchOf(tree_.ItemFromPoint(point));
    if (!w || !w->inspector) return {};
    std::string e = w->expression;
    // For "x" and "&x" alike the tip reads "&x = 01234" when the inspector's address is 0x1234;
    // "*p" gives "p = 01234", the value of the pointer.
    if (!e.empty() && e[0] == '&') e.erase(0, 1);
    char tip[600];
    if (!e.empty() && e[0] == '*')
        std::snprintf(tip, sizeof tip, "%s = %05X", e.c_str() + 1, unsigned(w->inspector->address));
    else
        std::snprintf(tip, sizeof tip, "&%s = %05X", e.c_str(), unsigned(w->inspector->address));
    return tip;
}
