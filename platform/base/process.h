#pragma once
// Programs the tools start: by full path with an argument vector, or a command line through the
// command interpreter where running the command is the feature.
#include <cstdint>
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

// The text as one word of a /bin/sh command: in single quotes, each single quote inside closed,
// escaped and reopened, so that no character of it means anything to the shell.
std::string shellQuote(const std::string& text);

// The program a name stands for: a name with a '/' is that file; a bare name is looked up in the
// folders of $PATH. The full path of an executable file, or empty when there is none.
std::string findProgram(const std::string& name);

// Starts the program (a full path, no shell) in a session of its own and does not wait for it: it
// outlives the caller, and it is collected when it ends. False when it could not be started.
bool startDetachedProgram(const std::string& path, const std::vector<std::string>& arguments);

// A program that runs beside the caller, in a process group of its own, so that ending it ends
// what it started too.
class ChildProcess {
public:
    ChildProcess() = default;
    // Ends a program still running and collects it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // By full path with the arguments, as runProgram; false when it could not be started.
    bool Start(const std::string& path, const std::vector<std::string>& arguments);
    // Through /bin/sh -c.
    bool StartShell(const std::string& command);
    // True when the program has ended (within the milliseconds; 0xFFFFFFFF waits without limit).
    bool Wait(std::uint32_t milliseconds);
    // Kills the program's process group; Wait then collects it.
    void Terminate();
    bool Running() const { return pid_ > 0 && !ended_; }
    // The exit status as runProgram gives it; -1 while it runs or when nothing was started.
    int ExitCode() const { return exitCode_; }

private:
    int pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

}  // namespace platform
