/*
 * Filters, counts, formats and delivers the assembler's diagnostics. Each goes through report,
 * which either delivers it at once or queues it in A.pending, so that lineEnd can print it beneath
 * its finished statement line. A fatal error flushes that queue first, then unwinds the pass if
 * A.file.armed is set. Delivery fans out to the listing, to the host callback or the console, and
 * to the error file. diagnosticsStartFile must run before a file's first report, since it clears
 * the counts and names the error file, and diagnosticsEndFile closes that file.
 */
#include <algorithm>
#include <cstring>

#include "assembler/asm.h"

namespace dunmark {

void consoleOut(const std::string& text) {
    if (A.run.hostMode) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void consoleErr(const std::string& text) {
    if (A.run.hostMode) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
}

namespace {

bool isError(int n) { return n >= 1 && n <= 174; }
bool isWarning(int n) { return n >= 175 && n <= 199; }
bool isFatal(int n) { return n >= 200; }

int severityOf(int n) {
    if (n == 0) return 0;
    if (isError(n)) return 2;
    if (isWarning(n)) return 1;
    return 3;
}

std::string shortName(const std::string& name) {
    size_t p = name.find_last_of("/\\:");
    return p == std::string::npos ? name : name.substr(p + 1);
}

int diagLine() { return A.lineNumber; }

// On a failed write the option is cleared before report(207), because report would otherwise try
// to open the error file again.
void writeErrorFile(const std::string& text) {
    if (!A.errorFile.isOpen()) return;
    if (!A.errorFile.write(text)) {
        A.errorFile.remove();
        A.opt.errorFile = false;
        report(207, A.errorFile.name());
    }
}

void deliver(int number, const std::string& full, const std::string& text, int line,
             bool withSource) {
    if (A.file.pass > 0) listingNote(full);
    if (A.run.hostMode) {
        hostMessages().send(severityOf(number), number, currentFileName(), line, text.c_str());
    } else {
        // Quiet mode silences the console only while an error file is open to take the messages.
        bool quietFile = A.errorFile.isOpen() && A.opt.verbosity < 0;
        // With twoPass, queued diagnostics of pass 1 stay off the console, but the listing and the
        // error file still get them.
        bool firstPassOfTwo = A.opt.twoPass && A.file.pass == 1 && withSource;
        if (!quietFile && !firstPassOfTwo) {
            if (withSource && !A.endOfSource && number != 75 && number != 199)
                consoleOut("\n" + listingPrefix() + A.line + "\n" + full + "\n");
            else
                consoleOut("\n" + full + "\n");
        }
    }
    if (A.errorFile.isOpen()) {
        if (withSource && !A.endOfSource) writeErrorFile(listingPrefix() + A.line + "\n");
        writeErrorFile(full + "\n\n");
    }
}

}  // namespace

tool::HostMessages hostMessages() { return {A.run.callback, ToolAssembler}; }

int askHost(const std::string& prompt, std::string& answer) {
    char buffer[LabelInputAnswerSize];
    std::memset(buffer, 0, sizeof buffer);
    std::strncpy(buffer, prompt.c_str(), sizeof buffer - 1);
    int r = hostMessages().send(SeverityFatal, LabelInputRequest, currentFileName(), A.lineNumber,
                                buffer);
    // Prompt and answer share one buffer, so the last byte is zeroed again in case the host filled
    // it to the end.
    buffer[sizeof buffer - 1] = 0;
    answer = r ? std::string(buffer) : std::string();
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    return r;
}

int report(int number, const std::string& arg) {
    FileState& f = A.file;
    if (A.opt.errorFile && A.errorFile.named() && !A.run.hostMode && !A.errorFile.open()) {
        A.opt.errorFile = false;
        report(203, A.errorFile.name());
    }
    // One error (and the moved-label warning) per line; a fatal error always gets through.
    if (!isFatal(number) && A.lastDiagOfLine &&
        (A.lastDiagOfLine <= 174 || A.lastDiagOfLine == 185) && number != 0)
        return 0;
    int line = diagLine();
    std::string prefix;
    std::string name = shortName(currentFileName());
    if (line != 0 && !A.endOfSource)
        prefix = name + A.opt.bracketOpen + std::to_string(line) + A.opt.bracketClose + " - ";
    else if (A.endOfSource && f.pass > 0)
        prefix = name + " - ";
    std::string kind;
    if (isError(number)) {
        // Earlier passes meet the same faulty line again, so a file and line already in errorLines
        // is dropped uncounted. The final pass and macro expansions skip this check.
        if (f.errors < tool::ErrorLimit && !macroActive() && !f.finalPass) {
            // A line is known by its file too: an include's line 5 is not the source's.
            if (line != 0 && std::find(A.errorLines.begin(), A.errorLines.end(),
                                       std::make_pair(currentFileName(), line)) !=
                                 A.errorLines.end())
                return 0;
        }
        A.errorLines.emplace_back(currentFileName(), line);
        ++f.errors;
        // The error that exceeds the limit is not shown itself: fatal 255 takes its place.
        if (f.errors > tool::ErrorLimit && !A.opt.noErrorLimit) {
            return report(255);
        }
        kind = tool::severityHeading(SeverityError, number);
    } else if (isWarning(number)) {
        bool show = f.pass <= 1 || f.finalPass || A.endOfSource;
        if (!show) return 0;
        if (std::find(A.opt.suppressed.begin(), A.opt.suppressed.end(), number) !=
            A.opt.suppressed.end())
            return 0;
        ++f.warnings;
        // Warnings silenced this way are still counted and still mark the line, unlike those in
        // the suppressed list, which return before both.
        if (A.opt.noWarnings) {
            A.lastDiagOfLine = number;
            return 0;
        }
        kind = tool::severityHeading(SeverityWarning, number);
    } else if (isFatal(number)) {
        kind = tool::severityHeading(SeverityFatal, number);
    }
    int textNumber = number == 0 ? 199 : number;
    std::string text;
    if (messageText(textNumber)) text = formatMessage(textNumber, arg) + ".";
    std::string full = prefix + kind;
    if (!text.empty())
        full += ": " + text;
    else
        full += ".";
    bool now = f.pass == 0 || A.endOfSource || line == 0 || isFatal(number);
    if (isFatal(number) && !A.pending.empty()) {
        // the line's waiting diagnostics come first
        std::vector<PendingDiag> list;
        // The queue is emptied before delivery: a failed error file write inside deliver calls
        // report(207), which would otherwise deliver the same entries again.
        list.swap(A.pending);
        for (const PendingDiag& d : list) deliver(d.number, d.full, d.text, d.line, true);
    }
    if (now) {
        deliver(number, full, text, line, false);
    } else {
        PendingDiag d;
        d.full = full;
        d.text = text;
        d.number = number;
        d.line = line;
        A.pending.push_back(d);
    }
    A.lastDiagOfLine = number;
    if (isFatal(number)) {
        // The first fatal number is kept. Unless the pass is armed, report returns normally and
        // the caller carries on.
        if (!f.fatal) f.fatal = number;
        if (f.armed) throw FatalUnwind{};
    }
    return 0;
}

// Must run while A.line still holds the statement, since deliver prints that text. Clearing
// lastDiagOfLine lets the next line report again.
void lineEnd() {
    std::vector<PendingDiag> list;
    list.swap(A.pending);
    for (const PendingDiag& d : list) deliver(d.number, d.full, d.text, d.line, true);
    A.lastDiagOfLine = 0;
}

void diagnosticsStartFile() {
    A.file.errors = A.file.warnings = A.file.fatal = 0;
    A.lastDiagOfLine = 0;
    A.errorLines.clear();
    A.pending.clear();
    A.errorFile.forget();
    if (A.opt.errorFile && !A.run.hostMode) {
        std::string src = fullPath(A.sourceName);
        if (!hasExtension(src)) src += A.opt.defaultExt;
        const std::string name = replaceExtension(src, ".err");
        if (A.opt.verbosity >= 0) consoleOut("Writing: " + name + "\n");
        A.errorFile.start(name);
    }
}

void diagnosticsEndFile() {
    if (A.errorFile.isOpen() && !A.errorFile.close()) {
        A.errorFile.remove();
        report(207, A.errorFile.name());
    }
    // report opens the file before it filters, so a suppressed warning alone can create it. With
    // all three counts at zero it is removed.
    if (A.errorFile.named() && A.file.errors == 0 && A.file.warnings == 0 && A.file.fatal == 0)
        A.errorFile.remove();
}

}  // namespace dunmark
