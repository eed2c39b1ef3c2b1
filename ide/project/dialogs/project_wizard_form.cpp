/*
 * Runs the new project wizard: its pages share one record, and the project is opened on leaving
 * the first page and filled from the record at Finish. Setup hands the tab pages to wizard_, whose
 * events come back to OnNext, OnBackActivated, OnQueryNextActive and CreateProject. The pointer
 * project_ is set between opening the project and giving it up, and ended_ separates a finished
 * dialog from one that is being abandoned. Cancel, closing the window early and going back to the
 * first page close the opened project again without saving.
 */
#include "ide/project/dialogs/project_wizard_form.h"

#include "ide/project/dialogs/wizard_pages.h"
#include "platform/base/process.h"

namespace project {

using K = WControlKind;
using options::FormLayout;

namespace {
// Set in Setup, not in the constructor, so Current returns a wizard only once its window is being
// set up.
ProjectWizard* currentWizard = nullptr;
}  // namespace

ProjectWizard::ProjectWizard(TargetFamily family, WizardLinks links)
    : family_(family), links_(std::move(links)) {
    programFolder_ =
        links_.programFolder.empty() ? platform::programFolder() : links_.programFolder;
}

ProjectWizard::~ProjectWizard() {
    // Cleared only if it still points here, so that destroying an older wizard does not drop a
    // newer one.
    if (currentWizard == this) currentWizard = nullptr;
}

ProjectWizard* ProjectWizard::Current() { return currentWizard; }

const FormLayout& ProjectWizard::Form() const {
    static const FormLayout layout{
        "ProjectWizard",
        "New project wizard",
        300,
        182,
        {{K::TabControl, 102, "PrjWiz", "", 0, 0, 300, 156},
         {K::CommandButton, 103, "Next", "&Next >", 184, 164, 50, 14, 0, BS_DEFPUSHBUTTON},
         {K::CommandButton, 104, "Back", "< &Back", 132, 164, 50, 14},
         {K::CommandButton, 105, "Cancel", "Cancel", 244, 164, 50, 14, options::kHelpCancel,
          BS_CANCEL},
         {K::Label, 106, "frame_1", "", 0, 158, 300, 1}}};
    return layout;
}

void ProjectWizard::SetDefaults(projectFDX& record) { SetWizardPageDefaults(record); }

void ProjectWizard::SetTargetDefaults(projectFDX& record, TargetFamily family) {
    // The namespace must be written out: the plain name would find this member first and call
    // itself without end.
    project::SetTargetDefaults(record, family);
}

// Returns a caption and a maker for each page. The maker copies the page number but keeps a
// pointer to this wizard, and links the page to it before handing it over.
std::vector<ProjectWizard::TabEntry> ProjectWizard::Pages() {
    std::vector<TabEntry> layouts;
    for (int page = 0; page < kWizardPages; ++page)
        layouts.push_back({WizardPageCaption(page), [this, page] {
                             std::unique_ptr<ProjectWizardPage> made = MakeWizardPage(page);
                             made->wizard = this;
                             return std::unique_ptr<Page>(std::move(made));
                         }});
    return layouts;
}

void ProjectWizard::BindEvents() {
    AddEventHandler(WEventId::Close, [this](WEventData&) {
        OnClose();
        // Once ended the dialog goes when its run returns, not from inside a button's handler.
        return ended_;
    });
    On(105, WEventId::Click, [this] { OnCancel(); });
    using namespace xwizard;
    wizard_.AddEventHandler(XWNext, [this](WEventData&) { return OnNext(); });
    wizard_.AddEventHandler(XWBackActivated, [this](WEventData&) { return OnBackActivated(); });
    wizard_.AddEventHandler(XWQueryNextActive, [this](WEventData&) { return OnQueryNextActive(); });
    wizard_.AddEventHandler(XWFinish, [this](WEventData&) { return CreateProject(); });
}

void ProjectWizard::Setup() {
    // The tab control has placed the pages; the wizard shows them in its place instead.
    Center(Owner());
    Control(106)->SetSize(GetClientRectangle().w, 1);
    // Attach comes before the calls that disable pages or move to one, since those act on wizard_.
    // Next starts out locked and opens through AllowNext.
    wizard_.Attach(this, TabControl());
    currentWizard = this;
    for (int page : familyDisabledPages(family_)) DisablePage(page);
    if (isRabbitFamily(family_) || family_ == TargetFamily::ADZ80)
        record->runtimeLib = familyRuntimeLib(family_);
    wizard_.SetButtons(Button(104), Button(103), Button(103)->GetText(), "&Finish");
    wizard_.queryNextActive = false;
    Button(103)->Enable(false);
    wizard_.GoToPage(kPageOutput);
}

void ProjectWizard::DisablePage(int page) {
    wizard_.EnablePage(page, false);
    // Kept here as well because OnQueryNextActive must pass over the address page that the target
    // family does not use.
    disabled_[page] = true;
}

void ProjectWizard::AllowNext(bool allowed) {
    // The wizard's flag and the button have to change together, or the button would show a state
    // the wizard does not follow.
    wizard_.queryNextActive = allowed;
    Button(103)->Enable(allowed);
}

void ProjectWizard::SendCloseRequest() {
    if (!project_) return;  // no project window of this wizard
    // The new project was never saved: it goes without the save question, and writes no session
    // file over that of a project file of its name.
    project_->modified = false;
    project_->noSessionWrite = true;
    WWindow* window = links_.projectWindow ? links_.projectWindow() : nullptr;
    if (window) window->Close();
    // Cleared so that a second request does nothing, and so that leaving the first page again
    // starts with a new project.
    project_ = nullptr;
}

void ProjectWizard::End(int result) {
    // Set before Dismiss, so that a close event it causes finds ended_ true and OnClose leaves the
    // project window alone.
    ended_ = true;
    Dismiss(result);
}

void ProjectWizard::OnClose() {
    // After Finish the new project window stays open.
    if (!ended_) SendCloseRequest();
}

void ProjectWizard::OnCancel() {
    SendCloseRequest();
    End(0);
}

void ProjectWizard::OpenEmptyProject() {
    project_ = links_.openProject ? links_.openProject(record->projectFile, record->outputType != 0)
                                  : nullptr;
}

// Only leaving the first page matters. A blank project ends the wizard at once; output type 0
// keeps it running, but with the library, link option, address and startup pages disabled.
bool ProjectWizard::OnNext() {
    if (wizard_.CurrentPage() != kPageOutput) return false;
    OpenEmptyProject();
    if (record->blankProject) {
        if (WWindow* window = links_.projectWindow ? links_.projectWindow() : nullptr)
            window->PostUserEvent(0);
        End(1);
    } else if (record->outputType == 0) {
        for (int page :
             {kPageLibs180, kPageLibs, kPageLinkOpts, kPageZ180Addr, kPageAddr, kPageCstart})
            DisablePage(page);
    }
    return false;
}

// Back on the first page, the project opened on leaving it is closed, as its file name or output
// type may now change. On other pages Next is enabled again.
bool ProjectWizard::OnBackActivated() {
    if (wizard_.CurrentPage() == kPageOutput)
        SendCloseRequest();
    else
        Button(103)->Enable(true);
    return false;
}

// True means that an address page in use is not filled yet. Other pages, and a disabled address
// page, give false.
bool ProjectWizard::OnQueryNextActive() {
    const int page = wizard_.CurrentPage();
    if ((page == kPageAddr || page == kPageZ180Addr) && !disabled_[page])
        return !AddressPageFilled(*PageAt(page));
    return false;
}

bool ProjectWizard::CreateProject() {
    if (record->blankProject) {
        OpenEmptyProject();
        End(1);
        return false;
    }
    // Every page must write its controls into the record before FillWizardProject reads it, pages
    // the user never visited included.
    for (Tab& tab : tabs) tab.page->FDXUpdateControls();
    if (!project_) {
        // The shell could not open the project on leaving the first page: nothing to fill.
        End(0);
        return false;
    }
    FillWizardProject(*project_, *record, family_, programFolder_);
    if (WWindow* window = links_.projectWindow ? links_.projectWindow() : nullptr)
        window->PostUserEvent(0);
    End(1);
    return false;
}

}  // namespace project
