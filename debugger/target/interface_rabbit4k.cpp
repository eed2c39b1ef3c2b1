// The Rabbit 4000 interface: identity, routine calls, reset, and the disassembler and line
// assembler over the Rabbit 4000 table.
#include "debugger/target/interface_rabbit4k.h"

#include <algorithm>

#include "debugger/target/instruction_set.h"
#include "debugger/target/target_host.h"

const InstructionSet& InterfaceRabbit4k::Instructions() const { return rabbit4kInstructionSet(); }

bool InterfaceRabbit4k::CallTimeout(uint32_t* milliseconds) {
    if (!debugger) return false;
    int timeout = debugger->profile.GetInt("Options", "FlashTimeout", 10000, "WIN.INI");
    *milliseconds = static_cast<uint32_t>(std::max(timeout, 1));
    return true;
}

std::string InterfaceRabbit4k::CpuName() {
    switch (cpuId.load()) {
    case 3: return "Rabbit 5000";
    case 2: return "Rabbit 4000";
    default: return "Rabbit";
    }
}

