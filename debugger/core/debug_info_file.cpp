#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"

bool DebugInfo::LoadFile(TloadWhat, const char*, std::atomic<bool>& abort) {
    abort = false;
    return false;
}
