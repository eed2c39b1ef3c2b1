/*
 * Runs the common dialogs and returns each result as an optional that is empty when the user
 * cancels. A public call packs its arguments into a request and asks whether it can be answered
 * without a dialog: by the installed responder, or by a cancelled answer when there is no display.
 * Only when neither applies is a Qt dialog built and run, and its result converted back to the
 * toolkit-free types. Single-file dialogs pass one more stop between those two checks, a one-shot
 * test hook that shows a real dialog and then cancels it. The responder is shared by the whole
 * process and is exchanged through SetResponder.
 */
#include "platform/ui/dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QGridLayout>
#include <QTimer>

#include <chrono>
#include <memory>

#include "platform/ui/application.h"
#include "platform/ui/qt_private.h"
#include "platform/ui/testing.h"
#include "platform/ui/window.h"

namespace {

// Created on first use and returned by reference, so SetResponder writes to the very object the
// dialogs read. An empty function tests false and means that no responder is installed.
WCommonDialogs::Responder& responder() {
    static WCommonDialogs::Responder r;
    return r;
}

// Gives the top-level window around the owner, so a dialog opened from a child control still
// belongs to the whole window. Without an owner, or before it has a widget, the dialog simply has
// no parent.
QWidget* ownerWidget(WWindow* owner) {
    return owner && owner->GetWidget() ? owner->GetWidget()->window() : nullptr;
}

// Asks the responder, or says that no user can be asked; nothing when a real dialog is to run.
std::optional<WCommonDialogAnswer> answerWithoutDialog(const WCommonDialogRequest& request) {
    // An installed responder wins even where a display exists.
    if (responder()) return responder()(request);
    // A default answer has accepted false, which callers turn into the same empty result as
    // Cancel.
    if (!WApplication::HasDisplay()) return WCommonDialogAnswer{};
    return std::nullopt;
}

// Only the accepted flag decides: an accepted answer with an empty path gives an optional that
// holds an empty string.
std::optional<std::string> pathOf(const WCommonDialogAnswer& a) {
    if (!a.accepted) return std::nullopt;
    return a.path;
}

// A filter as the programs write it, "C files (*.c;*.h);;All files (*)", as the file dialog
// takes it: the patterns of one entry separated by blanks.
QString dialogFilter(const std::string& filter) {
    // For example "C files (*.c; *.h);;All files (*)" becomes "C files (*.c *.h);;All files (*)".
    QStringList entries = wqt::str(filter).split(";;");
    for (QString& entry : entries) {
        // The last pair of parentheses holds the patterns, so a caption may contain some of its
        // own, as in "Text (old) (*.txt)". An entry without such a pair stays as it is.
        const qsizetype open = entry.lastIndexOf('('), close = entry.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        // Skipping empty parts keeps a trailing ';' from producing an empty pattern.
        QStringList patterns = entry.mid(open + 1, close - open - 1).split(';', Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        entry = entry.left(open + 1) + patterns.join(' ') + entry.mid(close);
    }
    return entries.join(";;");
}

// A test's look at a dialog: once the folder is listed, the files it shows, then Cancel.
void runFileDialogHook(QFileDialog& dialog) {
    // The hook is taken out and its slot cleared before the dialog runs, so it serves one dialog
    // only. The explicit nullptr is needed because a moved-from std::function may still hold
    // something.
    auto hook = std::move(wtesting::detail::fileDialogHook());
    wtesting::detail::fileDialogHook() = nullptr;
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model) return;
    // Shared by the signal handler and the timer callback, which both run after this function has
    // returned.
    auto listed = std::make_shared<bool>(false);
    // Both sides are compared in canonical form, so a symbolic link or ".." in either path does
    // not hide a match.
    const QString folder = QDir(dialog.directory()).canonicalPath();
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
                     [listed, folder](const QString& path) {
                         if (QDir(path).canonicalPath() == folder) *listed = true;
                     });
    // The timer fires once the caller's exec() handles events, so the wait happens inside the
    // running dialog. Capturing the dialog by reference works because exec() does not return
    // before the reject below.
    QTimer::singleShot(0, &dialog, [&dialog, model, listed, hook] {
        // A folder that never lists ends the wait rather than the test run.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        WApplication::WaitWhileHandlingEvents(
            [&] { return *listed || std::chrono::steady_clock::now() > giveUp; });
        std::vector<std::string> names;
        const QModelIndex root = model->index(dialog.directory().absolutePath());
        for (int r = 0; r < model->rowCount(root); ++r) {
            const QModelIndex i = model->index(r, 0, root);
            if (!model->isDir(i)) names.push_back(wqt::str(model->fileName(i)));
        }
        hook(names);
        dialog.reject();
    });
}

}  // namespace

// Returns the previous responder so that a test can put it back afterwards. Passing an empty
// function brings the real dialogs back.
WCommonDialogs::Responder WCommonDialogs::SetResponder(Responder r) {
    Responder old = std::move(responder());
    responder() = std::move(r);
    return old;
}

// Serves OpenFile and SaveFile, which differ only in the kind. The order matters: responder first,
// then the test hook, then the display check, so a hook also runs where no display exists.
static std::optional<std::string> fileDialog(WCommonDialogKind kind, WWindow* owner,
                                             const std::string& title, const std::string& filter,
                                             const std::string& start) {
    // The values are matched to the fields of WCommonDialogRequest by position, so a field added
    // or moved there must be followed here and in the other lists of this kind.
    WCommonDialogRequest r{kind, owner, title, start, {}, filter, {}, false, {}, {}, {}, false, {}};
    if (responder()) return pathOf(responder()(r));
    if (wtesting::detail::fileDialogHook()) {
        QFileDialog dialog(ownerWidget(owner), wqt::str(title), wqt::str(start),
                           dialogFilter(filter));
        // The hook reads a QFileSystemModel found among the dialog's children, which the system's
        // own dialog does not offer.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        if (kind == WCommonDialogKind::SaveFile) dialog.setAcceptMode(QFileDialog::AcceptSave);
        runFileDialogHook(dialog);
        dialog.exec();
        return std::nullopt;
    }
    // The responder was already ruled out above, so only the missing display can give an answer
    // here.
    if (auto a = answerWithoutDialog(r)) return pathOf(*a);
    QString path = kind == WCommonDialogKind::OpenFile
                       ? QFileDialog::getOpenFileName(ownerWidget(owner), wqt::str(title),
                                                      wqt::str(start), dialogFilter(filter))
                       : QFileDialog::getSaveFileName(ownerWidget(owner), wqt::str(title),
                                                      wqt::str(start), dialogFilter(filter));
    // Qt reports Cancel as an empty path.
    if (path.isEmpty()) return std::nullopt;
    return wqt::str(path);
}

std::optional<std::string> WCommonDialogs::OpenFile(WWindow* owner, const std::string& title,
                                                    const std::string& filter,
                                                    const std::string& start) {
    return fileDialog(WCommonDialogKind::OpenFile, owner, title, filter, start);
}

std::optional<std::vector<std::string>> WCommonDialogs::OpenFiles(WWindow* owner,
                                                                  const std::string& title,
                                                                  const std::string& filter,
                                                                  const std::string& start) {
    WCommonDialogRequest r{WCommonDialogKind::OpenFile, owner, title, start, {}, filter, {}, true,
                           {}, {}, {}, false, {}};
    if (auto a = answerWithoutDialog(r)) {
        if (!a->accepted) return std::nullopt;
        // A responder may fill either field: the list wins, and a lone path becomes a list of one.
        if (!a->paths.empty()) return a->paths;
        return std::vector<std::string>{a->path};
    }
    QStringList files = QFileDialog::getOpenFileNames(ownerWidget(owner), wqt::str(title),
                                                      wqt::str(start), dialogFilter(filter));
    if (files.isEmpty()) return std::nullopt;
    std::vector<std::string> paths;
    for (const QString& f : files) paths.push_back(wqt::str(f));
    return paths;
}

std::optional<std::vector<std::string>> WCommonDialogs::OpenFiles(WWindow* owner,
                                                                  const std::string& title,
                                                                  const std::string& filter,
                                                                  const std::string& start,
                                                                  WDialogCheckBox& check) {
    // Wraps the box in a list of one for the general overload. Only the checked state is copied
    // back, and that happens on Cancel too.
    std::vector<WDialogCheckBox> checks{check};
    auto chosen = OpenFiles(owner, title, filter, start, checks);
    check.checked = checks.front().checked;
    return chosen;
}

std::optional<std::vector<std::string>> WCommonDialogs::OpenFiles(
    WWindow* owner, const std::string& title, const std::string& filter, const std::string& start,
    std::vector<WDialogCheckBox>& checks) {
    WCommonDialogRequest r{WCommonDialogKind::OpenFile, owner, title, start, {}, filter, {}, true,
                           {}, {}, {}, false, {}};
    // The first box is repeated in the single-box fields for a responder that looks only at those.
    if (!checks.empty()) {
        r.checkBox = checks.front().caption;
        r.checkBoxTip = checks.front().toolTip;
        r.checked = checks.front().checked;
    }
    r.checkBoxes = checks;
    if (auto a = answerWithoutDialog(r)) {
        // With one state per box all are taken over; otherwise only the first box is set. Three
        // boxes and two states, for instance, leave the second and third unchanged. This runs
        // before the accepted test, so the states come back on Cancel as well.
        if (a->checks.size() == checks.size()) {
            for (std::size_t i = 0; i < checks.size(); ++i) checks[i].checked = a->checks[i];
        } else if (!checks.empty()) {
            checks.front().checked = a->checked;
        }
        if (!a->accepted) return std::nullopt;
        if (!a->paths.empty()) return a->paths;
        return std::vector<std::string>{a->path};
    }
    // The system's own dialog takes no widgets of ours.
    QFileDialog dialog(ownerWidget(owner), wqt::str(title), wqt::str(start), dialogFilter(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    std::vector<QCheckBox*> boxes;
    for (const WDialogCheckBox& check : checks) {
        // The dialog is the parent and deletes the boxes, so these pointers are good only while it
        // exists.
        auto* box = new QCheckBox(wqt::str(check.caption), &dialog);
        box->setToolTip(wqt::str(check.toolTip));
        box->setChecked(check.checked);
        // Adding at rowCount() opens a new row spanning all columns, so each box lands below the
        // one before.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(box, grid->rowCount(), 0, 1, -1);
        boxes.push_back(box);
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Read before the result is tested, so a cancelled dialog still reports its boxes. Both lists
    // have the same order and length.
    for (std::size_t i = 0; i < checks.size(); ++i) checks[i].checked = boxes[i]->isChecked();
    if (!accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    std::vector<std::string> paths;
    for (const QString& f : dialog.selectedFiles()) paths.push_back(wqt::str(f));
    return paths;
}

std::optional<std::string> WCommonDialogs::SaveFile(WWindow* owner, const std::string& title,
                                                    const std::string& filter,
                                                    const std::string& start) {
    return fileDialog(WCommonDialogKind::SaveFile, owner, title, filter, start);
}

std::optional<std::string> WCommonDialogs::BrowseFolder(WWindow* owner, const std::string& title,
                                                        const std::string& start,
                                                        const std::string& root) {
    WCommonDialogRequest r{
        WCommonDialogKind::Folder, owner, title, start, root, {}, {}, false, {}, {}, {}, false, {}};
    if (auto a = answerWithoutDialog(r)) return pathOf(*a);
    // Without a start folder the dialog opens at the root folder.
    QFileDialog dialog(ownerWidget(owner), wqt::str(title), wqt::str(start.empty() ? root : start));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!root.empty()) {
        // Keep the user inside the root folder.
        QString rootPath = wqt::str(root);
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&dialog, rootPath](const QString& dir) {
                             if (!dir.startsWith(rootPath)) dialog.setDirectory(rootPath);
                         });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return wqt::str(dialog.selectedFiles().front());
}

std::optional<WColor> WCommonDialogs::ChooseColor(WWindow* owner, WColor start,
                                                  const std::string& title) {
    WCommonDialogRequest r{
        WCommonDialogKind::Color, owner, title, {}, {}, {}, start, false, {}, {}, {}, false, {}};
    if (auto a = answerWithoutDialog(r)) {
        if (!a->accepted) return std::nullopt;
        return a->color;
    }
    QColor c = QColorDialog::getColor(wqt::color(start), ownerWidget(owner), wqt::str(title));
    // Qt reports Cancel as an invalid colour.
    if (!c.isValid()) return std::nullopt;
    return wqt::color(c);
}

std::optional<WFont> WCommonDialogs::ChooseFont(WWindow* owner, const std::string& title,
                                                const WFont& start) {
    WCommonDialogRequest r;
    r.kind = WCommonDialogKind::Font;
    r.owner = owner;
    r.title = title;
    r.font = start;
    if (auto a = answerWithoutDialog(r)) {
        if (!a->accepted) return std::nullopt;
        return a->font;
    }
    // On Cancel getFont returns the font it was given, so only this flag tells Cancel from
    // accepting the start font.
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, wqt::font(start), ownerWidget(owner),
                                   QString::fromStdString(title));
    if (!ok) return std::nullopt;
    return wqt::font(f);
}
