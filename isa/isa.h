#pragma once
// Instruction-set descriptions of the processor families the tools target. A description is
// constant data and pure functions over it: registers, conditions, the processor sets, the
// operand forms of every mnemonic with their sizes and clock cycles, and encode, decode and print
// for one form. It keeps no state and reports nothing itself; assemblers, disassemblers and code
// generators put their own diagnostics and bookkeeping around it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace isa {

// Processors, one bit each, so that a form names the set of processors that have it.
enum class Cpu : uint32_t {
    None = 0,
    Rabbit2000 = 1,
    Rabbit3000A = 2,
    Rabbit4000 = 4,
    Rabbit5000 = 8,
    Z80 = 16,
    Z180 = 32,
};
constexpr Cpu operator|(Cpu a, Cpu b) { return Cpu(uint32_t(a) | uint32_t(b)); }
constexpr Cpu operator&(Cpu a, Cpu b) { return Cpu(uint32_t(a) & uint32_t(b)); }
constexpr bool any(Cpu c) { return c != Cpu::None; }

// The processor sets that forms and selections are written with.
namespace cpus {
constexpr Cpu kRabbit2000AndLater =
    Cpu::Rabbit2000 | Cpu::Rabbit3000A | Cpu::Rabbit4000 | Cpu::Rabbit5000;
constexpr Cpu kRabbit3000AAndLater = Cpu::Rabbit3000A | Cpu::Rabbit4000 | Cpu::Rabbit5000;
constexpr Cpu kRabbit4000AndLater = Cpu::Rabbit4000 | Cpu::Rabbit5000;
// What the assembler selects: the Rabbit 2000, the Rabbit 3000A, or both (the default).
constexpr Cpu kRabbit2000 = Cpu::Rabbit2000;
constexpr Cpu kRabbit3000A = Cpu::Rabbit3000A;
constexpr Cpu kRabbit2000And3000A = Cpu::Rabbit2000 | Cpu::Rabbit3000A;
constexpr Cpu kZ80 = Cpu::Z80 | Cpu::Z180;
constexpr Cpu kZ180 = Cpu::Z180;
}  // namespace cpus

// Registers and conditions. The codes are the assembler's register tokens.
enum Reg : int {
    kNoReg = 0,
    R_A = 0x8301,
    R_B,
    R_C,
    R_D,
    R_E,
    R_H,
    R_L,
    R_B_ALT = 0x8308,
    R_C_ALT,
    R_D_ALT,
    R_E_ALT,
    R_H_ALT,
    R_L_ALT,
    R_AF = 0x830E,
    R_BC,
    R_DE,
    R_HL,
    R_IX,
    R_IY,
    R_SP,
    R_A_ALT,
    R_XPC,
    R_IP,
    R_EIR,
    R_IIR,
    C_NZ = 0x831A,
    C_Z,
    C_NC,
    C_NV,
    C_V = 0x831F,
    C_P = 0x8322,
    C_M = 0x8324,
    R_AF_ALT = 0x8325,
    R_BC_ALT,
    R_DE_ALT,
    R_HL_ALT,
    R_SU,
    // Z80 family only
    R_I = 0x8340,
    R_R,
    C_PO,
    C_PE,
};

// The register or condition a name stands for (upper or lower case; synonyms NE, EQ, GE, LT of
// the Rabbit conditions included), kNoReg for none.
Reg regByName(std::string_view name);
const char* regName(Reg r);  // upper case, "A'" for the alternates
Reg altOf(Reg r);            // the alternate register, kNoReg when it has none
Reg plainOf(Reg alt);        // the main register of an alternate, itself otherwise
bool isCondition(Reg r);
int condCode(Reg r);  // bits 3-5 of a conditional opcode, -1 for none
Reg condOfCode(int code);
int r8Code(Reg r);  // B 0 .. L 5, A 7; -1 for none
// The operand class a register name gives in a source line; `alternate` for a name written with
// its prime, whose register is altOf(r). 0 for a register no form takes.
int registerOperandClass(Reg r, bool alternate);
Reg r8OfCode(int code);
int pairCode(Reg r, bool afForSp);  // BC 0, DE 1, HL 2, SP (or AF) 3; -1 for none
Reg pairOfCode(int code, bool afForSp);

// What an operand pattern of a form takes.
enum PatternKind {
    S_NONE,
    S_R,
    S_REG,
    S_RR,
    S_QQ,
    S_IND,
    S_MEM,
    S_IDX,
    S_IDX0,
    S_HLD,
    S_SPN,
    S_IMM,
    S_CC,
    S_JC,
    S_PORT,  // (n): a port byte
    S_LIT,   // a literal number (IM 0)
    S_TEXT,  // literal operand text (the Rabbit 4000's registers and modes), a data field inside
};

struct Pattern {
    PatternKind kind = S_NONE;
    Reg reg = kNoReg;  // S_REG, S_IND, S_IDX, S_IDX0
    int cls = 0;       // the operand class it takes
    bool optional = false;
    char imm = 0;      // S_IMM: n w e b r(st) R(st of the Z80) i(pn) x p; S_CC: z with PO and PE
    int literal = 0;   // S_LIT
    bool condition = false;  // S_TEXT naming a condition
    std::string text;        // as written in the form
};

// One byte of a form's template: a literal with register or value fields ORed in, or data.
struct ByteToken {
    bool data = false;
    uint8_t literal = 0;
    struct Field {
        int operand;  // 1 or 2
        int shift;
    };
    std::vector<Field> fields;
    char kind = 0;    // data: n w d u e x p, and t l f r of the Rabbit 4000
    int operand = 0;  // data: 1 or 2
    int size = 1;     // data: bytes it fills (w 2, p 3, t 3, l 4, f 4, r 2)
};

// Clock cycles of a form on one processor; a count of 0: none known.
struct Cycles {
    unsigned count = 0;  // a conditional form's when the condition holds, a repeating block
                         // form's for one iteration
    unsigned notTaken = 0;      // a conditional form's when the condition fails
    unsigned perIteration = 0;  // a repeating block form's for each further iteration
    // What one execution cost: the condition held or not, and how often a block form repeated.
    unsigned of(bool taken, unsigned iterations = 1) const {
        return (taken ? count : notTaken) + (iterations > 1 ? (iterations - 1) * perIteration : 0);
    }
};

// A row of a family's cycle table (the isa/*_cycles.def files), ends with a null form.
struct CycleRow {
    const char* form;  // "mnemonic|first|second" as in the form lines
    unsigned count, notTaken, perIteration;
};

struct Form {
    std::string mnemonic;
    Pattern op[2];
    int count = 0;        // operands
    Cpu cpu = Cpu::None;  // processors that have it
    int prefixes = 0;     // 0x08 ALTD, 0x30 IOE/IOI allowed
    std::string key;      // "mnemonic|first|second", the key of its clock cycles
    bool conditional = false;
    unsigned cycles = 0;  // low byte the count, second byte the count when the condition fails
    Cycles clocks;        // on the family's main processor (the Z80 in z80())
    Cycles z180Clocks;    // z80() only: on the Z180
    const Cycles& clocksOn(Cpu c) const { return c == Cpu::Z180 ? z180Clocks : clocks; }
    std::vector<ByteToken> bytes;
    int size = 0;  // bytes without prefixes
};

// An operand as given to encode or found by decode. An unknown value (one that only the linker
// knows) leaves its bytes to the caller.
struct Operand {
    bool present = false;
    Reg reg = kNoReg;
    uint32_t value = 0;
    bool known = true;
};

// A data field whose value was unknown: the caller fills `size` bytes at `offset`.
struct Hole {
    int offset;
    int size;
    char kind;     // n w d u e x p as in the template; 'c' a value ORed into the opcode byte
    int operand;   // 1 or 2
    uint8_t byte;  // 'c': the opcode byte with the other fields already in
};

// A few items kept in place: every instruction an assembler writes is encoded, and a heap
// allocation for its handful of bytes would cost more than the encoding.
template <typename T, size_t N>
class Few {
public:
    using value_type = T;
    using iterator = const T*;
    using const_iterator = const T*;
    // Forms fit by construction (a test holds every description to the capacities below).
    void push_back(const T& v) {
        if (n_ < N) items_[n_++] = v;
    }
    void append(size_t count, const T& v) {
        while (count--) push_back(v);
    }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const T& operator[](size_t i) const { return items_[i]; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + n_; }
    friend bool operator==(const Few& a, const std::vector<T>& b) {
        return a.n_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    T items_[N] = {};
    size_t n_ = 0;
};

// The most bytes and byte tokens of a form in any description.
inline constexpr size_t kMaxFormBytes = 8;
inline constexpr size_t kMaxFormTokens = 4;

struct Encoding {
    Few<uint8_t, kMaxFormBytes> bytes;
    Few<Hole, kMaxFormTokens> holes;
    bool outOfRange = false;  // a relative branch whose displacement does not fit
};

// The bytes of one form (no prefixes). `end` is the address after the instruction with its
// prefixes, for relative branches. Values are stored as given: range checks are the caller's.
Encoding encode(const Form& f, const Operand ops[2], uint32_t end);

// The field value of an operand for a register or value field in an opcode byte.
int fieldCode(const Pattern& p, const Operand& o);

// One concrete encoding of a form: every register and value field in an opcode byte chosen, the
// data bytes open. The decoder's index.
struct Row {
    const Form* form = nullptr;
    int length = 0;
    uint8_t fixed[8] = {};
    uint8_t mask[8] = {};  // 0xFF where the byte is fixed, 0 where it carries data
    Operand ops[2];        // the chosen registers and field values
};

// A family's description: its forms in table order, grouped by mnemonic.
struct Description {
    std::string name;
    std::vector<std::string> mnemonics;  // in table order; prefixes included
    std::vector<Form> forms;
    std::vector<std::string> prefixMnemonics;  // "ALTD", "IOE", "IOI" on the Rabbit
    // Forms of one mnemonic (upper case), in table order.
    std::vector<const Form*> formsOf(std::string_view mnemonic) const;
    const Form* formByKey(std::string_view key) const;
    std::vector<Row> rows;  // every concrete encoding, in table order
    // Indices into rows, in table order: by the first byte the rows whose second byte is not
    // fixed (or that have one byte), and by the first two bytes the others. The decoder's index.
    std::vector<std::vector<uint32_t>> rowsByByte;
    std::unordered_map<uint16_t, std::vector<uint32_t>> rowsByTwoBytes;
    // Indices into forms by mnemonic, in table order: the compiler sizes every instruction it
    // writes by its forms.
    std::unordered_map<std::string, std::vector<uint32_t>> formsByMnemonic;
};

// Fills the rows of a description from its forms.
void indexRows(Description& d);

// Sets the clock cycles of the forms from firstForm on that a table names (member: Form::clocks
// or Form::z180Clocks); Form::cycles follows Form::clocks.
void applyCycles(Description& d, const CycleRow* table, Cycles Form::*member,
                 size_t firstForm = 0);

// One decoded instruction.
struct Decoded {
    const Form* form = nullptr;
    Operand ops[2];
    int prefixes = 0;  // 0x08 ALTD, 0x10 IOE, 0x20 IOI
    int length = 0;    // with the prefixes
};

// Decodes the instruction at `code` (n bytes readable) for the processors `cpu`. `address` is
// where it stands, for relative branches. No form: length 0.
Decoded decode(const Description& d, const uint8_t* code, size_t n, Cpu cpu, uint32_t address);

// The instruction in the assembler's syntax: upper-case mnemonic and registers, numbers in hex
// with an H suffix, relative branches as their target address.
std::string print(const Decoded& insn);

// The Z80 family: the Z80 and the Z180.
const Description& z80();

// The bytes an instruction line in the assembler's syntax takes ("ld hl,(sp+4)", prefixes and
// the forms the assembler builds of others included), without evaluating its expressions; -1
// when no form takes it.
int lineSize(const Description& d, std::string_view line);

// Parses a form line of the table language (see rabbit_forms.def).
Form parseForm(std::string_view line);
// The bytes a data token of this kind fills.
int dataSize(char kind);

}  // namespace isa
