/*
 * Wraps Qt's application object, event loop, timers, clipboard and key codes for the W classes.
 * Many calls start Qt themselves through Initialize(), which does nothing once an application
 * object exists, so the first call settles the arguments and the display. Run() marks the time in
 * which Quit() may end the main loop, while ProcessEvents() and WaitWhileHandlingEvents() handle
 * events without it. Tests can replace the program's arguments and the keyboard modifiers, and
 * these replacements win over what Qt reports.
 */
#include "platform/ui/application.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSessionManager>
#include <QThread>
#include <QTimer>

#include "platform/ui/form.h"
#include "platform/ui/qt_private.h"

namespace {
// A static inside a function is made on first use, so the name can be set or read even while other
// globals are being initialised.
std::string& applicationName() {
    static std::string name = "Orvane";
    return name;
}
}  // namespace

void WApplication::Initialize(int* argc, char** argv, bool withoutDisplay) {
    if (QCoreApplication::instance()) return;
    // The object lives until the process ends; Qt keeps the argument count by reference.
    static int defaultArgc = 1;
    static char defaultName[] = "orvane";
    static char* defaultArgv[] = {defaultName, nullptr};
    // If either is missing both are replaced, so the count and the array always match.
    if (!argc || !argv) {
        argc = &defaultArgc;
        argv = defaultArgv;
    }
    // Without any display (a console build, a CI machine) windows are drawn off screen instead of
    // ending the program for want of one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (withoutDisplay) {
        // As an option of this process only: the programs it starts keep the user's display.
        static std::vector<char*> arguments;
        static char platformOption[] = "-platform";
        static char offscreen[] = "offscreen";
        static int count = 0;
        // Copies the pointers, not the texts, so the caller's strings must last as long as the
        // application.
        arguments.assign(argv, argv + *argc);
        arguments.push_back(platformOption);
        arguments.push_back(offscreen);
        // Taken before the closing null is added: 3 arguments give a count of 5 and 6 entries.
        // Both are static because Qt goes on using them.
        count = int(arguments.size());
        arguments.push_back(nullptr);
        new QApplication(count, arguments.data());
        return;
    }
    new QApplication(*argc, argv);
    // Asks the main form when the session is about to end. A refusal can cancel that only if the
    // session manager allows interaction.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, [](QSessionManager& manager) {
        if (!WApplication::EndSession() && manager.allowsInteraction()) manager.cancel();
    });
}

// Asks first and closes second. The form refuses by a handler that returns true or sets the result
// to 0; without a main form nothing objects.
bool WApplication::EndSession() {
    WForm* form = WForm::MainForm();
    if (!form) return true;
    WEventData query;
    query.id = WEventId::QueryEndSession;
    query.result = 1;
    if (form->CallEventHandler(WEventId::QueryEndSession, query) || query.result == 0)
        return false;
    // As a close: a handler that answers true keeps the form.
    if (!form->CallEventHandler(WEventId::EndSession)) form->Destroy();
    return true;
}

namespace {
std::optional<std::vector<std::string>>& testArguments() {
    static std::optional<std::vector<std::string>> arguments;
    return arguments;
}
}  // namespace

// An empty list is a replacement too and means no arguments; nullopt brings back the real ones.
void WApplication::SetArgumentsForTesting(std::optional<std::vector<std::string>> arguments) {
    testArguments() = std::move(arguments);
}

std::vector<std::string> WApplication::Arguments() {
    if (testArguments()) return *testArguments();
    std::vector<std::string> arguments;
    if (!QCoreApplication::instance()) return arguments;
    const QStringList all = QCoreApplication::arguments();
    // Starts at 1 to leave out the program's name.
    for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
    return arguments;
}

// False for a plain QCoreApplication, which has no windows, although Initialize() accepts one as
// already there.
bool WApplication::IsInitialized() {
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

namespace {
std::optional<unsigned>& testModifiers() {
    static std::optional<unsigned> m;
    return m;
}
}  // namespace

unsigned WApplication::KeyboardModifiers() {
    if (testModifiers()) return *testModifiers();
    if (!IsInitialized()) return 0;
    // Asks the window system for the keys held now, not for those of the last event handled.
    return wqt::modifiers(QGuiApplication::queryKeyboardModifiers());
}

void WApplication::SetKeyboardModifiersForTesting(std::optional<unsigned> modifiers) {
    testModifiers() = modifiers;
}

// These two platforms draw to memory, so windows work there but nobody sees them.
bool WApplication::HasDisplay() {
    if (!IsInitialized()) return false;
    const QString p = QGuiApplication::platformName();
    return p != "offscreen" && p != "minimal";
}

namespace {
bool mainLoopRunning = false;
}  // namespace

int WApplication::Run() {
    Initialize();
    mainLoopRunning = true;
    const int code = QApplication::exec();
    mainLoopRunning = false;
    return code;
}

// Only a running main loop ends. Asked outside it (a frame closed before or after it), Qt would
// keep the request and end every later loop at once: no modal dialog could run again.
void WApplication::Quit(int code) {
    if (QCoreApplication::instance() && mainLoopRunning) QCoreApplication::exit(code);
}

void WApplication::ProcessEvents() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Objects given to deleteLater() normally wait for the event loop to come round; without this
    // call they could pile up while no loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WApplication::Invoke(std::function<void()> fn, bool wait) {
    Initialize();
    QCoreApplication* app = QCoreApplication::instance();
    // On the application's own thread the function runs at once, whatever `wait` says: a blocking
    // queued call to the same thread would never return.
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // With `wait` the caller stays blocked until the application's thread has handled the call, so
    // that thread must be handling events and must not be waiting for the caller.
    QMetaObject::invokeMethod(app, std::move(fn),
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void WApplication::WaitWhileHandlingEvents(const std::function<bool()>& done) {
    Initialize();
    // Tested before each round, so if it is already true no event is handled.
    while (!done()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

void WApplication::SetName(const std::string& name) { applicationName() = name; }
std::string WApplication::GetName() { return applicationName(); }

WRect WApplication::ScreenRectangle() {
    Initialize();
    QScreen* screen = QGuiApplication::primaryScreen();
    // The fixed size stands in when Qt reports no primary screen.
    return screen ? wqt::rect(screen->geometry()) : WRect{0, 0, 1024, 768};
}

// ---- timers ----

WTimer::WTimer() {
    WApplication::Initialize();
    timer_ = new QTimer();
    QObject::connect(timer_, &QTimer::timeout, [this] {
        // A count of 3 goes 2, 1, 0 and stops at the third tick, which still reaches the handler.
        // Stopping comes first so that a handler can call Start() again without being cut off.
        if (remaining_ > 0 && --remaining_ == 0) timer_->stop();
        CallEventHandler(WEventId::Timer);
    });
}

WTimer::~WTimer() { delete timer_; }

// A count of 0 ticks until Stop(). Starting a running timer begins both the interval and the count
// anew.
void WTimer::Start(int milliseconds, int count) {
    remaining_ = count;
    timer_->start(milliseconds);
}

void WTimer::Stop() {
    timer_->stop();
    remaining_ = 0;
}

bool WTimer::IsRunning() const { return timer_->isActive(); }

// ---- clipboard ----

void WClipboard::SetText(const std::string& text) {
    WApplication::Initialize();
    QGuiApplication::clipboard()->setText(wqt::str(text));
}

std::string WClipboard::GetText() {
    WApplication::Initialize();
    return wqt::str(QGuiApplication::clipboard()->text());
}

// Fetches the whole text, so a clipboard that holds an empty text counts as having none.
bool WClipboard::HasText() { return !GetText().empty(); }

// ---- keys ----

namespace {
struct KeyPair {
    int vk;
    int qt;
};
// Searched in both directions and the first match wins, so a code listed twice would hide its
// later entry.
const KeyPair kKeys[] = {
    {VK_BACK, Qt::Key_Backspace}, {VK_TAB, Qt::Key_Tab},       {VK_RETURN, Qt::Key_Return},
    {VK_ESCAPE, Qt::Key_Escape},  {VK_SPACE, Qt::Key_Space},   {VK_PRIOR, Qt::Key_PageUp},
    {VK_NEXT, Qt::Key_PageDown},  {VK_END, Qt::Key_End},       {VK_HOME, Qt::Key_Home},
    {VK_LEFT, Qt::Key_Left},      {VK_UP, Qt::Key_Up},         {VK_RIGHT, Qt::Key_Right},
    {VK_DOWN, Qt::Key_Down},      {VK_INSERT, Qt::Key_Insert}, {VK_DELETE, Qt::Key_Delete},
};
}  // namespace

// Digits and capital letters have the same codes on both sides, and F1 to F12 are consecutive on
// both, so VK_F5 becomes Key_F1 + 4. 0 means there is no match.
int wqt::qtKey(int vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
    for (const auto& k : kKeys)
        if (k.vk == vk) return k.qt;
    return 0;
}

int wqt::virtualKey(int qtKey) {
    if ((qtKey >= '0' && qtKey <= '9') || (qtKey >= 'A' && qtKey <= 'Z')) return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return VK_F1 + (qtKey - Qt::Key_F1);
    // Qt has separate codes for the keypad's Enter and for Shift+Tab. Both fold into the plain
    // key, so converting back gives Key_Return and Key_Tab.
    if (qtKey == Qt::Key_Enter) return VK_RETURN;
    if (qtKey == Qt::Key_Backtab) return VK_TAB;
    for (const auto& k : kKeys)
        if (k.qt == qtKey) return k.vk;
    return 0;
}

// Only these three are carried over; others, such as Meta or the keypad flag, are lost.
unsigned wqt::modifiers(Qt::KeyboardModifiers m) {
    unsigned r = 0;
    if (m & Qt::ShiftModifier) r |= FSHIFT;
    if (m & Qt::ControlModifier) r |= FCONTROL;
    if (m & Qt::AltModifier) r |= FALT;
    return r;
}

Qt::KeyboardModifiers wqt::qtModifiers(unsigned m) {
    Qt::KeyboardModifiers r;
    if (m & FSHIFT) r |= Qt::ShiftModifier;
    if (m & FCONTROL) r |= Qt::ControlModifier;
    if (m & FALT) r |= Qt::AltModifier;
    return r;
}

void WApplication::SetIcon(const std::string& imageName) {
    // Before the application exists the call does nothing and the icon isn't remembered, so call
    // it after Initialize().
    if (IsInitialized()) QApplication::setWindowIcon(wqt::programImage(imageName));
}
