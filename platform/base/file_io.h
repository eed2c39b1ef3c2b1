#pragma once
// Files the tools write: a new file, made or emptied when it opens, written through a buffer of
// its own. Every failure is kept, so that one check at the close shows whether all bytes arrived.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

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

}  // namespace platform
