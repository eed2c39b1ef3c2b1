/*
 * Splits one library into an H file and one or more C files, reading it line by line as a small
 * state machine. ConvertLibrary derives the names, opens the input and the H file, and hands over
 * to run, where marker comments set toH and route sends each kept line to the H file or to a C
 * file that openC creates on first need. An existing output is first renamed to a "$" backup; once
 * the new file is closed, the two are compared, and identical content puts the old file back, so
 * its time stamp survives. The host pointer and the banner flag are shared by all conversions, and
 * without a host nothing is logged or asked.
 */
#include "tools/lomax/converter.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace lomax {

namespace fs = std::filesystem;

namespace {

ConverterHost* host = nullptr;
bool bannerShown = false;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool containsNoCase(const std::string& text, const char* marker) {
    size_t n = std::strlen(marker);
    if (text.size() < n) return false;
    for (size_t i = 0; i + n <= text.size(); ++i) {
        size_t k = 0;
        // The casts matter: std::tolower is undefined for negative values, which a plain char
        // above 127 can give.
        while (k < n && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                            std::tolower(static_cast<unsigned char>(marker[k])))
            ++k;
        if (k == n) return true;
    }
    return false;
}

size_t findNoCase(const std::string& text, const char* what, size_t from = 0) {
    size_t n = std::strlen(what);
    // A start beyond the end simply finds nothing, because the loop condition fails at once.
    for (size_t i = from; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                            std::tolower(static_cast<unsigned char>(what[k])))
            ++k;
        if (k == n) return i;
    }
    return std::string::npos;
}

// The extension's start: the last '.' after the last folder separator.
size_t extensionAt(const std::string& name) {
    size_t dot = name.rfind('.');
    size_t sep = name.find_last_of("/\\");
    // A dot inside a folder name is no extension: "lib.v2/tcp" gives npos, while "lib.v2/tcp.dc"
    // gives the second dot.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return std::string::npos;
    return dot;
}

std::string baseName(const std::string& path) {
    size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool exists(const std::string& path) {
    // The error_code form does not throw; a path that cannot be examined counts as missing.
    std::error_code ec;
    return fs::exists(path, ec);
}

bool readAll(const std::string& path, std::string& out) {
    std::error_code ec;
    // On some platforms fopen succeeds on a folder, so anything but a regular file is refused
    // first.
    if (!fs::is_regular_file(path, ec)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// A file that cannot be read makes the answer false, so callers treat the pair as different and do
// not discard the new output.
bool sameBytes(const std::string& a, const std::string& b) {
    std::string p, q;
    return readAll(a, p) && readAll(b, q) && p == q;
}

// Reads one line with its line end, whatever its length; CR LF reads as LF. False at the end.
bool readLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            line += '\n';
            return true;
        }
        line += static_cast<char>(c);
    }
    // A last line without a line end still counts as a line, so the text tests in rewrite must
    // cope with a missing '\n'.
    return !line.empty();
}

// The state of one conversion. toH selects the output, inHeader tells that a header section is
// open, restore keeps toH across a function description, and codeLines and directives decide when
// a C file is full enough to be closed. hBackup and cBackup are empty when there was no earlier
// file.
struct Conversion {
    bool noPrompt = false;
    bool oneFile = false;
    // Earlier versions of changed outputs are deleted only when the user agreed to replace the
    // outputs; without the question they stay under their backup names.
    bool keepBackups = false;
    std::string inputName, cName, hName, hBackup, cBackup, currentC;
    std::string linesToAdd;
    std::FILE* input = nullptr;
    std::FILE* h = nullptr;
    std::FILE* c = nullptr;
    bool toH = true;
    bool inHeader = false;
    bool inComment = false;
    bool restore = false;
    int codeLines = 0;
    int directives = 0;
    int cCount = 0;
    bool abandoned = false;

    // Moves an existing output aside; false when the user declines to replace an earlier backup
    // that differs from it.
    bool moveToBackup(const std::string& name, std::string& backup) {
        backup.clear();
        if (!exists(name)) return true;
        std::string b = name + "$";
        // The question comes only with keepBackups, where the backup outlives the run and
        // replacing it would lose a distinct version. An equal backup is replaced silently.
        if (exists(b) && !sameBytes(name, b) && keepBackups) {
            std::string q = "The earlier version '" + b + "' differs from '" + name +
                            "'.\n\nReplace the earlier version?";
            if (!host || !host->AskOkCancel(q, "Warning...")) return false;
        }
        std::error_code ec;
        fs::remove(b, ec);
        // The rename overwrites ec, so a failed remove does not matter as long as the rename
        // succeeds.
        fs::rename(name, b, ec);
        if (ec) return false;
        backup = b;
        return true;
    }

    void replaceIfChanged(const std::string& name, const std::string& backup) {
        bool unchanged;
        if (keepBackups) {
            // No backup means the output is new, which counts as changed and is logged as written.
            unchanged = !backup.empty() && sameBytes(name, backup);
            if (unchanged) {
                std::error_code ec;
                fs::remove(name, ec);
                fs::rename(backup, name, ec);
            }
        } else {
            // Here the comparison also deletes a differing backup, unlike the branch above, which
            // leaves it in place.
            unchanged = ReplaceIfChanged(name.c_str(), backup.c_str());
        }
        if (!unchanged) LogPrintf("-> Wrote '%s'\n", name.c_str());
    }

    bool openC() {
        std::string name = cName;
        if (oneFile) {
            char number[32];
            // With cName "tcp.c" the first file is "tcp_01.c" and the third "tcp_03.c"; two digits
            // are a minimum, so the hundredth becomes "tcp_100.c".
            std::snprintf(number, sizeof number, "_%02d.c", cCount + 1);
            name = cName.substr(0, extensionAt(cName)) + number;
        }
        if (!moveToBackup(name, cBackup)) return false;
        c = std::fopen(name.c_str(), "w");
        if (!c) {
            // The earlier file goes back: nothing that existed is lost.
            std::error_code ec;
            if (!cBackup.empty()) fs::rename(cBackup, name, ec);
            return false;
        }
        currentC = name;
        std::fprintf(
            c, "\n// Converted to C and H files by Tarnwick, Inc. Lomax utility - Version %s\n\n",
            Version);
        std::fputs("#include \"dcdefs.h\"\n", c);
        if (!linesToAdd.empty()) {
            std::string text;
            for (char ch : linesToAdd)
                if (ch != '\r') text += ch;
            // The include below must start a line of its own.
            if (text.back() != '\n') text += '\n';
            std::fputs(text.c_str(), c);
        }
        std::fprintf(c, "#include \"%s\"\n", baseName(hName).c_str());
        // The line that caused the opening was already counted by route, and this drops it from
        // codeLines. directives is left alone; run resets it at each end of a header.
        codeLines = 0;
        ++cCount;
        return true;
    }

    // Closes the current C file and settles it against its backup. Without an open file it does
    // nothing, so run may call it at any boundary. Clearing c makes the next routed line open the
    // next numbered file. After a write error the backup is not touched, so the earlier version
    // remains under its "$" name.
    void closeC() {
        if (!c) return;
        // The error flag must be read before fclose, which ends the stream; fclose can itself fail
        // while flushing.
        bool failed = std::ferror(c) != 0;
        if (std::fclose(c) != 0) failed = true;
        c = nullptr;
        if (failed)
            LogPrintf("Cannot write to or close '%s'\n", currentC.c_str());
        else
            replaceIfChanged(currentC, cBackup);
    }

    // Writes one line to the current output. For C output it also counts what the line holds:
    // lines of a comment that spans several lines are left out, from its opening to its closing
    // line, and blank lines count as nothing. A comment complete on one line counts as code.
    void route(const std::string& line) {
        if (toH) {
            std::fputs(line.c_str(), h);
            return;
        }
        bool counted = true;
        if (!inComment && HasOpenComment(line.c_str(), 0)) {
            inComment = true;
            counted = false;
        }
        if (counted && !inComment) {
            size_t first = 0;
            while (first < line.size() && isBlank(line[first])) ++first;
            if (first < line.size()) {
                if (line[first] == '#')
                    ++directives;
                else
                    ++codeLines;
            }
        }
        // This follows the counting so that the closing line still belongs to the comment.
        if (HasOpenComment(line.c_str(), 1)) inComment = false;
        if (!c && !openC()) {
            // run stops at this flag; c is null at this point, so no C file is left open.
            abandoned = true;
            return;
        }
        std::fputs(line.c_str(), c);
    }

    void blank(std::string& line, const char* keyword) {
        char* at = FindKeyword(line.data(), keyword);
        // Spaces of equal length keep the columns of the rest of the line. One call blanks one
        // occurrence.
        if (at) std::memset(at, ' ', std::strlen(keyword));
    }

    // Keywords of the dialect; false when the line is dropped.
    bool rewrite(std::string& line) {
        // A line holding nothing but this keyword ends H output, with or without a line end.
        // FindKeyword needs white space after a match, so it would miss the second form.
        if (line == "nodebug\n" || line == "nodebug") {
            toH = false;
            return false;
        }
        blank(line, "nodebug");
        for (const char* k : {"useix", "nouseix", "root", "xmem"}) blank(line, k);
        if (FindKeyword(line.data(), "#memmap")) return false;
        size_t first = 0;
        while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
        size_t use = findNoCase(line, "#use", first);
        // The directive must be the first thing on the line, and the character after it must end
        // the word, so "#used" is left alone.
        if (use == first && use != std::string::npos &&
            (use + 4 == line.size() || isBlank(line[use + 4]) || line[use + 4] == '"' ||
             line[use + 4] == '<')) {
            std::string rest = line.substr(use + 4);
            size_t q1 = rest.find('"');
            // A missing first quote makes q2 npos as well, so a line without a quoted name only
            // has its directive changed.
            size_t q2 = q1 == std::string::npos ? q1 : rest.find('"', q1 + 1);
            if (q2 != std::string::npos) {
                std::string name = rest.substr(q1 + 1, q2 - q1 - 1);
                // Traced: #use "dcrtcp.lib" gives q1 = 1 and q2 = 12 within rest, the name
                // dcrtcp.lib becomes dcrtcp.h, and the line becomes #include "dcrtcp.h".
                if (findNoCase(name, ".lib") != std::string::npos)
                    name = name.substr(0, name.find('.')) + ".h";
                rest = rest.substr(0, q1 + 1) + name + rest.substr(q2);
            }
            line = line.substr(0, use) + "#include" + rest;
            return true;
        }
        if (char* def = FindKeyword(line.data(), "#define")) {
            // The search starts behind the 7 characters of "#define". The replacement is padded to
            // 4 characters, so text after the name keeps its column.
            size_t at = findNoCase(line, ".lib", static_cast<size_t>(def - line.data()) + 7);
            if (at != std::string::npos) line.replace(at, 4, ".h  ");
        }
        return true;
    }

    // Tests each line against the section markers in order and passes ordinary lines through
    // rewrite. Header markers are not written, description lines are written unaltered, and a full
    // stop comes at the end of the input or when a C file cannot be opened.
    void run() {
        std::string line;
        bool skippingHeader = false;
        while (!abandoned && readLine(input, line)) {
            if (skippingHeader) {
                // The line that closes a long header marker is dropped along with the marker;
                // normal reading resumes on the next one.
                if (line.find("*/") != std::string::npos) skippingHeader = false;
                continue;
            }
            if (containsNoCase(line, "/*** Beginheader */")) {
                toH = true;
                inHeader = true;
            } else if (containsNoCase(line, "/*** Beginheader")) {
                toH = true;
                inHeader = true;
                // A marker that closes its comment on its own line ends there.
                size_t at = findNoCase(line, "/*** Beginheader");
                skippingHeader = line.find("*/", at) == std::string::npos;
            } else if (containsNoCase(line, "/*** Endheader")) {
                toH = false;
                inHeader = false;
                // With one file per function, a header's end is a boundary. A C file holding at
                // most one counted code line and one directive stays open, so that small fragments
                // do not get files of their own.
                if (oneFile && (codeLines > 1 || directives > 1)) closeC();
                directives = 0;
            } else if (containsNoCase(line, "/* START LIBRARY DESCRIPTION")) {
                toH = true;
                route(line);
            } else if (containsNoCase(line, "/* START FUNCTION DESCRIPTION")) {
                // Inside a header section the description stays in the H file. Outside, it goes to
                // the C file ahead of its function, after closing the previous function's file.
                if (!inHeader) {
                    if (oneFile && codeLines > 1) closeC();
                    restore = toH;
                    toH = false;
                }
                route(line);
            } else if (containsNoCase(line, "END DESCRIPTION ***")) {
                route(line);
                if (!inHeader) {
                    // A library description saves nothing, so restore is false there and the lines
                    // after it go to C output.
                    toH = restore;
                    restore = false;
                }
            } else if (rewrite(line)) {
                route(line);
            }
        }
    }
};

}  // namespace

void SetConverterHost(ConverterHost* h) { host = h; }
void ResetBanner() { bannerShown = false; }

// Formats in two passes, the first only to measure, and sends the result to the host. Returns the
// length after each LF has become CR LF: "a\nb" gives 4. A formatting error gives empty text and
// 0.
int LogPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring consumes an argument list, so it works on a copy and leaves args for the second
    // pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    // Grown as it expands: no text is too long for the log.
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    if (host) host->AppendLog(out);
    return static_cast<int>(out.size());
}

char* FindKeyword(char* line, const char* keyword) {
    char* comment = std::strstr(line, "//");
    if (!comment) comment = std::strstr(line, "/*");
    if (!comment) comment = line + std::strlen(line);
    size_t n = std::strlen(keyword);
    for (char* p = std::strstr(line, keyword); p; p = std::strstr(p + 1, keyword)) {
        if (p >= comment) return nullptr;
        bool before = p == line || isBlank(p[-1]);
        // A '\n' counts as white space, so a keyword at the end of a complete line is found; one
        // at the very end of the text is not.
        bool after = p[n] != 0 && isBlank(p[n]);
        if (before && after) return p;
    }
    return nullptr;
}

bool HasOpenComment(const char* text, int mode) {
    if (mode == 1) return std::strstr(text, "*/") != nullptr;
    const char* open = std::strstr(text, "/*");
    return open && !std::strstr(open + 2, "*/");
}

// True means the contents were equal and the earlier file is back under its name. False covers a
// missing backup, an unreadable new file, whose backup is kept, and a real difference, whose
// backup is deleted.
bool ReplaceIfChanged(const char* name, const char* backupName) {
    if (!backupName || !*backupName || !exists(backupName)) return false;
    std::string probe;
    if (!readAll(name, probe)) return false;
    std::error_code ec;
    if (sameBytes(name, backupName)) {
        fs::remove(name, ec);
        fs::rename(backupName, name, ec);
        return true;
    }
    fs::remove(backupName, ec);
    return false;
}

// Returns 0 when done or when the user declines at the start, 1 when a C file could not be opened,
// 2 for the input, 3 for creating the H file and 4 for writing it. hFolder is put directly before
// the file name, so it must end with a separator.
int ConvertLibrary(const char* inputPath, const char* hFolder, const char* linesToAdd,
                   bool noPrompt, bool oneFilePerFunction) {
    if (!bannerShown) {
        bannerShown = true;
        LogPrintf("\nTarnwick Dynamic C LIB to ANSI C C/H file converter\n");
        LogPrintf("\nVersion: %s\n\n", Version);
    }
    Conversion cv;
    cv.noPrompt = noPrompt;
    cv.oneFile = oneFilePerFunction;
    cv.linesToAdd = linesToAdd ? linesToAdd : "";
    cv.inputName = inputPath ? inputPath : "";
    if (extensionAt(cv.inputName) == std::string::npos) cv.inputName += ".dc";
    // For "lib/tcp.dc" and hFolder "lib/inc/" the outputs are "lib/tcp.c" and "lib/inc/tcp.h": C
    // files stay beside the input.
    cv.cName = cv.inputName.substr(0, extensionAt(cv.inputName));
    cv.hName = std::string(hFolder ? hFolder : "") + baseName(cv.cName);
    cv.cName += ".c";
    cv.hName += ".h";

    LogPrintf("Reading '%s'\n", cv.inputName.c_str());
    cv.input = std::fopen(cv.inputName.c_str(), "r");
    if (!cv.input) {
        LogPrintf("Cannot find or open '%s'\n", cv.inputName.c_str());
        return 2;
    }
    if (!noPrompt) {
        // Only the first numbered file is checked, as the numbering starts there; openC moves
        // later ones aside as it reaches them.
        std::string first = cv.cName.substr(0, extensionAt(cv.cName)) + "_01.c";
        if (exists(cv.cName) || exists(cv.hName) || (oneFilePerFunction && exists(first))) {
            if (host &&
                !host->AskOkCancel("Warning: C and H files exist.  Do you want to continue?",
                                   "Warning...")) {
                std::fclose(cv.input);
                return 0;
            }
        }
    } else {
        cv.keepBackups = true;
    }
    if (!cv.moveToBackup(cv.hName, cv.hBackup)) {
        std::fclose(cv.input);
        return 0;
    }
    cv.h = std::fopen(cv.hName.c_str(), "w");
    if (!cv.h) {
        LogPrintf("Cannot create '%s'\n", cv.hName.c_str());
        std::fclose(cv.input);
        return 3;
    }
    std::string guard = baseName(cv.hName);
    size_t dot = guard.rfind('.');
    // The H name "tcp.h" gives the guard __tcp_h.
    if (dot != std::string::npos) guard[dot] = '_';
    std::fprintf(cv.h, "#ifndef __%s\n", guard.c_str());
    std::fprintf(cv.h, "#define __%s\n", guard.c_str());
    std::fputs(
        "\n#include \"dcrtcp.h\"\n#include \"ctype.h\"\n#include \"time.h\"\n#include "
        "\"stdlib.h\"\n"
        "#include \"string.h\"\n#include \"stddef.h\"\n\n",
        cv.h);

    cv.run();
    if (!cv.abandoned) cv.closeC();
    std::fputs("\n#endif", cv.h);
    std::fclose(cv.input);
    bool failed = std::ferror(cv.h) != 0;
    if (std::fclose(cv.h) != 0) failed = true;
    if (failed) {
        LogPrintf("Cannot write to or close '%s'\n", cv.hName.c_str());
        return 4;
    }
    // The H file is settled even after an abandoned run, with whatever lines it received up to
    // then.
    cv.replaceIfChanged(cv.hName, cv.hBackup);
    if (cv.abandoned) return 1;
    LogPrintf("Processed '%s' and %d C files.\n", cv.hName.c_str(), cv.cCount);
    return 0;
}

}  // namespace lomax
