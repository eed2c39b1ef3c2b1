#pragma once
// The single-instance hand-over: a starting IDE gives its command line to the one that runs and
// ends; the running one comes to the front and opens what the command line names.
#include <functional>
#include <optional>
#include <string>
#include <vector>

class WWindow;

namespace shell {

// The channel both copies use.
inline constexpr const char* kInstanceChannel = "TarnwickOrvane";
// The longest command line that is handed over (what a global atom holds after its "ABC").
inline constexpr std::size_t kMaxHandOver = 252;

// What a starting copy hands over: the folder it was started in and its arguments, apart, so
// that the running copy finds relative names where the user meant them and reads the options as
// options.
struct HandOver {
    std::string folder;
    std::vector<std::string> arguments;
};
// The text sent between the two copies, and back; a text that is not a hand-over of this
// program (or has no absolute folder) gives nothing.
std::string encodeHandOver(const HandOver& handOver);
std::optional<HandOver> decodeHandOver(const std::string& text);

// What the running copy does with a hand-over text: the main window's OnNewInstance. It runs on
// the user-interface thread while the sender waits.
using NewInstanceHandler = std::function<void(const std::string& text)>;

// In a starting copy: true when a running copy took the arguments and the current folder (start-up then ends and the
// main window is closed). Otherwise this copy becomes the one that takes later hand-overs, which
// reach the handler.
bool CheckOneInstance(WWindow* mainWindow, const std::vector<std::string>& arguments,
                      NewInstanceHandler handler);
// Stops taking hand-overs (at shut-down).
void StopTakingHandOvers();

// The running copy's part (TarnwickOrvane::OnNewInstance): the main window comes to the front;
// the handed arguments are read as a command line in the sender's folder (its messages are the
// sender's, which showed them already) and the file they name, if any, opens: the open project
// is closed first (closeProject answers false when it refused, and then nothing is opened); then
// openPath opens the path (a ".tvx" as a program, anything else as a project). A text that is not
// a hand-over opens nothing.
void onNewInstance(const std::string& text, WWindow* mainWindow,
                   const std::function<bool()>& closeProject,
                   const std::function<void(const std::string&)>& openPath);

}  // namespace shell
