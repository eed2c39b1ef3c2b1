#pragma once
// The Help menu: the manuals in the program folder's "Help" folder, opened by the viewer the
// desktop associates with them, pruned once at start-up to what is installed, and the About box.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/resources.h"

class WMenu;
class WMenuItem;

namespace shell {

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

// The main help file below the program folder.
inline constexpr const char* kMainHelpFile = "Help/Tarnwick Orvane.hlp";

// The entries of the "&Help" popup in menu order, for the main window's menu table.
std::vector<WMenuEntry> helpMenuEntries();

// The help file a command opens: the program folder ("/" at its end) followed by the item's
// relative name; the two main items open mainHelpFile. Empty for "&About".
std::string helpFilePath(int command, const std::string& programFolder,
                         const std::string& mainHelpFile);

// Disables or takes off the items whose help files are missing, and the debugger's manual when
// the integrated debugger is not there; items taken off go to `removed`.
void PruneHelpMenu(WMenu& menu, const std::string& programFolder, bool debuggerAvailable,
                   std::vector<std::unique_ptr<WMenuItem>>& removed);

// Opens a file with the viewer the desktop associates with its type; returns at once, and a
// file that cannot be opened is the viewer's to report.
void openWithAssociatedViewer(const std::string& path);

// Binds the items' hints and clicks: the manuals through `open` (openWithAssociatedViewer when
// empty), "&About" through `about`.
void BindHelpMenu(WMenu& menu, const std::string& programFolder, const std::string& mainHelpFile,
                  std::function<void()> about, std::function<void(const std::string&)> open = {});

}  // namespace shell
