#pragma once
// The sample project of samples/calc, copied into a folder of the test's own, and built through the build driver with the
// program folder's tool libraries: first its library project util/util.prj, then calc.prj.
#include "ide/project/project.h"
#include "ide/project/tool_binding.h"
#include "ide/project/tool_messages.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sample {

namespace fs = std::filesystem;

// Every question answered No; what was shown is kept.
struct QuietHost : project::ProjectHost {
    Answer MessageBox(Level, const std::string&, const std::string& text, Buttons) override {
        shown.push_back(text);
        return kAnswerNo;
    }
    bool AskSavePath(const std::string&, std::string&) override { return false; }
    std::vector<std::string> shown;
};

// Copies the sample into 'folder' (emptied first).
inline void prepare(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(fs::path(ORVANE_SOURCE_DIR) / "samples/calc", folder, fs::copy_options::recursive);
}

// An open project of the sample, read from its file, with the tools bound for its life.
class OpenProject {
public:
    OpenProject(const fs::path& file, int model) {
        form.SetHost(&host);
        form.UpdateTitle(file.string());
        readResult = form.ReadProject();
        form.BindTools(true);
        if (model >= 0) form.SelectModel(model, true);
    }
    ~OpenProject() {
        form.WaitForCheckThread();
        form.BindTools(false);
        form.SetHost(nullptr);
    }
    // Make (no load); the driver's result.
    project::BuildResult Make() {
        project::ToolMessageSink::Clear();
        form.Make(false);
        form.WaitForCheckThread();
        return form.lastResult;
    }

    QuietHost host;
    project::ProjectForm form;
    int readResult = -1;
};

// What went wrong in a build: the boxes shown and the tools' messages.
inline std::string report(const OpenProject& open) {
    std::string text = open.form.readError;
    for (const std::string& box : open.host.shown) text += "\nbox: " + box;
    for (const auto& message : project::ToolMessageSink::Messages())
        text += "\n" + message->file + ":" + std::to_string(message->line) + ": " + message->text;
    return text;
}

// Builds the library, then the program in the model; the program's result, and in 'failure'
// what went wrong.
inline project::BuildResult buildAll(const fs::path& folder, int model, std::string& failure) {
    {
        OpenProject library(folder / "util/util.prj", -1);
        if (library.readResult != 0 || library.Make() != project::kBuilt) {
            failure = "library: " + report(library);
            return project::kBuildErrors;
        }
    }
    OpenProject program(folder / "calc.prj", model);
    const project::BuildResult result =
        program.readResult == 0 ? program.Make() : project::kBuildErrors;
    if (result != project::kBuilt) failure = "program: " + report(program);
    return result;
}

}  // namespace sample
