/*
 * Builds C programs for the host and for the target and compares the values they record. On the
 * host side a compiled program prints its records, and parseHostOutput turns them into values with
 * their offsets and source lines. On the target side the tools compile, assemble and link in a
 * work folder, the MAP file gives the addresses, and the simulator's memory gives the results.
 * listDifferences sets the two against each other record by record. Steps that fail leave a
 * message in the returned structure or text, and later steps are not tried.
 */
#include "tests/support/corpus.h"

#include "tests/support/board_link.h"
#include "tests/support/rabbit_sim.h"
#include "tests/support/tool_host.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {

namespace {

// Two digits a byte in memory order: the bytes 0x34, 0x12 give 3412.
std::string hexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    char cell[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(cell, sizeof cell, "%02x", bytes[i]);
        text += cell;
    }
    return text;
}

}  // namespace

std::string corpusFolder() { return std::string(ORVANE_FIXTURES_DIR) + "/programs"; }

// With the error code passed to the iterator, a missing folder gives an empty list and not an
// exception.
std::vector<std::string> corpusPrograms() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(corpusFolder(), ec))
        if (entry.is_regular_file() && entry.path().extension() == ".c")
            names.push_back(entry.path().filename());
    // A directory is read in no particular order; sorting keeps the order of the programs the same
    // from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// The first path that exists wins; an empty string means that there is no compiler, which
// runCorpusOnHost reports.
std::string findHostCompiler() {
    for (const char* path : {"/usr/bin/gcc", "/usr/bin/cc", "/usr/local/bin/gcc"})
        if (std::filesystem::exists(path)) return path;
    return "";
}

// Reads lines of the form R offset line hex, closed by END count. For example R 0 12 3412, R 2 15
// 05 and END 3 give two records and the bytes 34 12 05. Blank lines are passed over. The first
// line that does not fit ends the reading with error set, and results then holds only what came
// before it.
bool parseHostOutput(const std::string& text, CorpusResults& results, std::string& error) {
    results = CorpusResults();
    std::istringstream in(text);
    bool ended = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "R") {
            CorpusRecord record;
            std::string hex;
            // A record has to start where the bytes so far end, so a lost, repeated or misplaced
            // line shows up at once. An odd number of digits would leave half a byte.
            if (!(fields >> record.offset >> record.line >> hex) || hex.empty() ||
                hex.size() % 2 != 0 || record.offset != results.bytes.size()) {
                error = "malformed record line: " + line;
                return false;
            }
            for (size_t i = 0; i < hex.size(); i += 2)
                record.bytes.push_back(std::stoul(hex.substr(i, 2), nullptr, 16));
            results.bytes.insert(results.bytes.end(), record.bytes.begin(), record.bytes.end());
            results.records.push_back(std::move(record));
        } else if (kind == "END") {
            // The count is of bytes and not of records.
            size_t count = 0;
            if (!(fields >> count) || count != results.bytes.size()) {
                error = "the end line does not match the records: " + line;
                return false;
            }
            ended = true;
        } else if (!kind.empty()) {
            error = "unexpected output line: " + line;
            return false;
        }
    }
    // A program cut short may still have printed whole records; only the END line shows that it
    // came to its end.
    if (!ended) error = "the program's output has no END line";
    return ended;
}

// Builds the program, runs it and reads its output. ok becomes true only after all three; until
// then message says which step went wrong.
HostRun runCorpusOnHost(const std::string& program, const std::string& workFolder,
                        HostBuildKind kind) {
    HostRun run;
    std::string compiler = findHostCompiler();
    if (compiler.empty()) {
        run.message = "no host C compiler (gcc)";
        return run;
    }
    // Takes the bare name even from a full path. A plain build ends in -host and the other kinds
    // in -host-checked, so a plain and a checked build can lie in one folder.
    std::string stem = std::filesystem::path(program).stem();
    std::string executable =
        workFolder + "/" + stem + (kind == HostBuildKind::Plain ? "-host" : "-host-checked");
    // Strict C90, so that the corpus stays within the C the target compiler reads; wrapping signed
    // arithmetic, as the target computes it.
    std::vector<std::string> args = {
        "-std=c90", "-pedantic-errors", "-Wall", "-Wextra", "-Wno-missing-field-initializers",
        "-Werror",  "-fwrapv"};
    // Generated code may give warnings: -Werror goes and -w silences them, while the language
    // options stay. The erase relies on -Werror being in the list above, as erasing at end() is
    // undefined.
    if (kind == HostBuildKind::Generated) {
        args.erase(std::find(args.begin(), args.end(), "-Werror"));
        args.insert(args.end(), {"-w", "-O0"});
    } else if (kind == HostBuildKind::Plain) {
        args.push_back("-O0");
    } else {
        // With no recovery, the first undefined operation ends the program with a non-zero status,
        // which the check after the run reports.
        args.insert(args.end(), {"-O2", "-fsanitize=undefined,float-cast-overflow",
                                 "-fno-sanitize-recover=all"});
    }
    // The quotes are part of the macro's value, so CORPUS_PROGRAM is a C string literal. The file
    // given to the compiler is host_main.c and not the program.
    args.insert(args.end(), {"-I" + corpusFolder(), "-DCORPUS_PROGRAM=\"" + program + "\"",
                             corpusFolder() + "/host/host_main.c", "-o", executable});
    ProgramRun build = runProgramCaptured(compiler, args, workFolder);
    if (build.status != 0) {
        run.message = "the host build of " + program + " failed:\n" + build.out + build.err;
        return run;
    }
    ProgramRun result = runProgramCaptured(executable, {}, workFolder);
    if (result.status != 0) {
        run.message = program + " ended with status " + std::to_string(result.status) +
                      " on the host:\n" + result.out + result.err;
        return run;
    }
    std::string error;
    if (!parseHostOutput(result.out, run.results, error)) {
        run.message = program + ": " + error;
        return run;
    }
    run.ok = true;
    return run;
}

// Returns an empty string when everything matches, else a message about the first difference only.
std::string compareWithHost(const std::string& program, const CorpusResults& expected,
                            const std::vector<uint8_t>& actual, size_t count) {
    std::vector<CorpusDifference> differences = listDifferences(expected, actual, count);
    if (!differences.empty()) {
        const CorpusDifference& first = differences.front();
        // An empty value marks a record that is not wholly within the bytes the target recorded.
        if (first.actual.empty())
            return program + ": the target recorded " + std::to_string(count) +
                   " bytes; the value of line " + std::to_string(first.line) + " (offset " +
                   std::to_string(first.offset) + ") is missing";
        return program + " line " + std::to_string(first.line) + " (offset " +
               std::to_string(first.offset) + "): expected " + first.expected +
               ", the target computed " + first.actual + " (bytes in memory order)";
    }
    // The records cover the host's bytes without gaps and all of them matched, so what is left
    // here is a target that recorded more than the host.
    if (count != expected.bytes.size())
        return program + ": the target recorded " + std::to_string(count) + " bytes, the host " +
               std::to_string(expected.bytes.size());
    return "";
}

namespace {

// The values of one column of the public-name lists: 0 the logical value, 1 the physical address.
std::map<std::string, uint32_t> mapPublicColumn(const std::string& mapText, int column) {
    // A row alpha 00010h 00010h M gives 0x10 for either column. A row beta 0E000h abs M gives
    // 0xE000 for column 0 and nothing for column 1, because abs does not end in h.
    std::map<std::string, uint32_t> names;
    std::istringstream in(mapText);
    bool inList = false;
    for (std::string line; std::getline(in, line);) {
        // Without this a blank line ending in CR LF would not look empty, and the list would not
        // be closed.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Every such heading opens a list and a blank line closes it. A name found in several
        // lists is written again under the same key.
        if (line.rfind("Public names by", 0) == 0) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (line.empty()) {
            inList = false;
            continue;
        }
        std::istringstream fields(line);
        std::string name, value;
        if (!(fields >> name >> value)) continue;
        // Reads into the same variable, so the second column replaces the first and the checks
        // below serve both.
        if (column == 1 && !(fields >> value)) continue;
        if (value.size() < 2 || value.back() != 'h') continue;  // the heading, or an absolute value
        value.pop_back();
        // A word may end in h and be no number; such a word would make stoul throw or stop early.
        if (value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) continue;
        names[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
    }
    return names;
}

}  // namespace

std::map<std::string, uint32_t> mapPublics(const std::string& mapText) {
    return mapPublicColumn(mapText, 0);
}

// Names with an absolute value are absent from this map, so a name found by mapPublics need not be
// here.
std::map<std::string, uint32_t> mapPhysicalAddresses(const std::string& mapText) {
    return mapPublicColumn(mapText, 1);
}

namespace {

// A file that cannot be opened gives an empty string, which the callers see as a MAP file without
// publics.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The last lines of a tool's output, for a message.
std::string tail(const std::string& text, size_t lines = 8) {
    // Each step goes back to the line end before. With a, b and c on three lines and lines at 2,
    // the search stops at the line end after a and returns b and c. A text with too few line ends
    // is returned whole.
    size_t at = text.size();
    while (lines-- > 0 && at != std::string::npos && at > 0) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

}  // namespace

TargetBuild buildCorpusForTarget(const std::string& program, const std::string& workFolder,
                                 const std::vector<std::string>& compilerOptions) {
    // The program and its header are compiled in the work folder, so that the object file lands
    // there and not in the source tree.
    std::error_code ec;
    // Overwriting lets a work folder be used again after the program has changed.
    std::filesystem::copy_file(corpusFolder() + "/" + program, workFolder + "/" + program,
                               std::filesystem::copy_options::overwrite_existing, ec);
    return buildProgramForTarget(program, workFolder, compilerOptions);
}

// Has three outcomes. ok means that the image and addresses are there. failed means that a tool
// ran and did not deliver. Neither, with only a reason, means that the tools, or a stage of the
// compiler, are not there yet, so a caller can tell this from an error.
TargetBuild buildFilesForTarget(const std::vector<std::string>& files, const std::string& name,
                                const std::string& workFolder,
                                const std::vector<std::string>& compilerOptions,
                                const std::vector<std::string>& startupOptions,
                                const std::vector<std::string>& linkOptions) {
    TargetBuild build;
    const std::string bin = ORVANE_BIN_DIR;
    // Gathers the whole list first, so that one message names everything that is needed.
    std::vector<std::string> missing;
    for (const char* file : {"PelcorRabbit", "DunmarkRabbit", "Brantel", "Lib/PelcorRabbit.lib",
                             "Lib/PelcorLIB.lib", "Include/stdlib.h", "CStart/CStart.asm"})
        if (!std::filesystem::exists(bin + "/" + file)) missing.push_back(file);
    if (!missing.empty()) {
        build.reason = "the target build needs";
        for (const std::string& file : missing) build.reason += " " + file;
        build.reason += " in " + bin;
        return build;
    }
    std::error_code ec;
    // The start-up code is assembled from a copy in the work folder, where the link then finds
    // CStart.obj.
    std::filesystem::copy_file(bin + "/CStart/CStart.asm", workFolder + "/CStart.asm",
                               std::filesystem::copy_options::overwrite_existing, ec);
    std::vector<std::string> objects;
    for (const std::string& program : files) {
        // main.c becomes main.obj in the work folder, so the files of one build need different
        // stems.
        std::string stem = std::filesystem::path(program).stem();
        std::vector<std::string> compileArgs = {program, "-I" + bin + "/Include/"};
        compileArgs.insert(compileArgs.end(), compilerOptions.begin(), compilerOptions.end());
        ProgramRun compiled = runProgramCaptured(bin + "/PelcorRabbit", compileArgs, workFolder);
        std::string compilerOutput = compiled.out + compiled.err;
        // A zero status is not enough: the object file has to exist too, or the link would fail
        // later with a less useful message.
        if (compiled.status != 0 || !std::filesystem::exists(workFolder + "/" + stem + ".obj")) {
            // The compiler's own word that a stage of it is not there yet.
            if (compilerOutput.find("not yet built") != std::string::npos) {
                // failed stays false here on purpose: this is a missing stage and not an error in
                // the program.
                build.reason = "the compiler cannot build C programs yet:\n" + tail(compilerOutput);
                return build;
            }
            build.failed = true;
            build.reason = "the compiler failed on " + program + ":\n" + tail(compilerOutput, 30);
            return build;
        }
        objects.push_back(stem + ".obj");
    }
    std::vector<std::string> startupArgs = {"CStart.asm"};
    startupArgs.insert(startupArgs.end(), startupOptions.begin(), startupOptions.end());
    ProgramRun startup = runProgramCaptured(bin + "/DunmarkRabbit", startupArgs, workFolder);
    if (startup.status != 0) {
        build.failed = true;
        build.reason =
            "the start-up code did not assemble:\n" + tail(startup.out + startup.err, 30);
        return build;
    }
    // The order of the words is kept: the start-up object, the program's objects, the libraries,
    // the segment clauses in their own order, and the caller's options last.
    std::vector<std::string> linkWords = {"-l" + bin + "/Lib", "-fhi16", "-mdn+", "-o" + name,
                                          "CStart.obj"};
    linkWords.insert(linkWords.end(), objects.begin(), objects.end());
    linkWords.insert(linkWords.end(), {"PelcorLIB.lib", "PelcorRabbit.lib"});
    for (const std::string& clause : boardSegmentClauses()) linkWords.push_back(clause);
    linkWords.insert(linkWords.end(), linkOptions.begin(), linkOptions.end());
    ProgramRun linked = runProgramCaptured(bin + "/Brantel", linkWords, workFolder);
    if (linked.status != 0) {
        build.failed = true;
        build.reason = name + " did not link:\n" + tail(linked.out + linked.err, 30);
        return build;
    }
    const std::string map = readText(workFolder + "/" + name + ".map");
    // The same text is read twice: the logical values serve the program counter, the physical ones
    // the places of the results.
    build.logical = mapPublics(map);
    build.physical = mapPhysicalAddresses(map);
    for (const char* symbol : {"__cstart", "__cstart_exit"})
        if (!build.logical.count(symbol)) {
            build.failed = true;
            build.reason = "the MAP file of " + name + " has no public " + symbol;
            return build;
        }
    build.ok = true;
    build.imageFile = workFolder + "/" + name + ".hex";
    build.entry = build.logical["__cstart"];
    build.exitAddress = build.logical["__cstart_exit"];
    return build;
}

// Expects the program in the work folder already and copies only its header there. Besides a good
// build it needs the three result symbols in both address maps; if one is absent, a build that was
// ok is turned into a failed one.
TargetBuild buildProgramForTarget(const std::string& program, const std::string& workFolder,
                                  const std::vector<std::string>& compilerOptions) {
    std::error_code ec;
    std::filesystem::copy_file(corpusFolder() + "/corpus.h", workFolder + "/corpus.h",
                               std::filesystem::copy_options::overwrite_existing, ec);
    std::string stem = std::filesystem::path(program).stem();
    TargetBuild build = buildFilesForTarget({program}, stem, workFolder, compilerOptions);
    if (!build.ok) return build;
    for (const char* name : {"_results", "_result_count", "_result_overflow"})
        if (!build.logical.count(name) || !build.physical.count(name)) {
            build.ok = false;
            build.failed = true;
            build.reason = "the MAP file of " + program + " has no public " + name;
            return build;
        }
    // targetRunRequest passes these on as places to read, while entry and exitAddress stay
    // logical.
    build.resultsAddress = build.physical["_results"];
    build.countAddress = build.physical["_result_count"];
    build.overflowAddress = build.physical["_result_overflow"];
    return build;
}

// Compares only the bytes that belong to a record; anything the target recorded beyond them shows
// in count alone.
std::vector<CorpusDifference> listDifferences(const CorpusResults& expected,
                                              const std::vector<uint8_t>& actual, size_t count) {
    std::vector<CorpusDifference> differences;
    for (const CorpusRecord& record : expected.records) {
        size_t end = record.offset + record.bytes.size();
        // A record counts only if it ends within both the recorded count and the bytes that were
        // read. With a count of 8, four bytes at offset 6 would end at 10, so the value is taken
        // as missing. The second bound matters when count is larger than the area read.
        std::string got = end <= count && end <= actual.size()
                              ? hexBytes(actual.data() + record.offset, record.bytes.size())
                              : "";
        std::string want = hexBytes(record.bytes.data(), record.bytes.size());
        if (got != want) differences.push_back({record.line, record.offset, want, got});
    }
    return differences;
}

SimRequest targetRunRequest(const TargetBuild& build, uint64_t stepLimit) {
    SimRequest request;
    request.imageFile = build.imageFile;
    request.entry = build.entry;
    request.stopAt = build.exitAddress;
    request.stepLimit = stepLimit;
    // The order is relied on by the callers: read 0 is the results area, 1 the count and 2 the
    // overflow flag, so word(0, 1) is the count and byte(0, 2) the flag.
    request.reads = {
        {build.resultsAddress, 1024}, {build.countAddress, 2}, {build.overflowAddress, 1}};
    return request;
}

SimResult runTargetBuild(const TargetBuild& build, uint64_t stepLimit) {
    return runOnSimulator(targetRunRequest(build, stepLimit));
}

// Expects the program in the work folder. ran stays false, with a message, if either side gives no
// results; once it is true the values may still differ. Extra bytes from the target are not among
// the differences, so targetCount has to be compared as well.
BothWaysCheck checkBothWays(const std::string& program, const std::string& workFolder,
                            const std::vector<std::string>& compilerOptions,
                            HostBuildKind hostKind) {
    BothWaysCheck check;
    std::error_code ec;
    std::filesystem::copy_file(corpusFolder() + "/corpus.h", workFolder + "/corpus.h",
                               std::filesystem::copy_options::overwrite_existing, ec);
    // An absolute path leads to the file in the work folder, wherever the host build looks for
    // relative names.
    HostRun host = runCorpusOnHost(std::filesystem::absolute(workFolder + "/" + program).string(),
                                   workFolder, hostKind);
    if (!host.ok) {
        check.message = "no host results: " + host.message;
        return check;
    }
    check.expected = host.results;
    TargetBuild build = buildProgramForTarget(program, workFolder, compilerOptions);
    if (!build.ok) {
        check.message = "not built: " + build.reason;
        return check;
    }
    SimResult run = runTargetBuild(build);
    if (run.end != SimEnd::ReachedStop) {
        check.message = std::string("the run ") + simEndName(run.end) + " at pc " +
                        std::to_string(run.registers.pc) + ": " + run.message;
        return check;
    }
    // Checked before the comparison, since after an overflow the area does not hold all the
    // values.
    if (run.byte(0, 2) != 0) {
        check.message = "the results area overflowed";
        return check;
    }
    check.ran = true;
    check.targetCount = run.word(0, 1);
    check.differences = listDifferences(host.results, run.memory[0], check.targetCount);
    return check;
}

// Does the target half of checkBothWays for a build and host results that the caller already has,
// so one build can be run again. The build has to be ok, or its addresses mean nothing. An empty
// string means that all values agree.
std::string checkCorpusOnTarget(const std::string& program, const TargetBuild& build,
                                const CorpusResults& expected) {
    SimResult run = runTargetBuild(build);
    if (run.end != SimEnd::ReachedStop)
        return program + ": the run " + simEndName(run.end) + " at pc " +
               std::to_string(run.registers.pc) + ": " + run.message;
    if (run.byte(0, 2) != 0) return program + ": the results area overflowed";
    return compareWithHost(program, expected, run.memory[0], run.word(0, 1));
}

}  // namespace test_support
