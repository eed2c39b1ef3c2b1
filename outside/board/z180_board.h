#pragma once
// The simulated Z180 and Z80 boards, on a serial port as the simulated Rabbit boards are:
// - "sim:z180": a Z180 board whose resident debug kernel occupies physical 0 to 7FFh. It answers
//   the probe (0x55 -> 0xAA, or 0xA5 and a stop report after a stop), identifies itself with 'R'
//   and speaks the debug-kernel packets: memory, internal and external I/O, the 34-byte register
//   image (with the MMU registers CBAR, CBR and BBR), block transfers and fills, breakpoints it
//   plants (RST 30h) and removes, one instruction out of line, go, stop (a 0x00 while the program
//   runs), rate changes (refused above maxRate with 'E' and its highest rate) and function calls.
//   Writes into its own memory, but for the kernel variables the host may set, are not carried
//   out. A program's characters reach the host through the output routine at 0100h (the
//   character in L).
// - "sim:ice-z180" and "sim:ice-z80": an in-circuit emulator in place of a Z180 or Z80. A break
//   on the line is answered 0x55; it identifies itself with '1' (Z180) or 'Z' (Z80) until its
//   driver runs, then with 'O' and its state (1 or 1Ah) to 0x03. It takes the driver as the host
//   downloads it (0x0C with the header words, the raw scrambled body, 0x07 to start it) and
//   checks the image's mark and version. Then it speaks the emulator's packets: memory, the
//   register image, software, execution and hardware (read, write, I/O write) breakpoints that it
//   keeps itself, go and stop with the stop reason, the emulation-RAM mapping (0x2E, 0x2C, raising
//   CTS when a range is in place), the clock (0x34, 0x43), the options (0x44), the Z80 bank
//   scheme and window (0x45, 0x46), reset (0x35) and rate changes (0x36, 115200 / rate).
// Bytes take the time of 10 bits at the line rate (divided by the speed-up); a byte sent at
// another rate than the receiver's is lost.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "outside/board/sim_line.h"
#include "outside/board/z180_cpu.h"
#include "platform/base/serial_port.h"

namespace board {

// The Z180 kernel's memory and the byte it plants for a breakpoint (RST 30h).
inline constexpr uint32_t kZ180KernelEnd = 0x800;
inline constexpr uint8_t kZ180BreakpointOpcode = 0xF7;
inline constexpr uint16_t kZ180PutCharEntry = 0x0100;
// The emulator driver's mark and the value its body is scrambled with.
inline constexpr char kIceDriverMark[] = "TARNWICK";
inline constexpr uint8_t kIceScramble = 0x5C;
// The emulator's pages of emulation RAM (4 KB each).
inline constexpr uint16_t kIcePages = 256;

// A driver image as the emulator takes it: header (body length, second word), the body scrambled,
// its byte 14 (of the image) the firmware version.
std::vector<uint8_t> iceDriverImage(bool z180, uint8_t version, size_t bodyLength = 0x200);

class Z180Board : public SimLine {
public:
    enum class Kind { Kernel, IceZ180, IceZ80 };

    // The boards of the names "z180", "ice-z180", "ice-z80" (with or without "sim:"); null for
    // another name.
    static std::shared_ptr<Z180Board> named(const std::string& name);
    static bool handles(const std::string& deviceName);
    static void resetAll();
    static std::unique_ptr<platform::SerialDevice> openPort(const std::string& deviceName,
                                                            std::string* error);

    explicit Z180Board(Kind kind);
    ~Z180Board() override;
    Z180Board(const Z180Board&) = delete;
    Z180Board& operator=(const Z180Board&) = delete;

    Kind kind() const { return kind_; }
    // The emulator's driver already runs (as after an earlier session).
    void setDriverRunning(bool on);
    // The emulator runs a program when the host comes (CTS on, DSR off).
    void setExecuting(bool on);
    // The emulator's target has power and an external clock.
    void setTargetClock(bool power, bool externalClock);
    // An emulator answers the probe: the kernel board then says 'O' to the identify.
    void setEmulatorOnLine(bool on);
    // The emulation-RAM pages the emulator reports (kIcePages by default), as another one would.
    void setIcePages(uint16_t pages);

    // State, for tests (the board's clock is by default 18.432 MHz).
    Z180Cpu cpuState() const;
    void setRegisters(const std::function<void(Z180Cpu&)>& change);
    // The emulator's own state.
    bool driverRunning() const;
    int driverDownloads() const;
    std::set<uint32_t> emulatorBreakpoints() const;           // software and execution
    std::map<uint32_t, uint8_t> hardwareBreakpoints() const;  // address -> access bits
    uint8_t mappingByte() const;
    std::vector<std::vector<uint8_t>> mappingRanges() const;  // 0x2C data as sent
    uint8_t optionsByte() const;
    uint8_t bankByte() const;
    std::vector<uint8_t> resets() const;  // the bytes of each 0x35
    // Every packet code the board took, in order.
    std::vector<uint8_t> packetsSeen() const;

    // A break on the line stops the emulator and is answered; CTS and DSR carry its state.
    void hostBreak() override;
    uint32_t hostModemStatus() const override;

private:
    enum class Mode { Stopped, Running, Download };

    void onByte(uint8_t byte) override;
    bool partialInput() const override;
    void dropPartialInput() override;
    bool programRuns() const override;
    void packet(uint8_t code, const std::vector<uint8_t>& data) override;
    bool storeByte(uint32_t address, uint8_t value) override { return kernelWrite(address, value); }
    std::vector<uint8_t>& memoryLocked() override { return cpu_.memory(); }
    const std::vector<uint8_t>& memoryLocked() const override { return cpu_.memory(); }
    uint64_t cyclesLocked() const override { return cpu_.cycles; }
    bool runningLocked() const override { return mode_ == Mode::Running; }
    size_t plantedLocked() const override { return planted_.size(); }
    void kernelPacket(uint8_t code, const std::vector<uint8_t>& data);
    void icePacket(uint8_t code, const std::vector<uint8_t>& data);
    bool commonPacket(uint8_t code, const std::vector<uint8_t>& data);
    void finishDownload();
    void runSlice() override;
    void stop(uint8_t code);
    bool kernelWrite(uint32_t address, uint8_t value);
    uint8_t mem(uint32_t address) const { return cpu_.memory()[address & 0xFFFFF]; }
    std::vector<uint8_t> registerImage() const;
    void setRegisterImage(const std::vector<uint8_t>& image);
    std::vector<uint8_t> callFunction(const std::vector<uint8_t>& data);
    bool ice() const { return kind_ != Kind::Kernel; }

    const Kind kind_;
    Z180Cpu cpu_;
    Mode mode_ = Mode::Stopped;
    bool emulatorOnLine_ = false;
    bool stopPending_ = false;  // a hardware breakpoint was hit by the instruction running
    bool unseenStop_ = false;   // the program stopped while no host listened
    uint8_t lastStopCode_ = 0;


    // The kernel's planted breakpoints (physical address -> replaced byte).
    std::map<uint32_t, uint8_t> planted_;
    std::vector<uint8_t> packets_;

    // The emulator.
    bool driverRunning_ = false;
    bool executing_ = false;
    bool targetPower_ = true, targetExternalClock_ = true;
    int downloads_ = 0;
    uint16_t downloadLength_ = 0;
    std::vector<uint8_t> download_;
    bool driverAccepted_ = false;
    std::set<uint32_t> iceBreakpoints_;
    std::map<uint32_t, uint8_t> hardware_;
    uint8_t mappingByte_ = 0;
    uint16_t icePages_ = kIcePages;
    std::vector<std::vector<uint8_t>> ranges_;
    uint8_t clockByte_ = 0;
    uint8_t options_ = 0, bank_ = 0;
    std::vector<uint8_t> resets_;
    bool ctsLow_ = false;  // dropped while a mapping range or a fill is taken
    Clock::time_point ctsBack_{};
};

}  // namespace board
