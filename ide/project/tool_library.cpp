/*
 * Finds a tool library by folder and base name, loads it, and asks for its version through a
 * separate short load. A ToolLibrary must be bound before its entries are looked up, and pointers
 * obtained from Entry are good only until the next Bind or Unbind.
 */
#include "ide/project/tool_library.h"

#include "platform/base/process.h"

#include <cctype>

namespace project {

std::string toolLibraryPath(const std::string& folder, const std::string& baseName) {
    return (folder.empty() ? platform::programFolder() : folder) + "/lib" + baseName + ".so";
}

bool getModuleVersion(const std::string& folder, const std::string& baseName,
                      VersionRecord* record) {
    // The size is filled in before the query so that the library finds it in the record it is
    // handed.
    if (record) record->size = sizeof(VersionRecord);
    platform::WModule module;
    if (!module.Load(toolLibraryPath(folder, baseName))) return false;
    auto query = module.GetFunction<GetVersionEntry>("getVersion");
    if (!query) return false;
    if (record) query(record);
    return true;
}

bool ToolLibrary::Bind(const std::string& folder, const std::string& baseName,
                       bool requireVersion) {
    // Releasing first also clears the error text, so after this call it can only describe the new
    // attempt.
    Unbind();
    baseName_ = baseName;
    path_ = toolLibraryPath(folder, baseName);
    if (!module_.Load(path_)) {
        error_ = module_.ErrorText();
        return false;
    }
    version_ = VersionRecord{};
    if (requireVersion && !getModuleVersion(folder, baseName, &version_)) {
        error_ = "The library \"" + path_ + "\" does not answer the version query";
        module_.Unload();
        return false;
    }
    return true;
}

void ToolLibrary::Unbind() {
    module_.Unload();
    error_.clear();
}

std::string ToolLibrary::EntryName(const std::string& suffix) const {
    std::string name = baseName_;
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name + suffix;
}

}  // namespace project
