/*
 * Starts programs through posix_spawn and turns their wait status into a single number. runProgram
 * blocks until the program ends, startDetachedProgram leaves the collecting to a background
 * thread, and ChildProcess keeps the process id so that its owner can poll, wait or kill. A
 * ChildProcess collects its program in Wait, which is also what ends its running state.
 */
#include "platform/base/process.h"

#include "platform/base/file_system.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <thread>

extern char** environ;

namespace platform {

std::string programFolder() {
    std::string buffer(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return ".";
    // readlink adds no terminating zero; the returned length marks the end.
    buffer.resize(static_cast<std::size_t>(n));
    std::size_t slash = buffer.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return buffer.substr(0, slash);
}

namespace {

// The argument vector borrows the callers' strings, which must live until posix_spawn returns. A
// new session is a new process group too, so ownSession takes precedence. With ownGroup the value
// 0 makes the child's process id its group id, which Terminate relies on.
bool spawn(const std::string& path, const std::vector<std::string>& arguments, bool ownGroup,
           pid_t& pid, bool ownSession = false) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    if (ownSession) {
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    } else if (ownGroup) {
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
    }
    const int error = ::posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    return error == 0;
}

int exitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A program killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int runProgram(const std::string& path, const std::vector<std::string>& arguments) {
    pid_t pid;
    if (!spawn(path, arguments, false, pid)) return -1;
    int status = 0;
    // A signal handled by this process can interrupt the wait, which is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // The child's exec failed after the fork: the program could not be started.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && ::access(path.c_str(), X_OK) != 0)
        return -1;
    return exitStatus(status);
}

int runShellCommand(const std::string& command) { return runProgram("/bin/sh", {"-c", command}); }

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // The text it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string findProgram(const std::string& name) {
    auto executable = [](const std::string& path) {
        struct stat st {};
        // The file type is tested as well, because access with X_OK also succeeds on folders that
        // can be searched.
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return executable(name) ? fullPath(name) : "";
    const char* search = std::getenv("PATH");
    std::string folders = search ? search : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // For "/a:/b" (size 5) the last entry ends at 5 and start becomes 6, which ends the loop.
    // Relative entries are passed over like empty ones.
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        // An empty entry is the current folder, which a program search should not trust.
        if (!folder.empty() && folder[0] == '/' && executable(folder + "/" + name))
            return folder + "/" + name;
        start = end + 1;
    }
    return {};
}

bool startDetachedProgram(const std::string& path, const std::vector<std::string>& arguments) {
    pid_t pid = 0;
    if (!spawn(path, arguments, false, pid, true)) return false;
    // Nobody waits for the program; a thread of its own collects it when it ends.
    std::thread([pid] {
        // Until waitpid has fetched its status, an ended child would stay behind as a zombie.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

ChildProcess::~ChildProcess() {
    if (!Running()) return;
    Terminate();
    Wait(0xFFFFFFFF);
}

bool ChildProcess::Start(const std::string& path, const std::vector<std::string>& arguments) {
    // Refused before the fields are reset; otherwise the id of the running program would be lost
    // and nothing could collect it.
    if (Running()) return false;
    ended_ = false;
    exitCode_ = -1;
    pid_ = -1;
    pid_t pid;
    if (::access(path.c_str(), X_OK) != 0 || !spawn(path, arguments, true, pid)) return false;
    pid_ = pid;
    return true;
}

bool ChildProcess::StartShell(const std::string& command) {
    return Start("/bin/sh", {"-c", command});
}

// Polls with waitpid, since that call has no time limit of its own. The pause doubles from 200
// microseconds until it passes 20 ms, so it settles at 25.6 ms. The child is checked before the
// deadline, so 0 milliseconds makes one check without sleeping.
bool ChildProcess::Wait(std::uint32_t milliseconds) {
    if (pid_ <= 0) return true;
    if (ended_) return true;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            exitCode_ = exitStatus(status);
            return true;
        }
        // The child can no longer be waited for, so it counts as ended and the exit code stays -1.
        if (done < 0 && errno != EINTR) {
            ended_ = true;
            return true;
        }
        if (milliseconds != 0xFFFFFFFF && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
}

void ChildProcess::Terminate() {
    // The negative id addresses the whole group. Once the child has been collected its id may be
    // given to another process, hence the test for Running first.
    if (Running()) ::kill(-pid_, SIGKILL);
}

}  // namespace platform
