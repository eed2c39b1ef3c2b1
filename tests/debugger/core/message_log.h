#pragma once
// Answers the debugger's message boxes and keeps their texts, for tests of what the user is told.
#include <string>
#include <vector>

#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace ravel_test {

class MessageLog {
public:
    MessageLog() {
        wtesting::EnsureApplication();
        previous_ = WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            texts.push_back(r.text);
            captions.push_back(r.caption);
            styles.push_back(r.style);
            return answer;
        });
    }
    ~MessageLog() { WMessageBox::SetResponder(previous_); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // The texts shown since the last call, joined by " | ".
    std::string Take() {
        std::string all;
        for (const std::string& t : texts) all += (all.empty() ? "" : " | ") + t;
        texts.clear();
        captions.clear();
        styles.clear();
        return all;
    }

    std::vector<std::string> texts;
    std::vector<std::string> captions;
    std::vector<unsigned> styles;
    WMessageBoxReturn answer = IDOK;

private:
    WMessageBox::Responder previous_;
};

}  // namespace ravel_test
