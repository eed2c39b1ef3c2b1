/*
 * Turns the operand text of one Rabbit instruction into bytes and linker fix-ups, driven by the
 * form table in isa::rabbit(). encodeInstruction reads up to two operands at A.pos, tries the
 * mnemonic's forms in table order and takes the first whose operand classes, registers and CPU
 * fit. That form then passes through isa::encode into a list of pieces, which is emitted only once
 * its checks have passed. Text position, symbols, location and cycle totals are shared through the
 * global A. The opcode table is built once, but enterOpcodes must link it into the symbol table
 * each time that table is created.
 */
#include <cctype>
#include <cstring>
#include <map>
#include <sstream>

#include "assembler/asm.h"

#include "isa/rabbit.h"

namespace dunmark {

// parseOperand calls this with A.pos still on the sign after a register, so in (IX-5) the
// expression it reads starts at "-5".
Value evaluateInner();

namespace {

using isa::Reg;
using namespace isa;  // register codes and pattern kinds of the description

Reg regByName(const std::string& n) { return isa::regByName(n); }

// One parsed operand. cls is its shape: 1 and 3 are plain 8-bit and pair registers, 2 and 4 their
// alternates, 5 a value, 6 a register in parentheses, 7 a value wholly in parentheses, 8 an index
// register in parentheses, 10 HL and 11 SP with an offset. Forms are first chosen by this number,
// and reg is compared afterwards.
struct Operand {
    bool present = false;
    int cls = 0;
    Reg reg = kNoReg;
    // Tells (IX+0) from (IX): both have class 8 and value 0, but S_IDX0 takes only the one without
    // a written offset.
    bool hasDisp = false;
    Value val;
};

using OperandPattern = isa::Pattern;
using Form = isa::Form;

}  // namespace

// Cycle counts by form key, copied from the description on the first call. The reference is not
// const, so a change made through it shows in every later cyclesOf.
std::map<std::string, unsigned>& formCycleTable() {
    static std::map<std::string, unsigned> m = [] {
        std::map<std::string, unsigned> t;
        for (const Form& f : isa::rabbit().forms) t[f.key] = f.cycles;
        return t;
    }();
    return m;
}

// What a mnemonic's symbol points at. The forms are pointers into the description's own list,
// which must therefore outlive the entry and not be reallocated.
struct OpcodeEntry {
    std::string name;
    std::vector<const Form*> forms;
    bool anyOperands = false;  // a form takes operands
};

namespace {

// Symbols keep pointers to these entries. That works because a std::map does not move its elements
// when others are inserted; a vector or a flat map would break it.
std::map<std::string, OpcodeEntry>& opcodeMap() {
    static std::map<std::string, OpcodeEntry> m;
    return m;
}

// The low byte is the first count and the next byte the second one of a conditional instruction.
// An unlisted key gives 0, which the conditional CALL takes as unknown.
unsigned cyclesOf(const std::string& key) {
    auto& m = formCycleTable();
    auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
}

// Does its work once, since a filled map returns at once. Both enterOpcodes and findOpcode call
// it, so neither depends on the other having run first.
void buildTable() {
    auto& m = opcodeMap();
    if (!m.empty()) return;
    const isa::Description& d = isa::rabbit();
    // Mnemonics are entered before the forms, so one without any form still has a name and an
    // empty form list.
    for (const std::string& name : d.mnemonics) m[name].name = name;
    for (const Form& f : d.forms) {
        OpcodeEntry& e = m[f.mnemonic];
        e.forms.push_back(&f);
        if (f.count) e.anyOperands = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Operand parsing

bool nameIsRegister(const std::string& n) { return regByName(n) != 0; }

// An expression: a memory operand when parentheses enclose all of it, else a value.
Operand expressionOperand(Operand& o) {
    o.val = evaluate(true);
    // "(2)" becomes class 7, while "(2)+3" stays class 5, because there the parentheses enclose
    // only a part of the expression.
    o.cls = o.val.wholeParen ? 7 : 5;
    return o;
}

// The register a name after the blanks at `from` names, or none; `end` is where the name ends.
// Operands are mostly registers: they are told without making a token.
Reg registerAt(size_t from, size_t& end) {
    // `end` stays untouched when no name starts here, so callers read it only after a register was
    // returned.
    const size_t b = afterBlanks(from);
    if (b >= A.line.size() || !isSymbolStart(static_cast<unsigned char>(A.line[b]))) return kNoReg;
    end = afterName(b);
    return isa::regByName(std::string_view(A.line).substr(b, end - b));
}

// A defined user symbol named like the register: the register is meant, with warning 183.
void checkRegisterName(size_t b, size_t e) {
    // The symbol search is skipped when the table holds no register-like name, unless the name
    // begins with A.llChar. This runs for each plain register operand, so the early exit matters.
    if (!A.symbols.mayHoldRegisterNames() && A.line[b] != A.llChar) return;
    const std::string name = A.line.substr(b, e - b);
    AsmSymbol* s = findUserSymbol(name);
    if (s && s->defined()) report(183, name);
}

// Reads one operand and leaves A.pos behind it; a comma is left for the caller. An empty operand
// comes back with present false and no error, because only the caller knows whether it was
// required.
Operand parseOperand() {
    Operand o;
    skipBlanks();
    if (atEnd() || A.line[A.pos] == ',') return o;
    o.present = true;
    size_t begin = A.pos;
    char c = A.line[A.pos];
    if (c == '(') {
        size_t nameEnd = 0;
        Reg r = registerAt(A.pos + 1, nameEnd);
        // Only these six registers can start a register memory operand. Any other name after the
        // parenthesis, even a register, goes on to the expression parser.
        if (r == R_HL || r == R_BC || r == R_DE || r == R_SP || r == R_IX || r == R_IY) {
            A.pos = nameEnd;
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
                return o;
            }
            if ((n == '+' || n == '-') && (r == R_BC || r == R_DE)) {
                // BC and DE take no offset
                report(50);
                // After the error the text up to the closing parenthesis is skipped, or the rest
                // of the line when there is none, so that the caller does not stumble over the
                // offset.
                size_t close = A.line.find(')', A.pos);
                A.pos = close == std::string::npos ? A.line.size() : close + 1;
                o.cls = 6;
                o.reg = kNoReg;
                return o;
            }
            if ((n == '+' || n == '-') && (r == R_HL || r == R_SP || r == R_IX || r == R_IY)) {
                o.val = evaluateInner();
                skipBlanks();
                if (A.pos < A.line.size() && A.line[A.pos] == ')')
                    ++A.pos;
                else
                    report(22);
                o.reg = r;
                o.hasDisp = true;
                o.cls = r == R_HL ? 10 : r == R_SP ? 11 : 8;
                return o;
            }
        }
        // Neither ")" nor a sign followed the register, or there was no register: go back to the
        // parenthesis, since the expression parser must see it to set wholeParen.
        A.pos = begin;
        return expressionOperand(o);
    }
    size_t nameEnd = 0;
    if (Reg r = registerAt(A.pos, nameEnd)) {
        const size_t nameBegin = A.pos;
        A.pos = nameEnd;
        bool alt = A.pos < A.line.size() && A.line[A.pos] == '\'';
        size_t after = A.pos + (alt ? 1 : 0);
        // A register name must stand alone as the operand.
        size_t p = after;
        while (p < A.line.size() && static_cast<unsigned char>(A.line[p]) <= 32) ++p;
        // In "B+1" the name is followed by more text, so it is not taken as a register and the
        // whole operand is parsed again as an expression. Blanks, a comma, a comment or the line's
        // end may follow a register.
        bool alone = p >= A.line.size() || A.line[p] == ',' || A.line[p] == ';';
        if (alone) {
            A.pos = after;
            checkRegisterName(nameBegin, nameEnd);
            if (alt) {
                // A register without an alternate is reported here and returned as its plain self
                // with class 1, so that parsing can go on.
                Reg a = altOf(r);
                if (!a) {
                    report(58);
                    o.cls = 1;
                    o.reg = r;
                    return o;
                }
                o.reg = a;
                // The class is looked up from the plain register with the alternate flag, while
                // reg already holds the alternate code.
                o.cls = registerOperandClass(r, true);
                return o;
            }
            o.reg = r;
            o.cls = registerOperandClass(r, false);
            return o;
        }
        A.pos = begin;
    }
    return expressionOperand(o);
}

// ---------------------------------------------------------------------------------------------
// Matching

// 0 when the pattern takes the operand; otherwise the error number that explains why not.
int accepts(const OperandPattern& s, const Operand& o) {
    // Expects that classMatches has already passed for this pair. That is why S_MEM and S_IMM
    // accept at once: their class alone settles the shape, and the values are checked later.
    switch (s.kind) {
    case S_NONE: return o.present ? 56 : 0;
    case S_PORT:
    case S_LIT:
    case S_TEXT: return 56;  // Z80 family and Rabbit 4000 only
    case S_R:
        if (r8Code(o.reg) >= 0) return 0;
        return isCondition(o.reg) ? 62 : 58;
    case S_REG:
        if (o.reg == s.reg) return 0;
        if (s.cls == 9 || o.cls == 9) return 52;
        return isCondition(o.reg) ? 62 : 58;
    // S_RR and S_QQ differ only in the fourth pair: SP in the first, AF in the second.
    case S_RR: return (o.reg == R_BC || o.reg == R_DE || o.reg == R_HL || o.reg == R_SP) ? 0 : 58;
    case S_QQ: return (o.reg == R_BC || o.reg == R_DE || o.reg == R_HL || o.reg == R_AF) ? 0 : 58;
    case S_IND: return o.reg == s.reg ? 0 : 50;
    case S_MEM: return 0;
    case S_IDX: return o.reg == s.reg ? 0 : 52;
    case S_IDX0: return (o.reg == s.reg && !o.hasDisp) ? 0 : 52;
    case S_HLD: return o.reg == R_HL ? 0 : 50;
    case S_SPN: return o.reg == R_SP ? 0 : 50;
    case S_IMM: return 0;
    case S_CC: return condCode(o.reg) >= 0 ? 0 : 59;
    case S_JC: {
        // Only condition codes 0 to 3 are taken here, whereas S_CC takes any name that condCode
        // knows.
        int c = condCode(o.reg);
        return (c >= 0 && c <= 3) ? 0 : 60;
    }
    }
    return 56;
}

// Compares shapes only, leaving the register to accepts. The split lets encodeInstruction tell an
// operand of the wrong kind from a wrong register in the right kind. A missing operand fits S_NONE
// or an optional pattern.
bool classMatches(const OperandPattern& s, const Operand& o) {
    if (!o.present) return s.kind == S_NONE || s.optional;
    if (s.kind == S_NONE) return false;
    if (s.cls == o.cls) return true;
    // (HL) and (SP) stand for a zero offset where only the offset forms exist.
    if (s.kind == S_HLD && o.cls == 6 && o.reg == R_HL) return true;
    if (s.kind == S_SPN && o.cls == 6 && o.reg == R_SP) return true;
    return false;
}

// Pairs a form's patterns with the written operands. It owns neither, so the form and the operand
// array must outlive it. A null op beside a set pattern marks an omitted operand, and later steps
// must test for it.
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
    // Apart from the omitted first operand above, the count must be exact. Patterns are bound only
    // after all operands have matched.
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
    // A piece with neither flag set puts out `byte`. With fix it puts out `size` bytes of val
    // instead, and combine, which is tested first, uses both byte and val.
    int size = 1;  // bytes
    uint8_t byte = 0;
    bool fix = false;
    Value val;
    objfile::Use kind = objfile::Use::Plain;
    bool combine = false;  // record 0x9D with this opcode byte
};

bool byteRange(const Value& v, bool disp) {
    int32_t s = static_cast<int32_t>(v.value);
    if (disp) return s >= -128 && s <= 127;
    // An immediate byte may be written signed or unsigned: 255 and -1 both pass and give 0xFF,
    // while 256 is refused. A displacement must fit a signed byte.
    return s >= -256 && s <= 255;
}

// Checks immediates with a narrow set of values. An undefined one passes, because a forward
// reference has no value to test yet.
bool checkImmediate(const OperandPattern& s, Operand& o) {
    Value& v = o.val;
    if (v.undefined()) return true;
    switch (s.imm) {
    case 'b':
        // A bit number that is not absolute passes this test; the 'r' and 'i' kinds refuse such
        // values.
        if (v.absolute() && v.value > 7) {
            report(61);
            return false;
        }
        return true;
    case 'r':
        // Of the multiples of 8 up to 0x38, the values 0x00, 0x08 and 0x30 are not accepted.
        if (!v.absolute() || !(v.value == 0x10 || v.value == 0x18 || v.value == 0x20 ||
                               v.value == 0x28 || v.value == 0x38)) {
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

// Links the opcode table into the current symbol table. The driver creates that table anew for
// each file, so this runs once per file while the opcode map is kept.
void enterOpcodes() {
    buildTable();
    for (auto& [name, entry] : opcodeMap()) {
        bool prefix = name == "ALTD" || name == "IOE" || name == "IOI";
        AsmSymbol* s = A.symbols.insert(name, prefix ? kKindPrefix : kKindOpcode | 0, 255);
        if (s) {
            s->opcode = &entry;
            // The low byte of the type holds the number of forms. The mask keeps a larger count
            // from running into the kind bits.
            if (!prefix) s->type = kKindOpcode | static_cast<uint32_t>(entry.forms.size() & 0xFF);
        }
    }
}

bool isRegisterName(const std::string& name) { return nameIsRegister(name); }

// Mnemonics are matched without regard to case by raising the name first. The cast to unsigned
// char is needed because toupper is undefined for negative char values.
const OpcodeEntry* findOpcode(const std::string& name) {
    buildTable();
    std::string up;
    for (char c : name) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = opcodeMap().find(up);
    return it == opcodeMap().end() ? nullptr : &it->second;
}

namespace {

// With TSTATE on, the listing shows the instruction's clock cycles and the total so far; the
// total adds the first count (a conditional instruction's count when its condition holds).
void countCycles(unsigned cycles, bool conditional) {
    if (!A.tstate) return;
    A.stmtTimed = true;
    A.stmtConditional = conditional;
    // Both counts come packed in one number: 0x0507 gives 7 as the first and 5 as the second, and
    // only the 7 is added to the total.
    A.stmtCycles = cycles & 0xFF;
    A.stmtCycles2 = (cycles >> 8) & 0xFF;
    A.cycleTotal += A.stmtCycles;
}

// Puts the prefix bytes before the instruction, ALTD (bit 0x08) first and then the I/O prefix. The
// number of bytes written here must agree with prefixCount in encodeInstruction, or relative jumps
// are measured from the wrong end.
void emitPieces(const std::vector<Piece>& pieces, int prefixes) {
    if (prefixes & 0x08) emitByte(0x76);
    if (prefixes & 0x20) emitByte(0xD3);
    if (prefixes & 0x10) emitByte(0xDB);
    for (const Piece& p : pieces) {
        if (p.combine) {
            // The combine record goes out ahead of its value. It is left out when this pass writes
            // no object, but the value is still emitted so that the location advances equally in
            // each pass.
            if (A.obj && A.file.writing) A.obj->emitCombine(p.byte);
            emitValue(1, p.val);
            continue;
        }
        if (p.fix)
            emitValue(p.size, p.val, p.kind);
        else
            emitByte(p.byte);
    }
}

Value linkerExpr(std::vector<ExprItem> items) {
    Value v;
    v.items = std::move(items);
    v.attr = kAttrComplex;
    return v;
}

// Appends a value in the linker's order, operands before their operator. A complex value is
// already such a list and is copied whole, so expressions nest by simple joining.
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

// Builds the bytes of a form through the description; false after an error (nothing is emitted
// then). Values the linker must finish become fix-ups.
bool buildPieces(const Form& f, const Bound& b, const std::string& mnemonic, int prefixCount,
                 std::vector<Piece>& out) {
    // The address after the instruction, prefixes included, from which relative jumps count. At
    // 0x100 a two-byte form with one prefix ends at 0x103.
    const uint32_t end =
        location() + static_cast<uint32_t>(f.size) + static_cast<uint32_t>(prefixCount);
    Segment& seg = currentSegment();
    const bool absoluteHere = seg.index == 0 || A.inPhase;
    // A distance is known now only if the target and this location are both absolute or both in
    // the same relocatable segment; otherwise the linker must work it out.
    auto sameSpace = [&](const Value& v) {
        return (v.absolute() && absoluteHere) ||
               (v.relocatable() && !absoluteHere && v.segment() == seg.index);
    };
    isa::Operand ops[2];
    for (int i = 0; i < 2; ++i) {
        if (!b.op[i]) continue;
        const Operand& o = *b.op[i];
        ops[i].present = true;
        ops[i].reg = o.reg;
        ops[i].value = o.val.value;
    }
    // Which values the description may place itself depends on where the operand goes.
    for (const isa::ByteToken& t : f.bytes) {
        if (!t.data) {
            for (const auto& fld : t.fields) {
                // Field operands are numbered from 1, so a field without an operand gives k = -1
                // and is skipped.
                int k = fld.operand - 1;
                if (k < 0 || !b.op[k] || f.op[k].kind != S_IMM) continue;
                const Value& v = b.op[k]->val;
                ops[k].known = !(v.relocatable() || v.external() || v.complex());
            }
            continue;
        }
        const Value& v = b.op[t.operand - 1]->val;
        // For a relative jump an undefined target is not known, which also keeps it out of the
        // range check below. In other data an undefined value is passed on as known.
        ops[t.operand - 1].known =
            t.kind == 'e' ? !v.undefined() && sameSpace(v) : v.absolute() || v.undefined();
    }
    // Parts that could not be placed come back as holes. The loops below interleave the finished
    // bytes with one or more pieces for each hole.
    isa::Encoding e = isa::encode(f, ops, end);
    for (const isa::ByteToken& t : f.bytes) {
        if (!t.data) continue;
        const Value& v = b.op[t.operand - 1]->val;
        if (t.kind == 'e') {
            if (ops[t.operand - 1].known && e.outOfRange) {
                report(47);
                return false;
            }
        } else if ((t.kind == 'n' || t.kind == 'x' || t.kind == 'u' || t.kind == 'd') &&
                   v.absolute() && !byteRange(v, t.kind == 'd')) {
            // an index displacement out of range only warns; an immediate byte is an error
            if (t.kind == 'd')
                report(186);
            else {
                report(43);
                return false;
            }
        }
    }
    size_t at = 0;
    // `at` is the next byte to copy. For a three-byte form with a two-byte hole at offset 1, byte
    // 0 is copied, the hole's piece is added and `at` moves to 3.
    for (const isa::Hole& h : e.holes) {
        for (; at < static_cast<size_t>(h.offset); ++at) {
            out.emplace_back().byte = e.bytes[at];
        }
        const Value& v = b.op[h.operand - 1]->val;
        Piece p;
        switch (h.kind) {
        case 'c':
            p.byte = h.byte;
            p.combine = true;  // the linker combines the value with the opcode byte
            p.val = v;
            out.push_back(std::move(p));
            break;
        case 'w':
            p.fix = true;
            p.size = 2;
            p.val = v;
            if (v.external()) {
                if (mnemonic == "JP") p.kind = objfile::Use::JumpTarget;
                if (mnemonic == "CALL") p.kind = objfile::Use::CallTarget;
            }
            out.push_back(std::move(p));
            break;
        case 'e':
            // An undefined target leaves the default piece, a single 0 byte. The instruction thus
            // keeps its length and later labels do not move because of it.
            if (!v.undefined()) {
                std::vector<ExprItem> items;
                itemsOfValue(v, items);
                Value here;
                // The instruction's end joins the expression as a relocatable item of this
                // segment, so the linker can form the distance after placing both.
                here.value = end;
                here.attr = absoluteHere
                                ? kAttrAbsolute
                                : (kAttrRelocatable | (static_cast<uint32_t>(seg.index) << 8));
                itemsOfValue(here, items);
                items.push_back(opItem(12));
                p.fix = true;
                p.val = linkerExpr(std::move(items));
            }
            out.push_back(std::move(p));
            break;
        case 'p': {
            // the description's computation for the linker: PHYS of the value, then the steps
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
            // One operand gives two fix-ups, two bytes and then one. Each starts again from the
            // operand's own items, since each is a complete expression to the linker.
            out.push_back(phys({constItem(0x0FFF), opItem(21), constItem(0xE000), opItem(25)}, 2));
            out.push_back(phys({constItem(0xE000), opItem(12), constItem(12), opItem(9)}, 1));
            break;
        }
        default:
            p.fix = true;
            p.val = v;
            out.push_back(std::move(p));
            break;
        }
        at += static_cast<size_t>(h.size);
    }
    for (; at < e.bytes.size(); ++at) {
        out.emplace_back().byte = e.bytes[at];
    }
    return true;
}

// LD between BC, DE and HL: two 8-bit loads, low register first.
bool builtPairLoad(Operand ops[2], int written, int prefixes) {
    // True means the statement is dealt with, by code or by an error; false sends the caller on to
    // the form table. Only plain pairs are taken, so an alternate destination arrives here after
    // encodeInstruction has rewritten it.
    if (written != 2 || ops[0].cls != 3 || ops[1].cls != 3) return false;
    auto pair = [](int r, int& hi, int& lo) {
        if (r == R_BC)
            hi = 0, lo = 1;
        else if (r == R_DE)
            hi = 2, lo = 3;
        else if (r == R_HL)
            hi = 4, lo = 5;
        else
            return false;
        return true;
    };
    int dh, dl, sh, sl;
    if (!pair(ops[0].reg, dh, dl) || !pair(ops[1].reg, sh, sl)) return false;
    if (prefixes & 0x30) {
        report(99);
        return true;
    }
    // LD BC,DE gives 0x4B (C from E) and then 0x42 (B from D). These are two separate
    // instructions, so ALTD must be repeated before each.
    for (int i = 0; i < 2; ++i) {
        if (prefixes & 0x08) emitByte(0x76);
        emitByte(static_cast<uint8_t>(i == 0 ? 0x40 | (dl << 3) | sl : 0x40 | (dh << 3) | sh));
    }
    unsigned one = cyclesOf("LD|r|r") & 0xFF;
    countCycles(2 * one, false);
    return true;
}

}  // namespace

// Encodes the statement at A.pos and returns the bytes emitted, or 0 after an error that stops it.
// `prefixes` holds the bits of prefixes already written in the source: 0x08 for ALTD, 0x30 for the
// I/O ones.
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
                // The comma alone makes two operands. An empty first one still counts and can then
                // match only an optional pattern or S_NONE.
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
    if (!entry->anyOperands && written) {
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
        // The jump and the call take three bytes each, so from 0x100 the jump goes to 0x106, just
        // behind the call.
        after.value = start + 6;
        after.attr = seg.index == 0
                         ? kAttrAbsolute
                         : (kAttrRelocatable | kAttrWord | (static_cast<uint32_t>(seg.index) << 8));
        // Condition codes come in opposite pairs that differ in the lowest bit. For NZ, c = 0
        // becomes 1 and the byte is 0xCA, a jump on Z around the call.
        emitByte(static_cast<uint8_t>(0xC2 | ((c ^ 1) << 3)));
        emitValue(2, after);
        emitByte(0xCD);
        emitValue(2, ops[1].val,
                  ops[1].val.external() ? objfile::Use::CallTarget : objfile::Use::Plain);
        // The call is made when the jump around it is not taken; an unknown part leaves both unknown.
        unsigned jump = cyclesOf("JP|cc|nn"), call = cyclesOf("CALL|nn|") & 0xFF;
        // The jump's low byte is its count when taken. With 7 for both jump counts and 12 for the
        // call, the statement shows 19 when the call is made and 7 when it is skipped.
        unsigned jumpTaken = jump & 0xFF, jumpNotTaken = (jump >> 8) & 0xFF;
        if (jumpTaken && jumpNotTaken && call)
            countCycles(((jumpNotTaken + call) & 0xFF) | (jumpTaken << 8), true);
        else
            countCycles(0, true);
        return static_cast<int>(location() - start);
    }

    // The first round tries the operands as written, so a form that takes the alternate register
    // itself wins over the ALTD rewriting.
    for (int pass = 0; pass < 2; ++pass) {
        // Second round: an alternate destination becomes ALTD on the plain instruction.
        if (pass == 1) {
            // EX and the bit instructions carry the register they change second.
            bool second =
                (mnemonic == "EX" || mnemonic == "BIT" || mnemonic == "SET" || mnemonic == "RES") &&
                written == 2 && (ops[1].cls == 2 || ops[1].cls == 4);
            int k = second ? 1 : 0;
            if (written == 0 || (ops[k].cls != 2 && ops[k].cls != 4)) break;
            // ALTD written out together with a marked destination would give the prefix twice.
            if (prefixes & 0x08) {
                report(98, "ALTD");
                return 0;
            }
            // The operand is changed in place: class 2 becomes 1 and 4 becomes 3, so the second
            // round can match the forms for plain registers.
            ops[k].reg = plainOf(ops[k].reg);
            ops[k].cls = ops[k].cls == 2 ? 1 : 3;
            prefixes |= 0x08;
            if (mnemonic == "LD" && builtPairLoad(ops, written, prefixes))
                return static_cast<int>(location() - start);
        }
        if (pass == 0 && mnemonic == "LD" && builtPairLoad(ops, written, prefixes))
            return static_cast<int>(location() - start);
        int firstError = 0;
        bool cpuRefused = false;
        bool classSeen = false;
        for (const Form* fp : entry->forms) {
            const Form& f = *fp;
            Bound b;
            bool classOk = false;
            if (!bindForm(f, ops, written, b, classOk)) continue;
            classSeen = true;
            int err = 0;
            for (int i = 0; i < 2 && !err; ++i)
                if (b.pattern[i] && b.op[i]) err = accepts(*b.pattern[i], *b.op[i]);
            if (err) {
                // The first mismatch in table order is the one reported, and only if no later form
                // fits.
                if (!firstError) firstError = err;
                continue;
            }
            // Tested after the operands, so that a form that fits but belongs to another CPU is
            // told apart from wrong operands.
            if (!isa::any(f.cpu & A.file.cpu)) {
                cpuRefused = true;
                continue;
            }
            // Leaves the prefix bits that are given but not allowed by the form: 0x08 given where
            // only 0x30 is allowed leaves 0x08 and ends in the error.
            if (prefixes & ~f.prefixes & 0x38) {
                report(99);
                return 0;
            }
            for (int i = 0; i < 2; ++i)
                if (b.pattern[i] && b.op[i] && b.pattern[i]->kind == S_IMM &&
                    !checkImmediate(*b.pattern[i], *const_cast<Operand*>(b.op[i])))
                    return 0;
            if ((prefixes & 0x30) && !isa::any(A.file.cpu & isa::Cpu::Rabbit3000A)) {
                for (int i = 0; i < 2; ++i)
                    if (b.op[i] && b.op[i]->cls == 6 && b.op[i]->reg == R_HL) report(39);
            }
            // Kept from statement to statement: one allocation less for each instruction.
            static std::vector<Piece> pieces;
            // buildPieces appends, so the last statement's pieces must go first; clear keeps the
            // memory.
            pieces.clear();
            // Both I/O bits together count as one byte, as a statement is expected to carry at
            // most one of them.
            int prefixCount = ((prefixes & 0x08) ? 1 : 0) + ((prefixes & 0x30) ? 1 : 0);
            if (!buildPieces(f, b, mnemonic, prefixCount, pieces)) return 0;
            emitPieces(pieces, prefixes);
            // The cycle table is a string map: only a TSTATE listing needs its counts.
            if (A.tstate) countCycles(cyclesOf(f.key), f.conditional);
            return static_cast<int>(location() - start);
        }
        // A form that fits on another CPU outranks operand errors and also ends the search before
        // the ALTD round.
        if (cpuRefused) {
            report(49);
            return 0;
        }
        bool anyAlt = written && (ops[0].cls == 2 || ops[0].cls == 4 ||
                                  (written == 2 && (ops[1].cls == 2 || ops[1].cls == 4)));
        // Errors of the first round are held back while an alternate register is present, because
        // the ALTD round may still find a form.
        if (classSeen && pass == 0 && anyAlt) continue;
        if (classSeen) {
            report(firstError ? firstError : 56);
            return 0;
        }
        if (pass == 0 && anyAlt) continue;
        // With nothing written, 57 is reported if some form wants operands; otherwise the general
        // 56.
        bool needsOperands = false;
        for (const Form* fp : entry->forms)
            if (fp->count > written) needsOperands = true;
        report(written == 0 && needsOperands ? 57 : 56);
        return 0;
    }
    // Reached through the break above: an alternate register was written, but not in the operand
    // that ALTD can redirect.
    report(56);
    return 0;
}

}  // namespace dunmark
