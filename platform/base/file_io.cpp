#include "platform/base/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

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

}  // namespace platform
