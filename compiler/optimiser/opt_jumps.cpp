// Jump passes: the jump optimiser over the branch records, cross-jumping, jumps around calls
// and push/pop elimination.
#include "optimiser.h"

#include <algorithm>
#include <cstdlib>

namespace pelcor::opt {

namespace {

// Shortens, redirects and removes jumps, and drops code that becomes needless with them.
// JumpPasses works on records already linked to their labels: it repeats its passes until a round
// changes nothing, then makes jumps into returns and into the short form, keeping refCount in step
// because a label without references may be reset. crossJump, jumpAroundCall and eliminatePushPop
// work on the code list itself, comparing live neighbours within blocks or a given range. Dropped
// items can stay in the list marked as deleted, which is why the walks test for that.
bool jrCondition(int c) { return c == kAlways || (c >= kZ && c <= kNC); }
// d counts from the start of the jump, the offset in a "jr" from the end of its two bytes: -128 to
// 127 there is -126 to 129 here.
bool inJrRange(int d) { return d >= -126 && d < 130; }

}  // namespace

// Holds the records by reference, so a target or kind changed by one pass is what the next one
// sees. They must come fresh from collectBranchRecords and linkBranchRecords, as index and target
// are used as they stand.
class JumpPasses {
public:
    JumpPasses(Optimizer& o, std::vector<BranchRecord>& r, uint32_t f)
        : opt(o), recs(r), flags(f), recOf(o.code.size(), -1) {
        for (size_t i = 0; i < recs.size(); ++i) {
            if (recs[i].index < recOf.size()) recOf[recs[i].index] = static_cast<int>(i);
            if (recs[i].locked) anyLocked = true;
        }
    }

    bool run() {
        if (flags == kOptJumpOverJump) return false;
        bool changed = false;
        bool thread = flags & kOptThread, over = flags & kOptJumpOverJump,
             dead = flags & kOptDeadJumps, next = flags & kOptJumpNext;
        bool again = true;
        // The passes feed each other: in "jp @1", "jp @2", "@1:" the second jump is unreachable,
        // and once it is gone the first leads to the next item. A pass that reports no change is
        // switched off for the rest of this run.
        while (again) {
            again = false;
            if (thread) again |= thread = threadAll();
            if (over) again |= over = jumpOverJump();
            if (dead) again |= dead = unreachableJumps();
            if (next) again |= next = jumpToNext();
            changed |= again;
        }
        // Comes after the loop, as a jump made into a return loses its target and is no longer
        // material for the passes above.
        if (flags & kOptJumpToReturn) changed |= jumpToReturn();
        if (flags & kOptJr) {
            bool c = true;
            // A shortened jump brings the code around it closer together, which can put another
            // jump in range, so the sweep repeats until nothing shrinks.
            while (c) {
                c = shortJumps();
                changed |= c;
            }
        }
        // Labels that lost their last reference are released in one sweep; complete and locked
        // ones stay whatever their count.
        for (auto& r : recs) {
            if (r.item->kind != kLabel || r.item->deleted) continue;
            auto* l = static_cast<OptLabel*>(r.item);
            if (l->refCount <= 0 && !l->complete && !l->locked) l->reset();
        }
        return changed;
    }

private:
    OptJumpCode* jump(int r) { return static_cast<OptJumpCode*>(recs[r].item); }
    // targetIndex uses the target as an index without a check, so a jump has to pass this test
    // first.
    bool liveJump(int r) {
        return recs[r].kind == BranchKind::Jump && !recs[r].item->deleted && recs[r].target >= 0;
    }
    size_t targetIndex(int r) { return recs[recs[r].target].index; }
    int dist(size_t a, size_t b) { return opt.distance(a, b); }
    int recordAt(size_t codeIndex) { return recOf[codeIndex]; }
    bool lockedAt(size_t codeIndex) {
        int r = recordAt(codeIndex);
        return r >= 0 && recs[r].locked && !recs[r].item->deleted;
    }
    // First item after `from` that has a size; `stop` is set when a locked record lies before.
    size_t nextSized(size_t from, bool& stop) {
        // Returns code.size() when nothing with a size is left, so the result is tested before
        // use. A locked record that has a size does not set stop; thread and jumpOverJump look at
        // its lock themselves.
        stop = false;
        size_t k = from + 1;
        while (k < opt.code.size() && opt.code[k]->size == 0) {
            if (lockedAt(k)) {
                stop = true;
                return k;
            }
            ++k;
        }
        return k;
    }
    // Label pointer, label number and record target change together, and the reference moves with
    // them; otherwise the passes would disagree on where the jump goes.
    void retarget(int r, int labelRec) {
        OptJumpCode* j = jump(r);
        if (j->targetLabel) j->targetLabel->refCount--;
        auto* l = static_cast<OptLabel*>(recs[labelRec].item);
        l->refCount++;
        j->targetLabel = l;
        j->target = l->number;
        recs[r].target = labelRec;
    }
    void deleteJump(int r) {
        OptJumpCode* j = jump(r);
        // With the reference given back at once, labelHolds can stop seeing the label as an
        // obstacle in the same round.
        if (j->targetLabel && j->isPlainJump()) j->targetLabel->refCount--;
        opt.dropItemAt(recs[r].index);
    }

    // Returns true when threading met a cycle; the jump is then left alone.
    bool thread(int r, int depth) {
        // Chains deeper than 100 are treated as a cycle, which bounds the recursion.
        if (depth > 100) return true;
        // The mark stays while the jumps behind this one are followed, so meeting it means the
        // chain has come back on itself. With "@1: jp @2" and "@2: jp @1", the second jump finds
        // the first one marked.
        recs[r].kind = BranchKind::Threading;
        bool cycle = false;
        for (int guard = 0; guard < 100; ++guard) {
            size_t L = targetIndex(r);
            bool stop;
            size_t k = nextSized(L, stop);
            if (stop || k >= opt.code.size()) break;
            int kr = recordAt(k);
            if (kr < 0 || recs[kr].item->deleted || recs[kr].locked || recs[kr].target < 0) break;
            if (recs[kr].kind == BranchKind::Threading) {
                cycle = true;
                break;
            }
            if (recs[kr].kind != BranchKind::Jump) break;
            OptJumpCode* K = jump(kr);
            // The same condition will do as well: "jp z,@1" landing on "jp z,@2" is sure to be
            // taken, as the flags are unchanged in between.
            if (K->condition != kAlways && K->condition != jump(r)->condition) break;
            // K is threaded first, so that this jump takes over a target already moved along K's
            // own chain.
            if (thread(kr, depth + 1)) {
                cycle = true;
                break;
            }
            int nt = recs[kr].target;
            if (nt < 0 || nt == recs[r].target) break;
            size_t ji = recs[r].index, ni = recs[nt].index;
            // Under kOptKeepShort a jump spanning less than 128 bytes is not stretched to 128 or
            // more. A jump that is already relative must stay in range with or without that
            // option.
            if ((flags & kOptKeepShort) && std::abs(dist(ji, L)) < 128 &&
                std::abs(dist(ji, ni)) >= 128)
                break;
            if (jump(r)->relative && !inJrRange(dist(ji, ni))) break;
            retarget(r, nt);
            changedThread = true;
        }
        recs[r].kind = BranchKind::Jump;
        return cycle;
    }

    bool threadAll() {
        changedThread = false;
        for (size_t r = 0; r < recs.size(); ++r)
            if (liveJump(static_cast<int>(r)) && !recs[r].locked) thread(static_cast<int>(r), 0);
        return changedThread;
    }

    // Whether control may arrive here from elsewhere, or the item has to keep its place. An
    // unlocked label without references does not hold, so the code on both sides of it can be
    // treated as one stretch.
    bool labelHolds(const OptCode& c) {
        if (c.deleted) return false;
        if (c.kind == kReturnPoint || c.kind == kCallLabel) return true;
        if (c.kind != kLabel) return false;
        auto& l = static_cast<const OptLabel&>(c);
        return l.refCount > 0 || l.complete || l.locked;
    }

    // Whether a line record lies between two code items: a statement whose only code is the
    // jump after the conditional one ("if (x) break;") keeps it, so that its line has an
    // address that runs exactly when the statement does.
    bool lineRecordBetween(size_t from, size_t to) {
        auto lineRecord = [](std::string_view text) { return text.starts_with("\t.debug\t# "); };
        int after = opt.code[from]->linePos, before = opt.code[to]->linePos;
        // The other lines are in the order of their places: only those between are looked at,
        // not the whole file's for every jump.
        auto n = std::upper_bound(opt.nonCode.begin(), opt.nonCode.end(), after,
                                  [](int pos, const auto& line) { return pos < line->linePos; });
        for (; n != opt.nonCode.end() && (*n)->linePos < before; ++n)
            if (!(*n)->dropped && lineRecord((*n)->text)) return true;
        // A line record can also stand in the code list as a raw line, so the items between are
        // searched too.
        for (size_t i = from + 1; i < to; ++i)
            if (!opt.code[i]->deleted && opt.code[i]->raw && lineRecord(opt.code[i]->text))
                return true;
        return false;
    }

    // Makes "jp z,@1", "jp @2", "@1:" into "jp nz,@2", "@1:". The first jump takes over the target
    // of the second under the opposite condition, and the second goes.
    bool jumpOverJump() {
        bool changed = false;
        for (size_t r = 0; r < recs.size(); ++r) {
            int ri = static_cast<int>(r);
            if (!liveJump(ri) || recs[r].locked || jump(ri)->condition == kAlways) continue;
            OptJumpCode* J = jump(ri);
            bool stop;
            size_t k = nextSized(recs[r].index, stop);
            if (stop || k >= opt.code.size()) continue;
            int kr = recordAt(k);
            if (kr < 0 || !liveJump(kr) || recs[kr].locked || jump(kr)->condition != kAlways)
                continue;
            OptJumpCode* K = jump(kr);
            size_t L = targetIndex(ri);
            // The label must follow K with no bytes between: for two three-byte jumps the distance
            // has to be 6. A backward target fails the first test.
            if (L <= k || dist(recs[r].index, L) != J->size + K->size) continue;
            bool blocked = false;
            // A label in use before K would let other code arrive at K, which is about to go.
            for (size_t i = recs[r].index + 1; i < L && !blocked; ++i)
                if (i != k && (labelHolds(*opt.code[i]) || lockedAt(i))) blocked = true;
            if (blocked || lineRecordBetween(recs[r].index, k)) continue;
            int nt = recs[kr].target;
            // Deleting K brings a target behind it closer by K's size: a distance of 132 becomes
            // 129 with a three-byte K and fits. The opposite condition needs a short form too.
            if (J->relative &&
                (!jrCondition(J->condition ^ 1) || !inJrRange(dist(recs[r].index, recs[nt].index) -
                                                              (recs[nt].index > k ? K->size : 0))))
                continue;
            // Opposite conditions differ in the lowest bit.
            J->condition ^= 1;
            retarget(ri, nt);
            deleteJump(kr);
            changed = true;
        }
        return changed;
    }

    // Control cannot fall through an unconditional jump or return, so the jumps after it go,
    // conditional ones included, up to a label that holds or an item that has to stay. After "jp
    // @1", both "jp @2" and "jp z,@3" are dropped; other instructions are left and end the
    // stretch.
    bool unreachableJumps() {
        bool changed = false;
        for (size_t r = 0; r < recs.size(); ++r) {
            OptCode* item = recs[r].item;
            if (item->deleted || item->kind != kJump) continue;
            if (recs[r].kind != BranchKind::Jump && recs[r].kind != BranchKind::Return) continue;
            if (static_cast<OptJumpCode*>(item)->condition != kAlways) continue;
            for (size_t k = recs[r].index + 1; k < opt.code.size(); ++k) {
                OptCode& c = *opt.code[k];
                if (c.deleted) continue;
                if (c.isLabelLike()) {
                    if (labelHolds(c)) break;
                    continue;
                }
                if (c.size == 0 && c.kind != kJump) continue;
                int kr = recordAt(k);
                // collectBranchRecords makes no record for a call, so a call ends the stretch like
                // an ordinary instruction.
                if (c.kind != kJump || kr < 0 || recs[kr].locked) break;
                if (recs[kr].kind != BranchKind::Jump && recs[kr].kind != BranchKind::Return) break;
                deleteJump(kr);
                changed = true;
            }
        }
        return changed;
    }

    // Removes a jump whose label follows directly; a distance equal to its own size means that no
    // bytes lie between. Taken or not, a conditional jump then leads to the same place.
    bool jumpToNext() {
        bool changed = false;
        for (size_t r = 0; r < recs.size(); ++r) {
            int ri = static_cast<int>(r);
            if (!liveJump(ri) || recs[r].locked) continue;
            size_t J = recs[r].index, L = targetIndex(ri);
            if (L <= J || dist(J, L) != jump(ri)->size) continue;
            bool ok = true;
            // The distance says nothing about items without a size, so what is live between must
            // be an unlocked label, or the jump stays.
            for (size_t i = J + 1; i < L && ok; ++i) {
                const OptCode& c = *opt.code[i];
                if (c.deleted) continue;
                ok = c.isLabelLike() && c.kind == kLabel && !lockedAt(i);
            }
            if (!ok) continue;
            deleteJump(ri);
            changed = true;
        }
        return changed;
    }

    // Puts a return in place of a jump to a label that has one behind it. The condition is kept,
    // so a "jp z" becomes a return on z, one byte instead of three.
    bool jumpToReturn() {
        bool changed = false;
        for (size_t r = 0; r < recs.size(); ++r) {
            int ri = static_cast<int>(r);
            if (!liveJump(ri) || recs[r].locked) continue;
            OptJumpCode* J = jump(ri);
            OptLabel* l = J->targetLabel;
            if (!l || !l->complete || l->value != 1) continue;
            // The mark alone is not trusted: a plain "ret" must really follow the label.
            bool stop;
            size_t k = nextSized(targetIndex(ri), stop);
            if (stop || k >= opt.code.size()) continue;
            const OptCode& c = *opt.code[k];
            bool isRet = (c.isInstruction() && !c.raw && !c.prefix && c.kind == kInstr0 &&
                          c.mnemonic() == "ret") ||
                         (c.kind == kJump && static_cast<const OptJumpCode&>(c).isReturn() &&
                          static_cast<const OptJumpCode&>(c).condition == kAlways);
            if (!isRet) continue;
            l->refCount--;
            J->targetLabel = nullptr;
            J->target = -1;
            // Both figures need the old size, so J->size is set after them: for a three-byte jump
            // the total falls by 2 and the positions behind move by -2.
            opt.totalBytes -= J->size - 1;
            opt.sizeChangedAt(recs[r].index, 1 - J->size);
            J->size = 1;
            recs[r].kind = BranchKind::Return;
            // Without a target the record fails liveJump, so shortJumps passes it by.
            recs[r].target = -1;
            changed = true;
        }
        return changed;
    }

    bool shortJumps() {
        bool changed = false;
        for (size_t r = 0; r < recs.size(); ++r) {
            int ri = static_cast<int>(r);
            if (!liveJump(ri) || recs[r].locked) continue;
            OptJumpCode* J = jump(ri);
            if (J->relative || !jrCondition(J->condition)) continue;
            size_t a = recs[r].index, b = targetIndex(ri);
            if (!inJrRange(dist(a, b))) continue;
            // A locked record between the jump and its label rules out the short form, whichever
            // of the two comes first.
            if (anyLocked) {
                bool blocked = false;
                for (size_t i = std::min(a, b) + 1; i < std::max(a, b) && !blocked; ++i)
                    blocked = lockedAt(i);
                if (blocked) continue;
            }
            J->relative = true;
            opt.sizeChangedAt(a, 2 - J->size);
            J->size = 2;
            opt.totalBytes -= 1;
            changed = true;
        }
        return changed;
    }

    Optimizer& opt;
    std::vector<BranchRecord>& recs;
    uint32_t flags;
    // The record of each item of the code list, -1 for none. The passes insert nothing, so the
    // positions hold; a flat table, as a map over the whole file's items misses the cache.
    std::vector<int> recOf;
    // Lets shortJumps leave out its scan between jump and label when no record was locked at the
    // start.
    bool anyLocked = false;
    bool changedThread = false;
};

// The records are changed in place, and their positions hold only until an item is inserted into
// the code list.
bool Optimizer::optimiseJumps(std::vector<BranchRecord>& records, uint32_t flags) {
    JumpPasses p(*this, records, flags);
    return p.run();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Operands are compared as text, so one value written in two ways counts as different. Labels and
// raw lines do not match, which ends a common run there.
bool sameInstruction(const OptCode& a, const OptCode& b) {
    return a.isInstruction() && b.isInstruction() && !a.raw && !b.raw && a.kind == b.kind &&
           a.mnemonic() == b.mnemonic() && a.prefix == b.prefix && a.op1Text() == b.op1Text() &&
           a.op2Text() == b.op2Text();
}

// A jump without a targetLabel is refused as well, so crossJump can follow that pointer without a
// test of its own.
OptJumpCode* plainUnconditional(OptCode& c) {
    if (c.deleted || c.kind != kJump) return nullptr;
    auto* j = static_cast<OptJumpCode*>(&c);
    return j->isPlainJump() && j->condition == kAlways && !j->locked && j->targetLabel ? j
                                                                                       : nullptr;
}

}  // namespace

// Merges equal runs that end in jumps to the same label. With two copies of "ld a,1", "ld (hl),a",
// "jp @9", the first shrinks to a jump to a label before the second "ld a,1". The block numbers
// from numberBlocks must be in place, as a run may not leave its block.
bool Optimizer::crossJump() {
    bool changed = false;
    std::vector<size_t> jumps;  // positions of the unconditional jumps, in code order
    for (size_t i = 0; i < code.size(); ++i)
        if (plainUnconditional(*code[i])) jumps.push_back(i);
    // Going backwards, with partners taken from the jumps before J, the later copy is the one that
    // stays, and ki lies before the positions an inserted label shifts.
    for (size_t jn = jumps.size(); jn-- > 0;) {
        size_t ji = jumps[jn];
        OptJumpCode* J = plainUnconditional(*code[ji]);
        if (!J) continue;
        for (size_t kn = jn; kn-- > 0;) {
            size_t ki = jumps[kn];
            OptJumpCode* K = plainUnconditional(*code[ki]);
            if (!K || K->targetLabel != J->targetLabel) continue;
            // Walk back from both jumps over matching instructions of their own blocks.
            std::vector<size_t> runJ, runK;
            auto prevLive = [&](size_t i) -> size_t {
                while (i-- > 0)
                    if (!code[i]->deleted) return i;
                return code.size();
            };
            for (size_t a = ji, b = ki;;) {
                size_t pa = prevLive(a), pb = prevLive(b);
                // J's run must end behind K, or the copy to be dropped would overlap the one that
                // stays.
                if (pa >= code.size() || pb >= code.size() || pa <= ki) break;
                if (code[pa]->block != J->block || code[pb]->block != K->block) break;
                if (!sameInstruction(*code[pa], *code[pb])) break;
                runJ.push_back(pa);
                runK.push_back(pb);
                a = pa;
                b = pb;
            }
            // This also turns away the empty run, for which runJ.back() below would not be valid.
            if (runJ.size() < 2) continue;
            int fresh = 0;
            // The label goes where J's run starts: an existing one right before it, or a new one.
            size_t start = runJ.back();
            OptLabel* target = nullptr;
            // Looks no further than the nearest live item. A third copy of the same run thus finds
            // the label that was inserted for the second and shares it.
            for (size_t p = start; p-- > 0;) {
                if (code[p]->deleted) continue;
                if (code[p]->kind == kLabel) target = static_cast<OptLabel*>(code[p].get());
                break;
            }
            // The number is fetched before anything is dropped, so if there is none the code is
            // still as it was.
            if (!target && !(fresh = newLabelNumber())) continue;
            for (size_t idx : runK) dropItem(*code[idx]);
            if (!target) {
                target = insertLabel(start, fresh);
                // The new label moves the list from start on by one place, so the stored positions
                // there are raised, J's own included.
                for (size_t& p : jumps)
                    if (p >= start) ++p;
                ji = jumps[jn];
            }
            // J still refers to the old label, so that label is not reset here.
            K->targetLabel->refCount--;
            K->targetLabel = target;
            K->target = target->number;
            target->refCount++;
            addrDirty_ = true;
            changed = true;
        }
    }
    return changed;
}

// Folds "jp z,@1", "call f", "@1:" into one call on the opposite condition, nz, held in the jump's
// item.
bool Optimizer::jumpAroundCall(size_t from, size_t to) {
    bool changed = false;
    for (size_t i = from; i < to && i < code.size(); ++i) {
        if (code[i]->deleted || code[i]->kind != kJump) continue;
        auto* J = static_cast<OptJumpCode*>(code[i].get());
        if (!J->isPlainJump() || J->condition == kAlways || J->locked || !J->targetLabel) continue;
        // The label as a rule opens the next block, so the look ahead is bounded by the end of the
        // list and not by `to`.
        size_t c = i + 1;
        while (c < code.size() && code[c]->deleted) ++c;
        if (c >= code.size()) continue;
        OptCode& call = *code[c];
        if (!call.isInstruction() || call.raw || call.prefix || call.kind != kInstr1 ||
            call.mnemonic() != "call")
            continue;
        size_t l = c + 1;
        while (l < code.size() && code[l]->deleted) ++l;
        // The label must be the next live item: an instruction between would have been skipped
        // together with the call, but would run after the fold.
        if (l >= code.size() || code[l].get() != J->targetLabel) continue;
        // The assembler builds "call cc" from an inverted "jp" and a "call": six bytes.
        totalBytes += 6 - J->size - call.size;
        // With a two-byte "jr" and a three-byte call, five bytes become six. Short jumps across
        // this place may then be out of range, which fixRelativeRanges settles at the end.
        J->size = 6;
        J->relative = false;
        J->condition ^= 1;
        // Taken over before the call's own item is erased below.
        J->callOperand = call.op1Text();
        J->target = -2;
        J->targetLabel->refCount--;
        if (J->targetLabel->refCount <= 0) J->targetLabel->reset();
        J->targetLabel = nullptr;
        call.erase();
        addrDirty_ = true;
        changed = true;
    }
    return changed;
}

// Looks strictly between the two positions. A label or a call counts as a change, since what other
// code does to the registers is not known here.
bool Optimizer::registersModified(uint32_t set, size_t from, size_t to) const {
    for (size_t i = from + 1; i < to && i < code.size(); ++i) {
        const OptCode& c = *code[i];
        if (c.deleted) continue;
        if (!c.isInstruction()) return true;
        Effects e = instructionEffects(c);
        if (e.unknown || e.call || e.endsFlow || (e.mayWrite & set)) return true;
    }
    return false;
}

// Removes a push and the pop of the same register when nothing between changes it or uses the
// stack: "push hl", "ld a,b", "pop hl" leaves "ld a,b". True tells an outer search that the inner
// pair is gone.
bool Optimizer::eliminatePushPop(size_t push, size_t end, int depth) {
    OptCode& p = *code[push];
    // What a push reads apart from SP is the register it saves. An operand that names none gives 0
    // and is refused, as are the registers under kMaskOther.
    uint32_t reg = instructionEffects(p).reads & ~kMaskSP;
    if (p.kind != kInstr1 || !reg || (reg & kMaskOther)) return false;
    for (size_t j = push + 1; j < end && j < code.size(); ++j) {
        OptCode& c = *code[j];
        if (c.deleted) continue;
        if (!c.isInstruction() || c.raw) return false;
        // In "push hl", "push de", "pop de", "pop hl" the inner pair goes first; its pop is then
        // skipped as deleted, and the outer pair can match.
        if (c.mnemonic() == "push") {
            // A nested pair goes first; if it stays, it is a barrier.
            if (!c.prefix && depth < 100 && eliminatePushPop(j, end, depth + 1)) continue;
            return false;
        }
        if (c.mnemonic() == "pop") {
            // Any other pop (a register exchange through the stack) ends the pair.
            if (c.prefix || c.kind != kInstr1 || c.op1Text() != p.op1Text()) return false;
            // If the register was changed in between, the pop is what brings the old value back,
            // so the pair stays.
            if (registersModified(reg, push, j)) return false;
            dropItem(p);
            dropItem(c);
            return true;
        }
        if (c.mnemonic() == "lcall" || c.mnemonic() == "call" || c.mnemonic() == "ldir") return false;
        Effects e = instructionEffects(c);
        if (e.unknown || e.call || e.endsFlow) return false;
        // An access such as "ld hl,(sp+2)" would find its data two bytes off once the push is
        // gone.
        if ((e.reads | e.mayWrite) & kMaskSP) return false;
    }
    return false;
}

}  // namespace pelcor::opt
