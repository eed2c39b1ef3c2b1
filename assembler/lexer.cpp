/*
 * Cuts the current line into tokens. The line and the position in it live in A and are shared with
 * the expression code: setLine loads the line, nextToken moves the position on, and peekToken
 * looks ahead and moves it back. The operators flag decides whether signs and words such as MOD
 * come out as operators or as plain characters and names. Numbers stay text until readNumber
 * converts them with the radix then in force. At a semicolon or the end of the line nextToken
 * returns a default Token and stays where it is.
 */
#include <cctype>
#include <cstring>
#include <string_view>

#include "assembler/asm.h"

namespace dunmark {

void setLine(const std::string& text) {
    A.line = text;
    A.pos = 0;
}

std::string restOfLine() {
    skipBlanks();
    std::string out;
    char quote = 0;
    while (A.pos < A.line.size()) {
        char c = A.line[A.pos];
        // A semicolon ends the text only outside quotes, so "a;b" ; note gives "a;b" once the
        // trailing blanks are gone.
        if (!quote && c == ';') break;
        if (quote && c == quote)
            quote = 0;
        else if (!quote && (c == '\'' || c == '"'))
            quote = c;
        out += c;
        ++A.pos;
    }
    while (!out.empty() && static_cast<unsigned char>(out.back()) <= 32) out.pop_back();
    if (out.size() >= 262) {
        report(25);
        out.resize(261);
    }
    return out;
}

namespace {

struct NamedOp {
    const char* name;
    int code;
    int prec;
};

// A higher last number binds tighter. Where an operator also has a sign, code and level match
// those in nextToken, so SHL and << are both 10 at level 8. The names must be in capitals, as
// namedOperator folds only its argument.
const NamedOp kNamedOps[] = {
    {"NOT", 3, 11},   {"HIGH", 4, 11},  {"LOW", 5, 11},   {"MOD", 8, 10},   {"SHR", 9, 8},
    {"SHL", 10, 8},   {"LSW", 13, 11},  {"WORD", 13, 11}, {"EQ", 14, 6},    {"NE", 15, 6},
    {"LT", 16, 7},    {"GT", 17, 7},    {"LE", 18, 7},    {"GE", 19, 7},    {"AND", 21, 5},
    {"MSW", 22, 11},  {"XOR", 23, 4},   {"OR", 25, 3},    {"EVEN", 26, 11}, {"TYPE", 30, 11},
    {"PHYS", 31, 11}, {"SGST", 32, 11}, {"SGAT", 33, 11}, {"SGRU", 34, 11}, {"SGSZ", 35, 11},
};

bool readString(Token& t, char quote) {
    ++A.pos;  // opening quote
    std::string s;
    while (true) {
        if (A.pos >= A.line.size()) {
            report(24);
            break;
        }
        char c = A.line[A.pos++];
        if (c == quote) {
            // A doubled quote stands for one: 'it''s' is read as it's.
            if (A.pos < A.line.size() && A.line[A.pos] == quote) {
                s += quote;
                ++A.pos;
                continue;
            }
            break;
        }
        // A backslash that is the last character of the line, or any backslash under noEscapes,
        // stands for itself.
        if (c == '\\' && !A.opt.noEscapes && A.pos < A.line.size()) {
            char e = A.line[A.pos++];
            switch (e) {
            case 'a': c = 7; break;
            case 'b': c = 8; break;
            case 'f': c = 12; break;
            case 'n': c = 10; break;
            case 'r': c = 13; break;
            case 't': c = 9; break;
            case 'v': c = 11; break;
            case '"':
            case '\'':
            case '?':
            case '\\': c = e; break;
            case 'x': {
                // All hex digits that follow are taken and the low byte is kept: \x141 gives 0x41.
                unsigned v = 0;
                while (A.pos < A.line.size() &&
                       std::isxdigit(static_cast<unsigned char>(A.line[A.pos]))) {
                    char h = A.line[A.pos++];
                    v = v * 16 + (std::isdigit(static_cast<unsigned char>(h))
                                      ? h - '0'
                                      : (h | 0x20) - 'a' + 10);
                }
                c = static_cast<char>(v & 0xFF);
                break;
            }
            default: report(69); c = e;
            }
        }
        if (s.size() >= 261) {
            report(25);
            // skip to the closing quote
            while (A.pos < A.line.size() && A.line[A.pos] != quote) ++A.pos;
            if (A.pos < A.line.size()) ++A.pos;
            break;
        }
        s += c;
    }
    t.kind = kTokString;
    t.text = s;
    t.quote = quote;
    return true;
}

}  // namespace

int namedOperator(const std::string& name, int& prec) {
    if (name.size() < 2 || name.size() > 4) return 0;
    for (const auto& n : kNamedOps) {
        // Masking with 0x5F turns a small letter into its capital, m (0x6D) into M (0x4D).
        if ((name[0] & 0x5F) != n.name[0] || name.size() != std::strlen(n.name)) continue;
        bool eq = true;
        for (size_t i = 0; i < name.size(); ++i)
            if ((name[i] & 0x5F) != n.name[i]) eq = false;
        if (eq) {
            // A symbol the program defines under an operator's name wins, so the word is then read
            // as a name.
            if (findUserSymbol(name)) return 0;
            prec = n.prec;
            return n.code;
        }
    }
    return 0;
}

Token nextToken(bool operators) {
    Token t;
    skipBlanks();
    t.start = A.pos;
    if (A.pos >= A.line.size()) return t;
    unsigned char c = A.line[A.pos];
    if (c == ';') return t;
    if (c == '\'' || c == '"') {
        readString(t, static_cast<char>(c));
        return t;
    }
    if (isSymbolChar(c)) {
        size_t b = A.pos;
        A.pos = afterName(b);
        t.text.assign(A.line, b, A.pos - b);
        if (t.text.size() > 260) {
            // names are kept to 260 characters
            report(25);
            t.text.resize(260);
        }
        // A word that starts with a digit is a number whatever follows, which is why a hex number
        // such as 0FFh needs its leading 0.
        if (std::isdigit(c)) {
            t.kind = kTokNumber;
            return t;
        }
        t.kind = kTokName;
        if (operators) {
            int prec = 0;
            int code = namedOperator(t.text, prec);
            if (code) {
                t.kind = kTokOperator;
                t.op = code;
                t.prec = prec;
            }
        }
        return t;
    }
    ++A.pos;
    t.text.assign(1, static_cast<char>(c));
    t.kind = kTokChar;
    // Without operators a sign is returned alone, so << comes as two tokens.
    if (!operators) return t;
    // 0 stands for the end of the line and matches none of the second characters below.
    char n = A.pos < A.line.size() ? A.line[A.pos] : 0;
    auto two = [&](int code, int prec) {
        ++A.pos;
        t.text += n;
        t.kind = kTokOperator;
        t.op = code;
        t.prec = prec;
    };
    auto one = [&](int code, int prec) {
        t.kind = kTokOperator;
        t.op = code;
        t.prec = prec;
    };
    switch (c) {
    case '+': one(11, 9); break;
    case '-': one(12, 9); break;
    case '~': one(3, 11); break;
    case '*': one(6, 10); break;
    case '/': one(7, 10); break;
    case '%': one(8, 10); break;
    case '^': one(23, 4); break;
    // The three bracket shapes share one code, so [ ] and { } group just as ( ) do.
    case '(':
    case '[':
    case '{': one(40, 0); break;
    case ')':
    case ']':
    case '}': one(41, 0); break;
    case '>':
        if (n == '>')
            two(9, 8);
        else if (n == '=')
            two(19, 7);
        else if (n == '<')
            two(15, 6);
        else
            one(17, 7);
        break;
    case '<':
        if (n == '<')
            two(10, 8);
        else if (n == '=')
            two(18, 7);
        else if (n == '>')
            two(15, 6);
        else
            one(16, 7);
        break;
    case '=':
        // A single = means the same as ==, and =< and => are taken as <= and >=.
        if (n == '=')
            two(14, 6);
        else if (n == '<')
            two(18, 7);
        else if (n == '>')
            two(19, 7);
        else
            one(14, 6);
        break;
    case '!':
        if (n == '=')
            two(15, 6);
        else
            one(27, 11);
        break;
    case '&':
        if (n == '&')
            two(28, 2);
        else
            one(21, 5);
        break;
    case '|':
        if (n == '|')
            two(29, 1);
        else
            one(25, 3);
        break;
    default: break;
    }
    return t;
}

Token peekToken(bool operators) {
    size_t save = A.pos;
    Token t = nextToken(operators);
    A.pos = save;
    return t;
}

static int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(c | 0x20);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

// Works out the radix first, then the digits. On failure it reports the text, returns false and
// leaves value at 0, so a caller may use value without testing the result.
bool readNumber(const std::string& text, uint32_t& value) {
    value = 0;
    std::string digits = text;
    int radix = A.radix;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        radix = 16;
    } else if (!digits.empty() && digits[0] == '$') {
        digits = digits.substr(1);
        radix = 16;
    } else if (!digits.empty() && digits[0] == '`') {
        digits = digits.size() > 2 ? digits.substr(2) : std::string();
        radix = 10;
    } else if (!digits.empty()) {
        char last = static_cast<char>(digits.back() | 0x20);
        // A suffix counts only where it cannot be a digit: with radix 10, 101b is binary 5, but
        // with radix 16 it is 0x101B. The 0x prefix is tested earlier, so 0x1b is 27 under any
        // radix.
        if (last == 'b' && A.radix <= 10)
            radix = 2, digits.pop_back();
        else if (last == 'd' && A.radix <= 12)
            radix = 10, digits.pop_back();
        else if (last == 'h')
            radix = 16, digits.pop_back();
        else if (last == 'o' || last == 'q')
            radix = 8, digits.pop_back();
    }
    bool ok = !digits.empty();
    uint32_t v = 0;
    for (char c : digits) {
        int d = digitValue(c);
        if (d >= radix) {
            ok = false;
            break;
        }
        v = v * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
    }
    if (!ok) {
        report(20, text);
        return false;
    }
    value = v;
    return true;
}

}  // namespace dunmark
