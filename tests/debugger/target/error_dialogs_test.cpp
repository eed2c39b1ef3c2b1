// The communication-error and break-error dialogs as the user sees and answers them.
#include <gtest/gtest.h>

#include "debugger/target/comm_error.h"
#include "debugger/target/interface_rabbit.h"
#include "debugger/target/strings.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

// Records the beeps of each test and undoes the check box state, which outlives the dialog objects
// and would otherwise leak into later tests.
class ErrorDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        SetBeepHook([this](unsigned type) { beeps.push_back(type); });
    }
    void TearDown() override {
        // The box stays ticked while the library is loaded: the user's way back, for the
        // sessions that follow.
        if (CommError::DontCheckForTarget()) {
            CommError dialog;
            // The handler has to be registered before Create, which runs the dialog and returns
            // once a handler has closed it. Control 102 is the check box and 101 the OK button.
            wtesting::OnNextModal([](WDialog& d) {
                static_cast<WCheckBox*>(d.GetControl(102))->SetCheck(false);
                static_cast<WCommandButton*>(d.GetControl(101))->Click();
            });
            EXPECT_TRUE(dialog.Create(nullptr));
            EXPECT_FALSE(CommError::DontCheckForTarget());
        }
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        SetBeepHook({});
    }
    // The warning icon and one exclamation beep, sounded by the time the dialog is up.
    void expectWarned(WDialog& d, int iconId) {
        EXPECT_EQ(static_cast<WLabel*>(d.GetControl(iconId))->GetStockIcon(), WStockIcon::Warning);
        EXPECT_EQ(d.GetControl(iconId)->GetText(), "");
        // Compares the whole list since SetUp, so a missing beep fails as well as a second one.
        // The list is not cleared in between: use this for the first dialog of a test.
        EXPECT_EQ(beeps, std::vector<unsigned>{MB_ICONEXCLAMATION});
    }
    std::vector<unsigned> beeps;
};

WCheckBox* checkBox(WDialog& d) { return static_cast<WCheckBox*>(d.GetControl(102)); }

TEST_F(ErrorDialogs, TheCommunicationErrorNamesThePortAndTheTargetAndRemembersTheBox) {
    // First showing: unticked; OK without ticking.
    {
        CommError dialog;
        dialog.SetTarget(3, "Rabbit 3000");
        std::string shown;
        // Starts as the opposite of the expected result, so the check after Create also proves
        // that the handler ran and read the box.
        bool ticked = true;
        wtesting::OnNextModal([&](WDialog& d) {
            shown = d.GetControl(103)->GetText();
            ticked = checkBox(d)->GetCheck();
            EXPECT_EQ(d.GetText(), "Communication error");
            expectWarned(d, 104);
            EXPECT_TRUE(wtesting::SaveImage(d, ORVANE_TEST_OUTPUT_DIR "/comm_error.png"));
            EXPECT_EQ(wtesting::LayoutFaults(d), std::vector<std::string>{});
            static_cast<WCommandButton*>(d.GetControl(101))->Click();
        });
        ASSERT_TRUE(dialog.Create(nullptr));
        EXPECT_EQ(dialog.GetReturnValue(), 1);
        EXPECT_FALSE(ticked);
        EXPECT_EQ(shown,
                  "Cannot establish communications on COM3 with Rabbit 3000 or Rabbit 3000 is not "
                  "responding or "
                  "running.\n\nCheck power and cabling or target may need to be reset.");
        EXPECT_FALSE(CommError::DontCheckForTarget());
    }
    // Ticked and OK: the next showing starts ticked, and the connect result becomes 3.
    {
        // A new dialog object on purpose: the tick must be kept outside the object for the next
        // showing to find it.
        CommError dialog;
        dialog.SetTarget(3, "Rabbit 3000");
        wtesting::OnNextModal([&](WDialog& d) {
            checkBox(d)->SetCheck(true);
            static_cast<WCommandButton*>(d.GetControl(101))->Click();
        });
        ASSERT_TRUE(dialog.Create(nullptr));
        EXPECT_TRUE(CommError::DontCheckForTarget());
    }
    InterfaceRabbit target(nullptr);
    bool startedTicked = false;
    wtesting::OnNextModal([&](WDialog& d) {
        startedTicked = checkBox(d)->GetCheck();
        static_cast<WCommandButton*>(d.GetControl(101))->Click();
    });
    // The dialog still appears with the box ticked. After OK, the incoming result 2 is replaced by
    // the one that stops further asking.
    EXPECT_EQ(target.CommFailure(2), kNotConnectedDontAsk);
    EXPECT_TRUE(startedTicked);
}

TEST_F(ErrorDialogs, TheBreakErrorAbortsByDefaultAndWaitsOnRequest) {
    std::string text = ravel::stringText(164);
    {
        BreakError dialog(text);
        std::string shown;
        wtesting::OnNextModal([&](WDialog& d) {
            shown = d.GetControl(104)->GetText();
            EXPECT_EQ(d.GetText(), "Break error");
            expectWarned(d, 103);
            EXPECT_TRUE(wtesting::SaveImage(d, ORVANE_TEST_OUTPUT_DIR "/break_error.png"));
            // Escape must act like the abort button and give 0, so that closing the dialog without
            // a choice does not go on waiting.
            wtesting::PressKey(d, VK_ESCAPE);
        });
        ASSERT_TRUE(dialog.Create(nullptr));
        EXPECT_EQ(dialog.GetReturnValue(), 0);
        // The line breaks are shown as given.
        EXPECT_NE(shown.find("1. The program running could have interrupts disabled."),
                  std::string::npos);
        EXPECT_NE(shown.find("\n"), std::string::npos);
    }
    {
        BreakError dialog(text);
        // Button 102 is the request to wait and returns 1. Control numbers differ from the
        // communication dialog, where 102 is the check box.
        wtesting::OnNextModal(
            [&](WDialog& d) { static_cast<WCommandButton*>(d.GetControl(102))->Click(); });
        ASSERT_TRUE(dialog.Create(nullptr));
        EXPECT_EQ(dialog.GetReturnValue(), 1);
    }
    InterfaceRabbit target(nullptr);
    wtesting::OnNextModal(
        [&](WDialog& d) { static_cast<WCommandButton*>(d.GetControl(102))->Click(); });
    // ShowBreakError turns the dialog's answer into a bool: true to keep waiting after button 102,
    // false to abort after button 101.
    EXPECT_TRUE(target.ShowBreakError());
    wtesting::OnNextModal(
        [&](WDialog& d) { static_cast<WCommandButton*>(d.GetControl(101))->Click(); });
    EXPECT_FALSE(target.ShowBreakError());
}

}  // namespace
