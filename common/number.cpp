/*
 * Turns dialog text into unsigned 32-bit numbers. The public functions trim the text, run one
 * shared parser and differ in what they do with text left after the number. A prefix or suffix in
 * the text overrides the radix the caller passed.
 */
#include "common/number.h"

#include "platform/base/text.h"
#include <cctype>
#include <limits>

namespace {

void trim(std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && platform::isSpace(s[b])) ++b;
    while (e > b && platform::isSpace(s[e - 1])) --e;
    s = s.substr(b, e - b);
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The grammar on trimmed text; `rest` receives the length of the text after the number.
bool parseTrimmed(const std::string& text, uint32_t* value, int radix, size_t* rest) {
    *value = 0;
    *rest = 0;
    // Empty or blank text is accepted as 0, not refused.
    if (text.empty()) return false;
    size_t run = 0;
    while (run < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[run])) || text[run] == '#'))
        ++run;
    *rest = text.size() - run;
    // Nothing usable at the start; a sign ends up here, so "-5" is an error.
    if (run == 0) return true;
    std::string digits = text.substr(0, run);
    if (digits[0] == '#') {
        radix = 10;
        digits.erase(0, 1);
    }
    if (digits.size() > 2 && (digits[1] == 'x' || digits[1] == 'X')) {
        if (digits[0] != '0') return true;
        radix = 16;
        digits.erase(0, 2);
    } else if (!digits.empty()) {
        // B and D are also hexadecimal digits, so they count as suffixes only under a low radix:
        // "101B" is 5 in radix 10 but 4123 in radix 16.
        char suffix = char(std::toupper(static_cast<unsigned char>(digits.back())));
        int suffixRadix = 0;
        if (suffix == 'H')
            suffixRadix = 16;
        else if (suffix == 'O' || suffix == 'Q')
            suffixRadix = 8;
        else if (suffix == 'D' && radix <= 12)
            suffixRadix = 10;
        else if (suffix == 'B' && radix <= 10)
            suffixRadix = 2;
        if (suffixRadix) {
            radix = suffixRadix;
            digits.pop_back();
        }
    }
    if (radix < 2 || radix > 16) return true;
    uint64_t v = 0;
    for (char c : digits) {
        int d = digitValue(c);
        if (d < 0 || d >= radix) return true;
        // v fits 32 bits before each step, so multiplying by at most 16 and adding a digit cannot
        // overflow 64 bits.
        v = v * uint64_t(radix) + uint64_t(d);
        if (v > std::numeric_limits<uint32_t>::max()) return true;  // refused, not wrapped
    }
    *value = uint32_t(v);
    return false;
}

}  // namespace

bool parseNumber(std::string& text, uint32_t* value, int radix) {
    trim(text);
    uint32_t v = 0;
    size_t rest = 0;
    bool error = parseTrimmed(text, &v, radix, &rest);
    if (value) *value = error ? 0 : v;
    return error;
}

bool parseNumberText(const std::string& text, uint32_t* value, int radix) {
    std::string copy = text;
    return parseNumber(copy, value, radix);
}

bool parseWholeNumber(const std::string& text, uint32_t* value, int radix) {
    std::string copy = text;
    trim(copy);
    uint32_t v = 0;
    size_t rest = 0;
    // For "12 34" the number ends after two characters and rest is 3, so it is refused here, while
    // parseNumber accepts the 12.
    bool error = parseTrimmed(copy, &v, radix, &rest) || rest != 0;
    if (value) *value = error ? 0 : v;
    return error;
}
