// Register allocator: four pairs (AF, HL, DE, BC) each owned by at most one operand descriptor.
// When no pair is free a value moves to another pair or is pushed; its owner then records -1
// (or -2 for a 4-byte value) and the value is popped back when next used.
#include <algorithm>
#include <iterator>
#include <vector>

#include "compiler/codegen/codegen.h"

namespace pelcor::cg {

namespace {
const char* const names8[9] = {"", "a", "", "l", "h", "e", "d", "c", "b"};
const char* const names16[9] = {"", "af", "", "hl", "", "de", "", "bc", ""};

bool badSlot(int slot, int size) {
    return slot < 0 || slot > 8 || size > 4 || (slot == 7 && size > 2);
}
}  // namespace

const char* reg8(int slot) { return slot >= 0 && slot <= 8 ? names8[slot] : ""; }
const char* reg16(int slot) { return slot >= 0 && slot <= 8 ? names16[slot] : ""; }

bool CodeGen::regAvailable(int slot, int size) const {
    if (slot < 1 || slot > 8 || size > 4) return false;
    auto free = [&](int s) { return slots_[s].state == 0 || slots_[s].state == 1; };
    if (size == 4) return slot == 5 && free(5) && free(7);
    return free(slot);
}

int CodeGen::firstFreePair() const {
    for (int s : {3, 5, 7})
        if (regAvailable(s, 2)) return s;
    return 0;
}

void CodeGen::resetRegs() {
    for (Slot& s : slots_) s = Slot();
    lastAllocated_ = nullptr;
    preferSlot_ = preferSize_ = 0;
    for (auto& a : asmSaved_) a = nullptr;
    asmCounter_ = 0;
}

void CodeGen::emitPushPop(bool push, int slot) {
    ins(formatLine("\t%s\t%s", push ? "push" : "pop", reg16(slot)));
    if (emitting()) depth_ = static_cast<std::int16_t>(depth_ + (push ? 2 : -2));
}

void CodeGen::pushOperandRegs(Operand* owner) {
    if (!owner || owner->reg <= 0) return;
    if (owner->regSize == 4) {
        emitPushPop(true, 7);
        emitPushPop(true, 5);
    } else {
        emitPushPop(true, owner->reg == 1 ? 1 : owner->reg);
    }
    owner->pushedAt = depth_;
}

void CodeGen::popOperandRegs(Operand* owner) {
    if (!owner || owner->reg <= 0) return;
    if (owner->regSize == 4) {
        emitPushPop(false, 5);
        emitPushPop(false, 7);
    } else {
        emitPushPop(false, owner->reg);
    }
}

// Pushes the occupant of a pair and frees the pair(s) it held.
static void spill(CodeGen& g, Operand* owner) {
    if (!owner || owner->reg <= 0) return;
    int slot = owner->reg;
    int size = owner->regSize == 4 ? 4 : 2;
    g.pushOperandRegs(owner);
    owner->pushedSlot = static_cast<std::int16_t>(slot);
    g.deallocReg(slot, size);
    owner->reg = static_cast<std::int16_t>(size == 4 ? -2 : -1);
}

// Whether `a` is wanted after `b`. The walker's value stack holds the operands still waiting
// for their operation, the deepest wanted last; an owner outside it (a temporary of the
// operation at work) is wanted first. Equal places fall back to when each got its register.
bool CodeGen::wantedLater(const Operand* a, const Operand* b) const {
    auto place = [&](const Operand* o) {
        for (std::size_t i = 0; i < stack_.size(); ++i)
            if (&stack_[i] == o) return i;
        return stack_.size();
    };
    std::size_t pa = place(a), pb = place(b);
    if (pa != pb) return pa < pb;
    return a->liveSince < b->liveSince;
}

// The value in HL, DE, BC or BCDE (not `except`) that is wanted last, or none.
Operand* CodeGen::oldestInPairs(const Operand* except) const {
    Operand* oldest = nullptr;
    for (int s : {3, 5, 7}) {
        Operand* o = slots_[s].owner;
        if (slots_[s].state != 2 || !o || o == except || o->reg != s) continue;
        if (o->regSize > 2 && s != 5) continue;
        if (!oldest || wantedLater(o, oldest)) oldest = o;
    }
    return oldest;
}

// Values come back off the stack last pushed first, so the one wanted last is pushed first.
static void spillOldestFirst(CodeGen& g, std::vector<Operand*>& live) {
    std::stable_sort(live.begin(), live.end(),
                     [&](const Operand* a, const Operand* b) { return g.wantedLater(a, b); });
    for (Operand* o : live) spill(g, o);
}

void CodeGen::forgetOwner(const Operand* o) {
    for (Slot* table : {slots_, emittedSlots_})
        for (int i = 0; i < 9; ++i)
            if (table[i].owner == o) table[i] = Slot();
    if (lastAllocated_ == o) lastAllocated_ = nullptr;
    if (emittedLastAllocated_ == o) emittedLastAllocated_ = nullptr;
}

int CodeGen::allocReg(int size, Operand* owner) {
    if (!emitting()) return size == 1 ? 1 : size == 4 ? 5 : 3;
    if (size != 1 && size != 2 && size != 4) {
        internal("Reg alloc");
        return 3;
    }
    int slot = 0;
    if (preferSlot_ && preferSize_ == size) {
        slot = preferSlot_;
        preferSlot_ = preferSize_ = 0;
        if (!regAvailable(slot, size)) freeReg(slot, size);
    } else if (size == 4) {
        // Words in DE and BC move to a free HL; otherwise the value wanted last goes to the
        // stack (an older one kept in HL would come back before a younger one pushed).
        for (int guard = 0; guard < 8 && !regAvailable(5, 4); ++guard) {
            if (slots_[5].state == 3 || slots_[7].state == 3) {
                report(428);
                break;
            }
            bool moved = false;
            for (int s : {5, 7}) {
                Operand* w = slots_[s].owner;
                if (moved || slots_[s].state != 2 || !w || w->reg != s || w->regSize > 2) continue;
                if (!regAvailable(3, 2)) break;
                copyReg(s, 3, w->regSize);
                moved = true;
            }
            if (moved) continue;
            if (Operand* oldest = oldestInPairs(owner)) {
                spill(*this, oldest);
                continue;
            }
            // Entries whose owners have moved on are free already.
            for (int s : {5, 7})
                if (slots_[s].state == 2 && !regAvailable(s, 2)) slots_[s] = Slot();
        }
        slot = 5;
    } else {
        for (int guard = 0; guard < 8 && !slot; ++guard) {
            const int order1[] = {1, 3, 5};
            const int order2[] = {3, 5};
            const int* order = size == 1 ? order1 : order2;
            int n = size == 1 ? 3 : 2;
            for (int i = 0; i < n && !slot; ++i)
                if (regAvailable(order[i], size)) slot = order[i];
            if (slot) break;
            bool deLong = slots_[5].state == 2 && slots_[5].owner && slots_[5].owner->regSize == 4;
            if (regAvailable(7, 2) && !deLong) {
                int from = (slots_[3].owner == lastAllocated_ && slots_[5].state == 2) ? 5 : 3;
                if (slots_[from].state != 2) from = from == 3 ? 5 : 3;
                if (slots_[from].state != 2) break;
                copyReg(from, 7, slots_[from].owner ? slots_[from].owner->regSize : 2);
                continue;
            }
            if (slots_[7].state == 3) break;
            // The stack gives values back youngest first, so what goes there is the oldest
            // value: one pushed while an older one stays in a pair would lie above it.
            if (Operand* oldest = oldestInPairs(owner)) {
                spill(*this, oldest);
                continue;
            }
            break;
        }
        if (!slot) {
            report(427);
            slot = 7;
        }
    }
    slots_[slot] = {2, owner};
    if (size == 4) slots_[7] = {2, owner};
    stampAge(owner);
    if (owner) {
        owner->reg = static_cast<std::int16_t>(slot);
        owner->regSize = static_cast<std::int16_t>(size);
    }
    lastAllocated_ = owner;
    return slot;
}

void CodeGen::markInUse(int slot, int size, Operand* owner) {
    if (!emitting()) return;
    if (badSlot(slot < 0 ? 0 : slot, size)) {
        internal("Reg inuse");
        return;
    }
    if (!owner) return;
    if (slot < 0) {
        // The value was pushed: a fresh register, and pop it back.
        int pushedFrom = owner->pushedSlot;
        int s;
        Operand* wide = slots_[5].state == 2 ? slots_[5].owner : nullptr;
        if ((size == 4 || slot == -2) && wide && wide != owner && wide->regSize == 4 &&
            regAvailable(3, 2)) {
            // BCDE holds another long: pushing it first would bury the value wanted under it.
            // The two change places through HL and IY.
            ins("\tpop\thl");
            ins("\tpop\tiy");
            depth_ = static_cast<std::int16_t>(depth_ - 4);
            pushOperandRegs(wide);
            wide->pushedSlot = 5;
            wide->reg = -2;
            slots_[5] = Slot();
            slots_[7] = Slot();
            ins("\tex\tde,hl");
            ins("\tld\thl,iy");
            ins("\tld\tbc,hl");
            slots_[5] = {2, owner};
            slots_[7] = {2, owner};
            owner->reg = 5;
            owner->regSize = 4;
            return;
        }
        if (size == 4 || slot == -2) {
            // Words in DE and BC that cannot move to HL go beneath the value on the stack,
            // so that the stack keeps its order: pop iy, pop af, push the word, push af,
            // push iy.
            for (int pair : {5, 7}) {
                Operand* y = slots_[pair].owner;
                if (slots_[pair].state != 2 || !y || y == owner || y->regSize == 4) continue;
                if (regAvailable(3, 2)) {
                    copyReg(pair, 3, y->regSize);
                    continue;
                }
                if (!regAvailable(1, 1)) {
                    report(434);
                    break;
                }
                ins("\tpop\tiy");
                ins("\tpop\taf");
                depth_ = static_cast<std::int16_t>(depth_ - 4);
                emitPushPop(true, pair);
                ins("\tpush\taf");
                ins("\tpush\tiy");
                depth_ = static_cast<std::int16_t>(depth_ + 4);
                y->pushedSlot = static_cast<std::int16_t>(pair);
                deallocReg(pair, 2);
                y->reg = -1;
            }
            s = allocReg(4, owner);
        } else if (pushedFrom != 1 && firstFreePair() == 0 && slots_[3].state == 2 &&
                   slots_[3].owner && slots_[3].owner->regSize <= 2) {
            // No pair free: the value leaves the stack through IY first, then a pair is made
            // free (a long's first), so that what is pushed now lies above nothing still wanted.
            ins("\tpop\tiy");
            depth_ = static_cast<std::int16_t>(depth_ - 2);
            Operand* victim =
                slots_[5].owner && slots_[5].state == 2 && slots_[5].owner->regSize == 4
                    ? slots_[5].owner
                : slots_[7].state == 2 ? slots_[7].owner
                                       : slots_[5].owner;
            if (victim && victim != owner) spill(*this, victim);
            if (!regAvailable(3, 2)) {
                int to = firstFreePair();
                Operand* y = slots_[3].owner;
                if (to && y) copyReg(3, to, y->regSize ? y->regSize : 2);
            }
            ins("\tld\thl,iy");
            slots_[3] = {2, owner};
            owner->reg = 3;
            owner->regSize = static_cast<std::int16_t>(size);
            return;
        } else if (pushedFrom == 1) {
            if (!regAvailable(1, 1)) freeReg(1, 1);
            slots_[1] = {2, owner};
            owner->reg = 1;
            owner->regSize = 1;
            s = 1;
        } else {
            s = allocReg(2, owner);
            owner->regSize = static_cast<std::int16_t>(size);
        }
        if (size == 4 || slot == -2) {
            emitPushPop(false, 5);
            emitPushPop(false, 7);
        } else {
            emitPushPop(false, s);
        }
        return;
    }
    if (slot == 0) return;
    if (slots_[slot].state == 3) return;
    slots_[slot] = {2, owner};
    if (size == 4 && slot == 5) slots_[7] = {2, owner};
    stampAge(owner);
    owner->reg = static_cast<std::int16_t>(slot);
    owner->regSize = static_cast<std::int16_t>(size);
}

void CodeGen::deallocReg(int slot, int size) {
    if (!emitting()) return;
    if (slot <= 0) return;
    if (badSlot(slot, size)) {
        internal("Reg dealloc");
        return;
    }
    Operand* owner = slots_[slot].owner;
    auto release = [&](int s) {
        if (slots_[s].state != 3) slots_[s] = Slot();
    };
    bool fixed = slots_[slot].state == 3;
    release(slot);
    if ((size == 4 || (owner && owner->regSize == 4)) && slot == 5) release(7);
    if (owner && !fixed && owner->reg == slot) owner->reg = 0;
}

void CodeGen::assignReg(int slot, int size, Operand* owner) {
    if (!emitting()) return;
    if (badSlot(slot, size)) {
        internal("Reg assign");
        return;
    }
    if (!owner) return;
    if (owner->regSize == 4 && size < 4 && slot == 5 && slots_[7].owner == owner)
        slots_[7] = Slot();
    slots_[slot] = {slots_[slot].state == 3 ? 3 : 2, owner};
    if (size == 4 && slot == 5) slots_[7] = {2, owner};
    stampAge(owner);
    owner->reg = static_cast<std::int16_t>(slot);
    owner->regSize = static_cast<std::int16_t>(size);
}

void CodeGen::fixReg(int slot, int size) {
    if (!emitting()) return;
    if (badSlot(slot, size) || slot == 0) {
        internal("Reg fix");
        return;
    }
    slots_[slot].state = 3;
    if (size == 4 && slot == 5) slots_[7].state = 3;
}

void CodeGen::copyReg(int from, int to, int size) {
    if (!emitting() || from == to) return;
    if (badSlot(from, size) || badSlot(to, size)) {
        internal("Reg copy");
        return;
    }
    Operand* owner = slots_[from].owner;
    emitRegCopy(from, to, size);
    if (slots_[from].state != 3) slots_[from] = Slot();
    slots_[to] = {2, owner};
    stampAge(owner);
    if (owner) {
        owner->reg = static_cast<std::int16_t>(to);
        if (owner->regSize == 0) owner->regSize = static_cast<std::int16_t>(size);
    }
}

void CodeGen::exchangeRegs(int a, int b, int size) {
    if (!emitting() || a == b) return;
    if (badSlot(a, size) || badSlot(b, size)) {
        internal("Reg exchange");
        return;
    }
    if (regAvailable(a, 1)) {
        copyReg(b, a, size);
        return;
    }
    if (regAvailable(b, 1)) {
        copyReg(a, b, size);
        return;
    }
    emitRegExchange(a, b, size);
    std::swap(slots_[a], slots_[b]);
    if (slots_[a].owner) slots_[a].owner->reg = static_cast<std::int16_t>(a);
    if (slots_[b].owner) slots_[b].owner->reg = static_cast<std::int16_t>(b);
}

void CodeGen::freeReg(int slot, int size) {
    if (!emitting()) return;
    if (badSlot(slot, size == 4 ? 2 : size) || slot == 0) {
        internal("Reg free");
        return;
    }
    int covered[2] = {slot, size == 4 ? 7 : 0};
    for (int p : covered) {
        if (!p || regAvailable(p, 1)) continue;
        if (slots_[p].state == 3) {
            report(428);
            continue;
        }
        Operand* occ = slots_[p].owner;
        // An entry whose owner has moved on (a value converted into another register) is
        // free already: spilling that owner would push a value that is not there.
        const bool holds = occ && (occ->reg == p || (p == 7 && occ->reg == 5 && occ->regSize == 4));
        if (!holds) {
            slots_[p] = Slot();
            continue;
        }
        if (occ->regSize == 4) {
            // A word in HL wanted after the long goes beneath it.
            Operand* hl = slots_[3].owner;
            if (slots_[3].state == 2 && hl && hl != occ && hl->reg == 3 && wantedLater(hl, occ))
                spill(*this, hl);
            spill(*this, occ);
            continue;
        }
        if (p == 1) {
            if (!regAvailable(3, 2) && !regAvailable(5, 2) && !regAvailable(7, 2)) {
                // Every pair is taken. A long in BCDE goes to the stack (the 4-byte routines
                // want it there) and A's value moves to a freed pair; beside word operands
                // A's own value goes to the stack, the operands stay where the caller has them.
                Operand* wide = slots_[5].owner;
                if (slots_[5].state == 2 && wide && wide->reg == 5 && wide->regSize == 4) {
                    spill(*this, wide);
                } else {
                    spill(*this, occ);
                    continue;
                }
            }
            int to = 0;
            if (regAvailable(7, 2) && !regAvailable(3, 2) && !regAvailable(5, 2)) to = 7;
            for (int s : {3, 5, 7})
                if (!to && regAvailable(s, 2) && s != covered[0] && s != covered[1]) to = s;
            if (!to) to = 7;
            copyReg(1, to, 1);
            continue;
        }
        int to = 0;
        if (occ->regSize == 1 && regAvailable(1, 1) && slot != 1) to = 1;
        for (int s : {3, 5, 7})
            if (!to && regAvailable(s, 2) && s != covered[0] && s != covered[1]) to = s;
        if (!to) {
            // No pair to move to: a value wanted after the occupant goes to the stack instead
            // and the occupant takes its pair, so that the stack keeps the order of need.
            Operand* older = oldestInPairs(occ);
            if (older && older->regSize <= 2 && older->reg != covered[0] &&
                older->reg != covered[1] && wantedLater(older, occ)) {
                to = older->reg;
                spill(*this, older);
            }
        }
        if (to)
            copyReg(p, to, occ->regSize == 1 && to != 1 ? 2 : occ->regSize);
        else
            spill(*this, occ);
    }
}

void CodeGen::useReg(int slot, Operand* owner, int size) {
    if (!emitting() || !owner) return;
    if (badSlot(slot, size)) {
        internal("Reg use");
        return;
    }
    if (owner->reg == slot) return;
    if (slots_[slot].state == 3) {
        report(428);
        return;
    }
    if (owner->reg < 0) markInUse(owner->reg, owner->regSize ? owner->regSize : size, owner);
    if (owner->reg == slot) return;
    int from = owner->reg;
    if (from <= 0) {
        internal("Reg use");
        return;
    }
    // A 4-byte occupant cannot be exchanged with a pair: it goes to the stack.
    Operand* occupant = slots_[slot].owner;
    if (slots_[slot].state == 2 && occupant && occupant != owner && occupant->regSize == 4 &&
        size != 4) {
        spill(*this, occupant);
        from = owner->reg;
    }
    if (size == 4) {
        if (from != 5) internal("Reg use");
        return;
    }
    if (from == 1 || slot == 1) {
        // A moves through the low byte of a pair.
        if (!regAvailable(slot, 1)) freeReg(slot, 1);
        copyReg(from, slot, 1);
        owner->regSize = static_cast<std::int16_t>(size);
        return;
    }
    if (slot == 3 && from == 7) {
        if (regAvailable(5, 2) && !regAvailable(3, 2)) {
            copyReg(7, 5, 2);
            exchangeRegs(5, 3, 2);
            return;
        }
        if (firstFreePair()) {
            if (!regAvailable(3, 2)) freeReg(3, 2);
            copyReg(7, 3, 2);
            return;
        }
    }
    exchangeRegs(from, slot, 2);
}

void CodeGen::saveRegistersForCall() {
    if (!emitting()) return;
    if (slots_[1].state == 2 && firstFreePair()) freeReg(1, 1);
    std::vector<Operand*> live;
    for (int s : {1, 3, 5, 7}) {
        if (slots_[s].state == 3) {
            report(428);
            continue;
        }
        Operand* o = slots_[s].owner;
        if (slots_[s].state == 2 && o) {
            if (std::find(live.begin(), live.end(), o) == live.end()) live.push_back(o);
        } else if (slots_[s].state == 2) {
            slots_[s] = Slot();
        }
    }
    spillOldestFirst(*this, live);
}

void CodeGen::spillLiveExcept(Operand* keep, Operand* alsoKeep) {
    if (!emitting()) return;
    // A kept operand's own register field says which pairs it holds, whoever the table names.
    auto holds = [](const Operand* k, int s) {
        return k && k->reg > 0 && (k->reg == s || (k->regSize == 4 && k->reg == 5 && s == 7));
    };
    std::vector<Operand*> live;
    for (int s : {1, 3, 5, 7}) {
        Operand* o = slots_[s].owner;
        if (slots_[s].state != 2 || !o || o == keep || o == alsoKeep) continue;
        if (holds(keep, s) || holds(alsoKeep, s)) continue;
        if (std::find(live.begin(), live.end(), o) == live.end()) live.push_back(o);
    }
    // A word pushed to make room that lies on top (a kept operand's or one still waiting on the
    // value stack) comes back before the older values spilled now: those go beneath it, where
    // they would have been had they been pushed first; younger ones go above it as usual.
    auto onTop = [&](const Operand* k) { return k && k->reg == -1 && k->pushedAt == depth_; };
    Operand* stacked = onTop(keep) ? keep : onTop(alsoKeep) ? alsoKeep : nullptr;
    for (int i = 0; !stacked && i <= top_; ++i)
        if (onTop(&stack_[static_cast<std::size_t>(i)]))
            stacked = &stack_[static_cast<std::size_t>(i)];
    std::vector<Operand*> older;
    if (stacked) {
        auto isOlder = [&](const Operand* o) { return wantedLater(o, stacked); };
        std::copy_if(live.begin(), live.end(), std::back_inserter(older), isOlder);
        live.erase(std::remove_if(live.begin(), live.end(), isOlder), live.end());
    }
    if (!older.empty()) {
        ins("\tpop\tiy");
        depth_ = static_cast<std::int16_t>(depth_ - 2);
        spillOldestFirst(*this, older);
        ins("\tpush\tiy");
        depth_ = static_cast<std::int16_t>(depth_ + 2);
        stacked->pushedAt = depth_;
    }
    spillOldestFirst(*this, live);
}

void CodeGen::freeForResult(int size) {
    if (size == 1)
        freeReg(1, 1);
    else if (size == 4)
        freeReg(5, 4);
    else
        freeReg(3, 2);
}

void CodeGen::moveToAccumulator(Operand* owner) {
    if (!owner) return;
    if (owner->regSize == 1 || owner->size == 1)
        useReg(1, owner, 1);
    else
        useReg(3, owner, 2);
}

void CodeGen::asmSaveReg(int slot) {
    if (!emitting() || slot <= 0 || slot > 8) return;
    if (slots_[slot].state == 2) {
        Operand* o = slots_[slot].owner;
        emitPushPop(true, slot);
        asmSaved_[slot] = o;
        asmOrder_[slot] = ++asmCounter_;
        slots_[slot].state = 1;
    }
}

void CodeGen::asmRestoreRegs() {
    if (!emitting()) return;
    for (int n = asmCounter_; n > 0; --n) {
        for (int s = 1; s <= 8; ++s) {
            if (asmOrder_[s] != n || !asmSaved_[s]) continue;
            emitPushPop(false, s);
            slots_[s] = {2, asmSaved_[s]};
            if (asmSaved_[s]->reg != s) asmSaved_[s]->reg = -1;
            asmSaved_[s] = nullptr;
            asmOrder_[s] = 0;
        }
    }
    asmCounter_ = 0;
}

void CodeGen::releaseFixedRegs() {
    for (int s = 1; s <= 8; ++s)
        if (slots_[s].state == 3) {
            Operand* o = slots_[s].owner;
            slots_[s].state = 2;
            deallocReg(s, o && o->regSize ? o->regSize : 2);
        }
}

}  // namespace pelcor::cg
