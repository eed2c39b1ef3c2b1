// The exported entries of the compiler library.
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "compiler/driver/options.h"
#include "compiler/driver/run_state.h"
#include "compiler/driver/source_files.h"
#include "toolkit/memory_pool.h"
#include "toolkit/tool_entry.h"

#include <csignal>
#include <cstdio>

#define PELCOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void interruptHandler(int) { pelcor::breakRequested = 1; }

// Nothing may leave an entry as an exception.
int guardedRun(int argc, char** argv) {
    try {
        return pelcor::compileRun(argc, argv);
    } catch (...) {
        // The open files live in the pool: they are closed before it, or the next run of a host
        // that keeps the library loaded would read freed memory.
        try {
            pelcor::closeAllIncludes();
            pelcor::abandonOutput();
            pelcor::abandonErrorLog();
            pelcor::nextSourceFile(0, nullptr);
        } catch (...) {}
        try {
            if (tool::toolPool().isOpen()) tool::poolClose();
        } catch (...) {}
        std::fflush(stdout);
        return 0xFFFF;
    }
}

// Each entry sets the mode and both callbacks for its own run.
void beginRun(bool host, ToolMessageCallback message, AssembleCallback assemble) {
    pelcor::RunState& run = pelcor::runState();
    run.hostMode = host;
    run.quietMode = host;
    run.message = message;
    run.assemble = assemble;
    pelcor::breakRequested = 0;
}

}  // namespace

PELCOR_EXPORT int getVersion(VersionRecord* record) {
    tool::fillVersionRecord(record, pelcor::compilerVersion);
    return 0;
}

PELCOR_EXPORT int pelcorrabbitx(const char* commandLine, ToolMessageCallback message) {
    beginRun(true, message, nullptr);
    char* argv[3] = {nullptr, const_cast<char*>(commandLine ? commandLine : ""), nullptr};
    int result = guardedRun(2, argv);
    beginRun(false, nullptr, nullptr);
    return result;
}

PELCOR_EXPORT int crabbitmain(int hostVersion, AssembleCallback assemble, int argc, char** argv) {
    if (hostVersion < tool::majorVersion(pelcor::compilerVersion.version))
        return HostVersionRefused;
    beginRun(false, nullptr, assemble);
    // The handler only raises the flag; the driver notices it and ends the run.
    void (*previous)(int) = std::signal(SIGINT, interruptHandler);
    int result = guardedRun(argc, argv);
    std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
    beginRun(false, nullptr, nullptr);
    return result;
}
