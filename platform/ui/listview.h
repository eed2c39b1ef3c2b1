#pragma once
// A list in report view: column headings over rows, each row a text per column and a user-data
// word; rows are selected whole, one at a time or, with the LBS_EXTENDEDSEL style, several.
// Events: SelectEvent (wParam the new current row, lParam the old, -1 for none),
// DoubleClickEvent (wParam the row, lParam the column), RightButtonUpEvent (point in the rows'
// client area).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

class WCanvas;

class WListView : public WControl {
public:
    WListView();
    ~WListView() override;
    // Adds a heading column at index (-1: the end); alignment 1 right, 2 centred, else left.
    int InsertColumn(int index, const std::string& title, int width, int alignment = 0);
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);

    // Rows: the first column's text and the user data; the other cells start empty.
    int AddRow(const std::string& text, intptr_t userData = 0);
    int InsertRow(int index, const std::string& text, intptr_t userData = 0);
    bool DeleteRow(int index);
    void DeleteAll();
    int GetRowCount() const;
    std::string GetCellText(int row, int column) const;
    bool SetCellText(int row, int column, const std::string& text);
    intptr_t GetUserData(int row) const;
    void SetUserData(int row, intptr_t data);

    // Selection; the current row is the one with the focus mark (-1 none).
    bool IsSelected(int row) const;
    void SetSelected(int row, bool selected = true);
    void ClearSelection();
    std::vector<int> GetSelectedRows() const;  // ascending
    int GetSelectedCount() const;
    int GetCurrentRow() const;
    void SetCurrentRow(int row);

    // Geometry in the client area of the rows (below the heading); -1 where there is no row.
    int HitTest(WPoint p) const;
    WRect GetCellRectangle(int row, int column) const;
    int GetHeadingHeight() const;
    void EnsureVisible(int row);
    // Drawing off while many rows change; on again repaints.
    void SetPainting(bool on);

    // The small images rows show before their first cell, by number (SetRowImage); each image
    // is the caller's and outlives the list.
    void SetImageList(const std::vector<const WCanvas*>& images);
    void SetRowImage(int row, int image);  // -1: none
    int GetRowImage(int row) const;

protected:
    WControlKind ExpectedKind() const override { return WControlKind::ListView; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;

private:
    struct Images;
    std::vector<int> alignments_;
    std::shared_ptr<Images> images_;
};
