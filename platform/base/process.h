#pragma once
// Programs the tools start: by full path with an argument vector, or a command line through the
// command interpreter where running the command is the feature.
#include <string>
#include <vector>

namespace platform {

// The folder of the running executable, without a trailing '/'.
std::string programFolder();

// Starts the program (a full path; no search path, no shell) with the arguments and waits for it.
// The exit status, 128 + the signal number when a signal ended it, or -1 when it could not be started.
int runProgram(const std::string& path, const std::vector<std::string>& arguments);

// Runs the command through /bin/sh -c and waits; the status as runProgram gives it.
int runShellCommand(const std::string& command);

}  // namespace platform
