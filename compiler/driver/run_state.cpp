/*
 * Keeps the state one run shares, built on first use of runState(), and gates console output by
 * its host mode.
 */
#include "compiler/driver/run_state.h"

#include <cstdarg>
#include <cstdio>

namespace pelcor {

const tool::VersionInfo compilerVersion = {
    0x00021402, "Mar 18 2017", "2.20.02",
    "PelcorRabbit Quenby Advanced Globally Optimizing Compiler"};

volatile std::sig_atomic_t breakRequested = 0;

RunState& runState() {
    static RunState state;
    return state;
}

void checkUserBreak() {
    // The flag is not cleared here, so later calls throw again.
    if (breakRequested) throw UserBreakRequest{};
}

void consolePrint(const char* format, ...) {
    if (runState().hostMode) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

}  // namespace pelcor
