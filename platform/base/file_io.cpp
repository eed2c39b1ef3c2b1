/*
 * Wraps POSIX descriptors so that reads and writes are finished or reported as failed. Whole-file
 * reads pass through InputFile in chunks; OutputFile collects small writes in a buffer and
 * remembers the first failure until the file is closed or opened again. SafeFileWriter works in
 * the order begin, write, commit: the bytes go to a temporary file beside the target, and a rename
 * puts it in place. In each class a descriptor of -1 means closed, and the destructors release
 * whatever is still held, dropping unfinished output.
 */
#include "platform/base/file_io.h"

#include "platform/base/text_store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t BufferSize = 8192;

// Loops because write may take only part of the data: with 100 bytes given and 60 taken, the next
// round offers the remaining 40. A call interrupted by a signal is repeated with nothing advanced.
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
        // With limit 10, the first read asks for 11 bytes. A file of 11 then exceeds the limit and
        // is cut to 10; a file of 10 leaves room 0, so one more byte is asked for and the 0
        // returned means Ok. The 1 is added only when room is below the buffer size, so the
        // default limit cannot overflow.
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
        // The source gives up its descriptor, or both destructors would close the same one.
        other.fd_ = -1;
    }
    return *this;
}

bool InputFile::open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    // Opening a folder read-only succeeds on POSIX, so it has to be refused here.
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
    // Reopening drops what an earlier file still had buffered, and the failure flag starts afresh.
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
    // With 8000 bytes buffered, 200 more exceed 8192: the 8000 are flushed first, which keeps the
    // order, and the 200 start a new buffer. A block of 8192 or more that does not fit goes
    // straight to the descriptor after the flush.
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
        // Cleared after a failure too; failed_ then blocks later writes, so no bytes can follow a
        // gap.
        buffer_.clear();
    }
    return !failed_;
}

bool OutputFile::close() {
    if (fd_ < 0) return false;
    bool ok = flush();
    // The close stands first in the expression so that it runs even after a failed flush; its own
    // error counts as well, since some file systems report a lost write only then.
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
    // Closing comes before the test of `written`, so the file is closed whichever way the write
    // went.
    return file.close() && written;
}

SafeFileWriter::~SafeFileWriter() { abandon(); }

std::string folderOfPath(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // Handled apart because substr(0, 0) would give an empty folder for "/name".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool SafeFileWriter::begin(const std::string& target, const std::string& modeFrom,
                           const std::string& prefix) {
    abandon();
    target_ = target;
    failed_ = false;
    const std::string start = prefix.empty() ? "CVM" + std::to_string(::getpid()) : prefix;
    // The temporary file shares the target's folder because rename cannot cross file systems.
    std::string pattern = folderOfPath(target) + "/" + start + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemp creates with O_EXCL: a name someone planted, or a link, is never opened.
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    // Set only once the file exists, so abandon never unlinks a name this writer did not create.
    temp_ = name.data();
    // Permissions come from a file, never from a link that stands where the target goes.
    struct stat st {};
    mode_t mode = 0666;
    auto regular = [&](const std::string& path) {
        return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    // The first match leaves its data in st, so an existing target takes precedence over modeFrom.
    // Set-id and sticky bits are kept only when that file belongs to the current user.
    if (regular(target) || regular(modeFrom)) {
        mode = st.st_mode & (st.st_uid == ::getuid() ? 07777 : 0777);
    } else {
        // The umask can be read only by setting it, so it is put back at once. With 022 the
        // default mode 0666 becomes 0644; it is applied explicitly because mkostemp creates files
        // as 0600.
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

bool SafeFileWriter::commit(const std::string& backup, bool sync) {
    if (fd_ < 0 || failed_) {
        abandon();
        return false;
    }
    // The data is synced before the rename, so that a crash cannot leave the new name on a file
    // whose bytes never reached the disk.
    bool ok = !sync || ::fsync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok && !backup.empty() && pathExists(target_)) {
        ::unlink(backup.c_str());
        // link fails on an existing name, hence the unlink before it. The target keeps its own
        // name while the backup is made, and a failed backup stops the rename.
        if (::link(target_.c_str(), backup.c_str()) != 0) ok = copyFileContents(target_, backup);
    }
    if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        abandon();
        return false;
    }
    // The temporary name no longer exists after the rename; clearing it keeps the destructor from
    // unlinking it.
    temp_.clear();
    if (sync) {
        // Syncing the folder makes the rename itself durable. Its outcome does not change the
        // result, as the new file is already in place.
        int folder = ::open(folderOfPath(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return true;
}

void SafeFileWriter::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool replaceWholeFile(const std::string& path, const void* data, std::size_t size,
                      std::string* error) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    SafeFileWriter file;
    // For "out/a.lib" the temporary name is "out/a.lib.~tmp" followed by six characters.
    if (!file.begin(path, {}, name + ".~tmp")) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    if (!file.write(static_cast<const char*>(data), size) || !file.commit({}, false)) {
        if (error) *error = "write failed";
        return false;
    }
    return true;
}

bool renamePath(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (error) *error = std::strerror(errno);
    return false;
}

}  // namespace platform
