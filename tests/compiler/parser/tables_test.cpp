/*
 * Checks the parser tables of the C grammar against fixed expectations. The counts are pinned
 * first, then the per-state index arrays are walked to show that they divide the shift, goto and
 * lookahead entries among the states without gaps, and finally selected rules and all lookahead
 * entries are compared by number and name. The tests only read one shared constant table, so they
 * can run in any order. Any change that renumbers rules shows up here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "compiler/parser/parser_tables.h"

namespace pelcor {
namespace {

const ParserTables& t = cGrammarTables;

TEST(ParseTables, HaveTheKnownCounts) {
    EXPECT_EQ(t.stateCount, 630);
    EXPECT_EQ(t.shiftCount, 5764);
    EXPECT_EQ(t.gotoCount, 2655);
    EXPECT_EQ(t.lookaheadCount, 13);
    EXPECT_EQ(t.shiftReduceConflicts, 1);
    EXPECT_EQ(t.reduceReduceConflicts, 0);
    EXPECT_EQ(t.ruleCount, 382);
    EXPECT_EQ(t.terminalCount, 153);
    EXPECT_EQ(t.nonterminalCount, 148);
    EXPECT_EQ(t.actionCount, 67);
    EXPECT_EQ(t.hookClassCount, 20);
}

TEST(ParseTables, IndexesCoverEveryEntryOnce) {
    EXPECT_EQ(t.shiftIndex[0], 0);
    EXPECT_EQ(t.gotoIndex[0], 0);
    EXPECT_EQ(t.lookaheadIndex[0], 0);
    // The index arrays hold one entry more than there are states, so state s owns the range from
    // index[s] up to but not including index[s + 1]. The extra last entry closes the range of the
    // last state.
    EXPECT_EQ(t.shiftIndex[t.stateCount], t.shiftCount);
    EXPECT_EQ(t.gotoIndex[t.stateCount], t.gotoCount);
    EXPECT_EQ(t.lookaheadIndex[t.stateCount], t.lookaheadCount);
    for (int s = 0; s < t.stateCount; ++s) {
        // An index may repeat, which means that the state has no entries of that kind, but it must
        // not go down, or ranges would overlap.
        ASSERT_LE(t.shiftIndex[s], t.shiftIndex[s + 1]);
        ASSERT_LE(t.gotoIndex[s], t.gotoIndex[s + 1]);
        ASSERT_LE(t.lookaheadIndex[s], t.lookaheadIndex[s + 1]);
        // The sign of the accessing symbol tells how a state is entered: zero or more for a
        // terminal, negative for a nonterminal. A shift must therefore lead to the first kind and
        // a goto to the second.
        for (int i = t.shiftIndex[s]; i < t.shiftIndex[s + 1]; ++i)
            ASSERT_GE(t.accessingSymbol[t.shiftTargets[i]], 0) << "state " << s;
        for (int i = t.gotoIndex[s]; i < t.gotoIndex[s + 1]; ++i)
            ASSERT_LT(t.accessingSymbol[t.gotoTargets[i]], 0) << "state " << s;
    }
    for (int hookClass : {1, 3, 4}) EXPECT_EQ(t.hookPerClass[hookClass], 0);
    EXPECT_EQ(t.hookPerClass[0], -1);
    EXPECT_EQ(t.hookPerClass[2], -1);
}

// Where the next terminal chooses between two reductions: the non-default reductions as
// terminal name and rule, with the default of the same state.
TEST(ParseTables, LookaheadEntriesChooseTheKnownReductions) {
    // A multiset, because the same choice can occur in two states: "=" with rule 164 over default
    // 162 is expected twice, and a set would merge the two.
    std::multiset<std::pair<std::string, std::pair<int, int>>> found;
    for (int s = 0; s < t.stateCount; ++s)
        for (int i = t.lookaheadIndex[s]; i < t.lookaheadIndex[s + 1]; ++i)
            found.insert({t.terminalNames[t.lookaheads[i].terminal],
                          {t.lookaheads[i].rule, t.defaultRule[s]}});
    // Read {";", {10, 38}} as: on ";" reduce by rule 10, otherwise by the default rule 38. There
    // are 13 entries, matching lookaheadCount.
    std::multiset<std::pair<std::string, std::pair<int, int>>> expected = {
        {";", {10, 38}},   {"=", {164, 162}}, {"{", {14, 162}}, {"=", {164, 162}},
        {"(", {134, 122}}, {"(", {134, 123}}, {"{", {92, 90}},  {",", {151, 130}},
        {")", {151, 130}}, {":", {204, 349}}, {"=", {36, 34}},  {")", {231, 235}},
        {")", {232, 236}}};
    EXPECT_EQ(found, expected);
}

TEST(ParseTables, RulesKeepTheirActionsAndArguments) {
    // A negative action number means that the rule has no action, so it must not be used as an
    // index into actionNames; such rules give an empty string.
    auto actionOf = [](int rule) {
        return t.ruleAction[rule] < 0 ? std::string() : t.actionNames[t.ruleAction[rule]];
    };
    EXPECT_EQ(actionOf(0), "");
    EXPECT_EQ(t.ruleLength[0], 2);
    EXPECT_EQ(actionOf(10), "finishDeclaration");
    EXPECT_EQ(t.ruleLength[10], 0);
    EXPECT_EQ(actionOf(87), "addQualifiers");
    EXPECT_EQ(t.ruleArgument[87], 0x20000);
    EXPECT_EQ(actionOf(91), "declareTag");
    EXPECT_EQ(t.ruleArgument[91], -1);
    EXPECT_EQ(actionOf(366), "saveOp");
    EXPECT_EQ(t.ruleArgument[366], 0x47);
    EXPECT_EQ(t.ruleLength[366], 10);
    EXPECT_EQ(actionOf(381), "registerLeaf");
    EXPECT_EQ(t.ruleArgument[381], 0xa);
    EXPECT_STREQ(t.nonterminalNames[t.ruleLeft[381]], "register_variable");
    EXPECT_STREQ(t.terminalNames[152], "_JKHL");
}

}  // namespace
}  // namespace pelcor
