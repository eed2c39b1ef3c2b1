// The Rabbit 4000 interface's connect: probing for a running kernel, the cold boot through the
// programming port (DTR reset, loader triplets at 2400 bps, kernel at 19200 bps), the board ID
// the kernel leaves at 0x69 with the board's configuration, and the rate change.
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/target/interface_rabbit4k.h"
#include "debugger/target/strings.h"
#include "platform/base/process.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"

namespace {

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const char kOptions[] = "Options";
const char kProfile[] = "WIN.INI";
const uint8_t kStart[3] = {0x80, 0x24, 0x80};
constexpr size_t kLargestKernel = 0x7EFF;

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool isStartTriplet(const uint8_t* t) { return t[0] == 0x80 && t[1] == 0x24 && t[2] == 0x80; }

}  // namespace

bool InterfaceRabbit4k::Closing() const {
    return debugger && (debugger->bootCancel.load() || debugger->closing.load());
}

void InterfaceRabbit4k::Status(const std::string& text) {
    if (debugger) debugger->TimedStatus(text, 0);
}

void InterfaceRabbit4k::UpdateMenus(int state) {
    if (debugger) debugger->SendToMain("CMDupdateMenus", state, 0);
}

// The loader or the kernel image, from the program folder's built-in copies or from the
// configured file. False after its message box.
bool InterfaceRabbit4k::GetImage(bool loader, std::vector<uint8_t>& image) {
    WWindow* main = debugger->mainWindow;
    bool builtIn = debugger->profile.GetInt(kOptions, "BuiltIn4k", 0, kProfile) != 0;
    std::string resource = loader ? "BOOTCODE_4K" : "KERNELCODE_4K";
    std::string name;
    if (builtIn) {
        if (!readFile(platform::programFolder() + "/Resources/" + resource, image)) {
            WMessageBox::Show(main, ravel::formatString(121, resource.c_str()), "Builtin error",
                              MB_ICONEXCLAMATION);
            return false;
        }
    } else {
        name = debugger->profile.GetString(
            kOptions, loader ? "BootStrapFile4k" : "DebugKernelFile4k", "", kProfile);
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
    if (!loader && image.size() > kLargestKernel) {
        WMessageBox::Show(main, ravel::stringText(120), "Load error", MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool InterfaceRabbit4k::ResetByDTR(bool quiet) {
    if (!debugger) return true;
    WWindow* main = debugger->mainWindow;
    bool ignoreStatus = debugger->profile.GetInt(kOptions, "ignoreStatusCheck4k", 0, kProfile) != 0;
    if (Closing()) return true;
    if (debugger->profile.GetInt(kOptions, "BootstrapSettingDTR", 0, kProfile) != 0) {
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
            sleepMs(200);
            bool set = WaitModemStatus(platform::kModemDsr, true, wait);
            if (Closing()) return true;
            if (Write(kStatusOff, 3)) return true;
            sleepMs(200);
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

bool InterfaceRabbit4k::AfterConnect() {
    backStepHead = backStepCount = 0;
    kernelEnd = 0;
    kernelEnd = ReadWord(8);
    ReadRegisters();
    registerImage[kSegSize] = 0xFF;
    PutWord(kXPC, 0x0FF2);
    PutWord(kSP, 0xE000);
    WriteRegisters();
    std::memcpy(previousImage, registerImage, sizeof registerImage);
    if (debugger) debugger->softwareBreakpoints = true;
    if (cpuId.load() == 0xFF) {
        cpuId = static_cast<uint8_t>(ReadInternalIO(0x2E) & 0x1F);
        cpuRevision = static_cast<uint8_t>(ReadInternalIO(0x2F) & 0x1F);
    }
    return true;
}

void InterfaceRabbit4k::SetBoardID(uint32_t id, const std::string& includeFile) {
    includePath = includeFile;
    requestedBoardID = id;
    currentBoard = boardList ? boardList->FindBoard(id) : nullptr;
    WWindow* main = debugger ? debugger->mainWindow : nullptr;
    if (!currentBoard) {
        WMessageBox::Show(main, ravel::formatString(172, id), "Board ID", MB_ICONEXCLAMATION);
    } else if (!includeFile.empty() &&
               (!std::ifstream(includeFile) || (currentBoardID != 0 && currentBoardID != id))) {
        boardList->WriteInclude(currentBoard, includeFile);
    }
    currentBoardID = id;
    if (currentBoard && debugger) {
        const std::string& text =
            currentBoard->description.empty() ? currentBoard->name : currentBoard->description;
        debugger->SendToMain("CMDnotifyTarget", reinterpret_cast<intptr_t>(text.c_str()), 0);
    }
}

void InterfaceRabbit4k::AddBoardMenu(WMenu* menu) {
    if (!menu || !boardList) return;
    for (const auto& board : boardList->Boards()) {
        if (board->separator) menu->AppendSeparator();
        WMenuItem* item = menu->Append(board->name, 0);
        uint32_t id = board->boardId;
        item->AddEventHandler(WEventId::Click, [this, id](WEventData&) {
            SetBoardID(id, includePath);
            if (debugger) debugger->boardID = currentBoardID;
            return true;
        });
    }
}

TdetectResult InterfaceRabbit4k::bootStrap(int portNumber, serialRate requested) {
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
    auto markNotConnected = [&]() {
        debugger->connected = false;
        debugger->SetRunning(false);
        debugger->kernelAlive = false;
        debugger->connectedEvent.Reset();
    };
    auto commFailure = [&]() {
        result = CommFailure(portNumber);
        Close();
        markNotConnected();
        return end();
    };
    auto abort = [&]() {
        SetLinkUp(false);
        return kConnectAborted;
    };

    int probeRate = port.GetRate() ? port.GetRate() : requested;
    if (maxTargetRate && maxTargetRate < probeRate) probeRate = maxTargetRate;
    if (port.IsOpen() && port.GetPortNumber() != portNumber) Close();
    markNotConnected();

    bool coldBooted = false;
    while (true) {
        if (Closing()) return abort();
        Status(ravel::formatString(115, CpuName().c_str(), portNumber, requested));
        int openRate = probeRate;
        if (!Open(portNumber, openRate)) return end();
        probeRate = openRate;
        SetLinkUp(true);
        if (!port.SetRate(requested, true)) requested = 115200;

        bool found = false;
        int answeredRate = 0;
        int rates[3] = {probeRate, requested, 19200};
        for (int attempt = 0; attempt < 3 && !found; ++attempt) {
            if (Closing()) return abort();
            if (!port.SetRate(rates[attempt], true)) return commFailure();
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
                    return commFailure();
                }
                if (replyRecord.code == 'R' || replyRecord.code == 'O') {
                    found = true;
                    answeredRate = rates[attempt];
                }
                continue;
            }
            if (attempt == 0 && debugger->flashDebug.load()) {
                // The program in flash brings its own kernel: start it.
                port.SetRate(2400, true);
                ResetByDTR(false);
                Write(kStart, 3);
                sleepMs(250);
                rates[1] = rates[2] = 19200;
            }
        }

        if (!found) {
            if (coldBooted) {
                result = debugger->bootCancel.load() ? kNotConnected : CommFailure(portNumber);
                return end();
            }
            // Cold boot.
            kernelEnd = 0;
            uint32_t afterTriplets = 1500, afterRate = 500;
            bool giveUp = false;
            for (int attempt = 0;; ++attempt) {
                if (debugger->profile.GetInt(kOptions, "BootStrap4k", 0, kProfile) == 0) {
                    giveUp = true;
                    break;
                }
                std::vector<uint8_t> loader;
                if (!GetImage(true, loader)) {
                    giveUp = true;
                    break;
                }
                Status(ravel::stringText(112));
                if (ResetByDTR(false)) {
                    giveUp = true;
                    break;
                }
                Status(ravel::stringText(113));
                bool cancelled = false;
                for (size_t i = 0; i + 3 <= loader.size(); i += 3) {
                    if (Closing()) {
                        cancelled = true;
                        break;
                    }
                    Write(&loader[i], 3);
                    if (isStartTriplet(&loader[i])) break;
                }
                if (cancelled) break;
                sleepMs(afterTriplets);
                port.SetRate(19200, true);
                sleepMs(afterRate);
                PutByte(0x00);
                uint8_t id = cpuId.load(), revision = cpuRevision.load(), mark = 0;
                GetByte(&id);
                cpuId = static_cast<uint8_t>(id & 0x1F);
                GetByte(&revision);
                cpuRevision = static_cast<uint8_t>(revision & 0x1F);
                bool flashKernel = !GetByte(&mark) && mark == 0xAA;
                if (debugger->flashDebug.load() && !flashKernel) {
                    WMessageBox::Show(debugger->mainWindow, ravel::stringText(159), "Debug kernel",
                                      MB_ICONEXCLAMATION);
                    debugger->flashDebug = false;
                } else if (debugger->flashDebug.load()) {
                    port.SetRate(2400, true);
                    ResetByDTR(false);
                    Write(kStart, 3);
                    port.SetRate(19200, true);
                    break;
                }
                if (cpuId.load() < 2) break;
                Status(ravel::formatString(114, 19200));
                std::vector<uint8_t> kernel;
                if (!GetImage(false, kernel)) {
                    giveUp = true;
                    break;
                }
                if (Closing()) break;
                size_t pages = (kernel.size() + 255) / 256;
                auto count = static_cast<uint8_t>(pages);
                PutByte(count);
                uint8_t echo = 0;
                if (!GetByteWait(&echo, 750) && echo == static_cast<uint8_t>(count ^ 0xFF)) {
                    Write(kernel.data(), kernel.size());
                    // The last page is filled with the start of the image (repeated for a
                    // kernel shorter than the padding).
                    std::vector<uint8_t> padding(pages * 256 - kernel.size());
                    for (size_t i = 0; i < padding.size() && !kernel.empty(); ++i)
                        padding[i] = kernel[i % kernel.size()];
                    if (!padding.empty()) Write(padding.data(), padding.size());
                    sleepMs(200);
                    break;
                }
                afterTriplets += 100;
                afterRate += 100;
                if (attempt == 2) {
                    WMessageBox::Show(debugger->mainWindow, ravel::stringText(154), "Load error",
                                      MB_ICONEXCLAMATION);
                    giveUp = true;
                    break;
                }
            }
            if (giveUp) {
                result = debugger->bootCancel.load() ? kNotConnected : CommFailure(portNumber);
                return end();
            }
            coldBooted = true;
            probeRate = 19200;
            continue;
        }

        if (replyRecord.code == 'O') {
            WMessageBox::Show(debugger->mainWindow, ravel::stringText(106), "", MB_ICONHAND);
            Close();
            SetLinkUp(false);
            return end();
        }
        if (Closing()) return abort();
        uint16_t boardId = ReadWord(0x69);
        if (boardId != currentBoardID) {
            SetBoardID(boardId, includePath);
            debugger->boardID = currentBoardID;
        }
        if (!currentBoard) return end();
        for (const BoardConfig::BoardIO& io : currentBoard->io)
            WriteInternalIO(static_cast<uint16_t>(io.address), static_cast<uint8_t>(io.value));
        sleepMs(100);
        if (answeredRate != requested) {
            sleepMs(250);
            uint8_t request[2] = {static_cast<uint8_t>(requested / 100),
                                  static_cast<uint8_t>((requested / 100) >> 8)};
            if (Transact(0x36, request, 2, &replyRecord, 50) != 0) return commFailure();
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
                result = CommFailure(portNumber);
                return end();
            }
            sleepMs(250);
        }
        debugger->connected = true;
        debugger->SetRunning(false);
        debugger->connectedEvent.Set();
        if (Closing()) return abort();
        WMessageBeep(MB_ICONINFORMATION);
        kernelReady = true;
        debugger->kernelAlive = true;
        AfterConnect();
        if (!LinkUp()) return commFailure();
        Status(ravel::formatString(116, TargetName().c_str(), portNumber, requested,
                                   TargetSuffix().c_str()));
        debugger->MinimizeWindows(false);
        debugger->Update(0xFFF);
        if (!debugger->connected.load() || !debugger->kernelAlive.load()) return commFailure();
        UpdateMenus(1);
        if (savedRamBlock) {
            WriteBlock(0x80000, savedRamBlock.get(), 0x4000);
            savedRamBlock.reset();
        }
        return kConnected;
    }
}
