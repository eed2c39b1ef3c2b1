// What differs by target family: the Rabbit 4000's six-digit addresses, longer instructions and
// 32-bit registers, and the Z180 serial kernel's register table, each on its simulated board.
#include <gtest/gtest.h>

#include <cstring>

#include "debugger/views/assembly_model.h"
#include "debugger/views/data_model.h"
#include "debugger/views/register_model.h"
#include "tests/debugger/target/board_session_fixture.h"
#include "tests/debugger/target/z180_session_fixture.h"

namespace ravel_test {
namespace {

int rowNamed(TargetInterface* t, const std::string& name) {
    for (int i = 0; i < t->registerCount; ++i) {
        std::string n = t->registerTable[i].name;
        n.erase(n.find_last_not_of(' ') + 1);
        if (n == name) return i;
    }
    return -1;
}

class Rabbit4kViews : public BoardSession {
protected:
    Rabbit4kViews() {
        boardName = "rabbit4000";
        rabbit4000 = true;
    }
    void SetUp() override {
        BoardSession::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        t = debugger->interface;
    }
    TargetInterface* t = nullptr;
};

TEST_F(Rabbit4kViews, SixDigitAddressesAndThirtyTwoBitRegisters) {
    // Memory lines and the cursor text carry six digits.
    const uint8_t bytes[4] = {0x41, 0x42, 0x43, 0x44};
    ASSERT_FALSE(t->WriteBlock(0x1F2A00, bytes, 4));
    DataModel data(debugger);
    data.SetGeometry(50, 4, false);
    data.SetFormat(DataModel::kBytes);
    data.Goto(0x1F2A00);
    EXPECT_EQ(data.Lines()[0].substr(0, 21), " 1F2A00  41 42 43 44 ");
    EXPECT_EQ(data.StatusText(), "Cursor at: 1F2A00");

    // The disassembly from an address beyond 64K: rows in six digits, in order.
    AssemblyModel code(debugger);
    code.SetGeometry(16, false, 80);
    code.ShowAddress(0x1F2A00, true);
    ASSERT_TRUE(code.BufferValid());
    EXPECT_EQ(code.Shown()[0].address, 0x1F2A00u);
    EXPECT_EQ(code.Shown()[0].text.substr(0, 7), " 1F2A00");
    for (size_t i = 1; i < code.Shown().size(); ++i)
        EXPECT_GT(code.Shown()[i].address, code.Shown()[i - 1].address);

    // BCDE shows its high half first; Zero clears all 32 bits on the board.
    RegisterModel regs(debugger);
    const int bcde = rowNamed(t, "BCDE");
    ASSERT_GE(bcde, 0);
    regs.SelectRegister(bcde);
    ASSERT_TRUE(regs.ChangeRegister("0x12345678"));
    EXPECT_EQ(regs.Lines(false)[static_cast<size_t>(bcde)].value, " 1234 5678 ");
    std::memset(currentRegisters, 0, static_cast<size_t>(t->registerImageSize));
    ASSERT_FALSE(t->ReadRegisters());
    EXPECT_EQ(regs.RegisterValue(bcde), 0x12345678u);
    regs.Zero();
    std::memset(currentRegisters, 0xFF, static_cast<size_t>(t->registerImageSize));
    ASSERT_FALSE(t->ReadRegisters());
    EXPECT_EQ(regs.RegisterValue(bcde), 0u);
}

class Z180Views : public Z180Session {
protected:
    void SetUp() override {
        Start("z180", kZ180Serial);
        if (HasFatalFailure()) return;
        ASSERT_EQ(debugger->Connect(1, 115200), kConnected);
    }
};

TEST_F(Z180Views, TheSerialKernelsRegistersChangeOnTheBoard) {
    RegisterModel regs(debugger);
    EXPECT_EQ(regs.RegisterCount(), target->registerCount);
    EXPECT_EQ(regs.Rows(), std::max(target->registerCount, target->flagCount));
    const int hl = rowNamed(target, "HL");
    ASSERT_GE(hl, 0);
    regs.SelectRegister(hl);
    ASSERT_TRUE(regs.ChangeRegister("0xBEEF"));
    std::memset(currentRegisters, 0, static_cast<size_t>(target->registerImageSize));
    ASSERT_FALSE(target->ReadRegisters());
    EXPECT_EQ(regs.RegisterValue(hl), 0xBEEFu);
    EXPECT_EQ(regs.Lines(false)[static_cast<size_t>(hl)].value, " BEEF      ");
    // Five-digit addresses in the memory view.
    DataModel data(debugger);
    data.SetGeometry(50, 4, false);
    data.Goto(0x8000);
    EXPECT_EQ(data.Lines()[0].substr(0, 8), " 08000  ");
}

}  // namespace
}  // namespace ravel_test
