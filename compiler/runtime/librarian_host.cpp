// Build tool: archives the run-time routines with the librarian library, as the IDE's archive
// step would. Usage: runtime_librarian <full path of the librarian library> <command text>.
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/tool_entry.h"
#include "platform/base/module.h"

namespace {

// Message callback handed to the librarian. A null file or text prints as an empty string, and
// severities below a warning are shown as notes.
int printMessage(int severity, int number, const char* file, int line, const char* text, int) {
  const char* kind = severity >= SeverityError ? "error" : severity == SeverityWarning ? "warning" : "note";
  std::fprintf(stderr, "%s(%d): %s %d: %s\n", file ? file : "", line, kind, number, text ? text : "");
  return 0;
}

int32_t noProgress(int32_t, const char*) { return 0; }

}  // namespace

// The exit code is 2 for wrong usage or a library that cannot be loaded or lacks the entry, 1 when
// the librarian itself returns nonzero, and 0 on success.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: runtime_librarian <librarian library> <command text>\n");
    return 2;
  }
  platform::WModule librarian;
  if (!librarian.Load(argv[1])) {
    std::fprintf(stderr, "runtime_librarian: %s\n", librarian.ErrorText().c_str());
    return 2;
  }
  auto entry = librarian.GetFunction<LinkToolEntry>("pomel");
  if (!entry) {
    std::fprintf(stderr, "runtime_librarian: %s\n", librarian.ErrorText().c_str());
    return 2;
  }
  std::string text = argv[2];
  // The entry gets a writable, zero-terminated copy of the command text; the buffer outlives the
  // call.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  int32_t result = entry(buffer.data(), &noProgress, &printMessage);
  if (result != 0) std::fprintf(stderr, "runtime_librarian: the librarian ended with %d\n", static_cast<int>(result));
  return result == 0 ? 0 : 1;
}
