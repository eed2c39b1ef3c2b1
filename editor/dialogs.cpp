/*
 * Runs the go-to dialog and the find and replace dialog of the editors. Go-to lasts for one call
 * of Run and leaves its answer in the caller's record. Find is created by the first Open, hidden
 * rather than destroyed on closing, and pointed at another editor by a later Open. Its search
 * buttons first go through takeRequest, which turns the controls into the shared record from
 * findSettings(); the target's engine then works by that record, so each action must set the
 * record's mode bits for itself.
 */
#include "editor/dialogs.h"

#include "common/profile.h"
#include "editor/editor_window.h"
#include "editor/form_controls.h"
#include "editor/settings.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"

// Set on OK from the choice made, so a user who last went to a line finds the line choice
// preselected next time.
bool EditorGoto::rememberedLine = false;
bool (*editorDebugging)() = nullptr;
EditorFind* EditorFind::dialog = nullptr;
bool EditorFind::searchedBefore = false;

namespace {

WControlEntry control(WControlKind kind, int id, const char* text, int x, int y, int cx, int cy,
                      unsigned style = 0) {
    return WControlEntry{kind, id, text, x, y, cx, cy, style};
}

using namespace form_controls;

}  // namespace

// --- go to ---

EditorGoto::EditorGoto(EditorGotoFDX* record, bool debugging)
    : record_(record), debugging_(debugging) {}

// Returns true when OK ended the dialog. The controls are bound to the caller's record, which must
// outlive the call.
bool EditorGoto::Run(WWindow* parent) {
    using K = WControlKind;
    WDialogTemplate t;
    t.caption = debugging_ ? "Goto line or address" : "Goto line";
    t.cx = 190;
    t.cy = debugging_ ? 86 : 62;
    t.controls = {control(K::Label, 101, "&Goto line number (use +/-nnn to move)", 7, 7, 176, 9),
                  control(K::TextBox, 102, "", 7, 19, 176, 13)};
    if (debugging_) {
        t.controls.push_back(
            control(K::Label, 103, "An address expression can be used.", 7, 37, 176, 9));
        t.controls.push_back(control(K::OptionButton, 104, "&Address", 7, 50, 60, 10, WS_GROUP));
        t.controls.push_back(control(K::OptionButton, 105, "&Line number", 70, 50, 70, 10));
    }
    int by = debugging_ ? 66 : 40;
    t.controls.push_back(control(K::CommandButton, 106, "OK", 78, by, 50, 14, BS_DEFPUSHBUTTON));
    t.controls.push_back(control(K::CommandButton, 107, "Cancel", 133, by, 50, 14, BS_CANCEL));
    // Without a debugger there are no option buttons, so the choice is forced to line number. With
    // one, the record's own value stands (1, address, by default) unless the last OK was for a
    // line.
    if (!debugging_)
        record_->choice = 0;
    else if (rememberedLine)
        record_->choice = 0;
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        CreateControls();
        // The order matters: CreateControls makes the controls, they are then bound to the record,
        // and FDXInitializeControls below fills them from it.
        static_cast<WTextBox*>(GetControl(102))->SetDataSource(&record_->text);
        GetControl(102)->SetName("input");
        if (debugging_) {
            static_cast<WOptionButton*>(GetControl(104))->SetDataSource(&record_->choice, 1);
            static_cast<WOptionButton*>(GetControl(105))->SetDataSource(&record_->choice, 0);
            // The user goes on typing where the choice applies.
            for (int id : {104, 105})
                GetControl(id)->AddEventHandler(WEventId::Click, [this](WEventData&) {
                    GetControl(102)->SetFocus();
                    return false;
                });
        }
        FDXInitializeControls();
        button(*this, 106)->AddEventHandler(WEventId::Click, [this](WEventData&) {
            // Moves the controls' contents into the record; this must come before the choice is
            // read and the dialog goes. Cancel skips it, so the typed text is dropped.
            FDXUpdateControls();
            rememberedLine = record_->choice == 0;
            Dismiss(1);
            return true;
        });
        button(*this, 107)->AddEventHandler(WEventId::Click, [this](WEventData&) {
            Dismiss(0);
            return true;
        });
        return false;
    });
    return Create(parent, t) && GetReturnValue() == 1;
}

// --- find and replace ---

bool EditorFind::Open(Editor* editor, bool replaceMode) {
    using K = WControlKind;
    target = editor;
    if (!IsValid()) {
        static WDialogTemplate t = [] {
            WDialogTemplate d;
            d.caption = "Find text";
            d.cx = 260;
            d.cy = 100;
            d.controls = {control(K::Label, 101, "Find &text", 7, 8, 50, 9),
                          control(K::ComboBox, 102, "", 60, 6, 130, 60),
                          control(K::ComboBox, 103, "", 60, 24, 130, 60),
                          control(K::Label, 104, "R&eplace text", 7, 26, 50, 9),
                          control(K::CommandButton, 105, "&Find", 200, 6, 52, 14, BS_DEFPUSHBUTTON),
                          control(K::CommandButton, 106, "&Replace", 200, 24, 52, 14),
                          control(K::CommandButton, 107, "Replace &All", 200, 42, 52, 14),
                          control(K::CommandButton, 108, "Close", 200, 78, 52, 14, BS_CANCEL),
                          control(K::CheckBox, 109, "&Case sensitive", 7, 46, 80, 10),
                          control(K::CheckBox, 110, "&Whole word", 7, 58, 80, 10),
                          control(K::CheckBox, 111, "&Start at top", 100, 46, 80, 10),
                          control(K::CheckBox, 112, "&Backwards", 100, 58, 80, 10),
                          control(K::CheckBox, 113, "Only in Se&lection", 7, 72, 90, 10)};
            return d;
        }();
        AddEventHandler(WEventId::Create, [this](WEventData&) {
            CreateControls();
            static_cast<WComboBox*>(GetControl(102))->SetTextLimit(256);
            static_cast<WComboBox*>(GetControl(103))->SetTextLimit(256);
            bindChecks(*this, {{109, &options.caseSensitive},
                               {110, &options.wholeWord},
                               {111, &options.startAtTop},
                               {112, &options.backwards},
                               {113, &options.inSelection}});
            FDXInitializeControls();
            // The array dies when this handler returns, so each click handler below captures its
            // own copy of the action.
            const std::pair<int, std::function<void()>> actions[] = {
                {105, [this] { Find(); }},
                {106, [this] { Replace(); }},
                {107, [this] { ReplaceAll(); }},
                {108, [this] { Close(); }}};
            for (const auto& [id, action] : actions)
                button(*this, id)->AddEventHandler(WEventId::Click, [action](WEventData&) {
                    action();
                    return true;
                });
            // Start at top and Backwards exclude each other.
            for (auto [own, other] : {std::pair{111, 112}, std::pair{112, 111}})
                check(*this, own)->AddEventHandler(WEventId::Click, [this, own, other](WEventData&) {
                    // The other box is cleared when this one has just been checked; unchecking one
                    // leaves the other as it is, so both may be off.
                    if (check(*this, own)->GetCheck()) check(*this, other)->SetCheck(false);
                    return false;
                });
            GetControl(102)->AddEventHandler(WEventId::Change, [this](WEventData&) {
                button(*this, 105)->Enable(!GetControl(102)->GetText().empty());
                return false;
            });
            return false;
        });
        // Closing hides the dialog and keeps its choices in the settings.
        AddEventHandler(WEventId::Close, [this](WEventData&) {
            SaveSettings();
            Hide();
            return true;
        });
        if (!Create(editor, t)) return false;
        dialog = this;
        LoadSettings();
    }
    // In find mode the target's selected text is what is looked for.
    if (!replaceMode && editor) {
        // GetActiveSelection gives one line of at most 64 characters, or nothing, in which case
        // the previous search text stays in the box.
        std::string selected = Editor::GetActiveSelection();
        if (!selected.empty()) GetControl(102)->SetText(selected);
    }
    SetMode(replaceMode);
    Show();
    return true;
}

namespace {
const char* kFindSection = "Find Options";
constexpr int kMruLimit = 20;

// The check boxes the settings keep (Start at top and Only in selection are not kept).
const std::pair<const char*, bool FindDialogOptions::*> kKeptChecks[] = {
    {"Case Sensitive", &FindDialogOptions::caseSensitive},
    {"Whole Words", &FindDialogOptions::wholeWord},
    {"Backwards", &FindDialogOptions::backwards}};

void loadList(WComboBox* box, const char* countKey, const char* itemKey) {
    WProfile& p = editorStore();
    // The list is stored as a count plus numbered keys: a count of 2 reads "Find MRU 0" and "Find
    // MRU 1". Missing or empty entries are skipped, and the bound of 1000 limits the loop if the
    // stored count is huge.
    int n = p.GetInt(kFindSection, countKey, 0, "WIN.INI");
    box->Clear();
    for (int i = 0; i < n && i < 1000; ++i) {
        std::string text = p.GetString(kFindSection, itemKey + std::to_string(i), "", "WIN.INI");
        if (!text.empty()) box->Add(text);
    }
    if (box->GetCount() > 0) box->SetText(box->GetItemText(0));
}

void saveList(WComboBox* box, const char* countKey, const char* itemKey) {
    WProfile& p = editorStore();
    // Entries past the limit are not written; higher-numbered keys left in the store are ignored
    // because loading stops at the count.
    int n = std::min(box->GetCount(), kMruLimit);
    p.SetInt(kFindSection, countKey, n, "WIN.INI");
    for (int i = 0; i < n; ++i)
        p.SetString(kFindSection, itemKey + std::to_string(i), box->GetItemText(i), "WIN.INI");
}

// The text goes to the top of the list; an equal entry further down goes away.
void toTop(WComboBox* box, const std::string& text) {
    // With a, b, c in the list, using c finds index 2, deletes it and inserts c at 0, giving c, a,
    // b. Deleting must come first, since the insertion would shift the old entry to 3. A text that
    // is not found is just inserted.
    int at = box->Find(text);
    if (at == 0) return;
    if (at > 0) box->Delete(at);
    box->Insert(0, text);
    box->SetText(text);
}
}  // namespace

void EditorFind::LoadSettings() {
    WProfile& p = editorStore();
    for (auto [key, flag] : kKeptChecks) options.*flag = p.GetInt(kFindSection, key, 0, "WIN.INI") != 0;
    // Starting at the top applies to one search, so it is not restored. The boxes are refreshed
    // after the options have been read.
    options.startAtTop = false;
    FDXInitializeControls();
    auto* find = static_cast<WComboBox*>(GetControl(102));
    auto* replace = static_cast<WComboBox*>(GetControl(103));
    loadList(find, "Find MRU", "Find MRU ");
    loadList(replace, "Repl MRU", "Repl MRU ");
    button(*this, 105)->Enable(!find->GetText().empty());
}

void EditorFind::SaveSettings() {
    // Brings the boxes' present state into options first; otherwise changes made since the last
    // search would not be saved.
    FDXUpdateControls();
    WProfile& p = editorStore();
    for (auto [key, flag] : kKeptChecks) p.SetInt(kFindSection, key, options.*flag ? 1 : 0, "WIN.INI");
    saveList(static_cast<WComboBox*>(GetControl(102)), "Find MRU", "Find MRU ");
    saveList(static_cast<WComboBox*>(GetControl(103)), "Repl MRU", "Repl MRU ");
}

void EditorFind::SetMode(bool replaceMode) {
    replaceMode_ = replaceMode;
    SetText(replaceMode ? "Replace text" : "Find text");
    for (int id : {103, 104, 106, 107}) GetControl(id)->Show(replaceMode);
}

// Checks and prepares a request for Find, Replace and ReplaceAll. On success the shared find
// record is filled, the lists are updated and true is returned. On false the caller must not go on
// to the engine, since target may be null or the record may not match the controls.
bool EditorFind::takeRequest() {
    if (!target) return false;
    FDXUpdateControls();
    std::string find = static_cast<WComboBox*>(GetControl(102))->GetText();
    std::string replace = static_cast<WComboBox*>(GetControl(103))->GetText();
    if (find.empty()) {
        editorBeep();
        return false;
    }
    if (!buildFindRequest(findSettings(), find, replace, options)) {
        lastMessage = "The text is too long: the search takes at most 79 characters.";
        WMessageBox::Show(this, lastMessage, "Find", MB_ICONWARNING);
        return false;
    }
    // The record already holds the option, so clearing it here makes the next press go on from the
    // present match instead of starting at the top again.
    options.startAtTop = false;
    FDXInitializeControls();
    toTop(static_cast<WComboBox*>(GetControl(102)), find);
    if (!replace.empty()) toTop(static_cast<WComboBox*>(GetControl(103)), replace);
    return true;
}

bool EditorFind::Find() {
    if (!takeRequest()) return false;
    searchedBefore = true;
    // The record is shared, so bits left by an earlier replacement would turn this search into
    // another one.
    findSettings().options &= ~(kFindReplaceMode | kFindReplaceAll | kFindSelected);
    bool found = target->engine()->FindAndSelect();
    if (!found) editorMessage(kMsgNotFound);
    target->ShowChanges();
    return found;
}

bool EditorFind::Replace() {
    if (!takeRequest()) return false;
    FindRecord& f = findSettings();
    int n = 0;
    // Only a match the user sees selected is replaced; without one Replace finds it first.
    f.options &= ~(kFindReplaceMode | kFindReplaceAll | kFindSelected);
    // With "cat" both selected and sought, this press replaces it and the search below selects the
    // next "cat". If the selection is no match, this press just looks for one and the next press
    // replaces it. The user has seen the match, so kFindAsk is taken off.
    if (target->engine()->SelectionIsMatch()) {
        f.options |= kFindReplaceMode | kFindSelected;
        f.options &= ~kFindAsk;
        n = target->engine()->FindReplace(1);
    }
    f.options &= ~(kFindReplaceMode | kFindSelected);
    bool found = target->engine()->FindAndSelect();
    target->ShowChanges();
    return n > 0 || found;
}

int EditorFind::ReplaceAll() {
    if (!takeRequest()) return 0;
    FindRecord& f = findSettings();
    f.options |= kFindReplaceMode | kFindReplaceAll;
    f.options &= ~(kFindAsk | kFindSelected);
    // The match the dialog found last is the first to go.
    if (target->engine()->foundLine) f.options |= kFindSelected;
    // Gives the number of replacements. The mode bits are cleared afterwards so that they do not
    // stay in the shared record.
    int n = target->engine()->FindReplace(1);
    f.options &= ~(kFindReplaceMode | kFindReplaceAll);
    // The changed text shows behind the message.
    target->ShowChanges();
    lastMessage = "Replacements made: " + std::to_string(n);
    WMessageBox::Show(this, lastMessage, "Replace", MB_ICONINFORMATION);
    return n;
}
