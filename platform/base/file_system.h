#pragma once
// Paths and file stamps as the tools need them.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The DOS stamp of a time: DOS time in the low 16 bits, DOS date in the high 16 bits, in local
// time with 2-second steps. Times before 1980 give 1 January 1980, times after 2107 its last second.
std::uint32_t dosStampFromTime(std::time_t time);

// The DOS stamp of a file's modification time; nothing when the file cannot be examined.
std::optional<std::uint32_t> fileDosStamp(const std::string& path);

// The current folder, without a trailing '/'.
std::string currentFolder();

// The name made absolute against the current folder, with "." and ".." steps and repeated
// separators removed. The file system is not consulted.
std::string fullPath(const std::string& name);

bool isRegularFile(const std::string& path);
bool removeFile(const std::string& path);

// True when both names reach one existing file (through links too), or are the same full path.
// A tool checks its outputs with it, so that no output is written over one of its inputs.
bool sameFile(const std::string& a, const std::string& b);

// What sameFile compares of one name, taken once: a tool checking each output against hundreds
// of inputs would otherwise resolve and examine every name again for every pair.
struct FileIdentity {
    bool named = false;  // an empty name matches no full path
    std::string full;
    bool exists = false;
    std::uint64_t device = 0, inode = 0;
};
FileIdentity fileIdentity(const std::string& name);
// The identities of many names against one reading of the current folder.
std::vector<FileIdentity> fileIdentities(const std::vector<std::string>& names);
// As sameFile(a, b) of the names the identities were taken of.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// True when the path names a folder (through symbolic links).
bool isDirectory(const std::string& path);
// Creates one folder level with the default permissions (as the umask allows); false, with the
// reason in `error`, when it cannot. An existing folder counts as made.
bool makeDirectory(const std::string& path, std::string* error = nullptr);

}  // namespace platform
