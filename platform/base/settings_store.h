#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/ini_file.h"

namespace platform {

// The per-user folder that holds the settings stores (one file per registry root) and "WIN.INI":
// $ORVANE_CONFIG_HOME when set, else $XDG_CONFIG_HOME/orvane/registry, else
// ~/.config/orvane/registry.
std::string settingsFolder();

// The file that stands for a registry root such as "Software\\Tarnwick Inc\\Tarnwick IDE": the
// root's components ('\\' or '/' between them) as sub-folders of the settings folder, the last
// one with ".ini". Nothing (and the reason in `error`) when a component is empty, "." or "..",
// or holds a control character.
std::optional<std::string> settingsFileForRoot(const std::string& rootPath,
                                               std::string* error = nullptr);

class IniStore;

// The store of a registry root with its folder made: what creating or opening a root key is.
// Nothing (and the reason) when the root is invalid or its folder cannot be made.
std::optional<IniStore> openSettingsRoot(const std::string& rootPath, std::string* error = nullptr);

// Where a profile file lives: a bare name ("WIN.INI", "Lomax.INI") in the settings folder, a
// name with a '/' as given.
std::string profileFilePath(const std::string& name);

// The registry root of the IDE program; its section "Ports" maps COM numbers to devices.
inline constexpr const char* kIdeRegistryRoot = "Software\\Tarnwick Inc\\Tarnwick IDE";

// One INI file used as a settings store by any number of threads and processes.
//
// Reads never block: a writer replaces the whole file by renaming a finished temporary file over
// it, so a reader sees either the old or the new text. Each read looks whether the file changed
// (another process wrote it) and reads it again only then. Writes take an exclusive lock on a
// lock file beside the store, read the current text under that lock, apply the change and
// rename, so concurrent writers in several processes lose nothing. Stores on the same path
// share one cache inside the process.
class IniStore {
public:
    IniStore(std::string path, IniDialect dialect);
    ~IniStore();
    IniStore(const IniStore&);
    IniStore& operator=(const IniStore&);

    const std::string& path() const { return path_; }

    // Creates the folder of the file (and its parents) when missing; false when it cannot.
    bool ensureFolder(std::string* error = nullptr) const;

    // The current text of the file, parsed. An absent file reads as an empty document; false only
    // when the file exists but cannot be read.
    bool read(IniDocument& out, std::string* error = nullptr) const;

    bool hasSection(const std::string& section) const;
    std::optional<std::string> get(const std::string& section, const std::string& key) const;

    // Applies `change` to the current text and writes the result atomically. The change answers
    // false to abandon the write; update() then answers false and nothing is written. A change
    // that leaves the text as it was writes nothing and succeeds.
    bool update(const std::function<bool(IniDocument&)>& change, std::string* error = nullptr);

    bool set(const std::string& section, const std::string& key, const std::string& value);
    bool addSection(const std::string& section);
    // False when the section or the value does not exist.
    bool remove(const std::string& section, const std::string& key);

    struct FileState;

private:
    std::string path_;
    IniDialect dialect_;
    std::shared_ptr<FileState> state_;
};

// The classic profile-string calls on a profile file (see profileFilePath for where it lives).
std::string getProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, const std::string& file);
bool writeProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& file);

namespace testing {
// Called by every store write after the temporary file is complete and before it is renamed
// over the store; a test ends the process here to stand for a crash. Null: no hook.
void setBeforeRenameHook(void (*hook)(const char* temporaryPath));
}  // namespace testing

}  // namespace platform
