#include "ide/shell/help_menu.h"

#include <filesystem>

#include "platform/base/process.h"
#include "platform/ui/menu.h"

namespace shell {

namespace {

struct HelpItem {
    int id;
    const char* caption;
    const char* hint;
    const char* file;  // below the program folder; null: the main help file
};

const HelpItem kItems[] = {
    {kHelpMain, "Help", "Open Orvane User's Manual", nullptr},
    {kHelpOnHelp, "Help on help", "Get help on the help system", nullptr},
    {0, nullptr, nullptr, nullptr},
    {kHelpDunmark180, "Dunmark180 User's Manual", "Open Dunmark180 User's Manual",
     "Help/Dunmark180.hlp"},
    {kHelpRabbitInstructions, "Rabbit Instruction Help", "Open help for Rabbit instructions",
     "Help/Rabbit.hlp"},
    {kHelpDunmarkRabbit, "DunmarkRabbit User's Manual", "Open DunmarkRabbit User's Manual",
     "Help/DunmarkRabbit.hlp"},
    {kHelpDunmarkADZ80, "DunmarkADZ80 User's Manual", "Open DunmarkADZ80 User's Manual",
     "Help/DunmarkADZ80.hlp"},
    {kHelpPelcor180, "Pelcor180 User's Manual", "Open Pelcor180 User's Manual",
     "Help/Pelcor180.hlp"},
    {kHelpPelcorRabbit, "PelcorRabbit User's Manual", "Open PelcorRabbit User's Manual",
     "Help/PelcorRabbit.hlp"},
    {kHelpPelcorADZ80, "PelcorADZ80 User's Manual", "Open PelcorADZ80 User's Manual",
     "Help/PelcorADZ80.hlp"},
    {kHelpPelcor8085, "Pelcor8085 User's Manual", "Open Pelcor8085 User's Manual",
     "Help/Pelcor8085.hlp"},
    {kHelpBrantel, "Brantel User's Manual", "Show Brantel User's Manual", "Help/Brantel.hlp"},
    {kHelpPomelVantry, "Pomel and Vantry User's Manual", "Show Pomel and Vantry User's Manual",
     "Help/Pomel-Vantry.hlp"},
    {kHelpHollin, "Hollin User's Manual", "Show Hollin User's Manual", "Help/Hollin.hlp"},
    {kHelpGlimmer, "Glimmer User's Manual", "Show Glimmer emulator User's Manual",
     "Help/Glimmer.hlp"},
    {kHelpDebugger, "Debugger User's Manual", "Show Debugger User's Manual", "Help/debugger.hlp"},
    {kHelpHalvekAPI, "Halvek API Library", "Show HalvekAPI User's Manual", "Help/HalvekAPI.hlp"},
    {0, nullptr, nullptr, nullptr},
    {kHelpAbout, "&About", "Open about box and version information", nullptr},
};

bool missing(const std::string& path) {
    std::error_code error;
    return !std::filesystem::exists(path, error);
}

std::string folderWithSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

std::vector<WMenuEntry> helpMenuEntries() {
    std::vector<WMenuEntry> entries;
    for (const HelpItem& item : kItems)
        entries.push_back(item.caption ? WMenuEntry(item.caption, item.id) : WMenuEntry());
    return entries;
}

std::string helpFilePath(int command, const std::string& programFolder,
                         const std::string& mainHelpFile) {
    if (command == kHelpMain || command == kHelpOnHelp) return mainHelpFile;
    for (const HelpItem& item : kItems)
        if (item.id == command && item.file) return folderWithSlash(programFolder) + item.file;
    return {};
}

void PruneHelpMenu(WMenu& menu, const std::string& programFolder, bool debuggerAvailable,
                   std::vector<std::unique_ptr<WMenuItem>>& removed) {
    auto remove = [&](int id) {
        if (auto item = menu.RemoveItem(id)) removed.push_back(std::move(item));
    };
    auto disable = [&](int id) {
        if (WMenuItem* item = menu.FindItem(id)) item->Enable(false);
    };
    const std::string folder = folderWithSlash(programFolder);
    if (!debuggerAvailable) remove(kHelpDebugger);
    struct Step {
        const char* file;
        int id;
        bool take;
    };
    const Step steps[] = {
        {"Help/Glimmer.hlp", kHelpGlimmer, true},
        {"Help/Dunmark180.hlp", kHelpDunmark180, false},
        {"Help/DunmarkRabbit.hlp", kHelpDunmarkRabbit, false},
        {"Help/Rabbit.hlp", kHelpRabbitInstructions, false},
        {"Help/DunmarkADZ80.hlp", kHelpDunmarkADZ80, false},
        {"Help/Pelcor180.hlp", kHelpPelcor180, false},
        {"Help/PelcorRabbit.hlp", kHelpPelcorRabbit, false},
        {"Help/PelcorADZ80.hlp", kHelpPelcorADZ80, false},
        {"Help/Pelcor8085.hlp", kHelpPelcor8085, false},
        {"Help/Brantel.hlp", kHelpBrantel, true},
        {"Help/Pomel-Vantry.hlp", kHelpPomelVantry, true},
        {"Help/debugger.hlp", kHelpDebugger, true},
        {"Help/Hollin.hlp", kHelpHollin, true},
        {"Help/HalvekAPI.hlp", kHelpHalvekAPI, false},
    };
    for (const Step& step : steps) {
        if (!missing(folder + step.file)) continue;
        if (step.take)
            remove(step.id);
        else
            disable(step.id);
    }
    if (missing(folder + kMainHelpFile)) {
        disable(kHelpMain);
        disable(kHelpOnHelp);
    }
}

void openWithAssociatedViewer(const std::string& path) {
    std::string opener = platform::findProgram("xdg-open");
    if (!opener.empty()) platform::startDetachedProgram(opener, {path});
}

void BindHelpMenu(WMenu& menu, const std::string& programFolder, const std::string& mainHelpFile,
                  std::function<void()> about, std::function<void(const std::string&)> open) {
    if (!open) open = openWithAssociatedViewer;
    for (const HelpItem& item : kItems) {
        WMenuItem* entry = item.id ? menu.FindItem(item.id) : nullptr;
        if (!entry) continue;
        entry->SetHint(item.hint);
        int id = item.id;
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
