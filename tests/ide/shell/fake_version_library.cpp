// A stand-in library for the About box, built under the names of the listed libraries into
// folders of its own: it answers the version query with its name unless FAKE_NO_VERSION is set.
#include <cstdio>

#include "toolkit/tool_entry.h"

#ifndef FAKE_NO_VERSION
extern "C" __attribute__((visibility("default"))) int getVersion(VersionRecord* record) {
    record->version = 0x010203;
    std::snprintf(record->buildDate, sizeof record->buildDate, "Feb 03 2021");
    std::snprintf(record->versionText, sizeof record->versionText, "1.02.03");
    std::snprintf(record->description, sizeof record->description, "%s", FAKE_DESCRIPTION);
    return 0;
}
#endif
