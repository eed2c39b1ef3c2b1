// The splash: shown at most once a day (by the UTC day number), never when switched off; the
// palette, the copies' paths and the two colour phases; the window and its ways of closing.
#include <gtest/gtest.h>

#include "common/profile.h"
#include "ide/shell/splash.h"
#include "platform/ui/testing.h"
#include "shell_test_support.h"

namespace {

using namespace shell;

TEST(SplashDay, ShownOnceADayAndNeverWhenSwitchedOff) {
    WProfile profile;
    ASSERT_TRUE(profile.SetRegistryKey("Software\\Tarnwick Inc\\Tarnwick IDE", false));
    const int today = splashDayNumber(2026, 12, 27);
    EXPECT_EQ(today, 365 * 26 + 31 * 12 + 27);
    EXPECT_TRUE(splashDue(profile, today));  // the first start: the default 1 is no day
    EXPECT_EQ(profile.GetInt("Settings", "Splash", -5, "WIN.INI"), today);
    EXPECT_FALSE(splashDue(profile, today));
    EXPECT_TRUE(splashDue(profile, splashDayNumber(2026, 12, 28)));
    profile.SetInt("Settings", "Splash", 0, "WIN.INI");
    EXPECT_FALSE(splashDue(profile, today + 5));
    EXPECT_EQ(profile.GetInt("Settings", "Splash", -5, "WIN.INI"), 0);
}

TEST(SplashAnimationSteps, PaletteCopiesAndPhases) {
    auto palette = splashPalette();
    EXPECT_EQ(palette[0].red, 100);
    EXPECT_EQ(palette[11].green, 243);
    EXPECT_EQ(palette[11].blue, 250);
    EXPECT_EQ(palette[12].blue, 250);
    EXPECT_EQ(palette[23].blue, 107);
    EXPECT_EQ(palette[25].red, 250);
    EXPECT_EQ(palette[25].blue, 100);

    SplashAnimation a({200, 100}, 13, 7, {10, 12, 8});
    EXPECT_EQ(a.CopyPosition(0).x, 187);
    EXPECT_EQ(a.CopyPosition(0).y, 107);
    EXPECT_EQ(a.CharacterPosition(2, 2).x, 213 + 22);
    std::vector<int> positions;
    int ticks = 0;
    while (a.Step()) {
        ++ticks;
        positions.push_back(a.PalettePosition());
        if (ticks == 7) {
            // Diagonal for 7 ticks: the vertical distance is gone.
            EXPECT_EQ(a.CopyPosition(0).y, 100);
            EXPECT_EQ(a.CopyPosition(0).x, 194);
        }
        if (ticks == 13) {
            for (int copy = 0; copy < 4; ++copy) {
                EXPECT_EQ(a.CopyPosition(copy).x, 200);
                EXPECT_EQ(a.CopyPosition(copy).y, 100);
            }
        }
    }
    ++ticks;  // the tick that ended the animation
    EXPECT_EQ(ticks, 52);
    EXPECT_EQ(positions[24], 25);
    EXPECT_EQ(positions[25], 25);  // the first phase's last tick keeps colour 25
    EXPECT_EQ(positions.back(), 0);
    EXPECT_EQ(a.CopyColor(0).red, palette[0].red);
}

TEST(SplashWindow, PlaysAndClosesByItselfOrOnAKey) {
    wtesting::EnsureApplication();
    WMDIParent frame;
    ASSERT_TRUE(frame.Create("Tarnwick Orvane", 800, 600));
    frame.Show();
    for (bool byKey : {false, true}) {
        Splash splash;
        splash.versionText = "2.20.02";
        ASSERT_TRUE(splash.Open(&frame));
        ASSERT_NE(splash.Animation(), nullptr);
        for (int i = 0; i < 20; ++i) splash.Tick();
        wtesting::ProcessEvents();
        if (byKey) {
            wtesting::PressKey(splash, 'X');
        } else {
            EXPECT_TRUE(wtesting::SaveImage(splash, shelltest::outputFile("splash.png")));
            // The whole name lies inside the window.
            const std::string name = shell::kSplashName;
            WCanvas measure(1, 1);
            measure.SetFont(WFont::FromDescription("42.Arial.Bold"));
            const shell::SplashAnimation& a = *splash.Animation();
            const int last = int(name.size()) - 1;
            EXPECT_GE(a.CharacterPosition(0, 0).x, 0);
            EXPECT_LE(a.CharacterPosition(0, last).x + measure.TextWidth(name.substr(last)),
                      splash.GetClientRectangle().w);
            for (int i = 0; i < 40; ++i) splash.Tick();
            WApplication::WaitWhileHandlingEvents([&] { return !splash.IsValid(); });
        }
        EXPECT_TRUE(splash.Closing());
        EXPECT_FALSE(splash.IsValid());
    }
}

}  // namespace
