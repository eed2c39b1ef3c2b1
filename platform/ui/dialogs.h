#pragma once
// The file, folder and colour dialogs. Like message boxes, tests answer them through a responder;
// without a display and without a responder they are cancelled.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/types.h"

class WWindow;

enum class WCommonDialogKind { OpenFile, SaveFile, Folder, Color, Font };

// A check box a file dialog carries for its caller; `checked` goes in and comes back.
struct WDialogCheckBox {
    std::string caption;
    std::string toolTip;
    bool checked = false;
};

struct WCommonDialogRequest {
    WCommonDialogKind kind = WCommonDialogKind::OpenFile;
    WWindow* owner = nullptr;
    std::string title;
    std::string start;      // start file or folder
    std::string root;       // folder dialog: the folder the tree is rooted at, empty for all
    std::string filter;     // file dialogs: "C sources (*.c);;All files (*)"
    WColor color;           // colour dialog: the colour to start from
    bool multiple = false;  // open dialog: several files may be chosen
    WFont font;             // font dialog: the font to start from
    // Open dialog: a check box of the caller's under the file list (no caption: none).
    std::string checkBox;
    std::string checkBoxTip;
    bool checked = false;
    // Open dialog: every check box of the caller's, in order (the first is also the above).
    std::vector<WDialogCheckBox> checkBoxes;
};

struct WCommonDialogAnswer {
    bool accepted = false;
    std::string path;
    WColor color;
    std::vector<std::string> paths;  // several files chosen; empty means just `path`
    WFont font;
    bool checked = false;  // the caller's (first) check box as the dialog closed
    std::vector<bool> checks;  // with several check boxes: each one's state, in order
};

class WCommonDialogs {
public:
    using Responder = std::function<WCommonDialogAnswer(const WCommonDialogRequest&)>;
    static Responder SetResponder(Responder responder);

    static std::optional<std::string> OpenFile(WWindow* owner, const std::string& title,
                                               const std::string& filter,
                                               const std::string& start = {});
    // Several existing files, in the order chosen; nothing for Cancel.
    static std::optional<std::vector<std::string>> OpenFiles(WWindow* owner,
                                                             const std::string& title,
                                                             const std::string& filter,
                                                             const std::string& start = {});
    // The same with the caller's check box in the dialog; its state is kept however the dialog
    // closes.
    static std::optional<std::vector<std::string>> OpenFiles(WWindow* owner,
                                                             const std::string& title,
                                                             const std::string& filter,
                                                             const std::string& start,
                                                             WDialogCheckBox& check);
    // The same with several check boxes, one under the other.
    static std::optional<std::vector<std::string>> OpenFiles(WWindow* owner,
                                                             const std::string& title,
                                                             const std::string& filter,
                                                             const std::string& start,
                                                             std::vector<WDialogCheckBox>& checks);
    static std::optional<std::string> SaveFile(WWindow* owner, const std::string& title,
                                               const std::string& filter,
                                               const std::string& start = {});
    // The chosen folder, as an absolute path without a trailing '/' (but "/" itself).
    static std::optional<std::string> BrowseFolder(WWindow* owner, const std::string& title,
                                                   const std::string& start = {},
                                                   const std::string& root = {});
    static std::optional<WColor> ChooseColor(WWindow* owner, WColor start,
                                             const std::string& title = {});
    static std::optional<WFont> ChooseFont(WWindow* owner, const std::string& title,
                                           const WFont& start);
};
