// The Help menu: pruning greys or takes off the items whose manuals are missing, the debugger's
// manual goes without the integrated debugger, and each item opens its file below the program
// folder whatever the current folder is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ide/shell/help_menu.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "shell_test_support.h"

namespace {

using namespace shell;

struct HelpBar {
    HelpBar() {
        wtesting::EnsureApplication();
        WPopupMenu* help = bar.AppendPopup("&Help");
        for (const WMenuEntry& e : helpMenuEntries()) {
            if (e.id == 0)
                help->AppendSeparator();
            else
                help->Append(e.text, e.id);
        }
    }
    bool present(int id) const { return bar.FindItem(id) != nullptr; }
    bool enabled(int id) const { return bar.FindItem(id)->IsEnabled(); }
    WMenu bar;
    std::vector<std::unique_ptr<WMenuItem>> removed;
};

const int kGreyedWhenMissing[] = {
    kHelpMain,          kHelpOnHelp,       kHelpDunmark180, kHelpRabbitInstructions,
    kHelpDunmarkRabbit, kHelpDunmarkADZ80, kHelpPelcor180,  kHelpPelcorRabbit,
    kHelpPelcorADZ80,   kHelpPelcor8085,   kHelpHalvekAPI};
const int kTakenOffWhenMissing[] = {kHelpBrantel, kHelpPomelVantry, kHelpHollin, kHelpGlimmer,
                                    kHelpDebugger};

TEST(HelpMenu, AnInstallationWithoutHelpFiles) {
    HelpBar menu;
    auto folder = shelltest::scratch("nohelp");
    PruneHelpMenu(menu.bar, folder.string(), true, menu.removed);
    for (int id : kGreyedWhenMissing) {
        ASSERT_TRUE(menu.present(id)) << id;
        EXPECT_FALSE(menu.enabled(id)) << id;
    }
    for (int id : kTakenOffWhenMissing) EXPECT_FALSE(menu.present(id)) << id;
    EXPECT_EQ(menu.removed.size(), 5u);
    EXPECT_TRUE(menu.enabled(kHelpAbout));
}

TEST(HelpMenu, InstalledManualsStayAndOpenFromTheProgramFolder) {
    HelpBar menu;
    auto folder = shelltest::scratch("program");
    std::filesystem::create_directories(folder / "Help");
    for (const char* f : {"Tarnwick Orvane.hlp", "Brantel.hlp", "PelcorRabbit.hlp", "debugger.hlp"})
        std::ofstream(folder / "Help" / f) << "manual";
    std::filesystem::permissions(folder / "Help/Brantel.hlp", std::filesystem::perms::owner_read);
    PruneHelpMenu(menu.bar, folder.string(), false, menu.removed);
    EXPECT_TRUE(menu.enabled(kHelpMain));
    EXPECT_TRUE(menu.enabled(kHelpOnHelp));
    EXPECT_TRUE(menu.enabled(kHelpPelcorRabbit));
    EXPECT_FALSE(menu.enabled(kHelpPelcor180));
    EXPECT_TRUE(menu.present(kHelpBrantel));  // read-only counts as present
    // Without the integrated debugger its manual goes, once, though the file is there.
    EXPECT_FALSE(menu.present(kHelpDebugger));
    EXPECT_EQ(menu.removed.size(), 4u);  // debugger, Pomel-Vantry, Hollin, Glimmer

    std::vector<std::string> opened;
    bool about = false;
    const std::string main = folder.string() + "/" + kMainHelpFile;
    BindHelpMenu(
        menu.bar, folder.string(), main, [&] { about = true; },
        [&](const std::string& path) { opened.push_back(path); });
    std::filesystem::current_path(shelltest::scratch("elsewhere"));
    for (int id : {kHelpMain, kHelpOnHelp, kHelpPelcorRabbit, kHelpBrantel})
        menu.bar.FindItem(id)->Click();
    EXPECT_EQ(opened,
              (std::vector<std::string>{main, main, folder.string() + "/Help/PelcorRabbit.hlp",
                                        folder.string() + "/Help/Brantel.hlp"}));
    EXPECT_FALSE(about);
    menu.bar.FindItem(kHelpAbout)->Click();
    EXPECT_TRUE(about);
    EXPECT_EQ(menu.bar.FindItem(kHelpBrantel)->GetHint(), "Show Brantel User's Manual");
}

}  // namespace
