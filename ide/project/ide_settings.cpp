/*
 * Opens one settings store on first use and reads integers from its "Settings" section.
 */
#include "ide/project/ide_settings.h"

#include "common/profile.h"
#include "platform/base/settings_store.h"

namespace project {

WProfile& ideSettings() {
    static WProfile store;
    // A static initializer runs once, so later calls skip SetRegistryKey.
    static const bool opened = store.SetRegistryKey(platform::kIdeRegistryRoot, false);
    (void)opened;
    return store;
}

int ideSettingInt(const std::string& key, int defaultValue) {
    return ideSettings().GetInt("Settings", key, defaultValue, "WIN.INI");
}

}  // namespace project
