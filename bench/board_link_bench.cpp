// Block transfers over the simulated board's line at 115200 baud, in real line time, through the
// debugger's Rabbit interface:
// - a 64 KB write (verified: the board shows it holds the data) and a 64 KB read on a clean line,
//   each as a fraction of the line rate (11,520 bytes/s at 10 bits a byte); the goal is 90% or
//   more for both;
// - loads of 16 KB in the 4 KB blocks the program loaders write, on a clean line and with 0.1%
//   and 1% of the bytes either way lost, changed or doubled: the time of each against the clean
//   load's. The goals: at 0.1% no load over 1.5 times the clean time, at 1% none over 10 times,
//   and every load complete and verified.
//
//     board_link_bench [rate] [loads]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/target/interface_rabbit.h"
#include "outside/board/sim_board.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

namespace {

double secondsOf(const std::function<bool()>& transfer, bool& failed) {
    auto start = std::chrono::steady_clock::now();
    failed = transfer();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int rate = argc > 1 ? std::atoi(argv[1]) : 115200;
    int loads = argc > 2 ? std::atoi(argv[2]) : 5;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("ORVANE_COM1", "sim:rabbit3000", 1);
    setenv("ORVANE_SIM_SPEEDUP", "1", 1);
    WApplication::Initialize(&argc, argv);
    // A lost link is reported, not asked about.
    WMessageBox::SetResponder([](const WMessageBoxRequest& r) {
        std::printf("message: %s\n", r.text.c_str());
        return IDCANCEL;
    });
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
    bool failed = false;
    auto rateLine = [&](const char* what, const std::function<bool()>& transfer) {
        bool bad = false;
        double seconds = secondsOf(transfer, bad);
        double bytesPerSecond = data.size() / seconds;
        std::printf(
            "%-6s 64 KB in %6.3f s: %8.0f bytes/s, %5.1f%% of the line rate (%.0f bytes/s)%s\n",
            what, seconds, bytesPerSecond, 100 * bytesPerSecond / lineRate, lineRate,
            bad ? "  FAILED" : "");
        failed |= bad;
    };
    rateLine("write", [&] { return target->WriteBlock(0x20000, data.data(), 0x10000); });
    if (board->readMemory(0x20000, data.size()) != data) {
        std::printf("the board holds other bytes than written\n");
        failed = true;
    }
    rateLine("read", [&] { return target->ReadBlock(0x20000, back.data(), 0x10000); });
    if (back != data) {
        std::printf("the data read back differs from the data written\n");
        failed = true;
    }

    // Loads of 16 KB, in 4 KB blocks, each over what the board held before.
    const size_t kLoad = 0x4000, kBlock = 0x1000;
    auto load = [&](int round) {
        std::vector<uint8_t> image(kLoad);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + round * 13 + (i >> 8));
        bool bad = false;
        double seconds = secondsOf(
            [&] {
                for (size_t at = 0; at < kLoad; at += kBlock)
                    if (target->WriteBlock(0x30000 + static_cast<uint32_t>(at), image.data() + at,
                                           kBlock))
                        return true;
                return false;
            },
            bad);
        board->setNoise(0, 0);
        bool held = board->readMemory(0x30000, kLoad) == image;
        return std::make_pair(bad || !held || !debugger->connected.load() ? -1.0 : seconds, held);
    };
    double clean = 0;
    for (int round = 0; round < 3; ++round) {
        auto [seconds, held] = load(round);
        if (seconds < 0) failed = true;
        clean = round == 0 ? seconds : std::min(clean, seconds);
    }
    std::printf("load   16 KB clean in %6.3f s\n", clean);
    const struct {
        double noise;
        double goal;
    } lines[] = {{0.001, 1.5}, {0.01, 10}};
    for (const auto& line : lines) {
        double worst = 0, total = 0;
        int incomplete = 0;
        for (int round = 0; round < loads; ++round) {
            if (!debugger->connected.load()) debugger->Connect(1, rate);
            board->setNoise(line.noise, static_cast<uint32_t>(1000 * line.noise) + round);
            auto [seconds, held] = load(round);
            if (seconds < 0) {
                ++incomplete;
                continue;
            }
            worst = std::max(worst, seconds);
            total += seconds;
        }
        int complete = loads - incomplete;
        std::printf(
            "load   16 KB at %4.1f%% noise: %d of %d complete and verified, mean %6.3f s (%4.2f x "
            "clean), worst %6.3f s (%4.2f x clean; goal %.1f x)%s\n",
            100 * line.noise, complete, loads, complete ? total / complete : 0.0,
            complete ? total / complete / clean : 0.0, worst, worst / clean, line.goal,
            incomplete || worst > line.goal * clean ? "  MISSED" : "");
        if (incomplete) failed = true;
    }
    debugger->Disable(true);
    delete debugger;
    return failed ? 1 : 0;
}
