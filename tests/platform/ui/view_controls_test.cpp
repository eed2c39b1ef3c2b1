/*
 * Runs the controls of a debugger view inside an MDI child and checks their values, events and
 * painted pixels. The fixture and showControls set up the window alike: the frame first, then a
 * Create handler that makes the controls, then the child from a template. The tests add handlers
 * that note what arrives in local variables, act through the controls' own methods or the wtesting
 * input functions, and compare the notes. Images are saved along the way for a look by eye.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/form.h"
#include "platform/ui/listview.h"
#include "platform/ui/testing.h"
#include "platform/ui/treeview.h"

namespace {

// The pieces of a debugger view: a heading over a painted data area with a scroll bar, in an MDI
// child.
class ViewControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        ASSERT_TRUE(frame_.Create("Frame", 500, 300));
        frame_.Show();
        WDialogTemplate t;
        t.caption = "Memory";
        t.cx = 200;
        t.cy = 100;
        t.font = "10.Courier New.Bold";
        // The pieces fill the 200 by 100 form without overlapping: the heading takes the top 10
        // units, the data area the 90 below it, and the scroll bar the last 10 units of the width.
        t.controls = {
            {WControlKind::ColumnHeading, 103, "", 0, 0, 190, 10, 0},
            {WControlKind::ScrollBar, 102, "", 190, 0, 10, 100, SBS_VERT},
            {WControlKind::Custom, 104, "", 0, 10, 190, 90, 0},
        };
        // Added before Create raises the event, so that the controls exist when SetUp returns.
        view_.AddEventHandler(WEventId::Create, [this](WEventData&) {
            view_.CreateControls();
            return false;
        });
        ASSERT_TRUE(view_.Create(&frame_, t));
    }

    WMDIParent frame_;
    WMDIChild view_;
};

TEST_F(ViewControlsTest, HeadingScrollBarAndPaintedArea) {
    auto* heading = static_cast<WColumnHeading*>(view_.GetControl(103));
    ASSERT_NE(heading, nullptr);
    // An index of -1 appends, and Add returns the place the column got.
    EXPECT_EQ(heading->Add(-1, " Addr", 60), 0);
    EXPECT_EQ(heading->Add(-1, " Data", 200), 1);
    EXPECT_EQ(heading->GetCount(), 2);
    EXPECT_EQ(heading->GetTitle(1), " Data");
    std::vector<intptr_t> changed;
    // push_back returns nothing, so the comma operator supplies the handler's result, false, after
    // the value is noted.
    heading->AddEventHandler(WEventId::HeadingChange,
                             [&](WEventData& e) { return changed.push_back(e.wParam), false; });
    // A width set by code raises the event as well, once, with the column's index in wParam.
    EXPECT_TRUE(heading->SetWidth(1, 150));
    EXPECT_EQ(heading->GetWidth(1), 150);
    EXPECT_EQ(changed, (std::vector<intptr_t>{1}));

    auto* bar = static_cast<WScrollBar*>(view_.GetControl(102));
    bar->SetRange(0, 1000);
    bar->SetPageSize(16);
    std::vector<std::pair<intptr_t, intptr_t>> steps;
    bar->AddEventHandler(WEventId::Scroll, [&](WEventData& e) {
        return steps.push_back({e.wParam, e.lParam}), false;
    });
    // lParam carries the position after the step: 0 + 1 gives 1, then a page of 16 more gives 17.
    // For the step up only the code is compared.
    bar->Step(SB_LINEDOWN);
    bar->Step(SB_PAGEDOWN);
    bar->Step(SB_LINEUP);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0], (std::pair<intptr_t, intptr_t>{SB_LINEDOWN, 1}));
    EXPECT_EQ(steps[1], (std::pair<intptr_t, intptr_t>{SB_PAGEDOWN, 17}));
    EXPECT_EQ(steps[2].first, SB_LINEUP);

    // The data area draws through its Paint event on the form's font.
    WControl* area = view_.GetControl(104);
    int painted = 0;
    area->AddEventHandler(WEventId::Paint, [&](WEventData& e) {
        ++painted;
        e.canvas->FillRectangle(e.rect, WColor(255, 255, 255));
        e.canvas->SetTextColor(WColor(0, 0, 128));
        e.canvas->SetBackMode(WBackMode::Transparent);
        e.canvas->TextOut(2, 2, "0000:4000  3E 01 D3 80");
        // Covers x 2 to 41 and y 30 to 39, so the pixel read at (10, 35) lies well inside it. The
        // focus rectangle runs one pixel outside and leaves that pixel alone.
        e.canvas->FillRectangle({2, 30, 40, 10}, WColor(80, 128, 200));
        e.canvas->DrawFocusRectangle({1, 29, 42, 12});
        return true;
    });
    std::vector<intptr_t> wheel;
    area->AddEventHandler(WEventId::MouseWheel,
                          [&](WEventData& e) { return wheel.push_back(e.wParam), true; });
    view_.Activate();
    EXPECT_EQ(wtesting::PixelAt(*area, {10, 35}), WColor(80, 128, 200));
    EXPECT_GT(painted, 0);
    // The whole amount has to arrive in a single event, with its sign.
    wtesting::Wheel(*area, {20, 20}, -240);
    EXPECT_EQ(wheel, (std::vector<intptr_t>{-240}));
    EXPECT_TRUE(wtesting::SaveImage(view_, ORVANE_TEST_OUTPUT_DIR "/view_controls.png"));
}

}  // namespace

namespace {

// A frame of its own showing an MDI child with the controls.
void showControls(WMDIParent& frame, WMDIChild& child, std::vector<WControlEntry> controls) {
    // The ASSERT macros only leave this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    wtesting::EnsureApplication();
    ASSERT_TRUE(frame.Create("Frame", 500, 300));
    frame.Show();
    WDialogTemplate t;
    t.caption = "Controls";
    t.cx = 200;
    t.cy = 160;
    t.controls = std::move(controls);
    // The handler holds a reference to child, so the caller's object has to outlive it.
    child.AddEventHandler(WEventId::Create, [&child](WEventData&) {
        child.CreateControls();
        return false;
    });
    ASSERT_TRUE(child.Create(&frame, t));
    child.Show();
}

// A tree shows each item's image by its number, and a new number shows another image.
TEST(TreeImages, ItemsShowTheImageOfTheirNumber) {
    // Declared before the child, so that the child is destroyed first.
    WMDIParent frame;
    WMDIChild child;
    ASSERT_NO_FATAL_FAILURE(
        showControls(frame, child, {{WControlKind::TreeView, 101, "", 0, 0, 150, 80, 0}}));
    auto* tree = static_cast<WTreeView*>(child.GetControl(101));
    ASSERT_NE(tree, nullptr);
    WCanvas red(16, 16), blue(16, 16);
    red.FillRectangle({0, 0, 16, 16}, WColor(255, 0, 0));
    blue.FillRectangle({0, 0, 16, 16}, WColor(0, 0, 255));
    tree->SetImageList({&red, &blue});
    WTreeViewItem item = tree->Add("item", nullptr, 0);
    // Lets pending events run, so that the row is laid out and painted before its place and pixels
    // are read.
    wtesting::ProcessEvents();
    const WRect row = tree->GetItemRectangle(item, false);
    // The selected row tints its icon a little: the stronger primary colour tells them apart.
    auto colourAtIcon = [&] {
        // Walks along the middle of the row from the left and stops at the first strongly red or
        // blue pixel, so the test need not know where the icon starts. The limits 180 and 90 leave
        // room for the tint: (200, 40, 60) still counts as red. A dash means that no such pixel
        // was found.
        for (int x = row.x; x < row.x + row.w; ++x) {
            const WColor c = wtesting::PixelAt(*tree, {x, row.y + row.h / 2});
            if (c.Red() > 180 && c.Green() < 90 && c.Blue() < 90) return 'r';
            if (c.Blue() > 180 && c.Green() < 90 && c.Red() < 90) return 'b';
        }
        return '-';
    };
    wtesting::SaveImage(*tree, ORVANE_TEST_OUTPUT_DIR "/tree_images.png");
    EXPECT_EQ(tree->GetItemImage(item), 0);
    EXPECT_EQ(colourAtIcon(), 'r');
    // The same item gets the other image in place; after the events have run, the blue one must be
    // on the screen.
    tree->SetItemImage(item, 1);
    wtesting::ProcessEvents();
    EXPECT_EQ(tree->GetItemImage(item), 1);
    EXPECT_EQ(colourAtIcon(), 'b');
}

// A right click's point, taken to the screen, is where the click was: a context menu opens at the
// pointer, also over a window that scrolls its content below a heading or inside a frame.
TEST(RightClickPoint, IsWhereTheClickWasOnTheScreen) {
    WMDIParent frame;
    WMDIChild view;
    ASSERT_NO_FATAL_FAILURE(
        showControls(frame, view, {{WControlKind::TreeView, 101, "", 0, 0, 100, 80, 0},
                                   {WControlKind::ListView, 102, "", 100, 0, 100, 80, 0},
                                   {WControlKind::TextBox, 103, "", 0, 80, 100, 80, ES_MULTILINE},
                                   {WControlKind::Custom, 104, "", 100, 80, 100, 80, 0}}));
    // With a column, the tree and the list have a heading above their rows, where a point counted
    // from the content would differ in y from one counted from the control.
    static_cast<WTreeView*>(view.GetControl(101))->InsertColumn(-1, "Expression", 80, 0);
    static_cast<WListView*>(view.GetControl(102))->InsertColumn(-1, "Address", 60);
    for (int id : {101, 102, 103, 104}) {
        // Names the control's id in a failure message, since the four share the same checks.
        SCOPED_TRACE(id);
        WWindow* control = view.GetControl(id);
        ASSERT_NE(control, nullptr);
        std::vector<WPoint> points;
        control->AddEventHandler(WEventId::RightButtonUp, [&points](WEventData& e) {
            points.push_back(e.point);
            return true;
        });
        wtesting::RightClick(*control, {12, 9});
        // More than one entry would mean that the click was reported twice; none would leave
        // points[0] without a value.
        ASSERT_EQ(points.size(), 1u);
        const WPoint screen = control->ToScreen(points[0]);
        // Worked out from the position of the click and not from the event, so the two ways to the
        // screen check each other.
        const WPoint clicked = wtesting::ClickedOnScreen(*control, {12, 9});
        EXPECT_EQ(screen.x, clicked.x);
        EXPECT_EQ(screen.y, clicked.y);
    }
}

}  // namespace
