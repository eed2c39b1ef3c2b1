// The progress window of loads and saves: the bar's scale for large totals, the changes only at
// every new hundred of scaled steps, the statistics lines, cancelling, and an image of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "debugger/core/progress.h"
#include "platform/ui/testing.h"

namespace {

TEST(Progress, LargeTotalsAreScaledAndTheWindowChangesOnlyAtEachNewHundred) {
    wtesting::EnsureApplication();
    struct Case {
        int total, range, scale;
    } cases[] = {{100000, 50000, 2}, {65535, 65535, 1}, {65536, 32768, 2}, {300000, 37500, 8}};
    for (const Case& c : cases) {
        Progress p;
        p.Start("", c.total, false);
        Progress::State s = p.Snapshot();
        EXPECT_EQ(s.range, c.range) << c.total;
        EXPECT_EQ(s.scale, c.scale) << c.total;
        EXPECT_EQ(s.title, "Progress");  // an empty title
    }
    Progress p;
    p.Start("Loading: a.TVX", 100000, false);
    for (int position = 0; position <= 1000; position += 10) p.Update(position, 0);
    // Scale 2: positions 200, 400, ... 1000 enter new hundreds.
    EXPECT_EQ(p.Snapshot().changes, 5);
    EXPECT_EQ(p.Snapshot().bar, 500);
    EXPECT_FALSE(p.Snapshot().timeShown);  // no statistics asked for
}

TEST(Progress, StatisticsCancellingAndTheWindow) {
    wtesting::EnsureApplication();
    bool beep = true;
    Progress p;
    ASSERT_TRUE(p.Create(nullptr, &beep));
    p.Start("Loading: program.TVX", 40000, true);
    p.Update(100, 0);
    EXPECT_TRUE(p.Snapshot().timeShown);
    EXPECT_FALSE(p.Snapshot().bytesShown);  // no bytes sent yet
    p.Update(20000, 12345);
    Progress::State s = p.Snapshot();
    EXPECT_TRUE(s.bytesShown);
    EXPECT_EQ(s.bytesLine, " 12345 bytes loaded ");
    EXPECT_NE(s.speedLine.find("K/S"), std::string::npos);
    wtesting::ProcessEvents();
    ProgressWindow* w = p.Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->progress.GetPosition(), 20000);
    EXPECT_TRUE(w->beep.GetCheck());
    std::filesystem::create_directories(ORVANE_TEST_OUTPUT_DIR);
    EXPECT_TRUE(
        wtesting::SaveImage(*w, std::string(ORVANE_TEST_OUTPUT_DIR) + "/debugger-progress.png"));

    // The check box writes the caller's flag; Cancel stops the operation and empties the bar.
    wtesting::Click(w->beep, {5, 5});
    EXPECT_FALSE(beep);
    wtesting::Click(w->cancel, {5, 5});
    EXPECT_TRUE(p.Cancelled());
    p.Update(30000, 0);
    EXPECT_EQ(p.Snapshot().bar, 0);  // nothing once cancelled
}

}  // namespace
