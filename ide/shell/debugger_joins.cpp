// The frame's joins to the debugger library and its dialogs: the debug options dialog that Connect
// and Options > Debug Options open, and the terminal view with the port it holds.
#include "debugger/views/terminal_view.h"
#include "ide/options/debug_options.h"
#include "ide/shell/main_window.h"
#include "ide/shell/program.h"

namespace {

// The dialog writes the port and rate to the debugger's settings itself on OK.
bool runDebugOptions(TarnwickOrvane& f, int& port, int& rate) {
    options::DebugOptions dialog;
    options::DebugOptionsFDX record;
    if (port != 0) record.comPort = port;
    if (!dialog.Create(&f, &record) || dialog.GetReturnValue() != 1) return false;
    port = record.comPort;
    rate = int(record.Baud);
    return true;
}

}  // namespace

void shell::WireDebugger() {
    auto& h = Hooks();
    h.debugOptions = runDebugOptions;
    h.terminalComPort = [] { return ViewTerminal::GetTerminalComPort(); };
    h.openTerminalView = [](TarnwickOrvane& f) -> WWindow* {
        return ViewTerminal::OpenTerminalView(&f);
    };
}
