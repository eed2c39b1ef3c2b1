/*
 * Cuts a debugger expression into tokens, one for each NextToken call after Start has set the
 * text, which is only pointed at and must stay in place meanwhile. A table of character classes
 * picks the route: identifier, operator lookup, ScanLiteral or ScanNumber, which hands decimal
 * points and signed exponents to ScanFloating. position moves past what was read, while tokenStart
 * keeps where the token began, and ScanNumber reads from there. Each constant replaces the one
 * before in token, so it has to be taken before the next is scanned.
 */
#include "debugger/core/expression_scanner.h"

#include <cstdlib>
#include <cstring>

#include "debugger/core/bcd_real.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression_values.h"

// Entry i has the token code kTokenQuestion + i, so a change of order here needs the same change
// in ExpressionToken. For example, "->" is entry 26 and gives 4 + 26 = 30, kTokenArrow.
const char* const expressionOperators[] = {
    "?", ":", "||", "&&", "|", "^", "&", "==", "!=", "<", ">",  "<=", ">=", "<<", ">>", "+",
    "-", "*", "/",  "%",  "~", "!", "@", "[",  "]",  ".", "->", "::", "(",  ")",  "#"};

namespace {

enum CharClass : unsigned char {
    // Zero is also what the static table holds before it is built, so until then each character
    // counts as invalid.
    kInvalid = 0,
    kLetter,  // starts and continues identifiers
    kDigit,
    kOperator,
    kBlank,
    kQuote,
    kEndOfText,
};

CharClass charClasses[256];
bool classesBuilt = false;

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
CharClass classOf(char c) { return charClasses[static_cast<unsigned char>(c)]; }
bool isDecimal(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Needs a hex digit. Setting bit 0x20 folds capitals onto small letters: 'B' is 0x42, becomes 0x62
// and gives 98 - 97 + 10 = 11.
int hexValue(char c) {
    if (isDecimal(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Digits in a radix as an unsigned 32-bit number, saturating; octal stops at an 8 or a 9.
// False when no digit was converted.
bool convertDigits(const char* from, const char* to, unsigned radix, uint32_t& out) {
    uint64_t result = 0;
    const char* p = from;
    for (; p < to; ++p) {
        unsigned digit = static_cast<unsigned>(hexValue(*p));
        if (digit >= radix) break;
        // The step cannot overflow 64 bits, as the result is at most 0xFFFFFFFF before it. Once
        // saturated it stays so: 0x1FFFFFFFF gives 0xFFFFFFFF.
        result = result * radix + digit;
        if (result > 0xFFFFFFFFu) result = 0xFFFFFFFFu;
    }
    out = static_cast<uint32_t>(result);
    return p != from;
}

}  // namespace

// A newline and the bytes from 0x80 up pass no test and stay kInvalid. Zero is kept away from
// strchr, which would find it as the terminator of the operator string.
void initCharClasses() {
    if (classesBuilt) return;
    for (int c = 0; c < 256; ++c) {
        CharClass k = kInvalid;
        if (isLetter(static_cast<char>(c)) || c == '_' || c == '$')
            k = kLetter;
        else if (isDecimal(static_cast<char>(c)))
            k = kDigit;
        else if (c != 0 && std::strchr("+-*/%|~!^&<=>:.?([])@#", c))
            k = kOperator;
        else if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r')
            k = kBlank;
        else if (c == '\'' || c == '"')
            k = kQuote;
        else if (c == 0 || c == 0x1A)
            k = kEndOfText;
        charClasses[c] = k;
    }
    classesBuilt = true;
}

// A null text reads as an empty one. The two identifiers are not reset and keep what the previous
// text left in them.
void ExpressionScanner::Start(const char* text, bool messages, bool bcdFloats) {
    initCharClasses();
    position = tokenStart = text ? text : "";
    messages_ = messages;
    bcdFloats_ = bcdFloats;
    token = value();
    token.storage = kValueConstant;
}

// A message box appears only when both this call and Start ask for it; the code returned is the
// same either way.
int ExpressionScanner::Refuse(bool message) {
    if (message && messages_) displayError(558);
    return kTokenError;
}

// At the end of the text, an unknown operator or an invalid character position does not advance,
// so another call gives the same result.
int ExpressionScanner::NextToken() {
    while (classOf(*position) == kBlank) ++position;
    tokenStart = position;
    char c = *position;
    switch (classOf(c)) {
    case kEndOfText: return kTokenEnd;
    case kLetter: {
        const char* p = position;
        while (classOf(*p) == kLetter || classOf(*p) == kDigit) ++p;
        std::string name(position, p);
        position = p;
        if (name == "sizeof") return kTokenSizeof;
        // The old name has to move out before the new one comes in. sizeof has returned by now and
        // disturbs neither.
        previousIdentifier = std::move(identifier);
        identifier = std::move(name);
        return kTokenIdentifier;
    }
    case kDigit: return ScanNumber();
    case kOperator: {
        if (c == '.' && isDecimal(position[1])) return ScanNumber();
        static const char* const pairs[] = {
            "<=", "::", "&&", "==", ">=", "->", ">>", "||", "<<", "!="};
        // Two operator characters join only when they form a listed pair: "<<" is one token, "+-"
        // is two.
        size_t length = 1;
        if (classOf(position[1]) == kOperator)
            for (const char* pair : pairs)
                if (pair[0] == c && pair[1] == position[1]) length = 2;
        for (int i = 0; i < kTokenCount - kTokenQuestion; ++i) {
            const char* op = expressionOperators[i];
            // The length test keeps "<" from being taken for "<=". A lone "=" equals no entry and
            // ends in the error below.
            if (std::strlen(op) == length && std::strncmp(op, position, length) == 0) {
                position += length;
                return kTokenQuestion + i;
            }
        }
        if (messages_) displayError(543);
        return kTokenError;
    }
    case kQuote: return ScanLiteral();
    default:
        if (messages_) displayError(542, static_cast<unsigned char>(c));
        return kTokenInvalidCharacter;
    }
}

// Character and string constants share this path, and both get kTypeChar.
int ExpressionScanner::ScanLiteral() {
    token = value();
    token.storage = kValueConstant;
    token.type = kTypeChar;
    ++position;  // the opening quote
    std::string text;
    for (;;) {
        char c = *position;
        // The end of the text closes an open literal with what was collected so far.
        if (classOf(c) == kEndOfText) break;
        if (c == '\'' || c == '"' || c == '\n') {
            ++position;
            break;
        }
        ++position;
        if (c == '\\') {
            char e = *position;
            if (classOf(e) == kEndOfText) break;
            ++position;
            if (e == '\n') break;
            switch (e) {
            case 'a': c = 7; break;
            case 'b': c = 8; break;
            case 'f': c = 12; break;
            case 'n': c = 10; break;
            case 'r': c = 13; break;
            case 't': c = 9; break;
            case 'v': c = 11; break;
            case 'x': {
                unsigned v = 0;
                while (isHex(*position)) v = v * 16 + static_cast<unsigned>(hexValue(*position++));
                // Only the low 8 bits of the hex digits count: \x141 gives 0x41, and \x with no
                // digit gives 0.
                c = static_cast<char>(v & 0xFF);
                break;
            }
            default:
                if (isDecimal(e)) {
                    unsigned v = static_cast<unsigned>(e - '0');
                    // At most three digits in all, weighted as octal: \101 gives 64 + 1 = 65.
                    for (int i = 1; i < 3 && isDecimal(*position); ++i)
                        v = v * 8 + static_cast<unsigned>(*position++ - '0');
                    c = static_cast<char>(v & 0xFF);
                } else {
                    // An escaped quote or backslash arrives here, which is how a literal can
                    // contain one.
                    c = e;
                }
            }
        }
        text += c;
    }
    // The number is the last character and must be read before the text is moved away. 'A' gives
    // 65 and no text, "AB" gives 66 and the text AB, an empty literal gives 0.
    token.v = text.empty() ? 0 : static_cast<unsigned char>(text.back());
    if (text.size() != 1) token.text = std::move(text);
    return kTokenConstant;
}

int ExpressionScanner::ScanFloating(const char* from) {
    // from: the start of the number; the mantissa and an exponent follow.
    const char* p = from;
    while (isDecimal(*p)) ++p;
    if (*p == '.') ++p;
    while (isDecimal(*p)) ++p;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (!isDecimal(*q)) return Refuse(false);
        while (isDecimal(*q)) ++q;
        p = q;
    }
    std::string text(from, p);
    token = value();
    token.storage = kValueConstant;
    if (bcdFloats_) {
        if (bcdFromText(token.bytes, text.c_str()) != 0) return Refuse(true);
        token.type = kTypeBcd;
        // The suffix is skipped but changes nothing, as the type stays kTypeBcd.
        if (*p == 'f' || *p == 'F' || *p == 'l' || *p == 'L') ++p;
    } else {
        long double x = std::strtold(text.c_str(), nullptr);
        int type = kTypeDouble;
        if (*p == 'f' || *p == 'F') {
            type = kTypeFloat;
            ++p;
        } else if (*p == 'l' || *p == 'L') {
            type = kTypeLongDouble;
            ++p;
        }
        setFloating(token, type, x);
    }
    position = p;
    if (isLetter(*position)) return Refuse(true);
    return kTokenConstant;
}

// Gathers a run of hex digits first and settles the radix afterwards, since 12h shows its radix
// only at the end. Thus 12 is 12, 12h is 18, 1F is 31 and 017 is 15.
int ExpressionScanner::ScanNumber() {
    const char* start = tokenStart;
    token = value();
    token.storage = kValueConstant;
    if (*start == '.') return ScanFloating(start);

    const char* digits = start;
    const char* end;
    unsigned radix;
    bool isUnsigned = false;
    if (start[0] == '0' && (start[1] == 'x' || start[1] == 'X') && isHex(start[2])) {
        digits = start + 2;
        end = digits;
        while (isHex(*end)) ++end;
        radix = 16;
        char after = static_cast<char>(*end | 0x20);
        if (isLetter(*end) && after >= 'g' && after != 'l' && after != 'u') return Refuse(false);
        position = end;
    } else {
        radix = start[0] == '0' ? 8 : 10;
        end = start;
        bool letters = false;
        const char* lastDecimal = nullptr;
        while (isHex(*end)) {
            if (isDecimal(*end))
                lastDecimal = end;
            else
                letters = true;
            ++end;
        }
        position = end;
        // Tested before the exponent, so 1Eh is 0x1E, and it overrides the leading zero, so 010h
        // is 16.
        if (*end == 'h' || *end == 'H') {
            radix = 16;
            isUnsigned = true;
            position = end + 1;
        } else if (letters) {
            // The first letter after the last decimal digit; only an e there can begin an
            // exponent. So 1e+5 is 100000, while 1e5 ends in a digit and is read as hex 0x1E5,
            // 485.
            const char* trailing = lastDecimal ? lastDecimal + 1 : start;
            if (trailing < end && (*trailing == 'e' || *trailing == 'E')) {
                char sign = trailing[1];
                if (trailing + 1 == end && (sign == '+' || sign == '-') && isDecimal(trailing[2])) {
                    for (const char* q = start; q < trailing; ++q)
                        if (!isDecimal(*q)) return Refuse(true);
                    return ScanFloating(start);
                }
                return Refuse(false);
            }
            radix = 16;
            isUnsigned = true;
        } else if (*end == '.') {
            return ScanFloating(start);
        }
    }

    // Integer suffixes, in either order, each at most once.
    bool longSuffix = false, unsignedSuffix = false;
    for (;;) {
        char s = static_cast<char>(*position | 0x20);
        if (s == 'l' && isLetter(*position)) {
            if (longSuffix) return Refuse(false);
            longSuffix = true;
        } else if (s == 'u' && isLetter(*position)) {
            if (unsignedSuffix) return Refuse(false);
            unsignedSuffix = true;
        } else {
            break;
        }
        ++position;
    }
    uint32_t n = 0;
    if (!convertDigits(digits, end, radix, n)) return Refuse(true);
    if (isLetter(*position)) return Refuse(true);
    isUnsigned = isUnsigned || unsignedSuffix;
    int type;
    // Without a suffix the size of the number picks the type, and a set top bit makes it unsigned:
    // 100 is kTypeChar, 200 kTypeUChar, 300 kTypeInt, 40000 kTypeUInt, 70000 kTypeLong. Hex
    // written without 0x is unsigned from the start, so 12h is kTypeUChar but 0x12 is kTypeChar.
    if (unsignedSuffix && !longSuffix)
        type = kTypeUInt;
    else if (longSuffix)
        type = isUnsigned || (n & 0x80000000u) ? kTypeULong : kTypeLong;
    else if (n <= 0xFF)
        type = isUnsigned || (n & 0x80) ? kTypeUChar : kTypeChar;
    else if (n <= 0xFFFF)
        type = isUnsigned || (n & 0x8000) ? kTypeUInt : kTypeInt;
    else
        type = isUnsigned || (n & 0x80000000u) ? kTypeULong : kTypeLong;
    token.type = type;
    token.v = n;
    return kTokenConstant;
}
