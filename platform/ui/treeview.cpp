/*
 * Wraps a Qt tree widget as the tree control. An item handle is the address of the QTreeWidgetItem
 * itself, so it works only while that item exists. MakeWidget builds the widget and turns its
 * signals into events for CallEventHandler; methods that need the widget fetch it through treeOf
 * and give an empty answer when there is none. Image numbers and user data live in roles of an
 * item's column 0, while column titles and alignments are kept in the control. Deletions are
 * announced before items are freed, so handlers can still read them. Label edits go through a
 * delegate and tool tips through an event filter, both children of the widget.
 */
#include "platform/ui/treeview.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QMouseEvent>
#include <QToolTip>
#include <QImage>
#include <QPixmap>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "platform/ui/qt_private.h"

namespace {

// The casts check nothing: a stale handle or one of the insertion places below must not reach a
// method that reads the item.
QTreeWidgetItem* q(WTreeViewItem item) { return reinterpret_cast<QTreeWidgetItem*>(item); }
WTreeViewItem w(QTreeWidgetItem* item) { return reinterpret_cast<WTreeViewItem>(item); }

// Makes a handle from a plain number. It is meant for comparison only, since it points at no item.
WTreeViewItem special(intptr_t v) { return reinterpret_cast<WTreeViewItem>(v); }

Qt::Alignment alignmentOf(int a) {
    if (a == 1) return Qt::AlignRight | Qt::AlignVCenter;
    if (a == 2) return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Qt keeps the roles below UserRole for itself, so the control's own data starts above it.
constexpr int kUserDataRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

}  // namespace

// Add compares these three by value before it treats insertAfter as an item.
WTreeViewItem TreeItemFirst() { return special(-0xFFFF); }
WTreeViewItem TreeItemLast() { return special(-0xFFFE); }
WTreeViewItem TreeItemSort() { return special(-0xFFFD); }

// The position in the list is the image number the items use.
struct WTreeView::Images {
    std::vector<QIcon> icons;
};

WTreeView::WTreeView() = default;
WTreeView::~WTreeView() = default;

// Null when there is no widget or it is no QTreeWidget, so callers test the result before use.
static QTreeWidget* treeOf(const WWindow* window) {
    return qobject_cast<QTreeWidget*>(window->GetWidget());
}

// Connections use the widget as context, so they end with it. Each handler first checks that
// FromWidget still gives this control and otherwise drops the signal.
QWidget* WTreeView::MakeWidget(QWidget* parent, const WControlEntry& entry) {
    auto* t = new QTreeWidget(parent);
    t->setColumnCount(1);
    t->setHeaderHidden(true);
    // Either of the two styles is enough to give top-level items an expand button.
    t->setRootIsDecorated(entry.style & (TVS_LINESATROOT | TVS_HASBUTTONS));
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setAllColumnsShowFocus(true);
    // GetVisibleCount relies on equal heights: it measures one row and divides.
    t->setUniformRowHeights(true);
    t->setSortingEnabled(false);
    t->setTextElideMode(Qt::ElideRight);
    t->header()->setSectionsClickable(true);
    t->header()->setStretchLastSection(false);
    t->header()->setSectionsMovable(false);
    // Also fires when code changes the current item, as SetSelected does, not just on a click.
    // Either item can be null.
    QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                     [this, t](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                         if (FromWidget(t) != this) return;
                         WEventData d;
                         d.wParam = reinterpret_cast<intptr_t>(now);
                         d.lParam = reinterpret_cast<intptr_t>(before);
                         CallEventHandler(WEventId::Select, d);
                     });
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [this, t] {
        if (FromWidget(t) != this || !keepSelectionShown_ || !t->selectedItems().isEmpty())
            return;
        // Waits until the event being handled is done, because the selection may still change
        // within it. The test is therefore repeated, and the current item may be gone by then.
        // With the tree as context, the call is dropped if the tree dies first.
        QTimer::singleShot(0, t, [t] {
            if (t->selectedItems().isEmpty() && t->currentItem())
                t->currentItem()->setSelected(true);
        });
    });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t,
                     [this, t](QTreeWidgetItem* item, int column) {
                         if (FromWidget(t) != this) return;
                         WEventData d;
                         d.wParam = reinterpret_cast<intptr_t>(item);
                         d.lParam = column;
                         CallEventHandler(WEventId::DoubleClick, d);
                     });
    // Both signals share one handler; lParam is read from the item and so is 1 after expanding and
    // 0 after collapsing.
    for (auto signal : {&QTreeWidget::itemExpanded, &QTreeWidget::itemCollapsed}) {
        QObject::connect(t, signal, t, [this, t](QTreeWidgetItem* item) {
            if (FromWidget(t) != this) return;
            WEventData d;
            d.wParam = reinterpret_cast<intptr_t>(item);
            d.lParam = item->isExpanded();
            CallEventHandler(WEventId::Expand, d);
        });
    }
    QObject::connect(t->header(), &QHeaderView::sectionClicked, t, [this, t](int column) {
        if (FromWidget(t) != this) return;
        WEventData d;
        d.wParam = column;
        CallEventHandler(WEventId::HeadingClick, d);
    });
    // Without this policy the heading would not emit customContextMenuRequested.
    t->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(t->header(), &QHeaderView::customContextMenuRequested, t,
                     [this, t](const QPoint& p) {
                         if (FromWidget(t) != this) return;
                         WEventData d;
                         // A point beyond the last column gives -1, so handlers must expect it.
                         // The point is relative to the heading, not to the rows.
                         d.wParam = t->header()->logicalIndexAt(p);
                         d.point = {p.x(), p.y()};
                         CallEventHandler(WEventId::HeadingRightButtonUp, d);
                     });
    // Widths set by code, in SetColumnWidth and InsertColumn, arrive here as well as the user's
    // dragging. The virtual hook runs before the event handler.
    QObject::connect(t->header(), &QHeaderView::sectionResized, t, [this, t](int column, int, int) {
        if (FromWidget(t) != this) return;
        ColumnResized(column);
        WEventData d;
        d.wParam = column;
        CallEventHandler(WEventId::HeadingChange, d);
    });
    // Reports sideways scrolling only; the value is the one GetHorizontalPosition returns.
    QObject::connect(t->horizontalScrollBar(), &QScrollBar::valueChanged, t, [this, t](int value) {
        if (FromWidget(t) != this) return;
        WEventData d;
        d.wParam = value;
        CallEventHandler(WEventId::Scroll, d);
    });
    return t;
}

// Does nothing here; a derived class overrides it to drop what it keeps for the item, which is
// still intact at this point.
void WTreeView::ItemDeleting(WTreeViewItem) {}
void WTreeView::ColumnResized(int) {}

// Fills the item completely before it enters the tree, then works out its position among the
// children of parent. Returns null without a widget.
WTreeViewItem WTreeView::Add(const std::string& text, WTreeViewItem parent, int image,
                             int selectedImage, WTreeViewItem insertAfter, intptr_t userData) {
    QTreeWidget* t = treeOf(this);
    if (!t) return nullptr;
    (void)selectedImage;
    auto* item = new QTreeWidgetItem();
    item->setText(0, wqt::str(text));
    item->setData(0, kImageRole, image);
    // The number is stored even if the list has no such image; only the icon is left out.
    if (images_ && image >= 0 && image < int(images_->icons.size()))
        item->setIcon(0, images_->icons[image]);
    // Stored as a 64-bit integer, the form GetUserData reads back.
    item->setData(0, kUserDataRole, QVariant::fromValue(qlonglong(userData)));
    // SetLabelEditing changes only the items present when it runs, so later ones get the flag
    // here.
    if (labelEditing_) item->setFlags(item->flags() | Qt::ItemIsEditable);
    QTreeWidgetItem* p = q(parent);
    int count = p ? p->childCount() : t->topLevelItemCount();
    auto childAt = [&](int i) { return p ? p->child(i) : t->topLevelItem(i); };
    // The end is the default. It also applies when insertAfter is null or is no child of this
    // parent.
    int index = count;
    if (insertAfter == TreeItemFirst()) {
        index = 0;
    } else if (insertAfter == TreeItemSort()) {
        // Goes past each sibling that sorts before or equal to the text, ignoring case. With
        // "Apple" and "Pear" present, "banana" passes "Apple" and stops at "Pear", giving index 1.
        // An equal text lands behind the existing one. The result is in order only if the siblings
        // already were.
        QString s = item->text(0);
        index = 0;
        while (index < count &&
               QString::compare(childAt(index)->text(0), s, Qt::CaseInsensitive) <= 0)
            ++index;
    } else if (insertAfter && insertAfter != TreeItemLast()) {
        // Behind the child at position 2 means index 3.
        for (int i = 0; i < count; ++i)
            if (childAt(i) == q(insertAfter)) index = i + 1;
    }
    if (p)
        p->insertChild(index, item);
    else
        t->insertTopLevelItem(index, item);
    return w(item);
}

// Walks the subtree children first, calling the virtual hook and then the event for each item.
// Nothing is freed yet, so text and user data can still be read. Handlers must not add or remove
// items here, since the loop reads the live child list.
void WTreeView::RaiseDeletions(WTreeViewItem item) {
    QTreeWidgetItem* i = q(item);
    for (int c = 0; c < i->childCount(); ++c) RaiseDeletions(w(i->child(c)));
    ItemDeleting(item);
    WEventData d;
    d.wParam = reinterpret_cast<intptr_t>(item);
    d.lParam = GetUserData(item);
    CallEventHandler(WEventId::DeleteItem, d);
}

bool WTreeView::Delete(WTreeViewItem item) {
    if (!item || !treeOf(this)) return false;
    RaiseDeletions(item);
    // The item's destructor takes it out of the tree and frees its children too, so handles to the
    // whole subtree are dead afterwards.
    delete q(item);
    return true;
}

bool WTreeView::DeleteAll() {
    QTreeWidget* t = treeOf(this);
    if (!t) return false;
    // All items are announced before clear() frees any; clear() leaves the heading columns in
    // place.
    for (int i = 0; i < t->topLevelItemCount(); ++i) RaiseDeletions(w(t->topLevelItem(i)));
    t->clear();
    return true;
}

// Counts items at every level, including those under collapsed parents.
int WTreeView::GetCount() const {
    QTreeWidget* t = treeOf(this);
    if (!t) return 0;
    int n = 0;
    for (QTreeWidgetItemIterator it(t); *it; ++it) ++n;
    return n;
}

// Answers null where the relation leads nowhere, and for relations not listed here, such as
// TVGN_DROPHILITE.
WTreeViewItem WTreeView::Retrieve(WTreeViewItem item, int relation) const {
    QTreeWidget* t = treeOf(this);
    if (!t) return nullptr;
    QTreeWidgetItem* i = q(item);
    switch (relation) {
    case TVGN_ROOT: return w(t->topLevelItem(0));
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        if (!i) return nullptr;
        QTreeWidgetItem* p = i->parent();
        int index = p ? p->indexOfChild(i) : t->indexOfTopLevelItem(i);
        // Previous of index 0 gives -1 and is caught below. Next of the last item gives an index
        // equal to the count, for which Qt returns null.
        index += relation == TVGN_NEXT ? 1 : -1;
        if (index < 0) return nullptr;
        return w(p ? p->child(index) : t->topLevelItem(index));
    }
    case TVGN_PARENT: return i ? w(i->parent()) : nullptr;
    // Without an item the tree itself counts as the parent, so this is the first top-level item,
    // as for TVGN_ROOT.
    case TVGN_CHILD: return i ? w(i->child(0)) : w(t->topLevelItem(0));
    case TVGN_FIRSTVISIBLE: return w(t->itemAt(0, 0));
    // Follows the rows as displayed, so it crosses levels and skips children of collapsed items.
    case TVGN_NEXTVISIBLE: return i ? w(t->itemBelow(i)) : nullptr;
    case TVGN_PREVIOUSVISIBLE: return i ? w(t->itemAbove(i)) : nullptr;
    case TVGN_CARET: return w(t->currentItem());
    default: return nullptr;
    }
}

// Replaces the whole list. If the size is still 0 after the conversion, the tree keeps its icon
// size.
void WTreeView::SetImageList(const std::vector<const WCanvas*>& images) {
    images_ = std::make_shared<Images>();
    int size = 0;
    images_->icons = wqt::icons(images, size);
    if (QTreeWidget* t = treeOf(this); t && size > 0) t->setIconSize(QSize(size, size));
}

void WTreeView::SetItemImage(WTreeViewItem item, int image) {
    if (!item) return;
    q(item)->setData(0, kImageRole, image);
    // A number without an image sets an empty icon, which removes the one shown before.
    const bool shown = images_ && image >= 0 && image < int(images_->icons.size());
    q(item)->setIcon(0, shown ? images_->icons[image] : QIcon());
}

int WTreeView::GetItemImage(WTreeViewItem item) const {
    return item ? q(item)->data(0, kImageRole).toInt() : -1;
}

std::string WTreeView::GetText(WTreeViewItem item) const {
    return item ? wqt::str(q(item)->text(0)) : std::string();
}

bool WTreeView::SetText(WTreeViewItem item, const std::string& text) {
    if (!item) return false;
    q(item)->setText(0, wqt::str(text));
    return true;
}

intptr_t WTreeView::GetUserData(WTreeViewItem item) const {
    return item ? intptr_t(q(item)->data(0, kUserDataRole).toLongLong()) : 0;
}

void WTreeView::SetUserData(WTreeViewItem item, intptr_t data) {
    if (item) q(item)->setData(0, kUserDataRole, QVariant::fromValue(qlonglong(data)));
}

// Null clears the current item. A change raises Select through currentItemChanged.
bool WTreeView::SetSelected(WTreeViewItem item) {
    QTreeWidget* t = treeOf(this);
    if (!t) return false;
    t->setCurrentItem(q(item));
    // Scrolling to an item inside collapsed parents opens them, which raises Expand for each one
    // opened.
    if (item) t->scrollToItem(q(item));
    return true;
}

WTreeViewItem WTreeView::GetSelected() const {
    QTreeWidget* t = treeOf(this);
    return t ? w(t->currentItem()) : nullptr;
}

bool WTreeView::IsShownSelected(WTreeViewItem item) const { return item && q(item)->isSelected(); }

bool WTreeView::Expand(WTreeViewItem item, bool expand) {
    if (!item) return false;
    q(item)->setExpanded(expand);
    return true;
}

bool WTreeView::IsExpanded(WTreeViewItem item) const { return item && q(item)->isExpanded(); }

bool WTreeView::EnsureVisible(WTreeViewItem item) {
    QTreeWidget* t = treeOf(this);
    if (!t || !item) return false;
    t->scrollToItem(q(item));
    return true;
}

// Null for a point on no row, such as the space below the last one.
WTreeViewItem WTreeView::HitTest(WPoint p) const {
    QTreeWidget* t = treeOf(this);
    return t ? w(t->itemAt(p.x, p.y)) : nullptr;
}

// Coordinates are those of the rows' viewport, the same HitTest takes, and lie outside it for a
// row scrolled away.
WRect WTreeView::GetItemRectangle(WTreeViewItem item, bool label) const {
    QTreeWidget* t = treeOf(this);
    if (!t || !item) return {};
    QRect row = t->visualItemRect(q(item));
    // The row form ignores indentation and columns and spans the full viewport width.
    if (!label) return WRect{0, row.y(), t->viewport()->width(), row.height()};
    QRect cell = t->visualRect(t->indexFromItem(q(item), 0));
    // Measures with the item's own font if SetItemFont gave it one, else with the tree's.
    QVariant own = q(item)->data(0, Qt::FontRole);
    QFontMetrics m(own.isValid() ? own.value<QFont>() : t->font());
    // Text width plus 8 pixels, but no wider than the cell: in a 50 pixel cell, a 30 pixel text
    // gives 38 and a 60 pixel text gives 50.
    int width = std::min(cell.width(), m.horizontalAdvance(q(item)->text(0)) + 8);
    return WRect{cell.x(), cell.y(), width, cell.height()};
}

int WTreeView::GetVisibleCount() const {
    QTreeWidget* t = treeOf(this);
    if (!t || t->topLevelItemCount() == 0) return 0;
    int row = t->visualItemRect(t->topLevelItem(0)).height();
    // Counts whole rows: 205 pixels with rows of 20 give 10. The test avoids dividing by 0 when
    // the first item has no visible row.
    return row > 0 ? t->viewport()->height() / row : 0;
}

int WTreeView::GetHorizontalPosition() const {
    QTreeWidget* t = treeOf(this);
    return t ? t->horizontalScrollBar()->value() : 0;
}

// Returns direct children only, as a separate list that stays unchanged when the tree is
// rearranged; SortChildren relies on that.
std::vector<WTreeViewItem> WTreeView::GetChildren(WTreeViewItem parent) const {
    std::vector<WTreeViewItem> children;
    QTreeWidget* t = treeOf(this);
    if (!t) return children;
    if (parent) {
        for (int i = 0; i < q(parent)->childCount(); ++i)
            children.push_back(w(q(parent)->child(i)));
    } else {
        for (int i = 0; i < t->topLevelItemCount(); ++i) children.push_back(w(t->topLevelItem(i)));
    }
    return children;
}

// Visits each child before its own children. The step must not delete the item it is given, whose
// children are read next, nor a later sibling, whose handle is already in the list.
bool WTreeView::EnumerateChildren(WTreeViewItem item, const EnumerateStep& step,
                                  intptr_t userData) {
    for (WTreeViewItem child : GetChildren(item)) {
        if (!step(*this, child, userData)) return false;
        if (!EnumerateChildren(child, step, userData)) return false;
    }
    return true;
}

// Sorts a list of handles first, then takes the items out and puts the same objects back, so
// handles stay valid.
void WTreeView::SortChildren(WTreeViewItem parent,
                             const std::function<int(WTreeViewItem, WTreeViewItem)>& compare) {
    QTreeWidget* t = treeOf(this);
    if (!t) return;
    // Taking items out of the tree forgets which were expanded and which was current.
    std::vector<QTreeWidgetItem*> expanded;
    std::vector<WTreeViewItem> children = GetChildren(parent);
    // Covers the whole subtree, since descendants lose their expanded state along with the item
    // that is taken out.
    std::function<void(QTreeWidgetItem*)> remember = [&](QTreeWidgetItem* i) {
        if (i->isExpanded()) expanded.push_back(i);
        for (int c = 0; c < i->childCount(); ++c) remember(i->child(c));
    };
    for (WTreeViewItem c : children) remember(q(c));
    QTreeWidgetItem* current = t->currentItem();
    // The comparison runs while the items are still in the tree, so it can use the control's
    // methods on them.
    std::stable_sort(children.begin(), children.end(),
                     [&](WTreeViewItem a, WTreeViewItem b) { return compare(a, b) < 0; });
    QList<QTreeWidgetItem*> ordered;
    for (WTreeViewItem c : children) ordered.push_back(q(c));
    if (parent) {
        q(parent)->takeChildren();
        q(parent)->addChildren(ordered);
    } else {
        while (t->topLevelItemCount() > 0) t->takeTopLevelItem(0);
        t->addTopLevelItems(ordered);
    }
    // Must follow the reinsertion, because expanding an item that is in no tree has no effect.
    // Restoring goes through the widget's signals, so Expand and Select handlers can run during a
    // sort.
    for (QTreeWidgetItem* i : expanded) i->setExpanded(true);
    if (current) t->setCurrentItem(current);
}

// Returns the index used. One out of range appends: with 3 columns, both -1 and 7 become 3.
int WTreeView::InsertColumn(int index, const std::string& title, int width, int alignment) {
    QTreeWidget* t = treeOf(this);
    if (!t) return -1;
    if (index < 0 || index > int(titles_.size())) index = int(titles_.size());
    titles_.insert(titles_.begin() + index, title);
    alignments_.insert(alignments_.begin() + index, alignment);
    t->setColumnCount(std::max<int>(1, int(titles_.size())));
    // An insertion shifts the titles behind it, so all labels, and below all alignments, are set
    // anew.
    QStringList labels;
    for (const auto& s : titles_) labels << wqt::str(s);
    t->setHeaderLabels(labels);
    for (size_t c = 0; c < alignments_.size(); ++c)
        t->headerItem()->setTextAlignment(int(c), alignmentOf(alignments_[c]));
    // The heading stays hidden until the first column is inserted.
    t->setHeaderHidden(false);
    // The section exists only after setColumnCount above. The resize can call ColumnResized, which
    // then finds the new title in place.
    t->header()->resizeSection(index, std::max(0, width));
    return index;
}

// Is 0 before any InsertColumn, although the widget itself has one column from the start.
int WTreeView::GetColumnCount() const { return int(titles_.size()); }

int WTreeView::GetColumnWidth(int column) const {
    QTreeWidget* t = treeOf(this);
    if (!t || column < 0 || column >= int(titles_.size())) return 0;
    return t->header()->sectionSize(column);
}

bool WTreeView::SetColumnWidth(int column, int width) {
    QTreeWidget* t = treeOf(this);
    if (!t || column < 0 || column >= int(titles_.size())) return false;
    t->header()->resizeSection(column, std::max(0, width));
    return true;
}

std::string WTreeView::GetColumnTitle(int column) const {
    return column >= 0 && column < int(titles_.size()) ? titles_[size_t(column)] : std::string();
}

// A hidden heading takes no space and so counts as 0.
int WTreeView::GetHeadingHeight() const {
    QTreeWidget* t = treeOf(this);
    return t && !t->isHeaderHidden() ? t->header()->height() : 0;
}

// Column 0 is accepted too and replaces the item's label.
void WTreeView::ShowCellText(WTreeViewItem item, int column, const std::string& text,
                             int alignment) {
    if (!item || column < 0) return;
    q(item)->setText(column, wqt::str(text));
    q(item)->setTextAlignment(column, alignmentOf(alignment));
}

std::string WTreeView::GetCellText(WTreeViewItem item, int column) const {
    if (!item || column < 0) return std::string();
    return q(item)->text(column).toStdString();
}

// Sets the font on each column. Without headings the count is 0, and the minimum of 1 still
// reaches the label, whose font GetItemRectangle measures.
void WTreeView::SetItemFont(WTreeViewItem item, const WFont& font) {
    if (!item) return;
    // A null font leaves the item on the tree's font, also after the tree's font changes.
    for (int c = 0; c < std::max(1, int(titles_.size())); ++c) {
        if (font.IsNull())
            q(item)->setData(c, Qt::FontRole, QVariant());
        else
            q(item)->setFont(c, wqt::font(font));
    }
}

void WTreeView::SetItemTextColor(WTreeViewItem item, WColor color) {
    if (!item) return;
    for (int c = 0; c < std::max(1, int(titles_.size())); ++c)
        q(item)->setForeground(c, QBrush(QColor(color.Red(), color.Green(), color.Blue())));
}

// Reading column 0 is enough, as SetItemTextColor gives every column the same colour. On false,
// color is left untouched.
bool WTreeView::GetItemTextColor(WTreeViewItem item, WColor& color) const {
    if (!item) return false;
    QVariant v = q(item)->data(0, Qt::ForegroundRole);
    if (!v.isValid()) return false;
    QColor c = v.value<QBrush>().color();
    color = WColor(c.red(), c.green(), c.blue());
    return true;
}

namespace {
// Asks the owner for the tip of the point under the mouse; the text also stays as the tree's
// tool tip, where it can be read.
class TreeTipFilter : public QObject {
public:
    // Being a child of the tree, the filter is destroyed with it.
    TreeTipFilter(QTreeWidget* tree, std::function<std::string(WPoint)> provider)
        : QObject(tree), tree_(tree), provider_(std::move(provider)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // Refreshes the stored text on every move and takes down a tip still showing when the
        // mouse reaches a point without one.
        if (e->type() == QEvent::MouseMove) {
            QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            std::string text = provider_({p.x(), p.y()});
            tree_->setToolTip(wqt::str(text));
            if (text.empty()) QToolTip::hideText();
        } else if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            std::string text = provider_({help->pos().x(), help->pos().y()});
            tree_->setToolTip(wqt::str(text));
            if (text.empty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), wqt::str(text), tree_->viewport(),
                                   QRect(help->pos() - QPoint(10, 10), QSize(20, 20)));
            // Consumes the event so that the tree does not show a tip of its own; mouse moves
            // below pass on to it.
            return true;
        }
        return false;
    }

private:
    QTreeWidget* tree_;
    std::function<std::string(WPoint)> provider_;
};
}  // namespace

namespace {
// Asks the tree's owner before an edit of a label starts and before its text is taken.
class LabelDelegate : public QStyledItemDelegate {
public:
    // The tree must be the parent: itemOf casts parent() back to it.
    LabelDelegate(QTreeWidget* tree, WTreeView* owner) : QStyledItemDelegate(tree), owner_(owner) {}
    // Returning null means no edit starts. That happens for columns other than the label and when
    // the BeginLabelEdit handler answers nonzero.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != 0) return nullptr;
        WEventData d;
        d.wParam = reinterpret_cast<intptr_t>(itemOf(index));
        if (owner_->CallEventHandler(WEventId::BeginLabelEdit, d)) return nullptr;
        editing_ = true;
        editor_ = QStyledItemDelegate::createEditor(parent, option, index);
        return editor_;
    }
    // Ends the edit now: with a text, as if the user had typed it and pressed Enter.
    bool Finish(const std::string* text) {
        // Keeps its own copy of the pointer, because destroyEditor may clear editor_ while the
        // signals below are handled.
        QWidget* editor = editor_;
        if (!editing_ || !editor) return false;
        if (text) {
            if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(wqt::str(*text));
            // Makes the tree call setModelData, which asks the owner through EndLabelEdit. A
            // cancelled edit skips this, so no EndLabelEdit comes from it.
            emit commitData(editor);
        }
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }
    // A nonzero answer from the handler keeps the old label. The handler gets the address of a
    // local string, valid only during the call; changes to it have no effect, since the base class
    // reads the editor again.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        std::string text = line ? wqt::str(line->text()) : std::string();
        WEventData d;
        d.wParam = reinterpret_cast<intptr_t>(itemOf(index));
        d.lParam = reinterpret_cast<intptr_t>(&text);
        if (!owner_->CallEventHandler(WEventId::EndLabelEdit, d))
            QStyledItemDelegate::setModelData(editor, model, index);
    }
    // Clears the state before the editor is disposed of, so Finish and Editing no longer refer to
    // it.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        editing_ = false;
        editor_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    bool Editing() const { return editing_; }

private:
    QTreeWidgetItem* itemOf(const QModelIndex& index) const {
        auto* tree = static_cast<QTreeWidget*>(parent());
        return tree->itemFromIndex(index);
    }
    WTreeView* owner_;
    // Mutable because Qt declares createEditor and destroyEditor const.
    mutable bool editing_ = false;
    mutable QWidget* editor_ = nullptr;
};
}  // namespace

// Switching off keeps the delegate and removes only the edit triggers and the items' editable
// flags, so switching on again reuses it.
void WTreeView::SetLabelEditing(bool on) {
    QTreeWidget* t = treeOf(this);
    if (!t) return;
    if (on && !dynamic_cast<LabelDelegate*>(t->itemDelegate()))
        t->setItemDelegate(new LabelDelegate(t, this));
    t->setEditTriggers(on ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                          : QAbstractItemView::NoEditTriggers);
    labelEditing_ = on;
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
        Qt::ItemFlags f = (*it)->flags();
        (*it)->setFlags(on ? f | Qt::ItemIsEditable : f & ~Qt::ItemIsEditable);
    }
}

// Needs label editing switched on. Making the item current can raise Select before the edit
// begins.
bool WTreeView::EditLabel(WTreeViewItem item) {
    QTreeWidget* t = treeOf(this);
    if (!t || !item || !labelEditing_) return false;
    t->setCurrentItem(q(item));
    t->editItem(q(item), 0);
    // editItem returns nothing, and the owner may have refused in BeginLabelEdit, so the
    // delegate's state is the answer.
    return IsEditingLabel();
}

bool WTreeView::EndEditLabel(const std::string* text) {
    QTreeWidget* t = treeOf(this);
    // Before label editing was first switched on, the tree has Qt's default delegate, the cast
    // gives null and the answer is false.
    auto* d = t ? dynamic_cast<LabelDelegate*>(t->itemDelegate()) : nullptr;
    return d && d->Finish(text);
}

bool WTreeView::IsEditingLabel() const {
    QTreeWidget* t = treeOf(this);
    auto* d = t ? dynamic_cast<LabelDelegate*>(t->itemDelegate()) : nullptr;
    return d && d->Editing();
}

void WTreeView::SetToolTipProvider(std::function<std::string(WPoint)> provider) {
    QTreeWidget* t = treeOf(this);
    if (!t || !provider) return;
    // Without tracking, moves arrive only while a button is held. The filter sits on the viewport
    // so that points are in row coordinates.
    t->viewport()->setMouseTracking(true);
    t->viewport()->installEventFilter(new TreeTipFilter(t, std::move(provider)));
}

// False hides the button even if the item has children.
void WTreeView::SetChildIndicator(WTreeViewItem item, bool show) {
    if (!item) return;
    q(item)->setChildIndicatorPolicy(show ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicator);
}

bool WTreeView::HasChildIndicator(WTreeViewItem item) const {
    if (!item) return false;
    // Items whose indicator was never set have Qt's default policy, which shows the button only
    // when there are children.
    auto policy = q(item)->childIndicatorPolicy();
    return policy == QTreeWidgetItem::ShowIndicator ||
           (policy == QTreeWidgetItem::DontShowIndicatorWhenChildless && q(item)->childCount() > 0);
}

// Only draws the mark: sorting is disabled in MakeWidget, so the order of the items does not
// change.
void WTreeView::SetSortMark(int column, bool ascending) {
    QTreeWidget* t = treeOf(this);
    if (!t) return;
    t->header()->setSortIndicatorShown(column >= 0);
    // The mark points up for ascending order; the header draws Qt's ascending mark pointing down.
    if (column >= 0)
        t->header()->setSortIndicator(column, ascending ? Qt::DescendingOrder : Qt::AscendingOrder);
}
