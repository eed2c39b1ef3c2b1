#include "platform/base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t BufferSize = 8192;

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

template <typename Bytes>
ReadResult readInto(const std::string& path, Bytes& data, std::size_t limit) {
    data.clear();
    InputFile file;
    if (!file.open(path)) return ReadResult::CannotOpen;
    char buffer[65536];
    for (;;) {
        // One byte beyond the limit tells a file of exactly `limit` bytes from a longer one.
        const std::size_t room = limit - data.size();
        const std::size_t want = room >= sizeof buffer ? sizeof buffer : room + 1;
        const long n = file.read(buffer, want);
        if (n < 0) return ReadResult::CannotRead;
        if (n == 0) return ReadResult::Ok;
        data.insert(data.end(), buffer, buffer + n);
        if (data.size() > limit) {
            data.resize(limit);
            return ReadResult::TooLarge;
        }
    }
}

}  // namespace

InputFile::~InputFile() { close(); }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool InputFile::open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        close();
        return false;
    }
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

long InputFile::read(char* buffer, std::size_t size) {
    if (fd_ < 0) return -1;
    for (;;) {
        ssize_t n = ::read(fd_, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return long(n);
    }
}

void InputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

ReadResult readWholeFile(const std::string& path, std::string& data, std::size_t limit) {
    return readInto(path, data, limit);
}

ReadResult readWholeFile(const std::string& path, std::vector<std::uint8_t>& data,
                         std::size_t limit) {
    return readInto(path, data, limit);
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& path) {
    abandon();
    failed_ = false;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    buffer_.reserve(BufferSize);
    return true;
}

bool OutputFile::write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_) return false;
    const char* bytes = static_cast<const char*>(data);
    if (buffer_.size() + size > BufferSize) {
        if (!flush()) return false;
        if (size >= BufferSize) {
            failed_ = !writeAll(fd_, bytes, size);
            return !failed_;
        }
    }
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return true;
}

bool OutputFile::flush() {
    if (fd_ < 0 || failed_) return false;
    if (!buffer_.empty()) {
        failed_ = !writeAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    return !failed_;
}

bool OutputFile::close() {
    if (fd_ < 0) return false;
    bool ok = flush();
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    buffer_.clear();
    return ok;
}

void OutputFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

bool writeWholeFile(const std::string& path, const void* data, std::size_t size) {
    OutputFile file;
    if (!file.open(path)) return false;
    const bool written = file.write(data, size);
    return file.close() && written;
}

bool renamePath(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (error) *error = std::strerror(errno);
    return false;
}

}  // namespace platform
