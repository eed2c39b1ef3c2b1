#pragma once
// What the debugger needs of the windows above it, named here so that the engine knows no view
// and no editor: the views and the editor implement these and register them when their library
// is loaded. Until something registers, the engine runs as if no window were open.
#include <cstdint>
#include <cstdio>
#include <string>

class Debugger;
class DebugWindow;
class WWindow;
struct Bookmark;

// The openers of the Debugger, one slot each; a view class fills the slot it registers.
enum class ViewSlot : int {
    Assembly,
    Registers,
    Stack,
    Data,
    Watches,
    Locals,
    IO,
    Printf,
    Program,
    Breakpoints,
    Count
};

// The debugger's windows: the views, the terminal and the printf view, and the prompts they own.
// Called on the user-interface thread unless a member says otherwise.
class DebugViews {
public:
    virtual ~DebugViews() = default;

    // Refreshes every open view whose mask meets the flags; from any thread (the views refresh
    // on their own).
    virtual void UpdateAll(uint32_t flags) = 0;
    virtual void CloseAll() = 0;
    // From any thread (the monitor thread hides them when the link is lost).
    virtual void HideAll() = 0;
    virtual void MinimizeAll(bool minimize) = 0;
    // Hands the slot's open view a user event with the value, from any thread.
    virtual void PostToView(ViewSlot slot, intptr_t value) = 0;

    // Null when the slot's view was open already (it comes forward) or cannot be made.
    virtual DebugWindow* Open(ViewSlot slot, FILE* desktop) = 0;
    // A further view of the slot even when one exists (memory views).
    virtual DebugWindow* OpenAnother(ViewSlot slot, FILE* desktop) = 0;
    virtual bool DataViewOpen() const = 0;
    // Null while the terminal uses the debug link's port (an open printf view is closed then).
    virtual DebugWindow* OpenPrintf() = 0;
    virtual void ClosePrintf() = 0;

    // The disassembly view: its z-order (-1 while none is open), its run buttons, and its
    // program-counter mark (dropped while running) and cursor.
    virtual int AssemblyZOrder() const = 0;
    virtual void GrayRunFunctions(bool enable, bool second) = 0;
    virtual void ShowPCInAssembly(bool running) = 0;
    virtual void TrackAddressInAssembly(unsigned address) = 0;

    // The terminal's COM port (-1 without a terminal), which it lets go of while the debug link
    // uses it and takes back after.
    virtual int TerminalPort() const = 0;
    virtual void EnableTerminalPort(int port, bool enable) = 0;

    // Asks for an address (evaluated as an expression); false on Cancel or when it does not
    // evaluate.
    virtual bool AskAddress(WWindow* parent, unsigned& address, const std::string& mruKey,
                            const std::string& prompt) = 0;
    // Adds the expression to the session's watch list and shows it in the open watch view.
    virtual void AddWatch(const std::string& expression) = 0;
};

// Where the target monitor's program output goes: the terminal when it shares the debug link's
// port, else the printf view. Deliver runs on the monitor thread.
class ProgramOutput {
public:
    virtual ~ProgramOutput() = default;
    virtual void Deliver(Debugger& debugger, uint8_t byte) = 0;
    // The monitor read a stop report.
    virtual void Stopped() = 0;
    // A program finished loading.
    virtual void Loaded() = 0;
};

// The editor's marks of breakpoint lines: they move as the text is edited, and the breakpoint
// follows them.
class SourceMarks {
public:
    virtual ~SourceMarks() = default;
    virtual long Line(const Bookmark& mark) const = 0;
    virtual void MoveTo(Bookmark& mark, long line) = 0;
};

// Registration; null leaves the part without a window. The answered objects are never null.
void registerDebugViews(DebugViews* views);
void registerProgramOutput(ProgramOutput* output);
void registerSourceMarks(SourceMarks* marks);
DebugViews& debugViews();
ProgramOutput& programOutput();
// Null while no editor has registered: a breakpoint then keeps its own line.
SourceMarks* sourceMarks();
