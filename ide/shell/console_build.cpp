#include "ide/shell/console_build.h"

#include "ide/project/project.h"
#include "ide/project/tool_messages.h"

namespace shell {

int runConsoleBuild(project::ProjectForm& form, const std::string& projectFile, int mode,
                    int model) {
    if (model >= 0) form.SelectModel(model, true);
    project::ToolMessageSink::SetErrorFile(projectFile);
    switch (mode) {
    case 1: form.Make(false); break;
    case 2: form.MakeAllModels(); break;
    case 3: form.Build(); break;
    case 4: form.BuildAllModels(); break;
    default: break;
    }
    form.WaitForCheckThread();
    project::ToolMessageSink::CloseErrorFile();
    return form.CheckAllModels() ? 0 : 1;
}

}  // namespace shell
