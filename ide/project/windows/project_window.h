#pragma once
// The project window: the MDI child that shows the open project (or a loaded program's files) as
// a tree with its groups, build states, dates and sizes, a status bar with the check's progress,
// and the popup menu of the tree commands. It skins the ProjectForm it owns and answers the
// project's questions over the main window.
#include "ide/project/binding/ide_project_host.h"
#include "ide/project/project.h"

#include "common/popup_menu_accel.h"
#include "common/tree_view_multi_column.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace options {
class SourceOptionDialogs;
}

namespace project {

class BuildForm;

class ProjectWindow : public WMDIChild {
public:
    enum : int { kTree = 103, kCheckProgress = 105, kStatus = 120 };

    ProjectWindow();
    ~ProjectWindow() override;
    // Builds the window under the frame (which answers the registered messages); programOnly: a
    // program window with the reduced popup.
    bool Create(WMDIParent* frame, bool programOnly = false);

    // The open project's window, or none.
    static ProjectWindow* current;

    ProjectForm& Project() { return project_; }
    WTreeViewMultiColumn* Tree() const;
    WPopupMenuAccel* Popup() const { return programOnly_ ? programPopup_.get() : popup_.get(); }
    // The status bar's three panes.
    std::string StatusText(int pane) const;

    // Shows the model again: the whole tree after items came or went, or only the images,
    // columns and status.
    void RebuildTree();
    void RefreshItems();
    // The tree item of a project item, group or the root (none: the root).
    WTreeViewItem TreeItemOf(const ProjectItem* item) const;
    WTreeViewItem TreeItemOf(const ProjectGroup* group) const;
    WTreeViewItem RootItem() const { return root_; }
    // Runs a popup command (as its item's click).
    void RunCommand(int command);
    // The find-in-files window over the project's sources (the main menu's command).
    void FindInFiles();
    // A new find-in-files window is registered with the window layout (kind 8).
    std::function<void(WWindow* window)> registerFindWindow;
    // The file properties window of the popup's Includes: made when there is none (and then
    // registered with the window layout, kind 6), it shows the context item's includes.
    void ShowIncludes();
    std::function<void(WWindow* window)> registerPropertiesWindow;
    // The Properties window follows the selected item (force: shown again even when it shows
    // that item already).
    void RefreshProperties(bool force);

    // The dialogs the window asks through; each answers as the dialog would (false: Cancel).
    // They start as the program's own dialogs; unset, a question is cancelled (the input box:
    // the shell's asks).
    std::function<bool(const std::string& path, bool& merge, bool& addAnyway)> askDuplicate;
    std::function<bool(const std::string& title, int& option)> askDeleteOptions;
    std::function<int(const std::string& a, const std::string& b, bool bExists)> askRenameOption;
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& answer)>
        inputBox;
    std::function<bool(ProjectHost::ExportChoice& choice)> askExport;
    std::function<bool(FDX& record, bool defaults)> editSourceOptions;
    std::function<bool(linkFDX& record, bool hasModels, bool allowSLD)> editLinkOptions;
    std::function<bool(libFDX& record, bool hasModels)> editLibOptions;
    std::function<bool(linkFDX& record)> editLinkLocate;
    std::function<bool(ProjectHost::ModelChoice& choice)> chooseModel;

    BuildForm* BuildWindow() const { return buildWindow_; }

private:
    class Host;
    friend class Host;
    void setUp();
    void layOut();
    void onSelect(WTreeViewItem item);
    void onClose();
    void updatePopupItems();
    void refreshStatus();
    // Runs fn on the user-interface thread later, unless the window is gone by then.
    void later(std::function<void()> fn);
    void addFiles();
    void printItem();
    // The source and object file the Properties window shows for the context item: both empty
    // when the item has no record or its object file does not exist.
    std::pair<std::string, std::string> propertiesFiles();
    BuildForm* openBuildWindow();

    ProjectForm project_;
    std::unique_ptr<Host> host_;
    // The assembler and C options dialogs, kept for the window's life.
    std::unique_ptr<options::SourceOptionDialogs> sourceDialogs_;
    std::unique_ptr<WPopupMenuAccel> popup_;
    std::unique_ptr<WPopupMenuAccel> programPopup_;
    bool programOnly_ = false;
    bool closed_ = false;
    WTreeViewItem root_ = nullptr;
    std::map<const void*, WTreeViewItem> items_;
    std::map<WTreeViewItem, const void*> models_;
    BuildForm* buildWindow_ = nullptr;
    std::thread::id uiThread_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The path of a posted request, kept while the message is queued.
    std::string pendingPath_;
    std::string openInIdeCaption_;
};

}  // namespace project
