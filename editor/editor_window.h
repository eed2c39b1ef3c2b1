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
    std::string StatusField(int field) const;
    // Runs one key as the key table, the prefixes and the window's own keys decide.
    bool Key(int vk, unsigned modifiers);
    void Character(int c);
    // Paints the window's text area into a canvas of its size (images in tests).
    void PaintInto(WCanvas& canvas, int width, int height);
    void OpenFind(bool replaceMode);

    static std::vector<Editor*> editorList;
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
    void setStatus(int field, const std::string& text);
    void clearPrefix();
    void afterCommand();
    std::unique_ptr<TarnwickEditor> engine_;
    WPaintBox* edit_ = nullptr;
    std::vector<WLabel*> status_;
    WTimer autoSave_;
    std::string filePath_ = "Untitled";
    std::string savedStatus_;
    int prefixState_ = 0;
    bool statusForce_ = false, shownModified_ = false;
    int shownColumn_ = -1;
    long shownLine_ = -1;
    bool measured_ = false;
};

// The library's message hook for the engine: boxes, questions and dialogs of the editor windows.
int editorWindowHook(int code, const void* argument, long number, void* output);
// Request 22's setting: 0 reload without prompting, 1 prompt only when modified, 2 always.
extern int reloadSetting;
