#pragma once
// The main window's side of projects: opening a project or a program in a new project window,
// and the two recently used lists (projects and edited files) with their settings and menu
// entries.
#include "debugger/core/debugger.h"

#include <functional>
#include <string>
#include <vector>

class WMDIParent;
class WMenu;
class WMenuItem;
class WProfile;

namespace project {

class ProjectWindow;

class RecentLists {
public:
    static constexpr const char* kProjectSection = "MRU List";
    static constexpr const char* kEditorSection = "MRU Editor List";

    explicit RecentLists(WProfile& store) : store_(store) {}

    // Reads "Max" and both lists, dropping entries whose files are gone.
    void LoadMRU();
    // Puts the path at the top of the list (without its extension when asked) and writes the list.
    void UpdateMRU(const char* section, std::vector<std::string>& list, const std::string& path,
                   bool withoutExtension);
    // Empties the list, takes its entries off the menu and deletes its "Name%d" keys.
    void Clear(const char* section, std::vector<std::string>& list, std::vector<WMenuItem*>& items,
               WMenu* menu);
    // Rebuilds the list's entries at the end of the menu (a separator first); a click runs
    // onClick with the entry.
    void ShowInMenu(const std::vector<std::string>& list, std::vector<WMenuItem*>& items,
                    WMenu* menu, std::function<void(const std::string&)> onClick,
                    std::function<void(const std::string&)> onHint);

    int max = 12;
    std::vector<std::string> projects;
    std::vector<std::string> editors;
    std::vector<WMenuItem*> projectItems;
    std::vector<WMenuItem*> editorItems;

private:
    void read(const char* section, std::vector<std::string>& list, bool projectsList);
    WProfile& store_;
};

// What opening a project needs of the main window.
struct ProjectOpening {
    WMDIParent* frame = nullptr;
    RecentLists* lists = nullptr;
    // The debugger is connected and its kernel answers (default: the debugger library's).
    std::function<bool()> debuggerConnected;
    // Status pane 0 of the main window.
    std::function<void(const std::string&)> setStatus;
    // A command-line build waits for the project: a failed open cancels it.
    std::function<void()> cancelCommandLineBuild;
    // The window is registered with the window layout (kind 1).
    std::function<void(ProjectWindow*)> registerWindow;
    // The main window follows the open project (menus, the open-file folder).
    std::function<void()> projectOpened;
    // Gives a new window its dialogs before it reads the project.
    std::function<void(ProjectWindow*)> prepareWindow;
};

// Opens a project file, a new project (create, with linked for its kind) or a program (".tvx");
// the new window, or none when nothing opened.
ProjectWindow* OpenProject(ProjectOpening& opening, std::string path, bool create, bool linked,
                           TloadWhat loadWhat, bool noSessionWrite);

// A project list entry was chosen: the open project closes first when it may (else nothing
// happens), then the entry opens.
ProjectWindow* OpenRecentProject(ProjectOpening& opening, const std::string& entry);

}  // namespace project
