#pragma once
// The project's host inside the IDE: its questions go to message boxes over the main window, the
// session file reaches the open editors and the debugger's own session sections, and a project
// that was read gives the debugger its board.
#include "ide/project/project.h"

class WWindow;

namespace project {

class IdeProjectHost : public ProjectHost {
public:
    // mainWindow: the IDE's main window, which answers "CMDopenFileOrvane" with the editor it
    // opened.
    explicit IdeProjectHost(WWindow* mainWindow) : mainWindow_(mainWindow) {}

    Answer MessageBox(Level level, const std::string& caption, const std::string& text,
                      Buttons buttons) override;
    // The shell's file dialog stands in here; without it Save as is cancelled.
    bool AskSavePath(const std::string& title, std::string& path) override;
    void SetProjectBoardID(std::uint32_t id, const std::string& folder) override;

    std::vector<EditorState> OpenEditors() override;
    bool RestoreEditor(const EditorState& editor) override;
    // Breakpoints, then the emulator's mapping when the debugger reaches its target through
    // the emulator interface.
    void WriteSessionSections(std::ostream& out) override;
    bool ReadSessionSection(const std::string& header, std::istream& in) override;

    // The program through the debugger library: Debugger::Load and Debugger::Flash.
    void LoadProgram(const std::string& program, int kind) override;
    void FlashProgram(const std::string& program) override;
    std::uint32_t DebuggerBoardID() override;
    void Beep() override;

private:
    WWindow* mainWindow_;
};

}  // namespace project
