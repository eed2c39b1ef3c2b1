#pragma once
// The stand-in linker/locator: links object files and searches libraries, locates the segments
// as the options and segment clauses say, applies the fix-ups and writes the program image
// (Intel HEX, binary) and the MAP file.
#include <string>
#include <vector>

#include "toolkit/tool_entry.h"

namespace linker {

// Message numbers: warnings below 100, errors from 100.
namespace msg {
inline constexpr int kOptionIgnored = 1;     // an option this linker does not carry out
inline constexpr int kFormatNotWritten = 2;  // an output format this linker does not write
inline constexpr int kClauseUnused = 4;      // a clause places a segment that no module uses
inline constexpr int kUndefinedIgnored = 5;  // -i: an undefined external took a value
inline constexpr int kLibraryDuplicate = 6;  // -wd: a library module defines a known name again
inline constexpr int kWarnIfFalse = 7;
inline constexpr int kEntryPoints = 8;
inline constexpr int kClauseAttribute = 9;  // a segment attribute this linker does not carry out
inline constexpr int kHexLine = 10;
inline constexpr int kBadOption = 100;
inline constexpr int kOpenFile = 101;
inline constexpr int kBadObject = 102;
inline constexpr int kUndefined = 103;
inline constexpr int kMultiple = 104;
inline constexpr int kOverlap = 105;
inline constexpr int kSegmentLimit = 106;
inline constexpr int kRange = 107;
inline constexpr int kErrIfFalse = 108;
inline constexpr int kWriteFile = 109;
inline constexpr int kBadClause = 110;
inline constexpr int kNoModules = 111;
inline constexpr int kAddressSpace = 112;
inline constexpr int kExpression = 113;
inline constexpr int kStopped = 114;
inline constexpr int kWarningsAsErrors = 115;
}  // namespace msg

// Links with the words of a command text (response files already expanded or not). The result is
// 0 after a clean link, -1 when the progress callback asked to stop, else the number of errors
// (at least 1). Either callback may be null. After a failure no program output is left behind.
int link(std::vector<std::string> words, ToolProgressCallback progress,
         ToolMessageCallback message);
int linkCommandText(const char* commandLine, ToolProgressCallback progress,
                    ToolMessageCallback message);

}  // namespace linker
