#pragma once
// The pages that edit a list of texts: an input (or two), "&Add" that moves the input into the
// list, "&Delete" that removes the selected entry, and an OK check that refuses to leave while
// something typed was never added. Three families: folders (with "&Browse"), two-field entries
// (name=value and their kin) and warning numbers (with "Disable all warnings").
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "common/browse_folder.h"
#include "common/folders.h"
#include "ide/options/option_form.h"
#include "ide/options/strings.h"
#include "platform/base/file_system.h"
#include "platform/ui/messagebox.h"

namespace options {

// Blanks removed at both ends.
std::string trimmed(const std::string& text);
// Shows string 167 for an input that was never added; true (the page objects) when it did.
bool refuseUnaddedInput(WWindow* owner, const std::string& input);
// Refusal boxes of the list pages: a stop icon and no title of their own.
void showStop(WWindow* owner, int stringId);
// A folder typed into a folder list: trimmed, with a trailing '/' (empty stays empty).
std::string folderEntry(const std::string& typed);
// The name of an entry: its text before its first '=' (all of it when there is none).
std::string entryName(const std::string& entry);
// Definition names: the assembler's (a letter or "_.@$", then also digits) and C's (a letter or
// '_', then also digits).
bool isAssemblerName(const std::string& name);
bool isCName(const std::string& name);
// A decimal integer (optional sign, digits, nothing after) in [low, high].
bool isWarningNumber(const std::string& text, long low, long high);

// What a two-field list holds: assembler definitions (name=value, an empty value meaning 1), C
// definitions (name, or name=value) or symbol renames (old=new, both labels).
enum class EntryRules { AssemblerDefine, CDefine, Rename };
// Whether the typed name and value make an entry of the rules (both trimmed, the name not empty).
bool validEntry(EntryRules rules, const std::string& name, const std::string& value);
std::string makeEntry(EntryRules rules, const std::string& name, const std::string& value);

// The tool tips of every list page's buttons.
inline constexpr const char* kAddTip = "Add definition in input line to list.";
inline constexpr const char* kDeleteTip = "Delete highlighted definition.";

// The resources of the folder and definition pages that the assembler and the C compiler share:
// only their names and help ids differ.
struct ListHelp {
    int input, value, list, add, remove;
};
FormLayout folderListForm(const char* name, ListHelp help);
FormLayout defineListForm(const char* name, ListHelp help);

// The ids of a list page's controls (0: the page has no such control).
struct ListIds {
    int input = 0;   // the (name) input
    int value = 0;   // the value input of a two-field page
    int browse = 0;  // "&Browse"
    int list = 0;
    int add = 0;         // "&Add"
    int remove = 0;      // "&Delete"
    int disableAll = 0;  // "Disable all warnings"
};

template <class Record>
class ListPage : public OptionPage<Record> {
public:
    using Base = OptionPage<Record>;
    // No entry selected.
    static void Defaults(Record& r) { r.listSelection = -1; }
    void SetDefaults(Record& r) override { Defaults(r); }
    // Unadded input objects (string 167); otherwise the list is stored at once.
    bool OnOkCheck() override {
        if (!SkipUnaddedCheck() && refuseUnaddedInput(this, Input())) return true;
        if (WListBox* l = List()) l->FDXOut();
        return false;
    }

    WListBox* List() const { return this->ListBox(Ids().list); }
    std::string Input() const {
        WTextBox* t = this->TextBox(Ids().input);
        return t ? t->GetText() : std::string();
    }

protected:
    virtual ListIds Ids() const = 0;
    virtual std::vector<std::string>& Entries(Record& record) const = 0;
    virtual bool SkipUnaddedCheck() const { return false; }
    virtual void OnAdd() = 0;
    virtual void OnSelect() {}

    void Bind(Record& r) override {
        if (WListBox* l = List()) l->SetDataSource(&r.listSelection);
    }
    void BindEvents() override {
        const ListIds ids = Ids();
        this->On(ids.add, WEventId::Click, [this] { OnAdd(); });
        this->On(ids.remove, WEventId::Click, [this] { OnDelete(); });
        if (WListBox* l = List())
            l->AddEventHandler(WEventId::Select, [this](WEventData&) {
                if (!quiet_) OnSelect();
                return false;
            });
    }
    void BindLists(Record& r) override {
        quiet_ = true;
        this->BindList(Ids().list, &Entries(r));
        quiet_ = false;
        EnableDelete();
    }

    // Delete: the selected entry goes; the last entry is then selected, or Delete disabled.
    virtual void OnDelete() {
        WListBox* l = List();
        if (!l) return;
        int selected = l->GetSelected();
        if (selected >= 0) l->Delete(selected);
        Select(l->GetCount() - 1);
        EnableDelete();
    }
    // The program's own selection, which is no user's choice.
    void Select(int index) {
        quiet_ = true;
        if (WListBox* l = List()) l->SetSelected(index);
        quiet_ = false;
    }
    // The text appended and selected, the inputs cleared, the input focused, Delete enabled.
    void Append(const std::string& text) {
        WListBox* l = List();
        quiet_ = true;
        int at = l->Add(text);
        l->SetSelected(at);
        quiet_ = false;
        ClearInputs();
        if (WControl* input = this->Control(Ids().input)) input->SetFocus();
        EnableDelete();
    }
    virtual void ClearInputs() {
        if (WTextBox* t = this->TextBox(Ids().input)) t->SetText("");
        if (WTextBox* t = this->TextBox(Ids().value)) t->SetText("");
    }
    // The last entry (from the end) that matches, or -1.
    template <class Match>
    int FindLast(Match match) const {
        WListBox* l = List();
        for (int i = l->GetCount() - 1; i >= 0; --i)
            if (match(l->GetItemText(i))) return i;
        return -1;
    }
    void EnableDelete() {
        if (WControl* d = this->Control(Ids().remove)) d->Enable(List() && List()->GetCount() > 0);
    }

    bool quiet_ = false;
};

// Folder list: the input becomes a folder with a trailing '/', a missing folder is offered for
// creation, and a folder listed again moves to the end.
template <class Record>
class FolderListPage : public ListPage<Record> {
protected:
    ListIds Ids() const override { return {102, 0, 103, 105, 106, 107, 0}; }
    // Whether an entry equal but for letter case is the same folder.
    virtual bool IgnoreCase() const { return false; }

    void BindEvents() override {
        ListPage<Record>::BindEvents();
        this->On(this->Ids().browse, WEventId::Click, [this] { OnBrowse(); });
    }
    void Setup() override {
        if (WControl* input = this->Control(this->Ids().input)) input->SetFocus();
    }
    void OnAdd() override {
        std::string folder = folderEntry(this->Input());
        if (folder.empty()) return;
        // Whether the user creates it or not, the folder is listed.
        CheckFolder(this, folder, false);
        const bool ignoreCase = IgnoreCase();
        int same = this->FindLast([&](const std::string& e) {
            return ignoreCase ? std::equal(e.begin(), e.end(), folder.begin(), folder.end(),
                                           [](char a, char b) {
                                               return std::tolower(static_cast<unsigned char>(a)) ==
                                                      std::tolower(static_cast<unsigned char>(b));
                                           })
                              : e == folder;
        });
        if (same >= 0) this->List()->Delete(same);
        this->Append(folder);
    }
    void OnBrowse() {
        static BBrowseFolder browser;
        std::string cwd = platform::currentFolder();
        BBrowseFolder::startFolder = cwd + "/" + this->Input();
        if (!browser.Browse(this)) return;
        WTextBox* input = this->TextBox(this->Ids().input);
        input->SetText(GetRelativeFolder(cwd + "/", browser.resultFolder));
        input->SetFocus();
    }
};

// Two-field list: entries name=value; selecting an entry splits it back into the inputs.
template <class Record>
class DefineListPage : public ListPage<Record> {
public:
    // True while the inputs hold an entry taken from the list.
    bool fromList = false;

protected:
    virtual EntryRules Rules() const = 0;

    bool SkipUnaddedCheck() const override { return fromList; }
    void BindEvents() override {
        ListPage<Record>::BindEvents();
        if (WControl* name = this->Control(this->Ids().input))
            name->AddEventHandler(WEventId::Change, [this](WEventData&) {
                fromList = false;
                return false;
            });
    }
    void Setup() override { fromList = false; }
    void OnSelect() override {
        WListBox* l = this->List();
        int selected = l->GetSelected();
        if (selected < 0) return;
        std::string entry = l->GetItemText(selected);
        std::size_t eq = entry.find('=');
        this->TextBox(this->Ids().input)->SetText(entry.substr(0, eq));
        this->TextBox(this->Ids().value)
            ->SetText(eq == std::string::npos ? std::string() : entry.substr(eq + 1));
        fromList = true;
    }
    void OnAdd() override {
        std::string name = trimmed(this->Input());
        std::string value = trimmed(this->TextBox(this->Ids().value)->GetText());
        const EntryRules rules = Rules();
        // A rename needs both names.
        if (name.empty() || (rules == EntryRules::Rename && value.empty())) return;
        if (!validEntry(rules, name, value)) {
            showStop(this, 137);
            return;
        }
        int same = this->FindLast([&](const std::string& e) { return entryName(e) == name; });
        if (same >= 0) this->List()->Delete(same);
        this->Append(makeEntry(rules, name, value));
        fromList = false;
    }
};

// Warning-number list: numbers in the tool's range; "Disable all warnings" greys the list.
template <class Record, long kLowest, long kHighest>
class WarningListPage : public ListPage<Record> {
public:
    static void Defaults(Record& r) {
        r.disableAll = false;
        ListPage<Record>::Defaults(r);
    }
    void SetDefaults(Record& r) override { Defaults(r); }

protected:
    ListIds Ids() const override { return {102, 0, 0, 104, 105, 106, 107}; }
    std::vector<std::string>& Entries(Record& r) const override { return r.warning_lb; }

    void Bind(Record& r) override {
        ListPage<Record>::Bind(r);
        this->CheckBox(this->Ids().disableAll)->SetDataSource(&r.disableAll);
    }
    void BindEvents() override {
        ListPage<Record>::BindEvents();
        this->On(this->Ids().disableAll, WEventId::Click, [this] { UpdateEnables(); });
    }
    void Setup() override { UpdateEnables(); }
    void OnAdd() override {
        std::string text = trimmed(this->Input());
        if (text.empty()) return;
        if (!isWarningNumber(text, kLowest, kHighest)) {
            showStop(this, 104);
            return;
        }
        if (this->List()->Find(text) >= 0) return;
        WListBox* l = this->List();
        this->quiet_ = true;
        l->Add(text);  // the list sorts it
        l->SetSelected(l->GetCount() - 1);
        this->quiet_ = false;
        this->ClearInputs();
        this->Control(this->Ids().input)->SetFocus();
        this->EnableDelete();
    }

public:
    void UpdateEnables() {
        const ListIds ids = this->Ids();
        const bool enabled = !this->CheckBox(ids.disableAll)->GetCheck();
        this->Control(ids.add)->Enable(enabled);
        this->Control(ids.input)->Enable(enabled);
        WListBox* l = this->List();
        l->Enable(enabled);
        // Greyed, the list takes the dialog's face colour behind its entries.
        l->SetColors(GetSysColor(COLOR_WINDOWTEXT),
                     GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
        this->Control(ids.remove)->Enable(enabled && l->GetCount() > 0);
    }
};

}  // namespace options
