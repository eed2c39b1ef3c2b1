#include "compiler/driver/driver.h"

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/make_mode.h"
#include "compiler/driver/options.h"
#include "compiler/driver/run_state.h"
#include "compiler/driver/source_files.h"
#include "compiler/pipeline/stages.h"
#include "toolkit/memory_pool.h"
#include "toolkit/path_names.h"
#include "platform/base/file_system.h"
#include "platform/base/process.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <string>

namespace pelcor {

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point fileStart;
Clock::time_point fileEnd;
bool fileCounted = false;

void poolFailure(tool::PoolFailure failure) {
    switch (failure) {
    case tool::PoolFailure::OutOfMemory: report(1028); break;
    case tool::PoolFailure::OpenWhileOpen: report(2000, "alloc"); break;
    case tool::PoolFailure::CloseWhileClosed: report(2000, "dealloc"); break;
    case tool::PoolFailure::NoGrowRegion: report(2002); break;
    }
}

// A required part missing from the pipeline (a test took it out) ends the file, loudly.
[[noreturn]] void missingStep(const char* step) {
    std::string tag = std::string(step) + " not yet built";
    report(2000, tag.c_str());
    FileDiagnostics& file = fileDiagnostics();
    file.fatalSeen = true;
    if (file.fatalCode == 0) file.fatalCode = 2000;
    throw FatalDiagnostic{2000};
}

template <typename Hook>
Hook required(Hook hook, const char* step) {
    if (!hook) missingStep(step);
    return hook;
}

void emit(OutputEvent event) {
    if (auto hook = compilerStages().emitOutputEvent) hook(event);
}

bool fatalCodeKept(int code) {
    switch (code) {
    case 1006:
    case 1007:
    case 1009:
    case 1020:
    case 1026:
    case 1028:
    case 1029:
    case 2000:
    case 2001:
    case 2002:
    case -1: return true;
    default: return false;
    }
}

void printBanner() {
    std::fprintf(stderr, "\n%s  Version %s\n", compilerVersion.description,
                 compilerVersion.versionText);
    std::fprintf(stderr, "C compiler for Rabbit 2000 and Rabbit 3000 targets\n");
    std::fprintf(stderr, "%s\n\n", runState().programName.c_str());
}

// The assembler's tokenizer reads two single quotes inside quotes as one.
std::string quotedName(const std::string& name) {
    std::string quoted = "'";
    for (char c : name) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

void addFileToTotals() {
    if (fileCounted) return;
    fileCounted = true;
    RunTotals& totals = runState().totals;
    const FileDiagnostics& file = fileDiagnostics();
    ++totals.filesCompiled;
    totals.errors = static_cast<std::uint16_t>(totals.errors + file.errors);
    totals.warnings = static_cast<std::uint16_t>(totals.warnings + file.warnings);
    totals.lines += linesRead();
    fileEnd = Clock::now();
}

// MAKE mode: an out-of-date assembler source goes to the assembler program.
void runAssemblerProgram() {
    tool::poolClose();
    std::string options = argumentState().makeAsmOptions;
    if (compilerOptions().debugInfo) options += " -s";
    const std::string source = sourceName();
    // Quoted, so that the assembler's tokenizer keeps a name with blanks or option-like words
    // ("x.asm -hkeep.obj") as one file name.
    int result = platform::runProgram(assemblerProgramPath(), {quotedName(source), options});
    tool::poolInit();
    argumentState().makeAsmOptions.clear();
    if (result == -1) report(1024, source.c_str());
    RunTotals& totals = runState().totals;
    if (result != 0) {
        ++fileDiagnostics().errors;
        ++totals.errors;
        compilerOptions().linkAfterMake = false;
    } else {
        ++totals.filesCompiled;
    }
}

// The user broke off: the run ends with the fatal result, and only the console program may end
// the process afterwards.
void userBreak() {
    RunState& run = runState();
    if (run.breakHandled) return;
    run.breakHandled = true;
    fileDiagnostics().fatalCode = -1;
    consolePrint("\nUser break.  Compilation terminated.\n");
    std::fflush(stdout);
    closeAllIncludes();
    abandonOutput();
    abandonErrorLog();
    if (tool::toolPool().isOpen()) tool::poolClose();
}

void startLinker() {
    const RunState& run = runState();
    const RunTotals& totals = run.totals;
    const ArgumentState& arguments = argumentState();
    if (run.hostMode || !arguments.makeFileInUse || !compilerOptions().linkAfterMake) return;
    if (totals.errors != 0 || totals.fatalFiles != 0 || fileDiagnostics().fatalCode != 0) return;
    if (totals.filesCompiled == 0) return;
    std::string argument = "@" + tool::withoutExtension(arguments.makeFileName);
    if (platform::runProgram(linkerProgramPath(), {argument}) == -1) {
        try {
            report(1025);
        } catch (const FatalDiagnostic&) {}
    }
}

}  // namespace

long fileMilliseconds() {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(fileEnd - fileStart).count());
}

void countText(int n, const char* word, const char* tail) {
    if (!tail) tail = "";
    if (n == 0)
        consolePrint("No %ss%s", word, tail);
    else if (n == 1)
        consolePrint("1 %s%s", word, tail);
    else
        consolePrint("%d %ss%s", n, word, tail);
}

void printFileStatistics() {
    const RunState& run = runState();
    const CompilerOptions& options = compilerOptions();
    if (run.hostMode || run.quietMode || options.quiet || run.breakHandled) return;
    const FileDiagnostics& file = fileDiagnostics();
    if (file.fatalCode != 0) {
        consolePrint("\rFatal error %d.  Compilation terminated.\n", file.fatalCode);
        return;
    }
    if (options.verbose) {
        long ms = fileMilliseconds();
        consolePrint("\n%u lines compiled in %ld.%ld sec.\n", linesRead(), ms / 1000,
                     ms % 1000 / 100);
        if (options.verboseMemory) {
            const tool::ToolMemoryPool& pool = tool::toolPool();
            consolePrint("Memory used: %luk.  Memory free: %luk.\n",
                         static_cast<unsigned long>(pool.peakBytesInUse() / 1024),
                         static_cast<unsigned long>(pool.bytesRemaining() / 1024));
        }
    }
    countText(file.errors, "error", ".  ");
    countText(file.warnings, "warning", ".\n\n");
}

void printTotals() {
    const RunTotals& totals = runState().totals;
    if (totals.filesCompiled <= 1) return;
    consolePrint("\nTotals for %d files (%ld lines) compiled:\n", totals.filesCompiled,
                 static_cast<long>(totals.lines));
    countText(totals.fatalFiles, "fatal error", ", ");
    countText(totals.errors, "error", ", ");
    countText(totals.warnings, "warning", ".\n\n");
}

// Counts of options read after the last file: the run's result holds them, and a run that
// printed no totals line shows them on a line of their own.
static void addOptionCountsToRun(int errors, int warnings) {
    if (errors == 0 && warnings == 0) return;
    RunState& run = runState();
    RunTotals& totals = run.totals;
    totals.errors = static_cast<std::uint16_t>(totals.errors + errors);
    totals.warnings = static_cast<std::uint16_t>(totals.warnings + warnings);
    if (run.hostMode || run.quietMode || compilerOptions().quiet || totals.filesCompiled > 1)
        return;
    countText(errors, "error", ".  ");
    countText(warnings, "warning", ".\n\n");
}

void compileFile() {
    CompilerStages& stages = compilerStages();
    if (stages.resetOptimiserLines) stages.resetOptimiserLines();
    parserView().functionName = nullptr;
    try {
        fileStart = Clock::now();
        if (stages.beginSource) stages.beginSource();
        if (stages.defineMacro) {
            for (const auto& [name, text] : compilerOptions().defines)
                stages.defineMacro(name.c_str(), text.c_str());
            stages.defineMacro("_CTYPE_FCN", "");
        }
        openMainSource(sourceName());
        CompilerOptions& options = compilerOptions();
        if (options.preprocess) {
            argumentState().writeOutput = false;
            options.asmComments = false;
            options.debugSourceComments = false;
            options.noOutputFile = false;
        }
        if (options.preprocess || argumentState().writeOutput) openOutput(sourceName());
        required(stages.prepareScanner, "scanner")();
        if (options.preprocess) {
            required(stages.preprocessToOutput, "preprocessor")();
        } else {
            emit(OutputEvent::FileStart);
            try {
                required(stages.parse, "parser")();
            } catch (const FatalDiagnostic&) {
                // The file is finished from here: its end-of-file output still happens.
            }
            emit(OutputEvent::FileEnd);
            if (options.verbose) {
                emit(OutputEvent::SegmentSizes);
                consolePrint("\n");
            }
        }
        const FileDiagnostics& file = fileDiagnostics();
        bool discard = file.errors != 0 || file.fatalCode != 0;
        if (stages.writeOutput) {
            stages.writeOutput(discard);
        } else if (!options.preprocess) {
            // A back end without its writer must not pass for one. Without a back end every request
            // for code has ended the file already: the output would be empty and is no assembler file.
            if (!discard && outputFile() && stages.createCodeGenerator) missingStep("optimiser");
            abandonOutput();
        }
    } catch (const FatalDiagnostic&) {}
}

void finishFile() {
    const RunState& run = runState();
    const CompilerOptions& options = compilerOptions();
    FileDiagnostics& file = fileDiagnostics();
    const bool producedAssembler =
        !options.preprocess && argumentState().writeOutput && (!options.asmOnly || options.keepAsm);
    if (run.assemble && producedAssembler && outputFile()) {
        bool assemblyFailed = false;
        const std::string name = outputName();
        if (file.errors == 0 && file.fatalCode == 0) {
            // A write that failed (a full disk) leaves a truncated file: it is never assembled.
            if (!outputFile()->flush()) {
                abandonOutput();
                report(1007, name.c_str());
            }
            std::string assemblerOptions = "-2C -r";
            if (!options.caseInsensitiveAsm) assemblerOptions += " -u";
            if (options.bang) assemblerOptions += " -!";
            int result = run.assemble(quotedName(outputName()).c_str(), assemblerOptions.c_str());
            if (result == -1) throw UserBreakRequest{};
            checkUserBreak();
            file.errors += result;
            assemblyFailed = result != 0 && file.fatalCode == 0;
        }
        // Kept or removed before error 305 is reported: when it is one error too many it ends
        // the file, and a kept file shows the user what the assembler refused.
        closeOutput();
        if (!options.keepAsm && !options.debugSourceComments) platform::removeFile(name);
        if (assemblyFailed) report(305, name.c_str());
    } else {
        closeOutput();
    }
    addFileToTotals();
    printFileStatistics();
}

std::uint16_t compileRun(int argc, char** argv) {
    RunState& run = runState();
    run.totals = RunTotals{};
    run.breakHandled = false;
    run.programName = argc > 0 && argv && argv[0] ? argv[0] : "";
    clearSuppressedWarnings();
    fileDiagnostics() = FileDiagnostics{};
    // What the parser of the last run left (the function it was in) must not name this run's
    // messages: the IDE runs the compiler many times in one process.
    parserView() = ParserView{};
    tool::toolPool().setFailureHandler(poolFailure);
    if (!run.hostMode) printBanner();

    try {
        try {
            if (tool::toolPool().isOpen()) tool::poolClose();
            tool::poolInit();
            for (;;) {
                checkUserBreak();
                argumentState().writeOutput = true;
                // Options are read between files: what they report must not vanish when the next file's
                // counts start, or a refused option would end in a clean summary and result.
                const FileDiagnostics before = fileDiagnostics();
                const bool another = nextSourceFile(argc, argv);
                const int optionErrors = fileDiagnostics().errors - before.errors;
                const int optionWarnings = fileDiagnostics().warnings - before.warnings;
                if (!another) {
                    addOptionCountsToRun(optionErrors, optionWarnings);
                    break;
                }

                tool::poolReset();
                startFileDiagnostics();
                fileDiagnostics().errors += optionErrors;
                fileDiagnostics().warnings += optionWarnings;
                if (compilerStages().resetParserAndOptimiser)
                    compilerStages().resetParserAndOptimiser();
                fileCounted = false;

                if (argumentState().makeAsmPending) {
                    runAssemblerProgram();
                } else {
                    try {
                        compileFile();
                        closeAllIncludes();
                        finishFile();
                        closeErrorLog();
                    } catch (const FatalDiagnostic&) {
                        // A fatal error while finishing still ends only this file.
                        closeAllIncludes();
                        abandonOutput();
                        abandonErrorLog();
                        addFileToTotals();
                        printFileStatistics();
                    } catch (const std::bad_alloc&) {
                        // Memory ran out outside the pool: the file ends with its fatal error, not silently.
                        closeAllIncludes();
                        abandonOutput();
                        try {
                            report(1028);
                        } catch (const FatalDiagnostic&) {}
                        abandonErrorLog();
                        addFileToTotals();
                        printFileStatistics();
                    }
                }
                FileDiagnostics& file = fileDiagnostics();
                if (file.fatalCode != 0) {
                    ++run.totals.fatalFiles;
                    if (!fatalCodeKept(file.fatalCode)) file.fatalCode = 0;
                }
                endFileDiagnostics();
            }
        } catch (const FatalDiagnostic&) {
            // A fatal error while the arguments are read ends the run.
            closeAllIncludes();
            abandonOutput();
        }
        if (!run.hostMode) printTotals();
        if (tool::toolPool().isOpen()) tool::poolClose();
        checkUserBreak();
        startLinker();
    } catch (const UserBreakRequest&) {
        userBreak();
    }
    std::fflush(stdout);

    const RunTotals& totals = run.totals;
    std::uint16_t result;
    if (fileDiagnostics().fatalCode != 0 || totals.fatalFiles != 0)
        result = 0xFFFF;
    else if (totals.errors != 0)
        result = totals.errors;
    else if (compilerOptions().warningsResult)
        result = totals.warnings;
    else
        result = 0;

    closeAllIncludes();
    abandonErrorLog();
    nextSourceFile(0, nullptr);
    return result;
}

}  // namespace pelcor
