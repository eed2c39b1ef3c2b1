/*
 * Connects a project to the running IDE: questions become message boxes, session data is gathered
 * from and handed back to the editors and the debugger, and program loading is passed to the
 * debugger. The debugger is fetched anew in each call that needs it and may be absent, in which
 * case the call does nothing or gives false or 0. Writing and reading a session are counterparts:
 * the sections written by the debugger's parts are later offered back one at a time by their
 * header line.
 */
#include "ide/project/binding/ide_project_host.h"

#include "debugger/core/debugger.h"
#include "debugger/core/io_watch.h"
#include "debugger/views/view_watches.h"
#include "debugger/target/glimmer.h"
#include "debugger/target/interface_glimmer.h"
#include "editor/editor_window.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"

#include <istream>
#include <ostream>

namespace project {

// Static, so one function serves every host; it is empty until it is set.
std::function<bool(WWindow*, const std::string&, const std::string&, std::string&)>
    IdeProjectHost::inputBox;

bool IdeProjectHost::InputBox(const std::string& caption, const std::string& prompt,
                              std::string& answer) {
    // The function is tested first because calling an empty std::function throws. False tells the
    // caller that there is no answer.
    return inputBox && inputBox(mainWindow_, caption, prompt, answer);
}

namespace {

// The emulator behind the debugger, or null when there is no debugger or its interface is of
// another type. The interface keeps ownership, so the pointer is fetched for each use and not
// stored.
Glimmer* emulator() {
    Debugger* debugger = Debugger::GetDebugger();
    if (debugger == nullptr) return nullptr;
    auto* target = dynamic_cast<InterfaceGlimmer*>(debugger->interface);
    return target != nullptr ? target->glimmer.get() : nullptr;
}

}  // namespace

ProjectHost::Answer IdeProjectHost::MessageBox(Level level, const std::string& caption,
                                               const std::string& text, Buttons buttons) {
    unsigned style = buttons == kYesNo         ? MB_YESNO
                     : buttons == kYesNoCancel ? MB_YESNOCANCEL
                                               : MB_OK;
    switch (level) {
    case kError: style |= MB_ICONERROR; break;
    case kWarning: style |= MB_ICONWARNING; break;
    case kQuestion: style |= MB_ICONQUESTION; break;
    case kInformation: style |= MB_ICONINFORMATION; break;
    }
    switch (WMessageBox::Show(mainWindow_, text, caption, style)) {
    case IDYES: return kAnswerYes;
    case IDNO: return kAnswerNo;
    case IDCANCEL: return kAnswerCancel;
    // Any other result, such as the OK button's, counts as kAnswerOk.
    default: return kAnswerOk;
    }
}

bool IdeProjectHost::AskSavePath(const std::string&, std::string&) { return false; }

void IdeProjectHost::SetProjectBoardID(std::uint32_t id, const std::string& folder) {
    if (Debugger* debugger = Debugger::GetDebugger()) debugger->SetProjectBoardID(id, folder);
}

std::vector<ProjectHost::EditorState> IdeProjectHost::OpenEditors() {
    std::vector<EditorState> editors;
    // Sorting comes before the walk because the editors are then taken by index, which fixes the
    // order of the saved list. The walk ends at the first index without an editor.
    Editor::Sort();
    for (int i = 0; Editor* editor = Editor::GetEditor(i); ++i) {
        const TarnwickEditor* engine = editor->engine();
        if (engine == nullptr) continue;
        EditorState state;
        state.path = editor->filePath();
        state.optionWord = engine->options;
        state.column = engine->displayColumn();
        state.line = engine->cursorLine();
        state.firstColumn = engine->firstColumn;
        state.firstLine = engine->firstLine;
        editors.push_back(state);
    }
    return editors;
}

bool IdeProjectHost::RestoreEditor(const EditorState& state) {
    if (mainWindow_ == nullptr) return false;
    // SendMessage returns only after the window has handled the message, so the path's characters
    // need to live no longer than this call. The result is the editor's address passed as an
    // integer, with 0 meaning that none was opened.
    auto* editor = reinterpret_cast<Editor*>(
        mainWindow_->SendMessage(platform::registerWindowMessage("CMDopenFileOrvane"),
                                 reinterpret_cast<intptr_t>(state.path.c_str()), 0));
    if (editor == nullptr || editor->engine() == nullptr) return false;
    TarnwickEditor& engine = *editor->engine();
    engine.options = state.optionWord;
    engine.firstColumn = state.firstColumn;
    engine.firstLine = state.firstLine;
    // The saved column is passed one higher, so a saved 0 becomes 1.
    editor->JumpToLine(static_cast<unsigned long>(state.line), state.column + 1);
    return true;
}

void IdeProjectHost::WriteSessionSections(std::ostream& out) {
    Debugger* debugger = Debugger::GetDebugger();
    if (debugger == nullptr) return;
    debugger->SaveBPs(out);
    ViewWatches::Save(out);
    if (debugger->ioWatchList) debugger->ioWatchList->Save(out);
    if (Glimmer* glimmer = emulator()) glimmer->SaveMapRam(out);
}

// True means that the section's reader was given the stream. With an unknown header, or when the
// part that would read the section is absent, the answer is false and nothing has been taken from
// the stream. Headers must match exactly, including case.
bool IdeProjectHost::ReadSessionSection(const std::string& header, std::istream& in) {
    Debugger* debugger = Debugger::GetDebugger();
    if (debugger == nullptr) return false;
    if (header == "@begin Breakpoints") {
        debugger->LoadBPs(in);
        return true;
    }
    if (header == "@begin watches") {
        ViewWatches::Load(in);
        return true;
    }
    if (header == "@begin IO") {
        if (!debugger->ioWatchList) return false;
        debugger->ioWatchList->Load(in);
        return true;
    }
    if (header == "@begin Glimmer Mapping") {
        Glimmer* glimmer = emulator();
        if (glimmer == nullptr) return false;
        glimmer->ReadMapRam(in);
        return true;
    }
    return false;
}

void IdeProjectHost::LoadProgram(const std::string& program, int kind) {
    // Kind 2 loads with kLoadDebugInfo, and every other kind with kLoadAll.
    if (Debugger* debugger = Debugger::GetDebugger())
        debugger->Load(program, kind == 2 ? kLoadDebugInfo : kLoadAll);
}

void IdeProjectHost::FlashProgram(const std::string& program) {
    if (Debugger* debugger = Debugger::GetDebugger()) debugger->Flash(program, false);
}

std::uint32_t IdeProjectHost::DebuggerBoardID() {
    Debugger* debugger = Debugger::GetDebugger();
    return debugger != nullptr ? debugger->boardID : 0;
}

bool IdeProjectHost::DebuggerServesRabbit4000() {
    Debugger* debugger = Debugger::GetDebugger();
    return debugger != nullptr && debugger->kind == kRabbit4000;
}

bool IdeProjectHost::EventPump::ProcessMessages() {
    // Events are handled only on the thread that constructed the host, since window messages
    // belong to the thread that owns the window. A call from the build's worker does nothing.
    if (std::this_thread::get_id() == uiThread_) WApplication::ProcessEvents();
    return false;
}

bool IdeProjectHost::DebuggerKernelAnswers() {
    Debugger* debugger = Debugger::GetDebugger();
    return debugger != nullptr && debugger->connected && debugger->kernelAlive;
}

void IdeProjectHost::Beep() { WMessageBeep(MB_OK); }

void IdeProjectHost::ProjectClosing() {
    // Watches are deleted before the debugger is looked up, so they go even when there is none.
    // The I/O watches, breakpoints and loaded program follow only with a debugger.
    ViewWatches::DeleteAll();
    Debugger* debugger = Debugger::GetDebugger();
    if (debugger == nullptr) return;
    if (debugger->ioWatchList) debugger->ioWatchList->Clear();
    debugger->ClearAllBPs(false);
    debugger->Unload(false);
}

}  // namespace project
