// Block transfers over the simulated board's line at 115200 baud, in real line time: a 64 KB
// write and a 64 KB read through the debugger's Rabbit interface, each as a fraction of the line
// rate (11,520 bytes/s at 10 bits a byte). The goal is 90% or more for the read, and half of that
// for the write, which reads every block back before it counts as written.
//
//     board_link_bench [rate]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/target/interface_rabbit.h"
#include "outside/board/sim_board.h"
#include "platform/ui/application.h"

int main(int argc, char** argv) {
    int rate = argc > 1 ? std::atoi(argv[1]) : 115200;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("ORVANE_COM1", "sim:rabbit3000", 1);
    setenv("ORVANE_SIM_SPEEDUP", "1", 1);
    WApplication::Initialize(&argc, argv);
    auto board = board::SimBoard::named("rabbit3000");
    board->setSpeedup(1);
    board->startKernel(rate);
    if (!Debugger::CreateDebugger(kRabbitSerial, true, false)) return 1;
    Debugger* debugger = Debugger::GetDebugger();
    if (debugger->Connect(1, rate) != kConnected) {
        std::fprintf(stderr, "board_link_bench: no connection to the simulated board\n");
        return 1;
    }
    TargetInterface* target = debugger->interface;
    std::vector<uint8_t> data(0x10000), back(0x10000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    double lineRate = rate / 10.0;
    auto measure = [&](const char* what, auto&& transfer) {
        auto start = std::chrono::steady_clock::now();
        bool failed = transfer();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double bytesPerSecond = data.size() / seconds;
        std::printf(
            "%-6s 64 KB in %6.3f s: %8.0f bytes/s, %5.1f%% of the line rate (%.0f bytes/s)%s\n",
            what, seconds, bytesPerSecond, 100 * bytesPerSecond / lineRate, lineRate,
            failed ? "  FAILED" : "");
        return failed;
    };
    bool failed =
        measure("write", [&] { return target->WriteBlock(0x20000, data.data(), 0x10000); });
    failed |= measure("read", [&] { return target->ReadBlock(0x20000, back.data(), 0x10000); });
    if (back != data) {
        std::printf("the data read back differs from the data written\n");
        failed = true;
    }
    debugger->Disable(true);
    delete debugger;
    return failed ? 1 : 0;
}
