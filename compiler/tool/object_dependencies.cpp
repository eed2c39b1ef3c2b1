/*
 * Reads the source stamp from an object file and compares its recorded dependency stamps with the
 * files on disk. Both entry points seek from the start, so the position on entry does not matter,
 * and they leave the file open for the caller.
 */
#include "compiler/tool/object_dependencies.h"

#include "compiler/tool/dos_stamp.h"
#include "platform/base/file_system.h"

#include <string>

namespace tool {

namespace {

bool readBytes(std::FILE* file, unsigned char* bytes, std::size_t n) {
  return std::fread(bytes, 1, n, file) == n;
}

std::uint32_t readU32(const unsigned char* p) { return readDosStamp(p); }
std::uint16_t readU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

std::optional<std::uint32_t> readObjectSourceStamp(std::FILE* file) {
  unsigned char header[11];
  if (!file || std::fseek(file, 0, SEEK_SET) != 0 || !readBytes(file, header, sizeof header)) return std::nullopt;
  if (header[0] != ModuleRecord) return std::nullopt;
  return readDosStamp(header + 3);
}

int objectDependenciesChanged(std::FILE* file) {
  if (!file) return 1;
  long moduleOffset = 0;
  // A module chain that loops back is damage, not a reason to walk forever.
  for (int modules = 0; modules < 65536; ++modules) {
    if (std::fseek(file, moduleOffset, SEEK_SET) != 0) return 1;
    unsigned char header[12];
    if (!readBytes(file, header, sizeof header) || header[0] != ModuleRecord) return 1;
    const unsigned char version = header[1];
    // The last header byte is the length of the data between the header and the directory record,
    // which is skipped here.
    if (std::fseek(file, header[11], SEEK_CUR) != 0) return 1;
    unsigned char code;
    if (!readBytes(file, &code, 1) || code != DirectoryRecord || version < '0') return 1;
    unsigned char directory[50];
    if (!readBytes(file, directory, sizeof directory)) return 1;
    // The directory gives the offset of the next module in bytes 0-3, the dependency count in
    // 38-39 and the offset of the dependency records in 40-43.
    const std::uint32_t next = readU32(directory);
    const std::uint16_t count = readU16(directory + 38);
    if (count > 0) {
      if (std::fseek(file, static_cast<long>(readU32(directory + 40)), SEEK_SET) != 0) return 1;
      for (unsigned i = 0; i < count; ++i) {
        unsigned char entry[5];
        if (!readBytes(file, entry, sizeof entry)) return 1;
        // An entry is a four-byte stamp and a length byte, followed by that many name characters
        // without a terminator.
        std::string name(entry[4], '\0');
        if (entry[4] && !readBytes(file, reinterpret_cast<unsigned char*>(name.data()), name.size())) return 1;
        std::optional<std::uint32_t> stamp = platform::fileDosStamp(name);
        if (!stamp || *stamp != readDosStamp(entry)) return 1;
      }
    }
    if (next == 0) return 0;
    // Offsets must strictly grow, so a link to the same or an earlier module counts as changed.
    if (static_cast<long>(next) <= moduleOffset) return 1;
    moduleOffset = static_cast<long>(next);
  }
  return 1;
}

}  // namespace tool
