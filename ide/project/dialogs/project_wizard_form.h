#pragma once
// The new-project wizard: twelve pages over one projectFDX, moved through by XWizard. Leaving the
// first page opens the new, empty project, so that the option pages edit its real records; Finish
// fills that project (FillWizardProject) and leaves its window open.
#include <functional>
#include <string>
#include <vector>

#include "ide/options/option_form.h"
#include "ide/project/dialogs/xwizard.h"
#include "ide/project/project.h"
#include "ide/project/project_wizard.h"

namespace project {

class ProjectWizard;

// What the wizard needs of the shell and of the project window it has the shell open.
struct WizardLinks {
    // Opens the new, empty project of the chosen kind (create); the project, or null when none
    // could be opened.
    std::function<ProjectForm*(const std::string& projectFile, bool linked)> openProject;
    // The project window, sent the close request and the user event; null when there is none.
    std::function<WWindow*()> projectWindow;
    // The program folder, which holds "CStart/CStart.asm" and "lib/" (empty: the running
    // program's).
    std::string programFolder;
};

// A page of the wizard; it reaches its wizard through `wizard`.
class ProjectWizardPage : public options::OptionPage<projectFDX> {
public:
    ProjectWizard* wizard = nullptr;
};

class ProjectWizard : public options::OptionDialog<projectFDX> {
public:
    ProjectWizard(TargetFamily family, WizardLinks links);
    ~ProjectWizard() override;
    const options::FormLayout& Form() const override;

    // The record's defaults: each page's, then copy false and outputType 1.
    static void SetDefaults(projectFDX& record);
    static void SetTargetDefaults(projectFDX& record, TargetFamily family);

    // The wizard that pages of an open wizard reach.
    static ProjectWizard* Current();

    XWizard& Wizard() { return wizard_; }
    TargetFamily Family() const { return family_; }
    const std::string& ProgramFolder() const { return programFolder_; }
    // The project opened on leaving the first page, or null.
    ProjectForm* Project() const { return project_; }
    bool PageDisabled(int page) const { return disabled_[page]; }
    // Enables Next exactly when allowed, recording it for the page shown.
    void AllowNext(bool allowed);

    // The frame's handlers.
    void OnClose();
    void OnCancel();
    bool OnNext();
    bool OnBackActivated();
    bool OnQueryNextActive();
    bool CreateProject();

protected:
    int TabControlId() const override { return 102; }
    int OkId() const override { return 0; }
    int CancelId() const override { return 0; }  // Cancel also closes the project window
    std::vector<TabEntry> Pages() override;
    void BindEvents() override;
    void Setup() override;

private:
    void DisablePage(int page);
    void OpenEmptyProject();
    void SendCloseRequest();
    void End(int result);

    TargetFamily family_;
    WizardLinks links_;
    std::string programFolder_;
    XWizard wizard_;
    bool disabled_[kWizardPages] = {};
    ProjectForm* project_ = nullptr;
    bool ended_ = false;
};

}  // namespace project
