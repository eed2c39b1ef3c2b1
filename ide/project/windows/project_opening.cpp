/*
 * Opens projects and programs in a new project window and keeps the recently used lists.
 * OpenProject checks the path, creates the window, then either reads the project file, offering
 * the backup when that fails, or loads a program into the debugger, or starts an empty project. A
 * successful open of a file or program moves its path to the top of the project list. RecentLists
 * keeps its lists in the settings under numbered keys and shows them as menu entries, whose clicks
 * hand the entry back to the caller. OpenRecentProject takes such an entry and closes the current
 * project before opening it.
 */
#include "ide/project/windows/project_opening.h"

#include "ide/project/project_paths.h"
#include "ide/project/windows/project_window.h"

#include "common/profile.h"
#include "editor/editor_window.h"
#include "platform/base/file_system.h"
#include "platform/ui/form.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace project {

namespace {

// Positions count from 1: the top entry is stored as "Name1".
std::string keyOf(std::size_t position) { return "Name" + std::to_string(position); }

std::string withoutExtension(const std::string& path) {
    std::filesystem::path file(path);
    file.replace_extension();
    return file.string();
}

bool isProgramFile(const std::string& path) { return extensionOf(path) == ".tvx"; }

void error(WMDIParent* frame, const std::string& text) {
    WMessageBox::Show(frame, text, "Problem", MB_OK | MB_ICONERROR);
}

}  // namespace

void RecentLists::read(const char* section, std::vector<std::string>& list, bool projectsList) {
    list.clear();
    if (max == 0) return;
    // The first empty key ends the list. Entries whose files are gone and repeated ones are
    // skipped without using up a place: with max 2 and the file of Name1 gone, Name2 and Name3 are
    // taken.
    for (std::size_t k = 1; list.size() < std::size_t(max); ++k) {
        const std::string value = store_.GetString(section, keyOf(k), "", "WIN.INI");
        if (value.empty()) break;
        // Projects are stored without their extension, so "demo" is looked for as "demo.prj".
        // Programs keep theirs and are tested as they stand.
        const std::string file =
            projectsList && !isProgramFile(value) ? withExtensionOf(value, "prj") : value;
        if (platform::isRegularFile(file) &&
            std::find(list.begin(), list.end(), value) == list.end())
            list.push_back(value);
    }
}

void RecentLists::LoadMRU() {
    // Read first, because both reads below stop at this count.
    max = store_.GetInt(kProjectSection, "Max", 12, "WIN.INI");
    read(kProjectSection, projects, true);
    read(kEditorSection, editors, false);
}

void RecentLists::UpdateMRU(const char* section, std::vector<std::string>& list,
                            const std::string& path, bool withoutExt) {
    const std::string entry = withoutExt ? withoutExtension(path) : path;
    // An entry already at the top stays there; one further down moves up. From a, b, c the path b
    // gives b, a, c, and a new path d with max 3 gives d, a, b.
    if (list.empty()) {
        list.push_back(entry);
    } else if (list.front() != entry) {
        auto old = std::find(list.begin() + 1, list.end(), entry);
        if (old != list.end()) list.erase(old);
        list.insert(list.begin(), entry);
    }
    // A negative maximum counts as 0 and empties the list.
    if (list.size() > std::size_t(std::max(max, 0))) list.resize(std::size_t(std::max(max, 0)));
    for (std::size_t i = 0; i < list.size(); ++i)
        store_.SetString(section, keyOf(i + 1), list[i], "WIN.INI");
}

void RecentLists::Clear(const char* section, std::vector<std::string>& list,
                        std::vector<WMenuItem*>& items, WMenu* menu) {
    // The items include the separator that ShowInMenu put first, so it leaves the menu too.
    if (menu != nullptr)
        for (WMenuItem* item : items) menu->DeleteItem(item);
    items.clear();
    list.clear();
    // Keys are numbered without gaps, so the first one that cannot be deleted ends the loop.
    for (int k = 1; k <= 100; ++k)
        if (!store_.DeleteValue(section, keyOf(std::size_t(k)))) break;
}

void RecentLists::ShowInMenu(const std::vector<std::string>& list, std::vector<WMenuItem*>& items,
                             WMenu* menu, std::function<void(const std::string&)> onClick,
                             std::function<void(const std::string&)> onHint) {
    if (menu == nullptr || list.empty()) return;
    // items[0] is the separator, so the entry at list position i - 1 has its menu item at
    // items[i]. The separator is added once and stays for later rebuilds.
    if (items.empty()) {
        menu->AppendSeparator();
        items.push_back(menu->GetItem(menu->GetItemCount() - 1));
    }
    for (std::size_t i = 1; i <= list.size(); ++i) {
        // An old item is deleted and its successor appended at the menu's end, which puts the
        // entries in list order.
        if (i < items.size()) {
            menu->DeleteItem(items[i]);
            items[i] = nullptr;
        }
        const std::string entry = list[i - 1];
        WMenuItem* item = menu->Append("&" + std::to_string(i) + " " + entry, 0);
        item->SetHint("Open " + entry);
        // The handler keeps its own copy of the entry, as the list may be reordered while the item
        // exists.
        item->AddEventHandler(WEventId::Click, [onClick, entry](WEventData&) {
            if (onClick) onClick(entry);
            return true;
        });
        item->AddEventHandler(WEventId::Select, [onHint, hint = item->GetHint()](WEventData&) {
            if (onHint) onHint(hint);
            return false;
        });
        if (i < items.size())
            items[i] = item;
        else
            items.push_back(item);
    }
}

ProjectWindow* OpenProject(ProjectOpening& opening, std::string path, bool create, bool linked,
                           TloadWhat loadWhat, bool noSessionWrite) {
    WMDIParent* frame = opening.frame;
    const bool program = isProgramFile(path);
    if (program) {
        // The caller's test, when given, replaces the debugger library's state entirely.
        const bool connected = opening.debuggerConnected ? opening.debuggerConnected()
                                                         : Debugger::GetDebugger() != nullptr &&
                                                               Debugger::GetDebugger()->connected &&
                                                               Debugger::GetDebugger()->kernelAlive;
        if (!connected) {
            error(frame, ProjectForm::Format("Cannot load program '%s' without a connection to a "
                                             "target system.",
                                             path));
            return nullptr;
        }
        // A program has no project file, so it goes the way of a new linked project: the file
        // check here and the reading loop further down are both skipped.
        create = linked = true;
    }
    if (!create) {
        path = withExtensionOf(path, "prj");
        std::error_code failed;
        std::ifstream file(path, std::ios::binary);
        // An empty file is refused like one that cannot be opened, before a window is made for it.
        if (!file || std::filesystem::file_size(path, failed) == 0 || failed) {
            error(frame, ProjectForm::Format("Project \"%s\" cannot be opened.", path));
            if (opening.cancelCommandLineBuild) opening.cancelCommandLineBuild();
            return nullptr;
        }
    }
    auto* window = new ProjectWindow();
    window->Project().noSessionWrite = noSessionWrite;
    if (!window->Create(frame, program)) {
        // A window that was not created is deleted directly. Once Create has succeeded, failures
        // go through Close, which runs the window's own clean-up.
        delete window;
        return nullptr;
    }
    if (opening.prepareWindow) opening.prepareWindow(window);
    ProjectForm& project = window->Project();
    if (create) project.ResetProject(linked, true);
    project.UpdateTitle(path);
    if (opening.registerWindow) opening.registerWindow(window);

    if (!create) {
        while (true) {
            if (opening.setStatus)
                opening.setStatus("Loading " + std::filesystem::path(path).filename().string());
            const int result = project.ReadProject();
            if (result == 0) {
                if (opening.lists)
                    opening.lists->UpdateMRU(RecentLists::kProjectSection, opening.lists->projects,
                                             path, true);
                break;
            }
            // A project that was not read has no session to keep: its file stays as it is.
            project.noSessionWrite = true;
            // With -1 the window closes without a message or an offer of the backup; other nonzero
            // results go on to the question.
            if (result == -1) {
                window->Close();
                return nullptr;
            }
            const std::string backup = ProjectForm::BackupPath(path);
            if (platform::isRegularFile(backup) &&
                WMessageBox::Show(frame,
                                  ProjectForm::Format("Error loading project file \"%s\".\n\nDo "
                                                      "you want to load the backup?",
                                                      path),
                                  "Problem", MB_YESNO | MB_ICONERROR) == IDYES) {
                std::error_code failed;
                // The backup takes the place of the bad file and the loop reads the same path
                // again. The caller's session choice comes back first, since the failure had
                // switched it off.
                std::filesystem::remove(path, failed);
                std::filesystem::rename(backup, path, failed);
                project.noSessionWrite = noSessionWrite;
                continue;
            }
            window->Close();
            error(frame, ProjectForm::Format("Error loading project file \"%s\".", path));
            return nullptr;
        }
    } else if (program) {
        if (opening.lists)
            opening.lists->UpdateMRU(RecentLists::kProjectSection, opening.lists->projects, path,
                                     false);
        project.ReadSession(path);
        if (Debugger* debugger = Debugger::GetDebugger()) debugger->Load(path, loadWhat);
    }
    // Creation built the tree before anything was read, so it is built again now that the files
    // are known.
    window->RebuildTree();
    window->Show();
    if (opening.projectOpened) opening.projectOpened();
    Editor::EnableDebugFunctions(true);
    if (opening.setStatus) opening.setStatus("");
    return window;
}

ProjectWindow* OpenRecentProject(ProjectOpening& opening, const std::string& entry) {
    std::string path = platform::fullPath(entry);
    if (ProjectWindow* open = ProjectWindow::current) {
        // Cancelling the save question, or a window that will not close, leaves the open project
        // as it was.
        if (!open->Project().QuerySave() || !open->Close()) return nullptr;
    }
    // The list keeps projects without their extension: a dot in the name stays.
    if (!isProgramFile(path)) path += ".prj";
    return OpenProject(opening, path, false, true, kLoadAll, false);
}

}  // namespace project
