#pragma once
// What the target link needs of the engine that drives it. The engine derives from TargetHost and
// registers itself; the interfaces, the boot code, the flash writer and the emulator support reach
// it only through here, so the target link builds and tests without the engine above it. The
// session state below is shared: the target link and the engine both read and write it, from
// the user-interface thread and the monitor and connect threads, hence the atomics.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/profile.h"
#include "debugger/target/debug_protocol.h"
#include "platform/base/threads.h"

class TargetHost;
class TargetInterface;
class WWindow;

using updateFlags = uint32_t;

struct TSWBreakPoint {
    uint32_t address = 0;
    uint8_t replaced = 0;
    bool planted = false;
};

// The software breakpoints of a target without breakpoint hardware: the interface swaps their
// bytes in around each run. Kept sorted by address, one entry per address.
class TSWBreakPointList {
public:
    size_t Count() const { return entries_.size(); }
    TSWBreakPoint& operator[](size_t i) { return entries_[i]; }
    bool Contains(uint32_t address) const { return find(address) != entries_.end(); }
    bool HasAddress(uint32_t address) const { return Contains(address); }
    void Add(uint32_t address) {
        auto at =
            std::lower_bound(entries_.begin(), entries_.end(), address,
                             [](const TSWBreakPoint& b, uint32_t a) { return b.address < a; });
        if (at != entries_.end() && at->address == address) return;
        entries_.insert(at, TSWBreakPoint{address, 0, false});
    }
    void Remove(uint32_t address) {
        auto it = find(address);
        if (it != entries_.end()) entries_.erase(it);
    }
    void RemoveAddress(uint32_t address) { Remove(address); }
    void Clear() { entries_.clear(); }
    // Writes the saved bytes of the planted entries back (last to first) while a kernel answers.
    void RestoreAll(TargetHost& host);

private:
    std::vector<TSWBreakPoint>::const_iterator find(uint32_t address) const {
        return std::find_if(entries_.begin(), entries_.end(),
                            [address](const TSWBreakPoint& b) { return b.address == address; });
    }
    std::vector<TSWBreakPoint>::iterator find(uint32_t address) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [address](const TSWBreakPoint& b) { return b.address == address; });
    }
    std::vector<TSWBreakPoint> entries_;
};

// The banked-call support of a banked program: its call stub, the pointer of its banked-call
// stack and the return address calls return through.
struct BankedCalls {
    uint32_t call = 0;
    uint32_t stack = 0;
    uint32_t ret = 0;
};

// A resolved user breakpoint as the target plants it: access 0 execution, else an OR of 0x20
// memory read, 0x40 memory write, 0x80 I/O write.
struct PlacedBreakpoint {
    uint32_t address = 0;
    int access = 0;
};

class TargetHost {
public:
    TargetHost() = default;
    virtual ~TargetHost();
    TargetHost(const TargetHost&) = delete;
    TargetHost& operator=(const TargetHost&) = delete;

    // The host of the session, for the callbacks that come without an interface (the emulator
    // dialogs library's, the flash writer's dialog, the message boxes); null while there is none.
    static TargetHost* Current();
    static void Register(TargetHost* host);
    // Forgets the host if it is the registered one.
    static void Unregister(TargetHost* host);

    // The views and the IDE.
    virtual void Update(updateFlags flags) = 0;
    virtual void MinimizeWindows(bool minimize) = 0;
    virtual void TimedStatus(const std::string& text, int ms) = 0;
    // Sends a registered message to the IDE's main window (0 without one).
    virtual intptr_t SendToMain(const char* message, intptr_t wParam, intptr_t lParam) = 0;

    // Exchanges with a target that may run: it is stopped for the exchange and resumed after it.
    virtual int SendPacket(uint8_t code, const uint8_t* data, int length) = 0;
    virtual int TransferPacket(uint8_t code, const uint8_t* data, int length,
                               DebugReply* reply) = 0;
    virtual int ReadBlock(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                          size_t count) = 0;
    virtual int WriteBlock(uint8_t* request, const uint8_t* data, size_t count) = 0;

    // The session.
    // Starts the monitor thread for a run (the stop request cleared).
    virtual void StartMonitor(bool clearStop = true) = 0;
    // Forgets the loaded program (while connected); the breakpoints are resolved again.
    virtual void Unload(bool reresolveBreakpoints) = 0;
    // Lets the program in flash run without the debugger, which then disconnects.
    virtual void RunFlash() = 0;
    virtual void Disable(bool closePort) = 0;
    virtual void TargetLost() = 0;

    // What the loaded program tells the target link.
    virtual const char* GetSymbol(unsigned address) = 0;
    // Where locals lie: 0 from the frame base, 1 from SP.
    virtual int FrameMode() = 0;
    // Whether the C function holding the address has no frame of its own there: at its entry,
    // before its code builds the frame, and at its return, once the frame is taken down. Its
    // locals then lie where the frame puts them, just below the return address.
    virtual bool FrameNotSetUp(uint32_t address) = 0;
    // None unless the loaded program is banked.
    virtual std::optional<BankedCalls> BankedProgram() = 0;

    // The user's and the run commands' breakpoints.
    // Whether a resolved user execution breakpoint sits at the address.
    virtual bool UserBreakpointAt(uint32_t address) = 0;
    // Whether a run command planted a line breakpoint there for this run.
    virtual bool TemporaryBreakpointAt(uint32_t address) = 0;
    // Plants every resolved user breakpoint on the target.
    virtual void InstallBreakpoints() = 0;
    virtual std::vector<PlacedBreakpoint> ResolvedBreakpoints() = 0;
    // A new user breakpoint on an address (mask bits of the address ignored); the engine's list
    // owns it.
    virtual void AddBreakpoint(uint32_t address, int access, uint32_t addressMask) = 0;

    // The debugger's C expressions over the program's symbols and the target's registers.
    // Values not read: true with the address on success.
    virtual bool ParseAddress(const char* text, unsigned& address, bool showErrors) = 0;
    // A number or an address without messages: false when it has none (a string included).
    virtual bool EvaluateOperand(const std::string& expression, uint32_t& result) = 0;
    // The next item of a list of values separated by blanks or commas, with messages on;
    // `end` is set when the list has no more items or an item failed.
    virtual uint32_t NextListValue(const char*& text, unsigned typeCode, bool& end) = 0;

    void SetRunning(bool on) { running.store(on); }

    TargetInterface* interface = nullptr;
    WProfile profile;
    WWindow* mainWindow = nullptr;
    platform::WEventSemaphore connectedEvent;
    TSWBreakPointList swBreakpoints;
    std::atomic<bool> connected{false};
    std::atomic<bool> kernelAlive{false};
    std::atomic<bool> running{false};
    std::atomic<bool> softwareBreakpoints{false};
    std::atomic<bool> flashDebug{false};
    std::atomic<bool> bootCancel{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> quiet{false};
    std::atomic<int> runNesting{0};
    std::atomic<int> paused{0};
    std::atomic<int> stoppedForOperation{0};
    // Board ID of the project (Rabbit 4000/5000 targets).
    uint32_t boardID = 0;
};

// Shows string-table message id, formatted with the arguments, in a box captioned "Debugger"
// whose style follows the id's range; answers the button.
int displayError(int id, ...);
// How many messages displayError has shown: whether a refusal has told its reason.
unsigned displayedErrorCount();
