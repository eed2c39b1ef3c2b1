// Construction, emission helpers, the walker's value stack and the descriptor queries.
#include <algorithm>
#include <iterator>
#include <cstring>

#include "compiler/codegen/codegen.h"
#include "compiler/codegen/insn_size.h"

namespace pelcor::cg {

CodeGen::CodeGen(DiagnosticSink& sink, TypeTable& types, SymbolTable& symbols, AsmOutput& out,
                 CodegenOptions opts)
    : options(opts), sink_(sink), types_(types), symbols_(symbols), out_(out) {}

// A syntax-only run still walks trees, checks types and allocates registers, but writes no line,
// because the output helpers here ask this first.
bool CodeGen::emitting() const { return out_.emitting() && !options.syntaxOnly; }

// Switches output on or off and keeps the register table in step. The state is read again after
// the call, so only a real change saves or restores anything. Registers taken and freed by code
// that is not written must leave no trace in the code that is.
void CodeGen::setEmission(bool on) {
    const bool before = out_.emitting();
    out_.setEmission(on);
    if (before && !out_.emitting()) {
        std::copy(std::begin(slots_), std::end(slots_), std::begin(emittedSlots_));
        emittedLastAllocated_ = lastAllocated_;
    } else if (!before && out_.emitting()) {
        // Back to the registers as they were when the last written line went out. Whatever the
        // skipped code did to the table is dropped here.
        std::copy(std::begin(emittedSlots_), std::end(emittedSlots_), std::begin(slots_));
        lastAllocated_ = emittedLastAllocated_;
    }
}

// The length of every line comes from the instruction-set description: the optimiser chooses
// relative jumps from it.
void CodeGen::ins(const std::string& text) {
    if (emitting()) out_.emitInstruction(instructionSize(text), text);
}

void CodeGen::jumpTo(int label, int condition) {
    if (emitting()) out_.emitJump(label, condition);
}

void CodeGen::place(int label) {
    if (emitting()) out_.emitReachedLabel(label);
}

// The text by which an instruction names a label: label 12 gives "@12".
std::string CodeGen::ref(int label) const {
    return formatLine("@%u", static_cast<unsigned>(label));
}

void CodeGen::report(int number, const std::string& a, const std::string& b) {
    // Within a preprocessor condition ordinary diagnostics are dropped; an internal error still
    // gets through.
    if (inPreprocessorCondition && number != msg::internalError) return;
    sink_.report(number, a, b);
}

void CodeGen::internal(const char* text) { sink_.report(msg::internalError, text); }

// Popped entries stay in the container and are reused, so the slot is reset here. A reference
// obtained from pop() therefore reads the old operand only until the next push.
Operand& CodeGen::push() {
    ++top_;
    if (top_ >= static_cast<int>(stack_.size())) stack_.emplace_back();
    Operand& o = stack_[static_cast<std::size_t>(top_)];
    o = Operand();
    return o;
}

// On an empty stack the error is reported and slot 0 is returned, so the caller still has an
// operand to work on and top_ does not sink further.
Operand& CodeGen::pop() {
    if (top_ < 0) {
        internal("value stack");
        if (stack_.empty()) stack_.emplace_back();
        return stack_[0];
    }
    return stack_[static_cast<std::size_t>(top_--)];
}

// Counts downwards: 0 is the newest operand, 1 the one beneath it. A depth beyond the bottom gives
// slot 0 without a report.
Operand& CodeGen::top(int below) {
    int i = top_ - below;
    if (i < 0) {
        if (stack_.empty()) stack_.emplace_back();
        return stack_[0];
    }
    return stack_[static_cast<std::size_t>(i)];
}

const TypeNode* CodeGen::stripType(const TypeNode* t) { return skipTypedefs(t); }

// A missing type counts as signed int, in agreement with the 2 bytes sizeOfType gives it.
std::uint32_t CodeGen::kindOf(const TypeNode* t) {
    t = stripType(t);
    return t ? t->kind : tkind::sint;
}

std::uint32_t CodeGen::sizeOfType(const TypeNode* t) const {
    t = stripType(t);
    if (!t) return 2;
    switch (t->kind) {
    case tkind::function:
    case tkind::nearPointer:
    case tkind::literal: return 2;
    case tkind::farPointer:
    case tkind::farLiteral: return 4;
    case tkind::structType:
    case tkind::unionType:
        // The tag's size goes before the node's own. With neither known the answer is 1, so a
        // struct or union never has size 0.
        if (t->tag && t->tag->size) return t->tag->size;
        return t->size ? t->size : 1;
    case tkind::enumType:
    case tkind::enumByte:
        return t->tag && t->tag->size ? t->tag->size : (t->kind == tkind::enumByte ? 1 : 2);
    // For an array the node's size is its element count, so char[3][4] gives 3 * (4 * 1) = 12. A
    // count of 0 gives 0, which checkedTypeSize reports.
    case tkind::array: return t->size * sizeOfType(t->next);
    default: return t->size;
    }
}

std::uint32_t CodeGen::checkedTypeSize(const TypeNode* t) {
    std::uint32_t s = sizeOfType(t);
    if (s == 0) {
        report(342);
        return 2;
    }
    return s;
}

// Sets the size of what the operand itself carries. An array or struct held by its address counts
// as that address, 2 bytes or 4 when far, and otherwise as the whole object. A size of 0 is
// reported and becomes 2.
void CodeGen::operandSize(Operand& o) {
    std::uint32_t k = kindOf(o.type);
    const TypeNode* t = stripType(o.type);
    if (k == tkind::nearPointer || k == tkind::function || k == tkind::literal)
        o.size = 2;
    else if (k == tkind::farPointer || k == tkind::farLiteral)
        o.size = 4;
    else if ((k == tkind::array || k == tkind::structType || k == tkind::unionType) && o.address)
        o.size = isFarObject(o) ? 4 : 2;
    else
        o.size = sizeOfType(t);
    if (o.size == 0) {
        report(426, o.symbol ? o.symbol->name : "???");
        o.size = 2;
    }
}

// Returns 1 for an integer or pointer constant, 2 for a floating one and 0 for everything else.
// With a dereference pending the number is only an address to read from, so it is no constant
// value.
int CodeGen::constKind(const Operand& o) {
    if (o.state != state::constant || o.derefCount() > 0) return 0;
    std::uint32_t k = kindOf(o.type);
    if (k == tkind::literal || k == tkind::farLiteral) return 0;
    if (k == tkind::floatType || k == tkind::doubleType || k == tkind::longDouble) return 2;
    return 1;
}

bool CodeGen::constEquals(const Operand& o, std::int32_t v) {
    int k = constKind(o);
    if (k == 1) return o.ivalue() == v;
    if (k == 2) {
        float f;
        // A floating constant is kept as the bits of a 4-byte float in value[0]; copying the bytes
        // reads it without a numeric conversion.
        std::memcpy(&f, &o.value[0], 4);
        return f == static_cast<float>(v);
    }
    return false;
}

// Pointers and literals show farness by their kind; arrays, functions, structs and unions show it
// by a qualifier bit.
bool CodeGen::isFarObject(const Operand& o) {
    const TypeNode* t = stripType(o.type);
    if (!t) return false;
    if (t->kind == tkind::farPointer || t->kind == tkind::farLiteral) return true;
    if ((t->kind == tkind::array || t->kind == tkind::function) && (t->qualifiers & qual::farBit))
        return true;
    if ((t->kind == tkind::structType || t->kind == tkind::unionType) &&
        (t->qualifiers & qual::farBit))
        return true;
    return false;
}

bool CodeGen::isSignedType(const Operand& o) {
    std::uint32_t k = kindOf(o.type);
    return k == tkind::schar || k == tkind::sint || k == tkind::slong || k == tkind::sshort ||
           k == tkind::enumType;
}

// Writes the numbers of the set bits in rising order and returns how many there are: mask 0x0A
// gives 1, 3 and the result 2. The buffer needs room for every set bit, up to 32.
int CodeGen::bitList(int* buffer, std::uint32_t mask) {
    int n = 0;
    for (int i = 0; i < 32; ++i)
        if (mask & (1u << i)) buffer[n++] = i;
    return n;
}

// Returns the exponent plus one, so that 0 can mean "not a power of two": 1 gives 1, 8 gives 4, 6
// gives 0.
int CodeGen::powerOfTwo(std::uint32_t v) {
    if (v == 0 || (v & (v - 1))) return 0;
    int n = 1;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

void CodeGen::dropDerefs(Operand& o) { o.derefs.clear(); }

void CodeGen::pushDeref(Operand& o, std::uint8_t size) { o.derefs.push_back(size); }

// Takes the oldest dereference and makes its size the operand's: with 2 then 1 queued, the operand
// becomes 2 bytes and 1 stays pending.
void CodeGen::popDeref(Operand& o) {
    if (o.derefs.empty()) return;
    o.size = o.derefs.front();
    o.derefs.pop_front();
}

TypeNode* CodeGen::basicType(std::uint32_t kind) {
    if (TypeNode* t = types_.baseType(kind)) return t;
    std::uint32_t size = 2;
    switch (kind) {
    case tkind::schar:
    case tkind::uchar:
    case tkind::enumByte: size = 1; break;
    case tkind::slong:
    case tkind::ulong:
    case tkind::floatType:
    case tkind::doubleType:
    case tkind::longDouble: size = 4; break;
    case tkind::voidType: size = 0; break;
    default: break;
    }
    return types_.newType(kind, size);
}

TypeNode* CodeGen::pointerTo(TypeNode* element, bool far) {
    return types_.newType(far ? tkind::farPointer : tkind::nearPointer, far ? 4 : 2, 0, element);
}

// The requested size is a minimum: a value that does not fit gets a wider type. Signed 200 with
// size 1 becomes int, and signed 40000 becomes long, while unsigned 40000 still fits unsigned int.
void CodeGen::pushIntConst(std::int64_t value, bool isUnsigned, int size) {
    Operand& o = push();
    o.state = state::constant;
    std::uint32_t kind;
    if (!isUnsigned) {
        if (size == 1 && value >= -128 && value <= 127)
            kind = tkind::schar;
        else if (size == 4 || value < -32768 || value > 32767)
            kind = tkind::slong;
        else
            kind = tkind::sint;
    } else {
        // A negative value turns into a huge unsigned one here, so -1 becomes unsigned long with
        // the bits 0xFFFFFFFF.
        std::uint64_t u = static_cast<std::uint64_t>(value);
        if (size == 1 && u <= 255)
            kind = tkind::uchar;
        else if (size == 4 || u > 65535)
            kind = tkind::ulong;
        else
            kind = tkind::uint;
    }
    o.type = basicType(kind);
    o.size = sizeOfType(o.type);
    o.value[0] = static_cast<std::uint32_t>(value);
}

}  // namespace pelcor::cg
