#pragma once
// The editor window: an MDI child in which one TarnwickEditor shows and edits a source file,
// with a status bar, the key table, save questions and the auto-save of the recovery copy.
#include <memory>
#include <string>
#include <vector>

#include "debugger/core/breakpoints.h"
#include "editor/painted_editor.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/menu.h"

class WPrintDialog;
class WPageSetupDialog;

// The IDE's menu items that the editors drive, in the order the IDE hands them over.
enum EditorMI : int {
    EditorMI_New,
    EditorMI_Open,
    EditorMI_CloseEditors,
    EditorMI_CloseInactive,
    EditorMI_Save,
    EditorMI_SaveAs,
    EditorMI_SaveAll,
    EditorMI_Print,
    EditorMI_Undo,
    EditorMI_Redo,
    EditorMI_Cut,
    EditorMI_Copy,
    EditorMI_Paste,
    EditorMI_Delete,
    EditorMI_SelectAll,
    EditorMI_Find,
    EditorMI_Replace,
    EditorMI_GotoLine,
    EditorMI_Font,
    EditorMI_Indent,
    EditorMI_Unindent,
    EditorMI_InsertFile,
    EditorMI_ToggleBreakpoint,
    EditorMI_ClearFileBreakpoints,
    EditorMI_ClearAllBreakpoints,
    EditorMI_RunToCursor,
    EditorMI_Count
};

// "Auto-save changes when switching programs": the IDE saves every editor when it is left.
extern bool switchSaveEnabled;

// The debugger's breakpoint: its place, its mark in the editor, and the flag by which the
// debugger keeps the editor from deleting it.
using EditorBreakpoint = Breakpoint;

class Editor : public WMDIChild {
public:
    Editor();
    ~Editor() override;
    bool Create(WMDIParent* parent);
    // Loads a file (an empty path: "Untitled"); false when mustExist is set and it is missing.
    bool LoadFile(const std::string& path, bool mustExist);
    bool Save();
    // The question before closing: true when the window may close.
    bool SaveQuestion();
    void RefreshStatus();
    // Shows what a command from outside the window (the find dialog) did to the text: the
    // caret kept in view, the status and the text painted again.
    void ShowChanges() { afterCommand(); }
    void AutoSaveTick();
    TarnwickEditor* engine() const { return engine_.get(); }
    const std::string& filePath() const { return filePath_; }
    // The path relative to the current folder, under which the debugger knows the file.
    const std::string& debugPath() const { return debugPath_; }
    // Sets the full path, the debugger's path and the caption ("Untitled" or a path).
    void Retitle(const std::string& path);
    bool SaveAs();
    void JumpToLine(unsigned long line, int column);
    void SetEditText(const std::string& text, bool clearModified);
    void Clear(bool all);
    void SetReadOnly(bool on);
    // Brings the window above the other editors without activating it.
    void BringForward();
    bool IsActiveEditor() const;
    // Whether the window shows this file (its full path or the debugger's path).
    bool IsFile(const std::string& path) const;
    void Copy();
    void Cut();
    void Paste();
    void DeleteSelection();
    // Prints the file or the selection after the print dialog (to the file it names).
    bool Print();
    // Prints a file that no editor shows, after the same print dialog; false when it cannot be
    // read or the dialog is cancelled.
    static bool PrintFile(WWindow* parent, const std::string& path);
    // The font dialog; the chosen font becomes the editor font of every new window.
    void ChooseFont();
    // Deletes the breakpoints of this file.
    void ClearBreakpoints();
    // Works out whether the window shows a source of the debugged program; with the toolbar
    // the debug toolbar follows it.
    void DebugState(bool toolbar = true);
    bool DebugSource() const { return debugSource_; }
    bool DebugLive() const { return debugLive_; }
    void SetPCHere();
    void AddWatch();
    void DebugToolCommand(int id);
    // The hover tip's text for the mouse position in the edit area (empty: no tip).
    std::string HoverText(int x, int y);
    // Controls of the window: the edit area, its scroll bars, and the buttons of the main and
    // the debug toolbar (button n of a toolbar is control kMainToolBase or kDebugToolBase + n).
    static constexpr int kEditId = 102, kVScrollId = 103, kHScrollId = 104;
    static constexpr int kMainToolBase = 1000, kDebugToolBase = 1200;
    static void AddToolbarControls(WDialogTemplate& t);
    WCommandButton* ToolButton(bool debugBar, int id) const;
    bool ToolbarShown(bool debugBar) const { return debugBar ? debugBarShown_ : mainBarShown_; }
    void ShowToolbar(bool debugBar, bool on);
    WPopupMenu* PopupMenu() const { return popup_.get(); }
    // Opens the popup at a point of the edit area, with the debugger items enabled as they
    // may be used (nothing shows without a display).
    void OpenPopup(WPoint point);
    void EnablePopupItems();
    // The edit area's scroll step as its scroll bars give it: kinds of WScrollCode.
    void ScrollView(bool vertical, int code, int position);
    // A wheel turn over the edit area: two lines a notch.
    void Wheel(int delta);
    void Layout();
    WScrollBar* ScrollBar(bool vertical) const { return vertical ? vScroll_ : hScroll_; }
    // The user event that asks the window to close.
    static constexpr intptr_t kCloseRequest = 1;
    // Some editor shows a modified text (drives "Save all").
    static bool someModified;
    std::string StatusField(int field) const;
    // The editor font and colours of the settings, measured again at the next paint.
    void ApplyFontAndColors();
    // Runs one key as the window takes it: the key table (with the prefixes and the literal),
    // then the window's accelerators (the popup's keys), then its own keys.
    bool Key(int vk, unsigned modifiers);
    // Whether the window keeps a key from the accelerators of the frame: the key table binds it,
    // a prefix or a literal waits for it, or it is one of the window's accelerators.
    bool TakesKey(int vk, unsigned modifiers) const;
    // A key-table or accelerator command: prefixes, the literal, the popup's commands, find next
    // and the engine's commands.
    bool RunCommand(int command, bool shift);
    void Character(int c);
    // Paints the window's text area into a canvas of its size (images in tests).
    void PaintInto(WCanvas& canvas, int width, int height);
    void OpenFind(bool replaceMode);

    static std::vector<Editor*> editorList;
    // The library's interface to the IDE.
    static void SetMenuHandler(EditorMI item, WMenuItem* menuItem);
    static WMenuItem* MenuItem(int item);
    static void UpdateEditors();
    static bool SaveAllTitled();
    static void EditorResynch();
    static bool CanClose();
    static Editor* GetEditor(int i);
    static char* GetActiveSelection();
    static void Sort();
    static WPrintDialog* GetPrintDialog();
    static WPageSetupDialog* GetPageDialog();
    // False with the file's local time and date texts (and size); true, texts empty, when the
    // file does not exist.
    static bool GetFileTimeDateText(const std::string& path, std::string& time, std::string& date,
                                    unsigned long* size);
    static void PageProperties(WWindow* parent);
    static void EnableDebugFunctions(bool on);
    static Editor* FindEditor(const std::string& path);
    static int OpenEditor(Editor*& editor, WMDIParent* parent, std::string& path, unsigned line,
                          bool mustExist);
    static Editor* GetTopEditor();
    // The debugger's side (through the IDE).
    static void SetSourceBP(EditorBreakpoint* bp);
    static void ClearSourceBP(EditorBreakpoint* bp);
    static void ClearPC();
    static Editor* FindReplaceEditor(const char* file, long line);
    void ToggleBreakpoint();
    void RunToCursor();
    void ShowPC(long line);
    // Refreshes the program-counter mark from the debugger (show: the program is stopped).
    void PCMark(bool show);
    static Editor* pcEditor;
    // Auto-save interval; 0 is off. Tests shorten it.
    static int autoSaveMilliseconds;
    static bool syntaxHighlight;

private:
    static bool printEngine(WWindow* parent, TarnwickEditor& engine, const std::string& filePath);
    friend struct EditorMenuProtocol;
    void installMenuHandlers();
    void removeMenuHandlers();
    void closing();
    void enableAfterClose();
    intptr_t sendToFrame(const char* message, intptr_t wParam, intptr_t lParam);
    static void RefreshOthersModified();
    static void setSomeModified(bool on);
    void afterSave();
    void buildControls();
    std::string wordAtCursor();
    void popupCommand(int id);
    const WAcceleratorEntry* accelerator(int vk, unsigned modifiers) const;
    void toolCommand(bool debugBar, int id);
    void syncScrollBars();
    void keepCursorInView(int width, int height);
    void enableTools();
    bool menuClick(int item);
    void setStatus(int field, const std::string& text);
    void clearPrefix();
    void afterCommand();
    std::unique_ptr<TarnwickEditor> engine_;
    WPaintBox* edit_ = nullptr;
    std::vector<WLabel*> status_;
    WTimer autoSave_;
    std::string filePath_ = "Untitled";
    std::string debugPath_ = "Untitled";
    std::vector<std::pair<WMenuItem*, WHandlerId>> menuHandlers_;
    bool closed_ = false;
    std::string savedStatus_;
    int prefixState_ = 0;
    bool statusForce_ = false, shownModified_ = false;
    int shownColumn_ = -1;
    long shownLine_ = -1;
    bool measured_ = false;
    bool debugSource_ = false, debugLive_ = false;
    WScrollBar* vScroll_ = nullptr;
    WScrollBar* hScroll_ = nullptr;
    std::unique_ptr<WPopupMenu> popup_;
    bool mainBarShown_ = false, debugBarShown_ = false;
    bool dragging_ = false;
    int mouseX_ = 0, mouseY_ = 0;
    WRect tipRect_{0, 0, 0, 0};
    bool followCursor_ = true;
};

// The logical program counter that reaches the code at `address` through the same memory
// mapping as the current one (physical and logical program counter); false when the address
// lies outside it (into or out of the XPC window).
bool newProgramCounter(unsigned address, unsigned physicalPC, unsigned logicalPC,
                       unsigned& logical);

// The library's message hook for the engine: boxes, questions and dialogs of the editor windows.
int editorWindowHook(int code, const void* argument, long number, void* output);
// Request 22's setting: 0 reload without prompting, 1 prompt only when modified, 2 always.
extern int reloadSetting;
