// The Debugger's view openers and its side of the disassembly view, through the views that
// registered: each opener brings an open view forward or makes a new one in the IDE's main
// window.
#include "debugger/core/debug_views.h"
#include "debugger/core/debugger.h"

// The desktop stream is handed on to Open untouched. The openers without a stream parameter pass
// null in its place.
DebugWindow* Debugger::OpenAssembly(FILE* desktop) {
    return debugViews().Open(ViewSlot::Assembly, desktop);
}
DebugWindow* Debugger::OpenRegisters() { return debugViews().Open(ViewSlot::Registers, nullptr); }
DebugWindow* Debugger::OpenStack(FILE* desktop) {
    return debugViews().Open(ViewSlot::Stack, desktop);
}
DebugWindow* Debugger::OpenData(FILE* desktop) {
    return debugViews().Open(ViewSlot::Data, desktop);
}
// A further data view is made only beside one that is open. With none open the call falls back to
// OpenData, so the first view still goes through the ordinary slot opening with the same stream.
DebugWindow* Debugger::OpenAnotherData(FILE* desktop) {
    if (!IsDataOpen()) return OpenData(desktop);
    return debugViews().OpenAnother(ViewSlot::Data, desktop);
}
DebugWindow* Debugger::OpenWatches() { return debugViews().Open(ViewSlot::Watches, nullptr); }
DebugWindow* Debugger::OpenLocals() { return debugViews().Open(ViewSlot::Locals, nullptr); }
DebugWindow* Debugger::OpenIO() { return debugViews().Open(ViewSlot::IO, nullptr); }
// The printf view has its own open and close calls instead of a ViewSlot.
DebugWindow* Debugger::OpenPrintf() { return debugViews().OpenPrintf(); }
void Debugger::ClosePrintfView() { debugViews().ClosePrintf(); }
DebugWindow* Debugger::OpenProgram() { return debugViews().Open(ViewSlot::Program, nullptr); }
DebugWindow* Debugger::OpenBreakPoints() {
    return debugViews().Open(ViewSlot::Breakpoints, nullptr);
}
// The Debugger keeps no flag of its own: the views are asked at each call, and OpenAnotherData
// chooses by the answer.
bool Debugger::IsDataOpen() const { return debugViews().DataViewOpen(); }

int Debugger::AssemblyViewZOrder() const { return debugViews().AssemblyZOrder(); }
void Debugger::GrayRunFunctions(bool enable, bool second) {
    debugViews().GrayRunFunctions(enable, second);
}
void Debugger::ShowPCInAssembly(bool running) { debugViews().ShowPCInAssembly(running); }
void Debugger::TrackAddressInAssembly(unsigned address) {
    debugViews().TrackAddressInAssembly(address);
}
