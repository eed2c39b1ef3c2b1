/*
 * Evaluates one constant expression whose macros are already expanded. The entry function cuts the
 * text into tokens with the scanner and hands the list to a recursive-descent parser that computes
 * while it parses. Values carry a type letter, and operations convert their operands and wrap
 * integer results to 16 or 32 bits. The first parser error sets a flag that silences later ones
 * and makes the result 0. A live flag passed down the parser marks operands whose value counts, so
 * a division by zero in an unused operand gives no message.
 */
#include "compiler/preproc/const_eval.h"

#include "compiler/preproc/scanner.h"

#include <cmath>
#include <vector>

namespace pelcor {

namespace {

struct Tok {
    int kind;
    std::string text;
    Token token;
};

// One operand during evaluation. Integers live in bits, with the upper half zero for the 16-bit
// types; f counts when type is 'F'. The lower-case letters are the unsigned types.
struct Value {
    char type = 'I';  // after promotion: 'I' 'i' 'L' 'l' 'F'
    std::uint32_t bits = 0;
    float f = 0;
};

int rank(char t) { return t == 'I' ? 0 : t == 'i' ? 1 : t == 'L' ? 2 : 3; }
bool isUnsigned(char t) { return t == 'i' || t == 'l'; }
int width(char t) { return (t == 'I' || t == 'i') ? 16 : 32; }

// Reads the bits with the sign rule of the type: 0xFFFF is -1 as 'I' but 65535 as 'i'. The result
// is 64 bits wide, so the sum of two operands cannot overflow before make wraps it.
long long asInteger(const Value& v) {
    switch (v.type) {
    case 'I': return static_cast<std::int16_t>(v.bits & 0xFFFF);
    case 'i': return v.bits & 0xFFFF;
    case 'L': return static_cast<std::int32_t>(v.bits);
    case 'F':
        // Casting NaN or infinity to an integer is undefined in C++, so they must not reach the
        // cast.
        if (!std::isfinite(v.f) || std::fabs(v.f) >= 2147483648.0f) return 0;
        return static_cast<long long>(v.f);
    default: return v.bits;
    }
}

// Wraps n to the width of the type: 40000 made as 'I' reads back as -25536. The 16-bit mask
// matters to truth, which tests the bits directly.
Value make(char type, long long n) {
    Value v;
    v.type = type;
    v.bits = static_cast<std::uint32_t>(static_cast<unsigned long long>(n) & 0xFFFFFFFFull);
    if (width(type) == 16) v.bits &= 0xFFFF;
    return v;
}

Value makeFloat(float f) {
    Value v;
    v.type = 'F';
    v.f = f;
    return v;
}

Value convert(const Value& v, char type) {
    if (v.type == type) return v;
    if (type == 'F') return makeFloat(static_cast<float>(asInteger(v)));
    return make(type, asInteger(v));
}

// Picks the type both operands are converted to: float wins, then the higher rank. 'i' with 'L'
// gives 'L', where 65535 still fits, while 'I' with 'i' gives 'i' and turns -1 into 65535.
char common(const Value& a, const Value& b) {
    if (a.type == 'F' || b.type == 'F') return 'F';
    return rank(a.type) >= rank(b.type) ? a.type : b.type;
}

bool truth(const Value& v) { return v.type == 'F' ? v.f != 0 : v.bits != 0; }

// Keeps the diagnostics and the name test by reference, so both must outlive it. The token list
// must end in a line-end or end-of-file token: advance stays on the last token, which keeps peek
// inside the list.
class Evaluator {
public:
    Evaluator(std::vector<Tok> toks, std::uint32_t line, Diagnostics& d,
              const std::function<bool(const std::string&)>& isDefined)
        : toks_(std::move(toks)), line_(line), diagnostics_(d), isDefined_(isDefined) {}

    bool run(long& result) {
        Value v = conditional(true);
        // Tokens left after a whole expression, as in "1 2", are a syntax error.
        if (!failed_ && !atEnd()) syntax();
        if (failed_) {
            result = 0;
            return true;
        }
        // A fraction such as 0.5 would be cut to 0 and read as false, so nonzero values between -1
        // and 1 give 1.
        if (v.type == 'F')
            result = v.f == 0 ? 0 : (std::fabs(v.f) < 1 ? 1 : static_cast<long>(asInteger(v)));
        else
            result = static_cast<long>(asInteger(v));
        return false;
    }

private:
    const Tok& peek() const { return toks_[pos_]; }
    bool atEnd() const { return peek().kind == tkLineEnd || peek().kind == tkEndOfFile; }
    bool is(const char* op) const {
        const Tok& t = peek();
        return (t.kind == tkOperator || t.kind == tkPunctuation) && t.text == op;
    }
    void advance() {
        if (pos_ + 1 < toks_.size()) ++pos_;
    }

    void error(int number, const std::vector<MessageArg>& args = {}) {
        // After the first error the parser goes on with made-up values until its calls unwind, so
        // later messages would mean nothing.
        if (failed_) return;
        failed_ = true;
        diagnostics_.report(number, line_, args);
    }
    void syntax() { error(311, {atEnd() ? std::string("end of line") : peek().text}); }
    void expect(const char* op) {
        if (is(op))
            advance();
        else
            error(312, {op});
    }

    // Each nested operand costs stack; a hostile line must end in a diagnostic, not an overflow.
    static constexpr int MaxNesting = 256;
    // Holds one level for as long as it lives, so early returns give it back too. Parentheses,
    // unary operators and ?: take one each, and the one that brings the count to 256 is refused
    // with 510.
    struct Nesting {
        explicit Nesting(Evaluator& e) : e_(e) { ++e_.nesting_; }
        ~Nesting() { --e_.nesting_; }
        Evaluator& e_;
    };
    bool tooDeep() {
        if (nesting_ < MaxNesting) return false;
        error(510);
        return true;
    }

    Value conditional(bool live) {
        Value c = binary(0, live);
        if (!is("?")) return c;
        advance();
        const Nesting nested(*this);
        if (tooDeep()) return Value{};
        const bool t = truth(c);
        // Both branches are parsed, because their tokens must be consumed, but just the chosen one
        // is live. The type comes from both: an 'I' chosen over an 'L' still becomes 'L'.
        Value a = commaList(live && t);
        expect(":");
        Value b = conditional(live && !t);
        const char type = common(a, b);
        return convert(t ? a : b, type);
    }

    Value commaList(bool live) {
        Value v = conditional(live);
        while (is(",") && !failed_) {
            advance();
            v = conditional(live);
        }
        return v;
    }

    // Binary operators by precedence level, lowest first.
    Value binary(int level, bool live) {
        static const std::vector<std::vector<std::string>> levels = {{"||"},
                                                                     {"&&"},
                                                                     {"|"},
                                                                     {"^"},
                                                                     {"&"},
                                                                     {"==", "!="},
                                                                     {"<", ">", "<=", ">="},
                                                                     {"<<", ">>"},
                                                                     {"+", "-"},
                                                                     {"*", "/", "%"}};
        // Past the last level the operands are unary expressions. Operands come from the next
        // level up while the loop below stays on this one, so equal operators group from the left:
        // 8-3-2 is (8-3)-2 = 3.
        if (level == static_cast<int>(levels.size())) return unary(live);
        Value a = binary(level + 1, live);
        for (;;) {
            if (failed_) return a;
            std::string op;
            for (const std::string& o : levels[static_cast<std::size_t>(level)])
                if (is(o.c_str())) op = o;
            if (op.empty()) return a;
            advance();
            if (op == "||" || op == "&&") {
                const bool left = truth(a);
                const bool shortCut = op == "||" ? left : !left;
                // The right side is parsed even when the left one decides, but it is not live
                // then: 1 || 1/0 gives 1 without error 393.
                Value b = binary(level + 1, live && !shortCut);
                a = make('I', op == "||" ? (left || truth(b)) : (left && truth(b)));
                continue;
            }
            Value b = binary(level + 1, live);
            a = apply(op, a, b, live);
        }
    }

    Value apply(const std::string& op, const Value& x, const Value& y, bool live) {
        if (op == "<<" || op == ">>") {
            if (x.type == 'F' || y.type == 'F') return error(390), Value{};
            const long long n = asInteger(y);
            const int w = width(x.type);
            // The result has the left operand's type, whatever the type of the count. A count
            // outside 0 to width-1 is settled here: 0, or -1 for a negative signed value shifted
            // right, so -8 >> 20 is -1.
            if (n < 0 || n >= w) {
                if (op == ">>" && !isUnsigned(x.type) && asInteger(x) < 0) return make(x.type, -1);
                return make(x.type, 0);
            }
            // Working unsigned avoids shifting a negative number left. make then cuts to the
            // width, so 1 << 15 as 'I' reads back as -32768.
            if (op == "<<")
                return make(x.type, static_cast<long long>(
                                        static_cast<unsigned long long>(asInteger(x)) << n));
            if (isUnsigned(x.type)) return make(x.type, asInteger(x) >> n);
            return make(x.type, asInteger(x) >> n);
        }
        const char t = common(x, y);
        const Value a = convert(x, t), b = convert(y, t);
        if (t == 'F') {
            if (op == "+") return makeFloat(a.f + b.f);
            if (op == "-") return makeFloat(a.f - b.f);
            if (op == "*") return makeFloat(a.f * b.f);
            if (op == "/") {
                if (b.f == 0) {
                    if (live) error(393);
                    return makeFloat(0);
                }
                return makeFloat(a.f / b.f);
            }
            if (op == "==") return make('I', a.f == b.f);
            if (op == "!=") return make('I', a.f != b.f);
            if (op == "<") return make('I', a.f < b.f);
            if (op == ">") return make('I', a.f > b.f);
            if (op == "<=") return make('I', a.f <= b.f);
            if (op == ">=") return make('I', a.f >= b.f);
            // What remains for floats is %, &, | and ^. Unlike 393, this error is given in unused
            // operands too.
            error(390);
            return Value{};
        }
        const long long p = asInteger(a), q = asInteger(b);
        if (op == "+") return make(t, p + q);
        if (op == "-") return make(t, p - q);
        // Two 'l' operands can multiply to almost 2^64, past the signed range, so the product is
        // formed unsigned; make needs just its low bits.
        if (op == "*")
            return make(t, static_cast<long long>(static_cast<unsigned long long>(p) *
                                                  static_cast<unsigned long long>(q)));
        if (op == "/" || op == "%") {
            if (q == 0) {
                if (live) error(393);
                return make(t, 0);
            }
            // In 64 bits -2147483648 / -1 does not overflow; as an 'L' it then wraps back to
            // -2147483648.
            return make(t, op == "/" ? p / q : p % q);
        }
        if (op == "&") return make(t, p & q);
        if (op == "|") return make(t, p | q);
        if (op == "^") return make(t, p ^ q);
        // Comparisons work on the converted operands but give an 'I'. With an 'i' on the right, -1
        // < 1 compares 65535 with 1 and is 0.
        if (op == "==") return make('I', p == q);
        if (op == "!=") return make('I', p != q);
        if (op == "<") return make('I', p < q);
        if (op == ">") return make('I', p > q);
        if (op == "<=") return make('I', p <= q);
        return make('I', p >= q);
    }

    Value unary(bool live) {
        if (is("+") || is("-") || is("~") || is("!")) {
            const std::string op = peek().text;
            advance();
            const Nesting nested(*this);
            if (tooDeep()) return Value{};
            Value v = unary(live);
            if (op == "!") return make('I', !truth(v));
            if (op == "+") return v;
            if (v.type == 'F') {
                if (op == "~") return error(390), Value{};
                return makeFloat(-v.f);
            }
            if (op == "-") return make(v.type, -asInteger(v));
            return make(v.type, ~asInteger(v));
        }
        return primary(live);
    }

    Value primary(bool live) {
        const Tok t = peek();
        if (is("(")) {
            advance();
            const Nesting nested(*this);
            if (tooDeep()) return Value{};
            Value v = commaList(live);
            expect(")");
            return v;
        }
        if (t.kind == tkConstant) {
            advance();
            switch (t.token.type) {
            case 'F': return makeFloat(t.token.floatValue);
            // Character constants become 16-bit integers, with the sign extended for 'C' and not
            // for 'c': 0xFF gives -1 or 255.
            case 'C': return make('I', static_cast<std::int8_t>(t.token.value & 0xFF));
            case 'c': return make('I', t.token.value & 0xFF);
            default: return make(t.token.type, t.token.value);
            }
        }
        if (t.kind == tkIdentifier) {
            advance();
            if (t.text == "defined") return defined();
            return make('I', 0);
        }
        if (t.kind == tkString) {
            error(391);
            advance();
            return Value{};
        }
        syntax();
        return Value{};
    }

    Value defined() {
        bool paren = false;
        if (is("(")) {
            paren = true;
            advance();
        }
        if (peek().kind != tkIdentifier) {
            // A ')' in place of the name shares number 517 with a missing ')' after it; other
            // tokens here give 516.
            if (is(")"))
                error(517);
            else
                error(516);
            return Value{};
        }
        const std::string name = peek().text;
        advance();
        if (paren) {
            if (!is(")")) {
                error(517);
                return Value{};
            }
            advance();
        }
        return make('I', isDefined_(name) ? 1 : 0);
    }

    std::vector<Tok> toks_;
    std::size_t pos_ = 0;
    std::uint32_t line_;
    Diagnostics& diagnostics_;
    const std::function<bool(const std::string&)>& isDefined_;
    bool failed_ = false;
    int nesting_ = 0;
};

// Counts what is reported, so that a message from the scanner also makes the line fail.
class CountingDiagnostics : public Diagnostics {
public:
    explicit CountingDiagnostics(Diagnostics& inner) : inner_(inner) {}
    void report(int number, std::uint32_t line, const std::vector<MessageArg>& args) override {
        // Numbers below 175 and from 256 to 749 make the line fail; the rest are passed on
        // uncounted.
        if ((number >= 256 && number < 750) || number < 175) ++errors;
        inner_.report(number, line, args);
    }
    int errors = 0;

private:
    Diagnostics& inner_;
};

}  // namespace

bool evaluateConstantLine(const std::string& text, std::uint32_t line, Diagnostics& diagnostics,
                          const std::function<bool(const std::string&)>& isDefined, long& result) {
    CountingDiagnostics counting(diagnostics);
    Scanner scanner(counting, nullptr);
    scanner.setLine(text, line);
    std::vector<Tok> toks;
    for (;;) {
        const int kind = scanner.nextToken();
        // The ending token is stored as well, since the evaluator needs it as its stop.
        toks.push_back(Tok{kind, scanner.tokenText(), scanner.token()});
        if (kind == tkLineEnd || kind == tkEndOfFile) break;
        if (kind < 0) {
            counting.report(311, line, {scanner.tokenText()});
            result = 0;
            return true;
        }
    }
    // When the scanner has already complained, the parser is not run, so the line gets no second
    // message for the same cause.
    if (counting.errors) {
        result = 0;
        return true;
    }
    Evaluator evaluator(std::move(toks), line, counting, isDefined);
    return evaluator.run(result);
}

}  // namespace pelcor
