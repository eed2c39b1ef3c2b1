// Flash programming from the debugger: the checks before the flash programmer runs.
#include <cstring>
#include <filesystem>

#include "debugger/core/debugger.h"
#include "debugger/target/flash_write.h"
#include "debugger/target/strings.h"
#include "platform/base/process.h"
#include "platform/ui/messagebox.h"

bool Debugger::Flash(const std::string& programPath, bool programAtOnce) {
    // The board check comes first, so a refused program never reaches the file checks or the RAM
    // read.
    if (CheckProgramBoardID(programPath)) return true;
    std::filesystem::path image(programPath);
    // Whatever the extension of programPath, the image is looked for beside it: "demo.c" gives
    // "demo.bin".
    image.replace_extension("bin");
    std::string writer = platform::programFolder() + "/" + ravel::stringText(156);
    if (!std::filesystem::exists(writer)) {
        WMessageBox::Show(mainWindow, ravel::formatString(158, writer.c_str(), image.c_str()),
                          "Problem", MB_ICONEXCLAMATION);
        return true;
    }
    if (!std::filesystem::exists(image)) {
        WMessageBox::Show(mainWindow, ravel::formatString(157, image.c_str()), "Problem",
                          MB_ICONEXCLAMATION);
        return true;
    }
    if (!interface) return true;
    // The RAM the writer overwrites is given back at the next connect.
    auto saved = std::make_unique<uint8_t[]>(16 * 1024);
    // ReadBlock answers zero on success. Only a complete copy of the 16384 bytes from 0x80000
    // passes into the interface's ownership; after a failed read the earlier savedRamBlock stays
    // and programming goes on.
    if (!interface->ReadBlock(0x80000, saved.get(), 16 * 1024))
        interface->savedRamBlock = std::move(saved);
    if (flashDebug.load()) return true;
    FlashWrite dialog(writer, image.string(), programAtOnce);
    if (!dialog.Create(mainWindow)) return true;
    // A nonzero dialog result counts as nothing programmed.
    return dialog.GetReturnValue() != 0;
}
