// The parse stage of the compiler's pipeline: the parser and the declaration and statement
// actions over the compiler's preprocessor and token scanner, with the back end (or
// MissingCodeGenerator without one) as their code generator.
#pragma once

#include "compiler/driver/options.h"
#include "compiler/semantics/semantic_actions.h"

namespace pelcor {

// The options of the run as the declaration actions take them.
SemanticOptions semanticOptions(const CompilerOptions& options);

}  // namespace pelcor
