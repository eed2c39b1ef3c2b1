// The clock cycles of the generated code against SDCC's: each program (the corpus that SDCC
// accepts and generated programs) is built by both compilers and run on our Rabbit 3000A
// emulator from its entry to its exit; a table gives both counts per program, and whether each
// run recorded the results that the host's build of the program records.
//
//     cycles_bench WORK [GENERATED [EXPRESSIONS]]
//
// Needs sdcc on the PATH. Run by bench/run (--only cycles); never by the tests.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/random_program.h"
#include "tests/support/tool_host.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

// SDCC's start-up code maps logical A000h-DFFFh (its data and stack) to physical 80000h.
constexpr uint32_t kSdccStackBase = 0x76000;
constexpr uint32_t kSdccData = 0xA000;

struct Side {
    bool ran = false;
    std::string why;
    uint64_t cycles = 0, steps = 0;
    std::vector<uint8_t> results;  // the bytes the program recorded
};

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> recorded(const SimResult& run) {
    if (run.memory.size() < 2) return {};
    size_t count = std::min<size_t>(run.word(0, 1), run.memory[0].size());
    return {run.memory[0].begin(), run.memory[0].begin() + static_cast<long>(count)};
}

Side ours(const std::string& program, const std::string& work) {
    Side s;
    TargetBuild build = buildProgramForTarget(program, work);
    if (!build.ok) {
        s.why = build.reason.substr(0, build.reason.find('\n'));
        return s;
    }
    SimResult run = runTargetBuild(build);
    s.cycles = run.ticks;
    s.steps = run.steps;
    s.ran = run.end == SimEnd::ReachedStop;
    if (!s.ran) s.why = std::string("run ") + simEndName(run.end) + " " + run.message;
    s.results = recorded(run);
    return s;
}

// The logical address of a symbol in SDCC's .noi file ("DEF _exit 0x1234").
bool noiSymbol(const std::string& noi, const std::string& name, uint32_t& value) {
    std::smatch m;
    if (!std::regex_search(noi, m, std::regex("DEF " + name + " 0x([0-9A-Fa-f]+)"))) return false;
    value = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    return true;
}

Side sdcc(const std::string& program, const std::string& work) {
    Side s;
    std::string stem = fs::path(program).stem();
    fs::remove(fs::path(work) / (stem + ".ihx"));
    ProgramRun built = runProgramCaptured(
        "/usr/bin/env", {"sdcc", "-mr3ka", "--data-loc", "0xa000", program}, work);
    fs::path ihx = fs::path(work) / (stem + ".ihx");
    if (built.status != 0 || !fs::exists(ihx)) {
        s.why = "sdcc refuses it";
        return s;
    }
    std::string noi = readText(fs::path(work) / (stem + ".noi"));
    uint32_t exitAt = 0, results = 0, count = 0;
    if (!noiSymbol(noi, "_exit", exitAt)) {
        s.why = "no _exit in " + stem + ".noi";
        return s;
    }
    SimRequest request;
    request.imageFile = ihx.string();
    request.cpu = SimCpu::Rabbit3000A;
    request.entry = 0;
    request.stopAt = exitAt;
    request.stepLimit = 50'000'000;
    if (noiSymbol(noi, "_results", results) && noiSymbol(noi, "_result_count", count) &&
        results >= kSdccData && count >= kSdccData)
        request.reads = {{results + kSdccStackBase, 1024}, {count + kSdccStackBase, 2}};
    SimResult run = runOnSimulator(request);
    s.cycles = run.ticks;
    s.steps = run.steps;
    s.ran = run.end == SimEnd::ReachedStop;
    if (!s.ran) s.why = std::string("run ") + simEndName(run.end) + " " + run.message;
    s.results = recorded(run);
    return s;
}

struct Totals {
    uint64_t ours = 0, peer = 0;
    int programs = 0;
};

// "ok" when the run recorded what the host's build records, "wrong" otherwise, "?" without
// host results.
const char* verdict(const Side& s, const HostRun& host) {
    if (!host.ok) return "?";
    return s.results == host.results.bytes ? "ok" : "wrong";
}

void row(const std::string& name, const Side& a, const Side& b, const HostRun& host, Totals& t) {
    if (!a.ran || !b.ran) {
        std::printf("%-24s %12s %12s %7s   %s\n", name.c_str(),
                    a.ran ? std::to_string(a.cycles).c_str() : "-",
                    b.ran ? std::to_string(b.cycles).c_str() : "-", "-",
                    (!a.ran ? "ours: " + a.why : "sdcc: " + b.why).c_str());
        return;
    }
    std::printf("%-24s %12llu %12llu %7.2f   results ours %s, sdcc %s; steps %llu / %llu\n",
                name.c_str(), static_cast<unsigned long long>(a.cycles),
                static_cast<unsigned long long>(b.cycles),
                b.cycles ? double(a.cycles) / double(b.cycles) : 0.0, verdict(a, host),
                verdict(b, host),
                static_cast<unsigned long long>(a.steps),
                static_cast<unsigned long long>(b.steps));
    t.ours += a.cycles;
    t.peer += b.cycles;
    ++t.programs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cycles_bench WORK [GENERATED [EXPRESSIONS]]\n");
        return 2;
    }
    const fs::path work = fs::absolute(argv[1]);
    const int generated = argc > 2 ? std::atoi(argv[2]) : 20;
    const int expressions = argc > 3 ? std::atoi(argv[3]) : 40;
    fs::remove_all(work);
    fs::create_directories(work);
    std::printf("Clock cycles on the Rabbit 3000A emulator, from entry to exit (start-up code "
                "included)\n%-24s %12s %12s %7s\n", "program", "ours", "sdcc", "ratio");
    Totals corpus, random;
    for (const std::string& program : corpusPrograms()) {
        fs::path folder = work / fs::path(program).stem();
        fs::create_directories(folder);
        fs::copy_file(fs::path(corpusFolder()) / program, folder / program);
        Side a = ours(program, folder.string());
        Side b = sdcc(program, folder.string());
        HostRun host = runCorpusOnHost((folder / program).string(), folder.string(),
                                       HostBuildKind::Plain);
        row(program, a, b, host, corpus);
    }
    for (int seed = 1; seed <= generated; ++seed) {
        std::string program = "gen" + std::to_string(seed) + ".c";
        fs::path folder = work / fs::path(program).stem();
        fs::create_directories(folder);
        std::ofstream(folder / program) << randomProgram(static_cast<unsigned>(seed), expressions);
        fs::copy_file(fs::path(corpusFolder()) / "corpus.h", folder / "corpus.h");
        Side a = ours(program, folder.string());
        Side b = sdcc(program, folder.string());
        HostRun host = runCorpusOnHost((folder / program).string(), folder.string(),
                                       HostBuildKind::Generated);
        row(program, a, b, host, random);
    }
    for (auto [name, t] : {std::pair{"corpus", corpus}, std::pair{"generated", random}})
        if (t.programs)
            std::printf("%-24s %12llu %12llu %7.2f   (%d programs both ran)\n",
                        (std::string("sum ") + name).c_str(),
                        static_cast<unsigned long long>(t.ours),
                        static_cast<unsigned long long>(t.peer),
                        double(t.ours) / double(t.peer), t.programs);
    return 0;
}
