#pragma once
// The MAKE-file line format read by both tools: one source per line with its dependencies and
// options, shell command lines, option lines and comments.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tool {

enum class MakeLineKind {
    Empty,    // nothing but blanks
    Comment,  // ';'
    Ignored,  // '#'
    Shell,    // '*': rest is a command for the command interpreter
    Options,  // '-': options applied like command-line options
    Source,   // a source name, optionally ':' dependencies, then options
};

struct MakeLine {
    MakeLineKind kind = MakeLineKind::Empty;
    std::string name;                       // source name as written ('\' made '/')
    std::vector<std::string> dependencies;  // as written ('\' made '/')
    const char* rest = nullptr;             // options text, shell command or option line
};

// Splits one line (blanks before it allowed). rest points into text.
MakeLine parseMakeLine(const char* text);

// What the up-to-date test learnt about an object file.
struct ObjectCheck {
    bool outOfDate = true;
    bool stamped = false;           // the object file exists and has a stamp
    std::uint32_t objectStamp = 0;  // its own modification stamp
};

// The object file is out of date when it cannot be opened or stamped, its header cannot be read,
// it does not start with a module record, or the source stamp recorded in it differs from
// sourceStamp; with checkDependencies also when a dependency record of any module no longer
// matches the current stamp of the file it names (or anything cannot be read).
// The stamp of a file that can be opened, else nothing.
std::optional<std::uint32_t> openAndStamp(const std::string& name);

ObjectCheck checkObjectFile(const std::string& objectName, std::uint32_t sourceStamp,
                            bool checkDependencies);

}  // namespace tool
