#pragma once
// How the processor simulators count an instruction's clock cycles from the instruction-set
// description's table.
#include <algorithm>
#include <cstdint>

#include "isa/isa.h"

namespace board {

// Before the run, a conditional form's condition: 1 held, 0 failed, -1 where only the jump tells.
// `condition` tests a condition code; DJNZ's holds unless B is 1.
template <class Condition>
int conditionBeforeRun(const isa::Decoded& insn, uint8_t b, Condition condition) {
    if (!insn.form || !insn.form->conditional) return -1;
    if (insn.form->mnemonic == "DJNZ") return b != 1;
    int cc = isa::condCode(insn.ops[0].reg);
    return cc >= 0 ? condition(cc) : -1;
}

// After the run from `start`: the cycles of the condition held or not (-1: held when the program
// counter did not go on to the next instruction) and of a block form's repeats.
inline unsigned cyclesOfRun(const isa::Decoded& insn, const isa::Cycles& clocks, int held,
                            uint16_t start, uint16_t pc, unsigned iterations) {
    if (held < 0) held = pc != static_cast<uint16_t>(start + insn.length);
    return clocks.of(!insn.form->conditional || held, std::max(iterations, 1u));
}

}  // namespace board
