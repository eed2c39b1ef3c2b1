/*
 * Decodes integers byte by byte, so the result does not depend on the host's byte order or
 * alignment.
 */
#pragma once
// Reading the little-endian fields of object files from a stream.
#include <cstddef>
#include <cstdint>
#include <istream>

namespace project {

inline std::uint32_t le32(const unsigned char* p) {
    // Each byte is widened before shifting, since a high byte of 0x80 or more would overflow a
    // signed int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

// On a short read the buffer may be partly filled.
inline bool readExactly(std::istream& in, unsigned char* buffer, std::size_t count) {
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount()) == count;
}

}  // namespace project
