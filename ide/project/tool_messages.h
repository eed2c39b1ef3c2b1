#pragma once
// Where the tool libraries' diagnostics go during a build: kept with counts for the build and
// message windows and marked in open editors, or, in a console build, printed and written to the
// project's ".err" file. It also answers the assembler's request for a label value.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CVMEditor;
struct Bookmark;

namespace project {

class FDX;
class ModelList;

struct msgData {
    std::uint32_t severity = 0;  // 0 text, 1 warning, 2 error, 3 fatal error
    std::uint32_t markKind = 2;  // severity + 2: the editor mark of the message
    std::int32_t number = 0;
    std::int32_t model = -1;
    std::string file;
    std::int32_t line = 0;  // 0: the tool named no line
    CVMEditor* editor = nullptr;
    Bookmark* bookmark = nullptr;
    std::string text;
    const FDX* item = nullptr;  // none for link and archive steps
};

// What the sink needs of the windows around it; without a host nothing is shown, nothing is
// marked and the label request is refused.
class MessageHost {
public:
    virtual ~MessageHost() = default;
    // The editor that shows 'file', or none.
    virtual CVMEditor* FindEditor(const std::string& file) = 0;
    virtual void RefreshEditors() = 0;
    virtual bool HasMessageWindow() = 0;
    virtual void AddToMessageWindow(msgData* message) = 0;
    // The window drops its entries of that item and model, deleting them through
    // ToolMessageSink::Remove.
    virtual void DropFromMessageWindow(const FDX* item, int model) = 0;
    virtual void EmptyMessageWindow() = 0;
    // No message window yet: the main window opens it, and it shows the kept list.
    virtual void OpenMessageWindow() = 0;
    virtual void ForwardBookmarkEvent(Bookmark* bookmark, int event) = 0;
    // The input box over the main window; false when cancelled or when it could not open.
    virtual bool InputBox(const std::string& caption, const std::string& prompt,
                          std::string& answer) = 0;
};

class ToolMessageSink {
public:
    // The message callback of every tool library (0 compiler, 1 assembler, the linker and the
    // librarian their own value). For the label request 'text' is the assembler's writable
    // prompt buffer.
    static int Callback(int severity, int number, const char* file, int line, const char* text,
                        int tool);

    static void SetHost(MessageHost* host);
    // The project's models, for the model names of console lines.
    static void SetModels(const ModelList* models);

    static void Clear();
    static void SetCurrentItem(const FDX* item, int model);
    static void ResetCounts();
    // A failure that no tool reports (a missing tool, bad switches, a refused link).
    static void AddError();
    // A message of the build itself (no tool, no number, no line), shown as a tool's is.
    static void Report(int severity, const std::string& text);
    // A line of the build itself that a console build prints (and keeps in its ".err" file); the
    // IDE shows such lines in the build window.
    static void Print(const std::string& text);
    // A console build is running: its messages go to the console, and nobody answers questions.
    static bool WritesToConsole();
    static void RemoveBySeverity(bool texts);
    static void AttachEditor(CVMEditor* editor);
    static void OnBookmark(Bookmark* bookmark, int event);
    static std::string FormatMessage(const msgData& message);
    static void Remove(msgData* message);
    static void SetErrorFile(const std::string& projectPath);
    // Also ends the console build: later messages are kept again.
    static void CloseErrorFile();

    static const std::vector<std::unique_ptr<msgData>>& Messages();
    static int ErrorCount();
    static int WarningCount();
    static const FDX* CurrentItem();
    static int CurrentModel();
    // The item that RemoveBySeverity marks the removed messages with.
    static const FDX* MarkerItem();
};

}  // namespace project
