#pragma once
// The open project: its files in three groups, the default assembler and C options, the linker
// or librarian options, the build models with the selected one, and the build state. The project
// window is a skin over this object; the build, the up-to-date check, the project and session
// files and the program loading work on it without a window.
#include "ide/project/build_form.h"
#include "ide/project/fdx.h"
#include "ide/project/lib_fdx.h"
#include "ide/project/link_fdx.h"
#include "ide/project/model_fdx.h"
#include "platform/base/threads.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace project {

class BuildFormHost;
class BuildFormModel;

// Images of the project tree.
enum ItemImage : int {
    kImageUpToDate = 0,
    kImageNeedsBuild = 1,
    kImageGroupCollapsed = 2,
    kImageGroupExpanded = 3,
    kImageRoot = 4,
    kImageAdded = 5,
    kImageAlwaysBuilt = 6,
    kImageProgramFile = 7,
};

// One file of the project (or, in a program window, one source of the loaded program).
struct ProjectItem {
    // The path as the project stores it: relative to the project's folder unless stored absolute.
    std::string text;
    // The item's options; shared with the linker's locate list. None for program files.
    std::shared_ptr<FDX> record;
    int image = kImageAdded;
    // Columns "Modified" and "Size".
    std::string modifiedText;
    std::string sizeText;
};

struct ProjectGroup {
    explicit ProjectGroup(std::string caption) : text(std::move(caption)) {}
    std::string text;
    // In sorted order (letter case ignored); a list, so that items keep their place in memory
    // while others come and go.
    std::list<ProjectItem> items;
    int image = kImageGroupCollapsed;
};

// Result of one model's build.
enum BuildResult : std::int32_t {
    kBuilt = 0,
    kBuildErrors = 1,
    kBuildAborted = 2,
    kBuildUpToDate = 3,
};

// What the project needs of the windows and the debugger around it. Without a host, message
// boxes answer their default button and nothing is shown.
class ProjectForm;

class ProjectHost {
public:
    enum Level { kError, kWarning, kQuestion, kInformation };
    enum Buttons { kOk, kYesNo, kYesNoCancel };
    enum Answer { kAnswerOk, kAnswerYes, kAnswerNo, kAnswerCancel };

    virtual ~ProjectHost() = default;
    // What the up-to-date check needs; by default there is no debugger and nothing to repaint.
    // The debugger's board ID (0 without a board).
    virtual std::uint32_t DebuggerBoardID() { return 0; }
    // The date, time and size columns of one item (the check refreshes them for every item).
    virtual void UpdateItemColumns(ProjectItem& /*item*/) {}
    // The status bar, the item images or the check's progress bar changed (maybe on the check
    // thread).
    virtual void StatusChanged() {}
    // "CMDupdateBuild" to the main window.
    virtual void UpdateBuild(int wParam) { (void)wParam; }
    // What the link step needs of the debugger and the project window. The debugger is connected
    // and its kernel answers.
    virtual bool DebuggerKernelAnswers() { return false; }
    // Whether a module of the program uses RST 28h.
    virtual void SetDebuggerRst28(bool /*used*/) {}
    // The project window takes the focus (while a post-link process is waited for).
    virtual void FocusProjectWindow() {}
    virtual Answer MessageBox(Level level, const std::string& caption, const std::string& text,
                              Buttons buttons) = 0;
    // The Save as dialog ("Save project as", filter "*.prj"); false when cancelled.
    virtual bool AskSavePath(const std::string& title, std::string& path) = 0;

    // What a build needs of the windows; by default nothing is shown or asked. The item steps
    // call MessageBox, ShowItem and CheckFolder from the phase worker thread, while the
    // user-interface thread waits in the build window's CheckStop.
    // Saves every modified editor; true when one was saved.
    virtual bool SaveAllEditors() { return false; }
    // Every editor reads its file again when it changed on disk.
    virtual void EditorResynch() {}
    virtual void UpdateEditors() {}
    // A build step changed the item: make it visible in the tree and repaint it.
    virtual void ShowItem(ProjectItem& item) { (void)item; }
    // A missing output folder: asks whether to create it; true when it exists afterwards.
    // Without a window it is created.
    virtual bool CheckFolder(const std::string& folder);
    // The Properties window follows the selected item after a build.
    virtual void RefreshProperties(bool force) { (void)force; }
    // The skin of a new build window; none: the window's model runs alone.
    virtual BuildFormHost* CreateBuildWindow() { return nullptr; }

    // The debugger's board configuration for a linked project that was read.
    virtual void SetProjectBoardID(std::uint32_t /*id*/, const std::string& /*folder*/) {}

    // An open editor as the session file keeps it.
    struct EditorState {
        std::string path;
        std::uint32_t optionWord = 0;
        int column = 0;  // from 0
        long line = 1;
        int firstColumn = 0;
        long firstLine = 1;
    };
    // The open editors in stacking order, the bottom one first.
    virtual std::vector<EditorState> OpenEditors() { return {}; }
    // Opens the file in an editor and puts its options, scroll and cursor back; false when no
    // editor opened.
    virtual bool RestoreEditor(const EditorState& /*editor*/) { return false; }
    // The debugger's sections of the session file, in their order, each with its "@end".
    virtual void WriteSessionSections(std::ostream& /*out*/) {}
    // Reads the section under this header up to, not including, its "@end"; false when nobody
    // reads it (the file then skips it).
    virtual bool ReadSessionSection(const std::string& /*header*/, std::istream& /*in*/) {
        return false;
    }

    // The default options and the program's use. The assembler or C options dialog over a
    // record (defaults: the project's default record); true for OK.
    virtual bool EditSourceOptions(FDX& /*record*/, bool /*defaults*/) { return false; }
    // "Local options": of the items with options of their own, the user leaves in the list those
    // that take the defaults too; false for Cancel.
    virtual bool SelectLocalOptionItems(std::vector<ProjectItem*>& /*items*/) { return false; }
    // Debugger::Load with kind 1 (program and debug information) or 2 (debug information only).
    virtual void LoadProgram(const std::string& /*program*/, int /*kind*/) {}
    // Debugger::Flash: the program's binary image into the target's flash.
    virtual void FlashProgram(const std::string& /*program*/) {}
    // Whether the popup item "&Compile" is enabled for the selection.
    virtual bool CompileItemEnabled() { return false; }
    virtual void Beep() {}

    // What the tree commands ask and tell. By default every question is cancelled and nothing
    // is shown or opened.
    // "Add Duplicate" over the path being added: merge ("Merge file ignoring duplicates") and
    // addAnyway ("Add anyway - for experts only - be careful!"), both clear when asked; false
    // for Cancel.
    virtual bool AskDuplicate(const std::string& path, bool& merge, bool& addAnyway) {
        (void)path;
        (void)merge;
        (void)addAnyway;
        return false;
    }
    // "Delete file?" over the title; option 0 keeps the disk file, 1 deletes it, 3 on entry:
    // the disk file cannot be deleted (0, both choices disabled). False for Cancel.
    virtual bool AskDeleteOptions(const std::string& title, int& option) {
        (void)title;
        (void)option;
        return false;
    }
    // "Rename options" for the old path A and the new path B: 0 Cancel, else the option 1 to 4.
    virtual int AskRenameOption(const std::string& oldPath, const std::string& newPath,
                                bool newExists) {
        (void)oldPath;
        (void)newPath;
        (void)newExists;
        return 0;
    }
    // The one-line input box; false when cancelled.
    virtual bool InputBox(const std::string& caption, const std::string& prompt,
                          std::string& answer) {
        (void)caption;
        (void)prompt;
        (void)answer;
        return false;
    }
    // The folder-browse dialog starting in 'start'; false when cancelled.
    virtual bool BrowseFolder(const std::string& start, std::string& folder) {
        (void)start;
        (void)folder;
        return false;
    }
    // The export dialog over its record; false when the user did not confirm.
    struct ExportChoice {
        std::string path;
        bool cFiles = true;
        bool libObjFiles = true;
        bool asmFiles = true;
        bool projectFile = true;
        bool unused = true;
    };
    virtual bool AskExport(ExportChoice& choice) {
        (void)choice;
        return false;
    }
    // Requests to the main window about a file: posted "CMDopenFileOpt", "CMDopenFileOrvane",
    // "CMDopenFileExtEditor" and "CMDeditorFindReplace", sent "CMDopenFile".
    enum FileRequest { kOpenFileOpt, kOpenFileOrvane, kOpenFileExtEditor, kEditorFindReplace,
                       kOpenFile };
    virtual void RequestFile(FileRequest request, const std::string& path, long line) {
        (void)request;
        (void)path;
        (void)line;
    }
    // The answer of "CMDextEditorDefinedAndOff": an external editor is defined and the IDE's own
    // is not chosen.
    virtual bool ExternalEditorDefinedAndOff() { return false; }
    // "CMDupdateToolbar": 1 an assembler source is selected, 2 a C source, else 0.
    virtual void UpdateToolbar(int selection) { (void)selection; }
    // The linker, librarian and locate dialogs over the project's records; true for OK.
    virtual bool EditLinkOptions(linkFDX& record, bool hasModels, bool allowSLD) {
        (void)record;
        (void)hasModels;
        (void)allowSLD;
        return false;
    }
    virtual bool EditLibOptions(libFDX& record, bool hasModels) {
        (void)record;
        (void)hasModels;
        return false;
    }
    virtual bool EditLinkLocate(linkFDX& record) {
        (void)record;
        return false;
    }
    // The debugger library's loading thread is running.
    virtual bool DebuggerLoading() { return false; }
    // The project window closes (the project file was deleted).
    virtual void CloseProjectWindow() {}
    // The project closes: the debugger forgets its watches, breakpoints (the target untouched)
    // and program.
    virtual void ProjectClosing() {}
    // The model dialog ("Select Model") over a copy of the models; false for Cancel.
    struct ModelChoice {
        bool linked = true;
        ModelList models;
        std::int32_t current = -1;
        bool changed = false;  // the dialog changed the list
        bool prefix = false;   // "Prefix folders with project name"
    };
    virtual bool ChooseModel(ModelChoice& choice) {
        (void)choice;
        return false;
    }
    // "CMDupdateProject" to the main window.
    virtual void UpdateProject() {}
};

class ProjectForm {
public:
    ProjectForm();
    ProjectForm(const ProjectForm&) = delete;
    ProjectForm& operator=(const ProjectForm&) = delete;
    virtual ~ProjectForm();

    // The open project (null while none is open).
    static ProjectForm* projectForm;

    // Tree. The root's text is the project path without its extension.
    std::string rootItem;
    ProjectGroup asmGroup{"ASM files"};
    ProjectGroup cGroup{"C files"};
    ProjectGroup libGroup{"LIB & OBJ files"};
    // "Program files" of a program window; it exists while programFiles is not empty.
    ProjectGroup programGroup{"Program files"};
    ProjectItem* selectedItem = nullptr;

    // The group of a record's kind: assembler sources, C sources, or objects and libraries.
    ProjectGroup& GroupOfKind(FDXKind kind);
    // Adds the file in sorted position to the group of its record's kind and enters its record
    // into the linker's locate list; the project is not marked modified.
    ProjectItem& InsertItem(const std::string& text, std::shared_ptr<FDX> record);
    // Takes the item out of its group and its record out of the locate list.
    void DeleteItem(ProjectItem* item);
    // The project's own groups in tree order.
    std::vector<ProjectGroup*> Groups();
    // Tree walk over the groups in order: the step returns false to end the walk, and so does
    // the walk then.
    using WalkStep = std::function<bool(ProjectGroup& group, ProjectItem& item)>;
    bool WalkTree(const WalkStep& step);
    static bool WalkGroup(ProjectGroup& group, const WalkStep& step);
    // The item whose text names this path (both made full against the current folder).
    ProjectItem* FindItem(const std::string& path);

    // Flags of the window.
    bool programOnly = false;
    bool noSessionWrite = false;
    bool modified = false;
    bool closing = false;
    bool mergeDuplicates = false;
    bool markUpdatedItems = false;
    bool absoluteNames = false;
    bool autoLocate = true;

    std::string projectName = "Untitled";
    std::string projectPath;
    std::string workFolder;
    std::vector<std::string> sourceList;
    std::vector<ProjectItem*> programFiles;

    // The options that new items copy and that items without options of their own follow.
    FDX asmDefaults;
    FDX cDefaults;
    linkFDX linkOptions;
    libFDX libOptions;

    // Build models and the selected one (-1: none, the project's own options apply).
    ModelList models;
    std::int32_t currentModel = -1;
    // Board ID of the project ("@boardID").
    std::uint32_t boardID = 0;

    // Build state.
    std::int32_t asmToBuild = 0;
    std::int32_t cToBuild = 0;
    std::int32_t asmAlways = 0;
    std::int32_t cAlways = 0;
    bool building = false;
    // Read by the background check at every item, so set from other threads.
    std::atomic<bool> checkWaiting{false};
    std::atomic<bool> checkRunning{false};
    bool buildingSelectedModel = true;
    bool linked = true;
    std::string compilerPath;
    std::string assemblerPath;
    // Set by a caller that loads the linked program itself after a make: the link does not.
    static bool suppressLoad;

    // Up-to-date check (up_to_date_check.cpp). True only when a wait for the background check was
    // already in progress: the caller then does nothing.
    bool StartUpToDateCheck(bool synchronous, bool clearCache, bool rebuild);
    // Asks the background check to stop and waits for it, reporting every 10 s that it has not
    // ended under the caption given.
    void WaitForCheckThread(const std::string& caption = "Thread error - checkUpToDate");
    // The check itself, on the calling thread.
    void checkUpToDate(bool rebuild);
    // Status bar and automatic save.
    void UpdateStatus();
    void SelectModel(int model, bool synchronous);
    bool ClearNeedsBuild(ProjectGroup& group, ProjectItem& item);
    // The model dialog's list: needsMake of every model; true when none needs making.
    bool CheckModelsInCombo();
    // The object file of a source item for the current model (no folder is made).
    std::string ObjectPath(const FDX& record) const;
    // The current model's output base: its output file, or the linker record's output path.
    std::string OutputBase() const;
    bool HasModel() const { return currentModel >= 0 && currentModel < models.size(); }

    // What the objects are compared with: the oldest linked output, or the library.
    std::string outputFile;
    // The linked program's debug-information file.
    std::string programFile;
    // The status bar: model, state, "Modified". Written under statusMutex: a background check
    // (the librarian starts one) and the user-interface thread both update it.
    std::string statusText[3];
    std::mutex statusMutex;
    // The window's small progress bar beside the tree.
    ProgressBarState checkProgress{0, 0, false};
    platform::WThread checkThread;
    // The debugger's board ID seen by the last check.
    static std::uint32_t rememberedBoardID;

    // Link and librarian steps (build_link.cpp).
    // Where the linker and librarian libraries are and whose Lib folder the linker searches;
    // empty: the program folder.
    std::string toolFolder;

    // Format version in force: set by every "@version" line read, kept from one read to the next.
    static int fileVersion;

    void SetHost(ProjectHost* newHost) { host = newHost; }
    ProjectHost* GetHost() const { return host; }
    // A message box through the host; without one the answer for 'buttons' that changes least
    // (OK, No, Cancel).
    ProjectHost::Answer Message(ProjectHost::Level level, const std::string& caption,
                                const std::string& text,
                                ProjectHost::Buttons buttons = ProjectHost::kOk);

    // Empties the model list, sets linked and, when asked, marks the project modified.
    void ResetProject(bool linked, bool markModified);
    bool IsProgramProject() const { return linked; }
    std::string GetProjectPath() const { return projectPath; }
    // all: every model; else only the active ones.
    int CountModels(bool all) const;
    // Takes a new project path: extension "prj", name, root text, the output paths of the linker
    // and librarian records, the work folder and the process's current folder.
    void UpdateTitle(const std::string& path);
    // The window's own records, which the wizard changes in place.
    void GetOptionRecords(FDX*& asmRecord, FDX*& cRecord, linkFDX*& linkRecord);

    // Build driver (build_driver.cpp). Make, Build and the all-models commands leave their
    // result in lastResult; all: with Shift, inactive models too.
    void Make(bool loadAfterLink);
    void Build();
    void MakeAllModels(bool all = false);
    void BuildAllModels(bool all = false);
    // The Compile command on the selected item, whatever its state.
    bool BuildFile();
    BuildResult StartBuild(bool rebuild, bool loadAfterLink, int modelOrdinal, bool multiModel);
    BuildResult MakeModel(bool multiModel, int modelOrdinal, bool loadAfterLink);
    void ShowBuildWindow(bool multiModel, int modelOrdinal);
    // The user closed the build window.
    void CloseBuildWindow();
    void CleanAll(bool allModels);
    bool DeleteOutputs(ProjectGroup& group, ProjectItem& item);
    // The per-item steps: false stops the phase.
    bool AssembleFile(ProjectGroup& group, ProjectItem& item, bool force);
    bool CompileFile(ProjectGroup& group, ProjectItem& item, bool force);
    void AssembleCompilerOutput(const std::string& objectPath, int& result, const FDX& item);
    // Takes (load) or releases a reference to the compiler and assembler libraries of
    // 'folder' (empty: the program folder) and remembers their paths.
    void BindTools(bool load, const std::string& folder = "");

    // Link and librarian steps (build_link.cpp). LinkModel and RunLibrarian: true unless STOP
    // was pressed.
    bool LinkModel(bool showBuildWindow, bool loadAfterLink);
    bool RunLibrarian();
    // Run linker and Run Librarian.
    void LinkOnly(bool skipCheck);
    // Every module is located; tells the debugger whether any module uses RST 28h.
    bool LocateCheck();
    // Fills librarianObjects from the tree; the step adds one item.
    void BuildLibraryList();
    bool BuildLibraryList(ProjectGroup& group, ProjectItem& item);
    void RunPostLinkProcesses();
    // A post-link process's command with "%n" (the output) and "%m" (the model) as shell words.
    std::string ProcessCommandLine(const std::string& command) const;
    std::string GetMapFileName() const;
    // The progress callback of the linker and librarian libraries: non-zero stops them.
    static std::int32_t ToolProgressSink(std::int32_t code, const char* text);
    // " +" and a quoted object or library path for each item.
    std::string librarianObjects;
    // The linker library has answered the version query once.
    bool linkerVerified = false;

    BuildResult lastResult = kBuildUpToDate;
    // The build window, created by the first build and kept until the user closes it.
    std::shared_ptr<BuildFormModel> buildWindow;

    // Project file. WriteProject and SaveAs: true on failure or cancel; the session file is
    // written first. ReadProject: 0 read whole, 1 refused (readError says why; the file is then
    // never written over except through Save as), -1 cancelled.
    bool WriteProject();
    bool SaveAs();
    int ReadProject();
    bool WriteFileItem(ProjectGroup& group, ProjectItem& item, std::ostream& out);
    void WriteProjectTo(std::ostream& out);
    bool readRefused = false;
    std::string readError;

    // Defaults and program loading (project_defaults.cpp). EditAsmOptions and EditCOptions: the
    // default record's dialog, pushed to the items with updateItems when its updateAll is set.
    void EditAsmOptions(bool updateItems);
    void EditCOptions(bool updateItems);
    bool CollectOwnOptionItems(ProjectGroup& group, ProjectItem& item,
                               std::vector<ProjectItem*>& list);
    bool ApplyDefaults(ProjectGroup& group, ProjectItem& item, const FDX& defaults);
    // True when the caller must not go on (cancelled, the make failed, or the make's link
    // loaded the program already when makeLoads).
    bool EnsureUpToDate(bool makeLoads, bool loadAfterMake);
    void LoadIntoDebugger(bool checkFirst, bool debugInfoOnly);
    void FlashBinary();
    // True when nothing is left to build in any model.
    bool CheckAllModels();
    void BeepIfDisabled();

    // Tree commands (tree_commands.cpp). AddFile: true when the user cancelled (a series of
    // adds then stops); location -1: no place in the locate order requested.
    bool AddFile(const std::string& path, std::shared_ptr<FDX> record, bool autoLocateItem,
                 bool programFile, std::int32_t location);
    // The chosen files of the Add dialog, in order.
    void AddFiles(const std::vector<std::string>& chosen);
    // The file is a library in the program's own Lib folder (kept by its name alone).
    bool InProgramLibFolder(const std::string& file) const;
    void SetLocationIndex(FDX& record, std::int32_t location);
    void RemoveFile();
    void RenameFile();
    void ChangeItemKind(FDXKind kind);
    void OpenItem(int command);
    void MarkToRemake();
    void EditItemOptions();
    // The popup's "&Model": the model dialog, then the chosen model and the folders it needs.
    void ChooseModel();
    // "Prefix folders with project name" of the model dialog, for the program's run.
    static bool prefixFolders;
    // The item with this path, letter case ignored (project groups and program files).
    ProjectItem* FindDuplicate(const std::string& path);
    // A project item whose full path is exactly this one ("CMDisProjectSource").
    bool IsProjectSource(const std::string& path);
    // The project's assembler and C sources and the program files, for find in files.
    std::vector<std::string> CollectSourceFiles();
    // The tree's selection: an item, a group (selectedGroup without selectedItem), the root, or
    // nothing.
    void SelectItem(ProjectItem* item);
    void SelectGroup(ProjectGroup* group);
    void SelectRoot();
    ProjectGroup* selectedGroup = nullptr;
    bool rootSelected = false;
    // The group that holds this item, or none.
    ProjectGroup* GroupOf(const ProjectItem* item);

    // The project file's folder (full).
    std::string folderOfProject() const;
    // DeleteOutputs once without a model, else once in every model (the current one kept).
    void DeleteOutputsInEveryModel(ProjectItem& item);
    // UpdateOutputPath(-1) without a model, else for every model.
    void UpdateOutputPaths();

    // Popup items of the tree and their state for the selection (project_lists.cpp).
    enum PopupCommand : int {
        kPopupOpen = 10000,
        kPopupOpenInIde = 10001,
        kPopupReplaceEditor = 10002,
        kPopupAdd = 10003,
        kPopupDelete = 10004,
        kPopupRename = 10005,
        kPopupPrint = 10006,
        kPopupCompile = 10008,
        kPopupLocate = 10010,
        kPopupMarkRemake = 10011,
        kPopupModel = 10013,
        kPopupOptions = 10014,
        kPopupIncludes = 10015,
        kPopupListFile = 10016,
        kPopupToObj = 10019,
        kPopupToC = 10020,
        kPopupToAsm = 10021,
    };
    struct PopupState {
        ProjectItem* contextItem = nullptr;
        ProjectGroup* contextGroup = nullptr;
        bool asmSelected = false;
        std::string compileCaption = "&Compile";
        std::string listFile;
        std::vector<int> disabled;
        bool Enabled(int command) const;
    };
    PopupState popup;
    void UpdatePopupState();
    void ImportFileList(const std::string& path);
    void ExportNames();
    bool LocateEditorFile(const std::string& path);
    void OnSourceSaved(const std::string& path);

    // Option commands and output files (project_options.cpp).
    void EditLinkOptions();
    void EditLibOptions();
    void EditLinkLocate();
    void UpdateOutputPath(std::int32_t model);
    void CheckOutputFolders();
    // True when the window may close.
    bool QuerySave();
    // The window's close question: true refuses.
    bool OnQueryClose();

    // Session file: projectPath with the extension "prs" (an old "prjs" is moved to it).
    void WriteSession();
    void ReadSession(const std::string& path);

    // Holds the project's build lock (one per project file, machine-wide) while it lives, so that
    // no two builds of one project run at once, in this program or another. When another build
    // holds it: with `wait` (a console build) the user is told and it waits for that build to
    // end; else the user is told and held() is false. The lock is the thread's own: a build inside
    // a held one takes it again.
    class BuildLock {
    public:
        BuildLock(ProjectForm& form, bool wait);
        ~BuildLock();
        BuildLock(const BuildLock&) = delete;
        BuildLock& operator=(const BuildLock&) = delete;
        bool held() const { return held_; }

    private:
        std::unique_ptr<platform::WMutexSemaphore> mutex_;
        bool held_ = false;
    };

    // The project path with its last character replaced by '~'.
    static std::string BackupPath(const std::string& path);
    // The comment block that begins the project and session files.
    static void WriteComment(std::ostream& out);
    // A message text with its one "%s" replaced.
    static std::string Format(const char* format, const std::string& argument);

private:
    void RunSingleBuild(bool rebuild, bool loadAfterLink);
    void RunAllModels(bool rebuild, bool all);
    // One phase: the group's items on a worker while this thread keeps the build window
    // answering; false when a step asked to stop.
    bool RunPhase(ProjectGroup& group,
                  bool (ProjectForm::*step)(ProjectGroup&, ProjectItem&, bool));
    // The first steps of an item: the step's result when nothing more is to be done for it.
    std::optional<bool> BeginItem(ProjectItem& item, bool force);
    // A step that cannot run the tool: the item stays marked and the error is counted.
    void FailItem(FDX& record);
    // A step whose tool library is not bound: the item fails and the phase stops.
    bool MissingTool(FDX& record, const std::string& message);
    // The last step of an item: false when STOP was pressed.
    bool EndItem();
    // A tool ran over the item: its image and state, what is left to build, then EndItem.
    bool ItemBuilt(ProjectItem& item, int result, std::int32_t& toBuild);
    std::function<bool(const std::string&)> FolderCheck();
    CommandContext ToolContext();
    // The current model, or -1 when none (or no valid one) is selected.
    int SelectedModel() const;
    // A step stopped its phase because a tool library is missing: an error, not an abort.
    bool toolMissing = false;
    void EditDefaults(FDX& defaults, ProjectGroup& group, const char* word, bool updateItems);
    bool writeProjectFile();
    int refuseRead(const std::string& reason);
    ProjectHost* host = nullptr;
};

}  // namespace project
