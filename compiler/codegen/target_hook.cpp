// The Rabbit target hook: predefined macros, function prologues and epilogues (ordinary, far
// and interrupt functions), the frame-size labels, run-time calls and the rst trace.
#include "compiler/codegen/codegen.h"

namespace pelcor::cg {

// The macro and debug callbacks are optional, so each is tested before it is called.
void CodeGen::targetStart() {
    if (defineMacro) {
        for (const char* name : {"__PELCOR2000", "__Rabbit2000", "__PelcorRabbit", "__Rabbit"})
            defineMacro(name, "", true);
        // An existing definition of _FDECL is kept. With no macroDefined callback to ask, "near"
        // is defined regardless.
        if (!macroDefined || !macroDefined("_FDECL")) defineMacro("_FDECL", "near", false);
    }
    if (targetDebugRecord) {
        targetDebugRecord(10, 5, 0);
        targetDebugRecord(13, 11, 10);
        targetDebugRecord(13, 12, 10);
    }
    // One text serves both options, and the per-line number wins when both are set. The operand is
    // printed as two hex digits, so 40 gives "rst 28h".
    if (options.rstEachLine >= 0)
        rstText_ = formatLine("\trst\t%02xh", static_cast<unsigned>(options.rstEachLine));
    else if (options.rstEachFunction >= 0)
        rstText_ = formatLine("\trst\t%02xh", static_cast<unsigned>(options.rstEachFunction));
}

// Starts a function: resets the frame record, writes the register saves of an interrupt function
// and reserves room for the prologue. The prologue itself is written by functionEnd, because the
// size of the locals is known only after the body. A null function is taken as an ordinary one
// without parameters.
void CodeGen::functionEntry(Symbol* function) {
    frame_ = FunctionFrame();
    frame_.symbol = function;
    const TypeNode* t = function ? stripType(function->type) : nullptr;
    std::uint32_t q = t ? t->qualifiers : 0;
    frame_.interrupt = (q & qual::interrupt) != 0;
    frame_.noAlternates = frame_.interrupt && (q & qual::fast) != 0;
    frame_.far = (q & qual::farBit) != 0;
    int parameters = 0;
    if (t)
        for (MemberRecord* p = t->list; p; p = p->next)
            if (kindOf(p->type) != tkind::voidType && kindOf(p->type) != tkind::ellipsis)
                ++parameters;
    frame_.hasParameters = parameters > 0;
    // Both labels are made now and get their values from the equ lines in functionEnd.
    frame_.frameLabel = out_.newLabel();
    frame_.argumentLabel = out_.newLabel();
    out_.setInFunction(true);
    if (options.rstEachFunction >= 0) {
        if (rstText_.empty())
            rstText_ = formatLine("\trst\t%02xh", static_cast<unsigned>(options.rstEachFunction));
        ins(rstText_);
    }
    // The body must bring depth_ back to 0; functionEnd reports an internal error otherwise.
    depth_ = 0;
    argumentBase_ = 2;
    resetRegs();
    if (frame_.interrupt) {
        // functionEnd pops in exactly the reverse order, so a change to these pushes needs the
        // same change there.
        ins("\tpush\tip");
        for (const char* r : {"hl", "de", "bc", "af"}) ins(formatLine("\tpush\t%s", r));
        if (!frame_.noAlternates) {
            ins("\texx");
            for (const char* r : {"hl", "de", "bc"}) ins(formatLine("\tpush\t%s", r));
            // The second exx selects the main register set again for the body.
            ins("\texx");
        }
        ins("\tpush\tiy");
        argumentBase_ += 17;
    } else {
        argumentBase_ += 2;
    }
    // A far call leaves one more byte of return address on the stack, so an ordinary far function
    // starts from 2 + 2 + 1 = 5.
    if (frame_.far) argumentBase_ += 1;
    out_.reservePrologue();
}

bool CodeGen::functionEnd(std::uint32_t localsSize) {
    frame_.localsSize = localsSize;
    bool locals = localsSize > 0;
    // Bit 0 stands for parameters and bit 1 for locals, so kind >= 2 means that there are locals.
    int kind = (frame_.hasParameters ? 1 : 0) + (locals ? 2 : 0);
    bool frame = kind != 0 || frame_.interrupt || options.keepFramePointer;
    out_.emitText("");
    out_.emitText(formatLine("%s\tequ\t%u", ref(frame_.frameLabel).c_str(),
                             static_cast<unsigned>(localsSize)));
    // Drops the locals in one step, whatever their size, and leaves sp at the saved ix.
    if (locals) ins("\tld\tsp,ix");
    if (frame) ins("\tpop\tix");
    if (frame_.interrupt) {
        ins("\tpop\tiy");
        if (!frame_.noAlternates) {
            ins("\texx");
            for (const char* r : {"bc", "de", "hl"}) ins(formatLine("\tpop\t%s", r));
            ins("\texx");
        }
        for (const char* r : {"af", "bc", "de", "hl"}) ins(formatLine("\tpop\t%s", r));
        // The saved priority register comes back first, then ipres restores the previous priority
        // from it.
        ins("\tpop\tip");
        ins("\tipres");
    }
    ins(frame_.far ? "\tlret" : "\tret");
    if (emitting() && depth_ != 0) {
        internal("Frame track");
        depth_ = 0;
    }
    int h = 0;
    // From here to endPrologue the output goes to the place reserved by functionEntry, ahead of
    // the body already generated.
    out_.beginPrologue();
    if (frame) {
        // Locals of 129 bytes or more go through the fent routine unless an option or an interrupt
        // function asks for inline code. Up to 128 bytes the inline form is short, since -128
        // still fits the signed byte of "add sp".
        bool inlineFrame = kind < 2 || options.inlineFrame || localsSize < 129 ||
                           frame_.interrupt || options.keepFramePointer;
        if (inlineFrame) {
            ins("\tpush\tix");
            // Without parameters or locals ix is only saved, not pointed at the frame.
            if (kind != 0) {
                ins("\tld\tix,0");
                ins("\tadd\tix,sp");
            }
            h = 2;
            if (locals) {
                if (localsSize < 129) {
                    ins(formatLine("\tadd\tsp,-%u", static_cast<unsigned>(localsSize)));
                } else {
                    ins(formatLine("\tld\thl,-%u", static_cast<unsigned>(localsSize)));
                    ins("\tadd\thl,sp");
                    ins("\tld\tsp,hl");
                }
                // Saved ix plus locals: 10 bytes of locals give "add sp,-10" and h = 12. With no
                // frame h stays 0.
                h = static_cast<int>(localsSize) + 2;
            }
        } else {
            ins(formatLine("\tld\thl,-%u", static_cast<unsigned>(localsSize)));
            runtimeCall("fent");
            h = static_cast<int>(localsSize) + 2;
        }
        // Comes after the locals are allocated, so the check sees the stack pointer with them
        // included.
        if (options.stackCheck && !frame_.interrupt) runtimeCall("chk_stack");
    }
    out_.endPrologue();
    out_.emitText(formatLine("%s\tequ\t%d", ref(frame_.argumentLabel).c_str(), h));
    out_.setInFunction(false);
    resetRegs();
    // True means that the function got no frame.
    return !frame;
}

// Takes the bare routine name: "fent" is written as "call __fent##".
void CodeGen::runtimeCall(const std::string& routine) {
    ins(formatLine("\tcall\t__%s%s", routine.c_str(), "##"));
}

void CodeGen::rstInsertion() {
    if (!rstText_.empty()) ins(rstText_);
}

// Brings the value on top of the descriptor stack to where the caller expects it: slot 1 (A) for
// one byte, 3 (HL) for two, 5 (BCDE) for four. The descriptor itself is not popped.
void CodeGen::storeReturnValue(const TypeNode* returnType) {
    if (stackDepth() == 0) return;
    Operand& v = top();
    std::uint32_t k = kindOf(returnType);
    if (k == tkind::voidType) return;
    // A result that exists only as flags or pending jumps must become a value before it can be
    // converted or moved.
    if (v.condition > 1 || v.chainLabel) materialiseCondition(v);
    Operand target;
    target.type = const_cast<TypeNode*>(returnType);
    if (k == tkind::structType || k == tkind::unionType) {
        // Copied into the caller's temporary, whose address (the hidden first parameter) is
        // also the result: the callee's own frame is gone when the caller reads it.
        loadAggregateAddress(v);
        resultAddress_.name = "@result";
        resultAddress_.storage = storage::parameter;
        resultAddress_.offset = 0;
        resultAddress_.size = 2;
        resultAddress_.type = pointerTo(target.type, false);
        auto resultPointer = [this] {
            Operand p;
            p.state = state::named;
            p.symbol = &resultAddress_;
            p.type = resultAddress_.type;
            p.size = 2;
            return p;
        };
        Operand dst = resultPointer();
        loadValue(dst);
        AccessRecord r;
        r.size = sizeOfType(stripType(returnType));
        r.reg = v.reg;
        const bool farSide = v.regSize == 4;
        r.mode = farSide ? 15 : 13;
        dst.state = state::structCopy;
        if (emitting()) emitStore(r, dst, v);
        if (v.reg > 0) deallocReg(v.reg, v.regSize);
        // The register is already released; a zero here keeps endExpression from releasing it
        // again.
        v.reg = 0;
        if (!farSide && dst.reg == 5) {
            useReg(3, &dst, 2);  // the copy leaves the destination in DE
        } else {
            if (dst.reg > 0) deallocReg(dst.reg, dst.regSize);
            // The pointer did not survive in the expected register, so it is loaded afresh from
            // the parameter.
            dst = resultPointer();
            loadValue(dst);
            if (dst.reg != 3) useReg(3, &dst, 2);
        }
        if (dst.reg > 0) deallocReg(dst.reg, dst.regSize);
        return;
    }
    // Conversion comes first because the size of the return type, not that of the expression,
    // selects the register.
    convertTo(v, target, false, false);
    loadValue(v);
    std::uint32_t size = sizeOfType(stripType(returnType));
    if (size == 1 && v.reg != 1)
        useReg(1, &v, 1);
    else if (size == 2 && v.reg != 3)
        useReg(3, &v, 2);
    else if (size == 4 && v.reg != 5)
        useReg(5, &v, 4);
}

void CodeGen::jump(int label) { jumpTo(label, jc::always); }

void CodeGen::placeLabel(int label) { place(label); }

}  // namespace pelcor::cg
