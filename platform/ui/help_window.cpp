/*
 * Shows local HTML pages in a QTextBrowser set as the central widget of a QMainWindow, which
 * create() builds when the first valid topic is asked for. ShowTopic checks the file, makes the
 * window if needed, loads the page and raises the window; GoHome takes the same path. The page and
 * the back and forward history live in the browser, so the query methods read them from there and
 * answer empty or false before a window exists. The static functions share one instance through
 * programWindow().
 */
#include "platform/ui/help_window.h"

#include <QAction>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>
#include <filesystem>

#include "platform/ui/qt_private.h"

namespace {
// What a window manager's title bar and borders take around the window, at most.
constexpr int kFrameAllowance = 32;
}  // namespace

WHelpWindow::WHelpWindow(std::string caption, std::string home)
    : caption_(std::move(caption)), home_(std::move(home)) {}

WHelpWindow::~WHelpWindow() = default;

// Looked up from the window's widget at each call, so there is no second pointer to keep in step;
// null until create() has attached the window.
QTextBrowser* WHelpWindow::browser() const {
    auto* main = qobject_cast<QMainWindow*>(GetWidget());
    return main ? qobject_cast<QTextBrowser*>(main->centralWidget()) : nullptr;
}

bool WHelpWindow::create() {
    if (IsValid()) return true;
    auto* main = new QMainWindow();
    // Closing must not delete the widget, because this object goes on using it through
    // GetWidget().
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    // Inside the screen's work area with room for the window manager's frame, and centred in it.
    QSize size(760, 620);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // A work area of 800 by 600 leaves 768 by 536, so the window becomes 760 by 536; on a
        // large screen it stays 760 by 620.
        size = size.boundedTo(area.size() - QSize(kFrameAllowance, 2 * kFrameAllowance));
        main->resize(size);
        main->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    } else {
        main->resize(size);
    }
    auto* view = new QTextBrowser(main);
    // Links leave the manual only through the user's own browser, never from here.
    view->setOpenExternalLinks(false);
    view->setOpenLinks(true);
    main->setCentralWidget(view);
    auto* bar = main->addToolBar(QStringLiteral("Help"));
    bar->setMovable(false);
    bar->setIconSize(QSize(22, 22));
    // One failed picture turns imagesLoaded_ false for good, whatever the later buttons load. With
    // main as context, the connections end with the window.
    auto add = [&](const char* image, const char* tip, auto slot) {
        bool loaded = false;
        QAction* a = bar->addAction(wqt::programImage(image, &loaded), QString::fromUtf8(tip));
        a->setToolTip(QString::fromUtf8(tip));
        imagesLoaded_ = imagesLoaded_ && loaded;
        QObject::connect(a, &QAction::triggered, main, slot);
        return a;
    };
    QAction* back = add("help-back", "Back", [this] { GoBack(); });
    QAction* forward = add("help-forward", "Forward", [this] { GoForward(); });
    add("help-home", "Contents", [this] { GoHome(); });
    back->setEnabled(false);
    forward->setEnabled(false);
    QObject::connect(view, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    QObject::connect(view, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // The title is read once the page has loaded: caption "Help" and page title "Printing" give
    // "Help - Printing".
    QObject::connect(view, &QTextBrowser::sourceChanged, main, [this, main, view] {
        const QString title = view->documentTitle();
        main->setWindowTitle(title.isEmpty() ? wqt::str(caption_)
                                             : wqt::str(caption_) + QStringLiteral(" - ") + title);
    });
    main->setWindowTitle(wqt::str(caption_));
    AttachWidget(main, nullptr);
    return true;
}

bool WHelpWindow::ShowTopic(const std::string& topic) {
    const size_t hash = topic.find('#');
    // "a.html#x" gives "a.html"; without '#', hash is npos and substr keeps the whole topic.
    const std::string file = topic.substr(0, hash);
    std::error_code error;
    // Tested before create(), so a missing page opens no window. The error_code overload reports
    // failure as false instead of throwing.
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) return false;
    if (!create()) return false;
    QUrl url = QUrl::fromLocalFile(wqt::str(file));
    if (hash != std::string::npos) url.setFragment(wqt::str(topic.substr(hash + 1)));
    QTextBrowser* view = browser();
    view->setSource(url);
    // Asked again for the anchor shown, the page scrolls back to it.
    if (!url.fragment().isEmpty()) view->scrollToAnchor(url.fragment());
    BringToFront();
    return true;
}

void WHelpWindow::GoBack() {
    if (QTextBrowser* view = browser()) view->backward();
}

void WHelpWindow::GoForward() {
    if (QTextBrowser* view = browser()) view->forward();
}

void WHelpWindow::GoHome() { ShowTopic(home_); }

std::string WHelpWindow::CurrentFile() const {
    QTextBrowser* view = browser();
    return view ? wqt::str(view->source().toLocalFile()) : std::string();
}

std::string WHelpWindow::CurrentAnchor() const {
    QTextBrowser* view = browser();
    return view ? wqt::str(view->source().fragment()) : std::string();
}

std::string WHelpWindow::PageTitle() const {
    QTextBrowser* view = browser();
    return view ? wqt::str(view->documentTitle()) : std::string();
}

// The name must match exactly, including case. A block without text has no fragments, so its own
// character format is checked as well.
bool WHelpWindow::PageHasAnchor(const std::string& name) const {
    QTextBrowser* view = browser();
    if (!view) return false;
    const QString wanted = wqt::str(name);
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        if (block.charFormat().anchorNames().contains(wanted)) return true;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(wanted)) return true;
    }
    return false;
}

// The flag starts true, so without IsValid() this would succeed before a button exists.
bool WHelpWindow::ToolImagesLoad() const { return IsValid() && imagesLoaded_; }

namespace {
// Returns a reference, so callers can set or clear the shared pointer itself.
WHelpWindow*& programWindow() {
    static WHelpWindow* window = nullptr;
    return window;
}
}  // namespace

bool WHelpWindow::ShowProgramTopic(const std::string& topic, const std::string& caption,
                                   const std::string& home) {
    std::error_code error;
    // Checked before the object is made, so a bad first topic leaves Program() null.
    if (!std::filesystem::is_regular_file(topic.substr(0, topic.find('#')), error)) return false;
    WHelpWindow*& window = programWindow();
    if (!window) window = new WHelpWindow(caption, home);
    return window->ShowTopic(topic);
}

WHelpWindow* WHelpWindow::Program() { return programWindow(); }

// Pointers obtained from Program() dangle after this. The reset lets the next ShowProgramTopic
// build a new window with its own caption and home; with no window, the delete does nothing.
void WHelpWindow::CloseProgram() {
    delete programWindow();
    programWindow() = nullptr;
}
