// The locate editor's operations on a locate list: what opening makes of bad location indexes,
// locating, unlocating and deleting, moving, defining segments, and what OK and Cancel leave in
// the record.
#include "ide/options/link_locate.h"

#include <gtest/gtest.h>

#include "tests/ide/options/options_test_support.h"

namespace {

using namespace options;
using options_test::Boxes;
using options_test::moduleEntry;
using options_test::segmentEntry;

// The first cell of every row from top to bottom, so one comparison checks both which entries are
// located and their order.
std::vector<std::string> rowNames(const LocateModel& model) {
    std::vector<std::string> names;
    for (const auto& row : model.Rows()) names.push_back(row.texts[0]);
    return names;
}

// The unlocated modules in list order. Their text keeps the folder, as in "obj/main.obj", while a
// located row shows only "main.obj".
std::vector<std::string> moduleNames(const LocateModel& model) {
    std::vector<std::string> names;
    for (const auto& module : model.Modules()) names.push_back(module.text);
    return names;
}

// Works on LocateModel directly, without a window: tests select rows or modules by index, call an
// operation, and read the rows, the messages and the entries. Changes to the order live in the
// model until OnOk writes location indexes to the entries, and OnCancel puts the list back.
class Locate : public ::testing::Test {
protected:
    // CODE segment, three located modules, a DATA segment; one module waits unlocated.
    void SetUp() override {
        code = segmentEntry("CODE1", 0, 0);
        code->start = "1000";
        main = moduleEntry("obj/main.obj", 1);
        table = moduleEntry("obj/table.obj", 2);
        scale = moduleEntry("obj/scale.obj", 3, project::kAsmSource);
        data = segmentEntry("DATA1", 4, 1);
        spare = moduleEntry("obj/spare.obj", -1);
        // The list order differs on purpose from the location indexes, here 1, -1, 0, 2, 3, 4, so
        // rows in the right order prove that the model sorts by index.
        record.locateList = {main, spare, code, table, scale, data};
    }
    project::linkFDX record;
    // Shared with the record, so a test can read an entry's location index through these even
    // after the entry has left the list.
    std::shared_ptr<project::FDX> code, main, table, scale, data, spare;
    // Collects the message boxes in shown and gives them the replies queued in answers.
    Boxes boxes;
    LocateModel model;
};

// Two entries claim index 0, index 1 is missing, and 9 lies beyond the five entries. a.obj comes
// first in the list and keeps 0; b.obj becomes unlocated. A segment cannot wait among the modules,
// so LOST is removed altogether.
TEST(LocateOpening, BadLocationIndexesAreReportedAndRepaired) {
    Boxes boxes;
    project::linkFDX record;
    auto lost = segmentEntry("LOST", -1);
    auto first = moduleEntry("a.obj", 0);
    auto twin = moduleEntry("b.obj", 0);
    auto second = moduleEntry("c.obj", 2);
    auto far = moduleEntry("d.obj", 9);
    record.locateList = {lost, first, twin, second, far};
    LocateModel model;
    model.Setup(&record);

    // Two boxes for three odd indexes: the 9 of d.obj passes without a message.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text,
              "Segment \"LOST\" location index is bad or is in use.\n\nIt will be removed in "
              "order to continue\nYou will need to redefine it.");
    EXPECT_EQ(boxes.shown[1].text,
              "Module \"b.obj\" index for location is in use.\n\nPlease relocate it.");
    // The segment is gone, the twin waits on the left, 0 and 2 are shown in order; 9 nowhere.
    EXPECT_EQ(record.locateList.size(), 4u);
    EXPECT_EQ(rowNames(model), (std::vector<std::string>{"a.obj", "c.obj"}));
    EXPECT_EQ(moduleNames(model), (std::vector<std::string>{"b.obj"}));
    // OK numbers the shown rows from 0, which closes the gap: c.obj goes from 2 to 1. d.obj is in
    // neither list, so its 9 is not touched.
    EXPECT_EQ(model.OnOk(), 1);
    EXPECT_EQ(first->locationIndex, 0);
    EXPECT_EQ(second->locationIndex, 1);
    EXPECT_EQ(twin->locationIndex, -1);
    EXPECT_EQ(far->locationIndex, 9);
}

TEST_F(Locate, RowsShowSegmentsWithTheirClassAndModulesByFileName) {
    model.Setup(&record);
    ASSERT_EQ(model.Rows().size(), 5u);
    EXPECT_EQ(model.Rows()[0].texts[0], "CODE1");
    EXPECT_EQ(model.Rows()[0].texts[1], "CODE");
    EXPECT_EQ(model.Rows()[0].texts[2], "1000");
    EXPECT_EQ(model.Rows()[1].texts[0], "main.obj");
    EXPECT_EQ(model.Rows()[4].texts[1], "DATA");
    // More than two rows: row 1 is selected at opening.
    EXPECT_EQ(model.SelectedRows(), std::vector<int>{1});
    // The image goes by the place of a row and not by its kind: 2 at the top, 3 at the bottom, 1
    // between.
    EXPECT_EQ(model.RowImages(), (std::vector<int>{2, 1, 1, 1, 3}));
    EXPECT_EQ(model.PopupItems(), std::vector<std::string>{"&Unlocate"});
    // The popup depends on the selected row: a module can be unlocated, a segment edited or
    // deleted.
    model.SelectRows({0});
    EXPECT_EQ(model.PopupItems(), (std::vector<std::string>{"&Edit segment", "&Delete segment"}));
}

TEST_F(Locate, LocatingTheLastModuleHidesRightAndEnablesExport) {
    model.Setup(&record);
    EXPECT_TRUE(model.UpdateControls().right);
    EXPECT_FALSE(model.UpdateControls().exportLink);
    // The module goes in after the selected row: with table.obj selected at 2, spare.obj becomes
    // row 3 and is selected in its turn.
    model.SelectRows({2});
    model.SelectModules({0});
    model.LocateSelected();
    EXPECT_EQ(rowNames(model), (std::vector<std::string>{"CODE1", "main.obj", "table.obj",
                                                         "spare.obj", "scale.obj", "DATA1"}));
    EXPECT_EQ(model.SelectedRows(), std::vector<int>{3});
    const auto controls = model.UpdateControls();
    EXPECT_FALSE(controls.right);
    EXPECT_TRUE(controls.exportLink);
    EXPECT_TRUE(controls.upDown);
}

TEST_F(Locate, DropsLocateAfterTheRowUnderThePointAndUnlocateDraggedModules) {
    model.Setup(&record);
    model.SelectModules({0});
    // -1 stands for no row under the point, and inserting after row -1 means at the top, row 0.
    model.DropOnLocated(-1);
    EXPECT_EQ(model.Rows()[0].texts[0], "spare.obj");
    // Dragged back with a segment among the rows: the modules leave, the segment stays.
    model.DropOnModules({0, 1, 2});
    EXPECT_EQ(rowNames(model),
              (std::vector<std::string>{"CODE1", "table.obj", "scale.obj", "DATA1"}));
    EXPECT_EQ(moduleNames(model), (std::vector<std::string>{"obj/main.obj", "obj/spare.obj"}));
}

TEST_F(Locate, DeletingASegmentAsksAndRefusesWhileALaterSegmentCopiesIt) {
    // Index 5 puts COPY1 behind DATA1 as the last row, so it is a later segment that depends on
    // CODE1.
    auto copy = segmentEntry("COPY1", 5);
    copy->copy = true;
    copy->sourceSegment = "CODE1";
    record.locateList.push_back(copy);
    model.Setup(&record);

    model.SelectRows({0});
    model.UnlocateSelected(true);
    // The refusal comes before any question, so no answer is queued and this is the only box.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "Cannot delete segment \"CODE1\" until 'move' or 'copy' reference to it has been "
              "removed.");
    EXPECT_EQ(model.Rows().size(), 6u);

    // The copy first (answered No, then Yes), then the segment it came from.
    model.SelectRows({5});
    boxes.answers = {IDNO};
    model.UnlocateSelected(true);
    EXPECT_EQ(model.Rows().size(), 6u);
    EXPECT_EQ(boxes.shown.back().text, "Delete segment definition \"COPY1\"?\r\n\nAre you sure?");
    EXPECT_EQ(boxes.shown.back().caption, "Warning");
    // Each deletion selects its row again instead of relying on what the previous one left
    // selected.
    model.SelectRows({5});
    boxes.answers = {IDYES};
    model.UnlocateSelected(true);
    model.SelectRows({0});
    boxes.answers = {IDYES};
    model.UnlocateSelected(true);
    EXPECT_EQ(rowNames(model),
              (std::vector<std::string>{"main.obj", "table.obj", "scale.obj", "DATA1"}));
    // Six entries from the fixture plus COPY1 make seven; two segments were deleted. spare.obj
    // still counts, although no row shows it.
    EXPECT_EQ(record.locateList.size(), 5u);
    // Row 0 handled: row 0 is selected afterwards.
    EXPECT_EQ(model.SelectedRows(), std::vector<int>{0});
}

TEST_F(Locate, MovesTakeOneRowAndRefuseSeveral) {
    model.Setup(&record);
    model.SelectRows({1, 2, 3});
    model.MoveUp();
    EXPECT_EQ(boxes.shown.at(0).text, "Please select only one module to move up or down.");
    EXPECT_EQ(model.Rows()[1].texts[0], "main.obj");

    model.SelectRows({3});
    // Two moves follow one selection, which works because the selection travels with the row:
    // scale.obj goes 3, 2, 1.
    model.MoveUp();
    model.MoveUp();
    EXPECT_EQ(rowNames(model),
              (std::vector<std::string>{"CODE1", "scale.obj", "main.obj", "table.obj", "DATA1"}));
    EXPECT_EQ(model.SelectedRows(), std::vector<int>{1});
    model.SelectRows({4});
    model.MoveDown();  // the last row stays
    model.SelectRows({0});
    model.MoveUp();  // so does the first
    EXPECT_EQ(model.Rows()[0].texts[0], "CODE1");
    EXPECT_EQ(model.Rows()[4].texts[0], "DATA1");
}

TEST_F(Locate, DefineSegmentInsertsWhereTheSelectionSays) {
    model.Setup(&record);
    std::vector<std::string> previousSeen, allSeen;
    bool accept = true;
    // Takes the place of the segment dialog: it receives the new segment and two lists of names,
    // and its return value decides between OK and Cancel.
    model.editSegment = [&](project::FDX& segment, const std::vector<std::string>& previous,
                            const std::vector<std::string>& all) {
        EXPECT_TRUE(segment.follow);
        EXPECT_EQ(segment.aliasOrCopy, -1);
        previousSeen = previous;
        allSeen = all;
        // The new segment is not yet among the names, so all holds CODE1 and DATA1 and the name
        // becomes "NEW2".
        segment.segment = "NEW" + std::to_string(all.size());
        return accept;
    };
    struct Case {
        std::vector<int> selected;
        int row;  // where the new segment lands
    };
    // With nothing selected the segment goes to the top. With row 0 selected it goes in front of
    // that row, still 0; with any later row, here 3, it goes behind it, to 4.
    for (const Case& c : {Case{{}, 0}, Case{{0}, 0}, Case{{3}, 4}}) {
        LocateModel fresh;
        fresh.editSegment = model.editSegment;
        // Each case works on its own copy of the record, so a segment added by one case is not
        // counted in the next.
        project::linkFDX copy = record;
        fresh.Setup(&copy);
        fresh.SelectRows(c.selected);
        fresh.DefineSegment();
        ASSERT_EQ(fresh.Rows().size(), 6u);
        EXPECT_EQ(fresh.Rows()[c.row].texts[0], "NEW2") << c.row;
        EXPECT_EQ(fresh.SelectedRows(), std::vector<int>{c.row});
    }
    // Previous names run from the first row to the selected one.
    model.SelectRows({3});
    accept = false;
    model.DefineSegment();
    // Rows 0 to 3 hold just one segment, CODE1. DATA1 is on row 4, below the selection, and so
    // appears only in the full list.
    EXPECT_EQ(previousSeen, std::vector<std::string>{"CODE1"});
    EXPECT_EQ(allSeen, (std::vector<std::string>{"CODE1", "DATA1"}));
    // Cancelled: nothing added, the selection as it was.
    EXPECT_EQ(model.Rows().size(), 5u);
    EXPECT_EQ(model.SelectedRows(), std::vector<int>{3});
}

TEST_F(Locate, EditRefreshesTheRowAndKeepsTheChangeEvenAfterCancel) {
    model.Setup(&record);
    model.editSegment = [](project::FDX& segment, const std::vector<std::string>& previous,
                           const std::vector<std::string>&) {
        // The run of previous names includes the selected row, so the segment being edited finds
        // its own name, DATA1, in it.
        EXPECT_EQ(previous, (std::vector<std::string>{"CODE1", "DATA1"}));
        segment.at = "2000";
        return true;
    };
    model.SelectRows({4});
    model.EditSegment();
    EXPECT_EQ(model.Rows()[4].texts[3], "2000");
    // The edit is written straight into the shared entry, and Cancel restores the list and the
    // locations but not the fields of a segment.
    model.OnCancel();
    EXPECT_EQ(data->at, "2000");
}

TEST_F(Locate, CancelPutsTheLocateListBack) {
    model.Setup(&record);
    model.editSegment = [](project::FDX& segment, const std::vector<std::string>&,
                           const std::vector<std::string>&) {
        segment.segment = "EXTRA";
        return true;
    };
    // Row 1 is selected since opening, so spare.obj becomes row 2 and pushes DATA1 down to row 5,
    // the row deleted next.
    model.SelectModules({0});
    model.LocateSelected();
    model.SelectRows({5});
    boxes.answers = {IDYES};
    model.UnlocateSelected(true);  // DATA1, which existed at opening
    model.SelectRows({2});
    model.DefineSegment();
    // This changes location indexes in the shared entries, so Cancel has to restore those numbers
    // as well as the membership of the list.
    model.BuildLinkText();  // stores locations on the way, as an export does
    EXPECT_EQ(model.OnCancel(), 0);

    // DATA1 is back and EXTRA has gone, which gives the six entries of the opening again.
    ASSERT_EQ(record.locateList.size(), 6u);
    for (const auto& entry : record.locateList) EXPECT_NE(entry->segment, "EXTRA");
    EXPECT_EQ(code->locationIndex, 0);
    EXPECT_EQ(main->locationIndex, 1);
    EXPECT_EQ(table->locationIndex, 2);
    EXPECT_EQ(scale->locationIndex, 3);
    EXPECT_EQ(data->locationIndex, 4);
    EXPECT_EQ(spare->locationIndex, -1);
}

TEST_F(Locate, OkStoresTheShownOrder) {
    model.Setup(&record);
    model.SelectRows({1});
    model.MoveDown();
    // After the move the rows are CODE1, table.obj, main.obj, scale.obj, DATA1. Removing row 0
    // shifts the rest up, so table.obj ends at index 0 and DATA1 at 3.
    model.SelectRows({0});
    model.UnlocateSelected(false);
    model.OnOk();
    EXPECT_EQ(record.locateList.size(), 5u);
    EXPECT_EQ(table->locationIndex, 0);
    EXPECT_EQ(main->locationIndex, 1);
    EXPECT_EQ(scale->locationIndex, 2);
    EXPECT_EQ(data->locationIndex, 3);
    EXPECT_EQ(spare->locationIndex, -1);
}

TEST_F(Locate, AClickOnEmptySpaceKeepsTheLastRowSelected) {
    model.Setup(&record);
    // Row 1 reports losing its selection and no other row gains one, as after a click below the
    // rows; KeepSelection then selects row 1 again.
    model.RowSelectionChanged(1, false);
    model.SelectRows({});
    EXPECT_TRUE(model.KeepSelection());
    EXPECT_EQ(model.SelectedRows(), std::vector<int>{1});
    // A move to another row is left alone.
    model.RowSelectionChanged(1, false);
    // A second row reporting that it was selected marks a real move, so there is nothing to
    // restore.
    model.RowSelectionChanged(3, true);
    model.SelectRows({3});
    EXPECT_FALSE(model.KeepSelection());
    EXPECT_EQ(model.SelectedRows(), std::vector<int>{3});
}

}  // namespace
