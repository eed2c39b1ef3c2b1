// The four views as windows in the IDE's frame, on the simulated board: opened through the
// Debugger's openers, driven by their buttons, keys, clicks and popups, with an image of each.
#include <gtest/gtest.h>

#include <deque>

#include "common/popup_menu_accel.h"
#include "debugger/core/breakpoints.h"
#include "debugger/views/view_assembly.h"
#include "debugger/views/view_data.h"
#include "debugger/views/view_registers.h"
#include "debugger/views/view_stack.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "tests/debugger/views/view_session.h"

namespace ravel_test {
namespace {

class BoardViews : public ViewSession {
protected:
    void TearDown() override {
        wtesting::detail::modalHook() = nullptr;
        ViewSession::TearDown();
    }
    // The next input boxes take these answers, one each, with OK; a box with none left is
    // cancelled. Each box's title, prompt and first text are logged.
    void answer(std::deque<std::string> texts) {
        answers = std::move(texts);
        arm();
    }
    void arm() {
        wtesting::OnNextModal([this](WDialog& d) {
            auto* input = static_cast<WComboBox*>(wtesting::FindByName(d, "_input"));
            WWindow* prompt = wtesting::FindByName(d, "_prompt");
            ASSERT_NE(input, nullptr);
            ASSERT_NE(prompt, nullptr);
            asked.push_back(d.GetText() + "|" + prompt->GetText() + "|" + input->GetText());
            const bool ok = !answers.empty();
            if (ok) {
                input->SetText(answers.front());
                answers.pop_front();
            }
            if (!answers.empty()) arm();
            static_cast<WCommandButton*>(wtesting::FindByName(d, ok ? "OkButton" : "CancelButton"))
                ->Click();
        });
    }
    std::string mru(const std::string& key) {
        return debugger->profile.GetString(key, "MRU0", "", "WIN.INI");
    }
    template <class View>
    View* open(DebugWindow* w) {
        auto* v = dynamic_cast<View*>(w);
        EXPECT_NE(v, nullptr);
        wtesting::ProcessEvents();
        return v;
    }
    void save(WWindow& w, const char* name) {
        wtesting::ProcessEvents();
        EXPECT_TRUE(wtesting::SaveImage(w, std::string(ORVANE_TEST_OUTPUT_DIR) + "/" + name));
    }
    // The colour of a row of a view's text area, a few characters in.
    WColor rowColour(TextRowsView& v, int row, int column = 12) {
        WPoint p{column * v.CharWidth() + 2, row * v.LineHeight() + v.LineHeight() / 2};
        return wtesting::PixelAt(*v.Area(), p);
    }

    std::deque<std::string> answers;
    std::vector<std::string> asked;
};

TEST_F(BoardViews, DisassemblyShowsTheProgramAndFollowsAStep) {
    auto* view = open<ViewAssembly>(debugger->OpenAssembly(nullptr));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetText(), "Assembly");
    EXPECT_EQ(debugger->OpenAssembly(nullptr), nullptr);  // one view; the open one comes forward
    AssemblyModel& m = view->Model();
    ASSERT_GE(m.PCRow(), 0);
    const uint32_t pc = target->GetPCPhysical();
    EXPECT_EQ(m.Shown()[static_cast<size_t>(m.PCRow())].address, pc);
    EXPECT_EQ(rowColour(*view, m.PCRow(), 60), WColor(0, 0, 255));  // AsmPC's background
    bool sourceShown = false;
    for (const auto& r : m.Shown()) sourceShown |= r.text.find("int sum = 0;") != std::string::npos;
    EXPECT_TRUE(sourceShown);
    save(*view, "view-assembly.png");

    // The step button: the program-counter mark follows the stop.
    view->Tool(ViewAssembly::kStepOver)->Click();
    ASSERT_TRUE(stopped());
    ASSERT_TRUE(waitFor(
        [&] { return m.PCRow() >= 0 && m.Shown()[static_cast<size_t>(m.PCRow())].address != pc; }));
    EXPECT_EQ(m.Shown()[static_cast<size_t>(m.PCRow())].address, target->GetPCPhysical());

    // The run buttons grey while the target runs.
    debugger->GrayRunFunctions(true, true);
    EXPECT_TRUE(view->Tool(ViewAssembly::kStop)->IsEnabled());
    EXPECT_FALSE(view->Tool(ViewAssembly::kRun)->IsEnabled());
    EXPECT_FALSE(view->Popup()->FindItem(ViewAssembly::kSetPC)->IsEnabled());
    debugger->GrayRunFunctions(false, false);
    EXPECT_FALSE(view->Tool(ViewAssembly::kStop)->IsEnabled());
    EXPECT_TRUE(view->Tool(ViewAssembly::kRun)->IsEnabled());

    // A typed character starts Change code; a wrong instruction asks again after message 512.
    m.Goto(0x1F000);
    m.ClickRow(0);
    answer({"frob", "nop"});
    wtesting::TypeText(*view->Area(), "l");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Change code|Enter assembly code|l");
    // Asked again with no start: the field shows the latest remembered answer.
    EXPECT_EQ(asked[1], "Change code|Enter assembly code|frob");
    EXPECT_EQ(mru("MRUasm"), "nop");
    EXPECT_TRUE(sawBox("Illegal opcode or operand syntax."));
    EXPECT_EQ(target->ReadByte(0x1F000), 0x00);

    // Goto through the popup's accelerator (Ctrl+G) and the address prompt.
    answer({"0x1F100"});
    view->Popup()->FindItem(ViewAssembly::kGoto)->Click();
    EXPECT_EQ(m.TopAddress(), 0x1F100u);
    EXPECT_EQ(view->StatusText(0).rfind("Cursor at: 1F1", 0), 0u) << view->StatusText(0);
    EXPECT_EQ(mru("MRUaddr"), "0x1F100");

    // The desktop words: top address and cursor row come back in a new view.
    m.ClickRow(3);
    FILE* desktop = std::tmpfile();
    view->SaveState(desktop);
    view->Close();
    wtesting::ProcessEvents();
    EXPECT_EQ(ViewAssembly::current, nullptr);
    std::rewind(desktop);
    view = open<ViewAssembly>(debugger->OpenAssembly(desktop));
    std::fclose(desktop);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Model().TopAddress(), 0x1F100u);
    EXPECT_EQ(view->Model().CursorRow(), 3);
}

TEST_F(BoardViews, RegisterViewEditsReachTheBoard) {
    auto* view = open<ViewRegisters>(debugger->OpenRegisters());
    ASSERT_NE(view, nullptr);
    RegisterModel& m = view->Model();
    // HL by a double click on its value and the prompt.
    answer({"0x4321"});
    const WPoint hlValue{8 * view->CharWidth(), 3 * view->LineHeight() + 2};
    wtesting::Click(*view->Area(), hlValue, true);
    EXPECT_EQ(m.SelectedRegister(), 3);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Change register|Value|");
    EXPECT_EQ(mru("MRUreg"), "0x4321");
    target->ReadRegisters();
    EXPECT_EQ(target->GetRegister(3), 0x4321);
    // Ctrl+I increments the selected register on the board.
    view->Popup()->FindItem(ViewRegisters::kIncrement)->Click();
    target->ReadRegisters();
    EXPECT_EQ(target->GetRegister(3), 0x4322);
    // Changed values are drawn red, the others black.
    debugger->AsmStepInto(true);
    ASSERT_TRUE(stopped());
    wtesting::ProcessEvents();
    save(*view, "view-registers.png");
    EXPECT_TRUE(m.Lines(false)[static_cast<size_t>(target->pcIndex)].valueChanged);
}

TEST_F(BoardViews, StackViewFollowsTheStackPointer) {
    auto* view = open<ViewStack>(debugger->OpenStack(nullptr));
    ASSERT_NE(view, nullptr);
    StackModel& m = view->Model();
    debugger->Update(0xFFF);
    wtesting::ProcessEvents();
    ASSERT_GE(m.SPRow(), 0);
    EXPECT_EQ(m.Shown()[static_cast<size_t>(m.SPRow())].address, target->GetSPPhysical());
    EXPECT_EQ(rowColour(*view, m.SPRow(), 16), WColor(0, 0, 255));  // StackSP's background
    // Into square: the view follows the pushed return address.
    debugger->RunTo(static_cast<unsigned>(entryOf("square")));
    ASSERT_TRUE(stopped());
    ASSERT_TRUE(waitFor([&] {
        return m.SPRow() >= 0 &&
               m.Shown()[static_cast<size_t>(m.SPRow())].address == target->GetSPPhysical();
    }));
    save(*view, "view-stack.png");
    // Change data at the cursor through the popup.
    answer({"0x1F000"});
    view->Popup()->FindItem(ViewStack::kGoto)->Click();
    EXPECT_EQ(m.TopAddress(), 0x1F000u);
    answer({"0x1111 0x2222"});
    view->Popup()->FindItem(ViewStack::kChange)->Click();
    EXPECT_EQ(asked.back(), "Change data|Enter data bytes at 1F000|");
    EXPECT_EQ(mru("MRUdata"), "0x1111 0x2222");
    EXPECT_EQ(target->ReadWord(0x1F000), 0x1111);
    EXPECT_EQ(target->ReadWord(0x1F002), 0x2222);
    // The refresh after the change brings the stack pointer back into view.
    EXPECT_EQ(m.Shown()[static_cast<size_t>(m.SPRow())].address, target->GetSPPhysical());
}

TEST_F(BoardViews, MemoryViewsChangeFillAndFormats) {
    auto* view = open<ViewData>(debugger->OpenData(nullptr));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetText(), "Data");
    DataModel& m = view->Model();
    answer({"0x1F200"});
    view->Popup()->FindItem(ViewData::kGoto)->Click();
    EXPECT_EQ(m.TopAddress(), 0x1F200u);
    // Typing 5 opens Change data with the digit; the bytes reach the board.
    answer({"0x55 0x66 \"hi\""});
    wtesting::TypeText(*view->Area(), "5");
    EXPECT_EQ(asked.back(), "Change data|Enter data bytes at 1F200|5");
    EXPECT_EQ(mru("MRUval"), "0x55 0x66 \"hi\"");
    uint8_t bytes[4] = {};
    ASSERT_FALSE(target->ReadBlock(0x1F200, bytes, 4));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x55, 0x66, 'h', 'i'}));
    ASSERT_TRUE(waitFor([&] { return m.Lines()[0].find("55 66 68 69") != std::string::npos; }));
    // Fill through the popup.
    answer({"0x1F204, 4, 0xEE"});
    view->Popup()->FindItem(ViewData::kFill)->Click();
    EXPECT_EQ(target->ReadByte(0x1F207), 0xEE);
    EXPECT_NE(m.Lines()[0].find("EE EE EE EE"), std::string::npos) << m.Lines()[0];
    // No emulator: no memory-access breakpoints in the popup.
    EXPECT_EQ(view->Popup()->FindItem(ViewData::kBreakWritten), nullptr);
    save(*view, "view-data-bytes.png");
    view->Popup()->FindItem(ViewData::kBytes + 1)->Click();
    EXPECT_EQ(m.FormatIndex(), DataModel::kWords);
    EXPECT_EQ(view->StatusText(1), "Words");
    EXPECT_NE(m.Lines()[0].find("6655 6968 "), std::string::npos) << m.Lines()[0];
    save(*view, "view-data-words.png");

    // A second view is "Data 2"; after the first closes the other is "Data".
    auto* second = open<ViewData>(debugger->OpenAnotherData(nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetText(), "Data 2");
    view->Close();
    wtesting::ProcessEvents();
    EXPECT_EQ(second->GetText(), "Data");
    EXPECT_EQ(ViewData::First(), second);
}

}  // namespace
}  // namespace ravel_test
