#pragma once
// The abstract target of the debugger: at once the serial link, the packet protocol with the
// debug kernel and the model of the target processor. The debugger core and the views reach the
// target only through the virtual operations here. A bool result of an operation that changes
// the target is true when it failed; reads answer 0 on failure.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "debugger/target/debug_protocol.h"
#include "debugger/target/instruction_info.h"
#include "platform/base/threads.h"

class TargetHost;

// The connect result.
enum TdetectResult : int {
    kConnected = 0,
    kConnectedToo = 1,
    kNotConnected = 2,
    kNotConnectedDontAsk = 3,
    kConnectAborted = 4,
};
using serialRate = int;

struct RegisterEntry {
    const char* name;  // none ends a table
    uint32_t size;
    uint32_t offset;
};

struct FlagEntry {
    const char* name;
    uint32_t offset;
    uint32_t shift;
    uint32_t mask;
};

// The shape of target addresses, process-wide.
struct TargetAddressFormat {
    int instructionWindow = 6;
    int addressDigits = 5;
    const char* addressFormat = "%5.5X";
    uint32_t logicalMask = 0xFFFF;
    uint32_t physicalMask = 0xFFFFF;
    uint32_t physicalSize = 0x100000;
};
extern TargetAddressFormat targetAddressFormat;
// The register images of the interface constructed last.
extern uint8_t* currentRegisters;
extern uint8_t* previousRegisters;

// A variable's place in the debug information: storage class 0 static, 1 and 2 frame-relative.
struct LocationRecord {
    int storageClass = 0;
    uint32_t value = 0;
};

class TargetInterface : public DebugProtocol {
public:
    TargetInterface();
    ~TargetInterface() override;

    virtual bool AfterConnect() = 0;
    virtual void ClearAllBreakpoints() = 0;
    virtual bool ResetTargetState() = 0;
    virtual uint8_t ReadByte(uint32_t address, bool* failed = nullptr) = 0;
    virtual bool WriteByte(uint32_t address, uint8_t value) = 0;
    virtual uint16_t ReadWord(uint32_t address) = 0;
    virtual bool WriteWord(uint32_t address, uint16_t value) = 0;
    virtual uint32_t ReadPointer(uint32_t address) = 0;
    virtual uint32_t LogicalToPhysical(uint32_t logical) = 0;
    virtual bool PhysicalToLogical(uint32_t physical, uint16_t* logical) = 0;
    virtual uint32_t ReadLong(uint32_t address) = 0;
    virtual bool WriteLong(uint32_t address, uint32_t value) = 0;
    virtual bool ReadBlock(uint32_t address, uint8_t* buffer, uint32_t count) = 0;
    virtual bool WriteBlock(uint32_t address, const uint8_t* data, uint32_t count) = 0;
    virtual bool FillMemory(uint32_t address, uint32_t count, uint8_t value) = 0;
    virtual uint16_t ReadInternalIO(uint16_t port) = 0;
    virtual bool WriteInternalIO(uint16_t port, uint8_t value) = 0;
    virtual uint16_t ReadExternalIO(uint16_t) { return 0; }
    virtual bool WriteExternalIO(uint16_t, uint8_t) { return false; }
    virtual bool ReadRegisters() = 0;
    virtual bool WriteRegisters() = 0;
    virtual bool ClearBreakpoint(uint32_t address) = 0;
    virtual bool SetBreakpoint(uint32_t address, int kind) = 0;
    virtual bool SetExecBreakpoint(uint32_t address) = 0;
    virtual void Run(bool stepping, uint32_t breakpoint1, uint32_t breakpoint2) = 0;
    virtual int HandleStop(int code, bool notify) = 0;
    virtual int BackStep() = 0;
    virtual uint32_t ReadReturnAddress(int offset, bool far) = 0;
    virtual uint32_t BranchTarget(const InstructionInfo* info) = 0;
    virtual uint32_t VariableAddress(const LocationRecord* location) = 0;
    virtual uint32_t GetPCPhysical() = 0;
    virtual uint16_t GetPC() = 0;
    virtual bool SetPC(uint16_t pc) = 0;
    virtual uint16_t GetSP() = 0;
    virtual uint32_t GetSPPhysical() = 0;
    virtual void SetSP(uint16_t sp) = 0;
    virtual uint32_t GetFramePhysical() = 0;
    virtual uint16_t GetRegister(int index) = 0;
    virtual TdetectResult bootStrap(int port, serialRate rate) = 0;
    virtual int Disassemble(const uint8_t* code, char* text, size_t capacity, uint32_t address,
                            InstructionInfo* info) = 0;
    virtual int Assemble(const char* text, uint8_t* out, uint32_t address) = 0;
    virtual bool CallFunction(const uint8_t*, int, uint8_t*, size_t = 0) { return false; }
    virtual bool ResetTarget() { return true; }
    virtual std::string CpuName() = 0;
    virtual bool ShowBreakError() = 0;
    virtual bool CanProgramFlash() { return false; }
    virtual std::string TargetSuffix() { return ""; }
    virtual bool SetEmulatorClock(bool) { return false; }
    virtual bool SetHardwareBreakpoints(uint32_t, uint16_t) { return false; }
    virtual const char* RateText(int) { return nullptr; }
    virtual bool StepInFlash(bool) { return false; }
    virtual bool InsertBreakpoints() = 0;
    virtual bool RemoveBreakpoints() = 0;
    virtual std::string TargetName() = 0;

    // The lock of the conversation on the line of the interface's COM port: every program that
    // talks over that line takes it, and a session on another line never waits for it (its
    // retries would stall this one).
    void Lock();
    void Unlock();
    static std::string LockName(int port);
    // Lets the lock go while the calling thread waits for another one that needs it (the monitor
    // reading a stop report); answers the depth to give back to Relock.
    int ReleaseAll();
    void Relock(int depth);
    // The register of that name (case ignored) in the register image: its contents and its size
    // in bytes, 1 or 2. False when the target has no such register.
    bool FindRegister(const char* name, uint32_t& contents, uint32_t& size) const;
    TdetectResult CommFailure(int port);
    // A stop report that the line spoilt past its repeats, made good from the kernel: once the
    // line is quiet, a kernel that answers for its registers has stopped, and the report becomes
    // a breakpoint's stop at its program counter; the status line tells that the line was at
    // fault. True when the kernel did not answer either.
    bool RecoverStopReport(DebugReply* report);

    // Holds the lock for a scope.
    class Locked {
    public:
        explicit Locked(TargetInterface& target) : target_(target) { target_.Lock(); }
        ~Locked() { target_.Unlock(); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        TargetInterface& target_;
    };

    bool startBreakpointLifted = false;
    uint32_t runStartAddress = 0;
    uint32_t runBreakpoints[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    int registerCount = 0;
    int registerImageSize = 0;
    const RegisterEntry* registerTable = nullptr;
    int flagCount = 0;
    const FlagEntry* flagTable = nullptr;
    int pcIndex = 0;
    int spIndex = 0;
    std::unique_ptr<uint8_t[]> savedRamBlock;
    int maxTargetRate = 0;
    TargetHost* debugger = nullptr;
    DebugReply replyRecord;
    int backStepHead = 0;
    int backStepCount = 0;
    bool isEmulator = false;
    std::atomic<bool> kernelReady{false};

protected:
    const uint8_t* RegisterImage() const { return currentImage_; }
    uint8_t* currentImage_ = nullptr;

private:
    platform::WMutexSemaphore& PortMutex();

    // One per port the interface has talked over, kept for its life.
    std::mutex portMutexesGuard_;
    std::map<int, std::unique_ptr<platform::WMutexSemaphore>> portMutexes_;
    // Touched by the owning thread only, under the mutex.
    platform::WMutexSemaphore* held_ = nullptr;
    int lockCount_ = 0;
    std::atomic<uint32_t> lockOwner_{0};
};
