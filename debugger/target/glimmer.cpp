// The emulator support object: the emulation-RAM mapping, its session block, and the dialogs of
// the emulator dialogs library.
#include "debugger/target/glimmer.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "debugger/target/interface_glimmer.h"
#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "platform/base/process.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/resources.h"

namespace {

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The address-range question: one line of text with OK and Cancel.
class RangeBox : public WDialog {
public:
    // Runs the box and returns true only for OK. The text argument seeds the entry field and
    // receives the typed answer; on Cancel or a failed Create it keeps its old value.
    bool Ask(WWindow* parent, const std::string& caption, const std::string& prompt,
             std::string& text) {
        WDialogTemplate t;
        t.caption = caption;
        t.cx = 200;
        t.cy = 60;
        t.controls = {
            {WControlKind::Label, 101, prompt, 8, 8, 184, 10, 0},
            {WControlKind::TextBox, 102, text, 8, 20, 184, 12, 0},
            {WControlKind::CommandButton, 1, "OK", 86, 40, 50, 14, BS_DEFPUSHBUTTON},
            {WControlKind::CommandButton, 2, "Cancel", 142, 40, 50, 14, BS_CANCEL},
        };
        // The handler must be added before Create below, because it binds the members to the
        // template's controls. The numbers 101, 102, 1 and 2 have to match those in the template.
        AddEventHandler(WEventId::Create, [this](WEventData&) {
            prompt_.Create(this, 101);
            entry_.Create(this, 102);
            ok_.Create(this, 1);
            cancel_.Create(this, 2);
            ok_.AddEventHandler(WEventId::Click, [this](WEventData&) {
                // Copied before Dismiss, so Ask takes the answer from answer_ and needs nothing
                // from the text box once the dialog has ended.
                answer_ = entry_.GetText();
                Dismiss(1);
                return true;
            });
            cancel_.AddEventHandler(WEventId::Click,
                                    [this](WEventData&) { return Dismiss(0), true; });
            return false;
        });
        // The return value tells the two buttons apart: OK dismisses with 1, Cancel with 0.
        if (!Create(parent, t) || GetReturnValue() != 1) return false;
        text = answer_;
        return true;
    }
    WTextBox& Entry() { return entry_; }
    WCommandButton& Ok() { return ok_; }

private:
    WLabel prompt_;
    WTextBox entry_;
    WCommandButton ok_, cancel_;
    std::string answer_;
};

}  // namespace

Glimmer::Glimmer(InterfaceGlimmer* owner, const std::string& libraryPath)
    : interface(owner), debugger(TargetHost::Current()) {
    // The owner's debugger takes precedence; the current host stays only when there is no owner or
    // the owner has none.
    if (owner && owner->debugger) debugger = owner->debugger;
    selectionMessage = platform::registerWindowMessage("CMDgetActiveSelection");
    // By its full path in the program folder, never through a search path.
    if (library_.Load(libraryPath.empty() ? platform::programFolder() + "/" + kLibraryName
                                          : libraryPath)) {
        // If the library or one of these entries is missing, a pointer stays null. LibraryLoaded
        // wants all three, so a single missing entry makes RequireLibrary refuse every dialog.
        mapping_ = library_.GetFunction<DoEmulationMonitorMappingEntry>(kMappingEntryName);
        options_ = library_.GetFunction<GlimmerOptionsDialogEntry>(kOptionsEntryName);
        hardware_ = library_.GetFunction<DoHardwareBPEntry>(kHardwareBreakpointEntryName);
    }
}

Glimmer::~Glimmer() {
    mapping.clear();
    pageMap_.clear();
    // The entry pointers lead into the library's code, so they are cleared before it is unloaded.
    mapping_ = nullptr, options_ = nullptr, hardware_ = nullptr;
    library_.Unload();
}

// The emulator's dialogs need the library; without it they are told to be missing, and the rest
// of the debugger goes on.
bool Glimmer::RequireLibrary() const {
    if (LibraryLoaded()) return true;
    WMessageBox::Show(debugger ? debugger->mainWindow : nullptr,
                      ravel::formatString(181, kLibraryName), ravel::stringText(150),
                      MB_ICONEXCLAMATION);
    return false;
}

// Mapping commands mean something else to a debug kernel: they go to an emulator only.
bool Glimmer::ToEmulator() const {
    // The order matters: each pointer is tested before it is followed. The answer holds only for
    // the moment of the call, as the connection can drop afterwards.
    return interface && interface->isEmulator && debugger && debugger->connected.load() &&
           debugger->kernelAlive.load();
}

// Replaces the current mapping with the one from the session. The mapping byte and the range count
// are read as decimal, the ranges as hexadecimal, the same way SaveMapRam writes them. Reading
// stops at the first malformed range and keeps those before it.
void Glimmer::ReadMapRam(std::istream& in) {
    mapping.clear();
    uint32_t byte = 0, count = 0;
    in >> std::dec >> byte >> count;
    // The low three bits are not taken from the session; InitMapRam and the options dialog set
    // them from eramConfig. A stored 55 (0x37) becomes 0x30.
    mappingByte = byte & ~7u & 0xFF;
    in >> std::hex;
    for (uint32_t i = 0; i < count && in; ++i) {
        uint32_t first = 0, last = 0, type = 0;
        if (!(in >> first >> last >> type)) break;
        // The end is limited before the order is checked, so a range wholly above the limit is
        // dropped: 8000 to 9000 becomes 8000 to 7FFF and is skipped.
        if (last > 0x7FFF) last = 0x7FFF;
        if (first > last) continue;
        mapping.push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(last),
                           static_cast<uint16_t>(type & 0xFF)});
    }
    in >> std::dec;
    if (ToEmulator()) SendMapping();
}

// The count on the first line must equal the number of range lines, since ReadMapRam uses it to
// know where to stop. The stream is set back to decimal and lower case after each range.
void Glimmer::SaveMapRam(std::ostream& out) const {
    out << "@begin Glimmer Mapping\n"
        << std::dec << (mappingByte & ~7u & 0xFF) << ' ' << mapping.size() << '\n';
    for (const MapRamPage& r : mapping)
        out << std::uppercase << std::hex << r.firstPage << ' ' << r.lastPage << ' ' << r.type
            << std::dec << std::nouppercase << '\n';
    out << "@end\n";
}

// Asks the emulator for its status and page count. On a failed query or a reply under three bytes,
// the earlier values stay. EramAddrMonMapping does nothing until this has given pageMap_ a size.
void Glimmer::InitMapRam() {
    if (!interface) return;
    DebugReply reply;
    TargetInterface::Locked lock(*interface);
    if (interface->Query(0x2D, &reply, 50) != 0 || reply.length < 3) return;
    mappingByte = (mappingByte & ~7u) | (interface->options.eramConfig & 7);
    emulatorStatus = reply.data[0];
    // Low byte first: the bytes 00 02 give 0x200, or 512 pages.
    pageCount = static_cast<uint16_t>(reply.data[1] | reply.data[2] << 8);
    // Another emulator, or another RAM fitted, reports another count: the map follows it.
    if (pageMap_.size() != pageCount) pageMap_.assign(pageCount, 0);
}

// Sends the mapping byte first, then one command per range. The first range that fails ends the
// sending.
void Glimmer::SendMapping() {
    if (!interface || !interface->isEmulator) return;
    // An empty mapping becomes one range of type 0 over all pages, such as 0 to 511 for 512 pages.
    // While the page count is still 0, only the mapping byte goes out.
    if (mapping.empty() && pageCount > 0)
        mapping.push_back(
            {0, static_cast<uint16_t>(std::min<uint32_t>(pageCount - 1u, 0x7FFF)), 0});
    {
        TargetInterface::Locked lock(*interface);
        auto byte = static_cast<uint8_t>(mappingByte);
        if (interface->SendCommand(0x2E, &byte, 1) == 0) {
            for (const MapRamPage& r : mapping) {
                // The type goes out inverted, followed by both page numbers, low byte first. Pages
                // 0 to 0x1FF of type 0 are sent as FF 00 00 FF 01.
                uint8_t range[5] = {
                    static_cast<uint8_t>(~r.type), static_cast<uint8_t>(r.firstPage),
                    static_cast<uint8_t>(r.firstPage >> 8), static_cast<uint8_t>(r.lastPage),
                    static_cast<uint8_t>(r.lastPage >> 8)};
                if (interface->SendCommand(0x2C, range, 5) != 0) break;
                sleepMs(100);
                // Holds the next range back until the emulator raises CTS, or the wait runs out.
                interface->WaitModemStatus(platform::kModemCts, true, 10000);
            }
        }
    }
    // Outside the block above, so the lock is already released when the debugger updates. This
    // also runs when a command failed.
    if (debugger) debugger->Update(0x102D);
}

// Spreads the ranges into one type byte per page, lets the library's dialog work on that table,
// then folds the table back into ranges and sends them. The flag selects the address monitor or
// the emulation RAM, which share this path.
void Glimmer::EramAddrMonMapping(bool addressMonitor) {
    if (pageMap_.empty() || !interface) return;
    if (!RequireLibrary()) return;
    if (mapping.empty())
        mapping.push_back(
            {0, static_cast<uint16_t>(std::min<uint32_t>(pageCount - 1u, 0x7FFF)), 0});
    // Where ranges overlap, the later one wins. The size test matters when a session's ranges
    // reach past the pages this emulator reported.
    for (const MapRamPage& r : mapping)
        for (uint32_t page = r.firstPage; page <= r.lastPage && page < pageMap_.size(); ++page)
            pageMap_[page] = static_cast<uint8_t>(r.type);
    uint32_t minimum = processorMode == 1 ? 0x20 : 0x10;
    mappingRecord.addressMonitor = addressMonitor;
    mappingRecord.enabled = mappingByte & (addressMonitor ? 0x20 : 0x10);
    mappingRecord.minimumResolution = minimum;
    // A resolution below the processor's minimum is raised first: 16 becomes 32 in processor mode
    // 1.
    mappingRecord.resolution = std::max<uint32_t>(static_cast<uint32_t>(resolution), minimum);
    mappingRecord.pageCount = pageCount;
    // The dialog gets the table itself, not a copy, and the pages are read back from it below. It
    // must hold pageCount bytes and must not be resized during the call.
    mappingRecord.pageMap = pageMap_.data();
    mappingRecord.askAddressRange = &Glimmer::AskAddressRange;
    if (!mapping_(debugger ? debugger->mainWindow : nullptr, &mappingRecord)) return;
    uint32_t bit = addressMonitor ? 0x20 : 0x10;
    // Only the chosen function's bit changes. Switching the address monitor off turns 0x30 into
    // 0x10.
    mappingByte = mappingRecord.enabled ? mappingByte | bit : mappingByte & ~bit;
    mapping.clear();
    for (uint32_t page = 0; page < pageCount; ++page) {
        // Extends the last range while the type stays the same and opens a new one when it
        // changes. Page types 0 0 1 1 1 give the ranges 0 to 1 of type 0 and 2 to 4 of type 1.
        if (mapping.empty() || mapping.back().type != pageMap_[page])
            mapping.push_back(
                {static_cast<uint16_t>(page), static_cast<uint16_t>(page), pageMap_[page]});
        else
            mapping.back().lastPage = static_cast<uint16_t>(page);
    }
    SendMapping();
    if (mappingRecord.resolution != static_cast<uint32_t>(resolution)) {
        resolution = static_cast<int>(mappingRecord.resolution);
        interface->ApplyOptions(true);
    }
}

void Glimmer::GlimmerOptionsDialog() {
    if (!interface || !RequireLibrary()) return;
    // The dialog works on a copy, so the interface's options stay as they were on Cancel or when
    // nothing changed.
    GlimmerOptionsFDX record = interface->options;
    uint32_t status = 0;
    if (interface->GetStatus(&status)) return;
    record.emulatorStatus = status;
    record.isZ180 = interface->processorType == 1;
    record.optionsChanged = false;
    if (!options_(debugger ? debugger->mainWindow : nullptr, &record) || !record.optionsChanged)
        return;
    // These three bits are kept in mappingByte as well, so both must change together. With 0x30
    // and a new value of 5, the byte sent is 0x35.
    if ((record.eramConfig & 7) != (interface->options.eramConfig & 7)) {
        mappingByte = (mappingByte & ~7u) | (record.eramConfig & 7);
        auto byte = static_cast<uint8_t>(mappingByte);
        TargetInterface::Locked lock(*interface);
        interface->SendCommand(0x2E, &byte, 1);
    }
    interface->options = record;
    interface->ApplyOptions(true);
}

// Switches command 0x35 on for half a second, then off. One lock spans both commands, and the off
// command is sent even if the first one failed.
void Glimmer::ResetGlimmer() {
    if (!interface) return;
    TargetInterface::Locked lock(*interface);
    uint8_t on = 1, off = 0;
    interface->SendCommand(0x35, &on, 1);
    sleepMs(500);
    interface->SendCommand(0x35, &off, 1);
}

void Glimmer::HardwareBreakpoint() {
    if (!interface || !RequireLibrary()) return;
    HardwareBreakpointFDX record{};
    if (debugger) {
        // The main window answers with the address of the selected text, or 0 for none. The copy
        // stops one byte short of the field, and the zeroed record supplies the terminator.
        intptr_t answer = debugger->SendToMain("CMDgetActiveSelection", 0, 0);
        if (answer)
            std::strncpy(record.expression, reinterpret_cast<const char*>(answer),
                         sizeof record.expression - 1);
    }
    record.parseBreakAddress = &Glimmer::ParseBreakAddress;
    if (!hardware_(debugger ? debugger->mainWindow : nullptr, &record,
                   debugger ? &debugger->profile : nullptr))
        return;
    // It reaches the emulator when the target is alive.
    if (debugger)
        debugger->AddBreakpoint(record.address, static_cast<int>(record.access), record.mask);
}

// Static because the library calls it through a plain pointer, so the host comes from
// TargetHost::Current. Cancel, no host or no first value gives {0, 0}.
GlimmerRange Glimmer::AskAddressRange(void* parent, intptr_t, bool addressMonitor) {
    (void)addressMonitor;  // its most-recently-used list ("MRUaddrMon", "MRUaddrEram") comes
                           // with the input box of the views
    std::string text;
    RangeBox box;
    if (!box.Ask(static_cast<WWindow*>(parent), "Set address range",
                 "Enter start address, end address", text))
        return {0, 0};
    // A first expression, a comma and a second: the end is 0 when the second is missing or wrong.
    const char* at = text.c_str();
    // Set by NextListValue when it finds no value. The variable at points into text, which must
    // stay unchanged until both values are read.
    bool end = false;
    TargetHost* host = TargetHost::Current();
    if (!host) return {0, 0};
    uint32_t first = host->NextListValue(at, 9, end);
    if (end) return {0, 0};
    GlimmerRange range{first, 0};
    uint32_t second = host->NextListValue(at, 9, end);
    if (!end) range.end = second;
    return range;
}

// Writes the address only on success. A null address pointer is allowed and merely checks whether
// the text parses.
bool Glimmer::ParseBreakAddress(const char* text, uint32_t* address) {
    unsigned value = 0;
    TargetHost* host = TargetHost::Current();
    if (!text || !host || !host->ParseAddress(text, value, true)) return false;
    if (address) *address = value;
    return true;
}
