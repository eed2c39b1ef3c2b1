// The Brantel program: the linker on the command line, as MAKE runs start it ("Brantel @name"
// links with the words of name.link).
#include <cstdio>
#include <string>
#include <vector>

#include "outside/brantel/linker.h"
#include "toolkit/diagnostics.h"

namespace {
int print(int severity, int number, const char* file, int line, const char* text, int) {
    if (severity == SeverityText) {
        std::printf("%s\n", text);
        return 0;
    }
    const char* kind = tool::severityWord(severity);
    if (file && *file)
        std::fprintf(stderr, "%s(%d): %s %d: %s\n", file, line, kind, number, text);
    else
        std::fprintf(stderr, "%s %d: %s\n", kind, number, text);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        std::fprintf(
            stderr,
            "Usage: Brantel @responsefile | options, object and library files, segment clauses\n");
        return 2;
    }
    int result = linker::link(words, nullptr, print);
    return result == 0 ? 0 : 1;
}
