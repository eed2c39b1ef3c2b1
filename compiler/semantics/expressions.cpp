// The expression actions as far as declarations and statements need them: each operand is one
// record on the value stack; integer constants fold, names carry their symbol and type, and
// every other value is "computed" and left to the code generator.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "compiler/semantics/semantic_actions.h"

namespace pelcor {

namespace {

namespace op {
// saveOp tests several of these codes by range (assign to lastCompound, firstBinary to lastBinary,
// firstIo to lastIo), so the numeric order carries meaning and a code cannot be moved freely. A
// few codes have no name here and appear as plain numbers in saveOp.
constexpr int plus = 0x1, minus = 0x2, address = 0x3, indirect = 0x4, complement = 0x5, notOp = 0x6;
constexpr int subscript = 0x7, member = 0x8, pointerMember = 0x9, call = 0xe, cast = 0xf,
              sizeofOp = 0x10;
constexpr int comma = 0x15;
constexpr int asmNext = 0x16, asmEnd = 0x17, asmFirstRegister = 0x18, asmNextRegister = 0x19,
              asmRegisters = 0x1a;
constexpr int assign = 0x1c, lastCompound = 0x26;
constexpr int orNext = 0x28, andNext = 0x29;
// Within this range saveOp and foldFloating use bare numbers: 0x2a to 0x2c are the bitwise
// operations, 0x2d to 0x32 the comparisons, 0x33 and 0x34 the shifts, 0x35 and 0x36 addition and
// subtraction, 0x37 multiplication, 0x38 division and 0x39 the remainder.
constexpr int firstBinary = 0x2a, lastBinary = 0x39;
constexpr int question = 0x3a, colon = 0x3b, conditional = 0x3c;
constexpr int orFirst = 0x3d, andFirst = 0x3e, andEnd = 0x3f, orEnd = 0x40;
constexpr int firstIo = 0x41, lastIo = 0x4b;
}  // namespace op

// A record standing for the start of a logical chain.
constexpr std::uint32_t chainMarker = 0xC4A1;

// In the error field of a constant of a preprocessor line: it divides by 0. Reported (393) only
// when the division is evaluated: "defined(N) && 100 / N > 3" is a sound line.
constexpr std::uint32_t dividesByZero = 0x1;

// Reads one source character or escape at i and moves i past it, so callers loop without an
// increment of their own. A lone backslash at the end of the text stands for itself, and an
// unknown escape such as \" gives the character after the backslash.
int escapeValue(const std::string& s, std::size_t& i, bool wide = false) {
    const int limit = wide ? 0xFFFF : 0xFF;
    char c = s[i++];
    if (c != '\\' || i >= s.size()) return static_cast<unsigned char>(c);
    c = s[i++];
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'v': return 11;
    case 'x': {
        int v = 0, n = 0;
        // A narrow escape takes up to three hex digits and then keeps the low byte: "\x1234" reads
        // 0x123, gives 0x23 and leaves the 4 as the next character. A wide one takes four digits,
        // which fill 16 bits exactly.
        while (i < s.size() && n < (wide ? 4 : 3) &&
               std::isxdigit(static_cast<unsigned char>(s[i]))) {
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(s[i]))
                              ? s[i] - '0'
                              : std::tolower(s[i]) - 'a' + 10);
            ++i;
            ++n;
        }
        return v & limit;
    }
    default:
        if (c >= '0' && c <= '7') {
            // The first digit is already consumed and counts towards the limit of three: "\777" is
            // 511, which the mask cuts to 255.
            int v = c - '0', n = 1;
            while (i < s.size() && n < 3 && s[i] >= '0' && s[i] <= '7')
                v = v * 8 + (s[i++] - '0'), ++n;
            return v & limit;
        }
        return static_cast<unsigned char>(c);
    }
}

// Cuts a value to the width and signedness of the kind, keeping the result in 32 bits: 40000 as
// sint becomes -25536, and -1 as uint becomes 65535. Kinds not listed keep their low 32 bits, so
// an unsigned long of 2^31 or more is held as a negative number and must be read back through
// uint32_t.
std::int32_t truncateTo(std::uint32_t kind, std::int64_t v) {
    switch (kind) {
    case tkind::schar: return static_cast<std::int8_t>(v);
    case tkind::uchar:
    case tkind::enumByte: return static_cast<std::uint8_t>(v);
    case tkind::sshort:
    case tkind::sint:
    case tkind::enumType: return static_cast<std::int16_t>(v);
    case tkind::ushort:
    case tkind::uint: return static_cast<std::uint16_t>(v);
    default: return static_cast<std::int32_t>(v);
    }
}

bool isUnsigned(std::uint32_t kind) {
    return kind == tkind::uchar || kind == tkind::ushort || kind == tkind::uint ||
           kind == tkind::ulong;
}

// C leaves a float beyond the range of the integer undefined; here it becomes 0.
std::int32_t floatToInteger(float f) {
    // The range is tested before the cast because C++ leaves an out-of-range conversion undefined
    // as well. NaN and the infinities also end here as 0.
    if (!std::isfinite(f) || std::fabs(f) >= 2147483648.0f) return 0;
    return static_cast<std::int32_t>(f);
}

// As floatToInteger, but an unsigned long takes the values up to 2^32.
std::int32_t floatToKind(float f, std::uint32_t kind) {
    // 3000000000.0 does not fit a signed 32-bit integer, so it goes through uint32_t and is stored
    // as the same bit pattern, -1294967296. Other kinds convert to 32 bits first and are then cut:
    // 70000.0 as uint gives 4464.
    if (kind == tkind::ulong && f >= 2147483648.0f && f < 4294967296.0f)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(f));
    return truncateTo(kind, floatToInteger(f));
}

// The copy moves the bit pattern, not the value, and avoids reading a float through an integer
// pointer, which C++ does not allow.
std::int32_t bitsOf(float f) {
    std::int32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

}  // namespace

// Returns the new record in place on the value stack, so the caller can fill in the remaining
// fields before it hands the record to treeLeaf. A new operand also ends the state in which a
// plain assignment was the last thing read.
SemValue& SemanticActions::pushOperand(std::uint32_t state, TypeNode* type) {
    SemValue& v = values_.pushValue();
    v.clear();
    v.kind = valuekind::expression;
    v.specifiers = state;
    v.derived = type;
    v.size = sizeOfType(type);
    lastWasAssignment_ = false;
    return v;
}

// Records at or below expressionFloor_ belong to an expression that a preprocessor line has
// interrupted, so they are treated as absent. Callers must expect nullptr, both for that case and
// for a top record that is no expression.
SemValue* SemanticActions::topExpression() {
    if (values_.topIndex() <= expressionFloor_) return nullptr;
    SemValue& v = values_.topValue();
    return v.kind == valuekind::expression ? &v : nullptr;
}

void SemanticActions::dropExpression() {
    if (topExpression()) values_.popValue();
}

// Undefined names are collected by identifierLeaf and reported here, at the end of the expression.
// The delay leaves time for a name to get a function type; such a name, or one that has lost its
// implicit flag, is passed over.
void SemanticActions::reportUndefined() {
    for (Symbol* s : undefinedInExpression_) {
        if (!(s->flags & symflag::implicit) || (s->type && isFunction(s->type))) continue;
        // The set lets a symbol through once, so a name used several times in an expression, and
        // therefore listed several times, gives a single error 400.
        if (reportedUndefined_.insert(s).second) report(400, s->name);
        s->flags &= ~symflag::implicit;  // reported: the back end's walker stays quiet
    }
    undefinedInExpression_.clear();
}

// Consumes the parser's pending name and pushes one operand for it: a member name, a constant or a
// named object. In mode -1 the name is not looked up, since it belongs to a structure that is
// known once saveOp handles the member operator.
int SemanticActions::identifierLeaf(std::int32_t mode) {
    std::string name = parser_.hasPendingName() ? parser_.takePendingName() : std::string();
    if (mode == -1) {
        SemValue& v = pushOperand(operand::computed, nullptr);
        v.name = name;
        v.hasName = true;
        // For a computed record runningOffset tells what it stands for when it is no ordinary
        // value: 1 a type, 2 a member name, 3 a register, and chainMarker the start of a logical
        // chain.
        v.runningOffset = 2;  // a member name, not a value
        treeLeaf(v);
        return 0;
    }
    Symbol* s = symbols_.lookupSymbol(name, symkind::ordinary);
    // In a preprocessor line an unknown name counts as the integer 0. It is not entered in the
    // symbol table and not listed as undefined, so it leaves no trace for later code.
    if (!s && constantLines_ > 0) {
        treeLeaf(pushOperand(operand::constant, intType()));
        return 0;
    }
    if (!s) {
        // An unknown name is entered as an implicit int of 2 bytes, so the rest of the expression
        // can be typed and later uses find the same symbol. If neither the insertion nor the last
        // found symbol yields one, no operand is pushed; saveOp's pop copes with the gap.
        s = symbols_.insertSymbol(name, symkind::ordinary);
        if (!s) s = symbols_.lastFoundSymbol();
        if (!s) return 0;
        symbols_.setSymbolLevel(s, 1);
        s->flags |= symflag::implicit;
        s->type = intType();
        s->size = 2;
        undefinedInExpression_.push_back(s);
    } else if ((s->flags & symflag::implicit) && !(s->type && isFunction(s->type))) {
        undefinedInExpression_.push_back(s);
    }
    if (s->flags & symflag::borrowedName) {
        SemValue& v = pushOperand(operand::constant, s->type);
        // The symbol's offset holds the constant itself. Except at size 1, it is read as a signed
        // 16-bit value, so 0xFFFF becomes -1.
        v.constant = s->size == 1 ? s->offset : static_cast<std::int16_t>(s->offset);
        treeLeaf(v);
        return 0;
    }
    SemValue& v = pushOperand(operand::named, s->type);
    v.symbol = s;
    v.name = name;
    v.hasName = true;
    // Zero means the object itself, 1 its address. isAddressConstant relies on this to tell a
    // pointer variable, whose value is unknown, from an address that is fixed.
    v.storage = 0;
    v.pointerQualifiers = s->flags & symflag::referenced;  // restored when only assigned
    s->flags |= symflag::referenced;
    treeLeaf(v);
    return 0;
}

namespace {

// The bytes of a string literal's text, with the closing NUL: the far prefix, the quoted texts
// that follow one another (joined into one literal) and the near suffix.
std::string literalBytes(const std::string& text, bool& farPrefix, bool& nearSuffix) {
    std::string bytes;
    std::size_t i = 0;
    farPrefix = i < text.size() && (text[i] == 'f' || text[i] == 'F');
    if (farPrefix) ++i;
    // The first piece decides whether the whole joined literal is wide; the L of a later piece is
    // then skipped in the loop.
    const bool wide = i < text.size() && text[i] == 'L';
    nearSuffix = false;
    while (i < text.size() && (text[i] == '"' || (wide && text[i] == 'L'))) {
        if (text[i] == 'L') ++i;
        // The loop starts by stepping over the opening quote and has no increment, since
        // escapeValue advances i. Because it consumes \" as a unit, an escaped quote does not end
        // the text.
        for (++i; i < text.size() && text[i] != '"';) {
            const int c = escapeValue(text, i, wide);
            // A wide character is stored low byte first, so 0x1234 becomes the bytes 0x34 and
            // 0x12.
            bytes += static_cast<char>(c & 0xFF);
            if (wide) bytes += static_cast<char>(c >> 8);
        }
        ++i;  // the closing quote
        // The suffix on one of the joined pieces makes the whole literal near.
        if (i < text.size() && (text[i] == 'n' || text[i] == 'N')) {
            nearSuffix = true;
            ++i;
        }
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    }
    // The terminator is as wide as a character: "ab" takes 3 bytes, L"ab" takes 6.
    bytes += '\0';
    if (wide) bytes += '\0';
    return bytes;
}

bool isLiteralText(const std::string& text) {
    return !text.empty() &&
           (text[0] == '"' || ((text[0] == 'f' || text[0] == 'F' || text[0] == 'L') &&
                               text.size() > 1 && text[1] == '"'));
}

}  // namespace

// Classifies the token by its spelling in a fixed order: string, character, floating number, and
// whatever is left as an integer. Each case pushes one operand and gives it to treeLeaf.
int SemanticActions::literalLeaf(std::int32_t) {
    const std::string text = parser_.lastShiftedText();
    if (isLiteralText(text)) {
        std::string bytes;
        bool far = false;
        // A literalSource_ that accepts the text supplies both the bytes and the far flag.
        // Otherwise the text is decoded here, and a near suffix outweighs both the far prefix and
        // the far pointer option.
        if (!literalSource_ || !literalSource_(text, bytes, far)) {
            bool farPrefix = false, nearSuffix = false;
            bytes = literalBytes(text, farPrefix, nearSuffix);
            far = !nearSuffix && (farPrefix || options_.farPointers);
        }
        TypeNode* t = newType(far ? tkind::farLiteral : tkind::literal,
                              static_cast<std::uint32_t>(bytes.size()));
        // A wide literal's elements are the target's wchar_t.
        t->next = types_.baseType(text[0] == 'L' ? tkind::uint : tkind::schar);
        SemValue& v = pushOperand(operand::literal, t);
        v.name = bytes;
        // This is the byte count including the terminator, not the number of characters. sizeof
        // takes its result from here, so sizeof "abc" is 4.
        v.elementCount = static_cast<std::uint32_t>(bytes.size());
        treeLeaf(v);
        return 0;
    }
    if (!text.empty() &&
        (text[0] == '\'' || (text[0] == 'L' && text.size() > 1 && text[1] == '\''))) {
        const bool wide = text[0] == 'L';
        std::size_t i = wide ? 2 : 1;
        // Only the first character counts, so 'ab' has the value of 'a'. The value is not
        // sign-extended: '\377' is 255, not -1.
        int c = i < text.size() ? escapeValue(text, i, wide) : 0;
        SemValue& v =
            pushOperand(operand::constant, wide ? types_.baseType(tkind::uint) : intType());
        v.constant = c;
        treeLeaf(v);
        return 0;
    }
    const char* p = text.c_str();
    // A hex number may contain the digit E, so 0x1E must be kept out of the floating case; 1E3
    // belongs to it.
    bool isFloat = text.find_first_of(".eE") != std::string::npos &&
                   !(text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
    if (isFloat) {
        SemValue& v = pushOperand(operand::constant, types_.baseType(tkind::floatType));
        v.floating = std::strtof(p, nullptr);
        // A floating constant keeps both forms: floating holds the value, constant the integer
        // part. Code that needs the value must look at the type first, as floatValue and
        // constantTruth do.
        v.constant = floatToInteger(v.floating);
        v.name = text;  // the back end's leaf keeps the fraction
        treeLeaf(v);
        return 0;
    }
    char* end = nullptr;
    // Base 0 lets strtoull recognise the 0x and the leading 0 of hex and octal numbers. It stops
    // at the suffix, whose letters are then read in any order.
    unsigned long long value = std::strtoull(p, &end, 0);
    bool isLong = false, isUns = false;
    for (; end && *end; ++end) {
        if (*end == 'l' || *end == 'L') isLong = true;
        if (*end == 'u' || *end == 'U') isUns = true;
    }
    const bool decimal = !(text.size() > 1 && text[0] == '0');
    std::uint32_t kind = tkind::sint;
    // Int has 16 bits, and a decimal number without u skips unsigned int when it outgrows int:
    // 40000 is a long, while 0x9C40 and 40000u, of the same value, are unsigned int. 70000 is a
    // long, and 0x80000000 an unsigned long.
    if (isLong || value > 0xFFFF || (decimal && value > 0x7FFF && !isUns))
        kind = isUns || value > 0x7FFFFFFF ? tkind::ulong : tkind::slong;
    else if (isUns || value > 0x7FFF)
        kind = tkind::uint;
    SemValue& v = pushOperand(operand::constant, types_.baseType(kind));
    v.constant = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    treeLeaf(v);
    return 0;
}

int SemanticActions::registerLeaf(std::int32_t index) {
    SemValue& v = pushOperand(operand::computed, types_.baseType(tkind::uint));
    v.runningOffset = 3;  // a processor register, its number in constant
    // The record stays computed, since this is the register's number and not the value of the
    // operand.
    v.constant = index;
    treeLeaf(v);
    return 0;
}

int SemanticActions::typeLeaf(std::int32_t) {
    // No declarator follows a cast's or sizeof's type name to close the gate a base type keyword
    // opened; left open, the next typedef name in the expression would read as a plain name.
    parser_.clearTypedefGate();
    // The type name has left a declaration record on top of the stack; it is replaced by an
    // expression record that carries the type. Any other top record is left where it is and the
    // type becomes int.
    if (values_.topIndex() < 0) return 0;
    SemValue& d = values_.topValue();
    TypeNode* t = intType();
    if (d.kind == valuekind::declaration) {
        // d refers to the record on the stack, so the type has to be built from it before the
        // record is popped.
        t = buildFullChain(d);
        types_.internType(t);
        values_.popValue();
    }
    SemValue& v = pushOperand(operand::computed, t);
    v.runningOffset = 1;  // a type, not a value
    treeLeaf(v);
    return 0;
}

// Applies one operator to the value stack: the operands come off right one first and a single
// result goes back. The tree is told first, then the record of unevaluated operands is updated,
// then constants are folded. The return value is 0 or the number of an error to report.
int SemanticActions::saveOp(std::int32_t code) {
    // A missing operand is replaced by a computed value without a type. After a syntax error the
    // stack therefore cannot run below expressionFloor_, but code using the result must allow for
    // a null type.
    auto pop = [&]() -> SemValue {
        if (values_.topIndex() > expressionFloor_ &&
            values_.topValue().kind == valuekind::expression)
            return values_.popValue();
        SemValue none;
        none.kind = valuekind::expression;
        none.specifiers = operand::computed;
        return none;
    };
    auto push = [&](const SemValue& v) { values_.pushValue() = v; };
    // The character's value is not folded, but the record keeps the literal's type in full and the
    // offset in constant. That lets the address operator turn &"text"[2] back into the literal
    // moved by 2.
    auto literalElement = [&](const SemValue& literal, std::int32_t index) {
        SemValue e = literal;
        e.specifiers = operand::computed;
        e.full = literal.derived;
        e.derived = literal.derived && literal.derived->next ? literal.derived->next
                                                             : types_.baseType(tkind::schar);
        e.size = 1;
        e.constant = literal.constant + index;
        e.literalElement = true;
        return e;
    };
    auto computed = [&](TypeNode* type) {
        SemValue v;
        v.kind = valuekind::expression;
        v.specifiers = operand::computed;
        v.derived = type;
        v.size = sizeOfType(type);
        return v;
    };
    // The contents are unknown but the address is not: it is kept in constant, and fixedAddress
    // tells later member, subscript and address operators that they may use it.
    auto fixedObject = [&](TypeNode* type, std::int32_t address) {
        SemValue v = computed(type);
        v.fixedAddress = true;
        v.constant = address;
        return v;
    };
    const bool wasAssignment = code >= op::assign && code <= op::lastCompound;
    lastWasAssignment_ = false;
    // This stands before the early returns below, so that codes which leave the value stack
    // unchanged, such as the ones between chain operands, still reach the tree.
    if (code >= op::plus && code <= op::lastIo && code != 0xa && code != 0xb && code != 0x1b &&
        code != 0x27)
        treeOperation(code);

    // The operand just read decides what the next one is: a constant that decides a chain
    // leaves the rest of it unevaluated, a constant condition one of the two arms.
    auto topConstant = [&]() -> const SemValue* {
        if (values_.topIndex() > expressionFloor_ &&
            values_.topValue().kind == valuekind::expression && isConstant(values_.topValue()))
            return &values_.topValue();
        return nullptr;
    };
    if (code == op::orFirst || code == op::andFirst || code == op::orNext || code == op::andNext) {
        const SemValue* c = topConstant();
        // A true constant decides an "or" chain and a false one an "and" chain. In "0 && 1 / 0"
        // the 0 decides, the scope becomes unevaluated, and the division that follows is not
        // reported.
        const bool decides = c && constantTruth(*c) == (code == op::orFirst || code == op::orNext);
        if (code == op::orFirst || code == op::andFirst)
            operandScopes_.push_back({decides, 0});
        else if (decides && !operandScopes_.empty())
            operandScopes_.back().unevaluated = true;
    } else if (code == op::question) {
        const SemValue* c = topConstant();
        // The condition is kept as 1 for true, -1 for false and 0 for unknown. With -1 the first
        // arm is unevaluated; at the colon the scope switches, so that with 1 the second arm is.
        // With 0 both arms count as evaluated.
        const int condition = c ? (constantTruth(*c) ? 1 : -1) : 0;
        operandScopes_.push_back({condition < 0, condition});
    } else if (code == op::colon) {
        if (!operandScopes_.empty())
            operandScopes_.back().unevaluated = operandScopes_.back().condition > 0;
    } else if ((code == op::orEnd || code == op::andEnd || code == op::conditional) &&
               !operandScopes_.empty()) {
        // Scopes nest like the expressions that open them, so the end of a chain or conditional
        // removes the innermost one and the enclosing state applies again.
        operandScopes_.pop_back();
    }

    if (code == op::orNext || code == op::andNext || code == op::question || code == op::colon)
        return 0;
    if (code == op::orFirst || code == op::andFirst) {
        // The chain's first operand is already on the stack, so the marker lies above it: first
        // operand, marker, then the others. The end of the chain collects down to the marker,
        // removes it and pops the first operand last.
        SemValue marker = computed(nullptr);
        marker.runningOffset = chainMarker;
        push(marker);
        return 0;
    }
    if (code == op::orEnd || code == op::andEnd) {
        std::vector<SemValue> operands;
        while (values_.topIndex() > expressionFloor_ &&
               values_.topValue().kind == valuekind::expression &&
               values_.topValue().runningOffset != chainMarker)
            operands.push_back(values_.popValue());
        if (values_.topIndex() > expressionFloor_ &&
            values_.topValue().runningOffset == chainMarker)
            values_.popValue();
        operands.push_back(pop());
        bool allConstant = true;
        bool result = code == op::andEnd;
        std::uint32_t evaluatedFaults = 0;
        bool decided = false;
        // The operands were popped from last to first, so walking backwards restores source order,
        // which the fault handling depends on. An operand that is not constant makes the whole
        // chain computed, even for "x && 0".
        for (auto o = operands.rbegin(); o != operands.rend(); ++o) {  // in source order
            if (!isConstant(*o)) {
                allConstant = false;
                continue;
            }
            // Faults count only up to the operand that decides the chain. In "0 && 100 / 0 > 3"
            // the first 0 decides and the fault is dropped; in "1 && 100 / 0 > 3" it is kept and
            // passed on with the result.
            if (!decided) evaluatedFaults |= o->error & dividesByZero;
            if (code == op::andEnd)
                result = result && constantTruth(*o);
            else
                result = result || constantTruth(*o);
            if (result != (code == op::andEnd)) decided = true;
        }
        SemValue v = computed(intType());
        if (allConstant) {
            v.specifiers = operand::constant;
            v.constant = result ? 1 : 0;
            v.error = evaluatedFaults;
        }
        push(v);
        return 0;
    }
    if (code == op::conditional) {
        SemValue f = pop(), t = pop(), c = pop();
        if (isConstant(c)) {
            SemValue& picked = constantTruth(c) ? t : f;
            const SemValue& other = constantTruth(c) ? f : t;
            // A nonzero memberCursor on a constant means that its value is known but code must
            // still run for it, as after an assignment. A condition such as "(x = 1)" hands this
            // on to the arm it selects.
            picked.memberCursor |= c.memberCursor;
            picked.error |= c.error & dividesByZero;
            if (isConstant(picked) && isFloating(other.derived) && !isFloating(picked.derived)) {
                // The result has the common type of both arms: "1 ? 2 : 0.5" is 2.0. The value
                // must be converted before the type is replaced, because floatValue reads it
                // according to the type.
                picked.floating = floatValue(picked);
                picked.derived = other.derived;
            }
            push(picked);
        } else
            push(computed(t.derived));
        return 0;
    }
    if (code >= op::firstIo && code <= op::lastIo) {
        // The operand count depends on the code: two for the six listed, four for 0x47 and one for
        // the rest. Nothing is folded here, and the result is an unsigned int.
        int operands = 1;
        if (code == 0x43 || code == 0x44 || code == 0x45 || code == 0x46 || code == 0x4a ||
            code == 0x4b)
            operands = 2;
        if (code == 0x47) operands = 4;
        for (int i = 0; i < operands; ++i) pop();
        push(computed(types_.baseType(tkind::uint)));
        return 0;
    }
    switch (code) {
    case op::plus: return 0;
    case op::minus:
    case op::complement:
    case op::notOp: {
        SemValue a = pop();
        // Floating constants go first; foldFloating refuses a complement, which then falls through
        // to a computed value.
        if (foldFloating(code, a, nullptr)) {
            push(a);
        } else if (isConstant(a) && !isFloating(a.derived)) {
            // A character constant is widened first, as the code generator folds it in a
            // function: "~(u8)128" is the unsigned int 0xFF7F, not the byte 0x7F.
            const std::uint32_t k = a.derived ? a.derived->kind : tkind::sint;
            if (code != op::notOp &&
                (k == tkind::schar || k == tkind::uchar || k == tkind::enumByte))
                a.derived = types_.baseType(k == tkind::schar ? tkind::sint : tkind::uint);
            // The work is done in 64 bits, so negating the smallest 32-bit number does not
            // overflow. Cutting to the type comes afterwards: minus 1u gives -1, which becomes
            // 65535.
            std::int64_t v = code == op::minus        ? -static_cast<std::int64_t>(a.constant)
                             : code == op::complement ? ~static_cast<std::int64_t>(a.constant)
                                                      : (a.constant == 0);
            TypeNode* t = code == op::notOp ? intType() : a.derived;
            a.derived = t;
            a.constant = truncateTo(t ? t->kind : tkind::sint, v);
            push(a);
        } else {
            push(computed(code == op::notOp ? intType() : a.derived));
        }
        return 0;
    }
    case op::address: {
        SemValue a = pop();
        TypeNode* p = newType(tkind::nearPointer, 2);
        p->next = a.derived;
        if (a.fixedAddress) {
            // Its address is a constant of the pointer type, as offsetof uses it.
            a.fixedAddress = false;
            // The address is already in constant. For "&((S *)0)->m" with m at offset 4 the result
            // is the pointer constant 4.
            a.specifiers = operand::constant;
            a.derived = p;
            push(a);
        } else if (a.literalElement) {
            // Back to the literal moved by the element's offset, as ""text" + 1" is.
            a.specifiers = operand::literal;
            a.derived = a.full;
            a.full = nullptr;
            a.literalElement = false;
            push(a);
        } else if (a.specifiers == operand::named) {
            a.derived = p;
            // The offset gathered in constant by earlier member and subscript operators stays, so
            // the address of a member is the symbol plus that offset.
            a.storage = 1;  // the address of a named object
            push(a);
        } else {
            push(computed(p));
        }
        return 0;
    }
    case op::indirect: {
        SemValue a = pop();
        // A literal yields its first element and a constant pointer an object at a fixed address,
        // so a following address operator can undo either. Otherwise only the type of the target
        // is known, or int if there is none.
        if (a.specifiers == operand::literal) {
            push(literalElement(a, 0));
        } else if (isConstant(a) && a.derived && isPointer(a.derived) && a.derived->next) {
            push(fixedObject(a.derived->next, a.constant));
        } else {
            push(computed(a.derived && a.derived->next ? a.derived->next : intType()));
        }
        return 0;
    }
    case op::sizeofOp: {
        SemValue a = pop();
        SemValue v = computed(types_.baseType(tkind::uint));
        v.specifiers = operand::constant;
        // A literal has its own byte count; other operands are measured by type, whether the
        // operand was an expression or a type name.
        v.constant = static_cast<std::int32_t>(
            a.specifiers == operand::literal ? a.elementCount : sizeOfType(a.derived));
        push(v);
        return 0;
    }
    case op::cast: {
        SemValue a = pop();
        // The type was read before the operand, so it lies beneath it.
        SemValue type = pop();
        if (isConstant(a) && type.derived && (isIntegral(a.derived) || isFloating(a.derived)) &&
            (isFloating(a.derived) || isFloating(type.derived)) &&
            (isIntegral(type.derived) || isFloating(type.derived))) {
            // Handles casts with a floating type on at least one side: "(int)3.7" becomes 3. Both
            // fields are set, the float first, so that the record agrees with whichever type it
            // ends up with.
            const float value = floatValue(a);
            a.floating = value;
            a.constant = isFloating(type.derived) ? floatToInteger(value)
                                                  : floatToKind(value, type.derived->kind);
            a.derived = type.derived;
            push(a);
        } else if (isConstant(a) && type.derived && isIntegral(type.derived)) {
            // "(u8)300" becomes 44.
            a.constant = truncateTo(type.derived->kind, a.constant);
            a.derived = type.derived;
            push(a);
        } else if (isConstant(a) && !isFloating(a.derived) && type.derived &&
                   (type.derived->kind == tkind::nearPointer ||
                    type.derived->kind == tkind::farPointer)) {
            // A fixed address ("(u8 *)0x4000") is a constant of the pointer type.
            if (type.derived->kind == tkind::nearPointer) a.constant &= 0xFFFF;
            a.derived = type.derived;
            push(a);
        } else if (type.derived && isPointer(type.derived) && isAddressConstant(a)) {
            // An address constant stays one under another pointer type ("(u8 *)"text"").
            if (a.specifiers == operand::named) a.storage = 1;
            a.derived = type.derived;
            push(a);
        } else {
            push(computed(type.derived));
        }
        return 0;
    }
    case op::call: {
        SemValue f = pop();
        TypeNode* t = f.derived;
        // A call through a pointer to a function uses the function behind it. The result has the
        // function's return type, or int when the operand has no function type.
        if (t && isPointer(t) && t->next && isFunction(t->next)) t = t->next;
        push(computed(t && isFunction(t) && t->next ? t->next : intType()));
        return 0;
    }
    case op::member:
    case op::pointerMember: {
        // The top record is the bare name pushed by identifierLeaf in mode -1, with the structure
        // or pointer below it.
        SemValue name = pop();
        SemValue s = pop();
        TypeNode* t = s.derived;
        if (code == op::pointerMember && t) t = t->next;
        TypeNode* memberType = intType();
        const MemberRecord* found = nullptr;
        if (t) {
            // The list is walked to its end, so a later member of the same name would win. Without
            // a match the result is an int and no offset is applied.
            for (MemberRecord* m = membersOf(t); m; m = m->next)
                if (m->name == name.name && m->type) {
                    memberType = m->type;
                    found = m;
                }
        }
        // A member of an object at a fixed address (through a constant pointer, or of one
        // such object) is at a fixed address too.
        const bool fixedBase = code == op::pointerMember
                                   ? isConstant(s) && s.derived && isPointer(s.derived)
                                   : s.fixedAddress;
        // A member with a width is excluded here and below: it gets no fixed address and remains a
        // computed value.
        if (fixedBase && found && !found->width) {
            push(fixedObject(memberType, s.constant + static_cast<std::int32_t>(found->offset)));
            return 0;
        }
        const bool pointsAtNamed = code == op::pointerMember && isAddressConstant(s) &&
                                   s.specifiers == operand::named && s.derived &&
                                   !isFunction(s.derived);
        if ((code == op::member || pointsAtNamed) && s.specifiers == operand::named && found &&
            !found->width) {
            // A member of a named structure, or of the one an address constant points at
            // ("(arr + 2)->i"), is still a named object, its offset kept for an address
            // constant.
            s.constant += static_cast<std::int32_t>(found->offset);
            s.derived = memberType;
            // The record stands for an object again, not for an address. With elements of 6 bytes
            // and i at offset 4, "(arr + 2)->i" has the offset 12 + 4 = 16.
            s.storage = 0;
            push(s);
            return 0;
        }
        push(computed(memberType));
        return 0;
    }
    case op::subscript: {
        SemValue i = pop();
        SemValue a = pop();
        TypeNode* t = a.derived && a.derived->next ? a.derived->next : intType();
        if (a.specifiers == operand::literal && isConstant(i) &&
            isIntegral(i.derived ? i.derived : intType())) {
            // The offset of a literal's element is the index added to the shift the literal
            // already has, so ("text" + 1)[2] is at offset 3.
            push(literalElement(a, i.constant));
        } else if (a.fixedAddress && a.derived && a.derived->kind == tkind::array &&
                   isConstant(i) && isIntegral(i.derived ? i.derived : intType())) {
            push(fixedObject(
                t, a.constant + static_cast<std::int32_t>(static_cast<std::int64_t>(i.constant) *
                                                          sizeOfType(t))));
        } else if (a.specifiers == operand::named && a.derived && a.derived->kind == tkind::array &&
                   isConstant(i)) {
            // An element of a named array at a constant index is still a named object, the
            // element's offset kept for an address constant.
            a.constant +=
                static_cast<std::int32_t>(static_cast<std::int64_t>(i.constant) * sizeOfType(t));
            // This applies to arrays, not to pointers, whose value is unknown at this point. The
            // element may be an array itself and be indexed again: for int m[3][4], m[1][2] adds 8
            // and then 4, giving offset 12.
            a.derived = t;
            a.storage = 0;
            push(a);
        } else {
            push(computed(t));
        }
        return 0;
    }
    default: break;
    }
    if ((code >= 0x11 && code <= 0x14) || code == op::asmEnd || code == op::asmFirstRegister) {
        SemValue a = pop();
        // These one-operand codes store to their operand. The popped record is a copy, but it
        // points to the shared symbol, so the mark lasts.
        if (code <= 0x14 && a.symbol) a.symbol->flags |= symflag::assigned;
        push(computed(a.derived));
        return 0;
    }
    if (code == op::comma || code == op::asmNext || code == op::asmNextRegister ||
        code == op::asmRegisters) {
        SemValue b = pop();
        SemValue a = pop();
        if (code == op::comma && isConstant(b)) {
            // "(f(), 3)" has the known value 3, but the call must still be made, so the constant
            // is marked as needing code. The same holds if the left side is a constant that
            // carries this mark.
            if (!isConstant(a) || a.memberCursor) b.memberCursor = 1;
            b.error |= a.error & dividesByZero;
            push(b);
        } else {
            push(code == op::comma ? computed(b.derived) : computed(a.derived));
        }
        return 0;
    }
    if (wasAssignment) {
        SemValue b = pop();
        SemValue a = pop();
        if (a.symbol && a.specifiers == operand::named) {
            a.symbol->flags |= symflag::assigned;
            // identifierLeaf marked the name as referenced on sight. A plain store takes that back
            // if the flag was not set before the leaf; a compound assignment also reads the old
            // value, so it leaves the flag.
            if (code == op::assign && !a.pointerQualifiers) a.symbol->flags &= ~symflag::referenced;
        }
        if (code == op::assign && isConstant(b)) {
            // The value of "x = 1" is known, but the store must still happen.
            SemValue v = b;
            v.derived = a.derived;
            // The assignment's value is what the target can hold: storing 300 in an unsigned char
            // yields 44.
            v.constant = truncateTo(a.derived ? a.derived->kind : tkind::sint, b.constant);
            v.symbol = a.symbol;
            v.memberCursor = 1;
            push(v);
        } else {
            push(computed(a.derived));
        }
        lastWasAssignment_ = code == op::assign;
        return 0;
    }
    if (code >= op::firstBinary && code <= op::lastBinary) {
        SemValue b = pop();
        SemValue a = pop();
        const bool compare = code >= 0x2d && code <= 0x32;
        TypeNode* ta = a.derived ? a.derived : intType();
        TypeNode* tb = b.derived ? b.derived : intType();
        // The larger type wins, and at equal size the unsigned one: int with long gives long, int
        // with unsigned int gives unsigned int. A pointer on the right wins in any case, and a
        // type smaller than 2 bytes is widened to int.
        TypeNode* t = ta;
        if (isPointer(tb) || sizeOfType(tb) > sizeOfType(ta) ||
            (sizeOfType(tb) == sizeOfType(ta) && isUnsigned(tb->kind)))
            t = tb;
        if (isIntegral(t) && sizeOfType(t) < 2) t = intType();
        // A comparison is made in its operands' type; only its result is an int.
        const TypeNode* operation = t;
        if (compare) t = intType();
        // An address constant moved by a constant number of elements is one still ("array + 1",
        // ""text" + 3").
        if (code == 0x35 && isConstant(a) && isIntegral(ta) && isAddressConstant(b))
            std::swap(a, b);
        if ((code == 0x35 || code == 0x36) && isAddressConstant(a) && !isFunction(a.derived) &&
            isConstant(b) && isIntegral(b.derived ? b.derived : intType())) {
            // The offset of a literal counts bytes, so it moves by 1 per step. Other addresses
            // move by the size of their element: with 2-byte elements "arr + 3" adds 6.
            const TypeNode* element =
                a.derived && a.specifiers != operand::literal ? a.derived->next : nullptr;
            std::int64_t n = static_cast<std::int64_t>(b.constant) *
                             (element && sizeOfType(element) ? sizeOfType(element) : 1);
            a.constant += static_cast<std::int32_t>(code == 0x35 ? n : -n);
            // An array that has been moved becomes a pointer to its element, so the next step uses
            // the same element size. storage must then be set, or the record would pass for a
            // pointer variable.
            if (a.specifiers == operand::named && a.derived && a.derived->kind == tkind::array) {
                TypeNode* p = newType(tkind::nearPointer, 2);
                p->next = a.derived->next;
                a.derived = p;
                a.storage = 1;
            }
            push(a);
            return 0;
        }
        // Taken before folding, because foldFloating merges the faults of both operands into a. It
        // separates a division by 0 made by this operator from one carried in.
        const std::uint32_t faultsBefore = (a.error | b.error) & dividesByZero;
        if (foldFloating(code, a, &b)) {
            // Outside a preprocessor line a division by 0 is reported where it is folded, as
            // the integer one is.
            const bool newFault = (a.error & dividesByZero) && !faultsBefore;
            if (newFault && constantLines_ == 0) a.error &= ~dividesByZero;
            push(a);
            return newFault && constantLines_ == 0 && !inUnevaluatedOperand() ? 393 : 0;
        }
        if (!isConstant(a) || !isConstant(b) || isFloating(ta) || isFloating(tb)) {
            push(computed(t));
            return 0;
        }
        const bool uns = isUnsigned(t->kind) || isUnsigned(ta->kind) || isUnsigned(tb->kind);
        // Constants are stored as signed 32 bits, so an unsigned one passes through uint32_t: a
        // stored -1 becomes 4294967295 and compares and divides correctly.
        std::int64_t x =
            uns ? static_cast<std::int64_t>(static_cast<std::uint32_t>(a.constant)) : a.constant;
        std::int64_t y =
            uns ? static_cast<std::int64_t>(static_cast<std::uint32_t>(b.constant)) : b.constant;
        // For 16-bit operations the upper half is removed, otherwise -1 compared with 1u would be
        // 4294967295 where the target has 65535.
        if (uns && sizeOfType(operation) == 2) {
            x &= 0xFFFF;
            y &= 0xFFFF;
        }
        // A fixed address ("(long *)0x4000") moves by whole elements; two of them are apart by
        // a number of elements.
        std::int64_t elements = 0;
        if ((code == 0x35 || code == 0x36) && (isPointer(ta) || isPointer(tb))) {
            const TypeNode* p = isPointer(ta) ? ta : tb;
            const std::int64_t step = p->next && sizeOfType(p->next) ? sizeOfType(p->next) : 1;
            // "(long *)0x4008 - (long *)0x4000" is 8 bytes divided by 4, so 2, and an int. For a
            // pointer and a number, the number is scaled instead: "(long *)0x4000 + 2" gives
            // 0x4008. A target without a size counts as 1 byte.
            if (isPointer(ta) && isPointer(tb)) {
                if (code == 0x36) {
                    elements = step;
                    t = intType();
                }
            } else if (isPointer(ta)) {
                y *= step;
                t = ta;
            } else if (code == 0x35) {
                x *= step;
                t = tb;
            }
        }
        std::int64_t r = 0;
        int result = 0;
        switch (code) {
        case 0x2a: r = x | y; break;
        case 0x2b: r = x ^ y; break;
        case 0x2c: r = x & y; break;
        case 0x2d: r = x == y; break;
        case 0x2e: r = x != y; break;
        case 0x2f: r = x < y; break;
        case 0x30: r = x > y; break;
        case 0x31: r = x <= y; break;
        case 0x32: r = x >= y; break;
        // A shift count outside 0 to 31 gives 0, which also keeps such counts away from the C++
        // shift operator.
        case 0x33: r = (y >= 0 && y < 32) ? x << y : 0; break;
        case 0x34: r = (y >= 0 && y < 32) ? x >> y : 0; break;
        case 0x35: r = x + y; break;
        case 0x36: r = elements ? (x - y) / elements : x - y; break;
        // Wraps like the target: two 32-bit unsigned values overflow 64 signed bits.
        case 0x37:
            r = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) *
                                          static_cast<std::uint64_t>(y));
            break;
        case 0x38:
        case 0x39:
            if (y == 0) {
                // In a preprocessor line the fault is noted even in an unevaluated operand,
                // because it becomes a mark on the value below and the surrounding chain or
                // conditional drops it if it does not count. Elsewhere it is reported at once,
                // unless the operand is unevaluated.
                result = inUnevaluatedOperand() && constantLines_ == 0 ? 0 : 393;
                r = 0;
            } else {
                // 64 bits leave room for -2147483648 / -1, which would overflow 32. Division
                // rounds towards 0: -7 / 2 is -3 and -7 % 2 is -1.
                r = code == 0x38 ? x / y : x % y;
            }
            break;
        default: break;
        }
        SemValue v = computed(t);
        v.specifiers = operand::constant;
        // A near pointer wraps at 64 KB: 0xFFFE + 4 becomes 2.
        v.constant = t->kind == tkind::nearPointer ? static_cast<std::int32_t>(r & 0xFFFF)
                                                   : truncateTo(t->kind, r);
        v.memberCursor = a.memberCursor | b.memberCursor;
        v.error = (a.error | b.error) & dividesByZero;
        if (result == 393 && constantLines_ > 0) {
            // The error is turned into a mark on the value, to be reported by constExpression if
            // it survives to the end of the line.
            v.error |= dividesByZero;
            result = 0;
        }
        push(v);
        return result;
    }
    // A code that matches no case leaves the value stack as it was.
    return 0;
}

// Returns the 32 bits to store for the constant in an object of the given type: the bit pattern
// for a floating target, the cut value for an integer one. For other targets, such as pointers,
// the stored value is passed through unchanged.
std::int32_t SemanticActions::convertConstant(const SemValue& v, const TypeNode* to) const {
    if (isFloating(to)) return bitsOf(floatValue(v));
    if (!to || !isIntegral(to)) return v.constant;
    return isFloating(v.derived) ? floatToKind(v.floating, to->kind)
                                 : truncateTo(to->kind, v.constant);
}

float SemanticActions::floatValue(const SemValue& v) {
    if (isFloating(v.derived)) return v.floating;
    // An unsigned value is read through uint32_t, so a stored -1 of type unsigned long becomes
    // about 4.29e9 and not -1.0. A missing type counts as int.
    if (isUnsigned(v.derived ? v.derived->kind : tkind::sint))
        return static_cast<float>(static_cast<std::uint32_t>(v.constant));
    return static_cast<float>(v.constant);
}

bool SemanticActions::constantTruth(const SemValue& v) const {
    // The float itself is tested, since 0.5 is true although its integer part in constant is 0.
    return isFloating(v.derived) ? v.floating != 0 : v.constant != 0;
}

// Accepts what has an address fixed before the program runs: a literal, a name marked as an
// address, or the bare name of an array or function, which stands for its address.
bool SemanticActions::isAddressConstant(const SemValue& v) {
    if (v.kind != valuekind::expression) return false;
    if (v.specifiers == operand::literal) return true;
    return v.specifiers == operand::named && v.symbol &&
           (v.storage != 0 ||
            (v.derived && (v.derived->kind == tkind::array || isFunction(v.derived))));
}

// Folds in place: the result replaces left, and b is null for a unary operator. Both operands must
// be constant and at least one floating; the other is converted, so "1 / 2.0" is 0.5. After false
// the caller must not take left as the result.
bool SemanticActions::foldFloating(int code, SemValue& left, const SemValue* b) {
    SemValue* a = &left;
    if (!isConstant(*a) || (b && !isConstant(*b))) return false;
    if (!isFloating(a->derived) && !(b && isFloating(b->derived))) return false;
    const float x = floatValue(*a);
    TypeNode* floating = isFloating(a->derived) ? a->derived : b->derived;
    auto result = [&](float f) {
        a->derived = floating;
        a->floating = f;
        a->constant = floatToInteger(f);
    };
    auto truth = [&](bool r) {
        // A comparison or "!" yields an int, so the type changes as well and the old float is
        // cleared.
        a->derived = intType();
        a->constant = r ? 1 : 0;
        a->floating = 0;
    };
    const std::uint32_t changed = b ? a->memberCursor | b->memberCursor : a->memberCursor;
    if (b) a->error |= b->error & dividesByZero;
    if (!b) {
        if (code == op::minus)
            result(-x);
        else if (code == op::notOp)
            truth(x == 0);
        else
            return false;
        return true;
    }
    const float y = floatValue(*b);
    switch (code) {
    case 0x2d: truth(x == y); break;
    case 0x2e: truth(x != y); break;
    case 0x2f: truth(x < y); break;
    case 0x30: truth(x > y); break;
    case 0x31: truth(x <= y); break;
    case 0x32: truth(x >= y); break;
    case 0x35: result(x + y); break;
    case 0x36: result(x - y); break;
    case 0x37: result(x * y); break;
    case 0x38:
        if (y == 0) {
            // The value becomes 0 with the fault marked; whether that is an error is left to
            // saveOp, which knows if the operand is evaluated.
            result(0);
            a->error |= dividesByZero;
        } else {
            result(x / y);
        }
        break;
    default: return false;  // not an operation on floating values: not a constant
    }
    a->memberCursor = changed;
    return true;
}

// Closes a constant expression, leaving its value on the stack for the caller. The result is 391
// if it is not constant and 393 for a division by 0 that counted in a preprocessor line; an empty
// expression gives 0.
int SemanticActions::constExpression(std::int32_t) {
    reportUndefined();
    SemValue* v = topExpression();
    if (!v) return 0;
    if (!isConstant(*v)) return 391;
    if (constantLines_ > 0 && (v->error & dividesByZero)) return 393;
    // A floating line is true when its value is not 0, however small.
    if (constantLines_ > 0 && isFloating(v->derived))
        v->constant = v->floating == 0 ? 0 : std::fabs(v->floating) < 1 ? 1 : v->constant;
    // The value is known, so the tree built for it is not needed. If the constant is part of a
    // type name within a larger expression, only its own nested tree may go, or the enclosing one
    // would be lost.
    if (constantLines_ == 0) {
        if (insideExpression())
            code_.discardNestedTree();
        else
            code_.discardTree();
    }
    return 0;
}

bool SemanticActions::insideExpression() {
    // Below the constant: the declaration records of the type names around it, then what
    // encloses them.
    if (values_.topIndex() <= expressionFloor_ + 1) return false;
    // The index is counted along with the walk so that it stops at the floor. The first record
    // that is not a declaration settles the answer.
    int index = values_.topIndex();
    values_.topValue();
    for (SemValue* v = values_.belowValue(); v && --index > expressionFloor_;
         v = values_.belowValue()) {
        if (v->kind == valuekind::declaration) continue;
        return v->kind == valuekind::expression || v->kind == valuekind::call;
    }
    return false;
}

// A preprocessor line can arrive in the middle of an expression. The state of that expression is
// put on a stack of its own and the floor raised to the current top, so the line's operators
// cannot reach its operands. Each call needs a matching restoreAfterConstantLine.
void SemanticActions::saveForConstantLine() {
    interrupted_.push_back({lastWasAssignment_, expressionFloor_, std::move(undefinedInExpression_),
                            std::move(operandScopes_)});
    // A moved-from vector is valid but its content is not specified, so both are emptied
    // explicitly.
    undefinedInExpression_.clear();
    operandScopes_.clear();
    expressionFloor_ = values_.topIndex();
    ++constantLines_;
}

void SemanticActions::restoreAfterConstantLine() {
    if (constantLines_ > 0) --constantLines_;
    // Without a saved state there is nothing to go back to; only the names collected by the line
    // are dropped.
    if (interrupted_.empty()) {
        undefinedInExpression_.clear();
        return;
    }
    InterruptedState& s = interrupted_.back();
    lastWasAssignment_ = s.lastWasAssignment;
    expressionFloor_ = s.expressionFloor;
    undefinedInExpression_ = std::move(s.undefined);
    operandScopes_ = std::move(s.operandScopes);
    // s refers to the last entry, so it is removed after its fields have been moved out. The value
    // stack is not cut back here.
    interrupted_.pop_back();
}

int SemanticActions::genTree(std::int32_t use) {
    reportUndefined();
    // The flag is read before it is reset, so it describes just the expression that ends here. It
    // is set only when a plain assignment was the last operation.
    lastStatement_ = lastWasAssignment_ ? stmt::assignment : 0;
    lastWasAssignment_ = false;
    operandScopes_.clear();  // what an error recovery left open
    SemValue* v = topExpression();
    if (!v) return 0;
    // Only a discarded value that needs code is evaluated here. For other uses the operand stays
    // on the stack for whoever consumes it.
    if (use == valueuse::discarded && hasCode(*v)) code_.evaluate(*v, use);
    return 0;
}

}  // namespace pelcor
