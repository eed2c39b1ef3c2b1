/*
 * Checks a tree control with extra text columns, placed in a small dialog that the fixture builds
 * afresh for each test. Items are added through the fixture's helper, and most tests start from
 * the same project of two groups and four files. The tests then read back texts, item records,
 * events and row positions, or simulate clicks on headings and rows. Column texts and colours live
 * in a record per item, so several tests follow when such a record is made and when it goes away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tree_view_multi_column.h"
#include "platform/ui/form.h"
#include "platform/ui/testing.h"

namespace {

class TreeFixture : public ::testing::Test {
protected:
    // The order matters: the application must exist before a window is made, and the tree attaches
    // to control 101, which exists only once the form has been created from the template.
    void SetUp() override {
        wtesting::EnsureApplication();
        WDialogTemplate t;
        t.caption = "Project";
        t.cx = 200;
        t.cy = 120;
        t.controls = {{WControlKind::TreeView, 101, "", 0, 0, 200, 120,
                       TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS}};
        ASSERT_TRUE(form_.Create(nullptr, t));
        ASSERT_TRUE(tree_.Create(&form_, 101));
        form_.Show();
    }

    // With columns false the item starts without a record, which the tests of records made on
    // demand rely on. New items go after their last sibling, so the order of the calls is the
    // order on screen.
    WTreeViewItem add(const std::string& text, WTreeViewItem parent, intptr_t data,
                      bool columns = true) {
        return tree_.Add(text, parent, 0, -1, 0, TreeItemLast(), data, 0, columns);
    }

    // The labels of the children of parent, in order.
    std::vector<std::string> labels(WTreeViewItem parent) {
        // Takes the first child and then follows the siblings, so deeper levels are left out. A
        // null parent lists the top level.
        std::vector<std::string> out;
        for (WTreeViewItem i = tree_.Retrieve(parent, TVGN_CHILD); i;
             i = tree_.Retrieve(i, TVGN_NEXT))
            out.push_back(tree_.GetText(i));
        return out;
    }

    // A project of two groups with size and kind columns.
    void fillProject() {
        // The widths put the column edges at 0, 150, 230 and 300. The click test relies on this
        // when it picks a point in the size column.
        tree_.AddColumn("File", -1, 150);
        tree_.AddColumn("Size", -1, 80, 1);
        tree_.AddColumn("Kind", -1, 70);
        // The user data runs from 1 to 6 in the order of adding, so a delete event can be matched
        // to its item. The groups get no column texts and board.h no kind, which leaves cells that
        // must read as empty.
        sources_ = add("Sources", nullptr, 1);
        WTreeViewItem s1 = add("main.c", sources_, 2);
        WTreeViewItem s2 = add("board.c", sources_, 3);
        WTreeViewItem s3 = add("Init.asm", sources_, 4);
        headers_ = add("Headers", nullptr, 5);
        WTreeViewItem h1 = add("board.h", headers_, 6);
        tree_.SetColumnText(s1, 1, "1200");
        tree_.SetColumnText(s1, 2, "C");
        tree_.SetColumnText(s2, 1, "8100");
        tree_.SetColumnText(s2, 2, "C");
        tree_.SetColumnText(s3, 1, "310");
        tree_.SetColumnText(s3, 2, "Assembler");
        tree_.SetColumnText(h1, 1, "95");
        tree_.Expand(sources_);
        tree_.Expand(headers_);
    }

    // Declared before the tree so that it is destroyed after it: members go in reverse order, and
    // the tree sits on this form.
    WModelessDialog form_;
    WTreeViewMultiColumn tree_;
    WTreeViewItem sources_ = nullptr;
    WTreeViewItem headers_ = nullptr;
};

TEST_F(TreeFixture, ShowsColumnsUnderItsHeading) {
    fillProject();
    EXPECT_EQ(tree_.GetColumnCount(), 3);
    EXPECT_EQ(tree_.GetColumnWidth(0), 150);
    EXPECT_EQ(tree_.GetColumnWidth(1), 80);
    EXPECT_GT(tree_.GetHeadingHeight(), 0);
    WTreeViewItem main = tree_.Retrieve(sources_, TVGN_CHILD);
    EXPECT_EQ(tree_.GetText(main), "main.c");
    EXPECT_EQ(tree_.GetColumnText(main, 1), "1200");
    EXPECT_EQ(tree_.GetColumnText(main, 2), "C");
    // Column 3 does not exist, and reading it gives an empty text rather than an error. The group
    // below has a record but no text, with the same result.
    EXPECT_EQ(tree_.GetColumnText(main, 3), "");
    EXPECT_EQ(tree_.GetColumnText(sources_, 1), "");
    EXPECT_TRUE(wtesting::SaveImage(form_, ORVANE_TEST_OUTPUT_DIR "/tree_view_multi_column.png"));
    // The first row sits below the heading, and a point on it finds its item.
    WRect row = tree_.GetItemRectangle(sources_, false);
    EXPECT_EQ(tree_.ItemFromPoint({5, row.y + row.h / 2}), sources_);
    // A point far below the last row belongs to no item.
    EXPECT_EQ(tree_.ItemFromPoint({5, 10000}), nullptr);
    EXPECT_EQ(tree_.Retrieve(nullptr, TVGN_ROOT), sources_);
    EXPECT_EQ(tree_.Retrieve(nullptr, TVGN_FIRSTVISIBLE), sources_);
}

TEST_F(TreeFixture, ColumnTextsKeepTheirRecords) {
    tree_.AddColumn("File", -1, 120);
    tree_.AddColumn("Size", -1, 60);
    WTreeViewItem plain = add("plain", nullptr, 1, false);
    EXPECT_EQ(tree_.GetItemData(plain, false), nullptr);
    EXPECT_FALSE(tree_.SetColumnText(plain, 1, ""));  // nothing to show: no record made
    // Column 0 is the item's label and is refused here even with a text to store, so no record
    // appears.
    EXPECT_FALSE(tree_.SetColumnText(plain, 0, "x"));
    EXPECT_EQ(tree_.GetItemData(plain, false), nullptr);
    EXPECT_TRUE(tree_.SetColumnText(plain, 1, "12"));
    ASSERT_NE(tree_.GetItemData(plain, false), nullptr);
    EXPECT_TRUE(tree_.GetItemData(plain, false)->hasColumns);
    EXPECT_TRUE(tree_.SetColumnText(plain, 1, ""));  // an existing record takes the empty text
    EXPECT_EQ(tree_.GetColumnText(plain, 1), "");
    // Without an item there is no record, even when the call asks for one to be made.
    EXPECT_EQ(tree_.GetItemData(nullptr, true), nullptr);
}

TEST_F(TreeFixture, ItemColoursAndExpandButtonsBeforeTheChildren) {
    tree_.AddColumn("Expression", -1, 100);
    tree_.AddColumn("Value", -1, 80);
    WTreeViewItem watch = add("count", nullptr, 1, false);
    EXPECT_FALSE(tree_.SetItemColor(nullptr, WColor(255, 0, 0)));
    EXPECT_TRUE(tree_.SetItemColor(watch, WColor(255, 0, 0)));
    ASSERT_NE(tree_.GetItemData(watch, false), nullptr) << "the colour makes the record";
    tree_.SetColumnText(watch, 1, "3");
    WColor color;
    ASSERT_TRUE(tree_.GetItemTextColor(watch, color));
    EXPECT_EQ(color, WColor(255, 0, 0));

    int expands = 0;
    tree_.AddEventHandler(WEventId::Expand, [&](WEventData& e) {
        // Only events with a nonzero lParam are counted, so a collapse reported with zero would
        // not disturb the number.
        if (e.lParam) ++expands;
        return false;
    });
    EXPECT_FALSE(tree_.SetItemChildren(nullptr, 1));
    EXPECT_TRUE(tree_.SetItemChildren(watch, 1));
    EXPECT_TRUE(tree_.HasChildIndicator(watch));
    // The item has no children yet. The indicator set above is enough for the expand event to be
    // raised.
    tree_.Expand(watch);
    EXPECT_EQ(expands, 1) << "the owner hears of it and can make the children";
    EXPECT_TRUE(tree_.SetItemChildren(watch, 0));
    EXPECT_FALSE(tree_.HasChildIndicator(watch));
    // Switching the indicator on and off added no item.
    EXPECT_EQ(tree_.GetCount(), 1);
    tree_.DeleteAll();
    EXPECT_EQ(tree_.GetCount(), 0);
}

TEST_F(TreeFixture, ItemRecordsDoNotPileUpAcrossDeleteAll) {
    fillProject();
    EXPECT_EQ(tree_.GetItemDataCount(), 6u);
    std::vector<intptr_t> deleted;
    // The comma expression records the user data and then returns false.
    tree_.AddEventHandler(WEventId::DeleteItem,
                          [&](WEventData& e) { return deleted.push_back(e.lParam), false; });
    // The first round deletes the six project items, and the second and third each delete the one
    // "again.c" left by the round before: 6 + 1 + 1 = 8 events. The third "again.c" survives the
    // loop and accounts for the single record left.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(tree_.DeleteAll());
        EXPECT_EQ(tree_.GetItemDataCount(), 0u);
        EXPECT_EQ(tree_.Retrieve(nullptr, TVGN_ROOT), nullptr);
        WTreeViewItem again = add("again.c", nullptr, 9);
        EXPECT_EQ(tree_.GetColumnText(again, 1), "");  // a reused handle starts without old columns
        tree_.SetColumnText(again, 1, "1");
    }
    EXPECT_EQ(tree_.GetItemDataCount(), 1u);
    EXPECT_EQ(deleted.size(), 6u + 2u);  // every item's delete event, with its user data
    EXPECT_EQ(deleted.front(), 2);       // children before their parent
    WTreeViewItem last = tree_.Retrieve(nullptr, TVGN_ROOT);
    // Deleting one item must drop its record just as clearing the whole tree does.
    EXPECT_TRUE(tree_.Delete(last));
    EXPECT_EQ(tree_.GetItemDataCount(), 0u);
}

TEST_F(TreeFixture, EnumerateWalksAllButTheFirstTopLevelItem) {
    fillProject();
    std::vector<std::string> seen;
    // The walk goes depth first, each parent before its children. It starts inside "Sources"
    // without reporting it, while "Headers" is reported. The 77 is handed through to each call.
    EXPECT_TRUE(tree_.Enumerate(
        [&](WTreeViewMultiColumn& t, WTreeViewItem i, intptr_t data) {
            EXPECT_EQ(data, 77);
            seen.push_back(t.GetText(i));
            return true;
        },
        77));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"main.c", "board.c", "Init.asm", "Headers", "board.h"}));
    seen.clear();
    EXPECT_FALSE(tree_.Enumerate(
        [&](WTreeViewMultiColumn& t, WTreeViewItem i, intptr_t) {
            seen.push_back(t.GetText(i));
            // The first call gives 1 < 2 and goes on, the second gives 2 < 2 and stops. Enumerate
            // then returns false, which tells a stopped walk from a complete one.
            return seen.size() < 2;
        },
        0));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(TreeFixture, SortsByHeadingClick) {
    fillProject();
    // Off after construction: a click changes nothing and shows no mark.
    wtesting::ClickHeading(tree_, 0);
    EXPECT_EQ(labels(sources_), (std::vector<std::string>{"main.c", "board.c", "Init.asm"}));
    EXPECT_EQ(tree_.GetSortColumn(), -1);

    tree_.SetSortOnHeadingClick(true);
    wtesting::ClickHeading(tree_, 0);
    EXPECT_EQ(tree_.GetSortColumn(), 0);
    EXPECT_TRUE(tree_.IsSortAscending());
    // The sort reaches the top level as well as the files in the groups.
    EXPECT_EQ(labels(nullptr), (std::vector<std::string>{"Headers", "Sources"}));
    // Case is ignored: by character code the capital in "Init.asm" would put it before "board.c".
    EXPECT_EQ(labels(sources_),
              (std::vector<std::string>{"board.c", "Init.asm", "main.c"}));  // every depth

    // A second click on the same heading turns the direction round.
    wtesting::ClickHeading(tree_, 0);
    EXPECT_FALSE(tree_.IsSortAscending());
    EXPECT_EQ(labels(nullptr), (std::vector<std::string>{"Sources", "Headers"}));
    EXPECT_EQ(labels(sources_), (std::vector<std::string>{"main.c", "Init.asm", "board.c"}));

    wtesting::ClickHeading(tree_, 2);  // another title: ascending by that one
    EXPECT_EQ(tree_.GetSortColumn(), 2);
    EXPECT_TRUE(tree_.IsSortAscending());
    // "Assembler" comes before "C". The two "C" files keep the order that the descending sort
    // left, main.c before board.c, and not the order in which they were added.
    EXPECT_EQ(labels(sources_), (std::vector<std::string>{"Init.asm", "main.c", "board.c"}));
    // Items without a text for the column come first; equal texts keep their order.
    EXPECT_TRUE(tree_.IsExpanded(sources_));
    EXPECT_TRUE(wtesting::SaveImage(form_, ORVANE_TEST_OUTPUT_DIR "/tree_view_sorted.png"));
    wtesting::ClickHeading(tree_, 1);
    // Compared as text, "1200" < "310" < "8100". By number, Init.asm with 310 would come first.
    EXPECT_EQ(labels(sources_),
              (std::vector<std::string>{"main.c", "Init.asm", "board.c"}));  // as text
}

TEST_F(TreeFixture, SelectionAndDoubleClickInTheColumns) {
    fillProject();
    // The second child of "Sources", so neither the first row nor the item a fresh tree would
    // select by itself.
    WTreeViewItem board = tree_.Retrieve(tree_.Retrieve(sources_, TVGN_CHILD), TVGN_NEXT);
    WRect row = tree_.GetItemRectangle(board, false);
    std::vector<intptr_t> doubleClicked;
    tree_.AddEventHandler(WEventId::DoubleClick,
                          [&](WEventData& e) { return doubleClicked.push_back(e.wParam), false; });
    // A click in the size column selects the row; a double click there acts as one on the label.
    wtesting::Click(tree_, {190, row.y + row.h / 2});
    EXPECT_EQ(tree_.Retrieve(nullptr, TVGN_CARET), board);
    wtesting::Click(tree_, {190, row.y + row.h / 2}, true);
    // The event carries the item handle in wParam. There is just one entry, so the single click
    // before it raised no double click.
    EXPECT_EQ(doubleClicked, (std::vector<intptr_t>{reinterpret_cast<intptr_t>(board)}));
}

}  // namespace
