#pragma once
// Waiting for what the views' threads hand to the user-interface thread.
#include <chrono>
#include <functional>
#include <string>

#include "platform/ui/application.h"

namespace ravel_test {

// Handles events until the condition holds or the time has passed.
inline bool eventually(const std::function<bool()>& condition, int milliseconds = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    bool ok = false;
    WApplication::WaitWhileHandlingEvents([&] {
        ok = condition();
        return ok || std::chrono::steady_clock::now() > deadline;
    });
    return ok;
}

// A text box's text with the line ends as the text box gives them back (LF alone).
inline std::string unixLines(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

}  // namespace ravel_test
