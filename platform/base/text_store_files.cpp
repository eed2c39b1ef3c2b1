#include "platform/base/text_store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

FileStamp fileStamp(const std::string& path) {
    FileStamp stamp;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.size = st.st_size;
    stamp.inode = st.st_ino;
    return stamp;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isReadOnlyFile(const std::string& path) {
    return pathExists(path) && ::access(path.c_str(), W_OK) != 0;
}

std::string resolvedPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!path.empty() && ::realpath(path.c_str(), buffer)) return buffer;
    return path;
}

static bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

static std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static void syncFolder(const std::string& path) {
    int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool copyFileContents(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    ::fstat(in, &st);
    SafeFileWriter out;
    bool ok = out.begin(to);
    std::vector<char> buffer(1 << 16);
    while (ok) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = out.write(buffer.data(), std::size_t(n));
    }
    ::close(in);
    if (ok) ok = out.commit();
    if (ok) ::chmod(to.c_str(), st.st_mode & 07777);
    return ok;
}

SafeFileWriter::~SafeFileWriter() { abandon(); }

bool SafeFileWriter::begin(const std::string& target) {
    abandon();
    target_ = target;
    failed_ = false;
    std::string pattern = folderOf(target) + "/CVM" + std::to_string(::getpid()) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    temp_ = name.data();
    struct stat st {};
    mode_t mode = 0666;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd_, mode);
    return true;
}

bool SafeFileWriter::write(const char* data, std::size_t size) {
    if (fd_ < 0 || failed_) return false;
    if (!writeAll(fd_, data, size)) failed_ = true;
    return !failed_;
}

bool SafeFileWriter::commit(const std::string& backup) {
    if (fd_ < 0 || failed_) {
        abandon();
        return false;
    }
    bool ok = ::fsync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok && !backup.empty() && pathExists(target_)) {
        ::unlink(backup.c_str());
        if (::link(target_.c_str(), backup.c_str()) != 0) ok = copyFileContents(target_, backup);
    }
    if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        abandon();
        return false;
    }
    temp_.clear();
    syncFolder(target_);
    return true;
}

void SafeFileWriter::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

SwapFile::~SwapFile() { close(); }

bool SwapFile::open(const char* prefix) {
    close();
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    std::string pattern = std::string(folder) + "/" + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    ::unlink(name.data());
    return true;
}

bool SwapFile::readAt(std::uint64_t offset, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::pread(fd_, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    return true;
}

bool SwapFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    return true;
}

void SwapFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace platform

#include <glob.h>

namespace platform {
std::vector<std::string> filesMatching(const std::string& pattern) {
    std::vector<std::string> out;
    glob_t g{};
    if (::glob(pattern.c_str(), GLOB_NOSORT | GLOB_NOESCAPE, nullptr, &g) == 0) {
        for (std::size_t i = 0; i < g.gl_pathc; ++i) {
            struct stat st {};
            if (::stat(g.gl_pathv[i], &st) == 0 && S_ISREG(st.st_mode))
                out.push_back(g.gl_pathv[i]);
        }
    }
    ::globfree(&g);
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace platform
