#pragma once
// Runs a program image on a Rabbit (or Z180) instruction-set simulator and reports what it
// computed: how the run ended, the registers, and the memory ranges the caller asks for. Every
// run is bounded by a step limit and a wall-clock limit.
//
// Two engines:
// - Own: our Rabbit 2000/3000 simulator (rabbit_cpu.h), or for Z180 and Z80 code our Z180/Z80
//   simulator (z180_cpu.h), in process.
// - Ucsim: the console simulator of the sdcc-ucsim package (sz80), driven through its command
//   interface with a command file (load the image, set the entry, break at the stop address, step
//   at most the step limit, dump registers and memory); it is killed after the wall-clock limit.
//   It also runs Z180 code. Version 0.6.4 computes some Rabbit instructions wrongly, which rules
//   it out for checking generated code: ALTD is executed as a no-op (the instruction after it
//   writes the main registers, not the alternate ones), AND HL,DE and OR HL,DE leave S and Z
//   unrelated to the result (the compiler tests a long against zero with OR HL,DE), and LDP with
//   IX or IY is an invalid instruction to it. `altdIsIgnored()` probes the first fault.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

enum class SimCpu { Rabbit2000, Rabbit3000A, Z180, Z80 };
enum class SimEngine { Own, Ucsim };

// A block of bytes at a physical address, for building images in tests.
struct ImageBlock {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

// The Intel HEX text of the blocks (data records of 16 bytes, extended linear address records
// where an address is above 64K, and the end record).
std::string intelHex(const std::vector<ImageBlock>& blocks);

struct MemoryRange {
    uint32_t address = 0;
    uint32_t length = 0;
};

// Addresses: `entry` and `stopAt` are logical (what the program counter holds); `reads` are
// physical, as in the image.
struct SimRequest {
    std::string imageFile;  // Intel HEX image
    SimCpu cpu = SimCpu::Rabbit3000A;
    SimEngine engine = SimEngine::Own;
    uint32_t entry = 0;
    // The run ends when the program counter reaches this address (Rabbit code has no halt
    // instruction: a program ends by reaching its exit address).
    std::optional<uint32_t> stopAt;
    uint64_t stepLimit = 5'000'000;  // instructions, at most 2^31 - 1
    // Wall clock, a backstop only: the step limit bounds a run. A loaded machine running the
    // sanitized build needs a minute for fifty million steps.
    int timeoutSeconds = 240;  // the simulator is killed after it
    // Every byte that the image does not set (in the first 64K with Ucsim) holds this value before
    // the run, so a program that reads memory it never wrote does not see zeros by luck.
    uint8_t fill = 0xA5;
    std::vector<MemoryRange> reads;  // read back after the run, in this order
};

enum class SimEnd {
    ReachedStop,         // the program counter reached stopAt
    Halted,              // a halt instruction (Z180)
    StepLimit,           // the step limit ran out first
    InvalidInstruction,  // an opcode the processor does not have
    TimedOut,            // the wall-clock limit ran out; the simulator was killed
    Failed,              // no simulator, a bad request, or output that could not be read
};

const char* simEndName(SimEnd end);

struct SimRegisters {
    uint8_t a = 0, f = 0;
    uint16_t bc = 0, de = 0, hl = 0, ix = 0, iy = 0, sp = 0;
    uint32_t pc = 0;
};

struct SimResult {
    SimEnd end = SimEnd::Failed;
    std::string message;  // why it failed, or the simulator's own stop text
    SimRegisters registers;
    std::vector<std::vector<uint8_t>> memory;  // one entry per requested range
    uint64_t steps = 0;                        // instructions executed (Own)
    uint64_t ticks = 0;                        // clock cycles the simulator counts

    // Little-endian values in the first read range (or range `range`), at byte offset `offset`.
    uint8_t byte(size_t offset, size_t range = 0) const;
    uint16_t word(size_t offset, size_t range = 0) const;
    uint32_t dword(size_t offset, size_t range = 0) const;
};

// Reads an Intel HEX text (data, end, extended segment and extended linear address records) and
// hands every data byte to `store` with its address. False with a message on a bad record.
bool readIntelHex(const std::string& text, const std::function<void(uint32_t, uint8_t)>& store,
                  std::string& error);

// The full path of the Ucsim simulator program: $ORVANE_SIMULATOR when set, else sz80 in the usual
// program folders; empty when there is none.
std::string findSimulator();

// The text a test prints when it skips because there is no Ucsim simulator.
std::string simulatorMissingText();

SimResult runOnSimulator(const SimRequest& request);

// Runs a two-instruction probe on Ucsim and tells whether it treats ALTD as a no-op.
bool altdIsIgnored();

}  // namespace test_support
