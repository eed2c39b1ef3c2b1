#pragma once
// The few file-system questions the folder helpers ask.
#include <optional>
#include <string>

namespace platform {

// True when the path names a folder (through symbolic links).
bool isDirectory(const std::string& path);
bool pathExists(const std::string& path);
// Creates one folder level with the default permissions (as the umask allows); false, with the
// reason in `error`, when it cannot.
bool makeDirectory(const std::string& path, std::string* error = nullptr);
// The process's current folder, without a trailing '/' (but "/" itself).
std::optional<std::string> currentDirectory();
// The path made absolute against the current folder and freed of "." and ".." components by
// their text alone (links are not followed, the path need not exist); a trailing '/' stays.
std::optional<std::string> absolutePath(const std::string& path);

}  // namespace platform
