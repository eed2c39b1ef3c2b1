/*
 * Connects one text engine to a child window: keys, characters, commands and menu actions change
 * the engine, then afterCommand refreshes the status row and asks for a repaint, which scrolls to
 * the cursor and draws. The engine's own questions and error reports come back through
 * editorWindowHook as message boxes and dialogs. Open windows share one list, one find dialog and
 * one "some text is modified" flag, so a window must leave the list before menus are refreshed.
 * Create has to succeed before anything else is called, since it makes the engine and the
 * controls.
 */
#include "editor/editor_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "editor/dialogs.h"
#include "editor/find_request.h"
#include "editor/settings.h"
#include "editor/key_bindings.h"
#include "platform/ui/dialogs.h"
#include "common/folders.h"
#include "common/profile.h"
#include "platform/base/file_system.h"
#include "platform/base/registered_messages.h"
#include "platform/base/text.h"
#include "platform/base/text_store_files.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/print_dialogs.h"
#include "platform/ui/printer.h"

// Holds the open windows: Create adds a window as its last step but one, and closing() or the
// destructor takes it out. The list does not own them.
std::vector<Editor*> Editor::editorList;
Editor* Editor::pcEditor = nullptr;
// Five minutes, 300000 ms. RefreshStatus starts no countdown when this is zero or negative.
int Editor::autoSaveMilliseconds = 5 * 60000;
// Switches highlighting for all editors, but PaintInto also needs a highlighter with a language
// and otherwise paints plain text.
bool Editor::syntaxHighlight = true;
// How the hook answers a reload request: 0 reloads without asking, 1 asks only when the engine
// passes a nonzero number, 2 asks each time, and a value outside this range declines.
int reloadSetting = 1;

namespace {

// The status labels take the ids 200 to 207, so field i is control kStatusBase + i. Create
// collects them in that order, and setStatus depends on it.
constexpr int kStatusBase = 200;
constexpr int kStatusFields = 8;

WDialogTemplate editorTemplate() {
    WDialogTemplate t;
    t.caption = "Editor";
    t.cx = 420;
    t.cy = 230;
    t.font = "8.MS Sans Serif";
    t.controls.push_back({WControlKind::Custom, Editor::kEditId, "_edit", 0, 0, 410, 208, 0});
    t.controls.push_back(
        {WControlKind::ScrollBar, Editor::kVScrollId, "", 410, 0, 10, 208, SBS_VERT});
    t.controls.push_back({WControlKind::ScrollBar, Editor::kHScrollId, "", 0, 208, 410, 10, 0});
    // The fields run left to right with a gap of 2: they start at 0, 122, 172, 218 and so on, and
    // the last one ends at 364, inside the 420 wide window. A wider field pushes all later ones to
    // the right.
    const int widths[kStatusFields] = {120, 48, 44, 48, 22, 24, 22, 22};
    int x = 0;
    for (int i = 0; i < kStatusFields; ++i) {
        t.controls.push_back({WControlKind::Label, kStatusBase + i, "", x, 220, widths[i], 10, 0});
        x += widths[i] + 2;
    }
    Editor::AddToolbarControls(t);
    return t;
}

// The pattern may hold one %s and no other conversion. The buffer is the length of both strings
// plus 16, so the result is not cut, and a percent sign in a file name is harmless because the
// name is an argument and not the pattern.
std::string format(const char* f, const std::string& s) {
    std::vector<char> b(s.size() + std::strlen(f) + 16);
    std::snprintf(b.data(), b.size(), f, s.c_str());
    return b.data();
}

// "/src/a.c" gives "a.c"; a name without a slash comes back whole, and a path ending in a slash
// gives an empty string.
std::string fileNameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The engine's single way to reach the user. The result follows the message box codes: 6 is yes, 7
// no and 2 cancel, while 1 means that a request was filled in through its output. Plain notices
// return 2, as does any code not listed. The text may be null for messages that carry none, hence
// the tests before it is used.
int editorWindowHook(int code, const void* argument, long number, void* output) {
    const char* text = static_cast<const char*>(argument);
    auto box = [](const std::string& t, const char* caption, unsigned style) {
        return int(WMessageBox::Show(nullptr, t, caption, style));
    };
    switch (code) {
    case kMsgNoMemory:
        box("Not enough memory to complete operation", "Editor Error", MB_ICONERROR);
        return 2;
    case kMsgReadError:
        box(format("Error reading file %s", text ? text : ""), "Editor Error", MB_ICONERROR);
        return 2;
    case kMsgWriteError:
        box(format("Error writing to %s", text ? text : ""), "Editor Error", MB_ICONERROR);
        return 2;
    case kMsgCreateError:
        box(format("Error creating file %s", text ? text : ""), "Editor Error", MB_ICONERROR);
        return 2;
    case kMsgSwapSeek: box("Bad seek on swap file!", "Editor Error", MB_ICONERROR); return 2;
    case kMsgSwapIo: box("Could not read/write swap file!", "Editor Error", MB_ICONERROR); return 2;
    case kMsgText: box(text ? text : "", "Editor Information", MB_ICONWARNING); return 2;
    case kMsgCancelled:
        box("Operation cancelled by user", "Editor Information", MB_ICONWARNING);
        return 2;
    case kMsgLongLines:
        box("Long lines were split when loaded", "Editor Information", MB_ICONWARNING);
        return 2;
    case kMsgLineTooLong:
        box("Line would be too long", "Editor Information", MB_ICONWARNING);
        return 2;
    case kReqGotoLine: {
        EditorGotoFDX record;
        EditorGoto dialog(&record, editorDebugging && editorDebugging());
        if (!dialog.Run(nullptr)) return 2;
        // This request returns its text through argument itself, despite the const type, so the
        // caller must pass writable memory there. The kind of target chosen goes separately
        // through output, which may be null.
        copyGotoText(static_cast<char*>(const_cast<void*>(argument)), number, record.text);
        if (output) *static_cast<int*>(output) = int(record.choice);
        return 1;
    }
    case kReqFind:
    case kReqReplace:
        if (output) *static_cast<FindRecord*>(output) = findSettings();
        // A replace with the "replace all" option answers 6 instead of 1, so the engine can tell
        // it from a single replace. The find settings are copied out in both cases.
        return code == kReqReplace && (findSettings().options & kFindReplaceAll) ? 6 : 1;
    // Answers yes without asking.
    case kReqConfirmReplace: return 6;
    case kMsgNotFound: box("Find string not found.", "Find", MB_ICONWARNING); return 2;
    case kReqReadBlock:
    case kReqWriteBlock:
    case kReqSaveAs: {
        const char* title = code == kReqReadBlock    ? "Read Block"
                            : code == kReqWriteBlock ? "Save Block"
                                                     : "Save File As";
        // The engine's initial name ("*." and the block-file pattern) starts the dialog.
        const std::string start = text ? text : "";
        std::optional<std::string> chosen =
            code == kReqReadBlock
                ? WCommonDialogs::OpenFile(nullptr, title, "All Files (*)", start)
                : WCommonDialogs::SaveFile(nullptr, title, "All Files (*)", start);
        // The name and its terminating zero must fit in number characters: with 260, a name of 259
        // passes and one of 260 is refused. A refusal looks the same to the engine as Cancel.
        if (!chosen || chosen->empty() || chosen->size() >= std::size_t(number)) return 2;
        copyGotoText(static_cast<char*>(output), number, *chosen);
        return 1;
    }
    case kReqSaveUntitled:
        return box("Save untitled file?", "Untitled File", MB_YESNOCANCEL | MB_ICONQUESTION);
    case kReqSaveModified:
        return box(format("%s has been modified.  Save?", text ? text : ""), "Modified File",
                   MB_YESNOCANCEL | MB_ICONQUESTION);
    case kReqReload:
        // The answer 6 is the message box's yes, so the engine reloads as if the user had agreed.
        if (reloadSetting == 0 || (reloadSetting == 1 && number == 0)) return 6;
        if (reloadSetting > 2 || reloadSetting < 0) return 2;
        return box(
            format("The file '%s' being edited has been modified and saved.  Reload from disk?",
                   text ? text : ""),
            "Reload File", MB_YESNO | MB_ICONQUESTION);
    case kReqRecover:
        return box(format("Prior unsaved changes for file %s exist.  Recover these changes?",
                          text ? text : ""),
                   "Recover changes", MB_YESNO | MB_ICONQUESTION);
    default: return 2;
    }
}

Editor::Editor() = default;

// Works both after a normal close and for a window that never went through one. The timer and menu
// handlers go first because their callbacks use this object, and the shared pointers to it are
// cleared before it disappears.
Editor::~Editor() {
    autoSave_.Stop();
    removeMenuHandlers();
    if (pcEditor == this) pcEditor = nullptr;
    if (EditorFind::dialog && EditorFind::dialog->target == this)
        EditorFind::dialog->target = nullptr;
    // Looked up before the erase: a window that closing() already removed is not listed, and its
    // menus were refreshed then.
    bool listed = std::find(editorList.begin(), editorList.end(), this) != editorList.end();
    editorList.erase(std::remove(editorList.begin(), editorList.end(), this), editorList.end());
    // A window destroyed without its close road (with its frame) takes its modified text away
    // from "Save all" as a close does.
    if (listed) {
        enableAfterClose();
        RefreshOthersModified();
    }
    // The find dialog is shared, so the last editor to be destroyed also destroys it. Resetting
    // the pointer lets OpenFind make a new one later.
    if (editorList.empty() && EditorFind::dialog) {
        EditorFind::dialog->Destroy();
        delete EditorFind::dialog;
        EditorFind::dialog = nullptr;
    }
}

// Counts the windows still in the list, so callers must erase the closing one first. "Close
// inactive" needs two or more: with a single window left there is no inactive one.
void Editor::enableAfterClose() {
    std::size_t left = editorList.size();
    for (int item : {EditorMI_SelectAll, EditorMI_SaveAs, EditorMI_CloseEditors})
        if (WMenuItem* m = MenuItem(item)) m->Enable(left > 0);
    if (WMenuItem* m = MenuItem(EditorMI_CloseInactive)) m->Enable(left > 1);
}

// Messages are named by string and registered to get their number. The result is 0 when the window
// has no frame, so callers cannot tell that from a frame that answers 0.
intptr_t Editor::sendToFrame(const char* message, intptr_t wParam, intptr_t lParam) {
    if (!GetFrame()) return 0;
    return GetFrame()->SendMessage(platform::registerWindowMessage(message), wParam, lParam);
}

// Detaches the window from all shared state while the object itself lives on until the frame
// deletes it. The closed_ flag makes a second call do nothing and stops later close requests.
void Editor::closing() {
    if (closed_) return;
    closed_ = true;
    autoSave_.Stop();
    removeMenuHandlers();
    if (pcEditor == this) pcEditor = nullptr;
    editorList.erase(std::remove(editorList.begin(), editorList.end(), this), editorList.end());
    enableAfterClose();
    RefreshOthersModified();
}

// Returns false when the window or its edit control cannot be made; by then the window has not
// been listed, nor the frame told. The engine is created before the window because the event
// handlers use it without testing for null.
bool Editor::Create(WMDIParent* parent) {
    // The hook belongs to the engine code as a whole and not to one window, so it is set once, by
    // the first Create.
    static bool hooked = false;
    if (!hooked) {
        setMessageHook(editorWindowHook);
        hooked = true;
    }
    EditorCommands::BuildDefaults();
    ReadEditorSettings();
    engine_ = std::make_unique<TarnwickEditor>(32, nullptr, 1);
    const EditorSettings& s = editorSettings();
    engine_->SetFontAndColors(WFont::FromDescription(s.font), WColor(s.textColor),
                              WColor(s.backColor), WColor(s.selectTextColor),
                              WColor(s.selectBackColor));
    // Must be registered before WMDIChild::Create, which raises this event. It fills edit_ and
    // status_, and the test of edit_ after that call relies on it.
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        CreateControls();
        edit_ = dynamic_cast<WPaintBox*>(GetControl(kEditId));
        for (int i = 0; i < kStatusFields; ++i)
            status_.push_back(dynamic_cast<WLabel*>(GetControl(kStatusBase + i)));
        return false;
    });
    static const WDialogTemplate kTemplate = editorTemplate();
    if (!WMDIChild::Create(parent, kTemplate) || !edit_) return false;
    edit_->SetName("_edit");
    buildControls();
    edit_->AddEventHandler(WEventId::Paint, [this](WEventData& d) {
        WRect r = edit_->GetClientRectangle();
        PaintInto(*d.canvas, r.w, r.h);
        return true;
    });
    // Asks whether this window wants the key before others get it; Key then has to handle what
    // TakesKey claimed.
    edit_->AddEventHandler(WEventId::KeyFilter, [this](WEventData& d) {
        return TakesKey(int(d.wParam), d.modifiers);
    });
    edit_->AddEventHandler(WEventId::KeyDown,
                           [this](WEventData& d) { return Key(int(d.wParam), d.modifiers); });
    // Accelerator commands (the popup's keys while the focus is elsewhere in the window, and
    // commands sent as accelerators); none while a prefix or literal is pending.
    AddEventHandler(WEventId::Command, [this](WEventData& d) {
        // The high word tells the source, 1 for an accelerator, and the low word is the command:
        // 0x00012710 runs command 10000. Other sources return false and are left to their own
        // handlers.
        if ((d.wParam >> 16) != 1 || prefixState_ != 0) return false;
        return RunCommand(int(d.wParam & 0xFFFF), WApplication::KeyboardModifiers() & FSHIFT);
    });
    edit_->AddEventHandler(WEventId::Character, [this](WEventData& d) {
        Character(int(d.wParam));
        return true;
    });
    // A line posted by OpenEditor: the cursor goes there once the window is shown.
    edit_->AddEventHandler(WEventId::User, [this](WEventData& d) {
        // Lines count from 1, so zero or less means there is no line to go to.
        if (d.wParam > 0) {
            engine_->GotoLine(long(d.wParam), 1);
            engine_->Update(44, 1);
            afterCommand();
        }
        return true;
    });
    AddEventHandler(WEventId::User, [this](WEventData& d) {
        if (d.wParam == kCloseRequest && !closed_) Close();
        return true;
    });
    // A true result here stops the close. It is returned when a save fails or the user cancels, so
    // unsaved text keeps its window open.
    AddEventHandler(WEventId::QueryClose, [this](WEventData&) {
        // Save-on-close saves without asking; Shift held brings the question back.
        if (editorSettings().saveOnClose() && !(WApplication::KeyboardModifiers() & FSHIFT) &&
            engine_->isModified())
            return !Save();
        return !SaveQuestion();
    });
    AddEventHandler(WEventId::Close, [this](WEventData&) {
        closing();
        Hide();
        // The frame deletes the window; nothing is deleted inside its own handlers.
        if (GetFrame()) GetFrame()->PostUserEvent(reinterpret_cast<intptr_t>(this));
        return true;
    });
    // The shared find dialog follows the active window, so its next search works on this text. The
    // file check comes after the frame has been told, and afterCommand then shows whatever the
    // check changed.
    AddEventHandler(WEventId::Activate, [this](WEventData&) {
        if (EditorFind::dialog) EditorFind::dialog->target = this;
        RefreshStatus();
        sendToFrame("CMDeditorOpen", 0, reinterpret_cast<intptr_t>(this));
        engine_->Command(EditCommand::CheckFile, 0);
        afterCommand();
        return false;
    });
    autoSave_.AddEventHandler(WEventId::Timer, [this](WEventData&) {
        AutoSaveTick();
        return true;
    });
    for (int item : {EditorMI_SaveAs, EditorMI_SelectAll, EditorMI_CloseEditors,
                     EditorMI_CloseInactive, EditorMI_Print})
        if (WMenuItem* m = MenuItem(item)) m->Enable(true);
    // Set directly because setSomeModified touches the menu only when the flag changes, and
    // opening a window does not change it.
    if (WMenuItem* m = MenuItem(EditorMI_SaveAll)) m->Enable(someModified);
    installMenuHandlers();
    sendToFrame("CMDregisterChildWindow", 0, reinterpret_cast<intptr_t>(this));
    // Listed only now, when engine, controls and handlers exist, because other code walks the list
    // and calls into its windows.
    editorList.push_back(this);
    RefreshStatus();
    return true;
}

// "Untitled" is a marker as well as a title: Save turns into SaveAs on seeing it, and
// RefreshStatus starts no auto-save. debugPath_ holds the same file relative to a folder, so
// IsFile can recognise either form.
void Editor::Retitle(const std::string& path) {
    if (path.empty() || path == "Untitled") {
        filePath_ = debugPath_ = "Untitled";
    } else {
        filePath_ = path.substr(0, 512);
        debugPath_ = GetRelativeFolder(std::string(), filePath_);
    }
    SetText("Editor: " + filePath_);
}

// Compares with the stored full and relative names first. Only a path starting with a slash is
// worth resolving and comparing again; a relative one that differs from debugPath_ does not match.
bool Editor::IsFile(const std::string& path) const {
    if (path.empty()) return false;
    return path == filePath_ || path == debugPath_ ||
           (path[0] == '/' && platform::fullPath(path) == filePath_);
}

// An empty name or "Untitled" only sets the title and loads nothing. With mustExist false a path
// that does not exist goes on, so a window can be opened for a file still to be written.
bool Editor::LoadFile(const std::string& path, bool mustExist) {
    if (path.empty() || path == "Untitled") {
        Retitle("Untitled");
        return true;
    }
    std::string full = platform::fullPath(path);
    // Only a file that is there may be shown when it must exist; a folder is never a text.
    if (platform::isDirectory(full) || (mustExist && !platform::pathExists(full))) return false;
    // The name is set before the load because RefreshStatus below reads filePath_ to decide about
    // auto-save.
    Retitle(full);
    engine_->LoadFile(full.c_str());
    engine_->Update(kUpdateAll, 1);
    RefreshStatus();
    edit_->Invalidate();
    sendToFrame("CMDeditorOpen", 0, reinterpret_cast<intptr_t>(this));
    return true;
}

// The order matters: the font must be measured before the cursor can be placed in rows and
// columns, and the view must be settled before the scroll bars and the text are drawn from it.
void Editor::PaintInto(WCanvas& canvas, int width, int height) {
    // Measuring needs a canvas, so it waits for the first paint and is repeated after
    // ApplyFontAndColors clears the flag.
    if (!measured_) {
        engine_->MeasureFont(canvas);
        measured_ = true;
    }
    engine_->Resize(width, height);
    // Only a paint that follows a command moves the view to the cursor. Other repaints leave it
    // alone, so the user can scroll away from the cursor.
    if (followCursor_) keepCursorInView(width, height);
    followCursor_ = false;
    syncScrollBars();
    if (syntaxHighlight && engine_->highlighter() && engine_->highlighter()->language())
        engine_->PaintHighlighted(canvas, width, height, true);
    else
        engine_->Paint(canvas, width, height, true);
    // The caret: a bar in insert mode, a block in overwrite mode.
    int x = engine_->gutterWidth +
            (engine_->displayColumn() - engine_->firstColumn) * engine_->charWidth;
    int y = int(engine_->cursorLine() - engine_->firstLine - 1) * engine_->rowHeight;
    int w = editorInsertMode() ? 2 : std::max(2, engine_->charWidth);
    canvas.FillRectangle(WRect{x, y, w, engine_->rowHeight}, WColor(0, 0, 0));
    engine_->updateWord = 0;
}

void Editor::keepCursorInView(int width, int height) {
    long top = engine_->firstLine;
    if (engine_->cursorLine() <= top) engine_->firstLine = engine_->cursorLine() - 1;
    // At least one row even in a window lower than a line, so the sums below still place the
    // cursor.
    int rows = std::max(1, height / engine_->rowHeight);
    if (engine_->cursorLine() > top + rows) engine_->firstLine = engine_->cursorLine() - rows;
    if (engine_->displayColumn() < engine_->firstColumn)
        engine_->firstColumn = engine_->displayColumn();
    // One column is held back so that the caret's cell stays inside the right edge. With width
    // 650, gutter 10 and characters of 8 pixels, columns is 79, and a cursor in column 100 sets
    // firstColumn to 21.
    int columns = std::max(1, (width - engine_->gutterWidth) / engine_->charWidth - 1);
    if (engine_->displayColumn() > engine_->firstColumn + columns)
        engine_->firstColumn = engine_->displayColumn() - columns;
}

// Out-of-range fields and labels that were not found are ignored, so callers need no tests.
void Editor::setStatus(int field, const std::string& text) {
    if (field >= 0 && field < int(status_.size()) && status_[field]) status_[field]->SetText(text);
}

std::string Editor::StatusField(int field) const {
    return field >= 0 && field < int(status_.size()) && status_[field] ? status_[field]->GetText()
                                                                       : std::string();
}

bool Editor::someModified = false;

// Works from the state each window last showed and does not ask the engines. A window must
// therefore store its own shownModified_ before calling this, as RefreshStatus does.
void Editor::RefreshOthersModified() {
    bool any = false;
    for (Editor* e : editorList) any = any || e->shownModified_;
    setSomeModified(any);
}

// Returns early when nothing changes, because RefreshStatus can call it often and the rest visits
// every open window's toolbar.
void Editor::setSomeModified(bool on) {
    if (on == someModified) return;
    someModified = on;
    if (WMenuItem* m = MenuItem(EditorMI_SaveAll)) m->Enable(on);
    for (Editor* e : editorList)
        if (WCommandButton* b = e->ToolButton(false, 105)) b->Enable(on);
}

// Brings menus, tools and status fields in line with the engine, and also starts the auto-save
// countdown. It compares with the shown values to avoid rewriting fields that have not changed;
// statusForce_ overrides that for the modified field.
void Editor::RefreshStatus() {
    bool modified = engine_->isModified();
    bool readOnly = engine_->options & kReadOnly;
    // The countdown runs from the first change not yet in a copy: restarting it at every key
    // would put the copy off for as long as the user keeps typing.
    if (!statusForce_ && modified && autoSaveMilliseconds > 0 && filePath_ != "Untitled" &&
        !autoSave_.IsRunning())
        autoSave_.Start(autoSaveMilliseconds, 1);
    int canUndo = 0, canRedo = 0;
    if (engine_->store()) engine_->store()->getUndoState(&canUndo, &canRedo);
    // An edit still held in the current line is not yet in the store's undo state, so it is
    // counted separately.
    canUndo = canUndo || engine_->lineModified();
    bool block = engine_->HasBlock();
    auto item = [](int i, bool on) {
        if (WMenuItem* m = MenuItem(i)) m->Enable(on);
    };
    item(EditorMI_Save, modified);
    item(EditorMI_Undo, canUndo);
    item(EditorMI_Redo, canRedo);
    item(EditorMI_Cut, block);
    item(EditorMI_Copy, block);
    item(EditorMI_Delete, block);
    item(EditorMI_Paste, WClipboard::HasText());
    enableTools();
    // statusForce_ is set after an auto-save: the text may be as modified as before, yet field 3
    // reads "Auto-saved!" and has to be written again.
    if (modified != shownModified_ || statusForce_) {
        statusForce_ = false;
        shownModified_ = modified;
        if (modified)
            setSomeModified(true);
        else
            RefreshOthersModified();
        setStatus(3, modified ? "Modified" : "");
    }
    if (engine_->cursorLine() != shownLine_)
        setStatus(1, "Line: " + std::to_string(engine_->cursorLine()));
    // Columns count from 0 inside and from 1 on screen: column 0 shows as "Col: 1".
    if (engine_->displayColumn() != shownColumn_)
        setStatus(2, "Col: " + std::to_string(engine_->displayColumn() + 1));
    setStatus(4, editorInsertMode() ? "INS" : "OVR");
    setStatus(7, readOnly ? "R/O" : "");
    shownModified_ = modified;
    shownLine_ = engine_->cursorLine();
    shownColumn_ = engine_->displayColumn();
}

// Writes through the engine's Save and not SaveFile, so the frame gets no CMDeditorSave message.
// If the write fails, the timer is already stopped and a later RefreshStatus starts a new
// countdown while the text is modified.
void Editor::AutoSaveTick() {
    autoSave_.Stop();
    if (engine_->Save(nullptr, 0)) {
        setStatus(3, "Auto-saved!");
        statusForce_ = true;
    }
}

// The message carries a pointer into filePath_, which the next Retitle may invalidate. SaveAs
// retitles first so that the frame receives the new name.
void Editor::afterSave() {
    sendToFrame("CMDeditorSave", reinterpret_cast<intptr_t>(filePath_.c_str()), 0);
}

// True means that nothing is left to save, also when there was nothing to do. The close handlers
// rely on false for a failed or cancelled save. After a failure RefreshStatus restarts the
// auto-save countdown if the text is still modified.
bool Editor::Save() {
    if (filePath_ == "Untitled") return SaveAs();
    if (!engine_->isModified()) return true;
    autoSave_.Stop();
    bool ok = engine_->SaveFile(nullptr);
    if (ok) afterSave();
    RefreshStatus();
    return ok;
}

bool Editor::SaveAs() {
    std::string start = filePath_ == "Untitled" ? platform::currentFolder() + "/" : filePath_;
    std::optional<std::string> chosen = WCommonDialogs::SaveFile(
        this, "Save File As", "C files (*.c;*.h);;Assembler files (*.asm;*.inc);;All files (*)",
        start);
    if (!chosen || chosen->empty()) return false;
    std::string name = platform::fullPath(*chosen);
    if (FindEditor(name)) {
        WMessageBox::Show(this, format("File '%s' is already opened and cannot be saved to.", name),
                          "Editor", MB_ICONWARNING);
        return false;
    }
    autoSave_.Stop();
    // The text must be written again under the new name even when it is not modified.
    engine_->store()->modified = true;
    // On failure the window keeps its old name and highlighter; both change only after the text
    // has been written.
    if (!engine_->SaveFile(name.c_str())) {
        RefreshStatus();
        return false;
    }
    Retitle(name);
    // The new name may have another extension, so the highlighter is built again from it.
    engine_->SetHighlighter(std::make_unique<SHfile>(name.c_str()));
    afterSave();
    RefreshStatus();
    return true;
}

// True means the caller may go on and lose the window. After Yes that depends on the save, so
// cancelling the file dialog for an untitled text also keeps the window open; any answer other
// than Yes or No returns false.
bool Editor::SaveQuestion() {
    if (!engine_->isModified()) return true;
    int answer = int(WMessageBox::Show(this, format("Save changes to '%s'?", fileNameOf(filePath_)),
                                       "Editor", MB_YESNOCANCEL | MB_ICONWARNING));
    if (answer == IDYES) return Save();
    if (answer == IDNO) {
        // The user has refused the changes: the recovery copy that holds them goes too.
        autoSave_.Stop();
        engine_->DiscardRecovery();
        engine_->store()->modified = false;
        engine_->Command(EditCommand::RestoreLine, 0);
        RefreshStatus();
        return true;
    }
    return false;
}

// Both engine calls must get the same third value, or the length would not match the text. The
// buffer has one place more for the terminating zero, which is then cut off so that it does not
// reach the clipboard.
void Editor::Copy() {
    if (!engine_->HasBlock()) return;
    int n = engine_->GetBlockTextLength(13);
    std::string t(std::size_t(n) + 1, '\0');
    engine_->GetBlockText(t.data(), n + 1, 13, nullptr);
    t.resize(std::size_t(n));
    // The engine's text is Latin-1 and the clipboard's UTF-8; Paste converts the other way.
    WClipboard::SetText(platform::latin1ToUtf8(t));
    RefreshStatus();
}

void Editor::Cut() {
    if (!engine_->HasBlock()) return;
    // The text has to be copied before the block is deleted.
    Copy();
    engine_->Command(EditCommand::DeleteBlock, 0);
    afterCommand();
    if (editorDebugLink()) editorDebugLink()->CheckModify();
}

void Editor::Paste() {
    std::string t = platform::utf8ToLatin1(WClipboard::GetText());
    engine_->InsertText(t.data(), int(t.size()));
    afterCommand();
    if (editorDebugLink()) editorDebugLink()->CheckModify();
}

void Editor::DeleteSelection() {
    engine_->Command(EditCommand::DeleteBlock, 0);
    afterCommand();
    if (editorDebugLink()) editorDebugLink()->CheckModify();
}

bool Editor::Print() { return printEngine(this, *engine_, filePath_); }

// Prints without opening a window, using an engine that lives only for this call. The settings are
// read here because no editor may have been created yet to read them.
bool Editor::PrintFile(WWindow* parent, const std::string& path) {
    ReadEditorSettings();
    TarnwickEditor engine(32, nullptr, 1);
    const EditorSettings& s = editorSettings();
    engine.SetFontAndColors(WFont::FromDescription(s.font), WColor(s.textColor),
                            WColor(s.backColor), WColor(s.selectTextColor),
                            WColor(s.selectBackColor));
    if (!engine.LoadFile(path.c_str())) return false;
    return printEngine(parent, engine, path);
}

// Shared by the window's Print and PrintFile. The output file is the stored one if there is one,
// else what the dialog already holds, else the text's own name with ".pdf" added: "/src/a.c" gives
// "/src/a.c.pdf".
bool Editor::printEngine(WWindow* parent, TarnwickEditor& engine, const std::string& filePath) {
    WPrintDialog* dialog = GetPrintDialog();
    // The printer chosen last (our printers are files) comes from the settings.
    std::vector<unsigned char> stored =
        editorStore().GetBinary("Editor Options", "Printer default");
    if (!stored.empty()) dialog->outputFile.assign(stored.begin(), stored.end());
    if (dialog->outputFile.empty()) {
        std::string base =
            filePath == "Untitled" ? platform::currentFolder() + "/Untitled" : filePath;
        dialog->outputFile = base + ".pdf";
    }
    std::string name = fileNameOf(filePath);
    if (!dialog->Execute(parent, engine.HasBlock(), "Printing: " + name)) return false;
    // Stored only after the dialog was confirmed, so Cancel leaves the old choice.
    editorStore().SetBinary(
        "Editor Options", "Printer default",
        std::vector<unsigned char>(dialog->outputFile.begin(), dialog->outputFile.end()));
    // Margins: the page dialog's, or the stored ones when they are whole.
    WPageMargins margins = GetPageDialog()->margins;
    std::vector<unsigned char> m = editorStore().GetBinary("Editor Options", "Print margins");
    // Four 32-bit numbers, lowest byte first: left, top, right, bottom. The bytes 68, 1, 0, 0 give
    // 68 + 256 = 324. A stored value of any other length is ignored and the page dialog's margins
    // stay.
    if (m.size() == 16) {
        auto word = [&](int i) {
            return int(unsigned(m[std::size_t(4 * i)]) | unsigned(m[std::size_t(4 * i + 1)]) << 8 |
                       unsigned(m[std::size_t(4 * i + 2)]) << 16 |
                       unsigned(m[std::size_t(4 * i + 3)]) << 24);
        };
        margins = WPageMargins{word(0), word(1), word(2), word(3)};
    }
    engine.marginLeft = margins.left;
    engine.marginTop = margins.top;
    engine.marginRight = margins.right;
    engine.marginBottom = margins.bottom;
    std::string header = name, time, date;
    // A zero result means success here. Without a time and date the header is the bare file name.
    if (!GetFileTimeDateText(filePath, time, date, nullptr)) header += "  " + date + "  " + time;
    WPrinter printer;
    bool ok = printer.BeginPdf(dialog->outputFile, "Printing: " + name) &&
              engine.Print(printer, dialog->selectionOnly, header);
    // End() stands first so that it runs even when starting or printing failed; the other way
    // round, && would skip it and leave the printer unfinished.
    ok = printer.End() && ok;
    if (!ok)
        WMessageBox::Show(parent, format("Error writing to %s", dialog->outputFile), "Editor Error",
                          MB_ICONERROR);
    return ok;
}

// The font goes into the shared settings first because ApplyFontAndColors reads it from there. Of
// the open windows only this one is changed here.
void Editor::ChooseFont() {
    std::optional<WFont> font = WCommonDialogs::ChooseFont(this, "Select font", engine_->GetFont());
    if (!font || font->GetFamily().empty()) return;
    editorSettings().font = fontDescription(*font);
    ApplyFontAndColors();
    engine_->Update(kUpdateAll, 1);
    afterCommand();
    WriteEditorSettings();
}

void Editor::ApplyFontAndColors() {
    const EditorSettings& s = editorSettings();
    engine_->SetFontAndColors(WFont::FromDescription(s.font), WColor(s.textColor),
                              WColor(s.backColor), WColor(s.selectTextColor),
                              WColor(s.selectBackColor));
    measured_ = false;
}

// Puts back the text that the prefix or literal notice replaced in field 0. Without a pending
// state savedStatus_ may be stale, so it is not used.
void Editor::clearPrefix() {
    if (prefixState_) setStatus(0, savedStatus_);
    prefixState_ = 0;
}

// To be called after anything that may change the text or move the cursor: it makes the next paint
// scroll to the cursor.
void Editor::afterCommand() {
    followCursor_ = true;
    RefreshStatus();
    if (edit_) edit_->Invalidate();
}

namespace {
int keyTableModifiers(unsigned modifiers) {
    return ((modifiers & FSHIFT) ? kModShift : 0) | ((modifiers & FCONTROL) ? kModCtrl : 0) |
           ((modifiers & FALT) ? kModAlt : 0);
}
}  // namespace

// Modifiers must match exactly, so Ctrl+Shift+S does not find an entry for Ctrl+S. Modifier bits
// other than Shift, Ctrl and Alt are ignored.
const WAcceleratorEntry* Editor::accelerator(int vk, unsigned modifiers) const {
    for (const WAcceleratorEntry& a : GetAcceleratorTable().GetEntries())
        if (a.key == vk && a.modifiers == (modifiers & (FSHIFT | FCONTROL | FALT))) return &a;
    return nullptr;
}

bool Editor::TakesKey(int vk, unsigned modifiers) const {
    // A pending literal or prefix owns the next key; the key table comes before every
    // accelerator, and this window's accelerators before the frame's.
    return prefixState_ == 306 || (prefixState_ == 1 && EditorCommands::Pending()) ||
           EditorCommands::global().Binds(keyTableModifiers(modifiers), vk) ||
           accelerator(vk, modifiers);
}

// Tries the pending state, the key table, the accelerators and the built-in movement keys in that
// order, and the first match wins. False lets the key go on and arrive as a character.
// prefixState_ is 0 for none, 1 after a prefix key, 306 for a literal and -1 when the next
// character is to be dropped.
bool Editor::Key(int vk, unsigned modifiers) {
    namespace C = EditCommand;
    if (prefixState_ == 306) return false;  // the next key arrives as a character
    bool shift = modifiers & FSHIFT;
    // Read before Lookup, so that the test below sees the state from before this key.
    bool pending = EditorCommands::Pending();
    int command = EditorCommands::global().Lookup(keyTableModifiers(modifiers), vk);
    if (pending && prefixState_ == 1) {
        clearPrefix();
        if (!command) {
            prefixState_ = -1;  // the character of the key is dropped
            return false;
        }
    }
    if (command) return RunCommand(command, shift);
    if (const WAcceleratorEntry* a = accelerator(vk, modifiers)) {
        popupCommand(a->command);
        return true;
    }
    // Shift, Ctrl and Alt by themselves do nothing but count as handled.
    if (vk == 0x10 || vk == 0x11 || vk == 0x12) return true;
    // Ctrl selects the second command of a row: Left moves by a character, Ctrl+Left by a word.
    // Tab is different: Shift selects the second command, and the shift flag passed to the engine
    // is then 0.
    struct Nav {
        int vk, plain, ctrl;
    } nav[] = {{VK_TAB, C::Tab, C::BackTab},         {VK_PRIOR, C::PageUp, C::WindowTop},
               {VK_NEXT, C::PageDown, C::WindowBottom}, {VK_END, C::LineEnd, C::TextEnd},
               {VK_HOME, C::LineStart, C::TextStart},   {VK_LEFT, C::CursorLeft, C::WordLeft},
               {VK_UP, C::LineUp, C::ScrollUp},         {VK_RIGHT, C::CursorRight, C::WordRight},
               {VK_DOWN, C::LineDown, C::ScrollDown}};
    for (const Nav& n : nav)
        if (n.vk == vk) {
            int c = vk == VK_TAB ? (shift ? n.ctrl : n.plain)
                                 : ((modifiers & FCONTROL) ? n.ctrl : n.plain);
            engine_->Command(c, vk == VK_TAB ? 0 : shift);
            afterCommand();
            return true;
        }
    if (vk == VK_INSERT && !modifiers) {
        engine_->Command(C::ToggleInsert, 0);
        afterCommand();
        return true;
    }
    return false;
}

// Handles what needs the window, such as prefixes, literals, menu commands and find, and passes
// the rest to the engine. The early returns skip afterCommand, so a pending notice appears without
// moving the view.
bool Editor::RunCommand(int command, bool shift) {
    namespace C = EditCommand;
    if (command >= C::PrefixQuick && command <= C::PrefixQuick + 9) {
        savedStatus_ = StatusField(0);
        prefixState_ = 1;
        // The first three prefixes show as Q, K and P; offsets 3 to 9 also show P, since the index
        // stops at 2.
        setStatus(0, std::string(" Ctrl+") + "QKP"[std::min(command - C::PrefixQuick, 2)]);
        return true;
    }
    if (command == C::LiteralCharacter) {
        savedStatus_ = StatusField(0);
        prefixState_ = 306;
        setStatus(0, "Literal");
        return true;
    }
    if (command >= 10000 && command <= 10038) {
        popupCommand(command);
        return true;
    }
    if (command == C::FindNext) {
        // Without an earlier search there is nothing to repeat, so the dialog opens instead.
        if (EditorFind::searchedBefore)
            engine_->FindAndSelect();
        else
            OpenFind(false);
    } else {
        engine_->Command(command, shift);
    }
    afterCommand();
    return true;
}

void Editor::Character(int c) {
    // This character belongs to a key that followed a prefix but completed no command; it is
    // swallowed once and normal typing resumes.
    if (prefixState_ == -1) {
        prefixState_ = 0;
        return;
    }
    // Read before clearPrefix resets the state. A literal Enter is inserted as a character and
    // does not start a new line.
    bool literal = prefixState_ == 306;
    clearPrefix();
    if (c == '\r' && !literal)
        engine_->Command(EditCommand::NewLine, 0);
    else
        engine_->InsertChar(c, literal);
    afterCommand();
}

// All editors share one dialog, and Open points it at this window. The frame is told only when the
// dialog was newly made, and after Open has run.
void Editor::OpenFind(bool replaceMode) {
    bool made = !EditorFind::dialog;
    if (made) EditorFind::dialog = new EditorFind();
    EditorFind::dialog->Open(this, replaceMode);
    if (made) sendToFrame("CMDlocateFind", 0, reinterpret_cast<intptr_t>(EditorFind::dialog));
}
