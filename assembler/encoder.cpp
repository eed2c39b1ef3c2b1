#include <cctype>
#include <cstring>
#include <map>
#include <sstream>

#include "assembler/asm.h"

namespace dunmark {

extern const char* const kOpcodeForms[];
extern const char* const kMnemonics[];
Value evaluateInner();

namespace {

enum Reg {
    R_A = 0x8301, R_B, R_C, R_D, R_E, R_H, R_L,
    R_B_ALT = 0x8308, R_C_ALT, R_D_ALT, R_E_ALT, R_H_ALT, R_L_ALT,
    R_AF = 0x830E, R_BC, R_DE, R_HL, R_IX, R_IY, R_SP, R_A_ALT, R_XPC, R_IP, R_EIR, R_IIR,
    C_NZ = 0x831A, C_Z, C_NC, C_NV, C_V = 0x831F, C_P = 0x8322, C_M = 0x8324,
    R_AF_ALT = 0x8325, R_BC_ALT, R_DE_ALT, R_HL_ALT, R_SU,
};

struct RegName {
    const char* name;
    int code;
};

const RegName kRegs[] = {
    {"A", R_A},   {"B", R_B},   {"C", R_C},   {"D", R_D},     {"E", R_E},     {"H", R_H},   {"L", R_L},
    {"AF", R_AF}, {"BC", R_BC}, {"DE", R_DE}, {"HL", R_HL},   {"IX", R_IX},   {"IY", R_IY}, {"SP", R_SP},
    {"XPC", R_XPC}, {"IP", R_IP}, {"EIR", R_EIR}, {"IIR", R_IIR}, {"SU", R_SU},
    {"NZ", C_NZ}, {"NE", C_NZ}, {"Z", C_Z},   {"EQ", C_Z},    {"NC", C_NC},   {"GE", C_NC}, {"LT", R_C},
    {"NV", C_NV}, {"V", C_V},   {"P", C_P},   {"M", C_M},
};

int regByName(const std::string& n) {
    if (n.size() > 3) return 0;
    for (const auto& r : kRegs) {
        if (std::strlen(r.name) != n.size()) continue;
        bool eq = true;
        for (size_t i = 0; i < n.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(n[i])) != r.name[i]) eq = false;
        if (eq) return r.code;
    }
    return 0;
}

int altOf(int reg) {
    switch (reg) {
    case R_A: return R_A_ALT;
    case R_B: return R_B_ALT;
    case R_C: return R_C_ALT;
    case R_D: return R_D_ALT;
    case R_E: return R_E_ALT;
    case R_H: return R_H_ALT;
    case R_L: return R_L_ALT;
    case R_AF: return R_AF_ALT;
    case R_BC: return R_BC_ALT;
    case R_DE: return R_DE_ALT;
    case R_HL: return R_HL_ALT;
    default: return 0;
    }
}

int plainOf(int alt) {
    for (int r : {R_A, R_B, R_C, R_D, R_E, R_H, R_L, R_AF, R_BC, R_DE, R_HL})
        if (altOf(r) == alt) return r;
    return alt;
}

bool isCondition(int reg) { return reg >= C_NZ && reg <= C_M; }

int condCode(int reg) {
    switch (reg) {
    case C_NZ: return 0;
    case C_Z: return 1;
    case C_NC: return 2;
    case R_C: return 3;
    case C_NV: return 4;
    case C_V: return 5;
    case C_P: return 6;
    case C_M: return 7;
    default: return -1;
    }
}

int r8Code(int reg) {
    switch (reg) {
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

struct Operand {
    bool present = false;
    int cls = 0;
    int reg = 0;
    bool hasDisp = false;
    Value val;
    std::string text;
};

enum PatternKind {
    S_NONE, S_R, S_REG, S_RR, S_QQ, S_IND, S_MEM, S_IDX, S_IDX0, S_HLD, S_SPN, S_IMM, S_CC, S_JC,
};

struct OperandPattern {
    PatternKind kind = S_NONE;
    int reg = 0;        // S_REG, S_IND, S_IDX, S_IDX0
    int cls = 0;        // class the pattern takes
    bool optional = false;
    char imm = 0;       // S_IMM: n w e b r(st) i(pn) x p
};

struct Form {
    OperandPattern op[2];
    int count = 0;      // operands
    int cpu = 3;        // mask of instruction sets
    int prefixes = 0;   // 0x08 ALTD, 0x30 IOE/IOI
    std::vector<std::string> bytes;
};

}  // namespace

struct OpcodeEntry {
    std::string name;
    std::vector<Form> forms;
};

namespace {

std::map<std::string, OpcodeEntry>& opcodeMap() {
    static std::map<std::string, OpcodeEntry> m;
    return m;
}

OperandPattern parsePattern(std::string s) {
    OperandPattern sp;
    if (s.empty()) return sp;
    if (s.back() == '?') {
        sp.optional = true;
        s.pop_back();
    }
    auto reg = [&](int r, int cls) {
        sp.kind = S_REG;
        sp.reg = r;
        sp.cls = cls;
    };
    if (s == "r") sp.kind = S_R, sp.cls = 1;
    else if (s == "a") reg(R_A, 1);
    else if (s == "hl") reg(R_HL, 3);
    else if (s == "de") reg(R_DE, 3);
    else if (s == "bc") reg(R_BC, 3);
    else if (s == "sp") reg(R_SP, 3);
    else if (s == "af") reg(R_AF, 3);
    else if (s == "ix") reg(R_IX, 9);
    else if (s == "iy") reg(R_IY, 9);
    else if (s == "xpc") reg(R_XPC, 14);
    else if (s == "eir") reg(R_EIR, 12);
    else if (s == "iir") reg(R_IIR, 13);
    else if (s == "ip") reg(R_IP, 15);
    else if (s == "su") reg(R_SU, 16);
    else if (s == "af'") reg(R_AF_ALT, 4);
    else if (s == "bc'") reg(R_BC_ALT, 4);
    else if (s == "de'") reg(R_DE_ALT, 4);
    else if (s == "hl'") reg(R_HL_ALT, 4);
    else if (s == "rr") sp.kind = S_RR, sp.cls = 3;
    else if (s == "qq") sp.kind = S_QQ, sp.cls = 3;
    else if (s == "(hl)") sp.kind = S_IND, sp.reg = R_HL, sp.cls = 6;
    else if (s == "(bc)") sp.kind = S_IND, sp.reg = R_BC, sp.cls = 6;
    else if (s == "(de)") sp.kind = S_IND, sp.reg = R_DE, sp.cls = 6;
    else if (s == "(sp)") sp.kind = S_IND, sp.reg = R_SP, sp.cls = 6;
    else if (s == "(nn)") sp.kind = S_MEM, sp.cls = 7;
    else if (s == "(ix+d)") sp.kind = S_IDX, sp.reg = R_IX, sp.cls = 8;
    else if (s == "(iy+d)") sp.kind = S_IDX, sp.reg = R_IY, sp.cls = 8;
    else if (s == "(ix)") sp.kind = S_IDX0, sp.reg = R_IX, sp.cls = 8;
    else if (s == "(iy)") sp.kind = S_IDX0, sp.reg = R_IY, sp.cls = 8;
    else if (s == "(hl+d)") sp.kind = S_HLD, sp.cls = 10;
    else if (s == "(sp+n)") sp.kind = S_SPN, sp.cls = 11;
    else if (s == "cc") sp.kind = S_CC, sp.cls = 1;
    else if (s == "jc") sp.kind = S_JC, sp.cls = 1;
    else {
        sp.kind = S_IMM;
        sp.cls = 5;
        sp.imm = s == "nn" ? 'w' : s == "rst" ? 'r' : s == "ipn" ? 'i' : s[0];
    }
    return sp;
}

void buildTable() {
    auto& m = opcodeMap();
    if (!m.empty()) return;
    for (int i = 0; kMnemonics[i]; ++i) m[kMnemonics[i]].name = kMnemonics[i];
    for (int i = 0; kOpcodeForms[i]; ++i) {
        std::string line = kOpcodeForms[i];
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, '|')) f.push_back(part);
        Form form;
        form.op[0] = parsePattern(f[1]);
        form.op[1] = parsePattern(f[2]);
        form.count = (f[1].empty() ? 0 : 1) + (f[2].empty() ? 0 : 1);
        form.cpu = f[3] == "3" ? 2 : 3;
        if (f[4].find('A') != std::string::npos) form.prefixes |= 0x08;
        if (f[4].find('I') != std::string::npos) form.prefixes |= 0x30;
        std::stringstream bs(f[5]);
        std::string b;
        while (bs >> b) form.bytes.push_back(b);
        m[f[0]].forms.push_back(form);
    }
}

// ---------------------------------------------------------------------------------------------
// Operand parsing

bool nameIsRegister(const std::string& n) { return regByName(n) != 0; }

// An expression: a memory operand when parentheses enclose all of it, else a value.
Operand expressionOperand(Operand& o, size_t begin) {
    o.val = evaluate(true);
    o.cls = o.val.wholeParen ? 7 : 5;
    o.text = A.line.substr(begin, A.pos - begin);
    return o;
}

Operand parseOperand() {
    Operand o;
    skipBlanks();
    if (atEnd() || A.line[A.pos] == ',') return o;
    o.present = true;
    size_t begin = A.pos;
    char c = A.line[A.pos];
    if (c == '(') {
        ++A.pos;
        Token t = nextToken(false);
        int r = t.kind == kTokName ? regByName(t.text) : 0;
        if (r == R_HL || r == R_BC || r == R_DE || r == R_SP || r == R_IX || r == R_IY) {
            skipBlanks();
            char n = A.pos < A.line.size() ? A.line[A.pos] : 0;
            if (n == ')') {
                ++A.pos;
                o.reg = r;
                if (r == R_IX || r == R_IY) {
                    o.cls = 8;
                    o.val = absoluteValue(0);
                } else {
                    o.cls = 6;
                }
                o.text = A.line.substr(begin, A.pos - begin);
                return o;
            }
            if ((n == '+' || n == '-') && (r == R_BC || r == R_DE)) {
                // BC and DE take no offset
                report(50);
                size_t close = A.line.find(')', A.pos);
                A.pos = close == std::string::npos ? A.line.size() : close + 1;
                o.cls = 6;
                o.reg = 0;
                return o;
            }
            if ((n == '+' || n == '-') && (r == R_HL || r == R_SP || r == R_IX || r == R_IY)) {
                o.val = evaluateInner();
                skipBlanks();
                if (A.pos < A.line.size() && A.line[A.pos] == ')') ++A.pos;
                else report(22);
                o.reg = r;
                o.hasDisp = true;
                o.cls = r == R_HL ? 10 : r == R_SP ? 11 : 8;
                o.text = A.line.substr(begin, A.pos - begin);
                return o;
            }
        }
        A.pos = begin;
        return expressionOperand(o, begin);
    }
    Token t = peekToken(false);
    if (t.kind == kTokName) {
        int r = regByName(t.text);
        if (r) {
            nextToken(false);
            bool alt = A.pos < A.line.size() && A.line[A.pos] == '\'';
            size_t after = A.pos + (alt ? 1 : 0);
            // A register name must stand alone as the operand.
            size_t p = after;
            while (p < A.line.size() && static_cast<unsigned char>(A.line[p]) <= 32) ++p;
            bool alone = p >= A.line.size() || A.line[p] == ',' || A.line[p] == ';';
            if (alone) {
                A.pos = after;
                AsmSymbol* s = findUserSymbol(t.text);
                if (s && s->defined()) report(183, t.text);
                o.text = A.line.substr(begin, A.pos - begin);
                if (alt) {
                    int a = altOf(r);
                    if (!a) {
                        report(58);
                        o.cls = 1;
                        o.reg = r;
                        return o;
                    }
                    o.reg = a;
                    o.cls = (r == R_AF || r == R_BC || r == R_DE || r == R_HL) ? 4 : 2;
                    return o;
                }
                o.reg = r;
                if (r8Code(r) >= 0 || isCondition(r)) o.cls = 1;
                else if (r == R_AF || r == R_BC || r == R_DE || r == R_HL || r == R_SP) o.cls = 3;
                else if (r == R_IX || r == R_IY) o.cls = 9;
                else if (r == R_EIR) o.cls = 12;
                else if (r == R_IIR) o.cls = 13;
                else if (r == R_XPC) o.cls = 14;
                else if (r == R_IP) o.cls = 15;
                else if (r == R_SU) o.cls = 16;
                return o;
            }
            A.pos = begin;
        }
    }
    return expressionOperand(o, begin);
}

// ---------------------------------------------------------------------------------------------
// Matching

// 0 when the pattern takes the operand; otherwise the error number that explains why not.
int accepts(const OperandPattern& s, const Operand& o) {
    switch (s.kind) {
    case S_NONE: return o.present ? 56 : 0;
    case S_R:
        if (r8Code(o.reg) >= 0) return 0;
        return isCondition(o.reg) ? 62 : 58;
    case S_REG:
        if (o.reg == s.reg) return 0;
        if (s.cls == 9 || o.cls == 9) return 52;
        return isCondition(o.reg) ? 62 : 58;
    case S_RR:
        return (o.reg == R_BC || o.reg == R_DE || o.reg == R_HL || o.reg == R_SP) ? 0 : 58;
    case S_QQ:
        return (o.reg == R_BC || o.reg == R_DE || o.reg == R_HL || o.reg == R_AF) ? 0 : 58;
    case S_IND: return o.reg == s.reg ? 0 : 50;
    case S_MEM: return 0;
    case S_IDX: return o.reg == s.reg ? 0 : 52;
    case S_IDX0: return (o.reg == s.reg && !o.hasDisp) ? 0 : 52;
    case S_HLD: return o.reg == R_HL ? 0 : 50;
    case S_SPN: return o.reg == R_SP ? 0 : 50;
    case S_IMM: return 0;
    case S_CC: return condCode(o.reg) >= 0 ? 0 : 59;
    case S_JC: {
        int c = condCode(o.reg);
        return (c >= 0 && c <= 3) ? 0 : 60;
    }
    }
    return 56;
}

bool classMatches(const OperandPattern& s, const Operand& o) {
    if (!o.present) return s.kind == S_NONE || s.optional;
    if (s.kind == S_NONE) return false;
    if (s.cls == o.cls) return true;
    // (HL) and (SP) stand for a zero offset where only the offset forms exist.
    if (s.kind == S_HLD && o.cls == 6 && o.reg == R_HL) return true;
    if (s.kind == S_SPN && o.cls == 6 && o.reg == R_SP) return true;
    return false;
}

struct Bound {
    const OperandPattern* pattern[2] = {nullptr, nullptr};
    const Operand* op[2] = {nullptr, nullptr};
};

// Binds written operands to a form's patterns: an omitted optional first operand shifts them.
bool bindForm(const Form& f, const Operand ops[2], int written, Bound& b, bool& classOk) {
    classOk = false;
    if (f.count == 2 && written == 1 && f.op[0].optional) {
        if (!classMatches(f.op[1], ops[0])) return false;
        classOk = true;
        b.pattern[0] = &f.op[0];
        b.op[0] = nullptr;  // omitted: the accumulator
        b.pattern[1] = &f.op[1];
        b.op[1] = &ops[0];
        return true;
    }
    if (f.count != written) return false;
    for (int i = 0; i < written; ++i)
        if (!classMatches(f.op[i], ops[i])) return false;
    classOk = true;
    for (int i = 0; i < written; ++i) {
        b.pattern[i] = &f.op[i];
        b.op[i] = &ops[i];
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Emission

struct Piece {
    int size = 1;           // bytes
    uint8_t byte = 0;
    bool fix = false;
    Value val;
    objfile::Use kind = objfile::Use::Plain;
    bool combine = false;   // record 0x9D with this opcode byte
};

int fieldCode(const OperandPattern& s, const Operand& o) {
    switch (s.kind) {
    case S_R: return r8Code(o.reg);
    case S_RR:
    case S_QQ:
        switch (o.reg) {
        case R_BC: return 0;
        case R_DE: return 1;
        case R_HL: return 2;
        default: return 3;
        }
    case S_CC:
    case S_JC: return condCode(o.reg);
    case S_IMM: {
        uint32_t v = o.val.value;
        if (s.imm == 'i') return static_cast<int>(((v & 1) << 4) | ((v & 2) << 2));
        return static_cast<int>(v);
    }
    default: return 0;
    }
}

bool byteRange(const Value& v, bool disp) {
    int32_t s = static_cast<int32_t>(v.value);
    if (disp) return s >= -128 && s <= 127;
    return s >= -256 && s <= 255;
}

bool checkImmediate(const OperandPattern& s, Operand& o) {
    Value& v = o.val;
    if (v.undefined()) return true;
    switch (s.imm) {
    case 'b':
        if (v.absolute() && v.value > 7) {
            report(61);
            return false;
        }
        return true;
    case 'r':
        if (!v.absolute() || !(v.value == 0x10 || v.value == 0x18 || v.value == 0x20 || v.value == 0x28 || v.value == 0x38)) {
            report(61);
            return false;
        }
        return true;
    case 'i':
        if (!v.absolute() || v.value > 3) {
            report(61);
            return false;
        }
        return true;
    default: return true;
    }
}

}  // namespace

void enterOpcodes() {
    buildTable();
    for (auto& [name, entry] : opcodeMap()) {
        bool prefix = name == "ALTD" || name == "IOE" || name == "IOI";
        AsmSymbol* s = A.symbols.insert(name, prefix ? kKindPrefix : kKindOpcode | 0, 255);
        if (s) {
            s->opcode = &entry;
            if (!prefix) s->type = kKindOpcode | static_cast<uint32_t>(entry.forms.size() & 0xFF);
        }
    }
}

bool isRegisterName(const std::string& name) { return nameIsRegister(name); }

const OpcodeEntry* findOpcode(const std::string& name) {
    buildTable();
    std::string up;
    for (char c : name) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = opcodeMap().find(up);
    return it == opcodeMap().end() ? nullptr : &it->second;
}

namespace {

void emitPieces(const std::vector<Piece>& pieces, int prefixes) {
    if (prefixes & 0x08) emitByte(0x76);
    if (prefixes & 0x20) emitByte(0xD3);
    if (prefixes & 0x10) emitByte(0xDB);
    for (const Piece& p : pieces) {
        if (p.combine) {
            if (A.obj && A.file.writing) A.obj->emitCombine(p.byte);
            emitValue(1, p.val);
            continue;
        }
        if (p.fix) emitValue(p.size, p.val, p.kind);
        else emitByte(p.byte);
    }
}

Value linkerExpr(std::vector<ExprItem> items) {
    Value v;
    v.items = std::move(items);
    v.attr = kAttrComplex;
    return v;
}

void itemsOfValue(const Value& v, std::vector<ExprItem>& out) {
    if (v.complex()) {
        out.insert(out.end(), v.items.begin(), v.items.end());
        return;
    }
    ExprItem it;
    it.attr = static_cast<uint16_t>(v.attr & 0xFFFF);
    it.value = v.value;
    out.push_back(it);
}

ExprItem constItem(uint32_t v) {
    ExprItem it;
    it.attr = kAttrAbsolute;
    it.value = v;
    return it;
}

ExprItem opItem(int op) {
    ExprItem it;
    it.op = static_cast<uint8_t>(op);
    return it;
}

// Builds the bytes of a form; false after an error (nothing is emitted then).
bool buildPieces(const Form& f, const Bound& b, const std::string& mnemonic, int prefixCount, std::vector<Piece>& out) {
    int total = 0;
    for (const std::string& t : f.bytes) {
        char k = t[0];
        if (std::isxdigit(static_cast<unsigned char>(k)) && !(t.size() == 2 && std::islower(static_cast<unsigned char>(t[0])) && std::isdigit(static_cast<unsigned char>(t[1])))) total += 1;
        else if (k == 'w') total += 2;
        else if (k == 'p') total += 3;
        else total += 1;
    }
    auto operandOf = [&](int k) -> Operand& {
        // Operand K of the form is the written operand bound to pattern K.
        const Operand* o = b.op[k - 1];
        return *const_cast<Operand*>(o);
    };
    auto patternOf = [&](int k) -> const OperandPattern& { return *b.pattern[k - 1]; };
    int at = 0;
    for (const std::string& t : f.bytes) {
        bool data = t.size() == 2 && std::islower(static_cast<unsigned char>(t[0])) && std::isdigit(static_cast<unsigned char>(t[1]));
        if (!data) {
            // hex literal with fields
            size_t plus = t.find('+');
            uint32_t byte = static_cast<uint32_t>(std::stoul(t.substr(0, plus), nullptr, 16));
            bool deferred = false;
            Value bitValue;
            while (plus != std::string::npos) {
                size_t next = t.find('+', plus + 1);
                std::string fld = t.substr(plus + 1, next == std::string::npos ? std::string::npos : next - plus - 1);
                int k = fld[0] - '0';
                int sh = std::stoi(fld.substr(2));
                if (k > 0 && b.op[k - 1]) {
                    const OperandPattern& s = patternOf(k);
                    Operand& o = operandOf(k);
                    if (s.kind == S_IMM && (o.val.relocatable() || o.val.external() || o.val.complex())) {
                        deferred = true;  // the linker combines the value with the opcode byte
                        bitValue = o.val;
                    } else {
                        byte |= static_cast<uint32_t>(fieldCode(s, o)) << sh;
                    }
                }
                plus = next;
            }
            Piece p;
            p.byte = static_cast<uint8_t>(byte);
            if (deferred) {
                p.combine = true;
                p.val = bitValue;
            }
            out.push_back(p);
            ++at;
            continue;
        }
        char kind = t[0];
        int k = t[1] - '0';
        Operand& o = operandOf(k);
        Value& v = o.val;
        Piece p;
        switch (kind) {
        case 'n':
        case 'x':
        case 'u':
        case 'd':
            if (v.absolute() || v.undefined()) {
                // an index displacement out of range only warns; an immediate byte is an error
                if (v.absolute() && !byteRange(v, kind == 'd')) {
                    if (kind == 'd') report(186);
                    else {
                        report(43);
                        return false;
                    }
                }
                p.byte = static_cast<uint8_t>(v.value);
            } else {
                p.fix = true;
                p.val = v;
            }
            out.push_back(p);
            ++at;
            break;
        case 'w':
            if (v.absolute() || v.undefined()) {
                Piece lo, hi;
                lo.byte = static_cast<uint8_t>(v.value);
                hi.byte = static_cast<uint8_t>(v.value >> 8);
                out.push_back(lo);
                out.push_back(hi);
            } else {
                p.fix = true;
                p.size = 2;
                p.val = v;
                if (v.external()) {
                    if (mnemonic == "JP") p.kind = objfile::Use::JumpTarget;
                    if (mnemonic == "CALL") p.kind = objfile::Use::CallTarget;
                }
                out.push_back(p);
            }
            at += 2;
            break;
        case 'e': {
            uint32_t end = location() + static_cast<uint32_t>(total) + static_cast<uint32_t>(prefixCount);
            Segment& seg = currentSegment();
            bool absoluteHere = seg.index == 0 || A.inPhase;
            bool sameSpace = (v.absolute() && absoluteHere) || (v.relocatable() && !absoluteHere && v.segment() == seg.index);
            if (v.undefined()) {
                p.byte = 0;
            } else if (sameSpace) {
                int32_t disp = static_cast<int32_t>(v.value - end);
                if (disp < -128 || disp > 127) {
                    report(47);
                    return false;
                }
                p.byte = static_cast<uint8_t>(disp);
            } else {
                std::vector<ExprItem> items;
                itemsOfValue(v, items);
                Value here;
                here.value = end;
                here.attr = absoluteHere ? kAttrAbsolute : (kAttrRelocatable | (static_cast<uint32_t>(seg.index) << 8));
                itemsOfValue(here, items);
                items.push_back(opItem(12));
                p.fix = true;
                p.val = linkerExpr(std::move(items));
            }
            out.push_back(p);
            ++at;
            break;
        }
        case 'p': {
            // Physical address: XPC = (A - 0xE000) >> 12, address = (A & 0x0FFF) | 0xE000.
            if (v.absolute() || v.undefined()) {
                uint32_t a = v.value;
                uint32_t addr = (a & 0x0FFF) | 0xE000;
                uint32_t xpc = (a - 0xE000) >> 12;
                Piece lo, hi, x;
                lo.byte = static_cast<uint8_t>(addr);
                hi.byte = static_cast<uint8_t>(addr >> 8);
                x.byte = static_cast<uint8_t>(xpc);
                out.push_back(lo);
                out.push_back(hi);
                out.push_back(x);
            } else {
                // the same computation for the linker: PHYS of the value, then the steps
                auto phys = [&](std::initializer_list<ExprItem> steps, int size) {
                    std::vector<ExprItem> items;
                    itemsOfValue(v, items);
                    items.push_back(opItem(31));
                    items.insert(items.end(), steps);
                    Piece piece;
                    piece.fix = true;
                    piece.size = size;
                    piece.val = linkerExpr(std::move(items));
                    return piece;
                };
                out.push_back(phys({constItem(0x0FFF), opItem(21), constItem(0xE000), opItem(25)}, 2));
                out.push_back(phys({constItem(0xE000), opItem(12), constItem(12), opItem(9)}, 1));
            }
            at += 3;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// LD between BC, DE and HL: two 8-bit loads, low register first.
bool builtPairLoad(Operand ops[2], int written, int prefixes) {
    if (written != 2 || ops[0].cls != 3 || ops[1].cls != 3) return false;
    auto pair = [](int r, int& hi, int& lo) {
        if (r == R_BC) hi = 0, lo = 1;
        else if (r == R_DE) hi = 2, lo = 3;
        else if (r == R_HL) hi = 4, lo = 5;
        else return false;
        return true;
    };
    int dh, dl, sh, sl;
    if (!pair(ops[0].reg, dh, dl) || !pair(ops[1].reg, sh, sl)) return false;
    if (prefixes & 0x30) {
        report(99);
        return true;
    }
    for (int i = 0; i < 2; ++i) {
        if (prefixes & 0x08) emitByte(0x76);
        emitByte(static_cast<uint8_t>(i == 0 ? 0x40 | (dl << 3) | sl : 0x40 | (dh << 3) | sh));
    }
    return true;
}

}  // namespace

int encodeInstruction(const OpcodeEntry* entry, int prefixes) {
    const uint32_t start = location();
    Operand ops[2];
    int written = 0;
    if (!atEnd()) {
        ops[0] = parseOperand();
        written = ops[0].present ? 1 : 0;
        skipBlanks();
        if (!atEnd()) {
            if (A.line[A.pos] == ',') {
                ++A.pos;
                ops[1] = parseOperand();
                written = 2;
                if (!ops[1].present) {
                    report(53);
                    return 0;
                }
            } else {
                Token t = peekToken(true);
                report(33, t.text);
                return 0;
            }
        }
    }
    const std::string& mnemonic = entry->name;
    bool anyOperands = false;
    for (const Form& f : entry->forms)
        if (f.count) anyOperands = true;
    if (!anyOperands && written) {
        report(55);
        return 0;
    }

    // CALL cc, nn: the Rabbit has no conditional call; a jump around a call stands in.
    if (mnemonic == "CALL" && written == 2 && ops[0].cls == 1) {
        int c = condCode(ops[0].reg);
        if (c < 0) {
            report(isCondition(ops[0].reg) ? 59 : 62);
            return 0;
        }
        if (ops[1].cls != 5) {
            report(56);
            return 0;
        }
        if (prefixes) {
            report(99);
            return 0;
        }
        report(184);
        Segment& seg = currentSegment();
        Value after;
        after.value = start + 6;
        after.attr = seg.index == 0 ? kAttrAbsolute : (kAttrRelocatable | kAttrWord | (static_cast<uint32_t>(seg.index) << 8));
        emitByte(static_cast<uint8_t>(0xC2 | ((c ^ 1) << 3)));
        emitValue(2, after);
        emitByte(0xCD);
        emitValue(2, ops[1].val, ops[1].val.external() ? objfile::Use::CallTarget : objfile::Use::Plain);
        return static_cast<int>(location() - start);
    }

    for (int pass = 0; pass < 2; ++pass) {
        // Second round: an alternate destination becomes ALTD on the plain instruction.
        if (pass == 1) {
            // EX and the bit instructions carry the register they change second.
            bool second = (mnemonic == "EX" || mnemonic == "BIT" || mnemonic == "SET" || mnemonic == "RES") && written == 2 &&
                          (ops[1].cls == 2 || ops[1].cls == 4);
            int k = second ? 1 : 0;
            if (written == 0 || (ops[k].cls != 2 && ops[k].cls != 4)) break;
            if (prefixes & 0x08) {
                report(98, "ALTD");
                return 0;
            }
            ops[k].reg = plainOf(ops[k].reg);
            ops[k].cls = ops[k].cls == 2 ? 1 : 3;
            prefixes |= 0x08;
            if (mnemonic == "LD" && builtPairLoad(ops, written, prefixes)) return static_cast<int>(location() - start);
        }
        if (pass == 0 && mnemonic == "LD" && builtPairLoad(ops, written, prefixes)) return static_cast<int>(location() - start);
        int firstError = 0;
        bool cpuRefused = false;
        bool classSeen = false;
        for (const Form& f : entry->forms) {
            Bound b;
            bool classOk = false;
            if (!bindForm(f, ops, written, b, classOk)) continue;
            classSeen = true;
            int err = 0;
            for (int i = 0; i < 2 && !err; ++i)
                if (b.pattern[i] && b.op[i]) err = accepts(*b.pattern[i], *b.op[i]);
            if (err) {
                if (!firstError) firstError = err;
                continue;
            }
            if (!(f.cpu & A.file.cpu)) {
                cpuRefused = true;
                continue;
            }
            if (prefixes & ~f.prefixes & 0x38) {
                report(99);
                return 0;
            }
            for (int i = 0; i < 2; ++i)
                if (b.pattern[i] && b.op[i] && b.pattern[i]->kind == S_IMM && !checkImmediate(*b.pattern[i], *const_cast<Operand*>(b.op[i]))) return 0;
            if ((prefixes & 0x30) && !(A.file.cpu & 2)) {
                for (int i = 0; i < 2; ++i)
                    if (b.op[i] && b.op[i]->cls == 6 && b.op[i]->reg == R_HL) report(39);
            }
            std::vector<Piece> pieces;
            int prefixCount = ((prefixes & 0x08) ? 1 : 0) + ((prefixes & 0x30) ? 1 : 0);
            if (!buildPieces(f, b, mnemonic, prefixCount, pieces)) return 0;
            emitPieces(pieces, prefixes);
            return static_cast<int>(location() - start);
        }
        if (cpuRefused) {
            report(49);
            return 0;
        }
        bool anyAlt = written && (ops[0].cls == 2 || ops[0].cls == 4 || (written == 2 && (ops[1].cls == 2 || ops[1].cls == 4)));
        if (classSeen && pass == 0 && anyAlt) continue;
        if (classSeen) {
            report(firstError ? firstError : 56);
            return 0;
        }
        if (pass == 0 && anyAlt) continue;
        bool needsOperands = false;
        for (const Form& f : entry->forms)
            if (f.count > written) needsOperands = true;
        report(written == 0 && needsOperands ? 57 : 56);
        return 0;
    }
    report(56);
    return 0;
}

}  // namespace dunmark
