/*
 * Keeps settings in INI files that threads and processes can read and change at the same time. The
 * environment gives the folder, and stores with the same path text and dialect share one
 * FileState. A read compares the file's stat data with the cached ones and parses again only on a
 * difference. An update takes the state's mutex, then the lock file, changes a copy of the fresh
 * document and renames the result into place, after which the cache adopts the new file.
 */
#include "platform/base/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/environment.h"

namespace platform {

namespace {

// Atomic, so a test can set it while other threads write.
std::atomic<void (*)(const char*)> beforeRenameHook{nullptr};

// Uses errno as it is at the call, so nothing that might change errno may come between the failure
// and this call.
std::string errnoText(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// An empty HOME counts as unset; then the user database is asked, and /tmp is the last resort.
std::string homeFolder() {
    if (auto home = getEnvironment("HOME"); home && !home->empty()) return *home;
    struct passwd pw;
    struct passwd* result = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && pw.pw_dir)
        return pw.pw_dir;
    return "/tmp";
}

// Goes up to the nearest existing folder and creates the missing ones on the way back. For
// "/a/b/c" with only "/a" present, it makes "/a/b", then "/a/b/c".
bool makeFolders(const std::string& folder, std::string* error) {
    if (folder.empty()) return true;
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        // stat succeeded, so errno must be set by hand to give the message its reason.
        errno = ENOTDIR;
        if (error) *error = errnoText("Cannot use the folder", folder);
        return false;
    }
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash), error))
        return false;
    // EEXIST is accepted because another process may have made the folder since the stat.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = errnoText("Cannot create the folder", folder);
        return false;
    }
    return true;
}

// "/a/b.ini" gives "/a", "/b.ini" gives "/" and "b.ini" gives ".".
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A write may take only part of the text, so it goes on from where the last one stopped.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The cache of one file, shared by every store on that path in the process. The open descriptor
// of the cached file pins its inode, so a rewrite by anyone (always a new inode, by rename) can
// never look like the cached file.
struct IniStore::FileState {
    std::mutex mutex;
    // While this is false the other fields say nothing about the file. With `known` and `absent`
    // both true, the file was looked for and did not exist.
    bool known = false;
    bool absent = true;
    int fd = -1;
    struct stat st {};
    std::string text;
    IniDocument doc;

    explicit FileState(IniDialect dialect) : doc(dialect) {}
    ~FileState() {
        if (fd >= 0) ::close(fd);
    }

    // Takes over newFd and closes the one held before; -1 records an absent file. Needs `mutex`
    // held.
    void keep(int newFd, const struct stat& newSt, std::string newText, IniDocument newDoc) {
        if (fd >= 0) ::close(fd);
        fd = newFd;
        st = newSt;
        text = std::move(newText);
        doc = std::move(newDoc);
        absent = newFd < 0;
        known = true;
    }

    // A cached absence never counts as unchanged, so a file that appears later is read. The change
    // time also catches an edit that keeps the size and puts the old modification time back.
    bool unchanged(const struct stat& now) const {
        return known && !absent && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
               now.st_size == st.st_size && sameTime(now.st_mtim, st.st_mtim) &&
               sameTime(now.st_ctim, st.st_ctim);
    }

    // Brings the cache up to date with the file. Called with `mutex` held.
    bool refresh(const std::string& path, IniDialect dialect, std::string* error) {
        // Only a file that vanishes between stat and open leads to another try; other errors leave
        // the loop at once with errno kept for the message. The bound stops an endless chase.
        for (int attempt = 0; attempt < 10; ++attempt) {
            struct stat now;
            if (::stat(path.c_str(), &now) != 0) {
                if (errno != ENOENT) break;
                keep(-1, {}, {}, IniDocument(dialect));
                return true;
            }
            if (unchanged(now)) return true;
            int newFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (newFd < 0) {
                if (errno == ENOENT) continue;  // replaced between stat and open
                break;
            }
            // Taken from the open descriptor, not from `now`: the path may have been replaced in
            // between, and the cached identity must belong to the bytes read.
            struct stat opened;
            std::string newText;
            bool ok = ::fstat(newFd, &opened) == 0 && S_ISREG(opened.st_mode);
            if (!ok && errno == 0) errno = EISDIR;
            char buffer[16384];
            while (ok) {
                ssize_t n = ::read(newFd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) ok = false;
                if (n <= 0) break;
                newText.append(buffer, static_cast<size_t>(n));
            }
            if (!ok) {
                // close may change errno, which the message below still needs.
                int saved = errno;
                ::close(newFd);
                errno = saved;
                break;
            }
            IniDocument parsed = IniDocument::parse(newText, dialect);
            keep(newFd, opened, std::move(newText), std::move(parsed));
            return true;
        }
        if (error) *error = errnoText("Cannot read the settings file", path);
        return false;
    }
};

namespace {

// The map holds weak pointers, so a cache and its descriptor go away with the last store using
// them, and the next request builds a new one. The dialect is part of the key because the same
// text may parse differently.
std::shared_ptr<IniStore::FileState> stateFor(const std::string& path, IniDialect dialect) {
    static std::mutex mapMutex;
    static std::map<std::pair<std::string, IniDialect>, std::weak_ptr<IniStore::FileState>> states;
    std::lock_guard<std::mutex> lock(mapMutex);
    auto& slot = states[{path, dialect}];
    auto state = slot.lock();
    if (!state) {
        state = std::make_shared<IniStore::FileState>(dialect);
        slot = state;
    }
    return state;
}

}  // namespace

std::string settingsFolder() {
    if (auto own = getEnvironment("ORVANE_CONFIG_HOME"); own && !own->empty()) return *own;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask. ORVANE_CONFIG_HOME above is
    // used as it stands, with no sub-folder added.
    if (auto xdg = getEnvironment("XDG_CONFIG_HOME"); xdg && xdg->starts_with('/'))
        return *xdg + "/orvane/registry";
    return homeFolder() + "/.config/orvane/registry";
}

// "Software\\A/B" becomes "/Software/A/B.ini" below the settings folder. Refusing ".." keeps the
// path from climbing out of that folder. An empty root or a separator at either end gives an empty
// part and is refused too.
std::optional<std::string> settingsFileForRoot(const std::string& rootPath, std::string* error) {
    std::string relative;
    size_t start = 0;
    while (true) {
        size_t end = rootPath.find_first_of("\\/", start);
        std::string part = rootPath.substr(start, end == std::string::npos ? end : end - start);
        bool control = false;
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and
        // count as control characters.
        for (char c : part) control = control || static_cast<unsigned char>(c) < 0x20;
        if (part.empty() || part == "." || part == ".." || control) {
            if (error) *error = "Invalid settings root \"" + rootPath + "\"";
            return std::nullopt;
        }
        relative += "/" + part;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return settingsFolder() + relative + ".ini";
}

// Only the folder is made; the file appears with the first change that is written.
std::optional<IniStore> openSettingsRoot(const std::string& rootPath, std::string* error) {
    auto file = settingsFileForRoot(rootPath, error);
    if (!file) return std::nullopt;
    IniStore store(*file, IniDialect::Settings);
    if (!store.ensureFolder(error)) return std::nullopt;
    return store;
}

std::string profileFilePath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    return settingsFolder() + "/" + name;
}

// path_ is declared before state_ and so is set first; stateFor must use it, because `path` has
// been moved from.
IniStore::IniStore(std::string path, IniDialect dialect)
    : path_(std::move(path)), dialect_(dialect), state_(stateFor(path_, dialect)) {}
IniStore::~IniStore() = default;
// A copy shares the cache and its mutex with the original.
IniStore::IniStore(const IniStore&) = default;
IniStore& IniStore::operator=(const IniStore&) = default;

bool IniStore::ensureFolder(std::string* error) const {
    return makeFolders(folderOf(path_), error);
}

// The caller gets its own copy, which it can use after the mutex is released.
bool IniStore::read(IniDocument& out, std::string* error) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->refresh(path_, dialect_, error)) return false;
    out = state_->doc;
    return true;
}

bool IniStore::hasSection(const std::string& section) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->refresh(path_, dialect_, nullptr) && state_->doc.hasSection(section);
}

// An unreadable file gives the same answer as a missing key; use read() to tell them apart.
std::optional<std::string> IniStore::get(const std::string& section, const std::string& key) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->refresh(path_, dialect_, nullptr)) return std::nullopt;
    return state_->doc.get(section, key);
}

// The mutex is held throughout, including the wait for other processes and the call of `change`.
// So `change` must not use a store with the same path and dialect: the mutex is not recursive and
// the thread would block itself.
bool IniStore::update(const std::function<bool(IniDocument&)>& change, std::string* error) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!ensureFolder(error)) return false;

    std::string lockPath = path_ + ".lock";
    // The lock needs a file of its own, since each rename gives the store a new inode and a lock
    // on the old one would no longer keep others out. It is left in place afterwards.
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        if (error) *error = errnoText("Cannot open the lock file", lockPath);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }  // also releases the lock
    } closer{lockFd};
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            if (error) *error = errnoText("Cannot lock", lockPath);
            return false;
        }
    }

    // Refreshed only once the lock is held, so the change builds on what the last writer left.
    if (!state_->refresh(path_, dialect_, error)) return false;
    // Working on a copy leaves the cache true to the file if the change is refused or the write
    // fails.
    IniDocument doc = state_->doc;
    if (!change(doc)) {
        if (error) *error = "The change cannot be stored in \"" + path_ + "\"";
        return false;
    }
    std::string text = doc.serialize();
    // An absent file counts as empty text, so a change that yields nothing does not create it.
    if (text == state_->text) return true;

    // Write through a symbolic link instead of replacing it.
    std::string target = path_;
    char resolved[PATH_MAX];
    struct stat link;
    if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        ::realpath(path_.c_str(), resolved))
        target = resolved;

    // Lies beside the target because rename works only within one file system. O_TRUNC drops
    // whatever an interrupted write left there.
    std::string temporary = target + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = errnoText("Cannot create", temporary);
        return false;
    }
    // Passes on the old file's permissions, which the rename would otherwise lose; a new store
    // stays at 0600.
    if (!state_->absent) ::fchmod(fd, state_->st.st_mode & 07777);
    // The data must be on disk before the rename, or a power loss could leave the store's name on
    // an incomplete file.
    if (!writeAll(fd, text) || ::fsync(fd) != 0) {
        if (error) *error = errnoText("Cannot write", temporary);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    // Loaded once, so the test for null and the call see the same pointer.
    if (auto hook = beforeRenameHook.load()) hook(temporary.c_str());
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        if (error) *error = errnoText("Cannot replace", target);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    // Taken after the rename, which can alter the change time; an earlier stat would then not
    // match and force a needless read.
    struct stat written;
    if (::fstat(fd, &written) != 0) {
        ::close(fd);
        // The new text is already in place, so this is still a success; only the cache is out of
        // date.
        state_->known = false;  // read it again next time
        return true;
    }
    // The descriptor passes to the cache and stays open, so it is not closed here.
    state_->keep(fd, written, std::move(text), std::move(doc));
    return true;
}

bool IniStore::set(const std::string& section, const std::string& key, const std::string& value) {
    return update([&](IniDocument& doc) { return doc.set(section, key, value); });
}

bool IniStore::addSection(const std::string& section) {
    return update([&](IniDocument& doc) { return doc.addSection(section); });
}

bool IniStore::remove(const std::string& section, const std::string& key) {
    return update([&](IniDocument& doc) { return doc.remove(section, key); });
}

// The store lives only for this call, so unless another store on the file exists, each call reads
// and parses it anew. A missing key and an unreadable file both give the default.
std::string getProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, const std::string& file) {
    return IniStore(profileFilePath(file), IniDialect::Profile)
        .get(section, key)
        .value_or(defaultValue);
}

bool writeProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& file) {
    return IniStore(profileFilePath(file), IniDialect::Profile).set(section, key, value);
}

namespace testing {
void setBeforeRenameHook(void (*hook)(const char*)) { beforeRenameHook.store(hook); }
}  // namespace testing

}  // namespace platform
