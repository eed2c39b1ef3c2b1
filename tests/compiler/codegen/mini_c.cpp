/*
 * Turns short pieces of C text into calls on the code generator, so that a test can drive it
 * without a full compiler front end. The text is split into tokens first; a recursive-descent
 * reader then sends operands before their operators, plus marker operations between the parts of
 * conditionals, logical chains and calls. The resulting tree waits in the generator until the
 * caller generates code from it and ends the expression. Whole functions are built on top of this
 * from statements and a few pseudo-statements for labels, jumps and switches. Text the reader
 * cannot follow throws runtime_error, while errors of meaning are left to the generator's
 * messages.
 */
#include "mini_c.h"

#include <cctype>
#include <map>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace pelcor::cg::test {

namespace {

// A default token has kind end, which makes it the terminator of the list. Names, strings and
// punctuation fill text, integers and characters fill value, and floating constants fill real; the
// other fields keep their defaults.
struct Token {
    enum Kind { end, name, number, floating, character, string, punct } kind = end;
    std::string text;
    std::int64_t value = 0;
    bool isUnsigned = false, isLong = false;
    double real = 0;
};

// Rejects nothing: a character it does not know becomes a punctuation token, and the reader throws
// when it meets one out of place. The list ends with an end token, so looking at the current token
// needs no bounds check.
std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> out;
    std::size_t i = 0;
    // The first match wins, so the three-character operators must stay ahead of their
    // two-character prefixes. Otherwise "<<=" would be read as "<<" followed by "=".
    static const char* const puncts[] = {"<<=", ">>=", "->", "++", "--", "<<", ">>",
                                         "<=",  ">=",  "==", "!=", "&&", "||", "+=",
                                         "-=",  "*=",  "/=", "%=", "&=", "^=", "|="};
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token t;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
                ++j;
            t.kind = Token::name;
            t.text = s.substr(i, j - i);
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            bool real = false;
            // Hexadecimal digits are consumed before suffixes are looked for, so the last f of
            // 0xff is a digit and not a float suffix.
            if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                j += 2;
                while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
            } else {
                while (j < s.size() &&
                       (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) {
                    if (s[j] == '.') real = true;
                    ++j;
                }
            }
            // Cut before the suffix letters are consumed, so the conversions below see the number
            // alone.
            std::string num = s.substr(i, j - i);
            // Suffixes may come in any order and number. An f makes the constant floating even
            // without a point, so 2f is 2.0.
            while (j < s.size() &&
                   (s[j] == 'u' || s[j] == 'U' || s[j] == 'l' || s[j] == 'L' || s[j] == 'f')) {
                if (s[j] == 'u' || s[j] == 'U') t.isUnsigned = true;
                if (s[j] == 'l' || s[j] == 'L') t.isLong = true;
                if (s[j] == 'f') real = true;
                ++j;
            }
            if (real) {
                t.kind = Token::floating;
                t.real = std::strtod(num.c_str(), nullptr);
            } else {
                t.kind = Token::number;
                // Base 0 lets the prefix decide as in C: 0x10 is 16 and 010 is 8.
                t.value = static_cast<std::int64_t>(std::strtoull(num.c_str(), nullptr, 0));
            }
            i = j;
        } else if (c == '\'') {
            t.kind = Token::character;
            // Expects exactly one plain character between the quotes, with no escapes, and steps
            // over all three characters. The byte is taken as unsigned, so its value lies in 0 to
            // 255.
            t.value = static_cast<unsigned char>(s[i + 1]);
            i += 3;
        } else if (c == '"') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '"') ++j;
            t.kind = Token::string;
            // Keeps the text between the quotes as it stands, without handling escapes; the
            // terminating zero is added when the leaf is made.
            t.text = s.substr(i + 1, j - i - 1);
            i = j + 1;
        } else {
            t.kind = Token::punct;
            // The single character is the fallback when no longer operator matches, so the
            // position moves on by at least one and the loop ends.
            t.text = std::string(1, c);
            for (const char* p : puncts)
                if (s.compare(i, std::char_traits<char>::length(p), p) == 0) {
                    t.text = p;
                    break;
                }
            i += t.text.size();
        }
        out.push_back(t);
    }
    out.push_back(Token());
    return out;
}

// Has one method for each level of precedence, loosest first, each calling the next tighter one. A
// method that returns has sent one complete operand to the generator. It keeps a reference to the
// harness, which must outlive it.
class Reader {
public:
    Reader(Harness& h, const std::string& text) : h_(h), tokens_(tokenize(text)) {}

    // Groups from the left: "a, b, c" is sent as a, b, comma, c, comma.
    void expression() {
        assignment();
        while (is(",")) {
            next();
            assignment();
            h_.op(op::comma);
        }
    }
    bool atEnd() const { return tokens_[pos_].kind == Token::end; }

private:
    const Token& peek(int ahead = 0) const { return tokens_[pos_ + ahead]; }
    bool is(const char* p) const { return peek().kind == Token::punct && peek().text == p; }
    void next() { ++pos_; }
    void expect(const char* p) {
        if (!is(p)) throw std::runtime_error(std::string("expected ") + p);
        next();
    }

    // Calls itself for the right side, so chains group from the right: "i = j = 0" is sent as i,
    // j, 0, assign, assign. The left side may be any conditional expression, so "5 = i" gets
    // through and the generator reports it.
    void assignment() {
        conditional();
        static const struct {
            const char* text;
            int operation;
        } ops[] = {{"=", op::assign},      {"*=", op::mulAssign},  {"/=", op::divAssign},
                   {"%=", op::modAssign},  {"+=", op::addAssign},  {"-=", op::subAssign},
                   {"<<=", op::shlAssign}, {">>=", op::shrAssign}, {"&=", op::andAssign},
                   {"^=", op::xorAssign},  {"|=", op::orAssign}};
        for (const auto& o : ops)
            if (is(o.text)) {
                next();
                assignment();
                h_.op(o.operation);
                return;
            }
    }
    // The markers go out before each arm is read, so the generator knows of an arm before its
    // operands arrive: "0 ? j : 2" becomes 0, question, j, colon, 2, conditional. The middle part
    // may contain commas, and the last part recurses so that chains group from the right.
    void conditional() {
        logicalOr();
        if (!is("?")) return;
        next();
        h_.op(op::question);
        expression();
        expect(":");
        h_.op(op::colon);
        conditional();
        h_.op(op::conditional);
    }
    // A chain is opened once, continued by orElse and closed once, however long it is: "a || b ||
    // c" becomes a, orStart, b, orElse, c, orEnd. Without any || only the operand is sent.
    void logicalOr() {
        logicalAnd();
        if (!is("||")) return;
        next();
        h_.op(op::orStart);
        logicalAnd();
        while (is("||")) {
            next();
            h_.op(op::orElse);
            logicalAnd();
        }
        h_.op(op::orEnd);
    }
    // Has the same shape as logicalOr, but sits below it so that && binds tighter than ||.
    void logicalAnd() {
        binary(0);
        if (!is("&&")) return;
        next();
        h_.op(op::andStart);
        binary(0);
        while (is("&&")) {
            next();
            h_.op(op::andAlso);
            binary(0);
        }
        h_.op(op::andEnd);
    }
    // Handles the levels from | at 0 to * at 7, where a higher number binds tighter, and goes on
    // to unary after the last. The loop groups from the left: "i - j - 1" is sent as i, j, sub, 1,
    // sub.
    void binary(int level) {
        static const std::vector<std::vector<std::pair<const char*, int>>> levels = {
            {{"|", op::bitOr}},
            {{"^", op::bitXor}},
            {{"&", op::bitAnd}},
            {{"==", op::eq}, {"!=", op::ne}},
            {{"<", op::lt}, {">", op::gt}, {"<=", op::le}, {">=", op::ge}},
            {{"<<", op::shl}, {">>", op::shr}},
            {{"+", op::add}, {"-", op::sub}},
            {{"*", op::mul}, {"/", op::div}, {"%", op::mod}},
        };
        if (level == static_cast<int>(levels.size())) {
            unary();
            return;
        }
        binary(level + 1);
        for (;;) {
            // Zero stands for no operator at this level, which relies on the operation codes in
            // the table being nonzero.
            int found = 0;
            for (const auto& [text, operation] : levels[static_cast<std::size_t>(level)])
                if (is(text)) found = operation;
            if (!found) return;
            next();
            binary(level + 1);
            h_.op(found);
        }
    }
    // Returns null without consuming anything when the current name is no type, which lets unary
    // try the parenthesis as a group instead. Each star wraps the type in a near pointer.
    TypeNode* castType() {
        std::string n = peek().text;
        TypeNode* t = nullptr;
        if (n == "char")
            t = h_.type(tkind::schar);
        else if (n == "uchar")
            t = h_.type(tkind::uchar);
        else if (n == "int")
            t = h_.type(tkind::sint);
        else if (n == "unsigned")
            t = h_.type(tkind::uint);
        else if (n == "long")
            t = h_.type(tkind::slong);
        else if (n == "ulong")
            t = h_.type(tkind::ulong);
        else if (n == "float")
            t = h_.type(tkind::floatType);
        else if (n == "void")
            t = h_.type(tkind::voidType);
        if (!t) return nullptr;
        next();
        while (is("*")) {
            next();
            t = h_.pointer(t, false);
        }
        if (peek().kind == Token::name && peek().text == "far") {
            next();
            // A far after the stars changes only the outermost pointer: its target is taken back
            // out and wrapped again as far. So "char * far" is a far pointer to char, and far
            // needs a star before it.
            t = h_.pointer(t->next, true);
        }
        return t;
    }
    // Prefix operators recurse and are sent after their operand, so the innermost one goes first:
    // "-*p" is p, indirect, negate.
    void unary() {
        static const struct {
            const char* text;
            int operation;
        } ops[] = {{"-", op::negate},     {"+", op::plus},      {"~", op::complement},
                   {"!", op::logicalNot}, {"&", op::addressOf}, {"*", op::indirect},
                   {"++", op::preInc},    {"--", op::preDec}};
        for (const auto& o : ops)
            if (is(o.text)) {
                next();
                unary();
                h_.op(o.operation);
                return;
            }
        if (peek().kind == Token::name && peek().text == "sizeof") {
            next();
            // Takes only a unary operand, so in "sizeof(i) << 2" the shift is left for binary and
            // applies to the size: 2 << 2 is 8.
            unary();
            h_.op(op::sizeOf);
            return;
        }
        // A parenthesis followed by a name may open a cast or a group, so the position is kept and
        // restored when castType finds no type. "(i + 1)" is then read again from its parenthesis
        // by primary.
        if (is("(") && peek(1).kind == Token::name) {
            std::size_t keep = pos_;
            next();
            if (TypeNode* t = castType()) {
                expect(")");
                // The type goes in ahead of the operand, so the cast operation finds them in that
                // order.
                h_.cg.typeLeaf(t);
                unary();
                h_.op(op::cast);
                return;
            }
            pos_ = keep;
        }
        postfix();
    }
    // Each suffix applies to everything read so far, so p[1].x first indexes and then selects the
    // member.
    void postfix() {
        primary();
        for (;;) {
            if (is("[")) {
                next();
                expression();
                expect("]");
                h_.op(op::index);
            } else if (is("(")) {
                next();
                h_.op(op::callStart);
                while (!is(")")) {
                    // Reads an assignment and not an expression, because here a comma separates
                    // arguments. fn(1, 2) is sent as fn, callStart, 1, argument, 2, argument,
                    // callEnd.
                    assignment();
                    h_.op(op::argument);
                    if (is(",")) next();
                }
                next();
                h_.op(op::callEnd);
            } else if (is(".") || is("->")) {
                // Remembered before the token is passed, since the operation can be sent only
                // after the member's name.
                bool arrow = is("->");
                next();
                h_.cg.identifierLeaf(-1, peek().text);
                next();
                h_.op(arrow ? op::pointerMember : op::member);
            } else if (is("++") || is("--")) {
                bool inc = is("++");
                next();
                h_.op(inc ? op::postInc : op::postDec);
            } else {
                return;
            }
        }
    }
    // The token reference stays valid after next, because only the position moves and the list is
    // not changed.
    void primary() {
        const Token& t = peek();
        if (t.kind == Token::number) {
            // Picks the type by suffix and size: 32767 is int, 40000 and 5u are unsigned, 70000
            // and 5L are long. A decimal constant above 0x7FFF thus becomes unsigned before it
            // becomes long.
            std::uint32_t kind;
            bool big = t.value > 0x7FFF;
            if (t.isLong || t.value > 0xFFFF)
                kind = t.isUnsigned ? tkind::ulong : tkind::slong;
            else if (t.isUnsigned || big)
                kind = tkind::uint;
            else
                kind = tkind::sint;
            h_.k(static_cast<std::int32_t>(t.value), kind);
            next();
        } else if (t.kind == Token::floating) {
            h_.cg.floatLeaf(static_cast<float>(t.real));
            next();
        } else if (t.kind == Token::character) {
            h_.k(static_cast<std::int32_t>(t.value), tkind::schar);
            next();
        } else if (t.kind == Token::string) {
            // The token holds no terminator, so one zero byte is added here and becomes part of
            // the literal.
            h_.cg.stringLeaf(t.text + std::string(1, '\0'));
            next();
        } else if (t.kind == Token::name) {
            // The position in this list is the number given to registerLeaf, so the order matters.
            static const char* const registers[] = {"_A", "_BC", "_DE", "_HL", "_BCDE", "_JK"};
            for (int i = 0; i < 6; ++i)
                if (t.text == registers[i]) {
                    h_.cg.registerLeaf(i);
                    next();
                    return;
                }
            // These names are caught before ordinary identifiers and become one operation on one
            // or two operands, without the call markers. A name here without its parenthesis
            // throws.
            static const struct {
                const char* name;
                int operation;
                int operands;
            } intrinsics[] = {{"_inp", op::inInternal, 1},      {"_ine", op::inExternal, 1},
                              {"_outp", op::outInternal, 2},    {"_oute", op::outExternal, 2},
                              {"_iniw", op::inWordInternal, 1}, {"_outew", op::outWordExternal, 2}};
            for (const auto& in : intrinsics)
                if (t.text == in.name) {
                    next();
                    expect("(");
                    assignment();
                    if (in.operands == 2) {
                        expect(",");
                        assignment();
                    }
                    expect(")");
                    h_.op(in.operation);
                    return;
                }
            // Unknown names are passed on too, so that the generator and not the reader reports
            // them.
            h_.cg.identifierLeaf(0, t.text);
            next();
        } else if (is("(")) {
            next();
            // Parentheses send nothing themselves; they affect only the grouping.
            expression();
            expect(")");
        } else {
            throw std::runtime_error("unexpected token " + t.text);
        }
    }

    Harness& h_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
};

}  // namespace

void buildExpression(Harness& h, const std::string& text) {
    Reader r(h, text);
    r.expression();
    // Without this check "i j" would quietly be read as i alone.
    if (!r.atEnd()) throw std::runtime_error("trailing text in " + text);
}

// The result is dropped, so genTree gets 7 here, while switch and return pass 1 because they go on
// to use the value. The expression is ended only after its code has been generated.
void statement(Harness& h, const std::string& text) {
    buildExpression(h, text);
    h.cg.genTree(7);
    h.cg.endExpression(true);
}

// Runs each piece of the body in order between functionEntry and functionEnd. The body is cut at
// every semicolon, even inside a literal. With collect false it returns an empty string and leaves
// the text in the harness, so more functions can follow before it is read.
std::string compileFunction(Harness& h, Symbol* function, const std::string& body,
                            std::uint32_t localsSize, bool optimise, bool collect) {
    h.out.defineSymbol(seg::code, function, false, 0);
    h.cg.functionEntry(function);
    // Taken before the body is read, so the return label uses up a number even when no return
    // follows, and labels of the body come after it.
    int returnLabel = h.out.newLabel();
    std::size_t start = 0;
    const TypeNode* ft = CodeGen::stripType(function->type);
    std::map<std::string, int> labels;
    bool returned = false;
    while (start < body.size()) {
        std::size_t end = body.find(';', start);
        if (end == std::string::npos) end = body.size();
        std::string s = body.substr(start, end - start);
        start = end + 1;
        std::size_t b = s.find_first_not_of(' ');
        if (b == std::string::npos) continue;
        s = s.substr(b);
        // Pseudo-statements: "@n" places label n, "goto n", "unless e goto n",
        // "switch e : v=n v=n ... default=n".
        auto labelOf = [&](const std::string& n) {
            auto it = labels.find(n);
            if (it != labels.end()) return it->second;
            int l = h.out.newLabel();
            labels[n] = l;
            return l;
        };
        if (s[0] == '@') {
            h.cg.placeLabel(labelOf(s.substr(1)));
            continue;
        }
        if (s.compare(0, 5, "goto ") == 0) {
            h.cg.jump(labelOf(s.substr(5)));
            // Nothing can run on past the jump, so what follows is dropped until a label is
            // placed.
            h.out.beginUnreachable(false);
            continue;
        }
        if (s.compare(0, 7, "unless ") == 0) {
            // Searches from the end for the last " goto ". In "unless i goto 2" it is found at 8,
            // so the condition is the one character at 7 and the label starts at 14.
            std::size_t g = s.rfind(" goto ");
            buildExpression(h, s.substr(7, g - 7));
            h.cg.branchIfFalse(labelOf(s.substr(g + 6)));
            continue;
        }
        if (s.compare(0, 7, "switch ") == 0) {
            std::size_t colon = s.find(" : ");
            buildExpression(h, s.substr(7, colon - 7));
            h.cg.genTree(1);
            std::vector<SwitchCase> cases;
            // Stays 0 when the list has no default.
            int fallback = 0;
            // The added space ends the last item like the others, so the search for a space in the
            // loop finds one each time.
            std::string rest = s.substr(colon + 3) + " ";
            std::size_t p = 0;
            while (p < rest.size()) {
                std::size_t e = rest.find(' ', p);
                std::string item = rest.substr(p, e - p);
                p = e + 1;
                if (item.empty()) continue;
                std::size_t eq = item.find('=');
                std::string key = item.substr(0, eq);
                int label = labelOf(item.substr(eq + 1));
                if (key == "default")
                    fallback = label;
                else
                    cases.push_back({static_cast<std::int32_t>(std::stol(key, nullptr, 0)), label});
            }
            // Read while the result still exists, before endExpression. A size of 0 is taken as 2,
            // the size of an int.
            std::uint32_t size = h.cg.result().size ? h.cg.result().size : 2;
            h.cg.genSwitch(cases, size, fallback);
            h.cg.endExpression(true);
            continue;
        }
        if (s.compare(0, 7, "return ") == 0) {
            buildExpression(h, s.substr(7));
            h.cg.genTree(1);
            // The value has to be stored before the expression is ended, and the function's return
            // type decides how.
            h.cg.storeReturnValue(ft ? ft->next : nullptr);
            h.cg.endExpression(true);
            h.cg.jump(returnLabel);
            h.out.beginUnreachable(false);
            returned = true;
            continue;
        }
        statement(h, s);
    }
    // Placed only when some return jumps to it, so a body without one shows no extra label.
    if (returned) h.cg.placeLabel(returnLabel);
    h.cg.functionEnd(localsSize);
    if (!collect) return {};
    return h.code(optimise);
}

}  // namespace pelcor::cg::test
