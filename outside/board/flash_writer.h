#pragma once
// The flash of the simulated board and the flash writer the host loads into its RAM. The board
// recognises our writer image (flashWriterImage(), shipped as Flash/Flash.bin) and, when the host
// calls its identify or program routine, answers as that writer would over the board's emulated
// flash devices.
#include <cstdint>
#include <string>
#include <vector>

namespace board {

using Bytes = std::vector<uint8_t>;

// One flash device. Device 1 lies at the start of the flash, device 2 at 0x40000 in it.
struct FlashDevice {
    uint8_t manufacturer = 0;
    uint8_t device = 0;
    uint32_t size = 0;        // bytes
    uint32_t sectorSize = 0;  // bytes; 65536 is reported as 0
    bool certified = true;
    std::string name;
    bool answers = true;  // false: the probe finds nothing the writer knows
};

// The flash: physical 0x80000 up while RAM is at 0, and 0 up once the board runs from flash.
inline constexpr uint32_t kFlashWindow = 0x80000;
inline constexpr uint32_t kSecondDeviceOffset = 0x40000;

// The writer as its file holds it: 0x800 bytes the host skips, then the part it loads at RAM
// 0x800: the header (magic, buffer, identify and program routine addresses) and our mark.
Bytes flashWriterImage();
inline constexpr uint16_t kWriterLoad = 0x0800;
inline constexpr uint16_t kWriterBuffer = 0x1000;
inline constexpr uint16_t kWriterIdentify = 0x0820;
inline constexpr uint16_t kWriterProgram = 0x0840;

// The device the board carries unless a test sets others: 512K in 64 sectors, the flash the
// board's own ID block describes.
FlashDevice defaultFlashDevice();

}  // namespace board
