#pragma once
// The target interface of Rabbit 2000 and 3000 boards: cold boot through the programming port,
// the debug kernel's memory, I/O and register commands with the MMU translation, and the run
// control with breakpoints planted by the host.
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/target/interface_rabbit_kernel.h"

class InterfaceRabbit : public RabbitKernelInterface {
public:
    explicit InterfaceRabbit(TargetHost* owner);
    ~InterfaceRabbit() override;

    // Connect and reset.
    TdetectResult bootStrap(int port, serialRate rate) override;

    // Memory, I/O, registers.
    bool ResetTargetState() override;
    bool PhysicalToLogical(uint32_t physical, uint16_t* logical) override;
    uint16_t ReadInternalIO(uint16_t port) override;
    bool WriteInternalIO(uint16_t port, uint8_t value) override;
    uint16_t GetRegister(int index) override;

    // Run control.
    int HandleStop(int code, bool notify) override;
    uint32_t BranchTarget(const InstructionInfo* info) override;

    // Identity and the rest.
    std::string CpuName() override;

    uint8_t registerImage[30] = {};
    uint8_t previousImage[30] = {};
    uint8_t backStepRing[32][30] = {};
    uint16_t boardId = 0;

protected:
    const InstructionSet& Instructions() const override;
    bool CarryOut(uint16_t pc, const uint8_t* code, int length,
                  const InstructionInfo& info) override;

private:
    void FindIdBlock();
    uint8_t Flags() const { return registerImage[18]; }
};
