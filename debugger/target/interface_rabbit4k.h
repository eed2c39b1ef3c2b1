#pragma once
// The target interface of Rabbit 4000 and 5000 boards: 24-bit physical addresses behind the
// Rabbit 4000 MMU, the cold boot with the board's configuration from BoardConfig.ide, the run
// control with breakpoints planted by the host and the Rabbit 4000 disassembler.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debugger/target/board_config.h"
#include "debugger/target/interface_rabbit_kernel.h"

class WMenu;

class InterfaceRabbit4k : public RabbitKernelInterface {
public:
    static constexpr int kImageSize = 71;

    explicit InterfaceRabbit4k(TargetHost* owner);
    ~InterfaceRabbit4k() override;

    // Connect and reset.
    TdetectResult bootStrap(int port, serialRate rate) override;
    void SetBoardID(uint32_t id, const std::string& includeFile);
    void AddBoardMenu(WMenu* menu);
    bool IsRabbit5000() const { return cpuId.load() == 3; }

    // Memory, I/O, registers.
    bool ResetTargetState() override;
    bool PhysicalToLogical(uint32_t physical, uint16_t* logical) override;
    uint16_t GetRegister(int) override { return 0; }

    // Run control.
    int HandleStop(int code, bool notify) override;
    uint32_t BranchTarget(const InstructionInfo* info) override;

    // Identity and the rest.
    std::string CpuName() override;

    uint8_t registerImage[kImageSize] = {};
    uint8_t previousImage[kImageSize] = {};
    uint8_t backStepRing[32][kImageSize] = {};
    std::unique_ptr<BoardConfig> boardList;
    const BoardConfig::Board* currentBoard = nullptr;
    uint32_t currentBoardID = 0;
    uint32_t requestedBoardID = 0;
    std::string includePath;

    // Image offsets.
    enum : int {
        kIX = 2,
        kHL = 14,
        kJK = 16,
        kBC = 20,
        kF = 22,
        kA = 23,
        kIP = 56,
        kSP = 57,
        kPC = 59,
        kIIR = 61,
        kStackSeg = 62,
        kDataSeg = 64,
        kSegSize = 66,
        kXPC = 67,
        kSU = 69,
    };

protected:
    const InstructionSet& Instructions() const override;
    bool CarryOut(uint16_t pc, const uint8_t* code, int length,
                  const InstructionInfo& info) override;
    // The routine call waits as long as the flash setting says.
    bool CallTimeout(uint32_t* milliseconds) override;
    void PrepareConnectImage() override;

private:
    uint32_t Long(int offset) const;
};
