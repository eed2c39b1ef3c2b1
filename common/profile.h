#pragma once
// The settings store of the IDE, the debugger library and the editor library: values addressed by
// section and key below a root ("Software\\Tarnwick Inc\\Tarnwick IDE"), kept as text in the
// per-user store; or, in profile-file mode, in a profile file. One store may be used from any
// thread.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class IniStore;
}

class WProfile {
public:
    WProfile();
    ~WProfile();
    WProfile(const WProfile&) = delete;
    WProfile& operator=(const WProfile&) = delete;

    // profileOnly: use the profile file from now on, and true. Otherwise opens (creating) the root
    // and answers whether that worked.
    bool SetRegistryKey(const std::string& rootPath, bool profileOnly);
    // The stored text, or the default. The default is stored when the section does not exist.
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultText, const std::string& profileFile);
    bool SetString(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& profileFile);
    // As GetString with the default as decimal text; the text is read as a decimal number (leading
    // blanks, a sign, the digits up to the first other character; no digits: 0).
    int GetInt(const std::string& section, const std::string& key, int defaultValue,
               const std::string& profileFile);
    bool SetInt(const std::string& section, const std::string& key, int value,
                const std::string& profileFile);
    // Removes the value; false in profile-file mode, for a missing section or a missing value.
    bool DeleteValue(const std::string& section, const std::string& key);

    // Members only the editor library uses (defined there). GetIntWriteBack reads as GetInt but
    // stores the default only when the section is missing; with writeBack the value is stored
    // again. Binary values are kept as "hex:" and two hex digits a byte, so that a value stored as
    // text is not mistaken for one: GetBinary gives it, and every value that is not binary, as an
    // empty buffer. Neither works in profile-file mode.
    int GetIntWriteBack(const std::string& section, const std::string& key, int defaultValue,
                        bool writeBack);
    std::vector<unsigned char> GetBinary(const std::string& section, const std::string& key);
    bool SetBinary(const std::string& section, const std::string& key,
                   const std::vector<unsigned char>& bytes);

    bool UsesRegistry() const { return useRegistry_; }
    const std::string& GetRootPath() const { return rootPath_; }

private:
    bool OpenRoot();

    std::mutex mutex_;
    bool useRegistry_ = true;
    bool rootOpen_ = false;
    std::unique_ptr<platform::IniStore> rootKey_;
    std::string rootPath_;
};
