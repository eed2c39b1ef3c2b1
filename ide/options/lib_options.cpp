/*
 * Declares two option dialogs as tables of controls and ties the controls to the fields of a
 * record. In each dialog Bind links the edit box or check boxes to the record, and Setup then
 * adjusts what is shown. The librarian dialog also fills its path from a folder browser and checks
 * that path in OnOkCheck. The duplicate question is reached through AskDuplicate, which creates
 * the dialog over a local record and copies the answers out only when it was accepted.
 */
#include "ide/options/lib_options.h"

#include "common/browse_folder.h"
#include "common/folders.h"
#include "ide/options/option_paths.h"
#include "ide/options/strings.h"
#include "platform/ui/messagebox.h"

namespace options {

namespace {

using K = WControlKind;

}  // namespace

const FormLayout& LibOptions::Form() const {
    static const FormLayout layout{
        "LibOptions",
        "Pomel Librarian Options",
        250,
        95,
        {
            {K::GroupBox, kGroup, "groupb_1", "", 6, 4, 238, 62},
            {K::Label, kLabel, "label_1", "Output folder and file name", 14, 14, 150, 8},
            {K::TextBox, kOutFilePath, "outFilePath", "", 14, 25, 170, 12, 10551, 0, 255},
            {K::CommandButton, kBrowse, "browse", "&Browse", 190, 24, 48, 14, kHelpBrowse},
            {K::CheckBox, kPomelList, "pomelList", "Generate library list file", 14, 46, 150, 10,
             10552},
            {K::CommandButton, kOk, "OkButton", "OK", 136, 74, 50, 15, kHelpOk, BS_DEFPUSHBUTTON},
            {K::CommandButton, kCancel, "CancelButton", "Cancel", 194, 74, 50, 15, kHelpCancel,
             BS_CANCEL},
        }};
    return layout;
}

void LibOptions::SetDefaults(project::libFDX& record) {
    record.outFilePath.clear();
    record.pomelList = false;
}

void LibOptions::Bind(project::libFDX& r) {
    TextBox(kOutFilePath)->SetDataSource(&r.outFilePath);
    CheckBox(kPomelList)->SetDataSource(&r.pomelList);
}

void LibOptions::BindEvents() {
    // Only the folder part changes: the file name already in the box is kept and put after the
    // chosen folder. No separator is added here, so the join relies on resultFolder ending in one.
    // startFolder is static, so the choice outlives this dialog.
    On(kBrowse, WEventId::Click, [this] {
        BBrowseFolder browser;
        if (!browser.Browse(this)) return;
        BBrowseFolder::startFolder = browser.resultFolder;
        WTextBox* path = TextBox(kOutFilePath);
        path->SetText(browser.resultFolder + FileNamePart(path->GetText()));
        path->SetFocus();
    });
}

// defaultsOnly has to be set before the dialog is created, since it is read here to blank and
// disable the path controls.
void LibOptions::Setup() {
    if (!defaultsOnly) return;
    TextBox(kOutFilePath)->SetText("");
    TextBox(kOutFilePath)->Enable(false);
    Button(kBrowse)->Enable(false);
}

bool LibOptions::OnOkCheck() {
    // The path box is empty and disabled in this mode, so there is nothing to check.
    if (defaultsOnly) return false;
    WTextBox* path = TextBox(kOutFilePath);
    // The librarian adds its own extension.
    const std::string text = WithoutExtension(path->GetText());
    // The shortened text goes back into the box so that the user sees the same path that is
    // checked.
    path->SetText(text);
    return CheckFolderFile(this, text, false);
}

const FormLayout& ImportWarn::Form() const {
    static const FormLayout layout{
        "ImportWarn",
        "Add Duplicate",
        236,
        98,
        {
            {K::CommandButton, kOk, "OkButton", "OK", 120, 78, 50, 14, kHelpOk, BS_DEFPUSHBUTTON},
            {K::CommandButton, kCancel, "CancelButton", "Cancel", 178, 78, 50, 14, kHelpCancel,
             BS_CANCEL},
            {K::CheckBox, kMerge, "merge", "Merge file ignoring duplicates", 40, 40, 190, 10},
            {K::Label, kIcon, "pictb_1", "", 8, 8, 24, 24},
            {K::Label, kMessage, "label_1", "", 40, 8, 190, 28},
            {K::CheckBox, kAddAnyway, "addAnyway", "Add anyway - for experts only - be careful!",
             40, 56, 190, 10},
        }};
    return layout;
}

void ImportWarn::Bind(ImportWarnFDX& r) {
    CheckBox(kMerge)->SetDataSource(&r.merge);
    CheckBox(kAddAnyway)->SetDataSource(&r.addAnyway);
}

void ImportWarn::Setup() {
    Get<WLabel>(kMessage)->SetText(ideString(103, path_));
    Get<WLabel>(kIcon)->SetStockIcon(WStockIcon::Warning);
    WMessageBeep(MB_ICONEXCLAMATION);
}

// On false, merge and addAnyway keep the values the caller gave them.
bool AskDuplicate(WWindow* parent, const std::string& path, bool& merge, bool& addAnyway) {
    ImportWarn dialog(path);
    ImportWarnFDX answer;
    if (!dialog.Create(parent, &answer) || dialog.GetReturnValue() != 1) return false;
    merge = answer.merge;
    addAnyway = answer.addAnyway;
    return true;
}

}  // namespace options
