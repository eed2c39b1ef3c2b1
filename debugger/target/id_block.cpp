/*
 * Builds and checks the 39-byte ID block and derives it from the board maker's block.
 * findSystemIdBlock looks for a marked trailer, computes the block's start from the size in it,
 * clears the output, converts the fields, sets the checksum and writes the result to the target.
 * That order matters: the checksum covers the converted fields and the zeroed mac2, so both must
 * be final before idBlockSetChecksum runs.
 */
#include "debugger/target/id_block.h"

#include <cstring>

#include "debugger/target/target_interface.h"

uint16_t idBlockChecksum(const TarnwickIDBlock* block) {
    if (block->length < 7 || block->length > sizeof(TarnwickIDBlock)) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(block);
    // Summing starts at byte 7, behind magic, length and checksum, so storing the result does not
    // change it. Length 39 leaves 32 bytes, which are 16 little-endian words.
    unsigned n = block->length - 7u;
    uint32_t sum = 0;
    for (unsigned i = 0; i + 1 < n; i += 2) sum += bytes[7 + i] | bytes[8 + i] << 8;
    if (n & 1) sum += bytes[7 + n - 1];
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

void idBlockSetChecksum(TarnwickIDBlock* block) { block->checksum = idBlockChecksum(block); }

bool idBlockHasMagic(const TarnwickIDBlock* block) {
    return std::memcmp(block->magic, "TIBM", 4) == 0;
}

bool idBlockValid(const TarnwickIDBlock* block) {
    // The length is tested here too because idBlockChecksum gives 0 for an unusable one, which
    // would match a stored checksum of 0.
    return idBlockHasMagic(block) && block->length >= 7 &&
           block->length <= sizeof(TarnwickIDBlock) && block->checksum == idBlockChecksum(block);
}

void convertSystemIdBlock(const ZWorldIDBlock* source, TarnwickIDBlock* block) {
    const uint8_t* s = source->bytes;
    auto word = [s](int at) { return static_cast<uint16_t>(s[at] | s[at + 1] << 8); };
    std::memcpy(block->magic, "TIBM", 4);
    block->length = 39;
    block->checksum = 0;
    block->format = 1;
    block->vendorID = s[4];
    block->productID = word(2);
    std::memcpy(block->mac1, s + 55, 6);
    block->flash1ID = word(13);
    block->flash1Type = word(17);
    block->flash1SizeK = static_cast<uint16_t>(word(19) * 4);
    block->flash1Sectors = word(23);
    block->flash2ID = word(27);
    block->flash2Type = word(31);
    block->flash2SizeK = static_cast<uint16_t>(word(33) * 4);
    block->flash2Sectors = word(37);
}

bool findSystemIdBlock(TargetInterface& target, TarnwickIDBlock* converted, bool* readFailed) {
    static const uint8_t kMarker[6] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    bool ignored;
    bool& failed = readFailed ? *readFailed : ignored;
    failed = false;
    uint8_t trailer[16];
    uint32_t at = 0;
    for (uint32_t candidate : {0xBFFF0u, 0xFFFF0u}) {
        if (target.ReadBlock(candidate, trailer, 16)) return failed = true, false;
        if (std::memcmp(trailer + 10, kMarker, 6) == 0) {
            at = candidate;
            break;
        }
    }
    if (at == 0) return false;
    uint32_t size = trailer[0] | trailer[1] << 8 | trailer[2] << 16 | uint32_t{trailer[3]} << 24;
    // The block ends at at + 16, so this bound keeps its start from going below 0. Size 0x84 with
    // the trailer at 0xBFFF0 gives 0xC0000 - 0x84 = 0xBFF7C.
    if (size < 16 || size > at + 16) return false;
    ZWorldIDBlock system{};
    if (target.ReadBlock(at + 16 - size, system.bytes, sizeof system.bytes))
        return failed = true, false;
    std::memset(converted, 0, sizeof *converted);
    convertSystemIdBlock(&system, converted);
    idBlockSetChecksum(converted);
    target.WriteBlock(0x60, reinterpret_cast<const uint8_t*>(converted), sizeof *converted);
    return true;
}
