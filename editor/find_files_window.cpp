/*
 * Runs the find-in-files window: Opening() prepares the controls, Find() hands the text and file
 * list to search_, and Poll(), called by a timer, copies the worker's hits into the tree until the
 * search ends. The check boxes are bound to the record, so FDXUpdateControls() comes before each
 * read of it. A row keeps the file name as its text and the line number as its user data, and
 * OpenHit() sends both to the target window. ClosingDown() saves the settings, and after a close
 * by the user it posts the window to the target instead of deleting it.
 */
#include "editor/find_files_window.h"

#include <algorithm>

#include "common/profile.h"
#include "editor/engine.h"
#include "editor/settings.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/controls.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/treeview.h"

EditorFindFiles* EditorFindFiles::open_ = nullptr;

namespace {

const char* const kSection = "Find Options";
const char* const kIni = "WIN.INI";

enum : int {
    kFindText = 103,
    kResults = 104,
    kFindButton = 105,
    kCase = 106,
    kWord = 107,
    kMultiple = 109,
    kProject = 110,
    kClose = 111,
    kStatus = 113,
    kProgress = 114,
    kWhere = 115,
    kGotoLine = 10000,
};

const WDialogTemplate& findTemplate() {
    using K = WControlKind;
    // Built on the first call and shared by later ones, so the returned reference does not dangle.
    static const WDialogTemplate t = [] {
        WDialogTemplate d;
        d.caption = "Find in files";
        d.cx = 330;
        d.cy = 226;
        d.controls = {{K::Label, 102, "Find &text", 7, 9, 44, 9, 0},
                      {K::ComboBox, kFindText, "", 52, 7, 214, 80, 0},
                      {K::TreeView, kResults, "", 7, 82, 316, 110, 0},
                      {K::CommandButton, kFindButton, "&Find", 272, 6, 52, 14, BS_DEFPUSHBUTTON},
                      {K::CheckBox, kCase, "Case &sensitive", 52, 24, 70, 10, 0},
                      {K::CheckBox, kWord, "&Whole word", 126, 24, 60, 10, 0},
                      {K::Label, 108, "&Other folders and files to search:", 7, 40, 150, 9, 0},
                      {K::CheckBox, kMultiple, "Find multiple matches", 190, 24, 90, 10, 0},
                      {K::CheckBox, kProject, "Files in &project", 52, 64, 80, 10, 0},
                      {K::CommandButton, kClose, "&Close", 272, 206, 52, 14, BS_CANCEL},
                      {K::Label, 112, "Matches", 7, 73, 60, 9, 0},
                      {K::Label, kStatus, "", 7, 196, 200, 9, 0},
                      {K::ProgressBar, kProgress, "", 7, 208, 200, 10, 0},
                      {K::ComboBox, kWhere, "", 7, 50, 317, 80, 0}};
        return d;
    }();
    return t;
}

// The controls' names and tool tips.
struct Named {
    int id;
    const char* name;
    const char* tip;
};
// Opening() looks up each id without a null test, so every entry needs a control with the same id
// in findTemplate().
const Named kNames[] = {{102, "label_1", nullptr},
                        {kFindText, "findText", "Enter text to find"},
                        {kResults, "findView", nullptr},
                        {kFindButton, "find", nullptr},
                        {kCase, "caseCB", "Check for case sensitive find"},
                        {kWord, "wordCB", "Check to match only complete word"},
                        {108, "label_3", nullptr},
                        {kMultiple, "findMult", "Check to find multiple matches in each file"},
                        {kProject, "findPrj", "Check to find in all project files"},
                        {kClose, "CloseButton", nullptr},
                        {112, "label_2", nullptr},
                        {kStatus, "prog", nullptr},
                        {kProgress, "progBar", nullptr},
                        {kWhere, "where", nullptr}};

// Gives the profile keys FindInFileCol0 to FindInFileCol2; Opening() and ClosingDown() must build
// them the same way for the widths to be found again.
std::string columnKey(int column) { return "FindInFileCol" + std::to_string(column); }

}  // namespace

// The tiny hidden dialog exists before Create() so that HiddenOwner() can be passed as the parent.
// The object counts as the open window from construction on, not only once its own window exists.
EditorFindFiles::EditorFindFiles() {
    WDialogTemplate hidden;
    hidden.cx = 1;
    hidden.cy = 1;
    owner_.Create(nullptr, hidden);
    owner_.Hide();
    poll_.AddEventHandler(WEventId::Timer, [this](WEventData&) {
        Poll();
        return true;
    });
    open_ = this;
}

EditorFindFiles::~EditorFindFiles() {
    // The worker ends before the window it reports to.
    search_.RequestStop();
    // RequestStop() only asks, so this wait is what ensures the worker is finished.
    search_.Wait();
    poll_.Stop();
    // Destroying a window that is still open runs ClosingDown() through the Destroy handler while
    // the members are alive. Unless a close came first, closing_ is false and no notice is posted
    // for the object being deleted.
    if (IsValid()) Destroy();
    owner_.Destroy();
    // A window constructed later may have taken this place, and its entry must stay.
    if (open_ == this) open_ = nullptr;
}

EditorFindFiles* EditorFindFiles::GetFindFilesWindow() { return open_; }

// The record is kept by pointer, so one passed in must outlive the window: ClosingDown() still
// writes to it and reads from it.
bool EditorFindFiles::Create(WWindow* parent, EditorFindFilesFDX* given) {
    record = given ? given : &ownRecord;
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        // The order matters, because Opening() looks up the controls that CreateControls() makes.
        CreateControls();
        Opening();
        return false;
    });
    // The system Close during a search only stops it.
    AddEventHandler(WEventId::QueryClose, [this](WEventData&) {
        if (!search_.Searching()) return false;
        search_.RequestStop();
        return true;
    });
    AddEventHandler(WEventId::Close, [this](WEventData&) {
        // Tells a real close from a destruction by the owner; ClosingDown() posts its notice only
        // for the former.
        closing_ = true;
        return false;
    });
    AddEventHandler(WEventId::Destroy, [this](WEventData&) {
        ClosingDown();
        return false;
    });
    return WModelessDialog::Create(parent, findTemplate());
}

void EditorFindFiles::Opening() {
    // The opening size becomes the smallest one, so the offsets in the Size handler normally do
    // not go negative.
    SetMinimumTrackingSize(GetRectangle().w, GetRectangle().h);
    for (const Named& n : kNames) {
        GetControl(n.id)->SetName(n.name);
        if (n.tip) GetControl(n.id)->SetToolTip(n.tip);
    }
    auto* find = static_cast<WComboBox*>(GetControl(kFindText));
    find->SetTextLimit(256);
    static_cast<WComboBox*>(GetControl(kWhere))->SetTextLimit(800);
    findCaption_ = GetControl(kFindButton)->GetText();
    static_cast<WProgressBar*>(GetControl(kProgress))->SetPosition(0);

    // The find box widens and the results grow with the window; the buttons keep their
    // distance from the right and bottom edges.
    WRect client = GetClientRectangle();
    // Each place is worked out from the first rectangle and the total change in size, so rounding
    // or repeated resizing cannot make the controls drift. The handler reads layout_ when it runs,
    // which lets the list be filled after it is registered.
    AddEventHandler(WEventId::Size, [this, client](WEventData&) {
        WRect now = GetClientRectangle();
        int dx = now.w - client.w, dy = now.h - client.h;
        // An empty client area, as when the window is minimized, would give useless rectangles, so
        // the controls stay where they are.
        if (now.w <= 0 || now.h <= 0) return false;
        for (const auto& [id, grow, move] : layout_) {
            WRect r = grow;
            if (move & 1) r.x += dx;
            if (move & 2) r.y += dy;
            if (move & 4) r.w += dx;
            if (move & 8) r.h += dy;
            GetControl(id)->SetRectangle(r);
        }
        return false;
    });
    // Moves: 1 with the right edge, 2 with the bottom, 4 wider, 8 taller.
    for (auto [id, how] : {std::pair{kFindText, 4},
                           {kFindButton, 1},
                           {kWhere, 4},
                           {kResults, 12},
                           {kClose, 3},
                           {kStatus, 2},
                           {kProgress, 2}})
        layout_.push_back({id, GetControl(id)->GetRectangle(), how});

    WTreeView* list = Results();
    // The columns share the width as 1/4, 1/8 and 5/8, less 10 each: a width of 400 gives 90, 40
    // and 240, leaving 30 free.
    int w = list->GetClientRectangle().w;
    list->InsertColumn(0, "File name", w / 4 - 10, 0);
    list->InsertColumn(1, "Line", w / 8 - 10, 0);
    list->InsertColumn(2, "Text", 5 * w / 8 - 10, 0);
    popup_ = std::make_unique<WPopupMenu>();
    popup_->Append("Goto line", kGotoLine)->AddEventHandler(WEventId::Click, [this](WEventData&) {
        OpenHit(RowOf(Results()->GetSelected()));
        return true;
    });
    list->AddEventHandler(WEventId::RightButtonUp, [this, list](WEventData& d) {
        // The row under the pointer is selected first because the menu command acts on the
        // selection. A click beside the rows keeps the old selection.
        if (WTreeViewItem item = list->HitTest(d.point)) list->SetSelected(item);
        popup_->Popup(list, d.point);
        return true;
    });
    list->AddEventHandler(WEventId::DoubleClick, [this](WEventData& d) {
        if (d.wParam) OpenHit(RowOf(reinterpret_cast<WTreeViewItem>(d.wParam)));
        return true;
    });
    list->AddEventHandler(WEventId::GotFocus, [list](WEventData&) {
        WTreeViewItem item = list->GetSelected();
        std::vector<WTreeViewItem> rows = list->GetChildren(nullptr);
        // Selecting the first row when there is none gives Find() a hit to open while the list has
        // the focus.
        if (!item && !rows.empty()) item = rows.front();
        if (item) list->SetSelected(item);
        return false;
    });

    // Saved settings replace whatever the record held, including values set by the creator; with
    // nothing saved, only the project files option is on.
    WProfile& p = editorStore();
    record->caseSensitive = p.GetInt(kSection, "FiF Case", 0, kIni) != 0;
    record->wholeWord = p.GetInt(kSection, "FiF Word", 0, kIni) != 0;
    record->findMultiple = p.GetInt(kSection, "FiF Multiple", 0, kIni) != 0;
    record->projectFiles = p.GetInt(kSection, "FiF Project", 1, kIni) != 0;
    p.DeleteValue(kSection, "FiF Where");
    mru_.LoadMRU(find, &p, kSection, "Find MRU %d");
    mru_.LoadMRU(static_cast<WComboBox*>(GetControl(kWhere)), &p, kSection, "FindAlt MRU %d");
    // The widths just given to the columns serve as defaults when none are saved.
    for (int column = 0; column < 3; ++column)
        list->SetColumnWidth(
            column, p.GetInt(kSection, columnKey(column), list->GetColumnWidth(column), kIni));
    // The bindings must be in place before FDXInitializeControls() so that the saved options reach
    // the check boxes.
    static_cast<WCheckBox*>(GetControl(kCase))->SetDataSource(&record->caseSensitive);
    static_cast<WCheckBox*>(GetControl(kWord))->SetDataSource(&record->wholeWord);
    static_cast<WCheckBox*>(GetControl(kMultiple))->SetDataSource(&record->findMultiple);
    static_cast<WCheckBox*>(GetControl(kProject))->SetDataSource(&record->projectFiles);
    FDXInitializeControls();
    FollowFindText();
    // Both typing and picking from the list can change the text, so both update the Find button.
    for (WEventId e : {WEventId::Change, WEventId::Select})
        find->AddEventHandler(e, [this](WEventData&) {
            FollowFindText();
            return false;
        });
    static_cast<WCommandButton*>(GetControl(kFindButton))
        ->AddEventHandler(WEventId::Click, [this](WEventData&) {
            Find();
            return true;
        });
    static_cast<WCommandButton*>(GetControl(kClose))
        ->AddEventHandler(WEventId::Click, [this](WEventData&) {
            closing_ = true;
            Close();
            return true;
        });
}

void EditorFindFiles::FollowFindText() {
    GetControl(kFindButton)->Enable(!GetControl(kFindText)->GetText().empty());
}

void EditorFindFiles::SetFindText(const std::string& text) {
    GetControl(kFindText)->SetText(text);
    FollowFindText();
}

// Gives null when the control is missing or is not a tree view.
WTreeView* EditorFindFiles::Results() const {
    return dynamic_cast<WTreeView*>(GetControl(kResults));
}

// Searches the top-level items in order, so a row number holds only until the list is changed. A
// null or unknown item gives -1, which OpenHit() ignores.
int EditorFindFiles::RowOf(WTreeViewItem item) const {
    std::vector<WTreeViewItem> rows = Results()->GetChildren(nullptr);
    auto at = std::find(rows.begin(), rows.end(), item);
    return item && at != rows.end() ? int(at - rows.begin()) : -1;
}

int EditorFindFiles::RowCount() const { return int(Results()->GetChildren(nullptr).size()); }

std::string EditorFindFiles::RowText(int row, int column) const {
    std::vector<WTreeViewItem> rows = Results()->GetChildren(nullptr);
    if (row < 0 || row >= int(rows.size())) return std::string();
    // The first column is the item's own text; the others are separate cells.
    return column == 0 ? Results()->GetText(rows[std::size_t(row)])
                       : Results()->GetCellText(rows[std::size_t(row)], column);
}

bool EditorFindFiles::Find() {
    if (search_.Searching()) {
        search_.RequestStop();
        return false;
    }
    // The button then means "open this hit", so the search and the list are left alone.
    if (Results()->HasFocus() && Results()->GetSelected()) {
        OpenHit(RowOf(Results()->GetSelected()));
        return false;
    }
    // Brings the check boxes into the record, which Start() is given below.
    FDXUpdateControls();
    std::string where = GetControl(kWhere)->GetText();
    auto* find = static_cast<WComboBox*>(GetControl(kFindText));
    std::string text = find->GetText();
    if (text.empty()) {
        editorBeep();
        return false;
    }
    Results()->DeleteAll();
    shown_ = 0;
    // The most recent text first; the box keeps it.
    int at = find->Find(text);
    if (at != 0) {
        if (at > 0) find->Delete(at);
        find->Insert(0, text);
    }
    find->SetText(text);
    find->SetFocus();
    if (!search_.Start(text, record->caseSensitive, record->wholeWord, record->findMultiple,
                       record->projectFiles ? projectFiles_ : std::vector<std::string>{}, where)) {
        WMessageBox::Show(this, "The text is too long: the search takes at most 79 characters.",
                          "Find in files", MB_ICONWARNING);
        return false;
    }
    // Reached only once the worker has started, so a refused search leaves the button captions and
    // the timer as they were.
    GetControl(kFindButton)->SetText("&Stop");
    GetControl(kClose)->Enable(false);
    auto* progress = static_cast<WProgressBar*>(GetControl(kProgress));
    // With no files to search the upper bound is 1, which keeps the range from being empty.
    progress->SetRange(0, std::max(1, search_.Total()));
    progress->SetPosition(0);
    poll_.Start(50);
    return true;
}

void EditorFindFiles::Poll() {
    WTreeView* list = Results();
    std::vector<FindInFilesHit> hits = search_.Hits();
    // The hits arrive as a full copy each time; shown_ counts those already listed, so only new
    // ones get rows. Find() resets it together with the list.
    for (; shown_ < hits.size(); ++shown_) {
        const FindInFilesHit& h = hits[shown_];
        std::string line = h.text;
        std::replace(line.begin(), line.end(), '\t', ' ');
        WTreeViewItem row = list->Add(h.file);
        list->ShowCellText(row, 1, std::to_string(h.line), 0);
        list->ShowCellText(row, 2, line, 0);
        list->SetUserData(row, intptr_t(h.line));
    }
    static_cast<WProgressBar*>(GetControl(kProgress))->SetPosition(search_.Done());
    GetControl(kStatus)->SetText(search_.Status());
    if (!search_.Searching()) {
        poll_.Stop();
        GetControl(kFindButton)->SetText(findCaption_);
        GetControl(kClose)->Enable(true);
    }
}

void EditorFindFiles::OpenHit(int row) {
    std::vector<WTreeViewItem> rows = Results()->GetChildren(nullptr);
    if (row < 0 || row >= int(rows.size()) || !target) return;
    WTreeViewItem item = rows[std::size_t(row)];
    // This local copy keeps the characters alive while SendMessage() waits for the answer; posting
    // the message would leave the receiver with a dead pointer.
    std::string file = Results()->GetText(item);
    intptr_t answer =
        target->SendMessage(platform::registerWindowMessage("CMDopenFile"),
                            reinterpret_cast<intptr_t>(file.c_str()), Results()->GetUserData(item));
    if (auto* window = reinterpret_cast<WWindow*>(answer)) window->SetFocus();
}

void EditorFindFiles::ClosingDown() {
    // A second call must not run, since it would post the closing notice again.
    if (settingsSaved_) return;
    settingsSaved_ = true;
    poll_.Stop();
    search_.RequestStop();
    // Must come before the saves below, which read the options from the record and not from the
    // check boxes.
    FDXUpdateControls();
    WProfile& p = editorStore();
    p.SetInt(kSection, "FiF Case", record->caseSensitive ? 1 : 0, kIni);
    p.SetInt(kSection, "FiF Word", record->wholeWord ? 1 : 0, kIni);
    p.SetInt(kSection, "FiF Multiple", record->findMultiple ? 1 : 0, kIni);
    p.SetInt(kSection, "FiF Project", record->projectFiles ? 1 : 0, kIni);
    mru_.SaveMRU(static_cast<WComboBox*>(GetControl(kFindText)), &p, kSection, "Find MRU %d");
    mru_.SaveMRU(static_cast<WComboBox*>(GetControl(kWhere)), &p, kSection, "FindAlt MRU %d");
    for (int column = 0; column < 3; ++column)
        p.SetInt(kSection, columnKey(column), Results()->GetColumnWidth(column), kIni);
    Results()->DeleteAll();
    if (open_ == this) open_ = nullptr;
    // The IDE deletes the window; it is never deleted inside its own handlers.
    if (closing_ && target) target->PostUserEvent(reinterpret_cast<intptr_t>(this));
}
