/*
 * Keeps the stack of open source files in A.includes and hands out their lines one at a time.
 * openSource reads the main file whole and pushes it as entry 0, openInclude pushes further files
 * above it, and readLine takes lines from the top entry, dropping back to the includer when a file
 * runs out. Lines from a macro expansion come before lines from files. rewindSource returns to the
 * first line of the main file for another pass without reading it again, so it needs an earlier
 * successful openSource. A.lineNumber and A.endOfSource follow the reading position.
 */
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>

#include "assembler/asm.h"
#include "toolkit/path_names.h"
#include "platform/base/file_io.h"
#include "platform/base/file_system.h"

namespace dunmark {

bool macroReadLine(std::string& out);

// File names as the tools name them (the shared helpers), and the platform's view of files.
bool fileExists(const std::string& path) { return !path.empty() && platform::isRegularFile(path); }
std::string fullPath(const std::string& path) {
    return path.empty() ? path : platform::fullPath(path);
}
std::string fileNameOf(const std::string& path) { return tool::baseName(path); }
std::string baseNameOf(const std::string& path) {
    return tool::withoutExtension(tool::baseName(path));
}
bool hasExtension(const std::string& path) { return tool::hasExtension(path); }
std::string replaceExtension(const std::string& path, const std::string& ext) {
    return tool::replaceExtension(path, ext);
}

// A file whose stamp cannot be had counts as stamp 0, so callers need no error path.
uint32_t dosStampOf(const std::string& path) { return platform::fileDosStamp(path).value_or(0); }

namespace {

// Sources are read whole; a file without end (a device, a link to one) must not take all memory.
constexpr std::size_t kMaxSourceBytes = std::size_t{64} << 20;

// Reads a whole file and reports any failure itself; the caller passes the message number for a
// file that cannot be opened or read, 200 for the main source and 201 for an include.
bool readSource(const std::string& path, std::string& data, int cannotOpen) {
    switch (platform::readWholeFile(path, data, kMaxSourceBytes)) {
    case platform::ReadResult::Ok: return true;
    case platform::ReadResult::CannotOpen:
    case platform::ReadResult::CannotRead: report(cannotOpen, path); return false;
    case platform::ReadResult::TooLarge: break;
    }
    report(247, "'" + path + "' is larger than " + std::to_string(kMaxSourceBytes) + " bytes");
    return false;
}

std::string mainName() {
    std::string name = A.sourceName;
    if (!hasExtension(name)) name += A.opt.defaultExt;
    return fullPath(name);
}

}  // namespace

// With no file on the stack the name is built from the options, so a message about a failed open
// can still name the file.
std::string currentFileName() {
    if (!A.includes.empty()) return A.includes.back().name;
    return A.sourceName.empty() ? std::string() : mainName();
}

// Entry 0 is the main source, so two or more entries mean an include is being read.
bool inInclude() { return A.includes.size() > 1; }

bool openSource() {
    A.includes.clear();
    A.endOfSource = false;
    A.lineNumber = 0;
    if (A.sourceName.empty()) {
        report(208);
        return false;
    }
    SourceFile f;
    f.name = mainName();
    if (!readSource(f.name, f.data, 200)) return false;
    A.sourceStamp = dosStampOf(f.name);
    A.includes.push_back(std::move(f));
    if (A.opt.xref) xrefStart();
    return true;
}

void rewindSource() {
    if (A.includes.empty()) return;
    A.includes.resize(1);
    A.includes[0].pos = 0;
    A.includes[0].line = 0;
    A.endOfSource = false;
    A.lineNumber = 0;
    if (A.opt.xref) xrefStart();
}

void closeSource() {
    A.includes.clear();
    A.endOfSource = true;
}

// Finds the file, then pushes it as the new top of the stack, or, for a binary include, only hands
// its bytes back through data. False means the error is already reported.
bool openInclude(const std::string& written, bool binary, std::string* data) {
    std::string name = tool::nativeSeparators(written);
    std::string found;
    auto tryName = [&](const std::string& n) {
        if (fileExists(n)) {
            found = n;
            return true;
        }
        if (!hasExtension(n) && fileExists(n + ".inc")) {
            found = n + ".inc";
            return true;
        }
        return false;
    };
    // The name is tried as written first. Only a name without a directory part is looked for along
    // the include paths, which are joined to it as they stand, with no separator added.
    if (!tryName(name) && name.find('/') == std::string::npos) {
        for (const std::string& p : A.opt.includePaths)
            if (tryName(p + name)) break;
    }
    // Nothing matched: a full name is still made up, "defs" giving "defs.inc", so that the failed
    // read below reports a useful path.
    if (found.empty()) found = hasExtension(name) ? name : name + ".inc";
    found = fullPath(found);
    std::string content;
    if (binary) {
        // BINCLUDE takes at most 65535 bytes: the rest is not read at all.
        const platform::ReadResult read = platform::readWholeFile(found, content, 0xFFFF);
        if (read == platform::ReadResult::CannotOpen || read == platform::ReadResult::CannotRead) {
            report(201, found);
            return false;
        }
        if (data) *data = std::move(content);
        return true;
    }
    if (!readSource(found, content, 201)) return false;
    if (binary) {
        if (data) *data = std::move(content);
        return true;
    }
    if (A.includes.size() > 64) {
        // a file that includes itself would never end
        report(247, ".INCLUDE files are nested too deep");
        return false;
    }
    SourceFile f;
    f.name = found;
    f.data = std::move(content);
    A.includes.push_back(std::move(f));
    if (A.opt.xref) xrefFile();
    A.includes.back().xrefIndex = gXrefCurrentFile;
    if (A.obj && A.file.writing) A.obj->includeBegin(found);
    // Dependencies are recorded in the first pass alone, or every later pass would add them again.
    if (A.obj && A.file.pass == 1) A.obj->addDependency(dosStampOf(found), found);
    A.lineNumber = 0;
    return true;
}

bool readLine(std::string& out) {
    if (macroReadLine(out)) {
        A.fromMacro = true;
        return true;
    }
    A.fromMacro = false;
    while (!A.includes.empty()) {
        SourceFile& f = A.includes.back();
        // Character 26 ends a file just as its last byte does, so anything after it is ignored.
        if (f.pos >= f.data.size() || f.data[f.pos] == 26) {
            if (A.includes.size() == 1) {
                A.endOfSource = true;
                return false;
            }
            A.includes.pop_back();
            // The includer's own count is taken back, since openInclude set A.lineNumber to 0.
            A.lineNumber = A.includes.back().line;
            if (A.opt.xref) xrefIncludeEnd(A.includes.back().xrefIndex);
            if (A.obj && A.file.writing) A.obj->includeEnd();
            continue;
        }
        // The line ends at its newline or at an end-of-file mark before it: the mark is looked
        // for only up to the newline, or it would be searched to the end of the file each line.
        const char* data = f.data.data();
        const size_t size = f.data.size();
        const void* nl = std::memchr(data + f.pos, '\n', size - f.pos);
        size_t stop = nl ? static_cast<size_t>(static_cast<const char*>(nl) - data) : size;
        if (const void* mark = std::memchr(data + f.pos, '\x1a', stop - f.pos))
            stop = static_cast<size_t>(static_cast<const char*>(mark) - data);
        if (stop == size) stop = std::string::npos;
        size_t end = stop == std::string::npos ? f.data.size() : stop;
        out.assign(f.data, f.pos, end - f.pos);
        // The newline is stepped over, but an end-of-file mark is left in place: "AB" followed by
        // the mark gives the line "AB", and the next call finds the mark and closes the file.
        f.pos = stop != std::string::npos && f.data[stop] == '\n' ? stop + 1 : end;
        if (!out.empty() && out.back() == '\r') out.pop_back();
        ++f.line;
        A.lineNumber = f.line;
        ++A.file.lines;
        if (out.size() > 511) {
            // The message shows the line cut short; the statement is the whole line (`out` may
            // be the statement's line itself).
            std::string whole = std::move(out);
            A.line = whole.substr(0, 511);
            report(256);
            out = std::move(whole);
        }
        return true;
    }
    A.endOfSource = true;
    return false;
}

}  // namespace dunmark
