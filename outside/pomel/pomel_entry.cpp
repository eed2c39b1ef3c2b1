// The exported entry of libpomel.so.
#include "toolkit/tool_entry.h"
#include "outside/pomel/librarian.h"

// C linkage keeps the exported name unmangled and default visibility lets a loader find it; the
// result of librarian::archive is returned unchanged.
extern "C" __attribute__((visibility("default"))) int32_t pomel(char* commandLine,
                                                                ToolProgressCallback progress,
                                                                ToolMessageCallback message) {
    return librarian::archive(commandLine, progress, message);
}
