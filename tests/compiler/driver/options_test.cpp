/*
 * Command lines are run through the driver, either as one string with runHost or as separate
 * arguments with runConsole, and judged by the options each compiled file was given, the message
 * numbers and the result. The tests tell apart a refused option, which gives the result 1, and a
 * fatal error, which gives 0xFFFF and compiles nothing. Some driver state outlives a run and is
 * read after it, so the order of runs within a test matters.
 */
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/options.h"
#include "compiler/pipeline/stages.h"
#include "platform/base/environment.h"
#include "tests/compiler/driver/compiler_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using fixture::CompilerTest;
using fixture::runConsole;
using fixture::runHost;
using fixture::writeFile;

namespace {
// The reference points into run, which must outlive it; a temporary run lasts only to the end of
// the full expression. A file that was not compiled yields a shared set of default options, so
// tests check the number of compiled files first where that could mislead.
const pelcor::CompilerOptions& optionsOf(const fixture::Run& run, std::size_t file = 0) {
    static pelcor::CompilerOptions none;
    return file < run.compiled.size() ? run.compiled[file].options : none;
}
}  // namespace

TEST_F(CompilerTest, OptimiserMaskLetters) {
    writeFile("a.c", "\n");
    // Without options the mask is FFh, and options change it from left to right. -oj takes out 40h
    // and leaves BFh. -ooa- clears everything, after which -ooR gives 1FEh. The number 4096 is
    // 1000h and joins the default to make 10FFh, while 0 clears the mask. In the last row the
    // comma ends the option without becoming part of it.
    struct Case {
        std::string options;
        std::uint32_t mask;
    } cases[] = {
        {"", 0x000000FF},        {"-oj", 0x000000BF},        {"-OJ-", 0x00000001},
        {"-OJ5", 0x000000BF},    {"-OJ0", 0x000000FF},       {"-ooa-", 0x00000000},
        {"-OOA", 0x0000EFFF},    {"-ooa- -ooR", 0x000001FE}, {"-OO0", 0},
        {"-OO4096", 0x000010FF}, {"-OOT-", 0x000000FF},      {"-OOa-,", 0},
    };
    for (const Case& c : cases) {
        auto run = runHost(c.options + " a.c");
        // Stops the test if nothing was compiled; otherwise optionsOf would supply the defaults
        // and the mask would be compared with those.
        ASSERT_EQ(run.compiled.size(), 1u) << c.options;
        EXPECT_EQ(optionsOf(run).optimiserMask, c.mask) << c.options;
    }
}

TEST_F(CompilerTest, OptimiseLettersTurnOnAndOff) {
    writeFile("a.c", "\n");
    auto run = runHost("-O( -O3 -ON -OA -OC- a.c");
    // o refers into run, so it must not be used once run is assigned again in the loop below.
    const pelcor::CompilerOptions& o = optionsOf(run);
    EXPECT_TRUE(o.autosStatic);
    EXPECT_FALSE(o.signedChar);
    EXPECT_TRUE(o.farFunctions);
    EXPECT_TRUE(o.far32);
    EXPECT_TRUE(o.nestedComments);
    EXPECT_TRUE(run.messages.empty());
    // The same letter without the trailing minus turns the option on.
    EXPECT_TRUE(optionsOf(runHost("-OC a.c")).signedChar);
    EXPECT_TRUE(
        optionsOf(runHost("-O'a k' a.c")).stackCheck);  // blanks between letters inside one token
    // N, ( and 3 are accepted above when each stands alone after -O, but here they are refused in
    // combination. An unknown letter after -OO is reported under 'O' as well.
    for (const char* bad : {"-Oq", "-ON(", "-O(3", "-OOQ"}) {
        run = runHost(std::string(bad) + " a.c");
        ASSERT_EQ(run.numbers(), (std::vector<int>{301})) << bad;
        EXPECT_EQ(run.messages[0].text, "Unknown command line sub-option for 'O'.");
        EXPECT_EQ(run.result, 1);  // a refused option fails the run
    }
}

TEST_F(CompilerTest, OptionsAfterAFileApplyToItUnlessACommaEndsIt) {
    writeFile("a.c", "\n");
    writeFile("b.c", "\n");
    // A file's options stay open until the next file name, so -Oa reaches back to a.c and also
    // carries on to b.c.
    auto run = runHost("a.c -Oa b.c");
    ASSERT_EQ(run.compiled.size(), 2u);
    EXPECT_TRUE(optionsOf(run, 0).autosStatic);
    EXPECT_TRUE(optionsOf(run, 1).autosStatic);
    // The comma closes a.c before -Oa is read, so only b.c gets it.
    run = runHost("a.c, -Oa b.c");
    ASSERT_EQ(run.compiled.size(), 2u);
    EXPECT_FALSE(optionsOf(run, 0).autosStatic);
    EXPECT_TRUE(optionsOf(run, 1).autosStatic);
}

TEST_F(CompilerTest, OptionFilesAndTheirErrors) {
    writeFile("a.c", "\n");
    // A semicolon hides the rest of its line only, and the lines together act as one command line:
    // -Q after a.c still applies to it.
    writeFile("opts.txt", "; options for the build\n-Oa ; autos static\n  a.c -Q\n");
    auto run = runHost("@opts.txt");
    ASSERT_EQ(run.compiled.size(), 1u);
    EXPECT_TRUE(optionsOf(run).autosStatic);
    EXPECT_TRUE(optionsOf(run).quiet);

    // An option file that names another one is fatal, even though opts.txt exists and is accepted
    // when named directly.
    writeFile("outer.txt", "-Q @opts.txt\n");
    run = runHost("@outer.txt a.c");
    EXPECT_EQ(run.numbers(), (std::vector<int>{1009}));
    EXPECT_TRUE(run.compiled.empty());
    EXPECT_EQ(run.result, 0xFFFF);

    // The message gives the full path, although the command line had only the bare name.
    run = runHost("@missing.txt a.c");
    ASSERT_EQ(run.numbers(), (std::vector<int>{1008}));
    EXPECT_EQ(run.messages[0].text,
              "Cannot find or open indirect file '" + folder + "/missing.txt'.");
}

TEST_F(CompilerTest, AtNameWithoutExtensionIsAMakeFileEitherWay) {
    writeFile("a.c", "\n");
    writeFile("proj.mak", "a.c\n");
    // Only proj.mak exists at this point, so the name is completed with .mak. -A makes a.c due
    // whatever its object looks like.
    auto run = runHost("-A @proj");
    EXPECT_EQ(run.compiled.size(), 1u);
    // Now both files exist. Only this one contains -Oa, so finding autosStatic set proves that the
    // name as written is preferred to proj.mak.
    writeFile("proj", "-Oa a.c\n");
    run = runHost("-A @proj");
    ASSERT_EQ(run.compiled.size(), 1u);
    EXPECT_TRUE(optionsOf(run).autosStatic);
    // When neither form exists, the message names the .mak one.
    run = runHost("@none");
    ASSERT_EQ(run.numbers(), (std::vector<int>{1020}));
    EXPECT_EQ(run.messages[0].text, "Cannot find or open MAKE file '" + folder + "/none.mak'.");
}

TEST_F(CompilerTest, QuotedNamesKeepTheirBlanks) {
    writeFile("my file.c", "\n");
    // Quotes may enclose a whole name or begin inside an option, as after -D. They group the
    // blanks and are not part of the stored value.
    auto run = runHost("'my file.c' -D'GREETING=hello world'");
    ASSERT_EQ(run.compiled.size(), 1u);
    EXPECT_EQ(run.compiled[0].name, folder + "/my file.c");
    ASSERT_EQ(optionsOf(run).defines.size(), 1u);
    EXPECT_EQ(optionsOf(run).defines[0].second, "hello world");
}

TEST_F(CompilerTest, WarningNumbersOutsideTheRangesAreIgnored) {
    writeFile("w.c", "warn 175\nwarn 999\nwarn 780\n");
    auto run = runHost("-W175 -W999 -W1000 -W100 w.c");
    EXPECT_EQ(run.numbers(), (std::vector<int>{780}));
    // These calls read the list that the run left behind, so no other run may come between. 100
    // and 1000 were dropped without a message.
    EXPECT_EQ(pelcor::warningListed(175, 0), 1);
    EXPECT_EQ(pelcor::warningListed(999, 0), 1);
    EXPECT_EQ(pelcor::warningListed(1000, 0), 0);
    EXPECT_EQ(pelcor::warningListed(100, 0), 0);
}

TEST_F(CompilerTest, OptionVariableIsReadInConsoleModeOnly) {
    writeFile("a.c", "\n");
    // The variable belongs to the whole process. All three runs happen before it is removed, and
    // it is removed before the first ASSERT, so a failure cannot leave it set for later tests.
    platform::setEnvironment("PELCOROPT", "-Oa");
    auto console = runConsole({"a.c"});
    auto host = runHost("a.c");
    // The variable still holds -Oa here, yet a run without arguments of its own prints the usage
    // text.
    auto empty = runConsole({});
    platform::unsetEnvironment("PELCOROPT");
    ASSERT_EQ(console.compiled.size(), 1u);
    EXPECT_TRUE(optionsOf(console).autosStatic);
    ASSERT_EQ(host.compiled.size(), 1u);
    EXPECT_FALSE(optionsOf(host).autosStatic);
    EXPECT_NE(empty.out.find("Usage: PelcorRabbit"), std::string::npos);
    EXPECT_TRUE(empty.compiled.empty());
}

TEST_F(CompilerTest, EveryRunStartsFromTheDefaults) {
    writeFile("a.c", "error 400 x\n");
    // Changes many settings at once, so that anything carried over would show in the second run.
    auto first = runHost("-A -OU -! -E( -oj -N -Y -W -*O a.c");
    EXPECT_TRUE(first.messages.empty());  // -* silences everything
    auto second = runHost("a.c");
    // A file with errors still counts as compiled; its failure shows in the result instead.
    ASSERT_EQ(second.compiled.size(), 1u);
    const pelcor::CompilerOptions defaults;
    const pelcor::CompilerOptions& o = optionsOf(second);
    EXPECT_EQ(o.makeAll, defaults.makeAll);
    EXPECT_EQ(o.caseInsensitiveAsm, defaults.caseInsensitiveAsm);
    EXPECT_EQ(o.bang, defaults.bang);
    EXPECT_EQ(o.parenBrackets, defaults.parenBrackets);
    EXPECT_EQ(o.optimiserMask, 0x000000FFu);
    EXPECT_EQ(o.linkAfterMake, true);
    EXPECT_EQ(o.asmOnly, false);
    // This flag lives in the parser's shared state and not in the options, so it is checked
    // separately.
    EXPECT_TRUE(pelcor::parserView().actionsEnabled);
    EXPECT_EQ(second.numbers(), (std::vector<int>{400}));  // errors are reported again
    EXPECT_EQ(second.result, 1);
}

TEST_F(CompilerTest, OptionLettersAndTheirErrors) {
    writeFile("a.c", "\n");
    // An empty list means that the options are accepted without a message. 302 is for an option
    // letter that is itself unknown, while 301 is for a known letter whose remainder is wrong or
    // missing, such as -D without a name. 9 is refused because restart addresses are multiples of
    // 8.
    struct Case {
        std::string options;
        std::vector<int> numbers;
    } cases[] = {
        {"-K", {302}},
        {"-Vx", {301}},
        {"-D", {301}},
        {"-U", {301}},
        {"-U__LINE__", {507}},
        {"-Ex", {301}},
        {"-Sz", {301}},
        {"-Yq", {301}},
        {"-Pq", {301}},
        {"-AX", {301}},
        {"-CT38", {}},
        {"-CT9", {301}},
        {"-CTF10", {}},
        {"-Cx", {301}},
        {"-X -VM -S* -SA -S- -E- -P-", {}},
        // The processor has no restart at 0, 8 and 30h.
        {"-CT0", {301}},
        {"-CTF8", {301}},
        {"-CT30", {301}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runHost(c.options + " a.c").numbers(), c.numbers) << c.options;
    auto run = runHost("-CT38 -CTF10 a.c");
    // The digits are read as hexadecimal, so 38 is 38h and 10 is 10h, which is 16.
    EXPECT_EQ(optionsOf(run).rstEachStatement, 0x38);
    EXPECT_EQ(optionsOf(run).rstEachFunction, 0x10);
    // Without a number the vector is 38h.
    run = runHost("-CT -CTF a.c");
    EXPECT_EQ(optionsOf(run).rstEachStatement, 0x38);
    EXPECT_EQ(optionsOf(run).rstEachFunction, 0x38);
}

TEST_F(CompilerTest, DefineAndIncludeLimits) {
    writeFile("a.c", "\n");
    std::string defines;
    for (int i = 0; i < 128; ++i) defines += "-DM" + std::to_string(i) + " ";
    auto run = runHost(defines + "a.c");
    EXPECT_EQ(optionsOf(run).defines.size(), 128u);
    // 128 definitions fit; the 129th is fatal and a.c is not compiled.
    run = runHost(defines + "-DONE_MORE a.c");
    EXPECT_EQ(run.numbers(), (std::vector<int>{1012}));
    EXPECT_TRUE(run.compiled.empty());
    // -D- discards the definitions made so far, here A, and B after it is kept with an empty
    // value.
    run = runHost("-DA=1 -D- -DB a.c");
    ASSERT_EQ(optionsOf(run).defines.size(), 1u);
    EXPECT_EQ(optionsOf(run).defines[0], (std::pair<std::string, std::string>{"B", ""}));

    std::string paths;
    // One more than the 160 that fit. Unlike a surplus definition, the extra path only draws a
    // message: a.c is still compiled with the first 160.
    for (int i = 0; i < 161; ++i) paths += "-Ip" + std::to_string(i) + " ";
    run = runHost(paths + "a.c");
    EXPECT_EQ(run.numbers(), (std::vector<int>{303}));
    EXPECT_EQ(optionsOf(run).includePaths.size(), 160u);
    EXPECT_EQ(optionsOf(run).includePaths[0], "p0/");
    // -I- empties the list. A path that already ends in a slash does not get a second one, while
    // p0 above was given one.
    run = runHost("-Ione -I- -Itwo/ a.c");
    EXPECT_EQ(optionsOf(run).includePaths, (std::vector<std::string>{"two/"}));
}

TEST_F(CompilerTest, OutputFolderAndObjectName) {
    writeFile("a.c", "\n");
    std::filesystem::create_directory("out");
    // The relative folder is stored as a full path with a slash at its end.
    auto run = runHost("-Hout a.c");
    EXPECT_EQ(optionsOf(run).outputFolder, folder + "/out/");
    std::filesystem::create_directory("objs");
    // A file name after the folder replaces the source's name for the output, hence named.$$$ and
    // not a.$$$.
    run = runHost("-Hobjs/named.obj a.c");
    EXPECT_TRUE(fixture::exists("objs/named.$$$"));
}

TEST_F(CompilerTest, NoSourceFileIsFatal) {
    // An option alone and an empty command line are treated alike, since neither names a source.
    auto run = runHost("-Q");
    EXPECT_EQ(run.numbers(), (std::vector<int>{1026}));
    EXPECT_EQ(run.result, 0xFFFF);
    run = runHost("");
    EXPECT_EQ(run.numbers(), (std::vector<int>{1026}));
}
