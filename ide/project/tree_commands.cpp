// The commands that change the project's files: adding one file or the Add dialog's choice,
// deleting, renaming and changing an item's kind, the locate order, and the commands that open,
// rebuild or re-option the selected item.
#include "ide/project/project.h"
#include "ide/project/project_paths.h"
#include "ide/project/tool_messages.h"

#include "platform/base/file_system.h"
#include "platform/base/process.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace project {

namespace {

const char* const kMsgDuplicateOutput =
    "You must change the output path and/or filename of this duplicate source file %s being "
    "added to the project.";
const char* const kMsgSameBaseName =
    "Filename '%s' to be added matches a filename with the same base name '%s'.  Normally, you "
    "do not add OBJ files for the corresponding source file nor do you add files with the same "
    "base filenames since they each generate the same OBJ file.  You can do so anyway but "
    "problems building the project will exist unless the output name of one is changed.\n\nDo "
    "you wish to add this file anyway?";
const char* const kMsgNotFoundDelete = "File \"%s\" not found.\r\n\nDelete file from project?";
const char* const kMsgNotFoundAdd = "File \"%s\" not found.\r\n\nAdd to project anyway?";
const char* const kMsgDeleteProject =
    "Delete project '%s'.  Are you sure?\n\nProject files will not be deleted.";
const char* const kMsgDeleteCstart =
    "Deleting cstart will cause cstart's options added by the New Project Wizard to be deleted.  "
    "This will cause prompts to occur when assembling an added cstart.\n\nAre you sure you want "
    "to delete cstart?";
const char* const kMsgCannotRename = "Project file \"%s\" can not be renamed to \"%s\".";
const char* const kMsgAlreadyInProject = "File \"%s\" already exists in project.";

// The delete dialog's last choice, offered again for the rest of the program's run.
int deleteOption = 0;

// A null record counts as no source, so items that AddFile inserts without a record can be passed
// here as they are.
bool isSource(const FDX* record) {
    return record != nullptr && (record->kind == kAsmSource || record->kind == kCSource);
}

}  // namespace

// The item is found by its address, not its text, so it must still sit in one of the four group
// lists. A copy of an item, or one already erased, gives null.
ProjectGroup* ProjectForm::GroupOf(const ProjectItem* item) {
    for (ProjectGroup* group : {&asmGroup, &cGroup, &libGroup, &programGroup})
        for (const ProjectItem& i : group->items)
            if (&i == item) return group;
    return nullptr;
}

// Each of the three Select methods writes all three fields, which keeps at most one kind of
// selection in force. A new kind of selection has to be cleared in all of them.
void ProjectForm::SelectItem(ProjectItem* item) {
    selectedItem = item;
    selectedGroup = nullptr;
    rootSelected = false;
}

void ProjectForm::SelectGroup(ProjectGroup* group) {
    selectedItem = nullptr;
    selectedGroup = group;
    rootSelected = false;
}

void ProjectForm::SelectRoot() {
    selectedItem = nullptr;
    selectedGroup = nullptr;
    rootSelected = true;
}

// Both sides go through fullPath and lowerCase, so "src/Main.c" finds an item stored as
// "SRC/main.c". RenameFile relies on this and then has to tell a change of letter case apart from
// a real clash.
ProjectItem* ProjectForm::FindDuplicate(const std::string& path) {
    const std::string wanted = lowerCase(platform::fullPath(path));
    for (ProjectGroup* group : {&asmGroup, &cGroup, &libGroup, &programGroup})
        for (ProjectItem& item : group->items)
            if (lowerCase(platform::fullPath(item.text)) == wanted) return &item;
    return nullptr;
}

bool ProjectForm::IsProjectSource(const std::string& path) { return FindItem(path) != nullptr; }

// Libraries and objects are left out. Items of programGroup are taken by their group, because
// AddFile gives them no record for isSource to look at. The list is rebuilt on each call and the
// caller gets its own copy of the member.
std::vector<std::string> ProjectForm::CollectSourceFiles() {
    sourceList.clear();
    for (ProjectGroup* group : {&asmGroup, &cGroup, &programGroup})
        for (const ProjectItem& item : group->items)
            if (group == &programGroup || isSource(item.record.get()))
                sourceList.push_back(item.text);
    return sourceList;
}

// True means the user cancelled and the caller should stop its batch; false covers both an added
// and a skipped file, so the result does not tell whether an item exists now. A null record means
// a new file. A record that is passed in, as ChangeItemKind does, stands for an item the project
// already had: it skips the duplicate question and keeps its options.
bool ProjectForm::AddFile(const std::string& given, std::shared_ptr<FDX> record,
                          bool autoLocateItem, bool programFile, std::int32_t location) {
    std::string path = given;
    if (programFile) path = relativeToFolder(platform::currentFolder(), path);
    const FDXKind kind = kindOfPath(path);

    if (!record && FindDuplicate(path) != nullptr) {
        // Once the user has chosen to merge, later duplicates are skipped without asking again.
        if (programFile || mergeDuplicates) return false;
        bool merge = false;
        bool addAnyway = false;
        // With no host to ask, a duplicate ends the batch just as a cancelled dialog does.
        if (host == nullptr || !host->AskDuplicate(path, merge, addAnyway)) return true;
        mergeDuplicates = merge;
        if (!addAnyway) return false;
        Message(ProjectHost::kWarning, "Warning", Format(kMsgDuplicateOutput, baseNameOf(path)));
    }

    if (kind == kObjectFile || kind == kLibraryFile) {
        const std::string base = baseNameOf(path);
        // The visitor returns false at the first item with the same base name, which ends the walk
        // and makes WalkTree report false; a clash is therefore a walk that did not finish. Adding
        // "lib/main.obj" beside "src/main.c" clashes on "main". Unlike FindDuplicate, this
        // comparison heeds letter case.
        const bool clash = !WalkTree(
            [&base](ProjectGroup&, ProjectItem& item) { return baseNameOf(item.text) != base; });
        if (clash) {
            const std::string text = formatTwo(kMsgSameBaseName, path, base);
            switch (Message(ProjectHost::kQuestion, "Warning", text, ProjectHost::kYesNoCancel)) {
            case ProjectHost::kAnswerCancel: return true;
            case ProjectHost::kAnswerNo: return false;
            default: break;
            }
        }
    }

    // Only sources are looked for on disk here; a missing object or library is added without a
    // question. The wording depends on the record: a known item may be dropped from the project, a
    // new one may be added anyway.
    if ((kind == kAsmSource || kind == kCSource) && !platform::isRegularFile(path)) {
        if (record) {
            switch (Message(ProjectHost::kWarning, "Warning", Format(kMsgNotFoundDelete, path),
                            ProjectHost::kYesNoCancel)) {
            // Returning before InsertItem is what drops the item, and false lets the caller go on
            // with its next file.
            case ProjectHost::kAnswerYes: modified = !programFile; return false;
            case ProjectHost::kAnswerCancel: return true;
            default: break;
            }
        } else if (Message(ProjectHost::kWarning, "Warning", Format(kMsgNotFoundAdd, path),
                           ProjectHost::kYesNo) != ProjectHost::kAnswerYes) {
            return false;
        }
    }
    // An item that brings its own record is not a change in itself, so the flag is left to the
    // caller or to the branches that alter something.
    if (!record && !programFile) modified = true;

    // Program files get a null record and leave here, before options, link order and the other
    // groups come into play. Code that walks the tree must therefore test the record before using
    // it.
    if (programFile) {
        InsertItem(path, nullptr);
        programGroup.image = kImageGroupExpanded;
        return false;
    }

    if (kind == kObjectFile || kind == kLibraryFile) {
        // The compiler's run-time library took a new name.
        const std::filesystem::path file(path);
        // The stem must match exactly, letter case included. "lib/Pelcor2000.lib" becomes
        // "lib/PelcorRabbit.lib"; the record's object file gets the same new stem but keeps its
        // own folder and extension. The project is marked modified because the stored name now
        // differs.
        if (file.stem() == "Pelcor2000") {
            path = (file.parent_path() / ("PelcorRabbit" + file.extension().string())).string();
            if (record) {
                std::filesystem::path object(record->objectFile);
                record->objectFile =
                    (object.parent_path() / ("PelcorRabbit" + object.extension().string()))
                        .string();
            }
            modified = true;
        }
    }
    if (!record)
        record = std::make_shared<FDX>(path, kind, kind == kCSource ? &cDefaults : &asmDefaults,
                                       HasModel());

    // An explicit location goes through SetLocationIndex, which makes room for it. Automatic
    // locating takes the list's size as it is before the item is inserted, so after entries 0 to 4
    // the new one gets 5. With neither, the record keeps the index it came with, which
    // ChangeItemKind needs.
    if (location != -1)
        SetLocationIndex(*record, location);
    else if (autoLocateItem)
        record->locationIndex = static_cast<std::int32_t>(linkOptions.locateList.size());

    ProjectGroup& group = GroupOfKind(kind);
    ProjectItem& item = InsertItem(path, record);
    // Objects and libraries are not built from anything here, so they are shown as up to date at
    // once, while a source waits for the next check.
    item.image = kind == kObjectFile || kind == kLibraryFile ? kImageUpToDate : kImageAdded;
    if (host) host->UpdateItemColumns(item);
    group.image = kImageGroupExpanded;
    return false;
}

// The location counts from behind the segments that lead the order. The loop looks up index 0, 1,
// 2 and so on, and stops at the first index that is absent or not a segment. With segments at 0
// and 1, location 0 becomes place 2, and the entries from 2 upwards each move up by one.
void ProjectForm::SetLocationIndex(FDX& record, std::int32_t location) {
    auto& list = linkOptions.locateList;
    std::int32_t place = location;
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto entry = std::find_if(list.begin(), list.end(), [i](const std::shared_ptr<FDX>& e) {
            return e && e->locationIndex == static_cast<std::int32_t>(i);
        });
        if (entry == list.end() || (*entry)->kind != kSegment) break;
        ++place;
    }
    record.locationIndex = place;
    // The record itself is passed over, since it may already be in the list and would otherwise be
    // pushed off the place it was just given.
    for (auto& entry : list)
        if (entry && entry.get() != &record && entry->locationIndex >= place)
            ++entry->locationIndex;
}

// A library of the program's own Lib folder is kept by its name alone: the linker searches that
// folder, the item's columns look there, and the project does not name the folder where this
// installation keeps it.
bool ProjectForm::InProgramLibFolder(const std::string& file) const {
    namespace fs = std::filesystem;
    // The kind is tested first, so other files cost no look at the disk.
    if (kindOfPath(file) != kLibraryFile) return false;
    const std::string program = toolFolder.empty() ? platform::programFolder() : toolFolder;
    std::error_code error;
    const fs::path folder = fs::absolute(fs::path(file), error).parent_path();
    // equivalent compares the folders themselves rather than their spelling, so a link to the Lib
    // folder counts as well. An error, such as a folder that does not exist, means no.
    return !error && fs::equivalent(folder, fs::path(program) / "Lib", error) && !error;
}

std::string ProjectForm::StoredName(const std::string& file) const {
    if (InProgramLibFolder(file)) return std::filesystem::path(file).filename().string();
    // Relative names are taken from the project's folder, not from the current one.
    return absoluteNames ? platform::fullPath(file) : relativeToFolder(folderOfProject(), file);
}

// The files are added one by one and a single check is started at the end, even when the user
// cancels halfway; files added before the cancel stay in the project.
void ProjectForm::AddFiles(const std::vector<std::string>& chosen) {
    UpdatePopupState();
    if (chosen.empty()) return;
    // ChangeItemKind later looks in this folder first for the file with the new extension.
    workFolder = platform::fullPath(std::filesystem::path(chosen.front()).parent_path().string());
    const std::string projectFolder = folderOfProject();
    for (const std::string& file : chosen) {
        std::string path;
        if (platform::isRegularFile(file)) {
            path = StoredName(file);
        } else {
            path = absoluteNames ? file : relativeToFolder(projectFolder, file);
            // A name typed without an extension takes one from the group the menu was opened on:
            // "util" becomes "util.c" in the C group and "util.lib" in the library group. In other
            // groups it stays as typed.
            if (std::filesystem::path(path).extension().empty()) {
                if (popup.contextGroup == &cGroup) path += ".c";
                if (popup.contextGroup == &libGroup) path += ".lib";
            }
        }
        // The whole path is searched, folders included. A match is placed at location 0, right
        // behind the leading segments; other files go to the end of the order when autoLocate is
        // set, or get no explicit place.
        const bool cancelled = lowerCase(path).find("cstart") != std::string::npos
                                   ? AddFile(path, nullptr, false, false, 0)
                                   : AddFile(path, nullptr, autoLocate, false, -1);
        if (cancelled) break;
        ToolMessageSink::Clear();
    }
    UpdatePopupState();
    StartUpToDateCheck(false, false, false);
}

// DeleteOutputs works for the current model, so currentModel is switched through all of them and
// then put back. The item must still be in the tree, because its group is looked up first; for an
// item already removed nothing is deleted.
void ProjectForm::DeleteOutputsInEveryModel(ProjectItem& item) {
    ProjectGroup* group = GroupOf(&item);
    if (group == nullptr) return;
    if (!HasModel()) {
        DeleteOutputs(*group, item);
        return;
    }
    const std::int32_t remembered = currentModel;
    for (int i = 0; i < models.size(); ++i) {
        currentModel = i;
        DeleteOutputs(*group, item);
    }
    currentModel = remembered;
}

void ProjectForm::UpdateOutputPaths() {
    if (!HasModel()) {
        // -1 stands for the project's own options, with no model.
        UpdateOutputPath(-1);
        return;
    }
    for (int i = 0; i < models.size(); ++i) UpdateOutputPath(i);
}

// Deleting the root removes the project file alone and closes the window. Deleting an item asks
// its questions first and then goes in a fixed order: outputs, link order, source file, tree item,
// new check.
void ProjectForm::RemoveFile() {
    UpdatePopupState();
    if (rootSelected) {
        if (Message(ProjectHost::kQuestion, "Delete file", Format(kMsgDeleteProject, projectPath),
                    ProjectHost::kYesNo) != ProjectHost::kAnswerYes)
            return;
        platform::removeFile(projectPath);
        // With the flag still set, UpdateStatus could autosave and write the deleted project file
        // back.
        modified = false;
        if (host) host->CloseProjectWindow();
        return;
    }
    ProjectItem* item = popup.contextItem;
    if (item == nullptr) return;
    // This copy outlives the item. DeleteItem leaves the item pointer dangling, so the code after
    // it may use the record but not the item.
    const std::shared_ptr<FDX> record = item->record;
    const bool source = isSource(record.get());
    const bool onDisk = platform::isRegularFile(item->text);
    int option = deleteOption;
    // Without a source on disk there is no file to remove, so the remembered choice does not
    // apply. The removal below tests source and onDisk again and does not rely on the option
    // alone.
    if (!source || !onDisk) option = 3;
    if (host == nullptr || !host->AskDeleteOptions(" Delete '" + item->text + "'", option)) return;
    deleteOption = option;
    // This question comes before anything is deleted, so answering No leaves the item and its
    // files as they were.
    if (lowerCase(baseNameOf(item->text)) == "cstart" &&
        Message(ProjectHost::kWarning, "Delete cstart", kMsgDeleteCstart, ProjectHost::kYesNo) !=
            ProjectHost::kAnswerYes)
        return;

    DeleteOutputsInEveryModel(*item);
    if (record) {
        // Closes the gap in the link order: when index 2 goes, 3 and 4 become 2 and 3. An index of
        // -1 means the item has no place in the order, so nothing moves.
        if (record->locationIndex != -1)
            for (auto& entry : linkOptions.locateList)
                if (entry && entry->locationIndex > record->locationIndex) --entry->locationIndex;
        // Option 0 keeps the source file; the other options delete it.
        if (option != 0 && source && onDisk) platform::removeFile(item->text);
        ToolMessageSink::SetCurrentItem(record.get(), currentModel);
        modified = true;
    }
    // The tree goes before the check starts: the check walks it on its own thread.
    DeleteItem(item);
    if (record) {
        UpdateOutputPaths();
        StartUpToDateCheck(false, false, false);
    }
    UpdatePopupState();
}

// The name is checked first, then the file on disk is dealt with, and the item is changed last. A
// refusal before that last step leaves the item and its record untouched, though the disk may
// already have changed.
void ProjectForm::RenameFile() {
    UpdatePopupState();
    ProjectItem* item = popup.contextItem;
    if (item == nullptr || !popup.Enabled(kPopupRename) || !item->record) return;
    const std::string old = item->text;
    std::string renamed = old;
    if (host == nullptr ||
        !host->InputBox("Rename project file",
                        Format("Enter new file name for project file \"%s\"", old), renamed))
        return;
    auto refuse = [&] {
        Message(ProjectHost::kError, "", formatTwo(kMsgCannotRename, old, renamed));
    };
    // Another extension would mean another kind of item with other options; ChangeItemKind does
    // that by building a new record.
    if (extensionOf(old) != extensionOf(renamed)) return refuse();
    // Letter case alone may differ: a Linux file name is not a Windows one.
    if (ProjectItem* other = FindDuplicate(renamed);
        other != nullptr && !(other == item && old != renamed)) {
        Message(ProjectHost::kInformation, "Information", Format(kMsgAlreadyInProject, renamed));
        return;
    }
    if (platform::isRegularFile(old) && old != renamed) {
        std::error_code error;
        // 0 gives up, 1 deletes the old file, 3 moves it and 4 copies it; another answer leaves
        // the disk alone. The host is also told whether the new name is taken, since moving and
        // copying both overwrite.
        switch (host->AskRenameOption(old, renamed, platform::isRegularFile(renamed))) {
        case 0: return;
        case 1: platform::removeFile(old); break;
        case 3:
            // A rename fails when the two names lie on different file systems. The fallback copies
            // and deletes the old file only after the copy succeeded, so a failure does not lose
            // the source.
            std::filesystem::rename(old, renamed, error);
            if (error) {
                error.clear();
                if (std::filesystem::copy_file(
                        old, renamed, std::filesystem::copy_options::overwrite_existing, error))
                    platform::removeFile(old);
            }
            break;
        case 4:
            std::filesystem::copy_file(old, renamed,
                                       std::filesystem::copy_options::overwrite_existing, error);
            break;
        default: break;
        }
    }
    FDX& record = *item->record;
    const std::string extension = extensionOf(renamed);
    // This also catches a move or copy that left nothing under the new name. Libraries and objects
    // are exempt and may name a file that does not exist yet.
    if (!platform::isRegularFile(renamed) && extension != ".lib" && extension != ".obj")
        return refuse();
    std::string text = renamed;
    // A project entry that was relative stays relative, so renaming does not tie it to this
    // machine's folders.
    if (!std::filesystem::path(old).is_absolute())
        text = relativeToFolder(folderOfProject(), renamed);
    // The item keeps its place in memory and moves to its sorted place in the group.
    ProjectGroup* group = GroupOf(item);
    item->text = text;
    record.itemName = text;
    if (group != nullptr) {
        auto self = std::find_if(group->items.begin(), group->items.end(),
                                 [item](const ProjectItem& i) { return &i == item; });
        auto place =
            std::find_if(group->items.begin(), group->items.end(), [&](const ProjectItem& i) {
                // The item is skipped because it already carries its new text and would be
                // compared with itself. Renaming "a.c" to "m.c" beside "b.c" and "z.c" puts it
                // before "z.c"; when no item sorts after it, it goes to the end.
                return &i != item && sortsBeforeIgnoringCase(text, i.text);
            });
        // splice relinks the list node without copying it, so pointers such as selectedItem stay
        // valid.
        group->items.splice(place, group->items, self);
    }
    if (record.kind != kLibraryFile) {
        // The old object must go while outName still holds the old name; the next statement
        // overwrites it. A source renamed to "src/main2.c" then gets "main2.obj", without the
        // folder.
        platform::removeFile(withExtensionOf(joinFolder(record.outPath, record.outName), "obj"));
        record.objectFile = record.outName =
            std::filesystem::path(withExtensionOf(renamed, "obj")).filename().string();
    } else {
        // Linked by its path, as when it was added.
        record.objectFile = record.outName = text;
    }
    UpdateOutputPaths();
    StartUpToDateCheck(false, false, false);
    // The flag is set before UpdateStatus, which shows "Modified" and may autosave the project.
    modified = true;
    UpdateStatus();
}

// The item is replaced, not edited: a new record is made for the changed extension, the old item
// is deleted and AddFile inserts the new one into the group of its kind.
void ProjectForm::ChangeItemKind(FDXKind kind) {
    UpdatePopupState();
    ProjectItem* item = popup.contextItem;
    if (item == nullptr || !item->record) return;
    std::string path = withExtensionOf(item->text, kind == kAsmSource ? "asm"
                                                   : kind == kCSource ? "c"
                                                                      : "obj");
    if (!platform::isRegularFile(path)) {
        const std::string name = std::filesystem::path(path).filename().string();
        std::string folder;
        // The file is looked for beside the item, then in workFolder, and then the user is asked
        // for a folder. A chosen folder is taken without checking that the file is there; AddFile
        // asks about a source that is missing.
        bool found = platform::isRegularFile(joinFolder(workFolder, name));
        if (found) {
            folder = workFolder;
        } else if (host != nullptr && host->BrowseFolder(workFolder, folder)) {
            workFolder = folder;
            found = true;
        }
        if (found) path = joinFolder(relativeToFolder(platform::currentFolder(), folder), name);
    }
    // An object is not compiled, so it gets no default options to start from.
    std::shared_ptr<FDX> record =
        kind == kObjectFile
            ? std::make_shared<FDX>(path, kObjectFile, nullptr, false)
            : std::make_shared<FDX>(path, kind, kind == kCSource ? &cDefaults : &asmDefaults,
                                    HasModel());
    // Copied before DeleteItem, which ends the old record's tie to the item. AddFile is then
    // called with -1 and no automatic locating, so the place in the link order survives the
    // change.
    record->locationIndex = item->record->locationIndex;
    DeleteItem(item);
    AddFile(path, record, false, false, -1);
    modified = true;
}

void ProjectForm::OpenItem(int command) {
    UpdatePopupState();
    if (host == nullptr) return;
    // The list file comes from the popup state and needs no item, so it is handled before the item
    // is tested.
    if (command == kPopupListFile) {
        host->RequestFile(ProjectHost::kOpenFile, popup.listFile, 0);
        return;
    }
    ProjectItem* item = popup.contextItem;
    if (item == nullptr || GroupOf(item) == &libGroup) return;
    const std::string path = platform::fullPath(item->text);
    switch (command) {
    case kPopupOpen: host->RequestFile(ProjectHost::kOpenFileOpt, path, 0); break;
    case kPopupOpenInIde:
        host->RequestFile(host->ExternalEditorDefinedAndOff() ? ProjectHost::kOpenFileExtEditor
                                                              : ProjectHost::kOpenFileOrvane,
                          path, 0);
        break;
    case kPopupReplaceEditor: host->RequestFile(ProjectHost::kEditorFindReplace, path, 0); break;
    default: break;
    }
}

// Deleting the outputs is what marks the item: for a source, the check that follows finds no
// object and counts it as needing a build.
void ProjectForm::MarkToRemake() {
    UpdatePopupState();
    if (popup.contextItem == nullptr) return;
    DeleteOutputsInEveryModel(*popup.contextItem);
    StartUpToDateCheck(false, false, false);
    if (host) host->EditorResynch();
}

void ProjectForm::EditItemOptions() {
    UpdatePopupState();
    ProjectItem* item = popup.contextItem;
    if (item == nullptr || !isSource(item->record.get())) return;
    if (host != nullptr && host->EditSourceOptions(*item->record, false)) {
        // The check compares files and their stamps, not options, so an object built with the old
        // options would still pass as up to date. Removing it in every model forces the rebuild.
        DeleteOutputsInEveryModel(*item);
        modified = true;
        item->record->localOptions = true;
    }
    if (host) host->EditorResynch();
    StartUpToDateCheck(false, false, false);
    SelectItem(item);
}

// Static, so the choice is shared by all project forms and lasts for the program's run.
bool ProjectForm::prefixFolders = false;

void ProjectForm::ChooseModel() {
    if (host == nullptr) return;
    // The dialog works on copies, so cancelling it leaves the models and the current one
    // unchanged.
    ProjectHost::ModelChoice choice;
    choice.linked = linked;
    choice.models = models;
    choice.current = currentModel;
    choice.prefix = prefixFolders;
    if (host->ChooseModel(choice)) {
        prefixFolders = choice.prefix;
        if (choice.changed) {
            modified = true;
            // The list is replaced before the index is used, because choice.current counts within
            // the edited list.
            models = choice.models;
        }
        if (choice.current != currentModel) {
            // -1 selects no model. An index outside the new list selects nothing, but the host is
            // still told to refresh.
            if (choice.current >= -1 && choice.current < models.size())
                SelectModel(choice.current, false);
            host->UpdateProject();
            CheckOutputFolders();
        }
    }
    // Without an active model the project's own options apply.
    if (currentModel != -1 && (!HasModel() || CountModels(false) == 0)) SelectModel(-1, false);
}

}  // namespace project
