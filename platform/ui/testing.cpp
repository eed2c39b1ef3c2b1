/*
 * Drives windows from test code as a user would and reads back what they show. The input helpers
 * first resolve a window to the Qt widget that should get the event, then send it through QTest or
 * as a hand-made Qt event. Without a widget they do nothing or return a fallback value. Answers to
 * modal dialogs are left in hooks beforehand, since a modal call does not return to the test until
 * it ends. The remaining helpers render windows to images, find controls by name and check a
 * form's layout.
 */
#include "platform/ui/testing.h"

#include <chrono>

#include <QAbstractScrollArea>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QHeaderView>
#include <QImage>
#include <QTreeView>
#include <QWheelEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt_private.h"
#include "platform/ui/window.h"

namespace wtesting {

void EnsureApplication() { WApplication::Initialize(); }

bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    bool ok = false;
    WApplication::WaitWhileHandlingEvents([&] {
        // The condition is tested before the clock, so one that becomes true just as the time runs
        // out still counts as met. The result is that of the last test.
        ok = condition();
        return ok || std::chrono::steady_clock::now() > deadline;
    });
    return ok;
}

void ProcessEvents() { WApplication::ProcessEvents(); }

namespace {
QWidget* focusTarget(WWindow& window) {
    QWidget* w = window.GetWidget();
    if (!w) return nullptr;
    // Keys go to the widget that has the focus when it is the window itself or lies inside it.
    // Otherwise the window's focus proxy or the window's own widget gets them, so a test can type
    // into a window that lacks the focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == w || w->isAncestorOf(focus))) return focus;
    if (focus && focus->window() == w->window() && w->window() == w) return focus;
    return w->focusProxy() ? w->focusProxy() : w;
}

QWidget* mouseTarget(WWindow& window) {
    QWidget* w = window.GetWidget();
    // A scroll area takes its mouse input on the viewport, so points given for such a window count
    // from the viewport's corner, not from the outer frame.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area->viewport();
    return w;
}
}  // namespace

void TypeText(WWindow& window, const std::string& text) {
    QWidget* target = focusTarget(window);
    if (target) QTest::keyClicks(target, wqt::str(text));
}

void PressKey(WWindow& window, int key, unsigned modifiers) {
    QWidget* target = focusTarget(window);
    // A key without a Qt match gives 0, and nothing is sent.
    int qtKey = wqt::qtKey(key);
    if (target && qtKey) QTest::keyClick(target, Qt::Key(qtKey), wqt::qtModifiers(modifiers));
}

void DeliverKey(WWindow& window, int key, unsigned modifiers) {
    QWidget* target = focusTarget(window);
    // The key goes to the native window of the top level, and Qt itself chooses the widget that
    // receives it; the target serves only to find that window. The handle is null until the native
    // window has been created, and then no key is sent.
    QWindow* top = target ? target->window()->windowHandle() : nullptr;
    int qtKey = wqt::qtKey(key);
    if (top && qtKey) QTest::keyClick(top, Qt::Key(qtKey), wqt::qtModifiers(modifiers));
}

void Click(WWindow& window, WPoint point, bool doubleClick) {
    QWidget* target = mouseTarget(window);
    if (!target) return;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(point.x, point.y));
    // The plain click above has already been delivered, so its handlers run before those of the
    // double click.
    if (doubleClick)
        QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(point.x, point.y));
}

void RightClick(WWindow& window, WPoint point) {
    QWidget* target = mouseTarget(window);
    if (target)
        QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, QPoint(point.x, point.y));
}

WPoint ClickedOnScreen(WWindow& window, WPoint point) {
    QWidget* target = mouseTarget(window);
    if (!target) return point;
    const QPoint global = target->mapToGlobal(QPoint(point.x, point.y));
    return {global.x(), global.y()};
}

void Drag(WWindow& window, const std::vector<WPoint>& points) {
    QWidget* target = mouseTarget(window);
    if (!target || points.empty()) return;
    // As in Qt's own events, button is the one that changed and held is the state afterwards: a
    // press has left and left, a move none and left, a release left and none.
    auto send = [&](QEvent::Type type, WPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QPointF local(p.x, p.y);
        QMouseEvent e(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    // A single point gives a press and a release at the same place, with no move between.
    send(QEvent::MouseButtonPress, points.front(), Qt::LeftButton, Qt::LeftButton);
    for (std::size_t i = 1; i < points.size(); ++i)
        send(QEvent::MouseMove, points[i], Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, Qt::NoButton);
}

void DragTo(WWindow& from, WPoint start, WWindow& to, WPoint end) {
    QWidget* source = mouseTarget(from);
    QWidget* target = mouseTarget(to);
    if (!source || !target) return;
    const QPointF startLocal(start.x, start.y);
    const QPointF endGlobal = target->mapToGlobal(QPointF(end.x, end.y));
    auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button,
                    Qt::MouseButtons held) {
        // Each event goes to the source, even over the other window, because the widget that was
        // pressed keeps the mouse until the release. The local position is therefore mapped back
        // to the source and may lie outside it.
        QMouseEvent e(type, source->mapFromGlobal(global), global, button, held, Qt::NoModifier);
        QApplication::sendEvent(source, &e);
    };
    const QPointF startGlobal = source->mapToGlobal(startLocal);
    send(QEvent::MouseButtonPress, startGlobal, Qt::LeftButton, Qt::LeftButton);
    // A stop halfway gives the source a move before the one that arrives: from 100,100 to 300,200
    // it passes 200,150.
    send(QEvent::MouseMove, (startGlobal + endGlobal) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, endGlobal, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, endGlobal, Qt::LeftButton, Qt::NoButton);
}

bool DropFiles(WWindow& window, WPoint point, const std::vector<std::string>& paths) {
    QWidget* root = window.GetWidget();
    if (!root) return false;
    // The point is in the window's coordinates; where no child lies under it, the window itself is
    // the candidate.
    QWidget* target = root->childAt(point.x, point.y);
    if (!target) target = root;
    // As the windowing system does: the drag goes to the nearest widget that takes drops.
    while (target && !target->acceptDrops())
        target = target != root ? target->parentWidget() : nullptr;
    // The search ends at the window, so a parent that takes drops is not considered.
    if (!target) return false;
    // Both events only point to this object, so it has to outlive them.
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(wqt::str(path)));
    data.setUrls(urls);
    // Drop positions are relative to the receiving widget, which is the window or one of its
    // descendants here, as mapFrom requires.
    const QPointF at = target->mapFrom(root, QPointF(point.x, point.y));
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A widget that refuses the drag when it enters gets no drop.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

void Hover(WWindow& window, WPoint point) {
    QWidget* target = mouseTarget(window);
    if (!target) return;
    QPointF local(point.x, point.y);
    // No button is held, and Qt passes such a move on only to widgets that have mouse tracking
    // switched on.
    QMouseEvent e(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

std::string ToolTipOf(WWindow& window) {
    QWidget* w = window.GetWidget();
    return w ? w->toolTip().toStdString() : std::string();
}

void ClickHeading(WWindow& tree, int column) {
    auto* view = qobject_cast<QTreeView*>(tree.GetWidget());
    if (!view || view->isHeaderHidden()) return;
    QHeaderView* header = view->header();
    // The middle of the heading keeps clear of the edges, where a press would start a resize. A
    // section at 100 that is 60 wide is clicked at 130; the position already allows for horizontal
    // scrolling.
    int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(x, header->height() / 2));
}

void DragHeadingEdge(WWindow& tree, int column, int dx) {
    auto* view = qobject_cast<QTreeView*>(tree.GetWidget());
    if (!view || view->isHeaderHidden()) return;
    QHeaderView* header = view->header();
    QWidget* target = header->viewport();
    const int y = header->height() / 2;
    // The last pixel of the section, within reach of the resize handle: a section at 100 that is
    // 60 wide has its edge at 159.
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held) {
        QPointF local(x, y);
        QMouseEvent e(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    // The cursor first rests on the edge, as the user's does before pressing.
    send(QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    // Multiplying before dividing makes the fourth step land exactly on dx: for dx = 10 the moves
    // are 2, 5, 7 and 10. The release then adds no jump.
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, edge + dx * step / 4, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, edge + dx, Qt::LeftButton, Qt::NoButton);
}

bool SaveMenuImage(WMenu& menu, const std::string& path) {
    QWidget* w = menu.GetMenuWidget();
    if (!w) return false;
    // A menu that has not been shown may lack its style and final size, so both are settled before
    // it is drawn.
    w->ensurePolished();
    w->adjustSize();
    return wqt::savePng(w->grab().toImage(), path);
}

void OpenMenu(WMenu& popup) {
    auto* menu = qobject_cast<QMenu*>(popup.GetMenuWidget());
    if (!menu) return;
    // popup returns at once, where exec would wait until the menu closes. The menu's about-to-show
    // handlers still run, so entries they update are current afterwards.
    menu->popup(QPoint(0, 0));
    ProcessEvents();
    menu->hide();
    ProcessEvents();
}

void Wheel(WWindow& window, WPoint point, int delta) {
    QWidget* target = mouseTarget(window);
    if (!target) return;
    QPointF local(point.x, point.y);
    // The delta is Qt's angle delta, in eighths of a degree; a usual wheel notch is 120, positive
    // away from the user. The pixel delta stays empty.
    QWheelEvent e(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

bool SaveImage(WWindow& window, const std::string& path) {
    QWidget* w = window.GetWidget();
    if (!w) return false;
    // An MDI child is shown with its frame window.
    QWidget* outer =
        w->parentWidget() && w->parentWidget()->inherits("QMdiSubWindow") ? w->parentWidget() : w;
    // Lets pending layout and updates finish, so the picture shows the current state.
    ProcessEvents();
    return wqt::savePng(outer->grab().toImage(), path);
}

bool SaveScreenImage(const std::string& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 stands for the whole screen, so other windows on it are in the picture too.
    return screen && wqt::savePng(screen->grabWindow(0).toImage(), path);
}

WColor PixelAt(WWindow& window, WPoint point) {
    QWidget* w = window.GetWidget();
    if (!w) return WColor();
    ProcessEvents();
    QImage image = w->grab().toImage();
    // The grabbed image is in device pixels while the point is in logical ones: at a ratio of 2,
    // point 10,5 reads pixel 20,10.
    qreal ratio = image.devicePixelRatio();
    return wqt::color(image.pixelColor(int(point.x * ratio), int(point.y * ratio)));
}

void OnNextModal(std::function<void(WDialog&)> fn) {
    // Focus moves only inside the active window: wait until the dialog is it.
    detail::modalHook() = [fn = std::move(fn)](WDialog& d) {
        // A dialog that ended itself before it showed is never active.
        if (QWidget* w = d.GetWidget(); w && w->isVisible()) {
            // The wait lasts at most five seconds and its result is ignored, so fn runs even if
            // the dialog does not become active.
            w->activateWindow();
            (void)QTest::qWaitForWindowActive(w, 5000);
        }
        fn(d);
    };
}

// Drops a responder that was not used, so that it cannot answer a later dialog. The file dialog
// hook is separate and stays.
void ForgetNextModal() { detail::modalHook() = nullptr; }

void OnNextFileDialog(std::function<void(const std::vector<std::string>&)> fn) {
    detail::fileDialogHook() = std::move(fn);
}

bool ShowsIcon(WWindow& window) {
    QWidget* widget = window.GetWidget();
    if (!widget) return false;
    // A child of a frame shows the icon of the sub-window that holds it.
    QWidget* titled = widget->window();
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w->inherits("QMdiSubWindow")) {
            titled = w;
            break;
        }
    // A window without an icon gives an empty image, so the loops do not run and the answer is
    // false. One pixel that is not fully transparent is enough; which icon it is does not matter.
    const QImage image = titled->windowIcon().pixmap(QSize(16, 16)).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return true;
    return false;
}

WWindow* FindByName(WWindow& root, const std::string& name) {
    QWidget* w = root.GetWidget();
    if (!w) return nullptr;
    // Searches all levels below the root but not the root itself. Widgets that belong to no
    // WWindow are skipped, and the first match wins when names repeat.
    for (QWidget* child : w->findChildren<QWidget*>()) {
        WWindow* window = WWindow::FromWidget(child);
        if (window && window->GetName() == name) return window;
    }
    return nullptr;
}

namespace {
// The room a caption needs beyond the rectangle it has; empty when it fits.
QString captionOverflow(const QWidget* w) {
    const QFontMetrics m(w->font());
    auto wrapped = [&](const QString& text, const QRect& room) {
        // The text is laid out in the room's width with practically unlimited height, so the
        // result shows the height it would need. A single word too long to break shows up as
        // excess width.
        const QRect need =
            m.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text);
        return need.width() > room.width() || need.height() > room.height()
                   ? QStringLiteral("needs %1x%2 in %3x%4")
                         .arg(need.width())
                         .arg(need.height())
                         .arg(room.width())
                         .arg(room.height())
                   : QString();
    };
    auto line = [&](const QString& text, int room) {
        const int need = m.horizontalAdvance(text);
        return need > room ? QStringLiteral("needs %1 wide in %2").arg(need).arg(room) : QString();
    };
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        // A label without text, or one that shows a picture, has no caption to measure.
        if (l->text().isEmpty() || !l->pixmap().isNull()) return {};
        return l->wordWrap() ? wrapped(l->text(), l->contentsRect()) : line(l->text(), l->width());
    }
    auto* b = qobject_cast<const QAbstractButton*>(w);
    if (b && (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const auto element = qobject_cast<const QCheckBox*>(w) ? QStyle::SE_CheckBoxContents
                                                                : QStyle::SE_RadioButtonContents;
        // The style gives the area left for the text beside the box or circle, which is narrower
        // than the whole button.
        const QRect room = b->style()->subElementRect(element, &option, b);
        const QString text = wqt::withoutMnemonic(b->text());
        // Only a tall button wraps its caption, so a low one is measured as a single line.
        return wqt::tallChoice(*b) ? wrapped(text, room) : line(text, room.width());
    }
    if (auto* p = qobject_cast<const QPushButton*>(w)) {
        if (p->text().isEmpty()) return {};
        // The style's margin is not available to the text: with a margin of 6, a button 80 wide
        // leaves 74.
        const int margin = p->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, p);
        return line(wqt::withoutMnemonic(p->text()), p->width() - margin);
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title().isEmpty() ? QString() : line(wqt::withoutMnemonic(g->title()), g->width());
    return {};
}
}  // namespace

std::vector<std::string> LayoutFaults(WWindow& window) {
    std::vector<std::string> faults;
    QWidget* root = window.GetWidget();
    if (!root) return faults;
    // Pending layout is settled first, since the checks below read the final positions.
    ProcessEvents();
    for (QWidget* child : root->findChildren<QWidget*>()) {
        WWindow* control = WWindow::FromWidget(child);
        // Visibility is judged relative to the root, so a form that is not on screen can be
        // checked too, while controls hidden within it are passed over.
        if (!control || !child->isVisibleTo(root)) continue;
        QString what = QString::fromStdString(control->GetName());
        if (what.isEmpty()) what = QString::fromLatin1(child->metaObject()->className());
        if (QString overflow = captionOverflow(child); !overflow.isEmpty())
            faults.push_back((what + ": caption " + overflow).toStdString());
        // Positions are relative to the parent, as are those of the sibling groups below, so the
        // rectangles compare directly.
        const QRect at = child->geometry();
        const QString where =
            QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
        QWidget* holder = child->parentWidget();
        if (!holder) continue;
        // A control that takes part of a group's frame and leaves the rest crosses its border.
        for (QGroupBox* group : holder->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
            // With a frame from x = 10 to 109, a control from 90 to 129 at the same height is
            // reported. One wholly inside, wholly outside or wholly around the frame is not. Two
            // groups that overlap in part are each reported against the other.
            const QRect frame = group->geometry();
            WWindow* named = WWindow::FromWidget(group);
            if (group != child && group->isVisibleTo(root) && frame.intersects(at) &&
                !frame.contains(at) && !at.contains(frame))
                faults.push_back((what + " " + where + " crosses the frame of " +
                                  QString::fromStdString(named ? named->GetName() : ""))
                                     .toStdString());
        }
        // The parent's own rectangle starts at 0,0, so a control at a negative position is
        // reported as well.
        if (!holder->rect().contains(at))
            faults.push_back((what + " " + where +
                              QStringLiteral(" reaches past its window's %1x%2")
                                  .arg(holder->width())
                                  .arg(holder->height()))
                                 .toStdString());
    }
    return faults;
}

}  // namespace wtesting

// Font and display libraries keep caches for the life of the process, which the leak checker of
// the sanitizer builds would report at exit.
extern "C" const char* __lsan_default_suppressions() {
    // One pattern to a line; a leak is ignored when a module, file or function in its allocation
    // stack matches. The leak checker finds this function by its exact name, hence the C linkage.
    return "leak:libfontconfig\nleak:libfreetype\nleak:libglib\nleak:libdbus\n";
}
