#pragma once
// The editor options dialog: six pages over one record (options, saving, tabs and extensions,
// pair matching, highlight colours with a live preview, font and colours). OK writes the
// settings and gives them to every open editor; Cancel changes nothing in memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/highlighter.h"
#include "platform/ui/form.h"

class TarnwickEditor;
class WCanvas;

struct EditorOptionsFDX {
    bool autoIndent = false;
    bool keepSelection = false;
    bool readOnlyFiles = false;
    std::string backupExtension;
    bool backup = false;
    // Extensions 1 to 4 with their tab sizes.
    std::string ext[4];
    std::string tab[4];
    std::string defaultTab;
    bool realTabs = false;
    bool convertTabs = false;
    bool keepTrailing = false;
    bool lfOnly = false;
    bool autoSave = false;
    std::string autoSaveMinutes;
    bool switchSave = false;
    bool saveOnClose = false;
    int32_t reloadChoice = 1;
    // Parenthesis, bracket, brace, apostrophe, double quote, angle bracket (the bits of
    // "Matching").
    bool pair[6] = {};
    std::string tryList;
};

class EditorOptions : public WDialog {
public:
    enum Tab { kOptions, kSaving, kTabs, kMatching, kHilite, kColors, kTabCount };

    EditorOptions();
    ~EditorOptions() override;
    // Builds the dialog over the record (null: its own) and runs it modal; true when it could be
    // made. The return value is then 1 after OK and 0 after Cancel.
    bool Create(WWindow* parent, EditorOptionsFDX* record = nullptr);
    // The record from the in-memory settings, and the in-memory settings from the record (the
    // option word keeps every bit the pages do not edit).
    static void Fill(EditorOptionsFDX& r);
    static void Store(const EditorOptionsFDX& r);
    // Too little contrast between the text and its background to read it.
    static bool Unreadable(std::uint32_t text, std::uint32_t background);

    EditorOptionsFDX ownRecord;
    EditorOptionsFDX* record = &ownRecord;
    // The pages in tab order.
    std::vector<std::unique_ptr<WModelessDialog>> pages;
    WForm& Page(Tab tab) { return *pages[std::size_t(tab)]; }
    // The font and colours (text, background, selection text, selection background) that the
    // Font/Colors page edits; they become the editor's on OK.
    std::string workingFont;
    std::uint32_t workingColors[4] = {};
    // The highlight colours when the dialog opened (Cancel puts them back), and the preview of
    // the highlight page.
    SHrgb savedColors[kHighlightColors] = {};
    std::unique_ptr<TarnwickEditor> preview;
    void PaintPreview(WCanvas& canvas, int width, int height);

private:
    void BuildPages();
    void BindRecord();
    void BindSaving();
    void BindHilite();
    void BindColors();
    void ShowExample();
    bool Ok();
    void Cancel();
    bool closed_ = false;
};
