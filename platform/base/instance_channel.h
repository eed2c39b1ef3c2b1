#pragma once
// The hand-over between two running copies of one program: the copy that runs listens on a
// Unix-domain socket in the user's runtime folder, a copy that starts later hands it a text and
// learns whether it was taken. Only processes of the same user are heard.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

// The socket of the channel with that name: in $XDG_RUNTIME_DIR, else in /tmp with the user's
// number in its name.
std::string instanceChannelPath(const std::string& name);

class InstanceListener {
public:
    InstanceListener() = default;
    ~InstanceListener();  // stops listening and removes the socket
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // Listens on the channel; each text that arrives is given to the handler on the listener's
    // own thread, and the sender waits until the handler returned. False when another process
    // listens on it already or the socket cannot be made.
    bool Listen(const std::string& name, std::function<void(const std::string&)> handler);
    void Stop();
    bool IsListening() const { return fd_ >= 0; }

private:
    void Serve();
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::string path_;
    std::function<void(const std::string&)> handler_;
    std::thread thread_;
};

// Hands the text to the copy that listens on the channel; true when one took it. The call waits
// up to connectMilliseconds for the listener to take it, then until its handler returned (at
// most handledMilliseconds).
bool sendToInstance(const std::string& name, const std::string& text,
                    std::uint32_t connectMilliseconds, std::uint32_t handledMilliseconds);

}  // namespace platform
