#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// First and last number that a registered message can get.
inline constexpr uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

// The process-wide number of a message name: the same name (without regard to ASCII case, as
// message names have always been compared) gives the same number on every call from any
// thread; new names get the next free number from 0xC000. 0 for an empty name or when all
// numbers are taken.
uint32_t registerWindowMessage(std::string_view name);

}  // namespace platform
