/*
 * A single table of items supplies the captions, hints and pages of the Help popup, and most
 * functions here walk it. One turns it into menu entries, one resolves a command to the topic it
 * opens, and one binds hints and clicks to the real menu. Pruning is worked out as a list of steps
 * from the files on disk, without touching a menu; two overloads then apply that list, one to real
 * menu items and one to the frame's menu model. Help for tool messages stands apart: it maps a
 * numeric context to an anchor in a tool's page.
 */
#include "ide/shell/help_menu.h"

#include <filesystem>

#include "common/manual.h"
#include "ide/shell/frame_menus.h"
#include "platform/ui/menu.h"

namespace shell {

namespace {

// A row with id 0 and null strings is a separator. The two main items and the About item also have
// no file, so code that reads this field must test it for null.
struct HelpItem {
    int id;
    const char* caption;
    const char* hint;
    const char* file;  // below the program folder, "#anchor" optional; null: the main page
};

// The order of the rows is the order of the menu. Two items share the page DunmarkRabbit.html and
// differ by the anchor alone.
const HelpItem kItems[] = {
    {kHelpMain, "Help", "Open Orvane User's Manual", nullptr},
    {kHelpOnHelp, "Help on help", "Get help on the help system", nullptr},
    {0, nullptr, nullptr, nullptr},
    {kHelpDunmark180, "Dunmark180 User's Manual", "Open Dunmark180 User's Manual",
     "Help/Dunmark180.html"},
    {kHelpRabbitInstructions, "Rabbit Instruction Help", "Open help for Rabbit instructions",
     "Help/DunmarkRabbit.html#instructions"},
    {kHelpDunmarkRabbit, "DunmarkRabbit User's Manual", "Open DunmarkRabbit User's Manual",
     "Help/DunmarkRabbit.html"},
    {kHelpDunmarkADZ80, "DunmarkADZ80 User's Manual", "Open DunmarkADZ80 User's Manual",
     "Help/DunmarkADZ80.html"},
    {kHelpPelcor180, "Pelcor180 User's Manual", "Open Pelcor180 User's Manual",
     "Help/Pelcor180.html"},
    {kHelpPelcorRabbit, "PelcorRabbit User's Manual", "Open PelcorRabbit User's Manual",
     "Help/PelcorRabbit.html"},
    {kHelpPelcorADZ80, "PelcorADZ80 User's Manual", "Open PelcorADZ80 User's Manual",
     "Help/PelcorADZ80.html"},
    {kHelpPelcor8085, "Pelcor8085 User's Manual", "Open Pelcor8085 User's Manual",
     "Help/Pelcor8085.html"},
    {kHelpBrantel, "Brantel User's Manual", "Show Brantel User's Manual", "Help/Brantel.html"},
    {kHelpPomelVantry, "Pomel and Vantry User's Manual", "Show Pomel and Vantry User's Manual",
     "Help/Pomel-Vantry.html"},
    {kHelpHollin, "Hollin User's Manual", "Show Hollin User's Manual", "Help/Hollin.html"},
    {kHelpGlimmer, "Glimmer User's Manual", "Show Glimmer emulator User's Manual",
     "Help/Glimmer.html"},
    {kHelpDebugger, "Debugger User's Manual", "Show Debugger User's Manual", "Help/debugger.html"},
    {kHelpHalvekAPI, "Halvek API Library", "Show HalvekAPI User's Manual", "Help/HalvekAPI.html"},
    {0, nullptr, nullptr, nullptr},
    {kHelpAbout, "&About", "Open about box and version information", nullptr},
};

// The overload with an error code does not throw; a path that cannot be examined gives false from
// exists() and so counts as missing.
bool missing(const std::string& path) {
    std::error_code error;
    return !std::filesystem::exists(path, error);
}

// An empty folder stays empty, so the joined path remains relative instead of starting at the
// root.
std::string folderWithSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The anchor is not part of the file name on disk: "Help/DunmarkRabbit.html#instructions" gives
// "Help/DunmarkRabbit.html". Without a '#', find() returns npos and substr() keeps the whole text.
std::string pageOf(const std::string& topic) { return topic.substr(0, topic.find('#')); }

}  // namespace

std::vector<WMenuEntry> helpMenuEntries() {
    std::vector<WMenuEntry> entries;
    for (const HelpItem& item : kItems)
        entries.push_back(item.caption ? WMenuEntry(item.caption, item.id) : WMenuEntry());
    return entries;
}

std::string helpFilePath(int command, const std::string& programFolder,
                         const std::string& mainHelpFile) {
    // The two main items are answered before the table is searched, because their rows hold no
    // file.
    if (command == kHelpMain) return mainHelpFile;
    if (command == kHelpOnHelp) return mainHelpFile + "#help";
    for (const HelpItem& item : kItems)
        if (item.id == command && item.file) return folderWithSlash(programFolder) + item.file;
    // Reached for the About item, for a separator's 0 and for an unknown command.
    return {};
}

std::vector<HelpPruning> helpMenuPruning(const std::string& programFolder,
                                         bool debuggerAvailable) {
    std::vector<HelpPruning> pruning;
    const std::string folder = folderWithSlash(programFolder);
    // Without a debugger its manual goes whether or not the file exists. The loop below then skips
    // that step, so the id is not listed twice.
    if (!debuggerAvailable) pruning.push_back({kHelpDebugger, true});
    // In this order: the manuals of optional parts are taken off, the tools' greyed.
    const HelpPruning steps[] = {
        {kHelpGlimmer, true},       {kHelpDunmark180, false},    {kHelpDunmarkRabbit, false},
        {kHelpRabbitInstructions, false}, {kHelpDunmarkADZ80, false}, {kHelpPelcor180, false},
        {kHelpPelcorRabbit, false}, {kHelpPelcorADZ80, false},   {kHelpPelcor8085, false},
        {kHelpBrantel, true},       {kHelpPomelVantry, true},    {kHelpDebugger, true},
        {kHelpHollin, true},        {kHelpHalvekAPI, false},
    };
    for (const HelpPruning& step : steps) {
        if (step.id == kHelpDebugger && !debuggerAvailable) continue;  // gone already
        // No step names a main item, so the empty main help file passed here is not used. The
        // anchor is cut off before the disk is asked.
        if (missing(pageOf(helpFilePath(step.id, folder, {})))) pruning.push_back(step);
    }
    // Both main items open the same page, so they are greyed together.
    if (missing(folder + kMainHelpFile)) {
        pruning.push_back({kHelpMain, false});
        pruning.push_back({kHelpOnHelp, false});
    }
    return pruning;
}

void PruneHelpMenu(WMenu& menu, const std::string& programFolder, bool debuggerAvailable,
                   std::vector<std::unique_ptr<WMenuItem>>& removed) {
    for (const HelpPruning& p : helpMenuPruning(programFolder, debuggerAvailable)) {
        if (p.remove) {
            // The item's ownership moves to the caller's list, so it lives on outside the menu.
            if (auto item = menu.RemoveItem(p.id)) removed.push_back(std::move(item));
        } else if (WMenuItem* item = menu.FindItem(p.id)) {
            item->Enable(false);
        }
    }
}

void PruneHelpMenu(FrameMenus& menus, const std::string& programFolder, bool debuggerAvailable) {
    for (const HelpPruning& p : helpMenuPruning(programFolder, debuggerAvailable)) {
        if (p.remove)
            menus.Remove(p.id);
        else
            menus.Enable(p.id, false);
    }
}

std::string messageHelpTopic(int context) {
    // The first number of each group of a tool's messages, each a part of its page.
    static const int kAssembler[] = {1, 10, 20, 55, 63, 78, 86, 110, 176, 200, 301};
    static const int kCompiler[] = {301, 310, 320, 380, 400, 500, 750, 900, 999, 1000, 2000};
    static const int kLinker[] = {1, 100};
    // Finds the last group start that is not above the number; the lists must stay in ascending
    // order for this. Compiler message 450 gives 400, and a number below the first entry falls
    // back to that entry.
    auto group = [](const auto& firsts, int number) {
        int first = firsts[0];
        for (int f : firsts)
            if (number >= f) first = f;
        return std::to_string(first);
    };
    // The linker's range is tested first because its contexts also lie above 50000: 55120 is
    // message 120 and gives "#l100".
    if (context >= 55000) return "Help/Brantel.html#l" + group(kLinker, context - 55000);
    // Must come before the subtraction, which would make 5000 negative and send it to the main
    // page.
    if (context == 5000) return "Help/Brantel.html#messages";  // a linker message without number
    const int number = context - 50000;
    if (number <= 0) return std::string(kMainHelpFile) + "#messages";
    // The assembler numbers its messages below 301 (301 is its own text), the compiler from 301.
    if (number < 301) return "Help/DunmarkRabbit.html#a" + group(kAssembler, number);
    // Context 50305 is message 305, which gives "#m301"; 50060 took the branch above and gave
    // "#a55".
    return "Help/PelcorRabbit.html#m" + group(kCompiler, number);
}

void BindHelpMenu(WMenu& menu, const std::string& programFolder, const std::string& mainHelpFile,
                  std::function<void()> about, std::function<void(const std::string&)> open) {
    if (!open) open = [](const std::string& topic) { manual::ShowTopic(topic); };
    for (const HelpItem& item : kItems) {
        // Separators have no id to look up, and an item that pruning took off is not found; both
        // are passed over.
        WMenuItem* entry = item.id ? menu.FindItem(item.id) : nullptr;
        if (!entry) continue;
        entry->SetHint(item.hint);
        int id = item.id;
        // Captures by value, since the handler runs long after this call's arguments and the
        // loop's variables are gone.
        entry->AddEventHandler(WEventId::Click, [=](WEventData&) {
            if (id == kHelpAbout) {
                if (about) about();
            } else {
                open(helpFilePath(id, programFolder, mainHelpFile));
            }
            return false;
        });
    }
}

}  // namespace shell
