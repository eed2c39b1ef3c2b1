#pragma once
// The editor window: an MDI child in which one TarnwickEditor shows and edits a source file,
// with a status bar, the key table, save questions and the auto-save of the recovery copy.
#include <memory>
#include <string>
#include <vector>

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

// What the editor keeps of a debugger breakpoint: its place and its mark (the debugger's own
// record derives from it).
struct EditorBreakpoint {
    std::string file;
    long line = 0;
    Bookmark* mark = nullptr;
    bool keep = false;  // the debugger deletes it itself
};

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
    // The font dialog; the chosen font becomes the editor font of every new window.
    void ChooseFont();
    // Deletes the breakpoints of this file.
    void ClearBreakpoints();
    // Works out whether the window shows a source of the debugged program.
    void DebugState();
    // The user event that asks the window to close.
    static constexpr intptr_t kCloseRequest = 1;
    // Some editor shows a modified text (drives "Save all").
    static bool someModified;
    std::string StatusField(int field) const;
    // Runs one key as the key table, the prefixes and the window's own keys decide.
    bool Key(int vk, unsigned modifiers);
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
    static Editor* pcEditor;
    // Auto-save interval; 0 is off. Tests shorten it.
    static int autoSaveMilliseconds;
    static bool syntaxHighlight;

private:
    friend struct EditorMenuProtocol;
    void installMenuHandlers();
    void removeMenuHandlers();
    void closing();
    void enableAfterClose();
    intptr_t sendToFrame(const char* message, intptr_t wParam, intptr_t lParam);
    static void RefreshOthersModified();
    static void setSomeModified(bool on);
    void afterSave();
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
};

// The library's message hook for the engine: boxes, questions and dialogs of the editor windows.
int editorWindowHook(int code, const void* argument, long number, void* output);
// Request 22's setting: 0 reload without prompting, 1 prompt only when modified, 2 always.
extern int reloadSetting;
