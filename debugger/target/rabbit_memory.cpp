// The Rabbit interface: construction, memory, I/O and registers with the MMU translation.
#include <cstring>

#include "debugger/core/debugger.h"
#include "debugger/target/interface_rabbit.h"

namespace {

const RegisterEntry kRegisters[] = {
    {"A", 1, 19},  {"BC ", 2, 16}, {"DE", 2, 14},  {"HL", 2, 12},  {"A'", 1, 11},   {"BC'", 2, 8},
    {"DE'", 2, 6}, {"HL'", 2, 4},  {"IX", 2, 2},   {"IY", 2, 0},   {"SP", 2, 21},   {"XPC", 1, 29},
    {"PC", 2, 23}, {"SSZ", 1, 28}, {"DSG", 1, 27}, {"SSG", 1, 26}, {"B", 1, 17},    {"C", 1, 16},
    {"D", 1, 15},  {"E", 1, 14},   {"H", 1, 13},   {"L", 1, 12},   {"B'", 1, 9},    {"C'", 1, 8},
    {"D'", 1, 7},  {"E'", 1, 6},   {"H'", 1, 5},   {"L'", 1, 4},   {nullptr, 0, 0},
};

const FlagEntry kFlags[] = {
    {"S ", 18, 7, 1}, {"Z ", 18, 6, 1}, {"H ", 18, 4, 1}, {"V ", 18, 2, 1}, {"N ", 18, 1, 1},
    {"C ", 18, 0, 1}, {"S'", 10, 7, 1}, {"Z'", 10, 6, 1}, {"H'", 10, 4, 1}, {"V'", 10, 2, 1},
    {"N'", 10, 1, 1}, {"C'", 10, 0, 1}, {"IP", 20, 0, 3},
};

const uint8_t kResetIOPorts[] = {
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x74, 0x77, 0x78, 0x79,
    0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x98, 0x99,
    0xA2, 0xA3, 0xA4, 0xAB, 0xAD, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xD4, 0xE4, 0xF4};
static_assert(sizeof(kResetIOPorts) == 47);

// Areas of the kernel's memory that a block may be written to: start and the largest count.
struct KernelArea {
    uint32_t start;
    uint32_t largest;
};
const KernelArea kKernelAreas[] = {{0x0000, 3}, {0x000E, 2},  {0x0010, 8}, {0x0018, 32},
                                   {0x0038, 8}, {0x0050, 16}, {0x0060, 46}};

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

InterfaceRabbit::InterfaceRabbit(Debugger* owner) {
    debugger = owner;
    this->owner = owner;
    if (owner) owner->profile.SetRegistryKey("Software\\Tarnwick Inc\\Tarnwick Debugger", false);
    registerImageSize = 30;
    pcIndex = 12;
    spIndex = 10;
    registerCount = 16;
    registerTable = kRegisters;
    flagCount = 13;
    flagTable = kFlags;
    previousRegisters = previousImage;
    currentRegisters = registerImage;
    currentImage_ = registerImage;
}

InterfaceRabbit::~InterfaceRabbit() = default;

bool InterfaceRabbit::Running() const { return debugger && debugger->running.load(); }

uint16_t InterfaceRabbit::Word(int offset) const {
    return static_cast<uint16_t>(registerImage[offset] | registerImage[offset + 1] << 8);
}

void InterfaceRabbit::PutWord(int offset, uint16_t value) { put16(registerImage + offset, value); }

// Refuses (with message 526) a write into the kernel; true when refused. A refused write is a
// failure to the caller: answering success would let it believe the kernel's memory changed.
bool InterfaceRabbit::KernelGuard(uint32_t address, uint32_t count, bool block) {
    if (kernelEnd == 0) kernelEnd = ReadWord(8);
    bool refused;
    if (!block) {
        refused = address < kernelEnd;
    } else {
        refused = false;
        if (address <= kernelEnd) {
            refused = true;
            for (const KernelArea& area : kKernelAreas)
                if (address == area.start &&
                    (area.start == 0 ? count == area.largest : count <= area.largest))
                    refused = false;
            if (address >= 0xC0 && address <= 0xCF && count <= 16) refused = false;
        }
    }
    if (refused) displayError(526);
    return refused;
}

uint8_t InterfaceRabbit::ReadByte(uint32_t address, bool* failed) {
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

uint16_t InterfaceRabbit::ReadWord(uint32_t address) {
    uint8_t request[4];
    put32(request, address);
    DebugReply reply;
    Locked lock(*this);
    if (!debugger || debugger->TransferPacket(0x38, request, 4, &reply) != 0 || reply.length < 2)
        return 0;
    return static_cast<uint16_t>(reply.data[0] | reply.data[1] << 8);
}

uint32_t InterfaceRabbit::ReadLong(uint32_t address) {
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

bool InterfaceRabbit::WriteByte(uint32_t address, uint8_t value) {
    Locked lock(*this);
    if (KernelGuard(address, 1, false)) return true;
    uint8_t request[5];
    put32(request, address);
    request[4] = value;
    return !debugger || debugger->SendPacket(0x3B, request, 5) != 0;
}

bool InterfaceRabbit::WriteWord(uint32_t address, uint16_t value) {
    Locked lock(*this);
    if (KernelGuard(address, 2, false)) return true;
    uint8_t request[6];
    put32(request, address);
    put16(request + 4, value);
    return !debugger || debugger->SendPacket(0x3C, request, 6) != 0;
}

bool InterfaceRabbit::WriteLong(uint32_t address, uint32_t value) {
    Locked lock(*this);
    if (KernelGuard(address, 4, false)) return true;
    uint8_t request[8];
    put32(request, address);
    put32(request + 4, value);
    return !debugger || debugger->SendPacket(0x3D, request, 8) != 0;
}

bool InterfaceRabbit::ReadBlock(uint32_t address, uint8_t* buffer, uint32_t count) {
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

bool InterfaceRabbit::WriteBlock(uint32_t address, const uint8_t* data, uint32_t count) {
    if (count == 0) return false;
    Locked lock(*this);
    if (KernelGuard(address, count, true)) return true;
    uint8_t request[11] = {};
    put32(request, address);
    put32(request + 4, count);
    request[8] = 1;
    return !debugger || debugger->WriteBlock(request, data, count) != 0;
}

bool InterfaceRabbit::FillMemory(uint32_t address, uint32_t count, uint8_t value) {
    if (Running()) {
        displayError(501, "fill memory");
        return true;
    }
    Locked lock(*this);
    if (kernelEnd == 0) kernelEnd = ReadWord(8);
    if (address < kernelEnd || address + count < kernelEnd) {
        displayError(526);
        return true;
    }
    if (count == 0) return false;
    if (address + count >= 0x100000) count = 0x100000 - address;
    uint8_t request[10];
    put32(request, address);
    put32(request + 4, count);
    request[8] = 2;
    request[9] = value;
    if (SendCommand(0x28, request, 10) != 0) return true;
    uint8_t done = 0;
    GetByteWait(&done, 10000);
    return false;
}

uint16_t InterfaceRabbit::ReadInternalIO(uint16_t port) {
    if (port == 0x11) return registerImage[26];
    if (port == 0x12) return registerImage[27];
    if (port == 0x13) return registerImage[28];
    uint8_t request[2];
    put16(request, port);
    DebugReply reply;
    Locked lock(*this);
    if (!debugger || debugger->TransferPacket(0x3A, request, 2, &reply) != 0 || reply.length < 1)
        return 0;
    return reply.data[0];
}

bool InterfaceRabbit::WriteInternalIO(uint16_t port, uint8_t value) {
    if (port >= 0x11 && port <= 0x13) {
        registerImage[26 + (port - 0x11)] = value;
        WriteRegisters();
        if (debugger) debugger->Update(0x2);
        return false;
    }
    uint8_t request[3];
    put16(request, port);
    request[2] = value;
    Locked lock(*this);
    return !debugger || debugger->SendPacket(0x3E, request, 3) != 0;
}

uint16_t InterfaceRabbit::ReadExternalIO(uint16_t port) {
    uint8_t request[2];
    put16(request, port);
    DebugReply reply;
    Locked lock(*this);
    if (!debugger || debugger->TransferPacket(0x2F, request, 2, &reply) != 0 || reply.length < 1)
        return 0;
    return reply.data[0];
}

bool InterfaceRabbit::WriteExternalIO(uint16_t port, uint8_t value) {
    uint8_t request[3];
    put16(request, port);
    request[2] = value;
    Locked lock(*this);
    return !debugger || debugger->SendPacket(0x30, request, 3) != 0;
}

bool InterfaceRabbit::ReadRegisters() {
    Locked lock(*this);
    if (Query(0x29, &replyRecord, 50) != 0 || replyRecord.length < registerImageSize) return true;
    std::memcpy(registerImage, replyRecord.data, registerImageSize);
    return false;
}

bool InterfaceRabbit::WriteRegisters() {
    if (Running()) {
        displayError(501, "change registerBytes");
        return true;
    }
    Locked lock(*this);
    return SendCommand(0x2A, registerImage, static_cast<uint16_t>(registerImageSize)) != 0;
}

uint32_t InterfaceRabbit::LogicalToPhysical(uint32_t address) {
    if (address > 0xFFFF) return address;
    uint32_t segsize = registerImage[28];
    uint32_t dataBoundary = (segsize & 0x0F) * 0x1000, stackBoundary = (segsize >> 4) * 0x1000;
    uint32_t mask = targetAddressFormat.physicalMask;
    if (address >= 0xE000) return (address + registerImage[29] * 0x1000u) & mask;
    if (address >= stackBoundary) return (address + registerImage[26] * 0x1000u) & mask;
    if (address >= dataBoundary) return (address + registerImage[27] * 0x1000u) & mask;
    return address;
}

uint32_t InterfaceRabbit::ReadPointer(uint32_t address) {
    uint8_t request[4];
    put32(request, address);
    DebugReply reply;
    Locked lock(*this);
    if (!debugger || debugger->TransferPacket(0x38, request, 4, &reply) != 0 || reply.length < 2)
        return 0;
    return LogicalToPhysical(static_cast<uint16_t>(reply.data[0] | reply.data[1] << 8));
}

bool InterfaceRabbit::PhysicalToLogical(uint32_t physical, uint16_t* logical) {
    uint32_t segsize = registerImage[28];
    uint32_t dataBoundary = (segsize & 0x0F) * 0x1000, stackBoundary = (segsize >> 4) * 0x1000;
    uint32_t xpcStart = registerImage[29] * 0x1000u + 0xE000;
    uint32_t dataStart = registerImage[27] * 0x1000u + dataBoundary;
    uint32_t stackStart = registerImage[26] * 0x1000u + stackBoundary;
    uint32_t result;
    if (physical >= xpcStart) {
        if (physical - xpcStart >= 0x2000) return true;
        result = 0xE000 + (physical - xpcStart);
    } else if (physical >= stackStart && (dataStart == 0 || physical < dataStart)) {
        if (physical - stackStart >= 0xE000 - stackBoundary) return true;
        result = physical - registerImage[26] * 0x1000u;
    } else if (physical >= dataStart) {
        if (physical - dataStart >= stackBoundary - dataBoundary) return true;
        result = physical - registerImage[27] * 0x1000u;
    } else {
        if (physical >= dataBoundary) return true;
        result = physical;
    }
    if (logical) *logical = static_cast<uint16_t>(result);
    return false;
}

uint32_t InterfaceRabbit::ReadReturnAddress(int offset, bool far) {
    uint32_t slot = GetSPPhysical() + static_cast<uint32_t>(offset);
    if (!far) return ReadPointer(slot);
    uint32_t v = ReadLong(slot);
    uint32_t low = v & 0xFFFF, xpc = (v >> 16) & 0xFF;
    return low >= 0xE000 ? (xpc * 0x1000 + low) & 0xFFFFF : low;
}

uint32_t InterfaceRabbit::VariableAddress(const LocationRecord* location) {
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

uint32_t InterfaceRabbit::GetPCPhysical() { return LogicalToPhysical(GetPC()); }
uint16_t InterfaceRabbit::GetPC() { return Word(23); }
uint16_t InterfaceRabbit::GetSP() { return Word(21); }
uint32_t InterfaceRabbit::GetSPPhysical() { return LogicalToPhysical(GetSP()); }
uint32_t InterfaceRabbit::GetFramePhysical() { return LogicalToPhysical(Word(2)); }
void InterfaceRabbit::SetSP(uint16_t sp) { PutWord(21, sp); }

bool InterfaceRabbit::SetPC(uint16_t pc) {
    PutWord(23, pc);
    return WriteRegisters();
}

uint16_t InterfaceRabbit::GetRegister(int index) {
    if (index < 0 || index >= 28) return 0;
    uint32_t offset = kRegisters[index].offset;
    return static_cast<uint16_t>(registerImage[offset] |
                                 (offset + 1 < 30 ? registerImage[offset + 1] << 8 : 0));
}

bool InterfaceRabbit::ResetTargetState() {
    registerImage[26] = registerImage[27] = registerImage[29] = 0;
    registerImage[28] = 0xFF;
    registerImage[20] = 2;
    registerImage[25] = 0;
    std::memcpy(previousImage, registerImage, sizeof registerImage);
    WriteRegisters();
    WriteInternalIO(0x24, 0x80);
    for (uint8_t port : kResetIOPorts)
        if (WriteInternalIO(port, 0)) break;
    WriteInternalIO(0x00, 0x08);
    return false;
}
