// The Debugger's view openers: each view class registers the maker of its slot, and the opener
// brings an open view forward or makes a new one in the IDE's main window.
#include "debugger/core/debugger.h"
#include "debugger/views/debug_window.h"

DebugWindow* Debugger::OpenAssembly(FILE* desktop) {
    return DebugWindow::Open(ViewSlot::Assembly, desktop);
}
DebugWindow* Debugger::OpenRegisters() { return DebugWindow::Open(ViewSlot::Registers); }
DebugWindow* Debugger::OpenStack(FILE* desktop) {
    return DebugWindow::Open(ViewSlot::Stack, desktop);
}
DebugWindow* Debugger::OpenData(FILE* desktop) {
    return DebugWindow::Open(ViewSlot::Data, desktop);
}
DebugWindow* Debugger::OpenAnotherData(FILE* desktop) {
    if (!IsDataOpen()) return OpenData(desktop);
    return DebugWindow::OpenAnother(ViewSlot::Data, desktop);
}
DebugWindow* Debugger::OpenWatches() { return DebugWindow::Open(ViewSlot::Watches); }
DebugWindow* Debugger::OpenLocals() { return DebugWindow::Open(ViewSlot::Locals); }
DebugWindow* Debugger::OpenIO() { return DebugWindow::Open(ViewSlot::IO); }
// OpenPrintf and ClosePrintfView are with the printf view (printf_view.cpp).
DebugWindow* Debugger::OpenProgram() { return DebugWindow::Open(ViewSlot::Program); }
DebugWindow* Debugger::OpenBreakPoints() { return DebugWindow::Open(ViewSlot::Breakpoints); }
bool Debugger::IsDataOpen() const {
    for (DebugWindow* w : DebugWindow::List())
        if (w->windowKind == kKindData && w->IsValid()) return true;
    return false;
}
