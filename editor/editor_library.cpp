// The editor library's interface to the IDE: the menu items the editors drive, the editor list
// and its order, and the operations the IDE runs over all editors.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/profile.h"
#include "editor/debugger_adapter.h"
#include "editor/editor_window.h"
#include "editor/settings.h"
#include "platform/base/file_system.h"
#include "platform/base/local_time.h"
#include "platform/base/registered_messages.h"
#include "platform/base/text_store_files.h"
#include "platform/ui/application.h"
#include "platform/ui/print_dialogs.h"

bool switchSaveEnabled = false;

namespace {

WMenuItem* menuItems[EditorMI_Count] = {};

// The items that have a click handler in the editors: all but New, Open and Clear all
// breakpoints, which are the IDE's own.
bool hasHandler(int item) {
    return item != EditorMI_New && item != EditorMI_Open && item != EditorMI_ClearAllBreakpoints;
}

// Items whose click every editor acts on; the others only the active editor.
bool allEditorsAct(int item) {
    return item == EditorMI_CloseEditors || item == EditorMI_CloseInactive ||
           item == EditorMI_SaveAll;
}

// The library's start-up: the registered messages exist before any window asks for them.
[[maybe_unused]] const bool registered = [] {
    for (const char* name :
         {"CMDregisterChildWindow", "CMDopenFile", "CMDeditorOpen", "CMDeditorSave",
          "CMDlocateFind", "CMDisProjectSource", "CMDopenDebugWindow"})
        platform::registerWindowMessage(name);
    // The editors follow the debugger library's debugger (a test may put its own link instead).
    useDebuggerLibrary();
    return true;
}();

// The "Try" list: extensions split at commas and blanks; quotes keep their contents together.
std::vector<std::string> tryExtensions(const std::string& list) {
    // The list c,h "a b" gives three entries: c, h and a b. Separators in a row add nothing, but
    // an empty pair of quotes adds an empty entry, which is what the flag any remembers. A quote
    // left open runs to the end of the list.
    std::vector<std::string> out;
    std::string current;
    char quote = 0;
    bool any = false;
    for (char c : list) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                current += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            any = true;
        } else if (c == ',' || c == ' ' || c == '\t') {
            if (!current.empty() || any) out.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (!current.empty() || any) out.push_back(current);
    return out;
}

bool hasExtension(const std::string& path) {
    // The dot must come after the last slash: src.d/main has no extension, src.d/main.c has one.
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// The value -1 stands for an editor without a frame. GetTopEditor and BringForward pass over it,
// while Sort puts such editors at the end of the list.
int zIndexOf(const Editor* e) { return e->GetFrame() ? e->GetFrame()->GetZIndex(e) : -1; }

}  // namespace

void Editor::SetMenuHandler(EditorMI item, WMenuItem* menuItem) {
    if (item >= 0 && item < EditorMI_Count) menuItems[item] = menuItem;
}

WMenuItem* Editor::MenuItem(int item) {
    return item >= 0 && item < EditorMI_Count ? menuItems[item] : nullptr;
}

// Each editor puts its own handler on the items, and menuClick decides who acts on a click. The
// handler captures this, so removeMenuHandlers must run before the editor is destroyed.
void Editor::installMenuHandlers() {
    for (int i = 0; i < EditorMI_Count; ++i) {
        if (!menuItems[i] || !hasHandler(i)) continue;
        WMenuItem* item = menuItems[i];
        WHandlerId id =
            item->AddEventHandler(WEventId::Click, [this, i](WEventData&) { return menuClick(i); });
        menuHandlers_.push_back({item, id});
    }
}

// An item may have been replaced in the table since it was hooked. The stored pointer is then just
// compared and not followed, as the item may no longer exist.
void Editor::removeMenuHandlers() {
    for (auto& [item, id] : menuHandlers_)
        for (WMenuItem* known : menuItems)
            if (known == item) {
                item->RemoveEventHandler(id);
                break;
            }
    menuHandlers_.clear();
}

bool Editor::IsActiveEditor() const { return GetFrame() && GetFrame()->GetActiveChild() == this; }

// Returns true when this editor took the click. Items meant for all editors answer false even
// after acting, as does an editor that is not active, so that no editor claims a click the others
// should see.
bool Editor::menuClick(int item) {
    namespace C = EditCommand;
    if (allEditorsAct(item)) {
        switch (item) {
        // The close is posted, not done here, so the editor and its handler outlive the click
        // being handled.
        case EditorMI_CloseEditors: PostUserEvent(kCloseRequest); break;
        case EditorMI_CloseInactive:
            if (GetTopEditor() != this) PostUserEvent(kCloseRequest);
            break;
        case EditorMI_SaveAll: Save(); break;
        }
        return false;
    }
    if (!IsActiveEditor()) return false;
    switch (item) {
    case EditorMI_Save: Save(); break;
    case EditorMI_SaveAs: SaveAs(); break;
    case EditorMI_Print: Print(); break;
    case EditorMI_Undo: engine_->Command(C::Undo, 0); break;
    case EditorMI_Redo: engine_->Command(C::Redo, 0); break;
    case EditorMI_Cut: Cut(); break;
    case EditorMI_Copy: Copy(); break;
    case EditorMI_Paste: Paste(); break;
    case EditorMI_Delete: DeleteSelection(); break;
    case EditorMI_SelectAll: engine_->Command(C::SelectAll, 0); break;
    case EditorMI_Find: OpenFind(false); break;
    case EditorMI_Replace: OpenFind(true); break;
    case EditorMI_GotoLine:
        engine_->Command(C::GotoLine, 0);
        engine_->Update(32, 1);
        break;
    case EditorMI_Font: ChooseFont(); break;
    case EditorMI_Indent: engine_->Command(C::Indent, 0); break;
    case EditorMI_Unindent: engine_->Command(C::Unindent, 0); break;
    case EditorMI_InsertFile:
        engine_->Command(C::ReadBlock, 0);
        engine_->Update(kUpdateAll, 1);
        break;
    case EditorMI_ToggleBreakpoint: ToggleBreakpoint(); break;
    case EditorMI_ClearFileBreakpoints: ClearBreakpoints(); break;
    case EditorMI_RunToCursor: RunToCursor(); break;
    default: return false;
    }
    afterCommand();
    return true;
}

// --- operations over all editors ---

void Editor::UpdateEditors() {
    for (Editor* e : editorList) {
        e->engine_->Update(kUpdateAll, 1);
        if (e->edit_) e->edit_->Invalidate();
        e->RefreshStatus();
    }
}

void Editor::JumpToLine(unsigned long line, int column) {
    if (!line) return;
    engine_->GotoPosition(column, long(line), 1);
    engine_->Update(kUpdateAll, 1);
    afterCommand();
}

// Matches the path as given, its full form, or the path used towards the debugger; the first match
// in list order wins. An empty path matches nothing.
Editor* Editor::FindEditor(const std::string& path) {
    if (path.empty()) return nullptr;
    std::string full = platform::fullPath(path);
    for (Editor* e : editorList)
        if (e->filePath_ == path || e->filePath_ == full || e->debugPath_ == path) return e;
    return nullptr;
}

// Saves the editors that show as modified and have a file name. One failed save does not stop the
// rest; true means that at least one was saved. The walk uses a copy, so changes to editorList
// during a save cannot upset it.
bool Editor::SaveAllTitled() {
    bool saved = false;
    for (Editor* e : std::vector<Editor*>(editorList)) {
        if (!e->engine_ || !e->shownModified_ || e->filePath_ == "Untitled") continue;
        e->autoSave_.Stop();
        if (e->engine_->Save(nullptr, 1)) {
            saved = true;
            e->afterSave();
        }
        e->RefreshStatus();
    }
    return saved;
}

// The flag stops a second run from starting inside the first, should a file check or the work
// after it lead back here.
void Editor::EditorResynch() {
    static bool running = false;
    if (running) return;
    running = true;
    for (Editor* e : std::vector<Editor*>(editorList)) {
        // An earlier round may have closed this editor, so the copied pointer is looked up in the
        // live list before it is followed.
        if (std::find(editorList.begin(), editorList.end(), e) == editorList.end()) continue;
        e->engine_->Command(EditCommand::CheckFile, 0);
        e->afterCommand();
    }
    running = false;
}

// Nothing is cleared first; to replace the whole text, call Clear(true) before. The modified state
// is reset after the insertion, because the insertion itself is a change.
void Editor::SetEditText(const std::string& text, bool clearModified) {
    engine_->InsertText(text.data(), int(text.size()));
    if (clearModified) engine_->ClearModified();
    engine_->Update(kUpdateAll, 1);
    afterCommand();
}

void Editor::Clear(bool all) {
    if (all) engine_->Command(EditCommand::SelectAll, 0);
    engine_->Command(EditCommand::DeleteBlock, 0);
    engine_->Update(kUpdateAll, 1);
    afterCommand();
}

void Editor::SetReadOnly(bool on) {
    if (on)
        engine_->options |= kReadOnly;
    else
        engine_->options &= ~std::uint32_t(kReadOnly);
    RefreshStatus();
}

// Stops at the first editor that refuses; those asked before it may have been saved already.
bool Editor::CanClose() {
    for (Editor* e : std::vector<Editor*>(editorList))
        if (!e->SaveQuestion()) return false;
    return true;
}

Editor* Editor::GetEditor(int i) {
    return i >= 0 && std::size_t(i) < editorList.size() ? editorList[std::size_t(i)] : nullptr;
}

Editor* Editor::GetTopEditor() {
    if (editorList.empty()) return nullptr;
    if (editorList.size() == 1) return editorList.front();
    Editor* top = nullptr;
    unsigned best = 1000;
    for (Editor* e : editorList) {
        // An index of -1 turns into the largest unsigned value, so an editor without a frame is
        // never chosen here. If no editor qualifies, the first in the list is returned.
        unsigned z = unsigned(zIndexOf(e));
        if (z < best) {
            best = z;
            top = e;
        }
    }
    return top ? top : editorList.front();
}

// Picks the smallest z-order index again and again, then stores the result reversed: indexes 2, 0,
// 1 are taken as 0, 1, 2 and stored as 2, 1, 0. Each round removes one entry even if no index is
// below 1000, so the loop ends.
void Editor::Sort() {
    std::vector<Editor*> taken;
    while (!editorList.empty()) {
        int best = 1000;
        std::size_t at = 0;
        for (std::size_t i = 0; i < editorList.size(); ++i) {
            int z = zIndexOf(editorList[i]);
            if (z < best) {
                best = z;
                at = i;
            }
        }
        taken.push_back(editorList[at]);
        editorList.erase(editorList.begin() + long(at));
    }
    editorList.assign(taken.rbegin(), taken.rend());
}

// Moves this editor to the place of the editor with the smallest index, not to index 0: with
// another child at 0 and editors at 1 and 3, the one at 3 goes to 1 and the child at 0 keeps its
// place.
void Editor::BringForward() {
    if (editorList.size() < 2 || !GetFrame()) return;
    int own = zIndexOf(this);
    if (own == 0) return;
    int smallest = 1000;
    for (Editor* e : editorList) {
        int z = zIndexOf(e);
        if (z >= 0 && z < smallest) smallest = z;
    }
    if (own == smallest || smallest == 1000) return;
    GetFrame()->PlaceAt(this, smallest);
}

// Returns a static buffer that the next call overwrites, so copy the text at once. A block of more
// than 64 characters gives empty text, not a cut one. Of several lines the first is returned:
// "ab", a newline and "cd" give "ab".
char* Editor::GetActiveSelection() {
    static char selection[65];
    selection[0] = 0;
    Editor* top = GetTopEditor();
    if (!top || !top->engine_->HasBlock()) return selection;
    int length = top->engine_->GetBlockTextLength('\n');
    if (length <= 0 || length > 64) return selection;
    std::string text(std::size_t(length) + 1, '\0');
    top->engine_->GetBlockText(text.data(), length + 1, '\n', nullptr);
    text.resize(std::size_t(length));
    text = text.substr(0, text.find('\n'));
    std::snprintf(selection, sizeof selection, "%s", text.c_str());
    return selection;
}

WPrintDialog* Editor::GetPrintDialog() {
    // Created on first use and shared by all editors, so what is set in it lasts for the program's
    // run.
    static WPrintDialog dialog;
    return &dialog;
}

WPageSetupDialog* Editor::GetPageDialog() {
    static WPageSetupDialog dialog;
    return &dialog;
}

// Returns true when the file does not exist; both texts are then empty and size is left untouched.
bool Editor::GetFileTimeDateText(const std::string& path, std::string& time, std::string& date,
                                 unsigned long* size) {
    time.clear();
    date.clear();
    platform::FileStamp stamp = platform::fileStamp(path);
    if (!stamp.exists) return true;
    std::tm local = platform::localTime(std::time_t(stamp.modifiedNs / 1000000000));
    char buffer[256];
    if (std::strftime(buffer, sizeof buffer, "%X", &local)) time = buffer;
    if (std::strftime(buffer, sizeof buffer, "%x", &local)) date = buffer;
    if (size) *size = static_cast<unsigned long>(stamp.size);
    return false;
}

void Editor::PageProperties(WWindow* parent) {
    WPageSetupDialog* dialog = GetPageDialog();
    std::vector<unsigned char> stored = editorStore().GetBinary("Editor Options", "Print margins");
    auto word = [&](int i) {
        std::uint32_t v = 0;
        // The lowest byte is stored first: the bytes 10 27 00 00 are read from the last to the
        // first and give 0x2710, or 10000. This indexes without a check, so the size of 16 is
        // tested before the first call.
        for (int b = 3; b >= 0; --b) v = v << 8 | stored[std::size_t(4 * i + b)];
        return int(v);
    };
    if (stored.size() == 16) {
        dialog->margins.left = word(0);
        dialog->margins.top = word(1);
        dialog->margins.right = word(2);
        dialog->margins.bottom = word(3);
    }
    if (!dialog->Execute(parent, "Printer page setup")) return;
    std::vector<unsigned char> bytes;
    for (int v :
         {dialog->margins.left, dialog->margins.top, dialog->margins.right, dialog->margins.bottom})
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<unsigned char>(unsigned(v) >> 8 * b));
    editorStore().SetBinary("Editor Options", "Print margins", bytes);
}

// Returns 0 when an open editor was reused, 1 for a new one, and -1 on failure with editor set to
// null. The caller's path is changed in place when an extension is added.
int Editor::OpenEditor(Editor*& editor, WMDIParent* parent, std::string& path, unsigned line,
                       bool mustExist) {
    // With the list c,h a missing "main" becomes "main.c" if that exists, else "main.h". If
    // neither exists, or the path already has an extension, it stays as it is.
    if (!path.empty() && path != "Untitled" && !hasExtension(path) && !platform::pathExists(path))
        for (const std::string& ext : tryExtensions(editorSettings().tryList))
            if (platform::pathExists(path + "." + ext)) {
                path += "." + ext;
                break;
            }
    if (Editor* e = FindEditor(path)) {
        editor = e;
        if (line) {
            e->engine_->GotoLine(long(line), 1);
            e->engine_->Update(kUpdateAll, 1);
        }
        e->RefreshStatus();
        if (e->GetWindowState() == WWindowState::Minimized) e->SetWindowState(WWindowState::Normal);
        e->Show();
        e->Activate();
        e->afterCommand();
        return 0;
    }
    auto* e = new Editor();
    if (!e->Create(parent)) {
        // Creation failed, so the editor is deleted here; once Create has succeeded, deletion is
        // left to the frame.
        delete e;
        editor = nullptr;
        return -1;
    }
    if (!e->LoadFile(path, mustExist)) {
        editor = nullptr;
        if (mustExist) {
            e->closing();
            e->Hide();
            // The frame deletes it (nothing may delete a window inside its own creation).
            if (parent) parent->PostUserEvent(reinterpret_cast<intptr_t>(e));
            return -1;
        }
        editor = e;
        return 1;
    }
    EditorDebugLink* link = editorDebugLink();
    if (link && link->Debugging()) {
        // Breakpoints and the program-counter mark are asked for after the load, because they
        // refer to lines that the editor does not hold before it.
        link->RefreshBreakpoints();
        long pcLine = 0;
        const char* pcFile = link->PCSource(pcLine);
        if (pcFile && e->IsFile(pcFile)) e->ShowPC(pcLine);
    }
    e->engine_->Update(kUpdateAll, 1);
    // The jump is posted to the text window, so it happens after the steps below have shown and
    // activated the editor.
    if (line) e->edit_->PostUserEvent(intptr_t(line));
    e->DebugState();
    e->Show();
    e->Activate();
    e->afterCommand();
    editor = e;
    return 1;
}
