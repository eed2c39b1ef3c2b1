// The board ID block: its checksum, the conversion of the board maker's System ID block, the
// search for that block in the board's flash, and what a connect does with each kind of block.
#include <cstring>

#include "debugger/target/flash_edit_id.h"
#include "debugger/target/id_block.h"
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

// The tests climb from arithmetic on an ID block in host memory to a whole connect. The checksum
// and conversion tests need no board. The search test plants system blocks in the simulated
// board's memory and compares what comes back with what is left at 60h. The connect tests spoil or
// erase the block at 80060h before connecting, because the connect itself raises the box and opens
// the editor that the test drives. They then check both the board's bytes and the identity the
// session took from them.
struct ChecksumCase {
    const char* name;
    uint8_t length;
    std::vector<uint8_t> data;  // from byte 7 on
    uint16_t sum;
};

TEST(IdBlockChecksum, SumsLittleEndianWordsAndFoldsTheCarries) {
    // The length counts the 7 bytes before the data, so 11 means two words. 8000h + 8000h =
    // 10000h, whose carry is added back to give 0001h; FFFFh + FFFFh = 1FFFEh gives FFFFh. With 32
    // data bytes the block is full at 39, so a length of 40 reaches past it and the sum is 0.
    const ChecksumCase cases[] = {
        {"no data", 7, {}, 0x0000},
        {"an odd length adds the last byte low", 8, {0xFF}, 0x00FF},
        {"little-endian words", 11, {0x34, 0x12, 0x01, 0x00}, 0x1235},
        {"FFFF and FFFF fold to FFFF", 11, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF},
        {"8000 and 8000 fold to 0001", 11, {0x00, 0x80, 0x00, 0x80}, 0x0001},
        {"a whole block of FF", 39, std::vector<uint8_t>(32, 0xFF), 0xFFFF},
        {"a length byte beyond the block is not summed by", 40, std::vector<uint8_t>(32, 1), 0},
    };
    for (const ChecksumCase& c : cases) {
        SCOPED_TRACE(c.name);
        TarnwickIDBlock block{};
        std::memcpy(block.magic, "TIBM", 4);
        block.length = c.length;
        std::copy(c.data.begin(), c.data.end(), reinterpret_cast<uint8_t*>(&block) + 7);
        EXPECT_EQ(idBlockChecksum(&block), c.sum);
        idBlockSetChecksum(&block);
        // The cast makes a copy, since EXPECT_EQ takes its arguments by reference.
        EXPECT_EQ(uint16_t(block.checksum), c.sum);
    }
}

TEST(IdBlockConversion, FlashSizesAreCountedInPagesOf4KIn16Bits) {
    const struct {
        uint16_t pages;
        // Pages times 4, cut to 16 bits: 64 gives 256, while 4000h gives 10000h and so 0, and
        // 4001h gives 4.
        uint16_t sizeK;
    } cases[] = {{64, 256}, {128, 512}, {0x4000, 0}, {0x4001, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        ZWorldIDBlock system{};
        system.bytes[19] = static_cast<uint8_t>(c.pages);
        system.bytes[20] = static_cast<uint8_t>(c.pages >> 8);
        system.bytes[33] = static_cast<uint8_t>(c.pages);
        system.bytes[34] = static_cast<uint8_t>(c.pages >> 8);
        TarnwickIDBlock block{};
        FlashEditID::zWorldToTarnwickIDBlock(&system, &block);
        EXPECT_EQ(uint16_t(block.flash1SizeK), c.sizeK);
        EXPECT_EQ(uint16_t(block.flash2SizeK), c.sizeK);
    }
}

// The board maker's block of `size` bytes ending with its trailer, which lies at `trailer`.
std::pair<uint32_t, std::vector<uint8_t>> systemBlock(uint32_t trailer, uint32_t size,
                                                      uint16_t product) {
    // The size must be at least 16, or the trailer's indexes would wrap below zero.
    std::vector<uint8_t> bytes(size, 0);
    bytes[2] = static_cast<uint8_t>(product), bytes[3] = static_cast<uint8_t>(product >> 8);
    bytes[4] = 1;
    // The trailer opens with the whole block's size, low byte first, and ends with 55 AA three
    // times.
    for (int i = 0; i < 4; ++i) bytes[size - 16 + i] = static_cast<uint8_t>(size >> (8 * i));
    for (int i = 0; i < 6; ++i) bytes[size - 6 + i] = i % 2 ? 0xAA : 0x55;
    // The trailer's 16 bytes are the block's last, so 132 bytes with the trailer at FFFF0h start
    // at FFF7Ch.
    return {trailer + 16 - size, bytes};
}

struct SearchCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint16_t>> trailers;  // trailer address, product
    uint32_t size;
    bool found;
    uint16_t product;
};

TEST_F(BoardSession, TheSystemIdBlockIsFoundByItsTrailer) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    const SearchCase cases[] = {
        {"trailer at BFFF0h", {{0xBFFF0, 0x0204}}, 132, true, 0x0204},
        {"trailer at FFFF0h, 132 bytes", {{0xFFFF0, 0x0207}}, 132, true, 0x0207},
        {"both: BFFF0h is looked at first",
         {{0xBFFF0, 0x0301}, {0xFFFF0, 0x0207}},
         132,
         true,
         0x0301},
        {"no trailer", {}, 132, false, 0},
        {"a size shorter than the trailer", {{0xFFFF0, 0x0207}}, 12, false, 0},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Blocks of an earlier case must not be found again; 100h bytes cover the 132 that end at
        // each place. Clearing 60h keeps an old result from passing the last comparison.
        board().writeMemory(0xBFF00, std::vector<uint8_t>(0x100, 0));
        board().writeMemory(0xFFF00, std::vector<uint8_t>(0x100, 0));
        board().writeMemory(0x60, std::vector<uint8_t>(39, 0));
        for (auto [at, product] : c.trailers) {
            auto [start, bytes] = systemBlock(at, std::max<uint32_t>(c.size, 16), product);
            // The buffer was kept at 16 bytes to hold the trailer, so only the size it states is
            // lowered to 12.
            if (c.size < 16) bytes[bytes.size() - 16] = static_cast<uint8_t>(c.size);
            board().writeMemory(start, bytes);
        }
        TarnwickIDBlock block;
        std::memset(&block, 0xEE, sizeof block);
        // Starts true so that the search has to clear it, also when it finds nothing: an absent
        // block is not a failed read.
        bool readFailed = true;
        EXPECT_EQ(findSystemIdBlock(*target, &block, &readFailed), c.found);
        EXPECT_FALSE(readFailed);
        if (!c.found) continue;
        EXPECT_TRUE(idBlockValid(&block));
        EXPECT_EQ(uint16_t(block.productID), c.product);
        EXPECT_EQ(block.mac2[0], 0);  // converted into a zeroed block
        std::vector<uint8_t> at60 = board().readMemory(0x60, sizeof block);
        EXPECT_EQ(std::memcmp(at60.data(), &block, sizeof block), 0);
    }
}

class IdBlockAtConnectEdited : public BoardSession {
protected:
    // Answers the box that opens the editor by running `inside` in it.
    void editWith(std::function<void(WDialog&)> inside) {
        // This replaces the frame's own responder, so it has to record the boxes itself. The modal
        // handler is armed before IDOK is returned, because the editor opens only after the box is
        // answered.
        WMessageBox::SetResponder([this, inside](const WMessageBoxRequest& r) {
            boxes.push_back(r);
            if (r.caption == "ID Block checksum" || r.caption == "No ID Block")
                wtesting::OnNextModal(inside);
            return IDOK;
        });
    }
    std::string notified() const {
        for (auto& m : messages)
            if (m.name == "CMDnotifyTarget") return m.text;
        return "";
    }
};

TEST_F(IdBlockAtConnectEdited, ABadChecksumIsMendedInTheEditor) {
    // One data byte changes while the stored checksum stays, so the block no longer matches its
    // sum.
    board().writeMemory(0x80060 + 20, {0x5A});
    editWith([](WDialog& d) { static_cast<WCommandButton*>(d.GetControl(127))->Click(); });
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    std::vector<uint8_t> raw = board().readMemory(0x60, 39);
    TarnwickIDBlock block;
    std::memcpy(&block, raw.data(), sizeof block);
    EXPECT_TRUE(idBlockValid(&block));
    EXPECT_EQ(block.mac2[3], 0x5A);  // what the board held, now with its sum
    EXPECT_EQ(target->boardId, 0x0101);
    EXPECT_EQ(notified(), "BL1800 - 29MHz single-board computer");
}

TEST_F(IdBlockAtConnectEdited, ABoardWithoutABlockGetsOneInItsFlash) {
    board().writeMemory(0x80060, std::vector<uint8_t>(39, 0));
    editWith([](WDialog& d) {
        // The text is read as hexadecimal and comes back below as product ID 7F00h.
        d.GetControl(106)->SetText("7F00");
        // OK programs the block at once; the programmer runs and closes by itself.
        wtesting::OnNextModal([](WDialog&) {});
        static_cast<WCommandButton*>(d.GetControl(127))->Click();
    });
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    // Read at 80060h, where the zeros were planted, to show that the block was programmed there.
    std::vector<uint8_t> raw = board().readMemory(0x80060, 39);
    TarnwickIDBlock block;
    std::memcpy(&block, raw.data(), sizeof block);
    EXPECT_TRUE(idBlockValid(&block));
    EXPECT_EQ(uint16_t(block.productID), 0x7F00);
    EXPECT_EQ(uint16_t(block.flash1ID), 0x01BF);  // as the writer found the device
    // The new ID counts for this same connect, without a second one.
    EXPECT_EQ(target->boardId, 0x7F00);
    EXPECT_EQ(notified(), "SIM3000A - Simulated Rabbit 3000A board, 512K Flash, 512K SRAM");
    EXPECT_TRUE(debugger->connected.load());
}

}  // namespace
}  // namespace ravel_test
