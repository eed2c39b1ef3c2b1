#pragma once
// The simulated board: a Rabbit 2000 or 3000A board with its programming cable, standing in for
// the hardware, its boot ROM, the loader and the debug kernel. The host reaches it through a
// serial port whose device name begins with "sim:" ("sim:rabbit3000", "sim:rabbit2000").
//
// What the board does, as a real one seen from the serial line:
// - DTR high resets the processor; DTR falling starts it in bootstrap mode at 2400 baud, where it
//   takes triplets (address high, address low, data; bit 7 of the high byte selects internal
//   I/O). Writes to internal I/O 0x0E drive the STATUS pin, which the cable returns on DSR.
//   The triplet 80 24 80 ends bootstrap mode and starts the code at 0.
// - When that code is our loader (loaderImage()), the board acts as the loader at 19200 baud:
//   a 0x00 is answered with the processor id, its revision and a marker (0xAA when the flash
//   holds a program with its own kernel, else 0x55); then a page count N, answered with ~N,
//   and N x 256 bytes of kernel. When those are our kernel (kernelImage()), it runs.
// - The kernel speaks the debug-kernel packet protocol: memory, I/O and registers, block
//   transfers, breakpoints, go and stop, single instructions out of line, function calls, rate
//   changes (refused above maxRate), the probe bytes, and the check of a block it holds
//   (0x47: address and count as a block read's, answered with their CRC-32) that lets the host
//   verify a write without reading it back. While the program runs it sends the
//   program's output bytes, and 0xA5 with a stop report when it stops. Its own memory (below the
//   kernel end) is guarded: writes there, other than the vector areas, are not carried out.
// - Code that is not ours runs on the processor and answers nothing.
//
// Bytes take the time of 10 bits at the line rate (divided by the speed-up), and a byte sent at
// another rate than the receiver's arrives garbled, so it is lost. Faults can be injected.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "outside/board/flash_writer.h"
#include "outside/board/rabbit_cpu.h"
#include "outside/board/sim_line.h"
#include "platform/base/serial_port.h"

namespace board {

using Bytes = std::vector<uint8_t>;

// The images our board recognises. The loader is triplets ending in 80 24 80; the kernel is a
// block whose word at offset 8 is the first address above the kernel.
Bytes loaderImage();
Bytes kernelImage();
inline constexpr uint32_t kKernelEnd = 0x0700;
// Logical address of the kernel's character output routine: the character in L.
inline constexpr uint16_t kPutCharEntry = 0x0100;
// The byte the kernel plants for a breakpoint (RST 28h).
inline constexpr uint8_t kBreakpointOpcode = 0xEF;
// The board IDs of the simulated Rabbit 4000 and 5000 boards (the program folder's
// BoardConfig.ide lists them).
inline constexpr uint16_t kBoardId4000 = 0x0B40, kBoardId5000 = 0x0B50;

class SimBoard : public SimLine {
public:
    enum class Cpu { Rabbit2000, Rabbit3000A, Rabbit4000, Rabbit5000 };
    enum class Mode { Off, Reset, Bootstrap, Loader, LoaderPages, Kernel, Running, Foreign };

    // The process-wide board of a name: "rabbit3000" (also "rabbit3000a"), "rabbit2000",
    // "rabbit4000" or "rabbit5000".
    // Null for another name.
    static std::shared_ptr<SimBoard> named(const std::string& name);
    // Forgets every named board (a test starts afresh).
    static void resetAll();
    // The host's end of the board's line; one at a time, as a real port.
    static std::unique_ptr<platform::SerialDevice> openPort(const std::string& deviceName,
                                                            std::string* error);
    // Routes "sim:" devices of platform::openSerialPort to openPort.
    static void install();

    explicit SimBoard(Cpu cpu);
    ~SimBoard() override;
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    Cpu cpu() const { return cpu_; }
    Mode mode() const;

    // The flash holds a program with its own kernel: the loader then answers 0xAA.
    void setFlashKernel(bool on);
    // The processor id and revision the loader reports (by default those of the board's kind).
    void setProcessorId(uint8_t id, uint8_t revision);
    // The board ID that a Rabbit 4000/5000 kernel's start-up leaves at 0x69 (see kBoardId4k).
    void setBoardId(uint16_t id);
    // Memory from first to last that takes no writes of the kernel (no RAM fitted there): its
    // bytes stay as they are.
    void setNoRam(uint32_t first, uint32_t last);
    bool rabbit4k() const { return cpu_ == Cpu::Rabbit4000 || cpu_ == Cpu::Rabbit5000; }

    // An emulator, not a kernel, answers on the line: the probe is answered 'O'.
    void setEmulator(bool on);

    // Puts the kernel in place as the loader would and runs it at the rate, stopped.
    void startKernel(int rate = 115200);
    // As a board without power for a while: nothing runs, memory is kept.
    void powerOff();
    // The reset button: the kernel is gone, and the line carries the 0x00 of the reset.
    void resetButton();

    // The registers as the board holds them (for tests). The board's clock is by default
    // 29.4912 MHz on a Rabbit 2000/3000A board, 58.9824 MHz on a Rabbit 4000/5000 board.
    RabbitCpu cpuState() const;

    // Flash (flash_writer.cpp). The devices the writer finds (by default one of 512K); a flash
    // byte that reads back with bit 0 flipped once programmed; whether the board runs from flash
    // (a bootstrap that ends without loading anything starts the program in flash); the blocks
    // the writer was asked to program.
    void setFlashDevices(const std::vector<FlashDevice>& devices);
    void injectVerifyError(uint32_t physical);
    bool runsFromFlash() const;
    int blocksProgrammed() const;

    // Faults beyond the line's: the next good packet is answered with NAK.
    void nakNextPacket();

    // DTR resets the processor and starts its bootstrap mode; DSR carries the STATUS pin.
    void hostSetDtr(bool on) override;
    uint32_t hostModemStatus() const override;

private:
    // Board side, mutex_ held.
    void onByte(uint8_t byte) override;
    bool partialInput() const override;
    void dropPartialInput() override;
    bool programRuns() const override;
    void runSlice() override;
    void hostClosed() override;
    void enterMode(Mode mode, int rate);
    void bootstrapByte(uint8_t byte);
    void loaderByte(uint8_t byte);
    void kernelByte(uint8_t byte);
    void packet(uint8_t code, const Bytes& data) override;
    bool storeByte(uint32_t address, uint8_t value) override { return guardedWrite(address, value); }
    Bytes& memoryLocked() override { return cpuState_.memory(); }
    const Bytes& memoryLocked() const override { return cpuState_.memory(); }
    uint64_t cyclesLocked() const override { return cpuState_.cycles; }
    bool runningLocked() const override { return mode_ == Mode::Running; }
    size_t plantedLocked() const override { return planted_.size(); }
    void stop(uint8_t code);
    bool guardedWrite(uint32_t address, uint8_t value);
    uint32_t addressMask() const { return cpuState_.addressMask(); }
    uint8_t mem(uint32_t address) const { return cpuState_.memory()[address & addressMask()]; }
    Bytes registerImage() const;
    void setRegisterImage(const Bytes& image);
    // The Rabbit 4000's 71-byte image (sim_board_rabbit4k.cpp).
    Bytes registerImage4k() const;
    void setRegisterImage4k(const Bytes& image);
    bool flashWriterCall(const Bytes& data);
    uint32_t flashBase() const;
    bool inFlash(uint32_t physical) const;
    void mapFlashAtZero(bool on);
    int defaultProcessorId() const;

    const Cpu cpu_;
    RabbitCpu cpuState_;
    Mode mode_ = Mode::Off;
    bool dtr_ = false;
    bool statusPin_ = false;  // DSR as the host sees it
    bool flashKernel_ = false;
    int processorId_ = -1, processorRevision_ = 1;
    uint16_t boardId_ = 0;
    uint32_t noRamFirst_ = 1, noRamLast_ = 0;
    bool emulator_ = false;

    // Receiving.
    Bytes bootTriplet_;
    size_t loaderPages_ = 0;
    Bytes kernelBytes_;

    std::set<uint32_t> planted_;

    std::vector<FlashDevice> flashDevices_;
    std::set<uint32_t> verifyFaults_;
    bool flashAtZero_ = false;
    int bootWrites_ = 0;
    int blocksProgrammed_ = 0;
};

}  // namespace board
