/*
 * Keeps the project's tree, records and paths consistent with each other. InsertItem and
 * DeleteItem update a group together with the linker's locate list or the program file list, so
 * items should enter and leave through them. Lookups go through WalkTree, which covers the three
 * project groups but not the program files. UpdateTitle derives the names and the work folder from
 * one path and also moves the process's current folder, which FindItem uses to resolve relative
 * paths.
 */
#include "ide/project/project.h"
#include "ide/project/project_paths.h"

#include "platform/base/file_system.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace project {

ProjectForm* ProjectForm::projectForm = nullptr;
bool ProjectForm::suppressLoad = false;
int ProjectForm::fileVersion = 6;

ProjectForm::ProjectForm() : asmDefaults("", kAsmSource), cDefaults("", kCSource) {
    asmDefaults.sourceDebug = true;
    cDefaults.sourceDebug = true;
    cDefaults.fastFloat = false;
    cDefaults.farFunctions = true;
    linkOptions.shortNames = false;
    linkOptions.TVX_cb = true;
    // Only the first form becomes the open project; a later one does not displace it.
    if (projectForm == nullptr) projectForm = this;
}

ProjectForm::~ProjectForm() {
    // The background check walks this object's tree.
    checkWaiting = true;
    // The flag is set before waiting so the check can see it; the wait must end before the members
    // are destroyed.
    checkThread.Wait();
    if (projectForm == this) projectForm = nullptr;
}

ProjectGroup& ProjectForm::GroupOfKind(FDXKind kind) {
    switch (kind) {
    case kAsmSource: return asmGroup;
    case kCSource: return cGroup;
    default: return libGroup;
    }
}

ProjectItem& ProjectForm::InsertItem(const std::string& text, std::shared_ptr<FDX> record) {
    ProjectGroup& group = record ? GroupOfKind(record->kind) : programGroup;
    // Finds the first item that sorts after the new text, so a name equal to existing ones lands
    // behind them.
    auto place =
        std::find_if(group.items.begin(), group.items.end(),
                     [&text](const ProjectItem& item) { return sortsBeforeIgnoringCase(text, item.text); });
    ProjectItem& item = *group.items.insert(place, ProjectItem{text, record, kImageAdded, {}, {}});
    if (record) {
        record->itemName = text;
        // The item already holds its own shared pointer, so moving this one leaves item and locate
        // list sharing one record.
        linkOptions.locateList.push_back(std::move(record));
    } else {
        item.image = kImageProgramFile;
        // The raw pointer stays valid because list nodes do not move when others are inserted or
        // removed.
        programFiles.push_back(&item);
    }
    return item;
}

// Clears the selection and both lists first, because removing the item from its group destroys it
// and leaves the caller's pointer dangling.
void ProjectForm::DeleteItem(ProjectItem* item) {
    if (item == nullptr) return;
    if (selectedItem == item) selectedItem = nullptr;
    if (item->record) {
        auto& list = linkOptions.locateList;
        list.erase(std::remove(list.begin(), list.end(), item->record), list.end());
    }
    programFiles.erase(std::remove(programFiles.begin(), programFiles.end(), item),
                       programFiles.end());
    // Compares addresses, not texts, so another item with the same path stays.
    for (ProjectGroup* group : {&asmGroup, &cGroup, &libGroup, &programGroup})
        group->items.remove_if([item](const ProjectItem& i) { return &i == item; });
}

std::vector<ProjectGroup*> ProjectForm::Groups() { return {&asmGroup, &cGroup, &libGroup}; }

bool ProjectForm::WalkGroup(ProjectGroup& group, const WalkStep& step) {
    for (auto& item : group.items)
        if (!step(group, item)) return false;
    return true;
}

bool ProjectForm::WalkTree(const WalkStep& step) {
    for (ProjectGroup* group : Groups())
        if (!WalkGroup(*group, step)) return false;
    return true;
}

ProjectItem* ProjectForm::FindItem(const std::string& path) {
    const std::string wanted = platform::fullPath(path);
    ProjectItem* found = nullptr;
    WalkTree([&](ProjectGroup&, ProjectItem& item) {
        if (platform::fullPath(item.text) != wanted) return true;
        found = &item;
        // Returning false ends the walk at the first match.
        return false;
    });
    return found;
}

ProjectHost::Answer ProjectForm::Message(ProjectHost::Level level, const std::string& caption,
                                         const std::string& text, ProjectHost::Buttons buttons) {
    if (host != nullptr) return host->MessageBox(level, caption, text, buttons);
    switch (buttons) {
    case ProjectHost::kYesNo: return ProjectHost::kAnswerNo;
    case ProjectHost::kYesNoCancel: return ProjectHost::kAnswerCancel;
    default: return ProjectHost::kAnswerOk;
    }
}

void ProjectForm::ResetProject(bool isLinked, bool markModified) {
    // currentModel keeps its value, but HasModel is false while the list is empty.
    models.clear();
    linked = isLinked;
    if (markModified) modified = true;
}

int ProjectForm::CountModels(bool all) const {
    int count = 0;
    for (int i = 0; i < models.size(); ++i)
        if (all || !models[i].inactive) ++count;
    return count;
}

// For "work/demo.txt" the project path becomes "work/demo.prj", the name "demo" and the root text
// "work/demo".
void ProjectForm::UpdateTitle(const std::string& path) {
    std::filesystem::path file(path);
    file.replace_extension("prj");
    projectPath = file.string();
    projectName = file.stem().string();
    std::filesystem::path base = file;
    base.replace_extension();
    rootItem = base.string();
    libOptions.outFilePath = projectName;
    linkOptions.ROMable_tb = projectName;
    std::string folder = file.parent_path().string();
    // The full path is taken before the current folder changes below, since a relative one would
    // then resolve differently.
    workFolder = folder.empty() ? platform::currentFolder() : platform::fullPath(folder);
    std::error_code error;
    // A failed change is not reported; the process then stays in its old folder.
    std::filesystem::current_path(workFolder, error);
}

void ProjectForm::AdoptDebuggerBoard() {
    if (!linked || host == nullptr) return;
    // Replaces the stored ID even when the debugger reports 0.
    boardID = host->DebuggerBoardID();
    host->SetProjectBoardID(boardID, workFolder);
}

// Hands out pointers to the form's own members, valid only while the form lives.
void ProjectForm::GetOptionRecords(FDX*& asmRecord, FDX*& cRecord, linkFDX*& linkRecord) {
    asmRecord = &asmDefaults;
    cRecord = &cDefaults;
    linkRecord = &linkOptions;
}

}  // namespace project
