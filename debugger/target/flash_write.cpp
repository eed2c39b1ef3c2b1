// The flash programmer over the flash writer the host loads into target RAM.
#include "debugger/target/flash_write.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/manual.h"
#include "debugger/target/flash_edit_id.h"
#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "debugger/target/target_interface.h"
#include "platform/base/process.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

namespace {

// Programs a target's flash through a small writer program that is loaded into target RAM and
// called there. Creating the dialog runs Start, which posts the identification and, when asked,
// the programming as later events. Identification loads the writer, asks it for the one or two
// flash devices and settles the ID block; programming then sends the image in 4096-byte blocks,
// with that ID block laid over the first. The working block, the writer header and the device
// records are shared by all dialogs, so each identification replaces what the last one left. Most
// helpers that talk to the target return true on failure, while Identify, LoadWriter and
// CheckIdBlock return true on success.
constexpr uint32_t kWriterOffset = 0x800;  // skipped in the file; the load address in RAM
constexpr uint32_t kWriterMagic = 0x414255AA;
// Size of one transfer: the part read from the image, the writer's RAM buffer and the length in
// the call all use it.
constexpr uint32_t kBlock = 4096;
// Offset of the ID block from the start of the flash, and so from the start of the image's first
// block.
constexpr uint32_t kIdBlockAt = 0x60;
// Distance of the second device from the flash base, 256K. A first device of 512K covers this
// address itself.
constexpr uint32_t kSecondDevice = 0x40000;

// The module's data, shared by every dialog.
TarnwickIDBlock workingBlock{};
FlashWriterHeader writerHeader;
FlashDeviceRecord deviceRecords[2];

// These travel in wParam of the user event. kStart is sent directly while the dialog is created;
// the other two are posted and run later.
enum UserEvent : intptr_t { kProgramAtOnce = 0, kIdentify = 1, kStart = 100 };

// Low byte first, the order in which LoadWriter reads the writer's header: 0x1234 is stored as 34
// 12.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string hex5(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%05lX", static_cast<unsigned long>(v));
    return text;
}

std::string macText(const uint8_t* m) {
    char text[24];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return text;
}

// An address of six zero bytes counts as not present.
bool zeroMac(const uint8_t* m) {
    return std::all_of(m, m + 6, [](uint8_t b) { return b == 0; });
}

std::string fileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FlashDeviceRecord::Name() const {
    const char* name = reinterpret_cast<const char*>(bytes + 13);
    // The name field need not end in a zero byte, so the search for the end stops after 20
    // characters.
    return std::string(name, strnlen(name, 20));
}

bool __FlashWrite_Base::Create(WWindow* owner) {
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        // The order is that of IDs 101 to 113 in the template, not of the member names. Moving an
        // entry ties a label to the wrong control.
        WLabel* labels[] = {&label_3, &label_6, &label_1, &_flash1, &_flash2, &label_2,     &at1,
                            &at2,     &label_4, &size1,   &size2,   &text,    &progressText};
        int id = 101;
        for (WLabel* l : labels) l->Create(this, id++);
        progress.Create(this, 114);
        label_5.Create(this, 115);
        MAC1.Create(this, 116);
        MAC2.Create(this, 117);
        editID.Create(this, 118);
        help.Create(this, 119);
        close.Create(this, 120);
        program.Create(this, 121);
        WFont bold = WFont::FromDescription("8.MS Sans Serif.Bold");
        for (WLabel* l :
             {&_flash1, &_flash2, &at1, &at2, &size1, &size2, &progressText, &MAC1, &MAC2})
            l->SetFont(bold);
        WEventData start;
        start.wParam = kStart;
        // Called, not posted: Start runs before this handler returns, and must come last because
        // it uses the controls created above.
        CallEventHandler(WEventId::User, start);
        return false;
    });
    return WDialog::Create(owner, "ID_FlashWrite", flashResources());
}

FlashWrite::FlashWrite(const std::string& writer, const std::string& image, bool atOnce)
    : debugger(TargetHost::Current()),
      writerPath(writer),
      programPath(image),
      programAtOnce(atOnce) {
    // Opening for update fails on a read-only file, so plain reading is tried next. If both fail,
    // programFile stays null and WriteDevice refuses to run.
    programFile = std::fopen(image.c_str(), "rb+");
    if (!programFile) programFile = std::fopen(image.c_str(), "rb");
    if (programFile && std::fseek(programFile, 0, SEEK_END) == 0) {
        long size = std::ftell(programFile);
        // ftell gives -1 on failure, which would become a huge size as an unsigned number; it
        // counts as 0 instead.
        programSize = size > 0 ? static_cast<uint32_t>(size) : 0;
    }
    AddEventHandler(WEventId::User, [this](WEventData& d) {
        if (d.wParam == kStart) Start();
        if (d.wParam == kIdentify) OnIdentify();
        if (d.wParam == kProgramAtOnce) OnProgramAtOnce();
        return true;
    });
}

FlashWrite::FlashWrite(const std::string& writer, const TarnwickIDBlock* block)
    : FlashWrite(writer, "ID Block", true) {
    // The other constructor has tried to open "ID Block" as a file. That text only serves as the
    // caption here, so a file of that name is closed again.
    if (programFile) std::fclose(programFile);
    programFile = nullptr;
    // The block is copied, so the caller's one is neither changed nor needed later. Its checksum
    // is set again in Identify, after the flash fields are filled in.
    std::memcpy(&ownIDBlock, block, sizeof ownIDBlock);
    idBlockSetChecksum(&ownIDBlock);
    programSize = sizeof(TarnwickIDBlock);
    idBlockOnly = true;
}

FlashWrite::~FlashWrite() {
    if (programFile) std::fclose(programFile);
}

TarnwickIDBlock& FlashWrite::WorkingBlock() { return workingBlock; }
const FlashWriterHeader& FlashWrite::WriterHeader() { return writerHeader; }
const FlashDeviceRecord& FlashWrite::DeviceRecord(int device) {
    // Any number other than 2 gives the first device.
    return deviceRecords[device == 2 ? 1 : 0];
}

bool FlashWrite::Alive() const {
    // The order of the tests matters: the flags are read only when there is a debugger object.
    return debugger && debugger->interface && debugger->connected.load() &&
           debugger->kernelAlive.load();
}

uint32_t FlashWrite::RamBase() const {
    // RAM and flash trade places with flashDebug. When it is set, RAM is at 0x80000 and flash at
    // 0, so the writer goes to 0x80800; otherwise flash is at 0x80000 and the writer goes to
    // 0x800. FlashBase must always give the opposite answer.
    return debugger && debugger->flashDebug.load() ? 0x80000 : 0;
}

uint32_t FlashWrite::FlashBase() const {
    return debugger && debugger->flashDebug.load() ? 0 : 0x80000;
}

void FlashWrite::Start() {
    Center(GetParent());
    if (idBlockOnly) SetWindowState(WWindowState::Minimized);
    secondDevice = false;
    programmed = false;
    // Adds to the caption of the template, giving for example "Writing flash - ID Block".
    SetText(GetText() + fileName(programPath));
    helpPath = platform::programFolder() + "/" + ravel::stringText(136);
    if (!std::filesystem::exists(helpPath)) help.Enable(false);
    progress.Hide();
    editID.AddEventHandler(WEventId::Click, [this](WEventData&) {
        EditIdBlock();
        return true;
    });
    help.AddEventHandler(WEventId::Click, [this](WEventData&) {
        manual::ShowTopic(helpPath);
        return true;
    });
    close.AddEventHandler(WEventId::Click, [this](WEventData&) {
        OnClose();
        return true;
    });
    program.AddEventHandler(WEventId::Click, [this](WEventData&) {
        ProgramAction();
        return true;
    });
    AddEventHandler(WEventId::Close, [this](WEventData&) {
        // Closing the window while blocks are written cancels the run first.
        if (busy) {
            // Only clears the flag, and true keeps the window open. The loop in WriteDevice sees
            // the change after its next ProcessEvents and ends the run.
            busy = false;
            return true;
        }
        return false;
    });
    // Identification must be posted first: programming relies on the device records and the ID
    // block it fills in.
    PostUserEvent(kIdentify);
    if (programAtOnce) PostUserEvent(kProgramAtOnce);
}

void FlashWrite::OnIdentify() {
    if (!Identify()) {
        // A failed identification is a failed run: nothing was written.
        Dismiss(1);
        // The programming event may already be waiting in the queue; with the flag cleared it
        // returns without doing anything.
        programAtOnce = false;
        return;
    }
    SetFocus();
    // The image may run over both devices, so their sizes are added. With one 256K device the
    // total is 262144: an image of exactly that size passes, one of 262145 bytes is refused.
    uint32_t total = DeviceRecord(1).Size() + (secondDevice ? DeviceRecord(2).Size() : 0);
    if (total < programSize) {
        WMessageBox::Show(this,
                          ravel::formatString(161, static_cast<unsigned long>(programSize),
                                              static_cast<unsigned long>(total / 1024)),
                          "", MB_ICONHAND);
        // Nothing was written: a failure to the caller, never a success.
        programAtOnce = false;
        Dismiss(1);
    }
}

void FlashWrite::OnProgramAtOnce() {
    // Identification may have ended the dialog or cleared the flag in the meantime.
    if (!programAtOnce || !IsRunning()) return;
    editID.Hide();
    close.Hide();
    bool failed;
    if (idBlockOnly) {
        failed = WriteIdBlockOnly();
    } else {
        Update();
        ProgramAction();
        // ProgramAction returns nothing, so the flag it sets at its end serves as the result.
        failed = !programmed;
    }
    // ProgramAction dismisses the dialog itself on a failure. The test keeps the result it gave
    // then from being replaced.
    if (IsRunning()) Dismiss(failed ? 1 : 0);
}

bool FlashWrite::LoadWriter() {
    // The writer is sent once per dialog. After any failure the flag stays false and a later call
    // starts from the beginning.
    if (writerLoaded) return true;
    debugger->Unload(false);
    std::vector<uint8_t> image;
    if (FILE* f = std::fopen(writerPath.c_str(), "rb")) {
        uint8_t chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            image.insert(image.end(), chunk, chunk + n);
            // Enough has been read to know that the file is too large; the size test below then
            // rejects it, so a wrong file is not read to its end.
            if (image.size() > kWriterOffset + 0x10000) break;
        }
        std::fclose(f);
    }
    // The loaded part must hold the header and go to the target as a 16-bit length.
    if (image.size() < kWriterOffset + 10 || image.size() - kWriterOffset > 0xFFFF) {
        WMessageBox::Show(this, ravel::stringText(128), "File error", MB_ICONEXCLAMATION);
        Dismiss(1);
        return false;
    }
    const uint8_t* body = image.data() + kWriterOffset;
    uint32_t length = static_cast<uint32_t>(image.size() - kWriterOffset);
    // True means the transfer failed, as with ReadBlock and CallFunction.
    if (debugger->interface->WriteBlock(RamBase() + kWriterOffset, body, length)) {
        Dismiss(1);
        return false;
    }
    // The top byte is widened to unsigned first; as a plain int, a value of 0x80 or more would be
    // shifted into the sign bit.
    writerHeader.magic = body[0] | body[1] << 8 | body[2] << 16 | uint32_t{body[3]} << 24;
    writerHeader.buffer = static_cast<uint16_t>(body[4] | body[5] << 8);
    writerHeader.identify = static_cast<uint16_t>(body[6] | body[7] << 8);
    writerHeader.program = static_cast<uint16_t>(body[8] | body[9] << 8);
    if (writerHeader.magic != kWriterMagic) {
        WMessageBox::Show(this, ravel::stringText(128), "File error", MB_ICONEXCLAMATION);
        Dismiss(1);
        return false;
    }
    writerLoaded = true;
    return true;
}

// Returns true when the call failed. An answer that names no device is not a failure here; the
// caller tests Found() for that.
bool FlashWrite::IdentifyDevice(uint32_t address, FlashDeviceRecord& record, uint8_t& manufacturer,
                                uint8_t& device) {
    // Cleared first, so a failed call leaves no IDs of an earlier device behind.
    manufacturer = device = 0;
    uint8_t request[6];
    // The request is 6 bytes: the address of the writer's identify function in 2, then the flash
    // address to examine in 4.
    put16(request, writerHeader.identify);
    put32(request + 2, address);
    // Zeroed so that bytes a shorter answer does not fill read as zero.
    uint8_t reply[1025] = {};
    if (debugger->interface->CallFunction(request, sizeof request, reply, sizeof reply))
        return true;
    std::memcpy(record.bytes, reply, sizeof record.bytes);
    manufacturer = record.Manufacturer();
    device = record.Device();
    return false;
}

bool FlashWrite::Identify() {
    if (!debugger || !debugger->interface || !LoadWriter()) return false;
    // Must come before the flash fields are set below, which would otherwise be overwritten by the
    // caller's block.
    if (idBlockOnly) workingBlock = ownIDBlock;
    FlashDeviceRecord& r1 = deviceRecords[0];
    FlashDeviceRecord& r2 = deviceRecords[1];
    r1 = {};
    r2 = {};
    if (IdentifyDevice(FlashBase(), r1, manufacturer1, device1)) return false;
    if (!r1.Found()) {
        WMessageBox::Show(this, ravel::formatString(129, 0, manufacturer1, device1), "Flash error",
                          MB_ICONEXCLAMATION);
        program.Enable(false);
        return false;
    }
    // A known device without a size could not be programmed, and its sector count could not be
    // worked out.
    if (r1.Size() == 0) {
        WMessageBox::Show(this, ravel::stringText(133), "Flash error", MB_ICONEXCLAMATION);
        program.Enable(false);
        return false;
    }
    if (!r1.Certified())
        WMessageBox::Show(this, ravel::formatString(134, r1.Name().c_str()), "Certified flash",
                          MB_ICONINFORMATION);
    // Manufacturer in the high byte, device in the low one: 0x12 and 0x34 give 0x1234. ShowIdBlock
    // builds its IDs in the same way to compare them.
    workingBlock.flash1ID = static_cast<uint16_t>(manufacturer1 << 8 | device1);
    workingBlock.flash1SizeK = static_cast<uint16_t>(r1.Size() / 1024);
    // A device of 262144 bytes with sectors of 4096 gives 64 sectors, and 256 for the size in K
    // above.
    workingBlock.flash1Sectors = static_cast<uint16_t>(r1.Size() / r1.SectorSize());
    // Cleared in advance, so the block claims no second device unless one is found below.
    workingBlock.flash2ID = workingBlock.flash2SizeK = workingBlock.flash2Sectors = 0;
    // A first device of 0x80000 bytes would answer at the second address too and be counted twice.
    // With a smaller one the second is optional, so a failed call there does not end the
    // identification.
    if (r1.Size() != 0x80000) {
        bool failed = IdentifyDevice(FlashBase() + kSecondDevice, r2, manufacturer2, device2);
        if (!failed && r2.Found() && r2.Size() != 0) {
            workingBlock.flash2ID = static_cast<uint16_t>(manufacturer2 << 8 | device2);
            workingBlock.flash2SizeK = static_cast<uint16_t>(r2.Size() / 1024);
            workingBlock.flash2Sectors = static_cast<uint16_t>(r2.Size() / r2.SectorSize());
            secondDevice = true;
        } else {
            // Zero IDs are how ShowIdBlock knows that there is no second device.
            manufacturer2 = device2 = 0;
        }
    }
    if (idBlockOnly) {
        // The flash fields have changed since the constructor set the checksum.
        idBlockSetChecksum(&workingBlock);
        idBlockValid = true;
    } else {
        idBlockValid = CheckIdBlock();
        if (idBlockValid) {
            ShowIdBlock();
        } else {
            WMessageBox::Show(this, ravel::formatString(139, programPath.c_str()),
                              "System ID block error", MB_ICONEXCLAMATION);
            // The dialog stays open and shows the devices, but WriteDevice refuses to program.
            programmingDisabled = true;
        }
    }
    _flash1.SetText(r1.Name());
    at1.SetText("00000");
    size1.SetText(std::to_string(r1.Size() / 1024) + "k");
    if (secondDevice) {
        _flash2.SetText(r2.Name());
        at2.SetText(hex5(kSecondDevice));
        size2.SetText(std::to_string(r2.Size() / 1024) + "k");
    }
    return true;
}

bool FlashWrite::CheckIdBlock() {
    // The read below goes straight into workingBlock, so the flash fields Identify has just filled
    // in are kept here.
    TarnwickIDBlock detected = workingBlock;
    auto* bytes = reinterpret_cast<uint8_t*>(&workingBlock);
    // False is returned only when target memory cannot be read. A missing or damaged block is
    // dealt with here and ends in true.
    if (debugger->interface->ReadBlock(FlashBase() + kIdBlockAt, bytes, sizeof workingBlock))
        return false;
    if (idBlockHasMagic(&workingBlock)) {
        if (::idBlockValid(&workingBlock)) return true;
        WMessageBox::Show(this, ravel::stringText(141), "ID Block checksum", MB_ICONEXCLAMATION);
    } else {
        TarnwickIDBlock converted;
        bool readFailed = false;
        if (findSystemIdBlock(*debugger->interface, &converted, &readFailed)) {
            // Flash fields that differ from the detected devices are put right afterwards by
            // ShowIdBlock.
            workingBlock = converted;
            WMessageBox::Show(this, ravel::stringText(142), "ID Block", MB_ICONINFORMATION);
            return true;
        }
        if (readFailed) return false;
        WMessageBox::Show(this, ravel::stringText(144), "No ID Block", MB_ICONEXCLAMATION);
    }
    // The detected flash data go back in, and the user completes the rest.
    std::memcpy(bytes + 23, reinterpret_cast<const uint8_t*>(&detected) + 23, 16);
    // The editor works on a copy, so workingBlock changes only after OK. The second argument of
    // SetBlock is false because there is no usable block to go back to.
    TarnwickIDBlock copy = workingBlock;
    FlashEditID editor;
    editor.SetBlock(&copy, false);
    if (editor.EditBlock(this) == 1) {
        workingBlock = copy;
        idBlockSetChecksum(&workingBlock);
        debugger->interface->WriteBlock(kIdBlockAt, reinterpret_cast<const uint8_t*>(&workingBlock),
                                        sizeof workingBlock);
    }
    return true;
}

void FlashWrite::RecordMac(const std::string& macText) {
    if (debugger) debugger->profile.SetString("MACaddr", macText, "", "WIN.INI");
}

void FlashWrite::ShowIdBlock() {
    TarnwickIDBlock& b = workingBlock;
    MAC2.SetText("");
    // Product IDs 0x0300 to 0x03FF get text 160 in place of an address, whatever the block holds.
    if (b.productID >= 0x0300 && b.productID <= 0x03FF) {
        MAC1.SetText(ravel::stringText(160));
    } else if (zeroMac(b.mac1) || zeroMac(b.mac2)) {
        // An empty first address gives "Not detected" even when the second is set; the second is
        // shown only together with the first.
        if (zeroMac(b.mac1)) {
            MAC1.SetText("Not detected");
        } else {
            MAC1.SetText(macText(b.mac1));
            RecordMac(macText(b.mac1));
        }
    } else {
        MAC1.SetText(macText(b.mac1));
        MAC2.SetText(macText(b.mac2));
        RecordMac(macText(b.mac2));
        RecordMac(macText(b.mac1));
    }
    const FlashDeviceRecord& r1 = deviceRecords[0];
    const FlashDeviceRecord& r2 = deviceRecords[1];
    uint16_t id1 = static_cast<uint16_t>(manufacturer1 << 8 | device1);
    uint16_t sectors1 = static_cast<uint16_t>(r1.Size() / r1.SectorSize());
    // The devices found on the target win over what the block says. b refers to workingBlock
    // itself, so the correction goes into what is programmed later, and each change needs a new
    // checksum.
    if (b.flash1ID != id1 || b.flash1Sectors != sectors1) {
        b.flash1SizeK = static_cast<uint16_t>(r1.Size() / 1024);
        b.flash1Sectors = sectors1;
        b.flash1ID = id1;
        WMessageBox::Show(this, ravel::formatString(146, 0), "Flash ID", MB_ICONINFORMATION);
        idBlockSetChecksum(&b);
    }
    uint16_t id2 = static_cast<uint16_t>(manufacturer2 << 8 | device2);
    // Without a second device its record is all zero, and dividing by its sector size has to be
    // avoided.
    uint16_t sectors2 = id2 ? static_cast<uint16_t>(r2.Size() / r2.SectorSize()) : 0;
    // When there is no second device only the ID must be zero; a leftover sector count is not
    // taken as a difference.
    bool same = b.flash2ID == id2 && (id2 == 0 || b.flash2Sectors == sectors2);
    if (!same) {
        b.flash2ID = id2;
        b.flash2SizeK = id2 ? static_cast<uint16_t>(r2.Size() / 1024) : 0;
        b.flash2Sectors = sectors2;
        WMessageBox::Show(this, ravel::formatString(146, 1), "Flash ID", MB_ICONINFORMATION);
        idBlockSetChecksum(&b);
    }
}

void FlashWrite::ProgramAction() {
    // The same button has two uses: the first click programs, and after that, as "Run flash", it
    // starts the program and ends the dialog with 0.
    if (programmed) {
        debugger->RunFlash();
        Dismiss(0);
        return;
    }
    bytesWritten = 0;
    progress.SetPosition(0);
    // Progress counts units of 16 bytes to suit the 16-bit range: an image of 512K gives 524288 /
    // 16 = 32768.
    progress.SetRange(0, static_cast<uint16_t>(programSize / 16));
    progress.Show();
    if (!Alive()) {
        Dismiss(1);
        return;
    }
    if (WriteDevice(0, 0, deviceRecords[0])) {
        Dismiss(1);
        return;
    }
    // Called even when the image fits the first device; WriteDevice then finds nothing left and
    // writes no block.
    if (secondDevice) {
        if (!Alive()) {
            Dismiss(1);
            return;
        }
        // Device 2 is programmed where it was identified; the image goes on after device 1.
        if (WriteDevice(deviceRecords[0].Size(), kSecondDevice, deviceRecords[1])) {
            Dismiss(1);
            return;
        }
    }
    close.SetDefault(true);
    close.SetFocus();
    // Running from flash is offered only while flashDebug is off; otherwise the button goes away.
    if (!debugger->flashDebug.load()) {
        progress.SetPosition(static_cast<int>(programSize / 16));
        program.SetDefault(false);
        program.SetText("&Run flash");
        program.Enable(true);
    } else {
        program.Hide();
    }
    editID.Hide();
    if (Alive()) {
        programmed = true;
        busy = false;
    } else {
        programmed = true;
        // The flag is set here too, but the result 1 given now is what the caller gets, since
        // OnProgramAtOnce leaves an ended dialog alone.
        Dismiss(1);
    }
}

bool FlashWrite::WriteBlockToWriter(const uint8_t* data, const uint32_t request[4],
                                    uint16_t sectorField, const FlashDeviceRecord& record) {
    TargetInterface& target = *debugger->interface;
    // The data must be in the writer's buffer before the call, which carries no data, only where
    // they go.
    if (target.WriteBlock(RamBase() + writerHeader.buffer, data, kBlock)) return true;
    // The 14 bytes are the function address, the device's base, the offset within the device, the
    // length and the sector field, packed without gaps.
    uint8_t call[14];
    put16(call, request[0]);
    put32(call + 2, request[1]);
    put32(call + 6, request[2]);
    put16(call + 10, request[3]);
    put16(call + 12, sectorField);
    uint8_t reply[1025] = {};
    // The kernel is tested again because it may have stopped during the call, and the answer would
    // then mean nothing.
    if (target.CallFunction(call, sizeof call, reply, sizeof reply) || !Alive()) return true;
    // A byte other than zero reports a flash error; the four bytes after it hold the address, low
    // byte first.
    if (reply[1]) {
        uint32_t at = reply[2] | reply[3] << 8 | reply[4] << 16 | uint32_t{reply[5]} << 24;
        WMessageBox::Show(this,
                          ravel::formatString(130, record.Name().c_str(), at, reply[6], reply[7]),
                          "Flash error", MB_ICONEXCLAMATION);
        busy = false;
        return true;
    }
    return false;
}

// Writes the part of the image that belongs to one device and returns true on failure or
// cancellation. It must not run before Identify, which supplies the record and the ID block.
bool FlashWrite::WriteDevice(uint32_t imageOffset, uint32_t deviceOffset,
                             const FlashDeviceRecord& record) {
    if (programmingDisabled || !idBlockValid) {
        WMessageBox::Show(this, ravel::stringText(140), "System ID block error",
                          MB_ICONEXCLAMATION);
        return true;
    }
    if (!programFile || std::ferror(programFile) ||
        std::fseek(programFile, static_cast<long>(imageOffset), SEEK_SET) != 0)
        return true;
    busy = true;
    program.Enable(false);
    std::string closeText = close.GetText();
    close.SetText("Cancel");
    // The word at 0x808 is bytes 8 and 9 of the loaded writer, the same ones LoadWriter reads as
    // the program function's address. The third entry is the offset within this device and starts
    // at 0 for each.
    uint32_t request[4] = {debugger->interface->ReadWord(RamBase() + 0x808),
                           FlashBase() + deviceOffset, 0, kBlock};
    // Signed 64-bit arithmetic lets the difference go below zero. An image of 300000 bytes on a
    // first device of 262144 leaves 37856 for the second: nine full blocks and one of 992 bytes.
    // An image of 100000 gives -162144 there, and the loop does not run.
    int64_t remaining = std::min<int64_t>(int64_t{programSize} - imageOffset, record.Size());
    bool failed = false;
    while (remaining > 0) {
        progressText.SetText(ravel::formatString(131, kBlock, bytesWritten / 4096, bytesWritten));
        uint8_t buffer[kBlock];
        // Fills up a short last block with 0xFF, the value of erased flash.
        std::memset(buffer, 0xFF, sizeof buffer);
        size_t n = std::fread(buffer, 1, std::min<int64_t>(kBlock, remaining), programFile);
        // The file ended before its length: what is in flash is not the image.
        if (n == 0) {
            failed = true;
            break;
        }
        // True only for the first block of the whole image, as the count goes on over both
        // devices. The ID block replaces those bytes in the buffer; the image file is not changed.
        if (bytesWritten == 0) std::memcpy(buffer + kIdBlockAt, &workingBlock, sizeof workingBlock);
        remaining -= static_cast<int64_t>(n);
        // The whole block goes, padded: the writer programs all 4096 bytes of its buffer.
        if (WriteBlockToWriter(buffer, request, record.SectorField(), record)) {
            failed = true;
            break;
        }
        request[2] += static_cast<uint32_t>(n);
        int32_t before = bytesWritten / 16 / 100;
        bytesWritten += static_cast<int32_t>(n);
        // The bar moves only when a step of 1600 bytes is passed. A full block takes the step from
        // 0 to 2, while a short last one may leave it as it was.
        if (bytesWritten / 16 / 100 != before) progress.SetPosition(bytesWritten / 16);
        // Lets a click on Cancel or on the window's close box be handled between two blocks; both
        // only clear busy, which is tested next.
        WApplication::ProcessEvents();
        if (!busy) {
            progressText.SetText(ravel::stringText(135));
            failed = true;
            break;
        }
    }
    if (!failed) progressText.SetText(ravel::formatString(132, bytesWritten));
    close.SetText(closeText);
    return failed;
}

bool FlashWrite::WriteIdBlockOnly() {
    progress.SetPosition(0);
    progress.SetRange(0, static_cast<int>(sizeof(TarnwickIDBlock) / 16));
    progress.Show();
    if (!Alive()) return true;
    // The rest of the first block keeps what the flash holds: the program stays whole.
    uint8_t buffer[kBlock];
    // The writer programs whole blocks, so the current first 4096 bytes are fetched and only the
    // ID block in them is replaced. If they cannot be read nothing is written.
    if (debugger->interface->ReadBlock(FlashBase(), buffer, kBlock)) return true;
    std::memcpy(buffer + kIdBlockAt, &workingBlock, sizeof workingBlock);
    uint32_t request[4] = {debugger->interface->ReadWord(RamBase() + 0x808), FlashBase(), 0,
                           kBlock};
    busy = true;
    bool failed =
        WriteBlockToWriter(buffer, request, deviceRecords[0].SectorField(), deviceRecords[0]);
    busy = false;
    if (!failed) progressText.SetText(ravel::formatString(132, bytesWritten));
    return failed;
}

void FlashWrite::EditIdBlock() {
    WMessageBox::Show(this, ravel::stringText(idBlockValid ? 143 : 144), "Edit ID block",
                      MB_ICONEXCLAMATION);
    TarnwickIDBlock copy = workingBlock;
    FlashEditID editor;
    // Cancel is available only when there is a valid block to keep.
    editor.SetBlock(&copy, idBlockValid);
    if (editor.EditBlock(this) == 1) {
        workingBlock = copy;
        idBlockSetChecksum(&workingBlock);
        // Goes before the write because it may correct the flash fields and the checksum again.
        ShowIdBlock();
        debugger->interface->WriteBlock(kIdBlockAt, reinterpret_cast<const uint8_t*>(&workingBlock),
                                        sizeof workingBlock);
        idBlockValid = true;
    }
}

void FlashWrite::OnClose() {
    if (busy) {
        // While blocks are written the button reads "Cancel". The dialog is not ended from here,
        // since WriteDevice is still running further up the call stack.
        busy = false;
        return;
    }
    Dismiss(1);
}
