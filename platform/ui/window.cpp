/*
 * Wraps one Qt widget per window and turns its Qt events into numbered events that run lists of
 * handlers. AttachWidget puts an event filter on the widget, and on the viewport of a scrolling
 * one. The filter offers an event to WidgetEvent, then to Translate, which fills a WEventData and
 * calls the handlers; their answer often decides whether Qt still delivers the event. Posted
 * messages take the same path through Qt's queue, while sent ones call the handlers directly. The
 * widget can vanish before the window object, so methods test the widget pointer first.
 */
#include "platform/ui/window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <optional>

#include "platform/ui/application.h"
#include "platform/ui/qt_private.h"

namespace {
const char* const kWindowProperty = "orvaneWindow";

// Carries two data words and a message number through Qt's event queue; Translate unpacks them
// into wParam, lParam and message.
struct UserEvent : QEvent {
    UserEvent(intptr_t a, intptr_t b, uint32_t m = 0)
        : QEvent(QEvent::Type(wqt::userEventType())), data(a), data2(b), message(m) {}
    intptr_t data;
    intptr_t data2;
    uint32_t message;  // 0: a user event, else a posted message
};
}  // namespace

int wqt::userEventType() {
    // The number is registered once, on the first call, and then stays the same, so that posting
    // and Translate agree on it.
    static int type = QEvent::registerEventType();
    return type;
}

// ---- events ----

WHandlerId WEventGenerator::AddEventHandler(WEventId id, WEventHandler handler, bool first) {
    // The handler gets the current counter value, and the return below hands out that same value
    // before raising it: the first call returns 1, the second 2. Ids are not reused after a
    // removal, so an old id cannot remove a newer handler.
    Handler h{nextHandler_, id, std::move(handler)};
    if (first)
        handlers_.insert(handlers_.begin(), std::move(h));
    else
        handlers_.push_back(std::move(h));
    return nextHandler_++;
}

void WEventGenerator::RemoveEventHandler(WHandlerId handler) {
    // An id that is unknown or already removed matches nothing, so removing a handler twice does
    // no harm.
    std::erase_if(handlers_, [&](const Handler& h) { return h.id == handler; });
}

void WEventGenerator::RemoveEventHandlers(WEventId id) {
    std::erase_if(handlers_, [&](const Handler& h) { return h.event == id; });
}

bool WEventGenerator::HasEventHandler(WEventId id) const {
    return std::any_of(handlers_.begin(), handlers_.end(),
                       [&](const Handler& h) { return h.event == id; });
}

bool WEventGenerator::CallEventHandler(WEventId id, WEventData& data) {
    // A source set by the caller is kept, so one generator can raise an event on behalf of
    // another; the id is overwritten in any case.
    if (!data.source) data.source = this;
    data.id = id;
    // Handlers may add or remove handlers (also themselves): run over the ids taken now and skip
    // those removed meanwhile.
    std::vector<WHandlerId> ids;
    for (const auto& h : handlers_)
        if (h.event == id) ids.push_back(h.id);
    // Each id is looked up afresh because a handler may have changed the vector, which invalidates
    // iterators into it. Handlers added during the run wait for the next event.
    for (WHandlerId hid : ids) {
        auto it = std::find_if(handlers_.begin(), handlers_.end(),
                               [&](const Handler& h) { return h.id == hid; });
        if (it == handlers_.end()) continue;
        WEventHandler fn = it->fn;  // the handler may remove itself while it runs
        if (fn(data)) return true;
    }
    return false;
}

bool WEventGenerator::CallEventHandler(WEventId id) {
    // The data is local, so whatever the handlers write into it, such as a result, is lost;
    // callers that need it pass their own.
    WEventData data;
    return CallEventHandler(id, data);
}

// ---- windows ----

struct WWindow::Impl {
    // A QPointer turns null when Qt deletes the widget, for instance together with its parent;
    // that null is how the window learns its widget is gone.
    QPointer<QWidget> widget;
    QPointer<QWidget> input;  // the viewport of a scrolling widget, which gets its mouse events
    QObject* filter = nullptr;
    // Depth of events being filtered now, more than 1 when a handler causes another event. The
    // destructor reads it to choose between deleting at once and deleting later.
    int inEvent = 0;
    // Dragging the window's items: the tag, where the left button went down, and whether the
    // drag has started; the tags of drags dropped here.
    std::string dragTag;
    // In screen coordinates; empty unless the latest button press seen was the left one and no
    // release has followed.
    std::optional<QPointF> pressedAt;
    bool dragging = false;
    std::vector<std::string> dropTags;
    // Cleared when the window object is destroyed, which a handler may do while its event runs.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Sits between Qt and the widget. Returning true from eventFilter stops the event there; false
// lets the widget handle it as usual.
class WWindowEventFilter : public QObject {
public:
    explicit WWindowEventFilter(WWindow* w) : window_(w) {}
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool Translate(QWidget* widget, QEvent* e);
    // A drag of the window's items; true when the event is the drag's.
    bool DragEvent(QEvent* e);
    WWindow* window_;
};

bool WWindowEventFilter::eventFilter(QObject* watched, QEvent* e) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    // A scrolling widget has the filter on itself and on its viewport, so one window sees two
    // event streams; this branch thins out the viewport's.
    if (widget == window_->impl_->input && widget != window_->impl_->widget) {
        // Only the mouse events of the viewport belong to the window (its moves while its items
        // may be dragged).
        auto t = e->type();
        const bool move = t == QEvent::MouseMove && !window_->impl_->dragTag.empty();
        // Double clicks are not let through here, nor are moves without a drag tag, so for those
        // the viewport works as plain Qt.
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease &&
            t != QEvent::Wheel && !move)
            return false;
    } else if (widget != window_->impl_->widget) {
        return false;
    }
    // A copy of the shared flag outlives the window. If a handler deletes the window, impl_ is
    // gone, and the counter below may be lowered only while the flag is still true.
    std::shared_ptr<bool> alive = window_->impl_->alive;
    ++window_->impl_->inEvent;
    // WidgetEvent has the first say: when a derived window consumes the event there, Translate
    // does not run and no handler is called for it.
    bool consumed = window_->WidgetEvent(e) || Translate(widget, e);
    if (*alive) --window_->impl_->inEvent;
    return consumed;
}

// The window under a point of the screen that takes drags of the tag, and the point in it.
static WWindow* dropTarget(const QPointF& global, const std::string& tag, WPoint& at) {
    // Starts at the innermost widget and climbs. A viewport does not carry the window property
    // itself, so the search passes it and finds the window at the scroll area above.
    for (QWidget* under = QApplication::widgetAt(global.toPoint()); under;
         under = under->parentWidget()) {
        WWindow* w = WWindow::FromWidget(under);
        if (!w || !w->AcceptsDragTag(tag)) continue;
        QWidget* input = under;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(under)) input = area->viewport();
        // For a scroll area the point is relative to the viewport, matching the coordinates its
        // mouse events use.
        const QPointF local = input->mapFromGlobal(global);
        at = {int(local.x()), int(local.y())};
        return w;
    }
    return nullptr;
}

// Follows a drag through press, move and release. The press only records the position and returns
// false, so a plain click still selects; from the start of the drag on, moves and the left release
// are consumed.
bool WWindowEventFilter::DragEvent(QEvent* e) {
    WWindow::Impl& impl = *window_->impl_;
    if (impl.dragTag.empty()) return false;
    auto* m = static_cast<QMouseEvent*>(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        impl.dragging = false;
        impl.pressedAt.reset();
        if (m->button() == Qt::LeftButton) impl.pressedAt = m->globalPosition();
        return false;
    case QEvent::MouseMove:
        if (!impl.pressedAt || !(m->buttons() & Qt::LeftButton)) return false;
        if (!impl.dragging) {
            // Manhattan length adds the horizontal and vertical distance: with a start distance of
            // 10, moving 6 right and 5 down gives 11 and starts the drag, while 4 and 5 gives 9
            // and does not.
            if ((m->globalPosition() - *impl.pressedAt).manhattanLength() <
                QApplication::startDragDistance())
                return false;
            // Set before the handlers run, so BeginDrag is raised once per drag.
            impl.dragging = true;
            window_->CallEventHandler(WEventId::BeginDrag);
        }
        return true;  // the items go, the selection stays as it was
    case QEvent::MouseButtonRelease: {
        // The state is copied and then cleared before any drop handler runs, so the drag is over
        // by the time DropItems arrives. A drag released over no matching window is still
        // consumed, without an event.
        const bool dropped = impl.dragging && m->button() == Qt::LeftButton;
        impl.dragging = false;
        impl.pressedAt.reset();
        if (!dropped) return false;
        // lParam points at this local copy, which stays valid through the call even if a handler
        // changes the window's drag tag. Receivers must not keep the pointer.
        std::string tag = impl.dragTag;
        WEventData d;
        if (WWindow* target = dropTarget(m->globalPosition(), tag, d.point)) {
            d.lParam = reinterpret_cast<intptr_t>(&tag);
            target->CallEventHandler(WEventId::DropItems, d);
        }
        return true;
    }
    default: return false;
    }
}

// Maps one Qt event to window events. For notifications such as focus and size the handlers'
// answer is ignored and false returned, so the widget still does its own work.
bool WWindowEventFilter::Translate(QWidget* widget, QEvent* e) {
    WWindow* w = window_;
    switch (e->type()) {
    case QEvent::FocusIn: w->CallEventHandler(WEventId::GotFocus); return false;
    case QEvent::FocusOut: {
        // Focus that leaves for another window or a menu comes back by itself: only a move inside
        // the window counts as leaving the control.
        auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            w->CallEventHandler(WEventId::LostFocus);
        return false;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        WEventData d;
        d.wParam = wqt::virtualKey(k->key());
        d.modifiers = wqt::modifiers(k->modifiers());
        // A key that maps to 0 raises no KeyDown but can still give a Character below. A KeyDown
        // answered true suppresses the Character.
        if (d.wParam != 0 && w->CallEventHandler(WEventId::KeyDown, d)) return true;
        // The character the key types, for windows that take text themselves.
        QString text = k->text();
        if (text.size() == 1 && w->HasEventHandler(WEventId::Character)) {
            char16_t c = text.at(0).unicode();
            // One UTF-16 unit from 1 to 255 passes: é (233) is reported, € (8364) is left to the
            // widget.
            if (c == 0 || c > 255) return false;
            WEventData ch;
            ch.wParam = c;
            ch.modifiers = d.modifiers;
            return w->CallEventHandler(WEventId::Character, ch);
        }
        return false;
    }
    // Qt sends this before it tries a key as a shortcut. Without a KeyFilter handler, or when none
    // answers true, the shortcut keeps its normal course.
    case QEvent::ShortcutOverride: {
        if (!w->HasEventHandler(WEventId::KeyFilter)) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        WEventData d;
        d.wParam = wqt::virtualKey(k->key());
        d.modifiers = wqt::modifiers(k->modifiers());
        if (d.wParam == 0 || !w->CallEventHandler(WEventId::KeyFilter, d)) return false;
        // Accepted, the key reaches the widget as a key press instead of the shortcut.
        e->accept();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // Runs first, so a move or release that belongs to a drag does not also appear as
        // MouseMove or LeftButtonUp.
        if (DragEvent(e)) return true;
        auto* m = static_cast<QMouseEvent*>(e);
        WEventData d;
        d.point = {int(m->position().x()), int(m->position().y())};
        d.modifiers = wqt::modifiers(m->modifiers());
        // Widgets with this property report the full set of mouse events. Others report just the
        // left press and right release, and Qt handles the rest.
        const bool paintBox = widget->property("orvanePaintBox").toBool();
        const bool left = m->button() == Qt::LeftButton, right = m->button() == Qt::RightButton;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (left) return w->CallEventHandler(WEventId::LeftButtonDown, d);
            if (right && paintBox) w->CallEventHandler(WEventId::RightButtonDown, d);
            return false;
        case QEvent::MouseButtonRelease:
            if (right) return w->CallEventHandler(WEventId::RightButtonUp, d);
            if (left && paintBox) return w->CallEventHandler(WEventId::LeftButtonUp, d);
            return false;
        case QEvent::MouseButtonDblClick:
            // Lists and trees report their double clicks themselves.
            if (left && paintBox) return w->CallEventHandler(WEventId::DoubleClick, d);
            return false;
        default:
            if (!paintBox) return false;
            // A move event names no button of its own, so the held state comes from buttons()
            // instead of button().
            d.wParam = (m->buttons() & Qt::LeftButton) ? 1 : 0;
            return w->CallEventHandler(WEventId::MouseMove, d);
        }
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(e);
        WEventData d;
        // Only the vertical distance counts; a purely horizontal scroll gives 0 and goes on to the
        // widget.
        d.wParam = wheel->angleDelta().y();
        d.point = {int(wheel->position().x()), int(wheel->position().y())};
        d.modifiers = wqt::modifiers(wheel->modifiers());
        return d.wParam != 0 && w->CallEventHandler(WEventId::MouseWheel, d);
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(e);
        std::vector<std::string> files;
        if (const QMimeData* data = drop->mimeData())
            for (const QUrl& url : data->urls())
                if (url.isLocalFile()) files.push_back(wqt::str(url.toLocalFile()));
        // Needs at least one local file and a DropFiles handler. Enter and move are accepted on
        // the same terms as the drop, so the cursor shows beforehand whether a drop will work.
        if (files.empty() || !w->HasEventHandler(WEventId::DropFiles)) return false;
        drop->acceptProposedAction();
        if (e->type() == QEvent::Drop) {
            WEventData d;
            // The list lives on this stack frame, so a handler must copy the paths it wants to
            // keep.
            d.lParam = reinterpret_cast<intptr_t>(&files);
            w->CallEventHandler(WEventId::DropFiles, d);
        }
        return true;
    }
    case QEvent::Resize: {
        auto* r = static_cast<QResizeEvent*>(e);
        WEventData d;
        d.rect = {0, 0, r->size().width(), r->size().height()};
        w->CallEventHandler(WEventId::Size, d);
        return false;
    }
    case QEvent::Paint: {
        // Without a Paint handler the widget draws itself; with one, its own painting is replaced,
        // since true is returned below.
        if (!w->HasEventHandler(WEventId::Paint)) return false;
        QPainter painter(widget);
        WCanvas canvas(&painter);
        canvas.SetFont(w->GetFont());
        auto* p = static_cast<QPaintEvent*>(e);
        WEventData d;
        d.canvas = &canvas;
        d.rect = wqt::rect(p->rect());
        // An EraseBackground handler that answers true has drawn the background itself; otherwise
        // the repaint area is filled from the palette before Paint draws over it.
        if (!w->CallEventHandler(WEventId::EraseBackground, d))
            painter.fillRect(p->rect(), widget->palette().color(widget->backgroundRole()));
        w->CallEventHandler(WEventId::Paint, d);
        return true;
    }
    default:
        // The number is obtained at run time and so cannot be a case label.
        if (e->type() == wqt::userEventType()) {
            auto* u = static_cast<UserEvent*>(e);
            WEventData d;
            d.wParam = u->data;
            d.lParam = u->data2;
            d.message = u->message;
            // Message number 0 marks a user event, so a message posted with number 0 would arrive
            // as User.
            w->CallEventHandler(u->message ? WEventId::Message : WEventId::User, d);
            return true;
        }
        return false;
    }
}

WWindow::WWindow() : impl_(std::make_unique<Impl>()) {}

WWindow::~WWindow() {
    *impl_->alive = false;
    // The filter and the property go first, so that deleting the widget raises no events here and
    // FromWidget no longer finds this window.
    if (QWidget* w = impl_->widget) {
        w->removeEventFilter(impl_->filter);
        w->setProperty(kWindowProperty, QVariant());
        // Inside an event Qt is still using the widget, and the filter is still on the call stack;
        // deleteLater puts both deletions off until control is back in the event loop.
        if (impl_->inEvent)
            w->deleteLater();
        else
            delete w;
    }
    if (impl_->inEvent && impl_->filter)
        impl_->filter->deleteLater();
    else
        delete impl_->filter;
}

void WWindow::AttachWidget(QWidget* widget, WWindow* parent) {
    parent_ = parent;
    impl_->widget = widget;
    // Stores the window's address on the widget, which is what FromWidget reads back. Destroy and
    // the destructor clear it, so no stale address is left.
    widget->setProperty(kWindowProperty, QVariant::fromValue(quintptr(this)));
    // One filter serves the window for life and is reused if another widget is attached.
    if (!impl_->filter) impl_->filter = new WWindowEventFilter(this);
    widget->installEventFilter(impl_->filter);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        impl_->input = area->viewport();
        area->viewport()->installEventFilter(impl_->filter);
    }
}

bool WWindow::WidgetEvent(void*) { return false; }

QWidget* WWindow::GetWidget() const { return impl_->widget; }

bool WWindow::SetParent(WWindow* parent) {
    if (!impl_->widget || !parent || !parent->GetWidget()) return false;
    // Qt hides a widget and moves it to the origin when its parent changes, so rectangle and
    // visibility are saved here and put back afterwards.
    QRect r = impl_->widget->geometry();
    // isVisibleTo asks whether the child would show if its parent did. isVisible would report
    // false under a hidden form and leave the child hidden for good.
    bool visible = impl_->widget->isVisibleTo(impl_->widget->parentWidget());
    impl_->widget->setParent(parent->GetWidget());
    impl_->widget->setGeometry(r);
    impl_->widget->setVisible(visible);
    parent_ = parent;
    return true;
}

WWindow* WWindow::FromWidget(const QWidget* widget) {
    if (!widget) return nullptr;
    QVariant v = widget->property(kWindowProperty);
    return v.isValid() ? reinterpret_cast<WWindow*>(v.value<quintptr>()) : nullptr;
}

void WWindow::PostUserEvent(intptr_t data, intptr_t data2) {
    // Qt's queue owns the event once posted and deletes it after delivery, hence the plain new.
    if (QWidget* w = impl_->widget) QCoreApplication::postEvent(w, new UserEvent(data, data2));
}

void WWindow::PostMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {
    if (QWidget* w = impl_->widget)
        QCoreApplication::postEvent(w, new UserEvent(wParam, lParam, message));
}

// Returns what a handler stored in the data's result: 0 when no handler set it or when the widget
// is gone.
intptr_t WWindow::SendMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {
    QWidget* w = impl_->widget;
    if (!w) return 0;
    auto deliver = [this, message, wParam, lParam] {
        WEventData d;
        d.wParam = wParam;
        d.lParam = lParam;
        d.message = message;
        CallEventHandler(WEventId::Message, d);
        return d.result;
    };
    // A blocking queued call to the caller's own thread would wait for itself forever, so that
    // case calls the handlers directly.
    if (QThread::currentThread() == w->thread()) return deliver();
    intptr_t result = 0;
    QMetaObject::invokeMethod(
        w, [&] { result = deliver(); }, Qt::BlockingQueuedConnection);
    return result;
}

bool WWindow::IsValid() const { return impl_->widget != nullptr; }

void WWindow::Destroy() {
    QWidget* w = impl_->widget;
    if (!w) return;
    CallEventHandler(WEventId::Destroy);
    // Read again because a Destroy handler may have destroyed the widget already; the second test
    // then ends the call.
    w = impl_->widget;
    if (!w) return;
    // Cleared at once, so IsValid is false from here on although Qt deletes the widget later. The
    // WWindow object itself lives on.
    impl_->widget = nullptr;
    w->removeEventFilter(impl_->filter);
    w->setProperty(kWindowProperty, QVariant());
    w->hide();
    w->deleteLater();
}

std::vector<WWindow*> WWindow::TopLevelWindows() {
    std::vector<WWindow*> windows;
    if (!QApplication::instance()) return windows;
    QWidget* active = QApplication::activeWindow();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        WWindow* window = FromWidget(w);
        if (!window) continue;
        // The active window goes to the front; the others keep the order of Qt's list, which is
        // not a stacking order.
        if (w == active)
            windows.insert(windows.begin(), window);
        else
            windows.push_back(window);
    }
    return windows;
}

void WWindow::BringToFront() {
    QWidget* w = impl_->widget ? impl_->widget->window() : nullptr;
    if (!w) return;
    // Removes just the minimized bit, so a window that was maximized before comes back maximized.
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
}

std::string WWindow::GetText() const {
    return impl_->widget ? wqt::str(impl_->widget->windowTitle()) : std::string();
}

void WWindow::SetText(const std::string& text) {
    if (impl_->widget) impl_->widget->setWindowTitle(wqt::str(text));
}

WFont WWindow::GetFont() const {
    return impl_->widget ? wqt::font(impl_->widget->font()) : WFont();
}

void WWindow::SetFont(const WFont& font) {
    if (impl_->widget) impl_->widget->setFont(wqt::font(font));
}

void WWindow::SetColors(WColor text, WColor background) {
    QWidget* w = impl_->widget;
    if (!w) return;
    QPalette p = w->palette();
    // Kinds of widget read different palette roles for their text and background, so all the roles
    // involved get the same colour.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(role, wqt::color(text));
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
        p.setColor(role, wqt::color(background));
    w->setPalette(p);
    w->setAutoFillBackground(true);
    // A style sheet above the window (a tab control's, say) would hide the palette's colours.
    w->setStyleSheet(QStringLiteral("color: %1; background-color: %2;")
                         .arg(wqt::color(text).name(), wqt::color(background).name()));
}

void WWindow::SetMinimumTrackingSize(int width, int height) {
    if (impl_->widget) impl_->widget->setMinimumSize(width, height);
}

void WWindow::SetDragTag(const std::string& tag) { impl_->dragTag = tag; }

void WWindow::AcceptDragTags(const std::vector<std::string>& tags) { impl_->dropTags = tags; }

bool WWindow::AcceptsDragTag(const std::string& tag) const {
    return std::find(impl_->dropTags.begin(), impl_->dropTags.end(), tag) != impl_->dropTags.end();
}

void WWindow::AcceptDroppedFiles(bool accept) {
    // Qt sends drag events only to widgets that accept drops; a DropFiles handler is needed as
    // well before Translate takes the files.
    if (impl_->widget) impl_->widget->setAcceptDrops(accept);
}

void WWindow::SetToolTip(const std::string& text) {
    if (impl_->widget) impl_->widget->setToolTip(wqt::str(text));
}

WRect WWindow::GetRectangle() const {
    return impl_->widget ? wqt::rect(impl_->widget->geometry()) : WRect{};
}

void WWindow::SetRectangle(const WRect& r) {
    if (impl_->widget) impl_->widget->setGeometry(wqt::rect(r));
}

WRect WWindow::GetClientRectangle() const {
    return impl_->widget ? wqt::rect(impl_->widget->rect()) : WRect{};
}

void WWindow::Move(int x, int y) {
    if (impl_->widget) impl_->widget->move(x, y);
}

void WWindow::SetSize(int w, int h) {
    if (impl_->widget) impl_->widget->resize(w, h);
}

void WWindow::SetHeight(int h) {
    if (impl_->widget) impl_->widget->resize(impl_->widget->width(), h);
}

void WWindow::Show(bool visible) {
    if (impl_->widget) impl_->widget->setVisible(visible);
}

bool WWindow::IsVisible() const { return impl_->widget && impl_->widget->isVisible(); }

void WWindow::Enable(bool enabled) {
    if (impl_->widget) impl_->widget->setEnabled(enabled);
}

bool WWindow::IsEnabled() const { return impl_->widget && impl_->widget->isEnabled(); }

void WWindow::SetFocus() {
    if (impl_->widget) impl_->widget->setFocus(Qt::OtherFocusReason);
}

bool WWindow::HasFocus() const { return impl_->widget && impl_->widget->hasFocus(); }

WPoint WWindow::ToScreen(WPoint point) const {
    // Uses the viewport when there is one, so a point from a mouse event maps back correctly.
    // Without a widget the point is returned unchanged.
    QWidget* w = impl_->input ? impl_->input.data() : impl_->widget.data();
    if (!w) return point;
    QPoint global = w->mapToGlobal(QPoint(point.x, point.y));
    return {global.x(), global.y()};
}

void WWindow::Invalidate(bool) {
    // Queues a repaint, and Qt merges several into one; the erase argument has no effect. Update
    // below repaints before it returns.
    if (impl_->widget) impl_->widget->update();
}

void WWindow::Invalidate(const WRect& r, bool) {
    if (impl_->widget) impl_->widget->update(wqt::rect(r));
}

void WWindow::Update() {
    if (impl_->widget) impl_->widget->repaint();
}

void WWindow::Center(WWindow* over) {
    QWidget* w = impl_->widget;
    if (!w) return;
    QRect area;
    if (over && over->GetWidget()) {
        QWidget* o = over->GetWidget();
        area = QRect(o->mapToGlobal(QPoint(0, 0)), o->size());
    } else if (QScreen* s = w->screen()) {
        area = s->availableGeometry();
    }
    // On a 1920 by 1040 area at the origin the centre is (959, 519), so a 400 by 300 window goes
    // to (759, 369).
    QPoint topLeft = area.center() - QPoint(w->width() / 2, w->height() / 2);
    // The position so far is in screen coordinates, but a child widget is moved in those of its
    // parent.
    if (w->parentWidget() && !w->isWindow()) topLeft = w->parentWidget()->mapFromGlobal(topLeft);
    w->move(topLeft);
}

bool WWindow::Close() {
    if (!impl_->widget) return true;
    // QueryClose answered true refuses and leaves the window open. Close answered true means a
    // handler has dealt with the closing itself: Destroy is skipped, yet the result is still true.
    if (CallEventHandler(WEventId::QueryClose)) return false;
    if (!CallEventHandler(WEventId::Close)) Destroy();
    return true;
}

// ---- dialog units ----

WDialogUnits WDialogUnits::ForFont(const WFont& f) {
    // Must come before the font metrics, as Qt needs its application object to measure fonts.
    WApplication::Initialize();
    QFontMetrics m(wqt::font(f));
    WDialogUnits u;
    // The average width of the Latin letters, rounded, as dialog units are defined.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The string has 52 letters, so dividing by 26 gives twice the average, and adding 1 before
    // halving rounds it: a width of 390 gives 15, then 16 / 2 = 8 for an average of 7.5.
    u.averageCharWidth = (m.horizontalAdvance(letters) / 26 + 1) / 2;
    u.charHeight = m.height();
    return u;
}

// A horizontal unit is a quarter of the average width, a vertical one an eighth of the height;
// adding half the divisor rounds sizes that are not negative. With a width of 7, 50 units give 352
// / 4 = 88 pixels.
int WDialogUnits::X(int units) const { return (units * averageCharWidth + 2) / 4; }
int WDialogUnits::Y(int units) const { return (units * charHeight + 4) / 8; }

WRect WDialogUnits::ToPixels(int x, int y, int cx, int cy) const {
    // Position and size are rounded separately, so an edge can differ by a pixel from converting
    // the sum: at width 6, X(1) + X(1) is 4 but X(2) is 3.
    return WRect{X(x), Y(y), X(cx), Y(cy)};
}
