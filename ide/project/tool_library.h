#pragma once
// The tool libraries a build drives (compiler, assembler, linker, librarian): each is loaded by
// its full path from the program folder and bound only when it answers the version query.
#include "platform/base/module.h"
#include "toolkit/tool_entry.h"

#include <string>

namespace project {

// The file of a library named baseName ("PelcorRabbit") in folder (empty: the program folder).
std::string toolLibraryPath(const std::string& folder, const std::string& baseName);

// The version reader: sets the record's size word to 130, loads the library, calls its getVersion
// and unloads it again. True exactly when the library loaded and exports getVersion; otherwise
// the record but for the size word is left as it was.
bool getModuleVersion(const std::string& folder, const std::string& baseName,
                      VersionRecord* record);

class ToolLibrary {
public:
    // Loads the library and reads its version record; false (with ErrorText) when it does not
    // load or does not answer the version query, and then nothing stays loaded. Path() names
    // the file either way, for the messages about a missing tool. Without requireVersion (the
    // librarian) the version is not asked for.
    bool Bind(const std::string& folder, const std::string& baseName, bool requireVersion = true);
    void Unbind();
    bool IsBound() const { return module_.IsLoaded(); }

    const std::string& Path() const { return path_; }
    const std::string& BaseName() const { return baseName_; }
    const VersionRecord& Version() const { return version_; }
    const std::string& ErrorText() const { return error_; }

    // The entries are named after the base name in lower case: "pelcorrabbit" + "x".
    std::string EntryName(const std::string& suffix = "") const;
    // The address of the entry, or null when the library is not bound or has no such entry.
    template <typename Function>
    Function Entry(const std::string& name) {
        return IsBound() ? module_.GetFunction<Function>(name) : nullptr;
    }

private:
    platform::WModule module_;
    std::string path_;
    std::string baseName_;
    std::string error_;
    VersionRecord version_{};
};

}  // namespace project
