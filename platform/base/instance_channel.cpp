/*
 * Hands a text from one process to another of the same user over a Unix stream socket. The sender
 * writes a four-byte length in the machine's own byte order and then the text; the listener
 * answers one byte when it has the whole text and another once the handler returned. Listen sets
 * up the socket, a wake pipe and the thread that runs Serve, which deals with one client at a
 * time, so a slow handler holds up the next sender. Stop writes to the pipe and joins the thread
 * before it closes the descriptors both use.
 */
#include "platform/base/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/base/threads.h"

namespace platform {

namespace {

constexpr char kTaken = 'T';
constexpr char kHandled = 'D';
// A hand-over carries a command line; nothing longer is accepted.
constexpr std::uint32_t kMaxText = 64 * 1024;

bool makeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating zero needs room too: with the 108-byte sun_path of Linux, a path of 107
    // characters fits and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits until the descriptor is ready; false when the time ran out or it failed.
bool waitFor(int fd, short events, int milliseconds) {
    pollfd p{fd, events, 0};
    for (;;) {
        int n = ::poll(&p, 1, milliseconds);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

// One deadline covers the whole read, so a peer that trickles single bytes cannot stretch it. A
// peer that closes early counts as a failure; a size of 0 succeeds at once.
bool readAll(int fd, void* buffer, std::size_t size, int milliseconds) {
    auto* bytes = static_cast<char*>(buffer);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (size > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || !waitFor(fd, POLLIN, int(left))) return false;
        ssize_t n = ::recv(fd, bytes, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* buffer, std::size_t size) {
    auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; a plain send would raise
        // SIGPIPE, which by default ends the process.
        ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

// The kernel supplies the peer's user id, so the check does not depend on anything the peer sends.
bool sameUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

}  // namespace

std::string instanceChannelPath(const std::string& name) {
    std::string safe;
    // A '/' becomes '_' as well, so the name stays one file in the folder: "my app/2" gives
    // orvane-my_app_2.sock.
    for (unsigned char c : name) safe += std::isalnum(c) || c == '-' || c == '_' ? char(c) : '_';
    // Beside the lock files: in a shared folder another user could take the name first.
    return privateRuntimeFolder() + "/orvane-" + safe + ".sock";
}

InstanceListener::~InstanceListener() { Stop(); }

bool InstanceListener::Listen(const std::string& name,
                              std::function<void(const std::string&)> handler) {
    Stop();
    path_ = instanceChannelPath(name);
    sockaddr_un address;
    std::string error;
    if (!makeAddress(path_, address) ||
        !makePrivateRuntimeFolder(path_.substr(0, path_.rfind('/')), error)) {
        path_.clear();
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (bound != 0 && errno == EADDRINUSE) {
        // A socket left by a copy that ended without removing it is taken over; one that
        // answers belongs to a running copy.
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool alive = probe >= 0 &&
                     ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0) ::close(probe);
        struct stat st;
        // Only a socket owned by this user is removed; an ordinary file or a symbolic link at that
        // path makes Listen fail instead.
        if (!alive && ::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
            st.st_uid == ::getuid()) {
            ::unlink(path_.c_str());
            bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    // Only this user may connect; the peer checks hold even where the folder is shared.
    if (bound == 0) ::chmod(path_.c_str(), 0600);
    if (bound != 0 || ::listen(fd, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        if (bound == 0) ::unlink(path_.c_str());
        ::close(fd);
        path_.clear();
        return false;
    }
    // The members are set before the thread starts, because Serve reads them without a lock.
    fd_ = fd;
    handler_ = std::move(handler);
    thread_ = std::thread([this] { Serve(); });
    return true;
}

// Does nothing unless listening, so Listen and the destructor can call it at any time. It waits
// for a handler in progress; the handler must not call it, since the join would then wait for its
// own thread.
void InstanceListener::Stop() {
    if (fd_ < 0) return;
    char wake = 1;
    (void)!::write(wake_[1], &wake, 1);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    fd_ = -1;
    wake_[0] = wake_[1] = -1;
    ::unlink(path_.c_str());
    path_.clear();
}

void InstanceListener::Serve() {
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the socket, so a stop wins over a waiting client.
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::uint32_t length = 0;
        std::string text;
        bool ok =
            sameUser(client) && readAll(client, &length, sizeof length, 2000) && length <= kMaxText;
        if (ok) {
            text.resize(length);
            ok = readAll(client, text.data(), length, 2000);
        }
        // The first answer goes out before the handler runs, which lets the sender limit the two
        // waits separately. If it cannot be sent, the handler is not called.
        if (ok && writeAll(client, &kTaken, 1)) {
            if (handler_) handler_(text);
            writeAll(client, &kHandled, 1);
        }
        ::close(client);
    }
}

bool sendToInstance(const std::string& name, const std::string& text,
                    std::uint32_t connectMilliseconds, std::uint32_t handledMilliseconds) {
    sockaddr_un address;
    if (text.size() > kMaxText || !makeAddress(instanceChannelPath(name), address)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool taken = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && sameUser(fd)) {
        std::uint32_t length = std::uint32_t(text.size());
        char answer = 0;
        if (writeAll(fd, &length, sizeof length) && writeAll(fd, text.data(), text.size()) &&
            readAll(fd, &answer, 1, int(connectMilliseconds)) && answer == kTaken) {
            // From here the result is true even when the second answer is late or does not come,
            // because the listener already has the whole text.
            taken = true;
            readAll(fd, &answer, 1, int(handledMilliseconds));
        }
    }
    ::close(fd);
    return taken;
}

}  // namespace platform
