/*
 * Runs one build for the command line on an already open project form and turns the outcome into
 * an exit code. The lock is held from before the model is selected until the function returns, and
 * the message sink gets its models and error file before the build starts. Error and warning
 * counts are read before the sink is closed, and a single summary line then goes to standard
 * output.
 */
#include "ide/shell/console_build.h"

#include <cstdio>

#include "ide/project/project.h"
#include "ide/project/tool_messages.h"

namespace shell {

namespace {

const char* resultText(project::BuildResult result) {
    switch (result) {
    case project::kBuilt: return "built";
    case project::kBuildErrors: return "not built (errors)";
    case project::kBuildAborted: return "build stopped";
    default: return "up to date";
    }
}

}  // namespace

int runConsoleBuild(project::ProjectForm& form, const std::string& projectFile, int mode,
                    int model) {
    if (model < -1 || model >= form.models.size()) {
        // Building another model than the one asked for would answer for the wrong one.
        std::fprintf(stderr, "Project \"%s\" has no model %d.\n", projectFile.c_str(), model);
        return 1;
    }
    // Another build of the project ends first: its messages and its ".err" file are its own.
    project::ProjectForm::BuildLock lock(form, true);
    if (model >= 0) form.SelectModel(model, true);
    project::ToolMessageSink::SetModels(&form.models);
    project::ToolMessageSink::SetErrorFile(projectFile);
    switch (mode) {
    case 1: form.Make(false); break;
    case 2: form.MakeAllModels(); break;
    case 3: form.Build(); break;
    case 4: form.BuildAllModels(); break;
    default: break;
    }
    // Must come before the counts are read and the error file is closed.
    form.WaitForCheckThread();
    const int errors = project::ToolMessageSink::ErrorCount();
    const int warnings = project::ToolMessageSink::WarningCount();
    project::ToolMessageSink::CloseErrorFile();
    project::ToolMessageSink::SetModels(nullptr);
    // Asks about all models whatever the mode, so a clean make of one model can still answer 1.
    const int exitCode = form.CheckAllModels() ? 0 : 1;
    const std::string what = (mode == 2 || mode == 4 || !form.HasModel())
                                 ? std::string()
                                 : " model \"" + form.models[form.currentModel].name + "\"";
    std::printf("%s%s: %s, %d error(s), %d warning(s).\n", projectFile.c_str(), what.c_str(),
                resultText(form.lastResult), errors, warnings);
    std::fflush(stdout);
    return exitCode;
}

}  // namespace shell
