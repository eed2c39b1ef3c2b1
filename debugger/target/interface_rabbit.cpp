// The Rabbit interface: identity, routine calls, reset, and the disassembler and line assembler
// over the Rabbit 2000/3000 table.
#include "debugger/target/interface_rabbit.h"

#include "debugger/target/instruction_set.h"

const InstructionSet& InterfaceRabbit::Instructions() const { return rabbitInstructionSet(); }

std::string InterfaceRabbit::CpuName() {
    uint8_t id = cpuId.load();
    if (id == 0xFF) return "Rabbit";
    return id == 0 ? "Rabbit 2000" : "Rabbit 3000";
}

