/*
 * Plays the board's side of a serial line to the host, with a RabbitCpu behind it that runs what
 * the host loads. Host bytes reach onByte, which hands them to the handler for the current mode.
 * The usual path is Reset while DTR is up, Bootstrap when it drops, Loader and LoaderPages after
 * the loader's triplets, Kernel once marked pages are in, and Running after packet 33h. In Kernel
 * mode the packets read and change the CPU state; in Running mode runSlice steps it until stop
 * reports to the host and returns to Kernel. The public setters take the line's mutex, while
 * enterMode and the byte handlers take none themselves.
 */
#include "outside/board/sim_board.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "outside/board/z180_board.h"
#include "platform/base/environment.h"

namespace board {

namespace {

// Both marks are eight characters long, the length that the memcpy and memcmp calls below use, so
// the terminating zero is neither copied nor compared.
constexpr char kLoaderMark[] = "ORVSIMLD";
constexpr char kKernelMark[] = "ORVSIMKN";
constexpr uint16_t kScratch = 0x0600;     // logical address of the kernel's out-of-line buffer
constexpr uint16_t kReturnTrap = 0x0680;  // where a called function returns to

// The bytes below kKernelEnd that guardedWrite still lets through: 00h-02h, 0Eh-3Fh, 50h-8Dh and
// C0h-DFh. The board ID at 69h-6Ah lies in such a range, the kernel's size at 8-9 does not.
bool allowedKernelByte(uint32_t a) {
    return a < 3 || (a >= 0x0E && a < 0x40) || (a >= 0x50 && a < 0x8E) || (a >= 0xC0 && a < 0xE0);
}

BoardRegistry<SimBoard>& registry() {
    static BoardRegistry<SimBoard> boards;
    return boards;
}

}  // namespace

// Each triplet is address high, address low, value: the first character, 4Fh, goes out as 00 00 4F
// and the second, 52h, as 00 01 52.
Bytes loaderImage() {
    // Triplets that place the loader's mark at 0, then the start triplet.
    Bytes image;
    const std::string body = std::string(kLoaderMark) + "v1";
    for (size_t i = 0; i < body.size(); ++i) {
        image.push_back(0x00);
        image.push_back(static_cast<uint8_t>(i));
        image.push_back(static_cast<uint8_t>(body[i]));
    }
    // Bit 7 of the first byte selects an internal I/O write, here 80h to register 24h. It has to
    // come last, because bootstrapByte looks for the mark as soon as it arrives.
    image.insert(image.end(), {0x80, 0x24, 0x80});
    return image;
}

// Two pages of 256 bytes, so the loader receives it under a page count of 2. Bytes 8 and 9 hold
// kKernelEnd, low byte first.
Bytes kernelImage() {
    Bytes image(0x200, 0x00);
    std::memcpy(image.data(), kKernelMark, 8);
    image[8] = static_cast<uint8_t>(kKernelEnd);
    image[9] = static_cast<uint8_t>(kKernelEnd >> 8);
    // The character output routine: RET (the kernel carries it out itself).
    image[kPutCharEntry] = 0xC9;
    return image;
}

std::shared_ptr<SimBoard> SimBoard::named(const std::string& name) {
    std::string lower;
    for (char c : name)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    Cpu cpu;
    // Both spellings become one registry key, so they name the same board. An unknown name gives a
    // null pointer.
    if (lower == "rabbit3000" || lower == "rabbit3000a")
        cpu = Cpu::Rabbit3000A, lower = "rabbit3000";
    else if (lower == "rabbit2000")
        cpu = Cpu::Rabbit2000;
    else if (lower == "rabbit4000")
        cpu = Cpu::Rabbit4000;
    else if (lower == "rabbit5000")
        cpu = Cpu::Rabbit5000;
    else
        return nullptr;
    return registry().get(lower, cpu);
}

void SimBoard::resetAll() {
    Z180Board::resetAll();
    registry().clear();
}

std::unique_ptr<platform::SerialDevice> SimBoard::openPort(const std::string& deviceName,
                                                           std::string* error) {
    // The Z180 boards get the first say on the full device name; only then is a leading "sim:" cut
    // off, and a name without it is looked up as it stands.
    if (Z180Board::handles(deviceName)) return Z180Board::openPort(deviceName, error);
    std::string name = deviceName.rfind("sim:", 0) == 0 ? deviceName.substr(4) : deviceName;
    return openBoardPort(named(name), name,
                         "There is no simulated board \"" + name +
                             "\" (try sim:rabbit3000, sim:rabbit2000, sim:rabbit4000, sim:z180, "
                             "sim:ice-z180 or sim:ice-z80)",
                         error);
}

void SimBoard::install() {
    platform::setSimulatedPortOpener([](const std::string& path, std::string* error) {
        return SimBoard::openPort(path, error);
    });
}

SimBoard::SimBoard(Cpu cpu)
    : SimLine(0, cpu == Cpu::Rabbit4000 || cpu == Cpu::Rabbit5000 ? 58982400.0 : 29491200.0),
      cpu_(cpu) {
    maxResends_ = 3;
    // A Rabbit 5000 runs on the Rabbit 4000 model and is told apart by its board ID and its
    // processor ID.
    cpuState_.model = cpu == Cpu::Rabbit2000  ? RabbitCpu::Model::Rabbit2000
                      : rabbit4k()            ? RabbitCpu::Model::Rabbit4000
                                              : RabbitCpu::Model::Rabbit3000A;
    if (rabbit4k()) boardId_ = cpu == Cpu::Rabbit5000 ? kBoardId5000 : kBoardId4000;
    cpuState_.reset(0x00);
    // The board's own ID block in its flash (at 0x80000 while RAM is at 0).
    const uint8_t block[39] = {'T',  'I',  'B',  'M',  39,   0,    0,    1,  1, 0x01, 0x01,
                               0x00, 0x90, 0xC2, 0x01, 0x02, 0x03, 0,    0,  0, 0,    0,
                               0,    0xBF, 0x01, 0,    0,    0x00, 0x02, 64, 0};
    Bytes b(block, block + 39);
    uint32_t sum = 0;
    // Sums the 16-bit little-endian words from byte 7 to the end, folding carries back in. The
    // checksum's own place, bytes 5-6, stays outside the sum. For this block the sum is 9AC5h,
    // stored as C5h, 9Ah.
    for (int i = 7; i + 1 < 39; i += 2) sum += b[i] | b[i + 1] << 8;
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    b[5] = static_cast<uint8_t>(sum);
    b[6] = static_cast<uint8_t>(sum >> 8);
    std::copy(b.begin(), b.end(), cpuState_.memory().begin() + 0x80060);
    // Comes last, so that memory and registers are filled in before the board starts.
    startBoard();
}

SimBoard::~SimBoard() { stopBoard(); }

SimBoard::Mode SimBoard::mode() const { return locked(mode_); }
void SimBoard::setFlashKernel(bool on) { setLocked(flashKernel_, on); }
void SimBoard::setBoardId(uint16_t id) { setLocked(boardId_, id); }

// The range includes both ends; guardedWrite drops what is written there.
void SimBoard::setNoRam(uint32_t first, uint32_t last) {
    std::lock_guard<LineMutex> lock(mutex_);
    noRamFirst_ = first;
    noRamLast_ = last;
}

int SimBoard::defaultProcessorId() const {
    switch (cpu_) {
    case Cpu::Rabbit2000: return 0;
    case Cpu::Rabbit3000A: return 1;
    case Cpu::Rabbit4000: return 2;
    default: return 3;
    }
}

// Both values are set under one lock, so they change together.
void SimBoard::setProcessorId(uint8_t id, uint8_t revision) {
    std::lock_guard<LineMutex> lock(mutex_);
    processorId_ = id;
    processorRevision_ = revision;
}

// Skips reset, bootstrap and loader. The registers keep their values, unlike after a load through
// loaderByte.
void SimBoard::startKernel(int rate) {
    std::lock_guard<LineMutex> lock(mutex_);
    Bytes k = kernelImage();
    std::copy(k.begin(), k.end(), cpuState_.memory().begin());
    enterMode(Mode::Kernel, rate);
}

void SimBoard::powerOff() {
    std::lock_guard<LineMutex> lock(mutex_);
    enterMode(Mode::Off, 0);
}

// The host gets a single zero byte and the rate is kept, where powerOff sets it to 0. In Off mode
// incoming bytes are ignored until DTR is raised anew, which enters Reset.
void SimBoard::resetButton() {
    std::lock_guard<LineMutex> lock(mutex_);
    int rate = boardRate_;
    sendLocked({0x00});
    enterMode(Mode::Off, rate);
}

RabbitCpu SimBoard::cpuState() const { return locked(cpuState_); }
void SimBoard::nakNextPacket() { setLocked(nakNext_, true); }
void SimBoard::setEmulator(bool on) { setLocked(emulator_, on); }

void SimBoard::hostSetDtr(bool on) {
    {
        std::lock_guard<LineMutex> lock(mutex_);
        // A repeated level must not restart anything: only a real rise enters Reset, and only a
        // fall out of Reset starts Bootstrap.
        if (on == dtr_) return;
        dtr_ = on;
        if (on)
            enterMode(Mode::Reset, 0);
        else if (mode_ == Mode::Reset)
            enterMode(Mode::Bootstrap, 2400);
    }
    // Called after the lock's scope has ended, so a woken waiter does not run straight into a held
    // mutex.
    changed_.notify_all();
}

uint32_t SimBoard::hostModemStatus() const {
    std::lock_guard<LineMutex> lock(mutex_);
    return platform::kModemCts | (statusPin_ ? platform::kModemDsr : 0);
}

// ---- board ------------------------------------------------------------------------------

void SimBoard::enterMode(Mode mode, int rate) {
    mode_ = mode;
    boardRate_ = rate;
    // Input gathered under the old mode would be misread under the new one, so all the partial
    // buffers go.
    frame_.clear();
    bootTriplet_.clear();
    kernelBytes_.clear();
    lastReply_.clear();
    rawWrite_ = false;
    pendingRate_ = 0;
    // Counts the memory triplets of one bootstrap; bootstrapByte uses a count of zero to tell that
    // nothing was loaded.
    if (mode == Mode::Bootstrap) bootWrites_ = 0;
    if (mode == Mode::Reset) {
        mapFlashAtZero(false);
        statusPin_ = false;
        planted_.clear();
        cpuState_.resetRegisters();
    }
    if (mode == Mode::Kernel) {
        // The processor's identity registers.
        cpuState_.internalIo[0x2E] = static_cast<uint8_t>(defaultProcessorId());
        // The kernel's start-up leaves the board ID for the host.
        if (rabbit4k()) {
            cpuState_.memory()[0x69] = static_cast<uint8_t>(boardId_);
            cpuState_.memory()[0x6A] = static_cast<uint8_t>(boardId_ >> 8);
        }
        cpuState_.internalIo[0x2F] = 1;
        // Only a zero SP is replaced, so a stack pointer that is already set survives entry to the
        // kernel.
        if (cpuState_.sp == 0) cpuState_.sp = 0xDFF0;
    }
}

void SimBoard::hostClosed() {
    if (dtr_) {
        // Closing the port drops DTR.
        dtr_ = false;
        if (mode_ == Mode::Reset) enterMode(Mode::Bootstrap, 2400);
    }
}

bool SimBoard::partialInput() const {
    // A page count alone does not count as partial input; LoaderPages does so from its first data
    // byte.
    return !frame_.empty() || rawWrite_ || !bootTriplet_.empty() ||
           (mode_ == Mode::LoaderPages && !kernelBytes_.empty());
}

void SimBoard::dropPartialInput() {
    frame_.clear();
    bootTriplet_.clear();
    if (rawWrite_) rawWrite_ = false;
    if (mode_ == Mode::LoaderPages) mode_ = Mode::Loader, kernelBytes_.clear();
}

bool SimBoard::programRuns() const { return mode_ == Mode::Running || mode_ == Mode::Foreign; }

void SimBoard::onByte(uint8_t byte) {
    switch (mode_) {
    case Mode::Bootstrap: bootstrapByte(byte); break;
    case Mode::Loader:
    case Mode::LoaderPages: loaderByte(byte); break;
    case Mode::Kernel: kernelByte(byte); break;
    case Mode::Running:
        // While a program runs, a zero byte from the host is the request to break in; other values
        // are ignored.
        if (byte == 0x00) stop(0);
        break;
    default: break;
    }
}

void SimBoard::bootstrapByte(uint8_t byte) {
    bootTriplet_.push_back(byte);
    if (bootTriplet_.size() < 3) return;
    uint8_t high = bootTriplet_[0], low = bootTriplet_[1], value = bootTriplet_[2];
    bootTriplet_.clear();
    // The low 15 bits are the address: 80 24 80 is a write of 80h to internal register 0024h, and
    // 00 24 80 would store 80h in memory at 0024h.
    uint16_t address = static_cast<uint16_t>((high & 0x7F) << 8 | low);
    if (!(high & 0x80)) {
        cpuState_.memory()[address] = value;
        ++bootWrites_;
        return;
    }
    cpuState_.writeInternalIo(address, value);
    // The pin goes high only when bits 5 and 4 are 1 and 0: 20h sets it, 30h and 00h clear it. The
    // host sees it as DSR.
    if (address == 0x0E) statusPin_ = (value & 0x30) == 0x20;
    if (address == 0x24 && value == 0x80) {
        statusPin_ = false;
        // Memory outlives a reset, so the mark is wiped once found; otherwise a later bootstrap
        // without a loader would be taken for one with it.
        if (std::memcmp(cpuState_.memory().data(), kLoaderMark, 8) == 0) {
            // The loader moves on from where the triplets put it.
            std::fill(cpuState_.memory().begin(), cpuState_.memory().begin() + 8, 0);
            enterMode(Mode::Loader, 19200);
        } else if (flashKernel_) {
            // The program in flash brings its own kernel.
            Bytes k = kernelImage();
            std::copy(k.begin(), k.end(), cpuState_.memory().begin());
            enterMode(Mode::Kernel, 19200);
        } else {
            // Nothing loaded: the processor starts from the flash at 0, as without the cable.
            if (bootWrites_ == 0) mapFlashAtZero(true);
            cpuState_.resetRegisters();
            enterMode(Mode::Foreign, 0);
        }
    }
}

void SimBoard::loaderByte(uint8_t byte) {
    if (mode_ == Mode::LoaderPages) {
        kernelBytes_.push_back(byte);
        // The count is at least 1 here, since zero is answered as an identity request, so there
        // are always enough bytes to compare with the mark.
        if (kernelBytes_.size() < loaderPages_ * 256) return;
        if (std::memcmp(kernelBytes_.data(), kKernelMark, 8) == 0 &&
            kernelBytes_.size() <= kKernelEnd) {
            std::copy(kernelBytes_.begin(), kernelBytes_.end(), cpuState_.memory().begin());
            cpuState_.resetRegisters();
            enterMode(Mode::Kernel, 19200);
        } else {
            enterMode(Mode::Foreign, 0);
        }
        return;
    }
    if (byte == 0x00) {
        // A negative processorId_ means that none was set, and the ID then follows from the CPU
        // type.
        uint8_t id = processorId_ >= 0 ? static_cast<uint8_t>(processorId_)
                                       : static_cast<uint8_t>(defaultProcessorId());
        sendLocked({id, static_cast<uint8_t>(processorRevision_),
                    static_cast<uint8_t>(flashKernel_ ? 0xAA : 0x55)});
        return;
    }
    // Any other byte is a page count, answered by its complement: 02h gets FDh, and the next 512
    // bytes are the kernel.
    loaderPages_ = byte;
    kernelBytes_.clear();
    mode_ = Mode::LoaderPages;
    sendLocked({static_cast<uint8_t>(~byte)});
}

void SimBoard::kernelByte(uint8_t byte) {
    // The order matters: rawByte sees every byte first, and 55h is answered with AAh only between
    // frames, since inside one it is data.
    if (rawByte(byte)) return;
    if (frame_.empty()) {
        if (answerByte(byte)) return;
        if (byte == 0x55) {
            sendLocked({0xAA});
            return;
        }
    }
    frameByte(byte);
}

bool SimBoard::guardedWrite(uint32_t address, uint8_t value) {
    // Masked before the checks, so that an address past the top is judged by the byte it would
    // really reach.
    address &= addressMask();
    if (address < kKernelEnd && !allowedKernelByte(address)) {
        ++guarded_;
        return false;
    }
    // Reports success although nothing is stored, so the loss shows only when the host reads the
    // memory back.
    if (address >= noRamFirst_ && address <= noRamLast_) return true;
    cpuState_.memory()[address] = value;
    return true;
}

Bytes SimBoard::registerImage() const {
    if (rabbit4k()) return registerImage4k();
    const RabbitCpu& c = cpuState_;
    Bytes b;
    putZ80Registers(b, c);
    b.push_back(c.ip);
    for (uint16_t v : {c.sp, c.pc})
        b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
    // The layout must match setRegisterImage: IP at 20, SP at 21, PC at 23, IIR at 25, the three
    // segment registers at 26-28 and XPC at 29, 30 bytes in all.
    b.insert(b.end(), {c.iir, static_cast<uint8_t>(c.stackseg), static_cast<uint8_t>(c.dataseg),
                       c.segsize, static_cast<uint8_t>(c.xpc)});
    return b;
}

void SimBoard::setRegisterImage(const Bytes& b) {
    if (rabbit4k()) return setRegisterImage4k(b);
    // A short image is ignored whole, so the registers are never half replaced.
    if (b.size() < 30) return;
    RabbitCpu& c = cpuState_;
    takeZ80Registers(c, b);
    c.ip = b[20];
    c.sp = le16(b, 21);
    c.pc = le16(b, 23);
    c.iir = b[25];
    c.writeInternalIo(0x11, b[26]);
    c.writeInternalIo(0x12, b[27]);
    c.writeInternalIo(0x13, b[28]);
    c.xpc = b[29];
}

void SimBoard::packet(uint8_t code, const Bytes& d) {
    RabbitCpu& c = cpuState_;
    switch (code) {
    case 0x18: reply(emulator_ ? 'O' : 'R', {}); break;
    case 0x1A: {
        if (flashWriterCall(d)) break;
        // Calls the routine at the logical address in bytes 0-1 with HL from bytes 2-3, and
        // answers HL. The program's registers are kept.
        if (d.size() < 2) {
            reply(0x1A, {});
            break;
        }
        RabbitCpu saved = c;
        enterCall(c, d, kReturnTrap);
        // Ends when the routine returns to the trap, when a step fails, or after a million
        // instructions, so an endless loop cannot hang the board. HL is answered in each case.
        for (int i = 0; i < 1'000'000 && c.pc != kReturnTrap; ++i)
            if (!c.step()) break;
        uint16_t hl = c.hl();
        // Taken before the saved state goes back, so what the routine wrote to memory survives
        // while its register changes are undone.
        std::vector<uint8_t> memory = c.memory();
        c = saved;
        c.memory() = std::move(memory);
        reply(0x1A, {static_cast<uint8_t>(hl), static_cast<uint8_t>(hl >> 8)});
        break;
    }
    case 0x28:
        if (blockPacket(d)) sendLocked({0x06});
        break;
    case 0x29: reply(0x29, registerImage()); break;
    case 0x2A: setRegisterImage(d); break;
    case 0x2B: {
        Bytes replaced;
        size_t n = d.empty() ? 0 : d[0];
        // Stops at the count or at the last complete address: 7 bytes of data with a count of 3
        // give two entries.
        for (size_t i = 0; i < n && 1 + 3 * i + 2 < d.size(); ++i) {
            uint32_t a = le24(d, 1 + 3 * i) & addressMask();
            replaced.push_back(mem(a));
            // An address inside the kernel still has its byte reported, which keeps the reply in
            // step with the request, but gets no breakpoint.
            if (a >= kKernelEnd) {
                c.memory()[a] = kBreakpointOpcode;
                planted_.insert(a);
            }
        }
        reply(0x2B, replaced);
        break;
    }
    case 0x2C: {
        // One instruction out of line, then on at the given address.
        uint16_t next = le16(d, 0);
        for (size_t i = 2; i < d.size() && i < 8; ++i) c.memory()[kScratch + i - 2] = d[i];
        // The address just past the instruction: 5 bytes of data hold a 3-byte instruction, so end
        // is 0603h. A PC that lands there fell through and moves to next; any other PC is a jump's
        // target and stays.
        uint16_t end = static_cast<uint16_t>(kScratch + d.size() - 2);
        c.pc = kScratch;
        c.step();
        if (c.pc == end) c.pc = next;
        break;
    }
    case 0x2D: break;
    case 0x2E: {
        size_t n = d.empty() ? 0 : d[0];
        for (size_t i = 0; i < n && 1 + 4 * i + 3 < d.size(); ++i) {
            uint32_t a = le24(d, 1 + 4 * i) & addressMask();
            // Writes the old byte back only where a breakpoint is still planted, so a repeated or
            // unknown address leaves memory alone.
            if (planted_.erase(a)) c.memory()[a] = d[1 + 4 * i + 3];
        }
        break;
    }
    case 0x2F: reply(0x2F, {c.externalIo[le16(d, 0)], 0}); break;
    case 0x30: c.externalIo[le16(d, 0)] = d.size() > 2 ? d[2] : 0; break;
    // Forgets the breakpoint without touching the byte in memory.
    case 0x32: planted_.erase(le24(d, 0) & addressMask()); break;
    case 0x33: mode_ = Mode::Running; break;
    case 0x36: rateRequest(d); break;
    case 0x3A: reply(0x3A, {c.readInternalIo(le16(d, 0)), 0}); break;
    case 0x3E: c.writeInternalIo(le16(d, 0), d.size() > 2 ? d[2] : 0); break;
    default: memoryPacket(code, d); break;
    }
}

void SimBoard::runSlice() {
    RabbitCpu& c = cpuState_;
    for (int i = 0; i < 5000; ++i) {
        if (mode_ == Mode::Running) {
            uint32_t at = c.physical(c.pc);
            // Tested by physical address before the step, so PC still points at the breakpoint
            // when the stop is reported. Running on from a planted address stops again at once;
            // the host has to lift it or use packet 2Ch first.
            if (planted_.count(at)) {
                stop(0);
                return;
            }
            if (c.pc == kPutCharEntry) {
                putChar(c);
                continue;
            }
        }
        if (!c.step()) {
            // A program under the kernel reports the failed step with code 2; one without it just
            // ends in Off, with nothing sent.
            if (mode_ == Mode::Running)
                stop(2);
            else
                mode_ = Mode::Off;
            return;
        }
    }
}

void SimBoard::stop(uint8_t code) {
    // Set directly, because enterMode would also change the rate and clear the last reply.
    mode_ = Mode::Kernel;
    sendLocked({0xA5});
    uint16_t pc = cpuState_.pc;
    // PC goes low byte first, so 1234h is sent as 34h, 12h.
    sendFrame(code, {static_cast<uint8_t>(pc), static_cast<uint8_t>(pc >> 8)});
}

}  // namespace board
