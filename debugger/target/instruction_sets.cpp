// The disassembler's tables, made from the instruction-set descriptions: every concrete encoding
// of a form becomes a row, with the spellings the debugger shows and accepts added (the short and
// the long form of the accumulator instructions, only one of them on the Rabbit 4000, the
// Rabbit's alternate destinations and zero-displacement shorthands).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "debugger/target/instruction_set.h"
#include "isa/rabbit.h"

namespace {

// Selects the description, the processor filter, the name lists and the extra rows in build and
// drafts. Z180 and Z80 share one description and one pair of lists; the two Rabbit families share
// their base lists.
enum class Family { Rabbit, Z180, Z80, Rabbit4000 };

// build copies this list behind an empty entry 0, so a name's index is its position here plus one:
// ALTD 1, IOE 2, IOI 3. Inserting a name shifts all later indices, and the closing nullptr ends
// the copy loop.
const char* const kRabbitMnemonics[] = {
    "ALTD",  "IOE",   "IOI",   "ADC",    "ADD",   "AND",     "BIT",  "BOOL", "CALL",  "CCF",
    "CP",    "CPL",   "DEC",   "DJNZ",   "EX",    "EXX",     "IDET", "INC",  "IPSET", "IPRES",
    "JP",    "JR",    "LCALL", "LD",     "LDP",   "LDD",     "LDDR", "LDI",  "LDIR",  "LDDSR",
    "LDISR", "LSDDR", "LSDR",  "LSIDR",  "LSIR",  "LJP",     "LRET", "MUL",  "NEG",   "NOP",
    "OR",    "POP",   "PUSH",  "RDMODE", "RES",   "RET",     "RETI", "RL",   "RLA",   "RLC",
    "RLCA",  "RR",    "RRA",   "RRC",    "RRCA",  "RST",     "SBC",  "SCF",  "SET",   "SETUSR",
    "SLA",   "SRA",   "SRL",   "SUB",    "SURES", "SYSCALL", "UMA",  "UMS",  "XOR",   nullptr,
};

// The Rabbit 4000's own, after the Rabbit's.
const char* const kRabbit4000Mnemonics[] = {
    "CBM",      "CLR",  "CONVC", "CONVD",   "COPY",    "COPYR",  "DWJNZ",  "EXP",   "FLAG",
    "FSYSCALL", "IBOX", "JRE",   "LDF",     "LDL",     "LLCALL", "LLJP",   "LLRET", "MULU",
    "RLB",      "RRB",  "SBOX",  "SETSYSP", "SETUSRP", "SLL",    "SYSRET", "TEST",  nullptr,
};

// Also the source of the Z80 list, which build makes by leaving out the names in kZ180Only.
const char* const kZ180Mnemonics[] = {
    "ADC",  "ADD",  "AND",   "BIT",  "CALL",  "CCF",  "CPDR", "CPD",   "CPIR", "CPI",
    "CPL",  "CP",   "DAA",   "DEC",  "DI",    "DJNZ", "EI",   "EXX",   "EX",   "HALT",
    "IM",   "IN0",  "INC",   "INDR", "IND",   "INIR", "INI",  "IN",    "JP",   "JR",
    "LDDR", "LDD",  "LDIR",  "LDI",  "LD",    "MLT",  "NEG",  "NOP",   "OR",   "OTDMR",
    "OTDM", "OTDR", "OTIMR", "OTIM", "OTIR",  "OUT0", "OUTD", "OUTI",  "OUT",  "POP",
    "PUSH", "RES",  "RETI",  "RETN", "RET",   "RLA",  "RLCA", "RLC",   "RLD",  "RL",
    "RRA",  "RRCA", "RRC",   "RRD",  "RR",    "RST",  "SBC",  "SCF",   "SET",  "SLA",
    "SLP",  "SRA",  "SRL",   "SUB",  "TSTIO", "TST",  "XOR",  nullptr,
};

// Names are compared whole, so TST does not take TSTIO with it and each needs its own entry.
const char* const kZ180Only[] = {"IN0",  "MLT", "OTDMR", "OTDM", "OTIMR", "OTIM",
                                 "OUT0", "SLP", "TSTIO", "TST",  nullptr};

// The digit in a placeholder is the position of the operand's first data byte, counted from 0 at
// the start of the instruction with prefixes included. In (IX+*B2) the displacement follows two
// opcode bytes. These texts must match what patternText produces, or indexOf appends a second
// entry at the end.
const char* const kRabbitPatterns[] = {
    "A",     "(HL)", "(IX+*B2)", "(IY+*B2)", "B",        "C",        "D",        "E",
    "H",     "L",    "*B1",      "HL",       "BC",       "DE",       "SP",       "IX",
    "IY",    "0",    "1",        "2",        "3",        "4",        "5",        "6",
    "7",     "HL'",  "*W1",      "!W1",      "(SP)",     "AF",       "AF'",      "DE'",
    "(IX)",  "(IY)", "M",        "NC",       "NZ",       "P",        "Z",        "V",
    "NV",    "*S1",  "(BC)",     "(DE)",     "*B3",      "(*W1)",    "(*W2)",    "*W2",
    "EIR",   "IIR",  "XPC",      "BC'",      "(HL+*B2)", "(SP+*B1)", "(IX+*B1)", "(SP+*B2)",
    "(*W3)", "A'",   "(IX+*B3)", "(IY+*B3)", "*B2",      "B'",       "C'",       "D'",
    "E'",    "H'",   "L'",       "(HL+*B3)", "IP",       "SU",       "10H",      "18H",
    "20H",   "28H",  "38H",      nullptr,
};

// Appended after kRabbitPatterns, so the shared patterns have the same indices in both Rabbit
// sets.
const char* const kRabbit4000Patterns[] = {
    "JK",       "JKHL",     "BCDE",     "PW",       "PX",       "PY",      "PZ",      "!W2",
    "JK'",      "GT",       "LT",       "GTU",      "*X2",      "*X1",     "HTR",     "(IX+A)",
    "(IY+A)",   "(PW+*B1)", "(PX+*B1)", "(PY+*B1)", "(PZ+*B1)", "(PW+HL)", "(PX+HL)", "(PY+HL)",
    "(PZ+HL)",  "(PW+*B2)", "(PX+*B2)", "(PY+*B2)", "(PZ+*B2)", "(SP+HL)", "(PW+BC)", "(PX+BC)",
    "(PY+BC)",  "(PZ+BC)",  "LXPC",     "*L2",      "PW+DE",    "PX+DE",   "PY+DE",   "PZ+DE",
    "PW+HL",    "PX+HL",    "PY+HL",    "PZ+HL",    "PW+IX",    "PX+IX",   "PY+IX",   "PZ+IX",
    "PW+IY",    "PX+IY",    "PY+IY",    "PZ+IY",    "PW+*B2",   "PX+*B2",  "PY+*B2",  "PZ+*B2",
    "(HTR+HL)", "(*T1)",    "(*T2)",    "(JKHL)",   "8",        nullptr,
};

// For the Z80, build skips "(*B2)" and "*B2", which moves the entries behind them to lower indices
// than in the Z180 list.
const char* const kZ180Patterns[] = {
    "A",    "B",    "C",  "D",   "E",    "H",    "L",     "(HL)",  "(IX+*B2)", "(IY+*B2)",
    "*B1",  "HL",   "BC", "DE",  "SP",   "IX",   "IY",    "0",     "1",        "2",
    "3",    "4",    "5",  "6",   "7",    "*W1",  "M",     "NC",    "NZ",       "P",
    "PE",   "PO",   "Z",  "!W1", "AF",   "AF'",  "(SP)",  "(*B2)", "(C)",      "(*B1)",
    "(IX)", "(IY)", "I",  "R",   "(BC)", "(DE)", "(*W1)", "(*W2)", "*W2",      "*B3",
    "00",   "08",   "10", "18",  "20",   "28",   "30",    "38",    "*B2",      nullptr,
};

// One row before it has its indices.
struct Draft {
    uint32_t length = 0;
    // Bit i is set when byte i carries operand data; the value in bytes at that position then
    // takes no part in comparing or sorting rows.
    uint32_t mask = 0;
    uint8_t bytes[8] = {};
    // Kept as text until build turns them into list indices; an empty operand becomes index 0.
    std::string mnemonic, op1, op2;
    uint8_t flow = Sequential;
};

std::string hex2(uint32_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Byte position of an operand's data inside the form, -1 when it has none.
int dataPosition(const isa::Form& f, int operand) {
    // Adds up the sizes of the tokens before the operand's data. Operands are numbered from 1 in
    // the tokens but from 0 in f.op, which is why patternText passes k + 1.
    int at = 0;
    for (const isa::ByteToken& t : f.bytes) {
        if (t.data && t.operand == operand) return at;
        at += t.size;
    }
    return -1;
}

char dataKind(const isa::Form& f, int operand) {
    for (const isa::ByteToken& t : f.bytes)
        if (t.data && t.operand == operand) return t.kind;
    // No data token gives 0, which placeholderOf turns into the byte placeholder.
    return 0;
}

// The placeholder of the operand templates that shows a data token of this kind.
const char* placeholderOf(char kind) {
    switch (kind) {
    case 'w': return "*W";
    case 'e': return "!W";
    case 'r': return "!E";
    case 'p': return "*S";
    case 'f': return "*X";
    case 't': return "*T";
    case 'l': return "*L";
    default: return "*B";
    }
}

// Turns operand k of a form into the text shown and typed for it. The form's pattern p says how it
// is written, the row's operand o gives the concrete register or value, and shift is the number of
// bytes put in front of the encoding, 1 behind ALTD.
std::string patternText(const isa::Form& f, int k, const isa::Operand& o, int shift) {
    const isa::Pattern& p = f.op[k];
    // Without a data token this is a meaningless position such as -1, which the cases that print
    // no placeholder ignore.
    std::string pos = std::to_string(dataPosition(f, k + 1) + shift);
    std::string reg = isa::regName(p.reg);
    switch (p.kind) {
    case isa::S_NONE: return "";
    // These kinds stand for a choice of registers or conditions, so the name comes from the row's
    // operand and not from the form.
    case isa::S_R:
    case isa::S_RR:
    case isa::S_QQ:
    case isa::S_CC:
    case isa::S_JC: return isa::regName(o.reg);
    case isa::S_REG: return reg;
    case isa::S_IND: return "(" + reg + ")";
    case isa::S_MEM: return "(*W" + pos + ")";
    case isa::S_PORT: return "(*B" + pos + ")";
    case isa::S_IDX: return "(" + reg + "+*B" + pos + ")";
    case isa::S_IDX0: return "(" + reg + ")";
    case isa::S_HLD: return "(HL+*B" + pos + ")";
    case isa::S_SPN: return "(SP+*B" + pos + ")";
    case isa::S_LIT: return std::to_string(p.literal);
    case isa::S_TEXT: {
        // The first run of lower-case letters marks the variable part and is replaced by
        // placeholder and position. A text "(PW+d)" with a plain byte at position 2 becomes
        // "(PW+*B2)"; a text without lower-case letters stays as it is.
        size_t b = p.text.find_first_of("abcdefghijklmnopqrstuvwxyz");
        if (b == std::string::npos) return p.text;
        size_t e = p.text.find_first_not_of("abcdefghijklmnopqrstuvwxyz", b);
        if (e == std::string::npos) e = p.text.size();
        return p.text.substr(0, b) + placeholderOf(dataKind(f, k + 1)) + pos + p.text.substr(e);
    }
    case isa::S_IMM:
        switch (p.imm) {
        case 'w': return "*W" + pos;
        case 'e': return "!W" + pos;
        case 'E': return "!E" + pos;
        case 'f': return "*X" + pos;
        case 'l': return "*L" + pos;
        case 'p': return "*S" + pos;
        // The value is part of the opcode in these four kinds, so each row shows the number itself
        // and no placeholder. A value of 0x18 gives "18H" for 'r' and "18" for 'R'.
        case 'b':
        case 'i': return std::to_string(o.value);
        case 'r': return hex2(o.value) + "H";
        case 'R': return hex2(o.value);
        default: return "*B" + pos;
        }
    }
    return "";
}

// Classifies a form for run control from its mnemonic and first operand. Mnemonics that match no
// test are Sequential, so a new transfer instruction needs a line here or stepping will treat it
// as straight-line code.
uint8_t flowOf(Family fam, const isa::Form& f, const isa::Operand ops[2]) {
    const std::string& m = f.mnemonic;
    bool rabbit = fam == Family::Rabbit || fam == Family::Rabbit4000;
    // The operand kind decides this and not its text, because C can name a register as well as a
    // condition.
    bool conditional = f.op[0].kind == isa::S_CC || f.op[0].kind == isa::S_JC || f.op[0].condition;
    // The indirect calls must be tested before the general CALL test below, which would report
    // them as Call with an address operand.
    if (m == "CALL" && f.op[0].kind == isa::S_IND) return CallHL;
    if (m == "CALL" && f.op[0].kind == isa::S_IDX0)
        return f.op[0].reg == isa::R_IX ? CallIX : CallIY;
    if (m == "CALL") return conditional ? Branch : Call;
    if (m == "JRE") return conditional ? LongRelativeIf : LongRelative;
    if (m == "LLJP") return conditional ? LongLongJumpIf : LongLongJump;
    if (m == "LLCALL") return f.op[0].kind == isa::S_TEXT ? LongLongCallJKHL : LongLongCall;
    if (m == "DWJNZ") return DecJumpNonZero;
    if (m == "LLRET") return LongLongReturn;
    if (m == "SYSRET") return SystemReturn;
    if (m == "FSYSCALL") return SystemCall;
    if (m == "DJNZ") return Branch;
    if (m == "JR" || m == "JP") {
        if (f.op[0].kind == isa::S_IND) return JumpHL;
        if (f.op[0].kind == isa::S_IDX0) return f.op[0].reg == isa::R_IX ? JumpIX : JumpIY;
        // A conditional jump is a Branch everywhere. An unconditional one is Jump on the Rabbits
        // but Branch on Z180 and Z80; RET below makes a similar split with ReturnAlways.
        if (conditional) return Branch;
        return rabbit ? Jump : Branch;
    }
    if (m == "RET") return conditional ? Return : rabbit ? ReturnAlways : Return;
    if (m == "RETI") return rabbit ? ReturnAlways : Return;
    if (m == "RETN") return Return;
    // The row's operand holds the vector address: 0x18 gives 7 + 3 = 10, and 0x38 gives 14, the
    // last value before LongReturn.
    if (m == "RST") return static_cast<uint8_t>(Restart + ops[0].value / 8);
    if (m == "LRET") return LongReturn;
    if (m == "LCALL") return LongCall;
    if (m == "LJP") return Branch;
    if (m == "SYSCALL") return SystemCall;
    return Sequential;
}

// Makes the plain row with positions unshifted. A zero in the row's mask means operand data, the
// reverse of Draft::mask: a two-byte form with data in byte 1 gets mask 2.
Draft draftOf(Family fam, const isa::Row& r) {
    Draft d;
    d.length = static_cast<uint32_t>(r.length);
    for (int i = 0; i < r.length; ++i) {
        d.bytes[i] = r.fixed[i];
        if (!r.mask[i]) d.mask |= 1u << i;
    }
    d.mnemonic = r.form->mnemonic;
    d.op1 = patternText(*r.form, 0, r.ops[0], 0);
    d.op2 = patternText(*r.form, 1, r.ops[1], 0);
    d.flow = flowOf(fam, *r.form, r.ops);
    return d;
}

// The row with one operand primed behind the ALTD byte.
Draft altdOf(Family fam, const isa::Row& r, int primed) {
    // Everything moves up one byte: a three-byte row with mask 6 becomes four bytes with mask 12,
    // and *W1 in its operand becomes *W2. The mnemonic is unchanged, so the prime on the operand
    // is what tells this row from the plain one. The encoding must leave room for the extra byte
    // in bytes[8].
    Draft d = draftOf(fam, r);
    Draft a;
    a.length = d.length + 1;
    a.bytes[0] = isa::kAltdByte;
    std::memcpy(a.bytes + 1, d.bytes, d.length);
    a.mask = d.mask << 1;
    a.mnemonic = d.mnemonic;
    a.op1 = patternText(*r.form, 0, r.ops[0], 1);
    a.op2 = patternText(*r.form, 1, r.ops[1], 1);
    std::string& p = primed == 0 ? a.op1 : a.op2;
    p += "'";
    a.flow = d.flow;
    return a;
}

// For encodings given byte by byte: the mask stays 0, so every byte must match, and the flow stays
// Sequential.
Draft literalRow(std::initializer_list<uint8_t> bytes, const char* mnemonic, const char* op1,
                 const char* op2) {
    Draft d;
    for (uint8_t b : bytes) d.bytes[d.length++] = b;
    d.mnemonic = mnemonic;
    d.op1 = op1;
    d.op2 = op2;
    return d;
}

// The Rabbit's alternate-destination rows: which forms, and which operand carries the prime.
int altdOperand(const isa::Row& r) {
    // Forms whose first operand can be primed, matched by their exact description key; a key
    // spelled differently there would silently lose its ALTD rows.
    static const std::set<std::string> first = {
        "LD|a|(bc)",    "LD|a|(de)",    "LD|r|r",       "LD|r|(hl)",    "LD|r|n",
        "LD|rr|nn",     "LD|hl|(nn)",   "LD|a|(nn)",    "POP|qq|",      "BOOL|hl|",
        "LD|hl|(sp+n)", "LD|hl|(ix+d)", "LD|hl|ix",     "LD|hl|iy",     "LD|a|xpc",
        "LD|r|(ix+d)",  "LD|r|(iy+d)",  "LD|hl|(hl+d)", "LD|hl|(iy+d)", "LD|rr|(nn)",
    };
    const std::string& key = r.form->key;
    // In these exchanges the prime belongs to HL, the second operand.
    if (key == "EX|de'|hl" || key == "EX|de|hl") return 1;
    if (!first.count(key)) return -1;
    // The key covers all the register pairs, so the SP rows have to be taken out by their concrete
    // register; SP has no alternate.
    if ((key == "LD|rr|nn" || key == "LD|rr|(nn)") && r.ops[0].reg == isa::R_SP) return -1;
    return 0;
}

// Rows the Rabbit tables leave out although the description has them. It suppresses the plain row
// and not an ALTD row made from the same description row.
bool rabbitLacks(Family fam, const isa::Row& r) {
    const std::string& key = r.form->key;
    if (key == "EX|af|af" || key == "LJP|x|nn" || key == "LCALL|x|nn") return true;
    if (fam == Family::Rabbit && key == "LD|r|r" && r.ops[0].reg == isa::R_E &&
        r.ops[1].reg == isa::R_E)
        return true;  // IDET
    // only the one-byte LD (nn),HL
    return key == "LD|(nn)|rr" && r.ops[1].reg == isa::R_HL;
}

// The zero-displacement spelling of a Rabbit displacement store.
const char* shorthandOf(const std::string& key) {
    // In all these keys the displacement belongs to the first operand, which drafts relies on when
    // it replaces op1 and fixes that operand's data byte.
    if (key == "LD|(sp+n)|hl" || key == "LD|(sp+n)|ix" || key == "LD|(sp+n)|iy") return "(SP)";
    if (key == "LD|(ix+d)|hl") return "(IX)";
    if (key == "LD|(iy+d)|hl") return "(IY)";
    if (key == "LD|(hl+d)|hl") return "(HL)";
    return nullptr;
}

// Collects the rows of one family in the order that later decides between equal sort keys:
// prefixes, description rows with their spellings, ALTD rows, then the hand-made encodings.
std::vector<Draft> drafts(Family fam) {
    std::vector<Draft> out;
    const isa::Description& d = fam == Family::Rabbit       ? isa::rabbit()
                                : fam == Family::Rabbit4000 ? isa::rabbit4000()
                                                            : isa::z80();
    isa::Cpu cpu = fam == Family::Rabbit       ? isa::cpus::kRabbit2000And3000A
                   : fam == Family::Rabbit4000 ? isa::Cpu::Rabbit4000
                   : fam == Family::Z180       ? isa::Cpu::Z180
                                               : isa::Cpu::Z80;
    bool rabbit = fam == Family::Rabbit || fam == Family::Rabbit4000;
    std::vector<Draft> altdRows;
    if (rabbit) {
        out.push_back(literalRow({isa::kAltdByte}, "ALTD", "", ""));
        out.push_back(literalRow({isa::kIoeByte}, "IOE", "", ""));
        out.push_back(literalRow({isa::kIoiByte}, "IOI", "", ""));
    }
    for (const isa::Row& r : d.rows) {
        // Z180 and Z80 read the same description, so this test is what keeps the Z180 instructions
        // out of the Z80 table.
        if (!isa::any(r.form->cpu & cpu)) continue;
        if (rabbit) {
            int primed = altdOperand(r);
            // Done before rabbitLacks can skip the row: LD E,E is dropped on the Rabbit 2000/3000,
            // while its form with E' behind ALTD is kept.
            if (primed >= 0) altdRows.push_back(altdOf(fam, r, primed));
            if (rabbitLacks(fam, r)) continue;
        }
        Draft base = draftOf(fam, r);
        const std::string& m = r.form->mnemonic;
        if (r.form->op[0].optional) {
            // The Rabbit 4000's table spells each encoding once (the line assembler supplies a
            // left-out A).
            Draft shortForm = base;
            // The second operand moves to first place, so a form with operands A,B gets the short
            // spelling B.
            shortForm.op1 = base.op2;
            shortForm.op2.clear();
            // Z180 and Z80 get both spellings, short first. The Rabbit 2000/3000 gets both except
            // for XOR, which is short alone; the Rabbit 4000 gets the long one, again with XOR
            // short alone.
            bool onlyLong = fam == Family::Rabbit4000 && m != "XOR";
            if (!onlyLong) out.push_back(shortForm);
            if (!(rabbit && m == "XOR")) out.push_back(base);
        } else if ((m == "CPL" || m == "NEG") && r.form->count == 0) {
            // Two rows for one encoding, the bare spelling first and then the one with A.
            out.push_back(base);
            base.op1 = "A";
            out.push_back(base);
        } else {
            if (rabbit)
                if (const char* s = shorthandOf(r.form->key)) {
                    Draft z = base;
                    int pos = dataPosition(*r.form, 1);
                    // The displacement becomes a fixed 0 and its mask bit is cleared. For a
                    // two-byte store with the displacement in byte 1, the mask goes from 2 to 0,
                    // so the row matches just that zero and the general row takes the other
                    // values.
                    z.bytes[pos] = 0;
                    z.mask &= ~(1u << pos);
                    z.op1 = s;
                    out.push_back(z);
                }
            out.push_back(base);
        }
    }
    out.insert(out.end(), altdRows.begin(), altdRows.end());
    if (fam == Family::Rabbit4000) return out;  // it has loads between the pairs of its own
    if (rabbit) {
        // LD between BC, DE and HL: two 8-bit loads, low register first.
        const isa::Reg pairs[3][3] = {{isa::R_BC, isa::R_B, isa::R_C},
                                      {isa::R_DE, isa::R_D, isa::R_E},
                                      {isa::R_HL, isa::R_H, isa::R_L}};
        for (const auto& dst : pairs)
            for (const auto& src : pairs) {
                // Skipping a pair loaded into itself leaves six rows.
                if (dst[0] == src[0]) continue;
                auto ld = [](isa::Reg a, isa::Reg b) {
                    // The 8-bit register load is 01 ddd sss. With the codes B 0, C 1, D 2 and E 3,
                    // LD BC,DE becomes LD C,E and LD B,D, the bytes 4B 42.
                    return static_cast<uint8_t>(0x40 | isa::r8Code(a) << 3 | isa::r8Code(b));
                };
                out.push_back(literalRow({ld(dst[2], src[2]), ld(dst[1], src[1])}, "LD",
                                         isa::regName(dst[0]), isa::regName(src[0])));
            }
    } else {
        out.push_back(literalRow({0xED, 0x6D}, "ADD", "HL", "A"));
        for (auto [prefix, index] : {std::pair<uint8_t, const char*>{0xDD, "IX"}, {0xFD, "IY"}}) {
            out.push_back(literalRow({prefix, 0xED, 0x6D}, "ADD", index, "A"));
            // The index register takes the third place, which HL has in the unprefixed
            // instructions.
            const char* regs[] = {"BC", "DE", index, "SP"};
            for (int i = 0; i < 4; ++i) {
                // SBC runs 42, 52, 62, 72 for the four registers, and ADC is 8 higher: 4A, 5A, 6A,
                // 7A.
                auto b = static_cast<uint8_t>(0x42 + 16 * i);
                out.push_back(literalRow({prefix, 0xED, b}, "SBC", index, regs[i]));
                out.push_back(
                    literalRow({prefix, 0xED, static_cast<uint8_t>(b + 8)}, "ADC", index, regs[i]));
            }
        }
    }
    return out;
}

// Finds a text or appends it, so the list can grow while rows are being built. The search starts
// at 1 because 0 means no operand, and existing indices stay valid since nothing is inserted or
// removed.
uint32_t indexOf(std::vector<std::string>& list, const std::string& text) {
    if (text.empty()) return 0;
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i] == text) return static_cast<uint32_t>(i);
    list.push_back(text);
    return static_cast<uint32_t>(list.size() - 1);
}

// Seeds the name lists, gathers the drafts, removes duplicates, sorts, and then turns texts into
// indices and fills the groups. The sort must come before the groups, which describe runs of
// adjacent rows.
InstructionSet build(Family fam) {
    InstructionSet set;
    bool r4k = fam == Family::Rabbit4000;
    set.name = r4k                    ? "Rabbit 4000/5000"
               : fam == Family::Rabbit ? "Rabbit 2000/3000"
               : fam == Family::Z180   ? "Z180"
                                       : "Z80";
    bool rabbit = fam == Family::Rabbit || r4k;
    set.prefixRule = set.fileStaticNames = rabbit;
    set.eitherAccumulatorSpelling = r4k;
    // Entry 0 of both lists is reserved, matching what indexOf returns for an empty text.
    set.mnemonics.push_back("");
    set.patterns.push_back("");
    const char* const* mnemonics = rabbit ? kRabbitMnemonics : kZ180Mnemonics;
    for (int i = 0; mnemonics[i]; ++i) {
        bool z180Only = false;
        for (int j = 0; kZ180Only[j]; ++j)
            z180Only = z180Only || std::strcmp(kZ180Only[j], mnemonics[i]) == 0;
        if (fam != Family::Z80 || !z180Only) set.mnemonics.push_back(mnemonics[i]);
    }
    const char* const* patterns = rabbit ? kRabbitPatterns : kZ180Patterns;
    for (int i = 0; patterns[i]; ++i) {
        bool z180Only =
            std::strcmp(patterns[i], "(*B2)") == 0 || std::strcmp(patterns[i], "*B2") == 0;
        if (fam != Family::Z80 || !z180Only) set.patterns.push_back(patterns[i]);
    }
    if (r4k) {
        for (int i = 0; kRabbit4000Mnemonics[i]; ++i)
            set.mnemonics.push_back(kRabbit4000Mnemonics[i]);
        for (int i = 0; kRabbit4000Patterns[i]; ++i) set.patterns.push_back(kRabbit4000Patterns[i]);
    }
    std::vector<Draft> all = drafts(fam);
    // One row per spelling of an encoding.
    std::vector<Draft> rows;
    std::set<std::string> seen;
    for (const Draft& d : all) {
        // The length is passed because opcode bytes may be 0, which would end a C string early.
        std::string key(reinterpret_cast<const char*>(d.bytes), d.length);
        for (uint32_t i = 0; i < d.length; ++i)
            if (d.mask & (1u << i)) key[i] = 0;
        // Mask and texts are part of the key, so two spellings of one encoding both survive. A
        // repeat of all of them is dropped, and the first one made stays.
        key += '|' + std::to_string(d.mask) + '|' + d.mnemonic + '|' + d.op1 + '|' + d.op2;
        if (seen.insert(key).second) rows.push_back(d);
    }
    // By length, then by the fixed bytes; a shorthand with more fixed bytes before its general
    // form; otherwise as made (short spellings first).
    auto sortKey = [](const Draft& d, uint32_t i) { return (d.mask & (1u << i)) ? 0 : d.bytes[i]; };
    std::stable_sort(rows.begin(), rows.end(), [&](const Draft& a, const Draft& b) {
        if (a.length != b.length) return a.length < b.length;
        for (uint32_t i = 0; i < a.length; ++i)
            if (sortKey(a, i) != sortKey(b, i)) return sortKey(a, i) < sortKey(b, i);
        // Data bytes sort as 0, so a zero-displacement shorthand ties with its general form on the
        // bytes. Its smaller mask, 0 bits against 1, puts it first; otherwise a search from the
        // front would meet the general row before it.
        return __builtin_popcount(a.mask) < __builtin_popcount(b.mask);
    });
    // The rows are sorted by length, so the last one is the longest. The extra group for index 0
    // is what InstructionSet::maxLength subtracts again.
    uint32_t maxLength = rows.empty() ? 0 : rows.back().length;
    set.groups.assign(maxLength + 1, {});
    for (const Draft& d : rows) {
        OpcodeEntry e;
        e.length = d.length;
        e.operandMask = d.mask;
        e.mnemonic = indexOf(set.mnemonics, d.mnemonic);
        e.operand1 = indexOf(set.patterns, d.op1);
        e.operand2 = indexOf(set.patterns, d.op2);
        e.flowKind = d.flow;
        std::memcpy(e.bytes, d.bytes, sizeof e.bytes);
        InstructionSet::Group& g = set.groups[d.length];
        // Taken before the push, so it is this row's own index. A length without rows keeps first
        // and count at 0.
        if (!g.count) g.first = static_cast<uint32_t>(set.rows.size());
        ++g.count;
        set.rows.push_back(e);
    }
    return set;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. C++
// makes the initialization of a local static run once even with several threads.
const InstructionSet& rabbitInstructionSet() {
    static const InstructionSet s = build(Family::Rabbit);
    return s;
}

const InstructionSet& rabbit4kInstructionSet() {
    static const InstructionSet s = build(Family::Rabbit4000);
    return s;
}

// Mnemonic and pattern indices belong to the set they came from: the Z80 lists are shorter, so an
// index taken here can name something else there.
const InstructionSet& z180InstructionSet() {
    static const InstructionSet s = build(Family::Z180);
    return s;
}

const InstructionSet& z80InstructionSet() {
    static const InstructionSet s = build(Family::Z80);
    return s;
}
