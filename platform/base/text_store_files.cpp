/*
 * Stats, copies and lists files by path, clears leftover save files, and gives random access to
 * data through open descriptors. Positioned reads and writes for both the swap file and the
 * snapshot go through one retry loop, transferAt. A snapshot is used in the order open, startCopy,
 * readAt, close: a thread copies the source piece by piece and publishes its progress in an atomic
 * counter, which readAt consults to choose between copy and source. Closing joins that thread
 * before any descriptor goes away.
 */
#include "platform/base/text_store_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

namespace platform {

FileStamp fileStamp(const std::string& path) {
    FileStamp stamp;
    struct stat st {};
    // An empty path or a failed stat yields the default stamp, so two stamps of a missing file
    // compare equal.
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
    // A read or write error skips the commit, so the target is replaced only after the source was
    // read to its end.
    if (ok) ok = out.commit();
    if (ok) ::chmod(to.c_str(), st.st_mode & 07777);
    return ok;
}

namespace {

// The process id in a name "CVM<pid>" followed by six characters, as SafeFileWriter makes it.
std::optional<pid_t> editorTemporaryPid(const std::string& name) {
    constexpr std::size_t kRandom = 6;
    // The minimum length of ten guarantees at least one digit, which makes digits.front() valid
    // below. The split counts from the end because the six random characters may be digits too:
    // "CVM1234aB3xYz" has 13 characters, so 13 - 3 - 6 = 4 of them, "1234", form the id.
    if (!name.starts_with("CVM") || name.size() < 3 + 1 + kRandom) return std::nullopt;
    const std::string digits = name.substr(3, name.size() - 3 - kRandom);
    // Nine digits at most keep the value within a 32-bit pid_t, so std::stol cannot overflow.
    if (digits.size() > 9 || digits.front() == '0') return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    for (char c : name.substr(name.size() - kRandom))
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
    return pid_t(std::stol(digits));
}

// Signal 0 delivers nothing and only tests for existence. Failure with EPERM means the process
// exists under another user, so only ESRCH counts as gone.
bool processGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void removeStaleEditorTemporaries(const std::string& folder) {
    const std::string base = folder.empty() ? "." : folder;
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        auto pid = editorTemporaryPid(name);
        if (!pid || !processGone(*pid)) continue;
        const std::string path = base + "/" + name;
        struct stat st {};
        // lstat does not follow a symbolic link, so a link bearing such a name fails the
        // regular-file test and stays.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            st.st_nlink == 1)
            stale.push_back(path);
    }
    ::closedir(dir);
    // Deletion waits until the walk is over, so the folder is not altered under readdir.
    for (const std::string& path : stale) ::unlink(path.c_str());
}

// An unnamed file in the temporary folder: made, then removed from the folder at once.
static int openUnnamedTemporary(const char* prefix) {
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    std::string pattern = std::string(folder) + "/" + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemp writes the chosen name into its argument, hence the mutable, null-terminated
    // buffer.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.data());
    return fd;
}

// Exactly `size` bytes at `offset`, in as many calls as it takes.
static bool transferAt(int fd, bool write, std::uint64_t offset, void* data, std::size_t size) {
    // pread and pwrite leave the descriptor's own position alone, so the copying thread and a
    // reader can share one descriptor. End of file before `size` bytes counts as failure; a size
    // of zero succeeds at once.
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n =
            write ? ::pwrite(fd, p, size, off_t(offset)) : ::pread(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    return true;
}

SwapFile::~SwapFile() { close(); }

bool SwapFile::open(const char* prefix) {
    close();
    fd_ = openUnnamedTemporary(prefix);
    return fd_ >= 0;
}

bool SwapFile::readAt(std::uint64_t offset, void* data, std::size_t size) {
    return transferAt(fd_, false, offset, data, size);
}

bool SwapFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
    return transferAt(fd_, true, offset, const_cast<void*>(data), size);
}

void SwapFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

static std::int64_t modifiedNsOf(const struct stat& st) {
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

FileSnapshot::~FileSnapshot() { close(); }

bool FileSnapshot::open(const std::string& path, const char* prefix) {
    close();
    source_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source_ < 0) return false;
    struct stat st {};
    if (::fstat(source_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return false;
    }
    // Size and time are set before the copying thread can start, and stay fixed until close has
    // joined it, so both threads read them without a lock.
    size_ = st.st_size;
    modifiedNs_ = modifiedNsOf(st);
    ::posix_fadvise(source_, 0, 0, POSIX_FADV_SEQUENTIAL);
    copy_ = openUnnamedTemporary(prefix);
    return true;
}

void FileSnapshot::startCopy() {
    // The thread stays joinable after it finishes, so a second call before close does not copy
    // again.
    if (copy_ < 0 || copier_.joinable()) return;
    try {
        copier_ = std::thread([this] { copyAll(); });
    } catch (const std::system_error&) {
        ::close(copy_);
        // Without a thread the copy would stay empty; dropping it leaves reads on the source.
        copy_ = -1;
    }
}

bool FileSnapshot::sourceUnchanged() const {
    struct stat st {};
    return !changed_.load() && ::fstat(source_, &st) == 0 && st.st_size == size_ &&
           modifiedNsOf(st) == modifiedNs_;
}

// Copies a piece in the kernel when it can, else through a buffer.
static bool copyPiece(int from, int to, std::int64_t at, std::size_t size,
                      std::vector<char>& buffer, bool& inKernel) {
    // `inKernel` belongs to the caller, so one refusal sends all later pieces through the buffer
    // as well. Bytes already moved still count: if the kernel copies 4096 of 1048576 bytes and
    // then returns 0, the buffer carries the remaining 1044480 from at + 4096.
    while (inKernel && size > 0) {
        off_t in = off_t(at), out = off_t(at);
        ssize_t n = ::copy_file_range(from, &in, to, &out, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            inKernel = false;
            break;
        }
        at += n;
        size -= std::size_t(n);
    }
    if (size == 0) return true;
    if (buffer.size() < size) buffer.resize(size);
    return transferAt(from, false, std::uint64_t(at), buffer.data(), size) &&
           transferAt(to, true, std::uint64_t(at), buffer.data(), size);
}

void FileSnapshot::copyAll() {
    constexpr std::int64_t kPiece = 1 << 20;
    std::vector<char> buffer;
    bool inKernel = true;
    std::int64_t at = 0;
    while (at < size_ && !stop_.load()) {
        std::size_t n = std::size_t(std::min(size_ - at, kPiece));
        if (!copyPiece(source_, copy_, at, n, buffer, inKernel)) break;
        // A change in place while copying may already be in these bytes: they are not taken.
        if (!sourceUnchanged()) {
            changed_.store(true);
            break;
        }
        at += std::int64_t(n);
        // Published only after the piece is written and the source checked, so bytes below this
        // count can be read from the copy. A file of 2621440 bytes gives 1048576, 2097152, then
        // 2621440.
        copied_.store(at);
    }
}

bool FileSnapshot::readAt(std::uint64_t offset, void* data, std::size_t size) {
    if (source_ < 0 || offset + size > std::uint64_t(size_)) return false;
    // The whole range must be copied: with 1048576 bytes done, 100 bytes from 1048500 end at
    // 1048600 and come from the source.
    if (std::int64_t(offset + size) <= copied_.load())
        return transferAt(copy_, false, offset, data, size);
    // The stamp is checked after the read, so that a change made during it is noticed too.
    return transferAt(source_, false, offset, data, size) && sourceUnchanged();
}

void FileSnapshot::close() {
    stop_.store(true);
    // The copying thread uses both descriptors, so it must end before they are closed; it looks at
    // the stop flag between pieces. The flags are reset after the join, ready for another open.
    if (copier_.joinable()) copier_.join();
    stop_.store(false);
    changed_.store(false);
    copied_.store(0);
    if (copy_ >= 0) ::close(copy_);
    if (source_ >= 0) ::close(source_);
    copy_ = source_ = -1;
    size_ = 0;
}

}  // namespace platform

#include <glob.h>

namespace platform {
std::vector<std::string> filesMatching(const std::string& pattern) {
    std::vector<std::string> out;
    glob_t g{};
    // A backslash in the pattern is an ordinary character here. Sorting is left to the byte-wise
    // std::sort below, and no match or an error gives an empty list.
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
