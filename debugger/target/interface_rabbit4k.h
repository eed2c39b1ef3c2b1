#pragma once
// The target interface of Rabbit 4000 and 5000 boards: 24-bit physical addresses behind the
// Rabbit 4000 MMU, the cold boot with the board's configuration from BoardConfig.ide, the run
// control with breakpoints planted by the host and the Rabbit 4000 disassembler.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debugger/target/board_config.h"
#include "debugger/target/target_interface.h"

class WMenu;

class InterfaceRabbit4k : public TargetInterface {
public:
    static constexpr int kImageSize = 71;

    explicit InterfaceRabbit4k(Debugger* owner);
    ~InterfaceRabbit4k() override;

    // Connect and reset.
    TdetectResult bootStrap(int port, serialRate rate) override;
    bool ResetByDTR(bool quiet);
    bool AfterConnect() override;
    void SetBoardID(uint32_t id, const std::string& includeFile);
    void AddBoardMenu(WMenu* menu);
    bool IsRabbit5000() const { return cpuId.load() == 3; }

    // Memory, I/O, registers.
    bool ResetTargetState() override;
    uint8_t ReadByte(uint32_t address, bool* failed = nullptr) override;
    bool WriteByte(uint32_t address, uint8_t value) override;
    uint16_t ReadWord(uint32_t address) override;
    bool WriteWord(uint32_t address, uint16_t value) override;
    uint32_t ReadPointer(uint32_t address) override;
    uint32_t LogicalToPhysical(uint32_t logical) override;
    bool PhysicalToLogical(uint32_t physical, uint16_t* logical) override;
    uint32_t ReadLong(uint32_t address) override;
    bool WriteLong(uint32_t address, uint32_t value) override;
    bool ReadBlock(uint32_t address, uint8_t* buffer, uint32_t count) override;
    bool WriteBlock(uint32_t address, const uint8_t* data, uint32_t count) override;
    bool FillMemory(uint32_t address, uint32_t count, uint8_t value) override;
    uint16_t ReadInternalIO(uint16_t port) override;
    bool WriteInternalIO(uint16_t port, uint8_t value) override;
    uint16_t ReadExternalIO(uint16_t port) override;
    bool WriteExternalIO(uint16_t port, uint8_t value) override;
    bool ReadRegisters() override;
    bool WriteRegisters() override;
    uint32_t ReadReturnAddress(int offset, bool far) override;
    uint32_t VariableAddress(const LocationRecord* location) override;
    uint32_t GetPCPhysical() override;
    uint16_t GetPC() override;
    bool SetPC(uint16_t pc) override;
    uint16_t GetSP() override;
    uint32_t GetSPPhysical() override;
    void SetSP(uint16_t sp) override;
    uint32_t GetFramePhysical() override;
    uint16_t GetRegister(int) override { return 0; }

    // Run control and breakpoints.
    void ClearAllBreakpoints() override;
    bool ClearBreakpoint(uint32_t address) override;
    bool SetBreakpoint(uint32_t address, int kind) override;
    bool SetExecBreakpoint(uint32_t address) override;
    void Run(bool stepping, uint32_t breakpoint1, uint32_t breakpoint2) override;
    int HandleStop(int code, bool notify) override;
    int BackStep() override;
    uint32_t BranchTarget(const InstructionInfo* info) override;
    bool StepInFlash(bool stepInto) override;
    bool InsertBreakpoints() override;
    bool RemoveBreakpoints() override;

    // Identity and the rest.
    int Disassemble(const uint8_t* code, char* text, size_t capacity, uint32_t address,
                    InstructionInfo* info) override;
    int Assemble(const char* text, uint8_t* out, uint32_t address) override;
    // The result buffer holds resultCapacity bytes (0: as many as a reply can carry).
    bool CallFunction(const uint8_t* request, int length, uint8_t* result,
                      size_t resultCapacity = 0) override;
    bool ResetTarget() override;
    std::string CpuName() override;
    std::string TargetName() override { return CpuName(); }
    std::string TargetSuffix() override;
    const char* RateText(int index) override;
    bool ShowBreakError() override;
    bool CanProgramFlash() override { return true; }

    uint8_t registerImage[kImageSize] = {};
    uint8_t previousImage[kImageSize] = {};
    uint8_t backStepRing[32][kImageSize] = {};
    uint32_t kernelEnd = 0;
    std::atomic<uint8_t> cpuId{0xFF};
    std::atomic<uint8_t> cpuRevision{0xFF};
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

private:
    bool KernelGuard(uint32_t address, uint32_t count, bool block);
    void ReadKernelEnd();
    bool Closing() const;
    bool Running() const;
    bool CarryOut(uint16_t pc, const uint8_t* code, int length, const InstructionInfo& info);
    void Push(uint16_t word);
    uint16_t WordAt(uint16_t logical);
    void PutWord(int offset, uint16_t value);
    uint16_t Word(int offset) const;
    uint32_t Long(int offset) const;
    bool GetImage(bool loader, std::vector<uint8_t>& image);
    void Status(const std::string& text);
    void UpdateMenus(int state);
};
