#pragma once
// The external editor: its settings, the rule that picks the IDE's editor or the external one for
// each request to open a file, the editor's command line, its options dialog; and the launcher of
// the stand-alone debugger with its window search.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/form.h"

class WMenu;
class WPopupMenu;
class WProfile;

namespace shell {

struct ExtEditorSettings {
    bool useExternal = false;
    bool quoteFileName = false;
    bool internalForErrors = false;
    bool lineOptionBefore = false;
    bool quoteLineOptionToo = false;
    bool internalWhenDebugging = true;
    std::string editorPath;
    std::string lineOption;  // "%d" stands for the line number

    // The bit word of "Ext Editor" (bits above 0x20 are dropped).
    std::uint32_t Bits() const;
    void SetBits(std::uint32_t bits);

    // "Ext Editor", "Ext Editor Name" and "Ext Editor Line" of section "Settings".
    void Read(WProfile& profile);
    void Write(WProfile& profile) const;
};

// The kinds of request to open a file.
enum class OpenRequest { OpenFile, OpenFileOpt, OpenFileOrvane, OpenFileExtEditor };

// True when the request goes to the external editor; line 0 means the request carries none.
bool opensInExternalEditor(const ExtEditorSettings& settings, OpenRequest request, long line,
                           bool debugging);

// The external editor's command: the program as configured and the words it is given. The text
// form is the command line as the editor's settings describe it (editor, blank, file and line
// option with their quotes); the words are what the program receives: the file name is always one
// word and nothing in it is interpreted, and the go-to-line option splits at blanks that its
// quotes do not enclose.
struct ExtEditorCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::string commandLine;
};
// file: absolute; line: the request's line, 0 for none (1 is passed then).
ExtEditorCommand externalEditorCommand(const ExtEditorSettings& settings, const std::string& file,
                                       long line);

// Starts the editor on the file (made absolute); false when it could not be started, which the
// IDE does not report.
bool launchExternalEditor(const ExtEditorSettings& settings, const std::string& file, long line);

// Takes the "&Edit" popup off the menu bar while the external editor is used and puts it back as
// the third popup when it is not. kept holds the popup while it is off the bar.
void applyEditMenuRule(WMenu& menuBar, bool useExternal, WPopupMenu*& kept);

// The data of the options dialog.
struct ExtEditorFDX {
    bool editor_cb = false;
    bool editorErrors = false;
    bool editorDebug = false;
    std::string editor;
    bool useQuotes = false;
    std::uint32_t encloseOption = 0;
    std::uint32_t before = 0;  // 0 after the file name, 1 before it
    std::string line;

    static ExtEditorFDX From(const ExtEditorSettings& settings);
    void To(ExtEditorSettings& settings) const;
};

class ExtEditorOptions : public WDialog {
public:
    explicit ExtEditorOptions(ExtEditorFDX* record) : record_(record) {}
    // Runs the dialog over the parent; true when it ended with OK (the record then holds it).
    bool Run(WWindow* parent);

private:
    void ApplyQuoteRule();
    bool CheckOk();
    ExtEditorFDX* record_;
};

// The "Ext. Editor Options..." command: runs the dialog over the main window and, after OK,
// stores the settings, writes them and applies the Edit menu rule. True after OK.
bool runExtEditorOptions(WWindow* mainWindow, ExtEditorSettings& settings, WProfile& profile,
                         WMenu* menuBar, WPopupMenu*& keptEditMenu);

// Finds a visible top-level window by its caption: containing the text (without case) when
// searchAnywhere is set, or starting or ending with it exactly; brings it forward when asked.
bool ActivateWindowByCaption(WWindow* window, const std::string& text, bool searchAnywhere,
                             bool activate);

// The toolbar's stand-alone debugger launcher (TarnwickOrvane::LaunchDebugger): brings a running
// debugger forward, or starts the program of [Settings] "Debugger", asking for it when it cannot
// be started or Ctrl is held.
void launchDebugger(WWindow* mainWindow, WProfile& profile);

}  // namespace shell
