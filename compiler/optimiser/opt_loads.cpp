// Register tracking and load elimination inside one basic block.
#include "optimiser.h"

#include <array>
#include <cstdlib>

namespace pelcor::opt {

namespace {

// A None value compares unequal to everything, itself included, so two unknown registers are not
// taken as equal. The width takes part too: an 8-bit 5 does not match a 16-bit 5.
struct Value {
    enum Kind { None, Num, Reg, Mem, Text } kind = None;
    long num = 0;
    int reg = kRegNone;
    std::string text;
    int width = 1;
    bool operator==(const Value& o) const {
        if (kind != o.kind || width != o.width) return false;
        switch (kind) {
        case None: return false;
        case Num: return num == o.num;
        case Reg: return reg == o.reg;
        default: return text == o.text;
        }
    }
};

// Relies on the index order: A to L come first, then the pairs and 16-bit registers from kRegBC
// on.
int widthOf(int r) { return r >= kRegBC ? 2 : 1; }

int pairOf(int r) {
    switch (r) {
    case kRegB:
    case kRegC: return kRegBC;
    case kRegD:
    case kRegE: return kRegDE;
    case kRegH:
    case kRegL: return kRegHL;
    default: return kRegNone;
    }
}

// Leaves hi and lo untouched when it returns false, which happens for single registers and for SP,
// IX and IY.
bool halves(int pair, int& hi, int& lo) {
    switch (pair) {
    case kRegBC:
        hi = kRegB;
        lo = kRegC;
        return true;
    case kRegDE:
        hi = kRegD;
        lo = kRegE;
        return true;
    case kRegHL:
        hi = kRegH;
        lo = kRegL;
        return true;
    default: return false;
    }
}

// The register-tracking record of one block walk (what each register is known to hold).
struct OptReg {
    std::array<Value, kRegCount> known;

    // Needed wherever control may arrive from elsewhere or a call may have run.
    void forgetAll() {
        for (auto& v : known) v = Value{};
    }
    void forgetMemory() {
        for (auto& v : known)
            if (v.kind == Value::Mem) v = Value{};
    }
    // A write to r also spoils facts stored under other registers. After a write to L, the entries
    // for L and HL go, and so do a copy of L held in B and an "(hl)" value held in A. H keeps its
    // entry, as its bits did not change.
    void forgetRegister(int r) {
        uint32_t m = registerMask(r);
        known[r] = Value{};
        int hi, lo;
        if (halves(r, hi, lo)) known[hi] = known[lo] = Value{};
        int p = pairOf(r);
        if (p != kRegNone) known[p] = Value{};
        // Catches the indirect users: registers recorded as copies of r, and memory values whose
        // address text mentions it.
        for (auto& v : known) {
            if (v.kind == Value::Reg && (registerMask(v.reg) & m)) v = Value{};
            if (v.kind == Value::Mem && (operandRegisters(v.text) & m)) v = Value{};
        }
    }
    // Errs towards forgetting: a mask with H alone also matches HL, and forgetting HL clears L as
    // well. Memory values go only when the mask has kMaskMem.
    void forgetMask(uint32_t mask) {
        for (int r = 0; r < kRegCount; ++r)
            if (registerMask(r) & mask) forgetRegister(r);
        if (mask & kMaskMem) forgetMemory();
    }
    // The old facts must go before the new one is stored, or copies of the former value would
    // survive. Because of that clearing, v must not refer to an entry of known.
    void set(int r, const Value& v) {
        forgetRegister(r);
        // After "ld l,(hl)" the text "(hl)" names another address, so the value is dropped and L
        // stays unknown. The next test does the same for a register described by itself.
        if (v.kind == Value::Mem && (operandRegisters(v.text) & registerMask(r))) return;
        if (v.kind == Value::Reg && (registerMask(v.reg) & registerMask(r))) return;
        known[r] = v;
        int hi, lo;
        // A constant pair makes both halves known: 0x1234 in HL gives H = 0x12 and L = 0x34.
        // Nothing is joined the other way, so loading both halves leaves the pair unknown.
        if (v.kind == Value::Num && halves(r, hi, lo)) {
            known[hi] = Value{Value::Num, (v.num >> 8) & 0xFF, kRegNone, {}, 1};
            known[lo] = Value{Value::Num, v.num & 0xFF, kRegNone, {}, 1};
        }
    }
    // Describes what an operand yields right now. For a register it prefers the value already
    // known for it, so facts pass through chains of copies; otherwise the result is a copy of that
    // register. The kind stays None for an empty text or a prefixed instruction.
    Value valueOf(const OptCode& c, std::string_view text, const OptOperand& op, int width) {
        Value v;
        v.width = width;
        if (op.kind == 1) {
            if (known[op.reg].kind != Value::None) return known[op.reg];
            v.kind = Value::Reg;
            v.reg = op.reg;
            v.width = widthOf(op.reg);
            return v;
        }
        if (op.isNumber) {
            v.kind = Value::Num;
            // Cut to the width of the destination, so that 0x1FF loaded into an 8-bit register
            // compares equal to 0xFF.
            v.num = op.value & (width == 1 ? 0xFF : 0xFFFF);
            return v;
        }
        if (text.empty() || c.prefix) return v;
        // A leading parenthesis separates memory contents, which a store can change, from a
        // symbolic constant, which forgetMemory leaves alone.
        v.kind = text.front() == '(' ? Value::Mem : Value::Text;
        v.text = std::string(text);
        return v;
    }
    // Follows "ex de,hl" without losing facts: the entries trade places, then references to the
    // exchanged registers are renamed. If BC was a copy of DE, it is a copy of HL afterwards.
    void exchangeDeHl() {
        std::swap(known[kRegDE], known[kRegHL]);
        std::swap(known[kRegD], known[kRegH]);
        std::swap(known[kRegE], known[kRegL]);
        auto swapReg = [](int r) {
            switch (r) {
            case kRegD: return static_cast<int>(kRegH);
            case kRegH: return static_cast<int>(kRegD);
            case kRegE: return static_cast<int>(kRegL);
            case kRegL: return static_cast<int>(kRegE);
            case kRegDE: return static_cast<int>(kRegHL);
            case kRegHL: return static_cast<int>(kRegDE);
            default: return r;
            }
        };
        for (auto& v : known) {
            if (v.kind == Value::Reg) v.reg = swapReg(v.reg);
            // The address text is not rewritten, so a value read through one of the four exchanged
            // registers has to be forgotten.
            if (v.kind == Value::Mem &&
                (operandRegisters(v.text) & (kMaskD | kMaskE | kMaskH | kMaskL)))
                v = Value{};
        }
    }
};

// Matches the operand text exactly, and only for an unprefixed, parsed two-operand load.
bool isLoadOf(const OptCode& c, const char* dst, const char* src) {
    return c.isInstruction() && !c.raw && !c.prefix && c.mnemonic() == "ld" && c.kind == kInstr2 &&
           c.op1Text() == dst && c.op2Text() == src;
}

}  // namespace

// Walks the items from `from` up to `to` in order, keeping in an OptReg what each register holds,
// and removes or shortens loads and logic instructions that would change nothing. Removed items
// stay in the list marked as deleted, so indices hold; inserted ones push `to` forward for the
// caller. Returns whether anything changed.
bool Optimizer::eliminateLoads(size_t from, size_t& to) {
    bool anyChange = false;
    auto remove = [&](OptCode& c) { dropItem(c); };
    auto rewrite = [&](OptCode& c, int size, const std::string& text) {
        // The byte total is corrected while c.size still has the old size.
        totalBytes += size - c.size;
        int pos = c.linePos;
        c.parse(text);
        c.linePos = pos;
        c.size = size;
        addrDirty_ = true;
    };
    // True when a later instruction of the block overwrites all of `mask` before reading it.
    auto deadLoad = [&](size_t i, uint32_t mask) {
        for (size_t j = i + 1; j < to && j < code.size(); ++j) {
            const OptCode& c = *code[j];
            if (c.deleted) continue;
            if (!c.isInstruction()) return false;
            Effects e = instructionEffects(c);
            if (e.unknown || e.call || e.endsFlow || (e.reads & mask)) return false;
            mask &= ~e.mustWrite;
            if (!mask) return true;
        }
        return false;
    };

    // Each round starts with nothing known and walks the whole range again, since one removal can
    // make another possible. It ends with the first round that changes nothing, or at
    // iterationLimit.
    for (int round = 0; round < iterationLimit; ++round) {
        bool changed = false;
        OptReg reg;
        for (size_t i = from; i < to && i < code.size(); ++i) {
            OptCode& c = *code[i];
            if (c.deleted || c.kind == kPlaceholder) continue;
            if (c.kind == kLabel) {
                // A label inside a block is reached from one jump with this same state; one
                // that more jumps or data name may bring anything.
                auto& l = static_cast<OptLabel&>(c);
                if (l.refCount != 1 || l.locked) reg.forgetAll();
                continue;
            }
            if (c.kind == kReturnPoint || c.kind == kCallLabel) {
                reg.forgetAll();
                continue;
            }
            // A plain jump writes no register, so the facts still hold on the path that falls
            // through.
            if (c.kind == kJump) {
                if (static_cast<OptJumpCode&>(c).isCall()) reg.forgetAll();
                continue;
            }
            Effects e = instructionEffects(c);
            if (c.raw || c.prefix || c.size == 0 || e.unknown) {
                // Left alone, but what it may write is no longer known ("ioi ld a,(port)").
                if (e.unknown)
                    reg.forgetAll();
                else
                    reg.forgetMask(e.mayWrite);
                continue;
            }
            const std::string_view m = c.mnemonic();
            if (m == "ld" && c.kind == kInstr2) {
                if (c.op1Text() == c.op2Text() && c.op1.kind == 1) {
                    remove(c);
                    changed = true;
                    continue;
                }
                if (c.op1.kind != 1) {
                    // Two different address texts can mean the same byte, so a store that reports
                    // writing memory drops every remembered memory value, not just a matching one.
                    reg.forgetMask(e.mayWrite);
                    // After a store the register holds what the memory now holds, so reading it
                    // back ("ld (ix-1),a" then "ld a,(ix-1)") needs no load.
                    if (c.op2.kind == 1 && !c.op2.isNumber && c.op1Text().size() > 2 &&
                        c.op1Text().front() == '(' && c.op1Text().back() == ')') {
                        int r = c.op2.reg;
                        // What the register was known to hold already (a number, a copy) stays.
                        if ((r <= kRegL || r == kRegBC || r == kRegDE || r == kRegHL) &&
                            reg.known[r].kind == Value::None) {
                            Value stored;
                            stored.kind = Value::Mem;
                            stored.text = std::string(c.op1Text());
                            stored.width = widthOf(r);
                            // When the address uses the stored register itself, as in "ld (hl),l",
                            // set records nothing.
                            reg.set(r, stored);
                        }
                    }
                    continue;
                }
                int d = c.op1.reg;
                uint32_t dmask = registerMask(d);
                // The tracked state needs no update here: with the load gone, the register keeps
                // the value it had before.
                if (d != kRegSP && d != kRegIX && deadLoad(i, dmask)) {
                    remove(c);
                    changed = true;
                    continue;
                }
                Value v = reg.valueOf(c, c.op2Text(), c.op2, widthOf(d));
                // The destination may hold the value in several ways. After "ld b,a", a second "ld
                // b,a" finds equal values, while "ld a,b" finds that B is itself a copy of A, the
                // destination.
                bool holds = v.kind != Value::None && reg.known[d] == v;
                if (!holds && v.kind == Value::Reg && v.reg == d) holds = true;
                if (!holds && c.op2.kind == 1 && reg.known[c.op2.reg].kind == Value::Reg &&
                    reg.known[c.op2.reg].reg == d)
                    holds = true;
                if (!holds && c.op2.kind == 1 && reg.known[d].kind == Value::Reg &&
                    reg.known[d].reg == c.op2.reg)
                    holds = true;
                if (holds) {
                    remove(c);
                    changed = true;
                    continue;
                }
                // Another 8-bit register with the same value replaces a longer load by a one-byte
                // copy: with 5 known in B, "ld a,5" becomes "ld a,b". The names table must follow
                // the register index order.
                if (d <= kRegL && c.size > 1 && v.kind != Value::None && v.kind != Value::Reg) {
                    int from8 = kRegNone;
                    for (int r = kRegA; r <= kRegL && from8 == kRegNone; ++r)
                        if (r != d && reg.known[r] == v) from8 = r;
                    if (from8 != kRegNone) {
                        static const char* const names[] = {"a", "b", "c", "d", "e", "h", "l"};
                        rewrite(c, 1, std::string("\tld\t") + names[d] + "," + names[from8]);
                        changed = true;
                        reg.set(d, v);
                        continue;
                    }
                }
                if (v.kind == Value::Num && reg.known[d].kind == Value::Num && d <= kRegHL &&
                    d != kRegSP) {
                    long diff = v.num - reg.known[d].num;
                    long n = std::labs(diff);
                    int target = d;
                    // Each step costs one byte, so n steps pay off only below the size of the
                    // load. With HL at 0x1234, a three-byte "ld hl,0x1236" becomes two "inc l".
                    bool ok = n > 0 && n < c.size;
                    if (ok && d >= kRegBC) {
                        int hi = d, lo = d;
                        halves(d, hi, lo);
                        target = lo;
                        // Only the low half is stepped and no carry reaches the high one, so both
                        // numbers need the same high byte. Going from 0x12FF to 0x1300 is
                        // therefore refused.
                        ok = (v.num & 0xFF00) == (reg.known[d].num & 0xFF00);
                    }
                    // An 8-bit inc/dec changes the flags, a load does not.
                    if (ok && flagsDeadAfter(i)) {
                        static const char* const names[] = {"a", "b", "c", "d", "e", "h", "l"};
                        std::string text =
                            std::string(diff > 0 ? "\tinc\t" : "\tdec\t") + names[target];
                        rewrite(c, 1, text);
                        // The first step reuses the load's own item and the other n - 1 are
                        // inserted behind it. The block is set by hand because insertInstruction
                        // takes it from the item that follows, which may belong to the next block.
                        // Moving i skips the new items; c stays valid, as the list holds pointers.
                        for (long k = 1; k < n; ++k) {
                            OptCode* extra = insertInstruction(i + 1, 1, text);
                            extra->block = c.block;
                            ++to;
                            ++i;
                        }
                        reg.set(d, v);
                        changed = true;
                        continue;
                    }
                }
                reg.set(d, v);
                continue;
            }
            // The operand is in memory, so any remembered memory value may be out of date.
            if ((m == "inc" || m == "dec") && c.op1.kind != 1) {
                reg.forgetMemory();
                reg.forgetMask(e.mayWrite);
                continue;
            }
            if ((m == "or" || m == "and" || m == "xor") &&
                (c.kind == kInstr1 || (c.kind == kInstr2 && c.op1Text() == "a"))) {
                const OptOperand& src = c.kind == kInstr1 ? c.op1 : c.op2;
                const std::string_view st = c.kind == kInstr1 ? c.op1Text() : c.op2Text();
                Value a = reg.known[kRegA];
                Value s = reg.valueOf(c, st, src, 1);
                bool unchanged = false;
                // "or a" and "and a" leave A as it is; "xor a" does so only when A is already 0.
                if (src.kind == 1 && src.reg == kRegA) {
                    unchanged = m != "xor" || (a.kind == Value::Num && a.num == 0);
                } else if (s.kind == Value::Num) {
                    if (m == "or" || m == "xor")
                        unchanged = s.num == 0;
                    else
                        unchanged = s.num == 0xFF;
                    // With A known, the operand may be harmless without being neutral: "or 5" on
                    // 0x0F gives 0x0F, and "and 0x0F" on 5 gives 5.
                    if (!unchanged && a.kind == Value::Num)
                        unchanged = m == "or"    ? (a.num | s.num) == a.num
                                    : m == "and" ? (a.num & s.num) == a.num
                                                 : false;
                }
                // These instructions are often there for their flags alone, so an unchanged A is
                // not enough.
                if (unchanged && flagsDeadAfter(i)) {
                    remove(c);
                    changed = true;
                    continue;
                }
                reg.forgetMask(e.mayWrite);
                continue;
            }
            if (m == "bool" && c.op1Text() == "hl") {
                const Value& h = reg.known[kRegHL];
                // The instruction turns a nonzero HL into 1, so 0 and 1 come out as they went in.
                if (h.kind == Value::Num && (h.num == 0 || h.num == 1) && flagsDeadAfter(i)) {
                    remove(c);
                    changed = true;
                    continue;
                }
                reg.forgetMask(e.mayWrite);
                continue;
            }
            if (m == "ex" && c.op1Text() == "de" && c.op2Text() == "hl") {
                // Right after "ld e,l" and "ld d,h" both pairs hold the same value.
                const OptCode* p[2] = {nullptr, nullptr};
                int found = 0;
                // Collects the two nearest items that are not deleted, p[0] being the closer. A
                // label counts as an item, so one standing between the loads and the exchange
                // prevents the match.
                for (size_t j = i; j-- > from && found < 2;) {
                    if (code[j]->deleted) continue;
                    p[found++] = code[j].get();
                }
                if (found == 2 && ((isLoadOf(*p[0], "d", "h") && isLoadOf(*p[1], "e", "l")) ||
                                   (isLoadOf(*p[0], "e", "l") && isLoadOf(*p[1], "d", "h")))) {
                    remove(c);
                    changed = true;
                    continue;
                }
                reg.exchangeDeHl();
                continue;
            }
            if (e.call || m == "exx" || m == "ldir") {
                reg.forgetAll();
                continue;
            }
            if (m == "push") {
                reg.forgetMask(kMaskSP);  // only what is addressed through sp moves
                continue;
            }
            reg.forgetMask(e.mayWrite);
        }
        anyChange |= changed;
        if (!changed) break;
    }
    return anyChange;
}

}  // namespace pelcor::opt
