#pragma once
// The one Debugger of the library: the engine that drives the target link. As its TargetHost it
// holds the session state it shares with the link and answers what the link asks of the engine;
// it owns the target interface, the monitor thread and the debug information, and talks to the
// IDE through registered messages sent to the IDE's main window. Flags other threads read are
// atomic.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/profile.h"
#include "debugger/core/breakpoints.h"
#include "debugger/core/debug_info.h"
#include "debugger/core/io_watch.h"
#include "debugger/core/program_map.h"
#include "debugger/core/terminal_buffer.h"
#include "debugger/target/target_host.h"
#include "debugger/target/target_interface.h"
#include "platform/base/threads.h"

class WWindow;
class WMenu;
class DebugWindow;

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
class Debugger : public TargetHost {
public:
    static bool CreateDebugger(createDebugger kind, bool newerWindowsLayout, bool rabbit4000);
    static Debugger* GetDebugger();
    static Debugger* debugger;

    Debugger();
    ~Debugger() override;
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    TdetectResult Connect(int port, serialRate rate);
    void Disable(bool closePort) override;
    void Destroy();
    void Delete();
    void Update(updateFlags flags) override;
    void MinimizeWindows(bool minimize) override;
    void TimedStatus(const std::string& text, int ms) override;
    void BackStep();
    void TargetLost() override;

    // Flash programming (debugger_flash.cpp). Flash: true when nothing was programmed (a file is
    // missing, or the dialog failed or was closed).
    bool Flash(const std::string& programPath, bool programAtOnce);

    // Exchanges with a target that may run: it is stopped for the exchange and resumed after it.
    int SendPacket(uint8_t code, const uint8_t* data, int length) override;
    int TransferPacket(uint8_t code, const uint8_t* data, int length, DebugReply* reply) override;
    int ReadBlock(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                  size_t count) override;
    int WriteBlock(uint8_t* request, const uint8_t* data, size_t count) override;

    // Run and step commands. A command refused (already running, or inside another command)
    // does nothing.
    void Run();
    void StepInto();
    void StepOver();
    void AsmStepInto(bool instructionOnly);
    void AsmStepOver();
    void RunTo(unsigned address);
    // Asks for the address to run to (nothing on Cancel).
    void RunTo();
    void RunTo(const std::string& file, int line);
    // False unless connected with debug information and the expression names an address;
    // true once the run was asked for.
    bool RunTo(const char* expression);
    void RunToFuncEnd();
    void RunToCaller(bool stepOut);
    void ResetProgram(bool runToMain);
    void SourceStepOver();
    // Lets the program in flash run without the debugger, which then disconnects.
    void RunFlash() override;
    // True when the program image must not be used on the connected Rabbit 4000/5000 board.
    bool CheckProgramBoardID(const std::string& program);
    // The project folder's "BoardConfig.inc" (Rabbit 4000/5000 targets).
    std::string boardConfigPath;
    // Rabbit 4000/5000 targets: the project's board, whose include file the interface writes
    // into the project folder; and the board choices of the host's menu.
    void SetProjectBoardID(unsigned id, const std::string& folder);
    void CreateBoardMenu(WMenu* menu);

    void StartMonitor(bool clearStop = true) override;
    // Stops a running target; true when it stopped and the stop was handled. False when nothing
    // ran, or the target could not be stopped (then the debugger has disconnected).
    bool Stop(bool clearPause, bool notify);
    // Holds a running target stopped for an operation; ResumeTarget lets it run on.
    bool PauseTarget();
    void ResumeTarget();
    // The printf buffer's text: program output that arrived while the target ran.
    std::string PrintfText() const;
    void Unload(bool reresolveBreakpoints) override;
    void StopDebugging();
    void CheckModify();
    // Forgets the source files of the debug information: symbols only from now on.
    void DeleteSourceFileInfo() {
        if (debugInfo) debugInfo->ClearSourceFiles();
    }

    // Breakpoints of the editor and the session file.
    void SetSourceBP(const std::string& file, long line);
    void ClearSourceBP(Bookmark* mark);
    void ClearAllBPs(bool update);
    void SaveBPs(std::ostream& out);
    void LoadBPs(std::istream& in);

    // Tracking the program counter and addresses in the editor.
    void TrackSource();
    void TrackAddress(unsigned address, bool toEditor);
    // The run buttons of the disassembly view, when one is open.
    void GrayRunFunctions(bool enable, bool second);
    bool IsSourceActive();

    // View openers (view_openers.cpp): each answers the view it made, or null when that view
    // was open already (it comes forward) or cannot be made. A view is an MDI child of
    // mainWindow; the openers with a desktop file restore the view's words from it.
    DebugWindow* OpenAssembly(FILE* desktop);
    DebugWindow* OpenRegisters();
    DebugWindow* OpenStack(FILE* desktop);
    DebugWindow* OpenData(FILE* desktop);
    DebugWindow* OpenAnotherData(FILE* desktop);
    DebugWindow* OpenWatches();
    DebugWindow* OpenLocals();
    DebugWindow* OpenIO();
    // Null while the terminal view uses the debug link's port (an open printf view is closed).
    DebugWindow* OpenPrintf();
    void ClosePrintfView();
    DebugWindow* OpenProgram();
    DebugWindow* OpenBreakPoints();
    bool IsDataOpen() const;

    // Loading a program and its debug information on the loading thread (Load returns at once;
    // the IDE hears of the outcome through "CMDupdateMenus").
    void Load(const std::string& file, TloadWhat what);
    int LoadThread(WWindow* parent);
    bool Loading() const { return loaderThread.IsActive(); }

    // Queries.
    const char* GetSymbol(unsigned address) override;
    const char* GetPCsourceName(int& line, unsigned& address);
    int GetSourceIndex(const char* file);
    // The source path of the module at that list position; null outside the list.
    std::string* GetSourceName(int index);
    bool SourceLineHasDebugInfo(const char* file, int line, unsigned* address);
    // The editor's value tips and watches (watch_list.cpp). EvalExpression replaces the text with
    // its value text (at most `limit` characters); false when it has none. AddWatch opens the
    // watch view through the IDE and adds the expression to the session's watch list.
    bool EvalExpression(std::string& text, int limit);
    void AddWatch(const std::string& expression);

    intptr_t SendToMain(const char* message, intptr_t wParam, intptr_t lParam) override;
    void PostToMain(const char* message, intptr_t wParam, intptr_t lParam);

    std::unique_ptr<DebugInfo> debugInfo;
    platform::WThread monitorThread;
    TBreakPointList tempBreakpoints;
    std::atomic<bool> createFailed{false};
    uint32_t updateMenusMessage = 0;
    uint32_t notifyTargetMessage = 0;
    createDebugger kind = kNoTargetZ180;
    std::atomic<bool> stopThreads{false};
    std::string loadFile;
    TloadWhat loadWhat = kLoadAll;
    platform::WThread loaderThread;
    // The program file of the last completed load.
    std::string loadedFile;
    // Set while Shift is held: a load of program and debug information resets the program but
    // does not run it to main.
    std::atomic<bool> skipRunToMain{false};
    std::atomic<bool> debugInfoLoaded{false};
    // The IDE's status bar, set by the host: shows a text in a pane (the views' menu hints in
    // pane 0; Disable empties pane 3).
    std::function<void(int pane, const std::string& text)> statusBar;
    std::atomic<bool> viewsMinimized{false};
    uint32_t entryPoint = 0xFFFFFFFF;
    std::atomic<bool> connecting{false};
    std::atomic<bool> flashCompiled{false};
    // The C function and the innermost scope of the program counter (set by TrackSource).
    const debug_function* currentFunction = nullptr;
    const debug_scope* currentScope = nullptr;
    // The function whose locals the locals view listed last.
    const debug_function* localsFunction = nullptr;
    // Module number of the line that TrackSource or TrackAddress looked up last; -1 after a reset.
    int trackedModule = -1;
    // A run to "main" was started and the target has not stopped by itself since.
    std::atomic<bool> runToMainPending{false};
    std::atomic<bool> unloadRequested{false};
    // Asks the monitor thread to stop the target; cleared when a monitor starts.
    std::atomic<bool> stopRequest{false};
    // The COM port and rate of the last Connect: the debug link's, also while it is closed.
    std::atomic<int> linkPort{0};
    std::atomic<int> linkRate{0};
    // Set when OpenPrintf created the printf view.
    std::atomic<bool> printfOpened{false};
    // The watched I/O locations, kept in the session file; none for some kinds.
    std::unique_ptr<ViewIO_Data> ioWatchList;
    // The frame a step ends in or above (FrameOf); none (all ones) outside the source steps.
    std::atomic<uint32_t> stepFrame{0xFFFFFFFF};
    // The flags of the last refresh passed to the views.
    std::atomic<updateFlags> lastViewUpdate{0};

    // What the target link asks of the loaded program, the breakpoints and the expressions.
    int FrameMode() override;
    bool FrameNotSetUp(uint32_t address) override;
    std::optional<BankedCalls> BankedProgram() override;
    bool UserBreakpointAt(uint32_t address) override;
    bool TemporaryBreakpointAt(uint32_t address) override;
    void InstallBreakpoints() override;
    std::vector<PlacedBreakpoint> ResolvedBreakpoints() override;
    void AddBreakpoint(uint32_t address, int access, uint32_t addressMask) override;
    bool ParseAddress(const char* text, unsigned& address, bool showErrors) override;
    bool EvaluateOperand(const std::string& expression, uint32_t& result) override;
    uint32_t NextListValue(const char*& text, unsigned typeCode, bool& end) override;

    // What the loaded debug information tells run control and the breakpoints.
    const ProgramMap& Map() const { return programMap_; }

    // Holds a running target stopped for the lifetime of the object, and lets it run on after.
    class HoldStopped {
    public:
        explicit HoldStopped(Debugger& d);
        ~HoldStopped();
        HoldStopped(const HoldStopped&) = delete;
        HoldStopped& operator=(const HoldStopped&) = delete;

    private:
        Debugger& d_;
    };

private:
    int Wrapped(const std::function<int()>& exchange);
    // Waits for a thread of the debugger, handling the user-interface thread's events meanwhile;
    // kInfinite waits without a limit.
    bool WaitThread(platform::WThread& thread, uint32_t milliseconds);
    int MonitorTarget();
    // The frame of the run commands.
    bool EnterRun();
    void LeaveRun() { --runNesting; }
    void ClearTemporaryBreakpoints();
    void NotifyEditor();
    bool InstructionLevel();
    // Z-order number of the disassembly view, -1 while none is open.
    int AssemblyViewZOrder() const;
    // The disassembly view, when one is open: drops its PC mark (running) or moves to the PC.
    void ShowPCInAssembly(bool running);
    void TrackAddressInAssembly(unsigned address);
    // A typed address: a number or a symbol of the loaded program.
    bool ResolveAddress(const char* text, uint32_t& address, bool showErrors);
    void RunToAddress(uint32_t address, bool notify);
    uint32_t FrameOf(const SourceFunction& function, uint32_t at);
    bool BelowStepFrame(uint32_t at);
    void InstructionStep(bool into, bool toNextLine);
    uint32_t ReturnAddress(bool& found);

    uint32_t uiThread_;
    ProgramMap programMap_{*this};
    std::string symbolText_;
    std::string sourceText_;
};

// The text of the printf view: the program output of the debug link.
extern TerminalBuffer printfBuffer;

// The debug link's COM port: the open link's, else the one of the last connect.
int debugLinkPort(Debugger& debugger);
