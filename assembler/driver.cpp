#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>

#include "assembler/asm.h"
#include "objfile/object_file.h"
#include "platform/base/file_system.h"
#include "toolkit/memory_pool.h"

namespace dunmark {

Asm A;

extern std::vector<StatementBytes> gPassBytes;

long nowMs() {
    using namespace std::chrono;
    return static_cast<long>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A count in the one form of every summary: "No errors", "1 error", "3 errors".
std::string countText(unsigned n, const char* word, const char* ending) {
    char buf[128];
    if (n == 0)
        std::snprintf(buf, sizeof buf, "No %ss%s", word, ending);
    else if (n == 1)
        std::snprintf(buf, sizeof buf, "1 %s%s", word, ending);
    else
        std::snprintf(buf, sizeof buf, "%u %ss%s", n, word, ending);
    return buf;
}

namespace {

void enterBuiltins() {
    enterOpcodes();
    for (int i = 0; kDirectives[i].name; ++i) {
        uint32_t code = kDirectives[i].code;
        AsmSymbol* s = A.symbols.insert(kDirectives[i].name, code & 0xFF00, 255);
        if (s) {
            s->type = code & 0xFF00;
            s->value = code;
        }
    }
    A.symbols.pushLevel();
}

bool consoleMode() { return !A.run.hostMode && !A.run.embedded; }

void pollBreak() {
    if (!A.run.breakRequested) return;
    A.run.breakRequested = 0;
    consoleOut("\nUser break.  Assembly terminated.\n");
    A.file.fatal = 1;
    A.run.runFatal = true;
    throw FatalUnwind{};
}

void runPass() {
    FileState& f = A.file;
    ++f.pass;
    f.lines = 0;
    f.expandedLines = 0;
    if (f.pass == 1) {
        if (!openSource()) return;
    } else {
        rewindSource();
    }
    if (f.errors || f.fatal) return;
    f.writing = true;
    f.listingAbandoned = false;
    f.deferredError = false;
    passStart();
    objectStart();
    listingPassStart();
    f.prevLabelChanges = f.labelChanges;
    f.labelChanges = 0;
    if (f.pass == 1 && A.opt.twoPassC) objectStop();
    defineCommandLabels();
    if (A.opt.verbosity >= 0 && !A.opt.twoPassC) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "\rPass  %d: ", f.pass);
        consoleOut(buf + fileNameOf(A.sourceName));
        if (consoleMode()) std::fflush(stdout);
    }
    // Read straight into the statement's line: a copy would cost more than most statements.
    while (!A.endSeen && readLine(A.line)) {
        A.pos = 0;
        processStatement();
        if (consoleMode() && (f.lines & 255) == 0) pollBreak();
        if (!f.finalPass && f.writing && f.labelChanges != 0) {
            // labels move: this pass's output is not the last one
            if (!A.opt.passOneListing) listingAbandon();
            objectStop();
            f.writing = false;
            f.listingAbandoned = true;
        }
    }
    if (consoleMode()) pollBreak();
    if (!A.endSeen) A.endOfSource = true;
    if ((!A.cond.empty() || A.inStruct) && !f.fatal) report(230);
    if (A.commentOpen && !f.fatal) report(231);
    if (f.errors) A.opt.includeOnce = false;
    if (f.labelChanges != 0 && f.labelChanges == f.prevLabelChanges) f.labelChanges = -1;
}

// Memory the pool cannot give: the file ends (internal misuse is an internal error).
void poolFailed(tool::PoolFailure failure) {
    report(failure == tool::PoolFailure::OutOfMemory ? 254 : 250);
}

// The first output of this file that would be written over its source, or empty.
std::string outputOverSource() {
    std::string source = A.sourceName;
    if (source.empty()) return {};
    if (!hasExtension(source)) source += A.opt.defaultExt;
    source = fullPath(source);
    std::vector<std::string> outputs;
    if (A.opt.writeOutput)
        outputs.push_back(
            objfile::objectFileName(source, A.opt.outputFolder, A.opt.objectName, A.opt.library));
    if (A.opt.listThis) outputs.push_back(listingFileName());
    if (A.opt.xref) outputs.push_back(replaceExtension(source, ".xrf"));
    if (A.opt.errorFile && !A.run.hostMode) outputs.push_back(replaceExtension(source, ".err"));
    for (const std::string& out : outputs)
        if (platform::sameFile(out, source)) return out;
    return {};
}

void assembleFile() {
    FileState& f = A.file;
    f = FileState();
    f.cpu = A.opt.fileCpu;
    ++A.run.filesAssembled;
    A.modules.clear();
    A.curModule = 0;
    A.curSeg = 1;
    // An output named like the source would destroy it: the file is refused before anything
    // is written or deleted (the error file's old copy included).
    const std::string clash = outputOverSource();
    const bool errorFile = A.opt.errorFile;
    if (!clash.empty()) A.opt.errorFile = false;
    diagnosticsStartFile();
    A.opt.errorFile = errorFile;
    if (!clash.empty()) report(247, "Output file '" + clash + "' is the source file");
    tool::toolPool().setFailureHandler(poolFailed);
    tool::poolInit();
    A.symbols.create();
    f.startMs = nowMs();
    f.armed = true;
    try {
        if (f.fatal) throw FatalUnwind{};
        enterBuiltins();
        while (true) {
            runPass();
            if (f.fatal) break;
            // -2C writes no object records in its first pass: a second pass always writes them.
            bool secondForC = A.opt.twoPassC && f.pass == 1 && f.errors == 0;
            if (!secondForC &&
                !(f.labelChanges > 0 && f.errors == 0 && !A.opt.passOneListing && !A.opt.twoPass))
                break;
            if (A.opt.twoPass && f.pass >= 2) break;
        }
        // A final pass follows only when the last pass abandoned its output.
        // An error that only the final pass reports (division by 0) gets its final pass too.
        bool again =
            (((f.labelChanges != 0 || f.errors != 0) && f.listingAbandoned) || f.deferredError) &&
            !A.opt.passOneListing && !f.fatal;
        if (again && !(A.opt.twoPass && f.pass >= 2 && f.labelChanges == 0 && f.errors == 0)) {
            // The final pass reports the errors again, except those of lines it does not
            // assemble (IF1, MACLIB): the errors already shown still count.
            const int shownErrors = f.errors;
            f.errors = 0;
            f.warnings = 0;
            f.finalPass = true;
            try {
                runPass();
            } catch (const FatalUnwind&) {
                f.errors = std::max(f.errors, shownErrors);
                throw;
            }
            f.errors = std::max(f.errors, shownErrors);
            if (f.labelChanges != 0 && f.errors == 0 && !f.fatal) {
                // Labels that still move leave no object that looks good.
                report(245);
            }
        } else if (A.opt.passOneListing && f.labelChanges != 0 && f.errors == 0 && !f.fatal) {
            // One pass with forward references: the output is incomplete.
            f.finalPass = true;
            report(245);
        }
    } catch (const FatalUnwind&) {
    } catch (const std::bad_alloc&) {
        // Nothing may end a file without saying why; the outputs are dropped below.
        f.armed = false;
        report(254);
    }
    f.armed = false;
    A.endOfSource = true;
    // Closing the object file writes the module tables and may still report errors: the file's
    // counts are taken after it.
    objectClose();
    closeSource();
    xrefFinish();
    A.run.totalErrors += f.errors;
    A.run.totalWarnings += f.warnings;
    A.run.totalLines += f.lines;
    if (A.run.statementObserver) {
        std::vector<StatementBytes> list;
        list.swap(gPassBytes);
        for (const auto& sb : list) A.run.statementObserver(sb);
    }
    if (!A.run.hostMode && A.opt.verbosity >= 0) {
        if (f.fatal) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "\rFatal error %d.  Assembly terminated.\n", f.fatal);
            consoleOut(buf);
        } else {
            if (A.opt.verbosity == 0) {
                char buf[160];
                std::snprintf(
                    buf, sizeof buf, "\n%lu lines assembled.  ",
                    static_cast<unsigned long>(f.lines) * static_cast<unsigned long>(f.pass));
                consoleOut(buf);
                std::snprintf(buf, sizeof buf, "Mem used: %luk.  Mem free: %luk.\n\n",
                              static_cast<unsigned long>(tool::toolPool().bytesInUse() / 1024),
                              static_cast<unsigned long>(tool::toolPool().bytesRemaining() / 1024));
                consoleOut(buf);
                if (A.modules.size() > 1)
                    consoleOut(countText(static_cast<unsigned>(A.modules.size()), "Module",
                                         " assembled.\n\n"));
                consoleOut(segmentTableText());
            }
            consoleOut("\n" + countText(static_cast<unsigned>(f.errors), "error", ".  ") +
                       countText(static_cast<unsigned>(f.warnings), "warning", ".\n"));
            if (A.opt.verbosity == 0 && f.errors == 0) {
                long ms = nowMs() - f.startMs;
                if (ms < 100) ms = 100;
                long lps = static_cast<long>(
                    (static_cast<double>(f.lines) * f.pass) / (ms / 1000.0) + 0.5);
                char buf[96];
                std::snprintf(buf, sizeof buf, "Elapsed time: %ld.%ld sec.  LPS: %u\n\n", ms / 1000,
                              (ms / 100) % 10, static_cast<unsigned>(lps));
                consoleOut(buf);
            }
        }
    }
    listingClose();
    A.symbols.destroy();
    if (tool::toolPool().isOpen()) tool::poolClose();
    diagnosticsEndFile();
    if (f.fatal) {
        ++A.run.filesFatal;
        A.run.runFatal = true;
    }
    resetPerFileOptions();
}

extern "C" void userBreakHandler(int) { A.run.breakRequested = 1; }

}  // namespace

int assembleRun(int argc, char** argv) {
    A.run.filesAssembled = 0;
    A.run.totalErrors = A.run.totalWarnings = A.run.filesFatal = 0;
    A.run.totalLines = 0;
    A.run.runFatal = false;
    A.run.makeRun = false;
    A.run.breakRequested = 0;
    A.file = FileState();
    void (*oldHandler)(int) = SIG_DFL;
    if (consoleMode()) {
        oldHandler = std::signal(SIGINT, userBreakHandler);
        consoleErr("\n" + bannerText() + "\n");
        consoleErr("Supports: Rabbit family\n\n");
        consoleErr(std::string(argv && argv[0] ? argv[0] : "") + "\n\n");
    }
    // Errors of the options themselves (1-4) are counted before a file's own counts start.
    auto countOptionErrors = [] {
        A.run.totalErrors += A.file.errors;
        A.file.errors = 0;
        A.file.warnings = 0;
    };
    try {
        for (;;) {
            const bool more = nextSourceFile(argc, argv);
            countOptionErrors();
            if (!more) break;
            assembleFile();
            A.file.errors = 0;
            A.file.warnings = 0;
            if (A.file.fatal == 1) break;  // user break ends the run
        }
    } catch (const FatalUnwind&) {
        countOptionErrors();
        A.run.runFatal = true;
    }
    if (A.file.fatal) A.run.runFatal = true;
    if (consoleMode() && A.run.filesAssembled > 1) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "\n%d files, %ld total lines assembled\n",
                      A.run.filesAssembled, A.run.totalLines);
        consoleOut(buf);
        if (A.run.filesFatal)
            consoleOut(countText(static_cast<unsigned>(A.run.filesFatal), "fatal error", ".  "));
        consoleOut(countText(static_cast<unsigned>(A.run.totalErrors), "error", ".  ") +
                   countText(static_cast<unsigned>(A.run.totalWarnings), "warning", ".\n\n"));
    }
    if (consoleMode()) std::signal(SIGINT, oldHandler);
    extern int linkerHandOver();
    int linkerStatus = 0;
    if (consoleMode() && A.run.makeRun && A.opt.linkAfterMake && A.run.totalErrors == 0 &&
        A.run.filesFatal == 0 && A.run.filesAssembled > 0)
        linkerStatus = linkerHandOver();
    int result = (A.run.runFatal || A.run.filesFatal) ? -1 : A.run.totalErrors;
    // The linker's exit ends the run as if it had replaced the process.
    if (result == 0 && linkerStatus != 0) result = linkerStatus;
    if (tool::toolPool().isOpen()) tool::poolClose();
    resetOptionsForRun();
    return result;
}

}  // namespace dunmark
