#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// The read and write time-outs of a serial port, in milliseconds, with the classic rules:
// - a read of n bytes gives up readMultiplier x n + readConstant after it started (both 0: no
//   total limit), and once a byte has come, when no further byte follows within readInterval
//   (0: no such limit);
// - readInterval kNoWait with both read totals 0 returns at once with what has come;
// - readInterval and readMultiplier kNoWait with a readConstant returns as soon as any byte is
//   there, waiting up to readConstant for the first;
// - a write of n bytes fails when it has not gone out after writeMultiplier x n + writeConstant
//   (both 0: no limit).
struct SerialTimeouts {
    static constexpr uint32_t kNoWait = 0xFFFFFFFF;
    uint32_t readInterval = 0;
    uint32_t readMultiplier = 0;
    uint32_t readConstant = 0;
    uint32_t writeMultiplier = 0;
    uint32_t writeConstant = 0;
};

// Modem-status bits as the callers test them.
inline constexpr uint32_t kModemCts = 0x10;
inline constexpr uint32_t kModemDsr = 0x20;
inline constexpr uint32_t kModemRing = 0x40;
inline constexpr uint32_t kModemRlsd = 0x80;

// One open serial port. Every call answers true (or a count) on success; on failure the reason
// stays in errorCode() (an errno value) and errorText(). A read and a write may run on two
// threads at once; everything else belongs to one thread at a time.
class SerialDevice {
public:
    virtual ~SerialDevice();

    // Raw 8 data bits, no parity, one stop bit, no software flow control, at the given rate
    // (rates without a standard code included). With rtsHandshake, RTS is raised and held:
    // Linux has no receive-only RTS handshake, and the far end only needs RTS up while we can
    // take bytes, which is always. DTR is left as it is (setDtr drives it). False when the rate
    // is refused.
    virtual bool setLine(int rate, bool rtsHandshake) = 0;
    // The rate last set, 0 before any.
    virtual int rate() const = 0;

    virtual void setTimeouts(const SerialTimeouts& timeouts) = 0;
    virtual SerialTimeouts timeouts() const = 0;

    // Up to count bytes under the time-outs: the number read (fewer on a time-out, 0 when none
    // came), -1 when the port failed (unplugged, hung up).
    virtual int read(void* buffer, size_t count) = 0;
    // True when every byte went out within the write time-out.
    virtual bool write(const void* data, size_t count) = 0;
    // Discards received bytes not yet read and bytes not yet sent.
    virtual bool purge(bool input, bool output) = 0;

    // Modem lines and break; they fail on a port without them (a pseudo-terminal).
    virtual bool setDtr(bool on) = 0;
    virtual bool setRts(bool on) = 0;
    virtual bool modemStatus(uint32_t& status) = 0;
    virtual bool sendBreak(int milliseconds) = 0;
    virtual bool hasModemLines() const = 0;

    // Bytes the port can hold on receive before the sender must wait.
    virtual uint32_t queueSize() const = 0;

    int errorCode() const { return errorCode_; }
    const std::string& errorText() const { return errorText_; }

protected:
    bool fail(int code, std::string text);
    void clearError();

private:
    int errorCode_ = 0;
    std::string errorText_;
};

// The device behind "COM n": $ORVANE_COMn when set, else the value "COMn" in section "Ports"
// of the IDE's settings store, else /dev/ttyUSB(n-1). Empty for n < 1.
std::string serialDevicePath(int port);

// Opens a terminal device by path, exclusively (another process holding it makes the open
// fail), in raw mode, keeping its current rate. Null, with the reason in `error`, when the
// path is not a terminal or cannot be opened.
std::unique_ptr<SerialDevice> openTermiosSerial(const std::string& path, std::string* error);

// Opens "COM n": through the factory that tests install, else openTermiosSerial on
// serialDevicePath(n).
std::unique_ptr<SerialDevice> openSerialPort(int port, std::string* error = nullptr);

using SerialPortFactory =
    std::function<std::unique_ptr<SerialDevice>(int port, std::string* error)>;
// Routes openSerialPort to the factory (a test's fake line); an empty factory restores the
// real devices.
void setSerialPortFactory(SerialPortFactory factory);

// Opens a device whose name begins with "sim:" (the simulated board); installed by the library
// that carries the board. Without one such a device cannot be opened.
using SimulatedPortOpener =
    std::function<std::unique_ptr<SerialDevice>(const std::string& device, std::string* error)>;
void setSimulatedPortOpener(SimulatedPortOpener opener);

// The read time-out rules of SerialTimeouts, shared by the implementations. Times are
// milliseconds on the caller's clock.
class SerialReadTimer {
public:
    SerialReadTimer(const SerialTimeouts& timeouts, size_t count, uint64_t now);
    void byteArrived(uint64_t now) { lastByte_ = now; }
    // How long the read may still wait, given `got` bytes so far: 0 means return now, -1 no limit.
    int64_t remaining(size_t got, uint64_t now) const;

private:
    enum class Mode { Timed, Immediate, FirstByte } mode_ = Mode::Timed;
    size_t count_;
    bool totalLimit_ = false;
    uint64_t totalDeadline_ = 0;
    uint32_t interval_ = 0;
    uint64_t lastByte_ = 0;
};

// The write time-out of a write of `count` bytes; -1 for no limit.
int64_t serialWriteLimit(const SerialTimeouts& timeouts, size_t count);

}  // namespace platform
