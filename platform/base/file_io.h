#pragma once
// Reading and writing files. Readers take a file whole or in sequence; a new file is made or
// emptied when it opens and is written through a buffer of its own, and every failure is kept,
// so that one check at the close shows whether all bytes arrived.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A file opened for sequential reading (a folder is not a file: it does not open).
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InputFile& operator=(InputFile&& other) noexcept;
    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // Bytes read, 0 at the end, -1 on an error.
    long read(char* buffer, std::size_t size);
    void close();

private:
    int fd_ = -1;
};

enum class ReadResult { Ok, CannotOpen, CannotRead, TooLarge };

// The bytes of a file, at most `limit` of them: TooLarge (with the first `limit` bytes) when it
// holds more, which ends a file without end (a device) in bounded memory.
ReadResult readWholeFile(const std::string& path, std::string& data,
                         std::size_t limit = std::numeric_limits<std::size_t>::max());
ReadResult readWholeFile(const std::string& path, std::vector<std::uint8_t>& data,
                         std::size_t limit = std::numeric_limits<std::size_t>::max());

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the file, or empties an existing one (the permissions as the umask allows).
    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // False once any write has failed (a full disk); what follows a failure is not written.
    bool write(const void* data, std::size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    bool flush();
    // Writes what is buffered and closes; false when any byte since the open did not arrive.
    bool close();
    // Closes without writing what is buffered.
    void abandon();

private:
    int fd_ = -1;
    bool failed_ = false;
    std::vector<char> buffer_;
};

// Writes a whole file; false when any byte did not arrive (what did arrive stays).
bool writeWholeFile(const std::string& path, const void* data, std::size_t size);

// Writes a new version of a file beside it and puts it in place only when every byte arrived: a
// temporary file made anew in the target's folder (never one that stands there already, nor a
// link), given the old file's permissions, then renamed over the target. Until commit the target
// is untouched; a failed or abandoned write removes the temporary file.
class SafeFileWriter {
public:
    SafeFileWriter() = default;
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // False when the temporary file cannot be made (folder missing or not writable). A new
    // target takes the permissions of modeFrom when that file exists (a copy of a private file
    // stays private), else the default ones. The temporary file's name starts with `prefix`
    // (without one: the editor's "CVM" and the process id) and ends in six random characters.
    bool begin(const std::string& target, const std::string& modeFrom = std::string(),
               const std::string& prefix = std::string());
    // False on a failed or short write (disk full); the writer is then abandoned.
    bool write(const char* data, std::size_t size);
    // Renames the temporary file over the target, flushed to the disk first unless `sync` is
    // off. With a backup name the previous file is kept under it first (hard link, else copy).
    // False when anything failed; the target is then as it was.
    bool commit(const std::string& backup = std::string(), bool sync = true);
    void abandon();
    const std::string& temporaryName() const { return temp_; }

private:
    int fd_ = -1;
    std::string target_;
    std::string temp_;
    bool failed_ = false;
};

// Writes a whole file through a SafeFileWriter, the temporary named after the target with
// ".~tmp" and not flushed to the disk (a tool's output, made again by the next build); false,
// with the reason in `error`, when any byte did not arrive. The target is then as it was.
bool replaceWholeFile(const std::string& path, const void* data, std::size_t size,
                      std::string* error = nullptr);

// The folder part of a path ("." for a bare name, "/" for a file in the root).
std::string folderOfPath(const std::string& path);

// Renames within a file system, replacing the target; the reason in `error` when it fails.
bool renamePath(const std::string& from, const std::string& to, std::string* error = nullptr);

}  // namespace platform
