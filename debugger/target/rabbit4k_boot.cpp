// The Rabbit 4000 interface's connect: probing for a running kernel, the cold boot through the
// programming port (DTR reset, loader triplets at 2400 bps, kernel at 19200 bps), the board ID
// the kernel leaves at 0x69 with the board's configuration, and the rate change.
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "debugger/target/interface_rabbit4k.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"

namespace {

// Connects to a board and configures it from the board ID its kernel reports. bootStrap opens the
// port and probes; on silence it resets the board, sends loader and kernel, and probes again at
// 19200, where a second silence ends the attempt. Once a kernel answers, the ID read from the
// target goes through SetBoardID, which picks the currentBoard whose I/O values are written before
// the rate change. Menu clicks take the same SetBoardID path, so both routes share currentBoardID,
// currentBoard and includePath.
void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// The kernel starts a board with its segments as the boot left them.
void InterfaceRabbit4k::PrepareConnectImage() {
    // 0xFF puts both segment boundaries at 0xF000, above the XPC window, so the root segment
    // covers 0x0000 to 0xDFFF. XPC 0x0FF2 gives 0xFF2000 + 0xE000 = 0x1000000, which wraps in 24
    // bits and shows physical 0 in the window. With SP at 0xE000 the first push lands just below
    // the window.
    registerImage[kSegSize] = 0xFF;
    PutWord(kXPC, 0x0FF2);
    PutWord(kSP, 0xE000);
    WriteRegisters();
}

void InterfaceRabbit4k::SetBoardID(uint32_t id, const std::string& includeFile) {
    includePath = includeFile;
    requestedBoardID = id;
    // An unknown ID or a missing board list leaves currentBoard null, and bootStrap stops the
    // connect on that. The ID is still stored below, so the same unknown board does not raise the
    // message again on the next connect.
    currentBoard = boardList ? boardList->FindBoard(id) : nullptr;
    WWindow* main = debugger ? debugger->mainWindow : nullptr;
    if (!currentBoard) {
        WMessageBox::Show(main, ravel::formatString(172, id), "Board ID", MB_ICONEXCLAMATION);
    } else if (!includeFile.empty() &&
               (!std::ifstream(includeFile) || (currentBoardID != 0 && currentBoardID != id))) {
        // Reached when the file cannot be opened, or when a nonzero earlier ID differs from the
        // new one; a first identification leaves an existing file as it is. The test needs the old
        // currentBoardID, so the assignment below must stay after it.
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
        // The ID is captured by value, so the handler does not depend on the loop's board entry.
        // includePath is read at click time and therefore follows later changes.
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
    auto end = [&]() { return EndConnect(result); };
    // For failures on an open link: the failure is reported first, then the port is closed and the
    // state cleared. The lambdas hold result by reference, so end() returns whatever was stored
    // last.
    auto commFailure = [&]() {
        result = CommFailure(portNumber);
        Close();
        MarkNotConnected();
        return end();
    };
    int probeRate = BeginConnect(portNumber, requested);

    bool coldBooted = false;
    while (true) {
        if (Closing()) return AbortConnect();
        if (!OpenForProbe(portNumber, probeRate, requested)) return end();

        bool found = false;
        int answeredRate = 0;
        switch (ProbeKernel(probeRate, requested, answeredRate)) {
        case Probe::Aborted: return AbortConnect();
        case Probe::RateRefused:
        case Probe::Unidentified: return commFailure();
        case Probe::Found: found = true; break;
        case Probe::Silent: break;
        }

        if (!found) {
            // One cold boot per call: if the freshly booted target is silent too, another reset is
            // not tried. A cancel by the user ends as kNotConnected without a failure report.
            if (coldBooted) {
                result = debugger->bootCancel.load() ? kNotConnected : CommFailure(portNumber);
                return end();
            }
            // Cold boot.
            kernelEnd = 0;
            // Waits handed to AskLoader. Both grow by 100 after a failed kernel load, so the three
            // attempts use 1500/500, 1600/600 and 1700/700.
            uint32_t afterTriplets = 1500, afterRate = 500;
            bool giveUp = false;
            for (int attempt = 0;; ++attempt) {
                if (BootSetting("BootStrap", kBootStrapUnset) == 0) {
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
                // Leaving the loop here is not giving up: control goes on to the new probe at
                // 19200, which decides whether something is running.
                if (SendLoader(loader)) break;
                const LoaderAnswer loaded = AskLoader(afterTriplets, afterRate);
                cpuId = static_cast<uint8_t>(loaded.id & 0x1F);
                cpuRevision = static_cast<uint8_t>(loaded.revision & 0x1F);
                bool flashKernel = loaded.gotMarker && loaded.marker == 0xAA;
                // A loader that never names its processor is not known to run: no kernel goes
                // to a processor we cannot tell, and the probes start again.
                if (!loaded.gotId) break;
                // Flash debugging needs a loader that answered with the marker 0xAA. Without it
                // the user is told, the flag is cleared and the ordinary kernel load goes on
                // below; with it the program in flash is started and no kernel is sent.
                if (debugger->flashDebug.load() && !flashKernel) {
                    WMessageBox::Show(debugger->mainWindow, ravel::stringText(159), "Debug kernel",
                                      MB_ICONEXCLAMATION);
                    debugger->flashDebug = false;
                } else if (debugger->flashDebug.load()) {
                    StartFlashProgram();
                    port.SetRate(19200, true);
                    break;
                }
                // Processor numbers 0 and 1 do not get this interface's kernel. The number is the
                // low five bits of the answer, so 0x21 counts as 1 and leaves the loop.
                if (cpuId.load() < 2) break;
                Status(ravel::formatString(114, 19200));
                std::vector<uint8_t> kernel;
                if (!GetImage(false, kernel)) {
                    giveUp = true;
                    break;
                }
                if (Closing()) break;
                // True leads to the new probe. False counts as a failed attempt, and the third
                // one, with attempt at 2, shows the load error and gives up.
                if (SendKernel(kernel)) break;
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
        if (Closing()) return AbortConnect();
        uint16_t boardId = ReadWord(0x69);
        // SetBoardID runs just when the ID changed, which keeps its message and include file
        // handling out of a reconnect to the same board.
        if (boardId != currentBoardID) {
            SetBoardID(boardId, includePath);
            debugger->boardID = currentBoardID;
        }
        if (!currentBoard) return end();
        // Written in list order on every connect that gets this far, even for an unchanged ID. The
        // casts keep the low 16 bits of the address and the low 8 of the value.
        for (const BoardConfig::BoardIO& io : currentBoard->io)
            WriteInternalIO(static_cast<uint16_t>(io.address), static_cast<uint8_t>(io.value));
        sleepMs(100);
        // After a cold boot the kernel answers at 19200, so a request for 115200 is negotiated
        // here, while a request for 19200 skips this step.
        if (answeredRate != requested) {
            switch (kernelcmd::agreeRate(*this, requested, portNumber, replyRecord, true)) {
            case kernelcmd::kRateAgreed: break;
            case kernelcmd::kRateNotAsked: return commFailure();
            case kernelcmd::kRateNotSet: result = CommFailure(portNumber); return end();
            }
        }
        MarkConnected();
        if (Closing()) return AbortConnect();
        WMessageBeep(MB_ICONINFORMATION);
        kernelReady = true;
        debugger->kernelAlive = true;
        AfterConnect();
        // The link is tested again because it may have gone down during AfterConnect; the flags
        // are re-read after Update below for the same reason.
        if (!LinkUp()) return commFailure();
        Status(ravel::formatString(116, TargetName().c_str(), portNumber, requested,
                                   TargetSuffix().c_str()));
        debugger->MinimizeWindows(false);
        debugger->Update(0xFFF);
        if (!debugger->connected.load() || !debugger->kernelAlive.load()) return commFailure();
        UpdateMenus(1);
        // Puts 16 KB back at 0x80000. The block is kept if the connect fails earlier, so a later
        // one can still restore it, and dropped once written so that stale contents are not
        // written again.
        if (savedRamBlock) {
            WriteBlock(0x80000, savedRamBlock.get(), 0x4000);
            savedRamBlock.reset();
        }
        return kConnected;
    }
}
