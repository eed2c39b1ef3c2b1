#pragma once
// The records that the debugger library and the emulator dialogs library (libGlimmer.so) hand
// each other, and the library's three entries. Plain C layout: both sides are built from this
// header. The text and path fields are NUL-terminated byte strings.
#include <cstdint>

extern "C" {

// An address range the user typed, start and end.
struct GlimmerRange {
    uint32_t start;
    uint32_t end;
};

// Asks the user for an address range on the parent window; `value` is passed on to the input
// box, `addressMonitor` chooses its most-recently-used list. Cancel gives (0, 0).
typedef GlimmerRange (*GlimmerAskRange)(void* parent, intptr_t value, bool addressMonitor);
// Evaluates an address expression; true with the address on success.
typedef bool (*GlimmerParseAddress)(const char* text, uint32_t* address);

// Given to the mapping dialog.
struct EramMap_AddrMonFDX {
    bool addressMonitor;  // the dialog edits the address monitor (else the emulation-RAM mapping)
    bool enabled;         // in: whether that feature is on; out: the user's choice
    uint32_t minimumResolution;
    uint32_t resolution;  // in: the setting raised to the minimum; out: the user's choice
    uint32_t pageCount;
    uint8_t* pageMap;  // in and out: one mapping type per page
    GlimmerAskRange askAddressRange;
};

// Given to the options dialog; the emulator interface keeps its options in the same record.
struct GlimmerOptionsFDX {
    bool isZ180;
    uint32_t emulatorStatus;  // the low 2 bits of the emulator's status byte
    uint32_t extClock;
    bool clockHalf;
    bool loadClock;
    bool tout;
    bool ignoreReset;
    bool driveBus;
    uint32_t eramConfig;  // the clock selection: its low 3 bits go to the emulator
    uint32_t z80Bank;
    uint32_t z80Port;
    bool builtinDriver;
    char driverFile[260];
    bool optionsChanged;  // cleared before the dialog, set by it when the options are to apply
};

// Given to the hardware-breakpoint dialog.
struct HardwareBreakpointFDX {
    char expression[256];  // in: the active editor's selection
    uint32_t address;      // out
    uint32_t access;       // out: 0x20 memory read, 0x40 memory write, 0x80 I/O write
    uint16_t mask;         // out: the address mask
    GlimmerParseAddress parseBreakAddress;
};

// The entries, by these exported names. Each takes the IDE's main window as parent and answers
// true when the user confirmed.
typedef bool (*DoEmulationMonitorMappingEntry)(void* parent, EramMap_AddrMonFDX* record);
typedef bool (*GlimmerOptionsDialogEntry)(void* parent, GlimmerOptionsFDX* record);
typedef bool (*DoHardwareBPEntry)(void* parent, HardwareBreakpointFDX* record, void* settings);
}

inline constexpr char kMappingEntryName[] = "EmulationMonitorMapping_DoEmulationMonitorMapping";
inline constexpr char kOptionsEntryName[] = "GlimmerOptions_GlimmerOptionsDialog";
inline constexpr char kHardwareBreakpointEntryName[] = "HardwareBreakpoint_DoHardwareBP";
