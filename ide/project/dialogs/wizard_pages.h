#pragma once
// The new-project wizard's twelve pages, made by page number.
#include <memory>
#include <string>

#include "ide/project/dialogs/project_wizard_form.h"

namespace project {

// The tab text of a page ("Output", "CPUType", ...).
std::string WizardPageCaption(int page);
std::unique_ptr<ProjectWizardPage> MakeWizardPage(int page);
// The defaults of every page that has some, then copy false and outputType 1.
void SetWizardPageDefaults(projectFDX& record);
// An address page with none of its three boxes empty.
bool AddressPageFilled(const options::OptionPage<projectFDX>& page);

}  // namespace project
