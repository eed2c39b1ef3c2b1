#pragma once
// The stand-in librarian: archives the modules of object and library files into one library file
// that the linker searches.
#include "toolkit/tool_entry.h"

namespace librarian {

namespace msg {
inline constexpr int kDuplicatePublic = 1;
inline constexpr int kDuplicateModule = 2;
inline constexpr int kBadOption = 100;
inline constexpr int kOpenFile = 101;
inline constexpr int kBadObject = 102;
inline constexpr int kNoModules = 103;
inline constexpr int kWriteFile = 104;
inline constexpr int kNoOutput = 105;
inline constexpr int kStopped = 106;
}  // namespace msg

// "-D [-L] 'library' +'file' ...": the library is made anew from the modules of the files, in
// their order; -L also writes a list file (the library's name with ".lst"). 0 after success, -1
// when the progress callback asked to stop, else the number of errors. A failed run leaves the
// library as it was.
int archive(const char* commandLine, ToolProgressCallback progress, ToolMessageCallback message);

}  // namespace librarian
