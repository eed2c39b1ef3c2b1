#pragma once
// The single-instance hand-over: a starting IDE gives its command line to the one that runs and
// ends; the running one comes to the front and opens what the command line names.
#include <functional>
#include <string>
#include <vector>

class WWindow;

namespace shell {

// The channel both copies use.
inline constexpr const char* kInstanceChannel = "TarnwickOrvane";
// The longest command line that is handed over (what a global atom holds after its "ABC").
inline constexpr std::size_t kMaxHandOver = 252;

// What the running copy does with a command line it was handed: the main window's
// OnNewInstance. It runs on the user-interface thread while the sender waits.
using NewInstanceHandler = std::function<void(const std::string& commandLine)>;

// In a starting copy: true when a running copy took the arguments (start-up then ends and the
// main window is closed). Otherwise this copy becomes the one that takes later hand-overs, which
// reach the handler.
bool CheckOneInstance(WWindow* mainWindow, const std::vector<std::string>& arguments,
                      NewInstanceHandler handler);
// Stops taking hand-overs (at shut-down).
void StopTakingHandOvers();

// The running copy's part (TarnwickOrvane::OnNewInstance): the main window comes to the front;
// a command line with something in it is one path, made absolute. The open project is closed
// first (closeProject answers false when it refused, and then nothing is opened); then openPath
// opens the path (a ".tvx" as a program, anything else as a project).
void onNewInstance(const std::string& commandLine, WWindow* mainWindow,
                   const std::function<bool()>& closeProject,
                   const std::function<void(const std::string&)>& openPath);

}  // namespace shell
