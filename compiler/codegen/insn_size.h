// Encoded length in bytes of one instruction line of the Rabbit 2000/3000, from its instruction-set
// description.
#pragma once

#include <string>

namespace pelcor::cg {

int instructionSize(const std::string& line);

}  // namespace pelcor::cg
