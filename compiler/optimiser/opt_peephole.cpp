// Peephole patterns. Each group rewrites a short instruction run when every register and flag
// whose final value the rewrite changes is dead afterwards.
#include "optimiser.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace pelcor::opt {

namespace {

constexpr uint32_t kHL = kMaskH | kMaskL, kDE = kMaskD | kMaskE;

using Captures = std::array<std::string, 16>;

// Pattern operand: literal prefix, then at most one variable (or two bound ones concatenated),
// optionally followed by alternatives the operand must start with.
struct PatOp {
    // Operand text without a variable must equal this exactly; with one variable it is the prefix
    // the text must start with.
    std::string literal;
    int var = -1, var2 = -1;
    char cls = 0;  // 0 any, 'd' number, 's' symbol, 'm' bit mask, '~' inverted bit mask
    std::vector<std::string> alts;
    bool present = true;
};

// Reads the pattern in one pass: literal, one or two variables, then alternatives. "(ix{1}" gives
// literal "(ix" and var 1; "{0}[de][hl]" gives var 0 and the alternatives "de" and "hl". Patterns
// must be well formed, with every brace and bracket closed.
PatOp parsePat(std::string_view s) {
    PatOp p;
    if (s.empty()) {
        // An empty string means the instruction has no such operand; applyPatterns derives the
        // expected operand count from this.
        p.present = false;
        return p;
    }
    size_t i = 0;
    while (i < s.size() && s[i] != '{') p.literal += s[i++];
    auto readVar = [&](int& var, char& cls) {
        ++i;  // '{'
        if (s[i] == 'd' || s[i] == 's' || s[i] == 'm')
            cls = s[i++];
        else if (s[i] == '~') {
            cls = '~';
            i += 2;  // "~m"
        }
        // Start from 0, since the -1 that marks an unused variable would spoil the decimal sum.
        var = 0;
        while (std::isdigit(static_cast<unsigned char>(s[i]))) var = var * 10 + (s[i++] - '0');
        ++i;  // '}'
    };
    if (i < s.size()) readVar(p.var, p.cls);
    // A second variable directly after the first makes a register pair: "{2}{0}" gives var 2 and
    // var2 0. Its class is dropped because both halves are compared with captures already bound.
    if (i < s.size() && s[i] == '{') {
        char dummy = 0;
        readVar(p.var2, dummy);
    }
    while (i < s.size() && s[i] == '[') {
        size_t e = s.find(']', i);
        p.alts.emplace_back(s.substr(i + 1, e - i - 1));
        i = e + 1;
    }
    return p;
}

struct PatEntry {
    const char* mn;
    const char* a;
    const char* b;
};
struct ReplEntry {
    int size;        // negative: the size of that matched item (1-based)
    const char* mn;  // "#label" places the new label, "#jnz" jumps to it on "nz"
    const char* a;
    const char* b;
};

// Relies on the indices from kRegA to kRegL forming one unbroken range of 8-bit registers.
bool isReg8(const std::string& t) {
    int r = registerIndex(t);
    return r >= kRegA && r <= kRegL;
}
bool isOneOf(const std::string& t, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (t == n) return true;
    return false;
}
// Masks out the memory bit, so a plain address such as "(0x8000)" can count as using no register.
uint32_t regs(const std::string& t) { return operandRegisters(t) & ~kMaskMem; }

using Check = std::optional<uint32_t> (*)(const Captures&);

// The pattern is matched as text first, then check judges the captures. Registers and flags that
// either version may write and check does not return must be dead after the run.
struct Group {
    std::vector<PatEntry> pattern;
    std::vector<ReplEntry> replacement;
    Check check;  // nullopt: the captured operands make the rewrite wrong; else the registers
                  // whose final value the rewrite keeps
};

std::optional<uint32_t> same(bool ok, uint32_t mask) {
    return ok ? std::optional<uint32_t>(mask) : std::nullopt;
}

// Built once and kept for the whole run. Order matters: applyPatterns finishes one group over the
// range before it starts the next, and pairs each group with its parsed operands by index.
const std::vector<Group>& groups() {
    static const std::vector<Group> g = {
        // 0: the stored register must not be part of the address loaded after it.
        {{{"ld", "{0}[a][c][e][l]", "{d1}"}, {"ld", "hl", "{2}"}, {"ld", "(hl)", "{0}"}},
         {{-2, "ld", "hl", "{2}"}, {2, "ld", "(hl)", "{1}"}},
         [](const Captures& c) {
             // Alternatives only test how the operand starts, so the exact register names are
             // checked here. If the new "hl" were computed from {0}, dropping the first load would
             // change the address.
             return same(isOneOf(c[0], {"a", "c", "e"}) && !(regs(c[2]) & regs(c[0])), kHL);
         }},
        // 1
        {{{"ld", "{0}", "{d1}"}, {"ld", "l", "{2}"}, {"ld", "h", "{3}"}, {"ld", "(hl)", "{0}"}},
         {{-2, "ld", "l", "{2}"}, {-3, "ld", "h", "{3}"}, {2, "ld", "(hl)", "{1}"}},
         [](const Captures& c) {
             // Both address halves must be independent of {0}, because its load disappears and
             // they would read an older value.
             return same(isOneOf(c[0], {"a", "b", "c", "d", "e"}) &&
                             !((regs(c[2]) | regs(c[3])) & regs(c[0])),
                         kHL);
         }},
        // 2
        {{{"ld", "{0}", "(ix{1}"},
          {"ld", "{2}", "(ix{3}"},
          {"inc", "{2}{0}", ""},
          {"ld", "{1}", "{0}"},
          {"ld", "{3}", "{2}"}},
         {{3, "inc", "{1}", ""}, {3, "#jnz", "", ""}, {3, "inc", "{3}", ""}, {0, "#label", "", ""}},
         [](const Captures& c) {
             // {0} is the low half and {2} the high half, so "c" and "b" must join to "bc". In the
             // replacement the high byte is incremented only when the low byte wraps: 0x12FF
             // becomes low 0x00, the jump is not taken, and the high byte becomes 0x13.
             return same(isOneOf(c[2] + c[0], {"bc", "de", "hl"}), 0);
         }},
        // 3
        {{{"ld", "{0}[a][b][c][d][e][h][l]", "(ix{1}"}, {"inc", "{0}", ""}, {"ld", "{1}", "{0}"}},
         {{3, "inc", "{1}", ""}},
         [](const Captures& c) { return same(isReg8(c[0]), kMaskF); }},
        // 4
        {{{"ld", "{0}", "(hl)"}, {"inc", "{0}", ""}, {"ld", "(hl)", "{0}"}},
         {{1, "inc", "(hl)", ""}},
         [](const Captures& c) { return same(isReg8(c[0]) && !(regs(c[0]) & kHL), kMaskF); }},
        // 5
        {{{"ex", "de", "hl"}, {"ex", "de", "hl"}},
         {},
         [](const Captures&) { return same(true, kDE | kHL); }},
        // 6
        {{{"ld", "{0}[a][b][c][d][e][h][l]", "(ix{1}"}, {"dec", "{0}", ""}, {"ld", "{1}", "{0}"}},
         {{3, "dec", "{1}", ""}},
         [](const Captures& c) { return same(isReg8(c[0]), kMaskF); }},
        // 7
        {{{"ld", "{0}", "(hl)"}, {"dec", "{0}", ""}, {"ld", "(hl)", "{0}"}},
         {{1, "dec", "(hl)", ""}},
         [](const Captures& c) { return same(isReg8(c[0]) && !(regs(c[0]) & kHL), kMaskF); }},
        // 8
        {{{"ld", "hl", "{d0}"}, {"ld", "{1}", "l"}, {"ld", "{2}", "h"}},
         {{2, "ld", "{1}", "low {0}"}, {2, "ld", "{2}", "high {0}"}},
         [](const Captures& c) {
             // The targets may not be "h" or "l": the replacement never loads "hl", whose old
             // contents would then be partly overwritten.
             bool ok = isOneOf(c[1], {"a", "b", "c", "d", "e"}) &&
                       isOneOf(c[2], {"a", "b", "c", "d", "e"});
             // regs is consulted only for accepted names. "hl" is left out of the mask, so it must
             // be dead.
             return same(ok, ok ? regs(c[1]) | regs(c[2]) : 0);
         }},
        // 9
        {{{"ld", "{0}[a][b][c][d][e][h][l]", "{d1}"}, {"ld", "(ix{2}", "{0}"}},
         {{4, "ld", "{2}", "{1}"}},
         [](const Captures& c) { return same(isReg8(c[0]), 0); }},
        // 10: the first load must be a constant, or "+" would make no sense of it.
        {{{"ld", "{0}[de][hl]", "{1}"},
          {"add", "hl", "de"},
          {"ld", "de", "{d2}"},
          {"add", "hl", "de"}},
         {{3, "ld", "{0}", "{1}+{2}"}, {1, "add", "hl", "de"}},
         [](const Captures& c) {
             // Accepts a value only if it is not a memory operand, not a register and mentions no
             // register. Then X+DE+5 can become (X+5)+DE, with the sum of the constants left to
             // the assembler as text.
             bool ok = isOneOf(c[0], {"de", "hl"}) && !c[1].empty() && c[1][0] != '(' &&
                       registerIndex(c[1]) == kRegNone && !regs(c[1]);
             // Only the sum survives. "de" no longer receives the second constant, and the carry
             // of a single addition can differ from that of the last of two.
             return same(ok, kHL);
         }},
        // 11
        {{{"and", "a", "{1}"}, {"or", "a", "a"}},
         {{-1, "and", "a", "{1}"}},
         [](const Captures&) { return same(true, kMaskA | kMaskF); }},
        // 12
        {{{"or", "a", "{1}"}, {"or", "a", "a"}},
         {{-1, "or", "a", "{1}"}},
         [](const Captures&) { return same(true, kMaskA | kMaskF); }},
        // 13: loading into "a" itself would change what is added.
        {{{"ld", "{0}", "{1}[(ix][0x][c][e][l]"}, {"add", "a", "{0}"}},
         {{-1, "add", "a", "{1}"}},
         [](const Captures& c) { return same(isReg8(c[0]) && c[0] != "a", kMaskA | kMaskF); }},
        // 14
        {{{"ld", "{0}", "{1}[(ix][0x][c][e][l]"}, {"sub", "a", "{0}"}},
         {{-1, "sub", "a", "{1}"}},
         [](const Captures& c) { return same(isReg8(c[0]) && c[0] != "a", kMaskA | kMaskF); }},
        // 15
        {{{"ld", "a", "(ix{0}"}, {"or", "a", "{m1}"}, {"ld", "{0}", "a"}},
         {{4, "set", "{b1}", "{0}"}},
         [](const Captures&) { return same(true, 0); }},
        // 16
        {{{"ld", "a", "(ix{0}"}, {"and", "a", "{~m1}"}, {"ld", "{0}", "a"}},
         {{4, "res", "{b1}", "{0}"}},
         [](const Captures&) { return same(true, 0); }},
        // 17: only a plain address; "hl" is clobbered and must be dead.
        {{{"ld", "a", "({0}"}, {"or", "a", "{m1}"}, {"ld", "{0}", "a"}},
         {{3, "ld", "hl", "{i0}"}, {2, "set", "{b1}", "(hl)"}},
         [](const Captures& c) { return same(regs(c[0]) == 0, 0); }},
        // 18
        {{{"ld", "a", "({0}"}, {"and", "a", "{~m1}"}, {"ld", "{0}", "a"}},
         {{3, "ld", "hl", "{i0}"}, {2, "res", "{b1}", "(hl)"}},
         [](const Captures& c) { return same(regs(c[0]) == 0, 0); }},
        // 19: the added register ends up one higher, so it must be dead; "add hl,hl" differs.
        {{{"inc", "hl", ""}, {"ld", "{0}", "{d1}"}, {"add", "hl", "{0}"}},
         {{-2, "ld", "{0}", "{1}+1"}, {1, "add", "hl", "{0}"}},
         [](const Captures& c) {
             // (hl+1)+n equals hl+(n+1) provided n+1 still fits in 16 bits. 0xFFFE is accepted and
             // gives 0xFFFF; a plain 0xFFFF is refused.
             char* end = nullptr;
             long v = std::strtol(c[1].c_str(), &end, 0);
             bool big = end && *end == '\0' && v >= 0xFFFF;
             return same(isOneOf(c[0], {"bc", "de"}) && !big, kHL);
         }},
        // 20: "a" keeps its old value in the replacement and must be dead.
        {{{"ld", "a", "l"}, {"bool", "hl", ""}, {"ld", "l", "a"}},
         {{2, "ld", "h", "0"}},
         [](const Captures&) { return same(true, kHL); }},
        // 21
        {{{"and", "hl", "de"}, {"bool", "hl", ""}},
         {{-1, "and", "hl", "de"}},
         [](const Captures&) { return same(true, 0); }},
        // 22
        {{{"ex", "de", "hl"}, {"ld", "hl", "({s0}"}, {"ex", "de", "hl"}},
         {{4, "ld", "de", "{0}"}},
         [](const Captures&) { return same(true, kDE | kHL); }},
    };
    return g;
}

// The whole text must be one number starting with a digit, so signs, symbols and expressions are
// refused. Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0. v can be changed
// even when the result is false.
bool parseNumber(const std::string& t, long& v) {
    if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0]))) return false;
    char* end = nullptr;
    v = std::strtol(t.c_str(), &end, 0);
    return end && *end == '\0';
}

// Returns the position of the only set bit, or -1. v & (v - 1) clears the lowest set bit, so 0x10
// leaves 0 and gives 4, while 0x18 leaves 0x10 and is refused. Refusing 0 also guarantees that the
// loop below ends.
int singleBit(long v) {
    if (v <= 0 || v > 0xFF || (v & (v - 1))) return -1;
    int b = 0;
    while (!(v & 1)) {
        v >>= 1;
        ++b;
    }
    return b;
}

bool classOk(char cls, const std::string& t) {
    long v = 0;
    switch (cls) {
    // Only the first character is tested, so an expression such as "0x10+1", which group 19 can
    // produce, still counts as a number.
    case 'd': return !t.empty() && std::isdigit(static_cast<unsigned char>(t[0]));
    case 's': return !t.empty() && (t[0] == '_' || t[0] == '@');
    case 'm': return parseNumber(t, v) && singleBit(v) >= 0;
    // The mask must have exactly one zero bit in its low byte: 0xFB inverts to 0x04 and passes,
    // while 0xFF inverts to 0 and fails.
    case '~': return parseNumber(t, v) && v >= 0 && v <= 0xFF && singleBit(~v & 0xFF) >= 0;
    default: return !t.empty();
    }
}

// Holds the captures of one match attempt. Only entries flagged in bound are valid; applyPatterns
// clears those flags for each new start and leaves older text in cap.
struct Matcher {
    Captures cap;
    std::array<char, 16> cls{};
    std::array<bool, 16> bound{};

    bool bind(int var, char c, std::string_view text) {
        // A repeated variable must have identical text. This is what ties a store to the earlier
        // load: after "(ix+3)" was bound, "(ix+4)" does not match.
        if (bound[var]) return cap[var] == text;
        cap[var] = std::string(text);
        cls[var] = c;
        bound[var] = true;
        return true;
    }

    bool operand(const PatOp& p, std::string_view text) {
        if (p.var < 0) return text == p.literal;
        if (p.var2 >= 0) {
            // Both halves must come from earlier items of the pattern: with {2} = "d" and {0} =
            // "e", only "de" matches.
            return bound[p.var] && bound[p.var2] && text == cap[p.var] + cap[p.var2];
        }
        if (text.compare(0, p.literal.size(), p.literal) != 0) return false;
        // Alternatives and class are tested on the text after the literal. For "(ix{1}" and the
        // operand "(ix+5)" that is "+5)", although the variable is bound to all of "(ix+5)".
        std::string rest(text.substr(p.literal.size()));
        if (!p.alts.empty()) {
            bool any = false;
            for (auto& a : p.alts)
                if (rest.compare(0, a.size(), a) == 0) any = true;
            if (!any) return false;
        }
        if (!classOk(p.cls, rest)) return false;
        // After a literal prefix the variable stands for the whole operand.
        return bind(p.var, p.cls, text);
    }

    // Expands a replacement operand from the captures. "{1}" inserts the text as it is, "{b1}" the
    // bit number of a mask, and "{i0}" the text without its first and last character, so
    // "(0x8000)" gives "0x8000".
    std::string format(const char* tmpl) const {
        std::string r;
        for (const char* s = tmpl; *s;) {
            if (*s != '{') {
                r += *s++;
                continue;
            }
            ++s;
            char mode = 0;
            if (*s == 'b' || *s == 'i') mode = *s++;
            int v = 0;
            while (std::isdigit(static_cast<unsigned char>(*s))) v = v * 10 + (*s++ - '0');
            if (*s == '}') ++s;
            const std::string& t = cap[v];
            if (mode == 'b') {
                long n = 0;
                parseNumber(t, n);
                // The class stored by bind tells which kind of mask this was: 0x20 from "m" gives
                // 5, and 0xFE from "~m" is inverted to 0x01 and gives 0.
                r += std::to_string(singleBit(cls[v] == '~' ? (~n & 0xFF) : n));
            } else if (mode == 'i') {
                r += t.size() >= 2 ? t.substr(1, t.size() - 2) : t;
            } else {
                r += t;
            }
        }
        return r;
    }
};

}  // namespace

// True when a register or flag of `set` may still be read after item `last`.
static bool stillNeeded(const Optimizer& o, uint32_t set, size_t last) {
    // Scans forward and answers true whenever it cannot prove the value dead. The scan may go past
    // the range being optimised, up to the end of the code.
    for (size_t i = last + 1; i < o.code.size(); ++i) {
        const OptCode& c = *o.code[i];
        if (c.deleted) continue;
        // A label or other non-instruction item ends the proof, because this scan follows only one
        // straight run.
        if (!c.isInstruction()) return true;
        Effects e = instructionEffects(c);
        // Reads are tested before writes are removed, since an instruction such as "inc a" uses
        // the old value before replacing it.
        if (e.unknown || e.endsFlow || (e.reads & set)) return true;
        // Only a certain write makes the old value dead; a possible write leaves the register in
        // the set.
        set &= ~e.mustWrite;
        if (e.setsAllFlags) set &= ~kMaskF;
        if (!set) return false;
    }
    // Reaching the end with something left in the set counts as needed.
    return true;
}

// Tries each group at every start in [from, to) and returns whether anything was replaced. to is a
// reference and grows with each insertion, so the caller's range keeps covering the same items. A
// later group sees the results of earlier ones; the reverse takes another call.
bool Optimizer::applyPatterns(size_t from, size_t& to) {
    bool changed = false;
    const auto& table = groups();
    // Parsed once, on the first call, with one entry per group in table order.
    static const auto parsed = [&] {
        std::vector<std::pair<std::vector<PatOp>, std::vector<PatOp>>> p;
        for (const Group& g : table) {
            p.emplace_back();
            for (auto& e : g.pattern) {
                p.back().first.push_back(parsePat(e.a));
                p.back().second.push_back(parsePat(e.b));
            }
        }
        return p;
    }();
    Matcher m;
    std::vector<size_t> matched;
    for (size_t gi = 0; gi < table.size(); ++gi) {
        const Group& g = table[gi];
        const std::vector<PatOp>& ops1 = parsed[gi].first;
        const std::vector<PatOp>& ops2 = parsed[gi].second;
        for (size_t s = from; s < to && s < code.size(); ++s) {
            const OptCode& first = *code[s];
            // The first mnemonic is compared before any operand work, which rejects most starts
            // cheaply.
            if (first.deleted || !first.isInstruction() || first.mnemonic() != g.pattern[0].mn)
                continue;
            m.bound.fill(false);
            matched.clear();
            size_t idx = s;
            bool ok = true;
            for (size_t k = 0; k < g.pattern.size() && ok; ++k) {
                while (idx < to && code[idx]->deleted) ++idx;
                // The whole run must lie inside the range; a partial match at its end is dropped.
                if (idx >= to) {
                    ok = false;
                    break;
                }
                const OptCode& c = *code[idx];
                // Assumes the instruction kinds for zero, one and two operands are consecutive
                // from kInstr0.
                int wantKind = kInstr0 + (ops1[k].present ? 1 : 0) + (ops2[k].present ? 1 : 0);
                ok = c.isInstruction() && !c.raw && !c.prefix && c.kind == wantKind &&
                     c.mnemonic() == g.pattern[k].mn &&
                     (!ops1[k].present || m.operand(ops1[k], c.op1Text())) &&
                     (!ops2[k].present || m.operand(ops2[k], c.op2Text()));
                // The indices are recorded because deleted items may lie between the matched ones,
                // so they need not be adjacent.
                matched.push_back(idx++);
            }
            if (!ok) continue;
            std::optional<uint32_t> keep = g.check(m.cap);
            if (!keep) continue;

            // Build the replacement first: its effects decide whether it may go in.
            std::vector<std::unique_ptr<OptCode>> repl;
            // Zero means no number has been taken yet. The jump and the label of one replacement
            // share the number, whichever entry comes first.
            int newLabel = 0;
            OptLabel* label = nullptr;
            OptJumpCode* jnz = nullptr;
            bool bad = false;
            int linePos = code[matched[0]]->linePos;
            for (const ReplEntry& r : g.replacement) {
                std::string mn = r.mn;
                if (mn == "#label" || mn == "#jnz") {
                    if (!newLabel) newLabel = newLabelNumber();
                    // No label number is available, so the rewrite is abandoned while the code is
                    // still untouched.
                    if (!newLabel) {
                        bad = true;
                        break;
                    }
                    if (mn == "#label") {
                        auto l = std::make_unique<OptLabel>(newLabel, linePos);
                        label = l.get();
                        repl.push_back(std::move(l));
                    } else {
                        auto j = std::make_unique<OptJumpCode>(newLabel, kNZ, false, linePos);
                        j->size = r.size;
                        jnz = j.get();
                        repl.push_back(std::move(j));
                    }
                    continue;
                }
                std::string a = m.format(r.a), b = m.format(r.b);
                // A register loaded into itself does nothing and is left out. Group 1 yields "ld
                // l,l" when {2} is "l".
                if (mn == "ld" && a == b && registerIndex(a) != kRegNone) continue;
                std::string text = "\t" + mn;
                if (!a.empty()) text += "\t" + a;
                if (!b.empty()) text += "," + b;
                int size =
                    r.size < 0 ? code[matched[static_cast<size_t>(-r.size - 1)]]->size : r.size;
                auto item = std::make_unique<OptCode>(size, text, linePos);
                // With unknown effects the liveness test below would mean nothing, so the rewrite
                // is refused.
                if (instructionEffects(*item).unknown) bad = true;
                repl.push_back(std::move(item));
            }
            if (bad) continue;
            // Combines what the old and the new instructions may write, since either can leave a
            // different final value. In group 0 with "a", the writes are "a" and "hl", "hl" is
            // kept, and so "a" must be dead.
            uint32_t writes = 0;
            for (size_t i : matched) writes |= instructionEffects(*code[i]).mayWrite;
            for (auto& r : repl)
                if (r->isInstruction()) writes |= instructionEffects(*r).mayWrite;
            uint32_t check = writes & ~*keep & (kRegs8 | kMaskF);
            // The scan starts after the last matched item, as the values inside the run do not
            // matter. An empty mask needs no scan.
            if (check && stillNeeded(*this, check, matched.back())) continue;

            // Done only once the rewrite is accepted. The label has exactly one reference, the
            // jump built with it.
            if (jnz && label) {
                jnz->targetLabel = label;
                label->refCount = 1;
            }
            // The new items take over the block of the first matched item.
            int block = code[matched[0]]->block;
            for (size_t i : matched) dropItem(*code[i]);
            size_t at = matched[0];
            for (auto& r : repl) {
                r->block = block;
                totalBytes += r->size;
            }
            size_t n = repl.size();
            // The new items go in front of the first old one, so at is also the index of the first
            // replacement item.
            code.insert(code.begin() + static_cast<long>(at), std::make_move_iterator(repl.begin()),
                        std::make_move_iterator(repl.end()));
            to += n;
            addrDirty_ = true;
            changed = true;
            // After the loop's own ++s, the scan resumes at the item that follows the inserted
            // ones. The test for 0 prevents unsigned wrap-around when an empty replacement is made
            // at index 0; the scan then goes on at 1, passing only an item already dropped.
            s = at + n;  // go on after the replacement
            if (s > 0) --s;
        }
    }
    return changed;
}

}  // namespace pelcor::opt
