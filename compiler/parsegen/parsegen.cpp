// parsegen: builds LALR(1) parse tables from a grammar file and writes them as C++ data in the
// layout of compiler/parser/parser_tables.h.
//
//   parsegen <grammar.txt> <tables.cpp> [<report.txt>]
//
// Shift/reduce conflicts are resolved by shifting, reduce/reduce conflicts by the lower rule;
// both are counted into the tables so that a test can hold the grammar to its known conflicts.

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/file_io.h"

namespace {

constexpr int maxTerminals = 256;
using TermSet = std::bitset<maxTerminals>;

struct Rule {
    int number = 0;
    int left = 0;            // nonterminal index
    std::vector<int> right;  // >= 0 terminal, < 0 negated (nonterminal + 1)... see symbol coding
    std::string action;
    long argument = -1;
    int line = 0;
};

// Symbols in rules: terminals as their number, nonterminals as -(index + 1), so that the start
// symbol 0 stays apart from terminal 0.
inline bool isTerminal(int sym) { return sym >= 0; }
inline int ntIndex(int sym) { return -sym - 1; }

struct Grammar {
    std::vector<std::string> terminals;
    std::vector<std::string> nonterminals;
    std::map<std::string, int> terminalByName;
    std::map<std::string, int> nonterminalByName;
    std::vector<Rule> rules;
    std::vector<int> hookClasses;
    std::vector<std::string> actions;  // by action index, in order of first use
};

[[noreturn]] void fail(const std::string& where, int line, const std::string& what) {
    std::cerr << where << ":" << line << ": " << what << "\n";
    std::exit(1);
}

std::vector<std::string> splitWords(const std::string& text, const std::string& file, int line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            std::size_t end = text.find('"', i + 1);
            if (end == std::string::npos) fail(file, line, "unterminated terminal name");
            words.push_back(text.substr(i, end - i + 1));
            i = end + 1;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r')
            ++end;
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

long parseNumber(const std::string& word, const std::string& file, int line) {
    try {
        std::size_t used = 0;
        long value = std::stol(word, &used, 0);
        if (used != word.size()) throw std::invalid_argument(word);
        return value;
    } catch (const std::exception&) {
        fail(file, line, "not a number: " + word);
    }
}

Grammar readGrammar(const std::string& file) {
    std::string grammarText;
    if (platform::readWholeFile(file, grammarText) != platform::ReadResult::Ok)
        fail(file, 0, "cannot open");
    std::istringstream in(grammarText);
    Grammar g;
    struct RawRule {
        int number;
        std::string left;
        std::vector<std::string> right;
        std::string action;
        long argument;
        int line;
    };
    std::vector<RawRule> raw;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        auto words = splitWords(text, file, line);
        if (words.empty() || words[0][0] == '#') continue;
        if (words[0] == "%terminal") {
            if (words.size() != 3 || words[2].size() < 3 || words[2][0] != '"')
                fail(file, line, "expected %terminal <number> \"<name>\"");
            long number = parseNumber(words[1], file, line);
            if (number != static_cast<long>(g.terminals.size()))
                fail(file, line, "terminals must be numbered in order");
            if (number >= maxTerminals) fail(file, line, "too many terminals");
            std::string name = words[2].substr(1, words[2].size() - 2);
            if (!g.terminalByName.emplace(name, number).second)
                fail(file, line, "terminal named twice: " + name);
            g.terminals.push_back(name);
            continue;
        }
        if (words[0] == "%hook") {
            for (std::size_t i = 1; i < words.size(); ++i)
                g.hookClasses.push_back(static_cast<int>(parseNumber(words[i], file, line)));
            continue;
        }
        if (words.size() < 3 || words[2] != ":") fail(file, line, "expected <rule> <left> : ...");
        RawRule r{static_cast<int>(parseNumber(words[0], file, line)), words[1], {}, {}, -1, line};
        if (r.number != static_cast<int>(raw.size()))
            fail(file, line, "rules must be numbered in order from 0");
        std::size_t i = 3;
        for (; i < words.size() && words[i] != "=>"; ++i) r.right.push_back(words[i]);
        if (i < words.size()) {
            if (i + 1 >= words.size() || i + 3 < words.size())
                fail(file, line, "expected => <action> [<argument>]");
            r.action = words[i + 1];
            if (i + 2 < words.size()) r.argument = parseNumber(words[i + 2], file, line);
        }
        if (g.nonterminalByName.emplace(r.left, g.nonterminals.size()).second)
            g.nonterminals.push_back(r.left);
        raw.push_back(std::move(r));
    }
    if (raw.empty()) fail(file, line, "no rules");
    std::map<std::string, int> actionIndex;
    for (const RawRule& r : raw) {
        Rule rule;
        rule.number = r.number;
        rule.left = g.nonterminalByName.at(r.left);
        rule.line = r.line;
        for (const std::string& w : r.right) {
            if (w[0] == '"') {
                auto it = g.terminalByName.find(w.substr(1, w.size() - 2));
                if (it == g.terminalByName.end()) fail(file, r.line, "unknown terminal " + w);
                rule.right.push_back(it->second);
            } else {
                auto it = g.nonterminalByName.find(w);
                if (it == g.nonterminalByName.end()) fail(file, r.line, "no rule for " + w);
                rule.right.push_back(-(it->second + 1));
            }
        }
        rule.action = r.action;
        rule.argument = r.argument;
        if (!r.action.empty() && actionIndex.emplace(r.action, g.actions.size()).second)
            g.actions.push_back(r.action);
        g.rules.push_back(std::move(rule));
    }
    return g;
}

struct Item {
    int rule;
    int dot;
    bool operator<(const Item& o) const { return rule != o.rule ? rule < o.rule : dot < o.dot; }
    bool operator==(const Item& o) const { return rule == o.rule && dot == o.dot; }
};

struct State {
    std::vector<Item> kernel;
    std::vector<TermSet> kernelLookahead;
    int accessing = 0;               // rule-symbol coding
    std::map<int, int> transitions;  // symbol -> target state
};

class Builder {
public:
    explicit Builder(const Grammar& g) : g_(g) {}

    void build() {
        computeFirst();
        buildLr0();
        computeLookaheads();
        buildActions();
    }

    void writeTables(std::ostream& out) const;
    void writeReport(std::ostream& out) const;

    int srConflicts = 0;
    int rrConflicts = 0;

private:
    struct StateActions {
        std::vector<int> shifts;  // target states, ordered by terminal
        std::vector<int> gotos;   // target states, ordered by nonterminal
        int defaultRule = -1;
        std::vector<std::pair<int, int>> lookaheads;  // terminal, rule
    };

    const Grammar& g_;
    std::vector<bool> nullable_;
    std::vector<TermSet> first_;
    std::vector<std::vector<int>> rulesOf_;
    std::vector<State> states_;
    std::map<std::vector<Item>, int> stateByKernel_;
    std::vector<StateActions> actions_;
    std::vector<std::string> conflictNotes_;

    int symbolAfterDot(const Item& it) const {
        const Rule& r = g_.rules[it.rule];
        return it.dot < static_cast<int>(r.right.size()) ? r.right[it.dot] : kNone;
    }
    static constexpr int kNone = 1 << 30;

    void computeFirst() {
        std::size_t nts = g_.nonterminals.size();
        nullable_.assign(nts, false);
        first_.assign(nts, TermSet());
        rulesOf_.assign(nts, {});
        for (const Rule& r : g_.rules) rulesOf_[r.left].push_back(r.number);
        bool changed = true;
        while (changed) {
            changed = false;
            for (const Rule& r : g_.rules) {
                bool allNullable = true;
                TermSet add;
                for (int sym : r.right) {
                    if (isTerminal(sym)) {
                        add.set(sym);
                        allNullable = false;
                        break;
                    }
                    add |= first_[ntIndex(sym)];
                    if (!nullable_[ntIndex(sym)]) {
                        allNullable = false;
                        break;
                    }
                }
                if ((first_[r.left] | add) != first_[r.left]) {
                    first_[r.left] |= add;
                    changed = true;
                }
                if (allNullable && !nullable_[r.left]) {
                    nullable_[r.left] = true;
                    changed = true;
                }
            }
        }
    }

    // FIRST of rule.right[from..]; `nullable` tells whether all of it can vanish.
    TermSet firstOfRest(const Rule& r, int from, bool& nullable) const {
        TermSet set;
        nullable = true;
        for (std::size_t i = from; i < r.right.size(); ++i) {
            int sym = r.right[i];
            if (isTerminal(sym)) {
                set.set(sym);
                nullable = false;
                return set;
            }
            set |= first_[ntIndex(sym)];
            if (!nullable_[ntIndex(sym)]) {
                nullable = false;
                return set;
            }
        }
        return set;
    }

    std::vector<Item> closure0(const std::vector<Item>& kernel) const {
        std::vector<Item> items = kernel;
        std::vector<bool> added(g_.nonterminals.size(), false);
        for (std::size_t i = 0; i < items.size(); ++i) {
            int sym = symbolAfterDot(items[i]);
            if (sym == kNone || isTerminal(sym) || added[ntIndex(sym)]) continue;
            added[ntIndex(sym)] = true;
            for (int rule : rulesOf_[ntIndex(sym)]) items.push_back({rule, 0});
        }
        return items;
    }

    int stateFor(std::vector<Item> kernel, int accessing) {
        std::sort(kernel.begin(), kernel.end());
        auto it = stateByKernel_.find(kernel);
        if (it != stateByKernel_.end()) return it->second;
        int id = static_cast<int>(states_.size());
        State s;
        s.kernel = kernel;
        s.kernelLookahead.assign(kernel.size(), TermSet());
        s.accessing = accessing;
        states_.push_back(std::move(s));
        stateByKernel_.emplace(std::move(kernel), id);
        return id;
    }

    void buildLr0() {
        stateFor({{0, 0}}, 0);
        for (std::size_t s = 0; s < states_.size(); ++s) {
            std::vector<Item> items = closure0(states_[s].kernel);
            std::map<int, std::vector<Item>> next;
            for (const Item& it : items) {
                int sym = symbolAfterDot(it);
                if (sym != kNone) next[sym].push_back({it.rule, it.dot + 1});
            }
            // Terminals first in number order, then nonterminals in number order, so that
            // state numbers follow the reading order of the grammar.
            std::vector<int> order;
            for (auto& [sym, kernel] : next)
                if (isTerminal(sym)) order.push_back(sym);
            for (auto it = next.rbegin(); it != next.rend(); ++it)
                if (!isTerminal(it->first)) order.push_back(it->first);
            for (int sym : order) {
                int target = stateFor(next[sym], sym);
                states_[s].transitions[sym] = target;
            }
        }
    }

    // LR(1) closure of a state's kernel with its current lookaheads.
    std::map<Item, TermSet> closure1(const State& st) const {
        std::map<Item, TermSet> items;
        std::vector<Item> work;
        for (std::size_t k = 0; k < st.kernel.size(); ++k) {
            items[st.kernel[k]] = st.kernelLookahead[k];
            work.push_back(st.kernel[k]);
        }
        while (!work.empty()) {
            Item it = work.back();
            work.pop_back();
            int sym = symbolAfterDot(it);
            if (sym == kNone || isTerminal(sym)) continue;
            bool nullable = false;
            TermSet la = firstOfRest(g_.rules[it.rule], it.dot + 1, nullable);
            if (nullable) la |= items[it];
            for (int rule : rulesOf_[ntIndex(sym)]) {
                Item child{rule, 0};
                auto found = items.find(child);
                if (found == items.end()) {
                    items.emplace(child, la);
                    work.push_back(child);
                } else if ((found->second | la) != found->second) {
                    found->second |= la;
                    work.push_back(child);
                }
            }
        }
        return items;
    }

    void computeLookaheads() {
        bool changed = true;
        while (changed) {
            changed = false;
            for (std::size_t s = 0; s < states_.size(); ++s) {
                auto items = closure1(states_[s]);
                for (auto& [item, la] : items) {
                    int sym = symbolAfterDot(item);
                    if (sym == kNone) continue;
                    State& target = states_[states_[s].transitions.at(sym)];
                    Item moved{item.rule, item.dot + 1};
                    auto pos = std::lower_bound(target.kernel.begin(), target.kernel.end(), moved);
                    TermSet& dest = target.kernelLookahead[pos - target.kernel.begin()];
                    if ((dest | la) != dest) {
                        dest |= la;
                        changed = true;
                    }
                }
            }
        }
    }

    void buildActions() {
        actions_.resize(states_.size());
        for (std::size_t s = 0; s < states_.size(); ++s) {
            const State& st = states_[s];
            StateActions& a = actions_[s];
            TermSet shifted;
            for (auto& [sym, target] : st.transitions) {
                if (isTerminal(sym)) {
                    a.shifts.push_back(target);
                    shifted.set(sym);
                }
            }
            for (auto it = st.transitions.rbegin(); it != st.transitions.rend(); ++it)
                if (!isTerminal(it->first)) a.gotos.push_back(it->second);
            std::reverse(a.gotos.begin(), a.gotos.end());

            std::vector<std::pair<int, TermSet>> reductions;  // rule, lookaheads
            for (auto& [item, la] : closure1(st))
                if (symbolAfterDot(item) == kNone) reductions.push_back({item.rule, la});
            std::sort(reductions.begin(), reductions.end(),
                      [](auto& x, auto& y) { return x.first < y.first; });
            if (reductions.empty()) continue;

            TermSet taken;
            for (auto& [rule, la] : reductions) {
                TermSet sr = la & shifted;
                for (int t = 0; t < maxTerminals; ++t) {
                    if (!sr.test(t)) continue;
                    ++srConflicts;
                    conflictNotes_.push_back("state " + std::to_string(s) + ": shift/reduce on \"" +
                                             g_.terminals[t] + "\", rule " + std::to_string(rule) +
                                             " not reduced");
                }
                TermSet rr = la & taken & ~shifted;
                for (int t = 0; t < maxTerminals; ++t) {
                    if (!rr.test(t)) continue;
                    ++rrConflicts;
                    conflictNotes_.push_back("state " + std::to_string(s) +
                                             ": reduce/reduce on \"" + g_.terminals[t] +
                                             "\", rule " + std::to_string(rule) + " not reduced");
                }
                la &= ~shifted;
                la &= ~taken;
                taken |= la;
            }
            // The rule reduced on most terminals becomes the default; the others are listed.
            std::size_t best = 0;
            for (std::size_t i = 1; i < reductions.size(); ++i)
                if (reductions[i].second.count() > reductions[best].second.count()) best = i;
            a.defaultRule = reductions[best].first;
            for (std::size_t i = 0; i < reductions.size(); ++i) {
                if (i == best) continue;
                for (int t = 0; t < maxTerminals; ++t)
                    if (reductions[i].second.test(t))
                        a.lookaheads.push_back({t, reductions[i].first});
            }
            std::sort(a.lookaheads.begin(), a.lookaheads.end());
        }
    }

    std::string itemText(const Item& it) const {
        const Rule& r = g_.rules[it.rule];
        std::string text = g_.nonterminals[r.left] + " :";
        for (std::size_t i = 0; i <= r.right.size(); ++i) {
            if (static_cast<int>(i) == it.dot) text += " .";
            if (i == r.right.size()) break;
            text += " " + symbolName(r.right[i]);
        }
        return text;
    }

    std::string symbolName(int sym) const {
        return isTerminal(sym) ? "\"" + g_.terminals[sym] + "\"" : g_.nonterminals[ntIndex(sym)];
    }

    // Accessing symbols as the tables store them: terminals as is, nonterminal n as -n.
    int tableSymbol(int sym) const { return isTerminal(sym) ? sym : -ntIndex(sym); }
};

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

template <typename T, typename F>
void writeArray(std::ostream& out, const char* type, const char* name, const std::vector<T>& v,
                F format) {
    out << "const " << type << " " << name << "[] = {";
    for (std::size_t i = 0; i < v.size(); ++i) {
        out << (i % 12 == 0 ? "\n    " : " ") << format(v[i]) << ",";
    }
    if (v.empty()) out << "\n    0,";
    out << "\n};\n\n";
}

void Builder::writeTables(std::ostream& out) const {
    std::vector<int> shiftIndex, shiftTargets, accessing, gotoIndex, gotoTargets, defaults;
    std::vector<int> laIndex;
    std::vector<std::pair<int, int>> las;
    for (std::size_t s = 0; s < states_.size(); ++s) {
        const StateActions& a = actions_[s];
        shiftIndex.push_back(static_cast<int>(shiftTargets.size()));
        shiftTargets.insert(shiftTargets.end(), a.shifts.begin(), a.shifts.end());
        gotoIndex.push_back(static_cast<int>(gotoTargets.size()));
        gotoTargets.insert(gotoTargets.end(), a.gotos.begin(), a.gotos.end());
        accessing.push_back(tableSymbol(states_[s].accessing));
        defaults.push_back(a.defaultRule);
        laIndex.push_back(static_cast<int>(las.size()));
        las.insert(las.end(), a.lookaheads.begin(), a.lookaheads.end());
    }
    shiftIndex.push_back(static_cast<int>(shiftTargets.size()));
    gotoIndex.push_back(static_cast<int>(gotoTargets.size()));
    laIndex.push_back(static_cast<int>(las.size()));

    auto check = [](bool ok, const std::string& what) {
        if (!ok) {
            std::cerr << "parsegen: the tables do not fit their layout: " << what << "\n";
            std::exit(1);
        }
    };
    check(states_.size() < 65536 && shiftTargets.size() < 65536 && gotoTargets.size() < 65536,
          "state or entry numbers beyond 16 bits");
    check(las.size() <= 127, "more than 127 lookahead entries");
    for (auto& [t, r] : las) check(t < 256 && r < 256, "lookahead rule beyond 8 bits");
    check(g_.nonterminals.size() <= 256, "more than 255 nonterminals");
    check(g_.actions.size() <= 127, "more than 127 actions");
    for (const Rule& r : g_.rules) check(r.right.size() < 256, "rule longer than 255 symbols");

    out << "// Generated by parsegen from the C grammar. Do not edit.\n\n";
    out << "#include \"compiler/parser/parser_tables.h\"\n\nnamespace pelcor {\nnamespace {\n\n";
    auto num = [](int v) { return std::to_string(v); };
    writeArray(out, "std::uint16_t", "shiftIndex", shiftIndex, num);
    writeArray(out, "std::uint16_t", "shiftTargets", shiftTargets, num);
    writeArray(out, "std::int16_t", "accessingSymbol", accessing, num);
    writeArray(out, "std::uint16_t", "gotoIndex", gotoIndex, num);
    writeArray(out, "std::uint16_t", "gotoTargets", gotoTargets, num);
    writeArray(out, "std::int16_t", "defaultRule", defaults, num);
    writeArray(out, "std::int8_t", "lookaheadIndex", laIndex, num);
    writeArray(out, "LookaheadEntry", "lookaheads", las, [](const std::pair<int, int>& e) {
        return "{" + std::to_string(e.first) + ", " + std::to_string(e.second) + "}";
    });
    std::vector<int> length, left, action;
    std::vector<long> argument;
    for (const Rule& r : g_.rules) {
        length.push_back(static_cast<int>(r.right.size()));
        left.push_back(r.left);
        int a = -1;
        if (!r.action.empty())
            a = static_cast<int>(std::find(g_.actions.begin(), g_.actions.end(), r.action) -
                                 g_.actions.begin());
        action.push_back(a);
        argument.push_back(r.argument);
    }
    writeArray(out, "std::uint8_t", "ruleLength", length, num);
    writeArray(out, "std::uint8_t", "ruleLeft", left, num);
    writeArray(out, "std::int8_t", "ruleAction", action, num);
    writeArray(out, "std::int32_t", "ruleArgument", argument, [](long v) {
        return v < 0 ? std::to_string(v) : "0x" + (std::ostringstream() << std::hex << v).str();
    });
    const int hookClasses = 20;
    std::vector<int> hooks(hookClasses, -1);
    for (int c : g_.hookClasses) {
        check(c >= 0 && c < hookClasses, "hook class out of range");
        hooks[c] = 0;
    }
    writeArray(out, "std::int8_t", "hookPerClass", hooks, num);
    writeArray(out, "char*", "terminalNames", g_.terminals, quoted);
    writeArray(out, "char*", "nonterminalNames", g_.nonterminals, quoted);
    writeArray(out, "char*", "actionNames", g_.actions, quoted);
    out << "}  // namespace\n\n";
    out << "const ParserTables cGrammarTables = {\n";
    out << "    " << states_.size() << ", " << g_.rules.size() << ", " << g_.terminals.size()
        << ", " << g_.nonterminals.size() - 1 << ",\n";
    out << "    " << shiftTargets.size() << ", " << gotoTargets.size() << ", " << las.size() << ", "
        << g_.actions.size() << ", " << hookClasses << ",\n";
    out << "    shiftIndex, shiftTargets, accessingSymbol, gotoIndex, gotoTargets, defaultRule,\n"
           "    lookaheadIndex, lookaheads, ruleLength, ruleLeft, ruleAction, ruleArgument,\n"
           "    hookPerClass, terminalNames, nonterminalNames, actionNames,\n";
    out << "    " << srConflicts << ", " << rrConflicts << ",\n};\n\n}  // namespace pelcor\n";
}

void Builder::writeReport(std::ostream& out) const {
    std::size_t shifts = 0, gotos = 0, las = 0;
    for (const StateActions& a : actions_) {
        shifts += a.shifts.size();
        gotos += a.gotos.size();
        las += a.lookaheads.size();
    }
    out << states_.size() << " states, " << g_.rules.size() << " rules, " << shifts
        << " shift entries, " << gotos << " goto entries, " << las << " lookahead entries, "
        << srConflicts << " shift/reduce and " << rrConflicts << " reduce/reduce conflicts\n";
    for (const std::string& note : conflictNotes_) out << note << "\n";
    for (std::size_t s = 0; s < states_.size(); ++s) {
        const State& st = states_[s];
        out << "\nstate " << s << " (entered by " << symbolName(st.accessing) << ")\n";
        for (const Item& it : st.kernel) out << "    " << itemText(it) << "\n";
        for (auto& [sym, target] : st.transitions)
            out << "    " << symbolName(sym) << (isTerminal(sym) ? " shift " : " goto ") << target
                << "\n";
        for (auto& [t, rule] : actions_[s].lookaheads)
            out << "    \"" << g_.terminals[t] << "\" reduce " << rule << "\n";
        out << "    default " << actions_[s].defaultRule << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: parsegen <grammar> <tables.cpp> [<report>]\n";
        return 2;
    }
    Grammar g = readGrammar(argv[1]);
    Builder builder(g);
    builder.build();
    std::ostringstream text;
    builder.writeTables(text);
    // Rewrite only on change so that the tables are not recompiled needlessly.
    std::string oldText;
    platform::readWholeFile(argv[2], oldText);
    if (oldText != text.str()) {
        const std::string tables = text.str();
        if (!platform::writeWholeFile(argv[2], tables.data(), tables.size())) {
            std::cerr << "parsegen: cannot write " << argv[2] << "\n";
            return 1;
        }
    }
    if (argc == 4) {
        std::ostringstream report;
        builder.writeReport(report);
        const std::string reportText = report.str();
        platform::writeWholeFile(argv[3], reportText.data(), reportText.size());
    }
    return 0;
}
