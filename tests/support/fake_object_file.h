#pragma once
// Object files with just what the MAKE tests read: module headers with the source stamp and
// dependency records, written by the object-file module itself.
#include "objfile/object_file.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct FakeModule {
    std::string sourceName;
    std::uint32_t sourceStamp = 0;
    std::vector<std::pair<std::uint32_t, std::string>> dependencies;
    char version = static_cast<char>(objfile::kFormatVersion);
};

inline std::string fakeObjectBytes(const std::vector<FakeModule>& modules) {
    objfile::ObjectFile file;
    for (const FakeModule& m : modules) {
        objfile::Module module;
        module.header.version = static_cast<std::uint8_t>(m.version);
        module.header.sourceStamp = m.sourceStamp;
        module.header.sourceName = m.sourceName;
        module.name = "M";
        for (const auto& [stamp, name] : m.dependencies)
            module.dependencies.push_back({stamp, name});
        file.modules.push_back(module);
    }
    std::vector<std::uint8_t> bytes;
    objfile::serialize(file, bytes);
    return std::string(bytes.begin(), bytes.end());
}

inline void writeFakeObject(const std::string& path, const std::vector<FakeModule>& modules) {
    std::ofstream(path, std::ios::binary) << fakeObjectBytes(modules);
}

}  // namespace test_support
