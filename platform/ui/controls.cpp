/*
 * Presents Qt widgets as Windows-style controls laid out by a dialog template. WControl::Create
 * checks the template entry, lets the subclass build its widget in MakeWidget, places and attaches
 * it, and registers the control when the parent is a form. Qt signals pass through lambdas that
 * check the widget still belongs to the control before raising an event. The other methods cast
 * the widget to the Qt class they need and do nothing, or return an empty value, when there is
 * none. FDXIn copies bound program variables into the controls and FDXOut copies them back.
 */
#include "platform/ui/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/ui/form.h"
#include "platform/ui/qt_private.h"

namespace {
// Gives null when there is no widget or it is of another class, so callers test the result instead
// of the control's state.
template <class T>
T* widgetAs(const WWindow* w) {
    return qobject_cast<T*>(w->GetWidget());
}

// A check box or option button as tall as two lines or more wraps its caption inside its own
// rectangle, as the dialog tables lay out a long choice; otherwise it paints as usual.
template <class Button, QStyle::ControlElement element, QStyle::SubElement contents>
class WrappingButton : public Button {
public:
    using Button::Button;

protected:
    // True only when the button is tall enough and its caption, set on one line, is wider than the
    // room beside the mark.
    bool wraps() const {
        if (!wqt::tallChoice(*this)) return false;
        QStyleOptionButton option;
        this->initStyleOption(&option);
        const QRect room = this->style()->subElementRect(contents, &option, this);
        return QFontMetrics(this->font()).horizontalAdvance(option.text) > room.width();
    }
    void paintEvent(QPaintEvent* event) override {
        if (!wraps()) {
            Button::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        this->initStyleOption(&option);
        const QString caption = option.text;
        // With the text cleared, the style draws only the check box or option mark; the caption is
        // drawn separately because the style would not wrap it.
        option.text.clear();
        painter.drawControl(element, option);
        // The caption goes back before the style is asked for the room, so the rectangle is the
        // one wraps() measured against.
        option.text = caption;
        const QRect room = this->style()->subElementRect(contents, &option, this);
        painter.drawItemText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap |
                                       Qt::TextShowMnemonic,
                             option.palette, this->isEnabled(), caption, QPalette::WindowText);
    }
    // The whole rectangle takes the click, as the caption fills it.
    bool hitButton(const QPoint& at) const override {
        return wraps() ? this->rect().contains(at) : Button::hitButton(at);
    }
};
using CheckBoxWidget =
    WrappingButton<QCheckBox, QStyle::CE_CheckBox, QStyle::SE_CheckBoxContents>;
using OptionButtonWidget =
    WrappingButton<QRadioButton, QStyle::CE_RadioButton, QStyle::SE_RadioButtonContents>;

// A box of style ES_NUMBER takes digits only from the user; text the program sets is not checked.
class DigitsOnly : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid makes the line edit reject the keystroke or paste as a whole. Empty input passes, so
    // the user can clear the box.
    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (!c.isDigit()) return Invalid;
        return Acceptable;
    }
};
}  // namespace

// The form's list holds plain pointers, so the control must leave it before its memory goes.
WControl::~WControl() {
    if (form_) form_->Unregister(this);
}

// Looks the id up in the form's template; fails when the form has no template or the template
// lacks the id.
bool WControl::Create(WForm* form, int id) {
    if (!form || !form->GetTemplate()) return false;
    const WControlEntry* entry = form->GetTemplate()->Find(id);
    if (!entry) return false;
    return Create(form, *entry, form->GetDialogUnits());
}

// Builds the widget from the entry and fails, with no change to the control's id and kind, when it
// already has a widget, the parent has none or the kinds differ.
bool WControl::Create(WWindow* parent, const WControlEntry& entry, const WDialogUnits& units) {
    if (IsValid() || !parent || !parent->GetWidget()) return false;
    // A control that expects Custom accepts an entry of any kind; the others need their own.
    if (ExpectedKind() != WControlKind::Custom && ExpectedKind() != entry.kind) return false;
    QWidget* w = MakeWidget(parent->GetWidget(), entry);
    if (!w) return false;
    id_ = entry.id;
    kind_ = entry.kind;
    WRect r = units.ToPixels(entry.x, entry.y, entry.cx, entry.cy);
    // A combo box's table height includes its dropped-down list; the closed box is one line.
    if (entry.kind == WControlKind::ComboBox) r.h = w->sizeHint().height();
    w->setGeometry(wqt::rect(r));
    if (entry.style & WS_DISABLED) w->setEnabled(false);
    AttachWidget(w, parent);
    // Qt leaves a child hidden when it is added to a parent already on screen, so it is shown
    // explicitly.
    w->setVisible(!(entry.style & WS_HIDDEN));
    // Under a parent that is not a form the control works but is not registered.
    if (auto* form = dynamic_cast<WForm*>(parent)) form->Register(this);
    return true;
}

// ---- label, group box, button ----

// The text without its mnemonic marks, for a label that has no control to jump to.
QWidget* WLabel::MakeWidget(QWidget* parent, const WControlEntry& entry) {
    auto* l = new QLabel(wqt::withoutMnemonic(wqt::str(entry.text)), parent);
    // The label shows the stripped text, so the original with its marks is kept as a property of
    // the widget for GetText and SetStockIcon.
    l->setProperty("orvaneMnemonicText", wqt::str(entry.text));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    return l;
}

// Reads the kept property, so the marks come back, and the text is still there while an icon is
// shown.
std::string WLabel::GetText() const {
    auto* l = widgetAs<QLabel>(this);
    return l ? wqt::str(l->property("orvaneMnemonicText").toString()) : std::string();
}

void WLabel::SetText(const std::string& text) {
    auto* l = widgetAs<QLabel>(this);
    if (!l) return;
    // A QLabel shows either text or a picture, so setting text ends the icon.
    icon_ = WStockIcon::None;
    l->setProperty("orvaneMnemonicText", wqt::str(text));
    l->setText(wqt::withoutMnemonic(wqt::str(text)));
}

void WLabel::SetStockIcon(WStockIcon icon) {
    auto* l = widgetAs<QLabel>(this);
    if (!l) return;
    icon_ = icon;
    QStyle::StandardPixmap which = QStyle::SP_MessageBoxWarning;
    switch (icon) {
    case WStockIcon::None:
        // Without an icon the label goes back to the text it had before.
        l->setText(wqt::withoutMnemonic(l->property("orvaneMnemonicText").toString()));
        return;
    case WStockIcon::Error: which = QStyle::SP_MessageBoxCritical; break;
    case WStockIcon::Warning: which = QStyle::SP_MessageBoxWarning; break;
    case WStockIcon::Information: which = QStyle::SP_MessageBoxInformation; break;
    }
    // The icon is a square that fits the shorter side: a label of 40 by 24 gets 24 pixels. A label
    // without a size gets 32.
    const int side = std::min(l->width(), l->height());
    l->setPixmap(l->style()->standardIcon(which, nullptr, l).pixmap(side > 0 ? side : 32));
}

QWidget* WGroupBox::MakeWidget(QWidget* parent, const WControlEntry& entry) {
    auto* g = new QGroupBox(wqt::str(entry.text), parent);
    // The controls inside the frame are its siblings, not its children; lowering the box keeps it
    // from covering those made before it.
    g->lower();
    return g;
}

QWidget* WCommandButton::MakeWidget(QWidget* parent, const WControlEntry& entry) {
    auto* b = new QPushButton(wqt::str(entry.text), parent);
    // In a dialog Qt would let whichever button has the focus take the Enter key; switching this
    // off leaves that to the default button.
    b->setAutoDefault(false);
    if (entry.style & BS_DEFPUSHBUTTON) b->setDefault(true);
    cancel_ = entry.style & BS_CANCEL;
    QObject::connect(b, &QPushButton::clicked, b, [this, b] {
        // The click counts only while this control still stands behind the widget.
        if (FromWidget(b) == this) CallEventHandler(WEventId::Click);
    });
    return b;
}

// Once a picture is set the Qt button has no text, so the answer comes from caption_.
std::string WCommandButton::GetText() const {
    if (pictured_) return caption_;
    auto* b = widgetAs<QPushButton>(this);
    return b ? wqt::str(b->text()) : std::string();
}

void WCommandButton::SetText(const std::string& text) {
    if (pictured_) {
        caption_ = text;
        return;
    }
    if (auto* b = widgetAs<QPushButton>(this)) b->setText(wqt::str(text));
}

void WCommandButton::SetImage(const std::string& name) {
    auto* b = widgetAs<QPushButton>(this);
    if (!b) return;
    // Saved only the first time: on a second picture the button's text is already empty and would
    // wipe the caption.
    if (!pictured_) caption_ = wqt::str(b->text());
    pictured_ = true;
    b->setIcon(wqt::programImage(name, &hasImage_));
    b->setIconSize(QSize(18, 18));
    b->setText(QString());
}

std::string WCheckBox::GetText() const {
    auto* b = widgetAs<QAbstractButton>(this);
    return b ? wqt::str(b->text()) : std::string();
}

void WCheckBox::SetText(const std::string& text) {
    if (auto* b = widgetAs<QAbstractButton>(this)) b->setText(wqt::str(text));
}

std::string WOptionButton::GetText() const {
    auto* b = widgetAs<QAbstractButton>(this);
    return b ? wqt::str(b->text()) : std::string();
}

void WOptionButton::SetText(const std::string& text) {
    if (auto* b = widgetAs<QAbstractButton>(this)) b->setText(wqt::str(text));
}

void WCommandButton::SetDefault(bool on) {
    if (auto* b = widgetAs<QPushButton>(this)) b->setDefault(on);
}

// Goes through Qt's own click, so a disabled button does nothing and an enabled one raises Click
// as for the user.
void WCommandButton::Click() {
    if (auto* b = widgetAs<QPushButton>(this)) b->click();
}

// ---- check box, option button ----

QWidget* WCheckBox::MakeWidget(QWidget* parent, const WControlEntry& entry) {
    auto* c = new CheckBoxWidget(wqt::str(entry.text), parent);
    // clicked comes from the user or from a simulated click, not from setChecked, so SetCheck
    // neither marks the control modified nor raises Click.
    QObject::connect(c, &QCheckBox::clicked, c, [this, c] {
        if (FromWidget(c) != this) return;
        MarkModified();
        CallEventHandler(WEventId::Click);
    });
    return c;
}

bool WCheckBox::GetCheck() const {
    auto* c = widgetAs<QCheckBox>(this);
    return c && c->isChecked();
}

void WCheckBox::SetCheck(bool on) {
    if (auto* c = widgetAs<QCheckBox>(this)) c->setChecked(on);
}

// A bound flag takes precedence over a bound number; without either the check stays as it is.
bool WCheckBox::FDXIn() {
    if (flag_)
        SetCheck(*flag_);
    else if (number_)
        SetCheck(*number_ != 0);
    return true;
}

// A number comes back as 1 or 0 only: a 5 loaded by FDXIn checks the box and is stored as 1.
bool WCheckBox::FDXOut() {
    if (flag_)
        *flag_ = GetCheck();
    else if (number_)
        *number_ = GetCheck() ? 1 : 0;
    return true;
}

QWidget* WOptionButton::MakeWidget(QWidget* parent, const WControlEntry& entry) {
    auto* r = new OptionButtonWidget(wqt::str(entry.text), parent);
    // Groups follow the table's group marks, not the widget tree.
    r->setAutoExclusive(false);
    QObject::connect(r, &QRadioButton::clicked, r, [this, r] {
        if (FromWidget(r) != this) return;
        // Without Qt's exclusive mode a click on a checked button would clear it. This sets it
        // again and clears the rest of its group.
        SetCheck(true);
        MarkModified();
        CallEventHandler(WEventId::Click);
    });
    return r;
}

bool WOptionButton::GetCheck() const {
    auto* r = widgetAs<QRadioButton>(this);
    return r && r->isChecked();
}

// Checking a button clears the others on the form that share its group number. Clearing one leaves
// the others alone, so a group may have none checked.
void WOptionButton::SetCheck(bool on) {
    auto* r = widgetAs<QRadioButton>(this);
    if (!r) return;
    r->setChecked(on);
    if (!on || !GetForm()) return;
    for (WControl* c : GetForm()->GetControls())
        if (auto* o = dynamic_cast<WOptionButton*>(c); o && o != this && o->group_ == group_)
            if (auto* other = widgetAs<QRadioButton>(o)) other->setChecked(false);
}

// Each button of a group compares the shared field with its own value: with the field at 2 and
// values 1, 2 and 3, the second is checked.
bool WOptionButton::FDXIn() {
    if (field_) SetCheck(*field_ == value_);
    return true;
}

bool WOptionButton::FDXOut() {
    // Only the checked button writes, so the order of the buttons does not matter, and with none
    // checked the field keeps its value.
    if (field_ && GetCheck()) *field_ = value_;
    return true;
}

// ---- text box ----

QWidget* WTextBox::MakeWidget(QWidget* parent, const WControlEntry& entry) {
    multiLine_ = entry.style & ES_MULTILINE;
    if (multiLine_) {
        auto* e = new QPlainTextEdit(wqt::str(entry.text), parent);
        e->setReadOnly(entry.style & ES_READONLY);
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [this, e] {
            // textChanged also comes when the program sets the text, so settingText_ keeps SetText
            // from raising Change or marking the box modified.
            if (FromWidget(e) != this || settingText_) return;
            MarkModified();
            CallEventHandler(WEventId::Change);
        });
        return e;
    }
    auto* e = new QLineEdit(wqt::str(entry.text), parent);
    e->setReadOnly(entry.style & ES_READONLY);
    if (entry.style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    if (entry.style & ES_NUMBER) e->setValidator(new DigitsOnly(e));
    const bool upper = entry.style & ES_UPPERCASE;
    // textEdited comes from the user's edits only, so SetText and the setText below do not start
    // it.
    QObject::connect(e, &QLineEdit::textEdited, e, [this, e, upper](const QString& text) {
        if (FromWidget(e) != this) return;
        if (upper && text != text.toUpper()) {
            // setText moves the cursor to the end, so it is put back: a "b" typed inside "AC"
            // gives "ABC" with the cursor still after the B.
            int pos = e->cursorPosition();
            e->setText(text.toUpper());
            e->setCursorPosition(pos);
        }
        MarkModified();
        CallEventHandler(WEventId::Change);
    });
    return e;
}

std::string WTextBox::GetText() const {
    if (auto* e = widgetAs<QLineEdit>(this)) return wqt::str(e->text());
    if (auto* e = widgetAs<QPlainTextEdit>(this)) return wqt::str(e->toPlainText());
    return {};
}

void WTextBox::SetText(const std::string& text) {
    // Read by the multi-line box's textChanged handler, which runs inside setPlainText; the flag
    // must cover that whole call.
    settingText_ = true;
    if (auto* e = widgetAs<QLineEdit>(this))
        e->setText(wqt::str(text));
    else if (auto* p = widgetAs<QPlainTextEdit>(this))
        p->setPlainText(wqt::str(text));
    settingText_ = false;
}

// Zero or less restores Qt's usual limit of 32767. A multi-line box has no limit here and ignores
// the call.
void WTextBox::SetTextLimit(int characters) {
    if (auto* e = widgetAs<QLineEdit>(this)) e->setMaxLength(characters > 0 ? characters : 32767);
}

void WTextBox::SetReadOnly(bool on) {
    if (auto* e = widgetAs<QLineEdit>(this))
        e->setReadOnly(on);
    else if (auto* p = widgetAs<QPlainTextEdit>(this))
        p->setReadOnly(on);
}

void WTextBox::SelectAll() {
    if (auto* e = widgetAs<QLineEdit>(this))
        e->selectAll();
    else if (auto* p = widgetAs<QPlainTextEdit>(this))
        p->selectAll();
}

std::string WTextBox::GetSelectedText() const {
    if (auto* e = widgetAs<QLineEdit>(this)) return wqt::str(e->selectedText());
    if (auto* p = widgetAs<QPlainTextEdit>(this)) {
        // Qt marks the line ends of a selection with U+2029.
        QString text = p->textCursor().selectedText();
        text.replace(QChar(0x2029), QChar('\n'));
        return wqt::str(text);
    }
    return {};
}

void WTextBox::Copy() {
    if (auto* e = widgetAs<QLineEdit>(this))
        e->copy();
    else if (auto* p = widgetAs<QPlainTextEdit>(this))
        p->copy();
}

// Counts the text's own lines from 0, not the rows made by wrapping. A number outside the text
// goes to the last line. The cursor moves too, which ends any selection.
void WTextBox::ScrollToLine(int line) {
    auto* p = widgetAs<QPlainTextEdit>(this);
    if (!p) return;
    QTextBlock block = p->document()->findBlockByNumber(line);
    if (!block.isValid()) block = p->document()->lastBlock();
    QTextCursor cursor(block);
    p->setTextCursor(cursor);
    p->ensureCursorVisible();
}

// Switching painting off lets many changes pass without flicker; switching it on again repaints
// the box.
void WTextBox::SetPainting(bool on) {
    if (QWidget* w = GetWidget()) w->setUpdatesEnabled(on);
}

void WTextBox::SetDefaultContextMenu(bool on) {
    // NoContextMenu leaves the request to the parent widget, so the parent can show a menu of its
    // own.
    if (QWidget* w = GetWidget()) w->setContextMenuPolicy(on ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

bool WTextBox::FDXIn() {
    if (source_) SetText(*source_);
    return true;
}

bool WTextBox::FDXOut() {
    if (source_) *source_ = GetText();
    return true;
}

// ---- lists ----

int WListControl::Find(const std::string& text) const {
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (GetItemText(i) == text) return i;
    return -1;
}

// The bound variable holds an index; -1 stands for no selection in both directions.
bool WListControl::FDXIn() {
    if (selection_) SetSelected(*selection_);
    return true;
}

bool WListControl::FDXOut() {
    if (selection_) *selection_ = GetSelected();
    return true;
}

QWidget* WListBox::MakeWidget(QWidget* parent, const WControlEntry& entry) {
    auto* l = new QListWidget(parent);
    if (entry.style & LBS_EXTENDEDSEL) l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (entry.style & LBS_SORT) l->setSortingEnabled(true);
    // The signal follows the current row whoever moves it, so SetSelected raises Select too.
    // wParam is -1 when no row is current.
    QObject::connect(l, &QListWidget::currentRowChanged, l, [this, l](int row) {
        if (FromWidget(l) != this) return;
        MarkModified();
        WEventData d;
        d.wParam = row;
        CallEventHandler(WEventId::Select, d);
    });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this, l](QListWidgetItem* item) {
        if (FromWidget(l) != this) return;
        WEventData d;
        d.wParam = l->row(item);
        CallEventHandler(WEventId::DoubleClick, d);
    });
    return l;
}

int WListBox::Add(const std::string& text) {
    auto* l = widgetAs<QListWidget>(this);
    if (!l) return -1;
    auto* item = new QListWidgetItem(wqt::str(text));
    l->addItem(item);
    // The row is asked for after the item is in, because a sorted list may place it anywhere.
    return l->row(item);
}

// An index outside the list appends: with 3 entries both -1 and 9 give 3.
int WListBox::Insert(int index, const std::string& text) {
    auto* l = widgetAs<QListWidget>(this);
    if (!l) return -1;
    if (index < 0 || index > l->count()) index = l->count();
    l->insertItem(index, wqt::str(text));
    return index;
}

bool WListBox::Delete(int index) {
    auto* l = widgetAs<QListWidget>(this);
    if (!l || index < 0 || index >= l->count()) return false;
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete l->takeItem(index);
    return true;
}

void WListBox::Clear() {
    if (auto* l = widgetAs<QListWidget>(this)) l->clear();
}

int WListBox::GetCount() const {
    auto* l = widgetAs<QListWidget>(this);
    return l ? l->count() : 0;
}

std::string WListBox::GetItemText(int index) const {
    auto* l = widgetAs<QListWidget>(this);
    if (!l || index < 0 || index >= l->count()) return {};
    return wqt::str(l->item(index)->text());
}

// In an extended selection the current row can be unselected; it then counts as none, even if
// other rows are selected.
int WListBox::GetSelected() const {
    auto* l = widgetAs<QListWidget>(this);
    if (!l) return -1;
    QListWidgetItem* current = l->currentItem();
    return current && current->isSelected() ? l->row(current) : -1;
}

void WListBox::SetSelected(int index) {
    auto* l = widgetAs<QListWidget>(this);
    if (!l) return;
    if (index < 0 || index >= l->count()) {
        // Qt keeps the selection and the current row apart, so both are cleared.
        l->clearSelection();
        l->setCurrentRow(-1);
    } else {
        l->setCurrentRow(index);
    }
}

bool WListBox::IsSelected(int index) const {
    auto* l = widgetAs<QListWidget>(this);
    return l && index >= 0 && index < l->count() && l->item(index)->isSelected();
}

// Close to the end of the list the entry may stay lower down, as the list does not scroll past its
// last entry.
void WListBox::SetTopIndex(int index) {
    auto* l = widgetAs<QListWidget>(this);
    if (!l || index < 0 || index >= l->count()) return;
    l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
}

// Asks which item lies just inside the top left corner. An empty list answers -1; a list with no
// item at that point answers 0.
int WListBox::GetTopIndex() const {
    auto* l = widgetAs<QListWidget>(this);
    if (!l || l->count() == 0) return -1;
    QListWidgetItem* top = l->itemAt(QPoint(1, 1));
    return top ? l->row(top) : 0;
}

// Changes the selection but not the current row, so GetSelected can still answer -1 afterwards.
void WListBox::SetItemSelected(int index, bool selected) {
    auto* l = widgetAs<QListWidget>(this);
    if (l && index >= 0 && index < l->count()) l->item(index)->setSelected(selected);
}

// The entries must be in before the base class selects, since the index would find no row in an
// empty list.
bool WListBox::FDXIn() {
    if (entries_) {
        Clear();
        for (const auto& e : *entries_) Add(e);
    }
    return WListControl::FDXIn();
}

// Replaces the bound entries with the list's own, in displayed order, then stores the selected
// index.
bool WListBox::FDXOut() {
    if (entries_) {
        entries_->clear();
        for (int i = 0, n = GetCount(); i < n; ++i) entries_->push_back(GetItemText(i));
    }
    return WListControl::FDXOut();
}

QWidget* WComboBox::MakeWidget(QWidget* parent, const WControlEntry& entry) {
    auto* c = new QComboBox(parent);
    c->setEditable(!(entry.style & CBS_DROPDOWNLIST));
    // Otherwise Qt would add a typed text to the list when Enter is pressed.
    c->setInsertPolicy(QComboBox::NoInsert);
    if (c->isEditable()) {
        // A typed text stays as typed: no entry of the list completes it.
        c->setCompleter(nullptr);
        c->setEditText(wqt::str(entry.text));
    }
    // activated comes only from the user's choice, so SetSelected raises no Select here, unlike in
    // the list box.
    QObject::connect(c, &QComboBox::activated, c, [this, c](int index) {
        if (FromWidget(c) != this) return;
        MarkModified();
        WEventData d;
        d.wParam = index;
        CallEventHandler(WEventId::Select, d);
    });
    // Comes for text set by the program as well as typed text.
    QObject::connect(c, &QComboBox::editTextChanged, c, [this, c](const QString&) {
        if (FromWidget(c) != this) return;
        CallEventHandler(WEventId::Change);
    });
    return c;
}

void WComboBox::SelectAll() {
    auto* c = widgetAs<QComboBox>(this);
    // A box limited to its list has no line edit and is left alone.
    if (c && c->lineEdit()) c->lineEdit()->selectAll();
}

int WComboBox::Add(const std::string& text) {
    auto* c = widgetAs<QComboBox>(this);
    if (!c) return -1;
    // Qt makes the first entry of an empty box current and copies it into the edit field; putting
    // the old text back keeps what the user typed. Insert does the same.
    QString keep = c->isEditable() ? c->currentText() : QString();
    c->addItem(wqt::str(text));
    if (c->isEditable()) c->setEditText(keep);
    return c->count() - 1;
}

int WComboBox::Insert(int index, const std::string& text) {
    auto* c = widgetAs<QComboBox>(this);
    if (!c) return -1;
    if (index < 0 || index > c->count()) index = c->count();
    QString keep = c->isEditable() ? c->currentText() : QString();
    c->insertItem(index, wqt::str(text));
    if (c->isEditable()) c->setEditText(keep);
    return index;
}

bool WComboBox::Delete(int index) {
    auto* c = widgetAs<QComboBox>(this);
    if (!c || index < 0 || index >= c->count()) return false;
    // Removing the current entry would change the edit field, so its text is kept across the
    // removal.
    QString keep = c->isEditable() ? c->currentText() : QString();
    c->removeItem(index);
    if (c->isEditable()) c->setEditText(keep);
    return true;
}

void WComboBox::Clear() {
    auto* c = widgetAs<QComboBox>(this);
    if (!c) return;
    // clear empties the edit field along with the list; the typed text is put back.
    QString keep = c->isEditable() ? c->currentText() : QString();
    c->clear();
    if (c->isEditable()) c->setEditText(keep);
}

int WComboBox::GetCount() const {
    auto* c = widgetAs<QComboBox>(this);
    return c ? c->count() : 0;
}

std::string WComboBox::GetItemText(int index) const {
    auto* c = widgetAs<QComboBox>(this);
    if (!c || index < 0 || index >= c->count()) return {};
    return wqt::str(c->itemText(index));
}

// In an editable box the current index can outlive its text: after choosing "Red" and typing
// "Redd" the index still points to "Red", so the answer is -1.
int WComboBox::GetSelected() const {
    auto* c = widgetAs<QComboBox>(this);
    if (!c) return -1;
    int i = c->currentIndex();
    if (i >= 0 && c->isEditable() && c->currentText() != c->itemText(i)) return -1;
    return i;
}

// An index outside the list clears the selection.
void WComboBox::SetSelected(int index) {
    auto* c = widgetAs<QComboBox>(this);
    if (!c) return;
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

std::string WComboBox::GetText() const {
    auto* c = widgetAs<QComboBox>(this);
    return c ? wqt::str(c->currentText()) : std::string();
}

// A box limited to its list selects the entry that equals the text, or none when no entry does.
void WComboBox::SetText(const std::string& text) {
    auto* c = widgetAs<QComboBox>(this);
    if (!c) return;
    if (c->isEditable())
        c->setEditText(wqt::str(text));
    else
        c->setCurrentIndex(c->findText(wqt::str(text)));
}

void WComboBox::SetTextLimit(int characters) {
    auto* c = widgetAs<QComboBox>(this);
    if (c && c->lineEdit()) c->lineEdit()->setMaxLength(characters > 0 ? characters : 32767);
}

// ---- up-down, progress, tabs ----

QWidget* WUpDown::MakeWidget(QWidget* parent, const WControlEntry&) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(box);
    auto* down = new QToolButton(box);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (auto* b : {up, down}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Holding an arrow down repeats its click, and each repeat is a full Step.
        b->setAutoRepeat(true);
        // The focus stays where it was, such as in the buddy, while the arrows are used.
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    QObject::connect(up, &QToolButton::clicked, box, [this, box] {
        // The enclosing box is tested, not the arrow button, as it is the widget attached to this
        // control.
        if (FromWidget(box) == this) Step(1);
    });
    QObject::connect(down, &QToolButton::clicked, box, [this, box] {
        if (FromWidget(box) == this) Step(-1);
    });
    return box;
}

// Bounds given in reverse are swapped: 10 and 0 make the range 0 to 10.
void WUpDown::SetRange(int low, int high) {
    low_ = std::min(low, high);
    high_ = std::max(low, high);
    position_ = std::clamp(position_, low_, high_);  // the buddy's text stays as it is
}

// Clamps to the range first, so the buddy shows the position actually taken.
void WUpDown::SetPosition(int position) {
    position_ = std::clamp(position, low_, high_);
    if (buddy_) buddy_->SetText(std::to_string(position_));
}

// A number in the buddy's text wins over position_, as the user may have typed there. Text after
// the digits is ignored, so "12 cm" gives 12; text without a number, or one too large for int,
// falls back to position_.
int WUpDown::GetPosition() const {
    if (buddy_) {
        try {
            return std::clamp(std::stoi(buddy_->GetText()), low_, high_);
        } catch (...) {}
    }
    return position_;
}

// Asks the handlers first, with the change in wParam, and moves only when none refuses. With the
// buddy at "7" and a range of 0 to 10, a step of 1 writes "8"; at "10" the clamp keeps it at 10.
void WUpDown::Step(int delta) {
    WEventData d;
    d.wParam = delta;
    if (CallEventHandler(WEventId::DeltaPosition, d)) return;  // a handler refused the step
    // Takes up a number typed into the buddy, so the step starts from what the user sees.
    position_ = GetPosition();
    SetPosition(position_ + delta);
}

QWidget* WProgressBar::MakeWidget(QWidget* parent, const WControlEntry&) {
    auto* p = new QProgressBar(parent);
    p->setRange(0, 100);
    p->setValue(0);
    p->setTextVisible(false);
    return p;
}

void WProgressBar::SetRange(int low, int high) {
    if (auto* p = widgetAs<QProgressBar>(this)) p->setRange(low, high);
}

// Qt ignores a value outside the range, so the range must be set first.
void WProgressBar::SetPosition(int position) {
    if (auto* p = widgetAs<QProgressBar>(this)) p->setValue(position);
}

int WProgressBar::GetPosition() const {
    auto* p = widgetAs<QProgressBar>(this);
    return p ? p->value() : 0;
}

QWidget* WTabControl::MakeWidget(QWidget* parent, const WControlEntry&) {
    auto* t = new QTabWidget(parent);
    // Comes for changes made by the program too, such as the first tab added; the index is -1 once
    // the last tab is gone.
    QObject::connect(t, &QTabWidget::currentChanged, t, [this, t](int index) {
        if (FromWidget(t) != this) return;
        WEventData d;
        d.wParam = index;
        CallEventHandler(WEventId::Select, d);
    });
    return t;
}

// The tab gets an empty widget as its page until SetWindow replaces it. A negative index appends.
int WTabControl::Add(int index, const std::string& caption) {
    auto* t = widgetAs<QTabWidget>(this);
    if (!t) return -1;
    return t->insertTab(index < 0 ? t->count() : index, new QWidget(), wqt::str(caption));
}

// Qt cannot exchange a tab's page, so the tab is removed and put back at the same index with the
// same caption.
bool WTabControl::SetWindow(int index, WWindow* page) {
    auto* t = widgetAs<QTabWidget>(this);
    if (!t || index < 0 || index >= t->count() || !page || !page->GetWidget()) return false;
    QString caption = t->tabText(index);
    QWidget* placeholder = t->widget(index);
    // Removing the current tab makes Qt choose another, so this must be noted beforehand.
    bool current = t->currentIndex() == index;
    t->removeTab(index);
    // removeTab does not delete the page. Only a bare placeholder is deleted; the widget of a
    // WWindow is left to its window.
    if (placeholder && !WWindow::FromWidget(placeholder)) placeholder->deleteLater();
    t->insertTab(index, page->GetWidget(), caption);
    if (current) t->setCurrentIndex(index);
    // Only the current page shows; a page shown behind it would paint over it.
    page->GetWidget()->setVisible(t->currentWidget() == page->GetWidget());
    return true;
}

WWindow* WTabControl::GetWindow(int index) const {
    auto* t = widgetAs<QTabWidget>(this);
    if (!t || index < 0 || index >= t->count()) return nullptr;
    return WWindow::FromWidget(t->widget(index));
}

int WTabControl::GetTabHeight() const {
    auto* t = widgetAs<QTabWidget>(this);
    return t ? t->tabBar()->sizeHint().height() : 0;
}

// Takes the tab off the control without deleting its page.
bool WTabControl::Delete(int index) {
    auto* t = widgetAs<QTabWidget>(this);
    if (!t || index < 0 || index >= t->count()) return false;
    t->removeTab(index);
    return true;
}

int WTabControl::GetCount() const {
    auto* t = widgetAs<QTabWidget>(this);
    return t ? t->count() : 0;
}

int WTabControl::GetSelected() const {
    auto* t = widgetAs<QTabWidget>(this);
    return t ? t->currentIndex() : -1;
}

void WTabControl::SetSelected(int index) {
    if (auto* t = widgetAs<QTabWidget>(this)) t->setCurrentIndex(index);
}

void WTabControl::SetTabSize(int width) {
    // This is a minimum: a tab still grows for a caption that needs more.
    if (auto* t = widgetAs<QTabWidget>(this))
        t->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: %1px; }").arg(width));
}

// ---- column heading, scroll bar ----

namespace {
// 1 is right, 2 is centred and any other number is left.
Qt::Alignment headingAlignment(int a) {
    if (a == 1) return Qt::AlignRight | Qt::AlignVCenter;
    if (a == 2) return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}
}  // namespace

QWidget* WColumnHeading::MakeWidget(QWidget* parent, const WControlEntry&) {
    auto* h = new QHeaderView(Qt::Horizontal, parent);
    // The header does not own the model it is given, so the model is made its child and goes with
    // it.
    auto* model = new QStandardItemModel(0, 0, h);
    h->setModel(model);
    h->setSectionsClickable(true);
    // Keeps the last column at its own width instead of filling the rest of the header.
    h->setStretchLastSection(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    QObject::connect(h, &QHeaderView::sectionClicked, h, [this, h](int column) {
        if (FromWidget(h) != this) return;
        WEventData d;
        d.wParam = column;
        CallEventHandler(WEventId::HeadingClick, d);
    });
    // Comes for widths set by the program as well as for the user's dragging, so SetWidth raises
    // HeadingChange too.
    QObject::connect(h, &QHeaderView::sectionResized, h, [this, h](int column, int, int) {
        if (FromWidget(h) != this) return;
        WEventData d;
        d.wParam = column;
        CallEventHandler(WEventId::HeadingChange, d);
    });
    return h;
}

// The cast holds because MakeWidget gives the header a model of this class.
static QStandardItemModel* headingModel(const WWindow* w) {
    auto* h = widgetAs<QHeaderView>(w);
    return h ? static_cast<QStandardItemModel*>(h->model()) : nullptr;
}

int WColumnHeading::Add(int index, const std::string& title, int width, int alignment) {
    auto* h = widgetAs<QHeaderView>(this);
    QStandardItemModel* m = headingModel(this);
    if (!h || !m) return -1;
    if (index < 0 || index > m->columnCount()) index = m->columnCount();
    // The column must exist before its title and width are set, since the header has no section
    // for it until then.
    m->insertColumn(index);
    auto* item = new QStandardItem(wqt::str(title));
    item->setTextAlignment(headingAlignment(alignment));
    m->setHorizontalHeaderItem(index, item);
    h->resizeSection(index, std::max(0, width));
    return index;
}

int WColumnHeading::GetCount() const {
    QStandardItemModel* m = headingModel(this);
    return m ? m->columnCount() : 0;
}

int WColumnHeading::GetWidth(int column) const {
    auto* h = widgetAs<QHeaderView>(this);
    return h && column >= 0 && column < GetCount() ? h->sectionSize(column) : 0;
}

bool WColumnHeading::SetWidth(int column, int width) {
    auto* h = widgetAs<QHeaderView>(this);
    if (!h || column < 0 || column >= GetCount()) return false;
    h->resizeSection(column, std::max(0, width));
    return true;
}

// A column outside the range gives an empty title, the same answer as for a column with no text.
std::string WColumnHeading::GetTitle(int column) const {
    QStandardItemModel* m = headingModel(this);
    QStandardItem* item =
        m && column >= 0 && column < m->columnCount() ? m->horizontalHeaderItem(column) : nullptr;
    return item ? wqt::str(item->text()) : std::string();
}

bool WColumnHeading::SetTitle(int column, const std::string& title) {
    QStandardItemModel* m = headingModel(this);
    QStandardItem* item =
        m && column >= 0 && column < m->columnCount() ? m->horizontalHeaderItem(column) : nullptr;
    if (!item) return false;
    item->setText(wqt::str(title));
    return true;
}

QWidget* WScrollBar::MakeWidget(QWidget* parent, const WControlEntry& entry) {
    auto* b = new QScrollBar(entry.style & SBS_VERT ? Qt::Vertical : Qt::Horizontal, parent);
    b->setRange(0, 100);
    // Qt raises this signal after moving the slider position but before changing the value. lParam
    // is therefore the new position while GetPosition still answers the old one: an arrow click at
    // 10 with a step of 1 sends 11.
    QObject::connect(b, &QScrollBar::actionTriggered, b, [this, b](int action) {
        if (FromWidget(b) != this) return;
        int code = -1;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        // Other actions raise no Scroll event.
        default: return;
        }
        WEventData d;
        d.wParam = code;
        d.lParam = b->sliderPosition();
        CallEventHandler(WEventId::Scroll, d);
    });
    return b;
}

void WScrollBar::SetRange(int low, int high) {
    if (auto* b = widgetAs<QScrollBar>(this)) b->setRange(low, high);
}

void WScrollBar::SetPageSize(int page) {
    if (auto* b = widgetAs<QScrollBar>(this)) b->setPageStep(std::max(1, page));
}

// Does not go through the action signal, so no Scroll event follows.
void WScrollBar::SetPosition(int position) {
    if (auto* b = widgetAs<QScrollBar>(this)) b->setValue(position);
}

int WScrollBar::GetPosition() const {
    auto* b = widgetAs<QScrollBar>(this);
    return b ? b->value() : 0;
}

// Triggers the Qt action that MakeWidget's handler translates back, so the Scroll event comes as
// for the user. A code without an action here, such as SB_THUMBTRACK, does nothing.
void WScrollBar::Step(int code) {
    auto* b = widgetAs<QScrollBar>(this);
    if (!b) return;
    switch (code) {
    case SB_LINEUP: b->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINEDOWN: b->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGEUP: b->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGEDOWN: b->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case SB_TOP: b->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case SB_BOTTOM: b->triggerAction(QAbstractSlider::SliderToMaximum); break;
    default: break;
    }
}

QWidget* WPaintBox::MakeWidget(QWidget* parent, const WControlEntry&) {
    auto* w = new QWidget(parent);
    // A plain widget takes no focus by itself; this lets it get the keyboard by Tab or by a click.
    w->setFocusPolicy(Qt::StrongFocus);
    // Qt clears the box to its background colour before each Paint, so a handler needs to draw
    // only its content.
    w->setAutoFillBackground(true);
    w->setMouseTracking(true);  // moves without a button too (hover values)
    w->setProperty("orvanePaintBox", true);
    return w;
}
