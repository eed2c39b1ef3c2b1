// The debug information of a program of 100 source files and 20,000 lines: the linker's file
// written, read into the debugger's model, then 1,000 addresses looked up as source lines (and
// back) and 1,000 symbols by name and by address. The goal is well under a second for the read
// and the lookups together.
//
//     debug_info_bench
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "debugger/core/debugger.h"
#include "outside/brantel/debug_info_writer.h"
#include "platform/ui/application.h"

namespace {

// The counts below fix the size of the whole table: 2,000 functions, 4,000 globals and 8,000
// locals. Scope, module and line numbers are cast to 16 bits when written, so larger counts must
// still fit that range.
constexpr int kModules = 100;
constexpr int kFunctionsPerModule = 20;
constexpr int kLinesPerFunction = 10;  // 100 x 20 x 10 = 20,000 lines
constexpr int kGlobalsPerModule = 40;
constexpr int kLocalsPerFunction = 4;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment. Qt reads the variable
    // when the application starts, so this must come before Initialize; offscreen needs no
    // display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    WApplication::Initialize(&argc, argv);

    linker::TvxWriter w;
    // The header comes first, so the symbol counts are worked out from the constants and must
    // match the symbol calls made below.
    w.header(false, false, kModules * kGlobalsPerModule, 0,
             kModules * kFunctionsPerModule * kLocalsPerFunction);
    for (int m = 0; m < kModules; ++m) w.module("src/module" + std::to_string(m) + ".c");
    std::vector<uint32_t> lineAddresses;
    uint32_t address = 0x1000;
    int scope = 0;
    for (int m = 0; m < kModules; ++m) {
        for (int f = 0; f < kFunctionsPerModule; ++f) {
            // Each function takes 10 lines of 5 bytes, 50 bytes in all. The first runs from 0x1000
            // to 0x1031, as the end address passed on is inclusive (address - 1).
            uint32_t entry = address;
            std::vector<linker::TvxWriter::Line> lines;
            for (int l = 0; l < kLinesPerFunction; ++l) {
                lines.push_back({address, static_cast<uint16_t>(f * 20 + l + 1)});
                lineAddresses.push_back(address);
                address += 5;
            }
            w.lines(static_cast<uint16_t>(m), entry, address - 1, lines);
            w.function(32, static_cast<uint16_t>(m), lines.front().line, 0, entry, address - 1, 2,
                       "_f" + std::to_string(m) + "_" + std::to_string(f));
            w.scope(static_cast<uint16_t>(scope), entry, address - 1, static_cast<uint16_t>(scope));
            // The locals get offsets -2, -4, -6 and -8, passed as wrapped 32-bit values.
            for (int v = 0; v < kLocalsPerFunction; ++v)
                w.symbol(2, static_cast<uint32_t>(-2 * (v + 1)), 6, 0, static_cast<uint16_t>(scope),
                         1, "local" + std::to_string(v));
            ++scope;
        }
    }
    w.type({2, 32, 0, 0, 0, 6, 0});
    std::vector<std::string> names;
    for (int m = 0; m < kModules; ++m)
        for (int g = 0; g < kGlobalsPerModule; ++g) {
            names.push_back("_global" + std::to_string(m) + "_" + std::to_string(g));
            // The size is taken after the push, so the first global lies at 0x80004. The code ends
            // below 0x19700, so the two ranges never overlap.
            w.symbol(0, 0x80000 + static_cast<uint32_t>(names.size()) * 4, 6, 0,
                     static_cast<uint16_t>(m), 0, names.back());
        }
    w.end();
    const std::string file = "debug_info_bench.TVX";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // LoadFile opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(w.bytes().data()),
               static_cast<std::streamsize>(w.bytes().size()));

    if (!Debugger::CreateDebugger(kNoTargetRabbit, true, false)) return 1;
    Debugger* debugger = Debugger::GetDebugger();
    debugger->connected = true;
    debugger->kernelAlive = true;
    DebugInfo& info = *debugger->debugInfo;

    // The clock starts here, so neither generating the file nor creating the debugger counts
    // towards the read.
    auto start = std::chrono::steady_clock::now();
    if (!info.LoadFile(kLoadDebugInfo, file.c_str(), debugger->stopThreads)) {
        std::fprintf(stderr, "debug_info_bench: the file was not read\n");
        return 1;
    }
    double read = seconds(start);

    // The fixed seed makes every run look up the same sequence of addresses and names.
    std::mt19937 random(7);
    start = std::chrono::steady_clock::now();
    int found = 0;
    for (int i = 0; i < 1000; ++i) {
        // The extra 0 to 4 bytes can land inside a line's code, so the lookup must handle more
        // than exact line starts.
        uint32_t a = lineAddresses[random() % lineAddresses.size()] + random() % 5;
        int module = -1, line = -1;
        if (info.lines.LineOfAddress(a, module, line) == 0) continue;
        uint32_t back = 0;
        if (info.lines.AddressOfLine(module, line, back) != 0) ++found;
    }
    double lines = seconds(start);

    start = std::chrono::steady_clock::now();
    int symbols = 0;
    for (int i = 0; i < 1000; ++i) {
        int index = 0;
        const std::string& name = names[random() % names.size()];
        if (!info.globals.IndexOfName(name.c_str(), index)) continue;
        unsigned offset = 0;
        // Globals are 4 bytes apart, so address + 1 lies between two of them and must be resolved
        // to a nearby name, not by an exact match.
        if (info.globals.NameNear(info.globals.ByName(index)->address + 1, &offset)) ++symbols;
    }
    double lookups = seconds(start);

    std::printf("debug information: %zu bytes, %d modules, %zu lines, %d functions, %d globals\n",
                w.bytes().size(), info.modules.Count(), lineAddresses.size(),
                info.functions.Count(), info.globals.Count());
    std::printf("read into the model:        %8.3f ms\n", read * 1000);
    std::printf("1,000 address -> line -> address: %8.3f ms (%d found)\n", lines * 1000, found);
    std::printf("1,000 symbols by name and address: %8.3f ms (%d found)\n", lookups * 1000,
                symbols);
    std::printf("total %.3f s (goal: well under 1 s)\n", read + lines + lookups);
    std::remove(file.c_str());
    delete debugger;
    return 0;
}
