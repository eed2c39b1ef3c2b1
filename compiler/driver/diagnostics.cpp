/*
 * Turns a diagnostic number and its arguments into one line of text, counts it, and sends it to
 * the console or the host callback, and to the error log when one is open. The report functions
 * differ only in how they find the file and line; all of them end in formatMessage. A fatal number
 * leaves that function as a FatalDiagnostic exception, so callers must expect any report to throw.
 * Counts, fatal state and log belong to one source file and start afresh in startFileDiagnostics,
 * while the suppressed warnings last until clearSuppressedWarnings.
 */
#include "compiler/driver/diagnostics.h"

#include "compiler/driver/messages.h"
#include "compiler/driver/options.h"
#include "compiler/driver/run_state.h"
#include "compiler/driver/source_files.h"
#include "compiler/pipeline/stages.h"
#include "toolkit/diagnostics.h"
#include "toolkit/path_names.h"
#include "platform/base/file_system.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace pelcor {

namespace {

constexpr std::size_t MaxSuppressed = 256;
// Room for a message with several names of 1023 characters each.
constexpr std::size_t LineSize = 8192;

FileDiagnostics fileState;
std::vector<int> suppressed;
tool::ErrorFile errorLog;

// Numbers in these ranges are placed at the preprocessor's noted line, when there is one, instead
// of the current line.
bool preprocessorNumber(int n) {
    return (n >= 500 && n < 750) || (n >= 900 && n < 1020) || n == 1022;
}

void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendFormat(std::string& out, const char* format, ...) {
    char buffer[LineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    out += buffer;
}

void formatMessage(const char* fullName, int line, int number, va_list args) {
    FileDiagnostics& file = fileState;
    // Numbers 200 to 255 are fatal only while the file has no fatal code yet.
    const bool fatalNumber =
        number >= 1000 || (number >= 200 && number < 256 && file.fatalCode == 0);

    // A silenced message is neither counted nor logged, because the function returns before both.
    bool silent =
        !parserView().actionsEnabled || file.fatalSeen || (number == 2000 && file.errors > 0);
    const ParserView& parser = parserView();
    // The line of the message, not the one the reader has reached: the parser reads ahead.
    const int messageLine = line != 0 ? line : currentLine();
    // A fatal error is never hidden this way: the file ends, and the user must see why.
    if (parser.recoveryLine != 0 && parser.recoveryLine == messageLine &&
        (number < 310 || number > 314) && !fatalNumber)
        silent = true;
    if (silent) {
        // A silenced fatal error still ends the file: nothing may carry on past it. Internal error 2000
        // after earlier errors is the one exception; the operation then goes on.
        if (fatalNumber && !(number == 2000 && file.errors > 0)) {
            file.fatalSeen = true;
            if (file.fatalCode == 0) file.fatalCode = number;
            throw FatalDiagnostic{number};
        }
        return;
    }

    std::string text;
    const CompilerOptions& options = compilerOptions();
    if (line != 0) {
        char open = options.parenBrackets ? '(' : '[';
        char close = options.parenBrackets ? ')' : ']';
        appendFormat(text, "%s%c%d%c - ", tool::baseName(fullName ? fullName : "").c_str(), open,
                     line, close);
    }
    if (number != 0) {
        switch (messageClass(number)) {
        case MessageClass::Error:
            ++file.errors;
            // The first error past the limit is still counted, then renumbered to 1030, so the
            // text lookup and the fatal test at the end both see the new number.
            if (file.errors > tool::ErrorLimit && !options.noErrorLimit) {
                number = 1030;
                text += tool::severityHeading(SeverityFatal, number);
            } else {
                text += tool::severityHeading(SeverityError, number);
            }
            break;
        case MessageClass::Warning:
            // Returns before the count, so a suppressed warning does not affect the totals or the
            // run's result either.
            if (options.allWarningsOff || warningListed(number, 0)) return;
            ++file.warnings;
            text += tool::severityHeading(SeverityWarning, number);
            break;
        case MessageClass::Fatal: text += tool::severityHeading(SeverityFatal, number); break;
        case MessageClass::Text: break;
        }
    }
    if (parser.functionName) appendFormat(text, " '%s ()'", parser.functionName);
    std::string body;
    // The body is kept apart from the full line because the host callback receives number, file
    // and line separately.
    if (const char* format = messageText(number)) {
        char buffer[LineSize];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        body = buffer;
        body += '.';
        text += ": ";
        text += body;
    } else {
        text += '.';
    }

    RunState& run = runState();
    if (run.hostMode) {
        tool::HostMessages(run.message, ToolCompiler)
            .send(callbackSeverity(number), number, fullName ? fullName : "", line, body.c_str());
    } else {
        std::fputs(wrapConsoleLine(text).c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    // The log is opened only when there is a message to write. On failure the option and the name
    // are cleared before 304 is reported: that call comes back through here and would otherwise
    // try to open the log again, without end.
    if (compilerOptions().errorLog && errorLog.named() && !errorLog.open()) {
        const std::string name = errorLog.name();
        compilerOptions().errorLog = false;
        errorLog.forget();
        report(304, name.c_str());
    }
    if (errorLog.isOpen()) errorLog.write(text + '\n');

    // Tested again because the error limit may have changed the number. The throw comes last so
    // that the message is already shown and logged.
    if (number >= 1000 || (number >= 200 && number < 256 && file.fatalCode == 0)) {
        file.fatalSeen = true;
        file.fatalCode = number;
        throw FatalDiagnostic{number};
    }
}

const char* currentNameForMessages() {
    const char* name = currentFileName();
    return name ? name : sourceName().c_str();
}

int lineForMessage(int number) {
    if (!currentFileName()) return 0;
    if (const int pragma = preprocessorView().pragmaLine; pragma != 0) return pragma;
    if (preprocessorNumber(number) && preprocessorView().notedLine != 0)
        return preprocessorView().notedLine;
    return currentLine();
}

}  // namespace

FileDiagnostics& fileDiagnostics() { return fileState; }

void report(int number, ...) {
    va_list args;
    va_start(args, number);
    try {
        // A fatal number throws through this call, so the argument list is ended on both paths.
        formatMessage(currentNameForMessages(), lineForMessage(number), number, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

void reportAt(int number, const SourcePosition& position) {
    // The one stored argument fills every placeholder a text may have.
    const char* argument = position.argument ? position.argument : "";
    reportIn(currentNameForMessages(), currentFileName() ? position.line : 0, number, argument,
             argument, argument, argument);
}

void reportIn(const char* fullName, int line, int number, ...) {
    va_list args;
    va_start(args, number);
    try {
        formatMessage(fullName, line, number, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

// The result is the state before the change: adding a new number returns 0. Once the list holds
// MaxSuppressed numbers, further ones are not added and nothing is reported.
int warningListed(int number, int mode) {
    auto it = std::find(suppressed.begin(), suppressed.end(), number);
    bool listed = it != suppressed.end();
    if (mode > 0 && !listed && suppressed.size() < MaxSuppressed) suppressed.push_back(number);
    if (mode < 0 && listed) suppressed.erase(it);
    return listed ? 1 : 0;
}

void clearSuppressedWarnings() { suppressed.clear(); }

// The reset comes first, so a 304 reported below counts towards the new file.
void startFileDiagnostics() {
    fileState = FileDiagnostics{};
    errorLog.forget();
    if (!compilerOptions().errorLog) return;
    const std::string name = platform::fullPath(tool::replaceExtension(sourceName(), ".err"));
    std::string source = sourceName();
    if (!tool::hasExtension(source)) source += ".c";
    if (platform::sameFile(name, source)) {
        // The log would replace the source (x.err): no log for this file.
        report(304, name.c_str());
        return;
    }
    if (!runState().quietMode && !compilerOptions().quiet)
        consolePrint("Writing: %s\n", name.c_str());
    errorLog.start(name);
}

// The log is forgotten before 1007 is reported, so that message does not go to the log that just
// failed. 1007 is fatal, so this call can throw.
void closeErrorLog() {
    if (!errorLog.isOpen()) return;
    const std::string name = errorLog.name();
    const bool written = errorLog.close();
    errorLog.forget();
    if (!written) report(1007, name.c_str());
}

void abandonErrorLog() { errorLog.forget(); }

// Leaves fatalCode alone, because compileRun still reads it for the run's result.
void endFileDiagnostics() { fileState.fatalSeen = false; }

}  // namespace pelcor
