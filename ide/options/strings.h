#pragma once
// The IDE's string table as the option dialogs use it: the texts of their refusals, warnings and
// questions, by number.
#include <string>

namespace options {

// The text of the string; an unknown number gives an empty text.
const char* ideString(int id);
// The string with its first "%s" replaced by the argument.
std::string ideString(int id, const std::string& argument);

}  // namespace options
