// The board's side of the flash writer: identify and program calls over the emulated flash.
#include "outside/board/flash_writer.h"

#include <algorithm>
#include <cstring>

#include "outside/board/sim_board.h"

namespace board {

namespace {

// The image and the check in flashWriterCall() both use eight characters, so the terminating zero
// is not part of the mark.
constexpr char kWriterMark[] = "ORVSIMFW";
constexpr uint32_t kWriterMagic = 0x414255AA;

void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Little-endian like put16() and put32(). Bytes past the end of d count as 0, so a short call
// yields zeros instead of an out-of-range read: d = 20 08 gives 0x0820 at 0 and 0 at 2.
uint32_t get(const Bytes& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && at + i < d.size(); ++i) v |= uint32_t{d[at + i]} << (8 * i);
    return v;
}

}  // namespace

Bytes flashWriterImage() {
    Bytes image(0x800, 0x00);
    Bytes body(0x80, 0x00);
    put32(body, 0, kWriterMagic);
    put16(body, 4, kWriterBuffer);
    put16(body, 6, kWriterIdentify);
    put16(body, 8, kWriterProgram);
    std::memcpy(body.data() + 10, kWriterMark, 8);
    // Each routine is a RET: the board plays the writer's part when the host calls one.
    body[kWriterIdentify - kWriterLoad] = 0xC9;
    // An offset in body is the routine's address less kWriterLoad: 0x0840 - 0x0800 = 0x40, inside
    // the 0x80 bytes. A routine moved past 0x087F would need a larger body.
    body[kWriterProgram - kWriterLoad] = 0xC9;
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

FlashDevice defaultFlashDevice() { return {0x01, 0xBF, 0x80000, 0x2000, true, "SIMFLASH-512"}; }

void SimBoard::setFlashDevices(const std::vector<FlashDevice>& devices) {
    std::lock_guard<LineMutex> lock(mutex_);
    // An empty list brings the default device back, as flashWriterCall() falls back on it.
    flashDevices_ = devices;
}

void SimBoard::injectVerifyError(uint32_t physical) {
    std::lock_guard<LineMutex> lock(mutex_);
    // Keyed by 20-bit physical address, the same form flashWriterCall() looks up.
    verifyFaults_.insert(physical & 0xFFFFF);
}

bool SimBoard::runsFromFlash() const {
    std::lock_guard<LineMutex> lock(mutex_);
    return flashAtZero_;
}

int SimBoard::blocksProgrammed() const {
    std::lock_guard<LineMutex> lock(mutex_);
    return blocksProgrammed_;
}

uint32_t SimBoard::flashBase() const { return flashAtZero_ ? 0 : kFlashWindow; }

bool SimBoard::inFlash(uint32_t physical) const {
    physical &= 0xFFFFF;
    return physical >= flashBase() && physical < flashBase() + kFlashWindow;
}

void SimBoard::mapFlashAtZero(bool on) {
    // The swap is its own inverse, so a second call with the same value would undo the mapping.
    if (on == flashAtZero_) return;
    // The chip selects swap: flash answers at 0, RAM at 0x80000 (and back).
    auto& m = cpuState_.memory();
    std::swap_ranges(m.begin(), m.begin() + kFlashWindow, m.begin() + kFlashWindow);
    flashAtZero_ = on;
}

// Returns false, with no reply sent, when our writer is not loaded or d names neither of its
// routines. In d the routine address is at 0, the device address at 2, and for programming the
// offset at 6 and the length at 10.
bool SimBoard::flashWriterCall(const Bytes& d) {
    RabbitCpu& c = cpuState_;
    uint32_t load = c.physical(kWriterLoad);
    const auto& m = c.memory();
    // 18 is the 10 header bytes plus the 8 of the mark, checked before any of them is read.
    if (load + 18 > m.size()) return false;
    uint32_t magic = m[load] | m[load + 1] << 8 | m[load + 2] << 16 | uint32_t{m[load + 3]} << 24;
    if (magic != kWriterMagic || std::memcmp(m.data() + load + 10, kWriterMark, 8) != 0)
        return false;
    uint16_t buffer = static_cast<uint16_t>(m[load + 4] | m[load + 5] << 8);
    uint16_t identify = static_cast<uint16_t>(m[load + 6] | m[load + 7] << 8);
    uint16_t program = static_cast<uint16_t>(m[load + 8] | m[load + 9] << 8);
    uint16_t routine = static_cast<uint16_t>(get(d, 0, 2));
    const std::vector<FlashDevice>& devices =
        flashDevices_.empty() ? std::vector<FlashDevice>{defaultFlashDevice()} : flashDevices_;
    // The device whose first byte is at the physical address, and its index.
    auto deviceAt = [&](uint32_t physical) -> int {
        // Just the first two entries have an address; a third in the list is not reachable.
        for (size_t i = 0; i < devices.size() && i < 2; ++i)
            if (flashBase() + (i == 0 ? 0 : kSecondDeviceOffset) == physical)
                return static_cast<int>(i);
        return -1;
    };
    if (routine == identify) {
        Bytes record(40, 0x00);
        int i = deviceAt(get(d, 2, 4));
        if (i < 0 || !devices[static_cast<size_t>(i)].answers) {
            // Nothing answers the probe: the bus reads erased.
            record[3] = record[4] = 0xFF;
        } else {
            const FlashDevice& f = devices[static_cast<size_t>(i)];
            record[1] = 1;
            record[2] = f.certified ? 1 : 0;
            record[3] = f.manufacturer;
            record[4] = f.device;
            put16(record, 5, f.sectorSize >= 0x10000 ? 0 : f.sectorSize);
            put32(record, 7, f.size);
            // At most 19 characters land at 13 to 31, so the zero fill at 32 ends the name.
            std::strncpy(reinterpret_cast<char*>(record.data() + 13), f.name.c_str(), 19);
        }
        reply(0x1A, record);
        return true;
    }
    if (routine != program) return false;
    uint32_t device = get(d, 2, 4), offset = get(d, 6, 4), length = get(d, 10, 2);
    int i = deviceAt(device);
    Bytes answer(8, 0x00);
    auto fail = [&](uint32_t at, uint8_t wrote, uint8_t read) {
        answer[1] = 1;
        put32(answer, 2, at);
        answer[6] = wrote;
        answer[7] = read;
    };
    // Counted before the first byte, so a block that fails counts too.
    ++blocksProgrammed_;
    // Translated once; the loop then walks consecutive physical addresses.
    uint32_t from = c.physical(buffer);
    for (uint32_t k = 0; k < length; ++k) {
        uint32_t at = device + offset + k;
        uint8_t value = m[(from + k) & 0xFFFFF];
        // The test of i comes first because a negative one must not index devices.
        if (i < 0 || offset + k >= devices[static_cast<size_t>(i)].size || !inFlash(at)) {
            // No device takes the byte: it reads back erased.
            if (value != 0xFF) {
                fail(at, value, 0xFF);
                break;
            }
            continue;
        }
        uint8_t stored =
            verifyFaults_.count(at & 0xFFFFF) ? static_cast<uint8_t>(value ^ 0x01) : value;
        // Written before the comparison, so the faulty byte and those before it stay in flash when
        // the block stops.
        c.memory()[at & 0xFFFFF] = stored;
        if (stored != value) {
            fail(at, value, stored);
            break;
        }
    }
    reply(0x1A, answer);
    return true;
}

}  // namespace board
