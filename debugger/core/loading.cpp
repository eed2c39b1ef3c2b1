// Debugger::Load and the loading thread: the debug-information file is read into the model while
// its program bytes go to the target, with a progress window, and the IDE hears of the outcome.
#include <cstdio>
#include <filesystem>

#include "debugger/core/debugger.h"
#include "debugger/core/program_files.h"
#include "debugger/core/progress.h"
#include "debugger/target/strings.h"
#include "platform/ui/messagebox.h"

namespace {
constexpr const char* kProfile = "WIN.INI";
}

bool Debugger::CheckProgramBoardID(const std::string& program) {
    if (kind != kRabbit4000) return false;
    std::filesystem::path image(program);
    image.replace_extension(".bin");
    std::string name = findByRealName(image.string());
    FILE* f = std::fopen(name.c_str(), "rb");
    // An image that cannot be read cannot be checked: it is refused, not waved through.
    if (!f) {
        displayError(510, name.c_str());
        return true;
    }
    uint8_t bytes[6] = {};
    bool read = std::fseek(f, 0x100, SEEK_SET) == 0 && std::fread(bytes, 1, 6, f) == 6;
    std::fclose(f);
    uint32_t mark =
        bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    if (!read || mark != 0x6943F4BB) {
        WMessageBox::Show(mainWindow, ravel::stringText(174), "Problem", MB_ICONEXCLAMATION);
        return true;
    }
    unsigned id = bytes[4] | bytes[5] << 8;
    if (id == boardID) return false;
    WMessageBox::Show(mainWindow, ravel::formatString(175, id, boardID), "Problem",
                      MB_ICONEXCLAMATION);
    return true;
}

void Debugger::Load(const std::string& file, TloadWhat what) {
    if (running.load() || Loading()) return;
    if (connected.load() && kernelAlive.load() && debugInfo) {
        debugInfo->Clear();
        SendToMain("CMDupdateMenus", 6, 0);
        SendToMain("CMDupdateMenus", 8, 0);
        Breakpoint::ResolveAll();
    }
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
    SendToMain("CMDupdateMenus", 2, 0);

    bool ok = debugInfo->LoadFile(loadWhat, loadFile.c_str(), stopThreads);
    if (!ok) {
        if (connected.load() && kernelAlive.load()) SendToMain("CMDupdateMenus", 1, 0);
        debugInfo->progress = nullptr;
        return 0;
    }
    if (debugInfo->beepWhenDone && loadWhat != kLoadDebugInfo) WMessageBeep(0x30);
    debugInfo->progress = nullptr;
    progress.reset();
    Breakpoint::ResolveAll();
    if (!(loadWhat == kLoadAll && runToMain)) SendToMain("CMDupdateMenus", 1, 0);
    SendToMain("CMDupdateMenus", 7, reinterpret_cast<intptr_t>(loadedFile.c_str()));
    return 0;
}
