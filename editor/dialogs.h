#pragma once
// The editor's dialogs: go to line or address, find and replace, find in files, and the editor
// options (editor_options.h).
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_options.h"
#include "editor/editor_window.h"
#include "editor/find_files_window.h"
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
