/*
 * Fills two option pages from one linkFDX record and reacts to their controls. Each page's layout
 * assigns the control ids, and the binding, event and setup methods address the controls by those
 * same numbers. On the process page an entry is one string that is joined from two input boxes and
 * split again when it is selected. On the banking page the check boxes gate each other through
 * UpdateEnables, while changes the page makes to its own list run with quiet_ set, so that they
 * are not taken for a selection by the user.
 */
#include "ide/options/link_pages.h"

#include <cstdio>

#include "platform/ui/dialogs.h"

namespace options {

namespace {

using K = WControlKind;

}  // namespace

// ---- Processes ----

const FormLayout& linkProcessOptions::Form() const {
    // The layout is built on the first call and the same object is returned from then on. The
    // second value of each row is the id that Ids() and the handlers use, so a changed id has to
    // be changed there too.
    static const FormLayout layout{
        "linkProcessOptions",
        "Processes",
        300,
        150,
        {{K::Label, 101, "label_1", "Add Process", 8, 6, 100, 9},
         {K::CommandButton, 102, "browse", "&Browse", 226, 16, 60, 14, 10766},
         {K::TextBox, 103, "processName", "", 8, 17, 210, 12, 10767, 0, 255},
         {K::Label, 104, "label_3",
          "Options: %n will be replaced with the output folder and name, %m is replaced with the "
          "model name.",
          8, 32, 210, 18},
         {K::TextBox, 105, "arguments", "", 8, 51, 210, 12, 10768},
         {K::Label, 106, "label_2", "Processes and options to execute", 8, 68, 200, 9},
         {K::ListBox, 107, "process_lb", "", 8, 79, 210, 64, 10769},
         {K::CheckBox, 108, "active", "Run processes only for the selected model", 226, 79, 66, 30,
          10770},
         {K::CommandButton, 109, "AddButton", "&Add", 226, 34, 60, 14, 10771, BS_DEFPUSHBUTTON, 0,
          kAddTip},
         {K::CommandButton, 110, "DeleteButton", "&Delete", 226, 52, 60, 14, 10772, 0, 0,
          kDeleteTip}}};
    return layout;
}

// The base class binds the shared list controls; only the check box that is special to this page
// is added here.
void linkProcessOptions::Bind(linkFDX& r) {
    ListPage<linkFDX>::Bind(r);
    CheckBox(108)->SetDataSource(&r.active);
}

void linkProcessOptions::BindEvents() {
    ListPage<linkFDX>::BindEvents();
    On(102, WEventId::Click, [this] { OnBrowse(); });
}

void linkProcessOptions::Setup() { Control(103)->SetFocus(); }

// The check is cleared as well as disabled, because a box that is merely disabled would keep its
// old check.
void linkProcessOptions::DisableModelOption() {
    CheckBox(108)->SetCheck(false);
    Control(108)->Enable(false);
}

// The program is put in double quotes so that a path with blanks can be told from its arguments
// later. Program "cc" with arguments "-x" gives the entry "cc" -x, with the quotes around cc.
// Without a program nothing is added, even if arguments were typed.
void linkProcessOptions::OnAdd() {
    const std::string program = trimmed(TextBox(103)->GetText());
    const std::string arguments = trimmed(TextBox(105)->GetText());
    if (program.empty()) return;
    // The same program may run twice: no test for an equal entry.
    Append("\"" + program + "\" " + arguments);
}

// Reverses what OnAdd built. The search for the closing quote starts at 1 to pass the opening one:
// in "cc" -x it is found at 3, so the program is the two characters from 1 and the arguments start
// at 5, after the quote and one blank. An entry without a closing quote leaves both boxes as they
// are.
void linkProcessOptions::OnSelect() {
    WListBox* list = List();
    int selected = list->GetSelected();
    if (selected < 0) return;
    const std::string entry = list->GetItemText(selected);
    std::size_t quote = entry.size() > 1 ? entry.find('"', 1) : std::string::npos;
    if (quote == std::string::npos) return;
    TextBox(103)->SetText(entry.substr(1, quote - 1));
    TextBox(105)->SetText(quote + 2 <= entry.size() ? entry.substr(quote + 2) : std::string());
}

// The base class removes the entry first; the inputs are then cleared so they do not go on showing
// the deleted program.
void linkProcessOptions::OnDelete() {
    ListPage<linkFDX>::OnDelete();
    ClearInputs();
}

void linkProcessOptions::OnBrowse() {
    // Programs here carry no extension of their own, so every file is offered.
    if (auto chosen = WCommonDialogs::OpenFile(this, "Find program", "Executables (*)")) {
        // GetFullName changes its argument in place, so it works on a copy of the chosen path.
        std::string path = *chosen;
        GetFullName(path);
        TextBox(103)->SetText(path);
    }
}

// ---- Advanced Banking ----

const FormLayout& linkAdvBankingOptions::Form() const {
    static const FormLayout layout{
        "linkAdvBankingOptions",
        "Advanced Banking",
        300,
        170,
        {{K::CheckBox, 101, "noTable", "Disable generation of bank entry table", 8, 6, 280, 10,
          10765, 0, 0,
          "Don't create a bank table.  For processors with banking but not requiring a table "
          "(e.g. ADZ80)."},
         {K::CheckBox, 102, "bankUseNums", "Use Bank Numbers For Select Values", 8, 20, 280, 10,
          10758},
         {K::GroupBox, 103, "groupb_1", "", 8, 34, 284, 114},
         {K::CheckBox, 104, "bankUseVals", " Define Custom  Bank Table Select Values ", 16, 42, 260,
          10, 10759},
         {K::Label, 105, "label_3", "Enter Value", 16, 58, 60, 9},
         {K::Label, 106, "label_2", "Banking Values (Bank:Value)", 100, 58, 120, 9},
         {K::TextBox, 107, "bank_tb", "", 16, 69, 60, 12, 10760, 0, 6, nullptr, true, true},
         {K::ListBox, 108, "bank_lb", "", 100, 69, 100, 74, 10763},
         {K::CommandButton, 109, "AddInsert_b", "&Add", 16, 87, 60, 14, 10761, BS_DEFPUSHBUTTON},
         {K::CommandButton, 110, "Delete_b", "&Delete", 16, 105, 60, 14, 10762, WS_DISABLED},
         {K::CheckBox, 111, "bankExclude", "&Use exclude ranges to skip bank regions", 8, 154, 280,
          10, 10764}}};
    return layout;
}

// A listSelection of -1 means that no bank entry is selected.
void linkAdvBankingOptions::Defaults(linkFDX& r) {
    r.bankUseNums = r.bankUseVals = r.bankExclude = r.noTable = false;
    r.listSelection = -1;
}

void linkAdvBankingOptions::Bind(linkFDX& r) {
    BindChecks({{101, &r.noTable}, {102, &r.bankUseNums}, {104, &r.bankUseVals}, {111, &r.bankExclude}});
    ListBox(108)->SetDataSource(&r.listSelection);
    // The value box reads hex, so a typed 10 is bank value 16.
    NumberBox(107)->SetRadix(16);
}

void linkAdvBankingOptions::BindEvents() {
    // A User event switches the exclude check box from outside the page: wParam 0 disables it,
    // another value enables it.
    AddEventHandler(WEventId::User, [this](WEventData& d) {
        Control(111)->Enable(d.wParam != 0);
        return true;
    });
    On(101, WEventId::Click, [this] { UpdateEnables(); });
    On(102, WEventId::Click, [this] { UpdateEnables(); });
    On(104, WEventId::Click, [this] {
        UpdateEnables();
        Control(107)->SetFocus();
    });
    ListBox(108)->AddEventHandler(WEventId::Select, [this](WEventData&) {
        if (!quiet_) OnSelect();
        return false;
    });
    On(109, WEventId::Click, [this] { OnAddInsert(); });
    On(110, WEventId::Click, [this] { OnDelete(); });
}

// Filling the list may raise Select events, which must not turn the Add button into Insert.
void linkAdvBankingOptions::BindLists(linkFDX& r) {
    quiet_ = true;
    BindList(108, &r.bank_lb);
    quiet_ = false;
}

// Starts with no selection, so the first value added goes to the end of the list. Renumber then
// brings the positions in the loaded entries up to date.
void linkAdvBankingOptions::Setup() {
    SelectQuietly(-1);
    Control(110)->Enable(ListBox(108)->GetCount() > 0);
    UpdateEnables();
    Renumber();
}

void linkAdvBankingOptions::SelectQuietly(int index) {
    quiet_ = true;
    ListBox(108)->SetSelected(index);
    quiet_ = false;
}

// The steps run from the strongest option down. "No table" unchecks bank numbers, and only then is
// that check read to decide about custom values. Custom values need both checks, because box 104
// can stay checked while it is disabled. Add is also closed once the list holds kMaxBanks entries.
void linkAdvBankingOptions::UpdateEnables() {
    WCheckBox* numbers = CheckBox(102);
    if (CheckBox(101)->GetCheck()) {
        numbers->SetCheck(false);
        numbers->Enable(false);
    } else {
        numbers->Enable(true);
    }
    Control(104)->Enable(numbers->GetCheck());
    const bool custom = CheckBox(104)->GetCheck() && numbers->GetCheck();
    for (int id : {105, 106, 107, 108}) Control(id)->Enable(custom);
    const int count = ListBox(108)->GetCount();
    Control(109)->Enable(custom && count < kMaxBanks);
    Control(110)->Enable(count > 0);
}

// Rewrites the first two characters in place: "  :1Fh" at position 3 becomes " 3:1Fh". An entry is
// changed by deleting and reinserting it at the same index, so the count stays constant during the
// loop, but the selection has to be remembered and set again afterwards.
void linkAdvBankingOptions::Renumber() {
    WListBox* list = ListBox(108);
    const int selected = list->GetSelected();
    quiet_ = true;
    for (int i = 0, n = list->GetCount(); i < n; ++i) {
        std::string entry = list->GetItemText(i);
        char number[16];
        std::snprintf(number, sizeof number, "%2d", i);
        entry.replace(0, std::min<std::size_t>(2, entry.size()), number);
        list->Delete(i);
        list->Insert(i, entry);
    }
    list->SetSelected(selected);
    quiet_ = false;
}

void linkAdvBankingOptions::OnSelect() {
    Button(109)->SetText("&Insert");
    Control(110)->Enable(true);
}

void linkAdvBankingOptions::OnAddInsert() {
    HexTextBox* box = NumberBox(107);
    if (trimmed(box->GetText()).empty()) return;
    // A text that is no number adds 00; above FF only the low byte counts.
    const unsigned value = box->GetValue() & 0xFF;
    // The two leading blanks hold the place of the position, which Renumber writes below. An input
    // of 12F is cut to 2F and gives "  :2Fh".
    char entry[16];
    std::snprintf(entry, sizeof entry, "  :%02Xh", value);
    WListBox* list = ListBox(108);
    const int selected = list->GetSelected();
    // With a selection the new value goes in before the selected entry, otherwise at the end. The
    // selection is then dropped, so the next value is appended and the button reads Add again.
    quiet_ = true;
    if (selected >= 0)
        list->Insert(selected, entry);
    else
        list->Add(entry);
    list->SetSelected(-1);
    quiet_ = false;
    Button(109)->SetText("&Add");
    Control(110)->Enable(false);
    Renumber();
    list->SetTopIndex(list->GetCount() - 1);
    box->SetFocus();
    // The text stays selected so that typing the next value replaces it.
    box->SelectAll();
    if (list->GetCount() >= kMaxBanks) Control(109)->Enable(false);
}

void linkAdvBankingOptions::OnDelete() {
    WListBox* list = ListBox(108);
    const int at = list->GetSelected();
    if (at >= 0) {
        quiet_ = true;
        list->Delete(at);
        quiet_ = false;
    }
    const int count = list->GetCount();
    if (count == 0) {
        Control(110)->Enable(false);
        Button(109)->SetText("&Add");
    } else {
        // Renumber puts back the selection it finds, so the wanted one is set after it. The index
        // stays the same and now means the entry that moved up: deleting 1 of 0 to 3 selects the
        // former 2. If the last entry was deleted, nothing stands at that index and the button
        // goes back to Add.
        Renumber();
        SelectQuietly(at);
        if (at == count) Button(109)->SetText("&Add");
    }
    Control(109)->Enable(count < kMaxBanks);
}

}  // namespace options
