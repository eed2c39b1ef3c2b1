#include "debugger/views/program_output.h"

#include "debugger/core/debugger.h"
#include "debugger/views/printf_view.h"
#include "debugger/views/terminal_view.h"
#include "platform/ui/application.h"

namespace {

// The views belong to the user-interface thread.
void onUiThread(std::function<void()> fn) {
    if (WApplication::IsInitialized())
        WApplication::Invoke(std::move(fn), false);
    else
        fn();
}

}  // namespace

void deliverProgramOutput(Debugger& debugger, uint8_t byte) {
    if (!ViewTerminal::TakeProgramOutput(debugLinkPort(debugger), byte)) ViewPrintf::Write(byte);
}

void programStopped(Debugger&) {
    onUiThread([] {
        if (ViewPrintf* v = ViewPrintf::Single()) v->TargetStopped();
    });
}

void programLoaded(Debugger&) {
    onUiThread([] {
        if (ViewPrintf* v = ViewPrintf::Single()) v->ProgramLoaded();
    });
}
