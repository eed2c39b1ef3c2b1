#pragma once
// The watch view and the locals view: one window class over a multi-column tree whose top level
// is the session's watch expressions (WatchList) or the locals of the function the target
// stopped in, and whose lower levels are the elements and members the inspectors make.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "common/popup_menu_accel.h"
#include "common/tree_view_multi_column.h"
#include "debugger/core/watch_values.h"
#include "debugger/views/debug_window.h"

struct debug_function;
struct value;

class __ViewWatches_Base : public DebugWindow {
public:
    bool Create(WMDIParent* parent) override;

protected:
    virtual void Created() = 0;
    std::unique_ptr<WPopupMenuAccel> popup_;
    WTreeViewMultiColumn tree_;
};

class ViewWatches : public __ViewWatches_Base {
public:
    // Popup commands.
    enum : int {
        kChange = 10000,
        kAdd = 10001,
        kEdit = 10002,
        kDelete = 10003,
        kDeleteAll = 10004,
        kRefresh = 10005,
        kShowAsArray = 10007,
        kArrayIndices = 10008,
        kDecimal = 10010,
        kHex = 10011,
        kAscii = 10012,
        kBreakWhenWritten = 10014,
    };

    ViewWatches(Debugger* debugger, bool locals);
    ~ViewWatches() override;

    // The session file's "@begin watches" block, with or without a view; Load reads the lines
    // after "@begin watches" and leaves "@end" to the reader.
    static void Load(std::istream& in);
    static void Save(std::ostream& out);
    // Empties the watch list (and the open watch view's tree).
    static void DeleteAll();
    // Adds the expression to the watch list (and the open watch view) unless it is watched
    // already or does not parse (the evaluator says why); true when it was added.
    static bool AddWatch(const std::string& expression);
    // The value text of the expression in decimal and hexadecimal, cut at `limit`.
    static bool EvaluateExpression(std::string& text, int limit);
    static ViewWatches* WatchView();
    static ViewWatches* LocalsView();
    // The items of the locals view.
    static std::vector<std::unique_ptr<Watch>>& LocalsList();

    void Update() override;
    void Refresh();
    void RefreshWatch(Watch& watch);
    bool ShowWatch(Watch& watch, const value& v, unsigned mode);
    void ShowChildren(Watch& watch);
    void RemoveChildren(Watch& watch);
    bool ReplaceWatch(const std::string& text, Watch& watch);
    // After a load or an unload: every watch loses its inspector and shows "Not available".
    void ResetAll();
    void AskWatch();
    void SetValueWidth();

    // The popup's commands on the current item (as its items' clicks run them).
    void Command(int id);
    // Enables, ticks and names the popup's items for the current item, as when it opens.
    void EnablePopupItems();
    void SetCurrent(WTreeViewItem item);
    WTreeViewItem Current() const { return current_; }
    // The line of an item, or null.
    Watch* WatchOf(WTreeViewItem item) const;
    // The top-level item of a watch expression (or local name), or null.
    WTreeViewItem ItemOf(const std::string& expression) const;
    // The address tip of the point of the tree ("&count = 01A2B"), empty for none.
    std::string AddressTip(WPoint point);
    WTreeViewMultiColumn& Tree() { return tree_; }
    WPopupMenuAccel* Popup() const { return popup_.get(); }
    bool IsLocals() const { return locals_; }

private:
    void Created() override;
    WTreeViewItem AddItem(Watch& watch, WTreeViewItem parent);
    void Rebuild();
    void RebuildLocals(const debug_function* function);
    std::vector<std::unique_ptr<Watch>>& Lines();
    bool Loaded() const;
    void Expanded(WTreeViewItem item, bool expanded);
    void ChangeValue();
    void EditWatch();
    void DeleteWatch();
    void ToggleArray();
    void ChangeIndices();
    void ToggleMode(int id);
    void BreakWhenWritten();
    void Unlink();
    void Layout();

    bool locals_;
    WTextColor text_;
    WTextColor change_;
    const debug_function* shownFunction_ = nullptr;
    WTreeViewItem current_ = nullptr;
    bool editing_ = false;
    bool expanding_ = false;
};
