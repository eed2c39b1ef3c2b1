// Conditions left in the flags, && and || chains with their label pairs (first label: true,
// second label: false), ! and the conditional operator.
#include "compiler/codegen/codegen.h"

namespace pelcor::cg {

namespace {
// Truth of a constant at its own width: 0x100 in a 1-byte operand is false, since only the low
// byte counts. For a floating constant the sign bit is masked off, so minus zero is false too.
bool constTruth(const Operand& o) {
    if (CodeGen::constKind(o) == 2) return (o.value[0] & 0x7FFFFFFFu) != 0;
    std::uint32_t v = o.value[0];
    if (o.size == 1)
        v &= 0xFF;
    else if (o.size == 2)
        v &= 0xFFFF;
    return v != 0;
}
}  // namespace

// Jumps to the label when the operand's truth equals jumpIfTrue and falls through otherwise. The
// operand is used up: outside the constant case its register is freed and its condition and labels
// are cleared.
void CodeGen::branchOn(Operand& o, bool jumpIfTrue, int label) {
    if (constKind(o) != 0 && !o.chainLabel) {
        bool truth = constTruth(o);
        // A constant needs no test: either the jump is unconditional or nothing is written.
        if (truth == jumpIfTrue) jumpTo(label, jc::always);
        return;
    }
    if (o.chainLabel) {
        int l1 = o.chainLabel, l2 = o.chainLabel + 1;
        if (o.condition <= 1 && o.reg > 0) testValue(o);
        if (jumpIfTrue) {
            // Earlier operands of the chain have already jumped to l1 (true) or l2 (false), and
            // the last one is still in the flags. If it is false it skips to l2; if true it falls
            // into l1, where the jump to the target stands. Code after l2 is the path not taken.
            if (o.condition > 1) branchOnCondition(false, o.condition, l2);
            place(l1);
            jumpTo(label, jc::always);
            place(l2);
        } else {
            // The mirror image: l2 leads to the jump, and l1 comes last so that a true chain falls
            // through.
            if (o.condition > 1) branchOnCondition(true, o.condition, l1);
            place(l2);
            jumpTo(label, jc::always);
            place(l1);
        }
    } else {
        if (o.condition <= 1) testValue(o);
        branchOnCondition(jumpIfTrue, o.condition, label);
    }
    // A register variable keeps its register, as the variable lives on after this use.
    if (o.reg > 0 && o.state != state::registerVariable) deallocReg(o.reg, o.regSize);
    // The flags are spent and both labels are placed; leaving chainLabel set would let a later
    // user place them again.
    o.condition = cond::knownFalse;
    o.chainLabel = 0;
}

void CodeGen::branchIfFalse(int label) {
    genTree(5);
    // An expression that left no operand gives nothing to test, so no jump is written.
    if (stackDepth() == 0) return;
    Operand& o = top();
    branchOn(o, false, label);
    endExpression(true);
}

// Called once for each operand of a chain, after its code. An || chain leaves for level.label as
// soon as an operand is true, an && chain for level.label + 1 as soon as one is false. With label
// 10, a && b && c jumps to @11 when a or b is false, while c stays in the flags. The labels are
// placed later, by whoever uses the result.
void CodeGen::genLogic(int operation, Operand& o) {
    bool orChain = operation == op::orStart || operation == op::orElse || operation == op::orEnd;
    if (operation == op::orStart || operation == op::andStart) {
        logic_.push_back(LogicLevel());
        // The operands may run or not: values live around the chain wait on the stack.
        spillLiveExcept(&o);
    }
    if (logic_.empty()) {
        internal("logic level");
        return;
    }
    LogicLevel& level = logic_.back();
    bool last = operation == op::orEnd || operation == op::andEnd;
    std::uint32_t k = kindOf(o.type);
    // True when an earlier constant settled the chain: a true one in ||, a false one in &&. Known
    // is 1 for true, 0 for false and 2 while open.
    bool decided = (orChain && level.known == 1) || (!orChain && level.known == 0);
    if (isAggregateKind(k)) report(388);
    if (constKind(o) != 0 && !o.chainLabel) {
        bool truth = constTruth(o);
        // In x || 1 the constant settles the result, and a jump is needed only if earlier operands
        // already took labels. A constant that settles nothing, such as the 1 in 1 && x, writes no
        // code.
        if (!decided && truth == orChain) {
            level.known = orChain ? 1 : 0;
            if (level.label) jumpTo(orChain ? level.label : level.label + 1, jc::always);
        }
    } else if (decided) {
        // Not generated: the chain's value was known before this operand.
        report(777);
        if (o.reg > 0) deallocReg(o.reg, o.regSize);
    } else {
        if (level.known != 2) report(777);
        // The pair is taken only at the first operand that needs a run-time test, so a chain of
        // constants uses none. The second number is not stored: the false label is found as label
        // + 1, so both must be taken together.
        if (!level.label) {
            level.label = out_.newLabel();
            out_.newLabel();
        }
        if (!last) {
            if (o.condition <= 1 && !o.chainLabel) loadValue(o);
            branchOn(o, orChain, orChain ? level.label : level.label + 1);
        } else {
            // The last operand is not branched on. Its outcome is left in the flags, so the user
            // of the chain can choose the direction of the final jump.
            if (o.condition <= 1 && !o.chainLabel) {
                loadValue(o);
                testValue(o);
            } else if (o.chainLabel) {
                // An inner chain as the last operand: resolve it into this level's labels.
                Operand inner = o;
                int l1 = inner.chainLabel, l2 = l1 + 1;
                // With inner labels 20 and 21 and outer labels 10 and 11, a false inner result
                // goes to @21 and on to @11, a true one to @20 and on to @10. Control never runs
                // past this point, so known-false is enough as the remaining condition.
                if (inner.condition > 1) branchOnCondition(false, inner.condition, l2);
                place(l1);
                jumpTo(level.label, jc::always);
                place(l2);
                jumpTo(level.label + 1, jc::always);
                o.condition = cond::knownFalse;
                o.chainLabel = 0;
                o.reg = 0;
            }
            if (o.reg > 0 && o.state != state::registerVariable) {
                deallocReg(o.reg, o.regSize);
                o.reg = 0;
            }
        }
    }
    if (!last) return;
    // End of the chain: the result.
    Operand result;
    result.type = basicType(tkind::sint);
    result.size = 2;
    // No label means that no operand was tested at run time, so the chain folds to a constant. 1
    // || x gives 1 from the settled value; 1 && 3 settles nothing and takes the truth of its last
    // operand, also 1.
    if (!level.label) {
        bool value;
        if (level.known != 2)
            value = level.known == 1;
        else
            value = constKind(o) != 0 ? constTruth(o) : !orChain;
        result.state = state::constant;
        result.value[0] = value ? 1 : 0;
    } else {
        // No register is set here: the value is the label pair together with the condition for
        // control that reaches the end of the chain.
        result.state = state::inRegister;
        result.chainLabel = level.label;
        if (decided || level.known != 2) {
            result.condition = (level.known == 1) ? cond::knownTrue : cond::knownFalse;
        } else if (constKind(o) != 0 && !o.chainLabel) {
            // A last constant that settles nothing still decides the fall-through path: x || 0
            // ends known false, x && 1 known true.
            result.condition = constTruth(o) ? cond::knownTrue : cond::knownFalse;
        } else {
            result.condition = o.condition > 1 ? o.condition : cond::knownFalse;
        }
    }
    // The level is a reference into logic_, so it is removed only after the result has been built
    // from it.
    logic_.pop_back();
    o = result;
}

// Folds a constant, flips a condition still in the flags, or tests a value against zero. An
// aggregate, or an array not held by its address, is reported and left unchanged.
void CodeGen::genLogicalNot(Operand& o) {
    std::uint32_t k = kindOf(o.type);
    if (isAggregateKind(k) || (k == tkind::array && !o.address)) {
        report(388);
        return;
    }
    // Of a floating constant too, the result is an int.
    if (constKind(o) != 0 && !o.chainLabel) {
        bool truth = constTruth(o);
        o.type = basicType(tkind::sint);
        o.size = 2;
        o.value[0] = truth ? 0 : 1;
        return;
    }
    if (o.chainLabel) {
        // A finished chain: its 0/1 value, then tested.
        materialiseCondition(o);
        testValue(o);
        // The test compares the 0/1 value with zero, and "equal to zero" is just what the negation
        // means.
        o.condition = cond::equal;
        return;
    }
    if (o.condition > 1) {
        // Conditions are numbered in pairs that differ in the low bit, so equal (4) becomes
        // notEqual (5) and less (6) becomes greaterEqual (7) without any code.
        o.condition ^= 1;
        return;
    }
    loadValue(o);
    testValue(o);
    o.condition = cond::equal;
}

// Runs between the condition and the true arm. It pushes one entry on questionConst_ (1 or 0 for a
// constant condition, -1 for a run-time one) and one on questionLabels_. genColon reads and
// updates them between the arms and genConditional pops both, so nested ?: stay apart.
void CodeGen::genQuestion(Operand& c) {
    if (!emitting()) c.mark = 1;
    if (constKind(c) != 0 && !c.chainLabel) {
        bool truth = constTruth(c);
        if (c.reg > 0) deallocReg(c.reg, c.regSize);
        questionConst_.push_back(truth ? 1 : 0);
        // No label is needed for a constant condition, but an entry keeps the two stacks equally
        // deep.
        questionLabels_.push_back(0);
        if (!truth) setEmission(false);
        return;
    }
    questionConst_.push_back(-1);
    std::uint32_t k = kindOf(c.type);
    if (isAggregateKind(k)) report(388);
    if (c.condition <= 1 && !c.chainLabel) {
        loadValue(c);
        testValue(c);
    }
    if (c.reg > 0 && c.state != state::registerVariable) {
        deallocReg(c.reg, c.regSize);
        c.reg = 0;
    }
    // Both arms start with every register free, so that they meet with one register state.
    spillLiveExcept(nullptr);
    int l = out_.newLabel();
    // branchOn clears the descriptor it is given, so it works on a copy. The jump goes to the
    // start of the false arm, which genColon places.
    Operand cc = c;
    cc.reg = 0;
    branchOn(cc, false, l);
    questionLabels_.push_back(l);
}

// The register a value of this size takes at the join of ?:.
static int joinSlot(std::uint32_t size) { return size == 1 ? 1 : size == 4 ? 5 : 3; }

// Runs between the arms. With a run-time condition it brings the true arm's value to the join
// register, jumps over the false arm and places the label where that arm starts.
void CodeGen::genColon(Operand&, Operand& t) {
    int constant = questionConst_.empty() ? -1 : questionConst_.back();
    if (constant >= 0) {
        // The true arm was generated (or not) already; the false arm is the opposite.
        if (constant == 0)
            setEmission(true);
        else
            setEmission(false);
        questionLabels_.back() = 0;
        return;
    }
    functionToPointer(t, true);
    std::uint32_t k = kindOf(t.type);
    if (kindOf(t.type) != tkind::voidType) {
        // Promotion comes before the register is chosen: a promoted char is 2 bytes and joins in
        // slot 3, not in slot 1.
        if (charPromotion_ && (k == tkind::schar || k == tkind::uchar || k == tkind::enumByte))
            convertToBasic(t, k == tkind::schar ? tkind::sint : tkind::uint, 2, true);
        if (isAggregateKind(k)) {
            loadAggregateAddress(t);
            if (t.reg > 0 && t.regSize == 2 && t.reg != 3) useReg(3, &t, 2);
        } else {
            if (t.condition > 1 || t.chainLabel) materialiseCondition(t);
            loadValue(t);
            int slot = joinSlot(t.regSize ? t.regSize : t.size);
            if (t.reg != slot) useReg(slot, &t, t.regSize);
        }
        if (t.reg > 0) {
            // The register is freed so that the false arm can use it, but its number stays in the
            // descriptor: genConditional needs it to find the value at the end label.
            int reg = t.reg, size = t.regSize;
            deallocReg(reg, size);
            t.reg = static_cast<std::int16_t>(reg);
            t.regSize = static_cast<std::int16_t>(size);
        }
    }
    int m = out_.newLabel();
    jumpTo(m, jc::always);
    if (questionLabels_.empty()) {
        // A ':' without its '?' comes only from a tree repaired after an error.
        place(m);
        return;
    }
    place(questionLabels_.back());
    // The same entry now carries the end label, which genConditional takes as m.
    questionLabels_.back() = m;
}

// Runs after the false arm: checks that the arms agree, works out the common type and leaves the
// result in c. A constant condition takes over the arm that was written; a run-time one makes both
// paths meet with the value in the same register.
void CodeGen::genConditional(Operand& c, Operand& t, Operand& f) {
    int constant = questionConst_.empty() ? -1 : questionConst_.back();
    int m = questionLabels_.empty() ? 0 : questionLabels_.back();
    if (!questionConst_.empty()) questionConst_.pop_back();
    if (!questionLabels_.empty()) questionLabels_.pop_back();
    functionToPointer(f, true);
    // An arm that is still a condition (a comparison, !, && or ||) has an int value, whatever
    // type its operands had; a dead arm never becomes that value.
    auto armType = [&](const Operand& o) {
        return o.condition > 1 || o.chainLabel ? basicType(tkind::sint) : o.type;
    };
    TypeNode* tType = armType(t);
    TypeNode* fType = armType(f);
    std::uint32_t tk = kindOf(tType), fk = kindOf(fType);
    bool tp = isPointerLikeKind(tk) || tk == tkind::function,
         fp = isPointerLikeKind(fk) || fk == tkind::function;
    if (tp && fp) {
        const TypeNode* a = stripType(stripType(t.type)->next);
        const TypeNode* b = stripType(stripType(f.type)->next);
        // A pointer to void goes with any other pointer; otherwise the types pointed to must be
        // the same.
        if (a && b && a->kind != tkind::voidType && b->kind != tkind::voidType &&
            !TypeTable::sameType(a, b, false))
            report(392);
    } else if (isAggregateKind(tk) && isAggregateKind(fk)) {
        if (!TypeTable::sameType(stripType(t.type), stripType(f.type), false)) report(392);
    } else if ((tp && (isFloatingKind(fk) || isAggregateKind(fk))) ||
               (fp && (isFloatingKind(tk) || isAggregateKind(tk)))) {
        report(420);
    } else if (isAggregateKind(tk) != isAggregateKind(fk) && tk != tkind::voidType &&
               fk != tkind::voidType) {
        report(389);
    }
    // The type of the result: the usual arithmetic conversions of the two arms.
    TypeNode* common = tType;
    bool arithmetic = arithmeticRank(tk) && arithmeticRank(fk);
    if (arithmetic) {
        // The higher rank wins, and ranks index the table below: int (3) with unsigned long (6)
        // gives unsigned long. Two char arms (1 and 2) are lifted to 3 and give int.
        int rt = arithmeticRank(tk), rf = arithmeticRank(fk);
        int rank = rt > rf ? rt : rf;
        if (rank < 3) rank = 3;  // integer promotion
        static const std::uint32_t kinds[] = {
            0,           tkind::schar, tkind::uchar, tkind::sint,
            tkind::uint, tkind::slong, tkind::ulong, tkind::floatType};
        common = rank == rt ? tType : rank == rf ? fType : basicType(kinds[rank]);
        if (rank == 3 && rt != 3 && rf != 3) common = basicType(tkind::sint);
    } else if (tp && !fp) {
        common = tType;
    } else if (fp && !tp) {
        common = fType;
    }
    if (constant >= 0) {
        // After a true condition genColon switched output off for the false arm, so it comes back
        // on here. After a false one it is already on.
        if (constant == 1) setEmission(true);
        // Nothing of the arm that was not generated stays pending.
        pending_ = nullptr;
        // The arm that was not written holds no register: the table is back as it was.
        Operand chosen = constant ? t : f;
        c = chosen;
        if (c.reg > 0 && c.reg <= 8) {
            // The register table points at the operand that owns each slot. The value now lives in
            // c, so the owner must follow the copy; a 4-byte value also holds slot 7.
            slots_[c.reg].owner = &c;
            if (c.regSize == 4) slots_[7].owner = &c;
        }
        // The arm written still takes the type of the whole expression.
        if (arithmetic && !TypeTable::sameType(stripType(armType(c)), stripType(common), false)) {
            if (c.condition > 1 || c.chainLabel) materialiseCondition(c);
            Operand target;
            target.type = common;
            convertTo(c, target, true, false);
        }
        return;
    }
    Operand target;
    target.type = common;
    std::uint32_t commonSize = sizeOfType(common);
    bool isVoid = tk == tkind::voidType || fk == tkind::voidType;
    int join = 0;
    if (!isVoid) {
        if (isAggregateKind(fk)) {
            loadAggregateAddress(f);
            if (f.reg > 0 && f.reg != 3) useReg(3, &f, 2);
        } else {
            if (f.condition > 1 || f.chainLabel) materialiseCondition(f);
            // The false arm is converted while its own path is still being written, so its value
            // reaches the join in the common type: slot 3 for an int, slot 5 for a long.
            if (arithmetic) convertTo(f, target, true, false);
            loadValue(f);
            join = joinSlot(commonSize);
            if (f.reg != join) useReg(join, &f, f.regSize);
        }
    }
    // genColon loaded the true arm before the common type was known, so it may still need
    // converting.
    bool convertTrue =
        arithmetic && !TypeTable::sameType(stripType(t.type), stripType(common), false) && !isVoid;
    if (convertTrue && emitting()) {
        // The true arm's value arrives at m in its own type: converted there, joined after.
        int j = out_.newLabel();
        // In x ? 1 : 2L the false arm jumps to j with its long in slot 5. The true arm arrives at
        // m with an int in slot 3, is widened and moved to slot 5, and runs on into j.
        jumpTo(j, jc::always);
        int fReg = f.reg, fSize = f.regSize;
        // The false arm's value does not exist on the path that starts at m, so its register is
        // free for the conversion.
        if (fReg > 0) deallocReg(fReg, fSize);
        place(m);
        Operand tv = t;
        tv.state = state::inRegister;
        tv.derefs.clear();
        tv.condition = 0;
        tv.chainLabel = 0;
        // genColon freed this register in the table, though the value is still in it on this path;
        // it must be marked again before the conversion can allocate others.
        if (tv.reg > 0) markInUse(tv.reg, tv.regSize, &tv);
        convertTo(tv, target, true, false);
        if (tv.state != state::inRegister || tv.reg <= 0) loadValue(tv);
        if (tv.reg != join) useReg(join, &tv, tv.regSize);
        if (tv.reg > 0) deallocReg(tv.reg, tv.regSize);
        place(j);
        c = f;
        // Both paths now hold the value in the join register, and c becomes its owner.
        markInUse(join, static_cast<int>(commonSize), &c);
        c.type = common;
        c.size = commonSize;
        c.condition = 0;
        return;
    }
    place(m);
    c = f;
    // With a pointer and an integer arm, as in x ? p : 0, the result takes the pointer's type
    // whichever arm it stands in.
    if (!isVoid && !arithmetic) c.type = common;
    if (c.reg > 0) markInUse(c.reg, c.regSize, &c);
    // Control reaches m from both arms, so the flags say nothing about the result; it has to be
    // read from its register.
    c.condition = 0;
    c.chainLabel = 0;
}

}  // namespace pelcor::cg
