/*
 * Turns one-line textual descriptions of Rabbit and Z80 instructions into forms, and uses these
 * both to encode instructions and to decode and print them. parseForm splits a line into operand
 * patterns and byte tokens; encode walks the tokens to produce bytes, and decode walks the same
 * tokens to read operand values back. Between the two stands indexRows, which expands each form
 * into rows of fixed bytes and masks by calling encode for the register and value choices. The
 * rows point into the description's forms, so indexRows has to run again whenever the forms change
 * or move.
 */
#include "isa/isa.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace isa {

namespace {

struct RegName {
    const char* name;
    Reg code;
};

// Several names may share a code, and regName returns the first one listed: "NE" and "NZ" both
// read as C_NZ, which prints as "NZ". Carry has no code of its own, so "LT" gives R_C and prints
// as "C". The names must be upper case and at most three characters, as regByName relies on both.
constexpr RegName kRegs[] = {
    {"A", R_A},   {"B", R_B},   {"C", R_C},     {"D", R_D},   {"E", R_E},     {"H", R_H},
    {"L", R_L},   {"AF", R_AF}, {"BC", R_BC},   {"DE", R_DE}, {"HL", R_HL},   {"IX", R_IX},
    {"IY", R_IY}, {"SP", R_SP}, {"XPC", R_XPC}, {"IP", R_IP}, {"EIR", R_EIR}, {"IIR", R_IIR},
    {"SU", R_SU}, {"NZ", C_NZ}, {"NE", C_NZ},   {"Z", C_Z},   {"EQ", C_Z},    {"NC", C_NC},
    {"GE", C_NC}, {"LT", R_C},  {"NV", C_NV},   {"V", C_V},   {"P", C_P},     {"M", C_M},
};

// Used for printing only: regByName does not search this table, so "AF'" or "PO" is not recognised
// there.
const RegName kAltNames[] = {
    {"A'", R_A_ALT},   {"B'", R_B_ALT}, {"C'", R_C_ALT},   {"D'", R_D_ALT},   {"E'", R_E_ALT},
    {"H'", R_H_ALT},   {"L'", R_L_ALT}, {"AF'", R_AF_ALT}, {"BC'", R_BC_ALT}, {"DE'", R_DE_ALT},
    {"HL'", R_HL_ALT}, {"I", R_I},      {"R", R_R},        {"PO", C_PO},      {"PE", C_PE},
};

// Each pair is the plain register, then its alternate; altOf searches the first column and plainOf
// the second.
const Reg kPlainAlt[][2] = {
    {R_A, R_A_ALT},   {R_B, R_B_ALT},   {R_C, R_C_ALT},   {R_D, R_D_ALT},
    {R_E, R_E_ALT},   {R_H, R_H_ALT},   {R_L, R_L_ALT},   {R_AF, R_AF_ALT},
    {R_BC, R_BC_ALT}, {R_DE, R_DE_ALT}, {R_HL, R_HL_ALT},
};

// Only a is folded, so b must already be upper case. Both strings have to end together: "H"
// against "HL" stops after one character and fails the last test.
bool equalUpper(std::string_view a, const char* b) {
    size_t i = 0;
    // ASCII folding: the names are ASCII, and the locale's toupper costs a call a character.
    for (; i < a.size() && b[i]; ++i) {
        const char c = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (c != b[i]) return false;
    }
    return i == a.size() && !b[i];
}

}  // namespace

Reg regByName(std::string_view n) {
    if (n.empty() || n.size() > 3) return kNoReg;
    // Every operand and many names are asked about: only the names of the first letter are
    // compared.
    struct ByFirst {
        // Letter k owns the slots first[k] up to, not including, first[k + 1]. "A" and "AF" fill
        // slots 0 and 1, so B begins at 2, and "B" and "BC" make C begin at 4. The 27th entry
        // closes the range of Z.
        uint8_t first[27] = {};  // where each letter's names begin in `order`, 'A' to 'Z' and end
        uint8_t order[std::size(kRegs)] = {};
        constexpr ByFirst() {
            uint8_t at = 0;
            for (int letter = 0; letter < 26; ++letter) {
                first[letter] = at;
                for (uint8_t i = 0; i < std::size(kRegs); ++i)
                    if (kRegs[i].name[0] == 'A' + letter) order[at++] = i;
            }
            first[26] = at;
        }
    };
    // Built at compile time, so a lookup pays nothing for the table.
    static constexpr ByFirst index;
    const char c = n[0] >= 'a' && n[0] <= 'z' ? static_cast<char>(n[0] - 'a' + 'A') : n[0];
    // Without this test a digit or a bracket would index outside first.
    if (c < 'A' || c > 'Z') return kNoReg;
    for (int i = index.first[c - 'A']; i < index.first[c - 'A' + 1]; ++i)
        if (equalUpper(n, kRegs[index.order[i]].name)) return kRegs[index.order[i]].code;
    return kNoReg;
}

// Never returns null: a code in neither table gives "?", so callers can append the result
// directly.
const char* regName(Reg r) {
    for (const auto& n : kRegs)
        if (n.code == r) return n.name;
    for (const auto& n : kAltNames)
        if (n.code == r) return n.name;
    return "?";
}

// A register without an alternate gives kNoReg, whereas plainOf hands such an argument back
// unchanged.
Reg altOf(Reg r) {
    for (const auto& p : kPlainAlt)
        if (p[0] == r) return p[1];
    return kNoReg;
}

Reg plainOf(Reg alt) {
    for (const auto& p : kPlainAlt)
        if (p[1] == alt) return p[0];
    return alt;
}

// Depends on the order of Reg: the condition codes must lie together from C_NZ to C_M.
bool isCondition(Reg r) { return r >= C_NZ && r <= C_M; }

// The three-bit condition field of an opcode. PO shares 4 with NV and PE shares 5 with V; carry
// appears as R_C. Anything else gives -1.
int condCode(Reg r) {
    switch (r) {
    case C_NZ: return 0;
    case C_Z: return 1;
    case C_NC: return 2;
    case R_C: return 3;
    case C_NV:
    case C_PO: return 4;
    case C_V:
    case C_PE: return 5;
    case C_P: return 6;
    case C_M: return 7;
    default: return -1;
    }
}

// Not a full inverse of condCode: PO becomes 4 and comes back as NV. choices puts PO and PE in
// itself for the patterns that want them.
Reg condOfCode(int code) {
    static const Reg k[] = {C_NZ, C_Z, C_NC, R_C, C_NV, C_V, C_P, C_M};
    return code >= 0 && code < 8 ? k[code] : kNoReg;
}

// The numbers are the cls values that parsePattern assigns, for example 9 for IX in both, so the
// two must be changed together. 0 means the register has no operand class.
int registerOperandClass(Reg r, bool alternate) {
    if (alternate) return (r == R_AF || r == R_BC || r == R_DE || r == R_HL) ? 4 : 2;
    if (r8Code(r) >= 0 || isCondition(r)) return 1;
    if (r == R_AF || r == R_BC || r == R_DE || r == R_HL || r == R_SP) return 3;
    if (r == R_IX || r == R_IY) return 9;
    if (r == R_EIR) return 12;
    if (r == R_IIR) return 13;
    if (r == R_XPC) return 14;
    if (r == R_IP) return 15;
    if (r == R_SU) return 16;
    return 0;
}

// Code 6 belongs to no register, as the instruction set uses it for (HL); r8OfCode(6) therefore
// gives kNoReg.
int r8Code(Reg r) {
    switch (r) {
    case R_B: return 0;
    case R_C: return 1;
    case R_D: return 2;
    case R_E: return 3;
    case R_H: return 4;
    case R_L: return 5;
    case R_A: return 7;
    default: return -1;
    }
}

Reg r8OfCode(int code) {
    static const Reg k[] = {R_B, R_C, R_D, R_E, R_H, R_L, kNoReg, R_A};
    return code >= 0 && code < 8 ? k[code] : kNoReg;
}

// Code 3 means SP or AF depending on the instruction, and afForSp picks which; the other of the
// two then has no code and gives -1.
int pairCode(Reg r, bool afForSp) {
    switch (r) {
    case R_BC: return 0;
    case R_DE: return 1;
    case R_HL: return 2;
    case R_SP: return afForSp ? -1 : 3;
    case R_AF: return afForSp ? 3 : -1;
    default: return -1;
    }
}

Reg pairOfCode(int code, bool afForSp) {
    static const Reg k[] = {R_BC, R_DE, R_HL};
    if (code >= 0 && code < 3) return k[code];
    return code == 3 ? (afForSp ? R_AF : R_SP) : kNoReg;
}

// ---------------------------------------------------------------------------------------------
// The form language

namespace {

// Reads one operand spelling. Digits are tried first, then the known spellings, then text to be
// matched as written, and what is left is an immediate. An empty spelling returns the default
// pattern.
Pattern parsePattern(std::string s) {
    Pattern sp;
    sp.text = s;
    if (s.empty()) return sp;
    // The mark is removed only from s; text was copied earlier and keeps it.
    if (s.back() == '?') {
        sp.optional = true;
        s.pop_back();
    }
    auto reg = [&](Reg r, int cls) {
        sp.kind = S_REG;
        sp.reg = r;
        sp.cls = cls;
    };
    if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos) {
        sp.kind = S_LIT;
        sp.literal = std::stoi(s);
        sp.cls = 5;
        return sp;
    }
    // The known spellings must precede the two general cases at the end: "(hl)" contains a bracket
    // and would become S_TEXT, and "hl" would become an immediate of kind 'h'.
    if (s == "r")
        sp.kind = S_R, sp.cls = 1;
    else if (s == "a")
        reg(R_A, 1);
    else if (s == "hl")
        reg(R_HL, 3);
    else if (s == "de")
        reg(R_DE, 3);
    else if (s == "bc")
        reg(R_BC, 3);
    else if (s == "sp")
        reg(R_SP, 3);
    else if (s == "af")
        reg(R_AF, 3);
    else if (s == "ix")
        reg(R_IX, 9);
    else if (s == "iy")
        reg(R_IY, 9);
    else if (s == "xpc")
        reg(R_XPC, 14);
    else if (s == "eir")
        reg(R_EIR, 12);
    else if (s == "iir")
        reg(R_IIR, 13);
    else if (s == "ip")
        reg(R_IP, 15);
    else if (s == "su")
        reg(R_SU, 16);
    else if (s == "af'")
        reg(R_AF_ALT, 4);
    else if (s == "bc'")
        reg(R_BC_ALT, 4);
    else if (s == "de'")
        reg(R_DE_ALT, 4);
    else if (s == "hl'")
        reg(R_HL_ALT, 4);
    else if (s == "rr")
        sp.kind = S_RR, sp.cls = 3;
    else if (s == "qq")
        sp.kind = S_QQ, sp.cls = 3;
    else if (s == "(hl)")
        sp.kind = S_IND, sp.reg = R_HL, sp.cls = 6;
    else if (s == "(bc)")
        sp.kind = S_IND, sp.reg = R_BC, sp.cls = 6;
    else if (s == "(de)")
        sp.kind = S_IND, sp.reg = R_DE, sp.cls = 6;
    else if (s == "(sp)")
        sp.kind = S_IND, sp.reg = R_SP, sp.cls = 6;
    else if (s == "(nn)")
        sp.kind = S_MEM, sp.cls = 7;
    else if (s == "(n)")
        sp.kind = S_PORT, sp.cls = 7, sp.imm = 'n';
    else if (s == "(c)")
        sp.kind = S_IND, sp.reg = R_C, sp.cls = 6;
    else if (s == "ireg")
        reg(R_I, 17);
    else if (s == "rreg")
        reg(R_R, 18);
    else if (s == "zcc")
        sp.kind = S_CC, sp.cls = 1, sp.imm = 'z';
    else if (s == "zrst")
        sp.kind = S_IMM, sp.cls = 5, sp.imm = 'R';
    else if (s == "(ix+d)")
        sp.kind = S_IDX, sp.reg = R_IX, sp.cls = 8;
    else if (s == "(iy+d)")
        sp.kind = S_IDX, sp.reg = R_IY, sp.cls = 8;
    else if (s == "(ix)")
        sp.kind = S_IDX0, sp.reg = R_IX, sp.cls = 8;
    else if (s == "(iy)")
        sp.kind = S_IDX0, sp.reg = R_IY, sp.cls = 8;
    else if (s == "(hl+d)")
        sp.kind = S_HLD, sp.cls = 10;
    else if (s == "(sp+n)")
        sp.kind = S_SPN, sp.cls = 11;
    else if (s == "cc")
        sp.kind = S_CC, sp.cls = 1;
    else if (s == "jc")
        sp.kind = S_JC, sp.cls = 1;
    else if (std::any_of(s.begin(), s.end(), [](char c) {
                 return std::isupper(static_cast<unsigned char>(c)) || c == '(';
             })) {
        // Written as shown; a run of lower-case letters in it stands for the data.
        static const char* const kConditions[] = {"NZ", "Z", "NC", "C", "GT", "GTU", "LT", "V"};
        sp.kind = S_TEXT;
        // Set only when the whole text is a condition, so "GT" counts and "(GT)" does not;
        // parseForm uses it to mark the form conditional.
        for (const char* c : kConditions) sp.condition = sp.condition || s == c;
    } else {
        sp.kind = S_IMM;
        sp.cls = 5;
        // One letter names the kind. Taking the first letter throughout would merge nn with the
        // one-byte n, and ee with the 8-bit branch e, so these two get 'w' and 'E'.
        sp.imm = s == "nn"     ? 'w'
                 : s == "rst"  ? 'r'
                 : s == "ipn"  ? 'i'
                 : s == "ee"   ? 'E'  // a 16-bit relative branch
                 : s == "far"  ? 'f'  // an address behind a 16-bit XPC
                 : s == "long" ? 'l'
                               : s[0];
    }
    return sp;
}

// Empty pieces are kept: "A||B" gives three. parseForm needs this because it finds columns by
// position.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t b = 0;
    for (;;) {
        size_t e = s.find(sep, b);
        out.emplace_back(s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
        if (e == std::string_view::npos) return out;
        b = e + 1;
    }
}

// Any other text, an empty column included, means Rabbit 2000 and later.
Cpu cpuOfColumn(const std::string& c) {
    if (c == "R3KA") return cpus::kRabbit3000AAndLater;
    if (c == "R23") return cpus::kRabbit2000And3000A;
    if (c == "R4K") return cpus::kRabbit4000AndLater;
    if (c == "Z80") return cpus::kZ80;
    if (c == "Z180") return cpus::kZ180;
    return cpus::kRabbit2000AndLater;
}

}  // namespace

// The byte count of a data token. encode and decode both advance by it, so a new multi-byte kind
// needs an entry here as well as a case in each of them.
int dataSize(char kind) {
    switch (kind) {
    case 'w':
    case 'r': return 2;
    case 'p':
    case 't': return 3;
    case 'l':
    case 'f': return 4;
    default: return 1;
    }
}

// The columns are mnemonic, first operand, second operand, processor, prefixes and bytes,
// separated by '|'.
Form parseForm(std::string_view line) {
    std::vector<std::string> f = split(line, '|');
    // Pads a short line with empty columns so that the indexing below stays in range, and drops
    // surplus ones.
    f.resize(6);
    Form form;
    form.mnemonic = f[0];
    form.op[0] = parsePattern(f[1]);
    form.op[1] = parsePattern(f[2]);
    form.count = (f[1].empty() ? 0 : 1) + (f[2].empty() ? 0 : 1);
    form.cpu = cpuOfColumn(f[3]);
    // The bits are those decode collects: 0x08 for ALTD, and 0x30 for both IOI (0x20) and IOE
    // (0x10).
    if (f[4].find('A') != std::string::npos) form.prefixes |= 0x08;
    if (f[4].find('I') != std::string::npos) form.prefixes |= 0x30;
    // Built from the columns as written, for example "LD|r|n"; formByKey and the cycle tables must
    // use exactly this spelling.
    form.key = f[0] + '|' + f[1] + '|' + f[2];
    form.conditional = form.op[0].kind == S_CC || form.op[0].kind == S_JC || form.op[0].condition ||
                       f[0] == "DJNZ" || f[0] == "DWJNZ";
    for (const std::string& t : split(f[5], ' ')) {
        if (t.empty()) continue;
        ByteToken b;
        // A lower-case letter and a digit mean operand data: "n2" is kind n from operand 2. Opcode
        // bytes must therefore be written in upper case, since "d3" would be read as data and "D3"
        // is a byte.
        bool data = t.size() == 2 && std::islower(static_cast<unsigned char>(t[0])) &&
                    std::isdigit(static_cast<unsigned char>(t[1]));
        if (data) {
            b.data = true;
            b.kind = t[0];
            b.operand = t[1] - '0';
            b.size = dataSize(b.kind);
        } else {
            std::vector<std::string> parts = split(t, '+');
            // After the hexadecimal byte each part gives an operand digit, one separator that is
            // not examined, and a shift. In "06+1:3" operand 1 is shifted left by 3, so register
            // A, code 7, adds 0x38 and makes 0x3E.
            b.literal = static_cast<uint8_t>(std::stoul(parts[0], nullptr, 16));
            for (size_t i = 1; i < parts.size(); ++i)
                b.fields.push_back({parts[i][0] - '0', std::stoi(parts[i].substr(2))});
        }
        form.size += b.size;
        form.bytes.push_back(std::move(b));
    }
    return form;
}

// The operand must already have been matched to the pattern: a register without a code gives -1,
// which would set every bit above the shift.
int fieldCode(const Pattern& s, const Operand& o) {
    switch (s.kind) {
    case S_R: return r8Code(o.reg);
    case S_RR:
    case S_QQ:
        // The two pair patterns share this switch: code 3 stands for SP in one and AF in the
        // other, so the default covers both.
        switch (o.reg) {
        case R_BC: return 0;
        case R_DE: return 1;
        case R_HL: return 2;
        default: return 3;
        }
    case S_CC:
    case S_JC: return condCode(o.reg);
    case S_IMM: {
        uint32_t v = o.value;
        // The two bits land swapped in the opcode: value 1 gives 0x10, 2 gives 0x08 and 3 gives
        // 0x18.
        if (s.imm == 'i') return static_cast<int>(((v & 1) << 4) | ((v & 2) << 2));
        return static_cast<int>(v);
    }
    default: return 0;
    }
}

// end is the address just behind the instruction, from which relative branches are measured.
// Operands whose value is not known yet leave holes that record position, size and kind, so the
// value can be filled in later.
Encoding encode(const Form& f, const Operand ops[2], uint32_t end) {
    Encoding e;
    for (const ByteToken& t : f.bytes) {
        int at = static_cast<int>(e.bytes.size());
        if (!t.data) {
            uint32_t byte = t.literal;
            bool hole = false;
            int holeOperand = 0;
            for (const auto& fld : t.fields) {
                // A field whose operand is absent leaves its bits as the literal byte has them.
                if (fld.operand < 1 || !ops[fld.operand - 1].present) continue;
                const Pattern& p = f.op[fld.operand - 1];
                const Operand& o = ops[fld.operand - 1];
                if (p.kind == S_IMM && !o.known) {
                    hole = true;  // the linker combines the value with the opcode byte
                    holeOperand = fld.operand;
                } else {
                    byte |= static_cast<uint32_t>(fieldCode(p, o)) << fld.shift;
                }
            }
            e.bytes.push_back(static_cast<uint8_t>(byte));
            // The hole repeats the byte with its other fields already merged, so the value can be
            // combined without knowing the form.
            if (hole) e.holes.push_back({at, 1, 'c', holeOperand, static_cast<uint8_t>(byte)});
            continue;
        }
        const Operand& o = ops[t.operand - 1];
        uint32_t v = o.value;
        if (!o.known) {
            // Zeros keep the place, so the length and the offsets of later tokens are the same as
            // with a known value.
            e.bytes.append(static_cast<size_t>(t.size), uint8_t{0});
            e.holes.push_back({at, t.size, t.kind, t.operand, 0});
            continue;
        }
        switch (t.kind) {
        case 'w':
            e.bytes.push_back(static_cast<uint8_t>(v));
            e.bytes.push_back(static_cast<uint8_t>(v >> 8));
            break;
        case 'e': {
            // The unsigned difference wraps and the cast makes it signed: target 0x0100 with end
            // 0x0102 gives -2, byte 0xFE. A displacement out of range is flagged but still emitted
            // truncated, so the length does not change.
            int32_t disp = static_cast<int32_t>(v - end);
            if (disp < -128 || disp > 127) e.outOfRange = true;
            e.bytes.push_back(static_cast<uint8_t>(disp));
            break;
        }
        case 'r': {
            int32_t disp = static_cast<int32_t>(v - end);
            if (disp < -32768 || disp > 32767) e.outOfRange = true;
            e.bytes.push_back(static_cast<uint8_t>(disp));
            e.bytes.push_back(static_cast<uint8_t>(disp >> 8));
            break;
        }
        case 'p': {
            // XPC = (A - 0xE000) >> 12, address = (A & 0x0FFF) | 0xE000.
            uint32_t addr = (v & 0x0FFF) | 0xE000;
            // For 0x12345 the address is 0xE345 and the XPC 4, giving bytes 45 E3 04; decode adds
            // 0x4000 to 0xE345 and gets 0x12345 back. Below 0xE000 the subtraction wraps, and the
            // 20-bit mask in operandText restores the value.
            uint32_t xpc = (v - 0xE000) >> 12;
            e.bytes.push_back(static_cast<uint8_t>(addr));
            e.bytes.push_back(static_cast<uint8_t>(addr >> 8));
            e.bytes.push_back(static_cast<uint8_t>(xpc));
            break;
        }
        case 'f':  // XPC << 16 | address, as written
            for (int i : {0, 8, 16, 24}) e.bytes.push_back(static_cast<uint8_t>(v >> i));
            break;
        case 't':
        case 'l':
            for (int i = 0; i < t.size; ++i) e.bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
            break;
        // One byte without a range check: the higher bits of the value are dropped.
        default: e.bytes.push_back(static_cast<uint8_t>(v)); break;
        }
    }
    return e;
}

std::vector<const Form*> Description::formsOf(std::string_view mnemonic) const {
    std::vector<const Form*> out;
    for (const Form& f : forms)
        if (f.mnemonic == mnemonic) out.push_back(&f);
    return out;
}

// An exact comparison; the first form in table order wins, and null means there is none.
const Form* Description::formByKey(std::string_view key) const {
    for (const Form& f : forms)
        if (f.key == key) return &f;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Decoding

namespace {

// The values a pattern takes when a field of an opcode byte carries it.
std::vector<Operand> choices(const Pattern& p) {
    // An empty result tells indexRows that the pattern has nothing to enumerate, and it then uses
    // fixedOperand for a single row.
    std::vector<Operand> out;
    auto add = [&](Reg r, uint32_t v) {
        Operand o;
        o.present = true;
        o.reg = r;
        o.value = v;
        out.push_back(o);
    };
    switch (p.kind) {
    case S_R:
        // Code 6 is left out, since it names no register.
        for (int c : {0, 1, 2, 3, 4, 5, 7}) add(r8OfCode(c), 0);
        break;
    case S_RR:
        for (int c = 0; c < 4; ++c) add(pairOfCode(c, false), 0);
        break;
    case S_QQ:
        for (int c = 0; c < 4; ++c) add(pairOfCode(c, true), 0);
        break;
    case S_CC:
        // The 'z' variant names codes 4 and 5 PO and PE, so that printing shows those instead of
        // NV and V.
        for (int c = 0; c < 8; ++c)
            add(p.imm == 'z' && (c == 4 || c == 5) ? (c == 4 ? C_PO : C_PE) : condOfCode(c), 0);
        break;
    case S_JC:
        for (int c = 0; c < 4; ++c) add(condOfCode(c), 0);
        break;
    case S_IMM:
        // Values not listed get no row from the form. Kind 'r' has five restart addresses, whereas
        // 'R' has all eight from 0x00 to 0x38.
        if (p.imm == 'b')
            for (uint32_t v = 0; v < 8; ++v) add(kNoReg, v);
        else if (p.imm == 'r')
            for (uint32_t v : {0x10u, 0x18u, 0x20u, 0x28u, 0x38u}) add(kNoReg, v);
        else if (p.imm == 'R')
            for (uint32_t v = 0; v < 0x40; v += 8) add(kNoReg, v);
        else if (p.imm == 'i')
            for (uint32_t v = 0; v < 4; ++v) add(kNoReg, v);
        break;
    default: break;
    }
    return out;
}

// Separates operands carried in opcode bits, which need a row for each choice, from those in data
// bytes, which one row covers.
bool inField(const Form& f, int operand) {
    for (const ByteToken& t : f.bytes)
        for (const auto& fld : t.fields)
            if (fld.operand == operand) return true;
    return false;
}

Operand fixedOperand(const Pattern& p) {
    Operand o;
    o.present = p.kind != S_NONE;
    o.reg = p.reg;
    o.value = p.kind == S_LIT ? static_cast<uint32_t>(p.literal) : 0;
    return o;
}

}  // namespace

// Rebuilds all the lookup tables from d.forms, so it may be called repeatedly. A form with r in
// opcode fields of both operands expands to 7 x 7 = 49 rows.
void indexRows(Description& d) {
    d.formsByMnemonic.clear();
    for (size_t i = 0; i < d.forms.size(); ++i)
        d.formsByMnemonic[d.forms[i].mnemonic].push_back(static_cast<uint32_t>(i));
    d.rows.clear();
    for (const Form& f : d.forms) {
        std::vector<Operand> c[2];
        for (int i = 0; i < 2; ++i) {
            if (f.op[i].kind != S_NONE && inField(f, i + 1)) c[i] = choices(f.op[i]);
            // A list is never left empty, or the nested loops below would produce no row for a
            // form without operands.
            if (c[i].empty()) c[i].push_back(fixedOperand(f.op[i]));
        }
        for (const Operand& a : c[0])
            for (const Operand& b : c[1]) {
                Row r;
                r.form = &f;
                r.ops[0] = a;
                r.ops[1] = b;
                // An end of 0 is enough: displacement bytes are data, and their values are masked
                // out below.
                Encoding e = encode(f, r.ops, 0);
                r.length = static_cast<int>(e.bytes.size());
                int at = 0;
                for (const ByteToken& t : f.bytes) {
                    for (int k = 0; k < t.size; ++k, ++at) {
                        // Data bytes get mask 0 and must also have fixed 0, because matches
                        // compares the masked code byte with fixed.
                        r.fixed[at] = t.data ? 0 : e.bytes[static_cast<size_t>(at)];
                        r.mask[at] = t.data ? 0 : 0xFF;
                    }
                }
                d.rows.push_back(r);
            }
    }
    // A row with two fixed leading bytes is filed under both, one with only the first fixed under
    // that byte. lookup therefore has to consult both tables.
    d.rowsByByte.assign(256, {});
    d.rowsByTwoBytes.clear();
    for (uint32_t i = 0; i < d.rows.size(); ++i) {
        const Row& r = d.rows[i];
        // A row whose first byte is not fixed can match anything, so it goes into all 256 buckets.
        if (r.mask[0] != 0xFF)
            for (auto& bucket : d.rowsByByte) bucket.push_back(i);
        else if (r.length >= 2 && r.mask[1] == 0xFF)
            d.rowsByTwoBytes[static_cast<uint16_t>(r.fixed[0] << 8 | r.fixed[1])].push_back(i);
        else
            d.rowsByByte[r.fixed[0]].push_back(i);
    }
}

// Copies timings into the member chosen by the caller, for forms from firstForm on. The table ends
// at a row with a null form; of duplicate keys the last counts, and forms it does not name keep
// their values.
void applyCycles(Description& d, const CycleRow* table, Cycles Form::*member, size_t firstForm) {
    std::unordered_map<std::string_view, const CycleRow*> byKey;
    for (const CycleRow* r = table; r->form; ++r) byKey[r->form] = r;
    for (size_t i = firstForm; i < d.forms.size(); ++i) {
        Form& f = d.forms[i];
        auto it = byKey.find(f.key);
        if (it == byKey.end()) continue;
        Cycles& c = f.*member;
        c = {it->second->count, it->second->notTaken, it->second->perIteration};
        // Packs both counts into one number: 12 taken and 7 not taken give 0x070C.
        if (member == &Form::clocks) f.cycles = (c.count & 0xFF) | (c.notTaken & 0xFF) << 8;
    }
}

namespace {

// The longest row that matches and admits the prefixes; among rows of one length the first in
// table order.
bool matches(const Row& r, const uint8_t* code, size_t n, Cpu cpu, int prefixes) {
    // Sharing one processor bit is enough. The length test must come before the byte loop, which
    // would otherwise read past the n available bytes.
    if (!any(r.form->cpu & cpu) || static_cast<size_t>(r.length) > n) return false;
    // Rejects a row if a prefix was seen that its form does not admit: IOI (0x20) before a form
    // with only 0x08 leaves 0x20 standing.
    if (prefixes & ~r.form->prefixes & 0x38) return false;
    for (int i = 0; i < r.length; ++i)
        if ((code[i] & r.mask[i]) != r.fixed[i]) return false;
    return true;
}

// The scan of all rows and the indexed search must choose the same winner; the scan serves a
// description that has not been indexed.
const Row* lookup(const Description& d, const uint8_t* code, size_t n, Cpu cpu, int prefixes) {
    const Row* best = nullptr;
    if (d.rowsByByte.empty() || n == 0) {  // not indexed
        for (const Row& r : d.rows)
            if ((!best || r.length > best->length) && matches(r, code, n, cpu, prefixes)) best = &r;
        return best;
    }
    auto consider = [&](const std::vector<uint32_t>& bucket) {
        for (uint32_t i : bucket) {
            const Row& r = d.rows[i];
            // The buckets are not visited in table order, so a tie in length is settled by
            // address: the lower one is the earlier row.
            if (best && (r.length < best->length || (r.length == best->length && &r > best)))
                continue;
            if (matches(r, code, n, cpu, prefixes)) best = &r;
        }
    };
    consider(d.rowsByByte[code[0]]);
    // With a single byte left, code[1] must not be read; rows of one byte were already found
    // above.
    if (n >= 2) {
        auto it = d.rowsByTwoBytes.find(static_cast<uint16_t>(code[0] << 8 | code[1]));
        if (it != d.rowsByTwoBytes.end()) consider(it->second);
    }
    return best;
}

}  // namespace

// address is that of the first byte, prefixes included. When nothing matches, form stays unset and
// print gives an empty string.
Decoded decode(const Description& d, const uint8_t* code, size_t n, Cpu cpu, uint32_t address) {
    Decoded out;
    int prefixes = 0, taken = 0;
    // Without prefix mnemonics these bytes are ordinary opcodes, as on the Z80, where 0x76 is
    // HALT.
    bool rabbit = !d.prefixMnemonics.empty();
    while (rabbit && static_cast<size_t>(taken) < n && taken < 2) {
        uint8_t b = code[taken];
        int bit = b == 0x76 ? 0x08 : b == 0xD3 ? 0x20 : b == 0xDB ? 0x10 : 0;
        // Stops at a repeated prefix, or at IOI together with IOE; that byte then goes to lookup
        // as an opcode. At most ALTD and one of the two others are taken.
        if (!bit || (prefixes & bit) || ((prefixes | bit) & 0x30) == 0x30) break;
        prefixes |= bit;
        ++taken;
    }
    {
        const Row* r = lookup(d, code + taken, n - static_cast<size_t>(taken), cpu, prefixes);
        if (r) {
            out.form = r->form;
            out.prefixes = prefixes;
            out.length = taken + r->length;
            // Prefix bytes count in the length, so relative targets are measured from the true end
            // of the instruction.
            uint32_t end = address + static_cast<uint32_t>(out.length);
            for (int i = 0; i < 2; ++i) out.ops[i] = r->ops[i];
            const uint8_t* p = code + taken;
            for (const ByteToken& t : r->form->bytes) {
                if (t.data) {
                    Operand& o = out.ops[t.operand - 1];
                    switch (t.kind) {
                    case 'w': o.value = static_cast<uint32_t>(p[0] | p[1] << 8); break;
                    case 'e':
                        // At address 0x1000 with length 2, byte 0xFE means 0x1002 - 2 = 0x1000.
                        // The mask keeps a branch across either end of memory within 16 bits.
                        o.value = (end + static_cast<uint32_t>(static_cast<int8_t>(p[0]))) & 0xFFFF;
                        break;
                    // The sign is extended to 32 bits, which signedHex expects: 0xFE becomes
                    // 0xFFFFFFFE and prints as -02H.
                    case 'd': o.value = static_cast<uint32_t>(static_cast<int8_t>(p[0])); break;
                    case 'r':
                        o.value =
                            (end + static_cast<uint32_t>(static_cast<int16_t>(p[0] | p[1] << 8))) &
                            0xFFFF;
                        break;
                    case 'p':
                        o.value = (static_cast<uint32_t>(p[2]) << 12) +
                                  static_cast<uint32_t>(p[0] | p[1] << 8);
                        break;
                    case 't':
                    case 'l':
                    case 'f':
                        o.value = 0;
                        // The lowest byte is stored first, so the value is built from the last
                        // byte down.
                        for (int i = t.size - 1; i >= 0; --i) o.value = o.value << 8 | p[i];
                        break;
                    default: o.value = p[0]; break;
                    }
                }
                // Literal bytes advance the pointer as well, or the data tokens behind them would
                // be read from the wrong place.
                p += t.size;
            }
            return out;
        }
    }
    // No form, or a prefix in front of a form that does not take it: no instruction.
    return out;
}

// ---------------------------------------------------------------------------------------------
// Printing

namespace {

// digits is a minimum width. A leading letter gets a 0 so that the number cannot be read as a
// name: 0xFF gives "0FFH" and 0x12 gives "12H".
std::string hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    std::string s = buf;
    if (std::isalpha(static_cast<unsigned char>(s[0]))) s = "0" + s;
    return s + "H";
}

std::string signedHex(uint32_t v) {
    int32_t s = static_cast<int32_t>(v);
    return s < 0 ? "-" + hex(static_cast<uint32_t>(-s), 2) : "+" + hex(v & 0xFF, 2);
}

// `kind` is the data token's kind of the operand, 0 for none.
std::string operandText(const Pattern& p, const Operand& o, char kind) {
    // Patterns that cover several registers print the operand's register; those fixed to one print
    // the pattern's own.
    switch (p.kind) {
    case S_NONE: return "";
    case S_R:
    case S_RR:
    case S_QQ:
    case S_CC:
    case S_JC: return regName(o.reg);
    case S_REG: return regName(p.reg);
    case S_IND: return std::string("(") + regName(p.reg) + ")";
    case S_MEM: return "(" + hex(o.value & 0xFFFF, 4) + ")";
    case S_PORT: return "(" + hex(o.value & 0xFF, 2) + ")";
    case S_LIT: return std::to_string(p.literal);
    case S_IDX: return std::string("(") + regName(p.reg) + signedHex(o.value) + ")";
    case S_IDX0: return std::string("(") + regName(p.reg) + ")";
    case S_HLD: return "(HL" + signedHex(o.value) + ")";
    case S_SPN: return "(SP+" + hex(o.value & 0xFF, 2) + ")";
    case S_IMM:
        switch (p.imm) {
        case 'b':
        case 'i': return std::to_string(o.value);
        case 'w':
        case 'e':
        case 'E': return hex(o.value & 0xFFFF, 4);
        case 'p': return hex(o.value & 0xFFFFF, 5);
        // 0x0012E345 prints as "0012H:0E345H", the upper half being the XPC.
        case 'f': return hex(o.value >> 16, 4) + ":" + hex(o.value & 0xFFFF, 4);
        case 'l': return hex(o.value, 8);
        default: return hex(o.value & 0xFF, 2);
        }
    case S_TEXT: {
        size_t b = 0;
        while (b < p.text.size() && !std::islower(static_cast<unsigned char>(p.text[b]))) ++b;
        size_t e = b;
        while (e < p.text.size() && std::islower(static_cast<unsigned char>(p.text[e]))) ++e;
        // Text without a lower-case run has no place for a value and is printed unchanged.
        if (b == e) return p.text;
        std::string v = kind == 'd'   ? signedHex(o.value)
                        : kind == 't' ? hex(o.value & 0xFFFFFF, 6)
                        : kind == 'w' ? hex(o.value & 0xFFFF, 4)
                                      : hex(o.value & 0xFF, 2);
        // A displacement brings its own sign.
        size_t from = kind == 'd' && b > 0 && p.text[b - 1] == '+' ? b - 1 : b;
        // The plus sign is replaced together with the letter: "(IY+d)" with -2 becomes "(IY-02H)",
        // not "(IY+-02H)".
        return p.text.substr(0, from) + v + p.text.substr(e);
    }
    }
    return "";
}

}  // namespace

std::string print(const Decoded& insn) {
    if (!insn.form) return "";
    std::string s;
    // The prefixes print in this fixed order, whichever came first in the code.
    if (insn.prefixes & 0x08) s += "ALTD ";
    if (insn.prefixes & 0x20) s += "IOI ";
    if (insn.prefixes & 0x10) s += "IOE ";
    s += insn.form->mnemonic;
    // The space goes before the first operand actually printed and commas before later ones, even
    // if the first pattern is empty.
    const char* sep = " ";
    for (int i = 0; i < 2; ++i) {
        if (insn.form->op[i].kind == S_NONE) continue;
        char kind = 0;
        for (const ByteToken& t : insn.form->bytes)
            if (t.data && t.operand == i + 1) kind = t.kind;
        s += sep + operandText(insn.form->op[i], insn.ops[i], kind);
        sep = ",";
    }
    return s;
}

}  // namespace isa
