/*
 * Reads and writes settings as text, either in an INI store below the chosen root or in a profile
 * file. In registry mode each operation opens the root afresh, looks for the section and then
 * works on the key. Integers and byte buffers are converted to and from text on top of that. One
 * mutex guards the mode, the root path and the open store, and since it is not recursive, a method
 * that holds it must not call another that locks it.
 */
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
    // One sign at most is skipped, so "+-5" has no digits after it and gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // The limit is one above INT_MAX because that is the magnitude of INT_MIN: "-2147483648"
        // is read exactly, while the same digits without the sign are clamped to INT_MAX. Stopping
        // here also keeps v from overflowing on long digit strings.
        if (v > static_cast<long long>(INT_MAX) + 1) break;  // out of range: clamped below
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

}  // namespace

// Defined here and not in the header, where IniStore is only declared: the unique_ptr needs the
// complete type to delete it.
WProfile::WProfile() = default;
WProfile::~WProfile() = default;

// The caller must hold mutex_. On failure the previous rootKey_ is left in place, so callers must
// stop at a false result and not go on to use it.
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
    // Kept because OpenRoot reads rootPath_. If the new root cannot be opened, the old path
    // returns and the mode stays as it was.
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
    // In an existing section a missing key gives the default without storing it.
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
    // Takes no lock itself, since GetString does.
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

// The editor's members. Without the registry they fall back to "WIN.INI" (integers) or refuse
// (binary values), as the editor's settings always have.

int WProfile::GetIntWriteBack(const std::string& section, const std::string& key, int defaultValue,
                              bool writeBack) {
    const std::string defaultText = std::to_string(defaultValue);
    int value = 0;
    {
        // This block ends before the write-back below, because SetInt locks the same mutex through
        // SetString and would otherwise block on it.
        std::lock_guard lock(mutex_);
        if (!useRegistry_) {
            value = decimalValue(platform::getProfileString(section, key, defaultText, "WIN.INI"));
        } else if (!OpenRoot()) {
            // Leaves at once, skipping the write-back, which would need the same root.
            return defaultValue;
        } else if (!rootKey_->hasSection(section)) {
            rootKey_->set(section, key, defaultText);
            value = defaultValue;
        } else {
            value = decimalValue(rootKey_->get(section, key).value_or(defaultText));
        }
    }
    // The file name matters only in profile-file mode; SetString ignores it when the registry is
    // used.
    if (writeBack) SetInt(section, key, value, "WIN.INI");
    return value;
}

namespace {
constexpr const char* kBinaryPrefix = "hex:";
}

std::vector<unsigned char> WProfile::GetBinary(const std::string& section, const std::string& key) {
    std::lock_guard lock(mutex_);
    std::vector<unsigned char> bytes;
    if (!useRegistry_ || !OpenRoot() || !rootKey_->hasSection(section)) return bytes;
    std::optional<std::string> text = rootKey_->get(section, key);
    const std::size_t prefix = std::string(kBinaryPrefix).size();
    // Text shorter than the prefix already fails the comparison, so the subtraction after it
    // cannot wrap below zero. An odd number of digits cannot be whole bytes.
    if (!text || text->compare(0, prefix, kBinaryPrefix) != 0 || (text->size() - prefix) % 2)
        return bytes;
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = prefix; i < text->size(); i += 2) {
        int high = digit((*text)[i]), low = digit((*text)[i + 1]);
        // One bad digit discards the bytes read so far, so a caller does not get part of a value.
        if (high < 0 || low < 0) return {};
        bytes.push_back(static_cast<unsigned char>(high << 4 | low));
    }
    return bytes;
}

bool WProfile::SetBinary(const std::string& section, const std::string& key,
                         const std::vector<unsigned char>& bytes) {
    std::lock_guard lock(mutex_);
    if (!useRegistry_ || !OpenRoot()) return false;
    static const char hex[] = "0123456789abcdef";
    std::string text = kBinaryPrefix;
    // High half first, as GetBinary expects: the bytes 10 and 255 are stored as "hex:0aff". An
    // empty buffer is stored as the bare prefix and reads back as empty.
    for (unsigned char b : bytes) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return rootKey_->set(section, key, text);
}
