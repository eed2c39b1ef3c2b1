#pragma once
// File services of the source editor: reading a text, replacing a file safely, its stamp for
// the changed-on-disk check, and the anonymous swap file of the paged line store.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/file_io.h"

namespace platform {

// What identifies one version of a file on disk: a change by another program changes one of
// these (a rename over it changes the inode even when the time is restored).
struct FileStamp {
    bool exists = false;
    std::int64_t modifiedNs = 0;
    std::int64_t size = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const std::string& path);

bool pathExists(const std::string& path);
// The file exists and this process may not write it.
bool isReadOnlyFile(const std::string& path);
// The path with symbolic links resolved when it exists, else as given; saving goes to the file
// a link points at, so the link stays a link.
std::string resolvedPath(const std::string& path);
// Copies the bytes and the permission bits; the target is replaced. False (and no partial
// target) on any failure.
bool copyFileContents(const std::string& from, const std::string& to);

// Removes the temporaries that a save left in the folder when its process died in the middle
// (SafeFileWriter's own "CVM<pid>" names): only a regular file of this user, linked nowhere else,
// whose name is exactly such a name and carries the id of a process that no longer runs. Their
// bytes tell nothing more: the editor writes every byte of a text as it was read.
void removeStaleEditorTemporaries(const std::string& folder);

// An unnamed temporary file (removed from its folder at once, so it goes with the process).
// Named with the prefix in the system's temporary folder ($TMPDIR, else /tmp).
class SwapFile {
public:
    SwapFile() = default;
    ~SwapFile();
    SwapFile(const SwapFile&) = delete;
    SwapFile& operator=(const SwapFile&) = delete;
    bool open(const char* prefix);
    bool isOpen() const { return fd_ >= 0; }
    bool readAt(std::uint64_t offset, void* data, std::size_t size);
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
    void close();

private:
    int fd_ = -1;
};

// The bytes of a file as they were when it was opened, read at any offset. The file stays open,
// so a new version renamed over it (every safe save does that) changes nothing read here; and a
// thread copies it into an unnamed temporary file, so that once the copy is made a program
// rewriting the file in place changes nothing either. Until then reads come from the file, and
// a read fails when the file no longer has the stamp it had when it was opened.
class FileSnapshot {
public:
    FileSnapshot() = default;
    ~FileSnapshot();
    FileSnapshot(const FileSnapshot&) = delete;
    FileSnapshot& operator=(const FileSnapshot&) = delete;

    // False when the file cannot be opened or is no regular file. Without a copy (no temporary
    // file could be made) reads stay on the file.
    bool open(const std::string& path, const char* prefix);
    bool isOpen() const { return source_ >= 0; }
    bool hasCopy() const { return copy_ >= 0; }
    // Starts the copy (a reader going through the whole file first has it to itself).
    void startCopy();
    std::int64_t size() const { return size_; }
    // Exactly `size` bytes from `offset`; false on a read error, a read past the end, or a
    // file changed in place before its copy held these bytes.
    bool readAt(std::uint64_t offset, void* data, std::size_t size);
    // Bytes copied so far (the whole size once the copy is complete).
    std::int64_t copied() const { return copied_.load(); }
    void close();

private:
    void copyAll();
    bool sourceUnchanged() const;
    int source_ = -1;
    int copy_ = -1;
    std::int64_t size_ = 0;
    std::int64_t modifiedNs_ = 0;
    std::atomic<std::int64_t> copied_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> changed_{false};
    std::thread copier_;
};

}  // namespace platform

namespace platform {
// The existing files a name or wildcard pattern ('*', '?', '[...]') names, in name order;
// folders are not entered.
std::vector<std::string> filesMatching(const std::string& pattern);
}  // namespace platform
