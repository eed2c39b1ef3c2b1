/*
 * Parses the command line and drives one whole run, from fresh global state to the exit code.
 * ParseOptions joins VANTRYOPT and the arguments into one text, which ParseArgs consumes one file
 * name at a time, switching to the lines of an indirect file when it meets '@'. Options land in
 * globals and file records in fileList, where the reading and report code picks them up. Failures
 * go through ReportError, whose error count and fatal flag decide whether the next stage starts.
 * XrefMain reopens the memory pool for each run, so pointers from an earlier run must not be kept.
 */
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "toolkit/memory_pool.h"
#include "tools/vantry/vantry.h"

namespace vantry {

Options options;
std::string reportName;

namespace {

int errors = 0;
int warnings = 0;
// Set by a message number of 200 or more and by a user break. Once it is set, ReportError prints
// nothing further and XrefMain returns -1 whatever the error count.
bool fatal = false;
std::string lastText;
volatile std::sig_atomic_t breakRequested = 0;
bool breakHandled = false;

tool::PointerArray fileList;

// Indirect-file state: its lines replace the command text until the file ends.
std::FILE* indirect = nullptr;
// ParseArgs keeps a pointer into this string while it works through a line, so it may be refilled
// only once that line is used up.
std::string indirectLine;
// Where the command text goes on after the indirect file. It points into the string that
// ParseOptions owns, which must stay unchanged until parsing ends.
const char* resumeAt = nullptr;

extern "C" void onBreak(int) { breakRequested = 1; }

void onPoolFailure(tool::PoolFailure failure) {
    if (failure == tool::PoolFailure::OutOfMemory) ReportError(253);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
const char* skipBlanks(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The extension's start: the last '.' after the last folder separator, or null.
const char* extensionOf(const std::string& name) {
    const char* start = name.c_str();
    const char* dot = nullptr;
    for (const char* p = start; *p; ++p) {
        // A dot in a folder name does not count: for "v1.2/main" the separator clears it and the
        // result is null.
        if (isSeparator(*p))
            dot = nullptr;
        else if (*p == '.')
            dot = p;
    }
    return dot;
}

bool equalsNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// A value or a file name: up to a blank outside single quotes (or a stop character); the quotes
// are removed and blanks inside them kept.
const char* readValue(const char* p, std::string& out, const char* stops) {
    out.clear();
    bool quoted = false;
    for (; *p; ++p) {
        char c = *p;
        if (c == '\'') {
            // Quotes may open and close anywhere: a' 'b gives the value "a b". An unclosed quote
            // runs to the end of the text.
            quoted = !quoted;
            continue;
        }
        // The stopping character is not consumed. Character 26 ends a value as a blank does, and
        // ParseArgs then takes it as the end of the text.
        if (!quoted && (isBlank(c) || c == 26 || std::strchr(stops, c))) break;
        out += c;
    }
    return p;
}

// Reads the next line of the indirect file, whatever its length; false at its end.
bool nextIndirectLine() {
    indirectLine.clear();
    int c;
    while ((c = std::fgetc(indirect)) != EOF) {
        indirectLine += static_cast<char>(c);
        if (c == '\n') break;
    }
    return !indirectLine.empty();
}

void closeIndirect() {
    if (indirect) std::fclose(indirect);
    indirect = nullptr;
}

// Takes the text after '-': one letter, then a value up to the next blank. Options cannot be run
// together: "-GP" is G with the value "P", which G ignores.
const char* parseOption(const char* p) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    if (*p) ++p;
    std::string value;
    p = readValue(p, value, "");
    // A comma at the end belongs to the list, not to the option. Stepping back leaves it for
    // ParseArgs to skip, so "-Oout," names the report "out".
    if (!value.empty() && value.back() == ',') {
        value.pop_back();
        --p;
    }
    switch (letter) {
    case 'G': options.global = false; break;
    case 'L': {
        char second = static_cast<char>(
            std::toupper(static_cast<unsigned char>(value.empty() ? 0 : value[0])));
        if (second == 'U')
            options.unreferencedLocals = true;
        else if (second == 'R')
            options.referencedLocals = true;
        else
            ReportError(2, value.c_str());
        break;
    }
    case 'O':
        if (!value.empty()) reportName = value;
        break;
    case 'P': options.fullPaths = true; break;
    case 'U': options.ignoreCase = false; break;
    default: {
        char text[2] = {letter, 0};
        ReportError(1, letter ? text : "-");
        break;
    }
    }
    return p;
}

// Reads the name after '@' and moves p to the file's first line. On failure p is not moved into
// the file, and the fatal error makes ParseArgs stop at its next turn.
void openIndirect(const char*& p) {
    std::string name;
    p = readValue(p, name, ",");
    if (indirect) {
        ReportError(252);
        closeIndirect();
        return;
    }
    indirect = std::fopen(name.c_str(), "r");
    if (!indirect && !extensionOf(name)) indirect = std::fopen((name + ".ind").c_str(), "r");
    if (!indirect) {
        ReportError(201, name.c_str());
        return;
    }
    resumeAt = p;
    if (!nextIndirectLine()) indirectLine.clear();
    p = indirectLine.c_str();
}

const char* parseFileName(const char* p) {
    std::string name;
    p = readValue(p, name, ",");
    if (const char* ext = extensionOf(name)) {
        // A wrong extension counts as an error, but parsing goes on with ".xrf" in its place, so
        // later mistakes can still be reported in the same run.
        if (!equalsNoCase(ext, ".xrf")) ReportError(3);
        name.resize(static_cast<std::size_t>(ext - name.c_str()));
    }
    // The first file names the report unless an -O came before it; an -O that comes later replaces
    // the name.
    if (reportName.empty()) reportName = name;
    std::error_code ec;
    std::string full = std::filesystem::absolute(name + ".xrf", ec).lexically_normal().string();
    if (ec) full = name + ".xrf";
    if (!std::filesystem::is_regular_file(full, ec)) {
        ReportError(200, full.c_str());
        return p;
    }
    auto* record = static_cast<FileRecord*>(tool::poolAlloc(sizeof(FileRecord)));
    char* path = record ? tool::poolDupString(full.c_str(), full.size()) : nullptr;
    if (!record || !path || !addFile(record)) {
        ReportError(254);
        return p;
    }
    record->symbols = nullptr;
    record->path = path;
    return p;
}

// '?' is one character, '*' any run of them.
bool matchesPattern(const char* pattern, const char* name) {
    // On a mismatch the last '*' takes one more character and matching restarts behind it. With
    // "a*c" and "abcc", '*' takes "b", then "bc", and the final 'c' matches. Letters must agree in
    // case.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

// The files a pattern names, each with the pattern's folder as written; empty when none.
std::vector<std::string> matchingFiles(const std::string& pattern) {
    const std::size_t cut = pattern.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    std::string namePattern = pattern.substr(folder.size());
    // As for a plain name, the extension is ".xrf" when none is written.
    if (namePattern.find('.') == std::string::npos) namePattern += ".xrf";
    // Only the last part of a path may hold wildcards; one in a folder name matches nothing.
    if (folder.find_first_of("?*") != std::string::npos) return {};
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !it->is_regular_file(ec)) continue;
        if (matchesPattern(namePattern.c_str(), name.c_str())) names.push_back(folder + name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> ExpandWildcards(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        // The program name, options and '@' files pass through untouched, so a '*' in "-Oname" is
        // not expanded. XrefMain does not call this function; its caller has to run the arguments
        // through it first.
        const bool fileName = i > 0 && !arg.empty() && arg[0] != '-' && arg[0] != '@';
        std::string pattern;
        for (char c : arg)
            if (c != '\'') pattern += c;
        if (!fileName || pattern.find_first_of("?*") == std::string::npos) {
            args.push_back(arg);
            continue;
        }
        const std::vector<std::string> names = matchingFiles(pattern);
        if (names.empty()) args.push_back(arg);
        // A name with blanks or commas stays one file name for the parser.
        for (const std::string& name : names)
            args.push_back(name.find_first_of(" \t,") == std::string::npos ? name
                                                                           : "'" + name + "'");
    }
    return args;
}

int errorCount() { return errors; }
bool fatalReported() { return fatal; }
const std::string& lastMessage() { return lastText; }

int fileCount() { return static_cast<int>(fileList.count); }
FileRecord* fileAt(int index) { return static_cast<FileRecord*>(fileList.items[index]); }
bool addFile(FileRecord* record) { return tool::pointerArrayAdd(&fileList, record) >= 0; }

const char* MessageText(int number) {
    switch (number) {
    case 1: return "Unknown command line option %s";
    case 2: return "Illegal command line syntax %s";
    case 3: return "Cross reference file extension must XRF";
    case 200: return "Cannot find or open file '%s'";
    case 201: return "Cannot find or open indirect file '%s'";
    case 202: return "Cannot create '%s'";
    case 203: return "Writing or closing '%s'";
    case 204: return "No cross reference file(s) specified";
    case 205: return "Cross reference file '%s' is bad";
    case 251: return "Symbol table is full";
    case 252: return "Indirect command file not nestable";
    case 253: return "Cannot allocate system memory";
    case 254: return "Out of system memory";
    default: return nullptr;
    }
}

void ResetErrors() {
    errors = 0;
    warnings = 0;
    fatal = false;
}

void ReportError(int number, const char* text) {
    if (fatal) return;
    const char* word = "Fatal error";
    // Below 175 is an error, 175 to 199 a warning, 200 and up fatal. The option "-LX" gives number
    // 2, prints "Error 2: Illegal command line syntax X", adds one to errors and lets parsing go
    // on.
    if (number < 175) {
        word = "Error";
        ++errors;
    } else if (number < 200) {
        word = "Warning";
        ++warnings;
    }
    // Built as a string: a long file name never overruns the message.
    std::string message = word;
    message += ' ';
    message += std::to_string(number);
    if (const char* format = MessageText(number)) {
        message += ": ";
        for (const char* f = format; *f; ++f) {
            if (f[0] == '%' && f[1] == 's') {
                message += text ? text : "";
                ++f;
            } else {
                message += *f;
            }
        }
    }
    lastText = message;
    std::printf("\n%s\n", message.c_str());
    std::fflush(stdout);
    if (number >= 200) fatal = true;
}

void Usage() {
    std::string line(79, '-');
    std::printf("Usage: %s [options] file ...", "VANTRY");
    std::printf("\n\nVANTRY Options\tDescription\n%s", line.c_str());
    std::printf(
        "\nfile[.xrf]\tFile(s).  Wildcards '?' and '*' allowed in name.\n@file.[ind]\tGet VANTRY "
        "options from "
        "indirect file.\n-G\t\tDo not cross reference global symbols.\n-LU\t\tCross reference "
        "unreferenced local "
        "symbols.\n-LR\t\tCross reference referenced local symbols.\n-Oname[.ref]\tSpecify output "
        "cross reference "
        "name.\n-P\t\tEnable full source file path names.\n-U\t\tEnables symbol case "
        "sensitivity.\n");
    std::printf("%s\n", line.c_str());
}

// Skips options, commas and '@' switches until it has handled one file name, then returns the
// place after it, so the caller has to loop. Null means that the text is finished or a fatal error
// stopped it.
const char* ParseArgs(const char* text) {
    const char* p = text;
    for (;;) {
        if (fatal) {
            closeIndirect();
            return nullptr;
        }
        p = skipBlanks(p);
        char c = *p;
        if (c == 0 || c == '\n' || c == 26) {
            // A line's end is the end of the command text only outside an indirect file. Inside
            // one the next line takes over, and after the last line parsing goes on at resumeAt.
            if (indirect) {
                if (nextIndirectLine()) {
                    p = indirectLine.c_str();
                    continue;
                }
                closeIndirect();
                p = resumeAt;
                continue;
            }
            if (fileCount() == 0) ReportError(204);
            return nullptr;
        }
        if (c == ';' && indirect) {
            p += std::strlen(p);
            continue;
        }
        if (c == ',') {
            ++p;
            continue;
        }
        if (c == '-') {
            p = parseOption(p + 1);
            continue;
        }
        if (c == '@') {
            ++p;
            openIndirect(p);
            continue;
        }
        return parseFileName(p);
    }
}

int ParseOptions(int argc, char** argv) {
    if (argc < 2) {
        Usage();
        return 1;
    }
    // Grown as needed: no option text or argument list is too long.
    std::string command;
    if (const char* env = std::getenv("VANTRYOPT")) {
        command = env;
        command += ' ';
    }
    for (int i = 1; i < argc; ++i) {
        for (const char* a = argv[i]; *a; ++a) {
            command += *a;
            // The blank separates what follows the comma: "-G,-P" becomes "-G, -P", read as G with
            // a trailing comma and then P. Without it the value of G would swallow ",-P".
            if (*a == ',') command += ' ';
        }
        command += ' ';
    }
    if (!command.empty()) command.pop_back();
    const char* p = command.c_str();
    while (p) p = ParseArgs(p);
    return errors || fatal ? 1 : 0;
}

bool BreakPending() {
    if (breakRequested && !breakHandled) UserBreak();
    return breakHandled;
}

// The signal handler only sets a flag; the run calls this where it polls, and the normal end of
// the run then deletes the report and releases the pool.
void UserBreak() {
    breakHandled = true;
    fatal = true;
    lastText = "User break.  VANTRY terminated.";
    std::printf("\nUser break.  VANTRY terminated.\n");
    std::fflush(stdout);
}

int XrefMain(int argc, char** argv) {
    auto previous = std::signal(SIGINT, onBreak);
    breakRequested = 0;
    breakHandled = false;

    std::fprintf(stderr, "\n%s\n", Banner);
    options = Options();
    reportName.clear();
    lastText.clear();
    fileList = tool::PointerArray();
    closeIndirect();
    ResetErrors();

    tool::ToolMemoryPool& pool = tool::toolPool();
    if (pool.isOpen()) pool.close();
    pool.setFailureHandler(onPoolFailure);
    pool.setLimits({1u << 20, 1u << 20, 15});
    tool::poolInit();
    ResetReport();
    if (!fatal) InitSymbolTable('L');

    // With -G and neither -LU nor -LR there is nothing to print, so no report is opened and the
    // run ends without an error.
    if (!fatal && ParseOptions(argc, argv) == 0 &&
        (options.global || options.referencedLocals || options.unreferencedLocals)) {
        OpenReport();
        if (!errors && !fatal) ReadXrefFiles();
        if (options.global && !errors && !fatal) GlobalReport();
        // Called after failures too, because it also deletes an incomplete report. It has to come
        // before pool.close(), as the report's stream buffer may be pool memory.
        CloseReport();
        std::printf("\nMem used: %luk.  ", static_cast<unsigned long>(pool.bytesInUse() / 1024));
        std::printf("Mem free: %luk.\n\n",
                    static_cast<unsigned long>(pool.bytesRemaining() / 1024));
    }
    std::fflush(stdout);
    closeIndirect();
    pool.close();
    std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
    // A fatal error gives -1; otherwise the result is the number of plain errors, 0 when there
    // were none.
    return fatal ? -1 : errors;
}

}  // namespace vantry
