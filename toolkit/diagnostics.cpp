/*
 * Turns severities into headings, wraps console lines, passes messages to the host and keeps the
 * error file of one source. ErrorFile.start or forget comes first for each source, then open
 * before write, and close reports lost bytes. An empty name stands for no error file, so open then
 * fails.
 */
#include "toolkit/diagnostics.h"

#include <algorithm>

#include "platform/base/file_system.h"

namespace tool {

const char* severityWord(int severity) {
    switch (severity) {
    case SeverityText: return "";
    case SeverityWarning: return "Warning";
    case SeverityError: return "Error";
    default: return "Fatal error";
    }
}

std::string severityHeading(int severity, int number) {
    if (severity == SeverityText) return {};
    return std::string(severityWord(severity)) + " " + std::to_string(number);
}

std::string wrapConsoleLine(const std::string& line) {
    std::string out;
    std::string rest = line;
    while (rest.size() > 78) {
        std::size_t limit = std::min<std::size_t>(79, rest.size() - 1);
        std::size_t blank = rest.rfind(' ', limit);
        // Without a blank to break at, the remainder goes out whole, however long. A blank at
        // index 0 would give an empty piece.
        if (blank == std::string::npos || blank == 0) break;
        out += rest.substr(0, blank);
        out += "\n\t";
        rest = rest.substr(blank + 1);
    }
    return out + rest;
}

int HostMessages::send(int severity, int number, const std::string& file, int line,
                       const char* text) const {
    if (!callback_) return 0;
    return callback_(severity, number, file.c_str(), line, text, tool_);
}

void ErrorFile::start(const std::string& name) {
    // The old file is closed before its name is replaced or anything is removed from the disk.
    abandon();
    name_ = name;
    if (!name_.empty()) platform::removeFile(name_);
}

void ErrorFile::forget() {
    abandon();
    name_.clear();
}

bool ErrorFile::open() {
    if (file_.isOpen()) return true;
    return !name_.empty() && file_.open(name_);
}

bool ErrorFile::write(const std::string& text) { return file_.write(text); }

bool ErrorFile::close() { return file_.close(); }

void ErrorFile::remove() {
    file_.abandon();
    if (!name_.empty()) platform::removeFile(name_);
}

}  // namespace tool
