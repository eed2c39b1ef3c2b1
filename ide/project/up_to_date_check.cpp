// What a make of the current model must build: the sources whose objects are out of date, and
// whether the program must be linked or the library archived again.
#include "ide/project/ide_settings.h"
#include "ide/project/project.h"
#include "ide/project/up_to_date.h"
#include "platform/base/file_system.h"
#include "platform/base/process.h"

namespace project {

// Static, so the last board seen is shared by all project forms and a new project does not take it
// as a change.
std::uint32_t ProjectForm::rememberedBoardID = 0;

std::string ProjectForm::ObjectPath(const FDX& record) const {
    return ItemOutputPath(models, false, record, record.kind, HasModel() ? currentModel : -1);
}

// Callers append the extension themselves, such as ".TVX" or ".lib". When HasModel is true,
// currentModel must be a valid index into models.
std::string ProjectForm::OutputBase() const {
    return HasModel() ? models[currentModel].GetOutputPath(2) : linkOptions.ROMable_tb;
}

// Callers run this before changing what the check reads, such as currentModel. It does not return
// while the thread is active; after each ten seconds it reports the delay, asks the thread to stop
// and waits again.
void ProjectForm::WaitForCheckThread(const std::string& caption) {
    if (!checkThread.IsActive()) return;
    checkWaiting = true;
    // The check stops at its next item once checkWaiting is set; a thread is never killed.
    while (!checkThread.Wait(10000)) {
        Message(ProjectHost::kError, caption, "Background check thread not completed");
        checkThread.RequestStop();
    }
    checkWaiting = false;
}

// The result is true only when another call is already waiting for the thread and nothing was
// started. False means the check was started or, when synchronous, has finished; it does not say
// whether the project is up to date.
bool ProjectForm::StartUpToDateCheck(bool synchronous, bool clearCache, bool rebuild) {
    if (checkWaiting) return true;
    WaitForCheckThread();
    const std::uint32_t board = host ? host->DebuggerBoardID() : 0;
    // 0 means no board. A board other than the last one seen is stored in the project, which makes
    // the project modified.
    if (board != 0 && board != rememberedBoardID) {
        rememberedBoardID = board;
        boardID = board;
        modified = true;
    }
    programFile = OutputBase() + ".TVX";
    if (clearCache) resetFileStamps();
    if (synchronous) {
        checkUpToDate(rebuild);
        return false;
    }
    // rebuild is captured by value, since this call returns while the thread runs. The form is
    // captured by pointer and must outlive the thread.
    checkThread.Start([this, rebuild] {
        checkRunning = true;
        checkUpToDate(rebuild);
        checkRunning = false;
        return 0;
    });
    return false;
}

// Works in two steps: the sources are compared with their objects, and only if none needs a build
// are the objects and libraries compared with the linked or archived output. It may run on the
// check thread or on the caller's.
void ProjectForm::checkUpToDate(bool rebuild) {
    if (programOnly) return;
    if (host) host->UpdateBuild(0);
    UpdateStatus();
    {
        std::lock_guard lock(statusMutex);
        statusText[1].clear();
    }
    checkProgress = ProgressBarState{static_cast<int>(linkOptions.locateList.size()), 0, true};
    if (host) host->StatusChanged();

    // The later steps set relink but do not clear it, so an old result would otherwise stick.
    linkOptions.relink = false;
    asmToBuild = cToBuild = asmAlways = cAlways = 0;
    // Every check looks at the disk afresh (a file may have changed outside the IDE); within the
    // check a header shared by many sources is still stamped once.
    resetFileStamps();

    WalkTree([this, rebuild](ProjectGroup&, ProjectItem& item) {
        // Returning false ends the walk; this is how a waiting caller gets the thread to finish
        // early.
        if (checkWaiting) return false;
        if (host) host->UpdateItemColumns(item);
        if (!item.record) return true;
        checkProgress.Step();
        FDX& record = *item.record;
        if (record.kind != kAsmSource && record.kind != kCSource) return true;
        // A source already marked needs no look at the disk. The mark is set below and lasts over
        // later checks until something clears it, as SelectModel does when another model's objects
        // come into play.
        const bool outOfDate =
            rebuild || record.needsBuild || checkObjectDependencies(item.text, ObjectPath(record));
        const bool assembler = record.kind == kAsmSource;
        if (outOfDate) {
            item.image = kImageNeedsBuild;
            record.needsBuild = true;
            ++(assembler ? asmToBuild : cToBuild);
        } else if (record.alwaysBuild) {
            // These files are counted apart, so they neither force a link here nor appear in
            // "Files to make".
            ++(assembler ? asmAlways : cAlways);
            item.image = kImageAlwaysBuilt;
        } else {
            item.image = kImageUpToDate;
        }
        return true;
    });

    // A new object makes linking certain, so comparing times would add nothing.
    if (asmToBuild != 0 || cToBuild != 0) {
        linkOptions.relink = true;
    } else {
        if (linked) {
            // Without a model the empty base makes findLinkOutputs use the record's own output
            // path.
            outputFile = findLinkOutputs(linkOptions, HasModel() ? OutputBase() : "");
        } else {
            outputFile = (HasModel() ? OutputBase() : libOptions.outFilePath) + ".lib";
            if (!platform::isRegularFile(outputFile)) linkOptions.relink = true;
        }
        // The linker searches the program's own Lib folder after the project's folders; so does
        // the comparison, or a project with the run-time library would always need linking.
        std::vector<std::string> folders = linkOptions.search_lb;
        folders.push_back((toolFolder.empty() ? platform::programFolder() : toolFolder) + "/Lib");
        const auto objectStep = [this, &folders](ProjectGroup&, ProjectItem& item) {
            if (checkWaiting) return false;
            if (!item.record) return true;
            const FDX& record = *item.record;
            // An object or library is itself an input to the link; a source takes part through its
            // object.
            const std::string file = record.kind == kObjectFile || record.kind == kLibraryFile
                                         ? item.text
                                         : ObjectPath(record);
            if (isNewer(file, outputFile, folders)) linkOptions.relink = true;
            // The first newer input settles the matter, so the walk stops there.
            return !linkOptions.relink;
        };
        for (ProjectGroup* group : Groups()) {
            // Stopping inside WalkGroup ends that group alone, so the outer loop needs its own
            // test.
            if (linkOptions.relink) break;
            WalkGroup(*group, objectStep);
        }
    }

    checkProgress.visible = false;
    UpdateStatus();
    if (host) host->UpdateBuild(1);
}

void ProjectForm::UpdateStatus() {
    const bool model = HasModel();
    // The check thread writes these texts too, so they are changed under the lock, which is
    // released before the slower file write and the host's callback.
    std::unique_lock lock(statusMutex);
    statusText[0] = "Model: " + (model ? models[currentModel].name : std::string("None"));
    // The most pressing state wins: 3 assembler and 2 C files give "Files to make: 5", even though
    // relink is set as well.
    if (asmToBuild + cToBuild != 0)
        statusText[1] = "Files to make: " + std::to_string(asmToBuild + cToBuild);
    else if (!linkOptions.relink)
        statusText[1] = model ? "Model is up to date" : "Project is up to date";
    else if (linked)
        statusText[1] = model ? "Model needs linking" : "Project needs linking";
    else
        statusText[1] = model ? "Model needs library built" : "Project needs library built";
    statusText[2] = modified ? "Modified" : "";
    lock.unlock();
    // A project still called "Untitled" is not autosaved.
    if (modified && projectName != "Untitled" && ideSettingInt("Autosave", 0) != 0) {
        WriteProject();
        lock.lock();
        // Read again because writing the project may have cleared the flag.
        statusText[2] = modified ? "Modified" : "";
        lock.unlock();
    }
    if (host) host->StatusChanged();
}

// Returns true so that the walk reaches every item.
bool ProjectForm::ClearNeedsBuild(ProjectGroup&, ProjectItem& item) {
    if (item.record) item.record->needsBuild = false;
    return true;
}

// -1 selects no model. The running check must end before currentModel changes, as it reads that
// index. The marks are then cleared because they describe the former model's objects.
void ProjectForm::SelectModel(int model, bool synchronous) {
    if (model < -1 || model >= models.size()) return;
    WaitForCheckThread();
    currentModel = model;
    WalkTree(
        [this](ProjectGroup& group, ProjectItem& item) { return ClearNeedsBuild(group, item); });
    StartUpToDateCheck(synchronous, false, false);
}

// Runs a full check for each model by making it current, and waits for each result. The model that
// was current is checked last, so the item images, counts and status texts end up describing it
// again. True means that no model, the current one included, needs a make.
bool ProjectForm::CheckModelsInCombo() {
    const int current = currentModel;
    bool othersCurrent = true;
    const auto checkModel = [this](int index) {
        if (index >= -1 && index < models.size()) currentModel = index;
        // Without this, a source out of date in one model would still be marked in the next.
        WalkTree([this](ProjectGroup& group, ProjectItem& item) {
            return ClearNeedsBuild(group, item);
        });
        StartUpToDateCheck(true, false, false);
        // relink is also set when sources must be built, so it stands for any work the model
        // needs.
        return linkOptions.relink;
    };
    for (int i = 0; i < models.size(); ++i) {
        if (i == current) continue;
        const bool needsMake = checkModel(i);
        models[i].needsMake = needsMake;
        othersCurrent = othersCurrent && !needsMake;
    }
    const bool currentNeedsMake = checkModel(current);
    if (current >= 0 && current < models.size()) models[current].needsMake = currentNeedsMake;
    if (host) host->StatusChanged();
    return othersCurrent && !currentNeedsMake;
}

}  // namespace project
