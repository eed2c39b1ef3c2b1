/*
 * Copies a tool's version data into the caller's packed record, leaving size and notWritten
 * untouched.
 */
#include "toolkit/tool_entry.h"

#include <cstddef>
#include <cstring>

namespace tool {

namespace {
template <std::size_t N>
void copyText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    // Stopping at N - 1 keeps the last zero as terminator; a null text leaves the field empty.
    if (text) std::strncpy(field, text, N - 1);
}
}  // namespace

void fillVersionRecord(VersionRecord* record, const VersionInfo& info) {
    if (!record) return;
    record->version = info.version;
    copyText(record->buildDate, info.buildDate);
    copyText(record->versionText, info.versionText);
    copyText(record->description, info.description);
}

}  // namespace tool
