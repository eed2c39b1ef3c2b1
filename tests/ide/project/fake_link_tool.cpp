// A stand-in linker library (libbrantel.so in a folder of its own): its entry notes the command
// line and the answers of the progress callback in "link-calls.log" in the current folder. It
// reports passes 1 and 2 (the second once with a high byte set), fails for a command holding
// " -dFAIL" and, for " -dSTOP", reports progress until the host asks it to stop. Built a second
// time as libpomel.so for the librarian's entry.
#include "toolkit/tool_entry.h"

#include <cstdio>
#include <cstring>

namespace {

int link(char* commandLine, ToolProgressCallback progress, ToolMessageCallback message) {
    std::FILE* log = std::fopen("link-calls.log", "a");
    if (!log) return 1;
    std::fprintf(log, "command|%s\n", commandLine);
    const struct {
        int code;
        const char* text;
    } steps[] = {{1, "pass1.obj"}, {1, nullptr}, {0x0102, "second.obj"}, {0x0002, "third.obj"}};
    for (const auto& step : steps)
        std::fprintf(log, "progress|%d\n", progress(step.code, step.text));
    int result = 0;
    if (std::strstr(commandLine, " -dSTOP")) {
        int calls = 0;
        while (!progress(2, "waiting.obj") && ++calls < 100000) {}
        std::fprintf(log, "stopped after|%d\n", calls);
        result = -1;
    }
    if (std::strstr(commandLine, " -dFAIL")) {
        message(SeverityError, 12, "", 0, "undefined symbol", ToolLinker);
        result = 1;
    }
    std::fclose(log);
    return result;
}

}  // namespace

extern "C" {

#ifndef FAKE_NO_VERSION
__attribute__((visibility("default"))) int getVersion(VersionRecord* record) {
    record->version = 0x010000;
    std::snprintf(record->versionText, sizeof record->versionText, "1.00.00");
    return 1;
}
#endif

// As the librarian (libpomel.so): fails for a command holding "FAIL" without saying why.
__attribute__((visibility("default"))) int32_t pomel(char* commandLine, ToolProgressCallback,
                                                     ToolMessageCallback) {
    return std::strstr(commandLine, "FAIL") ? 1 : 0;
}

__attribute__((visibility("default"))) int32_t brantelx(char* commandLine,
                                                        ToolProgressCallback progress,
                                                        ToolMessageCallback message) {
    return link(commandLine, progress, message);
}
}
