/*
 * Finds and opens the device behind a port number and computes the time-outs of reads and writes.
 * openSerialPort prefers an installed factory, then a simulated device, then a real terminal. The
 * two installed openers share one mutex. A read loop creates a SerialReadTimer, reports each
 * arrival through byteArrived and asks remaining how long it may still wait.
 */
#include "platform/base/serial_port.h"

#include <algorithm>
#include <mutex>

#include "platform/base/environment.h"
#include "platform/base/settings_store.h"

namespace platform {

SerialDevice::~SerialDevice() = default;

// Returns false so that an implementation can record the error and leave in one statement.
bool SerialDevice::fail(int code, std::string text) {
    errorCode_ = code;
    errorText_ = std::move(text);
    return false;
}

void SerialDevice::clearError() {
    errorCode_ = 0;
    errorText_.clear();
}

// Port 3 tries ORVANE_COM3, then COM3 in the settings, then falls back to /dev/ttyUSB2. An empty
// value counts as not set.
std::string serialDevicePath(int port) {
    if (port < 1) return {};
    std::string name = "COM" + std::to_string(port);
    if (auto path = getEnvironment("ORVANE_" + name); path && !path->empty()) return *path;
    if (auto file = settingsFileForRoot(kIdeRegistryRoot)) {
        auto path = IniStore(*file, IniDialect::Settings).get("Ports", name);
        if (path && !path->empty()) return *path;
    }
    return "/dev/ttyUSB" + std::to_string(port - 1);
}

namespace {
std::mutex factoryMutex;
SerialPortFactory& factory() {
    static SerialPortFactory installed;
    return installed;
}
}  // namespace

namespace {
SimulatedPortOpener& simulatedOpener() {
    static SimulatedPortOpener installed;
    return installed;
}
}  // namespace

void setSimulatedPortOpener(SimulatedPortOpener opener) {
    std::lock_guard<std::mutex> lock(factoryMutex);
    simulatedOpener() = std::move(opener);
}

void setSerialPortFactory(SerialPortFactory newFactory) {
    std::lock_guard<std::mutex> lock(factoryMutex);
    factory() = std::move(newFactory);
}

std::unique_ptr<SerialDevice> openSerialPort(int port, std::string* error) {
    SerialPortFactory installed;
    SimulatedPortOpener simulated;
    {
        // The openers are copied out and called without the lock, so a slow open does not block
        // the setters and an opener may itself install another.
        std::lock_guard<std::mutex> lock(factoryMutex);
        installed = factory();
        simulated = simulatedOpener();
    }
    if (installed) return installed(port, error);
    if (port < 1) {
        if (error) *error = "There is no COM" + std::to_string(port);
        return nullptr;
    }
    std::string path = serialDevicePath(port);
    if (path.rfind("sim:", 0) == 0) {
        if (simulated) return simulated(path, error);
        if (error) *error = "No simulated board is available for " + path;
        return nullptr;
    }
    return openTermiosSerial(path, error);
}

SerialReadTimer::SerialReadTimer(const SerialTimeouts& t, size_t count, uint64_t now)
    : count_(count), lastByte_(now) {
    constexpr uint32_t kNoWait = SerialTimeouts::kNoWait;
    if (t.readInterval == kNoWait && t.readMultiplier == 0 && t.readConstant == 0) {
        mode_ = Mode::Immediate;
    } else if (t.readInterval == kNoWait && t.readMultiplier == kNoWait && t.readConstant != 0 &&
               t.readConstant != kNoWait) {
        mode_ = Mode::FirstByte;
        totalLimit_ = true;
        totalDeadline_ = now + t.readConstant;
    } else {
        interval_ = t.readInterval;
        if (t.readMultiplier != 0 || t.readConstant != 0) {
            totalLimit_ = true;
            // Widened to 64 bits so that the product cannot wrap. Ten bytes with multiplier 2 and
            // constant 100, started at 1000, must be done by 1120.
            totalDeadline_ = now + uint64_t{t.readMultiplier} * count + t.readConstant;
        }
    }
}

int64_t SerialReadTimer::remaining(size_t got, uint64_t now) const {
    if (got >= count_ || mode_ == Mode::Immediate) return 0;
    if (mode_ == Mode::FirstByte && got > 0) return 0;
    int64_t limit = -1;
    if (totalLimit_) limit = totalDeadline_ > now ? static_cast<int64_t>(totalDeadline_ - now) : 0;
    // The gap counts only once a byte has come, and the nearer limit wins: with a deadline of
    // 1120, an interval of 20 and the last byte at 1050, a call at 1060 gets 10 and not 60.
    if (interval_ != 0 && got > 0) {
        uint64_t end = lastByte_ + interval_;
        int64_t gap = end > now ? static_cast<int64_t>(end - now) : 0;
        limit = limit < 0 ? gap : std::min(limit, gap);
    }
    return limit;
}

// Ten bytes with multiplier 2 and constant 50 may take 70 ms.
int64_t serialWriteLimit(const SerialTimeouts& t, size_t count) {
    if (t.writeMultiplier == 0 && t.writeConstant == 0) return -1;
    return static_cast<int64_t>(uint64_t{t.writeMultiplier} * count + t.writeConstant);
}

}  // namespace platform
