#include "ide/shell/single_instance.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/folders.h"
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

}  // namespace

bool CheckOneInstance(WWindow* mainWindow, const std::vector<std::string>& arguments,
                      NewInstanceHandler handler) {
    // This copy takes the hand-overs already (a second main window of one process).
    if (listener() && listener()->IsListening()) return false;
    std::string text;
    for (const std::string& a : arguments) text += (text.empty() ? "" : " ") + a;
    // The running copy may first wait for its project to close; the sender waits with it.
    if (text.size() <= kMaxHandOver &&
        platform::sendToInstance(kInstanceChannel, text, 3000, 60000)) {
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

void onNewInstance(const std::string& commandLine, WWindow* mainWindow,
                   const std::function<bool()>& closeProject,
                   const std::function<void(const std::string&)>& openPath) {
    if (mainWindow) mainWindow->BringToFront();
    const auto first = commandLine.find_first_not_of(' ');
    if (first == std::string::npos) return;
    std::string path = commandLine.substr(first, commandLine.find_last_not_of(' ') - first + 1);
    GetFullName(path);
    if (closeProject && !closeProject()) return;
    if (openPath) openPath(path);
}

}  // namespace shell
