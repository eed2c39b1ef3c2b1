// Debugger::Load and the loading thread: the debug-information file is read into the model while
// its program bytes go to the target, with a progress window, and the IDE hears of the outcome.
#include <cstdio>

#include "debugger/core/debug_views.h"
#include "debugger/core/debugger.h"
#include "debugger/core/program_files.h"
#include "debugger/core/progress.h"
#include "debugger/target/strings.h"
#include "platform/ui/messagebox.h"

namespace {
constexpr const char* kProfile = "WIN.INI";
}

void Debugger::Load(const std::string& file, TloadWhat what) {
    if (running.load() || Loading()) return;
    Unload(true);
    if (CheckProgramBoardID(file)) return;
    if (flashCompiled.load() && !flashDebug.load()) {
        WMessageBox::Show(mainWindow, ravel::stringText(162), "Problem", MB_ICONEXCLAMATION);
        return;
    }
    debugInfo->beepWhenDone = profile.GetInt("Load", "LoadBeep", 0, kProfile) != 0;
    loadFile = file;
    loadWhat = what;
    WWindow* parent = mainWindow;
    loaderThread.Start([this, parent] { return LoadThread(parent); });
}

int Debugger::LoadThread(WWindow* parent) {
    bool runToMain = !skipRunToMain.load();
    auto progress = std::make_unique<Progress>();
    debugInfo->progress = progress.get();
    progress->Create(parent, &debugInfo->beepWhenDone);
    loadedFile = loadFile;
    debugInfo->ForgetFunctionCache();
    // The new program's bytes must not end up under an old breakpoint's saved byte.
    swBreakpoints.RestoreAll(*this);
    SendToMain("CMDupdateMenus", 2, 0);

    bool ok;
    if (flashDebug.load() && loadWhat != kLoadDebugInfo) {
        // Debugging in flash: the program goes in through the flash programmer, then the debug
        // information alone is read.
        progress->Show(false);
        if (Flash(loadFile, true)) {
            debugInfo->progress = nullptr;
            return 0;
        }
        progress->Show(true);
        ok = loadWhat == kLoadProgram ||
             debugInfo->LoadFile(kLoadDebugInfo, loadFile.c_str(), stopThreads);
    } else {
        ok = debugInfo->LoadFile(loadWhat, loadFile.c_str(), stopThreads);
    }
    if (!ok) {
        if (connected.load() && kernelAlive.load()) SendToMain("CMDupdateMenus", 1, 0);
        debugInfo->progress = nullptr;
        return 0;
    }
    if (debugInfo->beepWhenDone && loadWhat != kLoadDebugInfo) WMessageBeep(0x30);
    debugInfo->progress = nullptr;
    progress.reset();
    unloadRequested = false;
    if (Breakpoint::HasFixedExecBreakpoints() &&
        WMessageBox::Show(mainWindow, ravel::stringText(155), "Warning...",
                          MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
        Breakpoint::DeleteFixedExecBreakpoints();
    Breakpoint::ResolveAll();
    if (!(loadWhat == kLoadAll && runToMain)) SendToMain("CMDupdateMenus", 1, 0);
    programOutput().Loaded();
    // The list views rebuild from the new model, before the refresh of the reset reaches them.
    for (ViewSlot view :
         {ViewSlot::Program, ViewSlot::Breakpoints, ViewSlot::Watches, ViewSlot::Locals})
        debugViews().PostToView(view, 1);
    if (loadWhat == kLoadAll) ResetProgram(runToMain);
    SendToMain("CMDupdateMenus", 7, reinterpret_cast<intptr_t>(loadedFile.c_str()));
    return 0;
}
