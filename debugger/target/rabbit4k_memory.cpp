// The Rabbit 4000 interface: construction, memory, I/O and registers with the Rabbit 4000 MMU
// (24-bit physical addresses, 12-bit segment registers and XPC).
#include <algorithm>
#include <cstring>

#include "debugger/target/interface_rabbit4k.h"
#include "debugger/target/kernel_commands.h"
#include "debugger/target/target_host.h"

namespace {

// Describes the Rabbit 4000 to the shared kernel interface and translates its addresses. The
// constructor hands the layout and rules to the base class, then binds the register and flag
// tables, the images and the board list. The tables and the layout hold byte offsets into
// registerImage, so they must agree with one another. PhysicalToLogical and ResetTargetState work
// on that same image, which holds the segment registers that decide the mapping.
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
// Entries give name, size in bytes and offset, low byte first: BC is at 20, so C is 20 and B is
// 21. The constructor refers to entries by position, so an insertion has to be matched there.
static_assert(sizeof kRegisters / sizeof kRegisters[0] == 37);

// Each entry gives name, byte offset, lowest bit and mask. Offset 22 is F, just below A at 23, and
// IP takes the two low bits of its byte.
const FlagEntry kFlags[] = {
    {"S ", 22, 7, 1}, {"Z ", 22, 6, 1}, {"H ", 22, 4, 1}, {"V ", 22, 2, 1}, {"N ", 22, 1, 1},
    {"C ", 22, 0, 1}, {"S'", 12, 7, 1}, {"Z'", 12, 6, 1}, {"H'", 12, 4, 1}, {"V'", 12, 2, 1},
    {"N'", 12, 1, 1}, {"C'", 12, 0, 1}, {"IP", 56, 0, 3},
};

constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr uint32_t kMemorySize = 0x1000000;

using I = InterfaceRabbit4k;

const RabbitImageLayout kLayout = {
    .size = I::kImageSize,
    .ix = I::kIX,
    .sp = I::kSP,
    .pc = I::kPC,
    .ip = I::kIP,
    .segSize = I::kSegSize,
    .stackSeg = I::kStackSeg,
    .dataSeg = I::kDataSeg,
    .xpc = I::kXPC,
    .wideSegments = true,
    .physicalMask = kAddressMask,
};

const RabbitKernelRules kRules = {
    .blockAtEndInKernel = false,
    // A block command carries a 16-bit count.
    .writePiece = 0x8000,
    .registerWords = "change registers",
    .refusalAnswersBox = true,
    .settingSuffix = "4k",
    .imageSuffix = "_4K",
    .statusWait = 200,
    .dtrMarkNumeric = true,
    .cancelIsClosing = true,
    .memorySize = kMemorySize,
    .fillNeedsAnswer = true,
};

}  // namespace

InterfaceRabbit4k::InterfaceRabbit4k(TargetHost* owner)
    : RabbitKernelInterface(owner, kLayout, kRules) {
    targetAddressFormat.instructionWindow = 8;
    targetAddressFormat.addressDigits = 6;
    targetAddressFormat.addressFormat = "%6.6X";
    targetAddressFormat.logicalMask = 0xFFFF;
    targetAddressFormat.physicalMask = kAddressMask;
    targetAddressFormat.physicalSize = kMemorySize;
    registerTable = kRegisters;
    // Counts the entries from A to PC; the single-byte halves from B onward follow outside this
    // count. SP is entry 21 and PC entry 23, counted from 0.
    registerCount = 24;
    flagTable = kFlags;
    flagCount = 13;
    pcIndex = 23;
    spIndex = 21;
    BindImages(registerImage, previousImage, &backStepRing[0][0]);
    boardList = std::make_unique<BoardConfig>();
    boardList->Load();
}

InterfaceRabbit4k::~InterfaceRabbit4k() = default;

uint32_t InterfaceRabbit4k::Long(int offset) const {
    // The high word is widened before the shift, so a value of 0x8000 or more cannot run into the
    // sign of an int. HL 0x1234 with JK 0x0001 reads as 0x00011234.
    return Word(offset) | uint32_t{Word(offset + 2)} << 16;
}

// Returns false when an address was found and true when no segment shows it; logical may be null
// to ask just that. The order of the tests decides which address wins when several segments show
// the same memory.
bool InterfaceRabbit4k::PhysicalToLogical(uint32_t physical, uint16_t* logical) {
    uint32_t segsize = registerImage[kSegSize];
    // The high nibble holds the stack boundary and the low nibble the data boundary, in 4 KB
    // steps: 0xD6 gives 0xD000 and 0x6000.
    uint32_t stackBoundary = (segsize & 0xF0) * 0x100, dataBoundary = (segsize & 0x0F) * 0x1000;
    physical &= kAddressMask;
    // Subtracts modulo 24 bits, so a segment that wraps past the top of memory still works, and an
    // address below the base becomes a large number that the range tests reject.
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
        // With the data segment at 0x7A, physical 0x80100 less 0x7A000 is 0x6100, a hit if the
        // data boundary is 0x6000 or lower and the top lies above it.
        uint32_t l = offsetFrom(Word(kDataSeg) * 0x1000u);
        if (l >= dataBoundary && l < dataTop) return answer(l);
    }
    // The root segment.
    if (physical < std::min(dataBoundary, dataTop)) return answer(physical);
    return true;
}

bool InterfaceRabbit4k::ResetTargetState() {
    PutWord(kStackSeg, 0);
    PutWord(kDataSeg, 0);
    registerImage[kSegSize] = 0xFF;
    PutWord(kXPC, 0x0FF2);
    PutWord(kSP, 0xE000);
    registerImage[kIP] = 2;
    registerImage[kIIR] = 0;
    // The lines above change just the host's image; the result is that of the port reset.
    return ResetIOPorts();
}
