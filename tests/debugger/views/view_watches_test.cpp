// The watch and locals views over a program on the simulated board: globals, structure members
// and array elements watched, values changed on the board, the locals of a called function, and
// the session block of the watch list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/core/watch_list.h"
#include "debugger/views/view_watches.h"
#include "tests/debugger/views/views_board.h"

namespace ravel_test {
namespace {

// The tests rely on the values this program holds at each stop. Before total = scale(2) runs,
// origin is {4, 5}, table is {0, 2, 4}, ptr points to table[0] and total is still 0; the call then
// gives 4 * 2 = 8. Stops are found by the first line that contains a given text, so a new line
// must not repeat a searched text above its intended place.
const char kMain[] =
    "struct point { int x; int y; };\n"
    "struct point origin;\n"
    "int total;\n"
    "int table[3];\n"
    "int *ptr;\n"
    "\n"
    "int scale(int factor) {\n"
    "    int result;\n"
    "    result = origin.x * factor;\n"
    "    return result;\n"
    "}\n"
    "\n"
    "int main(void) {\n"
    "    int i;\n"
    "    origin.x = 4;\n"
    "    origin.y = 5;\n"
    "    for (i = 0; i < 3; i++) table[i] = i * 2;\n"
    "    ptr = table;\n"
    "    total = scale(2);\n"
    "    total = total + 1;\n"
    "    return 0;\n"
    "}\n";

// Runs each test with the points program loaded and stopped in main. The watch list is static and
// outlives a test's debugger session, so it is emptied on both sides of a test.
class WatchViews : public ViewsBoard {
protected:
    void SetUp() override {
        ViewsBoard::SetUp();
        WatchList::DeleteAll();
        // The name serves as both the folder and the program name. The program is built only when
        // that folder holds no points.TVX or points.tvx; otherwise the one there is loaded. A
        // failed assertion inside the call marks the test as failed, and GoogleTest then skips the
        // test body.
        loadProgram("points", {{"main.c", kMain}});
    }
    void TearDown() override {
        ViewsBoard::TearDown();
        WatchList::DeleteAll();
    }

    // Column texts of a line: name, value, type.
    std::vector<std::string> line(ViewWatches& v, WTreeViewItem item) {
        WTreeViewMultiColumn& t = v.Tree();
        // The first column is the item's own text, and only the later ones are read by column
        // number. Type texts end in a blank, so the expected strings read "int ".
        return {t.GetText(item), t.GetColumnText(item, 1), t.GetColumnText(item, 2)};
    }
    // The n-th child of a line, counted from 0, found by walking the sibling chain. With n = 1 it
    // takes the first child and moves on once. It returns null when the parent has too few
    // children.
    WTreeViewItem child(ViewWatches& v, WTreeViewItem parent, int n) {
        WTreeViewItem i = v.Tree().Retrieve(parent, TVGN_CHILD);
        while (i && n-- > 0) i = v.Tree().Retrieve(i, TVGN_NEXT);
        return i;
    }
    WColor colorOf(ViewWatches& v, WTreeViewItem item) {
        WColor c;
        // A line without a text colour of its own fails here, so the caller does not compare a
        // default-made colour unnoticed.
        EXPECT_TRUE(v.Tree().GetItemTextColor(item, c));
        return c;
    }
    // Looks a global up by its name in the debug information, which has a leading underscore:
    // "_total" for the C variable total. A name that is not found fails the test but does not end
    // it.
    uint32_t globalAddress(const char* name) {
        value v;
        EXPECT_TRUE(debugger->debugInfo->globals.Find(name, v)) << name;
        return v.v;
    }
};

TEST_F(WatchViews, GlobalsMembersAndElementsShowChangeAndReachTheBoard) {
    runToLineOf("main.c", "total = scale(2);");
    auto* view = static_cast<ViewWatches*>(debugger->OpenWatches());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetText(), "Watches");
    EXPECT_EQ(debugger->OpenWatches(), nullptr) << "one watch view";
    // The list names total twice on purpose: five calls must leave four watches.
    for (const char* e : {"total", "origin.y", "origin", "table[2]", "total"})
        ViewWatches::AddWatch(e);
    EXPECT_EQ(WatchList::Watches().size(), 4u) << "a second total is not added";
    EXPECT_FALSE(ViewWatches::AddWatch("total +"));
    EXPECT_TRUE(sawBox("Illegal C expression syntax."));
    // A structure counts as one line until it is opened, so origin adds no member lines yet.
    ASSERT_EQ(view->Tree().GetCount(), 4);

    WTreeViewItem total = view->ItemOf("total");
    WTreeViewItem y = view->ItemOf("origin.y");
    WTreeViewItem origin = view->ItemOf("origin");
    WTreeViewItem element = view->ItemOf("table[2]");
    EXPECT_EQ(line(*view, total), (std::vector<std::string>{"total", "0", "int "}));
    EXPECT_EQ(line(*view, y), (std::vector<std::string>{"origin.y", "5", "int "}));
    EXPECT_EQ(line(*view, element), (std::vector<std::string>{"table[2]", "4", "int "}));
    // Only a value with parts can be opened: the structure has the indicator, the plain int has
    // not.
    EXPECT_TRUE(view->Tree().HasChildIndicator(origin));
    EXPECT_FALSE(view->Tree().HasChildIndicator(total));

    // The structure opens into its members.
    view->Tree().Expand(origin);
    ASSERT_EQ(view->Tree().GetChildren(origin).size(), 2u);
    EXPECT_EQ(line(*view, child(*view, origin, 0)), (std::vector<std::string>{"x", "4", "int "}));
    EXPECT_EQ(line(*view, child(*view, origin, 1)), (std::vector<std::string>{"y", "5", "int "}));
    WRect row = view->Tree().GetItemRectangle(total, false);
    char tip[40];
    // The tip gives the address as five hexadecimal digits, padded with zeros, under the C name
    // without the underscore.
    std::snprintf(tip, sizeof tip, "&total = %05X", unsigned(globalAddress("_total")));
    // The same point is tried twice, first by asking the view for the text and then by a hover,
    // which shows that the tree really brings the tip up.
    EXPECT_EQ(view->AddressTip({row.x + 5, row.y + row.h / 2}), tip);
    wtesting::Hover(view->Tree(), {row.x + 5, row.y + row.h / 2});
    EXPECT_EQ(wtesting::ToolTipOf(view->Tree()), tip);

    // Change: the new value goes to the board and the views refresh.
    wtesting::OnNextModal([](WDialog& d) {
        // The handler has to be set before the command, because the dialog is modal and the
        // command does not return until it has closed.
        wtesting::FindByName(d, "_input")->SetText("1234");
        static_cast<WCommandButton*>(wtesting::FindByName(d, "OkButton"))->Click();
    });
    view->Tree().SetSelected(total);
    view->Command(ViewWatches::kChange);
    // Reading the word from the board shows that the value was written there and not merely put in
    // the view's column.
    EXPECT_EQ(debugger->interface->ReadWord(globalAddress("_total")), 1234);
    EXPECT_EQ(view->Tree().GetColumnText(total, 1), "1234");
    EXPECT_EQ(colorOf(*view, total), WColor(255, 0, 0)) << "changed since the last update";

    // Display modes: hex added, decimal taken away, never none.
    view->SetCurrent(total);
    // The format is a set of bits, 1 for decimal and 2 for hexadecimal, and each command flips its
    // own bit. From 1, hex gives 3, decimal then gives 2, and a second hex would give 0, so the
    // view falls back to 1.
    view->Command(ViewWatches::kHex);
    EXPECT_EQ(WatchList::Find("total")->format, 3u);
    view->Command(ViewWatches::kDecimal);
    EXPECT_EQ(WatchList::Find("total")->format, 2u);
    view->Command(ViewWatches::kHex);
    EXPECT_EQ(WatchList::Find("total")->format, 1u) << "the mode never becomes 0";

    // A step: the program's own write shows, and unchanged lines lose the change colour.
    debugger->StepOver();
    ASSERT_TRUE(stopped());
    // scale(2) returns 4 * 2 = 8, which replaces the 1234 entered by hand. The format is back at
    // 1, so no hexadecimal part follows the number.
    EXPECT_EQ(view->Tree().GetColumnText(total, 1), "8");
    EXPECT_EQ(colorOf(*view, total), WColor(255, 0, 0));
    EXPECT_EQ(colorOf(*view, y), WTextColor::Default("WatchText").foreground);
    EXPECT_TRUE(wtesting::SaveImage(*view, outputFile("debugger-watch-view.png")));

    // Delete one; Delete All asks first.
    view->SetCurrent(element);
    view->Command(ViewWatches::kDelete);
    EXPECT_EQ(WatchList::Find("table[2]"), nullptr);
    // Three watches are left, total, origin.y and origin, and the opened origin adds its two
    // member lines.
    EXPECT_EQ(view->Tree().GetCount(), 5);
    // This is the reply the next message box gets. No must leave the list as it is; Yes further
    // down empties it.
    answer = IDNO;
    view->Command(ViewWatches::kDeleteAll);
    EXPECT_TRUE(sawBox("Delete all watches?"));
    EXPECT_EQ(WatchList::Watches().size(), 3u);
    answer = IDYES;
    view->Command(ViewWatches::kDeleteAll);
    EXPECT_TRUE(WatchList::Watches().empty());
    EXPECT_EQ(view->Tree().GetCount(), 0);
}

TEST_F(WatchViews, AnExpressionIsEditedInPlaceAndABadEditPutsTheOldOneBack) {
    runToLineOf("main.c", "total = scale(2);");
    auto* view = static_cast<ViewWatches*>(debugger->OpenWatches());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(ViewWatches::AddWatch("total"));
    ASSERT_TRUE(ViewWatches::AddWatch("origin"));
    WTreeViewMultiColumn& tree = view->Tree();
    WTreeViewItem item = view->ItemOf("total");
    struct Case {
        const char* typed;
        const char* shown;  // column 0 and 1 after the edit
        const char* value;
    } cases[] = {
        {"origin.x", "origin.x", "4"},
        {"origin.x +", "origin.x", "4"},  // does not parse: message 541
        {"origin", "origin.x", "4"},      // watched already
        {"origin.y * 2", "origin.y * 2", "10"},
    };
    // The rows run in order on one line of the tree, so each starts from what the row before left.
    // The first makes it origin.x, the next two are refused and must bring origin.x back, and the
    // last gives 5 * 2 = 10.
    for (const Case& c : cases) {
        ASSERT_TRUE(tree.EditLabel(item)) << c.typed;
        std::string typed = c.typed;
        // Ending the edit reports true for the refused texts as well, so a refusal shows only in
        // the column texts checked next.
        EXPECT_TRUE(tree.EndEditLabel(&typed));
        EXPECT_EQ(tree.GetText(item), c.shown) << c.typed;
        EXPECT_EQ(tree.GetColumnText(item, 1), c.value) << c.typed;
    }
    EXPECT_TRUE(sawBox("Illegal C expression syntax."));
    // Compares pointers: after the edit, the list finds under the new expression the very watch
    // that the line stands for.
    EXPECT_EQ(WatchList::Find("origin.y * 2"), view->WatchOf(item));
    // A member line is not an expression of its own: no edit starts.
    tree.Expand(view->ItemOf("origin"));
    WTreeViewItem member = tree.Retrieve(view->ItemOf("origin"), TVGN_CHILD);
    ASSERT_NE(member, nullptr);
    EXPECT_FALSE(tree.EditLabel(member));
}

TEST_F(WatchViews, APointerShowsAsAnArrayAndRefusesBadIndices) {
    runToLineOf("main.c", "total = scale(2);");
    auto* view = static_cast<ViewWatches*>(debugger->OpenWatches());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(ViewWatches::AddWatch("ptr"));
    WTreeViewItem ptr = view->ItemOf("ptr");
    view->SetCurrent(ptr);
    // The popup is not opened here, so its item texts and states are brought up to date by hand.
    // This is repeated after each change of display, and the item pointer stays good in between.
    view->EnablePopupItems();
    WMenuItem* array = view->Popup()->FindItem(ViewWatches::kShowAsArray);
    EXPECT_EQ(array->GetText(), "Show as array");
    EXPECT_TRUE(array->IsEnabled());
    EXPECT_FALSE(view->Popup()->FindItem(ViewWatches::kArrayIndices)->IsEnabled());

    view->Command(ViewWatches::kShowAsArray);
    std::vector<WTreeViewItem> elements = view->Tree().GetChildren(ptr);
    // Only a lower bound is checked, since the test needs no more than index 2. ptr points to
    // table[0], so [2] shows table[2], which is 2 * 2 = 4.
    ASSERT_GE(elements.size(), 3u);
    EXPECT_EQ(line(*view, elements[2]), (std::vector<std::string>{"[2]", "4", "int "}));
    view->EnablePopupItems();
    EXPECT_EQ(array->GetText(), "Show as pointer");
    EXPECT_TRUE(view->Popup()->FindItem(ViewWatches::kArrayIndices)->IsEnabled());

    struct Case {
        const char* typed;
        const char* box;  // the message it shows, or "" for none
    } cases[] = {
        {"5, 2", "Error in entry of indices"},
        {"7", "Error in entry of indices"},
        {"0, 600", "Watching an excessive number"},
    };
    // The range 0 to 600 is well formed but large, so the view asks first; No turns it down.
    answer = IDNO;
    for (const Case& c : cases) {
        // Two rows expect the same message, so the boxes of the row before must go or they would
        // satisfy this one.
        boxes.clear();
        std::string typed = c.typed;
        wtesting::OnNextModal([typed](WDialog& d) {
            wtesting::FindByName(d, "_input")->SetText(typed);
            static_cast<WCommandButton*>(wtesting::FindByName(d, "OkButton"))->Click();
        });
        view->Command(ViewWatches::kArrayIndices);
        EXPECT_TRUE(sawBox(c.box)) << c.typed << ::testing::PrintToString(boxTexts());
        // Each row is turned down, so the array must keep the elements it had.
        EXPECT_EQ(view->Tree().GetChildren(ptr).size(), elements.size()) << c.typed;
    }

    // Back to a pointer: one child, the object it points to.
    view->Command(ViewWatches::kShowAsArray);
    view->Tree().Expand(ptr);
    std::vector<WTreeViewItem> target = view->Tree().GetChildren(ptr);
    ASSERT_EQ(target.size(), 1u);
    // The object pointed to is table[0], set to 0 * 2 = 0 by the loop.
    EXPECT_EQ(view->Tree().GetColumnText(target[0], 1), "0");
}

TEST_F(WatchViews, TheLocalsViewFollowsTheFunctionTheTargetStoppedIn) {
    runToLineOf("main.c", "result = origin.x * factor;");
    auto* locals = static_cast<ViewWatches*>(debugger->OpenLocals());
    ASSERT_NE(locals, nullptr);
    EXPECT_EQ(locals->GetText(), "Watch locals");
    EXPECT_EQ(locals->Tree().GetColumnTitle(0), "Local variables");
    auto names = [&] {
        std::vector<std::string> n;
        for (WTreeViewItem i : locals->Tree().GetChildren(nullptr))
            n.push_back(locals->Tree().GetText(i) + "=" + locals->Tree().GetColumnText(i, 1));
        return n;
    };
    std::vector<std::string> inScale = names();
    // Sorting makes the check independent of the order in which the view lists the locals.
    std::sort(inScale.begin(), inScale.end());
    ASSERT_EQ(inScale.size(), 2u);
    EXPECT_EQ(inScale[0], "factor=2");
    // result has not been assigned at this stop, so its value is arbitrary and only the seven
    // characters "result=" are compared.
    EXPECT_EQ(inScale[1].substr(0, 7), "result=");

    // A step in the same function: the same lines, the new value in the change colour.
    debugger->StepOver();
    ASSERT_TRUE(stopped());
    WTreeViewItem result = locals->ItemOf("result");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(locals->Tree().GetColumnText(result, 1), "8");
    WColor c;
    ASSERT_TRUE(locals->Tree().GetItemTextColor(result, c));
    EXPECT_EQ(c, WColor(255, 0, 0));
    EXPECT_TRUE(wtesting::SaveImage(*locals, outputFile("debugger-locals-view.png")));

    // Back in main: only main's locals.
    runToLineOf("main.c", "total = total + 1;");
    // The loop ends when i < 3 fails, which leaves i at 3. factor and result must be gone, as
    // scale has returned.
    EXPECT_EQ(names(), (std::vector<std::string>{"i=3"}));
    ASSERT_NE(debugger->localsFunction, nullptr);
    // Looks for main within the name because the record's name carries a prefix character.
    EXPECT_EQ(debugger->localsFunction->name.find("main") != std::string::npos, true);
}

TEST_F(WatchViews, ASessionBlockReloadsIntoTheOpenViewAndAnUnloadResetsIt) {
    runToLineOf("main.c", "total = total + 1;");
    auto* view = static_cast<ViewWatches*>(debugger->OpenWatches());
    ASSERT_NE(view, nullptr);
    // The block starts with the count, then has one line per watch: the format, a blank and the
    // expression, which may hold blanks itself. The "@begin watches" line that Save writes is not
    // part of what Load reads.
    std::istringstream in("2\r\n3 table[1]\r\n1 origin.x * 2 + 1\r\n@end\r\n");
    ViewWatches::Load(in);
    std::string rest;
    std::getline(in, rest);
    // getline removes only the line feed, so the carriage return is still there.
    EXPECT_EQ(rest, "@end\r") << "the reader keeps the end line";
    ASSERT_EQ(view->Tree().GetCount(), 2);
    WTreeViewItem sum = view->ItemOf("origin.x * 2 + 1");
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(view->Tree().GetColumnText(sum, 1), "9");
    // Format 3 shows both forms, while the format 1 line above shows the plain 9, from 4 * 2 + 1.
    EXPECT_EQ(view->Tree().GetColumnText(view->ItemOf("table[1]"), 1), "2 0x0002");
    std::ostringstream out;
    ViewWatches::Save(out);
    EXPECT_EQ(out.str(), "@begin watches\r\n2\r\n3 table[1]\r\n1 origin.x * 2 + 1\r\n@end\r\n");

    debugger->Unload(false);
    // The views are refreshed through the event queue, so the events must be handled before the
    // columns are read.
    wtesting::ProcessEvents();
    EXPECT_EQ(view->Tree().GetColumnText(sum, 1), "Not available");
    // The watch itself survives the unload with its expression; what goes is the inspector that
    // was tied to the program.
    EXPECT_EQ(WatchList::Find("table[1]")->inspector, nullptr);
}

}  // namespace
}  // namespace ravel_test

namespace ravel_test {
namespace {

// Bit-fields that share a word (one of them across its byte boundary, one signed), an
// enumeration, and results the program writes while it is watched.
const char kValues[] =
    "struct status { unsigned ready : 1; unsigned mode : 3; int count : 4; unsigned wide : 10; };\n"
    "enum colour { RED, GREEN = 3, BLUE = 6 };\n"
    "struct status st;\n"
    "enum colour c;\n"
    "int results[2];\n"
    "unsigned wideSeen;\n"
    "int countSeen;\n"
    "\n"
    "int main(void) {\n"
    "    results[0] = 42;\n"
    "    results[1] = 7;\n"
    "    st.ready = 1;\n"
    "    st.mode = 5;\n"
    "    st.count = -3;\n"
    "    st.wide = 700;\n"
    "    c = BLUE;\n"
    "    wideSeen = st.wide;\n"
    "    countSeen = st.count;\n"
    "    return 0;\n"
    "}\n";

// Runs each test with the values program stopped in main, before its first assignment, and with an
// empty watch view already open.
class WatchedValues : public ViewsBoard {
protected:
    void SetUp() override {
        ViewsBoard::SetUp();
        WatchList::DeleteAll();
        loadProgram("values", {{"main.c", kValues}});
        view = static_cast<ViewWatches*>(debugger->OpenWatches());
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use
        // view without checking it.
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        ViewsBoard::TearDown();
        WatchList::DeleteAll();
    }
    std::string shown(const char* expression) {
        WTreeViewItem item = view->ItemOf(expression);
        // A missing line gives a text of its own, so a failed comparison tells it apart from a
        // wrong value.
        return item ? view->Tree().GetColumnText(item, 1) : "(no line)";
    }

    ViewWatches* view = nullptr;
};

TEST_F(WatchedValues, AWatchWithAnOperatorFollowsTheProgram) {
    for (const char* e : {"results[0]", "results[0]+1"}) ViewWatches::AddWatch(e);
    EXPECT_EQ(shown("results[0]"), "0");
    EXPECT_EQ(shown("results[0]+1"), "1");
    // The stop comes before this line runs but after results[0] = 42, so the watches go from 0 and
    // 1 to 42 and 43.
    runToLineOf("main.c", "results[1] = 7;");
    EXPECT_EQ(shown("results[0]"), "42");
    EXPECT_EQ(shown("results[0]+1"), "43");
    // Nothing ran in between, so evaluating again must give the same 43.
    view->Command(ViewWatches::kRefresh);
    EXPECT_EQ(shown("results[0]+1"), "43");
}

// The watch dialog as the Add command opens it over a list that remembers a longer answer:
// what the user types goes into the field, and Enter takes it as typed.
TEST_F(WatchedValues, TheWatchDialogTakesWhatIsTypedAsItIsTyped) {
    // The remembered answer begins with the very text typed below, so a field that completed the
    // input from its list would return results[0]*2 instead.
    debugger->profile.SetString("MRUwatch", "MRU0", "results[0]*2", "WIN.INI");
    bool focused = false;
    wtesting::OnNextModal([&](WDialog& d) {
        // An assertion that fails in here leaves only the handler; focused then stays false and
        // the check after the command reports it too.
        WWindow* input = wtesting::FindByName(d, "_input");
        ASSERT_NE(input, nullptr);
        focused = input->HasFocus();
        wtesting::TypeText(d, "results[0]");
        wtesting::PressKey(d, VK_RETURN);
        // Closes the dialog if Enter did not, so that the modal loop ends and the test fails
        // instead of hanging.
        if (d.IsValid() && d.IsVisible()) d.Dismiss(0);
    });
    view->Command(ViewWatches::kAdd);
    EXPECT_TRUE(focused);
    ASSERT_EQ(WatchList::Watches().size(), 1u);
    EXPECT_EQ(WatchList::Watches()[0]->expression, "results[0]");
}

TEST_F(WatchedValues, BitFieldsShowTheirOwnBitsAndEnumerationsComputeAsInt) {
    runToLineOf("main.c", "return 0;");
    const struct {
        const char* expression;
        const char* text;
    } cases[] = {
        {"st.ready", "1"},
        {"st.mode", "5"},
        {"st.count", "-3"},
        {"st.wide", "700"},
        {"wideSeen", "700"},  // what the program itself reads back
        {"countSeen", "-3"},
        {"st", "{ 1, 5, -3, 700 }"},
        {"st.mode + 1", "6"},
        {"st.count * 2", "-6"},
        {"st.wide == wideSeen", "1"},
        {"c", "BLUE 6"},
        {"c + 1", "7"},
        {"c * 2", "12"},
        {"c == 6", "1"},
        {"c - 1", "5"},
        {"c - 7", "-1"},
        {"-c", "-6"},
        {"!c", "0"},
        {"c ? 2 : 3", "2"},
        {"results[c - 5]", "7"},
    };
    for (const auto& c : cases) ViewWatches::AddWatch(c.expression);
    // The enumeration c holds 6 and computes as a signed int: c - 7 is -1, and results[c - 5] is
    // results[1], which is 7. wideSeen and countSeen hold what the compiled program read from the
    // same fields, which checks the debugger's own extraction of the bits.
    for (const auto& c : cases) EXPECT_EQ(shown(c.expression), c.text) << c.expression;
    // None of the expressions may have raised a message, such as one for a syntax error.
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());

    // The structure's members as it opens, and a change that leaves the other fields alone.
    WTreeViewItem st = view->ItemOf("st");
    view->Tree().Expand(st);
    std::vector<std::string> members;
    for (WTreeViewItem i : view->Tree().GetChildren(st))
        members.push_back(view->Tree().GetText(i) + "=" + view->Tree().GetColumnText(i, 1));
    EXPECT_EQ(members, (std::vector<std::string>{"ready=1", "mode=5", "count=-3", "wide=700"}));
    wtesting::OnNextModal([](WDialog& d) {
        wtesting::FindByName(d, "_input")->SetText("2");
        static_cast<WCommandButton*>(wtesting::FindByName(d, "OkButton"))->Click();
    });
    // The change is made through the separate st.mode watch, not through the member line under st.
    view->Tree().SetSelected(view->ItemOf("st.mode"));
    view->Command(ViewWatches::kChange);
    // Only mode goes from 5 to 2. The text of st is read anew as a whole, so a write that touched
    // neighbouring bits would show in ready, count or wide.
    EXPECT_EQ(shown("st"), "{ 1, 2, -3, 700 }");
    EXPECT_TRUE(wtesting::SaveImage(*view, outputFile("debugger-watch-bit-fields.png")));
}

}  // namespace
}  // namespace ravel_test
