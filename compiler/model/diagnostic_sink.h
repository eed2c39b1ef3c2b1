// The parser's way to report numbered diagnostics. The compiler's diagnostics formatter
// implements it; tests use a recording sink.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelcor {

class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    // Reports message `number` at the current source position; the texts fill the message's
    // "%s" placeholders in order. A fatal number may return (the formatter stays silent while
    // the parser's actions are off); callers then carry on safely.
    virtual void report(int number, std::string_view arg1 = {}, std::string_view arg2 = {}) = 0;
    // The few messages with three placeholders; a sink that keeps only two drops the third.
    virtual void reportThree(int number, std::string_view arg1, std::string_view arg2,
                             std::string_view /*arg3*/) {
        report(number, arg1, arg2);
    }
    virtual bool fatalSeen() const = 0;
    virtual int errorCount() const = 0;
    // The parser's state that decides which messages the formatter lets through: whether the
    // actions are on (off during trial parses) and the line of the last repair (0 for none).
    virtual void parserState(bool /*actionsEnabled*/, std::uint32_t /*recoveryLine*/) {}
};

// Message numbers the parser and its tables use.
namespace msg {
constexpr int misplacedIgnored = 310;  // "Misplaced '%s' is ignored"
constexpr int syntaxError = 311;       // "Syntax error in '%s'"
constexpr int expectedAssumed = 312;   // "'%s' is expected and assumed"
constexpr int replacing = 313;         // "Replacing '%s' with '%s'"
constexpr int unexpectedEof = 1005;    // "Unexpected end of file '%s'"
constexpr int outOfMemory = 1028;      // "Out of memory"
constexpr int typeTooDeep = 1031;      // "Type is nested more than %s levels deep"
constexpr int internalError = 2000;    // "Internal compiler error <%s>"
constexpr int stackFlow = 2001;        // "Parser stack %sflow"
}  // namespace msg

}  // namespace pelcor
