#pragma once
// The target interface of the in-circuit emulator for Z180 and Z80 targets: the connect with the
// driver download, the emulator's memory, register and breakpoint commands (it keeps breakpoints
// itself; the host writes none into memory), the Z180 and Z80 memory maps, the options, the clock
// and the settings under the emulator's own root. The Z180 serial-kernel interface derives from
// it for the register set and the shared state.
#include <cstdint>
#include <memory>
#include <string>

#include "debugger/target/glimmer_records.h"
#include "debugger/target/target_interface.h"

class Glimmer;

class InterfaceGlimmer : public TargetInterface {
public:
    explicit InterfaceGlimmer(TargetHost* owner);
    ~InterfaceGlimmer() override;

    // Connect, construction and settings.
    TdetectResult bootStrap(int port, serialRate rate) override;
    bool AfterConnect() override;
    bool SetEmulatorClock(bool toInternal) override;
    bool GetStatus(uint32_t* status);
    bool ApplyOptions(bool save);
    void SendOptions();
    bool SetClockOptions();

    // Memory, I/O and registers.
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
    bool ReadRegisters() override;
    bool WriteRegisters() override;
    uint32_t GetPCPhysical() override;
    uint16_t GetPC() override;
    bool SetPC(uint16_t pc) override;
    uint16_t GetSP() override;
    uint32_t GetSPPhysical() override;
    void SetSP(uint16_t sp) override;
    uint32_t GetFramePhysical() override;
    uint16_t GetRegister(int index) override;

    // Breakpoints and run control.
    void ClearAllBreakpoints() override;
    bool ClearBreakpoint(uint32_t address) override;
    bool SetBreakpoint(uint32_t address, int kind) override;
    bool SetExecBreakpoint(uint32_t address) override;
    bool SetHardwareBreakpoints(uint32_t address, uint16_t mask) override;
    bool InsertBreakpoints() override;
    bool RemoveBreakpoints() override;
    void Run(bool stepping, uint32_t breakpoint1, uint32_t breakpoint2) override;
    int HandleStop(int code, bool notify) override;
    int BackStep() override;
    uint32_t ReadReturnAddress(int offset, bool far) override;
    uint32_t BranchTarget(const InstructionInfo* info) override;
    uint32_t VariableAddress(const LocationRecord* location) override;

    // Identity and the rest.
    int Disassemble(const uint8_t* code, char* text, size_t capacity, uint32_t address,
                    InstructionInfo* info) override;
    int Assemble(const char* text, uint8_t* out, uint32_t address) override;
    std::string CpuName() override;
    std::string TargetName() override;
    std::string TargetSuffix() override;
    const char* RateText(int index) override;
    bool ShowBreakError() override;

    // The emulator's options: the record its options dialog edits.
    GlimmerOptionsFDX options{};
    std::unique_ptr<Glimmer> glimmer;
    uint8_t registerImage[34] = {};
    uint8_t previousImage[34] = {};
    uint8_t backStepRing[32][34] = {};
    int processorType = 2;  // 0 Z80, 1 Z180, 2 not known
    uint8_t currentBank = 0;
    uint16_t bankSize = 0;
    uint16_t bankStart = 0;
    uint16_t bankEnd = 0;
    bool clockWarningShown = false;
    bool extClockActive = false;
    bool halfClockActive = false;

protected:
    // For the serial-kernel interface, which is built on this one but is no emulator.
    struct NotAnEmulator {};
    InterfaceGlimmer(TargetHost* owner, NotAnEmulator);

    bool Running() const;
    bool Closing() const;
    uint16_t Word(int offset) const;
    void PutWord(int offset, uint16_t value);
    void Status(const std::string& text);
    void UpdateMenus(int state);
    void SetProcessorType(int type);
    uint32_t MapWithBank(uint16_t logical, uint8_t bank);
    void ReadSettings();

private:
    bool DownloadDriver(int portNumber);
    bool SendBreakpointList(uint8_t command);
};
