// The exported entries of libbrantel.so.
#include "toolkit/tool_entry.h"
#include "outside/brantel/linker.h"

// C linkage keeps the exported names unmangled, and default visibility exports them even from a
// build that hides its symbols.
#define BRANTEL_EXPORT extern "C" __attribute__((visibility("default")))

BRANTEL_EXPORT int getVersion(VersionRecord* record) {
    // A null record answers 0 with nothing written.
    if (!record) return 0;
    tool::fillVersionRecord(record,
                            {0x00010000, __DATE__, "1.00.00", "Brantel linker/locator (stand-in)"});
    return 1;
}

BRANTEL_EXPORT int32_t brantelx(char* commandLine, ToolProgressCallback progress,
                                ToolMessageCallback message) {
    return linker::linkCommandText(commandLine, progress, message);
}

// Passes the same arguments to the same call as brantelx, so both names link alike.
BRANTEL_EXPORT int32_t brantel(char* commandLine, ToolProgressCallback progress,
                               ToolMessageCallback message) {
    return linker::linkCommandText(commandLine, progress, message);
}
