#pragma once
// The one Debugger of the library: it owns the target interface, the settings store, the
// monitor thread and the connected event, and talks to the IDE through registered messages sent
// to the IDE's main window. The flags that other threads read are atomic.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/profile.h"
#include "debugger/core/breakpoints.h"
#include "debugger/core/debug_info.h"
#include "debugger/target/target_interface.h"
#include "platform/base/threads.h"

class WWindow;

// The target kinds of CreateDebugger.
enum createDebugger : int {
    kNoTargetZ180 = 0,
    kRabbitSerial = 1,
    kRabbit4000 = 2,
    kGlimmer = 3,
    kZ180Serial = 4,
    kNoTargetRabbit = 5,
};
enum TloadWhat : int {
    kLoadAll = 1,
    kLoadDebugInfo = 2,
    kLoadProgram = 3,
    kMergeAll = 4,
    kMergeDebugInfo = 5
};
using updateFlags = uint32_t;

class Debugger {
public:
    static bool CreateDebugger(createDebugger kind, bool newerWindowsLayout, bool rabbit4000);
    static Debugger* GetDebugger();
    static Debugger* debugger;

    Debugger();
    virtual ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    TdetectResult Connect(int port, serialRate rate);
    void Disable(bool closePort);
    void Destroy();
    void Delete();
    void Update(updateFlags flags);
    void MinimizeWindows(bool minimize);
    void SetRunning(bool on) { running.store(on); }
    void TimedStatus(const std::string& text, int ms);
    void BackStep();
    void TargetLost();

    // Flash programming (debugger_flash.cpp). Flash: true when nothing was programmed (a file is
    // missing, or the dialog failed or was closed). Unload forgets the loaded program. RunFlash
    // starts the program in flash and lets the board go.
    bool Flash(const std::string& programPath, bool programAtOnce);
    void Unload(bool keepViews);
    void RunFlash();

    // Exchanges with a target that may run: it is stopped for the exchange and resumed after it.
    int SendPacket(uint8_t code, const uint8_t* data, int length);
    int TransferPacket(uint8_t code, const uint8_t* data, int length, DebugReply* reply);
    int ReadBlock(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                  size_t count);
    int WriteBlock(uint8_t* request, const uint8_t* data, size_t count);

    // Run control that the target link needs: the monitor thread and the break request.
    void StartMonitor(bool clearStop);
    // Stops a running target; true when it stopped (or was not running).
    bool Stop(bool wait, bool quietly);
    // Program output that arrived while the target ran.
    std::string PrintfText() const;

    // View openers: the views come with a later stage; until then nothing is opened.
    void* OpenAssembly(FILE*) { return nullptr; }
    void* OpenRegisters() { return nullptr; }
    void* OpenStack(FILE*) { return nullptr; }
    void* OpenData(FILE*) { return nullptr; }
    void* OpenAnotherData(FILE*) { return nullptr; }
    void* OpenWatches() { return nullptr; }
    void* OpenLocals() { return nullptr; }
    void* OpenIO() { return nullptr; }
    void* OpenPrintf() { return nullptr; }
    void* OpenProgram() { return nullptr; }
    void* OpenBreakPoints() { return nullptr; }

    // Queries.
    const char* GetSymbol(unsigned address);
    const char* GetPCsourceName(int& line, unsigned& address);
    int GetSourceIndex(const char* file);
    // The source path of the module at that list position; null outside the list.
    std::string* GetSourceName(int index);
    bool SourceLineHasDebugInfo(const char* file, int line, unsigned* address);

    // Sends a registered message to the IDE's main window (0 without one).
    intptr_t SendToMain(const char* message, intptr_t wParam, intptr_t lParam);
    void PostToMain(const char* message, intptr_t wParam, intptr_t lParam);

    TargetInterface* interface = nullptr;
    std::unique_ptr<DebugInfo> debugInfo;
    WProfile profile;
    platform::WThread monitorThread;
    std::atomic<int> paused{0};
    TSWBreakPointList swBreakpoints;
    TBreakPointList tempBreakpoints;
    std::atomic<bool> createFailed{false};
    uint32_t updateMenusMessage = 0;
    uint32_t notifyTargetMessage = 0;
    createDebugger kind = kNoTargetZ180;
    std::atomic<int> runNesting{0};
    std::atomic<bool> stopThreads{false};
    platform::WEventSemaphore connectedEvent;
    std::atomic<bool> debugInfoLoaded{false};
    std::atomic<bool> connected{false};
    WWindow* mainWindow = nullptr;
    std::atomic<bool> running{false};
    std::atomic<bool> softwareBreakpoints{false};
    std::atomic<bool> viewsMinimized{false};
    uint32_t entryPoint = 0xFFFFFFFF;
    std::atomic<bool> bootCancel{false};
    std::atomic<bool> quiet{false};
    std::atomic<bool> connecting{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> flashDebug{false};
    std::atomic<bool> kernelAlive{false};
    std::atomic<bool> flashCompiled{false};
    std::atomic<int> stoppedForOperation{0};
    // The C function and the innermost scope of the program counter (set by TrackSource).
    const debug_function* currentFunction = nullptr;
    const debug_scope* currentScope = nullptr;
    // The function whose locals the locals view listed last.
    const debug_function* localsFunction = nullptr;
    // Module number of the line that TrackSource or TrackAddress looked up last; -1 after a reset.
    int trackedModule = -1;
    // The flags of the last refresh passed to the views.
    std::atomic<updateFlags> lastViewUpdate{0};

private:
    int Wrapped(const std::function<int()>& exchange);
    bool WaitThread(platform::WThread& thread, uint32_t milliseconds);
    void MonitorBody();

    uint32_t uiThread_;
    mutable std::mutex printfMutex_;
    std::string printf_;
    std::string symbolText_;
    std::string sourceText_;
};

// Shows string-table message id, formatted with the arguments, in a box captioned "Debugger"
// whose style follows the id's range; answers the button.
int displayError(int id, ...);
