#pragma once
// The state of one run of the compiler: mode, callbacks and totals.
#include "toolkit/tool_entry.h"

#include <csignal>
#include <cstdint>
#include <string>

namespace pelcor {

struct RunTotals {
    std::uint16_t filesCompiled = 0;
    std::uint16_t fatalFiles = 0;
    std::uint16_t errors = 0;
    std::uint16_t warnings = 0;
    std::uint32_t lines = 0;
};

struct RunState {
    bool hostMode = false;
    bool quietMode = false;
    ToolMessageCallback message = nullptr;
    AssembleCallback assemble = nullptr;
    std::string programName;
    RunTotals totals;
    bool breakHandled = false;
};

RunState& runState();

// Set by the console entry's interrupt handler; polled by the driver.
extern volatile std::sig_atomic_t breakRequested;

// Leaves by UserBreakRequest when a break was requested.
void checkUserBreak();

struct UserBreakRequest {};

// Console output (nothing in host mode).
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The version the compiler reports.
extern const tool::VersionInfo compilerVersion;

}  // namespace pelcor
