#pragma once
// The CRC-32 of IEEE 802.3 (reflected, polynomial EDB88320h, all ones in and out): the check the
// debug kernel computes over memory it holds, independent of the packets' own 16-bit check.
#include <cstddef>
#include <cstdint>

namespace platform {

inline uint32_t crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

}  // namespace platform
