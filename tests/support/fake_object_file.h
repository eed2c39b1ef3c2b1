#pragma once
// Writes object files with just the parts that the MAKE tests read: module headers with the
// source stamp and dependency records.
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
  char version = '5';
};

inline void putU32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}

inline std::string fakeObjectBytes(const std::vector<FakeModule>& modules) {
  std::string out;
  std::vector<std::size_t> directories;
  for (const FakeModule& m : modules) {
    std::size_t start = out.size();
    if (!directories.empty()) putU32(out, directories.back(), static_cast<std::uint32_t>(start));
    out += static_cast<char>(0xFC);
    out += m.version;
    out += '\0';
    out.append(4, '\0');
    putU32(out, start + 3, m.sourceStamp);
    out.append(4, '\0');
    out += static_cast<char>(m.sourceName.size());
    out += m.sourceName;
    out += static_cast<char>(0xFD);
    std::size_t directory = out.size();
    out.append(50, '\0');
    directories.push_back(directory);
    out[directory + 38] = static_cast<char>(m.dependencies.size() & 0xFF);
    out[directory + 39] = static_cast<char>(m.dependencies.size() >> 8);
    putU32(out, directory + 40, static_cast<std::uint32_t>(out.size()));
    for (const auto& [stamp, name] : m.dependencies) {
      std::size_t at = out.size();
      out.append(4, '\0');
      putU32(out, at, stamp);
      out += static_cast<char>(name.size());
      out += name;
    }
  }
  return out;
}

inline void writeFakeObject(const std::string& path, const std::vector<FakeModule>& modules) {
  std::ofstream(path, std::ios::binary) << fakeObjectBytes(modules);
}

}  // namespace test_support
