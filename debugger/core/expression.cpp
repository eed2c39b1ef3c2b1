/*
 * Turns the text of a C-like expression into a value, for typed input, watches, addresses and
 * value lists. The grammar is a table of rules, from which the parser's tables are built once.
 * Parse feeds the scanner's tokens through those tables and, as rules complete, has Reduce push
 * and combine values on the evaluator's stack. Names are resolved through the current Debugger:
 * its debug information first, then the registers of its target interface. The entry points at the
 * end share one evaluator, so a result must be copied out before the next parse clears the stack.
 */
#include "debugger/core/expression.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression_evaluator.h"
#include "debugger/core/expression_values.h"

// While false, an identifier that matches no symbol or register but is spelled in hexadecimal
// digits counts as a number; while true, it is an unknown name.
bool bareHexWordsOff = false;

// What a shifted symbol carries to the action that reduces it.
struct ShiftedToken {
    std::string name;  // an identifier
    value constant;    // a constant
    int module = -1;   // a module prefix
};

namespace {

// ---- the grammar ----------------------------------------------------------------------------

enum Symbol : int {
    // Grammar symbols and token codes share the right sides of the rules and the keys of the
    // transition maps, so these numbers must not overlap the token codes.
    kInput = 100,
    kExpression,
    kOrExpression,
    kOrTail,
    // kOrStart and kOrNext exist so that an action runs as soon as "||" is read. For a||b||c,
    // kOrStart applies kActTruth to a, kOrNext combines a with b before c is parsed, and the
    // completed kOrExpression combines that with c. The kAnd symbols do the same for "&&".
    kOrStart,
    kOrNext,
    kAndExpression,
    kAndTail,
    kAndStart,
    kAndNext,
    kBitOr,
    kBitXor,
    kBitAnd,
    kEquality,
    kRelational,
    kShift,
    kAdditive,
    kMultiplicative,
    kUnary,
    kPostfix,
    kModulePrefix,
    kPrimary,
    kLineAddress,
};

// One production: left is replaced by the symbols of right, and action runs when the whole right
// side has been parsed.
struct Rule {
    int left;
    std::vector<int> right;
    ExpressionAction action;
};

// Rule 0 must stay first: the tables start from it and Parse accepts on its number. Precedence
// comes from the nesting of the symbols: in 1+2*3 the product is reduced to 6 before kAdditive
// adds 1. Left-recursive rules group to the left, so 8-3-2 is (8-3)-2 = 3. The positions in right
// also matter, because Reduce picks its operands by index.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = {
        {kInput, {kExpression, kTokenEnd}, kActAccept},
        {kExpression, {kLineAddress}, kActNone},
        {kExpression, {kOrExpression}, kActNone},
        {kExpression,
         {kOrExpression, kTokenQuestion, kExpression, kTokenColon, kExpression},
         kActConditional},
        {kOrExpression, {kAndExpression}, kActNone},
        {kOrExpression, {kAndExpression, kOrStart, kOrTail}, kActOrCombine},
        {kOrTail, {kOrTail, kOrNext, kAndExpression}, kActNone},
        {kOrTail, {kAndExpression}, kActNone},
        {kOrStart, {kTokenOrOr}, kActTruth},
        {kOrNext, {kTokenOrOr}, kActOrCombine},
        {kAndExpression, {kBitOr}, kActNone},
        {kAndExpression, {kBitOr, kAndStart, kAndTail}, kActAndCombine},
        {kAndTail, {kAndTail, kAndNext, kBitOr}, kActNone},
        {kAndTail, {kBitOr}, kActNone},
        {kAndStart, {kTokenAndAnd}, kActTruth},
        {kAndNext, {kTokenAndAnd}, kActAndCombine},
        {kBitOr, {kBitXor}, kActNone},
        {kBitOr, {kBitOr, kTokenOr, kBitXor}, kActBitOr},
        {kBitXor, {kBitAnd}, kActNone},
        {kBitXor, {kBitXor, kTokenXor, kBitAnd}, kActBitXor},
        {kBitAnd, {kEquality}, kActNone},
        {kBitAnd, {kBitAnd, kTokenAnd, kEquality}, kActBitAnd},
        {kEquality, {kRelational}, kActNone},
        {kEquality, {kEquality, kTokenEqual, kRelational}, kActEqual},
        {kEquality, {kEquality, kTokenNotEqual, kRelational}, kActNotEqual},
        {kRelational, {kShift}, kActNone},
        {kRelational, {kRelational, kTokenLess, kShift}, kActLess},
        {kRelational, {kRelational, kTokenGreater, kShift}, kActGreater},
        {kRelational, {kRelational, kTokenLessEqual, kShift}, kActLessEqual},
        {kRelational, {kRelational, kTokenGreaterEqual, kShift}, kActGreaterEqual},
        {kShift, {kAdditive}, kActNone},
        {kShift, {kShift, kTokenShiftLeft, kAdditive}, kActShiftLeft},
        {kShift, {kShift, kTokenShiftRight, kAdditive}, kActShiftRight},
        {kAdditive, {kMultiplicative}, kActNone},
        {kAdditive, {kAdditive, kTokenPlus, kMultiplicative}, kActAdd},
        {kAdditive, {kAdditive, kTokenMinus, kMultiplicative}, kActSubtract},
        {kMultiplicative, {kUnary}, kActNone},
        {kMultiplicative, {kMultiplicative, kTokenStar, kUnary}, kActMultiply},
        {kMultiplicative, {kMultiplicative, kTokenSlash, kUnary}, kActDivide},
        {kMultiplicative, {kMultiplicative, kTokenPercent, kUnary}, kActRemainder},
        {kUnary, {kPostfix}, kActNone},
        {kUnary, {kTokenSizeof, kUnary}, kActSizeof},
        {kUnary, {kTokenAnd, kUnary}, kActAddressOf},
        {kUnary, {kTokenStar, kUnary}, kActDereference},
        {kUnary, {kTokenPlus, kUnary}, kActPlus},
        {kUnary, {kTokenMinus, kUnary}, kActNegate},
        {kUnary, {kTokenTilde, kUnary}, kActComplement},
        {kUnary, {kTokenNot, kUnary}, kActNot},
        {kUnary, {kTokenAt, kUnary}, kActPhysical},
        {kPostfix, {kPrimary}, kActNone},
        {kPostfix, {kPostfix, kTokenLeftBracket, kExpression, kTokenRightBracket}, kActIndex},
        {kPostfix, {kPostfix, kTokenDot, kTokenIdentifier}, kActMember},
        {kPostfix, {kPostfix, kTokenArrow, kTokenIdentifier}, kActPointedMember},
        {kModulePrefix, {kTokenIdentifier, kTokenScope}, kActModuleLookup},
        {kPrimary, {kTokenConstant}, kActPushConstant},
        {kPrimary, {kTokenIdentifier}, kActIdentifier},
        {kPrimary, {kModulePrefix, kTokenIdentifier}, kActModuleStatic},
        {kPrimary, {kTokenLeftParen, kExpression, kTokenRightParen}, kActNone},
        {kLineAddress, {kTokenIdentifier, kTokenHash, kTokenConstant}, kActLineAddress},
    };
    return table;
}

// The parser's tables, built once from the grammar: the canonical collection of LR(0) item
// sets. A state shifts when it has a transition on the token and otherwise reduces by its one
// complete item; the grammar is written so that no state has two.
struct ParserTables {
    // Indexed by state; each map leads from a token or a reduced grammar symbol to the next state.
    std::vector<std::map<int, int>> transitions;
    // Runs parallel to transitions: the rule to reduce by when the token has no transition.
    std::vector<int> defaultRule;  // -1: none
};

const ParserTables& parserTables() {
    static const ParserTables tables = [] {
        using Item = std::pair<int, int>;  // rule, dot
        using ItemSet = std::set<Item>;
        const std::vector<Rule>& g = rules();
        // Adds, for each symbol that stands right after a dot, all its rules with the dot at the
        // start, until nothing new appears. Only items that the set did not hold yet are queued,
        // which ends the loop for recursive rules. Tokens are the left side of no rule and so add
        // nothing.
        auto closure = [&](ItemSet set) {
            std::vector<Item> work(set.begin(), set.end());
            while (!work.empty()) {
                Item item = work.back();
                work.pop_back();
                const Rule& r = g[static_cast<size_t>(item.first)];
                if (item.second >= static_cast<int>(r.right.size())) continue;
                int next = r.right[static_cast<size_t>(item.second)];
                for (size_t i = 0; i < g.size(); ++i)
                    if (g[i].left == next && set.insert({static_cast<int>(i), 0}).second)
                        work.push_back({static_cast<int>(i), 0});
            }
            return set;
        };
        ParserTables t;
        // State 0 is the closure of rule 0 with nothing read yet; Parse starts there.
        std::vector<ItemSet> states{closure({{0, 0}})};
        std::map<ItemSet, int> index{{states[0], 0}};
        // The list grows while it is walked, so the size is read again each time; the loop ends
        // when every state's moves lead to known states.
        for (size_t s = 0; s < states.size(); ++s) {
            // The moves are collected completely before any state is added, because push_back may
            // reallocate the list and invalidate references to states[s].
            std::map<int, ItemSet> moves;
            // With two complete items in one state the higher rule number would silently replace
            // the other, so a grammar change must keep them apart.
            int complete = -1;
            for (const Item& item : states[s]) {
                const Rule& r = g[static_cast<size_t>(item.first)];
                if (item.second < static_cast<int>(r.right.size()))
                    moves[r.right[static_cast<size_t>(item.second)]].insert(
                        {item.first, item.second + 1});
                else
                    complete = item.first;
            }
            std::map<int, int> out;
            for (auto& [symbol, kernel] : moves) {
                ItemSet next = closure(kernel);
                // Equal item sets share one state number; without this lookup the recursive rules
                // would produce states without end.
                auto found = index.find(next);
                int target;
                if (found == index.end()) {
                    target = static_cast<int>(states.size());
                    index[next] = target;
                    states.push_back(next);
                } else {
                    target = found->second;
                }
                out[symbol] = target;
            }
            t.transitions.push_back(std::move(out));
            t.defaultRule.push_back(complete);
        }
        return t;
    }();
    return tables;
}

// The debug information knows the compiler's globals and file-statics by their assembler names:
// '_' before the C name of a near one, '$' before a far one's. The name as typed comes first, so
// an assembler label of that very name still wins.
bool findByCName(const std::string& name, const std::function<bool(const char*)>& find) {
    // For "count" the names tried are "count", "_count" and "$count", and the first hit ends the
    // search.
    for (const char* prefix : {"", "_", "$"})
        if (find((prefix + name).c_str())) return true;
    return false;
}

}  // namespace

// The evaluator is created at the first use and keeps its stack and scanner state after a parse,
// which evaluate relies on to fetch the result.
ExpressionEvaluator& expressionEvaluator() {
    static ExpressionEvaluator evaluator;
    return evaluator;
}

int ExpressionEvaluator::StateCount() {
    return static_cast<int>(parserTables().transitions.size());
}

// The result is always false, so a failing action can report and refuse in one return statement.
bool ExpressionEvaluator::Error(int id) {
    if (messages) displayError(id);
    return false;
}

// Answers 0 for an accepted text, 1 for a syntax error or a full state stack, and 2 when the
// scanner or an action refuses. An answer of 0 does not yet mean a usable value: invalidSeen and
// the value's own invalid mark must be checked too.
int ExpressionEvaluator::Parse(const char* text, bool showMessages, bool read) {
    const ParserTables& tables = parserTables();
    const std::vector<Rule>& g = rules();
    messages = showMessages;
    readValues = read;
    invalidSeen = false;
    // Values of an earlier parse, also of one that broke off halfway, are dropped here.
    stack.clear();
    scanner.Start(text, showMessages, isBcdFloat());
    std::vector<int> states;
    std::vector<ShiftedToken> symbols;
    deepestStack = 0;
    // Refuses to grow beyond kStateStackSize, which bounds the nesting of an expression;
    // deepestStack records the highest level reached.
    auto push = [&](int state) {
        if (static_cast<int>(states.size()) >= kStateStackSize) return false;
        states.push_back(state);
        deepestStack = std::max(deepestStack, static_cast<int>(states.size()));
        return true;
    };
    // The current state is kept outside the stack. Between steps, states holds the state before
    // each entry of symbols, so both lists have the same length.
    int current = 0;
    int token = scanner.NextToken();
    for (;;) {
        if (token < 0) return 2;
        const std::map<int, int>& moves = tables.transitions[static_cast<size_t>(current)];
        auto shift = moves.find(token);
        // Shifting goes before reducing: after the operand 2 in 1+2*3, the "*" is shifted, and the
        // sum is not reduced until the product is done.
        if (shift != moves.end()) {
            if (!push(current)) return 1;
            ShiftedToken shifted;
            if (token == kTokenIdentifier) shifted.name = scanner.identifier;
            if (token == kTokenConstant) shifted.constant = scanner.token;
            symbols.push_back(std::move(shifted));
            current = shift->second;
            token = scanner.NextToken();
            continue;
        }
        int rule = tables.defaultRule[static_cast<size_t>(current)];
        // The reduction does not look at the token, so a wrong token may be noticed only after
        // several rules were reduced and their actions have run.
        if (rule < 0) return 1;
        if (rule == 0) return 0;
        const Rule& r = g[static_cast<size_t>(rule)];
        size_t n = r.right.size();
        // The operands point into symbols, so that list must not change until the action has
        // finished.
        std::vector<const ShiftedToken*> operands;
        for (size_t i = symbols.size() - n; i < symbols.size(); ++i)
            operands.push_back(&symbols[i]);
        ShiftedToken result;
        if (r.action == kActModuleLookup) {
            // The module's number travels with the prefix to the name that follows it.
            DebugInfo* info = Info();
            result.module = info ? info->modules.FindByName(operands[0]->name.c_str()) : -1;
            // An unknown module does not stop the parse: the prefix carries -1, and the name after
            // it then yields an invalid value.
            if (result.module < 0) {
                invalidSeen = true;
                if (messages) displayError(566, operands[0]->name.c_str());
            }
        } else if (r.action != kActNone && !Reduce(rule, operands)) {
            return 2;
        }
        // Pushing the current state first makes the count come out right: after n states are
        // removed, the top is the state in which the rule began, and its transition on r.left
        // gives the new current state. With two symbols read and a rule of one, three states
        // shrink to two.
        if (!push(current)) return 1;
        states.resize(states.size() - n);
        symbols.resize(symbols.size() - n);
        symbols.push_back(std::move(result));
        const std::map<int, int>& back = tables.transitions[static_cast<size_t>(states.back())];
        current = back.at(r.left);
    }
}

// ---- the actions that push values -------------------------------------------------------------

DebugInfo* ExpressionEvaluator::Info() {
    Debugger* d = Debugger::GetDebugger();
    return d ? d->debugInfo.get() : nullptr;
}

TargetInterface* ExpressionEvaluator::Target() {
    Debugger* d = Debugger::GetDebugger();
    return d ? d->interface : nullptr;
}

bool ExpressionEvaluator::TargetRunning() {
    Debugger* d = Debugger::GetDebugger();
    return d && d->running.load();
}

// Type numbers below kTypeDerived have no record. kTypeAddressOf is answered before the debug
// information is consulted and therefore works without it.
const debug_type* ExpressionEvaluator::TypeRecord(int type) {
    if (type < kTypeDerived) return nullptr;
    if (type == kTypeAddressOf) return addressOfType();
    DebugInfo* info = Info();
    return info ? info->types.Find(static_cast<uint16_t>(type)) : nullptr;
}

// A type number outside 16 bits has size 0 instead of being cut down to another type's number.
// Without debug information an empty type list is used.
unsigned ExpressionEvaluator::SizeOf(int type) {
    static const TTypeList noTypes;
    DebugInfo* info = Info();
    if (type < 0 || type > 0xFFFF) return 0;
    return typeSize(info ? info->types : noTypes, static_cast<uint16_t>(type));
}

// Only the numbers 1 to 15 are translated; 0 and everything from 16 up pass through unchanged.
int ExpressionEvaluator::MappedType(int type) {
    return type > 0 && type < 16 ? basicTypeKind(static_cast<uint16_t>(type)) : type;
}

// Runs the action of a completed rule; symbols holds one entry per symbol of its right side, in
// order. False makes Parse give up with 2, whereas an action that can go on pushes an invalid
// value and sets invalidSeen.
bool ExpressionEvaluator::Reduce(int rule, const std::vector<const ShiftedToken*>& symbols) {
    ExpressionAction action = rules()[static_cast<size_t>(rule)].action;
    switch (action) {
    case kActPushConstant: {
        if (static_cast<int>(stack.size()) >= kValueStackSize) return false;
        value v = symbols[0]->constant;
        v.storage = kValueConstant;
        stack.push_back(std::move(v));
        return true;
    }
    case kActIdentifier: return LookUpIdentifier(symbols[0]->name);
    case kActModuleStatic: {
        if (static_cast<int>(stack.size()) >= kValueStackSize) return false;
        const std::string& name = symbols[1]->name;
        int module = symbols[0]->module;
        DebugInfo* info = Info();
        value v;
        if (module < 0 || !info || !findByCName(name, [&](const char* n) {
                return info->fileStatics.FindInModule(n, static_cast<unsigned>(module), v);
            })) {
            // The invalid value still takes its place on the stack, so the operators that follow
            // find the operand they expect.
            v.invalid = true;
            invalidSeen = true;
            if (messages) displayError(546, name.c_str());
            stack.push_back(std::move(v));
            return true;
        }
        v.type = MappedType(v.type);
        v.storage = kValueInMemory;
        // The lookup delivers the symbol's address in v.v; it is kept in address before ReadObject
        // works on the value.
        v.address = v.v;
        ReadObject(v);
        stack.push_back(std::move(v));
        return true;
    }
    case kActLineAddress: {
        if (static_cast<int>(stack.size()) >= kValueStackSize) return false;
        const std::string& module = symbols[0]->name;
        DebugInfo* info = Info();
        int number = info ? info->modules.FindByName(module.c_str()) : -1;
        // Missing debug information also gives -1, so info is not null after this check.
        if (number < 0) {
            displayError(555, module.c_str());
            return false;
        }
        int line = static_cast<int>(symbols[2]->constant.v & 0xFFFF);
        int asked = line;
        uint32_t address = 0;
        // Only the answer 2 is accepted; the message names the line from the copy taken before the
        // call.
        if (info->lines.AddressOfLine(number, line, address) != 2) {
            displayError(556, static_cast<unsigned>(asked));
            return false;
        }
        value v;
        v.storage = kValueConstant;
        v.type = kTypeULong;
        v.v = address;
        stack.push_back(std::move(v));
        return true;
    }
    case kActMember:
    case kActPointedMember: return RunOperator(action, symbols[2]->name);
    default: return RunOperator(action, {});
    }
}

// Fills in only the type and the contents and leaves the storage to the caller. A one-byte
// register becomes an unsigned char, any other size an unsigned int; nothing is written when the
// name is unknown.
bool getRegisterByName(TargetInterface& target, const char* name, value* out) {
    uint32_t contents = 0;
    uint32_t size = 0;
    if (!target.FindRegister(name, contents, size)) return false;
    out->type = size == 1 ? kTypeUChar : kTypeUInt;
    out->v = contents;
    return true;
}

// Searches from the innermost meaning outwards: NULL, locals, file-statics of the tracked module,
// globals, registers, and last hexadecimal words. The first match hides the later ones, so a
// variable named "add" wins over the number 0xADD.
bool ExpressionEvaluator::LookUpIdentifier(const std::string& name) {
    if (static_cast<int>(stack.size()) >= kValueStackSize) return false;
    value v;
    if (name == "NULL") {
        v.storage = kValueConstant;
        v.type = kTypeUInt;
        stack.push_back(std::move(v));
        return true;
    }
    DebugInfo* info = Info();
    Debugger* d = Debugger::GetDebugger();
    bool found = false;
    if (info && info->locals.Find(name.c_str(), v)) {
        found = true;
        // A local in the stack frame or a register has no settled place while the program runs, so
        // it is refused; a static local keeps its address and can still be used.
        if (TargetRunning() && v.symbol && v.symbol->storageClass != kStorageStatic) {
            invalidSeen = true;
            if (messages) displayError(580, "local", name.c_str());
            return false;
        }
        v.storage = v.symbol && v.symbol->storageClass == kStorageRegister ? kValueInRegister
                                                                           : kValueInMemory;
    } else if (info && d && d->trackedModule >= 0 && findByCName(name, [&](const char* n) {
                   return info->fileStatics.FindInModule(n, static_cast<unsigned>(d->trackedModule),
                                                         v);
               })) {
        found = true;
        v.storage = kValueInMemory;
    } else if (info && findByCName(name, [&](const char* n) { return info->globals.Find(n, v); })) {
        found = true;
        v.storage = kValueInMemory;
    }
    if (found) {
        v.type = MappedType(v.type);
        v.address = v.v;
        ReadObject(v);
        stack.push_back(std::move(v));
        return true;
    }
    // Without a target interface no register is found, and a register name spelled in hexadecimal
    // digits falls through to the number below.
    if (TargetInterface* target = Target();
        target && getRegisterByName(*target, name.c_str(), &v)) {
        if (TargetRunning()) {
            invalidSeen = true;
            if (messages) displayError(580, "register", name.c_str());
            return false;
        }
        v.storage = kValueInRegister;
        stack.push_back(std::move(v));
        return true;
    }
    if (!bareHexWordsOff) {
        // A name made of hexadecimal digits, with an optional "h", is a number.
        size_t digits = 0;
        uint64_t n = 0;
        auto isHex = [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        };
        while (digits < name.size() && isHex(name[digits])) {
            char c = name[digits++];
            int h = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            // Capping at each digit keeps the sum within 64 bits and lets a long word stay at
            // 0xFFFFFFFF instead of wrapping round.
            n = std::min<uint64_t>(n * 16 + static_cast<uint64_t>(h), 0xFFFFFFFFu);
        }
        size_t end = digits;
        if (end < name.size() && (name[end] == 'h' || name[end] == 'H')) ++end;
        // The whole name must be used up, with at least one digit, so "h" alone is no number.
        // "ffh" gives 255, and "each" is read as 0xEAC with its suffix, 3756.
        if (digits > 0 && end == name.size()) {
            // Starts from a fresh value, so nothing the failed lookups may have left in v gets
            // into the constant.
            v = value();
            v.storage = kValueConstant;
            v.type = kTypeUInt;
            v.v = static_cast<uint32_t>(n);
            stack.push_back(std::move(v));
            return true;
        }
    }
    invalidSeen = true;
    if (messages) displayError(546, name.c_str());
    return false;
}

// ---- entry points -----------------------------------------------------------------------------

namespace {

// True only for a complete parse that left exactly one valid value and met nothing invalid on the
// way. On refusal the result is the scanner's last token, marked invalid.
bool evaluate(const char* text, value& result, bool messages, bool readValues) {
    ExpressionEvaluator& e = expressionEvaluator();
    // The count of displayed errors, compared after the parse, tells whether a specific message
    // has appeared already; the general one is shown only if none has.
    unsigned shown = displayedErrorCount();
    int answer = e.Parse(text, messages, readValues);
    if (answer == 1 && messages) displayError(541);
    if (answer == 0 && !e.invalidSeen && e.stack.size() == 1 && !e.stack.back().invalid) {
        result = e.stack.back();
        return true;
    }
    // Every refusal tells the user something.
    if (messages && displayedErrorCount() == shown) displayError(541);
    result = e.scanner.token;
    result.invalid = true;
    return false;
}

}  // namespace

// The answer is reversed compared with evaluateWatch and parseAddress: true means that the input
// was refused.
bool evaluateInput(const char* text, value& result, bool showErrors, bool readValues) {
    return !evaluate(text, result, showErrors, readValues);
}

bool evaluateWatch(const char* text, value& result) { return evaluate(text, result, false, true); }

// Parses with readValues false and takes the address from the result's v; on failure the caller's
// address stays untouched.
bool parseAddress(const char* text, unsigned& address, bool showErrors) {
    value result;
    if (!evaluate(text, result, showErrors, false)) return false;
    address = result.v;
    return true;
}

// Takes the next item of a list and moves text past it. For "1+2, 3" the calls give 3, then 3, and
// only a third call sets end. An item outside quotes stops at a blank or comma, so an expression
// in a list must be written without spaces. Once end is set, further calls answer zero at once.
value evaluateExpression(const char*& text, unsigned typeCode, bool& end) {
    value zero;
    zero.type = kTypeUChar;
    zero.storage = kValueConstant;
    if (end || !text) {
        end = true;
        return zero;
    }
    while (*text == ' ' || *text == '\t' || *text == ',') ++text;
    std::string item;
    if (*text == '\'' || *text == '"') {
        item += *text++;
        while (*text) {
            char c = *text++;
            item += c;
            // The character after a backslash is taken along with it, so an escaped quote does not
            // end the item.
            if (c == '\\' && *text) {
                item += *text++;
            } else if (c == '\'' || c == '"') {
                break;
            }
        }
    } else {
        while (*text && *text != ' ' && *text != '\t' && *text != ',') item += *text++;
    }
    if (item.empty()) {
        end = true;
        return zero;
    }
    value result;
    if (!evaluate(item.c_str(), result, true, false)) {
        // A failed item also ends the list; the invalid mark distinguishes it from the plain end,
        // where the zero is valid.
        end = true;
        zero.invalid = true;
        return zero;
    }
    // A result that carries text is handed over as it is, without conversion to typeCode.
    if (!result.text.empty()) return result;
    // The conversion works on a copy, so that the unconverted result can still be returned when it
    // fails.
    value converted = result;
    if (convertToType(converted, static_cast<int>(typeCode))) return converted;
    return result;
}
