/*
 * Presents a QTreeWidget as a flat list with columns. Methods look the widget up through listOf on
 * each call and do nothing, or return a neutral value, when there is none. The alignments_ vector
 * has one entry per inserted column and serves as the column count, because the widget itself has
 * a blank column from the start. User data and image numbers are stored in the first cell of each
 * item, so they move with the row when others are inserted or deleted.
 */
#include "platform/ui/listview.h"

#include <QHeaderView>
#include <QIcon>
#include <QTreeWidget>

#include <algorithm>

#include "platform/ui/canvas.h"
#include "platform/ui/qt_private.h"

namespace {

// Roles above Qt::UserRole are left to applications, so these values cannot collide with the text,
// icon or alignment Qt keeps in the same cell.
constexpr int kUserDataRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

// Gives null both when no widget exists yet and when it is of another class; the callers' null
// checks cover the two cases alike.
QTreeWidget* listOf(const WWindow* window) {
    return qobject_cast<QTreeWidget*>(window->GetWidget());
}

Qt::Alignment alignmentOf(int a) {
    if (a == 1) return Qt::AlignRight | Qt::AlignVCenter;
    if (a == 2) return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

struct WListView::Images {
    std::vector<QIcon> icons;
};

WListView::WListView() = default;
WListView::~WListView() = default;

// Call this before SetRowImage. Rows hold their own copy of an icon, so replacing the list does
// not change rows already drawn from the old one, and a row numbered before any list exists stays
// blank until it is set again.
void WListView::SetImageList(const std::vector<const WCanvas*>& images) {
    images_ = std::make_shared<Images>();
    int size = 0;
    images_->icons = wqt::icons(images, size);
    if (QTreeWidget* t = listOf(this); t && size > 0) t->setIconSize(QSize(size, size));
}

void WListView::SetRowImage(int row, int image) {
    QTreeWidget* t = listOf(this);
    QTreeWidgetItem* item = t && row >= 0 ? t->topLevelItem(row) : nullptr;
    if (!item) return;
    // The number is stored even when no icon matches it. With three icons, image 3 shows nothing,
    // yet GetRowImage still returns 3.
    item->setData(0, kImageRole, image);
    const bool shown = images_ && image >= 0 && image < int(images_->icons.size());
    item->setIcon(0, shown ? images_->icons[std::size_t(image)] : QIcon());
}

int WListView::GetRowImage(int row) const {
    QTreeWidget* t = listOf(this);
    QTreeWidgetItem* item = t && row >= 0 ? t->topLevelItem(row) : nullptr;
    if (!item) return -1;
    const QVariant image = item->data(0, kImageRole);
    return image.isValid() ? image.toInt() : -1;
}

QWidget* WListView::MakeWidget(QWidget* parent, const WControlEntry& entry) {
    auto* t = new QTreeWidget(parent);
    // One column with a blank heading lets rows be added before the first InsertColumn, which then
    // takes this column over instead of adding another.
    t->setColumnCount(1);
    t->setHeaderLabels({QString()});
    t->setRootIsDecorated(false);
    t->setItemsExpandable(false);
    // Lets Qt measure one row and use its height for the rest, so rows must not differ in height.
    t->setUniformRowHeights(true);
    t->setAllColumnsShowFocus(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode((entry.style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                        : QAbstractItemView::SingleSelection);
    t->header()->setStretchLastSection(false);
    t->header()->setSectionsMovable(false);
    QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                     [this, t](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                         // Events are passed on only while the widget is still the one belonging
                         // to this object.
                         if (FromWidget(t) != this) return;
                         WEventData d;
                         d.wParam = now ? t->indexOfTopLevelItem(now) : -1;
                         d.lParam = before ? t->indexOfTopLevelItem(before) : -1;
                         CallEventHandler(WEventId::Select, d);
                     });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t,
                     [this, t](QTreeWidgetItem* item, int column) {
                         if (FromWidget(t) != this) return;
                         WEventData d;
                         d.wParam = t->indexOfTopLevelItem(item);
                         d.lParam = column;
                         CallEventHandler(WEventId::DoubleClick, d);
                     });
    return t;
}

// Returns the index really used, or -1 without a widget. Only texts move: the row's icon, image
// number and user data stay in cell 0 even when a column is inserted in front, so GetUserData and
// GetRowImage keep working.
int WListView::InsertColumn(int index, const std::string& title, int width, int alignment) {
    QTreeWidget* t = listOf(this);
    if (!t) return -1;
    int count = static_cast<int>(alignments_.size());
    if (index < 0 || index > count) index = count;
    alignments_.insert(alignments_.begin() + index, alignment);
    QStringList titles;
    // The old headings are read before the column count changes. When count is 0, the widget's
    // blank heading is left out and the new title replaces it.
    for (int c = 0; c < count; ++c) titles << t->headerItem()->text(c);
    titles.insert(index, wqt::str(title));
    // Existing rows move their cells right of the new column; rows added before the first
    // column keep their text in it.
    t->setColumnCount(count + 1);
    for (int r = 0; count > 0 && r < t->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = t->topLevelItem(r);
        // Copies from right to left so that no text is overwritten before it has moved. With
        // columns A and B and index 1, cell 1 is copied to cell 2, then cell 1 is emptied for the
        // new column.
        for (int c = count; c > index; --c) item->setText(c, item->text(c - 1));
        item->setText(index, QString());
    }
    t->setHeaderLabels(titles);
    // Alignment is stored per cell and did not move with the texts, so it is set again for the
    // headings and all rows from alignments_, which already has the new entry.
    for (int c = 0; c <= count; ++c) {
        t->headerItem()->setTextAlignment(c, alignmentOf(alignments_[c]));
        for (int r = 0; r < t->topLevelItemCount(); ++r)
            t->topLevelItem(r)->setTextAlignment(c, alignmentOf(alignments_[c]));
    }
    t->setColumnWidth(index, width);
    return index;
}

// Zero until the first InsertColumn, although the widget then has its one blank column.
int WListView::GetColumnCount() const { return static_cast<int>(alignments_.size()); }

int WListView::GetColumnWidth(int column) const {
    QTreeWidget* t = listOf(this);
    return t && column >= 0 && column < GetColumnCount() ? t->columnWidth(column) : 0;
}

bool WListView::SetColumnWidth(int column, int width) {
    QTreeWidget* t = listOf(this);
    if (!t || column < 0 || column >= GetColumnCount()) return false;
    t->setColumnWidth(column, width);
    return true;
}

int WListView::AddRow(const std::string& text, intptr_t userData) {
    return InsertRow(GetRowCount(), text, userData);
}

// An index outside the list means the end: with three rows, both -1 and 7 give 3. The return value
// is the row's actual position, or -1 without a widget.
int WListView::InsertRow(int index, const std::string& text, intptr_t userData) {
    QTreeWidget* t = listOf(this);
    if (!t) return -1;
    int count = t->topLevelItemCount();
    if (index < 0 || index > count) index = count;
    auto* item = new QTreeWidgetItem();
    // Leaving out Qt::ItemIsEditable keeps the user from editing the text in place.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setText(0, wqt::str(text));
    item->setData(0, kUserDataRole, QVariant::fromValue(qlonglong(userData)));
    // Covers the columns that exist now; InsertColumn aligns the cells of later ones.
    for (int c = 0; c < GetColumnCount(); ++c)
        item->setTextAlignment(c, alignmentOf(alignments_[c]));
    t->insertTopLevelItem(index, item);
    return index;
}

bool WListView::DeleteRow(int index) {
    QTreeWidget* t = listOf(this);
    if (!t || index < 0 || index >= t->topLevelItemCount()) return false;
    // takeTopLevelItem hands the item over to the caller, so it must be deleted here. The rows
    // below move up by one.
    delete t->takeTopLevelItem(index);
    return true;
}

void WListView::DeleteAll() {
    if (QTreeWidget* t = listOf(this)) t->clear();
}

int WListView::GetRowCount() const {
    QTreeWidget* t = listOf(this);
    return t ? t->topLevelItemCount() : 0;
}

std::string WListView::GetCellText(int row, int column) const {
    QTreeWidget* t = listOf(this);
    if (!t || row < 0 || row >= t->topLevelItemCount()) return {};
    return wqt::str(t->topLevelItem(row)->text(column));
}

bool WListView::SetCellText(int row, int column, const std::string& text) {
    QTreeWidget* t = listOf(this);
    // The first cell can be written even before any column is inserted, hence the minimum of 1.
    // Once there are columns, their count is the limit.
    if (!t || row < 0 || row >= t->topLevelItemCount() || column < 0 ||
        column >= std::max(1, GetColumnCount()))
        return false;
    t->topLevelItem(row)->setText(column, wqt::str(text));
    return true;
}

intptr_t WListView::GetUserData(int row) const {
    QTreeWidget* t = listOf(this);
    if (!t || row < 0 || row >= t->topLevelItemCount()) return 0;
    return static_cast<intptr_t>(t->topLevelItem(row)->data(0, kUserDataRole).toLongLong());
}

void WListView::SetUserData(int row, intptr_t data) {
    QTreeWidget* t = listOf(this);
    if (!t || row < 0 || row >= t->topLevelItemCount()) return;
    t->topLevelItem(row)->setData(0, kUserDataRole, QVariant::fromValue(qlonglong(data)));
}

bool WListView::IsSelected(int row) const {
    QTreeWidget* t = listOf(this);
    if (!t || row < 0 || row >= t->topLevelItemCount()) return false;
    return t->topLevelItem(row)->isSelected();
}

void WListView::SetSelected(int row, bool selected) {
    QTreeWidget* t = listOf(this);
    if (!t || row < 0 || row >= t->topLevelItemCount()) return;
    // In single mode the previous row is dropped first, so at most one row stays selected. In
    // extended mode the rows add up.
    if (selected && t->selectionMode() == QAbstractItemView::SingleSelection) t->clearSelection();
    t->topLevelItem(row)->setSelected(selected);
}

void WListView::ClearSelection() {
    if (QTreeWidget* t = listOf(this)) t->clearSelection();
}

std::vector<int> WListView::GetSelectedRows() const {
    std::vector<int> rows;
    QTreeWidget* t = listOf(this);
    if (!t) return rows;
    for (int r = 0; r < t->topLevelItemCount(); ++r)
        if (t->topLevelItem(r)->isSelected()) rows.push_back(r);
    return rows;
}

// Walks all rows and builds the list just to count it, so avoid calling it inside a loop over
// rows.
int WListView::GetSelectedCount() const { return static_cast<int>(GetSelectedRows().size()); }

int WListView::GetCurrentRow() const {
    QTreeWidget* t = listOf(this);
    if (!t || !t->currentItem()) return -1;
    return t->indexOfTopLevelItem(t->currentItem());
}

// Any row outside the list means no current row. A real change of current row emits
// currentItemChanged, so the Select event is raised from this call just as it is for the user's
// own moves.
void WListView::SetCurrentRow(int row) {
    QTreeWidget* t = listOf(this);
    if (!t) return;
    if (row < 0 || row >= t->topLevelItemCount()) {
        t->setCurrentItem(nullptr);
        return;
    }
    // NoUpdate moves the focus mark alone and leaves the selection as it was.
    t->setCurrentItem(t->topLevelItem(row), 0, QItemSelectionModel::NoUpdate);
}

int WListView::HitTest(WPoint p) const {
    QTreeWidget* t = listOf(this);
    if (!t) return -1;
    QTreeWidgetItem* item = t->itemAt(QPoint(p.x, p.y));
    return item ? t->indexOfTopLevelItem(item) : -1;
}

WRect WListView::GetCellRectangle(int row, int column) const {
    QTreeWidget* t = listOf(this);
    if (!t || row < 0 || row >= t->topLevelItemCount()) return {};
    QRect r = t->visualItemRect(t->topLevelItem(row));
    // A column outside the range gives the rectangle of the whole row.
    if (column >= 0 && column < GetColumnCount()) {
        // The left edge must be set before the width, because setLeft keeps the right edge and so
        // changes the width. A column at 80 that is 50 wide ends up exactly so. The header
        // position also accounts for horizontal scrolling.
        r.setLeft(t->header()->sectionViewportPosition(column));
        r.setWidth(t->columnWidth(column));
    }
    return wqt::rect(r);
}

int WListView::GetHeadingHeight() const {
    QTreeWidget* t = listOf(this);
    return t ? t->header()->height() : 0;
}

void WListView::EnsureVisible(int row) {
    QTreeWidget* t = listOf(this);
    if (t && row >= 0 && row < t->topLevelItemCount()) t->scrollToItem(t->topLevelItem(row));
}

void WListView::SetPainting(bool on) {
    if (QTreeWidget* t = listOf(this)) t->setUpdatesEnabled(on);
}
