#pragma once
// The find-in-files window: a modeless top-level window that searches a text in the project's
// files and in further files named by patterns, lists each hit (file, line, text) and opens a
// hit in an editor through the IDE ("CMDopenFile"). The search runs on its own worker
// (FindInFilesSearch); the window takes its rows and progress on the user-interface thread.
#include <memory>
#include <string>
#include <vector>

#include "debugger/views/combo_box_mru.h"
#include "editor/find_in_files.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/menu.h"

class WTreeView;
struct WTreeViewItemTag;

struct EditorFindFilesFDX {
    bool caseSensitive = false;
    bool wholeWord = false;
    bool findMultiple = false;
    bool projectFiles = true;
};

class EditorFindFiles : public WModelessDialog {
public:
    EditorFindFiles();
    ~EditorFindFiles() override;
    // The open find window, or null.
    static EditorFindFiles* GetFindFilesWindow();
    // Creates the window over the record (null: its own); the creator passes HiddenOwner() as
    // the parent, so that the window is a top-level window of its own.
    bool Create(WWindow* parent, EditorFindFilesFDX* record = nullptr);
    WWindow* HiddenOwner() { return &owner_; }
    void SetFiles(const std::vector<std::string>& files) { projectFiles_ = files; }
    void SetFindText(const std::string& text);

    // The Find button: stops a running search, opens the selected hit while the results have
    // the focus, else starts a search; false when none started.
    bool Find();
    // Sends the row's hit to the target window; the window it answers gets the focus.
    void OpenHit(int row);
    // Takes the worker's rows, progress and status (a timer calls it while a search runs).
    void Poll();
    FindInFilesSearch& search() { return search_; }
    WTreeView* Results() const;
    int RowCount() const;
    std::string RowText(int row, int column) const;

    // Receives "CMDopenFile" and the notice that the window closed (a user event carrying it).
    WWindow* target = nullptr;
    EditorFindFilesFDX ownRecord;
    EditorFindFilesFDX* record = &ownRecord;

private:
    void Opening();
    void ClosingDown();
    void FollowFindText();
    // The row of a result item, -1 for none.
    int RowOf(WTreeViewItemTag* item) const;
    WModelessDialog owner_;
    FindInFilesSearch search_;
    std::vector<std::string> projectFiles_;
    std::size_t shown_ = 0;
    WTimer poll_;
    ComboBoxMRU mru_;
    std::unique_ptr<WPopupMenu> popup_;
    std::string findCaption_;
    bool settingsSaved_ = false;
    bool closing_ = false;
    static EditorFindFiles* open_;
    // The controls that follow the window's size, with their first place.
    struct Placed {
        int id;
        WRect first;
        int how;
    };
    std::vector<Placed> layout_;
};
