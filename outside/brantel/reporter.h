#pragma once
// Diagnostics of the linker and the librarian through the host's message callback, with the
// warning controls of the command line (-w, -w<number>, -we).
#include <set>
#include <string>
#include <vector>

#include "toolkit/diagnostics.h"

namespace linker {

class Reporter {
public:
    Reporter(ToolMessageCallback callback, int tool) : host_(callback, tool) {}

    // Warnings reported before the controls are known wait for them.
    void setWarningControls(bool allOff, std::set<int> disabled, bool asErrors);

    void text(const std::string& text);
    void warning(int number, const std::string& text, const std::string& file = {}, int line = 0);
    void error(int number, const std::string& text, const std::string& file = {}, int line = 0);

    int errors() const { return errors_; }
    int warnings() const { return warnings_; }
    // Warnings count as failures with -we.
    bool failed() const { return errors_ > 0 || (asErrors_ && warnings_ > 0); }

private:
    struct Pending {
        int number;
        std::string text, file;
        int line;
    };
    void send(int severity, int number, const std::string& text, const std::string& file, int line);

    tool::HostMessages host_;
    bool controlsKnown_ = false;
    bool allOff_ = false;
    bool asErrors_ = false;
    std::set<int> disabled_;
    std::vector<Pending> pending_;
    int errors_ = 0;
    int warnings_ = 0;
};

}  // namespace linker
