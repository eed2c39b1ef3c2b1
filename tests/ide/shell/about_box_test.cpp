// The About box: the IDE's row and one row per listed library that answers the version query,
// the fallbacks to the 2000 libraries, the column widths, and the ways it closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ide/shell/about_box.h"
#include "platform/ui/testing.h"
#include "shell_test_support.h"

namespace {

std::vector<std::string> files(const std::vector<shell::AboutRow>& rows) {
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.file);
    return names;
}

TEST(AboutRows, ListedLibrariesThatAnswerTheVersionQuery) {
    const std::string both = ORVANE_ABOUT_DIR "/both";
    // Something named like a listed library that is no library is left out.
    std::ofstream(both + "/libGlimmer.so") << "not a library";
    auto rows = shell::aboutRows(both, "2.20.02", "Dec 27 2026");
    // PelcorRabbit is there, so Pelcor2000 is not asked; Brantel has no version export.
    EXPECT_EQ(files(rows), (std::vector<std::string>{"Tarnwick Orvane", "PelcorRabbit", "RAVEL"}));
    EXPECT_EQ(rows[0].description, "Tarnwick Orvane");
    EXPECT_EQ(rows[0].version, "2.20.02");
    EXPECT_EQ(rows[0].build, "Dec 27 2026");
    EXPECT_EQ(rows[1].description, "PelcorRabbit in both");
    EXPECT_EQ(rows[1].version, "1.02.03");
    EXPECT_EQ(rows[1].build, "Feb 03 2021");
    EXPECT_EQ(rows[2].description, "ravel in both");

    auto fallback = shell::aboutRows(ORVANE_ABOUT_DIR "/only2000", "v", "d");
    EXPECT_EQ(files(fallback), (std::vector<std::string>{"Tarnwick Orvane", "Tarnwick Editor",
                                                         "Pelcor2000", "Dunmark2000"}));
    auto empty = shell::aboutRows(shelltest::scratch("empty").string(), "v", "d");
    EXPECT_EQ(files(empty), (std::vector<std::string>{"Tarnwick Orvane"}));
}

TEST(AboutRows, TheProgramFolderListsTheSystemsOwnLibraries) {
    auto rows = shell::aboutRows(ORVANE_BIN_DIR, "v", "d");
    auto names = files(rows);
    for (const char* lib : {"Tarnwick Editor", "PelcorRabbit", "DunmarkRabbit", "Brantel", "RAVEL"})
        EXPECT_NE(std::find(names.begin(), names.end(), lib), names.end()) << lib;
    EXPECT_EQ(std::find(names.begin(), names.end(), "Pelcor2000"), names.end());
    // The emulator dialogs library exports no version query of its own; the one of the debugger
    // library it links against does not count for it.
    EXPECT_EQ(std::find(names.begin(), names.end(), "Glimmer"), names.end());
}

TEST(AboutRows, ColumnWidthsAndTheBuildDate) {
    EXPECT_EQ(shell::aboutColumnWidths(400), (std::array<int, 4>{66, 198, 66, 42}));
    std::string date = shell::programBuildDate();
    ASSERT_EQ(date.size(), 11u);
    EXPECT_NE(date[4], ' ');
    EXPECT_EQ(date[3], ' ');
    EXPECT_EQ(date[6], ' ');
}

TEST(AboutBoxDialog, ShowsTheVersionsAndClosesFromTheListOrTheButton) {
    wtesting::EnsureApplication();
    struct Case {
        const char* how;
        int result;
    } cases[] = {{"close button", 0}, {"click in the list", 1}, {"key in the list", 1}};
    for (const Case& c : cases) {
        AboutBox box;
        box.versionText = "2.20.02";
        box.programFolder = ORVANE_BIN_DIR;
        std::string caption;
        wtesting::OnNextModal([&](WDialog& d) {
            caption = d.GetText();
            WWindow* list = wtesting::FindByName(d, "ver");
            ASSERT_NE(list, nullptr);
            if (c.result == 0) {
                EXPECT_TRUE(wtesting::SaveImage(d, shelltest::outputFile("about-box.png")));
                static_cast<WCommandButton*>(wtesting::FindByName(d, "cbClose"))->Click();
            } else if (std::string(c.how) == "click in the list") {
                WEventData right;
                list->CallEventHandler(WEventId::RightButtonUp, right);
                EXPECT_TRUE(d.IsRunning());
                wtesting::Click(*list, {20, 30});
            } else {
                list->SetFocus();
                wtesting::PressKey(*list, 'A');
            }
        });
        ASSERT_TRUE(box.Create(nullptr));
        EXPECT_EQ(box.GetReturnValue(), c.result) << c.how;
        EXPECT_EQ(caption, "About & Version Information");
    }
}

}  // namespace
