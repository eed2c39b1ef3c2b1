// The disassembly view's rows on the simulated board: the program with its source lines and
// labels, the program-counter row following a step, the fill that reads but does not rebuild
// when memory is unchanged, breakpoints, Set PC here, and code assembled into memory.
#include <gtest/gtest.h>

#include <algorithm>

#include "debugger/core/breakpoints.h"
#include "debugger/views/assembly_model.h"
#include "platform/ui/types.h"
#include "tests/debugger/views/view_session.h"

namespace ravel_test {
namespace {

class AssemblyRows : public ViewSession {
protected:
    void SetUp() override {
        ViewSession::SetUp();
        if (HasFatalFailure()) return;
        model = std::make_unique<AssemblyModel>(debugger);
        model->sourceLine = [this](const std::string& p, int line) { return sourceLine(p, line); };
        model->SetGeometry(24, false, 80);
        model->ShowAddress(target->GetPCPhysical(), true);
        model->ShowPC();
    }

    // The index among the shown rows of the first one whose text holds the words.
    int shownRowWith(const std::string& words) const {
        const auto& shown = model->Shown();
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].text.find(words) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    const AssemblyModel::Row* rowAt(uint32_t address, bool instruction) const {
        for (const auto& r : model->Rows())
            if (r.address == address && r.isInstruction == instruction) return &r;
        return nullptr;
    }

    std::unique_ptr<AssemblyModel> model;
};

TEST_F(AssemblyRows, ShowsSourceLinesLabelsAndThePCRowAndFollowsAStep) {
    const uint32_t pc = target->GetPCPhysical();
    ASSERT_GE(model->PCRow(), 0);
    const auto& pcRow = model->Shown()[static_cast<size_t>(model->PCRow())];
    EXPECT_EQ(pcRow.address, pc);
    EXPECT_EQ(pcRow.role, AssemblyModel::kPC);
    // The cursor went onto the program-counter row.
    EXPECT_EQ(model->CursorRow(), model->PCRow());

    // The loop's line: a blank, the number in five columns, 14 blanks, the text with its tab
    // turned into a blank and its white space stripped; above the instruction that starts it.
    const uint32_t line7 = addressOf("main.c", 7);
    const AssemblyModel::Row* source = rowAt(line7, false);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->text,
              std::string(" ") + "    7" + std::string(14, ' ') + "sum += square(i);");
    auto at = std::find_if(model->Rows().begin(), model->Rows().end(),
                           [&](const auto& r) { return &r == source; });
    ASSERT_NE(at + 1, model->Rows().end());
    EXPECT_TRUE((at + 1)->isInstruction);
    EXPECT_EQ((at + 1)->address, line7);
    // Never two source or label rows in a row.
    for (size_t i = 1; i < model->Rows().size(); ++i)
        EXPECT_FALSE(!model->Rows()[i].isInstruction && !model->Rows()[i - 1].isInstruction) << i;

    // The call's target operand is the called function's name.
    const uint32_t square = entryOf("square");
    ASSERT_NE(square, 0u);
    bool callShown = false;
    for (const auto& r : model->Rows())
        if (r.isInstruction && r.address >= line7 && r.text.find("square") != std::string::npos &&
            r.text.find("CALL") != std::string::npos)
            callShown = true;
    EXPECT_TRUE(callShown);

    // A step over the source line: the mark moves to the new program counter; the status shows
    // the cursor's address.
    debugger->StepOver();
    ASSERT_TRUE(stopped());
    const uint32_t next = target->GetPCPhysical();
    ASSERT_NE(next, pc);
    model->ShowPC();
    ASSERT_GE(model->PCRow(), 0);
    EXPECT_EQ(model->Shown()[static_cast<size_t>(model->PCRow())].address, next);
    int marked = 0;
    for (const auto& r : model->Shown()) marked += r.role == AssemblyModel::kPC;
    EXPECT_EQ(marked, 1);
    char address[16];
    std::snprintf(address, sizeof address, "%05X", next);
    EXPECT_EQ(model->StatusText().rfind(std::string("Cursor at: ") + address, 0), 0u)
        << model->StatusText();

    // While the target runs the mark disappears.
    model->Refresh();
    for (const auto& r : model->Shown()) EXPECT_NE(r.role, AssemblyModel::kPC);
}

TEST_F(AssemblyRows, FillsRebuildRowsOnlyWhenMemoryOrTheSourceStateChanged) {
    const int fills = model->Fills();
    model->Locate(target->GetPCPhysical());
    EXPECT_EQ(model->Fills(), fills);  // same bytes: read and compared only
    // One byte of the buffered range changes on the board (a NOP over NOP keeps the code).
    const uint32_t at = model->Rows()[150].address;
    const uint8_t old = target->ReadByte(at);
    ASSERT_FALSE(target->WriteByte(at, static_cast<uint8_t>(old ^ 0xFF)));
    model->Locate(target->GetPCPhysical());
    EXPECT_EQ(model->Fills(), fills + 1);
    ASSERT_FALSE(target->WriteByte(at, old));
    // The refresh always rebuilds.
    model->Update();
    EXPECT_EQ(model->Fills(), fills + 2);
    // Without debug information the rows are instructions only.
    debugger->debugInfoLoaded = false;
    model->Locate(target->GetPCPhysical());
    EXPECT_EQ(model->Fills(), fills + 3);
    for (const auto& r : model->Rows()) EXPECT_TRUE(r.isInstruction);
    debugger->debugInfoLoaded = true;
}

TEST_F(AssemblyRows, KeysAndScrollingMoveTheCursorAndThePage) {
    // Page Up at address 0 stays at address 0.
    model->OnKeyDown(VK_PRIOR, false, true);
    EXPECT_EQ(model->TopAddress(), 0u);
    EXPECT_EQ(model->BufferStart(), 0u);
    model->OnKeyDown(VK_PRIOR, false, false);
    EXPECT_EQ(model->TopAddress(), 0u);
    EXPECT_EQ(model->TopRow(), 0);

    // Down to the last row, then one more scrolls by one instruction.
    model->OnKeyDown(VK_HOME, false, false);
    EXPECT_EQ(model->CursorRow(), 0);
    for (int i = 0; i < model->LastRow(); ++i) model->OnKeyDown(VK_DOWN, false, false);
    EXPECT_EQ(model->CursorRow(), model->LastRow());
    const uint32_t second = model->Rows()[1].address;
    model->OnKeyDown(VK_DOWN, false, false);
    EXPECT_EQ(model->CursorRow(), model->LastRow());
    EXPECT_EQ(model->TopAddress(), second);

    // Page Down and back up return to the same top.
    const uint32_t top = model->TopAddress();
    model->OnKeyDown(VK_NEXT, false, false);
    EXPECT_GT(model->TopAddress(), top);
    model->OnKeyDown(VK_PRIOR, false, false);
    EXPECT_EQ(model->TopAddress(), top);

    // Shift+Page Down moves by 0x400 bytes, Shift+Page Up back.
    model->OnKeyDown(VK_NEXT, true, false);
    EXPECT_EQ(model->TopAddress(), top + 0x400);
    model->OnKeyDown(VK_PRIOR, true, false);
    EXPECT_EQ(model->TopAddress(), top);

    // Scrolling up from the program counter shows the instruction that comes before it.
    const uint32_t main = entryOf("main");
    model->Goto(main);
    EXPECT_EQ(model->TopAddress(), main);
    model->ScrollRows(-1);
    EXPECT_LT(model->TopAddress(), main);
    model->ScrollRows(1);
    EXPECT_EQ(model->TopAddress(), main);

    // The end of memory: the last page ends there.
    model->OnKeyDown(VK_END, false, true);
    EXPECT_GE(model->TopAddress(), 0x100000u - 24 * 6 - 8);
    for (const auto& r : model->Shown()) EXPECT_GE(r.address, model->TopAddress());
}

TEST_F(AssemblyRows, BreakpointAtTheCursorSetPCHereAndChangeCode) {
    // The cursor on main's line 9: toggle a breakpoint there.
    const uint32_t line9 = addressOf("main.c", 9);
    model->Goto(line9);
    int row = -1;
    for (size_t i = 0; i < model->Shown().size(); ++i)
        if (model->Shown()[i].address == line9 && model->Rows()[model->TopRow() + i].isInstruction)
            row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    model->ClickRow(row);
    EXPECT_EQ(model->CursorAddress(), line9);
    model->ToggleBreakpoint();
    EXPECT_TRUE(Breakpoint::FindAtAddress(line9));
    EXPECT_EQ(model->Shown()[static_cast<size_t>(row)].role, AssemblyModel::kBreakpoint);
    // The program runs to it.
    debugger->Run();
    ASSERT_TRUE(stopped());
    EXPECT_EQ(target->GetPCPhysical(), line9);
    model->ShowPC();
    EXPECT_EQ(model->Shown()[static_cast<size_t>(model->PCRow())].role,
              AssemblyModel::kPCBreakpoint);
    model->ToggleBreakpoint();
    EXPECT_FALSE(Breakpoint::FindAtAddress(model->CursorAddress()));

    // Set PC here on main's entry: the board's PC follows.
    const uint32_t main = entryOf("main");
    model->Goto(main);
    model->ClickRow(0);
    ASSERT_EQ(model->CursorAddress(), main);
    EXPECT_EQ(model->SetPCHere(), 0);
    target->ReadRegisters();
    EXPECT_EQ(target->GetPCPhysical(), main);
    EXPECT_EQ(model->Shown()[static_cast<size_t>(model->PCRow())].address, main);

    // Assembling into memory: an invalid text is refused with 512, a valid one reaches the
    // board and the cursor moves one row down.
    model->Goto(0x1F000);
    model->ClickRow(2);
    const uint32_t at = model->CursorAddress();
    EXPECT_EQ(model->ChangeCode("frobnicate a"), 512);
    EXPECT_EQ(model->ChangeCode(""), 512);
    EXPECT_EQ(model->ChangeCode("ld a,0x5A"), 0);
    uint8_t bytes[2] = {};
    ASSERT_FALSE(target->ReadBlock(at, bytes, 2));
    EXPECT_EQ(bytes[0], 0x3E);
    EXPECT_EQ(bytes[1], 0x5A);
    EXPECT_EQ(model->CursorRow(), 3);
    EXPECT_NE(model->Shown()[2].text.find("5A"), std::string::npos) << model->Shown()[2].text;
}

}  // namespace
}  // namespace ravel_test

namespace ravel_test {
namespace {

// A module's own variable and function and a global array, reached by address: the names of
// symbols that start at an operand's address stand in the disassembly, file-static ones as the
// globals; an address inside a symbol shows as a number.
const char kStaticsMain[] =
    "static int counter;\n"
    "int pair[2];\n"
    "static int bump(int by) {\n"
    "    counter += by;\n"
    "    return counter;\n"
    "}\n"
    "int main(void) {\n"
    "    bump(2);\n"
    "    pair[1] = 3;\n"
    "    return counter;\n"
    "}\n";

class FileStaticNames : public BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        if (HasFatalFailure()) return;
        const std::string folder = (std::filesystem::current_path() / "statics").string();
        const std::string failure = buildDebugProgram(folder, {{"main.c", kStaticsMain}}, "statics");
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        debugger->Load(folder + "/statics", kLoadAll);
        ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
        ASSERT_TRUE(debugger->debugInfoLoaded.load());
        ASSERT_TRUE(waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); },
            5000));
    }
};

TEST_F(FileStaticNames, OperandsAreNamedBySymbolsThatStartThere) {
    DebugInfo& info = *debugger->debugInfo;
    // The symbols by their C names ('_' or '$' before them, as the compiler writes them).
    auto staticNamed = [&](const std::string& c) {
        for (int i = 0; i < info.fileStatics.Count(); ++i) {
            const std::string& name = info.fileStatics.ByName(i)->name;
            if (name.size() == c.size() + 1 && name.substr(1) == c) return name;
        }
        return std::string();
    };
    const std::string counter = staticNamed("counter"), bump = staticNamed("bump");
    ASSERT_FALSE(counter.empty());
    ASSERT_FALSE(bump.empty());
    uint32_t mainEntry = 0;
    for (const char* name : {"_main", "$main"})
        if (const debug_function* f = info.functions.FindByName(name)) mainEntry = f->entry;
    ASSERT_NE(mainEntry, 0u);
    AssemblyModel model(debugger);
    model.SetGeometry(40, false, 80);
    model.ShowAddress(mainEntry, true);
    std::string rows;
    for (const auto& r : model.Rows())
        if (r.isInstruction && r.address >= mainEntry) rows += r.text + "\n";
    // The variable is an operand of its load, the function the call's target; the array's
    // second element starts no symbol.
    EXPECT_NE(rows.find(counter), std::string::npos) << rows;
    EXPECT_NE(rows.find(bump), std::string::npos) << rows;
    EXPECT_EQ(rows.find("+0x"), std::string::npos) << rows;
}

}  // namespace
}  // namespace ravel_test
