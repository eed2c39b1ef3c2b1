// The clock cycles of the generated code against SDCC's: each program (the corpus that SDCC
// accepts and generated programs) is built by both compilers and run on our Rabbit 3000A
// emulator from its entry to its exit; a table gives both counts per program, and whether each
// run recorded the results that the host's build of the program records.
//
//     cycles_bench WORK [GENERATED [EXPRESSIONS]]
//     cycles_bench --routines WORK
//
// With --routines it times the run-time routines instead: a driver program applies each
// operation (division, multiplication, comparisons, shifts, long and float arithmetic) to the
// same operands under both compilers, and each call is timed from its call to its return.
//
// Needs sdcc on the PATH. Run by bench/run (--only cycles); never by the tests.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "outside/board/rabbit_cpu.h"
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

Side sideOf(const SimResult& run) {
    Side s;
    s.cycles = run.ticks;
    s.steps = run.steps;
    s.ran = run.end == SimEnd::ReachedStop;
    if (!s.ran) s.why = std::string("run ") + simEndName(run.end) + " " + run.message;
    s.results = recorded(run);
    return s;
}

Side ours(const std::string& program, const std::string& work) {
    Side s;
    TargetBuild build = buildProgramForTarget(program, work);
    if (!build.ok) {
        s.why = build.reason.substr(0, build.reason.find('\n'));
        return s;
    }
    return sideOf(runTargetBuild(build));
}

// The logical address of a symbol in SDCC's .noi file ("DEF _exit 0x1234").
bool noiSymbol(const std::string& noi, const std::string& name, uint32_t& value) {
    std::smatch m;
    if (!std::regex_search(noi, m, std::regex("DEF " + name + " 0x([0-9A-Fa-f]+)"))) return false;
    value = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    return true;
}

// A program built by SDCC: the run that goes from its entry to its exit, and its symbols.
struct SdccBuild {
    bool ok = false;
    std::string why;
    SimRequest request;
    std::string noi;  // "DEF name 0xvalue" lines
};

SdccBuild buildWithSdcc(const std::string& program, const std::string& work) {
    SdccBuild b;
    std::string stem = fs::path(program).stem();
    fs::remove(fs::path(work) / (stem + ".ihx"));
    ProgramRun built = runProgramCaptured(
        "/usr/bin/env", {"sdcc", "-mr3ka", "--data-loc", "0xa000", program}, work);
    fs::path ihx = fs::path(work) / (stem + ".ihx");
    if (built.status != 0 || !fs::exists(ihx)) {
        b.why = "sdcc refuses it";
        return b;
    }
    b.noi = readText(fs::path(work) / (stem + ".noi"));
    uint32_t exitAt = 0, results = 0, count = 0;
    if (!noiSymbol(b.noi, "_exit", exitAt)) {
        b.why = "no _exit in " + stem + ".noi";
        return b;
    }
    b.request.imageFile = ihx.string();
    b.request.cpu = SimCpu::Rabbit3000A;
    b.request.entry = 0;
    b.request.stopAt = exitAt;
    b.request.stepLimit = 50'000'000;
    if (noiSymbol(b.noi, "_results", results) && noiSymbol(b.noi, "_result_count", count) &&
        results >= kSdccData && count >= kSdccData)
        b.request.reads = {{results + kSdccStackBase, 1024}, {count + kSdccStackBase, 2}};
    b.ok = true;
    return b;
}

Side sdcc(const std::string& program, const std::string& work) {
    SdccBuild b = buildWithSdcc(program, work);
    if (!b.ok) {
        Side s;
        s.why = b.why;
        return s;
    }
    return sideOf(runOnSimulator(b.request));
}

struct Totals {
    uint64_t ours = 0, peer = 0;
    int programs = 0;
    int peerWrong = 0;  // left out of both sums: their cycles are not of the program's work
};

// "ok" when the run recorded what the host's build records, "wrong" otherwise, "?" without
// host results.
const char* verdict(const Side& s, const HostRun& host) {
    if (!host.ok) return "?";
    return s.results == host.results.bytes ? "ok" : "wrong";
}

// A row of the cycles table with both counts: the name, the counts, their ratio, and what follows.
void cyclesRow(const std::string& name, uint64_t ours, uint64_t peer, const std::string& tail) {
    std::printf("%-24s %12llu %12llu %7.2f   %s\n", name.c_str(),
                static_cast<unsigned long long>(ours), static_cast<unsigned long long>(peer),
                peer ? double(ours) / double(peer) : 0.0, tail.c_str());
}

void row(const std::string& name, const Side& a, const Side& b, const HostRun& host, Totals& t) {
    if (!a.ran || !b.ran) {
        std::printf("%-24s %12s %12s %7s   %s\n", name.c_str(),
                    a.ran ? std::to_string(a.cycles).c_str() : "-",
                    b.ran ? std::to_string(b.cycles).c_str() : "-", "-",
                    (!a.ran ? "ours: " + a.why : "sdcc: " + b.why).c_str());
        return;
    }
    const std::string peerVerdict = verdict(b, host);
    cyclesRow(name, a.cycles, b.cycles,
              std::string("results ours ") + verdict(a, host) + ", sdcc " + peerVerdict +
                  "; steps " + std::to_string(a.steps) + " / " + std::to_string(b.steps));
    if (peerVerdict == "wrong") {
        ++t.peerWrong;
        return;
    }
    t.ours += a.cycles;
    t.peer += b.cycles;
    ++t.programs;
}

// A program's row: `place` puts it into a folder of its own, where both compilers build it and
// the host runs it.
void measure(const fs::path& work, const std::string& program, HostBuildKind kind,
             const std::function<void(const fs::path& folder)>& place, Totals& t) {
    fs::path folder = work / fs::path(program).stem();
    fs::create_directories(folder);
    place(folder);
    Side a = ours(program, folder.string());
    Side b = sdcc(program, folder.string());
    HostRun host = runCorpusOnHost((folder / program).string(), folder.string(), kind);
    row(program, a, b, host, t);
}

// ---- The run-time routines per call.

// One operation of the driver program: a function that applies it to global operands, so that
// both compilers load and store the same way around the routine's call.
struct Operation {
    const char* name;
    const char* setup;   // loads the operands from the tables at index i
    const char* body;    // the function's statement
    const char* result;  // the variable it sets
};

const std::vector<Operation>& operations() {
    static const char* u8s = "a8 = Ta8[i]; b8 = Tb8[i];";
    static const char* s8s = "x8 = (s8)Ta8[i]; y8 = (s8)Tb8[i];";
    static const char* u16s = "a16 = Ta16[i]; b16 = Tb16[i];";
    static const char* s16s = "x16 = (i16)Ta16[i]; y16 = (i16)Tb16[i];";
    static const char* u32s = "a32 = Ta32[i]; b32 = Tb32[i];";
    static const char* s32s = "x32 = (i32)Ta32[i]; y32 = (i32)Tb32[i];";
    static const char* fs = "fa = Tfa[i]; fb = Tfb[i];";
    static const std::vector<Operation> v = {
        {"udiv8", u8s, "r8 = a8 / b8;", "r8"},
        {"umod8", u8s, "r8 = a8 % b8;", "r8"},
        {"sdiv8", s8s, "z8 = x8 / y8;", "z8"},
        {"smod8", s8s, "z8 = x8 % y8;", "z8"},
        {"mul8", u8s, "r8 = a8 * b8;", "r8"},
        {"scmp8", s8s, "r8 = x8 < y8;", "r8"},
        {"udiv16", u16s, "r16 = a16 / b16;", "r16"},
        {"umod16", u16s, "r16 = a16 % b16;", "r16"},
        {"sdiv16", s16s, "z16 = x16 / y16;", "z16"},
        {"smod16", s16s, "z16 = x16 % y16;", "z16"},
        {"mul16", u16s, "r16 = a16 * b16;", "r16"},
        {"ucmp16", u16s, "r16 = a16 < b16;", "r16"},
        {"scmp16", s16s, "r16 = x16 < y16;", "r16"},
        {"ushr16", "a16 = Ta16[i]; n = Tn16[i];", "r16 = a16 >> n;", "r16"},
        {"sshr16", "x16 = (i16)Ta16[i]; n = Tn16[i];", "z16 = x16 >> n;", "z16"},
        {"shl16", "a16 = Ta16[i]; n = Tn16[i];", "r16 = a16 << n;", "r16"},
        {"udiv32", u32s, "r32 = a32 / b32;", "r32"},
        {"umod32", u32s, "r32 = a32 % b32;", "r32"},
        {"sdiv32", s32s, "z32 = x32 / y32;", "z32"},
        {"smod32", s32s, "z32 = x32 % y32;", "z32"},
        {"mul32", u32s, "r32 = a32 * b32;", "r32"},
        {"add32", u32s, "r32 = a32 + b32;", "r32"},
        {"sub32", u32s, "r32 = a32 - b32;", "r32"},
        {"neg32", s32s, "z32 = -x32;", "z32"},
        {"inc32", u32s, "r32 = a32 + 1;", "r32"},
        {"and32", u32s, "r32 = a32 & b32;", "r32"},
        {"or32", u32s, "r32 = a32 | b32;", "r32"},
        {"xor32", u32s, "r32 = a32 ^ b32;", "r32"},
        {"not32", u32s, "r32 = ~a32;", "r32"},
        {"ucmp32", u32s, "r16 = a32 < b32;", "r16"},
        {"scmp32", s32s, "r16 = x32 < y32;", "r16"},
        {"ushr32", "a32 = Ta32[i]; n = Tn32[i];", "r32 = a32 >> n;", "r32"},
        {"sshr32", "x32 = (i32)Ta32[i]; n = Tn32[i];", "z32 = x32 >> n;", "z32"},
        {"shl32", "a32 = Ta32[i]; n = Tn32[i];", "r32 = a32 << n;", "r32"},
        {"fadd", fs, "fr = fa + fb;", "fr"},
        {"fsub", fs, "fr = fa - fb;", "fr"},
        {"fmul", fs, "fr = fa * fb;", "fr"},
        {"fdiv", fs, "fr = fa / fb;", "fr"},
        {"fcmp", fs, "r16 = fa < fb;", "r16"},
        {"ltof", s32s, "fr = x32;", "fr"},
        {"ftol", fs, "z32 = fa;", "z32"},
    };
    return v;
}

constexpr int kOperands = 32;  // operand sets per operation

// The driver: fixed pseudo-random operands (divisors of every length, never zero, no overflowing
// signed division or negation), each operation applied to all of them, a check value of its
// results recorded per operation.
std::string routineDriver() {
    uint32_t state = 29;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    auto divisor = [&](int width) {
        uint32_t length = next() % static_cast<uint32_t>(width) + 1;
        uint32_t v = next() & (length == 32 ? 0xFFFFFFFFu : (1u << length) - 1);
        return v ? v : 1;
    };
    auto table = [&](const char* type, const char* name, const std::vector<std::string>& values) {
        std::string t = "const " + std::string(type) + " " + name + "[" +
                        std::to_string(kOperands) + "] = {";
        for (size_t i = 0; i < values.size(); ++i) t += (i ? ", " : "") + values[i];
        return t + "};\n";
    };
    std::vector<std::string> a8, b8, a16, b16, a32, b32, n16, n32, fa, fb;
    char text[32];
    for (int i = 0; i < kOperands; ++i) {
        uint32_t x = next() & 0xFF, y = divisor(8);
        if (x == 0x80 && y == 0xFF) y = 3;
        a8.push_back(std::to_string(x) + "u");
        b8.push_back(std::to_string(y) + "u");
        x = next() & 0xFFFF, y = divisor(16);
        if (x == 0x8000 && y == 0xFFFF) y = 3;
        a16.push_back(std::to_string(x) + "u");
        b16.push_back(std::to_string(y) + "u");
        x = next(), y = divisor(32);
        if (x == 0x80000000u) x = 0x80000001u;
        a32.push_back(std::to_string(x) + "ul");
        b32.push_back(std::to_string(y) + "ul");
        n16.push_back(std::to_string(next() % 16));
        n32.push_back(std::to_string(next() % 32));
        // Sixteenths, exact in binary and in decimal.
        std::snprintf(text, sizeof text, "%.4f", (static_cast<int>(next() % 20001) - 10000) / 16.0);
        fa.push_back(text);
        int d = static_cast<int>(next() % 2001) - 1000;
        std::snprintf(text, sizeof text, "%.4f", (d ? d : 4) / 8.0);
        fb.push_back(text);
    }
    std::string p = "#include \"corpus.h\"\n"
                    "u8 a8, b8, r8, n; s8 x8, y8, z8;\nu16 a16, b16, r16; i16 x16, y16, z16;\n"
                    "u32 a32, b32, r32; i32 x32, y32, z32;\nreal fa, fb, fr;\nu32 check;\n"
                    "union bits { real f; u32 u; } fbits;\n";
    p += table("u8", "Ta8", a8) + table("u8", "Tb8", b8) + table("u16", "Ta16", a16) +
         table("u16", "Tb16", b16) + table("u32", "Ta32", a32) + table("u32", "Tb32", b32) +
         table("u8", "Tn16", n16) + table("u8", "Tn32", n32) + table("real", "Tfa", fa) +
         table("real", "Tfb", fb);
    for (const Operation& op : operations())
        p += "void op_" + std::string(op.name) + "(void)\n{\n    " + op.body + "\n}\n";
    p += "int main(void)\n{\n    u8 i;\n";
    for (const Operation& op : operations()) {
        std::string r = op.result, fold;
        if (r == "fr")
            fold = "fbits.f = fr; check = check * 31 + fbits.u;";
        else if (r[0] == 'z')
            fold = "check = check * 31 + (u32)(u" + r.substr(1) + ")" + r + ";";
        else
            fold = "check = check * 31 + (u32)" + r + ";";
        p += "    check = 0;\n    for (i = 0; i < " + std::to_string(kOperands) + "; i++) {\n        " +
             op.setup + "\n        op_" + op.name + "();\n        " + fold + "\n    }\n" +
             "    R32(check);\n";
    }
    return p + "    return 0;\n}\n";
}

struct CallCost {
    uint64_t cycles = 0, calls = 0;
};

struct OperationCost {
    CallCost whole;                            // the operation's function, from call to return
    std::map<std::string, CallCost> routines;  // the calls it makes, by callee
};

// The name at each address of a symbol table: names that start with '_' (functions and
// variables) before section limits and the like.
std::map<uint32_t, std::string> byAddress(const std::map<std::string, uint32_t>& symbols) {
    std::map<uint32_t, std::string> names;
    for (const auto& [name, value] : symbols) {
        auto& at = names[value];
        if (at.empty() || (at[0] != '_' && name[0] == '_')) at = name;
    }
    return names;
}

std::map<std::string, uint32_t> noiSymbols(const std::string& noi) {
    std::map<std::string, uint32_t> symbols;
    static const std::regex def(R"(DEF (\S+) 0x([0-9A-Fa-f]+))");
    for (auto it = std::sregex_iterator(noi.begin(), noi.end(), def); it != std::sregex_iterator();
         ++it)
        symbols[(*it)[1]] = static_cast<uint32_t>(std::stoul((*it)[2], nullptr, 16));
    return symbols;
}

// Runs the image as `request` says, an instruction at a time, and times every call from its call
// instruction to the return past it (a routine that drops its stack operands returns with the
// stack pointer higher): the calls of the operation functions whole, and the calls they make.
SimResult tracedRun(const SimRequest& request, const std::map<uint32_t, std::string>& names,
                    std::map<std::string, OperationCost>& costs) {
    SimResult result;
    board::RabbitCpu cpu;
    cpu.model = board::RabbitCpu::Model::Rabbit3000A;
    cpu.reset(request.fill);
    if (!readIntelHex(
            readText(request.imageFile),
            [&](uint32_t address, uint8_t value) {
                if (address < cpu.memory().size()) cpu.memory()[address] = value;
            },
            result.message))
        return result;
    auto nameOf = [&](uint16_t address) {
        auto it = names.find(address);
        return it == names.end() ? std::to_string(address) : it->second;
    };
    struct Frame {
        uint16_t target, ret, sp;
        uint64_t start;
    };
    std::vector<Frame> frames;
    cpu.pc = static_cast<uint16_t>(request.entry);
    result.end = SimEnd::StepLimit;
    while (result.steps < request.stepLimit) {
        if (cpu.pc == request.stopAt) {
            result.end = SimEnd::ReachedStop;
            break;
        }
        uint16_t pc = cpu.pc, sp = cpu.sp;
        uint64_t before = cpu.cycles;
        bool call = cpu.memory()[cpu.physical(pc)] == 0xCD;
        if (!cpu.step()) {
            result.end = SimEnd::InvalidInstruction;
            result.message = "at " + std::to_string(pc);
            break;
        }
        ++result.steps;
        if (call && cpu.sp == static_cast<uint16_t>(sp - 2)) {
            frames.push_back({cpu.pc, static_cast<uint16_t>(pc + 3), cpu.sp, before});
            continue;
        }
        // A helper that takes its return address off the stack and jumps back leaves its frame
        // open: a return to a frame below ends the frames above it.
        auto open = std::find_if(frames.rbegin(), frames.rend(), [&](const Frame& f) {
            return cpu.pc == f.ret && cpu.sp > f.sp;
        });
        if (open != frames.rend()) {
            Frame done = *open;
            frames.erase(open.base() - 1, frames.end());
            CallCost spent{cpu.cycles - done.start, 1};
            std::string callee = nameOf(done.target);
            auto add = [&](CallCost& c) { c.cycles += spent.cycles, c.calls += spent.calls; };
            if (costs.count(callee))
                add(costs[callee].whole);
            else if (!frames.empty() && costs.count(nameOf(frames.back().target)))
                add(costs[nameOf(frames.back().target)].routines[callee]);
        }
    }
    result.ticks = cpu.cycles;
    for (const MemoryRange& range : request.reads)
        result.memory.emplace_back(cpu.memory().begin() + range.address,
                                   cpu.memory().begin() + range.address + range.length);
    return result;
}

// The routines an operation calls ("a+b" for several), with the cycles per call of them all,
// "inline" when it calls none.
std::pair<std::string, double> routinesOf(const OperationCost& c) {
    std::string names;
    CallCost all;
    for (const auto& [name, cost] : c.routines) {
        names += (names.empty() ? "" : "+") + name;
        all.cycles += cost.cycles;
        all.calls += cost.calls;
    }
    if (names.empty()) return {"inline", 0};
    return {names, double(all.cycles) / double(all.calls)};
}

int routineCycles(const fs::path& work) {
    const std::string program = "routines.c";
    fs::remove_all(work);
    fs::create_directories(work);
    std::ofstream(work / program) << routineDriver();
    fs::copy_file(fs::path(corpusFolder()) / "corpus.h", work / "corpus.h");
    HostRun host = runCorpusOnHost((work / program).string(), work.string(), HostBuildKind::Plain);
    auto empty = [] {
        std::map<std::string, OperationCost> costs;
        for (const Operation& op : operations()) costs["_op_" + std::string(op.name)];
        return costs;
    };
    std::map<std::string, OperationCost> ourCosts = empty(), peerCosts = empty();
    TargetBuild build = buildProgramForTarget(program, work.string());
    if (!build.ok) {
        std::printf("routines: ours does not build: %s\n", build.reason.c_str());
        return 1;
    }
    Side a = sideOf(tracedRun(targetRunRequest(build), byAddress(build.logical), ourCosts));
    SdccBuild peer = buildWithSdcc(program, work.string());
    if (!peer.ok) {
        std::printf("routines: sdcc does not build: %s\n", peer.why.c_str());
        return 1;
    }
    Side b = sideOf(tracedRun(peer.request, byAddress(noiSymbols(peer.noi)), peerCosts));
    if (!a.ran || !b.ran) {
        std::printf("routines: %s\n", (!a.ran ? "ours: " + a.why : "sdcc: " + b.why).c_str());
        return 1;
    }
    std::printf("Run-time routines on the Rabbit 3000A emulator, %d operand sets per operation, the "
                "same for both: the routines each operation calls, their cycles per call (call to "
                "return), and the operation's whole function; results ours %s, sdcc %s\n",
                kOperands, verdict(a, host), verdict(b, host));
    std::printf("%-8s %-16s %8s %-16s %8s %6s   %8s %8s %6s\n", "op", "ours", "cycles", "sdcc",
                "cycles", "ratio", "op ours", "op sdcc", "ratio");
    int slower = 0;
    size_t index = 0;
    // Each operation records the 4 bytes of its check value.
    auto right = [&](const Side& side) {
        size_t at = index * 4;
        return host.ok && side.results.size() >= at + 4 && host.results.bytes.size() >= at + 4 &&
               std::equal(side.results.begin() + static_cast<long>(at),
                          side.results.begin() + static_cast<long>(at + 4),
                          host.results.bytes.begin() + static_cast<long>(at));
    };
    for (const Operation& op : operations()) {
        const OperationCost& o = ourCosts["_op_" + std::string(op.name)];
        const OperationCost& p = peerCosts["_op_" + std::string(op.name)];
        auto [ourNames, ourCycles] = routinesOf(o);
        auto [peerNames, peerCycles] = routinesOf(p);
        double whole = double(o.whole.cycles) / double(std::max<uint64_t>(o.whole.calls, 1));
        double peerWhole = double(p.whole.cycles) / double(std::max<uint64_t>(p.whole.calls, 1));
        std::string ratio = ourCycles > 0 && peerCycles > 0
                                ? std::to_string(ourCycles / peerCycles).substr(0, 4)
                                : "-";
        bool behind = whole > peerWhole;
        slower += behind;
        std::string wrong = std::string(right(a) ? "" : " ours") + (right(b) ? "" : " sdcc");
        std::printf("%-8s %-16s %8.1f %-16s %8.1f %6s   %8.1f %8.1f %6.2f%s%s\n", op.name,
                    ourNames.c_str(), ourCycles, peerNames.c_str(), peerCycles, ratio.c_str(),
                    whole, peerWhole, peerWhole > 0 ? whole / peerWhole : 0.0,
                    behind ? "  slower" : "", wrong.empty() ? "" : ("  wrong:" + wrong).c_str());
        ++index;
    }
    std::printf("operations slower than SDCC's: %d of %zu\n", slower, operations().size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cycles_bench WORK [GENERATED [EXPRESSIONS]]\n"
                             "       cycles_bench --routines WORK\n");
        return 2;
    }
    if (std::string(argv[1]) == "--routines") {
        if (argc < 3) return 2;
        return routineCycles(fs::absolute(argv[2]));
    }
    const fs::path work = fs::absolute(argv[1]);
    const int generated = argc > 2 ? std::atoi(argv[2]) : 20;
    const int expressions = argc > 3 ? std::atoi(argv[3]) : 40;
    fs::remove_all(work);
    fs::create_directories(work);
    std::printf("Clock cycles on the Rabbit 3000A emulator, from entry to exit (start-up code "
                "included)\n%-24s %12s %12s %7s\n", "program", "ours", "sdcc", "ratio");
    Totals corpus, random;
    for (const std::string& program : corpusPrograms())
        measure(work, program, HostBuildKind::Plain, [&](const fs::path& folder) {
            fs::copy_file(fs::path(corpusFolder()) / program, folder / program);
        }, corpus);
    for (int seed = 1; seed <= generated; ++seed) {
        const std::string program = "gen" + std::to_string(seed) + ".c";
        measure(work, program, HostBuildKind::Generated, [&](const fs::path& folder) {
            std::ofstream(folder / program)
                << randomProgram(static_cast<unsigned>(seed), expressions);
            fs::copy_file(fs::path(corpusFolder()) / "corpus.h", folder / "corpus.h");
        }, random);
    }
    for (auto [name, t] : {std::pair{"corpus", corpus}, std::pair{"generated", random}})
        if (t.programs || t.peerWrong)
            cyclesRow(std::string("sum ") + name, t.ours, t.peer,
                      "(" + std::to_string(t.programs) + " programs both ran; " +
                          std::to_string(t.peerWrong) +
                          " left out: sdcc's build gives a wrong result)");
    return 0;
}
