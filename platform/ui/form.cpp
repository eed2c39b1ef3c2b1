/*
 * Builds forms from dialog templates and runs them as modal dialogs, modeless dialogs, MDI frames
 * or MDI children. The Create overload that takes a template copies it into the object, makes the
 * Qt widget for its kind and passes both to CreateFromTemplate, which attaches the widget,
 * installs the shortcuts and raises the Create event. Accelerators arrive either through QShortcut
 * objects or through a key claimed on ShortcutOverride, and both ways end in RunAccelerator. An
 * MDI child points to its frame and the frame remembers its active child, so a child clears that
 * entry when it goes. The main form, the test hooks and the key claim are shared by the whole
 * process.
 */
#include "platform/ui/form.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "platform/ui/application.h"
#include "platform/ui/qt_private.h"
#include "platform/ui/listview.h"
#include "platform/ui/testing.h"
#include "platform/ui/treeview.h"

namespace wtesting::detail {
// Returns the slot itself, so a test can fill it and WDialog::Run can empty it. One hook therefore
// serves one modal dialog.
std::function<void(WDialog&)>& modalHook() {
    static std::function<void(WDialog&)> hook;
    return hook;
}
// The matching slot for file dialogs, emptied by the dialog that uses it.
std::function<void(const std::vector<std::string>&)>& fileDialogHook() {
    static std::function<void(const std::vector<std::string>&)> hook;
    return hook;
}
}  // namespace wtesting::detail

namespace {

// Esc ends a dialog as its cancel button would; without one the dialog is closed.
class DialogWidget : public QDialog {
public:
    DialogWidget(QWidget* parent, WForm* form) : QDialog(parent), form_(form) {}
    void reject() override {
        // After Forget the form no longer exists, and Esc does nothing.
        if (!form_) return;
        for (WControl* c : form_->GetControls())
            if (auto* b = dynamic_cast<WCommandButton*>(c); b && b->IsCancel() && b->IsEnabled()) {
                // The first enabled cancel button in registration order is clicked. The loop ends
                // right there, because the click handler is free to change the list of controls.
                b->Click();
                return;
            }
        // QDialog::reject is not called, so Esc alone does not end the dialog: the form's own
        // Close decides.
        form_->Close();
    }
    void Forget() { form_ = nullptr; }

protected:
    // A modal dialog takes the keyboard when it shows: what the user types next is its.
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        if (isModal()) {
            raise();
            activateWindow();
        }
    }

private:
    // Not owned. The form's destructor clears it through Forget, since the widget can outlive the
    // form.
    WForm* form_;
};

}  // namespace

namespace {
// Not owned. The destructor of the form resets it, so MainForm never returns a deleted form.
WForm* mainFormInstance = nullptr;

// While the focus is inside a form, the form's accelerators come before the main window's
// shortcuts and menu letters, as a child window's table is asked first: a ShortcutOverride
// that reaches the form unclaimed by its controls claims the key, and the key press that
// follows runs the form's command instead of reaching the control.
class AcceleratorClaim : public QObject {
public:
    // The filter is a child of the application object and dies with it. The QPointer then turns
    // null, and the next claim installs a new filter on the application of that time.
    static AcceleratorClaim& Instance() {
        static QPointer<AcceleratorClaim> claim;
        if (!claim) {
            claim = new AcceleratorClaim(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(claim);
        }
        return *claim;
    }
    void Claim(QWidget* form, std::function<void()> run, const QKeyEvent& key) {
        // A new claim replaces one still waiting. The keypad flag is dropped here and in the
        // comparison below, so it cannot make the two sides differ.
        pending_ = {form, std::move(run), key.key(), key.modifiers() & ~Qt::KeypadModifier};
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !pending_.run) return false;
        // A display hands the key to the top-level window first, which passes it on to the
        // focused widget: the claim waits for a widget.
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        // The claim is used up by the first key press that reaches a widget, whether it matches or
        // not, so it cannot fire on some later key. It is cleared before the command runs, because
        // a command may open a dialog that handles events of its own.
        Pending p = std::move(pending_);
        pending_ = {};
        auto* k = static_cast<QKeyEvent*>(e);
        // The form may have been destroyed since the claim, which leaves the pointer null. The key
        // must also go to the form or to something inside it.
        if (!p.form || k->key() != p.key ||
            (k->modifiers() & ~Qt::KeypadModifier) != p.modifiers ||
            !(w == p.form || p.form->isAncestorOf(w)))
            return false;
        p.run();
        return true;
    }

private:
    using QObject::QObject;
    struct Pending {
        QPointer<QWidget> form;
        std::function<void()> run;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
    };
    Pending pending_;
};
}  // namespace

WForm::WForm() = default;

// Switching off clears the entry only if this form holds it, so another form that has become the
// main form stays registered.
void WForm::SetMainForm(bool on) {
    mainForm_ = on;
    if (on)
        mainFormInstance = this;
    else if (mainFormInstance == this)
        mainFormInstance = nullptr;
}

WForm* WForm::MainForm() { return mainFormInstance; }

WForm::~WForm() {
    if (mainFormInstance == this) mainFormInstance = nullptr;
    // Owned controls go first, while the lists of the form still exist. Controls that remain
    // belong to the program and may live on, so their pointer back to the form is cleared.
    DeleteOwnedControls();
    for (WControl* c : controls_) c->form_ = nullptr;
    controls_.clear();
    std::vector<QObject*> shortcuts;
    // Deleting a shortcut triggers its destroyed handler, which erases from shortcuts_. Working on
    // a swapped-out list keeps that from changing the vector being walked.
    shortcuts.swap(shortcuts_);
    for (QObject* s : shortcuts) delete s;
    if (auto* d = dynamic_cast<DialogWidget*>(GetWidget())) d->Forget();
}

// Takes over the widget, and deletes it if there is no template. Returns false as well when the
// form is no longer valid after its Create handlers have run.
bool WForm::CreateFromTemplate(WWindow* parent, const WDialogTemplate* t, QWidget* widget,
                               const std::function<void()>& placed) {
    if (!t) {
        delete widget;
        return false;
    }
    // Only the pointer is kept, so the template must outlive the form; callers pass the copy held
    // in ownTemplate_.
    template_ = t;
    WFont font = WFont::FromDescription(t->font);
    // Dialog units depend on the font, so the font must be known before the template's size is
    // converted.
    units_ = WDialogUnits::ForFont(font);
    widget->setFont(wqt::font(font));
    widget->setWindowTitle(wqt::str(t->caption));
    if (t->cx > 0 && t->cy > 0) widget->resize(units_.X(t->cx), units_.Y(t->cy));
    // The widget must be attached before InstallShortcuts, which does nothing without one.
    AttachWidget(widget, parent);
    InstallShortcuts();
    // Runs before the Create event, so the handlers of an MDI child already find it inside its
    // sub-window.
    if (placed) placed();
    CallEventHandler(WEventId::Create);
    return IsValid();
}

// The widget that carries the window state. WMDIChild overrides this with its sub-window, so the
// state functions below act on the frame around the child.
QWidget* WForm::OuterWidget() const { return GetWidget(); }

bool WForm::WidgetEvent(void* qevent) {
    auto* e = static_cast<QEvent*>(qevent);
    switch (e->type()) {
    case QEvent::Close:
        // The user closed the window: the form decides through its Close handlers.
        e->ignore();
        // The event was ignored first because an accepted close event would make Qt hide the
        // window, whatever the handlers decide.
        Close();
        return true;
    // Forms embedded in another window do not report its activation. MDI children get these events
    // from their frame instead.
    case QEvent::WindowActivate:
        if (GetWidget() && GetWidget()->isWindow()) CallEventHandler(WEventId::Activate);
        return false;
    case QEvent::WindowDeactivate:
        if (GetWidget() && GetWidget()->isWindow()) CallEventHandler(WEventId::Deactivate);
        return false;
    case QEvent::ShortcutOverride: {
        auto* k = static_cast<QKeyEvent*>(e);
        const int key = wqt::virtualKey(k->key());
        const unsigned modifiers = wqt::modifiers(k->modifiers());
        for (const WAcceleratorEntry& a : accelerators_.GetEntries()) {
            // Key 0 stands for a key without a virtual key code and must match nothing. Modifiers
            // have to be equal, so an entry for Ctrl+S does not react to Ctrl+Shift+S.
            if (key == 0 || a.key != key || a.modifiers != modifiers) continue;
            // Copied because the command runs later, with the key press, when the table may
            // already have been replaced.
            const int command = a.command;
            AcceleratorClaim::Instance().Claim(GetWidget(), [this, command] {
                RunAccelerator(command);
            }, *k);
            // Accepting makes Qt deliver the key as an ordinary key press instead of a shortcut,
            // and that key press is what the claim waits for.
            e->accept();
            return true;
        }
        return false;
    }
    default: return false;
    }
}

void WForm::RunAccelerator(int command) {
    WEventData d;
    // Packed as in WM_COMMAND: 1 in the high word marks an accelerator, and the low word is the
    // command. Command 40001 (0x9C41) gives 0x19C41.
    d.wParam = intptr_t(1) << 16 | (command & 0xFFFF);
    CallEventHandler(WEventId::Command, d);
}

// Registering a control twice has no effect. The order of registration counts, since option groups
// and label mnemonics both look at the control registered just before.
void WForm::Register(WControl* control) {
    if (std::find(controls_.begin(), controls_.end(), control) != controls_.end()) return;
    control->form_ = this;
    if (auto* option = dynamic_cast<WOptionButton*>(control)) {
        // A group runs from a WS_GROUP mark, or from the first of consecutive option buttons, to the
        // next mark or the next other control.
        static int groups = 0;
        const WControlEntry* entry = template_ ? template_->Find(control->GetID()) : nullptr;
        auto* previous =
            controls_.empty() ? nullptr : dynamic_cast<WOptionButton*>(controls_.back());
        // The counter is shared by all forms, so group numbers do not repeat between them. Take
        // options A, B, C with a WS_GROUP mark on C, then a label, then option D: A and B get 1, C
        // gets 2 and D gets 3.
        option->group_ =
            !previous || (entry && (entry->style & WS_GROUP)) ? ++groups : previous->group_;
    }
    // A label's mnemonic moves the focus to the control that follows it.
    if (!controls_.empty())
        if (auto* label = qobject_cast<QLabel*>(controls_.back()->GetWidget());
            label && dynamic_cast<WLabel*>(controls_.back()) && control->GetWidget() &&
            control->GetWidget()->focusPolicy() != Qt::NoFocus) {
            // A QLabel without a buddy shows the '&' itself, so the marked text is set only now
            // that a control able to take the focus follows.
            QString text = label->property("orvaneMnemonicText").toString();
            if (text.contains('&')) {
                label->setText(text);
                label->setBuddy(control->GetWidget());
            }
        }
    controls_.push_back(control);
}

void WForm::Unregister(WControl* control) { std::erase(controls_, control); }

void WForm::CreateControls() {
    if (!template_) return;
    for (const WControlEntry& entry : template_->controls) {
        // An id that already has a control is left alone, so a control the program registered
        // itself is kept.
        if (GetControl(entry.id)) continue;
        std::unique_ptr<WControl> c;
        switch (entry.kind) {
        case WControlKind::Label: c = std::make_unique<WLabel>(); break;
        case WControlKind::CommandButton: c = std::make_unique<WCommandButton>(); break;
        case WControlKind::CheckBox: c = std::make_unique<WCheckBox>(); break;
        case WControlKind::OptionButton: c = std::make_unique<WOptionButton>(); break;
        case WControlKind::GroupBox: c = std::make_unique<WGroupBox>(); break;
        case WControlKind::TextBox: c = std::make_unique<WTextBox>(); break;
        case WControlKind::ComboBox: c = std::make_unique<WComboBox>(); break;
        case WControlKind::ListBox: c = std::make_unique<WListBox>(); break;
        case WControlKind::TabControl: c = std::make_unique<WTabControl>(); break;
        case WControlKind::UpDown: c = std::make_unique<WUpDown>(); break;
        case WControlKind::ProgressBar: c = std::make_unique<WProgressBar>(); break;
        case WControlKind::ColumnHeading: c = std::make_unique<WColumnHeading>(); break;
        case WControlKind::ScrollBar: c = std::make_unique<WScrollBar>(); break;
        case WControlKind::TreeView: c = std::make_unique<WTreeView>(); break;
        case WControlKind::Custom: c = std::make_unique<WPaintBox>(); break;
        case WControlKind::ListView: c = std::make_unique<WListView>(); break;
        }
        // Only a control that was created passes to the form; otherwise the unique_ptr deletes it
        // at the end of this round.
        if (c->Create(this, entry, units_)) Own(std::move(c));
    }
}

// Returns the first match in registration order, or null.
WControl* WForm::GetControl(int id) const {
    for (WControl* c : controls_)
        if (c->GetID() == id) return c;
    return nullptr;
}

// Affects only controls the form owns, not those the program registered from its own storage.
void WForm::DeleteOwnedControls() { owned_.clear(); }

bool WForm::FDXInitializeControls() {
    bool ok = true;
    // Walks a copy, because a control's code may register or remove controls meanwhile. The call
    // stands before "&& ok", so the remaining controls still run after one has failed.
    for (WControl* c : std::vector<WControl*>(controls_)) ok = c->FDXIn() && ok;
    return ok;
}

bool WForm::FDXUpdateControls() {
    bool ok = true;
    // Same pattern as above: a copied list, and no short cut after a failure.
    for (WControl* c : std::vector<WControl*>(controls_)) ok = c->FDXOut() && ok;
    return ok;
}

// The table is copied and may be set before the widget exists, since CreateFromTemplate installs
// the shortcuts again. The unnamed flag has no effect.
void WForm::SetAcceleratorTable(const WAcceleratorTable& table, bool) {
    accelerators_ = table;
    InstallShortcuts();
}

void WForm::InstallShortcuts() {
    std::vector<QObject*> shortcuts;
    // Swapped out first, because the destroyed handler connected below erases from shortcuts_
    // during the deletion.
    shortcuts.swap(shortcuts_);
    for (QObject* s : shortcuts) delete s;
    QWidget* w = GetWidget();
    if (!w) return;
    for (const WAcceleratorEntry& e : accelerators_.GetEntries()) {
        int key = wqt::qtKey(e.key);
        // A key without a Qt counterpart gets no shortcut.
        if (!key) continue;
        auto* s = new QShortcut(
            QKeySequence(QKeyCombination(wqt::qtModifiers(e.modifiers), Qt::Key(key))), w);
        // Limits the shortcut to times when the focus is in this form or one of its children, so
        // two open forms can use the same key.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        int command = e.command;
        QObject::connect(s, &QShortcut::activated, s, [this, command] { RunAccelerator(command); });
        // The shortcuts go with the window's widget when it is destroyed first.
        QObject::connect(s, &QObject::destroyed, [this, s] { std::erase(shortcuts_, s); });
        shortcuts_.push_back(s);
    }
}

void WForm::SetWindowState(WWindowState state) {
    QWidget* w = OuterWidget();
    if (!w) return;
    switch (state) {
    case WWindowState::Normal: w->showNormal(); break;
    case WWindowState::Minimized: w->showMinimized(); break;
    case WWindowState::Maximized: w->showMaximized(); break;
    }
}

void WForm::SetBorderless(bool topMost) {
    QWidget* w = OuterWidget();
    if (!w || !w->isWindow()) return;
    // Changing the flags hides a window in Qt, so its visibility is noted here and restored at the
    // end.
    const bool shown = w->isVisible();
    // The topmost flag is removed before it is set again on request, so a call with false takes
    // back an earlier true.
    Qt::WindowFlags flags = (w->windowFlags() & ~Qt::WindowStaysOnTopHint) |
                            Qt::FramelessWindowHint;
    if (topMost) flags |= Qt::WindowStaysOnTopHint;
    w->setWindowFlags(flags);
    if (shown) w->show();
}

WWindowState WForm::GetWindowState() const {
    QWidget* w = OuterWidget();
    if (!w) return WWindowState::Normal;
    // Minimized is tested first, because Qt can keep the maximized state on a window that is also
    // minimized.
    if (w->isMinimized()) return WWindowState::Minimized;
    if (w->isMaximized()) return WWindowState::Maximized;
    return WWindowState::Normal;
}

// ---- dialogs ----

bool WDialog::Create(WWindow* parent, const std::string& resource, const WResourceModule& module) {
    const WDialogTemplate* t = module.FindDialog(resource);
    return t && Create(parent, *t);
}

bool WDialog::Create(WWindow* parent, const WDialogTemplate& t) {
    // A form that already has its widget is not created a second time.
    if (IsValid()) return false;
    ownTemplate_ = t;
    // Qt needs its application object before the first widget is made.
    WApplication::Initialize();
    QWidget* owner = parent && parent->GetWidget() ? parent->GetWidget()->window() : nullptr;
    if (!CreateFromTemplate(parent, &ownTemplate_, new DialogWidget(owner, this))) return false;
    return Run();
}

// Returns true once the dialog has run, also when it ended at once for lack of a display. The
// user's choice is in result_, where 0 remains unless Dismiss sets something else.
bool WDialog::Run() {
    auto* d = qobject_cast<QDialog*>(GetWidget());
    if (!d) return false;
    result_ = 0;
    running_ = true;
    // Tested before the display, so a test can drive a dialog without one. The slot is emptied
    // before the hook runs, so a dialog opened from inside the hook does not take it again.
    if (auto& hook = wtesting::detail::modalHook()) {
        auto fn = std::move(hook);
        hook = nullptr;
        QTimer::singleShot(0, d, [this, fn] { fn(*this); });
    } else if (!WApplication::HasDisplay()) {
        // Nobody could answer the dialog: it ends at once as if cancelled.
        std::fprintf(stderr, "%s: not shown without a display\n", GetText().c_str());
        running_ = false;
        Destroy();
        return true;
    }
    // Handlers may destroy the widget or the form's link to it while exec() runs; both are checked
    // before Destroy is called.
    QPointer<QDialog> guard(d);
    d->exec();
    running_ = false;
    if (guard && IsValid()) Destroy();
    return true;
}

// Stores the result, then ends the exec() in Run, which does the destroying. Without a widget only
// the result is stored.
void WDialog::Dismiss(int result) {
    result_ = result;
    if (auto* d = qobject_cast<QDialog*>(GetWidget())) d->done(result);
}

bool WModelessDialog::Create(WWindow* parent, const std::string& resource,
                             const WResourceModule& module, bool asChild) {
    const WDialogTemplate* t = module.FindDialog(resource);
    return t && Create(parent, *t, asChild);
}

bool WModelessDialog::Create(WWindow* parent, const WDialogTemplate& t, bool asChild) {
    if (IsValid()) return false;
    ownTemplate_ = t;
    WApplication::Initialize();
    QWidget* p = parent ? parent->GetWidget() : nullptr;
    // As a child the form is a plain widget inside the parent's widget. Otherwise it is a window
    // of its own, tied to the parent's top-level window.
    QWidget* w = asChild ? new QWidget(p) : new DialogWidget(p ? p->window() : nullptr, this);
    if (!CreateFromTemplate(parent, &ownTemplate_, w)) return false;
    // No event loop is run here, so the call returns while the form stays open.
    w->show();
    return true;
}

void WModelessDialog::SetMenu(WMenu* menu) {
    QWidget* w = GetWidget();
    auto* bar = menu ? qobject_cast<QMenuBar*>(menu->GetMenuWidget()) : nullptr;
    // Only the first menu is taken; later calls change nothing.
    if (!w || !bar || menu_) return;
    menu_ = menu;
    // The controls keep their template places below the bar.
    int h = bar->sizeHint().height();
    // The controls move before the bar becomes a child, or the bar would be moved too. With a bar
    // 22 pixels high, a control at y 10 goes to 32 and a form 200 high grows to 222.
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) child->move(child->x(), child->y() + h);
    bar->setParent(w);
    bar->setGeometry(0, 0, w->width(), h);
    bar->show();
    w->resize(w->width(), w->height() + h);
}

// ---- MDI ----

QMdiArea* WMDIParent::Area() const {
    auto* main = qobject_cast<QMainWindow*>(GetWidget());
    return main ? qobject_cast<QMdiArea*>(main->centralWidget()) : nullptr;
}

bool WMDIParent::Create(WWindow* parent, const WDialogTemplate& t) {
    if (IsValid()) return false;
    ownTemplate_ = t;
    WApplication::Initialize();
    auto* main = new QMainWindow();
    auto* area = new QMdiArea(main);
    main->setCentralWidget(area);
    QObject::connect(area, &QMdiArea::subWindowActivated, main, [this, main](QMdiSubWindow* sub) {
        if (FromWidget(main) != this) return;  // the frame is going away
        // Stays null when no sub-window is active; then only the Deactivate event goes out.
        WMDIChild* now = nullptr;
        for (WMDIChild* c : GetChildren())
            if (c->Sub() == sub) now = c;
        WMDIChild* before = active_;
        if (now == before) return;
        // Updated before the events, so an activation caused by a handler is compared with the new
        // child. Going from A to B, A gets Deactivate with B in lParam, then B gets Activate with
        // A.
        active_ = now;
        if (before) {
            WEventData d;
            d.lParam = reinterpret_cast<intptr_t>(now);
            before->CallEventHandler(WEventId::Deactivate, d);
        }
        if (now) {
            WEventData d;
            d.lParam = reinterpret_cast<intptr_t>(before);
            now->CallEventHandler(WEventId::Activate, d);
        }
    });
    return CreateFromTemplate(parent, &ownTemplate_, main);
}

bool WMDIParent::Create(const std::string& caption, int width, int height) {
    WDialogTemplate t;
    t.caption = caption;
    if (!Create(nullptr, t)) return false;
    // The size is set after creation, so the Create handlers run before it applies.
    SetSize(width, height);
    return true;
}

void WMDIParent::SetMenu(WMenu* menu) {
    menu_ = menu;
    auto* main = qobject_cast<QMainWindow*>(GetWidget());
    if (!main || !menu) return;
    // QMainWindow takes ownership of the bar and lays it out itself, so nothing has to be moved as
    // in WModelessDialog.
    if (auto* bar = qobject_cast<QMenuBar*>(menu->GetMenuWidget())) main->setMenuBar(bar);
}

// Asks the area itself instead of reading active_, which follows through the activation signal.
WMDIChild* WMDIParent::GetActiveChild() const {
    QMdiArea* area = Area();
    if (!area) return nullptr;
    QMdiSubWindow* sub = area->activeSubWindow();
    for (WMDIChild* c : GetChildren())
        if (c->Sub() == sub) return c;
    return nullptr;
}

std::vector<WMDIChild*> WMDIParent::GetChildren() const {
    std::vector<WMDIChild*> children;
    QMdiArea* area = Area();
    if (!area) return children;
    // Qt lists sub-windows in the order they were created unless told otherwise. Those whose
    // widget is not a WMDIChild are left out.
    for (QMdiSubWindow* sub : area->subWindowList())
        if (auto* c = dynamic_cast<WMDIChild*>(WWindow::FromWidget(sub->widget())))
            children.push_back(c);
    return children;
}

WRect WMDIParent::GetChildAreaRectangle() const {
    QMdiArea* area = Area();
    return area ? wqt::rect(area->geometry()) : GetClientRectangle();
}

// Counts from the top: with A, B, C stacked from bottom to top, C is 0 and A is 2. A child of
// another frame gives -1.
int WMDIParent::GetZIndex(const WMDIChild* child) const {
    QMdiArea* area = Area();
    if (!area || !child || child->frame_ != this) return -1;
    // The stacking order runs from the bottom-most window to the topmost.
    QList<QMdiSubWindow*> order = area->subWindowList(QMdiArea::StackingOrder);
    for (qsizetype i = 0; i < order.size(); ++i)
        if (order[i] == child->Sub()) return int(order.size() - 1 - i);
    return -1;
}

void WMDIParent::PlaceAt(WMDIChild* child, int zIndex) {
    QMdiArea* area = Area();
    if (!area || !child || child->frame_ != this || !child->Sub()) return;
    QList<QMdiSubWindow*> order = area->subWindowList(QMdiArea::StackingOrder);
    QMdiSubWindow* sub = child->Sub();
    // Taken out first, so that the index counts only the other windows.
    order.removeAll(sub);
    if (zIndex <= 0 || order.isEmpty()) {
        sub->raise();
        return;
    }
    // Directly below the window that stays at zIndex - 1.
    qsizetype above = order.size() - zIndex;
    sub->stackUnder(order[std::max<qsizetype>(0, std::min(above, order.size() - 1))]);
}

namespace {

// The children an arrangement moves, bottom-most first.
QList<QMdiSubWindow*> arrangedChildren(QMdiArea* area) {
    QList<QMdiSubWindow*> children;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder))
        if (sub->isVisible() && !sub->isMinimized()) children.push_back(sub);
    return children;
}

// Moves the window into the area (and cuts it to the area's size, but not below its minimum),
// so that its title bar can be reached.
void keepInside(QMdiSubWindow* sub, QMdiArea* area) {
    // An area never laid out yet has no size of its own (Qt's default of 100 x 30): cutting a
    // window to it would lose the placement it is given before the frame shows.
    if (!sub || !area || !area->testAttribute(Qt::WA_Resized) || sub->isMaximized() ||
        sub->isMinimized())
        return;
    const QRect room = area->viewport()->rect();
    if (room.width() <= 0 || room.height() <= 0) return;
    QRect r = sub->geometry();
    // Size comes before position, which depends on it. In an area 800 wide, a window 300 wide at x
    // 700 moves to 500. If the minimum size exceeds the area, the outer max keeps the window at 0,
    // with its top left corner visible.
    r.setWidth(std::max(std::min(r.width(), room.width()), sub->minimumWidth()));
    r.setHeight(std::max(std::min(r.height(), room.height()), sub->minimumHeight()));
    r.moveLeft(std::max(0, std::min(r.left(), room.width() - r.width())));
    r.moveTop(std::max(0, std::min(r.top(), room.height() - r.height())));
    if (r != sub->geometry()) sub->setGeometry(r);
}

}  // namespace

void WMDIParent::Cascade() {
    QMdiArea* area = Area();
    if (!area) return;
    const QRect room = area->viewport()->rect();
    const QList<QMdiSubWindow*> children = arrangedChildren(area);
    // Restored before any placing, since keepInside skips maximized windows.
    for (QMdiSubWindow* sub : children)
        if (sub->isMaximized()) sub->showNormal();
    // Each window one title bar lower and to the right, at three quarters of the area, so that
    // every title bar shows; a step that would leave the area starts again at the corner.
    const int step = std::max(
        20, children.isEmpty() || !children.front()->widget() ? 0 : children.front()->widget()->y());
    const int width = std::max(room.width() * 3 / 4, 1);
    const int height = std::max(room.height() * 3 / 4, 1);
    int offset = 0;
    for (QMdiSubWindow* sub : children) {
        // In an area of 800 x 600 with a step of 30, windows are 600 x 450. The sixth sits at 150
        // and just fits, since 150 + 450 is 600; the seventh starts again at 0.
        if (offset + width > room.width() || offset + height > room.height()) offset = 0;
        sub->setGeometry(offset, offset, width, height);
        keepInside(sub, area);
        offset += step;
    }
}

// Horizontal gives rows of full width, otherwise columns of full height. Without children the loop
// does not run, so there is no division by zero.
void WMDIParent::Tile(bool horizontal) {
    QMdiArea* area = Area();
    if (!area) return;
    const QRect room = area->viewport()->rect();
    const QList<QMdiSubWindow*> children = arrangedChildren(area);
    const int count = int(children.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* sub = children[i];
        if (sub->isMaximized()) sub->showNormal();
        // The last one takes what the divisions left over.
        QRect r;
        if (horizontal) {
            // A height of 100 for three windows gives rows of 33, 33 and 34.
            const int h = room.height() / count;
            r = QRect(0, i * h, room.width(), i == count - 1 ? room.height() - i * h : h);
        } else {
            const int w = room.width() / count;
            r = QRect(i * w, 0, i == count - 1 ? room.width() - i * w : w, room.height());
        }
        sub->setGeometry(r);
        // May enlarge a window to its minimum size, so tiles can overlap in a small area.
        keepInside(sub, area);
    }
}

bool WMDIChild::Create(WMDIParent* parent, const std::string& resource,
                       const WResourceModule& module) {
    const WDialogTemplate* t = module.FindDialog(resource);
    if (!t || IsValid() || !parent || !parent->Area()) return false;
    return Create(parent, *t);
}

bool WMDIChild::Create(WMDIParent* parent, const WDialogTemplate& t) {
    if (IsValid() || !parent || !parent->Area()) return false;
    ownTemplate_ = t;
    // Set before creation, because the Create handlers may already call methods that check the
    // child's frame.
    frame_ = parent;
    auto* body = new QWidget();
    body->setAutoFillBackground(true);
    return CreateFromTemplate(parent, &ownTemplate_, body, [this, parent, body] {
        // Read before the body is put into a sub-window, while it still has the size taken from
        // the template.
        QSize size = body->size();
        QMdiSubWindow* sub = parent->Area()->addSubWindow(body);
        // The program's icon, else none: never the toolkit's logo.
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull()) {
            QPixmap blank(16, 16);
            blank.fill(Qt::transparent);
            icon = QIcon(blank);
        }
        sub->setWindowIcon(icon);
        // Takes the larger value in each direction: a hint of 200 x 150 and a body of 300 x 100
        // give 300 x 150.
        sub->resize(sub->sizeHint().expandedTo(size));
        sub->show();
        keepInside(sub, parent->Area());
    });
}

// Looked up from the body's parent each time, so no pointer has to be kept up to date. Null before
// the body is placed.
QMdiSubWindow* WMDIChild::Sub() const {
    QWidget* body = GetWidget();
    return body ? qobject_cast<QMdiSubWindow*>(body->parentWidget()) : nullptr;
}

WMDIChild::~WMDIChild() {
    // A child deleted without Destroy (its creation failed) must not stay the frame's active one.
    if (frame_ && frame_->active_ == this) frame_->active_ = nullptr;
    if (QMdiSubWindow* sub = Sub()) {
        // Hidden at once but deleted later, because one of the sub-window's own events may still
        // be in progress.
        sub->hide();
        sub->deleteLater();
    }
}

// Both widgets are switched: hiding the body alone would leave an empty frame, and a body hidden
// explicitly does not come back with its frame.
void WMDIChild::Show(bool visible) {
    if (QWidget* w = OuterWidget()) w->setVisible(visible);
    if (GetWidget()) GetWidget()->setVisible(visible);
}

bool WMDIChild::IsVisible() const {
    QWidget* w = OuterWidget();
    return w && w->isVisible();
}

void WMDIChild::Activate() {
    QMdiSubWindow* sub = Sub();
    if (sub && frame_ && frame_->Area()) {
        // A hidden child is shown and moved into reach before it becomes the active one.
        if (sub->isHidden()) sub->show();
        keepInside(sub, frame_->Area());
        frame_->Area()->setActiveSubWindow(sub);
    }
}

WRect WMDIChild::GetFrameRectangle() const {
    QMdiSubWindow* sub = Sub();
    return sub ? wqt::rect(sub->geometry()) : WRect{};
}

void WMDIChild::SetFrameRectangle(const WRect& r) {
    if (QMdiSubWindow* sub = Sub()) {
        sub->setGeometry(wqt::rect(r));
        // The rectangle may be cut or moved to fit the area, so GetFrameRectangle can return a
        // different one afterwards.
        keepInside(sub, frame_ ? frame_->Area() : nullptr);
    }
}

QWidget* WMDIChild::OuterWidget() const {
    QMdiSubWindow* sub = Sub();
    // During creation the body is not yet in a sub-window, and stands in for it.
    return sub ? static_cast<QWidget*>(sub) : GetWidget();
}

void WMDIChild::Destroy() {
    // Fetched before the base class destroys the form, since Sub needs the body to find it. The
    // QPointer turns null if the sub-window is deleted along the way.
    QPointer<QMdiSubWindow> sub = Sub();
    WForm::Destroy();
    if (frame_ && frame_->active_ == this) frame_->active_ = nullptr;
    if (sub) {
        sub->hide();
        sub->deleteLater();
    }
}
