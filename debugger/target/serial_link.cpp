/*
 * Opens, configures and drives a COM port for the debugger. Opening runs in a fixed order: get the
 * device, set the rate, then install the time-outs and raise RTS. SerialPort changes its device
 * and line settings under one mutex, while SerialComm's transfers take a shared reference from
 * Device() and work without that lock, so a long read does not block a close. Return values
 * differ: opening and waiting on a modem line answer true on success, but the byte and block
 * writes and the single-byte reads answer true on failure.
 */
#include "debugger/target/serial_link.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "debugger/target/strings.h"
#include "platform/base/threads.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

namespace {

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void linkMessage(WWindow* owner, const std::string& text) {
    WMessageBox::Show(owner, text, "", MB_ICONHAND);
}

// Runs an open or close; when it has not returned after the watchdog time the user is told to
// end the program. The call itself is never cut short.
template <typename F>
void underWatchdog(F&& call) {
    platform::WEventSemaphore done;
    platform::WThread watchdog;
    // Read once per call, so changing the limit affects the next open or close, not one already
    // running.
    uint32_t limit = SerialPort::watchdogMilliseconds.load();
    watchdog.Start([&done, limit] {
        if (!done.Wait(limit))
            SerialPort::watchdogWarning()(
                "Win32 COM port open or close did not return.\n\nTerminate the Orvane in the task "
                "manager.",
                "Win32 API");
        return 0;
    });
    call();
    // Signalled before waiting for the thread. Otherwise the watchdog would sit out its whole
    // limit and warn about a call that had returned. The wait must follow, because the thread uses
    // `done`, which lives on this stack frame.
    done.Set();
    watchdog.Wait();
}

}  // namespace

std::atomic<uint32_t> SerialPort::watchdogMilliseconds{10000};

// Returns a reference to one shared function, so assigning through it replaces the warning for
// every port.
std::function<void(const std::string&, const std::string&)>& SerialPort::watchdogWarning() {
    // Posted, not waited for: the thread that runs the call may be the user-interface thread,
    // which waits for the watchdog once the call returns.
    static std::function<void(const std::string&, const std::string&)> warn =
        [](const std::string& text, const std::string& caption) {
            WApplication::Invoke(
                [text, caption] { WMessageBox::Show(nullptr, text, caption, MB_ICONINFORMATION); },
                false);
        };
    return warn;
}

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() { device_.reset(); }

bool SerialPort::Open(int port) {
    std::lock_guard<std::recursive_mutex> lock(deviceMutex_);
    if (device_) return true;
    port_ = port;
    std::string error;
    std::unique_ptr<platform::SerialDevice> device;
    underWatchdog([&] { device = platform::openSerialPort(port, &error); });
    if (!device) {
        lastErrorText_ = error;
        return false;
    }
    // Stored only after a successful open, so a non-null device_ is what marks the port as open.
    device_ = std::move(device);
    propertiesValid_ = true;
    uint32_t size = device_->queueSize();
    // A device that reports a queue size of 0 gets 1024, the same value a closed port has.
    queueSize_ = size ? size : 1024;
    return true;
}

void SerialPort::Close() {
    std::lock_guard<std::recursive_mutex> lock(deviceMutex_);
    if (!device_) return;
    // Releases only this object's share. If another thread still holds the pointer from Device(),
    // the device itself goes away when that thread lets go.
    underWatchdog([&] { device_.reset(); });
    queueSize_ = 1024;
    propertiesValid_ = false;
    lastError_ = 0;
    port_ = 0;
    // Must be cleared: SetRate returns early on a matching rate, so a stale value would leave a
    // newly opened device unconfigured.
    rate_ = 0;
}

bool SerialPort::SetRate(int rate, bool rtsHandshake) {
    std::lock_guard<std::recursive_mutex> lock(deviceMutex_);
    // An unchanged rate returns before the purge, so bytes already received are kept.
    if (rate == rate_) return true;
    if (!device_) return false;
    sleepMs(5);
    if (!device_->setLine(rate, rtsHandshake)) {
        lastError_ = device_->errorCode();
        lastErrorText_ = device_->errorText();
        return false;
    }
    rate_ = rate;
    // Bytes that arrived around the change may have been sampled at the old rate, so they are
    // dropped. Output is left alone.
    device_->purge(true, false);
    return true;
}

void SerialPort::Purge() {
    std::lock_guard<std::recursive_mutex> lock(deviceMutex_);
    if (device_) device_->purge(true, false);
}

bool SerialPort::SetDTR(bool on) {
    std::lock_guard<std::recursive_mutex> lock(deviceMutex_);
    return device_ && device_->setDtr(on);
}

void SerialPort::SendBreak(int milliseconds) {
    std::lock_guard<std::recursive_mutex> lock(deviceMutex_);
    if (device_) device_->sendBreak(milliseconds);
}

bool SerialPort::SupportsDTR() const {
    std::lock_guard<std::recursive_mutex> lock(deviceMutex_);
    return propertiesValid_ && device_ && device_->hasModemLines();
}

// ---- SerialComm -------------------------------------------------------------------------

SerialComm::SerialComm() = default;

// Closing here puts the release under the watchdog; the port's own destructor then finds nothing
// left to release.
SerialComm::~SerialComm() { Close(); }

bool SerialComm::ApplyTimeouts() {
    std::shared_ptr<platform::SerialDevice> device = port.Device();
    if (!device) return false;
    platform::SerialTimeouts t;
    t.readInterval = timeouts.ReadIntervalTimeout;
    t.readMultiplier = timeouts.ReadTotalTimeoutMultiplier;
    t.readConstant = timeouts.ReadTotalTimeoutConstant;
    t.writeMultiplier = timeouts.WriteTotalTimeoutMultiplier;
    t.writeConstant = timeouts.WriteTotalTimeoutConstant;
    device->setTimeouts(t);
    return true;
}

// On a closed port the value is only recorded, and the next Open that sets up the device replaces
// it with 50.
void SerialComm::SetReadConstant(uint32_t milliseconds) {
    timeouts.ReadTotalTimeoutConstant = milliseconds;
    ApplyTimeouts();
}

bool SerialComm::Open(int portNumber, int& rate) {
    // For a port already open under this number only the rate may change; the time-outs stay as
    // they are.
    if (port.IsOpen() && portNumber == port.GetPortNumber()) {
        if (rate == port.GetRate()) return true;
        if (port.SetRate(rate, true)) return true;
        linkMessage(ownerWindow, ravel::formatString(101, rate, portNumber));
        return false;
    }
    bool opened = port.Open(portNumber);
    if (!opened) {
        lastError = static_cast<uint32_t>(port.LastError());
        linkMessage(ownerWindow, ravel::formatString(100, portNumber));
        return false;
    }
    if (!port.SetRate(rate, true)) {
        // Only rates above 115200 get a second try: a refused 230400 becomes 115200 and the caller
        // sees the new value, while a refused 57600 fails at once.
        if (rate <= 115200) return false;
        if (!port.SetRate(115200, true)) return false;
        rate = 115200;
    }
    // In field order: read interval 0, read 1 per byte plus 50, write 1 per byte plus 500. By the
    // Win32 rule a 10-byte read may take 60 ms.
    timeouts = CommTimeouts{0, 1, 50, 1, 500};
    if (!ApplyTimeouts()) {
        linkMessage(ownerWindow, ravel::formatString(102, portNumber));
        return false;
    }
    queueSize = port.GetQueueSize();
    if (auto device = port.Device()) device->setRts(true);
    return true;
}

bool SerialComm::Close() {
    port.Close();
    return false;
}

bool SerialComm::PutByte(uint8_t byte) { return Write(&byte, 1); }

bool SerialComm::Write(const uint8_t* buffer, size_t length) {
    std::shared_ptr<platform::SerialDevice> device = port.Device();
    size_t done = 0;
    while (done < length) {
        // Long buffers go out in pieces of at most 3968 bytes: 10000 bytes become 3968, 3968 and
        // 2064. After a failure, earlier pieces have already been sent.
        size_t piece = std::min<size_t>(length - done, 3968);
        // The device answers success only when every byte of the piece went out.
        if (!device || !device->write(buffer + done, piece)) {
            lastError = device ? static_cast<uint32_t>(device->errorCode()) : 6;
            return true;
        }
        done += piece;
    }
    return false;
}

int SerialComm::Read(uint8_t* buffer, size_t count) {
    std::shared_ptr<platform::SerialDevice> device = port.Device();
    if (!device) return -1;
    return device->read(buffer, count);
}

// Anything but exactly one byte counts as failure, so a time-out with 0 bytes and a read error of
// -1 look the same to the caller.
bool SerialComm::GetByte(uint8_t* byte) { return Read(byte, 1) != 1; }

bool SerialComm::GetByteWait(uint8_t* byte, uint32_t milliseconds) {
    if (milliseconds != timeouts.ReadTotalTimeoutConstant) SetReadConstant(milliseconds);
    bool failed = Read(byte, 1) != 1;
    // Puts the standing 50 ms back whether or not the byte came. A call with 200 sets 200, reads,
    // then restores 50; a call with 50 touches the device settings neither time.
    if (timeouts.ReadTotalTimeoutConstant != 50) SetReadConstant(50);
    return failed;
}

bool SerialComm::WaitModemStatus(uint32_t bit, bool state, uint32_t milliseconds) {
    statusMask = bit;
    wantedState = state;
    std::shared_ptr<platform::SerialDevice> device = port.Device();
    if (!device) return false;
    uint32_t status = 0;
    device->modemStatus(status);
    modemStatus = status;
    // A line already in the wanted state succeeds at once, even with a wait of 0 ms.
    if (((status & bit) != 0) == state) return true;
    // Polled on the caller's thread, so nothing ever has to be cut short: two hits (a change, or a
    // steady line in the wanted state) end the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int hits = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        uint32_t first = 0, second = 0;
        device->modemStatus(first);
        modemStatus = first;
        sleepMs(1);
        device->modemStatus(second);
        // Two samples about 1 ms apart make one pass, and comparing them catches a pulse that a
        // single sample could miss. Misses do not reset the count, so the two hits need not be
        // adjacent.
        if (first != second || ((second & bit) != 0) == state) ++hits;
        if (hits >= 2) return true;
    }
    return false;
}

bool SerialComm::Exists(int portNumber, int rate, WWindow* owner, bool report) {
    if (port.IsOpen() && portNumber == port.GetPortNumber()) {
        int previous = port.GetRate();
        bool ok = port.SetRate(rate, true);
        // Restores the rate in use. If the trial rate was refused, the stored rate never changed
        // and this returns without touching the device; if it was accepted, both switches discard
        // received bytes.
        port.SetRate(previous, true);
        return ok;
    }
    // A separate port object does the test, so the link's own port and its settings are untouched.
    // Only a failed open can show the message; a refused rate just answers false.
    SerialPort probe;
    if (!probe.Open(portNumber)) {
        if (report) WMessageBox::Show(owner, ravel::formatString(104, portNumber), "", MB_ICONHAND);
        return false;
    }
    bool ok = probe.SetRate(rate, true);
    probe.Close();
    return ok;
}
