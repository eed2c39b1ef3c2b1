#pragma once
// DOS stamps: the DOS time in the low 16 bits and the DOS date in the high 16 bits. Files hold
// them as four bytes: time low, time high, date low, date high.
#include <array>
#include <cstdint>

namespace tool {

// The fields lowest first: seconds/2, minutes, hours, day, month, years since 1980. Each is cut
// to its width.
constexpr std::uint32_t packDosStamp(const std::array<int, 6>& fields) {
    auto field = [](int value, int bits) {
        return static_cast<std::uint32_t>(value) & ((1u << bits) - 1);
    };
    return field(fields[0], 5) | field(fields[1], 6) << 5 | field(fields[2], 5) << 11 |
           field(fields[3], 5) << 16 | field(fields[4], 4) << 21 | field(fields[5], 7) << 25;
}

constexpr std::array<int, 6> unpackDosStamp(std::uint32_t stamp) {
    return {static_cast<int>(stamp & 0x1F),       static_cast<int>(stamp >> 5 & 0x3F),
            static_cast<int>(stamp >> 11 & 0x1F), static_cast<int>(stamp >> 16 & 0x1F),
            static_cast<int>(stamp >> 21 & 0x0F), static_cast<int>(stamp >> 25 & 0x7F)};
}

// 1 when a is later than b (year, month, day, hour, minute, seconds in that order), else 0. The
// fields fill the 32 bits from the most significant down in that order, so the stamps compare as
// numbers.
inline int isNewerDosStamp(const std::uint32_t* a, const std::uint32_t* b) {
    return *a > *b ? 1 : 0;
}

inline std::uint32_t readDosStamp(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline void writeDosStamp(unsigned char* bytes, std::uint32_t stamp) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(stamp >> (8 * i));
}

}  // namespace tool
