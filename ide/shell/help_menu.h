#pragma once
// The Help menu: the pages of the manual in the program folder's "Help" folder, shown in the
// program's help window (common/manual.h), pruned once at start-up to what is installed, and the About box; and
// the page that explains a tool's message.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/manual.h"
#include "platform/ui/resources.h"

class WMenu;
class WMenuItem;

namespace shell {

class FrameMenus;

enum HelpCommand : int {
    kHelpMain = 1166,
    kHelpOnHelp = 1167,
    kHelpDunmark180 = 1169,
    kHelpRabbitInstructions = 1170,
    kHelpDunmarkRabbit = 1171,
    kHelpDunmarkADZ80 = 1172,
    kHelpPelcor180 = 1173,
    kHelpPelcorRabbit = 1174,
    kHelpPelcorADZ80 = 1175,
    kHelpPelcor8085 = 1176,
    kHelpBrantel = 1177,
    kHelpPomelVantry = 1178,
    kHelpHollin = 1179,
    kHelpGlimmer = 1180,
    kHelpDebugger = 1181,
    kHelpHalvekAPI = 1182,
    kHelpAbout = 1185,
};

// The main page of the manual below the program folder.
inline constexpr const char* kMainHelpFile = manual::kMainPage;

// The entries of the "&Help" popup in menu order, for the main window's menu table.
std::vector<WMenuEntry> helpMenuEntries();

// The topic a command opens: the program folder ("/" at its end) followed by the item's page,
// with "#anchor" where the item opens a part of it; the two main items open mainHelpFile ("Help
// on help" at its part on the help window). Empty for "&About".
std::string helpFilePath(int command, const std::string& programFolder,
                         const std::string& mainHelpFile);

// The topic below the program folder that explains a message of the message window, by its help
// context: 0 for none, the message's number + 50000, and 5000 more for the linker's.
std::string messageHelpTopic(int context);

// What start-up does to the items whose manuals are missing, and to the debugger's manual when
// the integrated debugger is not there, in order: each item taken off (remove) or greyed.
struct HelpPruning {
    int id;
    bool remove;
};
std::vector<HelpPruning> helpMenuPruning(const std::string& programFolder, bool debuggerAvailable);

// Prunes a menu: items taken off go to `removed`.
void PruneHelpMenu(WMenu& menu, const std::string& programFolder, bool debuggerAvailable,
                   std::vector<std::unique_ptr<WMenuItem>>& removed);
// Prunes the main window's menu model (which then keeps the items so for the window's life).
void PruneHelpMenu(FrameMenus& menus, const std::string& programFolder, bool debuggerAvailable);

// Binds the items' hints and clicks: the manuals through `open` (manual::ShowTopic when empty),
// "&About" through `about`.
void BindHelpMenu(WMenu& menu, const std::string& programFolder, const std::string& mainHelpFile,
                  std::function<void()> about, std::function<void(const std::string&)> open = {});

}  // namespace shell
