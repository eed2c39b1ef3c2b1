// The steps after the phases: the locate check, the librarian's object list, and first versions
// of the link and librarian runs (their libraries are not driven yet).
#include "ide/project/ide_settings.h"
#include "ide/project/project.h"
#include "ide/project/tool_messages.h"

namespace project {

bool ProjectForm::LocateCheck() {
    bool located = true;
    for (const auto& entry : linkOptions.locateList) {
        if (!entry || entry->kind == kSegment || entry->locationIndex != -1) continue;
        Message(ProjectHost::kError, "Problem",
                "One or more modules need to be located before linking.");
        located = false;
    }
    return located;
}

void ProjectForm::BuildLibraryList() {
    librarianObjects.clear();
    WalkTree([this](ProjectGroup&, ProjectItem& item) {
        const FDX* record = item.record.get();
        if (!record) return true;
        if (record->kind == kAsmSource || record->kind == kCSource)
            librarianObjects += " +" + quoteArgument(ObjectPath(*record));
        else if (record->kind == kObjectFile || record->kind == kLibraryFile)
            librarianObjects += " +" + quoteArgument(item.text);
        return true;
    });
}

bool ProjectForm::LinkModel(bool showBuildWindow, bool) {
    if (showBuildWindow) ShowBuildWindow(false, 0);
    if (ideSettingInt("RunOptions", 0) != 0) return true;
    if (buildWindow) buildWindow->MarkFinished();
    ToolMessageSink::AddError();
    Message(ProjectHost::kError, "Problem", "BRANTEL.DLL is required to execute linker.");
    UpdateStatus();
    return true;
}

bool ProjectForm::RunLibrarian() {
    ToolMessageSink::AddError();
    Message(ProjectHost::kError, "Problem", "POMEL.DLL is required to execute librarian.");
    StartUpToDateCheck(false, false, false);
    return true;
}

}  // namespace project
