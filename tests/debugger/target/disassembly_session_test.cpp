// Patching code on the simulated board as the disassembly view does: a typed line is assembled
// through the Rabbit interface, written to the target, read back and shown.
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

class Disassembly : public BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        ASSERT_EQ(connectToRunningKernel(), kConnected);
    }

    // Assembles the line at the address, writes it and answers the listing line read back.
    std::string patch(const char* line, uint32_t address, int expected) {
        uint8_t out[8];
        int n = target->Assemble(line, out, address);
        EXPECT_EQ(n, expected) << line;
        if (n <= 0) return "";
        EXPECT_FALSE(target->WriteBlock(address, out, static_cast<uint32_t>(n)));
        uint8_t code[8] = {};
        EXPECT_FALSE(target->ReadBlock(
            address, code, static_cast<uint32_t>(targetAddressFormat.instructionWindow)));
        char text[80];
        InstructionInfo info;
        EXPECT_EQ(target->Disassemble(code, text, sizeof text, address, &info), n);
        return text;
    }
};

TEST_F(Disassembly, TypedLinesGoToTheTargetAndComeBackAsListingLines) {
    EXPECT_EQ(patch("ld hl,1234", 0x1100, 3), " 01100  213412      LD              HL,1234");
    EXPECT_EQ(patch("JR 1100", 0x1103, 2), " 01103  18FB        JR              01100");
    EXPECT_EQ(patch("ioi ld a,(hl)", 0x1105, 2), " 01105  D37E        IOI LD          A,(HL)");
    EXPECT_EQ(patch("LJP 12345", 0x1107, 4), " 01107  C745E304    LJP             12345");
    // Refused lines write nothing.
    EXPECT_EQ(patch("JR 1300", 0x1103, 0), "");
    EXPECT_EQ(patch("ld a , b", 0x1103, 0), "");
    EXPECT_EQ(board().readMemory(0x1103, 2), (std::vector<uint8_t>{0x18, 0xFB}));
}

}  // namespace
}  // namespace ravel_test
