#include "compiler/codegen/rabbit_backend.h"

#include <cstdlib>
#include <cstring>

namespace pelcor::cg {

namespace {
// Operand states of the expression actions' records.
constexpr std::uint32_t recordConstant = 0;
constexpr std::uint32_t recordNamed = 2;
constexpr std::uint32_t recordLiteral = 7;

}  // namespace

RabbitBackEnd::RabbitBackEnd(DiagnosticSink& sink, TypeTable& types, SymbolTable& symbols,
                             AsmOutput& out, DebugRecords& debug, CodegenOptions options)
    : sink_(sink),
      types_(types),
      out_(out),
      debug_(debug),
      cg_(sink, types, symbols, out, options) {
    cg_.lineRecord = [this](std::uint32_t line) { debug_.line(line); };
    // -CT traces the function's end as it traces each source line.
    if (options.rstEachLine >= 0) debug_.traceEvent = [this] { cg_.rstInsertion(); };
    cg_.targetDebugRecord = [this](int kind, int a, int b) {
        if (kind == 10)
            debug_.processor(a);
        else if (kind == 13)
            debug_.target(a, b);
    };
}

void RabbitBackEnd::leafFor(const SemValue& v) {
    if (v.runningOffset == 2 && v.hasName && !v.symbol) {
        cg_.identifierLeaf(-1, v.name);  // a member name
        return;
    }
    if (v.runningOffset == 1) {
        cg_.typeLeaf(v.derived);
        return;
    }
    if (v.runningOffset == 3) {
        cg_.registerLeaf(v.constant);
        return;
    }
    switch (v.specifiers) {
    case recordNamed: cg_.symbolLeaf(v.symbol); return;
    case recordLiteral:
        cg_.stringLeaf(v.name, v.derived && v.derived->kind == tkind::farLiteral,
                       v.derived && v.derived->next && v.derived->next->kind == tkind::uint);
        return;
    case recordConstant: {
        std::uint32_t k = CodeGen::kindOf(v.derived);
        if (isFloatingKind(k)) {
            cg_.floatLeaf(v.name.empty() ? v.floating : std::strtof(v.name.c_str(), nullptr), k);
        } else {
            cg_.constantLeaf(v.constant, v.derived ? k : tkind::sint);
        }
        return;
    }
    default: cg_.constantLeaf(0, tkind::sint); return;
    }
}

void RabbitBackEnd::discardTree() {
    // A tree the actions resolved themselves: dropped without code.
    cg_.setEmission(false);
    if (takeTree()) {
        cg_.genTree(0);
        cg_.endExpression(false);
    }
    cg_.setEmission(true);
    cg_.endExpression(true);
}

void RabbitBackEnd::saveStep() { steps_.push_back(cg_.detachTree()); }

void RabbitBackEnd::dropSavedStep() {
    if (!steps_.empty()) steps_.pop_back();
}

void RabbitBackEnd::useFrameTemporaries(FrameTemporaries* owner) {
    if (!owner) {
        cg_.frameTemporary = nullptr;
        cg_.releaseFrameTemporaries = nullptr;
        return;
    }
    cg_.frameTemporary = [owner](std::uint32_t size) { return owner->takeFrameTemporary(size); };
    cg_.releaseFrameTemporaries = [owner] { owner->releaseFrameTemporaries(); };
}

int RabbitBackEnd::newLabel() { return out_.newLabel(); }

void RabbitBackEnd::placeLabel(int label) { cg_.placeLabel(label); }

void RabbitBackEnd::jump(int label) { cg_.jump(label); }

void RabbitBackEnd::setReachable(bool reachable) {
    if (reachable)
        out_.endUnreachable();
    else
        out_.beginUnreachable(false);
}

void RabbitBackEnd::evaluate(SemValue&, int use) {
    if (!takeTree()) return;
    cg_.genTree(use);
    if (use == valueuse::value && cg_.stackDepth() > 0) {
        // A switch selector: in A, HL or BCDE for the dispatch code.
        Operand& v = cg_.result();
        // Also a register that only holds the selector's address ("p->m", "q[1]") is loaded.
        cg_.loadValue(v);
        int slot = v.size == 1 ? 1 : v.size == 4 ? 5 : 3;
        if (v.reg != slot) cg_.useReg(slot, &v, v.size == 4 ? 4 : v.size == 1 ? 1 : 2);
    }
    cg_.endExpression(true);
}

void RabbitBackEnd::branchIfFalse(SemValue&, int label) {
    if (!takeTree()) return;
    cg_.branchIfFalse(label);
}

void RabbitBackEnd::generateSaved(SemValue&) {
    if (steps_.empty()) return;
    std::vector<ExprNode> step = std::move(steps_.back());
    steps_.pop_back();
    cg_.generateSavedTree(step);
    cg_.endExpression(true);
}

void RabbitBackEnd::storeReturnValue(SemValue&, const TypeNode* returnType) {
    if (!takeTree()) return;
    cg_.genTree(1);
    cg_.storeReturnValue(returnType);
    cg_.endExpression(true);
}

bool RabbitBackEnd::assignInitialiser(Symbol* variable, SemValue&) {
    if (!takeTree()) return false;
    cg_.symbolLeaf(variable);
    cg_.swapTopTrees();
    cg_.saveOp(op::assign);
    cg_.initialising = true;
    cg_.genTree(7);
    cg_.initialising = false;
    cg_.endExpression(true);
    return true;
}

void RabbitBackEnd::copyFromHidden(Symbol* local, Symbol* hidden) {
    if (CodeGen::kindOf(local->type) == tkind::array) {
        // An array is no lvalue: both sides are seen as a block of its size.
        TypeNode* block = types_.newType(tkind::structType, 0, 0, nullptr);
        block->size = cg_.sizeOfType(local->type);
        TypeNode* pointer = cg_.pointerTo(block, false);
        for (Symbol* s : {local, hidden}) {
            cg_.typeLeaf(pointer);
            cg_.symbolLeaf(s);
            cg_.saveOp(op::addressOf);
            cg_.saveOp(op::cast);
            cg_.saveOp(op::indirect);
        }
    } else {
        cg_.symbolLeaf(local);
        cg_.symbolLeaf(hidden);
    }
    cg_.saveOp(op::assign);
    cg_.dropOlderTrees();  // the initialiser's own values went into the hidden twin
    cg_.initialising = true;
    cg_.genTree(7);
    cg_.initialising = false;
    cg_.endExpression(true);
}

void RabbitBackEnd::switchDispatch(const std::vector<CaseEntry>& cases, std::uint32_t valueSize,
                                   int defaultLabel) {
    std::vector<SwitchCase> list;
    for (const CaseEntry& c : cases) list.push_back({c.value, c.label});
    cg_.genSwitch(list, valueSize, defaultLabel);
}

void RabbitBackEnd::labelComplete(int label) { out_.completeLabel(label); }

void RabbitBackEnd::intrinsic(int code) { cg_.genIntrinsic(code); }

void RabbitBackEnd::beginFunction(Symbol* function, int alignment) {
    // The declaration actions keep "data defined" for objects: a function's body is theirs to
    // track, so a second body stays "body previously defined" rather than a redeclaration.
    const bool wasDefined = function && (function->flags & symflag::dataDefined);
    out_.defineSymbol(seg::code, function, false, alignment);
    if (function && !wasDefined) function->flags &= ~symflag::dataDefined;
}

void RabbitBackEnd::prologue(Symbol* function) {
    if (!labelsReserved_) reserveFunctionLabels();
    labelsReserved_ = false;
    out_.emitText(formatLine("@%d:", functionLabelA_));
    cg_.functionEntry(function);
}

void RabbitBackEnd::epilogue(Symbol*, std::uint32_t frameSize) {
    cg_.functionEnd(frameSize);
    out_.emitText(formatLine("@%d:", functionLabelB_));
}

void RabbitBackEnd::reserveFunctionLabels() {
    functionLabelA_ = out_.newLabel();
    functionLabelB_ = out_.newLabel();
    labelsReserved_ = true;
}

std::string RabbitBackEnd::staticLabelName(int label) { return formatLine("@%d", label); }

void RabbitBackEnd::reserveStorage(Symbol* symbol, int segment) {
    out_.defineSymbol(segment, symbol, true, 0);
    out_.closeData();
}

void RabbitBackEnd::declareExternal(Symbol* symbol) { out_.external(symbol, typeNumberOf(symbol)); }

// The stub that near code pointers name: it takes the near return address into IY and
// enters the far function at its near-callable entry, which swaps that address in for the
// return offset that lcall pushed, so that the far function's lret goes back to the near
// caller with its XPC. Every file that needs the stub has its own, so its label is local.
void RabbitBackEnd::nearCallStub(Symbol* function, bool external) {
    if (!function || !out_.emitting() || out_.suppressed()) return;
    const std::string farEntry = "$" + AsmOutput::asmName(function->name, true);
    if (external) out_.emitText(formatLine("\t.extern\t%s", farEntry.c_str()));
    out_.switchSegment(seg::code);
    // Written as text: it stands outside every function, where the optimiser has no flow.
    out_.emitText(AsmOutput::asmName(function->name, false) + ":");
    out_.emitText("\tpop\tiy");
    out_.emitText("\tlcall\t" + farEntry);
}

void RabbitBackEnd::beginData(Symbol* symbol, int segment) {
    // Nothing is written into the zeroed segment: its objects are reserved.
    out_.defineSymbol(segment, symbol, segment == pelcor::segment::zeroed, 0);
}

void RabbitBackEnd::dataItem(const SemValue& value, const TypeNode* element, std::uint32_t size) {
    InitValue v;
    v.value[0] = static_cast<std::uint32_t>(value.constant);
    if (value.specifiers == recordConstant && isFloatingKind(CodeGen::kindOf(element))) {
        // A float element holds the bits of the value as a float.
        float f;
        if (isFloatingKind(CodeGen::kindOf(value.derived)))
            f = value.floating;
        else if (value.derived &&
                 (value.derived->kind == tkind::ulong || value.derived->kind == tkind::uint ||
                  value.derived->kind == tkind::uchar || value.derived->kind == tkind::ushort))
            f = static_cast<float>(static_cast<std::uint32_t>(value.constant));
        else
            f = static_cast<float>(value.constant);
        std::memcpy(&v.value[0], &f, sizeof f);
    }
    v.pointerSize = size;
    if (value.specifiers == recordLiteral) {
        v.literal = true;
        bool far = CodeGen::kindOf(element) == tkind::farPointer;
        v.offset = out_.stringLiteral(value.name, far, v.poolLabel) + value.constant;
    } else if (value.specifiers == recordNamed && value.symbol) {
        v.address = true;
        v.name = value.symbol->asmName.empty() ? AsmOutput::asmName(value.symbol->name, false)
                                               : value.symbol->asmName;
        v.offset = value.constant;
    }
    out_.initialiser(element, v);
}

void RabbitBackEnd::dataString(const std::string& bytes, std::uint32_t size) {
    out_.arrayFromString(bytes, size);
}

void RabbitBackEnd::dataPad(std::uint32_t written, std::uint32_t size) { out_.pad(written, size); }

// A file that got shorter since its size was taken still fills the whole array.
void RabbitBackEnd::dataFromFile(std::istream& bytes, std::uint32_t size) {
    out_.pad(out_.bytesFromStream(bytes, size), size);
}

void RabbitBackEnd::endData(Symbol*) { out_.closeData(); }

void RabbitBackEnd::fileDependency(const std::string& fullName, std::uint32_t stamp) {
    debug_.includeBegin(fullName, stamp, true);
}

// Taken when the record is written: an array's size or a redeclaration may have changed the
// symbol's type since it was first seen.
int RabbitBackEnd::typeNumberOf(Symbol* symbol) {
    if (!symbol || !symbol->type) return 0;
    symbol->typeNumber = types_.debugNumber(symbol->type);
    return symbol->typeNumber;
}

void RabbitBackEnd::debugRecord(DebugRecord kind, Symbol* symbol, std::uint32_t first,
                                std::uint32_t second) {
    std::string name = symbol ? symbol->name : std::string();
    const TypeNode* t = symbol ? CodeGen::stripType(symbol->type) : nullptr;
    bool far = t && t->kind == tkind::function && (t->qualifiers & qual::farBit);
    std::string asmName =
        symbol ? (symbol->asmName.empty() ? AsmOutput::asmName(name, far) : symbol->asmName)
               : std::string();
    switch (kind) {
    case DebugRecord::functionBegin:
        // The record comes before the prologue and names the labels that the prologue and the
        // epilogue place.
        if (!labelsReserved_) reserveFunctionLabels();
        debug_.functionBegin(asmName, typeNumberOf(symbol), second ? second : first,
                             functionLabelA_, functionLabelB_);
        return;
    case DebugRecord::functionEnd: debug_.functionEnd(functionLabelB_, first); return;
    case DebugRecord::blockBegin:
        debug_.blockBegin(static_cast<int>(first), static_cast<int>(second));
        // The record names the block's bounds: its labels stand where the block begins and ends.
        if (debug_.fullInfo) {
            cg_.placeLabel(static_cast<int>(first));
            blockEnds_.push_back(static_cast<int>(second));
        }
        return;
    case DebugRecord::blockEnd:
        if (debug_.fullInfo && !blockEnds_.empty()) {
            cg_.placeLabel(blockEnds_.back());
            blockEnds_.pop_back();
        }
        debug_.blockEnd();
        return;
    case DebugRecord::local:
        if (symbol) debug_.local(name, -static_cast<int>(symbol->offset) - 1, typeNumberOf(symbol));
        return;
    case DebugRecord::parameter:
        if (symbol)
            debug_.parameter(name, symbol->offset + cg_.argumentBase(), typeNumberOf(symbol));
        return;
    case DebugRecord::global: {
        if (!symbol) return;
        int attributes = 0;
        if (t && t->kind == tkind::function) attributes |= 1;
        if (t && (t->qualifiers & (qual::interrupt | qual::noStep))) attributes |= 2;
        if (far) attributes |= 8;
        debug_.global(asmName, typeNumberOf(symbol), attributes,
                      (symbol->storage & storage::staticBit) != 0);
        return;
    }
    case DebugRecord::staticLocal:
        if (symbol) debug_.staticLocal(name, asmName, typeNumberOf(symbol));
        return;
    case DebugRecord::sourceLine: cg_.noteSourceLine(first); return;
    }
}

}  // namespace pelcor::cg
