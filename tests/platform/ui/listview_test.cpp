/*
 * Checks a list view's cells, selection and events on two lists that share one MDI child. The
 * fixture builds the frame and the child, and the child's Create handler makes both lists, so
 * every test starts with empty lists without columns. Tests add columns first, then rows, and
 * compare the indexes returned with what the list reports. Event handling runs before cell
 * positions are used for hit tests or clicks.
 */
#include "platform/ui/listview.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/form.h"
#include "platform/ui/testing.h"

namespace {

// Two lists in an MDI child: one with several rows selectable, one with a single selection.
class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        ASSERT_TRUE(frame_.Create("Frame", 500, 300));
        frame_.Show();
        WDialogTemplate t;
        t.caption = "Lists";
        t.cx = 200;
        t.cy = 160;
        // Only the first list has LBS_EXTENDEDSEL and so accepts several selected rows. Each takes
        // half of the 160 units of height.
        t.controls = {{WControlKind::ListView, 103, "", 0, 0, 200, 80, LBS_EXTENDEDSEL},
                      {WControlKind::ListView, 104, "", 0, 80, 200, 80, 0}};
        // Registered before the child is created, because Create raises this event.
        view_.AddEventHandler(WEventId::Create, [this](WEventData&) {
            view_.CreateControls();
            return false;
        });
        ASSERT_TRUE(view_.Create(&frame_, t));
        view_.Show();
        multi = static_cast<WListView*>(view_.GetControl(103));
        single = static_cast<WListView*>(view_.GetControl(104));
        ASSERT_NE(multi, nullptr);
        ASSERT_NE(single, nullptr);
    }

    WMDIParent frame_;
    // Declared after the frame, so it is destroyed before it.
    WMDIChild view_;
    // Found by id in the child after its controls are made; the fixture does not delete them.
    WListView* multi = nullptr;
    WListView* single = nullptr;
};

TEST_F(ListViewTest, ColumnsRowsAndCells) {
    // A position of -1 appends, and the result is the index the column received.
    EXPECT_EQ(multi->InsertColumn(-1, "Address", 60), 0);
    EXPECT_EQ(multi->InsertColumn(-1, "Name", 80), 1);
    EXPECT_EQ(multi->AddRow("0E", 7), 0);
    EXPECT_TRUE(multi->SetCellText(0, 1, "GOCR"));
    // Inserting at 0 pushes the "0E" row to index 1, and its user data 7 moves with it.
    EXPECT_EQ(multi->InsertRow(0, "00", 9), 0);
    multi->SetCellText(0, 1, "GCSR");
    // A column put in between moves the cells after it.
    EXPECT_EQ(multi->InsertColumn(1, "Hex", 40, 1), 1);
    EXPECT_EQ(multi->GetColumnCount(), 3);
    EXPECT_EQ(multi->GetCellText(1, 0), "0E");
    EXPECT_EQ(multi->GetCellText(1, 1), "");
    // This text was written to column 1 and is now in column 2.
    EXPECT_EQ(multi->GetCellText(1, 2), "GOCR");
    EXPECT_EQ(multi->GetUserData(0), 9);
    EXPECT_EQ(multi->GetUserData(1), 7);
    EXPECT_EQ(multi->GetColumnWidth(1), 40);
    EXPECT_TRUE(multi->SetColumnWidth(1, 50));
    EXPECT_EQ(multi->GetColumnWidth(1), 50);
    // With two rows and three columns, row 2 and column 3 are the first indexes out of range.
    EXPECT_FALSE(multi->SetCellText(2, 0, "x"));
    EXPECT_FALSE(multi->SetCellText(0, 3, "x"));
    EXPECT_EQ(multi->GetCellText(5, 0), "");

    // A row is found where it is drawn.
    wtesting::ProcessEvents();
    WRect cell = multi->GetCellRectangle(1, 2);
    EXPECT_EQ(multi->HitTest({cell.x + 2, cell.y + cell.h / 2}), 1);
    EXPECT_EQ(multi->HitTest({2, 2000}), -1);

    ASSERT_TRUE(wtesting::SaveImage(view_, std::string(ORVANE_TEST_OUTPUT_DIR) + "/listview.png"));

    EXPECT_TRUE(multi->DeleteRow(0));
    EXPECT_FALSE(multi->DeleteRow(4));
    EXPECT_EQ(multi->GetRowCount(), 1);
    // The remaining row moved up to index 0 and kept its data.
    EXPECT_EQ(multi->GetUserData(0), 7);
    multi->DeleteAll();
    EXPECT_EQ(multi->GetRowCount(), 0);
}

TEST_F(ListViewTest, SelectionOneOrSeveralAndEvents) {
    for (WListView* l : {multi, single}) {
        l->InsertColumn(-1, "Row", 80);
        for (const char* text : {"a", "b", "c", "d"}) l->AddRow(text);
    }
    multi->SetSelected(1);
    multi->SetSelected(3);
    EXPECT_EQ(multi->GetSelectedRows(), (std::vector<int>{1, 3}));
    multi->SetSelected(1, false);
    EXPECT_EQ(multi->GetSelectedCount(), 1);
    multi->ClearSelection();
    EXPECT_EQ(multi->GetSelectedCount(), 0);

    // On the single-selection list, choosing row 3 drops row 1.
    single->SetSelected(1);
    single->SetSelected(3);
    EXPECT_EQ(single->GetSelectedRows(), (std::vector<int>{3}));

    std::vector<std::pair<intptr_t, intptr_t>> selects, doubles;
    single->AddEventHandler(WEventId::Select, [&](WEventData& e) {
        return selects.push_back({e.wParam, e.lParam}), false;
    });
    single->AddEventHandler(WEventId::DoubleClick, [&](WEventData& e) {
        return doubles.push_back({e.wParam, e.lParam}), false;
    });
    single->SetCurrentRow(2);
    EXPECT_EQ(single->GetCurrentRow(), 2);
    wtesting::ProcessEvents();
    WRect cell = single->GetCellRectangle(1, 0);
    // The last argument asks for a double click, which must report row 1 and column 0.
    wtesting::Click(*single, {cell.x + 4, cell.y + cell.h / 2}, true);
    ASSERT_FALSE(selects.empty());
    // Setting the current row from code reports row 2 with -1 as the column, since no cell was
    // clicked. Only the first event is compared because the click may add more.
    EXPECT_EQ(selects.front(), (std::pair<intptr_t, intptr_t>{2, -1}));
    EXPECT_EQ(doubles, (std::vector<std::pair<intptr_t, intptr_t>>{{1, 0}}));
    EXPECT_EQ(single->GetSelectedRows(), (std::vector<int>{1}));
}

}  // namespace
