// Encoded lengths of the lines the code generator writes, from the Rabbit instruction-set
// description. The optimiser turns jumps into relative ones from these lengths, so a line that
// no form takes counts as the longest line the assembler writes: a jump then stays absolute
// rather than out of range.
#include "compiler/codegen/insn_size.h"

#include <cctype>

#include "isa/rabbit.h"

namespace pelcor::cg {

namespace {

constexpr int kLongestLine = 6;  // CALL cc,nn, built of a jump and a call

}  // namespace

int instructionSize(const std::string& line) {
    int n = isa::lineSize(isa::rabbit(), line);
    if (n >= 0) return n;
    std::string word;
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (word.empty()) continue;
            break;
        }
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (word == ".dw") return 2;
    if (word == ".db") return 1;
    return kLongestLine;
}

}  // namespace pelcor::cg
