#pragma once
// The message window: the MDI child that lists the tools' messages that the message sink keeps,
// one row each, and jumps from a row to its source line.
#include "platform/ui/form.h"
#include "platform/ui/treeview.h"

#include "common/popup_menu_accel.h"

#include <functional>
#include <memory>

struct Bookmark;

namespace project {

class FDX;
struct msgData;

class MessageForm : public WMDIChild {
public:
    enum : int { kList = 101 };
    enum Command : int {
        kGoTo = 10000,
        kHelpOnError = 10001,
        kDeleteWarnings = 10002,
        kDeleteAll = 10003,
        kDeleteInfo = 10004,
        kCopyToFile = 10005,
    };

    MessageForm();
    ~MessageForm() override;
    bool Create(WMDIParent* frame);

    // The one message window, or none.
    static MessageForm* messageForm;
    // Opens the help file at a context (the help menu's); none: nothing is shown.
    static std::function<void(int context)> helpHandler;

    void AddMessage(msgData* message);
    void RefillList();
    // op 1: the mark's rows go (with their records); 2: their Line cells show the mark's line;
    // 3: their records forget the editor.
    void UpdateForBookmark(Bookmark* bookmark, int op);
    void DeleteItemMessages(const FDX* item, int model);
    void SelectNextMessage();
    void SelectPreviousMessage();
    // The popup's commands.
    void GoTo();
    void HelpOnError();
    void CopyToFile();
    void RunCommand(int command);

    WTreeView* List() const;
    int RowCount() const;
    msgData* RowMessage(int row) const;
    std::string Cell(int row, int column) const;
    int FocusedRow() const;
    void SelectRow(int row);
    WPopupMenuAccel* Popup() const { return popup_.get(); }

private:
    void addRow(msgData* message);
    void closing();
    void step(int delta);
    std::unique_ptr<WPopupMenuAccel> popup_;
    bool closed_ = false;
};

}  // namespace project
