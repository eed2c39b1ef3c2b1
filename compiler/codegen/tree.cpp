// Expression trees: the leaf makers and saveOp build them, genTree folds and walks them.
#include <cstdint>
#include <cstring>

#include "compiler/codegen/codegen.h"

namespace pelcor::cg {

namespace {
constexpr int maxNodes = 2001;

// Relies on the assignment codes being contiguous from assign to orAssign; isComparison relies on
// the same for eq to ge.
bool isAssignment(int op) { return op >= op::assign && op <= op::orAssign; }
bool isComparison(int op) { return op >= op::eq && op <= op::ge; }

std::uint32_t floatBitsOf(float f) {
    std::uint32_t b;
    // Copies the bytes, since reading a float through an integer pointer would break the aliasing
    // rules.
    std::memcpy(&b, &f, 4);
    return b;
}
}  // namespace

// Nodes belong to nodes_, while trees_ and the links between nodes hold raw pointers into it, so
// its elements must stay put as it grows. Past the limit an error is reported and the caller gets
// one shared static node, wiped on each such call, so that it still has something to fill.
ExprNode* CodeGen::newLeaf() {
    if (static_cast<int>(nodes_.size()) >= maxNodes) {
        sink_.report(2001, "over");
        static ExprNode spare;
        spare = ExprNode();
        return &spare;
    }
    ExprNode& n = nodes_.emplace_back();
    return &n;
}

// Puts a leaf for a name on trees_. Mode -1 keeps the bare name without a lookup; otherwise the
// placeholder is replaced by what symbolLeaf makes of the symbol found.
void CodeGen::identifierLeaf(int mode, const std::string& name) {
    ExprNode* n = newLeaf();
    n->operand.name = name;
    trees_.push_back(n);
    if (mode == -1) return;
    Symbol* s = symbols_.lookupSymbol(name, symkind::ordinary);
    if (!s) {
        // In a preprocessor condition an unknown name becomes an int constant, and nothing is
        // declared.
        if (inPreprocessorCondition) {
            n->operand.state = state::constant;
            n->operand.type = basicType(tkind::sint);
            n->operand.size = 2;
            return;
        }
        // An unknown name is declared as an extern int at level 0 and flagged implicit. No error
        // is given yet: leafToStack reports it on use, unless the symbol has become a function by
        // then.
        s = symbols_.insertSymbol(name, symkind::ordinary);
        if (!s) s = symbols_.lastFoundSymbol();
        if (s) {
            s->type = basicType(tkind::sint);
            s->size = 2;
            s->flags |= symflag::implicit;
            s->storage |= storage::externBit;
            symbols_.setSymbolLevel(s, 0);
        }
    }
    // The placeholder was the last node made, so popping both stacks removes exactly that one
    // before symbolLeaf adds its own.
    trees_.pop_back();
    nodes_.pop_back();
    symbolLeaf(s);
}

void CodeGen::symbolLeaf(Symbol* s) {
    ExprNode* n = newLeaf();
    trees_.push_back(n);
    Operand& o = n->operand;
    // Without a symbol an int leaf with no place is left, so the operators that follow still find
    // an operand.
    if (!s) {
        o.type = basicType(tkind::sint);
        o.size = 2;
        return;
    }
    o.name = s->name;
    // An enumeration constant is its value.
    std::uint32_t k = kindOf(s->type);
    if ((s->flags & symflag::borrowedName) && s->storage == 0 &&
        (k == tkind::schar || k == tkind::sint) && !(s->flags & symflag::hasPlace)) {
        o.state = state::constant;
        o.type = s->type;
        o.size = s->size ? s->size : 2;
        // The constant is kept in offset and is sign-extended from 16 bits: 0xFFFF becomes -1. The
        // byte-sized case below keeps just the low eight bits, 0xFF.
        o.value[0] = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<std::int16_t>(s->offset)));
        if (o.size == 1) o.value[0] = s->offset & 0xFF;
        return;
    }
    o.state = state::named;
    o.type = s->type;
    o.symbol = s;
    o.member = s;
    o.size = s->size;
    // The name of an array or function stands for its address rather than for a stored value.
    o.address = k == tkind::array || k == tkind::function;
    if (!o.size) o.size = sizeOfType(o.type);
}

void CodeGen::registerLeaf(int index) {
    // Slot 0 marks a name that has no register here. DE and BCDE share slot 5 and differ only in
    // size; BCDE also occupies slot 7, which swapOperands takes into account.
    static const struct {
        int slot, size;
        const char* name;
    } table[] = {{1, 1, "_A"},    {7, 2, "_BC"}, {5, 2, "_DE"},  {3, 2, "_HL"},
                 {5, 4, "_BCDE"}, {0, 0, "_JK"}, {0, 0, "_PW"},  {0, 0, "_PX"},
                 {0, 0, "_PY"},   {0, 0, "_PZ"}, {0, 0, "_JKHL"}};
    ExprNode* n = newLeaf();
    trees_.push_back(n);
    Operand& o = n->operand;
    // The range test must come first, since it guards the table access. A refused name still
    // leaves an int leaf, so that the expression stays well formed.
    if (index < 0 || index > 10 || table[index].slot == 0) {
        report(413, index >= 0 && index <= 10 ? table[index].name : "?");
        o.type = basicType(tkind::sint);
        o.size = 2;
        return;
    }
    o.state = state::registerVariable;
    o.reg = static_cast<std::int16_t>(table[index].slot);
    o.regSize = static_cast<std::int16_t>(table[index].size);
    o.size = static_cast<std::uint32_t>(table[index].size);
    o.type = basicType(o.size == 1 ? tkind::uchar : o.size == 2 ? tkind::uint : tkind::ulong);
    o.name = table[index].name;
}

void CodeGen::argumentLeaf(int) {}

void CodeGen::zeroLeaf() { constantLeaf(0, tkind::sint); }

void CodeGen::typeLeaf(TypeNode* type) {
    ExprNode* n = newLeaf();
    n->operand.type = type;
    n->operand.size = sizeOfType(type);
    n->operand.state = state::constant;
    // isConstLeaf rejects this mark, which keeps folding from treating the type as a number.
    n->operand.mark = 2;  // a type, not a value
    trees_.push_back(n);
}

void CodeGen::constantLeaf(std::int32_t value, std::uint32_t kind) {
    ExprNode* n = newLeaf();
    n->operand.state = state::constant;
    n->operand.type = basicType(kind);
    n->operand.size = sizeOfType(n->operand.type);
    // All 32 bits are stored whatever the kind, so -1 as an sint is held as 0xFFFFFFFF.
    n->operand.value[0] = static_cast<std::uint32_t>(value);
    trees_.push_back(n);
}

void CodeGen::floatLeaf(float value, std::uint32_t kind) {
    ExprNode* n = newLeaf();
    n->operand.state = state::constant;
    n->operand.type = basicType(kind);
    n->operand.size = 4;
    n->operand.value[0] = floatBitsOf(value);
    trees_.push_back(n);
}

// The leaf's value is the address of the literal, hence a size of 4 for far and 2 for near,
// whatever the length of the text. The bytes travel in the operand until code is generated for it.
void CodeGen::stringLeaf(const std::string& bytes, bool far, bool wide) {
    ExprNode* n = newLeaf();
    n->operand.state = state::constant;
    const std::uint32_t element = wide                        ? tkind::uint
                                  : options.plainCharUnsigned ? tkind::uchar
                                                              : tkind::schar;
    n->operand.type = types_.newType(far ? tkind::farLiteral : tkind::literal, far ? 4 : 2, 0,
                                     basicType(element));
    n->operand.size = far ? 4 : 2;
    n->operand.text = bytes;
    n->operand.address = true;
    trees_.push_back(n);
}

// Tells saveOp how many trees an operation takes from trees_. Codes not listed count as binary, so
// a new operation with another number of operands must be entered here.
int CodeGen::arity(int o) const {
    switch (o) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 12:
    case 14:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 23:
    case 24:
    case 58:
    case 59:
    case 61:
    case 62:
    case 65:
    case 66:
    case 72:
    case 73: return 1;
    case 60: return 3;
    case 71: return 4;
    default: return 2;
    }
}

// Estimates the size of a subtree: a leaf counts 1, so a + b is 3 + 1 + 1 = 5. saveOp uses it to
// pick the operand that goes first.
int CodeGen::treeWeight(const ExprNode* n) const {
    if (!n) return 0;
    int w;
    if (n->operation == op::leaf)
        w = 1;
    else if (n->operation == op::pointerMember)
        w = 4;
    else if (n->operation == op::callEnd)
        w = 5;
    else
        w = 3;
    return w + treeWeight(n->left) + treeWeight(n->right) + treeWeight(n->extra);
}

// Builds the tree bottom up from operands that arrive before their operator: it takes the finished
// subtrees off trees_ and puts the new node back in their place.
void CodeGen::saveOp(int operation) {
    if (operation < 1 || operation > 75 || operation == 10 || operation == 11 || operation == 27 ||
        operation == 39) {
        internal("save_op");
        return;
    }
    // a[i] is built as *(a + i), so there is no index node for the later stages to handle.
    if (operation == op::index) {
        saveOp(op::add);
        saveOp(op::indirect);
        return;
    }
    auto take = [&]() -> ExprNode* {
        // Too few operands, as after a syntax error, are made up with zeros instead of reading an
        // empty stack.
        if (trees_.empty()) {
            zeroLeaf();
        }
        ExprNode* t = trees_.back();
        trees_.pop_back();
        return t;
    };
    if (operation == op::argument) {
        ExprNode* argument = take();
        ExprNode* call = trees_.empty() ? nullptr : trees_.back();
        ExprNode* n = newLeaf();
        n->operation = op::argument;
        n->left = argument;
        // Each argument goes to the head of the list hanging from the call's right link and is
        // numbered one above the previous head. f(a, b, c) gives c(3), b(2), a(1), the last-first
        // order in which walkTree passes them.
        if (call && call->operation == op::callStart) {
            n->operand.value[0] = 1;
            if (call->right) n->operand.value[0] = call->right->operand.value[0] + 1;
            n->right = call->right;
            call->right = n;
        }
        return;
    }
    ExprNode* n = newLeaf();
    n->operation = operation;
    int a = arity(operation);
    if (a == 1) {
        n->left = take();
    } else if (a == 3) {
        n->right = take();
        n->left = take();
        // The operand written first goes into extra, which is walked before left and right.
        n->extra = take();
    } else if (a == 4) {
        ExprNode* d = take();
        ExprNode* c = take();
        ExprNode* b = take();
        ExprNode* first = take();
        // The four operands are chained through their left links, which overwrites those links, so
        // they must be leaves. leafToStack walks left before it pushes, and the stack therefore
        // receives d, c, b and finally first.
        first->left = b;
        b->left = c;
        c->left = d;
        n->left = first;
    } else {
        n->right = take();
        n->left = take();
        // For a commutative operation the heavier side is put on the left and generated first: 1 +
        // a * b weighs 1 against 5 and is swapped. Equal weights keep the source order.
        if ((operation == op::add || operation == op::mul) &&
            treeWeight(n->right) > treeWeight(n->left))
            std::swap(n->left, n->right);
    }
    trees_.push_back(n);
}

bool CodeGen::isConstLeaf(const ExprNode* n) const {
    // A leaf with a left link is part of an operand chain and must not be folded on its own.
    return n && n->operation == op::leaf && !n->left && constKind(n->operand) != 0 &&
           n->operand.mark != 2;
}

// x - c may become x + (-c) only when -c means the same in c's own type whatever x turns out
// to be (a float, a signed constant whose negation fits), or, for an integer x, a 4-byte
// unsigned one. A narrower unsigned constant negated would be widened without its sign (x - 8u
// for a long x).
bool CodeGen::negatesInItsType(const Operand& c) const {
    // A floating constant changes its sign bit only, which works for every value.
    if (constKind(c) == 2) return true;
    std::uint32_t k = kindOf(c.type);
    std::uint32_t size = sizeOfType(stripType(c.type));
    if (!isSignedKind(k)) return size == 4;
    std::int64_t v = c.ivalue();
    // The value is cut to the constant's own size first. In two bytes 0x8000 is -32768, whose
    // negation does not fit, so it is refused; -32767 passes.
    if (size == 1)
        v = static_cast<std::int8_t>(v);
    else if (size == 2)
        v = static_cast<std::int16_t>(v);
    std::int64_t least = size == 1 ? -128 : size == 2 ? -32768 : INT32_MIN;
    return v != least;
}

// Tells whether evaluating the tree can do more than give a value: calls, increments, assignments,
// inline assembly, port access and reads of volatile leaves count. An operation not listed is
// judged by its operands, so a new one with an effect must be added, or foldTree may drop it.
bool CodeGen::hasSideEffects(const ExprNode* n) const {
    if (!n) return false;
    switch (n->operation) {
    case op::callStart:
    case op::argument:
    case op::callEnd:
    case op::postInc:
    case op::postDec:
    case op::preInc:
    case op::preDec:
    case op::asmArgument:
    case op::asmEnd:
    case op::inInternal:
    case op::inExternal:
    case op::outInternal:
    case op::outExternal:
    case op::inWordInternal:
    case op::inWordExternal:
    case op::outWordInternal:
    case op::outWordExternal: return true;
    default: break;
    }
    if (isAssignment(n->operation)) return true;
    if (n->operation == op::leaf) {
        const TypeNode* t = stripType(n->operand.type);
        if (t && (t->qualifiers & qual::volatileBit)) return true;
    }
    return hasSideEffects(n->left) || hasSideEffects(n->right) || hasSideEffects(n->extra);
}

// Folds children before their parent, so (2 + 3) * 4 has become 5 * 4 by the time the product is
// looked at. Nodes are rewritten in place, which keeps the parent's link valid.
void CodeGen::foldTree(ExprNode* n, int& count) {
    if (!n) return;
    foldTree(n->extra, count);
    foldTree(n->left, count);
    if (n->operation != op::argument) foldTree(n->right, count);
    ++count;
    int o = n->operation;
    // In a.b.c the inner access is marked as chained, so only the outermost one keeps its plain
    // operation.
    if (o == op::member && n->left) {
        if (n->left->operation == op::member)
            n->left->operation = op::memberChained;
        else if (n->left->operation == op::pointerMember)
            n->left->operation = op::pointerChained;
    }
    // Not an unsigned one here: x may be a float, and -3000000000UL is not -3.0e9.
    if (o == op::sub && isConstLeaf(n->right) && negatesInItsType(n->right->operand) &&
        (constKind(n->right->operand) == 2 || isSignedKind(kindOf(n->right->operand.type)))) {
        Operand& c = n->right->operand;
        if (constKind(c) == 2)
            c.value[0] ^= 0x80000000u;
        else
            c.value[0] = static_cast<std::uint32_t>(-static_cast<std::int64_t>(c.ivalue()));
        // As an addition the constant can join the next step: (x + 3) - 5 turns into (x + 3) + -5,
        // then x + (3 + -5), and ends as x + -2.
        n->operation = o = op::add;
    }
    // Limited to integer constants, because regrouping floating ones would change the rounding. x
    // must be a plain leaf that is not itself constant.
    if ((o == op::add || o == op::mul) && n->left && n->left->operation == o && n->left->left &&
        n->left->left->operation == op::leaf && !isConstLeaf(n->left->left) &&
        isConstLeaf(n->left->right) && isConstLeaf(n->right) &&
        constKind(n->left->right->operand) == 1 && constKind(n->right->operand) == 1) {
        // (x op c1) op c2 becomes x op (c1 op c2).
        ExprNode* inner = n->left;
        ExprNode* c1 = inner->right;
        ExprNode* combined = newLeaf();
        combined->operation = o;
        combined->left = c1;
        combined->right = n->right;
        n->left = inner->left;
        n->right = combined;
        // The new node was not there when the children were folded, so it is folded now.
        foldTree(combined, count);
    }
    if (o == op::mod && isConstLeaf(n->right) && constEquals(n->right->operand, 1) &&
        !hasSideEffects(n->left)) {
        // x % 1 is 0 only when x need not be evaluated.
        Operand zero;
        zero.state = state::constant;
        zero.type = n->left ? n->left->operand.type : nullptr;
        // The zero keeps the left operand's type only if that operand is a constant; otherwise it
        // is an int. The null test comes first and also covers a missing left operand.
        if (!zero.type || constKind(n->left->operand) == 0) zero.type = basicType(tkind::sint);
        zero.size = sizeOfType(zero.type);
        n->operation = op::leaf;
        n->operand = zero;
        n->left = n->right = nullptr;
        return;
    }
    // Other operations are left to walkTree, including a subtraction that could not be turned into
    // an addition above.
    switch (o) {
    case op::bitOr:
    case op::bitXor:
    case op::bitAnd:
    case op::shl:
    case op::shr:
    case op::div:
    case op::add:
    case op::mul:
    case op::mod: break;
    default: return;
    }
    if (!isConstLeaf(n->left) || !isConstLeaf(n->right)) return;
    // Both constant: generate now and keep the constant result.
    int keepTop = top_;
    bool keepPromotion = charPromotion_;
    int keepDepth = walkDepth_;
    // A depth above 1 keeps walkTree from applying its rules for the root of an expression to this
    // subtree. The depth, the promotion flag and the stack top are all put back, so folding leaves
    // no trace in the walk that follows.
    walkDepth_ = 2;
    walkTree(n);
    walkDepth_ = keepDepth;
    charPromotion_ = keepPromotion;
    if (top_ > keepTop) {
        Operand r = top();
        top_ = keepTop;
        // Anything but a pure constant leaves the node unchanged, to be generated in the normal
        // walk.
        if (r.state == state::constant && r.derefCount() == 0) {
            n->operation = op::leaf;
            n->operand = r;
            n->left = n->right = nullptr;
        }
    }
}

// Exchanges two descriptors together with everything that refers to them by address. slots_ and
// pending_ hold pointers to the descriptors, so after a bare swap they would name the wrong
// operand.
void CodeGen::swapOperands(Operand& a, Operand& b) {
    std::swap(a, b);
    // Registers the two owned change hands with them.
    for (Slot& slot : slots_) {
        if (slot.owner == &a)
            slot.owner = &b;
        else if (slot.owner == &b)
            slot.owner = &a;
    }
    if (pending_ == &a)
        pending_ = &b;
    else if (pending_ == &b)
        pending_ = &a;
    // The register fields of descriptors in code that is not written name no real register.
    if (!emitting()) return;
    // Claims the registers named in the swapped descriptors for their new addresses. A four-byte
    // value in slot 5 also holds slot 7; register variables are left out.
    auto remark = [&](Operand& o) {
        if (o.state == state::registerVariable) return;
        if (o.reg > 0 && o.reg <= 8) {
            slots_[o.reg].owner = &o;
            if (o.regSize == 4 && o.reg == 5) slots_[7].owner = &o;
        }
    };
    remark(a);
    remark(b);
}

// pending_ is an operand whose result still exists only as a condition. It has to be made a value
// before further code overwrites the flags, so this is called ahead of each step that may do so.
void CodeGen::resolvePending() {
    // Only code that is written can consume the flags.
    if (!pending_ || !out_.emitting()) return;
    Operand* p = pending_;
    // Cleared first, so that nothing called while the value is made finds it still pending.
    pending_ = nullptr;
    if (p->condition > 1 || p->chainLabel) materialiseCondition(*p);
}

bool CodeGen::isCharTree(const ExprNode* n) const {
    while (n && n->operation == op::comma) n = n->right;
    if (!n) return false;
    std::uint32_t k = kindOf(n->operand.type);
    if (n->operation == op::leaf)
        return k == tkind::schar || k == tkind::uchar || k == tkind::enumByte;
    return false;
}

void CodeGen::leafToStack(ExprNode* n) {
    // The leaf's operand may need code that changes the flags, so a waiting condition is settled
    // first.
    resolvePending();
    if (n->left) walkTree(n->left);
    Operand& o = push();
    o = n->operand;
    if (o.symbol && (o.symbol->flags & symflag::implicit) &&
        kindOf(o.symbol->type) != tkind::function) {
        report(400, o.symbol->name);
        // Clearing the flag limits the error to the first use of the name. undefinedInConst_ tells
        // constExpression that an error has already been given.
        o.symbol->flags &= ~symflag::implicit;
        undefinedInConst_ = true;
    }
}

// Generates code for a tree: the operands are walked first and leave their descriptors on the
// stack, then genUnary or genBinary works on them. walkDepth_ is 1 at the root, where a few rules
// apply that depend on the whole expression.
void CodeGen::walkTree(ExprNode* n) {
    if (!n) return;
    if (n->operation == op::leaf) {
        leafToStack(n);
        return;
    }
    ++walkDepth_;
    int o = n->operation;
    bool keepPromotion = charPromotion_;
    if (walkDepth_ == 1) {
        // With a char destination, as in c = a + b, the right side can be worked out in bytes, so
        // promotion is turned off for it. A comparison on the right is excepted.
        if (isAssignment(o) && !(n->right && isComparison(n->right->operation)))
            charPromotion_ = !isCharTree(n->left);
        else if (o == op::shl || o == op::add || o == op::mul)
            charPromotion_ = true;
    }
    // At the root in these kinds the post form is generated as the pre form: the variable ends up
    // the same, and the old value need not be kept.
    if ((o == op::postInc || o == op::postDec) && walkDepth_ == 1 &&
        (walkKind_ == 6 || walkKind_ == 7))
        o = o == op::postInc ? op::preInc : op::preDec;
    if (isAssignment(o)) {
        // The value is generated before the destination, the reverse of the source order.
        walkTree(n->right);
        Operand& v = top();
        // These values are loaded before code for the destination is generated. In a plain
        // assignment a two-byte value behind a near pointer stays where it is.
        bool load = (v.size == 4 && v.derefCount() > 0) || v.state == state::registerVariable ||
                    (v.derefCount() > 0 && (o != op::assign || v.state == state::farIndirect));
        if (load) loadValue(v);
        const ExprNode* keepDestination = lvalueNode_;
        // Marks the destination, so that a bit field there is kept as a place and not loaded as a
        // value. The old mark is put back because assignments can nest.
        lvalueNode_ = n->left;
        walkTree(n->left);
        lvalueNode_ = keepDestination;
        charPromotion_ = keepPromotion;
        resolvePending();
        genBinary(o);
    } else if (o == op::sizeOf) {
        // The operand is walked only for its type and size; no code may come out of it.
        setEmission(false);
        walkTree(n->left);
        setEmission(true);
        genUnary(o);
    } else if (o == op::comma || o == op::asmArgument) {
        int keep = walkDepth_;
        // The left side is an expression of its own, so it is walked as a root: in i++, x the rule
        // for i++ at the root applies to it as well.
        walkDepth_ = 0;
        walkTree(n->left);
        walkDepth_ = keep;
        resolvePending();
        genUnary(o);
        walkTree(n->right);
    } else if (o == op::callStart) {
        // A condition still in the flags does not survive the call.
        resolvePending();
        walkTree(n->extra);
        if (n->right) {
            // The designator is first walked without output, because the call record must exist
            // before the arguments are passed. The stack top is then put back, and the real walk
            // follows after the arguments.
            setEmission(false);
            int keepTop = top_;
            walkTree(n->left);
            Operand designator = top();
            top_ = keepTop;
            setEmission(true);
            CallRecord* call = newCallRecord(designator);
            saveRegistersForCall();
            // The arguments, last first.
            for (ExprNode* a = n->right; a; a = a->right) {
                walkTree(a->left);
                resolvePending();
                // The number given by saveOp tells which parameter this is, since the list runs
                // backwards.
                callArgument(top(), static_cast<int>(a->operand.value[0]));
                pop();
            }
            walkTree(n->left);
            top().call = call;
        } else {
            saveRegistersForCall();
            walkTree(n->left);
            top().call = newCallRecord(top());
        }
        genUnary(op::callStart);
    } else {
        walkTree(n->extra);
        const ExprNode* keepDestination = lvalueNode_;
        // These operations need the place of their operand, so a bit field must not be loaded
        // here.
        if (o == op::postInc || o == op::postDec || o == op::preInc || o == op::preDec ||
            o == op::addressOf)
            lvalueNode_ = n->left;
        walkTree(n->left);
        lvalueNode_ = keepDestination;
        // Codes above 26 go to genBinary, the rest to genUnary. This split is separate from
        // arity(), so a code above 26 that takes one tree still goes to genBinary.
        bool twoOperands = n->right && o > 26;
        auto secure = [&](Operand& x) {
            const TypeNode* t = stripType(x.type);
            bool far = t && (t->qualifiers & qual::farBit);
            // A far operand still in memory is loaded at once, before code for the other operand
            // is generated.
            if (far && !x.address && x.state != state::inRegister && x.state != state::constant)
                loadValue(x);
        };
        if (twoOperands || o == op::indirect) secure(top());
        if (n->right && o != op::argument) {
            bool decided = false;
            if ((o == op::orElse || o == op::orEnd || o == op::andAlso || o == op::andEnd) &&
                !logic_.empty()) {
                bool orChain = o == op::orElse || o == op::orEnd;
                // A known 1 settles an "or" chain and a known 0 an "and" chain. The right side is
                // still walked, without output, so that the descriptor stack keeps its balance.
                decided = logic_.back().known == (orChain ? 1 : 0);
            }
            // An operand after the chain's value is known is never run.
            if (decided) setEmission(false);
            walkTree(n->right);
            if (decided) setEmission(true);
            if (twoOperands) secure(top());
        }
        switch (o) {
        case op::logicalNot:
        case op::callEnd:
        case op::comma:
        case op::asmArgument:
        case op::asmRegister:
        case op::asmNextRegister:
        case op::orElse:
        case op::andAlso:
        case op::question:
        case op::orStart:
        case op::andStart:
        case op::andEnd:
        case op::orEnd:
        case op::outInternal:
        case op::outExternal:
            // These take the condition as it is.
            pending_ = nullptr;
            break;
        // Other operations may change the flags, so the condition becomes a value before they are
        // generated.
        default: resolvePending();
        }
        if (o > 26)
            genBinary(o);
        else
            genUnary(o);
        // A bit field read as a value leaves its unit at once.
        if (o >= op::member && o <= op::pointerChained && n != lvalueNode_ && stackDepth() > 0 &&
            top().bitWidth && out_.emitting())
            loadValue(top());
    }
    if (stackDepth() > 0) {
        Operand& r = top();
        bool leaves = o == op::callEnd || o == op::comma || o == op::asmArgument ||
                      o == op::asmRegister || o == op::asmNextRegister || o == op::orElse ||
                      o == op::andAlso || o == op::question || o == op::orStart ||
                      o == op::andStart || o == op::outInternal || o == op::outExternal ||
                      o == op::colon;
        // A condition inside a larger expression is only noted here and becomes a value when
        // something else needs the flags. In (a < b) + c the leaf c triggers that through
        // resolvePending. At the root genTree decides instead.
        if ((r.condition > 1 || r.chainLabel) && walkDepth_ > 1 && !leaves) {
            if (out_.emitting()) {
                pending_ = &r;
            } else {
                // Not written, so never made a value: it is still an int for what takes it.
                r.type = basicType(tkind::sint);
                r.size = 2;
            }
        }
    }
    // Only the root changes the promotion flag for the whole walk, so only the root restores it.
    if (walkDepth_ == 1) charPromotion_ = keepPromotion;
    --walkDepth_;
}

// Folds and generates the one tree on trees_ and leaves its result on the descriptor stack. An odd
// kind also notes the source line; kind 5 leaves a condition as it is, the others make it a value.
void CodeGen::genTree(int kind) {
    // With no tree or more than one, an operand is pushed all the same, because callers expect to
    // find a result.
    if (trees_.size() != 1) {
        if (inPreprocessorCondition) {
            trees_.clear();
            pushIntConst(0, false, 2);
            return;
        }
        internal("bad tree");
        trees_.clear();
        push().type = basicType(tkind::sint);
        return;
    }
    if (kind & 1) noteSourceLine(0);
    ExprNode* root = trees_.back();
    int count = 0;
    foldTree(root, count);
    if (kind == 7) {
        const ExprNode* e = root;
        for (;;) {
            // (a, b) is judged by b, and a cast by its operand unless it is a cast to void.
            if (e->operation == op::comma && e->right)
                e = e->right;
            else if (e->operation == op::cast && e->left &&
                     kindOf(e->left->operand.type) != tkind::voidType && e->right)
                e = e->right;
            else
                break;
        }
        switch (e->operation) {
        case 14:
        case 15:
        case 17:
        case 18:
        case 19:
        case 20:
        case 23:
        case 60:
        case 65:
        case 66:
        case 67:
        case 68:
        case 71:
        case 72:
        case 73:
        case 74:
        case 75: break;
        default:
            // Reached when the deciding operation is not among those above: an expression
            // statement such as a + b is reported.
            if (!(e->operation >= 28 && e->operation <= 38)) report(761);
        }
    }
    walkDepth_ = 0;
    walkKind_ = kind;
    charPromotion_ = false;
    pending_ = nullptr;
    // Taken off before the walk, so that the test below tells whether another tree is still
    // waiting.
    trees_.pop_back();
    walkTree(root);
    pending_ = nullptr;
    // Waiting trees point into nodes_, so it may be emptied only when there are none.
    if (trees_.empty()) nodes_.clear();
    if (stackDepth() > 0 && kind != 5) {
        Operand& r = top();
        if (r.condition > 1 || r.chainLabel) materialiseCondition(r);
    }
}

// Finishes an expression: drops its result and releases the register that held it, except for a
// register variable, which does not belong to the expression. With clear set, the trees and the
// frame temporaries go too.
void CodeGen::endExpression(bool clear) {
    if (stackDepth() > 0) {
        Operand& r = pop();
        if (r.reg > 0 && r.state != state::registerVariable) deallocReg(r.reg, r.regSize);
    }
    resetRegs();
    // The stack depth must be back to 0, but this is checked only when no other tree is waiting.
    if (emitting() && trees_.empty()) {
        if (depth_ != 0) {
            internal("Frame track");
            depth_ = 0;
        }
    }
    if (clear) {
        nodes_.clear();
        trees_.clear();
        if (releaseFrameTemporaries) releaseFrameTemporaries();
    }
}

// Evaluates the tree as a constant and returns 0 or the error number for the caller to report. The
// value is set in each case.
int CodeGen::constExpression(std::int32_t& value) {
    undefinedInConst_ = false;
    genTree(0);
    Operand r = stackDepth() > 0 ? pop() : Operand();
    if (undefinedInConst_) {
        // leafToStack has already reported the undeclared name, so no second error is returned.
        value = 1;
        return 0;
    }
    if (constKind(r) == 0) {
        value = 0;
        return 391;
    }
    value = r.ivalue();
    return 0;
}

// Takes the last tree out as a block that does not depend on nodes_, for generateSavedTree to use
// later. All other trees and nodes are dropped.
std::vector<ExprNode> CodeGen::detachTree() {
    std::vector<ExprNode> saved;
    if (trees_.empty()) return saved;
    ExprNode* root = trees_.back();
    trees_.pop_back();
    // Nodes are copied in pre-order with their links as indexes into the block.
    std::vector<const ExprNode*> order;
    std::function<void(const ExprNode*)> visit = [&](const ExprNode* n) {
        if (!n) return;
        order.push_back(n);
        visit(n->extra);
        visit(n->left);
        visit(n->right);
    };
    visit(root);
    saved.resize(order.size());
    auto indexOf = [&](const ExprNode* n) -> ExprNode* {
        if (!n) return nullptr;
        // Links are stored as position + 1, so that 0 still means no link. For a root with two
        // leaves the order is root, left, right, and the root holds 2 and 3. These are not
        // addresses and must not be followed before generateSavedTree converts them.
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == n) return reinterpret_cast<ExprNode*>(i + 1);
        return nullptr;
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        saved[i] = *order[i];
        saved[i].left = indexOf(order[i]->left);
        saved[i].right = indexOf(order[i]->right);
        saved[i].extra = indexOf(order[i]->extra);
    }
    nodes_.clear();
    trees_.clear();
    return saved;
}

// Rebuilds a tree saved by detachTree and generates it. The saved block is not changed, so it can
// be used again.
void CodeGen::generateSavedTree(const std::vector<ExprNode>& saved) {
    if (saved.empty()) return;
    std::vector<ExprNode*> made;
    for (const ExprNode& s : saved) {
        ExprNode* n = newLeaf();
        *n = s;
        made.push_back(n);
    }
    // Runs after all nodes exist, since a link may lead to a node further on in the block. An
    // index outside the block becomes null.
    auto link = [&](ExprNode* p) -> ExprNode* {
        if (!p) return nullptr;
        std::size_t i = reinterpret_cast<std::size_t>(p) - 1;
        return i < made.size() ? made[i] : nullptr;
    };
    for (ExprNode* n : made) {
        n->left = link(n->left);
        n->right = link(n->right);
        n->extra = link(n->extra);
    }
    // Trees still here were resolved by the actions (a constant "while (0)" in the body).
    trees_.clear();
    // The block is in pre-order, so its first node is the root.
    trees_.push_back(made.front());
    genTree(6);
}

void CodeGen::noteSourceLine(std::uint32_t line) {
    if (line == 0) {
        line = currentLine ? currentLine() : 0;
        if (line == lastLine_) return;
    }
    lastLine_ = line;
    // Code that cannot be reached gets neither an rst nor a line record. The line is remembered
    // all the same, so asking again for the same line does nothing.
    if (options.rstEachLine >= 0 && out_.reachable()) rstInsertion();
    if (lineRecord && out_.reachable() && emitting()) lineRecord(line);
}

void CodeGen::asmInExpression() {
    // Nodes still present mean that the assembly text stands inside an unfinished expression.
    if (!nodes_.empty()) report(429);
    out_.branchMarker(-1);
}

}  // namespace pelcor::cg
