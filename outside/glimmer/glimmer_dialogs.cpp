// The emulator's three dialogs. Each edits the record the debugger hands over and answers true
// when the user confirmed with OK.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/target/glimmer_records.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/resources.h"

namespace {

// Each id ties an entry of a dialog template to the member object that attaches to it in the
// Create handler, so the two uses must agree. The three dialogs share this one list; kOk and
// kCancel occur in all of them, and an id may appear only once within one template.
enum : int {
    kOk = 1,
    kCancel = 2,
    kEnabled = 101,
    kResolution = 102,
    kPages = 103,
    kRange = 104,
    kType = 105,
    kTypeLabel = 106,
    kResolutionLabel = 107,
    kProcessor = 110,
    kExtClock = 111,
    kClockHalf = 112,
    kLoadClock = 113,
    kTout = 114,
    kIgnoreReset = 115,
    kDriveBus = 116,
    kClockSelect = 117,
    kZ80Bank = 118,
    kZ80Port = 119,
    kBuiltin = 120,
    kDriver = 121,
    kClockLabel = 122,
    kBankLabel = 123,
    kPortLabel = 124,
    kDriverLabel = 125,
    kExpression = 130,
    kRead = 131,
    kWrite = 132,
    kIoWrite = 133,
    kMask = 134,
    kExpressionLabel = 135,
    kMaskLabel = 136,
    kError = 137,
};

// Reads a whole text as a number, or gives the fallback. Base 0 lets the prefix choose the radix:
// "16" and "0x10" both give 16, and "010" gives 8. Empty text leaves end at the start, and "12ab"
// leaves it at the 'a', so both give the fallback instead of a partial value.
uint32_t number(const std::string& text, uint32_t fallback) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    return end && end != text.c_str() && *end == '\0' ? static_cast<uint32_t>(v) : fallback;
}

// The ranges of equal type in the page map, as list lines.
std::string rangeLine(uint32_t first, uint32_t last, uint8_t type) {
    char text[64];
    // Page numbers are in hex and the type in decimal: first 16, last 31 and type 1 give "pages
    // 0010-001F  type 1". Even with eight hex digits for each page the line fits the buffer.
    std::snprintf(text, sizeof text, "pages %04X-%04X  type %u", first, last, type);
    return text;
}

// Edits the page map of the caller's record, for RAM mapping or for the address monitor; the
// addressMonitor flag changes the captions and is passed on to the range callback. The dialog
// keeps a reference, so the record and its pageMap must outlive Run.
class MappingDialog : public WDialog {
public:
    explicit MappingDialog(EramMap_AddrMonFDX& r) : r_(r) {}
    bool Run(WWindow* parent) {
        WDialogTemplate t;
        t.caption = r_.addressMonitor ? "Address monitor" : "Emulation RAM mapping";
        t.cx = 230;
        t.cy = 170;
        t.controls = {
            {WControlKind::CheckBox, kEnabled,
             r_.addressMonitor ? "&Monitor enabled" : "&Mapping enabled", 8, 8, 120, 10, 0},
            {WControlKind::Label, kResolutionLabel, "&Resolution:", 8, 24, 50, 10, 0},
            {WControlKind::TextBox, kResolution, "", 60, 22, 60, 12, 0},
            {WControlKind::ListBox, kPages, "", 8, 40, 214, 90, 0},
            {WControlKind::Label, kTypeLabel, "&Type:", 8, 136, 24, 10, 0},
            {WControlKind::TextBox, kType, "1", 34, 134, 30, 12, 0},
            {WControlKind::CommandButton, kRange, "Set &range...", 70, 133, 60, 14, 0},
            {WControlKind::CommandButton, kOk, "OK", 116, 152, 50, 14, BS_DEFPUSHBUTTON},
            {WControlKind::CommandButton, kCancel, "Cancel", 172, 152, 50, 14, BS_CANCEL},
        };
        // The handler has to be registered before the Create call at the end of Run, because it
        // attaches the members to the template's controls and fills them from the record. Each
        // member's own Create comes before its first SetCheck, SetText or AddEventHandler.
        AddEventHandler(WEventId::Create, [this](WEventData&) {
            enabled_.Create(this, kEnabled);
            resolution_.Create(this, kResolution);
            pages_.Create(this, kPages);
            type_.Create(this, kType);
            range_.Create(this, kRange);
            ok_.Create(this, kOk);
            cancel_.Create(this, kCancel);
            enabled_.SetCheck(r_.enabled);
            resolution_.SetText(std::to_string(r_.resolution));
            Fill();
            range_.AddEventHandler(WEventId::Click, [this](WEventData&) {
                // Without a range callback the button does nothing.
                if (!r_.askAddressRange) return true;
                GlimmerRange range = r_.askAddressRange(this, 0, r_.addressMonitor);
                // Addresses in 4 KB pages.
                uint32_t first = range.start >> 12, last = range.end >> 12;
                auto type = static_cast<uint8_t>(number(type_.GetText(), 0));
                // The end page is included: an answer of 0x4000 to 0x7FFF becomes pages 4 to 7.
                // The test against pageCount clips a range that runs past the map, and an end
                // below the start changes nothing. Type text that is not a number was read as 0.
                for (uint32_t p = first; p <= last && p < r_.pageCount; ++p) r_.pageMap[p] = type;
                Fill();
                return true;
            });
            ok_.AddEventHandler(WEventId::Click, [this](WEventData&) {
                r_.enabled = enabled_.GetCheck();
                // Text that is not a number keeps the old resolution, and the minimum is applied
                // afterwards in either case. With a minimum of 16, an entry of 4 is stored as 16
                // and an entry of 64 stays 64.
                r_.resolution =
                    std::max(r_.minimumResolution, number(resolution_.GetText(), r_.resolution));
                Dismiss(1);
                return true;
            });
            cancel_.AddEventHandler(WEventId::Click,
                                    [this](WEventData&) { return Dismiss(0), true; });
            CreateControls();  // the labels
            return false;
        });
        // Dismiss passes 1 for OK and 0 for Cancel. A dialog that could not be created also counts
        // as not confirmed, because the return value is then not looked at.
        return Create(parent, t) && GetReturnValue() == 1;
    }

private:
    // Rebuilds the list from the page map, one line for each run of equal types, so it must be
    // called again after a change to the map. The types 1, 1, 0 give one line for pages 0 to 1 and
    // one for page 2.
    void Fill() {
        pages_.Clear();
        for (uint32_t p = 0; p < r_.pageCount;) {
            // q stops at the last page of the run that begins at p. The bound is tested before
            // pageMap[q + 1] is read, and the next run starts at q + 1, so each page falls in
            // exactly one line. A page count of 0 leaves the list empty.
            uint32_t q = p;
            while (q + 1 < r_.pageCount && r_.pageMap[q + 1] == r_.pageMap[p]) ++q;
            pages_.Add(rangeLine(p, q, r_.pageMap[p]));
            p = q + 1;
        }
    }
    EramMap_AddrMonFDX& r_;
    WCheckBox enabled_;
    WTextBox resolution_, type_;
    WListBox pages_;
    WCommandButton range_, ok_, cancel_;
};

// Shows the emulator options and writes them back in one assignment on OK. Cancel leaves the
// record as it was, including optionsChanged, so the caller should look at that flag only after a
// true result.
class OptionsDialog : public WDialog {
public:
    explicit OptionsDialog(GlimmerOptionsFDX& r) : r_(r) {}
    bool Run(WWindow* parent) {
        WDialogTemplate t;
        t.caption = "Glimmer options";
        t.cx = 250;
        t.cy = 190;
        // Only the low two bits of the status are shown as the mode: a status of 6 reads "mode 2".
        std::string processor = std::string(r_.isZ180 ? "Z180" : "Z80") + " emulator, mode " +
                                std::to_string(r_.emulatorStatus & 3);
        t.controls = {
            {WControlKind::Label, kProcessor, processor, 8, 6, 234, 10, 0},
            {WControlKind::CheckBox, kExtClock, "&External clock", 8, 22, 110, 10, 0},
            {WControlKind::CheckBox, kClockHalf, "Clock &divided by 2", 8, 36, 110, 10, 0},
            {WControlKind::CheckBox, kLoadClock, "&Load on internal clock", 8, 50, 110, 10, 0},
            {WControlKind::CheckBox, kTout, "&TOUT", 130, 22, 110, 10, 0},
            {WControlKind::CheckBox, kIgnoreReset, "&Ignore target reset", 130, 36, 110, 10, 0},
            {WControlKind::CheckBox, kDriveBus, "Drive &bus", 130, 50, 110, 10, 0},
            {WControlKind::Label, kClockLabel, "Emulation RAM &configuration:", 8, 70, 110, 10, 0},
            {WControlKind::TextBox, kClockSelect, "", 130, 68, 40, 12, 0},
            {WControlKind::Label, kBankLabel, "Z80 bank &scheme:", 8, 86, 110, 10, 0},
            {WControlKind::TextBox, kZ80Bank, "", 130, 84, 40, 12, 0},
            {WControlKind::Label, kPortLabel, "Z80 bank &port:", 8, 102, 110, 10, 0},
            {WControlKind::TextBox, kZ80Port, "", 130, 100, 40, 12, 0},
            {WControlKind::CheckBox, kBuiltin, "B&uilt-in driver", 8, 120, 110, 10, 0},
            {WControlKind::Label, kDriverLabel, "Driver &file:", 8, 136, 50, 10, 0},
            {WControlKind::TextBox, kDriver, "", 60, 134, 182, 12, 0},
            {WControlKind::CommandButton, kOk, "OK", 136, 170, 50, 14, BS_DEFPUSHBUTTON},
            {WControlKind::CommandButton, kCancel, "Cancel", 192, 170, 50, 14, BS_CANCEL},
        };
        AddEventHandler(WEventId::Create, [this](WEventData&) {
            // The seven check boxes are attached in a loop over pairs of member and id. A new box
            // needs an entry here, a line in the template, and its own SetCheck and GetCheck
            // below.
            for (auto [box, id] : {std::pair{&ext_, kExtClock},
                                   {&half_, kClockHalf},
                                   {&load_, kLoadClock},
                                   {&tout_, kTout},
                                   {&reset_, kIgnoreReset},
                                   {&bus_, kDriveBus},
                                   {&builtin_, kBuiltin}})
                box->Create(this, id);
            clock_.Create(this, kClockSelect);
            bank_.Create(this, kZ80Bank);
            port_.Create(this, kZ80Port);
            driver_.Create(this, kDriver);
            ok_.Create(this, kOk);
            cancel_.Create(this, kCancel);
            // extClock is a number in the record, and any value but 0 shows as checked.
            ext_.SetCheck(r_.extClock != 0);
            half_.SetCheck(r_.clockHalf);
            load_.SetCheck(r_.loadClock);
            tout_.SetCheck(r_.tout);
            reset_.SetCheck(r_.ignoreReset);
            bus_.SetCheck(r_.driveBus);
            builtin_.SetCheck(r_.builtinDriver);
            // Despite their names, clock_ and kClockSelect carry eramConfig, the field labelled as
            // the emulation RAM configuration.
            clock_.SetText(std::to_string(r_.eramConfig));
            bank_.SetText(std::to_string(r_.z80Bank));
            port_.SetText(std::to_string(r_.z80Port));
            driver_.SetText(r_.driverFile);
            ok_.AddEventHandler(WEventId::Click, [this](WEventData&) {
                // The new values are gathered in a copy, so that r_ still holds the old ones for
                // the comparison below. Fields without a control keep their values through the
                // copy.
                GlimmerOptionsFDX n = r_;
                // The box can give back only 1 or 0, so a stored extClock of 2 becomes 1 on OK and
                // counts as a change.
                n.extClock = ext_.GetCheck() ? 1 : 0;
                n.clockHalf = half_.GetCheck();
                n.loadClock = load_.GetCheck();
                n.tout = tout_.GetCheck();
                n.ignoreReset = reset_.GetCheck();
                n.driveBus = bus_.GetCheck();
                n.builtinDriver = builtin_.GetCheck();
                // Text that is not a number keeps the field's old value, here and for the bank and
                // the port.
                n.eramConfig = number(clock_.GetText(), r_.eramConfig);
                n.z80Bank = number(bank_.GetText(), r_.z80Bank);
                n.z80Port = number(port_.GetText(), r_.z80Port);
                std::string driver = driver_.GetText();
                // Clearing the array first and copying at most one byte less than its size keeps
                // the name terminated; a longer name is cut. It also leaves no rest of a longer
                // old name behind the new one, which the byte comparison would see.
                std::memset(n.driverFile, 0, sizeof n.driverFile);
                std::strncpy(n.driverFile, driver.c_str(), sizeof n.driverFile - 1);
                // This must come before the assignment to r_, since afterwards both records would
                // be equal and no change could be found.
                n.optionsChanged = std::memcmp(&n, &r_, sizeof n) != 0 ||
                                   std::strcmp(n.driverFile, r_.driverFile) != 0;
                r_ = n;
                Dismiss(1);
                return true;
            });
            cancel_.AddEventHandler(WEventId::Click,
                                    [this](WEventData&) { return Dismiss(0), true; });
            CreateControls();  // the labels
            return false;
        });
        return Create(parent, t) && GetReturnValue() == 1;
    }

private:
    GlimmerOptionsFDX& r_;
    WCheckBox ext_, half_, load_, tout_, reset_, bus_, builtin_;
    WTextBox clock_, bank_, port_, driver_;
    WCommandButton ok_, cancel_;
};

// Asks for an address, the kinds of access to watch and a mask. OK closes the dialog only when the
// address parses and at least one kind is chosen; otherwise the reason appears in the error label
// and the user can correct the entry.
class HardwareBreakpointDialog : public WDialog {
public:
    explicit HardwareBreakpointDialog(HardwareBreakpointFDX& r) : r_(r) {}
    bool Run(WWindow* parent) {
        WDialogTemplate t;
        t.caption = "Hardware breakpoint";
        t.cx = 220;
        t.cy = 110;
        t.controls = {
            {WControlKind::Label, kExpressionLabel, "&Address:", 8, 8, 40, 10, 0},
            {WControlKind::TextBox, kExpression, "", 50, 6, 162, 12, 0},
            {WControlKind::CheckBox, kRead, "Memory &read", 8, 26, 70, 10, 0},
            {WControlKind::CheckBox, kWrite, "Memory &write", 80, 26, 70, 10, 0},
            {WControlKind::CheckBox, kIoWrite, "&I/O write", 152, 26, 60, 10, 0},
            {WControlKind::Label, kMaskLabel, "&Mask:", 8, 44, 40, 10, 0},
            {WControlKind::TextBox, kMask, "0", 50, 42, 60, 12, 0},
            {WControlKind::Label, kError, "", 8, 62, 204, 20, 0},
            {WControlKind::CommandButton, kOk, "OK", 106, 90, 50, 14, BS_DEFPUSHBUTTON},
            {WControlKind::CommandButton, kCancel, "Cancel", 162, 90, 50, 14, BS_CANCEL},
        };
        AddEventHandler(WEventId::Create, [this](WEventData&) {
            expression_.Create(this, kExpression);
            read_.Create(this, kRead);
            write_.Create(this, kWrite);
            io_.Create(this, kIoWrite);
            mask_.Create(this, kMask);
            error_.Create(this, kError);
            ok_.Create(this, kOk);
            cancel_.Create(this, kCancel);
            // Only the address text comes from the record. The write box starts checked and the
            // mask starts with the template's "0".
            expression_.SetText(r_.expression);
            write_.SetCheck(true);
            ok_.AddEventHandler(WEventId::Click, [this](WEventData&) {
                // The callback writes to a local variable, so a rejected text leaves the record's
                // address alone. A record without a parse callback gets the same message as a bad
                // address.
                uint32_t address = 0;
                std::string text = expression_.GetText();
                if (!r_.parseBreakAddress || !r_.parseBreakAddress(text.c_str(), &address)) {
                    error_.SetText("Not an address: " + text);
                    return true;
                }
                // Each box contributes its own bit: read and I/O write together give 0x20 | 0x80 =
                // 0xA0. A result of 0 means that no box is checked.
                uint32_t access = (read_.GetCheck() ? 0x20u : 0u) |
                                  (write_.GetCheck() ? 0x40u : 0u) | (io_.GetCheck() ? 0x80u : 0u);
                if (access == 0) {
                    error_.SetText("Choose what the breakpoint watches.");
                    return true;
                }
                // The record is written only after both checks have passed, so a failed OK
                // followed by Cancel changes nothing.
                r_.address = address;
                r_.access = access;
                // The mask keeps its low 16 bits: 0x1FFFF is stored as 0xFFFF. Text that is not a
                // number gives 0 and is not reported.
                r_.mask = static_cast<uint16_t>(number(mask_.GetText(), 0));
                Dismiss(1);
                return true;
            });
            cancel_.AddEventHandler(WEventId::Click,
                                    [this](WEventData&) { return Dismiss(0), true; });
            CreateControls();  // the labels
            return false;
        });
        return Create(parent, t) && GetReturnValue() == 1;
    }

private:
    HardwareBreakpointFDX& r_;
    WTextBox expression_, mask_;
    WCheckBox read_, write_, io_;
    WLabel error_;
    WCommandButton ok_, cancel_;
};

}  // namespace

extern "C" {

// The C linkage and default visibility keep this name findable in the built library, so renaming
// it breaks callers that look it up by name. The parent must really point to a WWindow, because
// the cast cannot check it.
__attribute__((visibility("default"))) bool EmulationMonitorMapping_DoEmulationMonitorMapping(
    void* parent, EramMap_AddrMonFDX* record) {
    // The dialog reads pageMap as soon as it fills its list, so a record without a map is refused
    // here and gives the same false as Cancel.
    if (!record || !record->pageMap) return false;
    MappingDialog dialog(*record);
    return dialog.Run(static_cast<WWindow*>(parent));
}

__attribute__((visibility("default"))) bool GlimmerOptions_GlimmerOptionsDialog(
    void* parent, GlimmerOptionsFDX* record) {
    if (!record) return false;
    OptionsDialog dialog(*record);
    return dialog.Run(static_cast<WWindow*>(parent));
}

// The third parameter is unnamed and unused, but it belongs to the signature that callers use.
__attribute__((visibility("default"))) bool HardwareBreakpoint_DoHardwareBP(
    void* parent, HardwareBreakpointFDX* record, void*) {
    if (!record) return false;
    HardwareBreakpointDialog dialog(*record);
    return dialog.Run(static_cast<WWindow*>(parent));
}
}
