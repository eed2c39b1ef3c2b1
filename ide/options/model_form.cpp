/*
 * Edits a working copy of a project's models in a dialog and hands it back only after OK.
 * SetModels fills models_, Setup sorts it by name, and the handlers then change it while keeping
 * it in the same order as the list box, so a list position serves directly as an index into
 * models_. Each change sets listChanged, which FinalCheck turns into record->modified.
 * EditProjectModels runs the whole cycle and copies the list back only when that flag is set, so
 * Cancel needs no undo.
 */
#include "ide/options/model_form.h"

#include <algorithm>
#include <numeric>

#include "common/folders.h"
#include "ide/options/model_options.h"
#include "ide/options/strings.h"
#include "ide/project/project.h"
#include "platform/base/text.h"
#include "platform/ui/messagebox.h"

namespace options {

namespace {

using K = WControlKind;

// Letter case is ignored, so adding "debug" when "Debug" exists finds the existing model.
bool sameName(const std::string& a, const std::string& b) {
    return platform::compareIgnoringCase(a, b) == 0;
}

bool nameLess(const project::modelFDX& a, const project::modelFDX& b) {
    return platform::compareIgnoringCase(a.name, b.name) < 0;
}

// Strips spaces and tabs at both ends only. For "  Debug" followed by a tab, first is 2 and the
// last kept position is 6, so 6 - 2 + 1 = 5 characters remain.
std::string trimmedText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Text that is empty or all blanks has no first character to keep; without this return substr
    // would be given npos and throw.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// The layout is built on the first call and shared afterwards. Buttons that need a selection or
// typed text start with WS_DISABLED; UpdateButtons and OnTextChanged enable them later.
const FormLayout& ModelForm::Form() const {
    static const FormLayout layout{
        "ModelForm",
        "Select Model",
        230,
        180,
        {
            {K::GroupBox, kGroup, "groupb_1", " Models ", 6, 4, 140, 170},
            {K::TextBox, kModelName, "modelCombo", "", 12, 16, 128, 12, 11100, 0, 80,
             "Enter new model name"},
            {K::ListBox, kModelList, "modelList", "", 12, 30, 128, 120, 11100},
            {K::CommandButton, kAdd, "addButton", "&Add", 154, 10, 68, 14, 11102, WS_DISABLED, 0,
             "Click to add new model"},
            {K::CommandButton, kDelete, "deleteButton", "&Delete", 154, 28, 68, 14, 11103,
             WS_DISABLED, 0, "Delete selected model"},
            {K::CommandButton, kRename, "renameButton", "&Rename", 154, 46, 68, 14, 11104,
             WS_DISABLED, 0, "Rename selected model"},
            {K::CommandButton, kOptions, "optionsButton", "&Options", 154, 64, 68, 14, 11105,
             WS_DISABLED, 0, "Change options for model"},
            {K::CheckBox, kCopy, "copyButton", "&Copy", 154, 82, 68, 14, 11106, 0, 0,
             "Click to make a copy of the selected model"},
            {K::CommandButton, kStatus, "status", "&Show status", 154, 100, 68, 14, 11107, 0, 0,
             "Click to see what models are out of date"},
            {K::CommandButton, kActive, "activeButton", "&Make Inactive", 154, 118, 68, 14, 11108,
             WS_DISABLED, 0, "Click to make models active or inactive"},
            {K::CheckBox, kPrefix, "prefixProject", "Prefix folders with project name", 12, 156,
             128, 10, 11109, WS_DISABLED, 0,
             "Prefixes the project name to all folder names on add."},
            {K::CommandButton, kOk, "OkButton", "OK", 154, 158, 32, 14, kHelpOk, BS_DEFPUSHBUTTON},
            {K::CommandButton, kCancel, "cancelButton", "Cancel", 190, 158, 32, 14, kHelpCancel,
             BS_CANCEL},
        }};
    return layout;
}

void ModelForm::SetModels(const project::ModelList& list) {
    models_.clear();
    for (int i = 0; i < list.size(); ++i) models_.push_back(list[i]);
}

void ModelForm::GetModels(project::ModelList& list) const {
    list.clear();
    for (const auto& model : models_) list.Append(model);
}

// Only the check box is bound here. The list box waits for Setup, because the record's position
// has to be translated to the sorted order first.
void ModelForm::Bind(ModelFormFDX& r) { CheckBox(kPrefix)->SetDataSource(&r.prefixProject); }

void ModelForm::BindEvents() {
    Control(kModelName)->AddEventHandler(WEventId::Change, [this](WEventData&) {
        OnTextChanged();
        return false;
    });
    Control(kModelList)->AddEventHandler(WEventId::Select, [this](WEventData&) {
        OnSelect();
        return false;
    });
    Control(kModelList)->AddEventHandler(WEventId::DoubleClick, [this](WEventData&) {
        OnDoubleClick();
        return true;
    });
    On(kAdd, WEventId::Click, [this] { OnAdd(); });
    On(kDelete, WEventId::Click, [this] { OnDelete(); });
    On(kRename, WEventId::Click, [this] { OnRename(); });
    On(kOptions, WEventId::Click, [this] { OnOptions(); });
    On(kCopy, WEventId::Click, [this] { OnCopy(); });
    On(kStatus, WEventId::Click, [this] { OnShowStatus(); });
    On(kActive, WEventId::Click, [this] { OnToggleActive(); });
}

void ModelForm::Setup() {
    listChanged = 0;
    // The working list in the list's name order; the chosen model follows its model.
    std::vector<int> order(models_.size());
    // order[i] is the old position of the model that lands at i. With "Debug", "Base" and
    // selectedModel 0, order becomes 1, 0, so the match is found at i = 1 and select is 1.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return nameLess(models_[a], models_[b]); });
    std::vector<project::modelFDX> sorted;
    // Stays -1 when the record names no model, which leaves the list without a selection and the
    // buttons disabled.
    int select = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(models_[order[i]]);
        if (order[i] == record->selectedModel) select = static_cast<int>(i);
    }
    models_ = std::move(sorted);
    FillList(select);
    if (select >= 0) TextBox(kModelName)->SetText(models_[select].name);
    selection = select;
    // At this point the record still counts in the caller's order, while the list box already
    // stands on the sorted position.
    ListBox(kModelList)->SetDataSource(&record->selectedModel);
    UpdateButtons(select != -1);
}

// Refills the box from models_ in the same order; this is what keeps list positions and indexes
// interchangeable. It must follow any change of names, count or order. A select of -1 selects
// nothing.
void ModelForm::FillList(int select) {
    WListBox* list = ListBox(kModelList);
    list->Clear();
    for (const auto& model : models_) list->Add(model.name);
    list->SetSelected(select);
}

// Turns the list box's answer into a valid index or -1, so callers need only test for a negative
// value before using models_.
int ModelForm::Selected() const {
    const int selected = ListBox(kModelList)->GetSelected();
    return selected >= 0 && selected < static_cast<int>(models_.size()) ? selected : -1;
}

// With a selection, this also drops a pending copy, refreshes selection and sets the caption of
// the active button to the opposite of the model's state. It therefore has to run after FillList
// and after inactive has changed.
void ModelForm::UpdateButtons(bool hasSelection) {
    for (int id : {kOptions, kRename, kDelete, kActive}) Control(id)->Enable(hasSelection);
    // Leaves before the copy state is reset: typing calls this with false, and a copy chosen
    // beforehand has to survive while the new name is typed.
    if (!hasSelection) return;
    copyPressed_ = false;
    CheckBox(kCopy)->SetCheck(false);
    selection = ListBox(kModelList)->GetSelected();
    const int selected = Selected();
    if (selected >= 0)
        Button(kActive)->SetText(models_[selected].inactive ? "&Make Active" : "&Make Inactive");
}

// Typed text names a model to add, not the one selected in the list, so the buttons that act on
// the selection go off while Add and the prefix box go on.
void ModelForm::OnTextChanged() {
    const bool typed = !TextBox(kModelName)->GetText().empty();
    Control(kAdd)->Enable(typed);
    Control(kPrefix)->Enable(typed);
    UpdateButtons(false);
}

void ModelForm::OnSelect() {
    selection = ListBox(kModelList)->GetSelected();
    const int selected = Selected();
    // The edit field shows the chosen item, as in a combo box whose list is always open.
    if (selected >= 0) TextBox(kModelName)->SetText(models_[selected].name);
    // Comes after SetText, so that a Change event raised by it could not leave the selection's
    // buttons disabled.
    UpdateButtons(true);
}

// Works as a toggle held in copyPressed_, and the check box is set from that flag at the end.
// Pressing it with nothing selected therefore leaves the box unticked.
void ModelForm::OnCopy() {
    if (copyPressed_) {
        copyPressed_ = false;
    } else if (const int selected = Selected(); selected >= 0) {
        copyPressed_ = true;
        // The source is remembered by name, since its index can shift when models are added,
        // deleted or renamed.
        copySource_ = models_[selected].name;
    }
    CheckBox(kCopy)->SetCheck(copyPressed_);
}

void ModelForm::RebuildModelList() { std::stable_sort(models_.begin(), models_.end(), nameLess); }

// Adds a model under the typed name, or, if one with that name exists, just selects it. Both ways
// end in the options dialog for that model; cancelling there does not take back the addition.
void ModelForm::OnAdd() {
    const std::string name = trimmedText(TextBox(kModelName)->GetText());
    int found = -1;
    for (std::size_t i = 0; i < models_.size(); ++i)
        if (sameName(models_[i].name, name)) found = static_cast<int>(i);
    if (found < 0) {
        project::modelFDX model;
        model.name = name;
        if (copyPressed_) {
            // A source renamed or deleted since Copy was pressed is no longer there to copy.
            for (const auto& source : models_)
                if (source.name == copySource_) {
                    // Takes over the source's definitions, renames and flags; the name is restored
                    // at once and the three output paths are replaced below, so the copy does not
                    // build into the source's folders.
                    model = source;
                    model.name = name;
                    break;
                }
            copyPressed_ = false;
            CheckBox(kCopy)->SetCheck(false);
        }
        // For project "Demo" and model "Debug" with the prefix ticked, folder is "Demo/Debug/" and
        // linkOutput "Demo/Debug/Debug"; without it they are "Debug/" and "Debug/Debug".
        const std::string folder =
            (CheckBox(kPrefix)->GetCheck() ? projectName + "/" : std::string()) + name + "/";
        model.asmOutPath = folder;
        model.cOutPath = folder;
        model.linkOutput = folder + name;
        models_.push_back(model);
        RebuildModelList();
        // Sorting may have moved the new model from the end, so its position is looked up again
        // before the list is filled.
        for (std::size_t i = 0; i < models_.size(); ++i)
            if (models_[i].name == name) found = static_cast<int>(i);
        listChanged = 1;
    }
    FillList(found);
    Control(kAdd)->Enable(false);
    Control(kPrefix)->Enable(false);
    UpdateButtons(true);
    EditModelOptions(found);
    Control(kStatus)->Enable(false);
}

void ModelForm::OnDelete() {
    const int selected = Selected();
    if (selected < 0) return;
    if (WMessageBox::Show(this, ideString(134, models_[selected].name), {},
                          MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    models_.erase(models_.begin() + selected);
    FillList(models_.empty() ? -1 : 0);
    if (models_.empty())
        UpdateButtons(false);
    else
        UpdateButtons(true);
    // Models behind the deleted one have moved up by one, while OnShowStatus pairs models_ with
    // project->models by index.
    Control(kStatus)->Enable(false);
    listChanged = 1;
    // Erasing from a sorted list keeps its order, so this moves nothing and the box filled above
    // still matches models_.
    RebuildModelList();
}

// Only the name changes: output paths that were built from the old name stay as they are. The
// question starts with the text of the edit field, and a refusal leaves the list untouched.
void ModelForm::OnRename() {
    const int selected = Selected();
    if (selected < 0) return;
    std::string answer = TextBox(kModelName)->GetText();
    bool ok = false;
    if (inputBox)
        ok = inputBox(answer);
    else if (project && project->GetHost())
        ok = project->GetHost()->InputBox("", "Enter new model name", answer);
    if (!ok) return;
    // The model is taken out and appended under its new name, then sorted into place, so its index
    // has to be searched for afterwards.
    project::modelFDX model = models_[selected];
    model.name = trimmedText(answer);
    models_.erase(models_.begin() + selected);
    models_.push_back(model);
    RebuildModelList();
    int index = 0;
    for (std::size_t i = 0; i < models_.size(); ++i)
        if (models_[i].name == model.name) index = static_cast<int>(i);
    FillList(index);
    record->modified = true;
    listChanged = 1;
    UpdateButtons(true);
}

void ModelForm::OnOptions() {
    if (const int selected = Selected(); selected >= 0) EditModelOptions(selected);
}

void ModelForm::EditModelOptions(int index) {
    if (index < 0) return;
    project::modelFDX copy = models_[index];
    // Cleared so that after the dialog the flag tells whether this edit changed anything. The
    // dialog works on the copy, so Cancel leaves models_ as it was.
    copy.modified = false;
    bool ok = false;
    if (editModelOptions) {
        ok = editModelOptions(copy, models_[index].name, linked);
    } else {
        ModelOptions dialog;
        dialog.SetLinked(linked);
        dialog.SetModelName(models_[index].name);
        ok = dialog.Create(this, &copy) && dialog.GetReturnValue() == 1;
    }
    if (!ok) return;
    models_[index] = copy;
    CheckFolder(this, copy.asmOutPath, false);
    // Or-ed in, because an unchanged edit must not erase the record of an earlier add, delete or
    // rename.
    listChanged |= copy.modified ? 1 : 0;
}

void ModelForm::OnToggleActive() {
    const int selected = Selected();
    if (selected < 0) return;
    models_[selected].inactive = !models_[selected].inactive;
    ListBox(kModelList)->Invalidate();
    listChanged = 1;
    UpdateButtons(true);
}

void ModelForm::OnShowStatus() {
    Control(kStatus)->Enable(false);
    // Models that get no flag from the project below, or all of them when project is null, are
    // shown as needing a make.
    for (auto& model : models_) model.needsMake = true;
    statusShown = true;
    if (project) {
        project->CheckModelsInCombo();
        for (int i = 0; i < project->models.size() && i < static_cast<int>(models_.size()); ++i)
            models_[i].needsMake = project->models[i].needsMake;
    }
    ListBox(kModelList)->Invalidate();
}

std::vector<ModelForm::ItemState> ModelForm::ItemStates() const {
    std::vector<ItemState> states;
    const int selected = Selected();
    for (std::size_t i = 0; i < models_.size(); ++i)
        states.push_back({models_[i].name, !models_[i].inactive, static_cast<int>(i) == selected,
                          statusShown ? (models_[i].needsMake ? 1 : 0) : -1});
    return states;
}

// Returns true when the dialog must stay open, which happens only if the user declines to activate
// an inactive model. Accepting activates it and counts as a list change.
bool ModelForm::ConfirmInactive() {
    if (selection < 0 || selection >= static_cast<int>(models_.size()) ||
        !models_[selection].inactive)
        return false;
    if (WMessageBox::Show(this, ideString(166, TextBox(kModelName)->GetText()), "Inactive model",
                          MB_YESNO | MB_ICONWARNING) != IDYES)
        return true;
    listChanged = 1;
    models_[selection].inactive = false;
    return false;
}

bool ModelForm::OnOkCheck() {
    selection = ListBox(kModelList)->GetSelected();
    // An emptied list may be accepted without a selection; otherwise deleting the last model could
    // never be confirmed.
    if (models_.empty()) return false;
    if (selection < 0) {
        WMessageBox::Show(this, ideString(135), {}, MB_OK | MB_ICONWARNING);
        return true;
    }
    return ConfirmInactive();
}

bool ModelForm::FinalCheck() {
    record->modified = listChanged != 0;
    return false;
}

// Closes the dialog without the OK button, so it goes through the inactive question, the data
// exchange and FinalCheck itself. Dismiss comes last, with the value 1 that EditProjectModels
// tests for.
void ModelForm::OnDoubleClick() {
    selection = ListBox(kModelList)->GetSelected();
    if (Selected() < 0 || ConfirmInactive()) return;
    FDXUpdateControls();
    FinalCheck();
    Dismiss(1);
}

bool EditProjectModels(project::ProjectForm& form, WWindow* parent) {
    // Remembered for the program run only.
    static bool prefixProject = false;
    ModelForm dialog;
    dialog.linked = form.IsProgramProject();
    dialog.projectName = form.projectName;
    dialog.project = &form;
    dialog.SetModels(form.models);
    ModelFormFDX record{form.HasModel() ? form.currentModel : -1, false, prefixProject};
    const bool ok = dialog.Create(parent, &record) && dialog.GetReturnValue() == 1;
    if (ok) {
        prefixProject = record.prefixProject;
        if (record.modified) {
            // The list goes back before SelectModel is called, because selectedModel is a position
            // in the edited list.
            dialog.GetModels(form.models);
            form.modified = true;
        }
        if (record.selectedModel != form.currentModel) {
            form.SelectModel(record.selectedModel, false);
            if (form.HasModel()) {
                const project::modelFDX& model = form.models[form.currentModel];
                CheckFolder(parent, model.asmOutPath, false);
                CheckFolder(parent, model.cOutPath, false);
                CheckFolder(parent, model.linkOutput, false);
            }
        }
    }
    // Runs after Cancel too, so currentModel does not point into a list that counts no models.
    if (form.CountModels(false) == 0) form.currentModel = -1;
    return ok;
}

}  // namespace options
