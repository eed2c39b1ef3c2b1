/*
 * Fills a new project's default records from the option dialogs' defaults, and picks the dialog
 * for a record by its kind, reporting whether it ended with OK.
 */
#include "ide/options/source_options.h"

#include "ide/options/lib_options.h"
#include "ide/options/link_options.h"

namespace options {

SourceOptionDialogs::SourceOptionDialogs(project::TargetFamily family) {
    asmDialog.family = family;
}

void SourceOptionDialogs::SetProjectDefaults(project::ProjectForm& form) const {
    asmDialog.SetDefaults(form.asmDefaults);
    COptions::SetDefaults(form.cDefaults);
    // These changes follow the dialog's defaults, which would otherwise overwrite them.
    form.cDefaults.fastFloat = false;
    form.cDefaults.farFunctions = true;
    LinkOptions::SetDefaults(form.linkOptions);
    form.linkOptions.shortNames = false;
    form.linkOptions.TVX_cb = true;
    LibOptions::SetDefaults(form.libOptions);
}

bool SourceOptionDialogs::Edit(WWindow* parent, project::FDX& record, bool defaults) {
    if (record.kind == project::kAsmSource) {
        // The flag is set before Create, which runs the whole dialog, and cleared afterwards
        // because the same dialog object serves the next edit.
        asmDialog.applyToAll = defaults;
        const bool made = asmDialog.Create(parent, &record);
        asmDialog.applyToAll = false;
        return made && asmDialog.GetReturnValue() == 1;
    }
    if (record.kind == project::kCSource) {
        cDialog.projectDefaults = defaults;
        const bool made = cDialog.Create(parent, &record);
        cDialog.projectDefaults = false;
        return made && cDialog.GetReturnValue() == 1;
    }
    // A record of another kind opens no dialog and counts as not confirmed.
    return false;
}

}  // namespace options
