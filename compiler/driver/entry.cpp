// The exported entries of the compiler library.
#include "compiler/driver/driver.h"
#include "compiler/driver/run_state.h"
#include "compiler/tool/memory_pool.h"
#include "compiler/tool/tool_entry.h"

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
    try {
      if (tool::toolPool().isOpen()) tool::poolClose();
    } catch (...) {
    }
    std::fflush(stdout);
    return 0xFFFF;
  }
}

}  // namespace

PELCOR_EXPORT int getVersion(VersionRecord* record) {
  tool::fillVersionRecord(record, pelcor::compilerVersion);
  return 0;
}

PELCOR_EXPORT int pelcorrabbitx(const char* commandLine, ToolMessageCallback message) {
  pelcor::RunState& run = pelcor::runState();
  run.message = message;
  run.assemble = nullptr;
  run.hostMode = true;
  run.quietMode = true;
  pelcor::breakRequested = 0;
  char* argv[3] = {nullptr, const_cast<char*>(commandLine ? commandLine : ""), nullptr};
  int result = guardedRun(2, argv);
  run.hostMode = false;
  run.quietMode = false;
  run.message = nullptr;
  return result;
}

PELCOR_EXPORT int crabbitmain(int hostVersion, AssembleCallback assemble, int argc, char** argv) {
  if (hostVersion < tool::majorVersion(pelcor::compilerVersion.version)) return HostVersionRefused;
  pelcor::RunState& run = pelcor::runState();
  run.assemble = assemble;
  run.message = nullptr;
  run.hostMode = false;
  run.quietMode = false;
  pelcor::breakRequested = 0;
  // The handler only raises the flag; the driver notices it and ends the run.
  void (*previous)(int) = std::signal(SIGINT, interruptHandler);
  int result = guardedRun(argc, argv);
  std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
  run.assemble = nullptr;
  return result;
}
