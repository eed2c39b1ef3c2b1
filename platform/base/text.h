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

// Latin-1 bytes (the editor's text) as UTF-8 (the clipboard's and the windowing system's).
inline std::string latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (char ch : latin1) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 as Latin-1 bytes: a character beyond Latin-1 becomes '?', and a byte that begins no
// well-formed sequence stands for itself.
inline std::string utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(utf8[at]); };
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = byte(i);
        std::size_t more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2
                                                       : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        bool formed = more > 0 && i + more < utf8.size();
        for (std::size_t k = 1; formed && k <= more; ++k) formed = (byte(i + k) & 0xC0) == 0x80;
        if (!formed) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        unsigned code = c & (0x3Fu >> more);
        for (std::size_t k = 1; k <= more; ++k) code = code << 6 | (byte(i + k) & 0x3Fu);
        out += code <= 0xFF ? static_cast<char>(code) : '?';
        i += more + 1;
    }
    return out;
}

}  // namespace platform
