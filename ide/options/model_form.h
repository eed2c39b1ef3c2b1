#pragma once
// The model list dialog: the project's build models, kept in name order, added (empty or as a
// copy), deleted, renamed, made active or inactive, checked for being out of date, and the one
// that becomes current chosen.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ide/options/option_form.h"
#include "ide/project/model_fdx.h"

namespace project {
class ProjectForm;
}

namespace options {

struct ModelFormFDX {
    std::int32_t selectedModel = -1;  // position in the model list, -1: none
    bool modified = false;            // the dialog changed the model list
    bool prefixProject = false;       // "Prefix folders with project name"
};

class ModelForm : public OptionDialog<ModelFormFDX> {
public:
    enum Id {
        kGroup = 101,
        kModelName = 102,  // the edit field above the list
        kAdd = 103,
        kDelete = 104,
        kRename = 105,
        kOptions = 106,
        kCopy = 107,
        kStatus = 108,
        kActive = 109,
        kPrefix = 110,
        kOk = 111,
        kCancel = 112,
        kModelList = 113,  // the always-open list under the edit field
    };
    const FormLayout& Form() const override;

    void SetModels(const project::ModelList& list);
    void GetModels(project::ModelList& list) const;
    const std::vector<project::modelFDX>& Models() const { return models_; }

    // The project builds a linked program (else a library).
    bool linked = true;
    // The project's name for prefixed folders, and the window whose up-to-date check the status
    // uses (may be null: no status).
    std::string projectName;
    project::ProjectForm* project = nullptr;
    // The rename question (the input box); by default the project window's host asks.
    std::function<bool(std::string& answer)> inputBox;
    // The options dialog over a copy of a model; by default the model options dialog.
    std::function<bool(project::modelFDX& model, const std::string& name, bool linked)>
        editModelOptions;

    std::uint32_t listChanged = 0;
    bool statusShown = false;
    std::int32_t selection = -1;

    // The handlers, as the controls call them.
    void OnTextChanged();
    void OnSelect();
    void OnCopy();
    void OnAdd();
    void OnDelete();
    void OnRename();
    void OnOptions();
    void OnToggleActive();
    void OnShowStatus();
    void OnDoubleClick();
    // The state the list shows beside each name: active (tick) and, after the status check,
    // whether it needs making.
    struct ItemState {
        std::string name;
        bool active = true;
        bool selected = false;
        int status = -1;  // -1 not shown, 0 up to date, 1 needs making
    };
    std::vector<ItemState> ItemStates() const;

protected:
    int TabControlId() const override { return 0; }
    int OkId() const override { return kOk; }
    int CancelId() const override { return kCancel; }
    void Bind(ModelFormFDX& record) override;
    void BindEvents() override;
    void Setup() override;
    bool OnOkCheck() override;
    bool FinalCheck() override;

private:
    void UpdateButtons(bool hasSelection);
    void RebuildModelList();
    void FillList(int select);
    bool ConfirmInactive();
    void EditModelOptions(int index);
    int Selected() const;
    std::vector<project::modelFDX> models_;
    bool copyPressed_ = false;
    std::string copySource_;
};

// The project window's model command over its model list: the dialog, then the list taken back
// when it changed, the chosen model made current (its folders made to exist) and the "Prefix
// folders with project name" choice kept for the program run. True after OK.
bool EditProjectModels(project::ProjectForm& form, WWindow* parent);

}  // namespace options
