#pragma once
// The tree control and its column heading. Items are opaque handles; 0 is no item.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

struct WTreeViewItemTag;
using WTreeViewItem = WTreeViewItemTag*;

// Insertion places of Add besides an item handle.
WTreeViewItem TreeItemFirst();
WTreeViewItem TreeItemLast();
WTreeViewItem TreeItemSort();

// Relations of Retrieve, as the native tree numbers them.
enum WTreeRelation : int {
    TVGN_ROOT = 0,
    TVGN_NEXT = 1,
    TVGN_PREVIOUS = 2,
    TVGN_PARENT = 3,
    TVGN_CHILD = 4,
    TVGN_FIRSTVISIBLE = 5,
    TVGN_NEXTVISIBLE = 6,
    TVGN_PREVIOUSVISIBLE = 7,
    TVGN_DROPHILITE = 8,
    TVGN_CARET = 9,
};

// A tree with a column heading over it. Without heading columns it shows one column and no
// heading. Events: SelectEvent (wParam the new item, lParam the old), DoubleClickEvent,
// DeleteItemEvent (wParam the item, lParam its user data, raised for each item that is deleted),
// ExpandEvent, HeadingClickEvent, HeadingChangeEvent and HeadingRightButtonUpEvent (wParam the
// column), RightButtonUpEvent.
class WTreeView : public WControl {
public:
    WTreeView();
    ~WTreeView() override;

    // Adds an item under parent (0: the top level) after insertAfter (an item or TreeItemFirst,
    // TreeItemLast, TreeItemSort); image numbers are kept for an image list.
    WTreeViewItem Add(const std::string& text, WTreeViewItem parent = nullptr, int image = 0,
                      int selectedImage = -1, WTreeViewItem insertAfter = TreeItemLast(),
                      intptr_t userData = 0);
    bool Delete(WTreeViewItem item);
    bool DeleteAll();
    WTreeViewItem Retrieve(WTreeViewItem item, int relation) const;
    int GetCount() const;

    std::string GetText(WTreeViewItem item) const;
    bool SetText(WTreeViewItem item, const std::string& text);
    using WControl::GetText;
    using WControl::SetText;
    intptr_t GetUserData(WTreeViewItem item) const;
    void SetUserData(WTreeViewItem item, intptr_t data);
    bool SetSelected(WTreeViewItem item);
    WTreeViewItem GetSelected() const;
    // Whether the item shows selected (the selected item is the current one, which a click on
    // empty space leaves current but shown unselected).
    bool IsShownSelected(WTreeViewItem item) const;
    // A click on empty space shows the current item selected again, as soon as the click is
    // handled, instead of leaving no row shown selected.
    void KeepSelectionShown(bool keep) { keepSelectionShown_ = keep; }
    bool Expand(WTreeViewItem item, bool expand = true);
    bool IsExpanded(WTreeViewItem item) const;
    bool EnsureVisible(WTreeViewItem item);
    // Points are in the client area of the rows (below the heading).
    WTreeViewItem HitTest(WPoint p) const;
    // The rectangle of the item's label, or of its whole row.
    WRect GetItemRectangle(WTreeViewItem item, bool label) const;
    int GetVisibleCount() const;
    int GetHorizontalPosition() const;

    // Walks the items below the given one (0: every item) in tree order; stops at the first step
    // that returns false and then answers false.
    using EnumerateStep = std::function<bool(WTreeView&, WTreeViewItem, intptr_t)>;
    bool EnumerateChildren(WTreeViewItem item, const EnumerateStep& step, intptr_t userData);
    // Puts the children of parent (0: the top level) in the order of the comparison (less than 0:
    // first before second); the sort is stable.
    void SortChildren(WTreeViewItem parent,
                      const std::function<int(WTreeViewItem, WTreeViewItem)>& compare);
    std::vector<WTreeViewItem> GetChildren(WTreeViewItem parent) const;

    // The images the items show by their image numbers (Add's image, SetItemImage), each an
    // image canvas; copied. An item whose number has no image shows none.
    void SetImageList(const std::vector<const WCanvas*>& images);
    void SetItemImage(WTreeViewItem item, int image);
    // The item's image number (-1 for no item).
    int GetItemImage(WTreeViewItem item) const;

    // Heading columns (column 0 is the labels).
    int InsertColumn(int index, const std::string& title, int width, int alignment);
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    std::string GetColumnTitle(int column) const;
    int GetHeadingHeight() const;
    // The text of a further column of an item as shown (alignment 1 right, 2 centred, else left).
    void ShowCellText(WTreeViewItem item, int column, const std::string& text, int alignment);
    std::string GetCellText(WTreeViewItem item, int column) const;
    void SetItemFont(WTreeViewItem item, const WFont& font);
    // The colour of the item's texts in every column (the selection's colours still win while it
    // is selected); GetItemTextColor answers false while the item has the tree's own colour.
    void SetItemTextColor(WTreeViewItem item, WColor color);
    bool GetItemTextColor(WTreeViewItem item, WColor& color) const;
    // Lets the user edit the labels in place (a click on the selected item, F2), each edit
    // asked through BeginLabelEditEvent and EndLabelEditEvent. EditLabel starts one.
    void SetLabelEditing(bool on);
    bool EditLabel(WTreeViewItem item);
    // Ends the edit at once: with a text, as the user's entry of it; null cancels it.
    bool EndEditLabel(const std::string* text);
    bool IsEditingLabel() const;
    // The tool tip over the rows: asked with the point (row coordinates) as the mouse moves;
    // an empty text shows none.
    void SetToolTipProvider(std::function<std::string(WPoint)> provider);
    // Whether the item shows an expand button, also while it has no children yet (expanding it
    // then raises ExpandEvent, so that the owner can make them).
    void SetChildIndicator(WTreeViewItem item, bool show);
    bool HasChildIndicator(WTreeViewItem item) const;
    // The heading's sort mark: column -1 shows none.
    void SetSortMark(int column, bool ascending);

protected:
    WControlKind ExpectedKind() const override { return WControlKind::TreeView; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;
    // Runs for every item just before it is deleted (children first).
    virtual void ItemDeleting(WTreeViewItem item);
    // Runs for every column whose width changed.
    virtual void ColumnResized(int column);

private:
    void RaiseDeletions(WTreeViewItem item);
    std::vector<std::string> titles_;
    std::vector<int> alignments_;
    bool labelEditing_ = false;
    bool keepSelectionShown_ = false;
    struct Images;
    std::shared_ptr<Images> images_;
};
