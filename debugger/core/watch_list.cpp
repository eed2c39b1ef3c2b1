/*
 * Keeps the watches in one static list and turns expression text into value text. Add parses an
 * expression before storing it, while Load stores what the session file holds without evaluating
 * it. Save and Load share a line format, but the caller of Load has already consumed the opening
 * line and still has to read the closing one.
 */
#include "debugger/core/watch_list.h"

#include <cstdlib>
#include <istream>
#include <ostream>

#include "debugger/core/debug_views.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"

std::vector<std::unique_ptr<Watch>>& WatchList::Watches() {
    static std::vector<std::unique_ptr<Watch>> list;
    return list;
}

// The pointer stays good while the list grows, since the vector moves only the owning pointers;
// DeleteAll and Load end its life.
Watch* WatchList::Find(const std::string& expression) {
    for (const std::unique_ptr<Watch>& w : Watches())
        if (w->expression == expression) return w.get();
    return nullptr;
}

bool WatchList::Add(const std::string& expression) {
    if (expression.empty() || Find(expression)) return false;
    value parsed;
    if (evaluateInput(expression.c_str(), parsed, true, true)) return false;
    // The view makes the inspector when it shows the watch: the list keeps no pointers into the
    // loaded debug information, which an unload replaces.
    Watches().push_back(std::make_unique<Watch>(expression, true));
    return true;
}

void WatchList::DeleteAll() { Watches().clear(); }

void WatchList::Save(std::ostream& out) {
    if (Watches().empty()) return;
    out << "@begin watches\r\n" << Watches().size() << "\r\n";
    // A format of 1 with `a + b` gives the line `1 a + b`. Load splits at the first blank, so
    // later blanks stay in the expression.
    for (const std::unique_ptr<Watch>& w : Watches())
        out << w->format << ' ' << w->expression << "\r\n";
    out << "@end\r\n";
}

void WatchList::Load(std::istream& in) {
    auto next = [&in](std::string& line) {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    std::string line;
    if (!next(line)) return;
    long count = std::strtol(line.c_str(), nullptr, 10);
    // The old list goes only after a count line was read, so an exhausted stream leaves it alone.
    // A count that is no number reads as 0 and empties the list.
    DeleteAll();
    for (long i = 0; i < count; ++i) {
        // The position is taken before each line so that an early "@end" can be put back.
        std::streampos at = in.tellg();
        if (!next(line)) break;
        if (line == "@end") {
            // A short block: its end belongs to the caller.
            in.seekg(at);
            break;
        }
        std::size_t blank = line.find(' ');
        std::string expression =
            blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (expression.empty()) continue;
        auto w = std::make_unique<Watch>(expression, true);
        w->format = unsigned(std::strtoul(line.c_str(), nullptr, 10));
        // A missing or unreadable mode parses as 0, which would show no number at all.
        if (!w->format) w->format = kFormatDecimal;
        Watches().push_back(std::move(w));
    }
}

bool WatchList::EvaluateExpression(std::string& text, int limit) {
    value v;
    if (!evaluateWatch(text.c_str(), v)) return false;
    std::unique_ptr<Inspect> inspector(
        createInspector(v, kFormatDecimal | kFormatHex, text, kStringsWithPointer));
    if (!inspector) return false;
    // The limit is a global that the list formatter reads, so it is narrowed for this one call and
    // put back.
    size_t saved = inspectTextLimit;
    inspectTextLimit = limit > 0 ? size_t(limit) : saved;
    // The evaluator has read a value of a base type already, and an operator's result lies at
    // no address: read again, `table[2] + 1` would show the element.
    if (v.type >= kTypeDerived) inspector->Read();
    std::string shown = inspector->Text();
    inspectTextLimit = saved;
    // The formatter tests its limit only after a whole element, so the text can still be longer
    // than asked. A limit of 0 or less skips this cut.
    if (limit > 0 && shown.size() > size_t(limit)) shown.resize(size_t(limit));
    text = shown;
    return true;
}

bool Debugger::EvalExpression(std::string& text, int limit) {
    return WatchList::EvaluateExpression(text, limit);
}

void Debugger::AddWatch(const std::string& expression) {
    SendToMain("CMDOpenDebugWindow", 14, 0);
    debugViews().AddWatch(expression);
}
