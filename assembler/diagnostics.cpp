#include <algorithm>
#include <cstring>
#include <filesystem>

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

void writeErrorFile(const std::string& text) {
    if (!A.errorFile) return;
    if (std::fputs(text.c_str(), A.errorFile) < 0) {
        std::fclose(A.errorFile);
        A.errorFile = nullptr;
        std::error_code ec;
        std::filesystem::remove(A.errorFileName, ec);
        A.opt.errorFile = false;
        report(207, A.errorFileName);
    }
}

void deliver(int number, const std::string& full, const std::string& text, int line,
             bool withSource) {
    if (A.file.pass > 0) listingNote(full);
    if (A.run.hostMode) {
        if (A.run.callback)
            A.run.callback(severityOf(number), number, currentFileName().c_str(), line,
                           text.c_str(), 1);
    } else {
        bool quietFile = A.errorFile && A.opt.verbosity < 0;
        bool firstPassOfTwo = A.opt.twoPass && A.file.pass == 1 && withSource;
        if (!quietFile && !firstPassOfTwo) {
            if (withSource && !A.endOfSource && number != 75 && number != 199)
                consoleOut("\n" + listingPrefix() + A.line + "\n" + full + "\n");
            else
                consoleOut("\n" + full + "\n");
        }
    }
    if (A.errorFile) {
        if (withSource && !A.endOfSource) writeErrorFile(listingPrefix() + A.line + "\n");
        writeErrorFile(full + "\n\n");
    }
}

}  // namespace

int askHost(const std::string& prompt, std::string& answer) {
    char buffer[400];
    std::memset(buffer, 0, sizeof buffer);
    std::strncpy(buffer, prompt.c_str(), 399);
    int r = 0;
    if (A.run.callback)
        r = A.run.callback(3, 0xABCD, currentFileName().c_str(), A.lineNumber, buffer, 1);
    buffer[399] = 0;
    answer = r ? std::string(buffer) : std::string();
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    return r;
}

int report(int number, const std::string& arg) {
    FileState& f = A.file;
    if (A.opt.errorFile && !A.errorFileName.empty() && !A.errorFile && !A.run.hostMode) {
        A.errorFile = std::fopen(A.errorFileName.c_str(), "w");
        if (!A.errorFile) {
            A.opt.errorFile = false;
            report(203, A.errorFileName);
        }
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
        if (f.errors < 50 && !macroActive() && !f.finalPass) {
            if (std::find(A.errorLines.begin(), A.errorLines.end(), line) != A.errorLines.end() &&
                line != 0)
                return 0;
        }
        A.errorLines.push_back(line);
        ++f.errors;
        if (f.errors > 50 && !A.opt.noErrorLimit) {
            return report(255);
        }
        kind = "Error " + std::to_string(number);
    } else if (isWarning(number)) {
        bool show = f.pass <= 1 || f.finalPass || A.endOfSource;
        if (!show) return 0;
        if (std::find(A.opt.suppressed.begin(), A.opt.suppressed.end(), number) !=
            A.opt.suppressed.end())
            return 0;
        ++f.warnings;
        if (A.opt.noWarnings) {
            A.lastDiagOfLine = number;
            return 0;
        }
        kind = "Warning " + std::to_string(number);
    } else if (isFatal(number)) {
        kind = "Fatal error " + std::to_string(number);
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
        if (!f.fatal) f.fatal = number;
        if (f.armed) throw FatalUnwind{};
    }
    return 0;
}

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
    A.errorFileName.clear();
    if (A.opt.errorFile && !A.run.hostMode) {
        std::string src = fullPath(A.sourceName);
        if (!hasExtension(src)) src += A.opt.defaultExt;
        A.errorFileName = replaceExtension(src, ".err");
        if (A.opt.verbosity >= 0) consoleOut("Writing: " + A.errorFileName + "\n");
        std::error_code ec;
        std::filesystem::remove(A.errorFileName, ec);
    }
}

void diagnosticsEndFile() {
    if (A.errorFile) {
        bool bad = std::fclose(A.errorFile) != 0;
        A.errorFile = nullptr;
        if (bad) {
            std::error_code ec;
            std::filesystem::remove(A.errorFileName, ec);
            report(207, A.errorFileName);
        }
    }
    if (!A.errorFileName.empty() && A.file.errors == 0 && A.file.warnings == 0 &&
        A.file.fatal == 0) {
        std::error_code ec;
        std::filesystem::remove(A.errorFileName, ec);
    }
}

}  // namespace dunmark
