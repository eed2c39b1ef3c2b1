// The project's linker, librarian and locate commands, the output file they make old so that the
// next make links again, the models' output folders, and whether the window may close.
#include "ide/project/ide_settings.h"
#include "ide/project/project.h"
#include "ide/project/project_paths.h"
#include "ide/project/up_to_date.h"

#include "platform/base/file_system.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace project {

namespace {

const char* const kMsgNoOutput =
    "No output files have been selected.\r\n\nMessages will be shown and a MAP file created if "
    "enabled.";
const char* const kMsgNotSaved = "Project \"%s\" has not been saved.\r\n\nSave it now?";

// Creates the folder without asking; true when it exists afterwards.
bool ensureFolder(const std::string& folder) {
    if (folder.empty() || platform::isDirectory(folder)) return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return platform::isDirectory(folder);
}

std::string folderOfFile(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// The file's date moves to 1980 with its month, day and time of day kept (in local time, at the
// two-second steps of a DOS stamp), so that every object is newer than it.
void ageToDosYearZero(const std::string& path) {
    namespace fs = std::filesystem;
    if (!platform::isRegularFile(path)) return;
    {
        std::fstream probe(path, std::ios::in | std::ios::out | std::ios::binary);
        if (!probe) return;
    }
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(path, error);
    if (error) return;
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(fs::file_time_type::clock::to_sys(written));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return;
    local.tm_year = 80;
    local.tm_sec &= ~1;
    local.tm_isdst = -1;
    const std::time_t aged = std::mktime(&local);
    if (aged == static_cast<std::time_t>(-1)) return;
    fs::last_write_time(
        path, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(aged)),
        error);
}

}  // namespace

std::string ProjectForm::folderOfProject() const {
    return folderOfFile(platform::fullPath(projectPath.empty() ? "x" : projectPath));
}

void ProjectForm::UpdateOutputPath(std::int32_t model) {
    const bool valid = model >= 0 && model < models.size();
    std::string output;
    if (!linked)
        output = (valid ? models[model].GetOutputPath(2) : libOptions.outFilePath) + ".lib";
    else
        output = findLinkOutputs(linkOptions, valid ? models[model].GetOutputPath(2) : "");
    if (!output.empty()) ageToDosYearZero(output);
}

void ProjectForm::EditLinkOptions() {
    if (host == nullptr ||
        !host->EditLinkOptions(linkOptions, models.size() > 0, ideSettingInt("AllowSLD", 0) != 0))
        return;
    if (NoOutputSelected(linkOptions))
        Message(ProjectHost::kInformation, "No output", kMsgNoOutput);
    modified = true;
    UpdateOutputPaths();
    StartUpToDateCheck(false, false, false);
    UpdateStatus();
}

void ProjectForm::EditLibOptions() {
    if (host == nullptr || !host->EditLibOptions(libOptions, models.size() > 0)) return;
    modified = true;
    UpdateOutputPaths();
    StartUpToDateCheck(false, false, false);
    UpdateStatus();
}

void ProjectForm::EditLinkLocate() {
    if (host == nullptr || !host->EditLinkLocate(linkOptions)) return;
    modified = true;
    UpdateOutputPaths();
    StartUpToDateCheck(false, false, false);
}

void ProjectForm::CheckOutputFolders() {
    if (models.size() == 0) {
        ensureFolder(folderOfFile(linkOptions.ROMable_tb));
        return;
    }
    for (int i = 0; i < models.size(); ++i) {
        const modelFDX& model = models[i];
        if (model.inactive) continue;
        // Both object folders: a model whose assembler folder exists may still lack its C one.
        ensureFolder(model.asmOutPath);
        ensureFolder(model.cOutPath);
        ensureFolder(folderOfFile(model.linkOutput));
    }
}

namespace {

// The save question; true when the window may close.
bool askToSave(ProjectForm& form) {
    switch (form.Message(ProjectHost::kWarning, "Warning",
                         ProjectForm::Format(kMsgNotSaved, form.projectName),
                         ProjectHost::kYesNoCancel)) {
    case ProjectHost::kAnswerYes: return !form.WriteProject();
    case ProjectHost::kAnswerNo: form.modified = false; return true;
    default: return false;
    }
}

}  // namespace

bool ProjectForm::QuerySave() {
    if (programOnly) return true;
    if (building || checkRunning) return false;
    return !modified || askToSave(*this);
}

bool ProjectForm::OnQueryClose() {
    if (programOnly) return false;
    if (building) return true;
    if (host != nullptr && host->DebuggerLoading()) return true;
    return modified && !askToSave(*this);
}

}  // namespace project
