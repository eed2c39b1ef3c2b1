// Statements: control records on the value stack, labels and jumps through the code generator,
// reachability, constant conditions and the jump statements' targets.
#include <algorithm>

#include "compiler/semantics/semantic_actions.h"

namespace pelcor {

namespace {
// Bits of a control record's condition-or-skip flag.
constexpr std::uint8_t skipElse = 0x1;  // "if": the condition was constant true
// Shares bit 0x1 with skipElse; a record is either an "if" or a loop, so its kind tells which
// meaning holds.
constexpr std::uint8_t endless = 0x1;   // loops: the condition is always true
constexpr std::uint8_t exitUsed = 0x2;  // loops and switches: a break jumps to the exit
constexpr std::uint8_t elseSeen = 0x4;
constexpr std::uint8_t defaultSeen = 0x8;
constexpr std::uint8_t hasStep = 0x10;
}  // namespace

// A control record keeps its labels in ordinary SemValue fields. pointerQualifiers is the false
// label of an "if" or the exit of a loop or switch; storage is where "continue" goes in a loop, or
// where a switch dispatches unmatched values. 0 stands for no label. reachable remembers whether
// the statement began in live code, which placeWithin consults later.
SemValue& SemanticActions::pushControl(std::uint32_t kind) {
    SemValue& c = values_.pushValue();
    c.clear();
    c.kind = valuekind::control;
    c.specifiers = kind;
    c.reachable = reachable_ ? 1 : 0;
    return c;
}

// Searches from the innermost record outwards and skips expression values. A function record ends
// the search unless it is itself one of the wanted kinds, so a jump never finds a target beyond
// its own function.
SemValue* SemanticActions::findControl(std::initializer_list<std::uint32_t> kinds, bool) {
    if (values_.topIndex() < 0) return nullptr;
    for (SemValue* v = &values_.topValue(); v; v = values_.belowValue()) {
        if (v->kind != valuekind::control) continue;
        if (std::find(kinds.begin(), kinds.end(), v->specifiers) != kinds.end()) return v;
        if (v->specifiers == stmt::function) return nullptr;
    }
    return nullptr;
}

// The generator is told only of changes, so a call that repeats the current state does nothing;
// endSwitch has to allow for this.
void SemanticActions::setReachable(bool on) {
    if (reachable_ == on) return;
    reachable_ = on;
    code_.setReachable(on);
}

// For labels that make the code live whatever surrounds them, as a goto label does; statements
// place their own labels with placeWithin.
void SemanticActions::place(int label) {
    if (label <= 0) return;
    code_.placeLabel(label);
    setReachable(true);
}

// Inside a statement that started unreachable a label makes the code reachable only when a
// jump that was written goes to it (from code after a label that a goto reaches).
void SemanticActions::placeWithin(const SemValue& control, int label) {
    if (label <= 0) return;
    code_.placeLabel(label);
    if (control.reachable || code_.jumpedTo(label)) setReachable(true);
}

// In dead code no jump is written, so the label does not count as jumped to from here. What
// follows is dead in either case, even when the label is 0.
void SemanticActions::jumpTo(int label) {
    if (label > 0 && reachable_) code_.jump(label);
    setReachable(false);
}

// The flag is cleared after the check, so one #asm block is reported at most once.
// noteNullStatement clears it without a report, which is how a null statement after the block is
// accepted.
void SemanticActions::checkAsmBeforeStatement() {
    if (asmPending_) report(445);
    asmPending_ = false;
}

// Consecutive statements on one source line share a single record.
void SemanticActions::noteLine() {
    const std::uint32_t line = currentLine();
    if (line == lastLineNoted_) return;
    lastLineNoted_ = line;
    code_.debugRecord(DebugRecord::sourceLine, nullptr, line);
}

int SemanticActions::noteSourceLine(std::int32_t) {
    noteLine();
    return 0;
}

// Only a record on the very top of the stack counts. If something else lies there the closing
// action gets null and leaves the stack as it is.
SemValue* SemanticActions::closingControl(std::uint32_t kind) {
    checkAsmBeforeStatement();
    if (values_.topIndex() < 0) return nullptr;
    SemValue& c = values_.topValue();
    if (c.kind != valuekind::control || c.specifiers != kind) return nullptr;
    return &c;
}

// The exit of an endless loop is only reached by a break.
void SemanticActions::placeLoopExit(const SemValue& c) {
    // For "while (1) { }" without a break the exit label is never placed and the code after the
    // loop is dead; a single break sets exitUsed and the label is placed.
    if (!(c.conditionFlag & endless) || (c.conditionFlag & exitUsed))
        placeWithin(c, static_cast<int>(c.pointerQualifiers));
    else
        setReachable(false);
}

// Whichever comes first, the goto or the definition, creates the symbol and its label number, kept
// in offset; the other then finds the same one. The function's level is set rather than the
// current block's, so labels in inner blocks are visible throughout the function.
Symbol* SemanticActions::labelSymbol(const std::string& name) {
    Symbol* s = symbols_.lookupSymbol(name, symkind::label);
    if (s) return s;
    s = symbols_.insertSymbol(name, symkind::label);
    if (!s) return nullptr;
    symbols_.setSymbolLevel(s, static_cast<std::uint8_t>(functionLevel_));
    s->offset = static_cast<std::uint16_t>(code_.newLabel());
    return s;
}

// Returns false only for an aggregate condition, after reporting it; the callers then set up no
// constant-condition handling. A constant gets no branch, so the caller must turn constant and
// value into reachability or flags itself.
bool SemanticActions::takeCondition(SemValue& condition, int falseLabel, bool& constant,
                                    bool& value, const char*) {
    if (lastStatement_ == stmt::assignment) report(778);
    constant = isConstant(condition);
    value = constant && constantTruth(condition);
    if (isAggregate(condition.derived)) {
        report(387);
        return false;
    }
    // A constant that came from a store still needs its code: "if (x = 1)" is constant true and
    // has no branch, but x must be written.
    if (!constant)
        code_.branchIfFalse(condition, falseLabel);
    else if (condition.memberCursor)
        code_.evaluate(condition, valueuse::discarded);
    return true;
}

// The condition is popped before the record is pushed, so that the record ends up directly under
// the statement's body. For "if (0) a; else b;" the code goes dead here, a is dropped, and
// elseKeyword places the false label, which makes b live again.
int SemanticActions::ifCondition(std::int32_t) {
    SemValue condition;
    if (values_.topIndex() >= 0 && values_.topValue().kind == valuekind::expression)
        condition = values_.popValue();
    const bool startReachable = reachable_;
    SemValue& c = pushControl(stmt::ifStatement);
    c.reachable = startReachable ? 1 : 0;
    c.derived = condition.derived;
    const int falseLabel = code_.newLabel();
    c.pointerQualifiers = static_cast<std::uint32_t>(falseLabel);
    bool constant = false, value = false;
    if (!takeCondition(condition, falseLabel, constant, value, "if")) return 0;
    if (constant) {
        report(775, value ? "true" : "false");
        if (value)
            c.conditionFlag |= skipElse;
        else
            setReachable(false);
    }
    return 0;
}

int SemanticActions::elseKeyword(std::int32_t) {
    SemValue* c = findControl({stmt::ifStatement}, true);
    checkAsmBeforeStatement();
    if (!c) return 0;
    c->conditionFlag |= elseSeen;
    // jumpLabel is set only on this path. After a constant true condition nothing branches to the
    // false label, so neither label is placed and the else arm is simply dead.
    if (!(c->conditionFlag & skipElse)) {
        const int end = code_.newLabel();
        c->jumpLabel = static_cast<std::uint32_t>(end);
        jumpTo(end);
        placeWithin(*c, static_cast<int>(c->pointerQualifiers));
    } else {
        setReachable(false);
    }
    lastStatement_ = stmt::elseKeyword;
    return 0;
}

int SemanticActions::endIf(std::int32_t) {
    SemValue* control = closingControl(stmt::ifStatement);
    if (!control) return 0;
    SemValue& c = *control;
    // With an else the end label is placed; without one the false label is the end. After a
    // constant true condition with an else there is no label to place.
    if (c.jumpLabel)
        placeWithin(c, static_cast<int>(c.jumpLabel));
    else if (!(c.conditionFlag & elseSeen))
        placeWithin(c, static_cast<int>(c.pointerQualifiers));
    // The code after an "if" that began live counts as live even when both arms jump away.
    if (c.reachable) setReachable(true);
    values_.popValue();
    // A value return that ended the body stays recorded as the last statement.
    if (lastStatement_ != stmt::returnValue) lastStatement_ = stmt::ifStatement;
    return 0;
}

int SemanticActions::beginWhile(std::int32_t) {
    SemValue& c = pushControl(stmt::whileLoop);
    const int top = code_.newLabel();
    // The same label serves two uses: qualifiers is the jump back at the end of the body, storage
    // the target of "continue". whileCondition may clear the first without losing the second.
    c.qualifiers = c.storage = static_cast<std::uint32_t>(top);
    placeWithin(c, top);
    return 0;
}

int SemanticActions::whileCondition(std::int32_t) {
    if (values_.topIndex() < 1) return 0;
    SemValue condition = values_.popValue();
    SemValue& c = values_.topValue();
    // Without a control record below, the stack gets its former height back.
    if (c.kind != valuekind::control) {
        values_.pushValue();
        return 0;
    }
    const int exit = code_.newLabel();
    c.pointerQualifiers = static_cast<std::uint32_t>(exit);
    bool constant = false, value = false;
    if (!takeCondition(condition, exit, constant, value, "while")) return 0;
    if (constant && value) {
        c.conditionFlag |= endless;
    } else if (constant) {
        if (c.reachable) report(775, "false");
        // For "while (0) s;" the jump to the exit makes s dead, and the cleared label keeps
        // endWhile from jumping back to the top.
        c.qualifiers = 0;
        jumpTo(exit);
    }
    return 0;
}

int SemanticActions::endWhile(std::int32_t) {
    SemValue* c = closingControl(stmt::whileLoop);
    if (!c) return 0;
    if (c->qualifiers) jumpTo(static_cast<int>(c->qualifiers));
    placeLoopExit(*c);
    values_.popValue();
    lastStatement_ = stmt::whileLoop;
    return 0;
}

// The three labels are the top of the body, the exit, and the condition. "continue" must go to the
// condition, whose label doWhileKeyword places once the body has been read.
int SemanticActions::beginDo(std::int32_t) {
    SemValue& c = pushControl(stmt::doLoop);
    c.qualifiers = static_cast<std::uint32_t>(code_.newLabel());
    c.pointerQualifiers = static_cast<std::uint32_t>(code_.newLabel());
    c.storage = static_cast<std::uint32_t>(code_.newLabel());
    placeWithin(c, static_cast<int>(c.qualifiers));
    return 0;
}

int SemanticActions::doWhileKeyword(std::int32_t) {
    SemValue* c = findControl({stmt::doLoop}, true);
    if (c) placeWithin(*c, static_cast<int>(c->storage));
    return 0;
}

int SemanticActions::endDoWhile(std::int32_t) {
    checkAsmBeforeStatement();
    if (values_.topIndex() < 1) return 0;
    SemValue condition = values_.popValue();
    SemValue& c = values_.topValue();
    if (c.kind != valuekind::control || c.specifiers != stmt::doLoop) {
        values_.pushValue();
        return 0;
    }
    bool constant = false, value = false;
    const int exit = static_cast<int>(c.pointerQualifiers);
    if (takeCondition(condition, exit, constant, value, "do")) {
        // A variable condition has already branched to the exit when false, so this jump is the
        // true case. For "while (0)" neither is written and control falls through to the exit.
        if (!constant || value) jumpTo(static_cast<int>(c.qualifiers));
        if (constant && value) c.conditionFlag |= endless;
    }
    placeLoopExit(c);
    values_.popValue();
    lastStatement_ = stmt::doLoop;
    return 0;
}

// The initial expression is evaluated before the top label is placed, so the jump back from endFor
// does not repeat it.
int SemanticActions::forInit(std::int32_t withExpression) {
    if (withExpression && values_.topIndex() >= 0 &&
        values_.topValue().kind == valuekind::expression) {
        SemValue init = values_.popValue();
        if (hasCode(init)) code_.evaluate(init, valueuse::discarded);
    }
    SemValue& c = pushControl(stmt::forLoop);
    const int top = code_.newLabel();
    c.memberCursor = static_cast<std::uint32_t>(top);
    placeWithin(c, top);
    return 0;
}

// Forms 2 and 4 carry a condition, forms 3 and 4 a step. A missing condition makes the loop
// endless, just as a constant true one does.
int SemanticActions::forCondition(std::int32_t form) {
    const bool withCondition = form == 2 || form == 4;
    SemValue condition;
    if (withCondition && values_.topIndex() >= 1 &&
        values_.topValue().kind == valuekind::expression)
        condition = values_.popValue();
    if (values_.topIndex() < 0) return 0;
    SemValue& c = values_.topValue();
    if (c.kind != valuekind::control || c.specifiers != stmt::forLoop) return 0;
    const int exit = code_.newLabel();
    c.pointerQualifiers = static_cast<std::uint32_t>(exit);
    if (withCondition) {
        bool constant = false, value = false;
        if (takeCondition(condition, exit, constant, value, "for") && constant) {
            if (value) {
                c.conditionFlag |= endless;
            } else {
                report(775, "false");
                jumpTo(exit);
            }
        }
    } else {
        c.conditionFlag |= endless;
    }
    // With a step, "continue" needs a label of its own in front of the step, placed by endFor;
    // without one it can go straight to the top.
    if (form == 3 || form == 4) {
        c.conditionFlag |= hasStep;
        c.qualifiers = 0xFFFFFFFFu;
        c.storage = static_cast<std::uint32_t>(code_.newLabel());
    } else {
        c.storage = c.memberCursor;
    }
    return 0;
}

// The step is read before the body but must run after it, so its record and the generator's tree
// are both put aside until endFor.
int SemanticActions::forStep(std::int32_t) {
    if (values_.topIndex() < 1 || values_.topValue().kind != valuekind::expression) return 0;
    SemValue step = values_.popValue();
    reportUndefined();
    SemValue& c = values_.topValue();
    if (c.kind != valuekind::control || c.specifiers != stmt::forLoop) return 0;
    savedSteps_.push_back(step);
    code_.saveStep();
    // The index is one-based so that 0 can mean no saved step: a step saved second gets 2 and is
    // read back from element 1.
    c.elementCount = static_cast<std::uint32_t>(savedSteps_.size());
    return 0;
}

int SemanticActions::endFor(std::int32_t) {
    if (SemValue* c = closingControl(stmt::forLoop)) {
        if (c->conditionFlag & hasStep) {
            placeWithin(*c, static_cast<int>(c->storage));
            if (c->elementCount && c->elementCount <= savedSteps_.size()) {
                SemValue& step = savedSteps_[c->elementCount - 1];
                // Each step given to saveStep is either generated or dropped here, so that none is
                // left behind. Inner loops end first and therefore use up their steps before the
                // outer ones.
                if (hasCode(step) && reachable_)
                    code_.generateSaved(step);
                else
                    code_.dropSavedStep();
            }
        }
        jumpTo(static_cast<int>(c->memberCursor));
        placeLoopExit(*c);
        values_.popValue();
    }
    // Runs after the loop's record is popped, and also when no such record was found.
    closeBlock(0);
    lastStatement_ = stmt::forLoop;
    return 0;
}

// The value is evaluated first, then control jumps over the body to a dispatch written after it,
// when all cases are known. Statements before the first case label are therefore dead.
int SemanticActions::beginSwitch(std::int32_t) {
    SemValue value;
    if (values_.topIndex() >= 0 && values_.topValue().kind == valuekind::expression)
        value = values_.popValue();
    const TypeNode* t = value.derived;
    int result = 0;
    if (t && !isIntegral(t)) result = 384;
    if (!result) code_.evaluate(value, valueuse::value);
    const bool startReachable = reachable_;
    SemValue& c = pushControl(stmt::switchStatement);
    c.reachable = startReachable ? 1 : 0;
    c.derived = value.derived;
    const int dispatch = code_.newLabel();
    c.qualifiers = c.jumpLabel = static_cast<std::uint32_t>(dispatch);
    jumpTo(dispatch);
    const int exit = code_.newLabel();
    // Until a default label replaces storage, unmatched values go to the exit.
    c.pointerQualifiers = c.storage = static_cast<std::uint32_t>(exit);
    caseLists_.emplace_back();
    // The record keeps a pointer to the list. caseLists_ is a deque, so adding the list of a
    // nested switch at its end does not move this one.
    c.caseList = &caseLists_.back();
    c.memberCursor = t ? sizeOfType(t) : 2;
    return result;
}

int SemanticActions::caseLabel(std::int32_t) {
    SemValue value;
    if (values_.topIndex() >= 0 && values_.topValue().kind == valuekind::expression)
        value = values_.popValue();
    SemValue* c = findControl({stmt::switchStatement}, true);
    lastStatement_ = stmt::caseLabel;
    if (!c) return 382;
    if (c->reachable) setReachable(true);
    noteLine();
    if (!isConstant(value)) return 0;
    auto* cases = static_cast<std::vector<CaseEntry>*>(c->caseList);
    // The list stays sorted by value, which also exposes duplicates. With 1 and 5 present, 3 is
    // inserted before the 5; a second 5 finds its equal and gives 385 without a new label.
    auto at = std::lower_bound(cases->begin(), cases->end(), value.constant,
                               [](const CaseEntry& e, std::int32_t v) { return e.value < v; });
    if (at != cases->end() && at->value == value.constant) return 385;
    const int label = code_.newLabel();
    cases->insert(at, CaseEntry{value.constant, label});
    placeWithin(*c, label);
    return 0;
}

int SemanticActions::defaultLabel(std::int32_t) {
    SemValue* c = findControl({stmt::switchStatement}, true);
    lastStatement_ = stmt::defaultLabel;
    if (!c) return 383;
    if (c->conditionFlag & defaultSeen) return 386;
    c->conditionFlag |= defaultSeen;
    // As at a case: after a break the statement's line record is written only once reachable.
    if (c->reachable) setReachable(true);
    noteLine();
    const int label = code_.newLabel();
    c->storage = static_cast<std::uint32_t>(label);
    placeWithin(*c, label);
    return 0;
}

int SemanticActions::endSwitch(std::int32_t) {
    SemValue* control = closingControl(stmt::switchStatement);
    if (!control) return 0;
    SemValue& c = *control;
    const int exit = static_cast<int>(c.pointerQualifiers);
    // The exit is reached by falling off the body, by a break, or by the dispatch when no
    // default was given; otherwise the code after the switch cannot run.
    const bool exitReached =
        reachable_ || (c.conditionFlag & exitUsed) || !(c.conditionFlag & defaultSeen);
    // exitReached has to be computed before this, since jumpTo clears reachable_. The jump keeps
    // the end of the body from running into the dispatch.
    if (lastStatement_ != stmt::breakJump) jumpTo(exit);
    placeWithin(c, static_cast<int>(c.qualifiers));
    auto* cases = static_cast<std::vector<CaseEntry>*>(c.caseList);
    code_.switchDispatch(*cases, c.memberCursor, static_cast<int>(c.storage));
    setReachable(false);
    if (exitReached) {
        placeWithin(c, exit);
    } else {
        code_.placeLabel(exit);
        // reachable_ is already false here, so the member setReachable would return early; the
        // generator is told directly after the label. This is the case of "switch (x) { case 1:
        // return; default: return; }".
        code_.setReachable(false);
    }
    code_.labelComplete(static_cast<int>(c.storage));
    code_.labelComplete(exit);
    values_.popValue();
    lastStatement_ = stmt::switchStatement;
    return 0;
}

int SemanticActions::continueStatement(std::int32_t) {
    checkAsmBeforeStatement();
    lastStatement_ = stmt::continueJump;
    // A switch is not among the kinds, so a "continue" inside one reaches the loop around it.
    SemValue* c = findControl({stmt::whileLoop, stmt::doLoop, stmt::forLoop}, true);
    if (!c) return 380;
    jumpTo(static_cast<int>(c->storage));
    return 0;
}

int SemanticActions::breakStatement(std::int32_t) {
    checkAsmBeforeStatement();
    lastStatement_ = stmt::breakJump;
    SemValue* c =
        findControl({stmt::whileLoop, stmt::doLoop, stmt::forLoop, stmt::switchStatement}, true);
    if (!c) return 381;
    c->conditionFlag |= exitUsed;
    // Code after a break in a loop that started unreachable stays dropped: nothing jumps to it.
    const bool stayReachable = c->specifiers != stmt::switchStatement &&
                               (c->conditionFlag & endless) && c->reachable;
    jumpTo(static_cast<int>(c->pointerQualifiers));
    // In "while (1) { break; f(); }" the call is still generated. A "do" loop never gets here as
    // endless, because its condition is read only after the body.
    if (stayReachable) setReachable(true);
    return 0;
}

// Mixing both forms of return gives 433, which takes the place of 765 or 764. It is given only at
// the first mix: in an int function "return; return 1; return 2;" yields 764, 433 and 0.
int SemanticActions::returnStatement(std::int32_t withValue) {
    checkAsmBeforeStatement();
    SemValue value;
    if (withValue && values_.topIndex() >= 0 && values_.topValue().kind == valuekind::expression)
        value = values_.popValue();
    SemValue* f = findControl({stmt::function}, true);
    if (!f) return 0;
    int result = 0;
    const bool voidFunction = !returnType_ || returnType_->kind == tkind::voidType;
    if (withValue) {
        if (voidFunction)
            result = 765;
        else
            code_.storeReturnValue(value, returnType_);
        if (returnedVoid_ && !returnedValue_) result = 433;
        returnedValue_ = true;
        lastStatement_ = stmt::returnValue;
    } else {
        if (returnedValue_ && !returnedVoid_)
            result = 433;
        else if (!voidFunction)
            result = 764;
        returnedVoid_ = true;
        lastStatement_ = stmt::returnVoid;
    }
    jumpTo(static_cast<int>(f->pointerQualifiers));
    return result;
}

int SemanticActions::gotoStatement(std::int32_t) {
    const std::string name = parser_.hasPendingName() ? parser_.takePendingName() : std::string();
    lastStatement_ = stmt::gotoJump;
    if (name.empty() || !inFunction_) return 0;
    Symbol* s = labelSymbol(name);
    if (!s) return 0;
    // Marks use only; defineLabel sets the assigned flag, so a label that is used but not yet
    // defined can be told apart.
    s->flags |= symflag::referenced;
    noteLine();
    jumpTo(s->offset);
    return 0;
}

int SemanticActions::defineLabel(std::int32_t) {
    const std::string name = parser_.hasPendingName() ? parser_.takePendingName() : std::string();
    setReachable(true);
    noteLine();
    if (name.empty() || !inFunction_) return 0;
    Symbol* s = labelSymbol(name);
    if (!s) return 0;
    // The assigned flag means the label has been placed, so a second definition is reported and
    // its label is not placed again.
    if (s->flags & symflag::assigned) {
        report(402, name);
        return 0;
    }
    s->flags |= symflag::assigned;
    place(s->offset);
    // A goto may reach this label although the statements around it started unreachable (the
    // branch of a constant false "if", code after a jump): their ends are reached from here.
    if (values_.topIndex() >= 0)
        for (SemValue* v = &values_.topValue(); v; v = values_.belowValue()) {
            if (v->kind != valuekind::control) continue;
            if (v->specifiers == stmt::function) break;
            v->reachable = 1;
        }
    return 0;
}

// Only checks that a costatement encloses the statement within the same function; no code is
// generated here.
int SemanticActions::yieldStatement(std::int32_t) {
    checkAsmBeforeStatement();
    if (!findControl({stmt::costatement}, true)) return 441;
    return 0;
}

int SemanticActions::abortStatement(std::int32_t) {
    checkAsmBeforeStatement();
    if (!findControl({stmt::costatement}, true)) return 442;
    return 0;
}

int SemanticActions::noteNullStatement(std::int32_t) {
    asmPending_ = false;
    return 0;
}

int SemanticActions::genIntrinsic(std::int32_t code) {
    code_.intrinsic(code);
    return 0;
}

// Drops the record of a finished expression if one is on top; control records are left alone, as
// their closing actions need them.
int SemanticActions::endExpression(std::int32_t) {
    if (values_.topIndex() >= 0 && values_.topValue().kind == valuekind::expression)
        values_.popValue();
    return 0;
}

}  // namespace pelcor
