// The Rabbit interface: construction, memory, I/O and registers with the MMU translation.
#include <cstring>

#include "debugger/target/interface_rabbit.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/target_host.h"

namespace {

// Describes one Rabbit target to the shared kernel code by means of tables, and owns the 30-byte
// register image that code works on. The constructor passes the layout and rules down, then binds
// its own buffers, so that base and derived class edit the same bytes. Segment ports are answered
// from that image instead of the chip, which keeps them in step with the address translation in
// both directions.
constexpr uint32_t kMemorySize = 0x100000;

// Each row gives a name, a size in bytes and an image offset. Single letters share bytes with
// their pairs: BC lies at 16, low byte first, so C is 16 and B is 17. The null name ends the
// table.
const RegisterEntry kRegisters[] = {
    {"A", 1, 19},  {"BC ", 2, 16}, {"DE", 2, 14},  {"HL", 2, 12},  {"A'", 1, 11},   {"BC'", 2, 8},
    {"DE'", 2, 6}, {"HL'", 2, 4},  {"IX", 2, 2},   {"IY", 2, 0},   {"SP", 2, 21},   {"XPC", 1, 29},
    {"PC", 2, 23}, {"SSZ", 1, 28}, {"DSG", 1, 27}, {"SSG", 1, 26}, {"B", 1, 17},    {"C", 1, 16},
    {"D", 1, 15},  {"E", 1, 14},   {"H", 1, 13},   {"L", 1, 12},   {"B'", 1, 9},    {"C'", 1, 8},
    {"D'", 1, 7},  {"E'", 1, 6},   {"H'", 1, 5},   {"L'", 1, 4},   {nullptr, 0, 0},
};

// Each row gives a name, an image offset, the lowest bit and a mask; IP takes two bits, hence 3.
const FlagEntry kFlags[] = {
    {"S ", 18, 7, 1}, {"Z ", 18, 6, 1}, {"H ", 18, 4, 1}, {"V ", 18, 2, 1}, {"N ", 18, 1, 1},
    {"C ", 18, 0, 1}, {"S'", 10, 7, 1}, {"Z'", 10, 6, 1}, {"H'", 10, 4, 1}, {"V'", 10, 2, 1},
    {"N'", 10, 1, 1}, {"C'", 10, 0, 1}, {"IP", 20, 0, 3},
};

// These offsets must agree with kRegisters, as both describe the same image.
const RabbitImageLayout kLayout = {
    .size = 30,
    .ix = 2,
    .sp = 21,
    .pc = 23,
    .ip = 20,
    .segSize = 28,
    .stackSeg = 26,
    .dataSeg = 27,
    .xpc = 29,
    .wideSegments = false,
    .physicalMask = 0,
};

const RabbitKernelRules kRules = {
    .blockAtEndInKernel = true,
    .writePiece = 0,
    .registerWords = "change registerBytes",
    .refusalAnswersBox = false,
    .settingSuffix = "",
    .imageSuffix = "",
    .statusWait = 20,
    .dtrMarkNumeric = false,
    .cancelIsClosing = false,
    .memorySize = kMemorySize,
    .fillNeedsAnswer = false,
};

}  // namespace

InterfaceRabbit::InterfaceRabbit(TargetHost* owner)
    : RabbitKernelInterface(owner, kLayout, kRules) {
    // Indexes into kRegisters, to be changed along with its order: row 12 is PC and row 10 is SP.
    pcIndex = 12;
    spIndex = 10;
    registerCount = 16;
    registerTable = kRegisters;
    flagCount = 13;
    flagTable = kFlags;
    BindImages(registerImage, previousImage, &backStepRing[0][0]);
}

InterfaceRabbit::~InterfaceRabbit() = default;

// The segment registers of the stopped program are those of its register image.
uint16_t InterfaceRabbit::ReadInternalIO(uint16_t port) {
    // Ports 0x11 to 0x13 lie in image order at 26 to 28: stack segment, data segment, segment
    // size.
    if (port >= 0x11 && port <= 0x13) return registerImage[26 + (port - 0x11)];
    return RabbitKernelInterface::ReadInternalIO(port);
}

bool InterfaceRabbit::WriteInternalIO(uint16_t port, uint8_t value) {
    if (port >= 0x11 && port <= 0x13) {
        registerImage[26 + (port - 0x11)] = value;
        WriteRegisters();
        if (debugger) debugger->Update(0x2);
        return false;
    }
    return RabbitKernelInterface::WriteInternalIO(port, value);
}

// Undoes LogicalToPhysical and returns true when no segment shows the address. With XPC at 0x10
// the window starts at 0x1E000, so physical 0x1E100 gives 0xE100. A null logical just asks whether
// the address is mapped.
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
        // The stack segment ends where the XPC window begins, so a boundary of 0xD000 leaves it
        // 0x1000 bytes.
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

// Reads two bytes whatever the register's size, so a one-byte register brings its neighbour in the
// high half; the table's size tells how much counts. The last image byte gets a zero high half.
uint16_t InterfaceRabbit::GetRegister(int index) {
    if (index < 0 || index >= 28) return 0;
    uint32_t offset = kRegisters[index].offset;
    return static_cast<uint16_t>(registerImage[offset] |
                                 (offset + 1 < 30 ? registerImage[offset + 1] << 8 : 0));
}

bool InterfaceRabbit::ResetTargetState() {
    // With all three segments zero, logical addresses map to themselves. The image must be set
    // before ResetIOPorts, which sends it.
    registerImage[26] = registerImage[27] = registerImage[29] = 0;
    registerImage[28] = 0xFF;
    registerImage[20] = 2;
    registerImage[25] = 0;
    ResetIOPorts();
    return false;
}
