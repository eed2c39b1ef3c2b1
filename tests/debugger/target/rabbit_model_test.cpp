// The Rabbit interface's model of the processor, without a board: MMU translation both ways,
// registers by name, names and rates, and the flow kinds the run control reads.
#include <gtest/gtest.h>

#include <cstring>

#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/target/flash_edit_id.h"
#include "debugger/target/id_block.h"
#include "debugger/target/interface_rabbit.h"
#include "debugger/target/interface_rabbit4k.h"
#include "platform/ui/testing.h"

namespace {

// Exercises an InterfaceRabbit built on a null argument by writing raw bytes into registerImage
// and checking what it derives from them. Address tests call mmu first, because both translations
// read the mapping bytes it stores. The fixture, and so the target, is built anew for each of its
// tests, but targetAddressFormat is global and is overwritten when an interface is constructed.
// The IdBlock tests need no target: they check the checksum over a block's bytes and the
// conversion of a system block.
class RabbitModel : public ::testing::Test {
protected:
    void SetUp() override { wtesting::EnsureApplication(); }
    InterfaceRabbit target{nullptr};
    void mmu(uint8_t segsize, uint8_t dataseg, uint8_t stackseg, uint8_t xpc) {
        // The image holds these as 26 stack, 27 data, 28 sizes, 29 XPC, which is not the parameter
        // order.
        target.registerImage[28] = segsize;
        target.registerImage[27] = dataseg;
        target.registerImage[26] = stackseg;
        target.registerImage[29] = xpc;
    }
};

TEST_F(RabbitModel, LogicalAddressesMapThroughTheSegments) {
    // 0xD6 starts the data segment at 0x6000 and the stack segment at 0xD000; each base counts 4K
    // pages added to the logical address. So 0x6000 + 0x7A000 = 0x80000 and 0xD000 + 0x71000 =
    // 0x7E000. In the window 0xE000 + 0xF2000 = 0x100000, which wraps at 20 bits to 0. Inputs
    // above 0xFFFF, such as 0x12345, come back unchanged.
    mmu(0xD6, 0x7A, 0x71, 0xF2);
    struct Case {
        uint32_t logical, physical;
    } cases[] = {{0x5000, 0x5000},  {0x6000, 0x80000}, {0xCFFF, 0x86FFF}, {0xD000, 0x7E000},
                 {0xE000, 0x00000}, {0xFFFF, 0x01FFF}, {0x12345, 0x12345}};
    for (const Case& c : cases)
        EXPECT_EQ(target.LogicalToPhysical(c.logical), c.physical) << std::hex << c.logical;
}

TEST_F(RabbitModel, PhysicalAddressesMapBackOrAreOutOfReach) {
    mmu(0xD6, 0x7A, 0x71, 0x10);  // window at 0x10000 + 0xE000
    uint16_t logical = 0;
    // False means success here, with the logical address stored; true means no logical address
    // reaches this one.
    EXPECT_FALSE(target.PhysicalToLogical(0x1E000, &logical));
    EXPECT_EQ(logical, 0xE000);
    EXPECT_FALSE(target.PhysicalToLogical(0x1FFFF, &logical));
    EXPECT_EQ(logical, 0xFFFF);
    EXPECT_TRUE(target.PhysicalToLogical(0x20000, &logical));  // just past the window
    EXPECT_TRUE(target.PhysicalToLogical(0x80000, &logical));  // above the window: no other segment
    mmu(0xD6, 0x7A, 0x71, 0xF2);
    EXPECT_FALSE(target.PhysicalToLogical(0x80000, &logical));
    EXPECT_EQ(logical, 0x6000);
    // The wrapped window also covers 0x1234, as logical 0xF234, yet the address below the data
    // segment is the expected answer.
    EXPECT_FALSE(target.PhysicalToLogical(0x1234, &logical));
    EXPECT_EQ(logical, 0x1234);
    // Logical 0x9000 goes to 0x9000 + 0x7A000 = 0x83000, so nothing maps to physical 0x9000.
    EXPECT_TRUE(target.PhysicalToLogical(0x9000, &logical));  // in the data segment's place
}

TEST_F(RabbitModel, RegistersAreFoundByNameWithoutRegardToCase) {
    // Registers lie low byte first: 23 is the low half of PC, 24 the high half.
    target.registerImage[23] = 0x34;
    target.registerImage[24] = 0x92;
    target.registerImage[17] = 0xB0;
    target.registerImage[16] = 0x0C;
    value v;
    for (const char* name : {"pc", "Pc", "PC"}) {
        ASSERT_TRUE(getRegisterByName(target, name, &v)) << name;
        EXPECT_EQ(v.type, 7);
        EXPECT_EQ(v.v, 0x9234u);  // unsigned, though the high bit is set
    }
    EXPECT_FALSE(getRegisterByName(target, "BC", &v));  // the table spells it "BC "
    ASSERT_TRUE(getRegisterByName(target, "b", &v));
    EXPECT_EQ(v.type, 3);
    EXPECT_EQ(v.v, 0xB0u);
    ASSERT_TRUE(getRegisterByName(target, "C", &v));
    EXPECT_EQ(v.v, 0x0Cu);
    target.registerImage[19] = 0x11;
    target.registerImage[20] = 0x02;
    EXPECT_EQ(target.GetRegister(0), 0x0211);  // A with IP above it
}

TEST_F(RabbitModel, NamesRatesAndTheMmuRegistersFromTheImage) {
    // Must come before cpuId is set, since it checks the name given while the processor is still
    // unidentified.
    EXPECT_EQ(target.CpuName(), "Rabbit");
    target.cpuId = 0;
    EXPECT_EQ(target.CpuName(), "Rabbit 2000");
    target.cpuId = 1;
    EXPECT_EQ(target.TargetName(), "Rabbit 3000");
    EXPECT_STREQ(target.RateText(0), "460800");
    EXPECT_STREQ(target.RateText(5), "115200");
    EXPECT_STREQ(target.RateText(8), "19200");
    // Index 8 is the last rate; past it the result is null, so a caller must test it before
    // printing.
    EXPECT_EQ(target.RateText(9), nullptr);
    // Only the segment size byte is nonzero, so reading 0xFF shows that port 0x13 is answered from
    // that byte.
    mmu(0xFF, 0, 0, 0);
    EXPECT_EQ(target.ReadInternalIO(0x13), 0xFF);  // from the image, nothing asked
    EXPECT_EQ(target.registerImageSize, 30);
    EXPECT_EQ(target.registerCount, 16);
    EXPECT_TRUE(target.CanProgramFlash());
}

TEST(RabbitAddressFormat, A2000Or3000AfterA4000NarrowsTheAddressesAgain) {
    wtesting::EnsureApplication();
    { InterfaceRabbit4k wide(nullptr); }
    // The wide format outlives the interface that set it. Without this check the narrow values
    // below could pass merely as defaults.
    ASSERT_EQ(targetAddressFormat.physicalMask, 0xFFFFFFu);
    InterfaceRabbit narrow(nullptr);
    EXPECT_EQ(targetAddressFormat.instructionWindow, 6);
    EXPECT_EQ(targetAddressFormat.addressDigits, 5);
    EXPECT_STREQ(targetAddressFormat.addressFormat, "%5.5X");
    EXPECT_EQ(targetAddressFormat.logicalMask, 0xFFFFu);
    EXPECT_EQ(targetAddressFormat.physicalMask, 0xFFFFFu);
    EXPECT_EQ(targetAddressFormat.physicalSize, 0x100000u);
}

// Relative targets count from the end of the instruction: 20 02 at 0x3000 gives 0x3000 + 2 + 2 =
// 0x3004. A long jump adds its bank only inside the window: E000 with bank 05 gives 0x13000, while
// 4000 with the same bank stays 0x4000.
TEST_F(RabbitModel, InstructionLengthsAndFlowKindsForTheRunControl) {
    struct Case {
        std::vector<uint8_t> bytes;
        int length;
        uint8_t kind;
        uint32_t value;  // the branch target, physical
    } cases[] = {
        {{0xCD, 0x00, 0x40}, 3, Call, 0x4000},
        {{0xC3, 0x34, 0x12}, 3, Jump, 0x1234},
        {{0xC2, 0x34, 0x12}, 3, Branch, 0x1234},
        {{0x18, 0xFE}, 2, Jump, 0x3000},
        {{0x20, 0x02}, 2, Branch, 0x3004},
        {{0x10, 0xFE}, 2, Branch, 0x3000},
        {{0xC7, 0x00, 0xE0, 0x05}, 4, Branch, 0x13000},
        {{0xCF, 0x00, 0x40, 0x05}, 4, LongCall, 0x4000},
        {{0xC9}, 1, ReturnAlways, 0},
        {{0xC8}, 1, Return, 0},
        {{0xED, 0x4D}, 2, ReturnAlways, 0},
        {{0xED, 0x45}, 2, LongReturn, 0},
        {{0xE9}, 1, JumpHL, 0},
        {{0xDD, 0xE9}, 2, JumpIX, 0},
        {{0xFD, 0xE9}, 2, JumpIY, 0},
        {{0xEF}, 1, 12, 0},
        {{0x21, 0x00, 0x00}, 3, Sequential, 0},
        {{0xDD, 0x21, 0x00, 0x00}, 4, Sequential, 0},
        {{0x76, 0x3E, 0x05}, 3, Sequential, 0},        // ALTD LD A,5
        {{0xD3, 0x3A, 0x00, 0x00}, 4, Sequential, 0},  // IOI LD A,(0)
    };
    // With all bases zero, logical and physical addresses agree, so the expected targets can be
    // read straight from the operands.
    mmu(0xFF, 0, 0, 0);
    for (const Case& c : cases) {
        // Zero padding gives the decoder defined bytes even if it looks beyond a short
        // instruction.
        uint8_t code[8] = {};
        std::copy(c.bytes.begin(), c.bytes.end(), code);
        InstructionInfo info;
        char text[64];
        EXPECT_EQ(target.Disassemble(code, text, sizeof text, 0x3000, &info), c.length) << text;
        EXPECT_EQ(info.kind, c.kind) << text;
        // Zero in the table means no target to compare, not an expected target of 0.
        if (c.value) {
            EXPECT_EQ(info.value, c.value) << text;
        }
    }
}

TEST(IdBlock, TheChecksumFoldsCarriesAndTakesTheLengthFromTheBlock) {
    TarnwickIDBlock block{};
    std::memcpy(block.magic, "TIBM", 4);
    auto* bytes = reinterpret_cast<uint8_t*>(&block);
    // Summing starts at byte 7 and stops before length, so 8 covers a single byte and the magic
    // does not count.
    block.length = 8;
    bytes[7] = 0xFF;
    EXPECT_EQ(idBlockChecksum(&block), 0x00FF);  // an odd length adds the last byte low
    block.length = 11;
    // Two words: 0xFFFF + 0xFFFF = 0x1FFFE, and the carry added back gives 0xFFFF. Below, 0x8000 +
    // 0x8000 = 0x10000 folds to 1.
    bytes[7] = 0xFF, bytes[8] = 0xFF, bytes[9] = 0xFF, bytes[10] = 0xFF;
    EXPECT_EQ(idBlockChecksum(&block), 0xFFFF);
    bytes[7] = 0x00, bytes[8] = 0x80, bytes[9] = 0x00, bytes[10] = 0x80;
    EXPECT_EQ(idBlockChecksum(&block), 0x0001);
    std::memset(bytes + 7, 0, 32);
    block.length = 39;
    EXPECT_EQ(idBlockChecksum(&block), 0);
    idBlockSetChecksum(&block);
    EXPECT_TRUE(idBlockValid(&block));
    // A length byte from the target that is too small or too large is never summed by.
    for (uint8_t length : {0, 6, 40, 255}) {
        // 6 ends before the summed bytes begin, and 40 is one more than the full block of 39.
        block.length = length;
        EXPECT_EQ(idBlockChecksum(&block), 0) << int(length);
        EXPECT_FALSE(idBlockValid(&block)) << int(length);
    }
}

TEST(IdBlock, ASystemIdBlockConvertsIntoOurs) {
    ZWorldIDBlock system{};
    auto word = [&](int at, uint16_t v) {
        system.bytes[at] = static_cast<uint8_t>(v);
        system.bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    word(2, 0x0204);
    system.bytes[4] = 1;
    word(13, 0xBF01);
    word(17, 0x0007);
    // Sizes here count 4K units: 64 becomes 256K for the first flash, and 32 at offset 33 becomes
    // 128K for the second.
    word(19, 64);
    word(23, 128);
    word(27, 0x1F02);
    word(33, 32);
    const uint8_t mac[6] = {0x00, 0x90, 0xC2, 0x11, 0x22, 0x33};
    std::memcpy(system.bytes + 55, mac, 6);
    TarnwickIDBlock block;
    // The fill makes untouched fields visible: whatever still reads 0xEE afterwards was not
    // written by the conversion.
    std::memset(&block, 0xEE, sizeof block);
    FlashEditID::zWorldToTarnwickIDBlock(&system, &block);
    EXPECT_TRUE(idBlockHasMagic(&block));
    EXPECT_EQ(block.length, 39);
    EXPECT_EQ(uint16_t(block.checksum), 0);
    EXPECT_EQ(block.format, 1);
    EXPECT_EQ(block.vendorID, 1);
    EXPECT_EQ(uint16_t(block.productID), 0x0204);
    EXPECT_EQ(std::memcmp(block.mac1, mac, 6), 0);
    EXPECT_EQ(block.mac2[0], 0xEE);  // kept as the destination held it
    EXPECT_EQ(uint16_t(block.flash1ID), 0xBF01);
    EXPECT_EQ(uint16_t(block.flash1Type), 7);
    EXPECT_EQ(uint16_t(block.flash1SizeK), 256);
    EXPECT_EQ(uint16_t(block.flash1Sectors), 128);
    EXPECT_EQ(uint16_t(block.flash2ID), 0x1F02);
    EXPECT_EQ(uint16_t(block.flash2SizeK), 128);
}

}  // namespace
