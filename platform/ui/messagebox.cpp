/*
 * Asks the user a question and returns the id of the chosen button. Show first moves to the
 * user-interface thread, then tries the responder, then the console when there is no display, and
 * only then opens a box. The style word is read in fields: the button set in the low four bits,
 * the icon in the next four, and the index of the default button in bits 8 to 11. Beeps have a
 * separate hook, guarded by a mutex because any thread may beep.
 */
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/qt_private.h"
#include "platform/ui/window.h"

namespace {

WMessageBox::Responder& responder() {
    static WMessageBox::Responder r;
    return r;
}

std::vector<int> buttonsOf(unsigned style) {
    switch (style & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

const char* buttonText(int id) {
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return "?";
    }
}

// Roles guide where the platform places the buttons and which one Qt picks for Escape. The answer
// itself comes from the ids stored beside the buttons in Show.
QMessageBox::ButtonRole roleOf(int id) {
    switch (id) {
    case IDOK:
    case IDYES:
    case IDRETRY: return QMessageBox::AcceptRole;
    case IDNO: return QMessageBox::NoRole;
    case IDCANCEL:
    case IDABORT: return QMessageBox::RejectRole;
    default: return QMessageBox::ActionRole;
    }
}

}  // namespace

// Returns the previous responder so that a caller can put it back afterwards.
WMessageBox::Responder WMessageBox::SetResponder(Responder r) {
    Responder old = std::move(responder());
    responder() = std::move(r);
    return old;
}

// MB_YESNOCANCEL with 0x100 gives index 1, so IDNO. MB_YESNO with 0x200 points past its two
// buttons and falls back to the first, IDYES.
WMessageBoxReturn WMessageBox::DefaultAnswer(unsigned style) {
    std::vector<int> buttons = buttonsOf(style);
    size_t index = (style >> 8) & 0xF;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

WMessageBoxReturn WMessageBox::Show(WWindow* owner, const std::string& text,
                                    const std::string& caption, unsigned style) {
    if (QCoreApplication* app = QCoreApplication::instance();
        app && QThread::currentThread() != app->thread()) {
        // Boxes belong to the user-interface thread; a worker waits there for the answer.
        WMessageBoxReturn answer = IDCANCEL;
        // The lambda uses this frame's variables by reference, which works only because the call
        // waits for it to finish.
        WApplication::Invoke([&] { answer = Show(owner, text, caption, style); }, true);
        return answer;
    }
    // An empty caption becomes the application's name. A caption of blanks is kept, and the
    // console line below then leaves out the prefix.
    WMessageBoxRequest request{owner, text, caption.empty() ? WApplication::GetName() : caption,
                               style};
    // Comes before the display check, so a responder also answers in a run without a display.
    if (responder()) return responder()(request);
    if (!WApplication::HasDisplay()) {
        // Nobody can answer: the text goes to the console, and a question shows the answer taken.
        WMessageBoxReturn answer = DefaultAnswer(style);
        std::string line = request.caption.find_first_not_of(' ') == std::string::npos
                               ? text
                               : request.caption + ": " + text;
        if (buttonsOf(style).size() > 1) {
            std::string button = buttonText(answer);
            std::erase(button, '&');
            line += " [" + button + "]";
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        return answer;
    }
    QMessageBox box(owner && owner->GetWidget() ? owner->GetWidget()->window() : nullptr);
    box.setWindowTitle(wqt::str(request.caption));
    box.setText(wqt::str(text));
    switch (style & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    std::vector<std::pair<QPushButton*, int>> buttons;
    int defaultAnswer = DefaultAnswer(style);
    for (int id : buttonsOf(style)) {
        QPushButton* b = box.addButton(QString::fromUtf8(buttonText(id)), roleOf(id));
        buttons.push_back({b, id});
        if (id == defaultAnswer) box.setDefaultButton(b);
        // Escape and the close button count as Cancel, or as the only button. For other sets Qt
        // goes by the roles: with MB_YESNO it takes No.
        if (id == IDCANCEL || (buttonsOf(style).size() == 1)) box.setEscapeButton(b);
    }
    box.exec();
    for (auto& [b, id] : buttons)
        if (box.clickedButton() == b) return id;
    return buttonsOf(style).size() == 1 ? IDOK : IDCANCEL;
}

namespace {
std::mutex beepMutex;
WBeepHook& beepHook() {
    static WBeepHook hook;
    return hook;
}
}  // namespace

WBeepHook SetBeepHook(WBeepHook hook) {
    std::lock_guard lock(beepMutex);
    // After the swap the parameter holds the old hook, which is returned. An empty hook brings the
    // bell back.
    std::swap(beepHook(), hook);
    return hook;
}

void WMessageBeep(unsigned type) {
    {
        // The hook runs with the lock held, so once SetBeepHook returns, the old hook is no longer
        // running. The mutex is not recursive, so a hook must not call WMessageBeep or SetBeepHook
        // itself.
        std::lock_guard lock(beepMutex);
        if (beepHook()) {
            beepHook()(type);
            return;
        }
    }
    // One bell serves every kind; it must ring on the GUI thread.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Null without an application object or with one that has no GUI; the beep is then dropped.
    if (!app) return;
    if (QThread::currentThread() == app->thread())
        QApplication::beep();
    else
        QMetaObject::invokeMethod(
            app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}
