// The emulator interface's construction and settings, its connect with the driver download, the
// post-connect set-up, the options and the clock.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "debugger/target/glimmer.h"
#include "debugger/target/interface_glimmer.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "platform/base/process.h"
#include "platform/ui/messagebox.h"

namespace {

// Brings up the serial link to the emulator and carries its settings. bootStrap tries up to three
// rates until the emulator answers a break, learns the processor type from the reply, has
// DownloadDriver send a driver when one is needed, moves both ends to the requested rate and then
// runs AfterConnect. The processor type found there decides which option bytes SendOptions builds
// and whether SetClockOptions runs. Settings come from the host's profile through ReadSettings
// into `options`, and ApplyOptions takes them back to the profile and on to the emulator. In
// GetStatus, SetClockOptions and SetEmulatorClock true means failure, while in DownloadDriver it
// means success.
const char kOptions[] = "Options";
const char kProfile[] = "WIN.INI";
const char kRoot[] = "Software\\Tarnwick Inc\\Glimmer";
constexpr uint8_t kScramble = 0x5C;  // the built-in driver images are stored with it

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// The delegated constructor does all the set-up, so isEmulator changes only after its body,
// ReadSettings included, has finished.
InterfaceGlimmer::InterfaceGlimmer(TargetHost* owner) : InterfaceGlimmer(owner, NotAnEmulator{}) {
    isEmulator = true;
}

InterfaceGlimmer::InterfaceGlimmer(TargetHost* owner, NotAnEmulator) {
    debugger = owner;
    this->owner = owner;
    // Must exist before ReadSettings runs below, because the "Resolution" setting is stored in
    // this object and is skipped when there is none.
    glimmer = std::make_unique<Glimmer>(this);
    if (owner) owner->profile.SetRegistryKey(kRoot, false);
    // Name, size in bytes and offset in the register image. Pairs lie low byte first, so BC at 16
    // shares its bytes with C at 16 and B at 17. The order matters: pcIndex, spIndex and
    // registerCount count rows here.
    static const RegisterEntry kRegisters[] = {
        {"A", 1, 19},  {"BC ", 2, 16}, {"DE", 2, 14},   {"HL", 2, 12},  {"A'", 1, 11},
        {"BC'", 2, 8}, {"DE'", 2, 6},  {"HL'", 2, 4},   {"IX", 2, 2},   {"IY", 2, 0},
        {"SP", 2, 22}, {"PC", 2, 24},  {"CBAR", 1, 30}, {"CBR", 1, 31}, {"BBR", 1, 32},
        {"B", 1, 17},  {"C", 1, 16},   {"D", 1, 15},    {"E", 1, 14},   {"H", 1, 13},
        {"L", 1, 12},  {"B'", 1, 9},   {"C'", 1, 8},    {"D'", 1, 7},   {"E'", 1, 6},
        {"H'", 1, 5},  {"L'", 1, 4},   {nullptr, 0, 0},
    };
    // Name, image offset and bit number come first: Z is bit 6 of byte 18, the byte below A, and
    // the primed flags sit the same way in byte 10, below A'.
    static const FlagEntry kFlags[] = {
        {"I ", 20, 7, 1}, {"S ", 18, 7, 1}, {"Z ", 18, 6, 1}, {"H ", 18, 4, 1}, {"V ", 18, 2, 1},
        {"N ", 18, 1, 1}, {"C ", 18, 0, 1}, {"S'", 10, 7, 1}, {"Z'", 10, 6, 1}, {"H'", 10, 4, 1},
        {"V'", 10, 2, 1}, {"N'", 10, 1, 1}, {"C'", 10, 0, 1},
    };
    registerImageSize = 34;
    // Counts the rows from A to BBR only; the single-byte halves from B to L' follow them in the
    // table and are not included. AfterConnect lowers it for a Z80.
    registerCount = 15;
    flagCount = 13;
    pcIndex = 11;
    spIndex = 10;
    registerTable = kRegisters;
    flagTable = kFlags;
    currentRegisters = registerImage;
    previousRegisters = previousImage;
    currentImage_ = registerImage;
    ReadSettings();
    backStepHead = backStepCount = 0;
    std::memcpy(previousImage, registerImage, sizeof registerImage);
}

// Glimmer was given a pointer to this object, so it is destroyed here, while the other members
// still exist.
InterfaceGlimmer::~InterfaceGlimmer() { glimmer.reset(); }

// Without a host nothing is read and the options keep their values. The third argument of each
// read is the default for a missing entry.
void InterfaceGlimmer::ReadSettings() {
    if (!debugger) return;
    WProfile& p = debugger->profile;
    options.extClock = static_cast<uint32_t>(p.GetInt(kOptions, "Ext Clock", 1, kProfile));
    options.clockHalf = p.GetInt(kOptions, "Clock/2", 0, kProfile) != 0;
    options.loadClock = p.GetInt(kOptions, "Load clock", 1, kProfile) != 0;
    options.tout = p.GetInt(kOptions, "TOUT", 0, kProfile) != 0;
    options.ignoreReset = p.GetInt(kOptions, "Ignore Reset", 0, kProfile) != 0;
    options.driveBus = p.GetInt(kOptions, "Drive Bus", 0, kProfile) != 0;
    options.eramConfig = static_cast<uint32_t>(p.GetInt(kOptions, "Eram config", 0, kProfile));
    options.z80Bank = static_cast<uint32_t>(p.GetInt(kOptions, "Z80 Bank", 0, kProfile));
    options.z80Port = static_cast<uint32_t>(p.GetInt(kOptions, "Z80 Port", 0, kProfile));
    options.builtinDriver = p.GetInt(kOptions, "BuiltinDriver", 1, kProfile) != 0;
    std::string driver = p.GetString(kOptions, "Driver", "", kProfile);
    // A path longer than 259 bytes is cut; a shorter one is padded with zeros, which wipes the
    // tail of the previous path.
    std::strncpy(options.driverFile, driver.c_str(), sizeof options.driverFile - 1);
    if (glimmer) glimmer->resolution = p.GetInt(kOptions, "Resolution", 256, kProfile);
}

// Saving has to come before the clock step: SetClockOptions takes "Ext Clock" and "Clock/2" from
// the profile, not from `options`. With `save` false, a changed clock choice in `options`
// therefore does not reach the emulator through it.
bool InterfaceGlimmer::ApplyOptions(bool save) {
    if (save && debugger) {
        WProfile& p = debugger->profile;
        p.SetInt(kOptions, "Ext Clock", static_cast<int>(options.extClock), kProfile);
        p.SetInt(kOptions, "Clock/2", options.clockHalf, kProfile);
        p.SetInt(kOptions, "Load clock", options.loadClock, kProfile);
        p.SetInt(kOptions, "TOUT", options.tout, kProfile);
        p.SetInt(kOptions, "Ignore Reset", options.ignoreReset, kProfile);
        p.SetInt(kOptions, "Drive Bus", options.driveBus, kProfile);
        p.SetInt(kOptions, "Eram config", static_cast<int>(options.eramConfig), kProfile);
        p.SetInt(kOptions, "Z80 Bank", static_cast<int>(options.z80Bank), kProfile);
        p.SetInt(kOptions, "Z80 Port", static_cast<int>(options.z80Port), kProfile);
        p.SetInt(kOptions, "BuiltinDriver", options.builtinDriver, kProfile);
        p.SetString(kOptions, "Driver", options.driverFile, kProfile);
        if (glimmer) p.SetInt(kOptions, "Resolution", glimmer->resolution, kProfile);
    }
    SendOptions();
    if (processorType == 1) SetClockOptions();
    if (debugger) debugger->Update(0x2D);
    return true;
}

// True means failure, and then `status` is left untouched. Only the low two bits of the first data
// byte are handed out, so a byte of 0x07 gives 3.
bool InterfaceGlimmer::GetStatus(uint32_t* status) {
    DebugReply reply;
    Locked lock(*this);
    if (Query(0x2D, &reply, 50) != 0 || reply.length < 1) return true;
    if (status) *status = reply.data[0] & 3;
    return false;
}

void InterfaceGlimmer::SendOptions() {
    Locked lock(*this);
    // The two processors use different bit positions in the same command. Ignore Reset with Drive
    // Bus is 2 + 4 = 6 for the Z180, but 1 + 2 = 3 for the Z80, which has no TOUT bit.
    if (processorType == 1) {
        uint8_t byte = static_cast<uint8_t>((options.tout ? 1 : 0) | (options.ignoreReset ? 2 : 0) |
                                            (options.driveBus ? 4 : 0));
        SendCommand(0x44, &byte, 1);
        return;
    }
    uint8_t byte = static_cast<uint8_t>((options.ignoreReset ? 1 : 0) | (options.driveBus ? 2 : 0));
    DebugReply reply;
    // On this path the reply itself says whether the external clock is in use; a failed exchange
    // keeps the earlier answer.
    if (Transact(0x44, &byte, 1, &reply, 50) == 0) extClockActive = reply.code != 0;
    // Port in the high nibble, bank in the low one: port 3 with bank 5 goes out as 0x35.
    uint8_t bank = static_cast<uint8_t>((options.z80Port << 4) | (options.z80Bank & 0x0F));
    SendCommand(0x45, &bank, 1);
    // The window that LogicalToPhysical and PhysicalToLogical use for the Z80. bankEnd is
    // inclusive: start 0x8000 and size 0x4000 give 0xBFFF. If the query fails or the reply is
    // short, the old window stays.
    if (Query(0x46, &reply, 50) == 0 && reply.length >= 4) {
        bankStart = static_cast<uint16_t>(reply.data[0] | reply.data[1] << 8);
        bankSize = static_cast<uint16_t>(reply.data[2] | reply.data[3] << 8);
        bankEnd = static_cast<uint16_t>(bankStart + bankSize - 1);
    }
}

bool InterfaceGlimmer::SetClockOptions() {
    Locked lock(*this);
    DebugReply reply;
    uint8_t ask = 0xFF;
    // The setting is sent only once this first exchange has worked; on failure the active-clock
    // flags keep their values.
    if (Transact(0x34, &ask, 1, &reply, 50) != 0) return true;
    bool external = false, half = false;
    if (debugger) {
        external = debugger->profile.GetInt(kOptions, "Ext Clock", 1, kProfile) != 0;
        half = debugger->profile.GetInt(kOptions, "Clock/2", 0, kProfile) != 0;
    }
    // Bit 0 selects the external clock and bit 1 the half rate, so external at half rate is 3. The
    // reply's code uses the same two bits for what is really in force.
    uint8_t byte = static_cast<uint8_t>((half ? 2 : 0) | (external ? 1 : 0));
    if (Transact(0x34, &byte, 1, &reply, 50) != 0) return true;
    extClockActive = reply.code & 1;
    halfClockActive = reply.code & 2;
    // Reports a mismatch between the chosen and the active clock source once per object, however
    // often the options are applied. It does not count as a failure.
    if (!clockWarningShown && external != extClockActive) {
        clockWarningShown = true;
        DebugReply power;
        bool failed = Query(0x43, &power, 50) != 0;
        // `failed` is tested first, so power.code is looked at only when the query filled it in.
        displayError(failed || power.code == 1 ? 605 : 606);
    }
    return false;
}

// False also covers the cases with nothing to do: not a Z180, "Load clock" off, or no external
// clock active. extClockActive is deliberately not updated by the switch; if it were cleared, the
// later call that switches back would stop at this test.
bool InterfaceGlimmer::SetEmulatorClock(bool toInternal) {
    if (processorType != 1 || !options.loadClock || !extClockActive) return false;
    uint8_t byte = static_cast<uint8_t>((halfClockActive ? 2 : 0) | (toInternal ? 0 : 1));
    DebugReply reply;
    Locked lock(*this);
    return Transact(0x34, &byte, 1, &reply, 50) != 0;
}

// The order counts: the registers are read first so that previousImage can start equal to them,
// and InitMapRam runs before SendMapping. The step results are not collected, so the return value
// is true regardless; bootStrap checks LinkUp afterwards instead.
bool InterfaceGlimmer::AfterConnect() {
    if (debugger) debugger->softwareBreakpoints = false;
    // Twelve rows end at PC, which leaves out CBAR, CBR and BBR for the Z80.
    registerCount = processorType == 1 ? 15 : 12;
    ReadRegisters();
    std::memcpy(previousImage, registerImage, sizeof registerImage);
    if (glimmer) glimmer->InitMapRam();
    SendOptions();
    if (processorType == 1) SetClockOptions();
    if (debugger) debugger->Update(0x2D);
    if (glimmer) glimmer->SendMapping();
    if (debugger) debugger->InstallBreakpoints();
    return true;
}

void InterfaceGlimmer::Status(const std::string& text) {
    if (debugger) debugger->TimedStatus(text, 0);
}

void InterfaceGlimmer::UpdateMenus(int state) {
    if (debugger) debugger->SendToMain("CMDupdateMenus", state, 0);
}

// 1 is the Z180 and 0 the Z80; bootStrap sets 2 while the type is still unknown. processorMode
// knows only Z180 or not, so 2 counts there as 0.
void InterfaceGlimmer::SetProcessorType(int type) {
    processorType = type;
    if (glimmer) glimmer->processorMode = type == 1 ? 1 : 0;
}

// The driver download; false after its own message (the caller shows the communication dialog).
bool InterfaceGlimmer::DownloadDriver(int) {
    DebugReply reply;
    if (Query(0x03, &reply, 50) != 0 || reply.length != 0) return false;
    // This answer means a driver is already running, so nothing is sent.
    if (reply.code == 'O') return true;
    WWindow* main = debugger ? debugger->mainWindow : nullptr;
    // Takes the driver choice afresh from the profile, which also replaces any unsaved values in
    // `options`.
    ReadSettings();
    Status(ravel::formatString(180, 19200));
    if (!port.SetRate(19200, false)) return false;
    sleepMs(500);
    std::vector<uint8_t> image;
    std::string resource = processorType == 1 ? "Z180ICE" : "Z80ICE";
    std::string name = options.driverFile;
    if (!kernelcmd::loadImage(main, options.builtinDriver, resource, name, image)) return false;
    if (options.builtinDriver) name = resource;
    // At least 15 bytes are needed because the version is byte 14. The signature in bytes 4 to 11
    // is compared before the XOR below, so it must be readable in the loaded image.
    if ((processorType == 1 && image.size() >= 4096) || image.size() < 15 ||
        std::memcmp(image.data() + 4, "TARNWICK", 8) != 0) {
        WMessageBox::Show(main, ravel::stringText(120), "Load error", MB_ICONEXCLAMATION);
        return false;
    }
    // The header's length must lie within the image (and cover the version byte).
    auto length = static_cast<uint16_t>(image[0] | image[1] << 8);
    // The length counts from byte 4: a 100-byte image allows at most 96, and 11 just reaches byte
    // 14. The size test above keeps the subtraction from wrapping.
    if (length > image.size() - 4 || length < 11) {
        WMessageBox::Show(main, ravel::formatString(110, name.c_str()), "Load error",
                          MB_ICONEXCLAMATION);
        return false;
    }
    // Starts at 4, so the four header bytes travel unchanged as the data of command 0x0C; the rest
    // follows as a plain stream.
    for (size_t i = 4; i < 4u + length; ++i) image[i] ^= kScramble;
    if (SendCommand(0x0C, image.data(), 4) != 0) return false;
    if (Write(image.data() + 4, length)) return false;  // true when it failed
    sleepMs(250);
    if (ReceiveReply(&reply) != 0 || reply.length != 0 || reply.code != 'O') return false;
    // Read after the XOR, so a stored 0x4A counts as version 0x16. The two nibbles are the numbers
    // shown in the message.
    uint8_t version = image[14];
    uint8_t wanted = processorType == 1 ? 0x16 : 0x20;
    if (version != wanted) {
        displayError(532, version >> 4, version & 0x0F, options.driverFile);
        return false;
    }
    if (SendCode(0x07) != 0) return false;
    return ReceiveReply(&reply) == 0 && reply.length == 0 && reply.code == 'O';
}

TdetectResult InterfaceGlimmer::bootStrap(int portNumber, serialRate requested) {
    if (portNumber == -1) return kConnectAborted;
    if (!debugger) return kNotConnected;
    // An open port's present rate is tried first, since the emulator may still be using it from an
    // earlier session.
    int firstRate = port.GetRate() ? port.GetRate() : requested;
    SetProcessorType(2);
    if (port.IsOpen() && port.GetPortNumber() != portNumber) Close();
    auto aborted = [&] {
        SetLinkUp(false);
        return kConnectAborted;
    };
    // Unlike `aborted`, this also updates the menus. Its argument is worked out before the body
    // runs, so CommFailure is called before the link is marked down.
    auto failed = [&](TdetectResult result) {
        UpdateMenus(0);
        SetLinkUp(false);
        return result;
    };
    auto commFailure = [&] { return failed(CommFailure(portNumber)); };
    debugger->connected = false;
    debugger->SetRunning(false);
    debugger->kernelAlive = false;
    debugger->connectedEvent.Reset();
    if (Closing()) return aborted();
    Status(ravel::formatString(115, CpuName().c_str(), portNumber, requested));
    int openRate = firstRate;
    if (!Open(portNumber, openRate)) {
        Status("");
        return failed(kNotConnected);
    }
    SetLinkUp(true);

    bool needsDriver = false, known = false;
    // With the port at 9600 and 115200 requested, the attempts use 9600, 115200 and 19200.
    int rates[3] = {firstRate, requested, 19200};
    for (int attempt = 0; attempt < 3 && !known; ++attempt) {
        if (Closing()) return aborted();
        if (!port.SetRate(rates[attempt], false)) return commFailure();
        // Checked on the first attempt only. Answering No ends the connect; any other answer goes
        // on to the break.
        if (attempt == 0 && WaitModemStatus(platform::kModemCts, true, 10) &&
            WaitModemStatus(platform::kModemDsr, false, 10)) {
            UpdateMenus(5);
            if (displayError(597) == IDNO) return aborted();
            UpdateMenus(6);
        }
        // Discards old input first, or a leftover byte could be taken for the answer to the break.
        port.Purge();
        port.SendBreak(250);
        uint8_t answer = 0;
        // GetByteWait is true when no byte came; silence or an unexpected byte moves on to the
        // next rate.
        if (GetByteWait(&answer, 250) || (answer != 0x55 && answer != 0xA5)) continue;
        if (Closing()) return aborted();
        DebugReply reply;
        // 0xA5 is followed by a reply that must be read off before the query, or it would be
        // mistaken for the query's own.
        if ((answer == 0xA5 && ReceiveReply(&reply) != 0) || Query(0x18, &reply, 50) != 0) {
            TdetectResult result = CommFailure(portNumber);
            Close();
            return failed(result);
        }
        // '1' and 'Z' name the processor and mean that the driver is still to be sent. 'O' needs
        // the second query below to tell both, and another code leaves `known` false for the next
        // attempt.
        if (reply.code == '1' || reply.code == 'Z') {
            SetProcessorType(reply.code == '1' ? 1 : 0);
            needsDriver = known = true;
        } else if (reply.code == 'O') {
            if (Query(0x03, &reply, 4000) != 0 || reply.length != 0) {
                TdetectResult result = CommFailure(portNumber);
                Close();
                return failed(result);
            }
            switch (reply.code) {
            case 0x01: SetProcessorType(1); break;
            case 0x1A: SetProcessorType(0); break;
            case 0x31: SetProcessorType(1), needsDriver = true; break;
            case 0x5A: SetProcessorType(0), needsDriver = true; break;
            default: {
                TdetectResult result = CommFailure(portNumber);
                Close();
                return failed(result);
            }
            }
            known = true;
        }
    }
    if (!known) return failed(Closing() ? kNotConnected : CommFailure(portNumber));
    if (needsDriver && !DownloadDriver(portNumber)) {
        Status("");
        return failed(Closing() ? kNotConnected : CommFailure(portNumber));
    }
    if (Closing()) return aborted();
    // The emulator takes 115200 divided by the session rate (at least 1).
    auto divisor =
        static_cast<uint8_t>(requested > 0 && requested <= 115200 ? 115200 / requested : 1);
    // 19200 gives a divisor of 6, 57600 gives 2. The command has to leave at the old rate, so the
    // port changes only after it.
    if (SendCommand(0x36, &divisor, 1) != 0) {
        Close();
        Status("");
        return failed(kNotConnected);
    }
    if (!port.SetRate(requested, false)) return commFailure();
    sleepMs(250);
    // Set before the event, so that a thread woken by connectedEvent already finds `connected`
    // true.
    debugger->connected = true;
    debugger->SetRunning(false);
    debugger->connectedEvent.Set();
    std::string connectedText =
        ravel::formatString(116, CpuName().c_str(), portNumber, requested, TargetSuffix().c_str());
    Status(connectedText);
    if (Closing()) return aborted();
    WMessageBeep(MB_ICONINFORMATION);
    kernelReady = true;
    AfterConnect();
    if (LinkUp()) {
        debugger->kernelAlive = true;
        debugger->MinimizeWindows(false);
        debugger->Update(0xFFF);
        // Built again because AfterConnect may have changed the active-clock flags that
        // TargetSuffix shows.
        Status(ravel::formatString(116, CpuName().c_str(), portNumber, requested,
                                   TargetSuffix().c_str()));
        UpdateMenus(debugger->connected.load() && debugger->kernelAlive.load() ? 1 : 0);
    } else {
        UpdateMenus(0);
    }
    // Also returned when the link dropped during AfterConnect; kernelAlive is then still false.
    return kConnected;
}
