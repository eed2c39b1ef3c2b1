/*
 * Adds texts for further columns, colours and sorting by heading to a tree view. Column 0 is the
 * tree's own item text; everything else lives in a record per item, held in a map keyed by the
 * item handle and made only when needed. Changes to column texts go into the record first and are
 * then drawn from it, so the cells can be rebuilt after a column is added. A click on a heading
 * picks column and direction and sorts each level of the tree, comparing the same stored texts.
 */
#include "common/tree_view_multi_column.h"

#include <algorithm>
#include <cctype>

namespace {

// Compares character by character, so "item10" comes before "item2". When one text is the start of
// the other, the shorter comes first.
int compareText(const std::string& a, const std::string& b) {
    // Letter case does not order names apart; equal texts keep their order.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

}  // namespace

WTreeViewMultiColumn::WTreeViewMultiColumn() {
    AddEventHandler(WEventId::HeadingClick, [this](WEventData& e) { return OnHeadingClick(e); });
    AddEventHandler(WEventId::HeadingRightButtonUp,
                    [this](WEventData& e) { return OnHeadingRightButtonUp(e); });
}

WTreeViewMultiColumn::~WTreeViewMultiColumn() = default;

WTreeViewItem WTreeViewMultiColumn::Add(const std::string& text, WTreeViewItem parent, int image,
                                        int selectedImage, uint16_t, WTreeViewItem insertAfter,
                                        intptr_t userData, int, bool columns) {
    // The base class must add the item first, as its handle is the key of the record.
    WTreeViewItem item = WTreeView::Add(text, parent, image, selectedImage, insertAfter, userData);
    if (!item) return nullptr;
    itemData_.erase(item);  // a handle the control reuses starts without the old columns
    if (columns) GetItemData(item, true)->hasColumns = true;
    return item;
}

// Erasing an item without a record does nothing, so no test is needed.
void WTreeViewMultiColumn::ItemDeleting(WTreeViewItem item) { itemData_.erase(item); }

bool WTreeViewMultiColumn::DeleteAll() {
    bool result = WTreeView::DeleteAll();
    itemData_.clear();
    return result;
}

// A callback that answers false ends the walk, and the result is then false. An empty tree gives
// true without a call.
bool WTreeViewMultiColumn::Enumerate(const EnumerateCallback& callback, intptr_t userData) {
    bool first = true;
    for (WTreeViewItem top = Retrieve(nullptr, TVGN_ROOT); top; top = Retrieve(top, TVGN_NEXT)) {
        if (!first && !callback(*this, top, userData)) return false;
        first = false;
        bool go = EnumerateChildren(
            top,
            [&](WTreeView&, WTreeViewItem item, intptr_t data) {
                return callback(*this, item, data);
            },
            userData);
        if (!go) return false;
    }
    return true;
}

// Gives null for an item without a record unless create is set, and for a null item even then. The
// map owns the record; the pointer stays good until the item's entry is erased, even while other
// entries are added.
WTreeViewItemData* WTreeViewMultiColumn::GetItemData(WTreeViewItem item, bool create) {
    auto it = itemData_.find(item);
    if (it != itemData_.end()) return it->second.get();
    if (!create || !item) return nullptr;
    auto record = std::make_unique<WTreeViewItemData>();
    record->item = item;
    WTreeViewItemData* raw = record.get();
    itemData_.emplace(item, std::move(record));
    return raw;
}

// Looks up without creating a record, so comparing items while sorting leaves the map as it is. A
// column without text gives an empty string, which sorts before other texts.
std::string WTreeViewMultiColumn::GetColumnText(WTreeViewItem item, int column) const {
    auto it = itemData_.find(item);
    if (it == itemData_.end()) return {};
    for (const columnText& c : it->second->columnTexts)
        if (c.column == column) return c.text;
    return {};
}

bool WTreeViewMultiColumn::SetColumnText(WTreeViewItem item, int column, const std::string& text,
                                         int alignment) {
    if (!item) return false;
    WTreeViewItemData* record = GetItemData(item, false);
    if (!record) {
        // An item without a record has nothing to clear, so an empty text makes no record.
        if (text.empty() || column < 1) return false;
        record = GetItemData(item, true);
    }
    columnText* entry = nullptr;
    for (columnText& c : record->columnTexts)
        if (c.column == column) entry = &c;  // of several, the last counts
    if (!entry) {
        record->columnTexts.push_back(columnText{column, {}, 0});
        // Taken after push_back, which may move the whole vector and leave earlier pointers into
        // it dangling.
        entry = &record->columnTexts.back();
    }
    entry->text = text;
    entry->alignment = alignment;
    record->hasColumns = true;
    RefreshItem(item);
    return true;
}

void WTreeViewMultiColumn::RefreshItem(WTreeViewItem item) {
    WTreeViewItemData* record = GetItemData(item, false);
    if (!record) return;
    // Blanks every extra column first, so that text left over from an earlier state does not
    // remain in cells without a stored text. Column 0 is skipped because it is the item's own
    // text.
    for (int c = 1; c < GetColumnCount(); ++c) ShowCellText(item, c, {}, 0);
    if (record->hasColumns)
        for (const columnText& c : record->columnTexts)
            if (c.column >= 1 && c.column < GetColumnCount())
                ShowCellText(item, c.column, c.text, c.alignment);
    SetItemFont(item, record->font);
    if (record->hasColor) SetItemTextColor(item, record->textColor);
}

bool WTreeViewMultiColumn::SetItemColor(WTreeViewItem item, WColor color) {
    // GetItemData returns null for a null item, and the record is used below without a test.
    if (!item) return false;
    WTreeViewItemData* record = GetItemData(item, true);
    record->hasColor = true;
    record->textColor = color;
    SetItemTextColor(item, color);
    return true;
}

// Only zero or not zero matters; the count itself is not kept.
bool WTreeViewMultiColumn::SetItemChildren(WTreeViewItem item, int count) {
    if (!item) return false;
    SetChildIndicator(item, count != 0);
    return true;
}

void WTreeViewMultiColumn::RefreshAll() {
    // RefreshItem looks records up without creating any, so the map does not change under this
    // loop.
    for (auto& [item, record] : itemData_) RefreshItem(item);
}

int WTreeViewMultiColumn::AddColumn(const std::string& title, int index, int width, int alignment,
                                    int) {
    int result = InsertColumn(index, title, width, alignment);
    if (result < 0) return result;
    UpdateColumnWidths();
    // Texts may have been stored for a column number that did not exist yet; RefreshItem left them
    // out until now.
    RefreshAll();
    return result;
}

void WTreeViewMultiColumn::UpdateColumnWidths() {
    columnWidths_.clear();
    for (int c = 0; c < GetColumnCount(); ++c) columnWidths_.push_back(int(GetColumnWidth(c)));
}

// Reads all widths again, whichever column changed.
void WTreeViewMultiColumn::ColumnResized(int) { UpdateColumnWidths(); }

bool WTreeViewMultiColumn::OnHeadingClick(WEventData& event) {
    if (!sortOnHeadingClick_) return true;
    int column = int(event.wParam);
    // Clicking column 2 after column 1 sorts it ascending, and clicking it again turns it to
    // descending.
    if (column == sortColumn_) {
        sortAscending_ = !sortAscending_;
    } else {
        sortColumn_ = column;
        sortAscending_ = true;
    }
    SetSortMark(sortColumn_, sortAscending_);
    SortChildren(sortColumn_, sortAscending_, nullptr);
    return false;
}

bool WTreeViewMultiColumn::OnHeadingRightButtonUp(WEventData&) { return true; }

bool WTreeViewMultiColumn::SortChildren(int column, bool ascending, WTreeViewItem parent) {
    WTreeView::SortChildren(parent, [&](WTreeViewItem a, WTreeViewItem b) {
        return CompareItems(a, b, column, ascending);
    });
    // Each group of siblings is sorted by itself, so items keep their parent. The recursion goes
    // as deep as the tree.
    for (WTreeViewItem child : GetChildren(parent)) SortChildren(column, ascending, child);
    return true;
}

int WTreeViewMultiColumn::CompareItems(WTreeViewItem first, WTreeViewItem second, int column,
                                       bool ascending) const {
    std::string a = column == 0 ? GetText(first) : GetColumnText(first, column);
    std::string b = column == 0 ? GetText(second) : GetColumnText(second, column);
    int r = compareText(a, b);
    // Equal texts must leave before the direction is applied; the expression below would give 1
    // for them when ascending and -1 when descending, and so order them.
    if (r == 0) return 0;
    // For "a" and "b", r is -1: ascending gives -1, so "a" comes first, and descending gives 1.
    return (r < 0) == ascending ? -1 : 1;
}
