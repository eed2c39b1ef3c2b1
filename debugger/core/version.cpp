// The debugger library's version record, read by the IDE's About box.
#include <cstring>

#include "toolkit/tool_entry.h"

// Each of the three text fields is zeroed and then filled with at most its size less one, because
// strncpy adds no terminator when the text fills its limit. A null record gives 0, a filled one 1.
extern "C" __attribute__((visibility("default"))) int getVersion(VersionRecord* record) {
    if (!record) return 0;
    record->version = 0x00020100;
    std::memset(record->buildDate, 0, sizeof record->buildDate);
    std::memset(record->versionText, 0, sizeof record->versionText);
    std::memset(record->description, 0, sizeof record->description);
    std::strncpy(record->buildDate, "Mar 19 2013", sizeof record->buildDate - 1);
    std::strncpy(record->versionText, "2.01.00", sizeof record->versionText - 1);
    std::strncpy(record->description, "Tarnwick Debugger", sizeof record->description - 1);
    return 1;
}
