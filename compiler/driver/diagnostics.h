#pragma once
// Numbered diagnostics: one formatter classes, counts, shows or hands over every message, copies
// it into the error log and, for a fatal error, ends the current file.
#include <string>

#include "toolkit/diagnostics.h"

namespace pelcor {

// Thrown by a fatal diagnostic; the newest handler of the driver (its jump target) catches it.
struct FatalDiagnostic {
    int code;
};

struct FileDiagnostics {
    int errors = 0;
    int warnings = 0;
    int fatalCode = 0;  // 0, the fatal number, or -1 after a user break
    bool fatalSeen = false;
};

FileDiagnostics& fileDiagnostics();

// A position recorded earlier (a token's line kept by the parser) with its one argument.
struct SourcePosition {
    int line = 0;
    const char* argument = nullptr;
};

void report(int number, ...);
void reportAt(int number, const SourcePosition& position);
// Reports at an explicit file and line (the file's full name; line 0 for none).
void reportIn(const char* fullName, int line, int number, ...);

// 1 when the number is suppressed. mode > 0 adds it, mode < 0 removes it, 0 only asks.
int warningListed(int number, int mode);
void clearSuppressedWarnings();

void startFileDiagnostics();
void closeErrorLog();
// Closes the log without reporting (after a user break).
void abandonErrorLog();
// Clears the fatal-seen silence once a file is finished, so argument errors show again.
void endFileDiagnostics();

using tool::wrapConsoleLine;

}  // namespace pelcor
