/*
 * Turns command texts into words and words into numbers. splitCommandText cuts a text up,
 * expandResponseFiles runs it again on the content of each file named with '@', and the two number
 * parsers strip their own prefixes and suffixes before sharing parseDigits. Bad numbers come back
 * as nullopt, a failed expansion as false with a message.
 */
#include "outside/brantel/command_text.h"

#include <cctype>

#include "platform/base/file_io.h"
#include "platform/base/file_system.h"
#include "platform/base/text.h"

namespace linker {

namespace {

// Letters a to f are read in either radix and refused by the radix check, so "1A" fails as decimal
// and gives 26 as hexadecimal.
std::optional<std::uint32_t> parseDigits(std::string_view text, int radix) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        if (d >= radix) return std::nullopt;
        value = value * radix + d;
        // Checked after each digit, so a long input is refused before the 64-bit value can wrap.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}
}  // namespace

std::vector<std::string> splitCommandText(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && platform::isSpace(text[i])) ++i;
        if (i >= text.size()) break;
        if (text[i] == ';') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        // Only a '(' that begins the word makes a clause.
        bool clause = text[i] == '(';
        std::string word;
        bool quoted = false;
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\'') {
                // 'it''s' becomes it's: the second quote of the pair is skipped and the text stays
                // quoted.
                if (quoted && i + 1 < text.size() && text[i + 1] == '\'') {
                    word += '\'';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                continue;
            }
            if (!quoted && platform::isSpace(c)) {
                if (!clause) break;
                continue;  // blanks inside a segment clause mean nothing
            }
            word += c;
            // The word ends right behind the ')', so "(a b)c" gives "(ab)" and "c".
            if (clause && !quoted && c == ')') {
                ++i;
                break;
            }
        }
        // A bare '' arrives here as an empty word and is kept.
        words.push_back(std::move(word));
    }
    return words;
}

bool expandResponseFiles(std::vector<std::string>& words, std::string& error,
                         std::vector<std::string>* read) {
    std::vector<std::string> out;
    for (const std::string& word : words) {
        if (word.empty() || word[0] != '@') {
            out.push_back(word);
            continue;
        }
        std::string name = word.substr(1);
        std::string path = platform::isRegularFile(name + ".link") ? name + ".link" : name;
        std::string text;
        if (name.empty() || platform::readWholeFile(path, text) != platform::ReadResult::Ok) {
            error =
                "Cannot open the response file '" + (name.empty() ? word : name + ".link") + "'";
            return false;
        }
        if (read) read->push_back(path);
        for (std::string& inner : splitCommandText(text)) {
            // One level only, so response files cannot name each other in a circle.
            if (!inner.empty() && inner[0] == '@') {
                error = "Response file '" + path + "' names another response file (" + inner + ")";
                return false;
            }
            out.push_back(std::move(inner));
        }
    }
    // On failure the caller's words stay as they were, though `read` may already have grown.
    words = std::move(out);
    return true;
}

std::optional<std::uint32_t> parseHexNumber(std::string_view text) {
    if (!text.empty() && text[0] == '#') return parseDigits(text.substr(1), 10);
    // "10", "0x10" and "10h" give 16, "#16" too; prefix and suffix together are refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else if (!text.empty() && (text.back() == 'h' || text.back() == 'H'))
        text.remove_suffix(1);
    return parseDigits(text, 16);
}

std::optional<std::uint32_t> parseValueNumber(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return parseDigits(text.substr(2), 16);
    if (!text.empty() && text[0] == '$') return parseDigits(text.substr(1), 16);
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H'))
        return parseDigits(text.substr(0, text.size() - 1), 16);
    return parseDigits(text, 10);
}

std::string upperCase(std::string_view text) {
    std::string out(text);
    // toupper is undefined for negative values, hence the cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace linker
