/*
 * Turns the argument words into a CommandLineResults. parseCommandLine strips the quotes from a
 * word and hands it to Parser::option or Parser::file, which fill the shared results and report
 * problems through the callback. The check that a build mode has a file waits until the last word
 * is read, so options and file may come in either order.
 */
#include "ide/shell/command_line.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/types.h"

namespace shell {

const char* const kCommandLineHelp =
    "Command line options are:\n\n  filename[.prj]\n  'long file name[.prj]' - Project file to "
    "open\n  filename.tvx\n  'long file name.tvx'\t - TVX program file to open\n  -m\t\t - Make "
    "project specified on command line\n  -b\t\t - Build project specified on command line\n  "
    "\t\t   These 2 can be followed by =# where # is the model number to make or build\n  -ma\t\t "
    "- Make all models in project specified on command line\n  -ba\t\t - Build all "
    "models in project specified on command line\n  -com=#\t\t - Select PC Com port # "
    "1-8\n  -rate=#\t\t - Select PC Com rate e.g. 57600\n  -?\t\t - This help dialog";

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct Parser {
    CommandLineResults results;
    const CommandLineReporter& report;
    std::string folder;

    // With an empty reporter the message is dropped, but the results still record what happened.
    void say(int id, const std::string& text, unsigned style, const std::string& caption = {}) {
        if (report) report({id, text, caption, style});
    }
    void help() { say(0, kCommandLineHelp, MB_ICONERROR, "Help"); }
    void unknown(const std::string& option) {
        results.badOption = true;
        char text[512];
        std::snprintf(text, sizeof text, "Unknown command line option '%s'", option.c_str());
        say(198, text, MB_ICONERROR);
        help();
    }

    void option(const std::string& typed) {
        // Options are matched in lower case, while the typed spelling is kept for the error
        // message.
        std::string o = lower(typed);
        if (!o.empty() && o[0] == '?') {
            results.helpAsked = true;
            return help();
        }
        // The first letter chooses the mode and a second letter 'a' widens it to all models:
        // "-b=2" gives mode 3 and model 2, "-ma" gives mode 2 and leaves the model at -1. A later
        // mode option replaces the mode.
        if (!o.empty() && (o[0] == 'm' || o[0] == 'b')) {
            bool all = o.size() > 1 && o[1] == 'a';
            results.mode = o[0] == 'm' ? (all ? 2 : 1) : (all ? 4 : 3);
            if (auto eq = o.find('='); eq != std::string::npos)
                results.model = int(std::strtol(o.c_str() + eq + 1, nullptr, 10));
            return;
        }
        if (o == "gui") {
            results.keepOpen = true;
            return;
        }
        if (o.starts_with("com=")) {
            if (o.size() > 4 && o[4] >= '1' && o[4] <= '8') {
                results.portOverride = o[4] - '0';
                return;
            }
            return unknown(typed);
        }
        if (o.starts_with("rate=")) {
            const char* digits = o.c_str() + 5;
            char* end = nullptr;
            long rate = std::strtol(digits, &end, 10);
            // Needs at least one digit and a value above zero that fits an int, so "rate=" and
            // "rate=0" are reported as unknown.
            if (end != digits && rate > 0 && rate <= 0x7FFFFFFF) {
                results.rateOverride = int(rate);
                return;
            }
            return unknown(typed);
        }
        unknown(typed);
    }

    void file(std::string path) {
        std::filesystem::path p(path);
        // Only a name without an extension gets ".prj": "demo" becomes "demo.prj", but "demo.v2"
        // keeps its ".v2" and is refused below.
        if (p.extension().empty()) path += ".prj";
        // The linker writes its program files as ".TVX".
        std::string ext = lower(std::filesystem::path(path).extension().string());
        if (ext == ".prj" || ext == ".tvx") {
            // Later the project's folder becomes the current one: the name must not depend on it.
            if (!folder.empty() && path[0] != '/') path = folder + "/" + path;
            // The path is tidied as text, without touching the disk: "../a/demo" in the folder
            // "/work" becomes "/a/demo.prj".
            results.file = std::filesystem::path(path).lexically_normal().string();
            return;
        }
        say(202, "The Orvane can be started only with files with extensions '.prj' or '.tvx'.",
            MB_ICONINFORMATION);
        // A refused name also clears a file accepted earlier, so a build mode may then end as -1.
        results.file.clear();
    }
};

}  // namespace

CommandLineResults parseCommandLine(const std::vector<std::string>& arguments,
                                    const CommandLineReporter& report, const std::string& folder) {
    Parser parser{{}, report, folder};
    std::string lastOption;
    for (const std::string& word : arguments) {
        std::string token;
        bool quoted = false;
        for (char c : word) {
            if (c == '\'' || c == '"')
                quoted = !quoted;
            else
                token += c;
        }
        if (quoted) {
            parser.unknown(lastOption);
            continue;
        }
        // A word of nothing but paired quotes is skipped, which also keeps token[0] valid below.
        if (token.empty()) continue;
        if (token[0] == '-') {
            lastOption = token.substr(1);
            parser.option(lastOption);
        } else {
            parser.file(token);
        }
    }
    if (parser.results.mode != 0 && parser.results.file.empty()) {
        parser.say(205, "A project file must be specified when using the Orvane command line mode.",
                   MB_ICONERROR);
        // -1 is still not zero, so EntryPoint goes on treating the run as a console build.
        parser.results.mode = -1;
    }
    return parser.results;
}

}  // namespace shell
