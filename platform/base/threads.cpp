#include "platform/base/threads.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <system_error>

#include "platform/base/environment.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(uint32_t milliseconds) {
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// Waits on `cv` until `done` holds, for at most `milliseconds` (kInfinite: no limit).
template <typename Lock, typename Predicate>
bool waitFor(std::condition_variable& cv, Lock& lock, uint32_t milliseconds, Predicate done) {
    if (milliseconds == kInfinite) {
        cv.wait(lock, done);
        return true;
    }
    return cv.wait_until(lock, deadlineAfter(milliseconds), done);
}

}  // namespace

uint32_t currentThreadId() { return static_cast<uint32_t>(::gettid()); }

uint32_t currentProcessId() { return static_cast<uint32_t>(::getpid()); }

// ---------------------------------------------------------------------------------------------

struct WThread::Control {
    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
    int exitCode = 0;
    uint32_t threadId = 0;
    std::atomic<bool> stop{false};
};

namespace {
thread_local WThread::Control* runningControl = nullptr;
}

WThread::WThread() : control_(std::make_shared<Control>()) {}

WThread::~WThread() {
    RequestStop();
    if (GetThreadId() == currentThreadId()) {
        // Deleted by its own body: nobody is left to wait, and the body ends on its own.
        std::lock_guard<std::mutex> guard(threadMutex_);
        thread_.detach();
        return;
    }
    Wait(kInfinite);
}

bool WThread::Start(std::function<int()> body) {
    std::lock_guard<std::mutex> guard(threadMutex_);
    {
        std::lock_guard<std::mutex> lock(control_->mutex);
        if (control_->running) return false;
    }
    if (thread_.joinable()) thread_.join();  // the last body has ended
    {
        std::lock_guard<std::mutex> lock(control_->mutex);
        control_->running = true;
        control_->exitCode = kStillActive;
        control_->threadId = 0;
        control_->stop = false;
    }
    std::shared_ptr<Control> control = control_;
    try {
        thread_ = std::thread([control, body = std::move(body)] {
            {
                std::lock_guard<std::mutex> lock(control->mutex);
                control->threadId = currentThreadId();
            }
            runningControl = control.get();
            int code = -1;
            try {
                code = body();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "thread ended by an exception: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "thread ended by an exception\n");
            }
            runningControl = nullptr;
            std::lock_guard<std::mutex> lock(control->mutex);
            control->exitCode = code;
            control->running = false;
            control->threadId = 0;
            control->ended.notify_all();
        });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(control_->mutex);
        control_->running = false;
        control_->exitCode = -1;
        return false;
    }
    return true;
}

bool WThread::IsActive() const {
    std::lock_guard<std::mutex> lock(control_->mutex);
    return control_->running;
}

bool WThread::Wait(uint32_t milliseconds) {
    if (GetThreadId() == currentThreadId()) return false;  // a body cannot outwait itself
    {
        std::unique_lock<std::mutex> lock(control_->mutex);
        if (!waitFor(control_->ended, lock, milliseconds, [&] { return !control_->running; }))
            return false;
    }
    // The body has ended; reap its thread unless it is the caller itself.
    std::lock_guard<std::mutex> guard(threadMutex_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    return true;
}

int WThread::GetExitCode() const {
    std::lock_guard<std::mutex> lock(control_->mutex);
    return control_->exitCode;
}

uint32_t WThread::GetThreadId() const {
    std::lock_guard<std::mutex> lock(control_->mutex);
    return control_->threadId;
}

void WThread::RequestStop() { control_->stop = true; }
bool WThread::StopRequested() const { return control_->stop; }
bool WThread::StopRequestedHere() { return runningControl && runningControl->stop; }

// ---------------------------------------------------------------------------------------------

WEventSemaphore::WEventSemaphore(bool manualReset, bool initiallySet)
    : manualReset_(manualReset), set_(initiallySet) {}

void WEventSemaphore::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    if (manualReset_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void WEventSemaphore::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool WEventSemaphore::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

bool WEventSemaphore::Wait(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!waitFor(changed_, lock, milliseconds, [&] { return set_; })) return false;
    if (!manualReset_) set_ = false;
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

// A folder of ours that no one else may write into.
bool ownFolder(const std::string& path, mode_t forbidden) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & forbidden) == 0;
}

// $XDG_RUNTIME_DIR when it is the user's own, as the session makes it.
std::optional<std::string> runtimeFolder() {
    auto runtime = getEnvironment("XDG_RUNTIME_DIR");
    if (runtime && runtime->starts_with('/') && ownFolder(*runtime, S_IWGRP | S_IWOTH))
        return runtime;
    return std::nullopt;
}

// The folder of the lock files without a runtime folder: one of the user's own in the shared
// temporary folder.
std::string privateTemporaryFolder() {
    std::string base = "/tmp";
    if (auto tmp = getEnvironment("TMPDIR"); tmp && tmp->starts_with('/') && tmp->size() > 1)
        base = *tmp;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/orvane-" + std::to_string(::getuid());
}

}  // namespace

struct WMutexSemaphore::State {
    std::mutex mutex;
    std::condition_variable released;
    uint32_t owner = 0;  // thread id; 0 when free
    // Waiting threads take turns in the order they came, so a thread that unlocks and locks
    // again at once (the monitor thread, byte by byte) cannot starve the others.
    std::deque<uint64_t> queue;
    uint64_t nextTicket = 0;
    int count = 0;
    bool acquiring = false;  // the owner is still taking the file lock
    std::string file;        // lock file of a named mutex; empty when unnamed
    int fd = -1;
    pid_t pid = 0;  // the process that opened fd

    ~State() {
        if (fd >= 0) ::close(fd);
    }

    bool openFile(std::string& error) {
        if (!makePrivateRuntimeFolder(file.substr(0, file.rfind('/')), error)) return false;
        int newFd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (newFd < 0) {
            error = "Cannot open the lock file \"" + file + "\": " + std::strerror(errno);
            return false;
        }
        // Whoever can create the file can hold its lock: only our own will do.
        struct stat st;
        if (::fstat(newFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            ::close(newFd);
            error = "The lock file \"" + file + "\" belongs to another user";
            return false;
        }
        if (fd >= 0) ::close(fd);
        fd = newFd;
        pid = ::getpid();
        return true;
    }

    // A forked child inherits the parent's open lock file, which shares the parent's lock: it
    // needs its own, and none of the parent's threads owns anything here. Called with `mutex`.
    void afterFork() {
        if (file.empty() || pid == ::getpid()) return;
        std::string ignored;
        owner = 0;
        count = 0;
        acquiring = false;
        queue.clear();
        if (fd >= 0) ::close(fd);
        fd = -1;
        openFile(ignored);
    }
};

namespace {

std::shared_ptr<WMutexSemaphore::State> namedState(const std::string& name, std::string& error) {
    static std::mutex mapMutex;
    static std::map<std::string, std::weak_ptr<WMutexSemaphore::State>> states;
    std::lock_guard<std::mutex> lock(mapMutex);
    auto& slot = states[name];
    if (auto state = slot.lock()) return state;
    auto state = std::make_shared<WMutexSemaphore::State>();
    state->file = namedMutexFile(name);
    if (!state->openFile(error)) return nullptr;
    slot = state;
    return state;
}

// Takes the file lock; without a limit it blocks in the kernel, else it polls until the time
// has passed.
bool lockFile(int fd, uint32_t milliseconds) {
    if (milliseconds == kInfinite) {
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) return false;
        return true;
    }
    Clock::time_point deadline = deadlineAfter(milliseconds);
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}  // namespace

std::string namedMutexFile(const std::string& name) {
    std::string safe;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            safe += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            safe += hex;
        }
    }
    return privateRuntimeFolder() + "/orvane-" + safe + ".lock";
}

std::string privateRuntimeFolder() { return runtimeFolder().value_or(privateTemporaryFolder()); }

bool makePrivateRuntimeFolder(const std::string& folder, std::string& error) {
    if (runtimeFolder() == folder) return true;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "Cannot make the private folder \"" + folder + "\": " + std::strerror(errno);
        return false;
    }
    if (!ownFolder(folder, 0)) {
        error = "The private folder \"" + folder + "\" is not the user's own";
        return false;
    }
    if (!ownFolder(folder, S_IRWXG | S_IRWXO) && ::chmod(folder.c_str(), 0700) != 0) {
        error = "Cannot close the private folder \"" + folder + "\" to other users: " +
                std::strerror(errno);
        return false;
    }
    return true;
}

WMutexSemaphore::WMutexSemaphore() : state_(std::make_shared<State>()) {}

WMutexSemaphore::~WMutexSemaphore() = default;

bool WMutexSemaphore::Create(const std::string& name, bool initiallyOwned) {
    error_.clear();
    std::shared_ptr<State> state =
        name.empty() ? std::make_shared<State>() : namedState(name, error_);
    if (!state) return false;
    state_ = state;
    return !initiallyOwned || Lock();
}

bool WMutexSemaphore::Lock(uint32_t milliseconds) {
    State& s = *state_;
    uint32_t me = currentThreadId();
    Clock::time_point deadline = deadlineAfter(milliseconds == kInfinite ? 0 : milliseconds);
    std::unique_lock<std::mutex> lock(s.mutex);
    s.afterFork();
    if (s.owner == me && !s.acquiring) {
        ++s.count;
        return true;
    }
    uint64_t ticket = s.nextTicket++;
    s.queue.push_back(ticket);
    if (!waitFor(s.released, lock, milliseconds,
                 [&] { return s.owner == 0 && s.queue.front() == ticket; })) {
        s.queue.erase(std::find(s.queue.begin(), s.queue.end(), ticket));
        s.released.notify_all();  // the next in line may be free to go now
        return false;
    }
    s.queue.pop_front();
    if (s.fd < 0 && !s.file.empty()) return false;  // a forked child could not reopen the file
    s.owner = me;
    s.count = 0;
    s.acquiring = true;
    if (s.fd >= 0) {
        int fd = s.fd;
        lock.unlock();
        uint32_t left = kInfinite;
        if (milliseconds != kInfinite) {
            auto rest =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            left = static_cast<uint32_t>(std::max<int64_t>(0, rest.count()));
        }
        bool locked = lockFile(fd, left);
        lock.lock();
        if (!locked) {
            s.owner = 0;
            s.acquiring = false;
            s.released.notify_all();
            return false;
        }
    }
    s.acquiring = false;
    s.count = 1;
    return true;
}

bool WMutexSemaphore::Unlock() {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.afterFork();
    if (s.owner != currentThreadId() || s.acquiring || s.count == 0) return false;
    if (--s.count > 0) return true;
    if (s.fd >= 0) ::flock(s.fd, LOCK_UN);
    s.owner = 0;
    s.released.notify_all();
    return true;
}

}  // namespace platform
