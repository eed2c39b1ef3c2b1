// The Rabbit 4000 interface: construction, memory, I/O and registers with the Rabbit 4000 MMU
// (24-bit physical addresses, 12-bit segment registers and XPC).
#include <algorithm>
#include <cstring>

#include "debugger/core/debugger.h"
#include "debugger/target/interface_rabbit4k.h"

namespace {

const RegisterEntry kRegisters[] = {
    {"A", 1, 23},    {"BC ", 2, 20},  {"DE", 2, 18},  {"HL", 2, 14},  {"BCDE", 4, 18},
    {"JKHL", 4, 14}, {"PW", 4, 40},   {"PX", 4, 44},  {"PY", 4, 48},  {"PZ", 4, 52},
    {"A'", 1, 13},   {"BC'", 2, 10},  {"DE'", 2, 8},  {"HL'", 2, 4},  {"JK'", 2, 6},
    {"PW'", 4, 24},  {"PX'", 4, 28},  {"PY'", 4, 32}, {"PZ'", 4, 36}, {"IX", 2, 2},
    {"IY", 2, 0},    {"SP", 2, 57},   {"XPC", 2, 67}, {"PC", 2, 59},  {"B", 1, 21},
    {"C", 1, 20},    {"D", 1, 19},    {"E", 1, 18},   {"H", 1, 15},   {"L", 1, 14},
    {"B'", 1, 11},   {"C'", 1, 10},   {"D'", 1, 9},   {"E'", 1, 8},   {"H'", 1, 5},
    {"L'", 1, 4},    {nullptr, 0, 0},
};
static_assert(sizeof kRegisters / sizeof kRegisters[0] == 37);

const FlagEntry kFlags[] = {
    {"S ", 22, 7, 1}, {"Z ", 22, 6, 1}, {"H ", 22, 4, 1}, {"V ", 22, 2, 1}, {"N ", 22, 1, 1},
    {"C ", 22, 0, 1}, {"S'", 12, 7, 1}, {"Z'", 12, 6, 1}, {"H'", 12, 4, 1}, {"V'", 12, 2, 1},
    {"N'", 12, 1, 1}, {"C'", 12, 0, 1}, {"IP", 56, 0, 3},
};

const uint8_t kResetIOPorts[] = {
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x74, 0x77, 0x78, 0x79,
    0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x98, 0x99,
    0xA2, 0xA3, 0xA4, 0xAB, 0xAD, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xD4, 0xE4, 0xF4};
static_assert(sizeof(kResetIOPorts) == 47);

// The kernel variables below the kernel's end that the debugger may set: start, largest count.
struct KernelArea {
    uint32_t start;
    uint32_t largest;
};
const KernelArea kKernelAreas[] = {{0x0000, 3}, {0x000E, 2},  {0x0010, 8}, {0x0018, 32},
                                   {0x0038, 8}, {0x0050, 16}, {0x0060, 46}};

constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr uint32_t kMemorySize = 0x1000000;

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

InterfaceRabbit4k::InterfaceRabbit4k(Debugger* owner) {
    targetAddressFormat.instructionWindow = 8;
    targetAddressFormat.addressDigits = 6;
    targetAddressFormat.addressFormat = "%6.6X";
    targetAddressFormat.logicalMask = 0xFFFF;
    targetAddressFormat.physicalMask = kAddressMask;
    targetAddressFormat.physicalSize = kMemorySize;
    debugger = owner;
    this->owner = owner;
    if (owner) owner->profile.SetRegistryKey("Software\\Tarnwick Inc\\Tarnwick Debugger", false);
    registerImageSize = kImageSize;
    registerTable = kRegisters;
    registerCount = 24;
    flagTable = kFlags;
    flagCount = 13;
    pcIndex = 23;
    spIndex = 21;
    currentRegisters = registerImage;
    previousRegisters = previousImage;
    currentImage_ = registerImage;
    boardList = std::make_unique<BoardConfig>();
    boardList->Load();
}

InterfaceRabbit4k::~InterfaceRabbit4k() = default;

bool InterfaceRabbit4k::Running() const { return debugger && debugger->running.load(); }

uint16_t InterfaceRabbit4k::Word(int offset) const {
    return static_cast<uint16_t>(registerImage[offset] | registerImage[offset + 1] << 8);
}

uint32_t InterfaceRabbit4k::Long(int offset) const {
    return Word(offset) | uint32_t{Word(offset + 2)} << 16;
}

void InterfaceRabbit4k::PutWord(int offset, uint16_t value) {
    put16(registerImage + offset, value);
}

void InterfaceRabbit4k::ReadKernelEnd() {
    if (kernelEnd == 0) kernelEnd = ReadWord(8);
}

// Refuses a write into the kernel; true when refused. A refusal is a failure to the caller, so
// that it never believes the kernel's memory changed. A kernel end that cannot be read leaves
// nothing to compare with: the write is refused too, for the kernel may lie anywhere below.
bool InterfaceRabbit4k::KernelGuard(uint32_t address, uint32_t count, bool block) {
    ReadKernelEnd();
    if (kernelEnd == 0) return true;
    if (address >= kernelEnd) return false;
    if (block) {
        for (const KernelArea& area : kKernelAreas)
            if (address == area.start &&
                (area.start == 0 ? count == area.largest : count <= area.largest))
                return false;
        if (address >= 0xC0 && address <= 0xCF && count <= 16) return false;
    }
    displayError(526);
    return true;
}

uint8_t InterfaceRabbit4k::ReadByte(uint32_t address, bool* failed) {
    if (failed) *failed = false;
    uint8_t request[4];
    put32(request, address);
    DebugReply reply;
    Locked lock(*this);
    if (!debugger || debugger->TransferPacket(0x37, request, 4, &reply) != 0) {
        if (failed) *failed = true;
        return 0;
    }
    return reply.code;
}

uint16_t InterfaceRabbit4k::ReadWord(uint32_t address) {
    uint8_t request[4];
    put32(request, address);
    DebugReply reply;
    Locked lock(*this);
    if (!debugger || debugger->TransferPacket(0x38, request, 4, &reply) != 0 || reply.length < 2)
        return 0;
    return static_cast<uint16_t>(reply.data[0] | reply.data[1] << 8);
}

uint32_t InterfaceRabbit4k::ReadLong(uint32_t address) {
    uint8_t request[4];
    put32(request, address);
    DebugReply reply;
    Locked lock(*this);
    if (!debugger || debugger->TransferPacket(0x39, request, 4, &reply) != 0 || reply.length < 4)
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{reply.data[i]} << (8 * i);
    return v;
}

uint32_t InterfaceRabbit4k::ReadPointer(uint32_t address) {
    uint8_t request[4];
    put32(request, address);
    DebugReply reply;
    Locked lock(*this);
    if (!debugger || debugger->TransferPacket(0x38, request, 4, &reply) != 0 || reply.length < 2)
        return 0;
    return LogicalToPhysical(static_cast<uint16_t>(reply.data[0] | reply.data[1] << 8));
}

bool InterfaceRabbit4k::WriteByte(uint32_t address, uint8_t value) {
    Locked lock(*this);
    if (KernelGuard(address, 1, false)) return true;
    uint8_t request[5];
    put32(request, address);
    request[4] = value;
    return !debugger || debugger->SendPacket(0x3B, request, 5) != 0;
}

bool InterfaceRabbit4k::WriteWord(uint32_t address, uint16_t value) {
    Locked lock(*this);
    if (KernelGuard(address, 2, false)) return true;
    uint8_t request[6];
    put32(request, address);
    put16(request + 4, value);
    return !debugger || debugger->SendPacket(0x3C, request, 6) != 0;
}

bool InterfaceRabbit4k::WriteLong(uint32_t address, uint32_t value) {
    Locked lock(*this);
    if (KernelGuard(address, 4, false)) return true;
    uint8_t request[8];
    put32(request, address);
    put32(request + 4, value);
    return !debugger || debugger->SendPacket(0x3D, request, 8) != 0;
}

bool InterfaceRabbit4k::ReadBlock(uint32_t address, uint8_t* buffer, uint32_t count) {
    uint32_t pieceSize = queueSize > 16 ? queueSize - 16 : 1;
    Locked lock(*this);
    while (count > 0) {
        uint32_t piece = std::min(count, pieceSize);
        uint8_t request[10] = {};
        put32(request, address);
        put32(request + 4, piece);
        request[8] = 0;
        if (!debugger || debugger->ReadBlock(request, 10, buffer, piece) != 0) return true;
        address += piece;
        buffer += piece;
        count -= piece;
    }
    return false;
}

bool InterfaceRabbit4k::WriteBlock(uint32_t address, const uint8_t* data, uint32_t count) {
    if (count == 0) return false;
    Locked lock(*this);
    if (KernelGuard(address, count, true)) return true;
    // A block command carries a 16-bit count.
    while (count > 0) {
        uint32_t piece = std::min<uint32_t>(count, 0x8000);
        uint8_t request[11] = {};
        put32(request, address);
        put32(request + 4, piece);
        request[8] = 1;
        if (!debugger || debugger->WriteBlock(request, data, piece) != 0) return true;
        address += piece;
        data += piece;
        count -= piece;
    }
    return false;
}

bool InterfaceRabbit4k::FillMemory(uint32_t address, uint32_t count, uint8_t value) {
    if (Running()) return displayError(501, "fill memory") != 0;
    Locked lock(*this);
    if (KernelGuard(address, 1, false)) return true;
    if (count == 0) return false;
    // The area ends at the top of the 24-bit space; a fill that starts beyond it has nothing to
    // fill and is refused.
    if (address >= kMemorySize) return true;
    if (uint64_t{address} + count > kMemorySize) count = kMemorySize - address;
    uint8_t request[10];
    put32(request, address);
    put32(request + 4, count);
    request[8] = 2;
    request[9] = value;
    if (SendCommand(0x28, request, 10) != 0) return true;
    uint8_t done = 0;
    return GetByteWait(&done, 10000);
}

uint16_t InterfaceRabbit4k::ReadInternalIO(uint16_t port) {
    uint8_t request[2];
    put16(request, port);
    DebugReply reply;
    Locked lock(*this);
    if (!debugger || debugger->TransferPacket(0x3A, request, 2, &reply) != 0 || reply.length < 1)
        return 0;
    return reply.data[0];
}

bool InterfaceRabbit4k::WriteInternalIO(uint16_t port, uint8_t value) {
    uint8_t request[3];
    put16(request, port);
    request[2] = value;
    Locked lock(*this);
    return !debugger || debugger->SendPacket(0x3E, request, 3) != 0;
}

uint16_t InterfaceRabbit4k::ReadExternalIO(uint16_t port) {
    uint8_t request[2];
    put16(request, port);
    DebugReply reply;
    Locked lock(*this);
    if (!debugger || debugger->TransferPacket(0x2F, request, 2, &reply) != 0 || reply.length < 1)
        return 0;
    return reply.data[0];
}

bool InterfaceRabbit4k::WriteExternalIO(uint16_t port, uint8_t value) {
    uint8_t request[3];
    put16(request, port);
    request[2] = value;
    Locked lock(*this);
    return !debugger || debugger->SendPacket(0x30, request, 3) != 0;
}

bool InterfaceRabbit4k::ReadRegisters() {
    Locked lock(*this);
    // A short reply would leave part of the image from before: it counts as a failure.
    if (Query(0x29, &replyRecord, 50) != 0 || replyRecord.length < kImageSize) return true;
    std::memcpy(registerImage, replyRecord.data, kImageSize);
    return false;
}

bool InterfaceRabbit4k::WriteRegisters() {
    if (Running()) return displayError(501, "change registers") != 0;
    Locked lock(*this);
    return SendCommand(0x2A, registerImage, kImageSize) != 0;
}

uint32_t InterfaceRabbit4k::LogicalToPhysical(uint32_t logical) {
    if (logical > 0xFFFF) return logical;
    uint32_t segsize = registerImage[kSegSize];
    uint32_t stackBoundary = (segsize & 0xF0) * 0x100, dataBoundary = (segsize & 0x0F) * 0x1000;
    if (logical >= 0xE000) return (logical + Word(kXPC) * 0x1000u) & kAddressMask;
    if (logical >= stackBoundary) return (logical + Word(kStackSeg) * 0x1000u) & kAddressMask;
    if (logical >= dataBoundary) return (logical + Word(kDataSeg) * 0x1000u) & kAddressMask;
    return logical;
}

bool InterfaceRabbit4k::PhysicalToLogical(uint32_t physical, uint16_t* logical) {
    uint32_t segsize = registerImage[kSegSize];
    uint32_t stackBoundary = (segsize & 0xF0) * 0x100, dataBoundary = (segsize & 0x0F) * 0x1000;
    physical &= kAddressMask;
    auto offsetFrom = [&](uint32_t base) { return (physical - base) & kAddressMask; };
    auto answer = [&](uint32_t l) {
        if (logical) *logical = static_cast<uint16_t>(l);
        return false;
    };
    // The XPC window.
    uint32_t x = offsetFrom(Word(kXPC) * 0x1000u + 0xE000);
    if (x < 0x2000) return answer(0xE000 + x);
    // The stack segment [stack boundary, 0xE000).
    if (stackBoundary < 0xE000) {
        uint32_t l = offsetFrom(Word(kStackSeg) * 0x1000u);
        if (l >= stackBoundary && l < 0xE000) return answer(l);
    }
    // The data segment [data boundary, min(stack boundary, 0xE000)).
    uint32_t dataTop = std::min<uint32_t>(stackBoundary, 0xE000);
    if (dataBoundary < dataTop) {
        uint32_t l = offsetFrom(Word(kDataSeg) * 0x1000u);
        if (l >= dataBoundary && l < dataTop) return answer(l);
    }
    // The root segment.
    if (physical < std::min(dataBoundary, dataTop)) return answer(physical);
    return true;
}

uint32_t InterfaceRabbit4k::ReadReturnAddress(int offset, bool far) {
    uint32_t slot = GetSPPhysical() + static_cast<uint32_t>(offset);
    if (!far) return ReadPointer(slot);
    uint32_t v = ReadLong(slot);
    uint32_t low = v & 0xFFFF;
    return low >= 0xE000 ? (((v & 0xFF0000) >> 4) + low) & 0xFFFFF : low;
}

uint32_t InterfaceRabbit4k::VariableAddress(const LocationRecord* location) {
    if (!location) return 0;
    switch (location->storageClass) {
    case 0: return location->value;
    case 1:
    case 2: {
        int mode = debugger && debugger->debugInfo ? debugger->debugInfo->frameMode : 0;
        if (mode == 0) return GetFramePhysical() + location->value;
        if (mode == 1) return GetSPPhysical() + location->value;
        return 0;
    }
    default: return 0;
    }
}

uint32_t InterfaceRabbit4k::GetPCPhysical() { return LogicalToPhysical(GetPC()); }
uint16_t InterfaceRabbit4k::GetPC() { return Word(kPC); }
uint16_t InterfaceRabbit4k::GetSP() { return Word(kSP); }
uint32_t InterfaceRabbit4k::GetSPPhysical() { return LogicalToPhysical(GetSP()); }
uint32_t InterfaceRabbit4k::GetFramePhysical() { return LogicalToPhysical(Word(kIX)); }
void InterfaceRabbit4k::SetSP(uint16_t sp) { PutWord(kSP, sp); }

bool InterfaceRabbit4k::SetPC(uint16_t pc) {
    PutWord(kPC, pc);
    return WriteRegisters();
}

bool InterfaceRabbit4k::ResetTargetState() {
    PutWord(kStackSeg, 0);
    PutWord(kDataSeg, 0);
    registerImage[kSegSize] = 0xFF;
    PutWord(kXPC, 0x0FF2);
    PutWord(kSP, 0xE000);
    registerImage[kIP] = 2;
    registerImage[kIIR] = 0;
    std::memcpy(previousImage, registerImage, sizeof registerImage);
    WriteRegisters();
    WriteInternalIO(0x24, 0x80);
    for (uint8_t port : kResetIOPorts)
        if (WriteInternalIO(port, 0)) break;
    return WriteInternalIO(0x00, 0x08);
}
