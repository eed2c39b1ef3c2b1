#include "ide/shell/single_instance.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ide/shell/command_line.h"
#include "platform/base/file_system.h"
#include "platform/base/instance_channel.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace shell {

namespace {

std::unique_ptr<platform::InstanceListener>& listener() {
    static std::unique_ptr<platform::InstanceListener> l;
    return l;
}

// Set while the listener is stopped from the user-interface thread, so that a hand-over waiting
// for that thread gives up instead of waiting for ever.
std::atomic<bool> stopping{false};

struct Handing {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
};

// Marks the text as ours and its layout; the fields follow, each ended by a NUL.
constexpr char kHandOverTag[] = "Orvane hand-over 1";

}  // namespace

std::string encodeHandOver(const HandOver& handOver) {
    std::string text = kHandOverTag;
    text += '\0';
    text += handOver.folder + '\0';
    for (const std::string& a : handOver.arguments) text += a + '\0';
    return text;
}

std::optional<HandOver> decodeHandOver(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(text.substr(start, end - start));
    // Everything is ended by a NUL: a rest after the last one is a cut or foreign text.
    if (start != text.size() || fields.size() < 2 || fields[0] != kHandOverTag ||
        fields[1].empty() || fields[1][0] != '/')
        return std::nullopt;
    return HandOver{fields[1], std::vector<std::string>(fields.begin() + 2, fields.end())};
}

bool CheckOneInstance(WWindow* mainWindow, const std::vector<std::string>& arguments,
                      NewInstanceHandler handler) {
    // This copy takes the hand-overs already (a second main window of one process).
    if (listener() && listener()->IsListening()) return false;
    std::string text;
    for (const std::string& a : arguments) text += (text.empty() ? "" : " ") + a;
    // The running copy may first wait for its project to close; the sender waits with it.
    if (text.size() <= kMaxHandOver &&
        platform::sendToInstance(kInstanceChannel,
                                 encodeHandOver({platform::currentFolder(), arguments}), 3000,
                                 60000)) {
        if (mainWindow) mainWindow->Close();
        return true;
    }
    auto& l = listener();
    l = std::make_unique<platform::InstanceListener>();
    stopping = false;
    l->Listen(kInstanceChannel, [handler](const std::string& commandLine) {
        auto state = std::make_shared<Handing>();
        WApplication::Invoke(
            [state, handler, commandLine] {
                if (!stopping) handler(commandLine);
                std::lock_guard<std::mutex> guard(state->lock);
                state->finished = true;
                state->done.notify_all();
            },
            false);
        std::unique_lock<std::mutex> guard(state->lock);
        while (!state->finished && !stopping)
            state->done.wait_for(guard, std::chrono::milliseconds(50));
    });
    return false;
}

void StopTakingHandOvers() {
    stopping = true;
    listener().reset();
}

void onNewInstance(const std::string& text, WWindow* mainWindow,
                   const std::function<bool()>& closeProject,
                   const std::function<void(const std::string&)>& openPath) {
    if (mainWindow) mainWindow->BringToFront();
    std::optional<HandOver> handOver = decodeHandOver(text);
    if (!handOver) return;
    const std::string path = parseCommandLine(handOver->arguments, {}, handOver->folder).file;
    if (path.empty()) return;
    if (closeProject && !closeProject()) return;
    if (openPath) openPath(path);
}

}  // namespace shell
