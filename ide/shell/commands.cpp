// The commands of the Project, File, Build, Debug, Options and Window menus: each hands the work
// to the project window, the editor library or the debugger, and keeps the frame's child-window
// list, the layout registration and the enabling rules in step.
#include <filesystem>
#include <memory>
#include <optional>

#include "common/folders.h"
#include "debugger/core/debugger.h"
#include "debugger/views/debug_window.h"
#include "editor/editor_window.h"
#include "ide/project/ide_settings.h"
#include "ide/project/project.h"
#include "ide/project/tool_messages.h"
#include "ide/shell/main_window.h"
#include "ide/shell/program.h"
#include "platform/base/file_system.h"
#include "editor/editor_options.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/print_dialogs.h"

using shell::Hooks;

namespace {

namespace fs = std::filesystem;
using project::ProjectForm;

// ---- Project ----

void exitCommand(TarnwickOrvane& f) { f.Close(); }

// The drive and folder of a path, with its separator.
std::string folderOf(const std::string& path) {
    // "/work/demo.prj" gives "/work/"; a bare "demo.prj" has no parent and gives the current
    // folder.
    std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? platform::currentFolder() + "/" : folder + "/";
}

// The open project has to be closed first; if that is refused, the wizard does not start.
void newProject(TarnwickOrvane& f) {
    if (!f.CloseProjectBeforeReplacing(10000)) return;
    if (Hooks().newProjectWizard) Hooks().newProjectWizard(f);
}

void openProjectCommand(TarnwickOrvane& f) {
    std::optional<std::string> chosen = WCommonDialogs::OpenFile(
        &f, "Open project", "Tarnwick project (*.prj)", platform::currentFolder() + "/");
    if (!chosen) return;
    // The extension is forced, so choosing "/work/demo.c" opens "/work/demo.prj" if that file
    // exists.
    std::string path = fs::path(*chosen).replace_extension("prj").string();
    // Checked before the open project is closed, so a wrong choice leaves the current project as
    // it was.
    if (!platform::isRegularFile(path)) {
        WMessageBox::Show(&f, "Project \"" + path + "\" cannot be opened.", "",
                          MB_OK | MB_ICONWARNING);
        return;
    }
    GetFullName(path);
    if (!f.CloseProjectBeforeReplacing(20000)) return;
    f.OpenProject(path, false, true, kLoadAll, false);
}

// The path is taken from the list before the open project is closed. Without the hook, or with an
// empty entry, nothing happens and the project stays open.
void previousProject(TarnwickOrvane& f) {
    if (!Hooks().projectListEntry) return;
    std::string path = Hooks().projectListEntry(f, 1);
    if (path.empty()) return;
    GetFullName(path);
    if (!f.CloseProjectBeforeReplacing(20000)) return;
    f.OpenProject(path, false, true, kLoadAll, false);
}

void importFiles(TarnwickOrvane& f) {
    ProjectForm* p = f.Project();
    if (!p) return;
    std::optional<std::string> chosen =
        WCommonDialogs::OpenFile(&f, "Import file", "Tarnwick MAK file (*.mak);;All files (*.*)",
                                 folderOf(p->GetProjectPath()));
    if (!chosen) return;
    if (!platform::isRegularFile(*chosen)) {
        // The answer to this box is not read: either button ends the command without importing.
        WMessageBox::Show(&f, "File \"" + *chosen + "\" cannot be opened.", "",
                          MB_OKCANCEL | MB_ICONWARNING);
        return;
    }
    p->ImportFileList(*chosen);
}

void exportNames(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->ExportNames();
}

// The project window's popup items that menu items and buttons click.
void projectPopup(TarnwickOrvane& f, int command) {
    ProjectForm* p = f.Project();
    if (!p) return;
    // The hook is asked first, before the enabled state is looked at, and a true result means that
    // it has dealt with the command. The switch below has no case for kPopupModel or
    // kPopupIncludes, so those two take effect only through the hook.
    if (Hooks().projectPopup && Hooks().projectPopup(command)) return;
    // The enabled flags are refreshed right before they are read; otherwise they could describe an
    // earlier selection.
    p->UpdatePopupState();
    if (!p->popup.Enabled(command)) return;
    switch (command) {
    case ProjectForm::kPopupDelete: p->RemoveFile(); break;
    case ProjectForm::kPopupRename: p->RenameFile(); break;
    case ProjectForm::kPopupOptions: p->EditItemOptions(); break;
    case ProjectForm::kPopupCompile: p->BuildFile(); break;
    case ProjectForm::kPopupAdd: {
        std::optional<std::vector<std::string>> files = WCommonDialogs::OpenFiles(
            &f, "Add file", "All files (*.*)", folderOf(p->GetProjectPath()));
        // A cancelled dialog returns no list, and the project is left alone.
        if (files) p->AddFiles(*files);
        break;
    }
    default: break;
    }
}
// Turns a popup command number into a plain function of the frame, the form that the table in
// WireMenuCommands takes.
template <int command>
void popupItem(TarnwickOrvane& f) {
    projectPopup(f, command);
}

// "Compile/Assemble" and the two compile buttons reach the popup's item only while it is
// enabled; otherwise the warning beep sounds.
void compileCommand(TarnwickOrvane& f) {
    // Here the enabled test comes before projectPopup and so before its hook, which therefore
    // never sees a compile command while the item is disabled.
    ProjectForm* p = f.Project();
    if (p) p->UpdatePopupState();
    if (!p || !p->popup.Enabled(ProjectForm::kPopupCompile)) {
        WMessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    projectPopup(f, ProjectForm::kPopupCompile);
}

// Without the hook a null window goes to AddOpenedWindow, so that method has to accept null.
void terminalView(TarnwickOrvane& f) {
    WWindow* window = Hooks().openTerminalView ? Hooks().openTerminalView(f) : nullptr;
    f.AddOpenedWindow(window, kWinTerminal);
}

void closeProject(TarnwickOrvane& f) {
    if (!f.Project()) return;
    WWindow* window = Hooks().projectWindow ? Hooks().projectWindow() : nullptr;
    // The two questions answer in opposite senses: a true result from the QueryClose handler stops
    // the closing, while a true result from QueryProjectSave lets it go on. The project window is
    // asked if the hook supplies one, otherwise the frame asks about saving.
    if (window ? window->CallEventHandler(WEventId::QueryClose) : !f.QueryProjectSave()) return;
    f.CloseProjectWindow(20000);
    // Menus and editor follow only after the window is closed, so a refused close leaves them as
    // they were.
    f.UpdateProjectMenus(false);
    Editor::EnableDebugFunctions(false);
}

void saveProject(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->WriteProject();
}

// The path is read again after SaveAs, so the recent list gets the name that the project has by
// then.
void saveProjectAs(TarnwickOrvane& f) {
    ProjectForm* p = f.Project();
    if (!p) return;
    p->SaveAs();
    f.UpdateProjectMenus(true);
    f.UpdateMRU(p->GetProjectPath(), "MRU List");
}

// An editor on a file of the project: to-do list and MAP file.
void openProjectFile(TarnwickOrvane& f, std::string path, bool mustExist, int kind) {
    // Shared by the to-do and MAP commands. A result of -1 or a missing editor ends it quietly. A
    // result of 0 still updates the recent list and the menus but skips RegisterWindow, so such an
    // editor is not entered a second time in the frame's window list.
    Editor* editor = nullptr;
    int result = Editor::OpenEditor(editor, &f, path, 0, mustExist);
    if (result == -1 || !editor) return;
    f.UpdateMRU(path, "MRU Editor List");
    if (result != 0) f.RegisterWindow(editor, kind, true);
    f.UpdateEditorMenus();
    f.UpdateWindowMenus();
}

void todoCommand(TarnwickOrvane& f) {
    ProjectForm* p = f.Project();
    if (!p) return;
    // "/work/demo.prj" gives "/work/demo.2DO". The file need not exist: mustExist is false below,
    // so a project can start its list with this command.
    std::string path = fs::path(p->GetProjectPath()).replace_extension("2DO").string();
    GetFullName(path);
    openProjectFile(f, path, false, kWinToDoEditor);
}

void mapFileCommand(TarnwickOrvane& f) {
    ProjectForm* p = f.Project();
    if (!p) return;
    std::string path = p->GetMapFileName();
    GetFullName(path);
    // Tested here rather than left to the editor, so that the message can say which linker option
    // produces the file.
    if (!platform::isRegularFile(path)) {
        WMessageBox::Show(&f,
                          "MAP file \"" + path +
                              "\" not found. Please enable MAP file in linker options and link.",
                          "", MB_OK | MB_ICONINFORMATION);
        return;
    }
    openProjectFile(f, path, true, kWinMapFileEditor);
}

// ---- File ----

void newFile(TarnwickOrvane& f) {
    // Opened with an empty path, so there is no name to put in the recent list, and the editor is
    // registered whatever non-negative result comes back.
    Editor* editor = nullptr;
    std::string path;
    if (Editor::OpenEditor(editor, &f, path, 0, false) == -1 || !editor) return;
    f.RegisterWindow(editor, kWinEditor, true);
    f.UpdateEditorMenus();
    f.UpdateWindowMenus();
}

// The active child's state, which a newly opened window takes (a minimized child counts as
// normal).
WWindowState activeChildState(TarnwickOrvane& f) {
    // With no active child the answer is Normal.
    WMDIChild* active = f.GetActiveChild();
    return active && active->GetWindowState() == WWindowState::Maximized ? WWindowState::Maximized
                                                                         : WWindowState::Normal;
}

void openFiles(TarnwickOrvane& f) {
    // Only the first use picks a starting folder, the project's or else the current one. After
    // that the dialog opens in the folder of the file handled last.
    if (f.openFileFolder.empty())
        f.openFileFolder =
            f.Project() ? folderOf(f.Project()->GetProjectPath()) : platform::currentFolder() + "/";
    std::optional<std::vector<std::string>> files = WCommonDialogs::OpenFiles(
        &f, "Open file",
        "C, H, ASM Source Files (*.c *.h *.asm);;C Source Files (*.c);;H Files (*.h);;"
        "ASM Source Files (*.a*);;INC Files (*.inc);;MAP Files (*.map);;LST Files (*.lst);;"
        "Text Files (*.txt);;All Files (*)",
        f.openFileFolder);
    if (!files) return;
    for (std::string path : *files) {
        f.openFileFolder = folderOf(path);
        // A file that the external editor takes gets no editor window here, and the loop goes on
        // with the next one.
        if (Hooks().openInExternalEditor && Hooks().openInExternalEditor(f, path, 0, false))
            continue;
        // Read before OpenEditor, because the new editor may itself become the active child and
        // the earlier state would be lost.
        WWindowState state = activeChildState(f);
        Editor* editor = nullptr;
        int result = Editor::OpenEditor(editor, &f, path, 0, true);
        if (result == -1 || !editor) {
            WMessageBox::Show(&f, "Cannot find or open '" + path + "'", "Open error",
                              MB_OK | MB_ICONWARNING);
            // The remaining files are not tried, but those already opened stay, and the menus
            // below are still updated for them.
            break;
        }
        f.UpdateMRU(path, "MRU Editor List");
        if (result != 0) f.RegisterWindow(editor, kWinEditor, true);
        editor->SetWindowState(state);
    }
    f.UpdateEditorMenus();
    f.UpdateWindowMenus();
}

void pageSetup(TarnwickOrvane& f) { Editor::PageProperties(&f); }

void printerSetup(TarnwickOrvane& f) {
    // GetPrintDialog may return null; the command then does nothing.
    if (WPrintDialog* dialog = Editor::GetPrintDialog())
        dialog->Execute(&f, false, "Printer setup");
}

// ---- Build ----

void locateModules(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->EditLinkLocate();
}

// Wraps a ProjectForm step without parameters as a command. Steps that take an argument, such as
// Make and CleanAll, have their own functions below.
template <void (ProjectForm::*step)()>
void onProject(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) (p->*step)();
}

void makeCommand(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->Make(true);
}
// Differs from makeCommand only in the argument passed to Make.
void makeWithoutLoad(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->Make(false);
}
void makeAllModels(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->MakeAllModels();
}
void buildAllModels(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->BuildAllModels();
}
// Serves two command numbers and passes false whatever keys are held; the Ctrl variant belongs to
// linkButton.
void linkOnly(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->LinkOnly(false);
}
// The messages belong to the sink and not to a project, so this works with no project open.
void clearMessages(TarnwickOrvane&) { project::ToolMessageSink::Clear(); }
void cleanObjects(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->CleanAll(false);
}
void cleanAllModels(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->CleanAll(true);
}
// The link button: with Ctrl held the up-to-date check is skipped.
void linkButton(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project())
        p->LinkOnly((WApplication::KeyboardModifiers() & FCONTROL) != 0);
}

// ---- Debug: views and run control ----

// A view of the debugger: opened through its opener, then kept and registered by the frame.
// Views that need the target do nothing at all while it is not connected.
template <DebugWindow* (Debugger::*open)(), int kind, bool needsConnection>
void openView(TarnwickOrvane& f) {
    // needsConnection is fixed for each entry of the command table: the breakpoint and program
    // views pass false and open as soon as there is a debugger, while the others wait for a
    // connection.
    if (!f.debugger || (needsConnection && !f.Connected())) return;
    f.AddOpenedWindow((f.debugger->*open)(), kind);
}
template <DebugWindow* (Debugger::*open)(FILE*), int kind>
void openLayoutView(TarnwickOrvane& f) {
    // These openers take a FILE pointer. A menu command has no file to give and passes null.
    if (!f.debugger || !f.Connected()) return;
    f.AddOpenedWindow((f.debugger->*open)(nullptr), kind);
}

// Only Connected() is tested before the debugger pointer is used, here and in the commands below,
// so Connected() must be false whenever there is no debugger.
template <void (Debugger::*command)()>
void runControl(TarnwickOrvane& f) {
    if (f.Connected()) (f.debugger->*command)();
}

// Asks only for a debugger and not for a connection, unlike the run commands around it;
// clearAllBreakpoints does the same.
void stopCommand(TarnwickOrvane& f) {
    if (f.debugger) f.debugger->Stop(true, true);
}
void runToAddress(TarnwickOrvane& f) {
    if (f.Connected()) f.debugger->RunTo();
}
void runToCaller(TarnwickOrvane& f) {
    if (f.Connected()) f.debugger->RunToCaller(false);
}
void resetProgram(TarnwickOrvane& f) {
    if (f.Connected()) f.debugger->ResetProgram(true);
}
void clearAllBreakpoints(TarnwickOrvane& f) {
    if (f.debugger) f.debugger->ClearAllBPs(true);
}

void minimizeDebugViews(TarnwickOrvane& f) {
    if (!f.Connected()) return;
    // Passes the opposite of the present flag. The flag is then read again for the menu, so the
    // menu shows the state the debugger has reached and not the one that was requested.
    f.debugger->MinimizeWindows(!f.debugger->viewsMinimized.load());
    f.menus.ShowViewsMinimized(f.debugger->viewsMinimized.load());
    f.SyncMenus();
}

// ---- Options ----

void toggleAutoload(TarnwickOrvane& f) {
    // The check mark itself holds the state: it is read, inverted and set again. Unlike
    // toggleSetting, nothing is written to the settings here.
    f.menus.Check(1139, !f.menus.IsChecked(1139));
    f.SyncMenus();
}

template <int id>
void toggleSetting(TarnwickOrvane& f) {
    // Works out the new state once, so that the menu mark and the stored value agree.
    bool on = !f.menus.IsChecked(id);
    f.menus.Check(id, on);
    f.SyncMenus();
    // Command 1140 writes "Autosave" and any other id writes "Open Multiple", which is right for
    // 1140 and 1141, the two ids in the table. Another setting would need a key of its own here.
    // The value is stored as 1 or 0.
    project::ideSettings().SetInt("Settings", id == 1140 ? "Autosave" : "Open Multiple", on ? 1 : 0,
                                  "WIN.INI");
}

void editAsmOptions(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->EditAsmOptions(true);
}
void editCOptions(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->EditCOptions(true);
}
void editLinkOptions(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->EditLinkOptions();
}
void editLibOptions(TarnwickOrvane& f) {
    if (ProjectForm* p = f.Project()) p->EditLibOptions();
}
void editorOptions(TarnwickOrvane& f) {
    // The dialog object is destroyed when this function returns, so Create has to be finished with
    // it by then.
    auto dialog = std::make_unique<EditorOptions>();
    dialog->Create(&f);
}

// ---- Window ----

void cascade(TarnwickOrvane& f) { f.Cascade(); }
void tileHorizontally(TarnwickOrvane& f) { f.Tile(true); }
void tileVertically(TarnwickOrvane& f) { f.Tile(false); }

// The MDI children in the frame's order; step +1 the next after the active one, -1 the previous.
void activateNeighbour(TarnwickOrvane& f, int step) {
    std::vector<WMDIChild*> children = f.GetChildren();
    // With fewer than two children there is no neighbour to go to.
    if (children.size() < 2) return;
    WMDIChild* active = f.GetActiveChild();
    auto it = std::find(children.begin(), children.end(), active);
    // If the active child is not in the list, counting starts at 0: next then goes to the second
    // child and previous to the last.
    int index = it == children.end() ? 0 : int(it - children.begin());
    int n = int(children.size());
    // Adding n before the second remainder keeps the index from going negative, as % keeps the
    // sign in C++. With three children, the first active and step -1, this is (-1 + 3) % 3 = 2,
    // the last child.
    children[size_t(((index + step) % n + n) % n)]->Activate();
}
void nextWindow(TarnwickOrvane& f) { activateNeighbour(f, 1); }
void previousWindow(TarnwickOrvane& f) { activateNeighbour(f, -1); }

}  // namespace

// Ties the command numbers to the functions above. Several numbers may share one function: 1063,
// 107 and 108 compile, 1075 and 1076 link, 1155 and 1158 cascade. For toggleSetting the table
// number and the template argument must be the same, because the function reads and sets the mark
// of the menu item with that id. A new popup item needs its entry here and also a case in
// projectPopup, unless the hook handles it.
void shell::WireMenuCommands() {
    shell::AddCommands({
        {1001, newProject},
        {1002, openProjectCommand},
        {1003, previousProject},
        {1004, closeProject},
        {1009, importFiles},
        {1010, exportNames},
        {1012, popupItem<ProjectForm::kPopupAdd>},
        {1013, popupItem<ProjectForm::kPopupDelete>},
        {1014, popupItem<ProjectForm::kPopupRename>},
        {1015, popupItem<ProjectForm::kPopupOptions>},
        {1020, terminalView},
        {1025, openFiles},
        {1056, pageSetup},
        {1057, printerSetup},
        {1063, compileCommand},
        {1065, popupItem<ProjectForm::kPopupModel>},
        {1074, locateModules},
        {1131, editLinkOptions},
        {1132, editLibOptions},
        {1136, editorOptions},
        {105, popupItem<ProjectForm::kPopupIncludes>},
        {107, compileCommand},
        {108, compileCommand},
        {120, popupItem<ProjectForm::kPopupModel>},
        {1006, saveProject},
        {1007, saveProjectAs},
        {1018, todoCommand},
        {1019, mapFileCommand},
        {1022, exitCommand},
        {1024, newFile},
        {1067, makeCommand},
        {1068, makeWithoutLoad},
        {1069, makeAllModels},
        {1071, onProject<&ProjectForm::Build>},
        {1072, buildAllModels},
        {1075, linkOnly},
        {1076, linkOnly},
        {1078, clearMessages},
        {1079, cleanObjects},
        {1080, cleanAllModels},
        {111, linkButton},
        {1082, openLayoutView<&Debugger::OpenAssembly, kWinAssembly>},
        {1083, openView<&Debugger::OpenBreakPoints, kWinBreakpoints, false>},
        {1084, openLayoutView<&Debugger::OpenData, kWinData>},
        {1085, openLayoutView<&Debugger::OpenAnotherData, kWinData>},
        {1086, openView<&Debugger::OpenLocals, kWinLocals, true>},
        {1087, openView<&Debugger::OpenRegisters, kWinRegisters, true>},
        {1088, openView<&Debugger::OpenPrintf, kWinPrintf, true>},
        {1089, openView<&Debugger::OpenProgram, kWinProgram, false>},
        {1090, openLayoutView<&Debugger::OpenStack, kWinStack>},
        {1091, openView<&Debugger::OpenWatches, kWinWatch, true>},
        {1092, openView<&Debugger::OpenIO, kWinIO, true>},
        {1093, minimizeDebugViews},
        {1095, runControl<&Debugger::Run>},
        {1096, stopCommand},
        {1097, runToAddress},
        {1098, runControl<&Debugger::StepInto>},
        {1099, runControl<&Debugger::StepOver>},
        {1101, runControl<&Debugger::RunToFuncEnd>},
        {1102, runToCaller},
        {1104, resetProgram},
        {1105, runControl<&Debugger::StopDebugging>},
        {1114, clearAllBreakpoints},
        {1129, editAsmOptions},
        {1130, editCOptions},
        {1139, toggleAutoload},
        {1140, toggleSetting<1140>},
        {1141, toggleSetting<1141>},
        {1155, cascade},
        {1156, tileHorizontally},
        {1157, tileVertically},
        {1158, cascade},
        {1160, nextWindow},
        {1161, previousWindow},
    });
}
