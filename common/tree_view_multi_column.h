#pragma once
// A tree view with a column heading: each item shows its label in the first column, indented as
// in any tree, and further texts in further columns. A click on a column title can sort the tree.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/treeview.h"

struct columnText {
    int column = 0;  // 1 and up; column 0 is the label
    std::string text;
    int alignment = 0;  // 1 right, 2 centred, else left
};

class WTreeViewItemData {
public:
    virtual ~WTreeViewItemData() = default;
    WTreeViewItem item = nullptr;
    bool hasColumns = false;
    WFont font;  // null: the tree's font
    // The colour of the item's texts; unset: the system window-text colour.
    bool hasColor = false;
    WColor textColor;
    std::vector<columnText> columnTexts;
};

class WTreeViewMultiColumn : public WTreeView {
public:
    WTreeViewMultiColumn();
    ~WTreeViewMultiColumn() override;

    // The tree's add; with columns, the item gets a record and shows its column texts.
    WTreeViewItem Add(const std::string& text, WTreeViewItem parent, int image, int selectedImage,
                      uint16_t value, WTreeViewItem insertAfter, intptr_t userData, int children,
                      bool columns);
    bool DeleteAll();
    WTreeViewItem ItemFromPoint(WPoint p) const { return HitTest(p); }

    // Calls the callback for every item but the first top-level one, depth first, until it
    // returns false; false when the walk was stopped.
    using EnumerateCallback = std::function<bool(WTreeViewMultiColumn&, WTreeViewItem, intptr_t)>;
    bool Enumerate(const EnumerateCallback& callback, intptr_t userData);

    std::string GetColumnText(WTreeViewItem item, int column) const;
    bool SetColumnText(WTreeViewItem item, int column, const std::string& text, int alignment = 0);
    // Adds a heading column (index -1: at the end); returns its index.
    int AddColumn(const std::string& title, int index, int width, int alignment = 0,
                  int unused = 0);
    long GetColumnWidth(int column) const { return WTreeView::GetColumnWidth(column); }
    bool SetColumnWidth(int column, int width) { return WTreeView::SetColumnWidth(column, width); }
    int GetColumnCount() const { return WTreeView::GetColumnCount(); }

    // The item's text colour (a record is made for it); false for no item.
    bool SetItemColor(WTreeViewItem item, WColor color);
    // The item's expand button: 0 none, 1 shown also before it has children; false for no item.
    bool SetItemChildren(WTreeViewItem item, int count);

    // The item's record; with create, a new empty one when there is none and the item is not 0.
    WTreeViewItemData* GetItemData(WTreeViewItem item, bool create);
    size_t GetItemDataCount() const { return itemData_.size(); }
    // Shows the item again as its record says (font, column texts).
    void RefreshItem(WTreeViewItem item);

    // Sorting by heading click, off after construction.
    void SetSortOnHeadingClick(bool on) { sortOnHeadingClick_ = on; }
    bool GetSortOnHeadingClick() const { return sortOnHeadingClick_; }
    int GetSortColumn() const { return sortColumn_; }
    bool IsSortAscending() const { return sortAscending_; }
    // Sorts the children of parent (0: the top level) by the column, and theirs in turn.
    bool SortChildren(int column, bool ascending, WTreeViewItem parent);
    int CompareItems(WTreeViewItem first, WTreeViewItem second, int column, bool ascending) const;

    bool OnHeadingClick(WEventData& event);
    bool OnHeadingRightButtonUp(WEventData& event);

protected:
    void ItemDeleting(WTreeViewItem item) override;
    void ColumnResized(int column) override;

private:
    void UpdateColumnWidths();
    void RefreshAll();

    std::vector<int> columnWidths_;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    bool sortOnHeadingClick_ = false;
    std::unordered_map<WTreeViewItem, std::unique_ptr<WTreeViewItemData>> itemData_;
};
