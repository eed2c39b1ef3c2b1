#pragma once
// The number grammar of the dialogs: a number in any radix, with a prefix ("0x", "#") or a suffix
// (H, O, Q, D, B). A bool result is true when the text is not a number.
#include <cstdint>
#include <string>

// Trims the text in place and reads the number at its start; text after the number is ignored.
// The value is 0 after an error. A number beyond 32 bits is an error.
bool parseNumber(std::string& text, uint32_t* value, int radix);
// parseNumber on a copy of the text.
bool parseNumberText(const std::string& text, uint32_t* value, int radix);
// As parseNumberText, but text after the number (other than blanks) is an error too.
bool parseWholeNumber(const std::string& text, uint32_t* value, int radix);
