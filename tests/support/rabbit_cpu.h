#pragma once
// An instruction-set simulator of the Rabbit 2000/3000 processor for running test programs:
// the Rabbit 2000 instruction set (the Z80 core as the Rabbit changed it, the Rabbit's own
// instructions, the ALTD, IOI and IOE prefixes), the four flags the Rabbit has (S, Z, LV, C),
// a 1M physical memory behind the memory management unit (SEGSIZE, DATASEG, STACKSEG, XPC), and
// internal and external I/O spaces. No interrupts, no peripherals, no cycle timing.
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class RabbitCpu {
 public:
  static constexpr uint8_t kFlagS = 0x80, kFlagZ = 0x40, kFlagLV = 0x04, kFlagC = 0x01;
  static constexpr uint32_t kMemorySize = 0x100000;

  // Register indices of the 8-bit registers (as in the instruction encoding; 6 is not a register).
  enum Reg8 { B = 0, C = 1, D = 2, E = 3, H = 4, L = 5, A = 7 };

  struct Bank {
    uint8_t a = 0, f = 0, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0;
  };

  RabbitCpu();

  // Every byte of physical memory holds `fill`, the registers are cleared, the MMU is as after a
  // reset (everything below 0xE000 maps to the same physical address).
  void reset(uint8_t fill);
  // Only the registers and the MMU, as reset() leaves them; memory and I/O keep their contents.
  void resetRegisters();

  std::vector<uint8_t>& memory() { return memory_; }
  const std::vector<uint8_t>& memory() const { return memory_; }

  // Executes one instruction (with its prefixes). False when the opcode is not a Rabbit
  // instruction; the program counter then stays at its first byte.
  bool step();

  // Physical address of a logical one, as the MMU maps it now.
  uint32_t physical(uint16_t logical) const;

  Bank main, alt;
  uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
  uint8_t xpc = 0, ip = 0, eir = 0, iir = 0;
  uint8_t segsize = 0xFF, dataseg = 0, stackseg = 0;
  std::vector<uint8_t> internalIo, externalIo;

  uint16_t bc() const { return static_cast<uint16_t>(main.b << 8 | main.c); }
  uint16_t de() const { return static_cast<uint16_t>(main.d << 8 | main.e); }
  uint16_t hl() const { return static_cast<uint16_t>(main.h << 8 | main.l); }

 private:
  enum class Space { Memory, InternalIo, ExternalIo };

  uint8_t fetch();
  uint16_t fetch16();
  uint8_t read8(uint16_t address);
  void write8(uint16_t address, uint8_t value);
  uint16_t read16(uint16_t address);
  void write16(uint16_t address, uint16_t value);
  uint8_t stackRead8(uint16_t address) { return memory_[physical(address)]; }
  void push16(uint16_t value);
  uint16_t pop16();

  uint8_t reg(int index) const;   // reads the main bank
  void setReg(int index, uint8_t value);  // writes the alternate bank after ALTD
  uint16_t pair(int index) const;  // 0 BC, 1 DE, 2 HL (or IX/IY), 3 SP
  void setPair(int index, uint16_t value);
  void setHl(uint16_t value);  // HL itself, also inside a DD or FD instruction
  void setF(uint8_t value);
  uint8_t flags() const { return main.f; }
  bool condition(int cc) const;

  uint8_t alu8(int op, uint8_t a, uint8_t b);
  uint8_t incDec8(uint8_t value, bool decrement);
  uint8_t rotate(int op, uint8_t value);
  uint16_t adc16(uint16_t a, uint16_t b, bool carryIn, bool subtract);
  uint8_t logicFlags8(uint8_t value) const;
  uint8_t logicFlags16(uint16_t value) const;

  bool executeMain(uint8_t op);
  bool executeIndexed(uint8_t prefix);
  bool executeEd();
  bool executeCb(bool indexed, uint16_t address);

  uint16_t& indexRegister() { return useIy_ ? iy : ix; }

  std::vector<uint8_t> memory_;
  bool altd_ = false;
  Space space_ = Space::Memory;
  bool useIndex_ = false, useIy_ = false;  // inside a DD or FD instruction
};

}  // namespace test_support
