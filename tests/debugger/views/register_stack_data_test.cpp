// The register, stack and memory views' models on the simulated board: a changed register, flag
// or memory byte reaches the board and reads back, the changed-value marks follow a step, the
// stack view follows a call, and the memory view's formats, cursor and fill.
#include <gtest/gtest.h>

#include <cstring>

#include "debugger/views/data_model.h"
#include "debugger/views/register_model.h"
#include "debugger/views/stack_model.h"
#include "platform/ui/types.h"
#include "tests/debugger/views/view_session.h"

namespace ravel_test {
namespace {

class ModelSession : public ViewSession {
protected:
    int registerRow(const char* name) {
        for (int i = 0; i < target->registerCount; ++i)
            if (std::string(target->registerTable[i].name) == name ||
                std::string(target->registerTable[i].name) == std::string(name) + " ")
                return i;
        return -1;
    }
    // The register as the board holds it: the image read again from the target.
    uint32_t boardRegister(RegisterModel& model, int row) {
        std::memset(currentRegisters, 0, static_cast<size_t>(target->registerImageSize));
        EXPECT_FALSE(target->ReadRegisters());
        return model.RegisterValue(row);
    }
};

TEST_F(ModelSession, RegisterEditsReachTheBoardAndStepsMarkWhatChanged) {
    RegisterModel model(debugger);
    ASSERT_EQ(model.Rows(), 16);
    const int hl = registerRow("HL"), a = registerRow("A"), bc = registerRow("BC");
    ASSERT_GE(hl, 0);
    ASSERT_GE(a, 0);

    // Change by expression: the board's HL reads back as the value.
    model.SelectRegister(hl);
    EXPECT_FALSE(model.ChangeRegister(""));  // no value: the dialog asks again
    EXPECT_TRUE(model.ChangeRegister("0x1200+0x34"));
    EXPECT_EQ(boardRegister(model, hl), 0x1234u);
    auto lines = model.Lines(true);
    EXPECT_EQ(lines[static_cast<size_t>(hl)].name, " HL     ");
    EXPECT_EQ(lines[static_cast<size_t>(hl)].value, " 1234      ");
    EXPECT_TRUE(lines[static_cast<size_t>(hl)].selected);

    // Increment of an 8-bit register at 0xFF wraps to 0; decrement and zero of a word.
    model.SelectRegister(a);
    ASSERT_TRUE(model.ChangeRegister("0xFF"));
    model.Increment();
    EXPECT_EQ(boardRegister(model, a), 0u);
    EXPECT_EQ(model.Lines(false)[static_cast<size_t>(a)].value, " 00        ");
    model.SelectRegister(bc);
    model.Zero();
    model.Decrement();
    EXPECT_EQ(boardRegister(model, bc), 0xFFFFu);

    // A flag toggles on the board.
    model.SelectFlag(5);  // C
    const int carry = model.FlagValue(5);
    model.ToggleFlag();
    boardRegister(model, 0);
    EXPECT_EQ(model.FlagValue(5), 1 - carry);
    EXPECT_EQ(model.Lines(false)[5].flagName, " C   ");

    // After one instruction only what it changed is marked.
    debugger->AsmStepInto(true);
    ASSERT_TRUE(stopped());
    debugger->Update(0x2);
    lines = model.Lines(false);
    const int pc = target->pcIndex;
    EXPECT_TRUE(lines[static_cast<size_t>(pc)].valueChanged);
    int changed = 0;
    for (int i = 0; i < model.RegisterCount(); ++i)
        changed += lines[static_cast<size_t>(i)].valueChanged;
    EXPECT_LT(changed, 5);

    // While the target runs the values are placeholders of their width.
    debugger->running = true;
    lines = model.Lines(false);
    debugger->running = false;
    EXPECT_EQ(lines[static_cast<size_t>(a)].value, " ??        ");
    EXPECT_EQ(lines[static_cast<size_t>(hl)].value, " ????      ");
    EXPECT_EQ(lines[0].flagValue, " ?    ");
}

TEST_F(ModelSession, RegisterSelectionByKeysAndMouse) {
    RegisterModel model(debugger);
    model.SelectAt(7, 1);  // the first register's value
    EXPECT_EQ(model.SelectedRegister(), 0);
    model.OnKeyDown(VK_UP);
    EXPECT_EQ(model.SelectedRegister(), model.RegisterCount() - 1);
    model.OnKeyDown(VK_DOWN);
    EXPECT_EQ(model.SelectedRegister(), 0);
    model.SelectAt(22, 4);  // a flag
    EXPECT_EQ(model.Selected(), RegisterModel::kFlag);
    EXPECT_EQ(model.SelectedFlag(), 3);
    model.OnKeyDown(VK_LEFT);
    EXPECT_EQ(model.SelectedRegister(), 3);
    model.OnKeyDown(VK_RIGHT);
    EXPECT_EQ(model.SelectedFlag(), 3);
    model.OnKeyDown(VK_HOME);
    model.OnKeyDown(VK_UP);
    EXPECT_EQ(model.SelectedFlag(), model.FlagCount() - 1);
    model.SelectAt(2, 3);  // the names: nothing
    EXPECT_EQ(model.Selected(), RegisterModel::kNone);
}

TEST_F(ModelSession, StackViewFollowsACallAndWritesWords) {
    StackModel model(debugger);
    model.SetGeometry(24, false);
    model.Update();
    const uint32_t sp = target->GetSPPhysical();
    EXPECT_EQ(model.TopAddress(), sp + 3 * 2 + 2);
    ASSERT_EQ(model.SPRow(), 4);
    const auto& rows = model.Shown();
    char text[32];
    std::snprintf(text, sizeof text, " %05X  %04X ", sp, target->ReadWord(sp));
    EXPECT_EQ(rows[4].text.substr(0, std::strlen(text)), text);

    // Into square: the return address is on the stack at the new stack pointer row.
    const uint32_t square = entryOf("square");
    debugger->RunTo(static_cast<unsigned>(square));
    ASSERT_TRUE(stopped());
    ASSERT_EQ(target->GetPCPhysical(), square);
    model.Update();
    const uint32_t inside = target->GetSPPhysical();
    EXPECT_LT(inside, sp);
    ASSERT_GE(model.SPRow(), 0);
    EXPECT_EQ(model.Shown()[static_cast<size_t>(model.SPRow())].address, inside);
    const uint16_t returnAddress = target->ReadWord(inside);
    std::snprintf(text, sizeof text, " %05X  %04X ", inside, returnAddress);
    EXPECT_EQ(model.Shown()[static_cast<size_t>(model.SPRow())].text.substr(0, std::strlen(text)),
              text);
    EXPECT_GT(returnAddress, entryOf("main"));
    // A stop with the stack pointer in the upper third keeps the top.
    const uint32_t top = model.TopAddress();
    model.Update();
    EXPECT_EQ(model.TopAddress(), top);

    // Change data at the cursor: three words at rising addresses, nothing after them.
    model.Goto(0x1F010);
    EXPECT_EQ(model.CursorAddress(), 0x1F010u);
    const uint16_t after = target->ReadWord(0x1F016);
    model.ChangeData("1 2,3");
    EXPECT_EQ(target->ReadWord(0x1F010), 1);
    EXPECT_EQ(target->ReadWord(0x1F012), 2);
    EXPECT_EQ(target->ReadWord(0x1F014), 3);
    EXPECT_EQ(target->ReadWord(0x1F016), after);
    EXPECT_EQ(model.CursorAddress(), 0x1F010u);

    // Fill takes three items, else does nothing.
    EXPECT_FALSE(model.Fill("0x1F010, 4"));
    EXPECT_EQ(target->ReadWord(0x1F010), 1);
    EXPECT_TRUE(model.Fill("0x1F010, 4, 0xAB"));
    EXPECT_EQ(target->ReadWord(0x1F010), 0xABAB);
    EXPECT_EQ(target->ReadWord(0x1F014), 3);

    // Near address 0 the rows wrap to the top of memory, read word by word.
    model.SetGeometry(10, false);
    model.Goto(0x0004);
    EXPECT_GT(model.WordReads(), 0);
    EXPECT_EQ(model.Shown()[2].address, 0u);
    EXPECT_EQ(model.Shown()[3].address, 0xFFFFEu);
    // Ctrl+Page Up shows address 0 at the top.
    model.OnKeyDown(VK_PRIOR, false, true);
    EXPECT_EQ(model.TopAddress(), 0u);
    EXPECT_EQ(model.Shown()[1].address, 0xFFFFEu);
}

TEST_F(ModelSession, MemoryLinesFormatsChangeAndFill) {
    DataModel model(debugger);
    model.SetGeometry(50, 8, false);
    model.SetFormat(DataModel::kBytes);
    EXPECT_EQ(model.BytesPerLine(), 8);  // (50 - 10) / 4 = 10, a multiple of 4

    // A line of bytes with their characters: 0xC1 shows as 'A', 0x07 as a blank.
    const uint8_t bytes[8] = {0xC1, 0x07, 'x', 'y', 0, 0xFF, '1', '2'};
    ASSERT_FALSE(target->WriteBlock(0x1F2A0, bytes, 8));
    model.Goto(0x1F2A0);
    EXPECT_EQ(model.Lines()[0].substr(0, 8 + 8 * 3 + 1 + 8),
              " 1F2A0  C1 07 78 79 00 FF 31 32  A xy  12");
    char address[16];
    std::snprintf(address, sizeof address, "%05X", 0x1F2A8);
    EXPECT_EQ(model.Lines()[1].substr(0, 8), std::string(" ") + address + "  ");

    // Change in bytes: numbers and a string, written from the cursor on.
    model.ChangeData("1, 2 'AB'");
    uint8_t back[4] = {};
    ASSERT_FALSE(target->ReadBlock(0x1F2A0, back, 4));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{1, 2, 'A', 'B'}));
    EXPECT_EQ(model.CursorAddress(), 0x1F2A0u);

    // Words and double words at the cursor's item; the cursor moves by items.
    model.SetFormat(DataModel::kWords);
    model.Redraw(true);
    EXPECT_EQ(model.Lines()[0].substr(8, 10), "0201 4241 ");
    model.OnKeyDown(VK_RIGHT, false, false);
    EXPECT_EQ(model.CursorAddress(), 0x1F2A2u);
    model.ChangeData("0xBEEF");
    EXPECT_EQ(target->ReadWord(0x1F2A2), 0xBEEF);
    model.SetFormat(DataModel::kDWords);
    model.PlaceCursor(9, 0);
    model.ChangeData("0x11223344");
    EXPECT_EQ(target->ReadLong(0x1F2A0), 0x11223344u);
    model.Redraw(true);
    EXPECT_EQ(model.Lines()[0].substr(8, 9), "11223344 ");

    // Floats: IEEE single values.
    model.SetFormat(DataModel::kFloats);
    model.ChangeData("1.5");
    uint32_t word = target->ReadLong(0x1F2A0);
    float f;
    std::memcpy(&f, &word, 4);
    EXPECT_EQ(f, 1.5f);
    model.Redraw(true);
    EXPECT_EQ(model.Lines()[0].substr(8, 13), "1.5          ");

    // Fill needs three items.
    EXPECT_FALSE(model.Fill("0x1F2A0 8"));
    EXPECT_TRUE(model.Fill("0x1F2A0 8 0x5A"));
    ASSERT_FALSE(target->ReadBlock(0x1F2A0, back, 4));
    EXPECT_EQ(back[3], 0x5A);

    // Page keys: Page Up from 0x800 stops at 0; Ctrl+Page Down shows the last page.
    model.SetFormat(DataModel::kBytes);
    model.Goto(0x800);
    model.SetGeometry(50, 8, false);
    model.OnKeyDown(VK_PRIOR, true, false);
    EXPECT_EQ(model.TopAddress(), 0u);
    model.OnKeyDown(VK_NEXT, false, true);
    EXPECT_EQ(model.TopAddress(), 0x100000u - 8 * 8);
    // The status line names the symbol at the cursor.
    model.Goto(entryOf("main"));
    EXPECT_NE(model.StatusText().find("main"), std::string::npos) << model.StatusText();
}

}  // namespace
}  // namespace ravel_test
