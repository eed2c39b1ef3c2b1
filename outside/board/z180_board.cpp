/*
 * Plays a Z180 target under a debug kernel, or an in-circuit emulator for a Z180 or a Z80, at the
 * far end of a simulated serial line. Bytes from the host reach onByte, which sends them by mode
 * to a driver download, to a stop test, to a raw block or to the packet framing; whole packets
 * come back through packet() and change the processor, its breakpoints or the mode. Packet 0x33
 * merely sets the running mode: the line's thread then calls runSlice until stop() reports the
 * code and PC. This state is shared between that thread and the host's threads, so the entry
 * points take mutex_ while the board-side methods expect it held.
 */
#include "outside/board/z180_board.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/environment.h"

namespace board {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kScratch = 0x0700;     // the kernel's out-of-line buffer (logical)
// Pushed as the return address by callFunction, which compares PC with it before each step, so no
// code is needed there.
constexpr uint16_t kReturnTrap = 0x0780;  // where a called function returns to

// The kernel variables a host may write (start, largest count), as bytes.
bool kernelVariable(uint32_t a) {
    // The ranges from 0x0E to 0x3F join up, so a host may also replace the restart vectors at 0x30
    // and 0x38 that the constructor fills; 0x03 to 0x0D, for example, stay guarded.
    return a < 3 || (a >= 0x0E && a < 0x10) || (a >= 0x10 && a < 0x18) || (a >= 0x18 && a < 0x38) ||
           (a >= 0x38 && a < 0x40) || (a >= 0x50 && a < 0x60) || (a >= 0x60 && a < 0x8E) ||
           (a >= 0xC0 && a < 0xDF);
}

// A function-local static is built at the first call, so it is ready even for a caller that runs
// during static initialisation.
BoardRegistry<Z180Board>& registry() {
    static BoardRegistry<Z180Board> boards;
    return boards;
}

// "sim:ICE-Z80" and "ice-z80" both give "ice-z80". The prefix is matched before the name is
// lowered, so "SIM:z180" keeps its prefix and names no board.
std::string boardName(const std::string& deviceName) {
    std::string name = deviceName.rfind("sim:", 0) == 0 ? deviceName.substr(4) : deviceName;
    // std::tolower is undefined for negative values, which a plain char may hold, hence the cast
    // to unsigned char first.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

// Builds a driver file that finishDownload accepts once the host has XORed each byte of the body
// with kIceScramble. The body starts at image[4] with the plain mark, which that XOR scrambles;
// the rest is stored scrambled, so the version at image[14], body byte 10, comes out plain. The
// first two bytes hold the low 16 bits of the body's length, low byte first.
Bytes iceDriverImage(bool z180, uint8_t version, size_t bodyLength) {
    // At least 16 body bytes make an image of 20, so the 8-byte mark and the version at index 14
    // both fit.
    bodyLength = std::max<size_t>(bodyLength, 16);
    Bytes image(4 + bodyLength);
    image[0] = static_cast<uint8_t>(bodyLength);
    image[1] = static_cast<uint8_t>(bodyLength >> 8);
    image[2] = z180 ? 0x80 : 0x20;  // where the emulator places the driver (its own business)
    image[3] = 0x00;
    std::memcpy(image.data() + 4, kIceDriverMark, 8);
    for (size_t i = 12; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>((i * 37 + (z180 ? 1 : 2)) ^ kIceScramble);
    image[14] = static_cast<uint8_t>(version ^ kIceScramble);
    return image;
}

// Finds or makes the board, so a first call starts its thread; handles() answers for a name
// without making one. Returns null for an unknown name.
std::shared_ptr<Z180Board> Z180Board::named(const std::string& deviceName) {
    std::string name = boardName(deviceName);
    Kind kind;
    if (name == "z180")
        kind = Kind::Kernel;
    else if (name == "ice-z180")
        kind = Kind::IceZ180;
    else if (name == "ice-z80")
        kind = Kind::IceZ80;
    else
        return nullptr;
    // The kind counts only when the board is made. It follows from the name, so a later call with
    // the same name cannot ask for another kind.
    return registry().get(name, kind);
}

bool Z180Board::handles(const std::string& deviceName) {
    std::string name = boardName(deviceName);
    return name == "z180" || name == "ice-z180" || name == "ice-z80";
}

// Drops the registry's references. A board that a port still holds lives on until that port goes,
// while the next named() makes a fresh one.
void Z180Board::resetAll() { registry().clear(); }

std::unique_ptr<platform::SerialDevice> Z180Board::openPort(const std::string& deviceName,
                                                            std::string* error) {
    const std::string name = boardName(deviceName);
    return openBoardPort(named(deviceName), name, "There is no simulated board \"" + name + "\"",
                         error);
}

// Every kind starts at 19200 baud, with its stack at 0xFF00.
Z180Board::Z180Board(Kind kind)
    : SimLine(19200, 18432000.0),
      kind_(kind),
      cpu_(kind == Kind::IceZ80 ? Z180Cpu::Model::Z80 : Z180Cpu::Model::Z180) {
    cpu_.reset(0x00);
    cpu_.sp = 0xFF00;
    if (kind == Kind::Kernel) {
        // The kernel's own code: its output routine and its restart vectors return at once (the
        // board plays the kernel).
        cpu_.memory()[kZ180PutCharEntry] = 0xC9;
        cpu_.memory()[0x30] = 0xC9;
        cpu_.memory()[0x38] = 0xC9;
    } else {
        cpu_.bankStart = 0x8000;
        cpu_.bankSize = 0x4000;
        cpu_.bankPort = 0x40;
    }
    // The processor calls this in the middle of an instruction, so it just notes the hit and
    // runSlice stops after the step. Kinds 0, 1 and 2 match the bits set by packets 0x3F, 0x40 and
    // 0x41 and give stop codes 1, 2 and 3; the first hit of an instruction wins, because
    // stopPending_ turns later ones away.
    cpu_.access = [this](uint32_t address, int accessKind) {
        // The emulator's hardware breakpoints (mutex_ is held: the processor runs under it).
        if (!ice() || mode_ != Mode::Running || stopPending_) return;
        static const uint8_t bits[3] = {0x20, 0x40, 0x80};
        // Kind 2 keys are cut to 16 bits, as packet 0x41 stores them; otherwise the lookup could
        // miss.
        uint32_t key = accessKind == 2 ? (address & 0xFFFF) : address;
        auto it = hardware_.find(key);
        if (it != hardware_.end() && (it->second & bits[accessKind])) {
            lastStopCode_ = static_cast<uint8_t>(accessKind + 1);
            stopPending_ = true;
        }
    };
    // Comes last because the thread calls this class's overrides, which use the members set up
    // above.
    startBoard();
}

// The thread must end here, while the members and overrides it uses still exist; the base
// destructor would be too late.
Z180Board::~Z180Board() { stopBoard(); }

void Z180Board::setDriverRunning(bool on) { setLocked(driverRunning_, on); }

// Puts the board in the running mode without running the simulated processor: programRuns() is
// false while executing_ is set. DSR drops meanwhile, and hostBreak ends the state.
void Z180Board::setExecuting(bool on) {
    std::lock_guard<LineMutex> lock(mutex_);
    executing_ = on;
    mode_ = on ? Mode::Running : Mode::Stopped;
}

void Z180Board::setTargetClock(bool power, bool externalClock) {
    std::lock_guard<LineMutex> lock(mutex_);
    targetPower_ = power;
    targetExternalClock_ = externalClock;
}

void Z180Board::setEmulatorOnLine(bool on) { setLocked(emulatorOnLine_, on); }
void Z180Board::setIcePages(uint16_t pages) { setLocked(icePages_, pages); }

// The copy's callback would still point at this board and act on its state if the copy were
// stepped, perhaps after the board is gone, so it is removed.
Z180Cpu Z180Board::cpuState() const {
    Z180Cpu copy = locked(cpu_);
    copy.access = nullptr;
    return copy;
}

// The callback runs with mutex_ held and must not call the board's own getters or setters: the
// lock is not recursive.
void Z180Board::setRegisters(const std::function<void(Z180Cpu&)>& change) {
    std::lock_guard<LineMutex> lock(mutex_);
    change(cpu_);
}

bool Z180Board::driverRunning() const { return locked(driverRunning_); }
int Z180Board::driverDownloads() const { return locked(downloads_); }
std::set<uint32_t> Z180Board::emulatorBreakpoints() const { return locked(iceBreakpoints_); }
std::map<uint32_t, uint8_t> Z180Board::hardwareBreakpoints() const { return locked(hardware_); }
uint8_t Z180Board::mappingByte() const { return locked(mappingByte_); }
std::vector<std::vector<uint8_t>> Z180Board::mappingRanges() const { return locked(ranges_); }
uint8_t Z180Board::optionsByte() const { return locked(options_); }
uint8_t Z180Board::bankByte() const { return locked(bank_); }
std::vector<uint8_t> Z180Board::resets() const { return locked(resets_); }
std::vector<uint8_t> Z180Board::packetsSeen() const { return locked(packets_); }

// Emulators only; the kernel kind ignores a break. A program stopped here gets the plain 0x55 and
// no stop reply, whereas a stop that happened while the port was closed is reported now, with its
// code and PC.
void Z180Board::hostBreak() {
    std::lock_guard<LineMutex> lock(mutex_);
    if (!ice()) return;
    // A break stops whatever runs and is answered at the emulator's rate.
    frame_.clear();
    rawWrite_ = false;
    if (mode_ == Mode::Download) mode_ = Mode::Stopped;
    if (mode_ == Mode::Running) {
        executing_ = false;
        mode_ = Mode::Stopped;
    }
    if (unseenStop_) {
        unseenStop_ = false;
        sendLocked({0xA5});
        uint16_t pc = cpu_.pc;
        reply(lastStopCode_, {static_cast<uint8_t>(pc), static_cast<uint8_t>(pc >> 8)});
        return;
    }
    sendLocked({0x55});
}

uint32_t Z180Board::hostModemStatus() const {
    std::lock_guard<LineMutex> lock(mutex_);
    // ctsLow_ stays set after a busy period; it is the passing of ctsBack_ that raises CTS again.
    bool cts = !(ctsLow_ && Clock::now() < ctsBack_);
    return (cts ? platform::kModemCts : 0) | (executing_ ? 0 : platform::kModemDsr);
}

// ---- board ------------------------------------------------------------------------------

bool Z180Board::partialInput() const {
    // A download counts as partial input, so one that stalls is dropped after the line's silence
    // and the board takes packets again.
    return !frame_.empty() || rawWrite_ || mode_ == Mode::Download;
}

void Z180Board::dropPartialInput() {
    frame_.clear();
    rawWrite_ = false;
    if (mode_ == Mode::Download) mode_ = Mode::Stopped;
}

// Under setExecuting the mode is Running but there is nothing to step, so the thread must not call
// runSlice.
bool Z180Board::programRuns() const { return mode_ == Mode::Running && !executing_; }

// The order of the tests matters. A download takes every byte as data, even 0x00, and a raw block
// comes before framing, so neither is read as a probe or a packet. ACK, NAK and the 0x55 probe are
// looked for just between packets, since inside a frame the same values are data.
void Z180Board::onByte(uint8_t byte) {
    if (mode_ == Mode::Download) {
        download_.push_back(byte);
        if (download_.size() >= downloadLength_) finishDownload();
        return;
    }
    // While the program runs, 0x00 stops it with code 0 and any other byte is discarded.
    if (mode_ == Mode::Running) {
        if (byte == 0x00) stop(0);
        return;
    }
    if (rawByte(byte)) return;
    if (frame_.empty()) {
        if (answerByte(byte)) return;
        // The kernel's probe is answered 0xAA, or with the stop the host missed while its port was
        // closed. Clearing unseenStop_ makes that report come once.
        if (byte == 0x55 && !ice()) {
            if (unseenStop_) {
                unseenStop_ = false;
                sendLocked({0xA5});
                uint16_t pc = cpu_.pc;
                reply(lastStopCode_, {static_cast<uint8_t>(pc), static_cast<uint8_t>(pc >> 8)});
            } else {
                sendLocked({0xAA});
            }
            return;
        }
    }
    frameByte(byte);
}

bool Z180Board::kernelWrite(uint32_t address, uint8_t value) {
    // Cut to 20 bits before the guard, so that 0x100005 is tested as the address 0x00005 it would
    // write.
    address &= 0xFFFFF;
    if (!ice() && address < kZ180KernelEnd && !kernelVariable(address)) {
        ++guarded_;
        return false;
    }
    cpu_.memory()[address] = value;
    return true;
}

Bytes Z180Board::registerImage() const {
    const Z180Cpu& c = cpu_;
    Bytes b;
    putZ80Registers(b, c);
    // The kernel reports interrupts off in bit 7; the emulator its enable flag there.
    bool off = !c.iff1;
    // The two senses are opposite: with interrupts enabled the emulator sends 0x80 and the kernel
    // 0.
    b.push_back(static_cast<uint8_t>(ice() ? (off ? 0 : 0x80) : (off ? 0x80 : 0)));
    b.push_back(c.im);
    for (uint16_t v : {c.sp, c.pc})
        b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
    b.insert(b.end(), {c.i, c.r, 0, 0});
    b.insert(b.end(), {c.cbar, c.cbr, c.bbr, 0});
    return b;
}

void Z180Board::setRegisterImage(const Bytes& b) {
    if (b.size() < 34) return;
    Z180Cpu& c = cpu_;
    takeZ80Registers(c, b);
    bool on = ice() ? (b[20] & 0x80) != 0 : (b[20] & 0x80) == 0;
    c.iff1 = c.iff2 = on;
    c.sp = le16(b, 22);
    c.pc = le16(b, 24);
    if (c.model == Z180Cpu::Model::Z180) c.cbar = b[30], c.cbr = b[31], c.bbr = b[32];
    // A program that stopped on HALT can go on from the new PC.
    c.halted = false;
}

Bytes Z180Board::callFunction(const Bytes& d) {
    // Calls the routine at the logical address in bytes 0-1 with HL from bytes 2-3 and answers
    // HL, DE and BC; the program's registers are kept.
    Z180Cpu& c = cpu_;
    Z180Cpu saved = c;
    enterCall(c, d, kReturnTrap);
    // The limit of a million steps ends a routine that does not return, since mutex_ is held
    // throughout. A HALT or a failed step ends it too, and the answer is then whatever the
    // registers hold.
    for (int i = 0; i < 1'000'000 && c.pc != kReturnTrap && !c.halted; ++i)
        if (!c.step()) break;
    Bytes answer = {c.main.l, c.main.h, c.main.e, c.main.d, c.main.c, c.main.b};
    // What the routine wrote to memory must survive, so the memory is moved out before the saved
    // processor, with its old copy of it, is put back, and then moved in again.
    std::vector<uint8_t> memory = std::move(c.memory());
    auto access = std::move(c.access);
    c = saved;
    c.memory() = std::move(memory);
    c.access = std::move(access);
    return answer;
}

void Z180Board::packet(uint8_t code, const Bytes& d) {
    packets_.push_back(code);
    // Codes taken here do not reach the two handlers below, where 0x2C, 0x2E, 0x2F, 0x30, 0x32 and
    // 0x36 mean different things to each kind.
    if (commonPacket(code, d)) return;
    if (ice())
        icePacket(code, d);
    else
        kernelPacket(code, d);
}

// What the kernel and the emulator answer alike.
bool Z180Board::commonPacket(uint8_t code, const Bytes& d) {
    Z180Cpu& c = cpu_;
    switch (code) {
    case 0x28:
        // True means a fill has finished. The emulator shows that by holding CTS low for 20 ms,
        // the kernel by sending the byte 0x06.
        if (!blockPacket(d)) return true;
        if (ice()) {
            ctsLow_ = true;
            ctsBack_ = Clock::now() + std::chrono::milliseconds(20);
        } else {
            sendLocked({0x06});
        }
        return true;
    case 0x29: reply(ice() ? c.currentBank : 0x29, registerImage()); return true;
    case 0x2A: setRegisterImage(d); return true;
    // Gets no reply of its own; the next frame comes from stop(). Old stop flags are cleared so
    // that an earlier stop is not reported for this run.
    case 0x33:
        mode_ = Mode::Running;
        stopPending_ = unseenStop_ = false;
        return true;
    // The port is cut to 8 bits here and in 0x3E; the kernel's 0x2F and 0x30 pass all 16.
    case 0x3A: reply(0x3A, {c.in(le16(d, 0) & 0xFF), 0}); return true;
    case 0x3E: c.out(le16(d, 0) & 0xFF, d.size() > 2 ? d[2] : 0); return true;
    default: return memoryPacket(code, d);
    }
}

void Z180Board::kernelPacket(uint8_t code, const Bytes& d) {
    Z180Cpu& c = cpu_;
    switch (code) {
    case 0x18: reply(emulatorOnLine_ ? 'O' : 'R', {}); break;
    case 0x1A: reply(0x1A, callFunction(d)); break;
    // A count, then three address bytes each; entries cut short are skipped. With two, d has 7
    // bytes and the last index read is 1 + 3 + 2 = 6. The reply gives the byte found at each
    // address, even below kZ180KernelEnd where nothing is planted. For an address already planted
    // that is the breakpoint opcode, while planted_ keeps the original.
    case 0x2B: {
        Bytes replaced;
        size_t n = d.empty() ? 0 : d[0];
        for (size_t i = 0; i < n && 1 + 3 * i + 2 < d.size(); ++i) {
            uint32_t a = le24(d, 1 + 3 * i) & 0xFFFFF;
            replaced.push_back(mem(a));
            if (a >= kZ180KernelEnd && !planted_.count(a)) {
                planted_[a] = mem(a);
                c.memory()[a] = kZ180BreakpointOpcode;
            }
        }
        reply(0x2B, replaced);
        break;
    }
    case 0x2C: {
        // One instruction out of line, then on at the given address.
        uint16_t next = le16(d, 0);
        // At most 6 instruction bytes are stored. They go to physical 0x0700 but run at logical
        // 0x0700, so the mapping must make the two the same.
        for (size_t i = 2; i < d.size() && i < 8; ++i) c.memory()[kScratch + i - 2] = d[i];
        // A 3-byte instruction makes d 5 bytes long and end 0x0703. PC there after the step means
        // it ran straight through and goes on at next; any other PC is a jump's target and is
        // kept.
        auto end = static_cast<uint16_t>(kScratch + d.size() - 2);
        uint16_t pc = c.pc;
        c.pc = kScratch;
        // A failed step puts the old PC back, so the program is not left in the scratch buffer.
        if (!c.step()) c.pc = pc;
        if (c.pc == end) c.pc = next;
        break;
    }
    // Entries are 4 bytes: an address and the byte to put back, which comes from the host and not
    // from planted_. Addresses without a planted breakpoint are left untouched.
    case 0x2E: {
        size_t n = d.empty() ? 0 : d[0];
        for (size_t i = 0; i < n && 1 + 4 * i + 3 < d.size(); ++i) {
            uint32_t a = le24(d, 1 + 4 * i) & 0xFFFFF;
            auto it = planted_.find(a);
            if (it != planted_.end()) {
                c.memory()[a] = d[1 + 4 * i + 3];
                planted_.erase(it);
            }
        }
        break;
    }
    case 0x2F: reply(0x2F, {c.in(le16(d, 0)), 0}); break;
    case 0x30: c.out(le16(d, 0), d.size() > 2 ? d[2] : 0); break;
    // Removes one breakpoint with the byte saved in planted_, written before the erase makes the
    // iterator invalid.
    case 0x32: {
        auto it = planted_.find(le24(d, 0) & 0xFFFFF);
        if (it != planted_.end()) c.memory()[it->first] = it->second, planted_.erase(it);
        break;
    }
    case 0x36: rateRequest(d); break;
    default: break;
    }
}

void Z180Board::icePacket(uint8_t code, const Bytes& d) {
    bool z180 = kind_ == Kind::IceZ180;
    switch (code) {
    case 0x18: reply(driverRunning_ ? 'O' : (z180 ? '1' : 'Z'), {}); break;
    case 0x03: reply(driverRunning_ ? (z180 ? 0x01 : 0x1A) : (z180 ? 0x31 : 0x5A), {}); break;
    // Length 0 starts no download, as there would be no last byte to finish it. Clearing
    // driverAccepted_ means an interrupted download cannot be started by 0x07.
    case 0x0C:
        downloadLength_ = le16(d, 0);
        download_.clear();
        driverAccepted_ = false;
        mode_ = downloadLength_ ? Mode::Download : Mode::Stopped;
        break;
    case 0x07:
        if (driverAccepted_) driverRunning_ = true;
        reply(driverAccepted_ ? 'O' : 'E', {});
        // With lastReply_ empty, no reply waits for the host's ACK; the other short status answers
        // do the same.
        lastReply_.clear();
        break;
    case 0x2C:
        ranges_.push_back(d);
        ctsLow_ = true;
        ctsBack_ = Clock::now() + std::chrono::milliseconds(20);
        break;
    case 0x2D:
        reply(0x2D, {0x01, static_cast<uint8_t>(icePages_), static_cast<uint8_t>(icePages_ >> 8)});
        break;
    case 0x2E: mappingByte_ = d.empty() ? 0 : d[0]; break;
    // These breakpoints are a set of physical addresses that runSlice compares with PC; memory is
    // not changed. An address added twice goes with one removal.
    case 0x2F:
    case 0x30: {
        size_t n = d.empty() ? 0 : d[0];
        for (size_t i = 0; i < n && 1 + 3 * i + 2 < d.size(); ++i) {
            uint32_t a = le24(d, 1 + 3 * i) & 0xFFFFF;
            if (code == 0x2F)
                iceBreakpoints_.insert(a);
            else
                iceBreakpoints_.erase(a);
        }
        break;
    }
    case 0x31: iceBreakpoints_.insert(le24(d, 0) & 0xFFFFF); break;
    case 0x32: iceBreakpoints_.erase(le24(d, 0) & 0xFFFFF); break;
    // 0xFF or no data asks without changing. Bit 0, the external clock, is granted only while the
    // target has both power and a clock; bit 1 is echoed. Asking 3 with the power off answers 2,
    // but clockByte_ keeps 3, so a later query answers 3 once both are there.
    case 0x34: {
        uint8_t ask = d.empty() ? 0xFF : d[0];
        if (ask != 0xFF) clockByte_ = ask & 3;
        bool external = (clockByte_ & 1) && targetExternalClock_ && targetPower_;
        reply(static_cast<uint8_t>((external ? 1 : 0) | (clockByte_ & 2)), {});
        lastReply_.clear();
        break;
    }
    case 0x35:
        resets_.push_back(d.empty() ? 0 : d[0]);
        if (!d.empty() && d[0] == 0) cpu_.resetRegisters(), cpu_.sp = 0xFF00;
        break;
    // The data is a divisor of 115200: 6 gives 19200 and 12 gives 9600, with 0 or no data counting
    // as 1. The change is immediate, so a rate still waiting for an ACK is cancelled.
    case 0x36: {
        int divisor = d.empty() || d[0] == 0 ? 1 : d[0];
        pendingRate_ = 0;
        boardRate_ = 115200 / divisor;
        break;
    }
    case 0x3F:
    case 0x40:
    case 0x41: {
        static const uint8_t bits[3] = {0x20, 0x40, 0x80};
        uint32_t a = le24(d, 0) & (code == 0x41 ? 0xFFFF : 0xFFFFF);
        // Kinds add up: 0x3F then 0x40 on one address leaves 0x60. A port and a memory address of
        // equal value share the entry, kept apart by their bits.
        hardware_[a] |= bits[code - 0x3F];
        break;
    }
    case 0x42: hardware_.clear(); break;
    case 0x43: reply(targetPower_ ? 1 : 0, {}), lastReply_.clear(); break;
    case 0x44:
        options_ = d.empty() ? 0 : d[0];
        if (!z180) reply(targetExternalClock_ ? 1 : 0, {}), lastReply_.clear();
        break;
    case 0x45: bank_ = d.empty() ? 0 : d[0]; break;
    // Low byte first, 0x8000 and 0x4000: the bank start and size set in the constructor.
    case 0x46: reply(0x46, {0x00, 0x80, 0x00, 0x40}); break;
    default: break;
    }
}

// The 'O' reply says the bytes arrived, whether or not the driver fits; a driver with the wrong
// mark or version is refused later, when 0x07 answers 'E'.
void Z180Board::finishDownload() {
    mode_ = Mode::Stopped;
    ++downloads_;
    Bytes mark(8);
    for (int i = 0; i < 8; ++i) mark[i] = static_cast<uint8_t>(kIceDriverMark[i] ^ kIceScramble);
    bool z180 = kind_ == Kind::IceZ180;
    uint8_t wanted = z180 ? 0x16 : 0x20;
    // The size is tested first, so the comparison and index 10 stay inside a short download.
    driverAccepted_ = download_.size() > 10 &&
                      std::equal(mark.begin(), mark.end(), download_.begin()) &&
                      download_[10] == wanted;
    reply('O', {});
    lastReply_.clear();
}

// Runs up to 5000 instructions with mutex_ held, then returns so that the thread can take bytes
// that are due.
void Z180Board::runSlice() {
    Z180Cpu& c = cpu_;
    for (int i = 0; i < 5000; ++i) {
        uint32_t at = c.physical(c.pc);
        // Tested before the step, so the instruction at a breakpoint has not run when the stop is
        // reported. Going on from the same address stops at once unless the breakpoint is removed
        // or, with the kernel, 0x2C steps past it.
        if (ice() ? iceBreakpoints_.count(at) != 0 : planted_.count(at) != 0) {
            stop(0);
            return;
        }
        // putChar does the output and the return itself, so the RET stored at the entry is not
        // stepped.
        if (!ice() && c.pc == kZ180PutCharEntry) {
            putChar(c);
            continue;
        }
        uint16_t before = c.pc;
        bool ok = c.step();
        if (stopPending_) {
            // A hardware breakpoint: the access happened, the processor stops after it.
            stopPending_ = false;
            stop(lastStopCode_);
            return;
        }
        if (!ok || c.halted) {
            // PC goes back to the instruction that halted or failed, so the stop names its own
            // address. HALT gives code 0, a failed step 0x02.
            c.pc = before;
            stop(ok ? 0 : 0x02);
            return;
        }
    }
}

void Z180Board::stop(uint8_t code) {
    // Set before the reply, because in the running mode onByte would discard the host's ACK.
    mode_ = Mode::Stopped;
    lastStopCode_ = code;
    if (!hostOpen_) {
        unseenStop_ = true;  // told at the next probe
        return;
    }
    // 0xA5 marks the end of program output for the host, which is why putChar replaces that value
    // in the output.
    sendLocked({0xA5});
    uint16_t pc = cpu_.pc;
    reply(code, {static_cast<uint8_t>(pc), static_cast<uint8_t>(pc >> 8)});
}

}  // namespace board
