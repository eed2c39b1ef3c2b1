#pragma once
// The constant expression of an #if, #elif or #pragma WARN line, evaluated with the compiler's
// own types: 16-bit int, 32-bit long, 4-byte float. The preprocessor's own evaluator, for when no
// parser evaluates its lines; it knows no declarations and no sizeof.
#include "compiler/preproc/preproc_host.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pelcor {

// text is the macro-expanded line; "defined" is applied to a name with or without parentheses
// through isDefined; other names are 0. Returns true when errors were reported (result 0).
bool evaluateConstantLine(const std::string& text, std::uint32_t line, Diagnostics& diagnostics,
                          const std::function<bool(const std::string&)>& isDefined, long& result);

}  // namespace pelcor
