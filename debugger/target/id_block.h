#pragma once
// The 39-byte board ID block in target flash, its checksum, and the conversion of the board
// maker's System ID block into it.
#include <cstdint>

class TargetInterface;

#pragma pack(push, 1)
struct TarnwickIDBlock {
    uint8_t magic[4];
    uint8_t length;
    uint16_t checksum;
    uint8_t format;
    uint8_t vendorID;
    uint16_t productID;
    uint8_t mac1[6];
    uint8_t mac2[6];
    uint16_t flash1ID;
    uint16_t flash1Type;
    uint16_t flash1SizeK;
    uint16_t flash1Sectors;
    uint16_t flash2ID;
    uint16_t flash2Type;
    uint16_t flash2SizeK;
    uint16_t flash2Sectors;
};
#pragma pack(pop)
static_assert(sizeof(TarnwickIDBlock) == 39);

// The board maker's block as read from the target (its first 115 bytes).
struct ZWorldIDBlock {
    uint8_t bytes[115];
};

// The checksum over the length the block's own length byte gives; 0 for a length byte below 7
// or above 39, which no block of ours has and which would make the sum read past the block.
uint16_t idBlockChecksum(const TarnwickIDBlock* block);
void idBlockSetChecksum(TarnwickIDBlock* block);
// Magic "TIBM", a usable length and the stored checksum right.
bool idBlockHasMagic(const TarnwickIDBlock* block);
bool idBlockValid(const TarnwickIDBlock* block);

// Fills the block from the System ID block (all but mac2); the checksum is left 0. The editor
// exports it as FlashEditID::zWorldToTarnwickIDBlock.
void convertSystemIdBlock(const ZWorldIDBlock* source, TarnwickIDBlock* block);

// Looks for the System ID block (trailer at 0xBFFF0, then 0xFFFF0), converts it and writes the
// converted block to 0x60. True with the block when found; false on no block or a failed read,
// which readFailed (when given) tells apart.
bool findSystemIdBlock(TargetInterface& target, TarnwickIDBlock* converted,
                       bool* readFailed = nullptr);
