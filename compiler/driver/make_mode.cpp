/*
 * Turns one MAKE line into an outcome: a shell line is run at once, an options line gives back its
 * text, and a source line is resolved to a full path and judged by time stamps. The source is
 * checked against its object first, then each dependency against the object's stamp. The full name
 * is left in sourceName(), which the tokenizer clears again when the source needs no work.
 */
#include "compiler/driver/make_mode.h"

#include <cctype>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/options.h"
#include "compiler/driver/run_state.h"
#include "compiler/driver/source_files.h"
#include "toolkit/dos_stamp.h"
#include "toolkit/make_file.h"
#include "toolkit/memory_pool.h"
#include "toolkit/path_names.h"
#include "platform/base/file_system.h"
#include "platform/base/process.h"

#include <cstdio>

namespace pelcor {

namespace {

// Runs the command just when at least one file has been compiled and neither the totals nor the
// current file record an error; otherwise the line is skipped silently.
void runShellLine(const char* command) {
    const RunTotals& totals = runState().totals;
    const FileDiagnostics& file = fileDiagnostics();
    bool clean =
        totals.errors == 0 && totals.fatalFiles == 0 && file.errors == 0 && file.fatalCode == 0;
    if (!clean || totals.filesCompiled == 0) return;
    std::string text = command;
    std::size_t end = text.find_first_of("\r\n\x1a");
    if (end != std::string::npos) text.resize(end);
    // The pool is closed while the command runs and set up afresh afterwards, so nothing may count
    // on pool contents across this call.
    tool::poolClose();
    platform::runShellCommand(text);
    tool::poolInit();
}

}  // namespace

std::string makeObjectName(const std::string& sourceFullName, bool assembler) {
    std::string base;
    if (assembler) {
        base = sourceFullName;
    } else {
        // With folder "/out/", "/src/a.c" gives "/out/a.obj"; an assembler source "/src/b.asm"
        // keeps its own folder and gives "/src/b.obj".
        const std::string& folder = compilerOptions().outputFolder;
        base = (folder.empty() ? platform::currentFolder() + "/" : folder) +
               tool::baseName(sourceFullName);
    }
    return tool::replaceExtension(base, ".obj");
}

// Only the extension tells: "src.asm/y.c" is C source.
bool isAssemblerSource(const std::string& name) {
    const std::string base = tool::baseName(name);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = base.substr(dot);
    // The cast matters: tolower is undefined for negative char values other than EOF.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".asm";
}

MakeLineOutcome makeFileLine(const char* text) {
    MakeLineOutcome outcome;
    tool::MakeLine line = tool::parseMakeLine(text);
    switch (line.kind) {
    case tool::MakeLineKind::Shell: runShellLine(line.rest); return outcome;
    case tool::MakeLineKind::Source: break;
    case tool::MakeLineKind::Options: outcome.rest = line.rest; return outcome;
    default: return outcome;
    }

    std::string name = line.name;
    if (!tool::hasExtension(name)) name += ".c";
    name = platform::fullPath(name);
    sourceName() = name;
    outcome.source = true;
    outcome.assembler = isAssemblerSource(name);
    outcome.rest = line.rest;

    std::optional<std::uint32_t> sourceStamp = tool::openAndStamp(name);
    if (!sourceStamp) report(1021, name.c_str());

    const CompilerOptions& options = compilerOptions();
    tool::ObjectCheck object = tool::checkObjectFile(makeObjectName(name, outcome.assembler),
                                                     *sourceStamp, options.makeDependencies);
    outcome.outOfDate = options.makeAll || object.outOfDate;

    // The loop goes on even when the source is already out of date, so a missing dependency is
    // still reported.
    for (const std::string& dependency : line.dependencies) {
        std::string found;
        if (!findFile(dependency.c_str(), &found, 0)) report(1023, dependency.c_str());
        std::optional<std::uint32_t> stamp = tool::openAndStamp(found);
        if (!stamp) report(1023, dependency.c_str());
        // Without a stamped object there is no objectStamp to compare with.
        if (!outcome.outOfDate && object.stamped &&
            tool::isNewerDosStamp(&*stamp, &object.objectStamp))
            outcome.outOfDate = true;
    }
    return outcome;
}

std::string assemblerProgramPath() { return platform::programFolder() + "/DunmarkRabbit"; }
std::string linkerProgramPath() { return platform::programFolder() + "/Brantel"; }

}  // namespace pelcor
