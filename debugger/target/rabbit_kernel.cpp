// The Rabbit kernel targets' construction, memory, I/O and registers with the segment MMU, and
// their identity operations.
#include <algorithm>
#include <cstring>

#include "debugger/target/interface_rabbit_kernel.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/target_host.h"

namespace {

// Keeps a copy of the target's registers in host memory and reaches the target's memory and I/O
// through the kernelcmd helpers. ReadRegisters fills that image and WriteRegisters sends all of it
// back, while the getters and setters between them touch nothing but the image. PC, SP and IX hold
// logical addresses, which LogicalToPhysical maps with the segment registers of the same image, so
// a stale image gives stale addresses. Memory writes take the lock and pass KernelGuard before
// anything is sent. In the guards and writes, true means refused or failed.
const uint8_t kResetIOPorts[] = {
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x74, 0x77, 0x78, 0x79,
    0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x98, 0x99,
    0xA2, 0xA3, 0xA4, 0xAB, 0xAD, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xD4, 0xE4, 0xF4};
static_assert(sizeof(kResetIOPorts) == 47);

}  // namespace

RabbitKernelInterface::RabbitKernelInterface(TargetHost* owner, const RabbitImageLayout& layout,
                                             const RabbitKernelRules& rules)
    : layout_(layout), rules_(rules) {
    debugger = owner;
    this->owner = owner;
    if (owner) owner->profile.SetRegistryKey("Software\\Tarnwick Inc\\Tarnwick Debugger", false);
    registerImageSize = layout.size;
}

RabbitKernelInterface::~RabbitKernelInterface() = default;

// Keeps the pointers and copies nothing, so the buffers must outlive this object and hold
// registerImageSize bytes each. Both sets of pointers name the same memory, so an edit through one
// is seen through the other.
void RabbitKernelInterface::BindImages(uint8_t* image, uint8_t* previous, uint8_t* ring) {
    currentRegisters = image;
    previousRegisters = previous;
    currentImage_ = image;
    previous_ = previous;
    ring_ = ring;
}

bool RabbitKernelInterface::Running() const { return debugger && debugger->running.load(); }

// The image is little-endian: bytes 0x34, 0x12 at the offset give 0x1234.
uint16_t RabbitKernelInterface::Word(int offset) const {
    return static_cast<uint16_t>(currentImage_[offset] | currentImage_[offset + 1] << 8);
}

void RabbitKernelInterface::PutWord(int offset, uint16_t value) {
    kernelcmd::put16(currentImage_ + offset, value);
}

uint32_t RabbitKernelInterface::Segment(int offset) const {
    return layout_.wideSegments ? Word(offset) : currentImage_[offset];
}

// Zero stands for an unknown end, so a read that gave zero is tried again at the next call, while
// any other value is kept until AfterConnect reads it afresh.
void RabbitKernelInterface::ReadKernelEnd() {
    if (kernelEnd == 0) kernelEnd = ReadWord(8);
}

// Returns true when the access must not go ahead. The start address alone is compared with the
// end: the kernel lies below it, so an access that starts higher does not reach it.
bool RabbitKernelInterface::KernelGuard(uint32_t address, uint32_t count, bool block) {
    ReadKernelEnd();
    // A kernel end that cannot be read leaves nothing to compare with, for the kernel may lie
    // anywhere below.
    if (kernelEnd == 0) return true;
    // With blockAtEndInKernel and a kernel end of 0x6000, a block starting at 0x6000 counts as
    // inside the kernel, while a single byte there passes.
    uint32_t end = block && rules_.blockAtEndInKernel ? kernelEnd + 1 : kernelEnd;
    if (address >= end) return false;
    // Block writes have a second way through, by address and count; bytes, words and fills below
    // the end are refused outright.
    if (block && kernelcmd::kernelBlockAllowed(address, count)) return false;
    displayError(526);
    return true;
}

// The result goes straight back to the caller as its own. It is true unless refusalAnswersBox is
// set, when it tells whether the box answered with something other than zero.
bool RabbitKernelInterface::RefuseWhileRunning(const char* what) {
    int answer = displayError(501, what);
    return rules_.refusalAnswersBox ? answer != 0 : true;
}

uint8_t RabbitKernelInterface::ReadByte(uint32_t address, bool* failed) {
    return kernelcmd::readByte(*this, address, failed);
}

uint16_t RabbitKernelInterface::ReadWord(uint32_t address) {
    return kernelcmd::readWord(*this, address);
}

uint32_t RabbitKernelInterface::ReadLong(uint32_t address) {
    return kernelcmd::readLong(*this, address);
}

uint32_t RabbitKernelInterface::ReadPointer(uint32_t address) {
    return kernelcmd::readPointer(*this, address);
}

bool RabbitKernelInterface::WriteByte(uint32_t address, uint8_t value) {
    Locked lock(*this);
    if (KernelGuard(address, 1, false)) return true;
    return kernelcmd::writeByte(*this, address, value);
}

bool RabbitKernelInterface::WriteWord(uint32_t address, uint16_t value) {
    Locked lock(*this);
    if (KernelGuard(address, 2, false)) return true;
    return kernelcmd::writeWord(*this, address, value);
}

bool RabbitKernelInterface::WriteLong(uint32_t address, uint32_t value) {
    Locked lock(*this);
    if (KernelGuard(address, 4, false)) return true;
    return kernelcmd::writeLong(*this, address, value);
}

bool RabbitKernelInterface::FillMemory(uint32_t address, uint32_t count, uint8_t value) {
    // Tested before the lock is taken, so the message box does not hold the lock while it waits
    // for the user.
    if (Running()) return RefuseWhileRunning("fill memory");
    Locked lock(*this);
    if (KernelGuard(address, 1, false)) return true;
    if (count == 0) return false;
    // A fill that starts beyond the physical space has nothing to fill and is refused.
    const uint32_t size = rules_.memorySize;
    if (address >= size) return true;
    // The sum is made in 64 bits so that a large count cannot wrap past the test. With a size of
    // 0x100000, address 0xFFFF0 and count 0x20 reach 0x100010, and the count is cut to 0x10.
    if (uint64_t{address} + count > size) count = size - address;
    bool noAnswer = false;
    // A missing answer is reported apart from a failed send, and fails the fill just for targets
    // whose rules ask for an answer.
    return kernelcmd::sendFill(*this, address, count, value, &noAnswer) ||
           (rules_.fillNeedsAnswer && noAnswer);
}

bool RabbitKernelInterface::ReadBlock(uint32_t address, uint8_t* buffer, uint32_t count) {
    // The last argument is queueSize less 16, so 256 gives 240. A queue of 16 or less passes 1,
    // never zero or a negative difference.
    return kernelcmd::readBlock(*this, address, buffer, count, queueSize > 16 ? queueSize - 16 : 1);
}

bool RabbitKernelInterface::WriteBlock(uint32_t address, const uint8_t* data, uint32_t count) {
    if (count == 0) return false;
    Locked lock(*this);
    // The guard judges the whole range once, before the first piece goes out, so a refusal leaves
    // memory untouched. A failure in a later piece leaves the earlier ones written.
    if (KernelGuard(address, count, true)) return true;
    // A writePiece of zero sends everything in one call. With 128, a count of 300 goes out as 128,
    // 128 and 44.
    uint32_t piece = rules_.writePiece ? rules_.writePiece : count;
    while (count > 0) {
        uint32_t n = std::min(count, piece);
        if (kernelcmd::writeBlock(*this, address, data, n)) return true;
        address += n;
        data += n;
        count -= n;
    }
    return false;
}

uint16_t RabbitKernelInterface::ReadInternalIO(uint16_t port) {
    return kernelcmd::readIO(*this, 0x3A, port, 1);
}

bool RabbitKernelInterface::WriteInternalIO(uint16_t port, uint8_t value) {
    return kernelcmd::writeIO(*this, 0x3E, port, value);
}

uint16_t RabbitKernelInterface::ReadExternalIO(uint16_t port) {
    return kernelcmd::readIO(*this, 0x2F, port, 1);
}

bool RabbitKernelInterface::WriteExternalIO(uint16_t port, uint8_t value) {
    return kernelcmd::writeIO(*this, 0x30, port, value);
}

// The reply lands in replyRecord first and is copied once its length is known to suffice, so a
// failed read leaves the old image whole.
bool RabbitKernelInterface::ReadRegisters() {
    Locked lock(*this);
    // A short reply would leave part of the image from before: it counts as a failure.
    if (Query(0x29, &replyRecord, 50) != 0 || replyRecord.length < registerImageSize) return true;
    std::memcpy(currentImage_, replyRecord.data, registerImageSize);
    return false;
}

bool RabbitKernelInterface::WriteRegisters() {
    if (Running()) return RefuseWhileRunning(rules_.registerWords);
    Locked lock(*this);
    return SendCommand(0x2A, currentImage_, static_cast<uint16_t>(registerImageSize)) != 0;
}

// Segments are tested from the top down, as each one starts at its boundary and ends where the
// next begins. A segment size of 0xD6 puts the stack at 0xD000 and data at 0x6000; with a data
// segment of 0x7A, logical 0x6100 becomes 0x7A000 + 0x6100 = 0x80100. Below the data boundary an
// address maps to itself, and one above 0xFFFF is taken as physical already.
uint32_t RabbitKernelInterface::LogicalToPhysical(uint32_t logical) {
    if (logical > 0xFFFF) return logical;
    uint32_t segsize = currentImage_[layout_.segSize];
    uint32_t stackBoundary = (segsize & 0xF0) * 0x100, dataBoundary = (segsize & 0x0F) * 0x1000;
    // A zero mask in the layout defers to the mask of the current target address format.
    uint32_t mask = layout_.physicalMask ? layout_.physicalMask : targetAddressFormat.physicalMask;
    if (logical >= 0xE000) return (logical + Segment(layout_.xpc) * 0x1000u) & mask;
    if (logical >= stackBoundary) return (logical + Segment(layout_.stackSeg) * 0x1000u) & mask;
    if (logical >= dataBoundary) return (logical + Segment(layout_.dataSeg) * 0x1000u) & mask;
    return logical;
}

// The offset is added after SP has been made physical, so it counts bytes in physical memory. A
// far return address is taken from four bytes, which farReturnAddress turns into an address.
uint32_t RabbitKernelInterface::ReadReturnAddress(int offset, bool far) {
    uint32_t slot = GetSPPhysical() + static_cast<uint32_t>(offset);
    if (!far) return ReadPointer(slot);
    return kernelcmd::farReturnAddress(ReadLong(slot));
}

uint32_t RabbitKernelInterface::VariableAddress(const LocationRecord* location) {
    return kernelcmd::variableAddress(*this, location);
}

uint32_t RabbitKernelInterface::GetPCPhysical() { return LogicalToPhysical(GetPC()); }
uint16_t RabbitKernelInterface::GetPC() { return Word(layout_.pc); }
uint16_t RabbitKernelInterface::GetSP() { return Word(layout_.sp); }
uint32_t RabbitKernelInterface::GetSPPhysical() { return LogicalToPhysical(GetSP()); }
uint32_t RabbitKernelInterface::GetFramePhysical() { return LogicalToPhysical(Word(layout_.ix)); }
// Changes the image alone; the target learns of it at the next WriteRegisters.
void RabbitKernelInterface::SetSP(uint16_t sp) { PutWord(layout_.sp, sp); }

// Sends the whole image, so earlier edits such as SetSP travel with the new PC.
bool RabbitKernelInterface::SetPC(uint16_t pc) {
    PutWord(layout_.pc, pc);
    return WriteRegisters();
}

bool RabbitKernelInterface::ResetIOPorts() {
    // The image is kept as the previous one before the reset writes begin, so later comparisons
    // start from the registers sent here.
    std::memcpy(previous_, currentImage_, registerImageSize);
    WriteRegisters();
    WriteInternalIO(0x24, 0x80);
    // The first port that fails ends the loop, but the write to port 0x00 is still made and its
    // result alone is returned.
    for (uint8_t port : kResetIOPorts)
        if (WriteInternalIO(port, 0)) break;
    return WriteInternalIO(0x00, 0x08);
}

int RabbitKernelInterface::Disassemble(const uint8_t* code, char* text, size_t capacity,
                                       uint32_t address, InstructionInfo* info) {
    return kernelcmd::disassemble(*this, Instructions(), code, text, capacity, address, info);
}

int RabbitKernelInterface::Assemble(const char* text, uint8_t* out, uint32_t address) {
    return kernelcmd::assemble(*this, Instructions(), text, out, address);
}

// True means that a timeout was supplied, the reverse of the write calls; on false CallFunction
// gives up before sending anything.
bool RabbitKernelInterface::CallTimeout(uint32_t* milliseconds) {
    *milliseconds = 5000;
    return true;
}

bool RabbitKernelInterface::CallFunction(const uint8_t* arguments, int length, uint8_t* result,
                                         size_t resultCapacity) {
    uint32_t timeout = 0;
    if (length < 0 || length > 255 || !CallTimeout(&timeout)) return true;
    return kernelcmd::callFunction(*this, arguments, length, result, resultCapacity, timeout);
}

std::string RabbitKernelInterface::TargetSuffix() { return kernelcmd::flashSuffix(*this); }

const char* RabbitKernelInterface::RateText(int index) { return kernelcmd::kernelRateText(index); }

bool RabbitKernelInterface::ShowBreakError() { return kernelcmd::showBreakError(*this); }
