/*
 * Opens a terminal device and runs it as a SerialDevice over one non-blocking descriptor.
 * openTermiosSerial checks, locks and prepares the device, then hands the descriptor to a
 * TermiosSerial, which closes it when destroyed. Reads and writes try the system call first and
 * sleep in poll only when it has nothing to give or take, with limits worked out from the stored
 * timeouts. Pseudo-terminals have no modem lines or break, so such calls are refused before they
 * reach the driver.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/serial_port.h"
#include "platform/base/serial_rate.h"

namespace platform {

namespace {

// Uses the steady clock, so setting the system time cannot stretch or cut a running timeout.
uint64_t nowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// B0 stands for "no standard code" here: 250000, for instance, ends there and goes through
// setAnyRate. B0 must not reach cfsetospeed, because as an output speed it means hang up.
speed_t standardSpeed(int rate) {
    switch (rate) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 2500000: return B2500000;
    case 3000000: return B3000000;
    case 3500000: return B3500000;
    case 4000000: return B4000000;
    default: return B0;
    }
}

// Unix98 pseudo-terminal slaves, and the old BSD ones.
bool isPseudoTerminal(const struct stat& st) {
    unsigned major = ::major(st.st_rdev);
    return (major >= 136 && major <= 143) || major == 3;
}

// The mutex guards only timeouts_. A transfer copies them at its start, so a change made from
// another thread applies from the next read or write.
class TermiosSerial final : public SerialDevice {
public:
    TermiosSerial(int fd, std::string path, bool pseudo)
        : fd_(fd), path_(std::move(path)), pseudo_(pseudo) {}

    ~TermiosSerial() override {
        // Closing waits for unsent output to drain; a stuck line must not hang us here.
        ::tcflush(fd_, TCOFLUSH);
        ::close(fd_);
    }

    // A standard rate is set together with raw mode in one tcsetattr. Any other rate needs a
    // second call afterwards, because setAnyRate starts from the settings then in force. rate_
    // changes only once the driver's rate has been checked, so after a failure rate() still gives
    // the last accepted value.
    bool setLine(int rate, bool rtsHandshake) override {
        clearError();
        if (rate <= 0) return fail(EINVAL, "Invalid rate " + std::to_string(rate));
        struct termios tio;
        if (::tcgetattr(fd_, &tio) != 0) return failErrno("Cannot read the line settings of");
        makeRaw(tio);
        speed_t speed = standardSpeed(rate);
        if (speed != B0) {
            ::cfsetispeed(&tio, speed);
            ::cfsetospeed(&tio, speed);
        }
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return failErrno("Cannot set the line of");
        if (speed == B0 && !serial_rate::setAnyRate(fd_, rate))
            return failErrno("The rate " + std::to_string(rate) + " is not supported by");
        // Drivers round to what their clock can make; more than 3% off cannot be used.
        int actual = serial_rate::currentRate(fd_);
        // At 115200 the limit is 3456 either way, so 111744 to 118656 pass. Multiplying both sides
        // keeps the test in whole numbers.
        if (actual <= 0 || std::abs(actual - rate) * 100 > rate * 3)
            return fail(EINVAL,
                        "The rate " + std::to_string(rate) + " is not supported by " + path_);
        rate_ = rate;
        // A pseudo-terminal has no RTS to raise; skipping it lets setLine succeed there.
        if (rtsHandshake && !pseudo_) setRts(true);
        return true;
    }

    int rate() const override { return rate_; }

    void setTimeouts(const SerialTimeouts& timeouts) override {
        std::lock_guard<std::mutex> lock(mutex_);
        timeouts_ = timeouts;
    }

    SerialTimeouts timeouts() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return timeouts_;
    }

    // Takes what is queued, then asks the timer how much longer to wait. A timeout is no error:
    // the result is the bytes got so far, possibly 0. A failure gives -1 only when nothing was
    // read; otherwise the bytes are returned so they are not lost. With a full buffer no more is
    // read, and the timer decides the end.
    int read(void* buffer, size_t count) override {
        auto* out = static_cast<uint8_t*>(buffer);
        SerialReadTimer timer(timeouts(), count, nowMs());
        size_t got = 0;
        while (true) {
            if (got < count) {
                ssize_t n = ::read(fd_, out + got, count - got);
                if (n > 0) {
                    got += static_cast<size_t>(n);
                    timer.byteArrived(nowMs());
                    continue;
                }
                if (n == 0) return hungUp(got);
                if (errno != EAGAIN && errno != EINTR) {
                    failErrno("Cannot read from");
                    return got > 0 ? static_cast<int>(got) : -1;
                }
            }
            int64_t wait = timer.remaining(got, nowMs());
            // Zero ends the read, a negative value waits without limit, and a positive one is in
            // milliseconds.
            if (wait == 0) break;
            struct pollfd p = {fd_, POLLIN, 0};
            // The cap keeps the 64-bit wait within poll's int. Longer waits are split, as the
            // timer is asked again each round: 150000 becomes about 60000, 60000 and 30000.
            int ready =
                ::poll(&p, 1, wait < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait, 60000)));
            if (ready < 0 && errno != EINTR) {
                failErrno("Cannot wait for");
                return got > 0 ? static_cast<int>(got) : -1;
            }
            // POLLHUP is left out on purpose of this test: the next ::read still fetches bytes
            // that arrived before the hang-up, then meets the end itself.
            if (ready > 0 && (p.revents & (POLLERR | POLLNVAL))) {
                fail(EIO, "The port " + path_ + " failed");
                return got > 0 ? static_cast<int>(got) : -1;
            }
        }
        return static_cast<int>(got);
    }

    // True means the kernel accepted all the bytes, not that they have left the line. On failure a
    // first part may already be on its way. The deadline covers the whole call and is not extended
    // by progress.
    bool write(const void* data, size_t count) override {
        const auto* in = static_cast<const uint8_t*>(data);
        int64_t limit = serialWriteLimit(timeouts(), count);
        // A negative limit means wait forever; the deadline is then never looked at.
        uint64_t deadline = nowMs() + static_cast<uint64_t>(limit < 0 ? 0 : limit);
        size_t done = 0;
        while (done < count) {
            ssize_t n = ::write(fd_, in + done, count - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return failErrno("Cannot write to");
            int wait = -1;
            if (limit >= 0) {
                uint64_t now = nowMs();
                // Time is checked only after a write attempt that took nothing, so a limit of 0
                // still succeeds if the kernel has room for everything at once.
                if (now >= deadline) return fail(ETIMEDOUT, "Writing to " + path_ + " timed out");
                wait = static_cast<int>(deadline - now);
            }
            struct pollfd p = {fd_, POLLOUT, 0};
            if (::poll(&p, 1, wait) < 0 && errno != EINTR) return failErrno("Cannot wait for");
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
                return fail(EIO, "The port " + path_ + " failed");
        }
        return true;
    }

    bool purge(bool input, bool output) override {
        if (!input && !output) return true;
        // Input here is what was received but not yet read, output what was written but not yet
        // sent.
        int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
        return ::tcflush(fd_, which) == 0 || failErrno("Cannot purge");
    }

    bool setDtr(bool on) override { return setModemLine(TIOCM_DTR, on); }
    bool setRts(bool on) override { return setModemLine(TIOCM_RTS, on); }

    // The status is cleared first, so a failed call leaves no old bits behind.
    bool modemStatus(uint32_t& status) override {
        status = 0;
        if (pseudo_) return noModemLines();
        int lines = 0;
        if (::ioctl(fd_, TIOCMGET, &lines) != 0) return failErrno("Cannot read the modem lines of");
        if (lines & TIOCM_CTS) status |= kModemCts;
        if (lines & TIOCM_DSR) status |= kModemDsr;
        if (lines & TIOCM_RI) status |= kModemRing;
        if (lines & TIOCM_CD) status |= kModemRlsd;
        return true;
    }

    // Blocks the calling thread for the length of the break; a negative time counts as 0. The line
    // stays in the break state until TIOCCBRK ends it.
    bool sendBreak(int milliseconds) override {
        if (pseudo_) return noModemLines();
        if (::ioctl(fd_, TIOCSBRK) != 0) return failErrno("Cannot send a break on");
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(milliseconds, 0)));
        if (::ioctl(fd_, TIOCCBRK) != 0) return failErrno("Cannot end the break on");
        return true;
    }

    bool hasModemLines() const override { return !pseudo_; }

    // The size of the kernel's receive buffer of a terminal.
    uint32_t queueSize() const override { return 4096; }

private:
    static void makeRaw(struct termios& tio) {
        ::cfmakeraw(&tio);
        // cfmakeraw leaves IXOFF, IXANY and INPCK alone. With software flow control on, the bytes
        // 0x11 and 0x13 would be taken as start and stop instead of data.
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
        // Has to follow cfmakeraw, which clears this flag. Without it a break would arrive as a
        // zero byte.
        tio.c_iflag |= IGNBRK;
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        // CLOCAL makes the driver ignore the carrier line, so a device that never raises it still
        // works; CREAD turns the receiver on.
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        // One byte is enough for a read; the descriptor is non-blocking, so "none yet" is EAGAIN
        // and a read of 0 means the line hung up.
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
    }

    // TIOCMBIS and TIOCMBIC touch only the given bit, so changing DTR leaves RTS alone and the
    // reverse.
    bool setModemLine(int line, bool on) {
        if (pseudo_) return noModemLines();
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) != 0)
            return failErrno("Cannot set the modem lines of");
        return true;
    }

    bool noModemLines() {
        return fail(ENOTTY, "The port " + path_ + " has no modem lines and no break");
    }

    int hungUp(size_t got) {
        fail(EIO, "The port " + path_ + " hung up");
        return got > 0 ? static_cast<int>(got) : -1;
    }

    // errno is copied first, because the string work after it may change it.
    bool failErrno(const std::string& what) {
        int code = errno;
        return fail(code, what + " " + path_ + ": " + std::strerror(code));
    }

    int fd_;
    std::string path_;
    bool pseudo_;
    int rate_ = 0;
    mutable std::mutex mutex_;
    SerialTimeouts timeouts_;
};

}  // namespace

// Returns null on refusal, with the reason in `error` when one is given.
std::unique_ptr<SerialDevice> openTermiosSerial(const std::string& path, std::string* error) {
    auto refuse = [&](const std::string& why) -> std::unique_ptr<SerialDevice> {
        if (error)
            *error = "Cannot open " + (path.empty() ? std::string("the port") : path) + ": " + why;
        return nullptr;
    };
    if (path.empty()) return refuse("no device");
    // O_NONBLOCK also keeps open itself from waiting for a carrier. O_NOCTTY stops the device from
    // becoming the controlling terminal, and O_CLOEXEC keeps started programs from holding the
    // port and its lock.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd)) {
        ::close(fd);
        return refuse("not a serial device");
    }
    // Taken by no one else: another program using the port would garble both.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return refuse("the port is in use by another program");
    }
    ::ioctl(fd, TIOCEXCL);
    // Without this, a terminal still in its usual mode could echo received bytes back before
    // setLine is called. The rate is left as found. A failure is passed over here; setLine does
    // the same work again and reports it.
    struct termios tio;
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    // From here the object owns the descriptor; the refusals above close it themselves.
    return std::make_unique<TermiosSerial>(fd, path, isPseudoTerminal(st));
}

}  // namespace platform
