/*
 * Passes the parser's messages to the driver's formatter and its state to the shared ParserView,
 * while error counts are read back from the file's diagnostics.
 */
#include "compiler/parse_stage/driver_sink.h"

#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/stages.h"

namespace pelcor {

// Must run before the first parserState() call, which overwrites the flag saved here.
DriverDiagnosticSink::DriverDiagnosticSink()
    : optionAllowsActions_(parserView().actionsEnabled) {}

void DriverDiagnosticSink::report(int number, std::string_view arg1, std::string_view arg2) {
    // The parser's message texts take at most two "%s" arguments.
    const std::string first(arg1), second(arg2);
    // The copies supply the terminating zero a string_view may lack; the qualifier avoids calling
    // this method again.
    pelcor::report(number, first.c_str(), second.c_str());
}

void DriverDiagnosticSink::reportThree(int number, std::string_view arg1, std::string_view arg2,
                                       std::string_view arg3) {
    const std::string first(arg1), second(arg2), third(arg3);
    pelcor::report(number, first.c_str(), second.c_str(), third.c_str());
}

bool DriverDiagnosticSink::fatalSeen() const { return fileDiagnostics().fatalSeen; }

int DriverDiagnosticSink::errorCount() const { return fileDiagnostics().errors; }

void DriverDiagnosticSink::parserState(bool actionsEnabled, std::uint32_t recoveryLine) {
    ParserView& view = parserView();
    // The parser can't turn actions on if they were off at construction.
    view.actionsEnabled = optionAllowsActions_ && actionsEnabled;
    view.recoveryLine = static_cast<int>(recoveryLine);
}

}  // namespace pelcor
