/*
 * Errors go to the host at once, while warnings wait until the command line's controls arrive and
 * then pass through the same filter as later ones. An error can therefore reach the host before a
 * warning that was reported earlier.
 */
#include "outside/brantel/reporter.h"

namespace linker {

void Reporter::setWarningControls(bool allOff, std::set<int> disabled, bool asErrors) {
    allOff_ = allOff;
    disabled_ = std::move(disabled);
    asErrors_ = asErrors;
    controlsKnown_ = true;
    // controlsKnown_ is already true, so the replay filters and sends instead of queueing again. A
    // suppressed warning is not counted either, so it cannot make failed() true.
    std::vector<Pending> pending = std::move(pending_);
    pending_.clear();
    for (const Pending& p : pending) warning(p.number, p.text, p.file, p.line);
}

void Reporter::text(const std::string& text) { send(SeverityText, 0, text, {}, 0); }

void Reporter::warning(int number, const std::string& text, const std::string& file, int line) {
    if (!controlsKnown_) {
        pending_.push_back({number, text, file, line});
        return;
    }
    if (allOff_ || disabled_.count(number)) return;
    ++warnings_;
    send(SeverityWarning, number, text, file, line);
}

void Reporter::error(int number, const std::string& text, const std::string& file, int line) {
    ++errors_;
    send(SeverityError, number, text, file, line);
}

void Reporter::send(int severity, int number, const std::string& text, const std::string& file,
                    int line) {
    host_.send(severity, number, file, line, text.c_str());
}

}  // namespace linker
