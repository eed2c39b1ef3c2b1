#pragma once
// The editor's debug link over the debugger library's one Debugger: what the editor windows ask
// of the debugger goes to its exported operations. Installed once the debugger exists.
#include "editor/engine.h"

// Installs the link (idempotent); the editor windows then follow the debugger.
void useDebuggerLibrary();
