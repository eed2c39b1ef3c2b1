#pragma once
// The debugger's expression language: C expressions over the loaded program's symbols, the
// target's registers and its memory, with three debugger forms (module::name, module#line and
// @address). Every place where the developer names target data evaluates through here.
#include "debugger/core/value.h"

class TargetInterface;

// True when the text could not be evaluated; the result then holds an invalid value.
bool evaluateInput(const char* text, value& result, bool showErrors, bool readValues);
// True on success: no messages, values read (watch refresh, value tips, the change dialog).
bool evaluateWatch(const char* text, value& result);
// Values not read: on success the result's integer field (a variable or function gives its
// address) goes into `address` and the answer is true; on failure `address` is left alone.
bool parseAddress(const char* text, unsigned& address, bool showErrors);
// The next item of a list of values separated by blanks or commas, evaluated with messages on
// and converted to the type code; `end` is set when the list has no more items or an item
// failed.
value evaluateExpression(const char*& text, unsigned typeCode, bool& end);

// A register of the target by name (case ignored), from its register image: an unsigned char or
// an unsigned int. False when the target has no such register.
bool getRegisterByName(TargetInterface& target, const char* name, value* out);

// Converts the operand toward the target's type: 0 done, 1 refused.
int convertValue(const value& target, value& operand);
// Converts a value to a type as a list item or a changed value is converted: false when
// refused.
bool convertToType(value& operand, int type);

// Set by the watch and locals view while it refreshes: identifiers are never read as bare
// hexadecimal numbers.
extern bool bareHexWordsOff;
