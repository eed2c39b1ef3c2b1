// The exported entry of libpomel.so.
#include "compiler/tool/tool_entry.h"
#include "platform/pomel/librarian.h"

// C linkage keeps the name unmangled, and default visibility exports it even when the library
// hides its other symbols.
extern "C" __attribute__((visibility("default"))) int32_t pomel(char* commandLine, ToolProgressCallback progress,
                                                                 ToolMessageCallback message) {
  return librarian::archive(commandLine, progress, message);
}
