// The Rabbit interface's connect: probing for a running kernel, the cold boot through the
// programming port (DTR reset, loader triplets at 2400 bps, kernel at 19200 bps), the rate change
// and the board ID block.
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/target/flash_edit_id.h"
#include "debugger/target/id_block.h"
#include "debugger/target/interface_rabbit.h"
#include "debugger/target/strings.h"
#include "platform/base/process.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

namespace {

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const char kOptions[] = "Options";
const char kProfile[] = "WIN.INI";

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

}  // namespace

bool InterfaceRabbit::Closing() const { return debugger && debugger->closing.load(); }

void InterfaceRabbit::Status(const std::string& text) {
    if (debugger) debugger->TimedStatus(text, 0);
}

void InterfaceRabbit::UpdateMenus(int state) {
    if (debugger) debugger->SendToMain("CMDupdateMenus", state, 0);
}

// The loader or the kernel image, from the library's resources or from the configured file.
// False after its message box.
bool InterfaceRabbit::GetImage(bool loader, std::vector<uint8_t>& image) {
    WWindow* main = debugger ? debugger->mainWindow : nullptr;
    bool builtIn = debugger->profile.GetInt(kOptions, "BuiltIn", 0, kProfile) != 0;
    std::string resource = loader ? "BOOTCODE" : "KERNELCODE";
    std::string name;
    if (builtIn) {
        if (!readFile(platform::programFolder() + "/Resources/" + resource, image)) {
            WMessageBox::Show(main, ravel::formatString(121, resource.c_str()), "Builtin error",
                              MB_ICONEXCLAMATION);
            return false;
        }
    } else {
        name = debugger->profile.GetString(kOptions, loader ? "BootStrapFile" : "DebugKernelFile",
                                           "", kProfile);
        std::string path =
            name.empty() || name[0] == '/' ? name : platform::programFolder() + "/" + name;
        if (name.empty() || !readFile(path, image)) {
            WMessageBox::Show(main, ravel::formatString(109, name.c_str()), "Open error",
                              MB_ICONEXCLAMATION);
            return false;
        }
    }
    if (loader && image.size() % 3 != 0) {
        WMessageBox::Show(main, ravel::formatString(110, builtIn ? resource.c_str() : name.c_str()),
                          "File error", MB_ICONEXCLAMATION);
        return false;
    }
    if (!loader && image.size() >= 0x7F00) {
        WMessageBox::Show(main, ravel::stringText(120), "Load error", MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool InterfaceRabbit::ResetByDTR(bool quiet) {
    if (!debugger) return true;
    WWindow* main = debugger->mainWindow;
    bool ignoreStatus = debugger->profile.GetInt(kOptions, "ignoreStatusCheck", 0, kProfile) != 0;
    if (Closing()) return true;
    if (debugger->profile.GetString(kOptions, "BootstrapSettingDTR", "", kProfile) != "") {
        debugger->profile.DeleteValue(kOptions, "BootstrapSettingDTR");
        if (WMessageBox::Show(main, ravel::stringText(167), "DTR Error",
                              MB_YESNO | MB_ICONEXCLAMATION) == IDNO)
            return true;
    }
    port.SetRate(2400, true);
    static const uint8_t kStatusOff[3] = {0x80, 0x0E, 0x30}, kStatusOn[3] = {0x80, 0x0E, 0x20};
    while (true) {
        if (!port.CanToggleDTR()) {
            WMessageBox::Show(main, ravel::formatString(168, port.GetPortNumber()),
                              "DTR not supported", MB_ICONEXCLAMATION);
        } else {
            debugger->profile.SetInt(kOptions, "BootstrapSettingDTR", 1, kProfile);
            port.SetDTR(true);
            sleepMs(250);
            port.SetDTR(false);
            debugger->profile.DeleteValue(kOptions, "BootstrapSettingDTR");
        }
        if (Write(kStatusOff, 3)) return true;
        sleepMs(20);
        if (ignoreStatus) {
            sleepMs(350);
            return false;
        }
        uint32_t wait = 250;
        bool found = false;
        while (true) {
            if (Closing()) return true;
            if (Write(kStatusOn, 3)) return true;
            sleepMs(20);
            bool set = WaitModemStatus(platform::kModemDsr, true, wait);
            if (Closing()) return true;
            if (Write(kStatusOff, 3)) return true;
            sleepMs(20);
            bool clear = WaitModemStatus(platform::kModemDsr, false, wait);
            if (set && clear) {
                found = true;
                break;
            }
            if (wait >= 1050) break;
            wait += 100;
        }
        if (found) {
            if (Closing()) return true;
            return Write(kStatusOn, 3);
        }
        if (quiet) return true;
        if (WMessageBox::Show(main, ravel::formatString(111, port.GetPortNumber()), "Not found",
                              MB_YESNO | MB_ICONEXCLAMATION) == IDNO)
            return true;
    }
}

bool InterfaceRabbit::AfterConnect() {
    backStepHead = backStepCount = 0;
    kernelEnd = 0;
    kernelEnd = ReadWord(8);
    ReadRegisters();
    std::memcpy(previousImage, registerImage, sizeof registerImage);
    if (debugger) debugger->softwareBreakpoints = true;
    if (cpuId.load() == 0xFF) {
        cpuId = static_cast<uint8_t>(ReadInternalIO(0x2E) & 0x1F);
        cpuRevision = static_cast<uint8_t>(ReadInternalIO(0x2F) & 0x1F);
    }
    return true;
}

void InterfaceRabbit::FindIdBlock() {
    boardId = 0;
    TarnwickIDBlock block{};
    bool found = false;
    WWindow* main = debugger->mainWindow;
    for (uint32_t address : {0x60u, 0x80060u}) {
        if (ReadBlock(address, reinterpret_cast<uint8_t*>(&block), sizeof block)) return;
        if (!idBlockHasMagic(&block)) continue;
        // The length byte comes from the target: it is checked before the checksum reads by it.
        if (block.length != sizeof block || block.checksum != idBlockChecksum(&block)) {
            WMessageBox::Show(main, ravel::stringText(141), "ID Block checksum",
                              MB_ICONEXCLAMATION);
            // Dialogs belong to the user-interface thread; a connect thread waits there.
            WApplication::Invoke(
                [&] {
                    TarnwickIDBlock copy = block;
                    FlashEditID editor;
                    editor.SetBlock(&copy, true);
                    if (editor.EditBlock(main) == 1) {
                        block = copy;
                        idBlockSetChecksum(&block);
                    }
                },
                true);
        }
        if (address == 0x80060)
            WriteBlock(0x60, reinterpret_cast<const uint8_t*>(&block), sizeof block);
        boardId = block.productID;
        found = true;
        break;
    }
    if (!found) {
        bool readFailed = false;
        if (findSystemIdBlock(*this, &block, &readFailed)) {
            boardId = block.productID;
        } else if (!readFailed) {
            // No block anywhere: the user makes one, and OK writes it into the flash.
            std::memset(&block, 0, sizeof block);
            WApplication::Invoke(
                [&] {
                    FlashEditID editor;
                    editor.SetBlock(&block, false);
                    editor.EditMissingBlock(main);
                    if (main) main->SetFocus();
                },
                true);
            boardId = block.productID;
        }
    }
    if (boardId != 0) {
        std::string name = FlashEditID::ProductName(boardId);
        debugger->SendToMain("CMDnotifyTarget", reinterpret_cast<intptr_t>(name.c_str()), 0);
    }
}

TdetectResult InterfaceRabbit::bootStrap(int portNumber, serialRate requested) {
    if (portNumber == -1) return kConnectAborted;
    if (!debugger) return kNotConnected;
    TdetectResult result = kNotConnected;
    auto end = [&]() {
        cpuId = 0xFF;
        UpdateMenus(0);
        Status(ravel::formatString(117, CpuName().c_str()));
        SetLinkUp(false);
        return result;
    };
    auto giveUp = [&]() {
        result = CommFailure(portNumber);
        return end();
    };
    auto abort = [&]() {
        SetLinkUp(false);
        return kConnectAborted;
    };
    auto markNotConnected = [&]() {
        debugger->connected = false;
        debugger->SetRunning(false);
        debugger->kernelAlive = false;
        debugger->connectedEvent.Reset();
    };

    int probeRate = port.GetRate() ? port.GetRate() : requested;
    if (maxTargetRate && maxTargetRate < probeRate) probeRate = maxTargetRate;
    if (port.IsOpen() && port.GetPortNumber() != portNumber) Close();
    markNotConnected();

    bool coldBooted = false;
    while (true) {
        // Top.
        if (Closing()) return abort();
        Status(ravel::formatString(115, CpuName().c_str(), portNumber, requested));
        int openRate = probeRate;
        if (!Open(portNumber, openRate)) return end();
        probeRate = openRate;
        SetLinkUp(true);
        if (!port.SetRate(requested, true)) requested = 115200;

        bool found = false;
        int successfulRate = 0;
        int rates[3] = {probeRate, requested, 19200};
        for (int attempt = 0; attempt < 3 && !found; ++attempt) {
            if (Closing()) return abort();
            if (!port.SetRate(rates[attempt], true)) {
                Close();
                markNotConnected();
                return giveUp();
            }
            sleepMs(200);
            PutByte(0x00);
            sleepMs(50);
            port.Purge();
            PutByte(0x55);
            uint8_t answer = 0;
            bool none = GetByteWait(&answer, 250);
            if (!none && (answer == 0xAA || answer == 0xA5)) {
                if (Closing()) return abort();
                bool failed = false;
                if (answer == 0xA5) failed = ReceiveReply(&replyRecord) != 0;
                if (!failed) failed = Query(0x18, &replyRecord, 50) != 0;
                if (failed) {
                    ResetByDTR(false);
                    Close();
                    return giveUp();
                }
                if (replyRecord.code == 'R' || replyRecord.code == 'O') {
                    found = true;
                    successfulRate = rates[attempt];
                    break;
                }
                continue;
            }
            if (attempt == 0 && debugger->flashDebug.load()) {
                // Start the program in flash, which brings its own kernel.
                port.SetRate(2400, true);
                ResetByDTR(false);
                static const uint8_t kStart[3] = {0x80, 0x24, 0x80};
                Write(kStart, 3);
                sleepMs(250);
                rates[1] = rates[2] = 19200;
            }
        }

        if (!found) {
            if (coldBooted || debugger->profile.GetInt(kOptions, "BootStrap", 0, kProfile) == 0) {
                if (Closing()) return end();
                return giveUp();
            }
            // Cold boot.
            kernelEnd = 0;
            uint32_t loaderWait = 1500, settleWait = 500;
            int tries = 0;
            bool restart = false;
            while (!restart) {
                if (debugger->profile.GetInt(kOptions, "BootStrap", 0, kProfile) == 0) {
                    if (Closing()) return end();
                    return giveUp();
                }
                std::vector<uint8_t> loader;
                if (!GetImage(true, loader)) {
                    if (Closing()) return end();
                    return giveUp();
                }
                Status(ravel::stringText(112));
                if (ResetByDTR(false)) return giveUp();
                Status(ravel::stringText(113));
                bool toTop = false;
                for (size_t i = 0; i + 3 <= loader.size(); i += 3) {
                    if (Closing()) {
                        toTop = true;
                        break;
                    }
                    Write(&loader[i], 3);
                    if (loader[i] == 0x80 && loader[i + 1] == 0x24 && loader[i + 2] == 0x80) break;
                }
                if (toTop) break;
                sleepMs(loaderWait);
                port.SetRate(19200, true);
                sleepMs(settleWait);
                PutByte(0x00);
                uint8_t id = cpuId.load(), revision = cpuRevision.load(), marker = 0;
                bool gotMarker = false;
                if (!GetByte(&id)) cpuId = static_cast<uint8_t>(id & 0x1F);
                if (!GetByte(&revision)) cpuRevision = static_cast<uint8_t>(revision & 0x1F);
                gotMarker = !GetByte(&marker);
                bool flashKernel = gotMarker && marker == 0xAA;
                if (debugger->flashDebug.load() && !flashKernel) {
                    WMessageBox::Show(debugger->mainWindow, ravel::stringText(159), "Debug kernel",
                                      MB_ICONEXCLAMATION);
                    debugger->flashDebug = false;
                }
                if (flashKernel && debugger->flashDebug.load()) {
                    static const uint8_t kStart[3] = {0x80, 0x24, 0x80};
                    port.SetRate(2400, true);
                    ResetByDTR(false);
                    Write(kStart, 3);
                    port.SetRate(19200, true);
                    break;
                }
                if (cpuId.load() >= 2 && cpuId.load() != 0xFF) break;
                Status(ravel::formatString(114, 19200));
                std::vector<uint8_t> kernel;
                if (!GetImage(false, kernel)) return giveUp();
                if (Closing()) break;
                size_t pages = (kernel.size() + 255) / 256;
                auto count = static_cast<uint8_t>(pages);
                PutByte(count);
                uint8_t echo = 0;
                if (!GetByteWait(&echo, 750) && echo == static_cast<uint8_t>(~count)) {
                    Write(kernel.data(), kernel.size());
                    // The padding repeats the start of the image.
                    std::vector<uint8_t> padding(pages * 256 - kernel.size());
                    for (size_t i = 0; i < padding.size(); ++i)
                        padding[i] = kernel[i % kernel.size()];
                    if (!padding.empty()) Write(padding.data(), padding.size());
                    sleepMs(200);
                    break;
                }
                loaderWait += 100;
                settleWait += 100;
                if (++tries == 3) {
                    WMessageBox::Show(debugger->mainWindow, ravel::stringText(154), "Load error",
                                      MB_ICONEXCLAMATION);
                    return giveUp();
                }
            }
            coldBooted = true;
            probeRate = 19200;
            continue;
        }

        // Kernel found.
        if (replyRecord.code == 'O') {
            WMessageBox::Show(debugger->mainWindow, ravel::stringText(106), "", MB_ICONHAND);
            Close();
            return end();
        }
        if (Closing()) return abort();
        if (successfulRate != requested) {
            sleepMs(250);
            uint8_t request[2] = {static_cast<uint8_t>(requested / 100),
                                  static_cast<uint8_t>((requested / 100) >> 8)};
            if (Transact(0x36, request, 2, &replyRecord, 50) != 0) {
                Close();
                markNotConnected();
                return giveUp();
            }
            if (replyRecord.code == 'E') {
                int offered = (replyRecord.data[0] | replyRecord.data[1] << 8) * 100;
                WMessageBox::Show(debugger->mainWindow,
                                  ravel::formatString(105, requested, offered), "", MB_ICONHAND);
                requested = offered;
                maxTargetRate = offered;
            }
            if (!port.SetRate(requested, true)) {
                WMessageBox::Show(debugger->mainWindow,
                                  ravel::formatString(101, requested, portNumber), "", MB_ICONHAND);
                return giveUp();
            }
            sleepMs(250);
        }
        debugger->connected = true;
        debugger->SetRunning(false);
        debugger->connectedEvent.Set();
        if (Closing()) return abort();
        kernelReady = true;
        debugger->kernelAlive = true;
        WMessageBeep(MB_ICONINFORMATION);
        AfterConnect();
        if (!LinkUp()) {
            Close();
            markNotConnected();
            return giveUp();
        }
        Status(ravel::formatString(116, CpuName().c_str(), portNumber, requested,
                                   TargetSuffix().c_str()));
        debugger->MinimizeWindows(false);
        debugger->Update(0xFFF);
        if (!debugger->connected.load() || !debugger->kernelAlive.load()) {
            Close();
            markNotConnected();
            return giveUp();
        }
        UpdateMenus(1);
        FindIdBlock();
        if (savedRamBlock) {
            // The flash programmer saved 16 KB of RAM; all of it goes back.
            WriteBlock(0x80000, savedRamBlock.get(), 0x4000);
            savedRamBlock.reset();
        }
        return kConnected;
    }
}
