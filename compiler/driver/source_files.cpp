/*
 * Feeds the scanner one character at a time from a stack of open files and manages a single output
 * file. openSource pushes a record and closeInclude pops it, handing the parent's line text, line
 * count and look-ahead character back. Bytes go from the record's buffer through nextSourceChar
 * and the ahead queue to getChar, which drops carriage returns, replaces trigraphs and joins
 * continued lines before deliver collects the line text. All this state sits in namespace
 * variables, so only one scan can run at a time, and a snapshot can rewind it. openOutput and
 * closeOutput bracket the writing of the result.
 */
#include "compiler/driver/source_files.h"

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/options.h"
#include "compiler/driver/run_state.h"
#include "compiler/pipeline/stages.h"
#include "toolkit/path_names.h"
#include "platform/base/file_system.h"

#include <cstring>
#include <new>
#include <vector>

namespace pelcor {

namespace {

constexpr std::size_t LineTextSize = 4096;

// Lives in pool memory with its read buffer directly behind it. The parent links form the include
// stack; the main source has a null parent.
struct FileRecord {
    FileRecord* parent;
    char* name;
    int fileNumber;
    bool ended;
    platform::InputFile handle;
    std::size_t fill;
    std::size_t position;
    // Counts buffer reads, so that restoreScannerState can tell whether the buffer still holds the
    // bytes a snapshot's position refers to.
    unsigned refills;
    // The parent's reading state while this file is read.
    int savedLookAhead;
    std::uint32_t savedLineCounter;
    std::size_t savedLinePosition;
    std::string* savedLineText;
    int savedConditionals;
    unsigned char* buffer;
};

std::string mainName;
FileRecord* current = nullptr;
int depth = 0;
std::uint32_t counter = 0;
std::string lineText;
int lookAhead = EndMark;
// pushedBack is a stack of characters getChar has already returned once. ahead is a queue of raw
// characters, not yet checked for trigraphs or line joins, with the next one at index 0.
int pushedBack[2];
int pushedCount = 0;
int lastDelivered = 0;
int ahead[6];
int aheadCount = 0;
std::uint32_t stamp = 0;
std::uint32_t lines = 0;
tool::PointerArray names{};

platform::OutputFile output;
std::string outputFileName;

// Lines of the main file are echoed outside asm blocks; inside an asm block that is not
// preprocessed they are echoed at any include depth. The echo needs the collected text, so the
// clearing comes last.
void lineEnded() {
    ++counter;
    ++lines;
    const PreprocessorView& pre = preprocessorView();
    bool echo = (depth == 1 && !pre.inAsmBlock) || (pre.inAsmBlock && !pre.preprocessAsm);
    if (echo && compilerStages().echoSourceLine) compilerStages().echoSourceLine(lineText.c_str());
    lineText.clear();
}

int rawChar() {
    if (pushedCount) return pushedBack[--pushedCount];
    if (aheadCount) {
        int c = ahead[0];
        std::memmove(ahead, ahead + 1, sizeof(int) * static_cast<std::size_t>(--aheadCount));
        return c;
    }
    return nextSourceChar();
}

// Fills the queue until it holds index + 1 characters, without consuming any. Pushed-back
// characters move in first because they precede what the file delivers next.
int peekRaw(int index) {
    while (aheadCount <= index) {
        int c = pushedCount ? pushedBack[--pushedCount] : nextSourceChar();
        ahead[aheadCount++] = c;
    }
    return ahead[index];
}

void dropAhead(int n) {
    aheadCount -= n;
    std::memmove(ahead, ahead + n, sizeof(int) * static_cast<std::size_t>(aheadCount));
}

int trigraph(int c) {
    switch (c) {
    case '=': return '#';
    case '(': return '[';
    case '/': return '\\';
    case ')': return ']';
    case '\'': return '^';
    case '<': return '{';
    case '!': return '|';
    case '>': return '}';
    case '-': return '~';
    default: return 0;
    }
}

// Text beyond LineTextSize is still returned to the caller but no longer kept for the line
// display, which bounds lineText on very long lines.
int deliver(int c) {
    lastDelivered = c;
    if (c == '\n')
        lineEnded();
    else if (c != EndMark && lineText.size() < LineTextSize)
        lineText += static_cast<char>(c);
    return c;
}

void writeFileLine(const char* name) {
    const CompilerOptions& options = compilerOptions();
    if (output.isOpen() && options.preprocess && !options.preprocessPlain)
        output.write("File: " + std::string(name) + "\n");
}

}  // namespace

std::string& sourceName() { return mainName; }
const char* currentFileName() { return current ? current->name : nullptr; }
int currentLine() { return current ? counter + 1 : 0; }
std::uint32_t lineCounter() { return counter; }
const char* currentLineText() { return lineText.c_str(); }
int includeDepth() { return depth; }
std::uint32_t lastOpenedStamp() { return stamp; }
std::uint32_t linesRead() { return lines; }
tool::PointerArray& fileNameList() { return names; }
int& lookAheadChar() { return lookAhead; }

// A name without an extension gets ".c", so "test" opens "test.c". mainName first holds that name
// and, once the file is open, its full path.
void openMainSource(const std::string& name) {
    names = tool::PointerArray{};
    names.capacity = 10;
    names.step = 10;
    tool::pointerArrayInit(&names, 10, 10);
    PreprocessorView& pre = preprocessorView();
    pre.inAsmBlock = false;
    pre.openConditionals = 0;
    pre.preprocessAsm = true;
    lines = 0;
    if (name.empty()) report(1026);
    std::string full = name;
    if (!tool::hasExtension(full)) full += ".c";
    mainName = full;
    if (!openSource(full.c_str(), 0)) report(1004, full.c_str());
    mainName = current->name;
    if (!runState().quietMode && !compilerOptions().quiet)
        consolePrint("Reading: %s\n", current->name);
}

// Returns 0 with the stack unchanged when the path is not a regular file or cannot be opened.
// Every step that can fail comes before the current reading state is touched.
int openSource(const char* path, int savedLevel) {
    if (depth >= MaxIncludeDepth) report(1010);
    std::string full = platform::fullPath(path);
    if (!platform::isRegularFile(full)) return 0;
    platform::InputFile handle;
    if (!handle.open(full)) return 0;

    stamp = platform::fileDosStamp(full).value_or(0);
    // One block holds both the record and its buffer; record + 1 below is the first byte after the
    // record.
    void* memory = tool::poolAlloc(sizeof(FileRecord) + SourceBufferSize);
    if (!memory) {
        handle.close();
        report(1028);
        return 0;
    }
    auto* record = new (memory) FileRecord{};
    record->buffer = reinterpret_cast<unsigned char*>(record + 1);
    record->name = tool::poolDupString(full.c_str(), full.size());
    record->handle = std::move(handle);
    record->parent = current;
    record->savedConditionals = savedLevel;
    // The parent's state must be saved before counter and lineText are reset for the new file.
    record->savedLookAhead = lookAhead;
    record->savedLineCounter = counter;
    record->savedLinePosition = lineText.size();
    record->savedLineText = current ? new std::string(lineText) : nullptr;
    record->fileNumber = tool::pointerArrayAdd(&names, record->name);
    current = record;
    counter = 0;
    lineText.clear();
    ++depth;
    // At depth 1 the main source itself was opened, which is no include, so neither the File line
    // nor the stage hook applies.
    if (depth > 1) {
        writeFileLine(record->name);
        if (auto begins = compilerStages().includeBegins) begins(record->name, stamp);
    }
    return 1;
}

int findFile(const char* name, std::string* foundName, int level) {
    std::string found;
    if (platform::isRegularFile(name)) {
        found = name;
    } else if (name[0] != '/') {
        for (const std::string& path : compilerOptions().includePaths) {
            // Path and name are joined as they stand, so an include path has to end in its
            // separator. The first path that has the file wins.
            if (platform::isRegularFile(path + name)) {
                found = path + name;
                break;
            }
        }
    }
    if (found.empty()) return 0;
    if (foundName) *foundName = platform::fullPath(found);
    // Level 0 only looks the file up. Level 3, for example, opens it and stores 2 for closeInclude
    // to return later.
    if (level != 0) {
        if (!openSource(found.c_str(), level - 1)) return 0;
        // openSource has just saved the parent's look-ahead, so it can be overwritten with the new
        // file's first character.
        lookAhead = getChar();
    }
    return 1;
}

int nextSourceChar() {
    if (!current || current->ended) return EndMark;
    if (current->position >= current->fill) {
        checkUserBreak();
        const long n =
            current->handle.read(reinterpret_cast<char*>(current->buffer), SourceBufferSize);
        // A read error and the end of the file both give a fill of 0. The ended flag then keeps
        // later calls from reading the handle again.
        current->fill = n > 0 ? static_cast<std::size_t>(n) : 0;
        current->position = 0;
        ++current->refills;
        if (current->fill == 0) {
            current->ended = true;
            return EndMark;
        }
    }
    return current->buffer[current->position++];
}

int getChar() {
    // A pushed-back character was delivered once already: its line text and echo stand.
    if (pushedCount) {
        const int c = pushedBack[--pushedCount];
        lastDelivered = c;
        // pushBackChar took this line end off both counters, so delivering it again has to add it
        // back.
        if (c == '\n') {
            ++counter;
            ++lines;
        }
        return c;
    }
    const bool trigraphs = compilerOptions().trigraphs;
    for (;;) {
        int c = rawChar();
        if (c == '\r') continue;
        if (c == '?' && trigraphs && peekRaw(0) == '?') {
            if (int replaced = trigraph(peekRaw(1))) {
                dropAhead(2);
                c = replaced;
            }
        }
        if (c == '\\') {
            // Up to two carriage returns may stand between the backslash and the line feed. If no
            // line feed follows, the peeked characters stay queued and the backslash is delivered.
            int i = 0;
            while (peekRaw(i) == '\r' && i < 2) ++i;
            if (peekRaw(i) == '\n') {
                dropAhead(i + 1);
                // The joined line still counts as a line of the file.
                ++counter;
                ++lines;
                PreprocessorView& pre = preprocessorView();
                if (pre.inLineComment && !pre.lineCommentWarned) {
                    pre.lineCommentWarned = true;
                    report(908);
                }
                continue;
            }
        }
        // A last line without a line end still ends.
        if (c == EndMark && !lineText.empty()) {
            // EndMark goes to the front of the queue and a line feed is returned in its place. For
            // a file ending in "int x", the caller gets 'x', then '\n', then EndMark; deliver has
            // emptied lineText by then, so no second line end is made up.
            std::memmove(ahead + 1, ahead, sizeof(int) * static_cast<std::size_t>(aheadCount));
            ahead[0] = EndMark;
            ++aheadCount;
            c = '\n';
        }
        return deliver(c);
    }
}

// Returns the last delivered character to the input. With two characters already waiting, the call
// does nothing.
void pushBackChar() {
    if (pushedCount >= 2) return;
    pushedBack[pushedCount++] = lastDelivered;
    if (lastDelivered == '\n' && counter > 0) {
        --counter;
        --lines;
    }
}

// Pops the current file and returns the conditional count given to openSource, or 0 when no file
// is open. The look-ahead becomes EndMark once the main source is closed.
int closeInclude() {
    if (!current) return 0;
    FileRecord* record = current;
    record->handle.close();
    --depth;
    current = record->parent;
    counter = record->savedLineCounter;
    lookAhead = current ? record->savedLookAhead : EndMark;
    if (record->savedLineText) {
        lineText = *record->savedLineText;
        delete record->savedLineText;
    } else {
        lineText.clear();
    }
    int conditionals = record->savedConditionals;
    // Characters still waiting came from the closed file and must not leak into the parent's text.
    pushedCount = 0;
    aheadCount = 0;
    if (current) {
        writeFileLine(current->name);
        if (auto ends = compilerStages().includeEnds) ends();
    }
    return conditionals;
}

void closeAllIncludes() {
    while (current) closeInclude();
}

// A pending name is used as it is. Otherwise "src/x.c" gives the output folder followed by
// "x.obj".
std::string outputBaseName(const std::string& source) {
    if (!pendingOutputName().empty()) return pendingOutputName();
    return compilerOptions().outputFolder + tool::replaceExtension(tool::baseName(source), ".obj");
}

platform::OutputFile* openOutput(const std::string& source) {
    const CompilerOptions& options = compilerOptions();
    // The extension replaces that of the object name: "x.obj" becomes "x.ppc" when preprocessing,
    // "x.asm" for assembler output only, else "x.$$$".
    const char* ext = options.preprocess ? ".ppc" : options.asmOnly ? ".asm" : ".$$$";
    std::string name = outputBaseName(source);
    const std::string outputName = tool::replaceExtension(name, ext);
    // Neither the old object file nor the output may be the source itself (x.obj compiled as C,
    // x.asm with -Y, x.ppc with -P): nothing is deleted or written then.
    for (const std::string& written : {name, outputName})
        if (platform::sameFile(written, source)) report(1033, platform::fullPath(written).c_str());
    // A failed compile must not leave an old object file behind.
    platform::removeFile(name);
    name = outputName;
    // Preprocessing writes its file even when output is switched off. Null tells the caller that
    // there is nothing to write to.
    if (options.noOutputFile && !options.preprocess) return nullptr;
    if (!output.open(name)) report(1006, name.c_str());
    outputFileName = platform::fullPath(name);
    if ((options.preprocess || options.asmOnly || options.debugSourceComments) &&
        !runState().quietMode && !options.quiet)
        consolePrint("Writing: %s\n", outputFileName.c_str());
    return &output;
}

void closeOutput() {
    if (!output.isOpen()) return;
    // Any write that failed is kept by the file; a truncated output is not kept.
    if (!output.close()) {
        platform::removeFile(outputFileName);
        report(1007, outputFileName.c_str());
    }
}

void abandonOutput() {
    if (!output.isOpen()) return;
    output.abandon();
    platform::removeFile(outputFileName);
}

platform::OutputFile* outputFile() { return output.isOpen() ? &output : nullptr; }
const std::string& outputName() { return outputFileName; }

// Records positions only, not the buffer's contents. The caller owns the snapshot until
// restoreScannerState is told to free it.
ScannerSnapshot* saveScannerState() {
    auto* snapshot = new ScannerSnapshot;
    snapshot->line = lineText;
    snapshot->lineCounter = counter;
    snapshot->lookAhead = lookAhead;
    snapshot->file = current;
    if (current) {
        snapshot->position = current->position;
        snapshot->fill = current->fill;
        snapshot->refills = current->refills;
    }
    return snapshot;
}

void restoreScannerState(ScannerSnapshot* snapshot, bool freeCopy) {
    if (!snapshot) return;
    // Include files opened after the snapshot are closed first.
    while (current && current != snapshot->file && depth > 0) {
        // Files are closed only if the snapshot's file is further down the stack; otherwise the
        // loop would unwind everything without ever reaching it.
        bool known = false;
        for (FileRecord* r = current->parent; r; r = r->parent)
            if (r == snapshot->file) known = true;
        if (!known) break;
        closeInclude();
    }
    if (current == snapshot->file) {
        lineText = snapshot->line;
        counter = snapshot->lineCounter;
        lookAhead = snapshot->lookAhead;
        // The position is an index into the buffer, so it is put back only while no refill has
        // replaced the bytes since the snapshot.
        if (current && current->refills == snapshot->refills && !current->ended) {
            current->position = snapshot->position;
            current->fill = snapshot->fill;
        }
        pushedCount = 0;
        aheadCount = 0;
    }
    if (freeCopy) delete snapshot;
}

}  // namespace pelcor
