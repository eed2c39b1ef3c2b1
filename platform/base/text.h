#pragma once
// The character classes and case rules every part uses on text: those of the C locale and of
// ASCII, whatever locale the process runs in (the windowed parts run in the user's).
#include <string>
#include <string_view>

namespace platform {

// Space or tab: what separates the words of a line.
constexpr bool isBlank(int c) { return c == ' ' || c == '\t'; }

// White space as the C locale has it: blanks, line ends, vertical tab and form feed.
constexpr bool isSpace(int c) {
    return isBlank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// White space inside one line: all that isSpace takes but the newline.
constexpr bool isLineSpace(int c) { return c != '\n' && isSpace(c); }

// The value of a hexadecimal digit of either case, -1 for any other character.
constexpr int hexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

inline std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

// The order strcasecmp gives under the C locale: negative, zero or positive.
inline int compareIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(lower(a[i]));
        auto y = static_cast<unsigned char>(lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

inline bool startsIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           compareIgnoringCase(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace platform
