#pragma once
// The linker's output files: the program image as Intel HEX and as a binary, and the MAP file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace linker {

// The program loader reads HEX lines of at most 254 characters: 11 around the data, 2 per byte.
inline constexpr unsigned kMaxHexLineBytes = 121;

struct ImageRange {
    std::uint32_t start = 0, size = 0;
};

// The runs of addresses that received bytes, in address order, looked for from first to last.
std::vector<ImageRange> usedRanges(const std::vector<bool>& used, std::uint32_t first,
                                   std::uint32_t last);

// Data records of at most perLine bytes that never cross a 64 KB boundary, an extended segment
// address record (type 2) before the data of each 64 KB region above the first, the end record;
// upper-case digits, CR LF line ends.
std::string intelHex(const std::vector<std::uint8_t>& image, const std::vector<ImageRange>& ranges,
                     unsigned perLine);

// The bytes from the lowest to the highest address that received one, gaps filled.
std::string binaryImage(const std::vector<std::uint8_t>& image,
                        const std::vector<ImageRange>& ranges, std::uint8_t fill);

struct MapPart {
    std::string module;
    std::uint32_t logical = 0, physical = 0, size = 0;
};
struct MapSegment {
    std::string name;
    std::uint8_t classBits = 0;
    std::uint32_t logical = 0, physical = 0, size = 0;
    std::vector<MapPart> parts;
    std::string note;  // how the segment's contents and its run addresses relate, when they differ
};
struct MapModule {
    std::string name, file;
    bool fromLibrary = false;
};
struct MapPublic {
    std::string name;
    std::uint32_t value = 0, physical = 0;
    bool relocatable = false;
    std::string module;
};
struct MapData {
    std::string output;
    std::vector<std::string> inputs;
    std::vector<MapModule> modules;
    std::vector<MapSegment> segments;
    std::vector<MapPublic> publics;
    bool detail = false, alphabetic = false, numeric = false, binaryOutput = false;
    std::optional<std::uint32_t> entry;
    std::vector<ImageRange> ranges;
};

std::string mapFile(const MapData& data);

}  // namespace linker
