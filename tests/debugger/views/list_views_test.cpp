// The breakpoints view and the program view over a program on the simulated board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "debugger/core/breakpoints.h"
#include "debugger/core/debug_info.h"
#include "debugger/core/value.h"
#include "debugger/views/view_breakpoints.h"
#include "debugger/views/view_program.h"
#include "tests/debugger/views/views_board.h"

namespace ravel_test {
namespace {

const char kMain[] =
    "int total;\n"
    "char name[8];\n"
    "\n"
    "int twice(int n) {\n"
    "    return n * 2;\n"
    "}\n"
    "\n"
    "int main(void) {\n"
    "    total = twice(21);\n"
    "    name[0] = 'a';\n"
    "    return 0;\n"
    "}\n";

// Gives the tests the board from ViewsBoard with main.c prepared but not loaded. Its helpers turn
// tree rows and symbol addresses into text that can be compared directly.
class ListViews : public ViewsBoard {
protected:
    void SetUp() override {
        ViewsBoard::SetUp();
        files = {{"main.c", kMain}};
    }
    void load() { loadProgram("lists", files); }

    // The column texts of the rows (top level) of a tree, joined by '|'.
    static std::vector<std::string> rows(WTreeViewMultiColumn& t, WTreeViewItem parent,
                                         int columns) {
        std::vector<std::string> out;
        for (WTreeViewItem i : t.GetChildren(parent)) {
            std::string row = t.GetText(i);
            for (int c = 1; c < columns; ++c) row += "|" + t.GetColumnText(i, c);
            out.push_back(row);
        }
        return out;
    }
    uint32_t addressOf(const char* name) {
        value v;
        // Not an ASSERT, because those need a function that returns void. Callers pass the name
        // with its leading underscore, such as "_total".
        EXPECT_TRUE(debugger->debugInfo->globals.Find(name, v)) << name;
        return v.v;
    }
    static std::string hex5(uint32_t a) {
        char t[16];
        // Pads to at least five digits, so 0x1F becomes "0001F"; a full 32-bit value takes eight
        // and still fits.
        std::snprintf(t, sizeof t, "%05X", unsigned(a));
        return t;
    }
};

TEST_F(ListViews, BreakpointsAreListedResolvedClearedAndShown) {
    auto* view = static_cast<ViewBreakpoints*>(debugger->OpenBreakPoints());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetText(), "Breakpoints");
    // None: the label instead of the list, and nothing to act on.
    EXPECT_FALSE(view->List().IsVisible());
    EXPECT_TRUE(view->EmptyLabel().GetText().find("No breakpoints are set") != std::string::npos);
    for (int id : {104, 105, 106}) EXPECT_FALSE(view->Button(id).IsEnabled()) << id;

    // This path must name the file that load() builds, since the breakpoint set on it now has to
    // find its address after the load.
    const std::string source = std::filesystem::current_path().string() + "/lists/main.c";
    debugger->SetSourceBP(source, 9);
    wtesting::ProcessEvents();
    ASSERT_EQ(rows(view->List(), nullptr, 6), (std::vector<std::string>{"?????|main.c|9|Exec|1|"}));
    for (int id : {104, 105, 106}) EXPECT_TRUE(view->Button(id).IsEnabled()) << id;

    // Show without a program: the editor is asked for the file at the line.
    view->SelectRow(0);
    view->Show();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().name, "CMDeditorFindReplace");
    EXPECT_EQ(messages.back().text, source);
    EXPECT_EQ(messages.back().lParam, 9);

    load();
    // The pointer is not kept: the new breakpoint is expected to turn up in the view and in
    // Breakpoint::Count() by itself.
    new Breakpoint(addressOf("_name"), 0x40, 0xFF);
    wtesting::ProcessEvents();
    std::vector<std::string> listed = rows(view->List(), nullptr, 6);
    ASSERT_EQ(listed.size(), 2u);
    // The address depends on the build, so it is taken from the row's breakpoint; what matters is
    // that the question marks are gone.
    EXPECT_EQ(listed[0].substr(0, 5), hex5(view->RowBreakpoint(0)->address));
    EXPECT_EQ(listed[0].substr(5), "|main.c|9|Exec|1|");
    // The bits under the mask 0xFF are cleared in the listed address: a symbol at 0C123 would be
    // listed as 0C100 with 000FF in the last column.
    EXPECT_EQ(listed[1], hex5(addressOf("_name") & ~0xFFu) + "|||Mem WR|1|000FF");
    EXPECT_TRUE(wtesting::SaveImage(*view, outputFile("debugger-breakpoints-view.png")));

    // Clear the selected one, then all.
    view->SelectRow(1);
    view->Clear();
    wtesting::ProcessEvents();
    EXPECT_EQ(Breakpoint::Count(), 1u);
    EXPECT_EQ(rows(view->List(), nullptr, 6).size(), 1u);
    view->ClearAll();
    wtesting::ProcessEvents();
    EXPECT_EQ(Breakpoint::Count(), 0u);
    EXPECT_FALSE(view->List().IsVisible());
    EXPECT_FALSE(view->Button(104).IsEnabled());
}

TEST_F(ListViews, BreakpointColumnWidthsComeBackWithTheNextView) {
    auto* view = static_cast<ViewBreakpoints*>(debugger->OpenBreakPoints());
    ASSERT_NE(view, nullptr);
    view->List().SetColumnWidth(1, 133);
    // Closing the view is what the stored width is checked after; the old pointer is not used
    // again and the view is opened anew below.
    view->Close();
    wtesting::ProcessEvents();
    EXPECT_EQ(debugger->profile.GetInt("Settings", "VBPsCol1", 0, "WIN.INI"), 133);
    view = static_cast<ViewBreakpoints*>(debugger->OpenBreakPoints());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->List().GetColumnWidth(1), 133);
}

TEST_F(ListViews, TheProgramViewListsModulesFunctionsAndGlobals) {
    // Set before the view opens, since the width is expected as soon as it exists.
    debugger->profile.SetInt("Settings", "VPgmCol1", 250, "WIN.INI");
    auto* view = static_cast<ViewProgram*>(debugger->OpenProgram());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Tree().GetColumnWidth(1), 250);
    wtesting::ProcessEvents();
    EXPECT_EQ(rows(view->Tree(), nullptr, 1),
              (std::vector<std::string>{"<<< No program loaded >>>"}));

    load();
    EXPECT_EQ(view->GetText(), "Functions and symbols in program " + debugger->loadedFile);
    WTreeViewItem module = nullptr;
    for (WTreeViewItem m : view->ModuleItems())
        if (view->Tree().GetText(m) == "main") module = m;
    ASSERT_NE(module, nullptr) << ::testing::PrintToString(rows(view->Tree(), nullptr, 1));
    std::vector<std::string> lines = rows(view->Tree(), module, 4);
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // The function may be listed under either prefix. The expected row uses the name found, so the
    // test holds for both.
    const debug_function* twice = debugger->debugInfo->functions.FindByName("$twice");
    if (!twice) twice = debugger->debugInfo->functions.FindByName("_twice");
    ASSERT_NE(twice, nullptr);
    char address[40];
    // The address is shown in hex and decimal, for example "0C123 (49443)".
    std::snprintf(address, sizeof address, "%05X (%d)", unsigned(twice->entry), int(twice->entry));
    // The leading '|' stands for an empty first column; names are in column 1.
    EXPECT_TRUE(has("|" + twice->name + "|" + address + "|int function (int )"))
        << ::testing::PrintToString(lines);
    uint32_t total = addressOf("_total");
    std::snprintf(address, sizeof address, "%05X (%d)", unsigned(total), int(total));
    EXPECT_TRUE(has(std::string("|_total|") + address + "|int ")) << ::testing::PrintToString(lines);
    // Functions in green, variables in blue.
    for (WTreeViewItem i : view->Tree().GetChildren(module)) {
        WColor c;
        // Each row under the module must have a colour of its own, though only the rows of twice
        // and _total have theirs compared.
        ASSERT_TRUE(view->Tree().GetItemTextColor(i, c));
        std::string name = view->Tree().GetColumnText(i, 1);
        if (name == twice->name) {
            EXPECT_EQ(c, WColor(0, 128, 0));
        } else if (name == "_total") {
            EXPECT_EQ(c, WColor(0, 0, 255));
        }
    }
    view->Tree().Expand(module);
    EXPECT_TRUE(wtesting::SaveImage(*view, outputFile("debugger-program-view.png")));

    // An unload leaves the no-program line and the caption as it was.
    std::string caption = view->GetText();
    // The view stays open through the unload, so the same tree has to replace its modules with the
    // single line.
    debugger->Unload(false);
    wtesting::ProcessEvents();
    EXPECT_EQ(rows(view->Tree(), nullptr, 1),
              (std::vector<std::string>{"<<< No program loaded >>>"}));
    EXPECT_EQ(view->GetText(), caption);
}

}  // namespace
}  // namespace ravel_test
