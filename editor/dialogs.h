#pragma once
// The editor's dialogs: go to line or address, find and replace, find in files, and the editor
// options with their pages (the highlight colours with a live preview among them).
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_window.h"
#include "editor/find_in_files.h"
#include "editor/find_request.h"
#include "editor/settings.h"
#include "platform/ui/form.h"

struct EditorGotoFDX {
    std::string text;
    std::uint32_t choice = 1;  // 1 address, 0 line number
};

class EditorGoto : public WDialog {
public:
    explicit EditorGoto(EditorGotoFDX* record, bool debugging);
    bool Run(WWindow* parent);
    static bool rememberedLine;

private:
    EditorGotoFDX* record_;
    bool debugging_;
};
// Whether a debugger with a program is there to take address expressions.
extern bool (*editorDebugging)();

class EditorFind : public WModelessDialog {
public:
    bool Open(Editor* target, bool replaceMode);
    void SetMode(bool replaceMode);
    // The buttons' work; false when nothing ran (no target, empty or too long text).
    bool Find();
    bool Replace();
    int ReplaceAll();
    static EditorFind* dialog;
    static bool searchedBefore;
    Editor* target = nullptr;
    FindDialogOptions options;
    std::string lastMessage;

    // The check boxes and the lists of search and replacement texts in the settings.
    void LoadSettings();
    void SaveSettings();

private:
    bool takeRequest();
    bool replaceMode_ = false;
};

class EditorFindFiles : public WModelessDialog {
public:
    bool Open(WWindow* parent);
    void SetFiles(const std::vector<std::string>& files) { projectFiles_ = files; }
    void SetFindText(const std::string& text);
    bool StartSearch();
    // Brings the rows and the status up to date with the worker (the window's timer calls it).
    void Poll();
    FindInFilesSearch& search() { return search_; }
    int RowCount() const;

private:
    FindInFilesSearch search_;
    std::vector<std::string> projectFiles_;
    std::size_t shown_ = 0;
    WTimer poll_;
};

struct EditorOptionsFDX {
    bool autoIndent = false, keepSelection = false, readOnlyFiles = false;
    std::string backupExtension;
    bool backup = false;
    std::string ext[4], tab[4];
    std::string defaultTab;
    bool realTabs = false, convertTabs = false, keepTrailing = false, lfOnly = false;
    bool autoSave = false;
    std::string autoSaveMinutes;
    bool switchSave = false, saveOnClose = false;
    std::uint32_t reloadChoice = 1;
    bool pair[6] = {};
    std::string tryList;
    bool syntaxHighlight = true;
};

class EditorOptions : public WDialog {
public:
    EditorOptions();
    // Runs the dialog; on OK writes and applies the settings. The pages are built before the
    // dialog shows (tests look at them from the modal callback).
    bool Run(WWindow* parent);
    static void Fill(EditorOptionsFDX& r);
    static void Store(const EditorOptionsFDX& r);
    EditorOptionsFDX record;
    std::vector<std::unique_ptr<WModelessDialog>> pages;
    // Paints the preview of the colour page.
    void PaintPreview(WCanvas& canvas, int width, int height);
    std::unique_ptr<TarnwickEditor> preview;
    SHrgb savedColors[kHighlightColors];
};
