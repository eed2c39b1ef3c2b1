/*
 * Cuts program lines into C tokens and works out the value, size and type code of constants.
 * nextToken skips blanks and comments, picks a branch by the character's class, and leaves
 * numbers, character constants and strings to their own scan methods. These share the current
 * line, the position in it and the token being filled, so each must leave the position just past
 * what it consumed. When a line runs out, nextLine fetches another from the line source and
 * installs it through setLine. Malformed constants and strings come back as negative token kinds,
 * while messages numbered 1000 or more leave by a FatalStop exception.
 */
#include "compiler/preproc/scanner.h"

#include "platform/base/text.h"

#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace pelcor {

namespace {

// Bytes not assigned below keep ccOther, for example '#', '@' and 128 to 254. nextToken reports
// such a byte and skips it. Bytes 26 and 255 both count as the end of the file.
std::array<CharClass, 256> makeClasses() {
    std::array<CharClass, 256> t{};
    t.fill(ccOther);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = ccIdentifier;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = ccIdentifier;
    t['_'] = ccIdentifier;
    for (int c = '0'; c <= '9'; ++c) t[c] = ccDigit;
    // The std::string keeps the literal's closing NUL out of the loop; ranging over the bare
    // literal would class byte 0 as an operator too.
    for (char c : std::string("!%&*+-./:<=>^|~")) t[static_cast<unsigned char>(c)] = ccOperator;
    for (char c : std::string("(),;?[]{}")) t[static_cast<unsigned char>(c)] = ccPunctuation;
    for (char c : std::string("\t\v\f\r ")) t[static_cast<unsigned char>(c)] = ccBlank;
    t['"'] = ccQuote;
    t['\''] = ccQuote;
    t['\\'] = ccIllegal;
    t['\n'] = ccLineEnd;
    t[26] = ccEndOfFile;
    t[255] = ccEndOfFile;
    return t;
}

// Filled by a function call at startup, so charClass must not run from another file's static
// initialisers: the table could still be all zero, which reads as ccIdentifier.
const std::array<CharClass, 256> classes = makeClasses();

constexpr std::size_t maxIdentifier = 254;

bool isHexDigit(int c) { return platform::hexDigitValue(c) >= 0; }

}  // namespace

// Callers convert to unsigned char first. Where plain char is signed, byte 255 would otherwise
// arrive as -1 and give ccOther in place of ccEndOfFile.
CharClass charClass(int c) {
    if (c < 0 || c > 255) return ccOther;
    return classes[static_cast<unsigned>(c)];
}

Scanner::Scanner(Diagnostics& diagnostics, LineSource* lines)
    : diagnostics_(diagnostics), lines_(lines) {}

// Returns normally for numbers below 1000, so callers must leave the scanner in a usable state and
// carry on. The line named is the current one, which inside a joined string can be later than the
// token's own.
void Scanner::report(int number, const std::vector<MessageArg>& args) {
    diagnostics_.report(number, lineNumber_, args);
    if (number >= 1000) throw FatalStop(number);
}

// Clearing lineEndGiven_ makes even an empty line yield one tkLineEnd. Clearing atEnd_ lets a
// scanner that had reached the end be used again.
void Scanner::setLine(const std::string& text, std::uint32_t line) {
    line_ = text;
    pos_ = 0;
    lineNumber_ = line;
    lineEndGiven_ = false;
    atEnd_ = false;
}

// The end is sticky: once atEnd_ is set, the source is not asked again until setLine or
// restoreState clears it. Without a source the current text is kept; at a real end of input it is
// emptied, so nextToken goes on returning tkEndOfFile.
bool Scanner::nextLine() {
    if (atEnd_ || !lines_) {
        atEnd_ = true;
        return false;
    }
    std::string text;
    std::uint32_t line = 0;
    if (!lines_->nextProgramLine(text, line)) {
        atEnd_ = true;
        line_.clear();
        pos_ = 0;
        return false;
    }
    setLine(text, line);
    return true;
}

bool Scanner::preprocessLine(bool numbered, std::string& out) {
    out.clear();
    if (!nextLine()) return true;
    if (numbered) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%4" PRIu32 ": ", lineNumber_);
        out = prefix;
    }
    out += line_;
    out += "\r\n";
    lineEndGiven_ = true;
    return false;
}

int Scanner::nextToken() {
    for (;;) {
        // Started afresh on every pass, because a comment or an exhausted line may have moved the
        // scanner to a later line, whose number the token must carry.
        token_ = Token{};
        token_.line = lineNumber_;
        while (pos_ < line_.size() && charClass(static_cast<unsigned char>(line_[pos_])) == ccBlank)
            ++pos_;
        token_.start = pos_;
        if (pos_ >= line_.size()) {
            // The first arrival at the end of a line yields tkLineEnd and only the second fetches
            // a new line. After reset() the flag is already set, so the first call reads a line
            // without giving a line end before it.
            if (!lineEndGiven_) {
                lineEndGiven_ = true;
                token_.kind = tkLineEnd;
                return token_.kind;
            }
            if (!nextLine()) {
                token_.kind = tkEndOfFile;
                return token_.kind;
            }
            continue;
        }
        const int c = static_cast<unsigned char>(line_[pos_]);
        const int next = pos_ + 1 < line_.size() ? static_cast<unsigned char>(line_[pos_ + 1]) : -1;
        if (c == '/' && next == '*') {
            // Comments normally vanish in the preprocessor; one can still come out of a macro.
            pos_ += 2;
            // A comment may run over several lines. nextLine puts the position back to 0, so each
            // search covers the whole new line; the line ends inside the comment yield no
            // tkLineEnd.
            for (;;) {
                const std::size_t end = line_.find("*/", pos_);
                if (end != std::string::npos) {
                    pos_ = end + 2;
                    break;
                }
                if (!lines_ || !nextLine()) {
                    token_.kind = tkEndInComment;
                    return token_.kind;
                }
            }
            continue;
        }
        if (c == '/' && next == '/') {
            pos_ = line_.size();
            continue;
        }
        switch (charClass(c)) {
        case ccIdentifier: {
            if ((c == 'f' || c == 'F') && next == '"' &&
                (pos_ == 0 || !isIdentChar(static_cast<unsigned char>(line_[pos_ - 1])))) {
                // scanQuoted and scanCharacter expect the position on the quote itself. They step
                // back one character to include the prefix in the token's start.
                ++pos_;
                return scanQuoted(true);
            }
            if (c == 'L' && (next == '"' || next == '\'') &&
                (pos_ == 0 || !isIdentChar(static_cast<unsigned char>(line_[pos_ - 1])))) {
                ++pos_;
                return next == '"' ? scanQuoted(false, true) : scanCharacter(true);
            }
            std::size_t end = pos_;
            while (end < line_.size() && isIdentChar(static_cast<unsigned char>(line_[end]))) ++end;
            token_.kind = tkIdentifier;
            token_.length = end - pos_;
            // Only the token is cut to 254 characters. The position still moves past the whole
            // name, or its tail would come back as a second identifier.
            if (token_.length > maxIdentifier) {
                token_.length = maxIdentifier;
                report(767);
            }
            pos_ = end;
            return token_.kind;
        }
        case ccDigit: return scanNumber();
        case ccOperator: {
            if (c == '.' && next >= '0' && next <= '9') return scanNumber();
            static const char* const three[] = {"...", "<<=", ">>="};
            static const char* const two[] = {
                "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&",
                "||", "*=", "/=", "%=", "+=", "-=", "&=", "^=", "|="};
            token_.kind = tkOperator;
            token_.length = 1;
            // Three-character operators are tried first, so "<<=" is one token and not "<<"
            // followed by "=". Near the end of the line compare sees a shorter piece, which simply
            // does not match.
            for (const char* op : three)
                if (line_.compare(pos_, 3, op) == 0) token_.length = 3;
            if (token_.length == 1)
                for (const char* op : two)
                    if (line_.compare(pos_, 2, op) == 0) token_.length = 2;
            pos_ += token_.length;
            return token_.kind;
        }
        case ccPunctuation:
            token_.kind = tkPunctuation;
            token_.length = 1;
            ++pos_;
            return token_.kind;
        case ccQuote: return c == '"' ? scanQuoted(false) : scanCharacter();
        case ccLineEnd:
            ++pos_;
            token_.kind = tkLineEnd;
            token_.length = 1;
            return token_.kind;
        // The position stays on the byte, so further calls keep returning tkEndOfFile.
        case ccEndOfFile: token_.kind = tkEndOfFile; return token_.kind;
        default:
            report(314, {c, c});
            ++pos_;
            continue;
        }
    }
}

int Scanner::scanNumber() {
    const std::size_t begin = pos_;
    // Gives -1 past the end of the line. No digit or letter test accepts that, so the loops below
    // stop there without bounds checks of their own.
    auto at = [&](std::size_t i) -> int {
        return i < line_.size() ? static_cast<unsigned char>(line_[i]) : -1;
    };
    std::size_t p = pos_;
    bool malformed = false;
    bool hex = false;
    bool isFloat = false;
    std::uint64_t value = 0;
    bool overflow = false;
    bool octalDigit = false;

    // Masking after every digit keeps the next multiplication well inside 64 bits, while the
    // overflow flag stays set. 0x100000001 ends as 1 with overflow true.
    auto accumulate = [&](unsigned base, int digit) {
        value = value * base + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value &= 0xFFFFFFFFull;
        }
    };

    if (at(p) == '0' && (at(p + 1) == 'x' || at(p + 1) == 'X')) {
        hex = true;
        p += 2;
        const std::size_t digits = p;
        while (isHexDigit(at(p))) accumulate(16, platform::hexDigitValue(at(p++)));
        if (p == digits) malformed = true;
    } else {
        // q runs ahead over the digits before the base is settled, because a leading 0 means octal
        // only for integers: 089.5 is a valid decimal float.
        const bool octal = at(p) == '0';
        std::size_t q = p;
        while (at(q) >= '0' && at(q) <= '9') ++q;
        if (at(q) == '.' || at(q) == 'e' || at(q) == 'E') {
            isFloat = true;
            if (at(q) == '.') {
                ++q;
                while (at(q) >= '0' && at(q) <= '9') ++q;
            }
            if (at(q) == 'e' || at(q) == 'E') {
                ++q;
                if (at(q) == '+' || at(q) == '-') ++q;
                // An exponent needs at least one digit, so "1e+" is malformed, whereas "1." is
                // accepted as a float.
                if (!(at(q) >= '0' && at(q) <= '9')) malformed = true;
                while (at(q) >= '0' && at(q) <= '9') ++q;
            }
            const std::string text = line_.substr(p, q - p);
            p = q;
            if (at(p) == 'f' || at(p) == 'F' || at(p) == 'l' || at(p) == 'L') ++p;
            if (!malformed) {
                // Straight from the text to float: one rounding only.
                float f = 0;
                const auto result = std::from_chars(text.data(), text.data() + text.size(), f);
                // from_chars gives this one error for values too large and too small alike, so the
                // size is estimated as integer digits without leading zeros plus the exponent.
                // 1e39 gives 1 + 39 = 40 and is reported; 1e-60 gives -59 and quietly becomes 0.
                if (result.ec == std::errc::result_out_of_range) {
                    // Tiny values become 0 quietly; only a value above the float range is an error.
                    std::size_t intDigits = 0;
                    bool nonZero = false;
                    for (char ch : text) {
                        if (ch == '.' || ch == 'e' || ch == 'E') break;
                        if (ch != '0' || nonZero) {
                            nonZero = true;
                            ++intDigits;
                        }
                    }
                    long exponent = 0;
                    const std::size_t e = text.find_first_of("eE");
                    if (e != std::string::npos) {
                        const char* first = text.data() + e + 1;
                        // The integer form of from_chars accepts a minus sign but no plus sign.
                        if (*first == '+') ++first;
                        const auto r = std::from_chars(first, text.data() + text.size(), exponent);
                        // On failure from_chars leaves the exponent at 0, which would make
                        // 1e-99999999999999999999 look large. A big value with the right sign
                        // decides such cases.
                        if (r.ec != std::errc()) exponent = *first == '-' ? -100000 : 100000;
                    }
                    f = 0;
                    if (static_cast<long>(intDigits) + exponent > 0) report(315);
                }
                token_.floatValue = f;
            }
        } else {
            while (at(p) >= '0' && at(p) <= '9') {
                const int d = at(p++) - '0';
                // Digits 8 and 9 count at face value in octal: 019 becomes 1 * 8 + 9 = 17, with a
                // warning once the whole constant is read.
                if (octal) {
                    if (d > 7) octalDigit = true;
                    accumulate(8, d);
                } else {
                    accumulate(10, d);
                }
            }
        }
    }

    // L and U may come in either order and either case, but once each: 10UL is fine, 10LL is
    // malformed.
    bool hasL = false, hasU = false;
    if (!isFloat) {
        for (;;) {
            const int s = at(p);
            if (s == 'l' || s == 'L') {
                if (hasL) malformed = true;
                hasL = true;
                ++p;
            } else if (s == 'u' || s == 'U') {
                if (hasU) malformed = true;
                hasU = true;
                ++p;
            } else {
                break;
            }
        }
    }
    // Trailing letters, digits and dots are swallowed into the same token, so 12ab or 1.2.3 gives
    // one tkBadConstant rather than a number followed by stray tokens.
    if (isIdentChar(at(p)) || at(p) == '.') {
        malformed = true;
        while (isIdentChar(at(p)) || at(p) == '.') ++p;
    }
    pos_ = p;
    token_.start = begin;
    token_.length = p - begin;
    if (malformed) {
        token_.kind = tkBadConstant;
        return token_.kind;
    }
    token_.kind = tkConstant;
    if (isFloat) {
        token_.type = 'F';
        token_.size = 4;
        return token_.kind;
    }
    if (overflow) report(msgConstantTruncated);
    if (octalDigit) report(msgOctalDigit);
    const auto v = static_cast<std::uint32_t>(value);
    token_.value = v;
    // A lower-case type code is the unsigned one, chosen by a U suffix or by the top bit of the
    // chosen size. Without a suffix, 100 is 'C' in one byte, 200 is 'c', 300 is 'I' in two bytes
    // and 40000 is 'i'. A decimal 10U takes two bytes as 'i', but 0x10U stays in one as 'c'.
    const bool bit31 = (v & 0x80000000u) != 0;
    if (hasL) {
        token_.size = 4;
        token_.type = (hasU || bit31) ? 'l' : 'L';
    } else if (hasU && !hex && v <= 0xFFFF) {
        token_.size = 2;
        token_.type = 'i';
    } else {
        // A decimal or octal value above 0xFFFF with only u/U would lose its high half in two
        // bytes: it becomes unsigned long like a hexadecimal one.
        const bool isUnsigned = hasU;
        // Message 753 marks a constant that grew to four bytes without an L suffix; with L the
        // branch above takes it silently.
        if (v > 0xFFFF) {
            report(753);
            token_.size = 4;
            token_.type = (isUnsigned || bit31) ? 'l' : 'L';
        } else if (v > 0xFF) {
            token_.size = 2;
            token_.type = (isUnsigned || (v & 0x8000)) ? 'i' : 'I';
        } else {
            token_.size = 1;
            token_.type = (isUnsigned || (v & 0x80)) ? 'c' : 'C';
        }
    }
    return token_.kind;
}

// Returns false with the position untouched when there is no backslash, and the caller then takes
// the plain character. Otherwise the whole sequence is consumed. A backslash ending the line
// stands for itself, and the caller then meets the end of the line.
bool Scanner::readEscape(unsigned& out, bool wide) {
    if (pos_ >= line_.size() || line_[pos_] != '\\') return false;
    ++pos_;
    if (pos_ >= line_.size()) {
        out = '\\';
        return true;
    }
    const unsigned limit = wide ? 0xFFFF : 0xFF;
    const int c = static_cast<unsigned char>(line_[pos_++]);
    switch (c) {
    case 'a': out = 7; return true;
    case 'b': out = 8; return true;
    case 'f': out = 12; return true;
    case 'n': out = 10; return true;
    case 'r': out = 13; return true;
    case 't': out = 9; return true;
    case 'v': out = 11; return true;
    default: break;
    }
    // Takes up to three digits in base 8, with 8 and 9 at face value. '\400' is 256, so a narrow
    // literal reports 755 and keeps 0, while a wide one keeps 256.
    if (c >= '0' && c <= '9') {
        unsigned v = static_cast<unsigned>(c - '0');
        bool faceValue = c > '7';
        for (int n = 1; n < 3 && pos_ < line_.size() && line_[pos_] >= '0' && line_[pos_] <= '9';
             ++n) {
            if (line_[pos_] > '7') faceValue = true;
            v = v * 8 + static_cast<unsigned>(line_[pos_++] - '0');
        }
        if (faceValue) report(msgOctalDigit);
        if (v > limit) report(755);
        out = v & limit;
        return true;
    }
    // Takes all the hex digits that follow. The size test comes before the mask, which would hide
    // the lost bits: "\x141" in a narrow literal reports 755 and gives 0x41. An x without a hex
    // digit falls through and stands for itself.
    if (c == 'x' && pos_ < line_.size() && isHexDigit(static_cast<unsigned char>(line_[pos_]))) {
        std::uint32_t v = 0;
        bool big = false;
        int digits = 0;
        while (pos_ < line_.size() && isHexDigit(static_cast<unsigned char>(line_[pos_]))) {
            v = v * 16 + static_cast<std::uint32_t>(
                             platform::hexDigitValue(static_cast<unsigned char>(line_[pos_++])));
            if (v > limit) big = true;
            v &= 0xFFFF;
            ++digits;
        }
        if (digits > (wide ? 4 : 3)) report(756);
        if (big) report(755);
        out = v & limit;
        return true;
    }
    out = static_cast<unsigned>(c);
    return true;
}

// Starts on the opening quote. A line that ends before the closing quote gives tkBadString; an
// empty constant or one with several characters is read up to its closing quote and gives
// tkBadConstant, so scanning resumes after it.
int Scanner::scanCharacter(bool wide) {
    const std::size_t begin = wide ? pos_ - 1 : pos_;
    ++pos_;
    int count = 0;
    unsigned value = 0;
    for (;;) {
        if (pos_ >= line_.size() || line_[pos_] == '\n') {
            token_.kind = tkBadString;
            token_.start = begin;
            token_.length = pos_ - begin;
            return token_.kind;
        }
        if (line_[pos_] == '\'') {
            ++pos_;
            break;
        }
        // An escape is consumed whole, so the quote in \' does not reach the test for the closing
        // quote.
        unsigned ch = 0;
        if (!readEscape(ch, wide)) ch = static_cast<unsigned char>(line_[pos_++]);
        if (count++ == 0) value = ch;
    }
    token_.start = begin;
    token_.length = pos_ - begin;
    if (count != 1) {
        token_.kind = tkBadConstant;
        return token_.kind;
    }
    token_.kind = tkConstant;
    token_.value = value;
    token_.size = wide ? 2 : 1;
    token_.type = wide ? 'i' : 'C';
    return token_.kind;
}

// Each pass of the outer loop reads one quoted piece, and text collects them all. The first line's
// number is kept because joining may move the scanner to later lines.
int Scanner::scanQuoted(bool farLiteral, bool wide) {
    const std::size_t begin = farLiteral || wide ? pos_ - 1 : pos_;
    const std::uint32_t firstLine = lineNumber_;
    std::string text;
    bool nearSuffix = false;
    for (;;) {
        ++pos_;  // the opening quote
        for (;;) {
            if (pos_ >= line_.size() || line_[pos_] == '\n') {
                token_ = Token{};
                token_.kind = tkBadString;
                token_.line = firstLine;
                token_.start = begin <= line_.size() ? begin : 0;
                token_.length = pos_ - token_.start;
                return token_.kind;
            }
            if (line_[pos_] == '"') {
                ++pos_;
                break;
            }
            unsigned ch = 0;
            if (!readEscape(ch, wide)) ch = static_cast<unsigned char>(line_[pos_++]);
            // Wide elements go in low byte first: L"A" is stored as 41 00, followed by 00 00 for
            // the NUL.
            text += static_cast<char>(ch & 0xFF);
            if (wide) text += static_cast<char>(ch >> 8);
        }
        // An n or N counts as the near suffix only when no identifier character follows; in
        // "abc"name the name stays a token of its own. One suffix on any piece makes the whole
        // literal near.
        if (pos_ < line_.size() && (line_[pos_] == 'n' || line_[pos_] == 'N') &&
            !(pos_ + 1 < line_.size() &&
              isIdentChar(static_cast<unsigned char>(line_[pos_ + 1])))) {
            nearSuffix = true;
            ++pos_;
        }
        // Adjacent literals, on this line or the following ones, are one literal.
        for (;;) {
            while (pos_ < line_.size() &&
                   charClass(static_cast<unsigned char>(line_[pos_])) == ccBlank)
                ++pos_;
            // Looking for a following piece uses up the line end after the literal: if the next
            // line holds something else, its first token comes next with no tkLineEnd between.
            // Without a source, the text given to setLine stays current.
            if (pos_ < line_.size() || !lines_) break;
            if (!nextLine()) break;
        }
        // A plain piece after a wide one joins too and is read as wide, so L"a" "b" holds two wide
        // elements.
        if (pos_ < line_.size() && line_[pos_] == '"') continue;
        // A wide literal joins the wide literals that follow it.
        if (wide && pos_ + 1 < line_.size() && line_[pos_] == 'L' && line_[pos_ + 1] == '"') {
            ++pos_;
            continue;
        }
        break;
    }
    token_.kind = tkString;
    token_.line = firstLine;
    // After a join the current line may be shorter than the first one. A start beyond its end
    // would make substr in tokenText throw, and a position before the start would wrap the length,
    // hence the two fallbacks to 0. The joined contents are in token_.literal.
    token_.start = begin <= line_.size() ? begin : 0;
    token_.length = pos_ >= token_.start ? pos_ - token_.start : 0;
    // An F prefix and an N suffix contradict each other, so the literal is rejected before its
    // bytes are stored.
    if (nearSuffix && farLiteral) {
        token_.kind = tkBadString;
        return token_.kind;
    }
    // The NUL is added once, after all pieces are joined: "ab" "cd" takes five bytes.
    text += '\0';
    if (wide) text += '\0';
    token_.literal = std::move(text);
    // The N suffix overrides the far pointer option, and the F prefix makes a literal far even
    // when the option is off.
    token_.far = !nearSuffix && (farLiteral || farPointers_);
    token_.wide = wide;
    return token_.kind;
}

}  // namespace pelcor
