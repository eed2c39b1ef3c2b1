#pragma once
// Runs a program image on a Rabbit (or Z180) instruction-set simulator and reports what it
// computed: how the run ended, the registers, and the memory ranges the caller asks for.
//
// The simulator is the console simulator of the sdcc-ucsim package (sz80), driven through its
// command interface with a command file: load the image, set the entry, break at the stop
// address, step at most the step limit, then dump registers and memory. Every run is bounded by
// the step limit and by a wall-clock limit after which the simulator is killed.
//
// Known fault of that simulator (0.6.4): the Rabbit ALTD prefix is executed as a no-op, so an
// instruction prefixed by ALTD writes the main registers instead of the alternate ones.
// `altdIsIgnored()` finds this out at run time, so that tests of code using ALTD can skip.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

enum class SimCpu { Rabbit2000, Rabbit3000A, Z180 };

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

struct SimRequest {
  std::string imageFile;  // Intel HEX image
  SimCpu cpu = SimCpu::Rabbit3000A;
  uint32_t entry = 0;
  // The run ends when the program counter reaches this address (Rabbit code has no halt
  // instruction: a program ends by reaching its exit address).
  std::optional<uint32_t> stopAt;
  uint64_t stepLimit = 5'000'000;  // instructions, at most 2^31 - 1
  int timeoutSeconds = 60;         // wall clock; the simulator is killed after it
  // Every byte of the first 64K that the image does not set holds this value before the run, so a
  // program that reads memory it never wrote does not see zeros by luck.
  uint8_t fill = 0xA5;
  std::vector<MemoryRange> reads;  // read back after the run, in this order
};

enum class SimEnd {
  ReachedStop,         // the program counter reached stopAt
  Halted,              // a halt instruction (Z180)
  StepLimit,           // the step limit ran out first
  InvalidInstruction,  // the simulator met an opcode it does not know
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
  uint64_t ticks = 0;                        // clock cycles the simulator reports

  // Little-endian values in the first read range (or range `range`), at byte offset `offset`.
  uint8_t byte(size_t offset, size_t range = 0) const;
  uint16_t word(size_t offset, size_t range = 0) const;
  uint32_t dword(size_t offset, size_t range = 0) const;
};

// The full path of the simulator program: $ORVANE_SIMULATOR when set, else sz80 in the usual
// program folders; empty when there is none.
std::string findSimulator();

// The text a test prints when it skips because there is no simulator.
std::string simulatorMissingText();

SimResult runOnSimulator(const SimRequest& request);

// Runs a two-instruction probe and tells whether the simulator treats ALTD as a no-op.
bool altdIsIgnored();

}  // namespace test_support
