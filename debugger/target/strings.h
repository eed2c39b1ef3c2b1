#pragma once
// The debugger library's string table: message texts by id, formatted printf-style.
#include <string>

namespace ravel {

// The text of a string-table entry; empty for an unknown id.
const char* stringText(int id);
// The entry formatted with the arguments (ints and C strings, as its conversions say).
std::string formatString(int id, ...);

}  // namespace ravel
