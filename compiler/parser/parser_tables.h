// Layout of the LR parse tables. The data is generated at build time from c_grammar.txt by
// parsegen; the engine reads nothing else about the grammar.
#pragma once

#include <cstdint>

namespace pelcor {

struct LookaheadEntry {
    std::uint8_t terminal;
    std::uint8_t rule;
};

struct ParserTables {
    int stateCount;
    int ruleCount;
    int terminalCount;
    int nonterminalCount;  // without the start symbol 0
    int shiftCount;
    int gotoCount;
    int lookaheadCount;
    int actionCount;
    int hookClassCount;

    // Per state s: entries shiftIndex[s] .. shiftIndex[s+1]-1; the symbol of an entry is the
    // accessing symbol of its target state.
    const std::uint16_t* shiftIndex;
    const std::uint16_t* shiftTargets;
    // Terminal number, or the negated nonterminal number, by which a state is entered.
    const std::int16_t* accessingSymbol;
    const std::uint16_t* gotoIndex;
    const std::uint16_t* gotoTargets;
    // Rule reduced when neither a shift nor a lookahead entry applies; 0 accepts, -1 is an error.
    const std::int16_t* defaultRule;
    const std::int8_t* lookaheadIndex;
    const LookaheadEntry* lookaheads;

    const std::uint8_t* ruleLength;
    const std::uint8_t* ruleLeft;
    const std::int8_t* ruleAction;  // index into the action table, -1 = none
    const std::int32_t* ruleArgument;
    const std::int8_t* hookPerClass;  // -1 = none, 0 = the token hook

    const char* const* terminalNames;
    const char* const* nonterminalNames;  // index 0 is the start symbol
    const char* const* actionNames;       // by action index

    // What the generator met while building the tables: the shift/reduce conflicts were
    // resolved by shifting, reduce/reduce conflicts by the lower rule.
    int shiftReduceConflicts;
    int reduceReduceConflicts;
};

// The tables of the C grammar.
extern const ParserTables cGrammarTables;

}  // namespace pelcor
