/*
 * Moves the editor's options between the profile store, the in-memory settings and engine
 * defaults, and the running editors. Reading fills the memory copies, loads the highlight colours
 * and ends by applying them; applying derives the shared static values and then updates each
 * editor in the list. Writing saves the memory copies as they stand and applies nothing, so a
 * caller that changes a setting needs both steps for it to be kept and seen.
 */
#include "editor/settings.h"

#include <cstdlib>
#include <cstring>

#include "common/profile.h"
#include "editor/editor_window.h"
#include "editor/engine.h"
#include "editor/highlighter.h"

namespace {
const char* kOptions = "Editor Options";
const char* kIni = "WIN.INI";

WProfile& store() { return editorStore(); }
}  // namespace

// The root key is set once, on the first call, before the caller gets the store; later calls
// return the same object.
WProfile& editorStore() {
    static WProfile p;
    static bool opened = false;
    if (!opened) {
        p.SetRegistryKey(kEditorRegistryRoot, false);
        opened = true;
    }
    return p;
}

EditorSettings& editorSettings() {
    static EditorSettings s;
    return s;
}

// The last dot counts only when it follows the last slash: "v1.2/makefile" has no extension and
// gets the default. The comparison is case-sensitive, and the first matching slot wins.
int EditorSettings::TabSizeFor(const std::string& path) const {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                          ? path.substr(dot + 1)
                          : "";
    // Empty slots are skipped because a file without an extension also has an empty one and would
    // otherwise take that slot's tab.
    for (int i = 0; i < 4; ++i)
        if (!extension[i].empty() && extension[i] == ext) {
            int t = std::atoi(tab[i].c_str());
            return t > 0 && t < 100 ? t : defaultTab;
        }
    return defaultTab > 0 ? defaultTab : 8;
}

void ReadEditorSettings(bool force) {
    static bool read = false;
    if (read && !force) return;
    read = true;
    WProfile& p = store();
    EditorSettings& s = editorSettings();
    EngineDefaults& d = engineDefaults();
    // Bits 14 to 16 are cleared here and again on writing, so a stored value cannot switch them
    // on.
    d.options = std::uint32_t(p.GetInt(kOptions, "Options", 0x235E1, kIni)) & ~0x1C000u;
    d.matching = std::uint16_t(p.GetInt(kOptions, "Matching", 0, kIni));
    std::string backup = p.GetString(kOptions, "Backup Ext", "bak", kIni);
    std::snprintf(d.backupExtension, sizeof d.backupExtension, "%s", backup.c_str());
    s.defaultTab = std::uint16_t(p.GetInt(kOptions, "Def tab", 8, kIni));
    s.font = p.GetString(kOptions, "Font", "10.Terminal.CharSet=255", kIni);
    s.textColor = std::uint32_t(p.GetInt(kOptions, "TextColor", 65535, kIni));
    s.backColor = std::uint32_t(p.GetInt(kOptions, "BackColor", 208 << 16, kIni));
    s.selectTextColor = std::uint32_t(p.GetInt(kOptions, "SelectTextColor", 208 << 16, kIni));
    s.selectBackColor = std::uint32_t(p.GetInt(kOptions, "SelectBackColor", 65535, kIni));
    s.other = p.GetInt(kOptions, "Other", 1029, kIni);
    s.tryList = p.GetString(kOptions, "Try", "c,h,asm,inc,txt", kIni);
    const char* defaultExt[4] = {"c", "h", "", ""};
    for (int i = 0; i < 4; ++i) {
        s.extension[i] = p.GetString(kOptions, "Ext" + std::to_string(i + 1), defaultExt[i], kIni);
        s.tab[i] = p.GetString(kOptions, "Tab" + std::to_string(i + 1), "4", kIni);
    }
    s.syntaxHighlight = p.GetIntWriteBack(kOptions, "Syntax Highlight", 1, true) != 0;
    // The colours come before the apply step, which makes open editors repaint.
    LoadHighlightColors();
    ApplyEditorSettings();
}

// A point size of zero or less is written as 10.
std::string fontDescription(const WFont& font) {
    std::string d =
        std::to_string(font.GetPointSize() > 0 ? font.GetPointSize() : 10) + "." + font.GetFamily();
    if (font.IsBold()) d += ".Bold";
    if (font.IsItalic()) d += ".Italic";
    return d;
}

// The highlight colours are saved separately by SaveHighlightColors, and the syntax switch is not
// written here.
void WriteEditorSettings() {
    WProfile& p = store();
    EditorSettings& s = editorSettings();
    EngineDefaults& d = engineDefaults();
    p.SetInt(kOptions, "Options", int(d.options & ~0x1C000u), kIni);
    p.SetInt(kOptions, "Matching", d.matching, kIni);
    p.SetString(kOptions, "Backup Ext", d.backupExtension, kIni);
    p.SetInt(kOptions, "Def tab", s.defaultTab, kIni);
    p.SetString(kOptions, "Font", s.font, kIni);
    p.SetInt(kOptions, "TextColor", int(s.textColor), kIni);
    p.SetInt(kOptions, "BackColor", int(s.backColor), kIni);
    p.SetInt(kOptions, "SelectTextColor", int(s.selectTextColor), kIni);
    p.SetInt(kOptions, "SelectBackColor", int(s.selectBackColor), kIni);
    p.SetInt(kOptions, "Other", s.other, kIni);
    p.SetString(kOptions, "Try", s.tryList, kIni);
    for (int i = 0; i < 4; ++i) {
        p.SetString(kOptions, "Ext" + std::to_string(i + 1), s.extension[i], kIni);
        p.SetString(kOptions, "Tab" + std::to_string(i + 1), s.tab[i], kIni);
    }
}

// Each value is cut to its low 24 bits.
void LoadHighlightColors() {
    WProfile& p = store();
    SHrgb* c = highlightColors();
    for (int i = 0; i < kHighlightColors; ++i)
        c[i] = SHrgb(p.GetInt("Colors", kHighlightKeys[i], int(kHighlightDefaults[i]), kIni)) &
               0xFFFFFF;
}

void SaveHighlightColors() {
    WProfile& p = store();
    for (int i = 0; i < kHighlightColors; ++i)
        p.SetInt("Colors", kHighlightKeys[i], int(highlightColors()[i]), kIni);
}

void ApplyEditorSettings() {
    EditorSettings& s = editorSettings();
    // The default 1029 is 0x405: the low byte gives 5 minutes, but bit 0x100 is clear, so the
    // interval is 0. With that bit set it would be 300000 ms. Zero minutes with the bit set count
    // as one.
    Editor::autoSaveMilliseconds = s.autoSave() ? std::max(1, s.autoSaveMinutes()) * 60000 : 0;
    // The store's choice 0 always asks, 1 asks for a modified text, 2 never asks.
    const int choice[4] = {2, 1, 0, 2};
    // The choice is two bits wide, so it stays inside the four entries; 3 acts like 0.
    reloadSetting = choice[s.reloadChoice()];
    // The switch is read from the store again, so a value changed only in memory is replaced here.
    s.syntaxHighlight = store().GetInt(kOptions, "Syntax Highlight", 0, kIni) != 0;
    Editor::syntaxHighlight = s.syntaxHighlight;
    switchSaveEnabled = s.switchSave();
    engineDefaults().tabSize =
        std::uint16_t(s.defaultTab > 0 && s.defaultTab < 100 ? s.defaultTab : 8);
    for (int i = 0; i < 4; ++i)
        TarnwickEditor::extensionTabs[i] = {s.extension[i], std::atoi(s.tab[i].c_str())};
    for (Editor* e : Editor::editorList) {
        TarnwickEditor* engine = e->engine();
        // The read-only bit belongs to each open editor, not to the shared options. It is carried
        // over so that applying settings does not change it.
        std::uint32_t runtime = engine->options & kReadOnly;
        engine->options = (engineDefaults().options & ~kReadOnly) | runtime;
        engine->matching = engineDefaults().matching;
        // The size follows this editor's own file path, so it can differ from the engine default
        // set above.
        engine->tabSize = std::uint16_t(s.TabSizeFor(e->filePath()));
        e->ApplyFontAndColors();
        engine->Update(kUpdateAll, 1);
        e->RefreshStatus();
        e->Invalidate();
    }
}
