#pragma once
// The sample project of samples/calc, copied into the test's folder and read by a project window
// whose host runs the option dialogs the way the IDE does.
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ide/project/project.h"

namespace options_test {

namespace fs = std::filesystem;

struct SampleHost : project::ProjectHost {
    Answer MessageBox(Level, const std::string&, const std::string& text, Buttons) override {
        shown.push_back(text);
        return answer;
    }
    bool AskSavePath(const std::string&, std::string&) override { return false; }
    bool EditSourceOptions(project::FDX& record, bool defaults) override {
        return edit && edit(record, defaults);
    }
    std::function<bool(project::FDX&, bool)> edit;
    std::vector<std::string> shown;
    Answer answer = kAnswerYes;
};

// calc.prj (or another project file of the sample, such as its library project "util/util.prj")
// read from a fresh copy under the current folder; the current folder is then the project's, as
// while a project is open.
class SampleProject {
public:
    explicit SampleProject(const std::string& file = "calc.prj")
        : home_(fs::current_path()), folder_(home_ / "sample") {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy(fs::path(ORVANE_SOURCE_DIR) / "samples/calc", folder_,
                 fs::copy_options::recursive);
        form.SetHost(&host);
        form.UpdateTitle((folder_ / file).string());
        readResult = form.ReadProject();
    }
    ~SampleProject() {
        form.WaitForCheckThread();
        form.SetHost(nullptr);
        std::error_code error;
        fs::current_path(home_, error);
    }
    // The record of the item whose path ends in the name.
    project::FDX& Item(const std::string& name) {
        project::ProjectItem* item = form.FindItem((folder_ / name).string());
        if (!item || !item->record) throw std::runtime_error("no item " + name);
        return *item->record;
    }
    const fs::path& Folder() const { return folder_; }

    SampleHost host;
    project::ProjectForm form;
    int readResult = -1;

private:
    fs::path home_;
    fs::path folder_;
};

// A short folder of its own in the temporary folder, current while it lives: a full path typed
// into a box of limited length fits whatever folder the tests run in.
class ShortHome {
public:
    ShortHome() : back_(fs::current_path()) {
        std::random_device random;
        do folder_ = fs::temp_directory_path() / ("orvane-" + std::to_string(random() % 1000000));
        while (!fs::create_directory(folder_));
        fs::current_path(folder_);
    }
    ~ShortHome() {
        std::error_code error;
        fs::current_path(back_, error);
        fs::remove_all(folder_, error);
    }
    ShortHome(const ShortHome&) = delete;
    ShortHome& operator=(const ShortHome&) = delete;

private:
    fs::path back_, folder_;
};

// The option text of a source record as the build hands it to its tool (no model selected).
inline std::string commandText(const project::FDX& record,
                               project::TargetFamily family = project::TargetFamily::Rabbit,
                               int compilerMajor = 2, int compilerMinor = 20) {
    project::CommandContext context;
    context.family = family;
    context.compilerMajor = compilerMajor;
    context.compilerMinor = compilerMinor;
    context.programFolder = "/prog";
    context.checkFolder = [](const std::string&) { return false; };
    bool failed = false;
    return record.GetCommandLine(context, -1, failed);
}

}  // namespace options_test
