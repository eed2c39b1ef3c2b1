#pragma once
// The debugger's serial link: SerialPort owns one COM port (device, line format, rate, DTR,
// purge); SerialComm adds the standing time-outs, byte and block reads and writes and the wait on
// a modem-status line. Both answer true on failure where the target link does (see each call).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/serial_port.h"

class WWindow;

// Time-outs in milliseconds, as the link keeps them.
struct CommTimeouts {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // True when the port is open (an open port is kept, whatever number is asked for).
    bool Open(int port);
    void Close();
    // True on success (the rate already set is success at once).
    bool SetRate(int rate, bool rtsHandshake);
    int GetRate() const { return rate_; }
    // Discards received bytes only.
    void Purge();
    bool SetDTR(bool on);
    void SendBreak(int milliseconds);
    bool SupportsDTR() const;
    bool CanToggleDTR() const { return SupportsDTR(); }
    uint32_t QueueSize() const { return queueSize_; }
    uint32_t GetQueueSize() const { return queueSize_; }
    bool IsOpen() const {
        std::lock_guard<std::recursive_mutex> lock(deviceMutex_);
        return device_ != nullptr;
    }
    int GetPortNumber() const { return port_; }
    int LastError() const { return lastError_; }
    const std::string& LastErrorText() const { return lastErrorText_; }
    // The device, held by the caller while it works with it: a close on another thread then
    // leaves it open until that use has ended. Null when the port is closed.
    std::shared_ptr<platform::SerialDevice> Device() const {
        std::lock_guard<std::recursive_mutex> lock(deviceMutex_);
        return device_;
    }

    // How long an open or close may take before the user is warned (nothing is ever killed: the
    // call goes on), and who warns. Tests shorten the one and catch the other.
    static std::atomic<uint32_t> watchdogMilliseconds;
    static std::function<void(const std::string& text, const std::string& caption)>&
    watchdogWarning();

private:
    int port_ = 0;
    // A close on one thread and a rate change, purge or line change on another (a thread of the
    // debugger still ending) take turns: the device never goes while in use.
    mutable std::recursive_mutex deviceMutex_;
    std::shared_ptr<platform::SerialDevice> device_;
    int rate_ = 0;
    bool propertiesValid_ = false;
    uint32_t queueSize_ = 1024;
    int lastError_ = 0;
    std::string lastErrorText_;
};

class SerialComm {
public:
    SerialComm();
    virtual ~SerialComm();
    SerialComm(const SerialComm&) = delete;
    SerialComm& operator=(const SerialComm&) = delete;

    // True when open at a usable rate; a refused rate above 115200 falls back to 115200, written
    // back into `rate`.
    bool Open(int portNumber, int& rate);
    bool Close();
    bool PutByte(uint8_t byte);
    // False when every byte went out (or length 0); true on the first piece that did not.
    bool Write(const uint8_t* buffer, size_t length);
    bool GetByte(uint8_t* byte);
    bool GetByteWait(uint8_t* byte, uint32_t milliseconds);
    // Up to count bytes under the standing time-outs; -1 when the read failed.
    int Read(uint8_t* buffer, size_t count);
    // True when the modem-status bit reached the wanted state within the time.
    bool WaitModemStatus(uint32_t bit, bool state, uint32_t milliseconds);
    bool Exists(int portNumber, int rate, WWindow* owner, bool report);

    bool IsOpen() const { return port.IsOpen(); }
    uint32_t ReadConstant() const { return timeouts.ReadTotalTimeoutConstant; }
    void SetReadConstant(uint32_t milliseconds);

    SerialPort port;
    WWindow* ownerWindow = nullptr;
    uint32_t lastError = 0;
    CommTimeouts timeouts;
    uint32_t modemStatus = 0;
    uint32_t statusMask = 0;
    bool wantedState = false;
    uint32_t queueSize = 1024;

protected:
    bool ApplyTimeouts();
};
