/*
 * Evaluates the expression at the current position of the shared line A.line and returns a Value:
 * a number, a relocatable address, an external, or a list of items in postfix order for what
 * cannot be computed here. evaluate sets up the state for one expression and calls parseExpr,
 * which climbs by operator precedence; primary reads one operand with its prefixes, and applyUnary
 * and applyBinary fold as they go. An undefined symbol gives an undefined Value that applyBinary
 * passes on. The line must be loaded and A.pos set before evaluate is called.
 */
#include <cctype>

#include "assembler/asm.h"

namespace dunmark {

// The width bits follow from the number alone: 0x12 gets neither, 0x1234 gets the word bit,
// 0x12345 gets word and long.
Value absoluteValue(uint32_t v) {
    Value r;
    r.value = v;
    r.attr = kAttrAbsolute | (v > 0xFF ? kAttrWord : 0) | (v > 0xFFFF ? kAttrLong : 0);
    return r;
}

namespace {

struct ExprState {
    int depth = 0;
    size_t closeAt = 0;  // position after the last ')' that closed a group at depth 1
    bool firstParen = false;
    size_t itemCount = 0;
};

// Points at the state on evaluate's stack. primary dereferences it without a test, so parseExpr
// and primary may run only beneath evaluate.
ExprState* E = nullptr;
bool gInner = false;  // a ')' at depth 0 ends the expression without an error

// Appends in postfix order. A complex value brings its whole list along, and a simple one becomes
// a single operand with op 0; the callers then add their operator behind the operands.
void itemsOf(const Value& v, std::vector<ExprItem>& out) {
    if (v.complex()) {
        out.insert(out.end(), v.items.begin(), v.items.end());
        return;
    }
    ExprItem it;
    it.op = 0;
    it.attr = static_cast<uint16_t>(v.attr & 0xFFFF);
    it.value = v.value;
    out.push_back(it);
}

Value makeComplex(std::vector<ExprItem> items, uint32_t sizeBits) {
    Value r;
    r.value = 0;
    r.items = std::move(items);
    if (r.items.size() > 127) {
        report(37);
        r.items.resize(127);
    }
    r.attr = kAttrComplex | sizeBits;
    return r;
}

uint32_t sizeBits(const Value& a) { return a.attr & (kAttrWord | kAttrLong); }

Value applyUnary(int op, Value a) {
    // This test comes before the undefined one, so op 30 yields the attribute bits of an undefined
    // operand as a number instead of passing the undefined state on.
    if (op == 1 || op == 30) {
        if (op == 30) {
            Value r = absoluteValue(a.attr);
            return r;
        }
        return a;
    }
    if (a.undefined()) {
        Value r;
        return r;
    }
    if (op == 31) {  // PHYS: always the linker's
        std::vector<ExprItem> items;
        itemsOf(a, items);
        ExprItem o;
        o.op = static_cast<uint8_t>(op);
        items.push_back(o);
        return makeComplex(std::move(items), kAttrWord | kAttrLong);
    }
    if (!a.absolute()) {
        std::vector<ExprItem> items;
        itemsOf(a, items);
        ExprItem o;
        o.op = static_cast<uint8_t>(op);
        items.push_back(o);
        uint32_t sb = kAttrWord;
        if (op == 5) sb = 0;
        return makeComplex(std::move(items), sb);
    }
    uint32_t v = a.value, r = 0;
    // Op 4 shifts without masking, so 0x12345 gives 0x123. Op 20 gives a single bit, 3 making 8,
    // and op 26 rounds up to even, 5 making 6 and 4 staying 4.
    switch (op) {
    case 2: r = 0u - v; break;
    case 3: r = ~v; break;
    case 4: r = v >> 8; break;
    case 5: r = v & 0xFF; break;
    case 13: r = v & 0xFFFF; break;
    case 20: r = 1u << (v & 31); break;
    case 22: r = v >> 16; break;
    case 26: r = v + (v & 1); break;
    case 27: r = v == 0 ? 0xFFFFFFFFu : 0; break;
    default: r = v;
    }
    return absoluteValue(r);
}

// A negative count turns the direction round: 8 shifted left by -2 becomes 8 shifted right by 2,
// which is 2. The count is then taken modulo 32, as C++ leaves shifts by 32 or more undefined, so
// a count of 32 changes nothing.
uint32_t shift(uint32_t v, int32_t count, bool left) {
    uint32_t n = static_cast<uint32_t>(count);
    if (count < 0) {
        n = 0u - n;  // the magnitude, also of INT_MIN
        left = !left;
    }
    n &= 31;
    return left ? v << n : v >> n;
}

Value applyBinary(int op, Value a, Value b) {
    if (a.undefined() || b.undefined()) return Value();
    if (a.absolute() && b.absolute()) {
        uint32_t x = a.value, y = b.value, r = 0;
        switch (op) {
        case 6: r = x * y; break;
        case 7:
        case 8:
            if (y == 0) {
                // Before the final pass a zero divisor only sets a flag and no error is reported.
                // The result is 0 in either case.
                if (A.file.finalPass)
                    report(40);
                else
                    A.file.deferredError = true;
                r = 0;
            } else {
                r = op == 7 ? x / y : x % y;
            }
            break;
        case 9: r = shift(x, static_cast<int32_t>(y), false); break;
        case 10: r = shift(x, static_cast<int32_t>(y), true); break;
        case 11: r = x + y; break;
        case 12: r = x - y; break;
        case 14: r = x == y ? ~0u : 0; break;
        case 15: r = x != y ? ~0u : 0; break;
        // Operands compare as unsigned, so -1, held as 0xFFFFFFFF, is not less than 1. True is all
        // ones, which lets NOT, AND and OR work on the results bit by bit.
        case 16: r = x < y ? ~0u : 0; break;
        case 17: r = x > y ? ~0u : 0; break;
        case 18: r = x <= y ? ~0u : 0; break;
        case 19: r = x >= y ? ~0u : 0; break;
        case 21: r = x & y; break;
        case 23: r = x ^ y; break;
        case 25: r = x | y; break;
        case 28: r = (x && y) ? ~0u : 0; break;
        case 29: r = (x || y) ? ~0u : 0; break;
        default: r = x;
        }
        return absoluteValue(r);
    }
    bool plain = !a.external() && !a.complex() && !b.external() && !b.complex();
    if (plain) {
        // Two addresses whose masked attributes agree have a distance that relocation does not
        // change, so 0x120 - 0x100 folds to the number 0x20. The mask takes in bits 8 to 15, where
        // primary puts the segment index for $.
        if (op == 12 && a.relocatable() && b.relocatable() &&
            (a.attr & 0xFF05) == (b.attr & 0xFF05))
            return absoluteValue(a.value - b.value);
        if ((op == 11 || op == 12) && a.relocatable() && b.absolute()) {
            Value r = a;
            r.value = op == 11 ? a.value + b.value : a.value - b.value;
            return r;
        }
        if (op == 11 && a.absolute() && b.relocatable()) {
            Value r = b;
            r.value = a.value + b.value;
            return r;
        }
    }
    // Compact forms for the object file: the external first, and ext - c as ext + (-c).
    if (op == 11 && a.absolute() && b.external()) std::swap(a, b);
    if (op == 12 && a.external() && b.absolute()) {
        op = 11;
        b = absoluteValue(0u - b.value);
        // The width is set by hand because negation can leave a small number: ext - 0 gives 0, for
        // which absoluteValue sets no width bits.
        b.attr = kAttrAbsolute | kAttrWord | kAttrLong;
    }
    std::vector<ExprItem> items;
    itemsOf(a, items);
    itemsOf(b, items);
    ExprItem o;
    o.op = static_cast<uint8_t>(op);
    items.push_back(o);
    return makeComplex(std::move(items), sizeBits(a) | sizeBits(b) | kAttrWord);
}

Value parseExpr(int minPrec);

bool isBinary(const Token& t) {
    return t.kind == kTokOperator && t.op != 40 && t.op != 41 && t.op != 3 && t.op != 27 &&
           !(t.op == 4 || t.op == 5 || t.op == 13 || t.op == 22 || t.op == 26 || t.op >= 30);
}

Value symbolValue(const std::string& name) {
    // "##" or "!!" behind the name declares it external on the fly.
    bool declare = false;
    if (A.pos + 1 < A.line.size() && ((A.line[A.pos] == '#' && A.line[A.pos + 1] == '#') ||
                                      (A.line[A.pos] == '!' && A.line[A.pos + 1] == '!'))) {
        A.pos += 2;
        declare = true;
    } else if (A.pos < A.line.size() &&
               (A.line[A.pos] == '#' || (A.line[A.pos] == '!' && (A.pos + 1 >= A.line.size() ||
                                                                  A.line[A.pos + 1] != '=')))) {
        // A single # or ! right behind a name is an error, but != is left alone, so that a!=b
        // reaches the lexer as a comparison.
        ++A.pos;
        report(41);
        return absoluteValue(0);
    }
    AsmSymbol* s = findUserSymbol(name);
    if (declare) {
        if (!s) {
            s = A.symbols.insert(name, kKindLabel, static_cast<uint8_t>(A.curModule));
            if (s) {
                s->type |= kSymExternal | kSymDefined | kSymExtRef;
                // An external's value is its running number in this file, not an address.
                s->value = static_cast<uint32_t>(A.file.nextExternal++);
                s->attr = kAttrExternal;
            }
        } else if (!(s->type & kSymExternal) && s->defined()) {
            report(91);
        } else if (!(s->type & kSymExternal)) {
            s->type |= kSymExternal | kSymDefined | kSymExtRef;
            s->value = static_cast<uint32_t>(A.file.nextExternal++);
            s->attr = kAttrExternal;
        }
    }
    if (!s || !s->defined()) {
        if (s) noteSymbolReference(s);
        // Only the final pass reports an undefined name, since an earlier one may meet it before
        // its definition. Each pass counts a label change and returns an undefined Value.
        ++A.file.labelChanges;
        if (A.file.finalPass) report(30, name);
        return Value();
    }
    noteSymbolReference(s);
    Value r;
    if (s->type & kSymExternal) {
        s->type |= kSymReferenced;
        r.value = s->value;
        r.attr = kAttrExternal | kAttrWord;
        return r;
    }
    if (!s->items.empty()) {
        r.items = s->items;
        r.attr = kAttrComplex | kAttrWord;
        return r;
    }
    r.value = s->value;
    r.attr = s->attr;
    // For a number the width is worked out again from the value and then joined with the width
    // stored in the symbol, so a symbol marked as a word stays one even when it holds 5.
    if ((r.attr & 0xFF) == kAttrAbsolute || (r.attr & 0xFF) == (kAttrAbsolute | kAttrWord) ||
        (r.attr & 0xFF) == (kAttrAbsolute | kAttrWord | kAttrLong)) {
        r = absoluteValue(s->value);
        r.attr |= (s->attr & kAttrWord) | (s->attr & kAttrLong);
    }
    if (s->pass == A.file.pass) r.attr |= kAttrThisPass;
    return r;
}

Value segmentOperand(int op) {
    Token t = nextToken(false);
    Segment* found = nullptr;
    if (t.kind == kTokName) {
        for (auto& s : A.modules[A.curModule].segments)
            if (sameName(s.name, t.text, foldNames())) found = &s;
    }
    if (!found) {
        report(15, t.text);
        return absoluteValue(0);
    }
    std::vector<ExprItem> items;
    ExprItem it;
    it.attr = kAttrAbsolute;
    it.value = static_cast<uint32_t>(found->index);
    items.push_back(it);
    ExprItem o;
    o.op = static_cast<uint8_t>(op);
    items.push_back(o);
    return makeComplex(std::move(items), kAttrWord | kAttrLong);
}

Value primary() {
    Token t = nextToken(true);
    if (t.kind == kTokOperator) {
        int op = t.op;
        if (op == 40) {
            ++E->depth;
            Value v = parseExpr(0);
            Token c = nextToken(true);
            if (c.kind != kTokOperator || c.op != 41) {
                report(22);
                if (c.kind != kTokEnd) A.pos = c.start;
            } else if (E->depth == 1) {
                E->closeAt = A.pos;
            }
            --E->depth;
            return v;
        }
        if (op == 41) {
            report(34);
            return absoluteValue(0);
        }
        if (op == 8) {  // '%' starts a binary number
            Token d = nextToken(false);
            uint32_t v = 0;
            std::string digits = d.text;
            bool ok = !digits.empty();
            for (char c : digits) {
                if (c != '0' && c != '1')
                    ok = false;
                else
                    v = v * 2 + static_cast<uint32_t>(c - '0');
            }
            if (!ok) report(20, "%" + digits);
            return absoluteValue(ok ? v : 0);
        }
        int unary = 0;
        // The lexer gives a sign one code wherever it stands; here, in front of an operand, +, -
        // and ^ change to their prefix codes. ^3 thus becomes op 20 and gives 8.
        switch (op) {
        case 11: unary = 1; break;
        case 12: unary = 2; break;
        case 23: unary = 20; break;
        case 3:
        case 4:
        case 5:
        case 13:
        case 22:
        case 26:
        case 27:
        case 30:
        case 31: unary = op; break;
        case 32:
        case 33:
        case 34:
        case 35: return segmentOperand(op);
        default: break;
        }
        if (!unary) {
            report(35);
            return absoluteValue(0);
        }
        // Calling primary rather than parseExpr makes a prefix bind tighter than any binary
        // operator: -2+3 is (-2)+3, which is 1.
        Value a = primary();
        return applyUnary(unary, a);
    }
    if (t.kind == kTokNumber) {
        uint32_t v = 0;
        readNumber(t.text, v);
        return absoluteValue(v);
    }
    if (t.kind == kTokString) {
        const std::string& s = t.text;
        Value r;
        if (s.empty())
            r = absoluteValue(0);
        else if (s.size() == 1)
            r = absoluteValue(static_cast<uint8_t>(s[0]));
        else if (s.size() == 2) {
            // The first character is the high byte, so 'AB' gives 0x4142. The word bit is set
            // separately, as a first character of 0 would leave a value below 0x100.
            r = absoluteValue(static_cast<uint32_t>(static_cast<uint8_t>(s[0])) * 256 +
                              static_cast<uint8_t>(s[1]));
            r.attr |= kAttrWord;
        } else {
            report(26);
            r = absoluteValue(0);
        }
        r.stringLength = static_cast<int>(s.size());
        return r;
    }
    if (t.kind == kTokName) {
        if (t.text == "$") {
            Segment& seg = currentSegment();
            Value r;
            r.value = location();
            // In segment 0, in a phase block or in a structure the location is a plain number;
            // elsewhere it carries its segment index in bits 8 and up.
            if (seg.index == 0 || A.inPhase || A.inStruct)
                r = absoluteValue(r.value);
            else
                r.attr = kAttrRelocatable | kAttrWord | (static_cast<uint32_t>(seg.index) << 8);
            return r;
        }
        // The compiler names far functions '$' + name, so a '$' token that is a known symbol,
        // or cannot be a hexadecimal number, is a name.
        bool dollarName = t.text[0] == '$' && (findUserSymbol(t.text) ||
                                               t.text.find_first_not_of("0123456789abcdefABCDEF",
                                                                        1) != std::string::npos);
        if ((t.text[0] == '$' && !dollarName) || t.text[0] == '`') {
            uint32_t v = 0;
            readNumber(t.text, v);
            return absoluteValue(v);
        }
        return symbolValue(t.text);
    }
    if (t.kind == kTokEnd) {
        report(35);
        return absoluteValue(0);
    }
    report(41);
    return absoluteValue(0);
}

Value parseExpr(int minPrec) {
    Value left = primary();
    while (true) {
        Token t = peekToken(true);
        if (!isBinary(t) || t.prec < minPrec) break;
        if (t.op == 41) break;
        nextToken(true);
        // Asking for a higher level on the right makes equal operators group from the left: 10-4-3
        // is (10-4)-3, which is 3.
        Value right = parseExpr(t.prec + 1);
        left = applyBinary(t.op, left, right);
    }
    return left;
}

}  // namespace

Value evaluate(bool operandMode) {
    ExprState st;
    ExprState* saved = E;
    E = &st;
    skipBlanks();
    size_t begin = A.pos;
    st.firstParen = begin < A.line.size() &&
                    (A.line[begin] == '(' || A.line[begin] == '[' || A.line[begin] == '{');
    Value v = parseExpr(0);
    Token t = peekToken(true);
    // A closing bracket too many is reported and skipped, unless evaluateInner is at work: then it
    // stays unread, for the caller to consume.
    if (t.kind == kTokOperator && t.op == 41 && !gInner) {
        nextToken(true);
        report(34);
    }
    if (operandMode && st.firstParen && st.closeAt == A.pos) v.wholeParen = true;
    if (operandMode && st.firstParen) {
        size_t save = A.pos;
        skipBlanks();
        if (st.closeAt == A.pos) v.wholeParen = true;
        A.pos = save;
    }
    E = saved;
    return v;
}

Value evaluateInner() {
    bool saved = gInner;
    gInner = true;
    Value v = evaluate(false);
    gInner = saved;
    return v;
}

// A refused value is reported and replaced by the number 0, so a caller that ignores the result
// still has a number in v.
bool requireAbsolute(Value& v) {
    if (v.undefined()) {
        report(46);
        v = absoluteValue(0);
        return false;
    }
    if (v.external() || v.complex()) {
        report(44);
        v = absoluteValue(0);
        return false;
    }
    return true;
}

}  // namespace dunmark
