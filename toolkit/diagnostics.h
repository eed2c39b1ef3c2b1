#pragma once
// What the reporters of the compiler, the assembler, the linker and the librarian share: the
// headings of the severities, the host's message callback, the error file beside the source and
// the console's line wrapping. Which numbers are errors, and what is shown when, stays with each
// tool.
#include <string>

#include "platform/base/file_io.h"
#include "toolkit/tool_entry.h"

namespace tool {

// Errors a source may have before the tools stop it (unless told to go on).
constexpr int ErrorLimit = 50;

// "Warning", "Error" or "Fatal error" (any higher severity); empty for plain text.
const char* severityWord(int severity);
// The heading of a numbered message: "Error 12", "Fatal error 254" (empty for plain text).
std::string severityHeading(int severity, int number);

// The console's rule: a line over 78 characters continues after a line end and a tab, broken at
// the last blank that keeps each piece within 79 characters.
std::string wrapConsoleLine(const std::string& line);

// A tool's messages to its host: the callback and the tool's identifier.
class HostMessages {
public:
    HostMessages() = default;
    HostMessages(ToolMessageCallback callback, int tool) : callback_(callback), tool_(tool) {}

    bool connected() const { return callback_ != nullptr; }
    // The host's answer; 0 when no host listens. The host may write its answer into text (a
    // label value), so the buffer must be the tool's own.
    int send(int severity, int number, const std::string& file, int line, const char* text) const;

private:
    ToolMessageCallback callback_ = nullptr;
    int tool_ = 0;
};

// The error file of one source: named when the source starts (an old one goes at once), made on
// its first message, every write checked.
class ErrorFile {
public:
    const std::string& name() const { return name_; }
    bool named() const { return !name_.empty(); }
    bool isOpen() const { return file_.isOpen(); }

    // Names the file of the next source and removes an old one; nothing is made yet.
    void start(const std::string& name);
    // No error file for this source (an open one is closed unchecked).
    void forget();
    // Makes the named file unless it is open already; false when it cannot be made.
    bool open();
    // False when the text (or anything before it) did not reach the disk.
    bool write(const std::string& text);
    // Closes it; false when bytes did not reach the disk.
    bool close();
    // Closes it unchecked.
    void abandon() { (void)file_.close(); }
    // Removes the file from the disk (closed first).
    void remove();

private:
    std::string name_;
    platform::OutputFile file_;
};

}  // namespace tool
