// The encoded size of an instruction written in the assembler's syntax, without evaluating its
// expressions: for code generators that write text and must know how long it is.
#include <cctype>
#include <string>

#include "isa/rabbit.h"

namespace isa {

namespace {

// One operand reduced to what form matching needs: the expression's text is dropped, since its
// value never changes which size is returned.
struct TextOperand {
    // False for an empty operand or an offset on BC or DE; lineSize then returns -1 before looking
    // at any form.
    bool present = false;
    // 1 and 3 are plain registers and pairs, 2 and 4 their alternates, 5 an expression, 6 a bare
    // (pair), 7 (expression), 8 (IX) or (IY) with or without displacement, 10 (HL+d), 11 (SP+n).
    int cls = 0;        // the assembler's operand classes
    Reg reg = kNoReg;   // register, or the register inside the parentheses
    bool disp = false;  // an index with a displacement
};

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

TextOperand classify(const std::string& t) {
    TextOperand o;
    if (t.empty()) return o;
    o.present = true;
    if (t.front() == '(' && t.back() == ')') {
        std::string inner = trim(std::string_view(t).substr(1, t.size() - 2));
        // Only leading letters form the register name: "sp+4" gives "sp" and "+4". A label such as
        // "hl_tab" leaves "_tab", which is neither empty nor a sign, so it ends as class 7.
        size_t n = 0;
        while (n < inner.size() && std::isalpha(static_cast<unsigned char>(inner[n]))) ++n;
        Reg r = regByName(inner.substr(0, n));
        std::string rest = trim(std::string_view(inner).substr(n));
        bool pairLike = r == R_HL || r == R_BC || r == R_DE || r == R_SP || r == R_IX || r == R_IY;
        if (pairLike && rest.empty()) {
            o.reg = r;
            // (IX) shares class 8 with (IX+d), so S_IDX accepts both; only disp lets S_IDX0 refuse
            // the displaced one.
            o.cls = (r == R_IX || r == R_IY) ? 8 : 6;
            return o;
        }
        if (pairLike && (rest[0] == '+' || rest[0] == '-')) {
            if (r == R_BC || r == R_DE) {
                o.present = false;  // BC and DE take no offset
                return o;
            }
            o.reg = r;
            o.disp = true;
            o.cls = r == R_HL ? 10 : r == R_SP ? 11 : 8;
            return o;
        }
        o.cls = 7;
        return o;
    }
    bool alt = t.back() == '\'';
    Reg r = regByName(alt ? t.substr(0, t.size() - 1) : t);
    if (r) {
        if (alt) {
            Reg a = altOf(r);
            if (!a) return o;  // no such register: no form takes it
            o.reg = a;
            o.cls = registerOperandClass(r, true);
            return o;
        }
        o.reg = r;
        o.cls = registerOperandClass(r, false);
        return o;
    }
    o.cls = 5;
    return o;
}

// Whether a pattern takes the operand, as the assembler's matching decides it.
bool takes(const Pattern& s, const TextOperand& o) {
    // A bare (HL) or (SP) has class 6, yet must also fit the patterns with an offset, whose own
    // classes are 10 and 11.
    bool classOk = s.cls == o.cls || (s.kind == S_HLD && o.cls == 6 && o.reg == R_HL) ||
                   (s.kind == S_SPN && o.cls == 6 && o.reg == R_SP);
    if (!classOk) return false;
    switch (s.kind) {
    case S_R: return r8Code(o.reg) >= 0;
    case S_REG: return o.reg == s.reg;
    case S_RR: return o.reg == R_BC || o.reg == R_DE || o.reg == R_HL || o.reg == R_SP;
    case S_QQ: return o.reg == R_BC || o.reg == R_DE || o.reg == R_HL || o.reg == R_AF;
    case S_IND: return o.reg == s.reg;
    case S_IDX: return o.reg == s.reg;
    case S_IDX0: return o.reg == s.reg && !o.disp;
    case S_HLD: return o.reg == R_HL;
    case S_SPN: return o.reg == R_SP;
    case S_CC: return condCode(o.reg) >= 0;
    // Codes 0 to 3 are NZ, Z, NC and C, the only conditions a short relative jump can encode.
    case S_JC: return condCode(o.reg) >= 0 && condCode(o.reg) <= 3;
    case S_MEM:
    case S_IMM: return true;
    default: return false;
    }
}

// Returns the size, without prefixes, of the first form in table order that takes the operands, or
// -1. Table order therefore decides when several forms would match.
int formSize(const Description& d, const std::string& mnemonic, TextOperand ops[2], int written) {
    auto sized = [&](const Form& f) {
        bool ok;
        // A form with an optional first operand may be written with the second alone, so the
        // single written operand is tested against op[1].
        if (f.count == 2 && written == 1 && f.op[0].optional)
            ok = takes(f.op[1], ops[0]);
        else {
            ok = f.count == written;
            for (int i = 0; i < written && ok; ++i) ok = takes(f.op[i], ops[i]);
        }
        return ok;
    };
    if (d.formsByMnemonic.empty()) {  // a description whose rows were not indexed
        for (const Form& f : d.forms)
            if (f.mnemonic == mnemonic && sized(f)) return f.size;
        return -1;
    }
    auto it = d.formsByMnemonic.find(mnemonic);
    if (it == d.formsByMnemonic.end()) return -1;
    for (uint32_t i : it->second)
        if (sized(d.forms[i])) return d.forms[i].size;
    return -1;
}

// SP, IX and IY are left out, so loads such as LD SP,HL are sized from the forms.
bool isPair(Reg r) { return r == R_BC || r == R_DE || r == R_HL; }

}  // namespace

int lineSize(const Description& d, std::string_view line) {
    std::string s = trim(line);
    int prefixes = 0;
    std::string mnemonic;
    for (;;) {
        size_t e = 0;
        while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e]))) ++e;
        mnemonic = s.substr(0, e);
        for (char& c : mnemonic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        s = trim(std::string_view(s).substr(e));
        bool prefix = false;
        // Each prefix is stripped and counted, and the loop reads the next word: "ioe ld a,(hl)"
        // leaves LD with prefixes at 1.
        for (const std::string& p : d.prefixMnemonics) prefix = prefix || p == mnemonic;
        if (!prefix) break;
        ++prefixes;
    }
    TextOperand ops[2];
    int written = 0;
    if (!s.empty()) {
        size_t comma = s.find(',');
        ops[0] = classify(trim(std::string_view(s).substr(0, comma)));
        written = 1;
        if (comma != std::string::npos) {
            ops[1] = classify(trim(std::string_view(s).substr(comma + 1)));
            written = 2;
        }
    }
    for (int i = 0; i < written; ++i)
        if (!ops[i].present) return -1;
    // The forms the assembler builds of other instructions.
    if (mnemonic == "CALL" && written == 2 && ops[0].cls == 1) return 6;
    // A pair-to-pair load counts as two one-byte loads, each repeating the prefixes: LD HL,DE is 2
    // bytes, or 4 behind one prefix. Operands are parameters because the test runs again after ops
    // is rewritten.
    auto pairLoad = [&](TextOperand a, TextOperand b) {
        return mnemonic == "LD" && written == 2 && a.cls == 3 && b.cls == 3 && isPair(a.reg) &&
               isPair(b.reg);
    };
    if (pairLoad(ops[0], ops[1])) return 2 + prefixes * 2;
    // The operands are tried as written first, so a form that itself names an alternate register
    // wins over the ALTD rewrite below.
    int n = formSize(d, mnemonic, ops, written);
    if (n >= 0) return n + prefixes;
    // An alternate destination is ALTD in front of the plain instruction.
    bool second =
        (mnemonic == "EX" || mnemonic == "BIT" || mnemonic == "SET" || mnemonic == "RES") &&
        written == 2 && (ops[1].cls == 2 || ops[1].cls == 4);
    // These mnemonics can carry the alternate register second, as in SET 3,B', where the first
    // operand is the bit number.
    int k = second ? 1 : 0;
    if (written == 0 || (ops[k].cls != 2 && ops[k].cls != 4)) return -1;
    // The operand becomes its plain counterpart in place, so the same search can run again.
    ops[k].reg = plainOf(ops[k].reg);
    ops[k].cls = ops[k].cls == 2 ? 1 : 3;
    // Both halves need their own ALTD, hence 4 bytes instead of 2.
    if (pairLoad(ops[0], ops[1])) return 4 + prefixes * 2;
    n = formSize(d, mnemonic, ops, written);
    // The extra byte is ALTD: LD A',5 is sized as LD A,5, 2 bytes, plus 1.
    return n < 0 ? -1 : n + prefixes + 1;
}

}  // namespace isa
