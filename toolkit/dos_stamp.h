#pragma once
// DOS stamps: the DOS time in the low 16 bits and the DOS date in the high 16 bits. Files hold
// them as four bytes: time low, time high, date low, date high.
#include <cstdint>

namespace tool {

// 1 when a is later than b (year, month, day, hour, minute, seconds in that order), else 0.
int isNewerDosStamp(const std::uint32_t* a, const std::uint32_t* b);

inline std::uint32_t readDosStamp(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline void writeDosStamp(unsigned char* bytes, std::uint32_t stamp) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(stamp >> (8 * i));
}

}  // namespace tool
