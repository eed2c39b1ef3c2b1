#pragma once
// The editor's settings in its store ("Software\\Tarnwick Inc\\Tarnwick Editor"): the engine
// defaults, tab sizes by extension, font and colours, auto-save and reload, the highlight
// colours and the switch.
#include <string>

#include "platform/ui/canvas.h"

inline constexpr const char* kEditorRegistryRoot = "Software\\Tarnwick Inc\\Tarnwick Editor";

struct EditorSettings {
    std::string extension[4] = {"c", "h", "", ""};
    std::string tab[4] = {"4", "4", "4", "4"};
    int defaultTab = 8;
    std::string font = "10.Terminal.CharSet=255";
    std::uint32_t textColor = 65535, backColor = 208u << 16, selectTextColor = 208u << 16,
                  selectBackColor = 65535;
    int other = 1029;
    std::string tryList = "c,h,asm,inc,txt";
    bool syntaxHighlight = true;
    // Derived from "Other".
    int autoSaveMinutes() const { return other & 0xFF; }
    bool autoSave() const { return other & 0x100; }
    bool switchSave() const { return other & 0x200; }
    int reloadChoice() const { return other >> 10 & 3; }
    bool saveOnClose() const { return other & 0x1000; }
    // The tab size of a file by its extension (the default without a listed one).
    int TabSizeFor(const std::string& path) const;
};
EditorSettings& editorSettings();
class WProfile;
// The editor library's settings store (its root opened on first use).
WProfile& editorStore();

// Reads the settings on the first call of the process (later calls return at once); with
// force, reads them again.
void ReadEditorSettings(bool force = false);
// The settings' text of a font: "10.Terminal", "12.Courier New.Bold".
std::string fontDescription(const WFont& font);
void WriteEditorSettings();
// The highlight colours of section "Colors" (missing ones take their defaults).
void LoadHighlightColors();
void SaveHighlightColors();
// Puts the settings into the engine defaults and the editor windows' globals.
void ApplyEditorSettings();
