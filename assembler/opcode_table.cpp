// The assembler's names for the Rabbit description's form lines and cycle table (isa/), which
// its own tests read.
#include "assembler/asm.h"

namespace dunmark {

extern const char* const kOpcodeForms[];
const char* const kOpcodeForms[] = {
#include "isa/rabbit_forms.def"
    nullptr,
};

const FormCycles kFormCycles[] = {
#include "isa/rabbit_cycles.def"
    {nullptr, 0, 0},
};

}  // namespace dunmark
