/*
 * Shows one project as a tree of groups and files with columns, status panes and a popup menu, and
 * links the project model to the main window, the debugger, the editors and the dialogs. User
 * actions arrive as tree events or menu commands, go through RunCommand to the model, and come
 * back as a refreshed tree. The nested Host answers the model's requests; those that may come from
 * the check thread are passed to the user-interface thread. Two maps tie tree rows to model
 * objects and are rebuilt with the tree. Closing stops the check thread before the rows and tools
 * are released.
 */
#include "ide/project/windows/project_window.h"

#include "ide/project/ide_settings.h"
#include "ide/project/project_paths.h"
#include "ide/project/tool_messages.h"
#include "ide/project/up_to_date.h"
#include "ide/project/windows/build_window.h"
#include "ide/options/lib_options.h"
#include "ide/options/link_locate_dialog.h"
#include "ide/options/link_options.h"
#include "ide/options/model_form.h"
#include "ide/options/source_options.h"
#include "ide/options/strings.h"
#include "ide/project/dialogs/project_dialogs.h"
#include "ide/project/dialogs/properties.h"
#include "ide/project/tool_binding.h"
#include "ide/project/windows/project_images.h"

#include "common/folders.h"
#include "common/profile.h"
#include "debugger/core/debugger.h"
#include "editor/editor_window.h"
#include "editor/find_files_window.h"
#include "platform/base/file_system.h"
#include "platform/base/process.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace project {

namespace {

// The item texts the check thread writes and the window reads.
std::mutex columnsMutex;

// These positions serve until layOut places the tree, the three panes and the progress bar by the
// real client area. The panes are numbered upward from kStatus.
WDialogTemplate projectTemplate() {
    WDialogTemplate t;
    t.caption = "Project";
    t.cx = 366;
    t.cy = 224;
    t.controls = {
        {WControlKind::TreeView, ProjectWindow::kTree, "", 0, 0, 366, 210,
         TVS_HASBUTTONS | TVS_LINESATROOT},
        {WControlKind::ProgressBar, ProjectWindow::kCheckProgress, "", 55, 5, 30, 10, 0},
        {WControlKind::Label, ProjectWindow::kStatus, "", 0, 212, 90, 12, 0},
        {WControlKind::Label, ProjectWindow::kStatus + 1, "", 90, 212, 100, 12, 0},
        {WControlKind::Label, ProjectWindow::kStatus + 2, "", 190, 212, 176, 12, 0},
    };
    return t;
}

using P = ProjectForm;

void registerResources() {
    // The resource module belongs to the program, so the menus are added for the first project
    // window and reused by later ones. They must be there before setUp loads them by name.
    static bool done = false;
    if (done) return;
    done = true;
    WResourceModule& module = WResourceModule::Program();
    module.AddMenu("ID_ProjectForm_popup", {{"&Open\tEnter", P::kPopupOpen},
                                            {"Open in Orvane", P::kPopupOpenInIde},
                                            {"&Replace editor", P::kPopupReplaceEditor},
                                            {"A&dd", P::kPopupAdd},
                                            {"D&elete", P::kPopupDelete},
                                            {"R&ename", P::kPopupRename},
                                            {"Print", P::kPopupPrint},
                                            {},
                                            {"&Compile", P::kPopupCompile},
                                            {},
                                            {"&Locate modules", P::kPopupLocate},
                                            {"Mar&k to remake", P::kPopupMarkRemake},
                                            {},
                                            {"&Model", P::kPopupModel},
                                            {"&Options", P::kPopupOptions},
                                            {"&Includes", P::kPopupIncludes},
                                            {"Open list &file", P::kPopupListFile},
                                            {},
                                            {"Special",
                                             {{"Change to OBJ file", P::kPopupToObj},
                                              {"Change to C source file", P::kPopupToC},
                                              {"Change to Asm source file", P::kPopupToAsm}}}});
    module.AddAccelerators("ID_ProjectForm_popup", {{'E', FCONTROL, P::kPopupOpenInIde},
                                                    {'R', FCONTROL, P::kPopupReplaceEditor}});
    module.AddMenu("ID_ProjectForm_popupTemp",
                   {{"&Open\tEnter", P::kPopupOpen}, {"Open in Orvane", P::kPopupOpenInIde}});
    module.AddAccelerators("ID_ProjectForm_popupTemp", {{'E', FCONTROL, P::kPopupOpenInIde}});
}

// setUp looks up these ids in both popup menus; a menu without the command simply passes over the
// hint.
const std::pair<int, const char*> kHints[] = {
    {P::kPopupOpen, "Open project source file in Orvane or external editor"},
    {P::kPopupOpenInIde, "Open project source file in Orvane editor"},
    {P::kPopupReplaceEditor, "Replace open editor with file"},
    {P::kPopupAdd, "Add new ASM, C, OBJ, or LIB file to project"},
    {P::kPopupDelete, "Delete file from project"},
    {P::kPopupRename, "Rename file in project."},
    {P::kPopupPrint, "Print project file"},
    {P::kPopupCompile, "Build file"},
    {P::kPopupLocate, "Locate modules in project for final output"},
    {P::kPopupMarkRemake, "Mark file to force it to be remade (touched)."},
    {P::kPopupModel, "Select module to manage"},
    {P::kPopupOptions, "Change options specific to ASM or C file"},
    {P::kPopupIncludes, "Open list of includes used for file"},
    {P::kPopupListFile, "Open list file if available"},
    {P::kPopupToObj, "Change source file to OBJ file"},
    {P::kPopupToC, "Change OBJ file to a C source file"},
    {P::kPopupToAsm, "Change OBJ file to an ASM source file"},
};

// Sender and receiver agree on the name alone, so the spelling must match the main window's
// exactly.
uint32_t message(const char* name) { return platform::registerWindowMessage(name); }

}  // namespace

// The model's way out to the user interface. Requests that need an answer from window code run
// through Invoke and wait; refreshes go through later, which does not make another thread wait.
// Questions go to the window's replaceable functions, and an unset function generally means a
// refusal.
class ProjectWindow::Host : public IdeProjectHost {
public:
    Host(ProjectWindow& window, WWindow* mainWindow)
        : IdeProjectHost(mainWindow), w_(window), main_(mainWindow) {}

    Answer MessageBox(Level level, const std::string& caption, const std::string& text,
                      Buttons buttons) override {
        // The answer is written by reference from the user-interface thread, so the call has to
        // wait. Cancel stands until an answer is written.
        Answer answer = kAnswerCancel;
        WApplication::Invoke(
            [&] { answer = IdeProjectHost::MessageBox(level, caption, text, buttons); }, true);
        return answer;
    }
    bool AskSavePath(const std::string& title, std::string& path) override {
        auto chosen = WCommonDialogs::SaveFile(&w_, title, "Project files (*.prj)", path);
        if (!chosen) return false;
        path = *chosen;
        return true;
    }
    std::uint32_t DebuggerBoardID() override {
        // Without a debugger the board id is 0 and the base class is not asked. Loading and
        // flashing a program below are skipped on the same condition.
        return Debugger::GetDebugger() ? IdeProjectHost::DebuggerBoardID() : 0;
    }
    void UpdateItemColumns(ProjectItem& item) override {
        std::string path = item.text;
        // A library the project names without its folder may be the program's own.
        if (extensionOf(path) == ".lib" && !platform::isRegularFile(path)) {
            const std::string own = joinFolder(joinFolder(platform::programFolder(), "Lib"), path);
            if (platform::isRegularFile(own)) path = own;
        }
        std::string time, date;
        unsigned long size = 0;
        // The file is examined before the lock is taken, so a slow disk does not hold up the
        // window's reading of the other texts.
        const bool missing = Editor::GetFileTimeDateText(path, time, date, &size);
        std::lock_guard lock(columnsMutex);
        // Both texts change under one lock, so a refresh does not pair a new time with an old
        // size. A missing file clears both columns.
        item.modifiedText = missing ? std::string() : date + "  " + time;
        item.sizeText = missing ? std::string() : std::to_string(size);
    }
    void StatusChanged() override {
        // This may come from the check thread. The refresh compares texts and images and touches
        // just the cells that differ.
        w_.later([w = &w_] { w->RefreshItems(); });
    }
    // The check's end: the user-interface thread may be waiting for the check meanwhile.
    void UpdateBuild(int wParam) override {
        w_.later([main = main_, wParam] {
            if (main) main->SendMessage(message("CMDupdateBuild"), wParam, 0);
        });
    }
    // Before the question about a post-link process that has not ended.
    void FocusProjectWindow() override {
        WApplication::Invoke(
            [w = &w_] {
                w->Activate();
                w->SetFocus();
            },
            true);
    }
    bool SaveAllEditors() override { return Editor::SaveAllTitled(); }
    void EditorResynch() override { Editor::EditorResynch(); }
    void UpdateEditors() override { Editor::UpdateEditors(); }
    void ShowItem(ProjectItem& item) override {
        // The pointer serves as a lookup key and is not followed, so an item that left the tree
        // before this runs is simply not found.
        const ProjectItem* shown = &item;
        w_.later([w = &w_, shown] {
            w->RefreshItems();
            if (WTreeViewItem t = w->TreeItemOf(shown)) w->Tree()->EnsureVisible(t);
        });
    }
    bool CheckFolder(const std::string& folder) override {
        bool made = false;
        WApplication::Invoke(
            [&] {
                // A closing slash makes the last name count as a folder: "out/obj" is passed as
                // "out/obj/". An empty path and one that already ends in a slash go unchanged.
                const std::string levels =
                    folder.empty() || folder.back() == '/' ? folder : folder + "/";
                // The global function reports failure as true, hence the negation. The leading
                // colons are needed because this method hides its name.
                made = !::CheckFolder(main_, levels, false);
            },
            true);
        return made;
    }
    BuildFormHost* CreateBuildWindow() override {
        BuildForm* window = nullptr;
        // Windows are made on the user-interface thread, and the caller waits for the pointer. It
        // stays null when there is no frame or creation fails.
        WApplication::Invoke([&] { window = w_.openBuildWindow(); }, true);
        return window;
    }
    void RefreshProperties(bool force) override {
        w_.later([w = &w_, force] { w->RefreshProperties(force); });
    }
    bool EditSourceOptions(FDX& record, bool defaults) override {
        return w_.editSourceOptions && w_.editSourceOptions(record, defaults);
    }
    void LoadProgram(const std::string& program, int kind) override {
        if (Debugger::GetDebugger()) IdeProjectHost::LoadProgram(program, kind);
    }
    void FlashProgram(const std::string& program) override {
        if (Debugger::GetDebugger()) IdeProjectHost::FlashProgram(program);
    }
    bool CompileItemEnabled() override {
        // Reads the state that updatePopupItems last gave the menu item; before the popup exists
        // the command counts as disabled.
        WMenuItem* item = w_.popup_ ? w_.popup_->FindItem(P::kPopupCompile) : nullptr;
        return item && item->IsEnabled();
    }
    bool AskDuplicate(const std::string& path, bool& merge, bool& addAnyway) override {
        return w_.askDuplicate && w_.askDuplicate(path, merge, addAnyway);
    }
    bool AskDeleteOptions(const std::string& title, int& option) override {
        return w_.askDeleteOptions && w_.askDeleteOptions(title, option);
    }
    int AskRenameOption(const std::string& a, const std::string& b, bool exists) override {
        // 0 is the rename question's Cancel, so without a dialog nothing is renamed.
        return w_.askRenameOption ? w_.askRenameOption(a, b, exists) : 0;
    }
    bool InputBox(const std::string& caption, const std::string& prompt,
                  std::string& answer) override {
        // The constructor sets no function for this one, so the base class's input box is used
        // until an owner supplies another.
        return w_.inputBox ? w_.inputBox(caption, prompt, answer)
                           : IdeProjectHost::InputBox(caption, prompt, answer);
    }
    bool BrowseFolder(const std::string& start, std::string& folder) override {
        auto chosen = WCommonDialogs::BrowseFolder(&w_, "Browse for folder", start);
        if (!chosen) return false;
        folder = *chosen;
        return true;
    }
    bool AskExport(ExportChoice& choice) override { return w_.askExport && w_.askExport(choice); }
    bool SelectLocalOptionItems(std::vector<ProjectItem*>& items) override {
        return project::SelectLocalOptionItems(&w_, items);
    }
    void RequestFile(FileRequest request, const std::string& path, long line) override {
        if (main_ == nullptr) return;
        // Indexed by the request value: the order of these names has to follow the FileRequest
        // enumeration.
        static const char* const kNames[] = {"CMDopenFileOpt", "CMDopenFileOrvane",
                                             "CMDopenFileExtEditor", "CMDeditorFindReplace",
                                             "CMDopenFile"};
        // The message carries a bare pointer to the text. A posted message is handled after this
        // call has returned, when the path argument may be gone, so the window keeps the copy.
        w_.pendingPath_ = path;
        const auto text = reinterpret_cast<intptr_t>(w_.pendingPath_.c_str());
        // This request is sent, so the main window has handled it when the call returns. The
        // others are posted and handled later.
        if (request == kOpenFile)
            main_->SendMessage(message(kNames[request]), text, line);
        else
            main_->PostMessage(message(kNames[request]), text, line);
    }
    bool ExternalEditorDefinedAndOff() override {
        // The main window answers through the message result; without one there is no external
        // editor to use.
        return main_ && main_->SendMessage(message("CMDextEditorDefinedAndOff"), 0, 0) != 0;
    }
    void UpdateToolbar(int selection) override {
        if (main_) main_->SendMessage(message("CMDupdateToolbar"), selection, 0);
    }
    bool EditLinkOptions(linkFDX& record, bool hasModels, bool allowSLD) override {
        return w_.editLinkOptions && w_.editLinkOptions(record, hasModels, allowSLD);
    }
    bool EditLibOptions(libFDX& record, bool hasModels) override {
        return w_.editLibOptions && w_.editLibOptions(record, hasModels);
    }
    bool EditLinkLocate(linkFDX& record) override {
        return w_.editLinkLocate && w_.editLinkLocate(record);
    }
    bool DebuggerLoading() override {
        Debugger* debugger = Debugger::GetDebugger();
        return debugger != nullptr && debugger->Loading();
    }
    bool ChooseModel(ModelChoice& choice) override {
        return w_.chooseModel && w_.chooseModel(choice);
    }
    void UpdateProject() override {
        if (main_) main_->SendMessage(message("CMDupdateProject"), 0, 0);
    }
    void CloseProjectWindow() override {
        // On the user-interface thread this closes at once; from another thread the close is
        // queued and the caller goes on.
        w_.later([w = &w_] { w->Close(); });
    }

private:
    ProjectWindow& w_;
    WWindow* main_;
};

ProjectWindow::ProjectWindow() {
    // The dialogs are set as replaceable functions, so whoever creates the window can put others
    // in their place before the project is read. The defaults use this window as owner and need it
    // to exist when they run.
    askDuplicate = [this](const std::string& path, bool& merge, bool& addAnyway) {
        return options::AskDuplicate(this, path, merge, addAnyway);
    };
    askDeleteOptions = [this](const std::string& title, int& option) {
        return AskDeleteOptions(this, title, option);
    };
    askRenameOption = [this](const std::string& a, const std::string& b, bool exists) {
        return AskRenameOption(this, a, b, exists);
    };
    askExport = [this](ProjectHost::ExportChoice& choice) { return AskExport(this, choice); };
    editSourceOptions = [this](FDX& record, bool defaults) {
        // The source dialogs are made in Create; until then an edit counts as cancelled.
        return sourceDialogs_ && sourceDialogs_->Edit(this, record, defaults);
    };
    editLinkOptions = [this](linkFDX& record, bool hasModels, bool allowSLD) {
        options::LinkOptions dialog;
        dialog.hasModels = hasModels;
        dialog.allowSLD = allowSLD;
        // The link dialog can open the locate dialog itself. It goes through editLinkLocate, so a
        // replacement set there is used here as well.
        dialog.locate = [this](linkFDX& edited) { editLinkLocate(edited); };
        return dialog.Create(this, &record) && dialog.GetReturnValue() == 1;
    };
    editLibOptions = [this](libFDX& record, bool hasModels) {
        options::LibOptions dialog;
        // The models name the library each of them makes.
        dialog.defaultsOnly = hasModels;
        return dialog.Create(this, &record) && dialog.GetReturnValue() == 1;
    };
    editLinkLocate = [this](linkFDX& record) {
        options::LinkLocate dialog;
        dialog.model.context = toolBinding().Context();
        // Owned by the main window, which opens the editors its export asks for.
        WWindow* owner = GetFrame() ? static_cast<WWindow*>(GetFrame()) : this;
        return dialog.Create(owner, &record) && dialog.GetReturnValue() == 1;
    };
    chooseModel = [this](ProjectHost::ModelChoice& choice) {
        options::ModelForm dialog;
        dialog.linked = choice.linked;
        dialog.projectName = project_.projectName;
        dialog.project = &project_;
        dialog.SetModels(choice.models);
        // The dialog works on its own record and model list. The caller's choice is written after
        // OK, so a Cancel leaves it untouched.
        options::ModelFormFDX record{choice.current, false, choice.prefix};
        if (!dialog.Create(this, &record) || dialog.GetReturnValue() != 1) return false;
        choice.prefix = record.prefixProject;
        choice.changed = record.modified;
        // The model list is copied back just when the dialog reports a change; the selected model
        // is taken over either way.
        if (record.modified) dialog.GetModels(choice.models);
        choice.current = record.selectedModel;
        return true;
    };
}

ProjectWindow::~ProjectWindow() {
    *alive_ = false;
    // A newer project window may already have taken this place, so the pointer is cleared just
    // when it is still ours.
    if (current == this) current = nullptr;
    // A window destroyed without its Close event still has to stop the check thread, which works
    // on the project and calls the host.
    if (!closed_) {
        project_.checkWaiting = true;
        project_.WaitForCheckThread();
    }
    // The model lets go of the host before the members are destroyed, so nothing reaches a host
    // that is gone.
    project_.SetHost(nullptr);
    // The build window can outlive this one and must not keep a pointer to the project inside it.
    if (buildWindow_) buildWindow_->SetModel(nullptr);
}

WTreeViewMultiColumn* ProjectWindow::Tree() const {
    // The unchecked cast holds because the Create handler makes the control with this id as a tree
    // with columns.
    return static_cast<WTreeViewMultiColumn*>(GetControl(kTree));
}

std::string ProjectWindow::StatusText(int pane) const {
    WControl* label = GetControl(kStatus + pane);
    return label ? label->GetText() : std::string();
}

bool ProjectWindow::Create(WMDIParent* frame, bool programOnly) {
    registerResources();
    // later compares against this thread, so Create must run on the user-interface thread.
    uiThread_ = std::this_thread::get_id();
    programOnly_ = programOnly;
    project_.programOnly = programOnly;
    host_ = std::make_unique<Host>(*this, frame);
    // The host has to be in place before setUp, whose steps already ask it for the state of the
    // popup and the tools.
    project_.SetHost(host_.get());
    sourceDialogs_ = std::make_unique<options::SourceOptionDialogs>(toolBinding().Context().family);
    sourceDialogs_->SetProjectDefaults(project_);
    // Registered before the base class creates the window, as the Create event comes during that
    // call. setUp then finds the controls ready.
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        // The tree with columns is the form's own control.
        Own(std::make_unique<WTreeViewMultiColumn>())->Create(this, kTree);
        CreateControls();
        return false;
    });
    static const WDialogTemplate kTemplate = projectTemplate();
    if (!WMDIChild::Create(frame, kTemplate)) return false;
    setUp();
    return true;
}

ProjectWindow* ProjectWindow::current = nullptr;

void ProjectWindow::setUp() {
    // The program-wide pointers name this project from now on; onClose takes them back.
    ProjectForm::projectForm = &project_;
    current = this;
    WTreeViewMultiColumn* tree = Tree();

    popup_ = std::make_unique<WPopupMenuAccel>("ID_ProjectForm_popup", WResourceModule::Program(),
                                               false, false);
    programPopup_ = std::make_unique<WPopupMenuAccel>("ID_ProjectForm_popupTemp",
                                                      WResourceModule::Program(), false, false);
    // The keys come from the menu's own table plus keys without a table entry. A window for a
    // program has no editing commands, so it gets Enter and its table's keys and no more.
    WAcceleratorTable keys;
    keys.Load(programOnly_ ? "ID_ProjectForm_popupTemp" : "ID_ProjectForm_popup");
    keys.Add({VK_RETURN, 0, P::kPopupOpen});
    if (!programOnly_) {
        for (const WAcceleratorEntry& entry :
             std::initializer_list<WAcceleratorEntry>{{VK_INSERT, 0, P::kPopupAdd},
                                                      {VK_DELETE, 0, P::kPopupDelete},
                                                      {'A', FALT, P::kPopupCompile},
                                                      {'A', FALT | FSHIFT, P::kPopupCompile},
                                                      {'C', FALT, P::kPopupCompile},
                                                      {'C', FALT | FSHIFT, P::kPopupCompile},
                                                      {'K', FALT, P::kPopupMarkRemake},
                                                      {'M', FALT, P::kPopupModel},
                                                      {'O', FALT, P::kPopupOptions},
                                                      {'I', FALT, P::kPopupIncludes}})
            keys.Add(entry);
    }
    SetAcceleratorTable(keys);
    for (WPopupMenuAccel* menu : {popup_.get(), programPopup_.get()}) {
        for (const auto& [id, hint] : kHints)
            if (WMenuItem* item = menu->FindItem(id)) item->SetHint(hint);
        for (WMenuItem* item : menu->GetAllItems()) {
            const int id = item->GetID();
            // Separators have the id 0, and a submenu's caption runs nothing itself. The submenu's
            // own entries get their handlers like the rest.
            if (id == 0 || item->GetSubMenu()) continue;
            item->AddEventHandler(WEventId::Click, [this, id](WEventData&) {
                RunCommand(id);
                return true;
            });
        }
    }
    Popup()->AttachAccelerators(this);
    // Kept because updatePopupItems replaces this caption while an external editor is in use and
    // must be able to restore it.
    if (WMenuItem* item = popup_->FindItem(P::kPopupOpenInIde)) openInIdeCaption_ = item->GetText();

    tree->SetImageList(projectTreeImages());
    const int width = GetClientRectangle().w;
    const int defaults[] = {width / 3, width / 4, width / 6};
    const char* const titles[] = {"", "Modified", "Size"};
    // Widths saved by onClose win over the defaults. A client area 600 wide starts with columns of
    // 200, 150 and 100.
    for (int column = 0; column < 3; ++column)
        tree->AddColumn(titles[column], column,
                        ideSettings().GetInt("Settings", "PrjCol" + std::to_string(column),
                                             defaults[column], "WIN.INI"),
                        column == 2 ? 1 : 0);

    // The tools are bound before the handlers below can start a command or a check.
    project_.BindTools(true);
    project_.closing = false;
    resetFileStamps();

    tree->AddEventHandler(WEventId::Select, [this](WEventData& d) {
        onSelect(reinterpret_cast<WTreeViewItem>(d.wParam));
        return false;
    });
    tree->AddEventHandler(WEventId::DoubleClick, [this](WEventData&) {
        RunCommand(P::kPopupOpen);
        return true;
    });
    tree->AddEventHandler(WEventId::Expand, [this](WEventData& d) {
        // The map holds groups and files alike. The comparison with the four groups picks out the
        // groups, and a file row changes nothing.
        auto it = models_.find(reinterpret_cast<WTreeViewItem>(d.wParam));
        if (it == models_.end()) return false;
        for (ProjectGroup* group :
             {&project_.asmGroup, &project_.cGroup, &project_.libGroup, &project_.programGroup})
            if (group == it->second) {
                // The image doubles as the record of the open state: RebuildTree expands the
                // groups whose image says they were open.
                group->image = d.lParam ? kImageGroupExpanded : kImageGroupCollapsed;
                Tree()->SetItemImage(it->first, group->image);
            }
        return false;
    });
    tree->AddEventHandler(WEventId::RightButtonUp, [this](WEventData& d) {
        if (project_.closing) return true;
        WTreeViewItem item = Tree()->HitTest(d.point);
        // Empty space opens no menu.
        if (item == nullptr) return true;
        // The clicked row is selected first, because the commands and their enabled state follow
        // the selection and not the mouse position.
        Tree()->SetSelected(item);
        updatePopupItems();
        Popup()->Popup(Tree(), d.point);
        return true;
    });
    AddEventHandler(WEventId::GotFocus, [this](WEventData&) {
        // The form takes no keys itself, so focus passes on to the tree.
        Tree()->SetFocus();
        return false;
    });
    AddEventHandler(WEventId::Size, [this](WEventData&) {
        layOut();
        return false;
    });
    layOut();
    AddEventHandler(WEventId::User, [this](WEventData&) {
        // A user event asks for a new check. It is ignored during a build or a running check, so
        // two do not overlap.
        if (!project_.building && !project_.checkRunning)
            project_.StartUpToDateCheck(false, true, false);
        return true;
    });
    if (!programOnly_) {
        AcceptDroppedFiles(true);
        AddEventHandler(WEventId::DropFiles, [this](WEventData& d) {
            if (project_.closing) return true;
            // Each file as dropped; a Cancel answer for one leaves the others to come.
            const auto& dropped = *reinterpret_cast<const std::vector<std::string>*>(d.lParam);
            for (const std::string& path : dropped)
                project_.AddFile(path, nullptr, false, false, -1);
            // One rebuild and one check follow the whole drop, not each file.
            RebuildTree();
            project_.StartUpToDateCheck(false, false, false);
            return true;
        });
    }
    // The model decides whether the window may close; false keeps it open and the Close event does
    // not follow.
    AddEventHandler(WEventId::QueryClose, [this](WEventData&) { return project_.OnQueryClose(); });
    AddEventHandler(WEventId::Close, [this](WEventData&) {
        onClose();
        return true;
    });
    // The pointer is turned into WWindow* before it becomes a number, so the receiver can turn the
    // number back into a WWindow* and get the right address.
    if (WMDIParent* frame = GetFrame())
        frame->SendMessage(message("CMDregisterChildWindow"), 0,
                           reinterpret_cast<intptr_t>(static_cast<WWindow*>(this)));
    RebuildTree();
}

void ProjectWindow::layOut() {
    const WRect client = GetClientRectangle();
    // An empty client area keeps the previous layout.
    if (client.w <= 0 || client.h <= 0) return;
    const int bar = GetControl(kStatus)->GetRectangle().h;
    Tree()->SetRectangle({0, 0, client.w, client.h - bar});
    // The panes end at 140 and 300 pixels; the check's progress bar lies over the second.
    const int edges[] = {0, 140, 300, std::max(301, client.w)};
    // Each pane is set in 2 pixels from both edges. In a client area 800 wide they start at 2, 142
    // and 302 with widths 136, 156 and 496.
    for (int pane = 0; pane < 3; ++pane)
        GetControl(kStatus + pane)
            ->SetRectangle(
                {edges[pane] + 2, client.h - bar, edges[pane + 1] - edges[pane] - 4, bar});
    GetControl(kCheckProgress)->SetRectangle({edges[1], client.h - bar, edges[2] - edges[1], bar});
}

// Runs a function on the user-interface thread if the window still exists by then. A call from
// that thread runs at once, before this returns. A call from another thread is queued without
// waiting, which lets the check thread finish while the user-interface thread waits for it in
// onClose.
void ProjectWindow::later(std::function<void()> fn) {
    std::weak_ptr<bool> alive = alive_;
    // The weak pointer notices that the window's flag is gone. The value behind it covers the
    // destructor, which sets it to false while the flag itself still exists.
    auto guarded = [alive, fn = std::move(fn)] {
        if (auto live = alive.lock(); live && *live) fn();
    };
    if (std::this_thread::get_id() == uiThread_)
        guarded();
    else
        WApplication::Invoke(guarded, false);
}

WTreeViewItem ProjectWindow::TreeItemOf(const ProjectItem* item) const {
    // Files and groups share this map, keyed by address; null means that the object has no row.
    auto it = items_.find(item);
    return it == items_.end() ? nullptr : it->second;
}

WTreeViewItem ProjectWindow::TreeItemOf(const ProjectGroup* group) const {
    auto it = items_.find(group);
    return it == items_.end() ? nullptr : it->second;
}

// Builds the rows and both maps anew from the model, keeping open groups open and the selection in
// place. Tree handles taken before this call are no longer valid.
void ProjectWindow::RebuildTree() {
    if (!IsValid()) return;
    WTreeViewMultiColumn* tree = Tree();
    // Saved and put back rather than set to false, so a rebuild during a close does not end the
    // closing state.
    const bool wasClosing = project_.closing;
    project_.closing = true;  // the deletions select nothing in the model
    tree->DeleteAll();
    items_.clear();
    models_.clear();
    const std::string rootText =
        project_.rootItem.empty() ? project_.projectName : project_.rootItem;
    root_ = tree->Add(rootText, nullptr, kImageRoot, kImageRoot, 0, TreeItemLast(), 0, 1, true);
    std::vector<ProjectGroup*> groups = {&project_.asmGroup, &project_.cGroup, &project_.libGroup};
    // The program group has a row just when there are program files. RefreshItems counts on the
    // same rule when it compares sizes.
    if (!project_.programFiles.empty()) groups.push_back(&project_.programGroup);
    std::vector<WTreeViewItem> expand;
    {
        // The check thread writes the column texts under this lock, so they are read under it as
        // well.
        std::lock_guard lock(columnsMutex);
        for (ProjectGroup* group : groups) {
            WTreeViewItem g = tree->Add(group->text, root_, group->image, group->image, 0,
                                        TreeItemLast(), 0, 1, true);
            items_[group] = g;
            models_[g] = group;
            for (ProjectItem& item : group->items) {
                WTreeViewItem t =
                    tree->Add(item.text, g, item.image, item.image, 0, TreeItemLast(), 0, 0, true);
                tree->SetColumnText(t, 1, item.modifiedText);
                tree->SetColumnText(t, 2, item.sizeText, 1);
                items_[&item] = t;
                models_[t] = &item;
            }
            // Expanding waits until the rows are in and the lock is released, since it raises the
            // Expand event and runs its handler.
            if (group->image == kImageGroupExpanded) expand.push_back(g);
        }
    }
    tree->Expand(root_);
    for (WTreeViewItem g : expand) tree->Expand(g);
    // The flag goes back before the selection is set, so that the selection event reaches the
    // model again.
    project_.closing = wasClosing;
    if (project_.selectedItem)
        tree->SetSelected(TreeItemOf(project_.selectedItem));
    else if (project_.selectedGroup)
        tree->SetSelected(TreeItemOf(project_.selectedGroup));
    refreshStatus();
}

// Brings the rows up to date in place, which keeps the scroll position and selection. It falls
// back on RebuildTree when the set of files has changed.
void ProjectWindow::RefreshItems() {
    if (!IsValid() || closed_) return;
    WTreeViewMultiColumn* tree = Tree();
    // Items that came or went since the tree was built: build it again.
    const std::size_t groups = project_.programFiles.empty() ? 3 : 4;
    std::size_t count = 0;
    for (ProjectGroup* group :
         {&project_.asmGroup, &project_.cGroup, &project_.libGroup, &project_.programGroup})
        for (ProjectItem& item : group->items) {
            // A file without a row is new. Files that went away are found after the loop, where
            // the map is larger than the count.
            if (!items_.count(&item)) return RebuildTree();
            ++count;
        }
    if (items_.size() != count + groups) return RebuildTree();
    {
        std::lock_guard lock(columnsMutex);
        for (ProjectGroup* group :
             {&project_.asmGroup, &project_.cGroup, &project_.libGroup, &project_.programGroup})
            for (ProjectItem& item : group->items) {
                WTreeViewItem t = items_[&item];
                // Cells are compared first and written on a difference, so frequent refreshes
                // during a check do not repaint the whole tree.
                if (tree->GetItemImage(t) != item.image) tree->SetItemImage(t, item.image);
                if (tree->GetColumnText(t, 1) != item.modifiedText)
                    tree->SetColumnText(t, 1, item.modifiedText);
                if (tree->GetColumnText(t, 2) != item.sizeText)
                    tree->SetColumnText(t, 2, item.sizeText, 1);
            }
    }
    tree->SetText(root_, project_.rootItem.empty() ? project_.projectName : project_.rootItem);
    refreshStatus();
}

void ProjectWindow::refreshStatus() {
    {
        // The status texts have their own lock in the model, as the check writes them while the
        // window reads.
        std::lock_guard lock(project_.statusMutex);
        for (int pane = 0; pane < 3; ++pane)
            GetControl(kStatus + pane)->SetText(project_.statusText[pane]);
    }
    const ProgressBarState progress = project_.checkProgress;
    auto* bar = static_cast<WProgressBar*>(GetControl(kCheckProgress));
    // The range is at least 1, so a check that has not yet set its maximum does not give the bar
    // an empty range.
    bar->SetRange(0, std::max(1, progress.maximum));
    bar->SetPosition(progress.position);
    // The bar covers the second pane, so it has to vanish when the check ends, even if its state
    // still says visible.
    bar->Show(progress.visible && project_.checkRunning);
    SetText(project_.projectName + " - Project");
}

void ProjectWindow::onSelect(WTreeViewItem item) {
    // Deleting rows raises selection events too; while the flag is set they must not change the
    // model's selection.
    if (project_.closing) return;
    auto it = models_.find(item);
    if (item == root_ || item == nullptr) {
        project_.SelectRoot();
    } else if (it != models_.end()) {
        bool isGroup = false;
        for (ProjectGroup* group :
             {&project_.asmGroup, &project_.cGroup, &project_.libGroup, &project_.programGroup})
            if (group == it->second) {
                project_.SelectGroup(group);
                isGroup = true;
            }
        // The map stores plain addresses, so the cast to a file is right just because the loop has
        // ruled out the four groups.
        if (!isGroup) project_.SelectItem(static_cast<ProjectItem*>(const_cast<void*>(it->second)));
    }
    updatePopupItems();
    RefreshProperties(false);
}

// The model works out which commands suit the selection, and this copies the result to the menu.
// It runs after a selection, after a command and before the popup opens.
void ProjectWindow::updatePopupItems() {
    project_.UpdatePopupState();
    const auto& state = project_.popup;
    for (WMenuItem* item : popup_->GetAllItems())
        if (item->GetID() != 0 && !item->GetSubMenu()) item->Enable(state.Enabled(item->GetID()));
    if (WMenuItem* compile = popup_->FindItem(P::kPopupCompile))
        compile->SetText(state.compileCaption);
    // This sends a message to the main window, so it is asked once for both menus.
    const bool external = host_->ExternalEditorDefinedAndOff();
    for (WPopupMenuAccel* menu : {popup_.get(), programPopup_.get()})
        if (WMenuItem* item = menu->FindItem(P::kPopupOpenInIde))
            item->SetText(external ? "Open in external editor" : openInIdeCaption_);
}

void ProjectWindow::addFiles() {
    project_.UpdatePopupState();
    // The group around the selection decides which file type the dialog offers first: C files lead
    // unless the assembly or library group is meant.
    const ProjectGroup* group = project_.popup.contextGroup;
    const std::string asmFilter = "Assembly files (*.a*)";
    const std::string cFilter = "C files (*.c)";
    const std::string libFilter = "Libraries (*.lib)";
    const std::string objFilter = "Objects (*.obj)";
    std::vector<std::string> order =
        group == &project_.asmGroup   ? std::vector{asmFilter, cFilter, libFilter, objFilter}
        : group == &project_.libGroup ? std::vector{libFilter, cFilter, asmFilter, objFilter}
                                      : std::vector{cFilter, asmFilter, libFilter, objFilter};
    order.push_back("All files (*.*)");
    std::string filter;
    // Joins the types with ";;" between them and none in front of the first.
    for (const std::string& f : order) filter += (filter.empty() ? "" : ";;") + f;
    std::vector<WDialogCheckBox> boxes{
        {options::ideString(161), options::ideString(162), false},
        {options::ideString(187), options::ideString(188), true}};
    auto chosen = WCommonDialogs::OpenFiles(this, "Add files", filter, project_.workFolder, boxes);
    // The boxes are taken over before the test for Cancel, so their state reaches the project even
    // when no file was chosen.
    project_.absoluteNames = boxes[0].checked;
    project_.autoLocate = boxes[1].checked;
    if (!chosen) return;
    project_.AddFiles(*chosen);
    RebuildTree();
}

// The common entry for the menu, the keys and the double click. The model does the work and may
// ask questions through the host; the tree, the status and the menu are then brought in line.
void ProjectWindow::RunCommand(int command) {
    if (project_.closing) return;
    switch (command) {
    case P::kPopupOpen:
    case P::kPopupOpenInIde:
    case P::kPopupReplaceEditor:
    case P::kPopupListFile: project_.OpenItem(command); break;
    case P::kPopupAdd: addFiles(); break;
    case P::kPopupDelete: project_.RemoveFile(); break;
    case P::kPopupRename: project_.RenameFile(); break;
    case P::kPopupCompile: project_.BuildFile(); break;
    case P::kPopupLocate: project_.EditLinkLocate(); break;
    case P::kPopupMarkRemake: project_.MarkToRemake(); break;
    case P::kPopupModel: project_.ChooseModel(); break;
    case P::kPopupOptions: project_.EditItemOptions(); break;
    case P::kPopupIncludes: ShowIncludes(); break;
    case P::kPopupPrint: printItem(); break;
    case P::kPopupToObj: project_.ChangeItemKind(kObjectFile); break;
    case P::kPopupToC: project_.ChangeItemKind(kCSource); break;
    case P::kPopupToAsm: project_.ChangeItemKind(kAsmSource); break;
    default: break;
    }
    // A command can end with the window closed, and then there are no controls left to refresh.
    if (!IsValid() || closed_) return;
    // Commands that change the files show the tree anew, in the project's order.
    switch (command) {
    case P::kPopupDelete:
    case P::kPopupRename:
    case P::kPopupToObj:
    case P::kPopupToC:
    case P::kPopupToAsm: RebuildTree(); break;
    default: RefreshItems(); break;
    }
    updatePopupItems();
}

std::pair<std::string, std::string> ProjectWindow::propertiesFiles() {
    project_.UpdatePopupState();
    const ProjectItem* item = project_.popup.contextItem;
    // Two empty names mean that there is nothing to show: no file selected, a file without a
    // record, or an object file not built yet.
    if (item == nullptr || !item->record) return {};
    std::string object = project_.ObjectPath(*item->record);
    if (!platform::isRegularFile(object)) return {};
    return {item->text, object};
}

void ProjectWindow::ShowIncludes() {
    Properties* window = Properties::Current();
    if (window == nullptr) {
        WMDIParent* frame = GetFrame();
        if (frame == nullptr) return;
        window = new Properties();
        if (!window->Create(frame)) {
            delete window;
            return;
        }
        // With a function set, showing the new window is left to whoever registers it; otherwise
        // it is shown here.
        if (registerPropertiesWindow)
            registerPropertiesWindow(window);
        else
            window->Show();
    } else if (window->GetWindowState() == WWindowState::Minimized) {
        window->SetWindowState(WWindowState::Normal);
    }
    const auto [source, object] = propertiesFiles();
    window->ShowFile(source, object, true);
}

void ProjectWindow::RefreshProperties(bool force) {
    Properties* window = Properties::Current();
    if (window == nullptr || project_.closing) return;
    const auto [source, object] = propertiesFiles();
    // An unchanged source is not loaded again, which spares a reload on each refresh. force is for
    // the case where the same source has a new object file.
    if (force || source != window->GetSourceFile()) window->ShowFile(source, object, false);
}

void ProjectWindow::printItem() {
    project_.UpdatePopupState();
    if (const ProjectItem* item = project_.popup.contextItem) Editor::PrintFile(this, item->text);
}

void ProjectWindow::FindInFiles() {
    EditorFindFiles* find = EditorFindFiles::GetFindFilesWindow();
    // Titled editors are saved before the files are listed, so the files on disk match what the
    // editors show.
    Editor::SaveAllTitled();
    const std::vector<std::string> files = project_.CollectSourceFiles();
    if (find == nullptr) {
        find = new EditorFindFiles();
        find->target = GetFrame();
        // The window belongs to a hidden owner of its own rather than to the frame, so the frame
        // is given separately as target.
        if (!find->Create(find->HiddenOwner())) {
            delete find;
            return;
        }
        if (registerFindWindow) registerFindWindow(find);
    } else if (find->GetWindowState() == WWindowState::Minimized) {
        find->SetWindowState(WWindowState::Normal);
    }
    find->Show();
    find->SetFocus();
    find->SetFiles(files);
    // The top editor's selection, when short enough for the search text.
    if (const char* selection = Editor::GetActiveSelection();
        selection != nullptr && *selection != 0 && std::strlen(selection) <= 64)
        find->SetFindText(selection);
}

BuildForm* ProjectWindow::openBuildWindow() {
    // One build window serves the project; the pointer is good until the closed handler below
    // clears it.
    if (buildWindow_) return buildWindow_;
    WMDIParent* frame = GetFrame();
    if (frame == nullptr) return nullptr;
    auto* window = new BuildForm();
    if (!window->Create(frame)) {
        delete window;
        return nullptr;
    }
    buildWindow_ = window;
    std::weak_ptr<bool> alive = alive_;
    window->SetClosedHandler([this, alive] {
        // The build window may close after this one is gone, so the flag is tested before a member
        // is touched.
        if (auto live = alive.lock(); !live || !*live) return;
        buildWindow_ = nullptr;
        project_.CloseBuildWindow();
    });
    return window;
}

void ProjectWindow::onClose() {
    if (closed_) return;
    // The check thread must have ended before the session is written and the maps are emptied,
    // since it still changes the items.
    project_.checkWaiting = true;
    project_.WaitForCheckThread();
    // Skipped for a project that was not read, whose file would otherwise be overwritten with an
    // empty state.
    if (!project_.noSessionWrite) project_.WriteSession();
    host_->ProjectClosing();
    WTreeViewMultiColumn* tree = Tree();
    for (int column = 0; column < 3; ++column)
        ideSettings().SetInt("Settings", "PrjCol" + std::to_string(column),
                             tree->GetColumnWidth(column), "WIN.INI");
    // Set before the rows go, so the deletions select nothing and late commands are turned away.
    project_.closing = true;
    tree->DeleteAll();
    items_.clear();
    models_.clear();
    // The closed handler still finds this window alive and clears the pointer itself.
    if (buildWindow_) buildWindow_->Close();
    resetFileStamps();
    ToolMessageSink::Clear();
    ToolMessageSink::ResetCounts();
    if (ProjectForm::projectForm == &project_) ProjectForm::projectForm = nullptr;
    if (current == this) current = nullptr;
    // The first editor is closed again and again until none is left. One that refuses ends the
    // loop, which would otherwise not stop.
    while (Editor* editor = Editor::GetEditor(0))
        if (!editor->Close()) break;
    // From here on queued refreshes return early and the destructor does not wait for the check
    // thread again.
    closed_ = true;
    project_.BindTools(false);
    WMDIChild::Hide();
    // The window hides and hands its address to the frame by a posted event. It does not delete
    // itself, as its own Close handler is still running.
    if (WMDIParent* frame = GetFrame())
        frame->PostUserEvent(reinterpret_cast<intptr_t>(static_cast<WWindow*>(this)));
}

}  // namespace project
