#pragma once
// The parts of an object file that the MAKE tests read: the module header with the stamp of the
// source and the dependency records.
#include <cstdint>
#include <cstdio>
#include <optional>

namespace tool {

constexpr unsigned char ModuleRecord = 0xFC;
constexpr unsigned char DirectoryRecord = 0xFD;

// The source stamp recorded in the first module header (bytes 3-6 behind the record code 0xFC),
// or nothing when the header cannot be read or does not start with 0xFC.
std::optional<std::uint32_t> readObjectSourceStamp(std::FILE* file);

// Walks every module from the start of the file: 0 when every dependency record still matches
// the stamp of the file it names, 1 when any differs, is missing or anything cannot be read.
int objectDependenciesChanged(std::FILE* file);

}  // namespace tool
