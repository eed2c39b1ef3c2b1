// The IDE's command line: file tokens, the make and build modes with their model, the port and
// rate overrides, and the messages of bad options.
#include <gtest/gtest.h>

#include "ide/shell/command_line.h"

namespace {

using shell::CommandLineMessage;
using shell::parseCommandLine;

// Runs argument lists through parseCommandLine and compares the parsed result and the messages
// with what is expected. Messages leave the parser through a callback: two tests collect them in a
// vector, and the others pass an empty callback and look at the returned fields alone. The third
// argument, a starting folder, is given just where relative paths are under test.
struct Case {
    std::vector<std::string> args;
    std::string file;
    int mode;
    int model;
    bool keepOpen;
    int port;
    int rate;
    std::vector<int> messages;  // ids in order; 0 the help box
};

TEST(CommandLine, TokensOptionsAndMessages) {
    // A model of -1 means none was given, and a port or rate of 0 means no override. A later
    // argument replaces an earlier one: "-m", "-B=1" ends as mode 3 with model 1, and "b.c" after
    // "a.prj" leaves no file at all. "-com=12" yields port 1, its first digit, while 0, 9 and an
    // empty value are refused.
    const Case cases[] = {
        {{}, "", 0, -1, false, 0, 0, {}},
        {{"demo"}, "demo.prj", 0, -1, false, 0, 0, {}},
        {{"demo.c"}, "", 0, -1, false, 0, 0, {202}},
        {{"/my projects/demo"}, "/my projects/demo.prj", 0, -1, false, 0, 0, {}},
        {{"'/my projects/demo'"}, "/my projects/demo.prj", 0, -1, false, 0, 0, {}},
        {{"prog.tvx"}, "prog.tvx", 0, -1, false, 0, 0, {}},
        {{"calc.TVX"}, "calc.TVX", 0, -1, false, 0, 0, {}},  // as the linker writes it
        {{"Demo.PRJ"}, "Demo.PRJ", 0, -1, false, 0, 0, {}},
        {{"one", "two.prj"}, "two.prj", 0, -1, false, 0, 0, {}},
        {{"a.prj", "b.c"}, "", 0, -1, false, 0, 0, {202}},
        {{"-ma=2", "demo"}, "demo.prj", 2, 2, false, 0, 0, {}},
        {{"-mk", "demo"}, "demo.prj", 1, -1, false, 0, 0, {}},
        {{"-make", "demo"}, "demo.prj", 2, -1, false, 0, 0, {}},  // the second letter decides
        {{"-ball", "demo"}, "demo.prj", 4, -1, false, 0, 0, {}},
        {{"-m", "-B=1", "demo"}, "demo.prj", 3, 1, false, 0, 0, {}},
        {{"-b"}, "", -1, -1, false, 0, 0, {205}},
        {{"-gui", "-m", "demo"}, "demo.prj", 1, -1, true, 0, 0, {}},
        {{"-COM=3"}, "", 0, -1, false, 3, 0, {}},
        {{"-com=12"}, "", 0, -1, false, 1, 0, {}},
        {{"-com=9"}, "", 0, -1, false, 0, 0, {198, 0}},
        {{"-com=0"}, "", 0, -1, false, 0, 0, {198, 0}},
        {{"-com="}, "", 0, -1, false, 0, 0, {198, 0}},
        {{"-rate=57600"}, "", 0, -1, false, 0, 57600, {}},
        {{"-rate=0"}, "", 0, -1, false, 0, 0, {198, 0}},
        {{"-rate=fast"}, "", 0, -1, false, 0, 0, {198, 0}},
        {{"-?", "demo"}, "demo.prj", 0, -1, false, 0, 0, {0}},
        {{"-x", "demo"}, "demo.prj", 0, -1, false, 0, 0, {198, 0}},
        {{"'open quote"}, "", 0, -1, false, 0, 0, {198, 0}},
    };
    for (const Case& c : cases) {
        std::vector<CommandLineMessage> shown;
        auto r = parseCommandLine(c.args, [&](const CommandLineMessage& m) { shown.push_back(m); });
        // front() on an empty list is undefined, so the row without arguments gets a label of its
        // own.
        std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(r.file, c.file) << what;
        EXPECT_EQ(r.mode, c.mode) << what;
        EXPECT_EQ(r.model, c.model) << what;
        EXPECT_EQ(r.keepOpen, c.keepOpen) << what;
        EXPECT_EQ(r.portOverride, c.port) << what;
        EXPECT_EQ(r.rateOverride, c.rate) << what;
        // Comparing whole lists checks count and order too: {198, 0} wants the bad option's
        // message before the help box.
        std::vector<int> ids;
        for (const auto& m : shown) ids.push_back(m.id);
        EXPECT_EQ(ids, c.messages) << what;
    }
}

TEST(CommandLine, MessagesShowTheOptionAsTypedAndTheHelpText) {
    std::vector<CommandLineMessage> shown;
    parseCommandLine({"-Fast"}, [&](const CommandLineMessage& m) { shown.push_back(m); });
    // Stops here on a wrong count, as the lines below index both messages.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Unknown command line option 'Fast'");
    EXPECT_EQ(shown[1].caption, "Help");
    EXPECT_EQ(shown[1].text, shell::kCommandLineHelp);
    // Spells out one line of the help, since a comparison with the constant alone would pass
    // whatever its text says.
    EXPECT_NE(shown[1].text.find("-rate=#\t\t - Select PC Com rate e.g. 57600"), std::string::npos);
}

TEST(CommandLine, ARelativeFileIsTakenInTheStartingFolder) {
    struct FolderCase {
        std::vector<std::string> args;
        std::string folder;
        std::string file;
    };
    // With "/home/u/work", "../calc/calc.prj" loses the "work" part and becomes
    // "/home/u/calc/calc.prj". An absolute path ignores the folder, and an empty folder leaves the
    // name relative.
    const FolderCase cases[] = {
        {{"calc"}, "/home/u/work", "/home/u/work/calc.prj"},
        {{"../calc/calc.prj"}, "/home/u/work", "/home/u/calc/calc.prj"},
        {{"./sub/prog.TVX"}, "/home/u/work", "/home/u/work/sub/prog.TVX"},
        {{"/abs/calc"}, "/home/u/work", "/abs/calc.prj"},
        {{"calc"}, "", "calc.prj"},
    };
    for (const FolderCase& c : cases)
        EXPECT_EQ(parseCommandLine(c.args, {}, c.folder).file, c.file) << c.args[0];
}

TEST(CommandLine, HelpAndBadOptionsAreFlaggedForTheCaller) {
    const auto help = parseCommandLine({"-?", "-m", "demo"}, {});
    EXPECT_TRUE(help.helpAsked);
    EXPECT_FALSE(help.badOption);
    // An unknown option, a bad value and an unclosed quote. Valid arguments stand beside them and
    // must not clear the flag.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"-m", "-x", "demo"}, {"-rate=fast", "-b", "demo"}, {"-m", "'demo"}}) {
        const auto r = parseCommandLine(bad, {});
        EXPECT_TRUE(r.badOption) << bad[1];
        EXPECT_FALSE(r.helpAsked) << bad[1];
    }
    EXPECT_FALSE(parseCommandLine({"-ma=1", "-gui", "demo"}, {}).badOption);
}

}  // namespace
