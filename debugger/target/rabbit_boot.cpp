// The Rabbit interface's connect: probing for a running kernel, the cold boot through the
// programming port (DTR reset, loader triplets at 2400 bps, kernel at 19200 bps), the rate change
// and the board ID block.
#include <cstring>
#include <vector>

#include "debugger/target/flash_edit_id.h"
#include "debugger/target/id_block.h"
#include "debugger/target/interface_rabbit.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

// Connects to a Rabbit target and identifies its board from an ID block in memory. bootStrap
// alternates between probing and at most one cold boot, then agrees the rate, marks the link as up
// and updates the windows. FindIdBlock comes near the end because it reads and writes target
// memory through the running kernel; it may ask the user to repair or create a block. The saved
// RAM goes back last, as it covers one of the addresses searched for the block.
void InterfaceRabbit::FindIdBlock() {
    boardId = 0;
    TarnwickIDBlock block{};
    bool found = false;
    WWindow* main = debugger->mainWindow;
    // The first address with the magic wins. A failed read ends the search with boardId at 0, so
    // the user is not asked for a block that may well exist.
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
                    // The user edits a copy, so leaving the dialog without OK keeps the block as
                    // read, and its product ID is still used. After OK the checksum is computed
                    // again to match the new fields. The call waits, which the captures by
                    // reference depend on.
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
        // A block found at the second address is also written to 0x60, the first place searched,
        // including any corrections just made.
        if (address == 0x80060)
            WriteBlock(0x60, reinterpret_cast<const uint8_t*>(&block), sizeof block);
        boardId = block.productID;
        found = true;
        break;
    }
    if (!found) {
        bool readFailed = false;
        // readFailed separates a search that could not read from one that found nothing; just the
        // second leads to the dialog.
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
    // Stays 0 if the new block was left without a product ID, and then no name is announced.
    if (boardId != 0) {
        std::string name = FlashEditID::ProductName(boardId);
        debugger->SendToMain("CMDnotifyTarget", reinterpret_cast<intptr_t>(name.c_str()), 0);
    }
}

TdetectResult InterfaceRabbit::bootStrap(int portNumber, serialRate requested) {
    if (portNumber == -1) return kConnectAborted;
    if (!debugger) return kNotConnected;
    TdetectResult result = kNotConnected;
    auto end = [&]() { return EndConnect(result); };
    // Reports the failure but does not close the port. Paths that leave an open link behind call
    // Close themselves before coming here.
    auto giveUp = [&]() {
        result = CommFailure(portNumber);
        return end();
    };
    int probeRate = BeginConnect(portNumber, requested);

    bool coldBooted = false;
    while (true) {
        // Top.
        if (Closing()) return AbortConnect();
        if (!OpenForProbe(portNumber, probeRate, requested)) return end();

        bool found = false;
        int successfulRate = 0;
        switch (ProbeKernel(probeRate, requested, successfulRate)) {
        case Probe::Aborted: return AbortConnect();
        case Probe::RateRefused:
            Close();
            MarkNotConnected();
            return giveUp();
        case Probe::Unidentified: Close(); return giveUp();
        case Probe::Found: found = true; break;
        case Probe::Silent: break;
        }

        if (!found) {
            // Silence after a cold boot, or a BootStrap setting of 0, ends the connect. If closing
            // is under way, it ends as kNotConnected without a failure report.
            if (coldBooted || BootSetting("BootStrap", kBootStrapUnset) == 0) {
                if (Closing()) return end();
                return giveUp();
            }
            // Cold boot.
            kernelEnd = 0;
            // Both waits grow by 100 after a failed kernel load, for a slower target: 1500, 1600
            // and 1700 for the first over three tries.
            uint32_t loaderWait = 1500, settleWait = 500;
            int tries = 0;
            bool restart = false;
            while (!restart) {
                // Read again on each pass, so cold booting can be switched off between tries.
                if (BootSetting("BootStrap", kBootStrapUnset) == 0) {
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
                // Breaking out leads to the probe at 19200 below, not to a failure; if nothing
                // answers there, coldBooted turns the silence into one.
                if (SendLoader(loader)) break;
                const LoaderAnswer loaded = AskLoader(loaderWait, settleWait);
                // Stored only if the loader answered, so an earlier value survives silence. The
                // low five bits count: 0x21 is stored as 1.
                if (loaded.gotId) cpuId = static_cast<uint8_t>(loaded.id & 0x1F);
                if (loaded.gotRevision) cpuRevision = static_cast<uint8_t>(loaded.revision & 0x1F);
                // A loader that never names its processor is not known to run: no kernel goes
                // to a processor we cannot tell, and the probes start again.
                if (!loaded.gotId) break;
                bool flashKernel = loaded.gotMarker && loaded.marker == 0xAA;
                // A flash debug request without the 0xAA marker is dropped with a message, and the
                // normal kernel load follows. This must come before the next test, which reads the
                // flag again.
                if (debugger->flashDebug.load() && !flashKernel) {
                    WMessageBox::Show(debugger->mainWindow, ravel::stringText(159), "Debug kernel",
                                      MB_ICONEXCLAMATION);
                    debugger->flashDebug = false;
                }
                if (flashKernel && debugger->flashDebug.load()) {
                    StartFlashProgram();
                    port.SetRate(19200, true);
                    break;
                }
                // Processors numbered 2 and up do not get this interface's kernel; the loop ends
                // and the probe runs without one having been sent.
                if (cpuId.load() >= 2 && cpuId.load() != 0xFF) break;
                Status(ravel::formatString(114, 19200));
                std::vector<uint8_t> kernel;
                if (!GetImage(false, kernel)) return giveUp();
                if (Closing()) break;
                if (SendKernel(kernel)) break;
                loaderWait += 100;
                settleWait += 100;
                // tries is raised after a failed load, so the third failure shows the error and
                // gives up.
                if (++tries == 3) {
                    WMessageBox::Show(debugger->mainWindow, ravel::stringText(154), "Load error",
                                      MB_ICONEXCLAMATION);
                    return giveUp();
                }
            }
            coldBooted = true;
            // The kernel starts at 19200 whatever rate was requested; the requested rate is
            // negotiated once it has answered.
            probeRate = 19200;
            continue;
        }

        // Kernel found.
        if (replyRecord.code == 'O') {
            WMessageBox::Show(debugger->mainWindow, ravel::stringText(106), "", MB_ICONHAND);
            Close();
            return end();
        }
        if (Closing()) return AbortConnect();
        // Skipped when the kernel already answers at the requested rate. If the change was not
        // asked for, the port is closed before giving up.
        if (successfulRate != requested) {
            switch (kernelcmd::agreeRate(*this, requested, portNumber, replyRecord, true)) {
            case kernelcmd::kRateAgreed: break;
            case kernelcmd::kRateNotAsked:
                Close();
                MarkNotConnected();
                return giveUp();
            case kernelcmd::kRateNotSet: return giveUp();
            }
        }
        MarkConnected();
        if (Closing()) return AbortConnect();
        // Both flags are set before AfterConnect and the window update, and kernelAlive is tested
        // again after them, so a loss of the target in between is noticed.
        kernelReady = true;
        debugger->kernelAlive = true;
        WMessageBeep(MB_ICONINFORMATION);
        AfterConnect();
        if (!LinkUp()) {
            Close();
            MarkNotConnected();
            return giveUp();
        }
        Status(ravel::formatString(116, CpuName().c_str(), portNumber, requested,
                                   TargetSuffix().c_str()));
        debugger->MinimizeWindows(false);
        debugger->Update(0xFFF);
        if (!debugger->connected.load() || !debugger->kernelAlive.load()) {
            Close();
            MarkNotConnected();
            return giveUp();
        }
        UpdateMenus(1);
        // Has to run before the RAM is restored: the 0x4000 bytes from 0x80000 reach up to 0x83FFF
        // and would overwrite whatever block is at 0x80060.
        FindIdBlock();
        if (savedRamBlock) {
            // The flash programmer saved 16 KB of RAM; all of it goes back.
            WriteBlock(0x80000, savedRamBlock.get(), 0x4000);
            // Released after the write, so the next connect does not put old contents over RAM in
            // use.
            savedRamBlock.reset();
        }
        return kConnected;
    }
}
