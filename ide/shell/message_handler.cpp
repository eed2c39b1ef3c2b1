// The registered messages that reach the main window, and what it does and answers.
#include <cstring>
#include <filesystem>

#include "common/folders.h"
#include "debugger/core/debugger.h"
#include "editor/editor_window.h"
#include "editor/engine.h"
#include "ide/project/project.h"
#include "ide/project/tool_messages.h"
#include "ide/shell/main_window.h"
#include "platform/ui/messagebox.h"

using shell::CmdNumber;
using shell::Hooks;

namespace {

// Message words carry strings as pointers to null-terminated text that belongs to the sender. The
// copy frees later steps from the sender's buffer, and a zero word becomes an empty string instead
// of a null dereference.
std::string textOf(intptr_t word) {
    return word ? std::string(reinterpret_cast<const char*>(word)) : std::string();
}

// The views that "CMDopenDebugWindow" opens by window kind, as their menu commands do.
int viewCommand(intptr_t kind) {
    // Going through menu ids gives a window opened by message the same path as one opened from the
    // menu. An unknown kind gives 0, which the caller takes as nothing to run.
    switch (kind) {
    case kWinAssembly: return 1082;
    case kWinData: return 1084;
    case kWinRegisters: return 1087;
    case kWinStack: return 1090;
    case kWinWatches: return 1091;
    case kWinIO: return 1092;
    case kWinPrintf: return 1088;
    default: return 0;
    }
}

}  // namespace

// Common part of the four open-file messages, which differ only in the three flags; wParam is the
// path and lParam the line. d.result is written only when one of the program's own editors holds
// the file. If an external editor takes it or opening fails, d.result stays as it came, and the
// callers return d.result != 0.
void TarnwickOrvane::openFileMessage(WEventData& d, bool mustExist, bool ownEditor,
                                     bool alwaysExternal) {
    std::string path = textOf(d.wParam);
    // Done before anything else uses the path, so the external editor, OpenEditor() and the
    // recently used list all get the same name.
    GetFullName(path);
    long line = long(d.lParam);
    if (!ownEditor && Hooks().openInExternalEditor &&
        Hooks().openInExternalEditor(*this, path, line, alwaysExternal))
        return;  // handled, no answer
    Editor* editor = nullptr;
    int result = Editor::OpenEditor(editor, this, path, unsigned(line), mustExist);
    // Three outcomes: -1 or no editor is a failure without an answer; 0 yields an editor that is
    // answered but not registered or activated here; another value yields one that is also
    // registered, activated and shown in the menus.
    if (result == -1 || !editor) return;
    UpdateMRU(path, "MRU Editor List");
    if (result != 0) {
        RegisterWindow(editor, kWinEditor, true);
        editor->Activate();
        UpdateEditorMenus();
        UpdateWindowMenus();
    }
    d.result = reinterpret_cast<intptr_t>(editor);
}

// Registered message numbers are known only at run time, so they cannot be case labels and are
// compared one by one. The two words change meaning with the message: a path is in wParam for
// opening a file, but in lParam for kCMDisProjectSource. False does not prove that nothing was
// done: kCMDnotifyTarget sets the title and still returns false.
bool TarnwickOrvane::OnCommandMessage(WEventData& d) {
    using namespace shell;
    const uint32_t m = d.message;
    if (m == CmdNumber(kCMDregisterChildWindow)) {
        AddChildWindow(reinterpret_cast<WWindow*>(d.lParam));
        return true;
    }
    if (m == CmdNumber(kCMDeditorSave)) {
        if (project::ProjectForm* p = Project()) p->OnSourceSaved(textOf(d.wParam));
        return true;
    }
    if (m == CmdNumber(kCMDopenFile)) {
        openFileMessage(d, true, false, false);
        return d.result != 0;
    }
    if (m == CmdNumber(kCMDopenFileOpt)) {
        openFileMessage(d, false, false, false);
        return d.result != 0;
    }
    if (m == CmdNumber(kCMDopenFileOrvane)) {
        openFileMessage(d, false, true, false);
        return d.result != 0;
    }
    if (m == CmdNumber(kCMDopenFileExtEditor)) {
        openFileMessage(d, true, false, true);
        return d.result != 0;
    }
    if (m == CmdNumber(kCMDeditorFindReplace)) {
        if (d.wParam == 0) {
            Editor::FindReplaceEditor(nullptr, long(d.lParam));
            return true;
        }
        std::string received = textOf(d.wParam);
        std::string path = received;
        GetFullName(path);
        // An editor found under the full name is used as it is. Only when there is none is the
        // file opened, and then under the name as received.
        Editor* editor = Editor::FindReplaceEditor(path.c_str(), long(d.lParam));
        if (!editor) {
            if (Editor::OpenEditor(editor, this, received, unsigned(d.lParam), true) == 1 &&
                editor) {
                UpdateMRU(received, "MRU Editor List");
                RegisterWindow(editor, kWinEditor, true);
                UpdateEditorMenus();
                UpdateWindowMenus();
            } else {
                // The pointer may have been filled although the result was not 1, so it is cleared
                // and the sender gets 0.
                editor = nullptr;
            }
        }
        d.result = reinterpret_cast<intptr_t>(editor);
        return true;
    }
    if (m == CmdNumber(kCMDeditorOpen)) {
        auto* editor = reinterpret_cast<Editor*>(d.lParam);
        if (editor) {
            project::ToolMessageSink::AttachEditor(editor->engine());
            if (project::ProjectForm* p = Project()) p->LocateEditorFile(editor->filePath());
            UpdateMRU(editor->filePath(), "MRU Editor List");
        }
        return true;
    }
    if (m == CmdNumber(kCMDupdateToolbar)) {
        menus.UpdateToolbar(int(d.wParam));
        SyncMenus();
        return true;
    }
    if (m == CmdNumber(kCMDupdateBuild)) {
        // While a program is loading, the message is consumed without effect, so a build update
        // cannot change the menus in the middle of a load.
        if (debugger && debugger->Loading()) return true;
        menus.UpdateBuild(int(d.wParam), Facts());
        SyncMenus();
        return true;
    }
    if (m == CmdNumber(kCMDupdateProject)) {
        UpdateProjectMenus(true);
        return true;
    }
    if (m == CmdNumber(kCMDlocateFind)) {
        RegisterWindow(reinterpret_cast<WWindow*>(d.lParam), kWinFind, true);
        UpdateWindowMenus();
        return true;
    }
    if (m == CmdNumber(kCMDopenMessages)) {
        RunCommand(1059);
        return true;
    }
    if (m == CmdNumber(kCMDupdateMenus)) {
        OnUpdateMenus(int(d.wParam), d.lParam);
        return true;
    }
    if (m == CmdNumber(kCMDisProjectSource)) {
        project::ProjectForm* p = Project();
        // The hook decides when it is set; the project form is asked only without it, and having
        // no project then means 0.
        if (Hooks().isProjectSource)
            d.result = Hooks().isProjectSource(textOf(d.lParam)) ? 1 : 0;
        else
            d.result = p && p->IsProjectSource(textOf(d.lParam)) ? 1 : 0;
        return true;
    }
    if (m == CmdNumber(kCMDeditUnloadDebug)) {
        // Yes unloads the program if there is a debugger. The return value is false for either
        // answer, so the sender is not told which was given.
        if (WMessageBox::Show(debugger ? debugger->mainWindow : this,
                              "Changing source code when a program is loaded will effect the "
                              "synchronization of the loaded debug information and source "
                              "code.\n\nDo you want to unload the program?",
                              "Warning", MB_YESNO | MB_ICONWARNING) == IDYES &&
            debugger)
            debugger->Unload(false);
        return false;
    }
    if (m == CmdNumber(kCMDsouceGetLine)) {
        std::string file = textOf(d.wParam);
        // One reader is kept for the last file asked about: requests for a.c, a.c and b.c build
        // two readers, not three. Loading a program drops it in OnUpdateMenus(), so that source
        // text read before the load is not served afterwards.
        if (!sourceReader_ || sourceReaderFile_ != file) {
            sourceReader_.reset();
            sourceReader_ = std::make_unique<CVMEditor>(128, file.c_str(), 0);
            sourceReaderFile_ = file;
        }
        const char* text =
            sourceReader_->store() ? sourceReader_->store()->getLine(long(d.lParam)) : nullptr;
        // Copied into a member because the sender gets a bare pointer. It holds until the next
        // request overwrites the string, so text that must last has to be copied by the sender. A
        // line that cannot be read gives an empty string, not null.
        sourceLine_ = text ? text : "";
        d.result = reinterpret_cast<intptr_t>(sourceLine_.c_str());
        return true;
    }
    if (m == CmdNumber(kCMDsetClearSourceBP)) {
        auto* bp = reinterpret_cast<EditorBreakpoint*>(d.wParam);
        if (d.lParam)
            Editor::SetSourceBP(bp);
        else
            Editor::ClearSourceBP(bp);
        return true;
    }
    if (m == CmdNumber(kCMDopenDebugWindow)) {
        if (int command = viewCommand(d.wParam)) RunCommand(command);
        return true;
    }
    if (m == CmdNumber(kCMDreconnect)) {
        OnReconnect();
        return true;
    }
    if (m == CmdNumber(kCMDgetActiveSelection)) {
        d.result = reinterpret_cast<intptr_t>(Editor::GetActiveSelection());
        return true;
    }
    if (m == CmdNumber(kCMDgetTopEditorZOrder)) {
        Editor* top = Editor::GetTopEditor();
        d.result = top ? GetZIndex(top) : 1000;
        return true;
    }
    if (m == CmdNumber(kCMDextEditorDefinedAndOff)) {
        d.result =
            Hooks().externalEditorDefinedAndOff && Hooks().externalEditorDefinedAndOff(*this);
        return true;
    }
    if (m == CmdNumber(kCMDtimedStatus)) {
        if (!statusBar_) return true;
        std::string text = textOf(d.wParam);
        // An earlier countdown is stopped first, so it cannot cut the new text short. With a
        // nonzero lParam the text is temporary and savedStatusText_ keeps the lasting one; with
        // zero the text becomes the lasting one itself.
        statusTimer_.Stop();
        if (d.lParam != 0)
            statusTimer_.Start(int(d.lParam), 1);
        else
            savedStatusText_ = text;
        statusBar_->SetPaneText(1, text);
        return true;
    }
    if (m == CmdNumber(kCMDnotifyTarget)) {
        std::string name = textOf(d.wParam);
        SetTitle(name.empty() ? std::string() : " == " + name);
        return false;
    }
    return false;
}

// Shows a debugger state in the status bar and editors, then passes it to UpdateDebugMenus().
// States 7 and 8 are turned into plain ones: 7 records the loaded file named by lParam and goes on
// as 6, while 8 clears the program files and goes on as 1. State 8 does not run the code of case
// 1, so it starts no queued program. The breaks leave only the switch, so the menus are updated on
// those paths too.
void TarnwickOrvane::OnUpdateMenus(int s, intptr_t lParam) {
    int target = DebugTarget();
    switch (s) {
    case 0:
        if (target != 2) SetTitle("");
        if (statusBar_) {
            statusBar_->SetPaneText(1, "");
            statusBar_->SetPaneText(2, "");
        }
        Editor::EnableDebugFunctions(false);
        break;
    case 1: {
        if (statusBar_) statusBar_->SetPaneText(3, "Stopped");
        Editor::ClearPC();
        Editor::EnableDebugFunctions(true);
        if (!Connected() || queuedProgram.empty()) break;
        // Taken and cleared before the save question, so a queued program is tried once. If that
        // question ends in a refusal, the program is not tried again at the next state 1.
        std::string program = queuedProgram;
        queuedProgram.clear();
        GetFullName(program);
        if (Project()) {
            if (!QueryProjectSave()) break;
            CloseProjectWindow(20000);
        }
        OpenProject(program, false, true, kLoadAll, false);
        break;
    }
    case 3:
    case 4:
        if (statusBar_) statusBar_->SetPaneText(3, s == 3 ? "Stepping..." : "Running...");
        if (debugger) debugger->Update(3);
        Editor::ClearPC();
        break;
    case 5:
        if (statusBar_) statusBar_->SetPaneText(3, "Running...");
        break;
    case 7:
    case 6:
        if (s == 7) {
            std::string file = textOf(lParam);
            if (statusBar_)
                statusBar_->SetPaneText(
                    2, "Loaded: " + std::filesystem::path(file).filename().string());
            sourceReader_.reset();
            sourceReaderFile_.clear();
            SelectSourceFolder(file);
            s = 6;
        }
        if (statusBar_) statusBar_->SetPaneText(3, "Stopped...");
        // 118 is the toolbar handle of the button that writes the program to flash.
        menus.EnableButton(118, true);
        Editor::EnableDebugFunctions(true);
        if (debugger) debugger->Update(0xFFF);
        break;
    case 8:
        if (statusBar_) statusBar_->SetPaneText(2, "");
        s = 1;
        if (Hooks().clearProgramFiles) Hooks().clearProgramFiles();
        break;
    default: break;
    }
    UpdateDebugMenus(s);
}
