#pragma once
// The corpus of C test programs in tests/fixtures/programs: building them for the host, where the
// results are computed by the host's C compiler with types of the target's widths, and comparing
// a target run's results area with them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/rabbit_sim.h"

namespace test_support {

// The folder of the corpus programs.
std::string corpusFolder();

// The file names of the corpus programs (e.g. "int16_ops.c"), sorted.
std::vector<std::string> corpusPrograms();

// One recorded value: its offset in the results area, the source line that recorded it, its bytes.
struct CorpusRecord {
    size_t offset = 0;
    int line = 0;
    std::vector<uint8_t> bytes;
};

struct CorpusResults {
    std::vector<CorpusRecord> records;
    std::vector<uint8_t> bytes;  // the whole area, as the target holds it
};

// The host's C compiler (gcc or cc), or empty.
std::string findHostCompiler();

// How a program is built for the host: plain, and optimised with the undefined-behaviour
// sanitizer, so that a program whose results depend on undefined behaviour shows up. Generated
// programs are built plain with warnings that are not errors: their random expressions mix types
// and parentheses in ways a hand-written program would not.
enum class HostBuildKind { Plain, OptimisedChecked, Generated };

struct HostRun {
    bool ok = false;
    std::string message;  // compiler or program output when it failed
    CorpusResults results;
};

// Builds the program for the host in workFolder and runs it.
HostRun runCorpusOnHost(const std::string& program, const std::string& workFolder,
                        HostBuildKind kind);

// Parses the host program's output ("R <offset> <line> <hex>" lines and "END <count>").
bool parseHostOutput(const std::string& text, CorpusResults& results, std::string& error);

// Empty when `actual` (a target's results area, `count` bytes used) equals the expected results;
// otherwise says where they first differ, with the program's source line.
std::string compareWithHost(const std::string& program, const CorpusResults& expected,
                            const std::vector<uint8_t>& actual, size_t count);

// A corpus program built for the target: the image and the addresses the harness needs (from
// the linker's MAP file).
struct TargetBuild {
    bool ok = false;
    bool failed = false;  // a tool failed on what it should build (else a missing tool or stage)
    std::string reason;   // why there is no image
    std::string imageFile;
    uint32_t entry = 0;
    uint32_t exitAddress = 0;  // where the start-up code ends up after main returns
    uint32_t resultsAddress = 0, countAddress = 0, overflowAddress = 0;  // physical
    std::map<std::string, uint32_t> logical, physical;  // every public of the MAP file
};

// The public names and their logical values from a linker MAP file ("Public names by value" or
// "by name"; the linker lists unreferenced names with -m+).
std::map<std::string, uint32_t> mapPublics(const std::string& mapText);
// Their physical addresses (absolute values have none), where the simulator reads memory.
std::map<std::string, uint32_t> mapPhysicalAddresses(const std::string& mapText);

// Compiles the program in workFolder, assembles the start-up code and links both with the standard
// C library and the run-time library (CStart/CStart.asm, Lib/PelcorLIB.lib and Lib/PelcorRabbit.lib
// of the program folder; the headers come from its Include folder) as a board program
// (boardSegmentClauses: initialised data copied into RAM by the start-up code); the entry is
// __cstart, the program has ended at __cstart_exit.
// compilerOptions go on the compiler's command line after the program.
TargetBuild buildCorpusForTarget(const std::string& program, const std::string& workFolder,
                                 const std::vector<std::string>& compilerOptions = {});

// The same for a program that is already in workFolder (it may include "corpus.h").
TargetBuild buildProgramForTarget(const std::string& program, const std::string& workFolder,
                                  const std::vector<std::string>& compilerOptions = {});

// Builds the C files in workFolder as a user's project does: each compiled by the compiler
// program, the start-up code assembled, everything linked with the libraries into `name`.hex.
// The image's entry and exit are set; the MAP file's publics are in `logical` and `physical`.
// startupOptions go on the assembler's command line of the start-up code (e.g. "-dHEAP_SIZE=0").
TargetBuild buildFilesForTarget(const std::vector<std::string>& files, const std::string& name,
                                const std::string& workFolder,
                                const std::vector<std::string>& compilerOptions = {},
                                const std::vector<std::string>& startupOptions = {},
                                const std::vector<std::string>& linkOptions = {});

// Runs a built program on the simulator from its entry to its end, within stepLimit
// instructions; the reads are the results area, the count of bytes recorded (a word) and the
// overflow flag (a byte).
SimResult runTargetBuild(const TargetBuild& build, uint64_t stepLimit = 50'000'000);
// The simulator request runTargetBuild makes.
SimRequest targetRunRequest(const TargetBuild& build, uint64_t stepLimit = 50'000'000);

// One recorded value that a target run computed differently (`actual` empty when missing).
struct CorpusDifference {
    int line = 0;
    size_t offset = 0;
    std::string expected, actual;  // bytes in memory order, in hexadecimal
};

// Every record of `expected` that the target's results area (`count` bytes used) holds otherwise.
std::vector<CorpusDifference> listDifferences(const CorpusResults& expected,
                                              const std::vector<uint8_t>& actual, size_t count);

// A program checked both ways: host results, target build and run, the differing values.
struct BothWaysCheck {
    bool ran = false;  // both sides ran; else `message` says why not
    std::string message;
    CorpusResults expected;
    std::vector<CorpusDifference> differences;
    size_t targetCount = 0;  // the bytes the target recorded
};

// Builds a program that lies in workFolder (it includes "corpus.h") for the host and for the
// target, runs both and lists where the target differs.
BothWaysCheck checkBothWays(const std::string& program, const std::string& workFolder,
                            const std::vector<std::string>& compilerOptions = {},
                            HostBuildKind hostKind = HostBuildKind::Plain);

// Runs a built program on the simulator and compares its results area with the host's; empty
// when they agree.
std::string checkCorpusOnTarget(const std::string& program, const TargetBuild& build,
                                const CorpusResults& expected);

}  // namespace test_support
