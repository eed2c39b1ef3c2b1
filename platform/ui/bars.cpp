/*
 * Turns the frame's toolbar and status bar into Qt widgets that callers address by integer handles
 * and pane indexes. Each Create needs a frame whose widget is a QMainWindow, and before it
 * succeeds the other calls change nothing and answer with empty values. A click runs from the
 * QAction through a lambda to the toolbar's Click event, and ClickButton enters the same path by
 * triggering the action. The status bar shows either its panes or one simple text, and SetPanes
 * picks between the two through SetSimple.
 */
#include "platform/ui/bars.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>

#include "platform/ui/form.h"
#include "platform/ui/qt_private.h"

namespace {

// A pane of a set width that gives way when the frame is narrower than the panes, as the frame
// must fit the smallest screen it runs on; its text does not widen it either.
class StatusPane : public QLabel {
public:
    // A width of -1 means no limit. Otherwise the maximum stops the pane from growing, while the
    // Preferred policy still lets it shrink.
    StatusPane(QWidget* parent, int width) : QLabel(parent), width_(width) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        if (width_ >= 0) setMaximumWidth(width_);
    }
    // Answers the set width instead of the text's width, so a long text does not push the other
    // panes aside.
    QSize sizeHint() const override {
        QSize hint = QLabel::sizeHint();
        return width_ >= 0 ? QSize(width_, hint.height()) : hint;
    }
    // QLabel would ask for room for its text here; a minimum of 0 lets the layout squeeze the
    // pane.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    int width_;
};

}  // namespace

// The toolbar owns this record, while the action is a child of the Qt bar. Separators have a
// record too, with hasImage left false.
struct WToolbar::Button {
    int handle;
    QAction* action;
    bool hasImage = false;
};

WToolbar::WToolbar() = default;

// Frees the records only; the actions go with the Qt bar that is their parent.
WToolbar::~WToolbar() {
    for (Button* b : buttons_) delete b;
}

bool WToolbar::Create(WMDIParent* frame) {
    auto* main = frame ? qobject_cast<QMainWindow*>(frame->GetWidget()) : nullptr;
    if (IsValid() || !main) return false;
    auto* bar = new QToolBar(main);
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(false);
    main->addToolBar(Qt::TopToolBarArea, bar);
    AttachWidget(bar, frame);
    return true;
}

void WToolbar::AddButton(int handle, const std::string& toolTip, const std::string& image) {
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    // A handle already in use is ignored, so the first button or separator with it stays as it
    // was.
    if (!bar || find(handle)) return;
    bool loaded = false;
    QAction* action = bar->addAction(wqt::programImage(image, &loaded), wqt::str(toolTip));
    action->setToolTip(wqt::str(toolTip));
    // The action is also the connection's context, so deleting it in DeleteButton ends the
    // connection.
    QObject::connect(action, &QAction::triggered, action, [this, handle] {
        WEventData d;
        d.wParam = handle;
        CallEventHandler(WEventId::Click, d);
    });
    buttons_.push_back(new Button{handle, action, loaded});
}

void WToolbar::AddSeparator(int handle) {
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    if (!bar || find(handle)) return;
    buttons_.push_back(new Button{handle, bar->addSeparator()});
}

WToolbar::Button* WToolbar::find(int handle) const {
    for (Button* b : buttons_)
        if (b->handle == handle) return b;
    return nullptr;
}

void WToolbar::DeleteButton(int handle) {
    Button* b = find(handle);
    if (!b) return;
    if (auto* bar = qobject_cast<QToolBar*>(GetWidget())) bar->removeAction(b->action);
    // removeAction only takes the action off the bar, so it is deleted here, while the record
    // still points to it.
    delete b->action;
    std::erase(buttons_, b);
    delete b;
}

bool WToolbar::HasButton(int handle) const { return find(handle) != nullptr; }

bool WToolbar::HasImage(int handle) const {
    Button* b = find(handle);
    return b && b->hasImage;
}

void WToolbar::EnableButton(int handle, bool on) {
    if (Button* b = find(handle)) b->action->setEnabled(on);
}

bool WToolbar::IsButtonEnabled(int handle) const {
    Button* b = find(handle);
    // Qt treats a separator as an enabled action, so it is ruled out by name.
    return b && !b->action->isSeparator() && b->action->isEnabled();
}

std::string WToolbar::GetToolTip(int handle) const {
    Button* b = find(handle);
    return b ? wqt::str(b->action->toolTip()) : std::string();
}

void WToolbar::ClickButton(int handle) {
    Button* b = find(handle);
    if (b && !b->action->isSeparator() && b->action->isEnabled()) b->action->trigger();
}

void WToolbar::SetDockable(bool on) {
    if (auto* bar = qobject_cast<QToolBar*>(GetWidget())) {
        bar->setFloatable(on);
        bar->setMovable(on);
    }
}

std::vector<int> WToolbar::GetHandles() const {
    std::vector<int> handles;
    for (Button* b : buttons_) handles.push_back(b->handle);
    return handles;
}

WStatusBar::WStatusBar() = default;
WStatusBar::~WStatusBar() = default;

bool WStatusBar::Create(WMDIParent* frame) {
    auto* main = frame ? qobject_cast<QMainWindow*>(frame->GetWidget()) : nullptr;
    if (IsValid() || !main) return false;
    auto* bar = new QStatusBar(main);
    bar->setSizeGripEnabled(true);
    main->setStatusBar(bar);
    AttachWidget(bar, frame);
    // The bar starts with one text over its whole width until SetPanes brings panes.
    SetSimple(true);
    return true;
}

// Turns right edges into widths by subtracting the edge before: {100, 250, -1} gives panes of 100
// and 150 pixels and a last one that takes the rest.
void WStatusBar::SetPanes(const std::vector<int>& rightEdges) {
    auto* bar = qobject_cast<QStatusBar*>(GetWidget());
    if (!bar) return;
    for (QLabel* pane : panes_) {
        bar->removeWidget(pane);
        delete pane;
    }
    panes_.clear();
    int left = 0;
    for (int edge : rightEdges) {
        // An edge left of the one before it gives a width of 0, not a negative one, which
        // StatusPane would read as no limit.
        auto* pane = new StatusPane(bar, edge >= 0 ? std::max(0, edge - left) : -1);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (edge >= 0) {
            left = edge;
            bar->addWidget(pane, 0);
        } else {
            bar->addWidget(pane, 1);
        }
        pane->show();
        panes_.push_back(pane);
    }
    SetSimple(panes_.empty());
}

void WStatusBar::SetPaneText(int pane, const std::string& text) {
    // Index 0 reaches the simple text only while there are no panes.
    if (pane >= 0 && pane < int(panes_.size())) {
        panes_[size_t(pane)]->setText(wqt::str(text));
    } else if (pane == 0 && simple_) {
        simple_->setText(wqt::str(text));
    }
}

std::string WStatusBar::GetPaneText(int pane) const {
    if (pane >= 0 && pane < int(panes_.size())) return wqt::str(panes_[size_t(pane)]->text());
    if (pane == 0 && simple_) return wqt::str(simple_->text());
    return {};
}

// The simple label exists only while the mode is on; switching it off deletes the label with its
// text, so the next switch on starts empty.
void WStatusBar::SetSimple(bool on) {
    auto* bar = qobject_cast<QStatusBar*>(GetWidget());
    if (!bar) return;
    if (on && !simple_) {
        simple_ = new StatusPane(bar, -1);
        bar->addWidget(simple_, 1);
        simple_->show();
    } else if (!on && simple_) {
        bar->removeWidget(simple_);
        delete simple_;
        simple_ = nullptr;
    }
    for (QLabel* pane : panes_) pane->setVisible(!on);
}
