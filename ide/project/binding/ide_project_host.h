#pragma once
// The project's host inside the IDE: its questions go to message boxes over the main window, the
// session file reaches the open editors and the debugger's own session sections, and a project
// that was read gives the debugger its board.
#include "ide/project/build_form.h"
#include "ide/project/project.h"

#include <functional>
#include <thread>

class WWindow;

namespace project {

class IdeProjectHost : public ProjectHost {
public:
    // mainWindow: the IDE's main window, which answers "CMDopenFileOrvane" with the editor it
    // opened.
    explicit IdeProjectHost(WWindow* mainWindow) : mainWindow_(mainWindow) {}

    // Until the IDE gives the build its window, this one only keeps the user-interface thread
    // handling events while the build's worker runs, so that a question the worker asks (a
    // missing tool, a label value) is shown and answered instead of waiting for ever.
    BuildFormHost* CreateBuildWindow() override { return &eventPump_; }

    Answer MessageBox(Level level, const std::string& caption, const std::string& text,
                      Buttons buttons) override;
    // The shell's input box over the main window (inputBox, set by the shell); without it the
    // question is cancelled.
    bool InputBox(const std::string& caption, const std::string& prompt,
                  std::string& answer) override;
    static std::function<bool(WWindow* parent, const std::string& caption,
                              const std::string& prompt, std::string& answer)>
        inputBox;
    // The shell's file dialog stands in here; without it Save as is cancelled.
    bool AskSavePath(const std::string& title, std::string& path) override;
    void SetProjectBoardID(std::uint32_t id, const std::string& folder) override;

    std::vector<EditorState> OpenEditors() override;
    bool RestoreEditor(const EditorState& editor) override;
    // Breakpoints, watches, then the emulator's mapping when the debugger reaches its target through
    // the emulator interface.
    void WriteSessionSections(std::ostream& out) override;
    bool ReadSessionSection(const std::string& header, std::istream& in) override;

    // The program through the debugger library: Debugger::Load and Debugger::Flash.
    void LoadProgram(const std::string& program, int kind) override;
    void FlashProgram(const std::string& program) override;
    std::uint32_t DebuggerBoardID() override;
    bool DebuggerServesRabbit4000() override;
    bool DebuggerKernelAnswers() override;
    void Beep() override;
    void ProjectClosing() override;

private:
    class EventPump : public BuildFormHost {
    public:
        bool ProcessMessages() override;

    private:
        std::thread::id uiThread_ = std::this_thread::get_id();
    };
    WWindow* mainWindow_;
    EventPump eventPump_;
};

}  // namespace project
