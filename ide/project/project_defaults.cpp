// The project's default options and how the items follow them, and the use of the project's
// output: loading the linked program into the debugger after making sure it is up to date,
// writing it into the target's flash, the verdict over all models and the Compile command.
#include "ide/project/project.h"

#include <filesystem>

namespace project {

namespace {

// Applies edited default options to the items of a project and makes sure the output is current
// before it is loaded or flashed. EditDefaults settles which items give up their own options, has
// ApplyDefaults rebuild the records, and ends with a new check. Loading and flashing both go
// through EnsureUpToDate, whose result decides whether they go on. The verdicts rest on
// asmToBuild, cToBuild and linkOptions.relink, read after StartUpToDateCheck. Loops over the
// models move the shared currentModel and put it back afterwards.
bool isSource(const FDX& record) { return record.kind == kAsmSource || record.kind == kCSource; }

}  // namespace

// Gathers raw pointers into the group, so the list serves only as long as none of its items is
// deleted.
bool ProjectForm::CollectOwnOptionItems(ProjectGroup&, ProjectItem& item,
                                        std::vector<ProjectItem*>& list) {
    if (item.record && isSource(*item.record) && item.record->localOptions) list.push_back(&item);
    return true;
}

// An item whose localOptions is set is left alone, so EditDefaults clears that flag first on the
// items that are to follow. The output path joins the default folder and the item's own name:
// "obj/" and "main.o" give "obj/main.o".
bool ProjectForm::ApplyDefaults(ProjectGroup& group, ProjectItem& item, const FDX& defaults) {
    if (!item.record || item.record->localOptions) return true;
    FDX& record = *item.record;
    // A copy of the default for this item: its own kind, place in the locate list and output
    // name stay.
    FDX fresh(defaults.outPath + record.outName, record.kind, &defaults, false);
    // The assignment below replaces the whole record, so whatever must survive is copied into
    // fresh before it. Carrying needsBuild over keeps a pending build pending.
    fresh.locationIndex = record.locationIndex;
    fresh.itemName = record.itemName;
    fresh.needsBuild = record.needsBuild;
    record = fresh;
    if (markUpdatedItems) {
        if (models.size() == 0) {
            DeleteOutputs(group, item);
        } else {
            // DeleteOutputs runs once with each model current: with 3 models currentModel goes 0,
            // 1, 2 and then back to the remembered one.
            const int remembered = currentModel;
            for (int i = 0; i < models.size(); ++i) {
                currentModel = i;
                DeleteOutputs(group, item);
            }
            currentModel = remembered;
        }
        item.image = kImageNeedsBuild;
    }
    return true;
}

void ProjectForm::EditDefaults(FDX& defaults, ProjectGroup& group, const char* word,
                               bool updateItems) {
    if (host == nullptr || !host->EditSourceOptions(defaults, true)) {
        if (host != nullptr) host->EditorResynch();
        return;
    }
    modified = true;
    // The defaults keep no output name; ApplyDefaults takes the name from each item's record.
    defaults.outName.clear();
    if (defaults.updateAll) {
        std::vector<ProjectItem*> own;
        WalkGroup(group, [&](ProjectGroup& g, ProjectItem& item) {
            return CollectOwnOptionItems(g, item, own);
        });
        // The user picks which of the items with options of their own take the defaults too.
        bool go = true;
        if (!own.empty()) {
            go = host->SelectLocalOptionItems(own);
            if (go)
                for (ProjectItem* item : own) item->record->localOptions = false;
        }
        if (go && updateItems) {
            // Set before the walk because ApplyDefaults reads it for each item: on No, the options
            // change but outputs and image state stay.
            markUpdatedItems = Message(ProjectHost::kQuestion, "Update project",
                                       Format("Mark all %s files in project for making?", word),
                                       ProjectHost::kYesNo) == ProjectHost::kAnswerYes;
            WalkGroup(group, [&](ProjectGroup& g, ProjectItem& item) {
                return ApplyDefaults(g, item, defaults);
            });
        }
    }
    StartUpToDateCheck(false, false, false);
    host->EditorResynch();
}

void ProjectForm::EditAsmOptions(bool updateItems) {
    EditDefaults(asmDefaults, asmGroup, "assembly", updateItems);
}

void ProjectForm::EditCOptions(bool updateItems) {
    EditDefaults(cDefaults, cGroup, "C", updateItems);
}

// Returns true when the caller must stop: the user cancelled, the make left something to build, or
// the make succeeded and makeLoads is set. LoadIntoDebugger passes true for both, so after a make
// it does not load a second time; FlashBinary passes false for both and goes on to flash.
bool ProjectForm::EnsureUpToDate(bool makeLoads, bool loadAfterMake) {
    if (host != nullptr) host->SaveAllEditors();
    // An earlier check has to finish before a new one starts, since the lines below read the
    // results from shared members.
    WaitForCheckThread();
    StartUpToDateCheck(true, true, false);
    bool made = false;
    auto outOfDate = [this] { return asmToBuild != 0 || cToBuild != 0 || linkOptions.relink; };
    if (outOfDate()) {
        switch (Message(ProjectHost::kWarning, "Warning",
                        Format("Project or current model is not up to date.\n\nClick Yes to make "
                               "project before continuing\nor No to use out of date '%s'.",
                               programFile),
                        ProjectHost::kYesNoCancel)) {
        case ProjectHost::kAnswerYes:
            // Holds for this Make only and is reset right after it, so later makes are not
            // affected.
            suppressLoad = !loadAfterMake;
            Make(true);
            suppressLoad = false;
            // A build error leaves something to build; the build window shows why.
            if (outOfDate()) return true;
            made = true;
            break;
        case ProjectHost::kAnswerNo: break;
        default: return true;
        }
    }
    return makeLoads && made;
}

void ProjectForm::LoadIntoDebugger(bool checkFirst, bool debugInfoOnly) {
    if (!linked) {
        // A library project has no program to load; the message shows the name with its library
        // extension, "demo.bin" as "demo.lib".
        std::filesystem::path library(programFile);
        library.replace_extension(".lib");
        Message(ProjectHost::kWarning, "",
                Format("Cannot load or run library '%s'", library.string()));
        return;
    }
    if (checkFirst && EnsureUpToDate(true, true)) return;
    if (host != nullptr) host->LoadProgram(programFile, debugInfoOnly ? 2 : 1);
}

void ProjectForm::FlashBinary() {
    if (EnsureUpToDate(false, false)) return;
    if (host != nullptr) host->FlashProgram(programFile);
}

bool ProjectForm::CheckAllModels() {
    auto clearAll = [this] {
        WalkTree([this](ProjectGroup& g, ProjectItem& item) { return ClearNeedsBuild(g, item); });
    };
    if (models.size() == 0) {
        StartUpToDateCheck(true, false, false);
        return asmToBuild == 0 && cToBuild == 0 && !linkOptions.relink;
    }
    bool needsLink = false;
    // The remembered model is checked last, so the item marks and counters end up describing it:
    // with 3 models and 1 current the order is 0, 2, 1. Marks are cleared before each check so
    // that one model's do not carry into the next.
    const int remembered = currentModel;
    for (int i = 0; i < models.size(); ++i) {
        if (i == remembered) continue;
        currentModel = i;
        clearAll();
        StartUpToDateCheck(true, false, false);
        needsLink |= linkOptions.relink;
    }
    if (remembered >= -1 && remembered < models.size()) {
        currentModel = remembered;
        clearAll();
        StartUpToDateCheck(true, false, false);
        needsLink |= linkOptions.relink;
    }
    return !needsLink;
}

void ProjectForm::BeepIfDisabled() {
    if (host != nullptr && host->CompileItemEnabled())
        BuildFile();
    else if (host != nullptr)
        host->Beep();
}

}  // namespace project
