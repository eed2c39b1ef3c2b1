// A stand-in tool library with the tool entry contract, built under the names of the real ones
// into folders of its own: it answers the version query unless FAKE_NO_VERSION is defined, and
// its entries note each call in "tool-calls.log" in the current folder and report one error for
// a source whose name contains "bad".
#include "toolkit/tool_entry.h"

#include <cstdio>
#include <cstring>

#define FAKE_JOIN2(a, b) a##b
#define FAKE_JOIN(a, b) FAKE_JOIN2(a, b)

namespace {

int note(const char* entry, const char* first, const char* second, ToolMessageCallback message) {
    if (std::FILE* log = std::fopen("tool-calls.log", "a")) {
        std::fprintf(log, "%s|%s|%s\n", entry, first ? first : "", second ? second : "");
        std::fclose(log);
    }
    if (first && std::strstr(first, "bad")) {
        if (message) message(SeverityError, 1, "bad.c", 3, "fake error", ToolCompiler);
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" {

#ifndef FAKE_NO_VERSION
__attribute__((visibility("default"))) int getVersion(VersionRecord* record) {
    record->version = 0x020500;
    std::snprintf(record->buildDate, sizeof record->buildDate, "Jan  2 2020");
    std::snprintf(record->versionText, sizeof record->versionText, "2.05.00");
    std::snprintf(record->description, sizeof record->description, "fake tool");
    return 0;
}
#endif

__attribute__((visibility("default"))) int FAKE_JOIN(FAKE_BASE, x)(const char* commandLine,
                                                                   ToolMessageCallback message) {
    return note("host", commandLine, nullptr, message);
}

#ifdef FAKE_PLAIN
__attribute__((visibility("default"))) int FAKE_BASE(const char* source, const char* options,
                                                     ToolMessageCallback message) {
    return note("plain", source, options, message);
}
#endif
}
