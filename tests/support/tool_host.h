#pragma once
// A test host for tool libraries: loads a library by full path from the program folder, calls
// its entries and records every message the tool hands to its callback, as the IDE would see it.
#include "toolkit/tool_entry.h"

#include <string>
#include <vector>

namespace test_support {

struct ToolMessage {
    int severity;
    int number;
    std::string file;
    int line;
    std::string text;
    int tool;
};

class ToolHost {
public:
    // libraryFile is the file name in the program folder, e.g. "libPelcorRabbit.so".
    explicit ToolHost(const std::string& libraryFile, const std::string& folder = ORVANE_BIN_DIR);
    ~ToolHost();
    ToolHost(const ToolHost&) = delete;
    ToolHost& operator=(const ToolHost&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& loadError() const { return error_; }

    // The address of an exported entry, or null.
    void* symbol(const std::string& name) const;
    template <typename F>
    F entry(const std::string& name) const {
        return reinterpret_cast<F>(symbol(name));
    }

    // Calls getVersion on a record whose bytes are all `fill` and whose size word the host sets.
    VersionRecord version(unsigned char fill = 0xEE) const;

    // Calls the host entry (e.g. "pelcorrabbitx") with the command line, recording the messages.
    int runHostEntry(const std::string& entryName, const std::string& commandLine);

    // Calls a linker or librarian entry (e.g. "pomel", "brantelx") with the command line and a
    // progress callback that never stops it, recording the messages.
    int runLinkEntry(const std::string& entryName, const std::string& commandLine);

    // The answer the host gives to a label input request of the assembler.
    void setLabelAnswer(const std::string& answer) { labelAnswer_ = answer; }

    const std::vector<ToolMessage>& messages() const { return messages_; }
    void clearMessages() { messages_.clear(); }
    // The numbers of the recorded messages, in order.
    std::vector<int> numbers() const;

private:
    static int callback(int severity, int number, const char* file, int line, const char* text,
                        int tool);

    void* handle_ = nullptr;
    std::string error_;
    std::vector<ToolMessage> messages_;
    std::string labelAnswer_;
};

// A program run as a child process, with its output captured.
struct ProgramRun {
    int status = -1;  // exit status, 128 + signal, or -1 when it could not start
    std::string out;
    std::string err;
};

// Runs program (a full path) with the arguments in workingFolder; extraEnvironment holds
// "NAME=value" entries added to the environment ("NAME" alone removes NAME).
ProgramRun runProgramCaptured(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingFolder,
                              const std::vector<std::string>& extraEnvironment = {});

}  // namespace test_support
