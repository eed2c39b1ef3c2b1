#pragma once
// The emulator support object: the emulation-RAM mapping as page ranges, kept in the session
// file and sent to the emulator, and the three dialogs of the emulator dialogs library
// (libGlimmer.so in the program folder, loaded by its full path). Without the library only these
// dialogs are missing: the rest of the debugger, the emulator included, works on.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "debugger/target/glimmer_records.h"
#include "platform/base/module.h"

class TargetHost;
class InterfaceGlimmer;

struct MapRamPage {
    uint16_t firstPage = 0;
    uint16_t lastPage = 0;  // at most 0x7FFF
    uint16_t type = 0;      // one byte used
};

class Glimmer {
public:
    // The library file, in the program folder.
    static constexpr char kLibraryName[] = "libGlimmer.so";

    // The library is the program folder's unless another full path is given.
    explicit Glimmer(InterfaceGlimmer* owner, const std::string& libraryPath = "");
    ~Glimmer();
    Glimmer(const Glimmer&) = delete;
    Glimmer& operator=(const Glimmer&) = delete;

    // The session block, after its "@begin Glimmer Mapping" line.
    void ReadMapRam(std::istream& in);
    void SaveMapRam(std::ostream& out) const;
    void EramAddrMonMapping(bool addressMonitor);
    void GlimmerOptionsDialog();
    void ResetGlimmer();
    void InitMapRam();
    void HardwareBreakpoint();
    void SendMapping();

    // Whether the dialogs library and its entries were found.
    bool LibraryLoaded() const { return mapping_ && options_ && hardware_; }

    // The callbacks the dialogs call.
    static GlimmerRange AskAddressRange(void* parent, intptr_t value, bool addressMonitor);
    static bool ParseBreakAddress(const char* text, uint32_t* address);

    int processorMode = 0;  // 1 Z180
    int resolution = 256;
    InterfaceGlimmer* interface;
    TargetHost* debugger;
    uint32_t selectionMessage = 0;
    EramMap_AddrMonFDX mappingRecord{};
    uint8_t emulatorStatus = 0;
    uint16_t pageCount = 0;
    uint32_t mappingByte = 0x30;
    std::vector<MapRamPage> mapping;

private:
    bool ToEmulator() const;
    bool RequireLibrary() const;

    platform::WModule library_;
    std::vector<uint8_t> pageMap_;
    DoEmulationMonitorMappingEntry mapping_ = nullptr;
    GlimmerOptionsDialogEntry options_ = nullptr;
    DoHardwareBPEntry hardware_ = nullptr;
};
