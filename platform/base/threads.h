#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// Time limit meaning "no limit", for every Wait and Lock below.
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

// The kernel id of the calling thread; never 0, so 0 can stand for "no thread".
uint32_t currentThreadId();
// The kernel id of this process.
uint32_t currentProcessId();

// A worker thread. No thread is ever killed: a body that may run long polls StopRequested()
// (or WThread::StopRequestedHere()) and ends by itself; owners ask with RequestStop() and wait
// with a time limit.
class WThread {
public:
    // Exit code reported while the thread runs.
    static constexpr int kStillActive = 259;

    WThread();
    // Asks a running body to stop and waits for it without limit, as the body may use this
    // object; when the body itself deletes the object, its thread goes on alone.
    ~WThread();
    WThread(const WThread&) = delete;
    WThread& operator=(const WThread&) = delete;

    // Starts the body; its result becomes the exit code. False when a body still runs or the
    // system refuses a thread. Clears a stop request left from an earlier run.
    bool Start(std::function<int()> body);
    bool IsActive() const;
    // True when no body runs any more (or none was started); false when the time ran out first,
    // and at once when called from the body itself.
    bool Wait(uint32_t milliseconds = kInfinite);
    // The last finished body's result; kStillActive while one runs; -1 when the body threw.
    int GetExitCode() const;
    // Kernel id of the running body's thread, 0 when none runs.
    uint32_t GetThreadId() const;

    // Priorities mean nothing to us: every thread runs at the process's priority.
    void SetPriority(int priority) { priority_ = priority; }
    int GetPriority() const { return priority_; }

    void RequestStop();
    bool StopRequested() const;
    // For a body: whether the WThread running the calling thread was asked to stop.
    static bool StopRequestedHere();

    struct Control;

private:
    std::shared_ptr<Control> control_;
    std::thread thread_;
    mutable std::mutex threadMutex_;  // guards thread_ against Start and Wait on two threads
    int priority_ = 0;
};

// An event, set and reset by hand (manual reset) or reset by the one wait it releases.
class WEventSemaphore {
public:
    explicit WEventSemaphore(bool manualReset = true, bool initiallySet = false);
    WEventSemaphore(const WEventSemaphore&) = delete;
    WEventSemaphore& operator=(const WEventSemaphore&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event was (or became) set within the time; an automatic event is reset again.
    bool Wait(uint32_t milliseconds = kInfinite);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool manualReset_;
    bool set_;
};

// A recursive mutex owned by a thread. Unnamed it serves one process. Created with a name it is
// machine-wide: an exclusive lock on a lock file in $XDG_RUNTIME_DIR (else in a folder of the
// user's own, 0700, in $TMPDIR or /tmp; a folder or file of another user is refused), which the
// system releases when the holding process dies. Within a process the threads take turns on
// it, and the owning thread may lock it again; it is free after as many Unlocks as Locks.
class WMutexSemaphore {
public:
    WMutexSemaphore();
    ~WMutexSemaphore();
    WMutexSemaphore(const WMutexSemaphore&) = delete;
    WMutexSemaphore& operator=(const WMutexSemaphore&) = delete;

    // An empty name makes a mutex of this object alone; objects created with the same name
    // share one mutex. False (with ErrorText) when the lock file cannot be opened.
    bool Create(const std::string& name = "", bool initiallyOwned = false);
    // True when the calling thread owns the mutex; false when the time ran out.
    bool Lock(uint32_t milliseconds = kInfinite);
    // False when the calling thread does not own it.
    bool Unlock();
    const std::string& ErrorText() const { return error_; }

    struct State;

private:
    std::shared_ptr<State> state_;
    std::string error_;
};

// The lock file that stands for a machine-wide mutex of the given name.
std::string namedMutexFile(const std::string& name);

// The folder of the user's own for lock files and sockets: $XDG_RUNTIME_DIR when it is the
// user's and closed to others, else $TMPDIR/orvane-<uid>.
std::string privateRuntimeFolder();
// Makes that folder, or checks the one there: the user's own, and closed to everyone else.
bool makePrivateRuntimeFolder(const std::string& folder, std::string& error);

}  // namespace platform
