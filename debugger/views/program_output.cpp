/*
 * Routes monitor events to the views: an output byte is offered to the terminal first, while stop
 * and load notices look up the printf view only once on the user-interface thread.
 */
#include "debugger/views/program_output.h"

#include "debugger/core/debugger.h"
#include "debugger/views/printf_view.h"
#include "debugger/views/terminal_view.h"
#include "debugger/views/text_view.h"

void deliverProgramOutput(Debugger& debugger, uint8_t byte) {
    if (!ViewTerminal::TakeProgramOutput(debugLinkPort(debugger), byte)) ViewPrintf::Write(byte);
}

void programStopped(Debugger&) {
    runOnUiThread([] {
        if (ViewPrintf* v = ViewPrintf::Single()) v->TargetStopped();
    });
}

void programLoaded(Debugger&) {
    runOnUiThread([] {
        if (ViewPrintf* v = ViewPrintf::Single()) v->ProgramLoaded();
    });
}
