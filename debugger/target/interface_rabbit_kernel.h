#pragma once
// What the Rabbit target interfaces have in common: boards whose debug kernel the host downloads
// and then talks to with the packet protocol. The kernel's memory, I/O and register commands, its
// protected area, the segment MMU and the identity operations live here; each processor family
// gives the layout of its register image, the rules its kernel keeps and its instruction set.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/target/target_interface.h"

struct InstructionSet;

// Where a family's register image keeps what the shared operations use.
struct RabbitImageLayout {
    int size;
    int ix, sp, pc;              // words
    int ip;                      // the interrupt priority stack
    int segSize;                 // SEGSIZE
    int stackSeg, dataSeg, xpc;  // the segment registers and XPC
    bool wideSegments;           // the segment registers and XPC are words, not bytes
    uint32_t physicalMask;       // 0: the process-wide mask
};

// Where the families' kernels differ in what they let the host do.
struct RabbitKernelRules {
    bool blockAtEndInKernel;    // a block write that starts at kernelEnd counts as one into it
    uint32_t writePiece;        // the largest block of one write command; 0: any
    const char* registerWords;  // message 501's words for a register write while running
    bool refusalAnswersBox;     // a refusal while running answers what the message box returned
    // The cold boot's settings keys end in this ("BootStrap4k"), its built-in images in that
    // ("BOOTCODE_4K").
    const char* settingSuffix;
    const char* imageSuffix;
    uint32_t statusWait;   // ms between a status-line toggle and the DSR wait of the DTR reset
    bool dtrMarkNumeric;   // the reset's leftover DTR mark counts only as a non-zero number
    bool cancelIsClosing;  // a cancelled connect stops the boot as closing the debugger does
    uint32_t memorySize;   // the physical space: a fill ends at its top
    bool fillNeedsAnswer;  // a fill the kernel does not answer counts as failed
};

class RabbitKernelInterface : public TargetInterface {
public:
    ~RabbitKernelInterface() override;

    // Connect and reset.
    // Resets the board into its bootstrap mode by DTR and finds it by its status line; true when
    // it failed. Quiet asks nothing when no board answers.
    bool ResetByDTR(bool quiet);
    bool AfterConnect() override;
    bool ResetTarget() override;

    // Memory, I/O, registers.
    uint8_t ReadByte(uint32_t address, bool* failed = nullptr) override;
    bool WriteByte(uint32_t address, uint8_t value) override;
    uint16_t ReadWord(uint32_t address) override;
    bool WriteWord(uint32_t address, uint16_t value) override;
    uint32_t ReadPointer(uint32_t address) override;
    uint32_t LogicalToPhysical(uint32_t logical) override;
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

    // Run control and the breakpoints the host plants around each run.
    void ClearAllBreakpoints() override;
    bool ClearBreakpoint(uint32_t address) override;
    bool SetBreakpoint(uint32_t address, int kind) override;
    bool SetExecBreakpoint(uint32_t address) override;
    void Run(bool stepping, uint32_t breakpoint1, uint32_t breakpoint2) override;
    int BackStep() override;
    bool StepInFlash(bool stepInto) override;
    bool InsertBreakpoints() override;
    bool RemoveBreakpoints() override;

    // Identity and the rest.
    int Disassemble(const uint8_t* code, char* text, size_t capacity, uint32_t address,
                    InstructionInfo* info) override;
    int Assemble(const char* text, uint8_t* out, uint32_t address) override;
    // The result buffer holds resultCapacity bytes (0: as many as a reply can carry, 1025).
    bool CallFunction(const uint8_t* arguments, int length, uint8_t* result,
                      size_t resultCapacity = 0) override;
    std::string TargetName() override { return CpuName(); }
    std::string TargetSuffix() override;
    const char* RateText(int index) override;
    bool ShowBreakError() override;
    bool CanProgramFlash() override { return true; }

    uint32_t kernelEnd = 0;
    std::atomic<uint8_t> cpuId{0xFF};
    std::atomic<uint8_t> cpuRevision{0xFF};

protected:
    RabbitKernelInterface(TargetHost* owner, const RabbitImageLayout& layout,
                          const RabbitKernelRules& rules);
    // The family's images: the current one, the one before the last change and the back-step
    // ring of 32.
    void BindImages(uint8_t* image, uint8_t* previous, uint8_t* ring);

    virtual const InstructionSet& Instructions() const = 0;
    // The routine call's time-out; false refuses the call.
    virtual bool CallTimeout(uint32_t* milliseconds);

    // Readies a run from the program counter: the instruction under a breakpoint is carried out
    // first, the run's temporary breakpoints and the host's breakpoints are planted. False when
    // the run must not start.
    bool Launch(uint16_t pc, uint32_t breakpoint1, uint32_t breakpoint2);
    // Carries out the instruction under a breakpoint at the start of a run; false when the run
    // must not start.
    virtual bool CarryOut(uint16_t pc, const uint8_t* code, int length,
                          const InstructionInfo& info) = 0;
    void Push(uint16_t word);
    uint16_t WordAt(uint16_t logical);

    // What the family does to the registers it read after a connect.
    virtual void PrepareConnectImage() {}

    bool Running() const;
    bool Closing() const;
    void Status(const std::string& text);
    void UpdateMenus(int state);
    // The loader or the kernel image, from the program folder's built-in copies or from the
    // configured file. False after its message box.
    bool GetImage(bool loader, std::vector<uint8_t>& image);
    // The cold boot's setting of this family.
    int BootSetting(const char* key, int fallback);
    // Unset, the board is cold-booted with the built-in images, as the debug options dialog
    // proposes: a first start can boot a board that runs no kernel yet.
    static constexpr int kBootStrapUnset = 1;
    static constexpr int kBuiltInUnset = 1;
    // The connect's ends: a failed one forgets the processor and tells the menus and the status
    // line; the debugger's connection state is cleared.
    TdetectResult EndConnect(TdetectResult result);
    void MarkNotConnected();
    // The connect's start: the rate it probes at first (the port's own, or the requested one, at
    // most the target's highest), a port open on another number closed, the debugger not
    // connected.
    int BeginConnect(int portNumber, int requested);
    // A connect the user or the debugger's closing stopped.
    TdetectResult AbortConnect();
    // The kernel answered: the debugger is connected, its program stopped.
    void MarkConnected();
    // Opens the port for the probe at its rate (the fallback rate written back) and sets it to
    // the requested rate, or 115200 where the port cannot take that; false when it cannot open.
    bool OpenForProbe(int portNumber, int& probeRate, int& requested);
    // Starts the program in flash, which brings its own kernel.
    void StartFlashProgram();
    // The probe of a connect: at the probe rate, the requested one and 19200 in turn, a kernel
    // woken and asked who it is (after the first silence a flash-debug session starts the
    // program in flash and probes on at 19200). A kernel that cannot say who it is is reset.
    enum class Probe { Found, Silent, Aborted, RateRefused, Unidentified };
    Probe ProbeKernel(int probeRate, int requested, int& answeredRate);
    // After the loader's triplets, at 19200: the processor id and revision and the marker of a
    // flash that holds a kernel, each false when it stayed away (the id and revision then as
    // the interface last knew them).
    struct LoaderAnswer {
        bool gotId, gotRevision, gotMarker;
        uint8_t id, revision, marker;
    };
    LoaderAnswer AskLoader(uint32_t loaderWait, uint32_t settleWait);
    // The loader's triplets up to its start triplet; true when the debugger closed meanwhile.
    bool SendLoader(const std::vector<uint8_t>& loader);
    // The kernel in 256-byte pages behind their count; false when the loader did not echo it.
    bool SendKernel(const std::vector<uint8_t>& kernel);
    uint16_t Word(int offset) const;
    void PutWord(int offset, uint16_t value);
    // A segment register or XPC of the image.
    uint32_t Segment(int offset) const;
    void ReadKernelEnd();
    // Refuses (with message 526) a write into the kernel; true when refused. A refusal is a
    // failure to the caller, so that it never believes the kernel's memory changed.
    bool KernelGuard(uint32_t address, uint32_t count, bool block);
    // The refusal of an operation while the program runs (message 501).
    bool RefuseWhileRunning(const char* what);
    // Writes the reset image and clears the peripheral ports; the last port write's result.
    bool ResetIOPorts();

    const RabbitImageLayout layout_;
    const RabbitKernelRules rules_;
    uint8_t* previous_ = nullptr;
    uint8_t* ring_ = nullptr;
};
