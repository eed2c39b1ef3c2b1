/*
 * Routes file-open requests to the external editor, starts that editor, edits its settings and
 * launches the stand-alone debugger. The settings come from the profile, and both the routing rule
 * and the command builder read them; the launcher makes the file name absolute, has the command
 * built, then looks the program up and starts it detached. The options dialog works on a separate
 * record, so the settings change only after OK, and then the Edit menu and the profile follow. The
 * debugger launcher shares just the profile section and first looks for a window that is already
 * open.
 */
#include "ide/shell/ext_editor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/folders.h"
#include "common/profile.h"
#include "ide/shell/shell_resources.h"
#include "platform/base/file_system.h"
#include "platform/base/process.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"

namespace shell {

namespace {

// Read, Write and launchDebugger all use this section and file, so a change here moves every
// stored value at once.
constexpr const char* kSection = "Settings";
constexpr const char* kProfileFile = "WIN.INI";

// These values are stored in the profile as one integer. Renumbering them would give settings that
// users have already saved another meaning.
constexpr std::uint32_t kUseExternal = 0x01;
constexpr std::uint32_t kQuoteFileName = 0x02;
constexpr std::uint32_t kInternalForErrors = 0x04;
constexpr std::uint32_t kLineOptionBefore = 0x08;
constexpr std::uint32_t kQuoteLineOptionToo = 0x10;
constexpr std::uint32_t kInternalWhenDebugging = 0x20;

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which a plain char above 127 may have.
std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A piece of the editor's arguments; blanks inside a protected piece never split it.
struct Piece {
    std::string text;
    bool protect;
};

// Pieces that meet without a blank between them join into one word. A protected "/a b.c" followed
// by a plain " +12" gives "/a b.c" and "+12", while a plain "+12" gives the single word "/a
// b.c+12".
std::vector<std::string> splitWords(const std::vector<Piece>& pieces) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (const Piece& p : pieces) {
        if (p.protect) {
            word += p.text;
            // Marks a word as begun even if the protected text is empty, so that such a piece
            // still yields a word.
            inWord = true;
            continue;
        }
        for (char c : p.text) {
            if (c == ' ' || c == '\t') {
                // Within a run of blanks only the first one ends a word; the others find inWord
                // false and add no empty words.
                if (inWord) words.push_back(word);
                word.clear();
                inWord = false;
            } else {
                word += c;
                inWord = true;
            }
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

}  // namespace

// The inverse of SetBits: external use together with a quoted file name gives 0x01 | 0x02 = 0x03.
std::uint32_t ExtEditorSettings::Bits() const {
    return (useExternal ? kUseExternal : 0) | (quoteFileName ? kQuoteFileName : 0) |
           (internalForErrors ? kInternalForErrors : 0) |
           (lineOptionBefore ? kLineOptionBefore : 0) |
           (quoteLineOptionToo ? kQuoteLineOptionToo : 0) |
           (internalWhenDebugging ? kInternalWhenDebugging : 0);
}

// Each masked value becomes true when it is not zero. Unknown bits are not kept, so the next Write
// loses them.
void ExtEditorSettings::SetBits(std::uint32_t bits) {
    useExternal = bits & kUseExternal;
    quoteFileName = bits & kQuoteFileName;
    internalForErrors = bits & kInternalForErrors;
    lineOptionBefore = bits & kLineOptionBefore;
    quoteLineOptionToo = bits & kQuoteLineOptionToo;
    internalWhenDebugging = bits & kInternalWhenDebugging;
}

void ExtEditorSettings::Read(WProfile& profile) {
    editorPath = profile.GetString(kSection, "Ext Editor Name", "", kProfileFile);
    lineOption = profile.GetString(kSection, "Ext Editor Line", "", kProfileFile);
    // The fallback 0x20 sets internalWhenDebugging alone, the same as the member defaults, so a
    // profile without the entry leaves the external editor off.
    SetBits(std::uint32_t(profile.GetInt(kSection, "Ext Editor", 0x20, kProfileFile)));
}

void ExtEditorSettings::Write(WProfile& profile) const {
    profile.SetInt(kSection, "Ext Editor", int(Bits()), kProfileFile);
    profile.SetString(kSection, "Ext Editor Name", editorPath, kProfileFile);
    profile.SetString(kSection, "Ext Editor Line", lineOption, kProfileFile);
}

// The tests run from the strongest rule to the weakest, and the first that applies decides;
// reordering them changes the result.
bool opensInExternalEditor(const ExtEditorSettings& s, OpenRequest request, long line,
                           bool debugging) {
    if (request == OpenRequest::OpenFileOrvane) return false;
    // An explicit request for the external editor wins over useExternal and over debugging, but
    // only with an editor configured. Without one it falls through to the ordinary rules.
    if (request == OpenRequest::OpenFileExtEditor && !s.editorPath.empty()) return true;
    if (!s.useExternal) return false;
    if (debugging) return !s.internalWhenDebugging;
    // A request that carries a line is treated as a jump to an error.
    if (line != 0) return !s.internalForErrors;
    return true;
}

// Builds the readable command line and the argument words side by side from the same file and
// option. Only the words are passed to the program at launch, so a change to the quoting has to be
// made in both.
ExtEditorCommand externalEditorCommand(const ExtEditorSettings& s, const std::string& file,
                                       long line) {
    std::string number = std::to_string(line != 0 ? line : 1);
    std::string option;
    for (std::size_t i = 0; i < s.lineOption.size(); ++i) {
        if (s.lineOption.compare(i, 2, "%d") == 0) {
            option += number;
            // Steps over the "d"; the loop's own increment steps over the "%".
            ++i;
        } else {
            option += s.lineOption[i];
        }
    }
    // quoteLineOptionToo counts only together with quoteFileName, so at most one of these two is
    // true.
    const bool quoteAll = s.quoteFileName && s.quoteLineOptionToo;
    const bool quoteFile = s.quoteFileName && !s.quoteLineOptionToo;
    std::string fileText = quoteFile ? "\"" + file + "\"" : file;
    // No blank is put between file and option; the option must bring its own. For "/src/a b.c" and
    // " +12" after the name, quoting the file gives "/src/a b.c" in quotes followed by +12, and
    // quoting all puts one pair of quotes around the whole.
    std::string text = s.lineOptionBefore ? option + fileText : fileText + option;
    if (quoteAll) text = "\"" + text + "\"";

    std::vector<Piece> pieces;
    // The file is protected even when the settings ask for no quotes, so a name with blanks stays
    // one argument although the text form shows it bare.
    Piece filePiece{file, true};
    // With everything quoted the option is protected too, and file and option reach the program as
    // a single word.
    Piece optionPiece{option, quoteAll};
    if (s.lineOptionBefore)
        pieces = {optionPiece, filePiece};
    else
        pieces = {filePiece, optionPiece};
    return {s.editorPath, splitWords(pieces), s.editorPath + " " + text};
}

// A program that is not found and one that fails to start give the same false. The file is made
// absolute before the command is built, so the arguments do not depend on the folder the editor
// starts in.
bool launchExternalEditor(const ExtEditorSettings& settings, const std::string& file, long line) {
    std::string full = file;
    GetFullName(full);
    ExtEditorCommand command = externalEditorCommand(settings, full, line);
    std::string program = platform::findProgram(command.program);
    return !program.empty() && platform::startDetachedProgram(program, command.arguments);
}

// kept doubles as the state: null means the popup is on the bar. Repeated calls with the same
// useExternal therefore do nothing, and the caller must pass the same pointer each time.
void applyEditMenuRule(WMenu& menuBar, bool useExternal, WPopupMenu*& kept) {
    if (useExternal && !kept) {
        for (int i = 0; i < menuBar.GetItemCount(); ++i) {
            WMenuItem* item = menuBar.GetItem(i);
            if (!item->GetSubMenu() || item->GetText() != "&Edit") continue;
            WPopupMenu* popup = item->GetSubMenu();
            // kept is set only when the removal worked; otherwise the popup still counts as being
            // on the bar and a later call tries again.
            if (menuBar.RemovePopup(popup)) kept = popup;
            return;
        }
    } else if (!useExternal && kept) {
        // The position counts from zero. Clearing kept afterwards prevents a second insertion of
        // the same popup.
        menuBar.InsertPopup(kept, 2, "&Edit");
        kept = nullptr;
    }
}

// --- the options dialog ---

ExtEditorFDX ExtEditorFDX::From(const ExtEditorSettings& s) {
    ExtEditorFDX r;
    r.editor_cb = s.useExternal;
    r.editorErrors = s.internalForErrors;
    r.editorDebug = s.internalWhenDebugging;
    r.editor = s.editorPath;
    r.useQuotes = s.quoteFileName;
    r.encloseOption = s.quoteLineOptionToo ? 1 : 0;
    // An integer rather than a bool because the two option buttons share this field, each with its
    // own value.
    r.before = s.lineOptionBefore ? 1 : 0;
    r.line = s.lineOption;
    return r;
}

// Must stay the mirror of From; a field missing in either one would be lost when the dialog is
// confirmed.
void ExtEditorFDX::To(ExtEditorSettings& s) const {
    s.useExternal = editor_cb;
    s.internalForErrors = editorErrors;
    s.internalWhenDebugging = editorDebug;
    s.editorPath = editor;
    s.quoteFileName = useQuotes;
    s.quoteLineOptionToo = encloseOption != 0;
    s.lineOptionBefore = before != 0;
    s.lineOption = line;
}

namespace {

enum : int {
    kGroup = 101,
    kEditorCb = 102,
    kEditorErrors = 103,
    kEditorDebug = 104,
    kEditorLabel = 105,
    kEditor = 107,
    kBrowse = 108,
    kUseQuotes = 109,
    kEncloseOption = 110,
    kLineLabel1 = 111,
    kAfter = 112,
    kLine = 113,
    kBefore = 114,
    kLineLabel2 = 115,
    kOk = 116,
    kCancel = 117,
};

// The template is built and registered on the first call only, and the returned reference stays
// valid from then on.
const WDialogTemplate& optionsTemplate() {
    static const WDialogTemplate t = [] {
        using K = WControlKind;
        WDialogTemplate d;
        d.caption = "External Editor Options";
        d.cx = 268;
        d.cy = 162;
        // The two option buttons stand next to each other, with WS_GROUP on the first, so that
        // they form one group.
        d.controls = {
            {K::GroupBox, kGroup, "", 7, 4, 254, 132},
            {K::CheckBox, kEditorCb, "Use external editor ", 14, 12, 120, 10},
            {K::CheckBox, kEditorErrors, "Use internal editor with error display", 14, 24, 170, 10},
            {K::CheckBox, kEditorDebug, "Use internal editor when debugging", 14, 36, 170, 10},
            {K::Label, kEditorLabel, "Enter editor folder and file name", 14, 50, 180, 9},
            {K::TextBox, kEditor, "", 14, 61, 190, 12},
            {K::CommandButton, kBrowse, "Browse", 208, 60, 46, 14},
            {K::CheckBox, kUseQuotes, "Enclose file name in quotes", 14, 78, 120, 10},
            {K::CheckBox, kEncloseOption, "Enclose line option also", 140, 78, 110, 10},
            {K::Label, kLineLabel1, "Go to line option", 14, 93, 70, 9},
            {K::OptionButton, kAfter, "Insert after file name", 140, 92, 110, 10, WS_GROUP},
            {K::OptionButton, kBefore, "Insert before file name", 140, 104, 110, 10},
            {K::TextBox, kLine, "", 14, 104, 110, 12},
            {K::Label, kLineLabel2, "Use %d where line number substitution is required.", 14, 121,
             240, 9},
            {K::CommandButton, kOk, "OK", 150, 142, 50, 14, BS_DEFPUSHBUTTON},
            {K::CommandButton, kCancel, "Cancel", 208, 142, 50, 14, BS_CANCEL},
        };
        WResourceModule::Program().AddDialog("ID_ExtEditorOptions", d);
        return d;
    }();
    return t;
}

// The cast is unchecked: the id must exist in the template, and T must be the class of that
// control's kind.
template <class T>
T* control(WForm& form, int id) {
    return static_cast<T*>(form.GetControl(id));
}

}  // namespace

// Keeps the rule that the line option can be enclosed only when the file name is. The dependent
// box is cleared as well as disabled, so a stale check mark cannot reach the record.
void ExtEditorOptions::ApplyQuoteRule() {
    auto* quotes = control<WCheckBox>(*this, kUseQuotes);
    auto* enclose = control<WCheckBox>(*this, kEncloseOption);
    if (!quotes->GetCheck()) enclose->SetCheck(false);
    enclose->Enable(quotes->GetCheck());
}

bool ExtEditorOptions::CheckOk() {
    // With the external editor switched off nothing else is checked, so the dialog can be closed
    // with an empty or unknown editor name.
    if (!control<WCheckBox>(*this, kEditorCb)->GetCheck()) return true;
    std::string editor = control<WTextBox>(*this, kEditor)->GetText();
    if (editor.empty()) {
        WMessageBox::Show(this, "Editor name must be specified", "Information",
                          MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // A bare program name counts when the program search finds it.
    if (!platform::isRegularFile(editor) && platform::findProgram(editor).empty()) {
        WMessageBox::Show(this, "Cannot find \"" + editor + "\".", "Warning",
                          MB_OK | MB_ICONWARNING);
        return false;
    }
    // A missing pattern is only a question, since an editor can be used without a line number. Any
    // answer but Yes keeps the dialog open.
    if (control<WTextBox>(*this, kLine)->GetText().find("%d") == std::string::npos) {
        int answer = WMessageBox::Show(this,
                                       "Go to line option is empty or is missing the %d "
                                       "substitution pattern.\r\n\nExit anyway?",
                                       "Information", MB_YESNO | MB_ICONINFORMATION);
        if (answer != IDYES) return false;
    }
    return true;
}

bool ExtEditorOptions::Run(WWindow* parent) {
    SetName("ExtEditorOptions");
    // The handler is added before Create is called, because it has to be in place when the Create
    // event arrives. The controls exist only after CreateControls, so all binding happens inside
    // it.
    AddEventHandler(WEventId::Create, [this, parent](WEventData&) {
        CreateControls();
        control<WCheckBox>(*this, kEditorCb)->SetDataSource(&record_->editor_cb);
        control<WCheckBox>(*this, kEditorErrors)->SetDataSource(&record_->editorErrors);
        control<WCheckBox>(*this, kEditorDebug)->SetDataSource(&record_->editorDebug);
        control<WTextBox>(*this, kEditor)->SetDataSource(&record_->editor);
        control<WTextBox>(*this, kEditor)->SetTextLimit(255);
        control<WCheckBox>(*this, kUseQuotes)->SetDataSource(&record_->useQuotes);
        control<WCheckBox>(*this, kEncloseOption)->SetDataSource(&record_->encloseOption);
        // Both buttons are bound to the same field: choosing the first stores 0, the second 1.
        control<WOptionButton>(*this, kAfter)->SetDataSource(&record_->before, 0);
        control<WOptionButton>(*this, kBefore)->SetDataSource(&record_->before, 1);
        control<WTextBox>(*this, kLine)->SetDataSource(&record_->line);
        control<WTextBox>(*this, kLine)->SetTextLimit(80);
        const std::pair<int, const char*> names[] = {{kEditorCb, "editor_cb"},
                                                     {kEditorErrors, "editorErrors"},
                                                     {kEditorDebug, "editorDebug"},
                                                     {kEditor, "editor"},
                                                     {kBrowse, "browse"},
                                                     {kUseQuotes, "useQuotes"},
                                                     {kEncloseOption, "encloseOption"},
                                                     {kAfter, "after"},
                                                     {kLine, "line"},
                                                     {kBefore, "before"},
                                                     {kOk, "OkButton"},
                                                     {kCancel, "CancelButton"}};
        for (auto [id, name] : names) GetControl(id)->SetName(name);
        const std::pair<int, int> help[] = {
            {kEditorCb, 10301},    {kEditorErrors, 10304}, {kEditorDebug, 10308},
            {kEditorLabel, 10302}, {kEditor, 10302},       {kBrowse, 10004},
            {kUseQuotes, 10303},   {kLineLabel1, 10305},   {kLine, 10305},
            {kOk, 10002},          {kCancel, 10003}};
        for (auto [id, topic] : help) GetControl(id)->SetHelpID(topic);
        // Runs after all the data sources are set, since it fills the controls from them.
        // ApplyQuoteRule follows because it reads the check marks just filled in.
        FDXInitializeControls();
        ApplyQuoteRule();
        SetHeight(GetHeight() + kTallerDialogPixels);
        Center(parent);
        for (int id : {kEditorCb, kUseQuotes})
            control<WCheckBox>(*this, id)->AddEventHandler(WEventId::Click, [this](WEventData&) {
                ApplyQuoteRule();
                return false;
            });
        control<WCommandButton>(*this, kBrowse)
            ->AddEventHandler(WEventId::Click, [this](WEventData&) {
                // Cancelling the file dialog leaves the text box as it was.
                if (auto chosen = WCommonDialogs::OpenFile(this, "Select editor", "Executable (*)",
                                                           platform::currentFolder() + "/"))
                    control<WTextBox>(*this, kEditor)->SetText(platform::fullPath(*chosen));
                return true;
            });
        control<WCommandButton>(*this, kOk)->AddEventHandler(WEventId::Click, [this](WEventData&) {
            if (CheckOk()) {
                // The record is written only after the check has passed, so a refused OK or a
                // Cancel leaves it unchanged.
                FDXUpdateControls();
                Dismiss(1);
            }
            return true;
        });
        control<WCommandButton>(*this, kCancel)
            ->AddEventHandler(WEventId::Click, [this](WEventData&) {
                Dismiss(0);
                return true;
            });
        return false;
    });
    // Only the OK handler dismisses with 1; a dialog that could not be created counts as
    // cancelled.
    return Create(parent, optionsTemplate()) && GetReturnValue() == 1;
}

bool runExtEditorOptions(WWindow* mainWindow, ExtEditorSettings& settings, WProfile& profile,
                         WMenu* menuBar, WPopupMenu*& keptEditMenu) {
    // The dialog edits a copy; on Cancel neither the settings, the menu nor the profile is
    // touched.
    ExtEditorFDX record = ExtEditorFDX::From(settings);
    ExtEditorOptions dialog(&record);
    if (!dialog.Run(mainWindow)) return false;
    record.To(settings);
    // A null menuBar skips only the menu step; the settings are still written.
    if (menuBar) applyEditMenuRule(*menuBar, settings.useExternal, keptEditMenu);
    settings.Write(profile);
    return true;
}

// --- the stand-alone debugger ---

bool ActivateWindowByCaption(WWindow*, const std::string& text, bool searchAnywhere,
                             bool activate) {
    const std::size_t n = text.size();
    const std::string lowered = lower(text);
    // The first match in list order wins, and later ones are not looked at. An empty text matches
    // the first visible window that has a caption.
    for (WWindow* w : WWindow::TopLevelWindows()) {
        std::string caption = w->GetText();
        if (caption.empty() || !w->IsVisible()) continue;
        // Only the search anywhere ignores case. The size test before the last comparison keeps
        // the unsigned subtraction from wrapping when the caption is shorter than the text.
        bool match = (searchAnywhere && lower(caption).find(lowered) != std::string::npos) ||
                     caption.compare(0, n, text) == 0 ||
                     (caption.size() >= n && caption.compare(caption.size() - n, n, text) == 0);
        if (!match) continue;
        if (activate) w->BringToFront();
        return true;
    }
    return false;
}

void launchDebugger(WWindow* mainWindow, WProfile& profile) {
    bool ctrl = WApplication::KeyboardModifiers() & FCONTROL;
    std::string path = profile.GetString(kSection, "Debugger", "RAVEL", kProfileFile);
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path is taken
    // as the name.
    std::string base = path.substr(path.find_last_of('/') + 1);
    // A dot in first place is part of the name and does not start an extension.
    if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
    // The last character is dropped too: the default "RAVEL" is searched for as "RAVE", anywhere
    // in a caption and without regard to case.
    if (!base.empty()) base.pop_back();
    // This comes before the Ctrl test, so a debugger that is already open is brought forward even
    // with Ctrl held.
    if (ActivateWindowByCaption(mainWindow, base, true, true)) return;
    bool asked = false;
    for (;;) {
        // Ctrl skips only the first attempt to start. The loop then alternates between asking and
        // trying until a program starts or the user cancels.
        if (!ctrl) {
            std::string program = platform::findProgram(path);
            if (!program.empty() && platform::startDetachedProgram(program, {})) return;
        }
        auto chosen = WCommonDialogs::OpenFile(mainWindow, "Find debugger", "Executables (*)");
        if (!chosen) {
            // Cancelling the dialog that Ctrl itself opened is silent; after a failed start,
            // cancelling shows the message.
            if (!ctrl || asked)
                WMessageBox::Show(mainWindow, "Cannot locate or launch specified RAVEL.", "Problem",
                                  MB_OK | MB_ICONERROR);
            return;
        }
        path = *chosen;
        // The choice is stored before it is tried, so it stays in the profile even if it fails to
        // start.
        profile.SetString(kSection, "Debugger", path, kProfileFile);
        ctrl = false;
        asked = true;
    }
}

}  // namespace shell
