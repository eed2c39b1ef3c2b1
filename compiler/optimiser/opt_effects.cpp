// What each Rabbit instruction reads and writes, as the passes need it. Anything not modelled
// here counts as reading and writing everything, so an unknown line only ever costs an
// optimisation.
#include "optimiser.h"
#include "isa/isa.h"

#include <cctype>
#include <string>

namespace pelcor::opt {

namespace {

// Turns the text of one instruction into bit masks of the registers, flags and memory it reads,
// may write and is sure to overwrite. instructionEffects picks a case by mnemonic and fills the
// masks from the operands through operandRegisters, destination and plainRegister; prefixes come
// last, as they weaken what the case found. Doubt goes one way in each mask: reads and mayWrite
// may hold too much, mustWrite and setsAllFlags too little. flagsDeadAfter walks forward over
// these results to tell whether the flags are still wanted.
constexpr uint32_t kAll = 0x1FFF;
constexpr uint32_t kBC = kMaskB | kMaskC, kDE = kMaskD | kMaskE, kHL = kMaskH | kMaskL;
constexpr uint32_t kArgRegs = kRegs8;  // the first argument and the result live in A, HL, BCDE

bool isParen(std::string_view t) { return t.size() >= 2 && t.front() == '(' && t.back() == ')'; }

// Mask of a plain register name, including the names the index table does not hold.
uint32_t plainRegister(std::string_view t) {
    // Lowered first, so that "HL" and "hl" give the same mask. Text that names no register, such
    // as a number, ends as 0.
    std::string n;
    for (char c : t) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n.empty()) return 0;
    // A quoted name such as hl' goes under kMaskOther before the look-ups below could take it for
    // the main register.
    if (n.back() == '\'') return kMaskOther;
    int r = registerIndex(n);
    if (r != kRegNone) return registerMask(r);
    switch (isa::regByName(n)) {
    case isa::R_AF: return kMaskA | kMaskF;
    case isa::R_XPC:
    case isa::R_IP:
    case isa::R_EIR:
    case isa::R_IIR:
    case isa::R_SU: return kMaskOther;
    default: return 0;
    }
}

// Compares with single register bits, so a pair such as HL, F alone or an empty mask gives false.
bool is8bit(uint32_t m) {
    return m == kMaskA || m == kMaskB || m == kMaskC || m == kMaskD || m == kMaskE || m == kMaskH ||
           m == kMaskL;
}

// must stays 0 for a memory destination, as a store replaces some bytes of memory and not the
// whole.
struct Dest {
    uint32_t reads = 0, writes = 0, must = 0;
};

Dest destination(std::string_view t) {
    Dest d;
    if (isParen(t)) {
        // The registers of a store's address are read, not written: "(hl)" gives reads of H and L
        // and a write of memory.
        d.reads = operandRegisters(t) & ~kMaskMem;
        d.writes = kMaskMem;
    } else {
        d.writes = plainRegister(t);
        if (d.writes == kMaskOther)
            d.writes |= kMaskMem;  // xpc and kin change the memory view
        else
            d.must = d.writes;
    }
    return d;
}

bool in(std::string_view m, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (m == n) return true;
    return false;
}

}  // namespace

// An operand in parentheses is a memory access plus the registers of its address, so "(hl+2)"
// gives kMaskMem, H and L.
uint32_t operandRegisters(std::string_view t) {
    if (!isParen(t)) return plainRegister(t);
    uint32_t m = kMaskMem;
    std::string_view s = t.substr(1, t.size() - 2);
    for (size_t i = 0; i < s.size();) {
        if (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '@' ||
            s[i] == '$') {
            // The whole name is taken before the look-up, so that the letters of a symbol such as
            // _table are not read as registers one by one.
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' ||
                                    s[j] == '@' || s[j] == '$' || s[j] == '#'))
                ++j;
            m |= plainRegister(s.substr(i, j - i)) & ~kMaskF;
            i = j;
        } else {
            ++i;
        }
    }
    return m;
}

Effects instructionEffects(const OptCode& it) {
    Effects e;
    auto unknown = [&] {
        e.reads = e.mayWrite = kAll;
        // Claiming an overwrite here would let an earlier value that is still needed pass for
        // dead.
        e.mustWrite = 0;
        e.unknown = true;
        return e;
    };
    if (it.raw || !it.isInstruction()) return unknown();
    const std::string_view m = it.mnemonic();
    const std::string_view a = it.op1Text();
    const std::string_view b = it.op2Text();
    // Relies on the kinds for one and two operands following kInstr0 in order.
    const int ops = it.kind - kInstr0;

    if (m == "ld" || m == "ldp") {
        if (ops != 2) return unknown();
        Dest d = destination(a);
        e.reads = operandRegisters(b) | d.reads;
        if (m == "ldp") e.reads |= kMaskA;
        e.mayWrite = d.writes;
        // A register that is also a source does not count as overwritten: "ld hl,(hl)" leaves
        // mustWrite 0, "ld hl,de" gives H and L.
        e.mustWrite = d.must & ~e.reads;
    } else if (m == "push") {
        e.reads = plainRegister(a) | kMaskSP;
        e.mayWrite = kMaskSP | kMaskMem;
    } else if (m == "pop") {
        e.reads = kMaskSP | kMaskMem;
        e.mayWrite = plainRegister(a) | kMaskSP;
        e.mustWrite = plainRegister(a);
    } else if (m == "ex") {
        e.reads = operandRegisters(a) | operandRegisters(b);
        e.mayWrite =
            (isParen(a) ? kMaskMem : plainRegister(a)) | (isParen(b) ? kMaskMem : plainRegister(b));
    } else if (m == "exx") {
        e.reads = e.mayWrite = kBC | kDE | kHL | kMaskOther;
    } else if (m == "inc" || m == "dec") {
        if (ops != 1) return unknown();
        if (isParen(a)) {
            e.reads = operandRegisters(a);
            e.mayWrite = kMaskMem | kMaskF;
        } else {
            uint32_t r = plainRegister(a);
            if (!r) return unknown();
            e.reads = r;
            // "inc b" may write B and F, "inc hl" just H and L. setsAllFlags stays false in both
            // cases, as the carry survives.
            e.mayWrite = r | (is8bit(r) ? static_cast<uint32_t>(kMaskF) : 0u);
        }
    } else if (in(m, {"add", "adc", "sub", "sbc", "and", "or", "xor", "cp"})) {
        // With one operand the accumulator is implied: "sub b" is handled as "sub a,b".
        std::string_view dst = ops == 2 ? std::string_view(a) : std::string_view("a");
        std::string_view src = ops == 2 ? std::string_view(b) : std::string_view(a);
        if (ops == 0) return unknown();
        uint32_t d = plainRegister(dst);
        if (!d) return unknown();
        e.reads = d | operandRegisters(src);
        if (m == "adc" || m == "sbc") e.reads |= kMaskF;
        // cp drops its result, so "cp b" reads A and B but writes the flags alone.
        e.mayWrite = (m == "cp" ? 0 : d) | kMaskF;
        // A 16-bit "add hl,de" leaves some flags as they were, so the old ones may still matter
        // after it.
        e.setsAllFlags = d == kMaskA;
    } else if (m == "neg") {
        e.reads = kMaskA;
        e.mayWrite = kMaskA | kMaskF;
        e.setsAllFlags = true;
    } else if (m == "cpl") {
        e.reads = kMaskA;
        e.mayWrite = kMaskA | kMaskF;
    } else if (in(m, {"rla", "rra", "rlca", "rrca"})) {
        e.reads = e.mayWrite = kMaskA | kMaskF;
    } else if (in(m, {"rl", "rr", "rlc", "rrc", "sla", "sra", "srl", "bool"})) {
        if (ops != 1) return unknown();
        uint32_t r = operandRegisters(a);
        if (!r) return unknown();
        // F counts as read for the whole group, though "sla" takes no carry in; the cost is at
        // most a missed optimisation.
        e.reads = r | kMaskF;
        e.mayWrite = (isParen(a) ? kMaskMem : r) | kMaskF;
    } else if (m == "mul") {
        e.reads = kBC | kDE;
        e.mayWrite = kHL | kBC;
        e.mustWrite = kHL;
    } else if (in(m, {"ldi", "ldd", "ldir", "lddr", "lsidr", "lsddr", "lsir", "lsdr", "ldisr",
                      "lddsr"})) {
        e.reads = kBC | kDE | kHL | kMaskMem;
        e.mayWrite = kBC | kDE | kHL | kMaskMem | kMaskF;
    } else if (in(m, {"set", "res", "bit"})) {
        if (ops != 2) return unknown();
        e.reads = operandRegisters(b);
        if (m == "bit")
            e.mayWrite = kMaskF;
        else
            e.mayWrite = isParen(b) ? kMaskMem : plainRegister(b);
    } else if (in(m, {"call", "lcall", "rst", "syscall"})) {
        // Arguments travel in registers and flags may survive the callee: nothing is known to
        // be overwritten.
        e.call = true;
        e.reads = kArgRegs | kMaskSP | kMaskMem | kMaskIX | kMaskIY;
        e.mayWrite = kAll;
    } else if (in(m, {"ret", "reti", "lret", "retf", "jp", "jr", "ljp", "djnz"})) {
        // The target is not followed, so whatever runs there may read or change everything.
        e.endsFlow = true;
        e.reads = kAll;
        e.mayWrite = kAll;
    } else if (m == "scf") {
        e.mayWrite = kMaskF;
    } else if (m == "ccf") {
        e.reads = e.mayWrite = kMaskF;
    } else if (m == "nop") {
    } else if (in(m, {"ipset", "ipres"})) {
        e.mayWrite = kMaskOther;
    } else {
        return unknown();
    }
    if (it.prefix) {
        // An alternate destination or an I/O access: what it may write is forgotten, nothing is
        // known to be overwritten, and an I/O operand is never a known memory value.
        e.mustWrite = 0;
        e.setsAllFlags = false;
        if (it.prefix & (kIoi | kIoe)) {
            e.reads |= kMaskOther;
            if (e.mayWrite & kMaskMem) e.mayWrite |= kMaskOther;
        }
        if (it.prefix & kAltd) e.mayWrite |= kMaskOther;
    }
    return e;
}

// True when the flags are set anew, or a plain return comes, before something reads them. After
// "dec b", the lines "ld a,c" and "or a" give true at the "or". A label, an unknown line or the
// end of the list gives false, since the code beyond might still test the flags.
bool Optimizer::flagsDeadAfter(size_t index) const {
    for (size_t i = index + 1; i < code.size(); ++i) {
        const OptCode& c = *code[i];
        if (c.deleted) continue;
        if (!c.isInstruction()) return false;
        // Compiled functions return their value in registers, never in the flags.
        if (!c.raw && !c.prefix && c.kind == kInstr0 &&
            (c.mnemonic() == "ret" || c.mnemonic() == "lret"))
            return true;
        Effects e = instructionEffects(c);
        // The read test must come before the setsAllFlags test: "adc a,b" renews the flags but
        // takes the old carry in first.
        if (e.unknown || e.endsFlow || (e.reads & kMaskF)) return false;
        if (e.setsAllFlags) return true;
    }
    return false;
}

}  // namespace pelcor::opt
