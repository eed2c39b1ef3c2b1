#include "ide/shell/program.h"

#include "ide/shell/main_window.h"

namespace shell {

namespace {
void wireProgram() {
    // The shell's own commands first: the parts' commands replace them for their ids.
    WireMenuCommands();
    WireTargetCommands();
    WireProjectWindows();
    WireShellParts();
    WireDebugger();
}
}  // namespace

TarnwickOrvane* CreateProgram() {
    wireProgram();
    return createMainWindow();
}

void DeleteProgram() {
    deleteMainWindow();
    ReleaseProjectWindows();
    ReleaseShellParts();
}

}  // namespace shell
