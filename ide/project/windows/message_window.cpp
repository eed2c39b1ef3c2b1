/*
 * Shows the tool messages as rows of a tree view used as a table and acts on the selected one.
 * ToolMessageSink owns the messages, and a row keeps only a raw msgData pointer as its user data,
 * so a row must not outlive its record for long: single removals delete the row first, and bulk
 * removals are followed by RefillList. Create publishes the window in the static messageForm,
 * where the message host finds it, and closing() withdraws it. Menu commands pass through
 * RunCommand.
 */
#include "ide/project/windows/message_window.h"

#include "ide/project/ide_settings.h"
#include "ide/project/message_rows.h"
#include "ide/project/project.h"
#include "ide/project/tool_messages.h"
#include "ide/project/windows/project_images.h"

#include "common/profile.h"
#include "editor/editor_window.h"
#include "editor/engine.h"
#include "platform/base/file_system.h"
#include "platform/base/registered_messages.h"

#include <algorithm>

namespace project {

// Set by Create once the window exists, cleared when it closes. Null means that there is no list
// to add rows to.
MessageForm* MessageForm::messageForm = nullptr;
// Receives the help context number from HelpOnError; while it is empty, that command does nothing.
std::function<void(int)> MessageForm::helpHandler;

namespace {

// Columns in their order, with the number of their width key "MsgCol%d".
const struct {
    const char* title;
    // Not the same as the column's index: Model is column 1 but is saved as "MsgCol4", and Line is
    // column 2 but is saved as "MsgCol1". A column that moves must keep its key, or stored widths
    // land on another column.
    int key;
    int alignment;  // 1 right
    // The shares add up to 20, the divisor that Create uses for t.
    int share;      // default width in units of t
} kColumns[] = {{"Source", 0, 0, 3},
                {"Model", 4, 0, 3},
                {"Line", 1, 1, 2},
                {"Number", 2, 1, 2},
                {"Message", 3, 0, 10}};

std::string widthKey(int key) { return "MsgCol" + std::to_string(key); }

WDialogTemplate messageTemplate() {
    WDialogTemplate t;
    t.caption = "Messages";
    t.cx = 400;
    t.cy = 120;
    t.controls = {{WControlKind::TreeView, MessageForm::kList, "", 0, 0, 400, 120, 0}};
    return t;
}

// The menu goes into the program's shared resource module, so it is added once, however often the
// window is opened.
void registerResources() {
    static bool done = false;
    if (done) return;
    done = true;
    WResourceModule& module = WResourceModule::Program();
    module.AddMenu("ID_MessageForm_popup", {{"&Go to\tEnter", MessageForm::kGoTo},
                                            {"&Help on error", MessageForm::kHelpOnError},
                                            {"Delete &Warnings", MessageForm::kDeleteWarnings},
                                            {"&Delete all", MessageForm::kDeleteAll},
                                            {"Delete &Info", MessageForm::kDeleteInfo},
                                            {"&Copy to file", MessageForm::kCopyToFile}});
}

// Null while there is no project window; messageRowOf is then called without a model list.
const ModelList* projectModels() {
    return ProjectForm::projectForm ? &ProjectForm::projectForm->models : nullptr;
}

}  // namespace

MessageForm::MessageForm() = default;

MessageForm::~MessageForm() {
    // Covers a window destroyed without a Close event; after a normal close this call returns at
    // once.
    closing();
    if (messageForm == this) messageForm = nullptr;
}

bool MessageForm::Create(WMDIParent* frame) {
    registerResources();
    // Registered before WMDIChild::Create because List() is used right after that call.
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        CreateControls();
        return false;
    });
    static const WDialogTemplate kTemplate = messageTemplate();
    if (!WMDIChild::Create(frame, kTemplate)) return false;
    messageForm = this;
    WTreeView* list = List();
    list->SetImageList(messageKindImages());
    // A click on empty space never leaves the list without a selection.
    list->KeepSelectionShown(true);
    // For a client width of 400, t is 400 / 20 - 2 = 18, and the default widths are 54, 54, 36, 36
    // and 180. They add up to 360, which leaves 40 free. A stored width takes precedence over
    // these.
    const int t = list->GetClientRectangle().w / 20 - 2;
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        list->InsertColumn(i, kColumns[i].title,
                           ideSettings().GetInt("Settings", widthKey(kColumns[i].key),
                                                kColumns[i].share * t, "WIN.INI"),
                           kColumns[i].alignment);
    // A client area without extent leaves the list at its last size.
    auto fill = [this] {
        const WRect client = GetClientRectangle();
        if (client.w > 0 && client.h > 0) List()->SetRectangle({0, 0, client.w, client.h});
    };
    AddEventHandler(WEventId::Size, [fill](WEventData&) {
        fill();
        return false;
    });
    // The frame took its border and title from the template's size before the handler was there.
    fill();
    AddEventHandler(WEventId::Activate, [this](WEventData&) {
        List()->SetFocus();
        return false;
    });

    // Finds the menu by its name, so registerResources must have run before.
    popup_ = std::make_unique<WPopupMenuAccel>("ID_MessageForm_popup", WResourceModule::Program(),
                                               false, false);
    const std::pair<int, const char*> hintTexts[] = {
        {kGoTo, "Jump to error in source"},
        {kHelpOnError, "Get help on the error."},
        {kDeleteWarnings, "Delete warnings only from list"},
        {kDeleteAll, "Delete all errors and warnings"},
        {kCopyToFile, "Copy errors to an edit window"}};
    for (const auto& [id, hint] : hintTexts)
        if (WMenuItem* item = popup_->FindItem(id)) item->SetHint(hint);
    for (WMenuItem* item : popup_->GetAllItems()) {
        const int id = item->GetID();
        // The id is captured by value, since the loop's local is gone when the click arrives.
        item->AddEventHandler(WEventId::Click, [this, id](WEventData&) {
            RunCommand(id);
            return true;
        });
    }
    SetAcceleratorTable(WAcceleratorTable({{VK_RETURN, 0, kGoTo}, {VK_F1, 0, kHelpOnError}}));
    popup_->AttachAccelerators(this);
    list->AddEventHandler(WEventId::RightButtonUp, [this, list](WEventData& d) {
        // The commands work on the selected row, so the row under the mouse is selected before the
        // menu opens. A click beside the rows keeps the selection.
        if (WTreeViewItem item = list->HitTest(d.point)) list->SetSelected(item);
        popup_->Popup(list, d.point);
        return true;
    });
    list->AddEventHandler(WEventId::DoubleClick, [this](WEventData&) {
        GoTo();
        return true;
    });
    // The row under the mouse shows its whole message.
    list->SetToolTipProvider([list](WPoint point) {
        WTreeViewItem row = list->HitTest(point);
        auto* message = row ? reinterpret_cast<msgData*>(list->GetUserData(row)) : nullptr;
        return message ? message->text : std::string();
    });
    AddEventHandler(WEventId::Close, [this](WEventData&) {
        // Comes first, while the list can still be asked for its column widths. The window is then
        // hidden and handed to the frame, because it must not be deleted inside its own handler.
        closing();
        WMDIChild::Hide();
        if (GetFrame())
            GetFrame()->PostUserEvent(reinterpret_cast<intptr_t>(static_cast<WWindow*>(this)));
        return true;
    });
    if (frame)
        frame->SendMessage(platform::registerWindowMessage("CMDregisterChildWindow"), 0,
                           reinterpret_cast<intptr_t>(this));
    // Messages that reached the sink before this window opened get their rows here.
    if (!ToolMessageSink::Messages().empty()) RefillList();
    return true;
}

// Runs once. The static pointer is withdrawn before the validity tests, so it is cleared even when
// there is no list to read widths from.
void MessageForm::closing() {
    if (closed_) return;
    closed_ = true;
    if (messageForm == this) messageForm = nullptr;
    if (!IsValid()) return;
    WTreeView* list = List();
    if (list == nullptr) return;
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        ideSettings().SetInt("Settings", widthKey(kColumns[i].key), list->GetColumnWidth(i),
                             "WIN.INI");
}

WTreeView* MessageForm::List() const { return static_cast<WTreeView*>(GetControl(kList)); }

// Rows are the tree's top-level items, and a row number is an index into them, so numbers shift
// when an earlier row is deleted.
int MessageForm::RowCount() const { return int(List()->GetChildren(nullptr).size()); }

// The -1 that FocusedRow returns without a selection may be passed straight in; it gives null, as
// does any other row out of range.
msgData* MessageForm::RowMessage(int row) const {
    const auto rows = List()->GetChildren(nullptr);
    if (row < 0 || row >= int(rows.size())) return nullptr;
    return reinterpret_cast<msgData*>(List()->GetUserData(rows[row]));
}

std::string MessageForm::Cell(int row, int column) const {
    const auto rows = List()->GetChildren(nullptr);
    if (row < 0 || row >= int(rows.size())) return {};
    // Column 0 is the item's own text and the others are cell texts, just as addRow stores them.
    return column == 0 ? List()->GetText(rows[row]) : List()->GetCellText(rows[row], column);
}

int MessageForm::FocusedRow() const {
    const auto rows = List()->GetChildren(nullptr);
    const auto at = std::find(rows.begin(), rows.end(), List()->GetSelected());
    return at == rows.end() ? -1 : int(at - rows.begin());
}

void MessageForm::SelectRow(int row) {
    const auto rows = List()->GetChildren(nullptr);
    if (row < 0 || row >= int(rows.size())) return;
    List()->SetSelected(rows[row]);
    List()->EnsureVisible(rows[row]);
}

void MessageForm::addRow(msgData* message) {
    const MessageRow row = messageRowOf(*message, projectModels());
    WTreeView* list = List();
    // The row stores the pointer itself, not a copy, so the message has to stay alive as long as
    // its row is used.
    WTreeViewItem item = list->Add(row.source, nullptr, row.image, row.image, TreeItemLast(),
                                   reinterpret_cast<intptr_t>(message));
    // The order has to match kColumns from index 1 on: cells[0] goes to column 1, Model, and
    // cells[3] to column 4, Message.
    const std::string* cells[] = {&row.model, &row.line, &row.number, &row.text};
    for (int column = 1; column <= 4; ++column)
        list->ShowCellText(item, column, *cells[column - 1], kColumns[column].alignment);
}

void MessageForm::AddMessage(msgData* message) {
    if (message == nullptr) return;
    addRow(message);
    const auto rows = List()->GetChildren(nullptr);
    // The list cannot be empty here, as addRow has just appended a row.
    List()->EnsureVisible(rows.back());
    // Only the first row is selected by itself; later ones scroll into view without moving the
    // user's selection.
    if (rows.size() == 1) List()->SetSelected(rows.front());
    UpdateCounts();
}

// Often runs right after the sink has freed records, so the old rows go first, without a look at
// their pointers. The selection moves to the first row.
void MessageForm::RefillList() {
    List()->DeleteAll();
    for (const auto& message : ToolMessageSink::Messages()) addRow(message.get());
    const auto rows = List()->GetChildren(nullptr);
    if (!rows.empty()) List()->SetSelected(rows.front());
}

// Several messages can share a bookmark, so the loop goes through all rows. It walks a copied list
// of items, which deleting a row does not disturb.
void MessageForm::UpdateForBookmark(Bookmark* bookmark, int op) {
    WTreeView* list = List();
    const auto rows = list->GetChildren(nullptr);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        auto* message = reinterpret_cast<msgData*>(list->GetUserData(*row));
        if (message == nullptr || message->bookmark != bookmark) continue;
        switch (op) {
        case 1:
            // The row goes before Remove, so it never points at a dropped record.
            list->Delete(*row);
            ToolMessageSink::Remove(message);
            break;
        case 2:
            if (bookmark != nullptr) list->ShowCellText(*row, 2, std::to_string(bookmark->line), 1);
            break;
        case 3:
            // The row stays, but lets go of the closing editor and its mark, so later events for
            // that mark no longer match it.
            message->editor = nullptr;
            message->bookmark = nullptr;
            break;
        default: break;
        }
    }
}

void MessageForm::DeleteItemMessages(const FDX* item, int model) {
    WTreeView* list = List();
    const auto rows = list->GetChildren(nullptr);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        auto* message = reinterpret_cast<msgData*>(list->GetUserData(*row));
        // Both item and model must match: messages for the same item in another model stay.
        if (message == nullptr || message->item != item || message->model != model) continue;
        list->Delete(*row);
        ToolMessageSink::Remove(message);
    }
}

void MessageForm::step(int delta) {
    const int count = RowCount();
    if (count == 0) return;
    // There is no wrap-around at either end. Without a selection FocusedRow is -1, so a step of 1
    // goes to row 0, and a step of -1 gives -2 and ends at the range test.
    const int row = FocusedRow() + delta;
    if (row < 0 || row >= count) return;
    SelectRow(row);
    List()->SetFocus();
    GoTo();
}

void MessageForm::SelectNextMessage() { step(1); }
void MessageForm::SelectPreviousMessage() { step(-1); }

void MessageForm::GoTo() {
    const int row = FocusedRow();
    msgData* message = RowMessage(row);
    // A message without an item or a line number has no place in a source to jump to.
    if (message == nullptr || message->item == nullptr || message->line == 0) return;
    // Read from the cell rather than from the message, because UpdateForBookmark writes moved
    // lines only there.
    const long line = std::strtol(Cell(row, 2).c_str(), nullptr, 10);
    // A local is enough for the path, since SendMessage returns after the receiver has handled it.
    const std::string path = platform::fullPath(message->file);
    if (GetFrame())
        GetFrame()->SendMessage(platform::registerWindowMessage("CMDopenFile"),
                                reinterpret_cast<intptr_t>(path.c_str()), line);
}

void MessageForm::HelpOnError() {
    // Without a selection the message is null, and messageHelpContext still supplies the number.
    const int context = messageHelpContext(RowMessage(FocusedRow()));
    if (helpHandler) helpHandler(context);
}

// Takes the messages from the sink in its order, regardless of the selection. With nothing to
// copy, no editor is opened.
void MessageForm::CopyToFile() {
    std::string text;
    for (const auto& message : ToolMessageSink::Messages())
        text += ToolMessageSink::FormatMessage(*message);
    if (text.empty() || GetFrame() == nullptr) return;
    const std::string path = platform::fullPath("Errors.log");
    auto* editor = reinterpret_cast<Editor*>(
        GetFrame()->SendMessage(platform::registerWindowMessage("CMDopenFileOrvane"),
                                reinterpret_cast<intptr_t>(path.c_str()), 0));
    if (editor == nullptr) return;
    // Earlier contents are removed before the new text goes in, and read-only is set last, after
    // the text has been written.
    editor->Clear(false);
    editor->SetEditText(text, true);
    editor->SetReadOnly(true);
}

void MessageForm::RunCommand(int command) {
    switch (command) {
    case kGoTo: GoTo(); break;
    case kHelpOnError: HelpOnError(); break;
    case kDeleteWarnings:
        // The flag selects what goes: false for warnings here, true for info below. RefillList has
        // to follow directly, because the old rows still hold pointers to the removed records.
        ToolMessageSink::RemoveBySeverity(false);
        RefillList();
        break;
    case kDeleteAll:
        ToolMessageSink::Clear();
        RefillList();
        break;
    case kDeleteInfo:
        ToolMessageSink::RemoveBySeverity(true);
        RefillList();
        break;
    case kCopyToFile: CopyToFile(); break;
    default: break;
    }
}

}  // namespace project
