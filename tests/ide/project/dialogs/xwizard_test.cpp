// The wizard over a small form of seven pages: which page Back and Next reach with pages
// disabled, where Next turns into Finish, and the vetoes of the owner and the pages.
#include "ide/project/dialogs/xwizard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/testing.h"

namespace {

using namespace project::xwizard;
using project::XWizard;

constexpr int kPages = 7;

// The form, its pages and the wizard, with the owner's handlers recording the events.
class Rig {
public:
    Rig() {
        wtesting::EnsureApplication();
        const WDialogTemplate form{
            .caption = "Wizard",
            .cx = 220,
            .cy = 140,
            .controls = {
                {WControlKind::TabControl, 102, "", 4, 4, 212, 110, 0},
                {WControlKind::CommandButton, 103, "&Next >", 160, 120, 50, 14, 0},
                {WControlKind::CommandButton, 104, "< &Back", 105, 120, 50, 14, 0},
            }};
        EXPECT_TRUE(form_.Create(nullptr, form));
        form_.CreateControls();
        // Each page's caption is set as it is made.
        WDialogTemplate page{.caption = "",
                             .cx = 200,
                             .cy = 90,
                             .controls = {{WControlKind::Label, 101, "Title", 4, 4, 100, 10, 0},
                                          {WControlKind::TextBox, 102, "", 4, 20, 100, 12, 0}}};
        auto* tabs = Tabs();
        for (int i = 0; i < kPages; ++i) {
            pages_.push_back(std::make_unique<WModelessDialog>());
            page.caption = "Page " + std::to_string(i);
            EXPECT_TRUE(pages_.back()->Create(&form_, page, true));
            pages_.back()->CreateControls();
            tabs->Add(i, page.caption);
            tabs->SetWindow(i, pages_.back().get());
            pages_.back()->AddEventHandler(WEventId::OK,
                                           [this, i](WEventData&) { return i == objecting_; });
        }
        for (WEventId id :
             {XWBack, XWNext, XWFinish, XWNextActivated, XWBackActivated, XWQueryNextActive})
            wizard_.AddEventHandler(id, [this, id](WEventData& d) {
                EXPECT_EQ(d.wParam, 77);  // the wizard's data block, unchanged
                raised_.push_back(id);
                if (id == XWNext && vetoNext_) return true;
                if (id == XWBack && vetoBack_) return true;
                if (id == XWQueryNextActive) return vetoQuery_;
                if (id == XWFinish) return vetoFinish_;
                return false;
            });
        wizard_.data.wParam = 77;
    }
    WTabControl* Tabs() { return static_cast<WTabControl*>(form_.GetControl(102)); }
    WCommandButton* Next() { return static_cast<WCommandButton*>(form_.GetControl(103)); }
    WCommandButton* Back() { return static_cast<WCommandButton*>(form_.GetControl(104)); }
    void Start() {
        EXPECT_TRUE(wizard_.Attach(&form_, Tabs()));
        EXPECT_TRUE(wizard_.SetButtons(Back(), Next(), "&Next >", "&Finish"));
        EXPECT_TRUE(wizard_.GoToPage(0));
        raised_.clear();
    }

    WModelessDialog form_;
    std::vector<std::unique_ptr<WModelessDialog>> pages_;
    XWizard wizard_;
    std::vector<WEventId> raised_;
    int objecting_ = -1;
    bool vetoNext_ = false, vetoBack_ = false, vetoQuery_ = false, vetoFinish_ = false;
};

class XWizardTest : public ::testing::Test, public Rig {
protected:
    void TearDown() override { wtesting::ProcessEvents(); }
};

TEST_F(XWizardTest, AttachTakesThePagesIntoTheTabControlsPlace) {
    EXPECT_FALSE(wizard_.Attach(nullptr, Tabs()));
    EXPECT_FALSE(wizard_.SetButtons(Back(), Next(), "n", "f"));  // before Attach
    EXPECT_FALSE(wizard_.GoToPage(0));
    pages_[3]->Enable(false);  // a page disabled in its resource starts disabled
    ASSERT_TRUE(wizard_.Attach(&form_, Tabs()));
    EXPECT_FALSE(wizard_.GoToPage(0));  // the buttons are not bound yet
    EXPECT_FALSE(wizard_.SetButtons(nullptr, Next(), "n", "f"));
    ASSERT_TRUE(wizard_.SetButtons(Back(), Next(), "&Next >", "&Finish"));
    EXPECT_FALSE(Tabs()->IsVisible());
    EXPECT_EQ(wizard_.PageCount(), kPages);
    EXPECT_EQ(wizard_.lastPage, kPages - 1);
    EXPECT_FALSE(wizard_.PageEnabled(3));
    EXPECT_TRUE(wizard_.PageEnabled(2));
    for (int i = 0; i < kPages; ++i) {
        EXPECT_EQ(wizard_.PageWindow(i), pages_[i].get());
        EXPECT_EQ(pages_[i]->GetParent(), &form_);
        EXPECT_EQ(pages_[i]->GetRectangle().y, Tabs()->GetRectangle().y);
    }
    EXPECT_FALSE(wizard_.GoToPage(kPages));
    ASSERT_TRUE(wizard_.GoToPage(0));
    form_.Show();
    EXPECT_TRUE(pages_[0]->IsVisible());
    EXPECT_FALSE(pages_[1]->IsVisible());
    EXPECT_FALSE(Back()->IsEnabled());
    EXPECT_TRUE(Next()->IsEnabled());
    EXPECT_EQ(Next()->GetText(), "&Next >");
    EXPECT_TRUE(wtesting::SaveImage(form_, ORVANE_TEST_OUTPUT_DIR "/xwizard.png"));
}

// Presses of Back and Next from page 0 and the pages they reach.
TEST_F(XWizardTest, BackAndNextSkipDisabledPagesUpToLastPage) {
    struct Case {
        const char* name;
        std::vector<int> disabled;
        int lastPage;            // -1: as Attach sets it
        const char* presses;     // N next, B back
        std::vector<int> trail;  // the page after each press
        const char* caption;     // Next's caption at the end
    } cases[] = {
        {"disabled 1 and 5", {1, 5}, -1, "NNNNBBBB", {2, 3, 4, 6, 4, 3, 2, 0}, "&Next >"},
        {"every page after 2 disabled", {3, 4, 5, 6}, -1, "NNN", {1, 2, 6}, "&Finish"},
        {"to the last page", {}, -1, "NNNNNN", {1, 2, 3, 4, 5, 6}, "&Finish"},
        {"back from the last page", {}, -1, "NNNNNNB", {1, 2, 3, 4, 5, 6, 5}, "&Next >"},
        {"last page lowered", {}, 2, "NN", {1, 2}, "&Finish"},
        {"disabled after the current up to lastPage", {2, 3}, 3, "NN", {1, 3}, "&Finish"},
        {"back with every earlier page disabled", {1, 2}, -1, "NB", {3, 0}, "&Next >"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.Start();
        for (int p : c.disabled) EXPECT_TRUE(r.wizard_.EnablePage(p, false));
        if (c.lastPage >= 0) r.wizard_.lastPage = c.lastPage;
        std::vector<int> trail;
        for (const char* p = c.presses; *p; ++p) {
            if (*p == 'N')
                r.Next()->Click();
            else
                r.Back()->Click();
            trail.push_back(r.wizard_.CurrentPage());
        }
        EXPECT_EQ(trail, c.trail);
        EXPECT_EQ(r.Next()->GetText(), c.caption);
        EXPECT_TRUE(r.Next()->IsEnabled());
        EXPECT_EQ(r.Back()->IsEnabled(), r.wizard_.CurrentPage() > 0);
    }
}

TEST_F(XWizardTest, EventsOfMovingAndTheirVetoes) {
    Start();
    Next()->Click();
    EXPECT_EQ(raised_, (std::vector<WEventId>{XWNext, XWNextActivated, XWQueryNextActive}));
    raised_.clear();
    Back()->Click();
    EXPECT_EQ(raised_, (std::vector<WEventId>{XWBack, XWBackActivated, XWQueryNextActive}));
    EXPECT_EQ(wizard_.CurrentPage(), 0);

    vetoNext_ = true;
    raised_.clear();
    Next()->Click();
    EXPECT_EQ(wizard_.CurrentPage(), 0);
    EXPECT_TRUE(Next()->IsEnabled());  // shown again: the buttons come back
    vetoNext_ = false;
    Next()->Click();
    vetoBack_ = true;
    Back()->Click();
    EXPECT_EQ(wizard_.CurrentPage(), 1);
    EXPECT_TRUE(Back()->IsEnabled());
    vetoBack_ = false;

    // A page that objects to OK keeps the wizard on it and nothing is raised.
    objecting_ = 1;
    raised_.clear();
    Next()->Click();
    EXPECT_EQ(wizard_.CurrentPage(), 1);
    EXPECT_TRUE(raised_.empty());
    objecting_ = -1;

    // The current page can be neither disabled nor enabled; a page out of range neither.
    EXPECT_FALSE(wizard_.EnablePage(1, false));
    EXPECT_FALSE(wizard_.EnablePage(kPages, true));
    EXPECT_FALSE(wizard_.EnablePage(-1, true));
}

TEST_F(XWizardTest, QueryNextActiveVetoStaysUntilAnOwnerSetsItAgain) {
    Start();
    vetoQuery_ = true;
    Next()->Click();
    EXPECT_EQ(wizard_.CurrentPage(), 1);
    EXPECT_FALSE(Next()->IsEnabled());
    EXPECT_FALSE(wizard_.queryNextActive);
    vetoQuery_ = false;
    Back()->Click();
    EXPECT_FALSE(Next()->IsEnabled());  // not asked again: Next stays off on page 0 too
    raised_.clear();
    wizard_.queryNextActive = true;
    wizard_.GoToPage(0);
    EXPECT_EQ(raised_, std::vector<WEventId>{XWQueryNextActive});
    EXPECT_TRUE(Next()->IsEnabled());
    // On the last page Finish is always enabled and nothing is asked.
    vetoQuery_ = true;
    wizard_.lastPage = 0;
    raised_.clear();
    wizard_.GoToPage(0);
    EXPECT_TRUE(raised_.empty());
    EXPECT_TRUE(Next()->IsEnabled());
    EXPECT_EQ(Next()->GetText(), "&Finish");
}

TEST_F(XWizardTest, FinishClosesTheFormUnlessTheOwnerObjects) {
    Start();
    bool closed = false;
    form_.AddEventHandler(WEventId::Close, [&](WEventData&) {
        closed = true;
        return true;  // handled: the form stays for the test
    });
    wizard_.lastPage = 2;
    Next()->Click();
    Next()->Click();
    ASSERT_EQ(wizard_.CurrentPage(), 2);
    vetoFinish_ = true;
    raised_.clear();
    Next()->Click();
    EXPECT_EQ(raised_.front(), XWFinish);
    EXPECT_EQ(wizard_.CurrentPage(), 0);
    EXPECT_FALSE(closed);
    vetoFinish_ = false;
    wizard_.lastPage = 0;  // as the blank project does: Next finishes on page 0
    wizard_.GoToPage(0);
    Next()->Click();
    EXPECT_TRUE(closed);
    EXPECT_EQ(wizard_.CurrentPage(), 0);
}

}  // namespace
