#include "common/profile.h"

#include <cctype>
#include <climits>
#include <string>

#include "platform/base/settings_store.h"

namespace {

// The standard decimal conversion: blanks, a sign, digits up to the first other character.
int decimalValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) break;  // out of range: clamped below
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

}  // namespace

WProfile::WProfile() = default;
WProfile::~WProfile() = default;

bool WProfile::OpenRoot() {
    // Every operation opens the root again, so a store whose folder was removed meanwhile recovers.
    rootOpen_ = false;
    std::optional<std::string> file = platform::settingsFileForRoot(rootPath_);
    if (!file) return false;
    auto key = std::make_unique<platform::IniStore>(*file, platform::IniDialect::Settings);
    if (!key->ensureFolder()) return false;
    rootKey_ = std::move(key);
    rootOpen_ = true;
    return true;
}

bool WProfile::SetRegistryKey(const std::string& rootPath, bool profileOnly) {
    std::lock_guard lock(mutex_);
    if (profileOnly) {
        useRegistry_ = false;
        return true;
    }
    std::string previous = rootPath_;
    rootPath_ = rootPath;
    if (!OpenRoot()) {
        rootPath_ = previous;
        return false;
    }
    useRegistry_ = true;
    return true;
}

std::string WProfile::GetString(const std::string& section, const std::string& key,
                                const std::string& defaultText, const std::string& profileFile) {
    std::lock_guard lock(mutex_);
    if (!useRegistry_) return platform::getProfileString(section, key, defaultText, profileFile);
    if (!OpenRoot()) return defaultText;
    if (rootKey_->hasSection(section)) return rootKey_->get(section, key).value_or(defaultText);
    // A section read for the first time keeps the default, so the next reader finds it.
    rootKey_->set(section, key, defaultText);
    return defaultText;
}

bool WProfile::SetString(const std::string& section, const std::string& key,
                         const std::string& value, const std::string& profileFile) {
    std::lock_guard lock(mutex_);
    if (!useRegistry_) return platform::writeProfileString(section, key, value, profileFile);
    if (!OpenRoot()) return false;
    return rootKey_->set(section, key, value);
}

int WProfile::GetInt(const std::string& section, const std::string& key, int defaultValue,
                     const std::string& profileFile) {
    return decimalValue(GetString(section, key, std::to_string(defaultValue), profileFile));
}

bool WProfile::SetInt(const std::string& section, const std::string& key, int value,
                      const std::string& profileFile) {
    return SetString(section, key, std::to_string(value), profileFile);
}

bool WProfile::DeleteValue(const std::string& section, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (!useRegistry_) return false;
    if (!OpenRoot()) return false;
    if (!rootKey_->hasSection(section)) return false;
    return rootKey_->remove(section, key);
}
