// The Rabbit kernel targets' connect pieces: the DTR reset into the bootstrap mode, the loader
// and kernel images, the wake-up and identity of a running kernel, the download and the rate
// change. Each family's connect puts them together.
#include <chrono>
#include <cstring>
#include <thread>

#include "debugger/target/interface_rabbit_kernel.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "platform/ui/messagebox.h"

namespace {

// Takes a target from reset, or from a kernel already running, to a connected state in separate
// steps. ProbeKernel looks for a live kernel at several rates. For a download, ResetByDTR prepares
// the port at 2400 baud, SendLoader feeds three-byte groups, AskLoader moves to 19200 and reads
// the loader's identity, and SendKernel hands over the kernel in pages. AfterConnect then fills
// the register image that the rest of the interface works on. Closing is polled between the slow
// steps so that a shutdown can break in, and the meaning of a true result differs from method to
// method.
void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const char kOptions[] = "Options";
const char kProfile[] = "WIN.INI";
// Ends a loader: SendLoader stops after this group, and StartFlashProgram sends it with no loader
// before it.
const uint8_t kStart[3] = {0x80, 0x24, 0x80};
// An image of this size rounds up to 127 pages of 256 bytes, so SendKernel's one-byte page count
// cannot overflow.
constexpr size_t kLargestKernel = 0x7EFF;


bool isStartTriplet(const uint8_t* t) { return t[0] == 0x80 && t[1] == 0x24 && t[2] == 0x80; }

}  // namespace

// A boot cancel counts as closing just for targets whose rules say so; without a debugger nothing
// is ever closing.
bool RabbitKernelInterface::Closing() const {
    return debugger &&
           ((rules_.cancelIsClosing && debugger->bootCancel.load()) || debugger->closing.load());
}

void RabbitKernelInterface::Status(const std::string& text) {
    if (debugger) debugger->TimedStatus(text, 0);
}

void RabbitKernelInterface::UpdateMenus(int state) {
    if (debugger) debugger->SendToMain("CMDupdateMenus", state, 0);
}

// The suffix gives a target family its own copy of a setting under the same key. The debugger is
// used unchecked, so callers must have one.
int RabbitKernelInterface::BootSetting(const char* key, int fallback) {
    return debugger->profile.GetInt(kOptions, std::string(key) + rules_.settingSuffix, fallback,
                                    kProfile);
}

// Returns true on success, unlike ResetByDTR and SendLoader. The BuiltIn setting picks between the
// program's own resource and a file named in the profile.
bool RabbitKernelInterface::GetImage(bool loader, std::vector<uint8_t>& image) {
    WWindow* main = debugger->mainWindow;
    bool builtIn = BootSetting("BuiltIn", kBuiltInUnset) != 0;
    std::string resource = std::string(loader ? "BOOTCODE" : "KERNELCODE") + rules_.imageSuffix;
    std::string name;
    if (!builtIn)
        name = debugger->profile.GetString(
            kOptions,
            std::string(loader ? "BootStrapFile" : "DebugKernelFile") + rules_.settingSuffix, "",
            kProfile);
    if (!kernelcmd::loadImage(main, builtIn, resource, name, image)) return false;
    // SendLoader sends whole groups of three and would drop a remainder, so 99 bytes pass and 100
    // are refused.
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

// Returns true on failure or when the user gives up. The quiet flag holds back just the final
// question about a target that was not found; the other boxes still appear.
bool RabbitKernelInterface::ResetByDTR(bool quiet) {
    if (!debugger) return true;
    WWindow* main = debugger->mainWindow;
    bool ignoreStatus = BootSetting("ignoreStatusCheck", 0) != 0;
    if (Closing()) return true;
    // A mark left behind says that the last reset died while DTR was raised.
    bool marked =
        rules_.dtrMarkNumeric
            ? debugger->profile.GetInt(kOptions, "BootstrapSettingDTR", 0, kProfile) != 0
            : debugger->profile.GetString(kOptions, "BootstrapSettingDTR", "", kProfile) != "";
    if (marked) {
        // Deleted before the question is asked, so one mark asks once, whatever the answer.
        debugger->profile.DeleteValue(kOptions, "BootstrapSettingDTR");
        if (WMessageBox::Show(main, ravel::stringText(167), "DTR Error",
                              MB_YESNO | MB_ICONEXCLAMATION) == IDNO)
            return true;
    }
    port.SetRate(2400, true);
    // The two commands differ in their last byte: DSR is expected set after kStatusOn and clear
    // after kStatusOff.
    static const uint8_t kStatusOff[3] = {0x80, 0x0E, 0x30}, kStatusOn[3] = {0x80, 0x0E, 0x20};
    while (true) {
        if (!port.CanToggleDTR()) {
            WMessageBox::Show(main, ravel::formatString(168, port.GetPortNumber()),
                              "DTR not supported", MB_ICONEXCLAMATION);
        } else {
            // Written before DTR rises and deleted after it drops, so a program that dies in the
            // 250 ms between leaves the mark for the next reset to find.
            debugger->profile.SetInt(kOptions, "BootstrapSettingDTR", 1, kProfile);
            port.SetDTR(true);
            sleepMs(250);
            port.SetDTR(false);
            debugger->profile.DeleteValue(kOptions, "BootstrapSettingDTR");
        }
        if (Write(kStatusOff, 3)) return true;
        sleepMs(20);
        // Without the status check nothing proves that the target answered; a fixed pause takes
        // its place and the reset counts as done.
        if (ignoreStatus) {
            sleepMs(350);
            return false;
        }
        // The wait grows by 100 ms a round from 250 to 1050, which makes nine rounds before the
        // target counts as not found.
        uint32_t wait = 250;
        bool found = false;
        while (true) {
            if (Closing()) return true;
            if (Write(kStatusOn, 3)) return true;
            sleepMs(rules_.statusWait);
            bool set = WaitModemStatus(platform::kModemDsr, true, wait);
            if (Closing()) return true;
            if (Write(kStatusOff, 3)) return true;
            sleepMs(rules_.statusWait);
            bool clear = WaitModemStatus(platform::kModemDsr, false, wait);
            // Both levels must be seen, because a line stuck high or low would pass one of the two
            // tests.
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

bool RabbitKernelInterface::ResetTarget() { return ResetByDTR(true); }

bool RabbitKernelInterface::AfterConnect() {
    backStepHead = backStepCount = 0;
    kernelEnd = 0;
    // Read without the cache test of ReadKernelEnd, since the kernel now connected may end
    // elsewhere than the last one.
    kernelEnd = ReadWord(8);
    ReadRegisters();
    PrepareConnectImage();
    // Comes after PrepareConnectImage so that both images agree and no register looks changed at
    // first.
    std::memcpy(previous_, currentImage_, registerImageSize);
    if (debugger) debugger->softwareBreakpoints = true;
    // 0xFF marks an unknown processor. The low five bits of each port are kept, so 0xE1 gives
    // 0x01.
    if (cpuId.load() == 0xFF) {
        cpuId = static_cast<uint8_t>(ReadInternalIO(0x2E) & 0x1F);
        cpuRevision = static_cast<uint8_t>(ReadInternalIO(0x2F) & 0x1F);
    }
    return true;
}

// Forgets the processor so that the next connect reads it again, and hands the result through for
// the caller to return.
TdetectResult RabbitKernelInterface::EndConnect(TdetectResult result) {
    cpuId = 0xFF;
    UpdateMenus(0);
    Status(ravel::formatString(117, CpuName().c_str()));
    SetLinkUp(false);
    return result;
}

// Starts from the port's present rate, or the requested one if it has none, capped by a nonzero
// maxTargetRate: 115200 with a limit of 57600 gives 57600. A port already open under the same
// number stays open.
int RabbitKernelInterface::BeginConnect(int portNumber, int requested) {
    int probeRate = port.GetRate() ? port.GetRate() : requested;
    if (maxTargetRate && maxTargetRate < probeRate) probeRate = maxTargetRate;
    if (port.IsOpen() && port.GetPortNumber() != portNumber) Close();
    MarkNotConnected();
    return probeRate;
}

TdetectResult RabbitKernelInterface::AbortConnect() {
    SetLinkUp(false);
    return kConnectAborted;
}

void RabbitKernelInterface::MarkConnected() {
    debugger->connected = true;
    debugger->SetRunning(false);
    // Set last, so that a thread woken by the event finds the connected and running states already
    // in place.
    debugger->connectedEvent.Set();
}

void RabbitKernelInterface::MarkNotConnected() {
    debugger->connected = false;
    debugger->SetRunning(false);
    debugger->kernelAlive = false;
    debugger->connectedEvent.Reset();
}

// Both rates may change for the caller: probeRate takes what openRate holds after a successful
// open, and requested falls back to 115200 if the port refuses it.
bool RabbitKernelInterface::OpenForProbe(int portNumber, int& probeRate, int& requested) {
    Status(ravel::formatString(115, CpuName().c_str(), portNumber, requested));
    int openRate = probeRate;
    if (!Open(portNumber, openRate)) return false;
    probeRate = openRate;
    SetLinkUp(true);
    if (!port.SetRate(requested, true)) requested = 115200;
    return true;
}

// Sets answeredRate just when the result is Found.
RabbitKernelInterface::Probe RabbitKernelInterface::ProbeKernel(int probeRate, int requested,
                                                                int& answeredRate) {
    int rates[3] = {probeRate, requested, 19200};
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (Closing()) return Probe::Aborted;
        if (!port.SetRate(rates[attempt], true)) return Probe::RateRefused;
        if (uint8_t answer = kernelcmd::wakeKernel(*this)) {
            if (Closing()) return Probe::Aborted;
            // True means that the identity could not be had; the target is then reset instead of
            // being tried at another rate.
            if (kernelcmd::identify(*this, answer, replyRecord)) {
                ResetByDTR(false);
                return Probe::Unidentified;
            }
            if (replyRecord.code == 'R' || replyRecord.code == 'O') {
                answeredRate = rates[attempt];
                return Probe::Found;
            }
            continue;
        }
        // Done once, after the first rate stays silent. Rates of 115200 and 57600 then become
        // 115200, 19200, 19200.
        if (attempt == 0 && debugger->flashDebug.load()) {
            StartFlashProgram();
            sleepMs(250);
            rates[1] = rates[2] = 19200;
        }
    }
    return Probe::Silent;
}

RabbitKernelInterface::LoaderAnswer RabbitKernelInterface::AskLoader(uint32_t loaderWait,
                                                                     uint32_t settleWait) {
    sleepMs(loaderWait);
    port.SetRate(19200, true);
    sleepMs(settleWait);
    PutByte(0x00);
    // Starts from the processor values already known; the three flags tell which bytes really
    // arrived, and GetByte's true for failure is turned round to set them.
    LoaderAnswer a{false, false, false, cpuId.load(), cpuRevision.load(), 0};
    a.gotId = !GetByte(&a.id);
    a.gotRevision = !GetByte(&a.revision);
    a.gotMarker = !GetByte(&a.marker);
    return a;
}

void RabbitKernelInterface::StartFlashProgram() {
    port.SetRate(2400, true);
    ResetByDTR(false);
    Write(kStart, 3);
}

// Returns true just when closing breaks it off. Bytes after the start group are not sent.
bool RabbitKernelInterface::SendLoader(const std::vector<uint8_t>& loader) {
    for (size_t i = 0; i + 3 <= loader.size(); i += 3) {
        if (Closing()) return true;
        Write(&loader[i], 3);
        if (isStartTriplet(&loader[i])) break;
    }
    return false;
}

// Returns true on success; false means that the page count was not confirmed, and then no kernel
// byte has been sent.
bool RabbitKernelInterface::SendKernel(const std::vector<uint8_t>& kernel) {
    // Rounds up: 4660 bytes need 19 pages, or 4864 bytes, which leaves 204 of padding. An exact
    // multiple of 256 needs none.
    size_t pages = (kernel.size() + 255) / 256;
    auto count = static_cast<uint8_t>(pages);
    PutByte(count);
    uint8_t echo = 0;
    // The loader confirms the count with its complement, so 19 (0x13) must come back as 0xEC
    // within the wait.
    if (GetByteWait(&echo, 750) || echo != static_cast<uint8_t>(count ^ 0xFF)) return false;
    Write(kernel.data(), kernel.size());
    // The last page is filled with the start of the image (repeated for a kernel shorter than
    // the padding).
    std::vector<uint8_t> padding(pages * 256 - kernel.size());
    for (size_t i = 0; i < padding.size() && !kernel.empty(); ++i)
        padding[i] = kernel[i % kernel.size()];
    if (!padding.empty()) Write(padding.data(), padding.size());
    sleepMs(200);
    return true;
}
