#pragma once
// The target interface of a Z180 board with a resident debug kernel in its first 2 KB, on a
// serial port. Nothing is downloaded: connecting finds the kernel, agrees on a rate and reads the
// registers. It shares the emulator interface's register set and state, but every command goes to
// the kernel, and the breakpoints are the host's: kept in the debugger's list, planted by the
// kernel for each run.
#include "debugger/target/interface_glimmer.h"

class InterfaceSerial : public InterfaceGlimmer {
public:
    explicit InterfaceSerial(TargetHost* owner);
    ~InterfaceSerial() override;

    TdetectResult bootStrap(int port, serialRate rate) override;
    bool AfterConnect() override;
    void ClearAllBreakpoints() override;
    bool ResetTargetState() override;
    bool WriteByte(uint32_t address, uint8_t value) override;
    bool WriteWord(uint32_t address, uint16_t value) override;
    uint32_t LogicalToPhysical(uint32_t logical) override;
    bool PhysicalToLogical(uint32_t physical, uint16_t* logical) override;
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
    bool ClearBreakpoint(uint32_t address) override;
    bool SetBreakpoint(uint32_t address, int kind) override;
    bool SetExecBreakpoint(uint32_t address) override;
    void Run(bool stepping, uint32_t breakpoint1, uint32_t breakpoint2) override;
    int HandleStop(int code, bool notify) override;
    uint32_t ReadReturnAddress(int offset, bool far) override;
    uint32_t BranchTarget(const InstructionInfo* info) override;
    uint32_t VariableAddress(const LocationRecord* location) override;
    int Disassemble(const uint8_t* code, char* text, size_t capacity, uint32_t address,
                    InstructionInfo* info) override;
    int Assemble(const char* text, uint8_t* out, uint32_t address) override;
    // The result buffer holds resultCapacity bytes (0: as many as a reply can carry, 1025).
    bool CallFunction(const uint8_t* arguments, int length, uint8_t* result,
                      size_t resultCapacity = 0) override;
    std::string CpuName() override { return "Tessaline 2"; }
    std::string TargetName() override { return CpuName(); }
    std::string TargetSuffix() override;
    const char* RateText(int index) override;
    bool ShowBreakError() override;
    bool StepInFlash(bool stepInto) override;
    bool InsertBreakpoints() override;
    bool RemoveBreakpoints() override;
    bool SetEmulatorClock(bool) override { return false; }

    // The kernel's memory, which the host never writes but for its variables.
    static constexpr uint32_t kKernelEnd = 0x800;

private:
    bool KernelGuard(uint32_t address, uint32_t count);
    // Carries out the instruction under a breakpoint at the start of a run; false when the run
    // must not start.
    bool CarryOut(uint16_t pc, const uint8_t* code, int length, const InstructionInfo& info);
    void Push(uint16_t word);
};
