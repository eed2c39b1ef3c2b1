/*
 * Builds four modal questions of the project window on one pattern. A function such as AskExport
 * fills a record, creates the form and writes the answer back only after OK, so Cancel leaves the
 * caller's values alone. In each form, Form gives the fixed layout, Bind ties controls to record
 * fields by control number, and Setup adjusts what the record or the disk does not allow. The
 * numbers in a layout therefore have to match those used in the form's other methods. Copying and
 * deleting on disk are left to the caller, but the local options form changes its items' records
 * itself.
 */
#include "ide/project/dialogs/project_dialogs.h"

#include <filesystem>

#include "platform/ui/dialogs.h"

namespace project {

using K = WControlKind;
using options::FormLayout;

namespace {

// Removes spaces at both ends, but not tabs. "  a b " has its first other character at 2 and its
// last at 4, so 4 - 2 + 1 = 3 characters remain: "a b". Text of spaces alone gives an empty
// string, tested first because there is no position to start from.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// --- Rename options ---

const FormLayout& ProjectRenameForm::Form() const {
    // Built once and shared by all instances. The four option buttons must keep consecutive
    // numbers from 102 to 105 in this order, because Bind computes the stored choice from the
    // number.
    static const FormLayout layout{
        "ProjectRenameForm",
        "Rename options",
        300,
        150,
        {{K::Label, 101, "label_1",
          "You are attempting to rename file \"A\" to file \"B\".  You have choices to decide how "
          "this rename is done:",
          8, 6, 284, 24},
         {K::OptionButton, 102, "opt1", "Change the project to \"B\" and delete \"A\".", 14, 34,
          270, 10, 0, WS_GROUP},
         {K::OptionButton, 103, "opt2", "Change the project to \"B\" and leave \"A\".", 14, 48, 270,
          10},
         {K::OptionButton, 104, "opt3",
          "Change the project to \"B\", copy \"A\" to \"B\" and delete \"A\".", 14, 62, 270, 10},
         {K::OptionButton, 105, "opt4",
          "Change the project to \"B\", copy \"A\" to \"B\" and leave \"A\".", 14, 76, 270, 10},
         {K::Label, 106, "labA", "A =", 8, 94, 284, 10},
         {K::Label, 107, "labB", "B =", 8, 108, 284, 10},
         {K::CommandButton, 108, "OkCB", "&Ok", 180, 128, 50, 14, 0, BS_DEFPUSHBUTTON},
         {K::CommandButton, 109, "CancelCB", "&Cancel", 240, 128, 50, 14, 0, BS_CANCEL}}};
    return layout;
}

void ProjectRenameForm::Bind(ProjectRenameRecord& r) {
    // All four buttons share one field, each with its own value: button 104 stores 104 - 101 = 3,
    // the choice that copies A to B and deletes A.
    for (int id = 102; id <= 105; ++id)
        OptionButton(id)->SetDataSource(&r.renameOption, std::uint32_t(id - 101));
}

void ProjectRenameForm::BindEvents() {
    // OK is handled here because the dialog must end with the choice itself. The record is read
    // only after FDXUpdateControls has succeeded; if it fails, the dialog stays open.
    On(108, WEventId::Click, [this] {
        if (FDXUpdateControls()) Dismiss(int(record->renameOption));
    });
}

void ProjectRenameForm::Setup() {
    Control(101)->SetFont(WFont::FromDescription("10.MS Sans Serif"));
    Control(106)->SetText("A = " + fileA);
    Control(107)->SetText("B = " + fileB);
    // If B exists, the first choice is preset and all four are open. If not, choices 1 and 2 are
    // disabled and choice 3 is preset, so the preset is always one the user may take.
    if (fileBExists) {
        OptionButton(102)->SetCheck(true);
    } else {
        // Without a copy there would be no file B.
        Control(102)->Enable(false);
        Control(103)->Enable(false);
        OptionButton(104)->SetCheck(true);
    }
}

// Returns 1 to 4 for the choice, or 0 if the user cancelled or the form could not be created.
int AskRenameOption(WWindow* parent, const std::string& oldPath, const std::string& newPath,
                    bool newExists) {
    ProjectRenameForm form;
    form.fileA = oldPath;
    form.fileB = newPath;
    form.fileBExists = newExists;
    // No record is passed in: the form uses its own, and the answer comes back as the return
    // value.
    if (!form.Create(parent, nullptr)) return 0;
    const int option = form.GetReturnValue();
    // Any result outside 1 to 4 becomes 0, so the caller has one value for no rename.
    return option >= 1 && option <= 4 ? option : 0;
}

// --- Delete file? ---

const FormLayout& ProjectDeleteForm::Form() const {
    static const FormLayout layout{
        "ProjectDeleteForm",
        "Delete file?",
        250,
        110,
        {{K::TextBox, 101, "name", "", 8, 6, 234, 14, 0, ES_READONLY, 64},
         {K::GroupBox, 102, "groupb_1", " Delete options ", 8, 26, 234, 50},
         {K::OptionButton, 103, "delKeepSource",
          "Delete file from project.  Do not delete disk file.", 16, 40, 220, 10, 0, WS_GROUP},
         {K::OptionButton, 104, "delDelSource", "Delete file from project and delete disk file.",
          16, 56, 220, 10},
         {K::CommandButton, 105, "cbOK", "&Ok", 130, 86, 50, 14, 0, BS_DEFPUSHBUTTON},
         {K::CommandButton, 106, "cbCancel", "&Cancel", 190, 86, 50, 14, 0, BS_CANCEL}}};
    return layout;
}

// Turns the entry value 3 into an ordinary 0 and remembers in offered_ that the choice is closed.
// This has to come before the option buttons are bound, as neither of them stands for 3.
void ProjectDeleteForm::Bind(ProjectDeleteFormFDX& r) {
    // Before the controls are filled: a record that does not offer the deletion keeps the file.
    if (r.deleteSource == 3) {
        r.deleteSource = 0;
        offered_ = false;
    } else {
        offered_ = true;
    }
    TextBox(101)->SetDataSource(&r.name);
    OptionButton(103)->SetDataSource(&r.deleteSource, 0u);
    OptionButton(104)->SetDataSource(&r.deleteSource, 1u);
}

void ProjectDeleteForm::Setup() {
    Control(101)->SetFont(WFont::FromDescription("10.MS Sans Serif.Bold"));
    TextBox(101)->SetReadOnly(true);
    // Depends on Bind having set offered_. With both buttons disabled the user can only confirm or
    // cancel, and the record keeps its 0.
    if (!offered_) {
        Control(103)->Enable(false);
        Control(104)->Enable(false);
    }
}

// Here option is both the preset and the answer. It changes only on OK; on Cancel or a failed
// creation the function returns false and option keeps its value.
bool AskDeleteOptions(WWindow* parent, const std::string& title, int& option) {
    ProjectDeleteFormFDX record;
    record.name = title;
    // Only 1 and 3 are passed on, and anything else becomes 0. A 3 comes back as 0 after OK, since
    // Bind has replaced it by then.
    record.deleteSource = option == 1 || option == 3 ? std::uint32_t(option) : 0u;
    ProjectDeleteForm form;
    if (!form.Create(parent, &record) || form.GetReturnValue() != 1) return false;
    option = int(record.deleteSource);
    return true;
}

// --- Export names ---

const FormLayout& ExportForm::Form() const {
    static const FormLayout layout{
        "ExportForm",
        "Export names",
        260,
        150,
        {{K::Label, 101, "label_1", "Folder and filename", 8, 6, 200, 10},
         {K::TextBox, 102, "tb", "", 8, 18, 190, 12},
         {K::CommandButton, 103, "cb_1", "Browse", 204, 17, 48, 14},
         {K::GroupBox, 104, "groupb_1", " Include files ", 8, 36, 244, 84},
         {K::CheckBox, 105, "checkbox_1", "C source files", 16, 50, 110, 10},
         {K::CheckBox, 106, "checkbox_4", "LIB and OBJ files", 16, 64, 110, 10},
         {K::CheckBox, 107, "checkbox_2", "ASM source files", 16, 78, 110, 10},
         {K::CheckBox, 108, "checkbox_5", "Project file", 16, 92, 110, 10},
         {K::CheckBox, 109, "checkbox_6", "Include files", 16, 106, 110, 10},
         {K::CommandButton, 110, "OkButton", "OK", 142, 128, 50, 14, options::kHelpOk,
          BS_DEFPUSHBUTTON},
         {K::CommandButton, 111, "CancelButton", "Cancel", 202, 128, 50, 14, options::kHelpCancel,
          BS_CANCEL}}};
    return layout;
}

// The field numbers do not follow the control numbers: box 106 belongs to checkbox_4 and box 107
// to checkbox_2. Pair them by the captions in the layout when changing either side.
void ExportForm::Bind(ExportFormFDXStruct& r) {
    TextBox(102)->SetDataSource(&r.tb);
    CheckBox(105)->SetDataSource(&r.checkbox_1);
    CheckBox(106)->SetDataSource(&r.checkbox_4);
    CheckBox(107)->SetDataSource(&r.checkbox_2);
    CheckBox(108)->SetDataSource(&r.checkbox_5);
    CheckBox(109)->SetDataSource(&r.checkbox_6);
}

void ExportForm::BindEvents() {
    On(103, WEventId::Click, [this] { Browse(); });
    On(110, WEventId::Click, [this] {
        // A path of spaces alone counts as empty and leaves the dialog open. The trimmed text is
        // put back into the box before FDXUpdateControls, so the record receives it without the
        // outer spaces.
        const std::string path = trimmed(TextBox(102)->GetText());
        if (path.empty()) return;
        TextBox(102)->SetText(path);
        if (FDXUpdateControls()) Dismiss(1);
    });
}

void ExportForm::Setup() {
    // A library project has no objects of its own to list.
    if (!record->checkbox_4) Control(106)->Enable(false);
}

// Opens the file dialog in the folder of the path typed so far: "out/names.txt" starts in "out",
// while "names.txt" has no parent and passes an empty folder. If no file is chosen, the text box
// keeps its text.
void ExportForm::Browse() {
    const std::string current = trimmed(TextBox(102)->GetText());
    std::filesystem::path start(current);
    std::string folder = start.has_parent_path() ? start.parent_path().string() : std::string();
    if (auto chosen = WCommonDialogs::SaveFile(this, "Export file names", "All files (*)", folder))
        TextBox(102)->SetText(*chosen);
}

// Works on a copy of the choice and writes it back only after OK. The include files box travels in
// choice.unused, so that field does carry a value.
bool AskExport(WWindow* parent, ProjectHost::ExportChoice& choice) {
    ExportFormFDXStruct record;
    record.tb = choice.path;
    record.checkbox_1 = choice.cFiles;
    record.checkbox_4 = choice.libObjFiles;
    record.checkbox_2 = choice.asmFiles;
    record.checkbox_5 = choice.projectFile;
    record.checkbox_6 = choice.unused;
    ExportForm form;
    if (!form.Create(parent, &record) || form.GetReturnValue() != 1) return false;
    choice.path = record.tb;
    choice.cFiles = record.checkbox_1;
    choice.libObjFiles = record.checkbox_4;
    choice.asmFiles = record.checkbox_2;
    choice.projectFile = record.checkbox_5;
    choice.unused = record.checkbox_6;
    return true;
}

// --- Local options ---

const FormLayout& FileOptions::Form() const {
    static const FormLayout layout{
        "FileOptions",
        "Local options",
        260,
        170,
        {{K::Label, 101, "label_1",
          "The following files in the project have local options specified.  Please select zero "
          "or more files that you wish to update with the currently selected options.  "
          "Unselected files will not be updated with the current options and will retain their "
          "specific options.",
          8, 6, 244, 40},
         {K::ListBox, 102, "lb_1", "", 8, 50, 244, 92, 0, LBS_EXTENDEDSEL},
         {K::CommandButton, 103, "OkButton", "OK", 142, 150, 50, 14, options::kHelpOk,
          BS_DEFPUSHBUTTON},
         {K::CommandButton, 104, "cancel", "Cancel", 202, 150, 50, 14, options::kHelpCancel,
          BS_CANCEL}}};
    return layout;
}

void FileOptions::Setup() {
    WListBox* list = ListBox(102);
    // Entries are added in the order of items_, and the OK handler relies on this: entry i of the
    // list must be items_[i]. A sorted list box would break the link.
    for (ProjectItem* item : items_) list->Add(item->text);
    list->SetSelected(-1);
}

void FileOptions::BindEvents() {
    On(103, WEventId::Click, [this] {
        // With three items and entries 0 and 2 selected, chosen_ gets the first and the third.
        // Selecting nothing is a valid answer: the dialog still ends with 1 and chosen_ stays
        // empty.
        chosen_.clear();
        WListBox* list = ListBox(102);
        for (int i = 0; i < int(items_.size()); ++i)
            if (list->IsSelected(i)) {
                // The flag is cleared in the project's own record at once, not in a copy. An item
                // without a record is still returned as chosen.
                if (items_[i]->record) items_[i]->record->localOptions = false;
                chosen_.push_back(items_[i]);
            }
        Dismiss(1);
    });
}

// On true, items may have become empty, because OK without a selection is accepted.
bool SelectLocalOptionItems(WWindow* parent, std::vector<ProjectItem*>& items) {
    FileOptions form(items);
    if (!form.Create(parent, nullptr) || form.GetReturnValue() != 1) return false;
    items = form.Chosen();
    return true;
}

}  // namespace project
