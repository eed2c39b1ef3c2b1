// The Help menu: pruning greys or takes off the items whose manuals are missing, the debugger's
// manual goes without the integrated debugger, and each item opens its file below the program
// folder whatever the current folder is; each group of the tools' messages has its part of the
// manual that ships.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "ide/shell/help_menu.h"
#include "platform/base/process.h"
#include "platform/ui/help_window.h"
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
    for (const char* f :
         {"Tarnwick Orvane.html", "Brantel.html", "PelcorRabbit.html", "debugger.html"})
        std::ofstream(folder / "Help" / f) << "manual";
    std::filesystem::permissions(folder / "Help/Brantel.html", std::filesystem::perms::owner_read);
    PruneHelpMenu(menu.bar, folder.string(), false, menu.removed);
    EXPECT_TRUE(menu.enabled(kHelpMain));
    EXPECT_TRUE(menu.enabled(kHelpOnHelp));
    EXPECT_TRUE(menu.enabled(kHelpPelcorRabbit));
    EXPECT_FALSE(menu.enabled(kHelpPelcor180));
    // The instruction help is a part of the assembler's manual, which is not there.
    EXPECT_FALSE(menu.enabled(kHelpRabbitInstructions));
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
    EXPECT_EQ(opened, (std::vector<std::string>{main, main + "#help",
                                                folder.string() + "/Help/PelcorRabbit.html",
                                                folder.string() + "/Help/Brantel.html"}));
    EXPECT_FALSE(about);
    menu.bar.FindItem(kHelpAbout)->Click();
    EXPECT_TRUE(about);
    EXPECT_EQ(menu.bar.FindItem(kHelpBrantel)->GetHint(), "Show Brantel User's Manual");
}

// Help on error: the message's help context (number + 50000, 5000 more for the linker's) leads
// to the part of the manual about its group, and the manual in the program folder has that part.
TEST(HelpMenu, EachMessageGroupHasItsPartOfTheManual) {
    wtesting::EnsureApplication();
    struct Case {
        int context;
        const char* topic;
    };
    const Case cases[] = {
        {0, "Help/Tarnwick Orvane.html#messages"},
        {50001, "Help/DunmarkRabbit.html#a1"},
        {50049, "Help/DunmarkRabbit.html#a20"},
        {50110, "Help/DunmarkRabbit.html#a110"},
        {50256, "Help/DunmarkRabbit.html#a200"},
        {50300, "Help/DunmarkRabbit.html#a200"},
        {50301, "Help/PelcorRabbit.html#m301"},
        {50311, "Help/PelcorRabbit.html#m310"},
        {50782, "Help/PelcorRabbit.html#m750"},
        {50999, "Help/PelcorRabbit.html#m999"},
        {51030, "Help/PelcorRabbit.html#m1000"},
        {52004, "Help/PelcorRabbit.html#m2000"},
        {5000, "Help/Brantel.html#messages"},
        {55005, "Help/Brantel.html#l1"},
        {55103, "Help/Brantel.html#l100"},
    };
    const std::string program = platform::programFolder() + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        const std::string topic = messageHelpTopic(c.context);
        EXPECT_EQ(topic, c.topic);
        manual::ShowTopic(program + topic);
        ASSERT_NE(manual::Window(), nullptr);
        const size_t hash = topic.find('#');
        EXPECT_EQ(manual::Window()->CurrentFile(), program + topic.substr(0, hash));
        EXPECT_EQ(manual::Window()->CurrentAnchor(), topic.substr(hash + 1));
        EXPECT_TRUE(manual::Window()->PageHasAnchor(topic.substr(hash + 1)));
    }
    manual::CloseWindow();
    EXPECT_EQ(manual::Window(), nullptr);
}

// Every link of the manual leads to a page that is there, and to an anchor that page has.
TEST(HelpMenu, EveryLinkOfTheManualLeadsToAPageAndItsAnchor) {
    wtesting::EnsureApplication();
    const std::filesystem::path help = platform::programFolder() + "/Help";
    const std::regex link("href=\"([^\"#]*)(#([^\"]*))?\"");
    int links = 0;
    for (const auto& entry : std::filesystem::directory_iterator(help)) {
        if (entry.path().extension() != ".html") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
            std::string page = (*it)[1].str();
            if (page.ends_with(".css")) continue;
            for (size_t at; (at = page.find("%20")) != std::string::npos;) page.replace(at, 3, " ");
            const std::string target = page.empty() ? entry.path().string() : (help / page).string();
            SCOPED_TRACE(entry.path().filename().string() + " -> " + (*it)[0].str());
            manual::ShowTopic(target + ((*it)[2].matched ? (*it)[2].str() : ""));
            ASSERT_NE(manual::Window(), nullptr);
            EXPECT_EQ(manual::Window()->CurrentFile(), target);
            if ((*it)[3].matched) {
                EXPECT_TRUE(manual::Window()->PageHasAnchor((*it)[3].str()));
            }
            ++links;
        }
    }
    EXPECT_GT(links, 50);
    manual::CloseWindow();
}

}  // namespace
