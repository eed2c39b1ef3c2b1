#pragma once
// The assembler and C compiler options dialogs that a project window keeps for its whole life,
// and the project's default source options they give a new project.
#include "ide/options/asm_options.h"
#include "ide/options/c_options.h"
#include "ide/project/project.h"

namespace options {

class SourceOptionDialogs {
public:
    // The family decides the assembler's tabs and defaults (the IDE's "Processor" setting).
    explicit SourceOptionDialogs(project::TargetFamily family);

    // The default records of a new project: the assembler and C dialogs' defaults, then C with
    // no fast float multiply and far plain functions; the linker dialog's defaults with the
    // debug information and long names; the librarian dialog's.
    void SetProjectDefaults(project::ProjectForm& form) const;
    // The options dialog of the record's kind over it (ProjectHost::EditSourceOptions):
    // `defaults` for the project's default records, which shows "Apply to all". True after OK.
    bool Edit(WWindow* parent, project::FDX& record, bool defaults);

    AsmOptions asmDialog;
    COptions cDialog;
};

}  // namespace options
