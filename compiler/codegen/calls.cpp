// Function calls: arguments pushed last first, the first one also left in A, HL or BCDE; the
// caller removes the pushed bytes; results in A, HL, BCDE or, for structures, their address.
#include "compiler/codegen/codegen.h"

namespace pelcor::cg {

namespace {
// Follows near and far pointers of any depth down to the function type, so a function, a pointer
// to one and a pointer to such a pointer all give the same answer. Null for a null type or when
// the chain ends in anything else.
const TypeNode* functionTypeOf(const TypeNode* t) {
    t = CodeGen::stripType(t);
    while (t && t->kind != tkind::function) {
        if (t->kind == tkind::nearPointer || t->kind == tkind::farPointer)
            t = CodeGen::stripType(t->next);
        else
            return nullptr;
    }
    return t;
}
}  // namespace

// Opens the record that callArgument and callEnd work on. Records are linked into a stack through
// calls_, so in f(g(1), 2) the record of g sits above that of f until g's callEnd unlinks it. The
// pool is a deque, so adding a record leaves pointers to the older ones valid.
CallRecord* CodeGen::newCallRecord(Operand& designator) {
    CallRecord& r = callPool_.emplace_back();
    r.link = calls_;
    calls_ = &r;
    const TypeNode* ft = functionTypeOf(designator.type);
    if (ft) {
        r.parameters = ft->list;
        r.prototyped = ft->list != nullptr ||
                       (designator.symbol && (designator.symbol->flags & symflag::prototype));
        int count = 0;
        // Counts named parameters only: (int, char, ...) gives 2 with ellipsis set. Both () and
        // (void) give 0, and voidParameters tells them apart when callEnd compares the counts.
        for (MemberRecord* p = ft->list; p; p = p->next) {
            std::uint32_t k = kindOf(p->type);
            if (k == tkind::ellipsis) {
                r.ellipsis = true;
                break;
            }
            if (count == 0 && k == tkind::voidType) {
                r.voidParameters = true;
                break;
            }
            ++count;
        }
        r.parameterCount = count;
    }
    if (!designator.name.empty())
        r.name = designator.name;
    else if (designator.symbol)
        r.name = designator.symbol->name;
    else
        r.name = "Function";
    return &r;
}

void CodeGen::callStart(Operand& d) {
    if (!emitting() && !out_.emitting()) return;
    if (d.symbol) d.symbol->flags &= ~symflag::implicit;
    std::uint32_t k = kindOf(d.type);
    CallRecord* call = d.call ? d.call : calls_;
    std::string name = call ? call->name : d.name;
    if (k == tkind::nearPointer || k == tkind::farPointer || d.derefCount() > 0 ||
        d.state == state::inRegister) {
        const TypeNode* ft = functionTypeOf(d.type);
        if (!ft && k != tkind::function) report(361, name);
        if (k == tkind::farPointer) report(411, name);
        if (k != tkind::function) {
            // The pointer's value goes into a register and one dereference is left pending on it.
            // That pending dereference is how callEnd recognises a call through a pointer.
            loadValue(d);
            if (ft) d.type = const_cast<TypeNode*>(ft);
            pushDeref(d, 2);
        } else if (d.derefCount() > 0) {
            // A pointer to a function dereferenced: the call goes through it. Only that last
            // dereference goes; the ones before it read the pointer (as in (*table[i])()).
            d.derefs.pop_back();
            // The operand poses as a 2-byte near pointer while it is loaded, so that the address
            // is fetched and not the function; its function type is put back afterwards for the
            // result type and the checks.
            TypeNode* keep = d.type;
            d.type = pointerTo(keep, false);
            d.size = 2;
            if (d.state != state::inRegister || d.derefCount() > 0) loadValue(d);
            d.type = keep;
            pushDeref(d, 2);
        }
    } else if (k != tkind::function) {
        report(361, name);
    }
    const TypeNode* ft = functionTypeOf(d.type);
    if (ft && !ft->list && !(d.symbol && (d.symbol->flags & symflag::prototype)) && call &&
        !call->prototyped)
        report(762, name);
    if (d.symbol) d.symbol->flags |= symflag::referenced;
}

// Converts argument n, counted from 1, and pushes it for the innermost open call. Since the last
// argument comes first, n == 1 is the final one and the only one whose register is kept.
void CodeGen::callArgument(Operand& a, int n) {
    CallRecord* call = calls_;
    if (!call) {
        internal("call record");
        return;
    }
    ++call->argumentCount;
    MemberRecord* p = call->parameters;
    bool pastEllipsis = false;
    // Takes n - 1 steps along the list. With (int, ...), n = 2 stops on the ellipsis and n = 3
    // runs off the end; both leave p null, so the default promotions apply.
    for (int i = 1; p && i < n; ++i) p = p->next;
    if (p && kindOf(p->type) == tkind::ellipsis) {
        p = nullptr;
        pastEllipsis = true;
    }
    if (call->voidParameters || (p && kindOf(p->type) == tkind::voidType)) p = nullptr;
    // The parameters of an identifier list are no prototype: the argument takes the default
    // promotions, as the definition expects.
    if (p && !(call->parameters->moreFlags & 0x10)) p = nullptr;
    (void)pastEllipsis;
    std::uint32_t k = kindOf(a.type);
    if (p && kindOf(p->type) == tkind::farPointer && (k == tkind::literal)) placeLiteral(a, true);
    if (p) {
        Operand target;
        target.type = p->type;
        // A function named as the argument is its address, as in an assignment.
        functionToPointer(a, false);
        convertTo(a, target, false, true, n, p->name);
    } else {
        // Without a usable parameter type, near pointers are widened to far ones under the option,
        // and byte values become 2-byte integers, signed only for schar.
        if (options.farPointers && k == tkind::nearPointer) {
            Operand target;
            target.type = pointerTo(stripType(a.type)->next, true);
            convertTo(a, target, false, true);
        } else if ((k == tkind::schar || k == tkind::uchar || k == tkind::enumByte)) {
            convertToBasic(a, k == tkind::schar ? tkind::sint : tkind::uint, 2, true);
        }
    }
    // The conversion may have changed the type, so the kind is read again.
    k = kindOf(a.type);
    if (k == tkind::structType || k == tkind::unionType) {
        report(772, a.symbol ? a.symbol->name : a.name);
        std::uint32_t size = sizeOfType(stripType(a.type));
        // The stack is kept in whole words: a structure of 5 bytes takes 6, and the same rounded
        // size is added to the bytes the caller removes.
        size += size & 1;
        loadAggregateAddress(a);
        a.size = size;
        AccessRecord r;
        r.code = 0;
        r.size = size;
        if (emitting()) emitIntermediate(r, a);
        call->pushed += static_cast<int>(size);
        if (a.reg > 0) deallocReg(a.reg, a.regSize);
        // Leaves before the n == 1 step, so a structure passed first is not kept in a register.
        return;
    }
    loadValue(a);
    // A comparison still held in the flags has no value to push until it is turned into 0 or 1.
    if (a.condition > 1 || a.chainLabel) materialiseCondition(a);
    // A byte argument travels in the high half of AF's word, where the callee reads it.
    if (a.reg > 0 && a.regSize == 1 && a.reg != 1) useReg(1, &a, 1);
    pushOperandRegs(&a);
    // A byte counts as 2 because it is pushed as a whole register pair.
    call->pushed += a.regSize == 4 ? 4 : 2;
    if (n == 1) {
        call->first = a;
        call->firstKept = true;
        call->firstRegister = a.reg;
        if (a.reg > 0) {
            // The slots must name the record's copy, which lasts until callEnd, and not the
            // operand passed in. A 4-byte value occupies a second pair, slot 7, which needs the
            // same owner.
            slots_[a.reg].owner = &call->first;
            if (a.regSize == 4) slots_[7].owner = &call->first;
        }
    } else if (a.reg > 0) {
        deallocReg(a.reg, a.regSize);
    }
    a.reg = 0;
}

// Finishes the call: pushes the hidden result address if there is one, checks the argument count,
// brings the first argument back to its register, emits the call and unlinks the record.
void CodeGen::callEnd(Operand& d) {
    CallRecord* call = d.call ? d.call : calls_;
    if (!call) {
        internal("call record");
        return;
    }
    const TypeNode* ft = functionTypeOf(d.type);
    TypeNode* result = ft ? ft->next : nullptr;
    std::uint32_t rk = kindOf(result);
    if (emitting() && (rk == tkind::structType || rk == tkind::unionType)) {
        // The hidden argument: a temporary of the caller's frame for the result.
        std::uint32_t size = sizeOfType(stripType(result));
        Symbol* temp = frameTemporary ? frameTemporary(size) : nullptr;
        if (!temp) {
            internal("struct temp");
        } else {
            if (!temp->type) temp->type = result;
            Operand t;
            t.state = state::named;
            t.symbol = temp;
            t.type = result;
            t.address = true;
            t.size = 2;
            if (call->firstKept && call->first.reg < 0)
                markInUse(call->first.reg, call->first.regSize, &call->first);
            loadOperand(t);
            // Pushed after all the arguments, so it lies where the callee expects its first
            // parameter; its 2 bytes join those the caller removes.
            pushOperandRegs(&t);
            deallocReg(t.reg, 2);
            call->pushed += 2;
        }
    }
    // An empty list () accepts any number of arguments, so an excess is reported only when
    // parameters are known or the list is (void). An ellipsis permits extra arguments but not
    // missing named ones.
    if (call->parameterCount < call->argumentCount && !call->ellipsis &&
        (call->parameterCount > 0 || call->voidParameters))
        report(405, call->name);
    else if (call->argumentCount < call->parameterCount && !call->voidParameters)
        report(406, call->name);
    if (call->firstKept && emitting()) {
        Operand& f = call->first;
        if (f.reg < 0) markInUse(f.reg, f.regSize, &f);
        // Later work may have moved the first argument, so a byte returns to slot 1 (A) and a word
        // to slot 3 (HL).
        if (f.regSize == 1 && f.reg != 1)
            useReg(1, &f, 1);
        else if (f.regSize == 2 && f.reg != 3)
            useReg(3, &f, 2);
        if (d.derefCount() > 0 && d.reg == f.reg && f.reg > 0) {
            // The pointer and the first argument meet in HL: the pointer goes to DE.
            useReg(5, &d, 2);
        }
    }
    if (emitting()) {
        emitCall(d, call);
    } else {
        // Only the type of the result matters where no code is written.
        d.derefs.clear();
        d.type = result ? result : basicType(tkind::sint);
        d.size = sizeOfType(stripType(d.type));
        d.state = state::inRegister;
        d.symbol = nullptr;
        d.address = false;
    }
    // The record is about to go away, so no slot may still point to the operand inside it.
    if (call->firstKept && call->first.reg > 0) {
        for (int s : {1, 3, 5, 7})
            if (slots_[s].owner == &call->first) slots_[s] = Slot();
    }
    calls_ = call->link;
    d.call = nullptr;
    d.stored = -1;
    // The pool is emptied only when the outermost call ends, because enclosing calls still use
    // their records.
    if (calls_ == nullptr) callPool_.clear();
}

}  // namespace pelcor::cg
