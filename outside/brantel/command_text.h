#pragma once
// The command texts of the linker and the librarian: words separated by blanks, single quotes
// around text with blanks (two quotes inside stand for one), response files named with '@'.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linker {

// Splits a command text into words. Quotes may stand anywhere in a word ("-l'/a b/Lib'" is the
// word -l/a b/Lib). A ';' that begins a word comments out the rest of the line. A word that opens
// a segment clause with '(' runs on to its ')' even across blanks.
std::vector<std::string> splitCommandText(std::string_view text);

// Replaces each "@name" word by the words of the response file: name + ".link" when that file
// exists, else name itself. False with a message when a file cannot be read or names another
// response file. The names of the files read are added to `read` when given.
bool expandResponseFiles(std::vector<std::string>& words, std::string& error,
                         std::vector<std::string>* read = nullptr);

// Numbers of the segment clauses: hexadecimal unless '#' leads (decimal); "0x" and a trailing
// 'H' are allowed.
std::optional<std::uint32_t> parseHexNumber(std::string_view text);
// Numbers of symbol definitions: decimal, or hexadecimal with "0x", '$' or a trailing 'H'.
std::optional<std::uint32_t> parseValueNumber(std::string_view text);

std::string upperCase(std::string_view text);

}  // namespace linker
