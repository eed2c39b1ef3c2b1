/*
 * Uses modeless child forms as the pages of a tab control and checks how their controls exchange
 * values with a record. The fixture builds the container and one page template; each test creates
 * two pages from that template as children of the container and hands them to the tabs. One test
 * follows the data from the record into the controls, through edits, and back. The other gives a
 * page a new parent and checks that its tab goes too.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/form.h"
#include "platform/ui/testing.h"

namespace {

struct DebugFDX {
    // Two below the top of the range 1 to 102 set later, so the third step up runs into the limit.
    std::string lines = "100";
    bool wrap = false;
    bool wrapChanged = false;
};

// A tab dialog as the option dialogs build it: pages are modeless child forms on one record.
class TabPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        WDialogTemplate container;
        container.caption = "Debug Options";
        container.cx = 200;
        container.cy = 120;
        container.controls = {
            {WControlKind::TabControl, 101, "", 4, 4, 192, 92, 0},
            {WControlKind::ProgressBar, 102, "", 4, 102, 100, 10, 0},
        };
        // The page uses ids 101 and 102 again. That works because GetControl searches the form it
        // is called on: 102 is the progress bar in dialog_ and the text box in a page.
        page_.caption = "Printf";
        page_.cx = 180;
        page_.cy = 70;
        page_.controls = {
            {WControlKind::Label, 101, "&Lines:", 6, 8, 40, 8, 0},
            {WControlKind::TextBox, 102, "", 50, 6, 40, 12, 0},
            {WControlKind::UpDown, 103, "", 90, 6, 10, 12, 0},
            {WControlKind::CheckBox, 104, "&Wrap lines", 6, 26, 80, 10, 0},
        };
        ASSERT_TRUE(dialog_.Create(nullptr, container));
        dialog_.CreateControls();
    }

    WDialogTemplate page_;
    WModelessDialog dialog_;
    DebugFDX record_;
};

TEST_F(TabPagesTest, PagesInTabsWithUpDownAndProgress) {
    auto* tabs = static_cast<WTabControl*>(dialog_.GetControl(101));
    WModelessDialog printf, terminal;
    ASSERT_TRUE(printf.Create(&dialog_, page_, true));
    ASSERT_TRUE(terminal.Create(&dialog_, page_, true));
    for (WModelessDialog* p : {&printf, &terminal}) p->CreateControls();
    EXPECT_EQ(tabs->Add(0, "Printf"), 0);
    EXPECT_EQ(tabs->Add(1, "Terminal"), 1);
    EXPECT_TRUE(tabs->SetWindow(0, &printf));
    EXPECT_TRUE(tabs->SetWindow(1, &terminal));
    tabs->SetTabSize(96);
    EXPECT_EQ(tabs->GetCount(), 2);
    tabs->SetSelected(1);
    EXPECT_EQ(tabs->GetSelected(), 1);
    tabs->SetSelected(0);

    auto* lines = static_cast<WTextBox*>(printf.GetControl(102));
    auto* arrows = static_cast<WUpDown*>(printf.GetControl(103));
    auto* wrap = static_cast<WCheckBox*>(printf.GetControl(104));
    lines->SetDataSource(&record_.lines);
    wrap->SetDataSource(&record_.wrap);
    wrap->SetFDXModifiedPointer(&record_.wrapChanged);
    // Loads the controls from the record, so the data sources have to be set before it.
    printf.FDXInitializeControls();
    EXPECT_FALSE(record_.wrapChanged);  // loading is no change by the user

    arrows->SetBuddy(lines);
    arrows->SetRange(1, 102);
    // The text goes from 100 to 101, to 102, and stays there.
    arrows->Step(1);
    arrows->Step(1);
    arrows->Step(1);  // stops at the top of the range
    EXPECT_EQ(lines->GetText(), "102");
    wtesting::Click(*wrap, {5, 5});
    EXPECT_TRUE(record_.wrapChanged);

    auto* progress = static_cast<WProgressBar*>(dialog_.GetControl(102));
    progress->SetRange(0, 200);
    progress->SetPosition(150);
    EXPECT_EQ(progress->GetPosition(), 150);
    EXPECT_TRUE(wtesting::SaveImage(dialog_, ORVANE_TEST_OUTPUT_DIR "/tab_pages.png"));

    printf.FDXUpdateControls();
    EXPECT_EQ(record_.lines, "102");
    EXPECT_TRUE(record_.wrap);
}

// A wizard takes the pages out of the tabs and shows them in the form itself.
TEST_F(TabPagesTest, PagesLeaveTheTabsForTheForm) {
    auto* tabs = static_cast<WTabControl*>(dialog_.GetControl(101));
    WModelessDialog first, second;
    ASSERT_TRUE(first.Create(&dialog_, page_, true));
    ASSERT_TRUE(second.Create(&dialog_, page_, true));
    tabs->Add(0, "First");
    tabs->Add(1, "Second");
    tabs->SetWindow(0, &first);
    tabs->SetWindow(1, &second);
    EXPECT_EQ(tabs->GetWindow(0), &first);
    EXPECT_EQ(tabs->GetWindow(1), &second);
    EXPECT_EQ(tabs->GetWindow(2), nullptr);
    EXPECT_GT(tabs->GetTabHeight(), 0);

    // Taken while the page is still in its tab, for comparison after the move.
    WRect r = second.GetRectangle();
    // dialog_ is also the parent the page was created with, yet the call still has to take it out
    // of the tab.
    ASSERT_TRUE(second.SetParent(&dialog_));
    EXPECT_EQ(second.GetParent(), &dialog_);
    EXPECT_EQ(second.GetRectangle().y, r.y);
    EXPECT_EQ(tabs->GetCount(), 1);  // the tab went with its page
}

}  // namespace
