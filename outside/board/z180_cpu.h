#pragma once
// An instruction-set simulator of the Z80 and the Z180 for the simulated boards: every documented
// Z80 instruction with its flags (the two undocumented flag bits 3 and 5 follow the result, as on
// a Z80), and as a Z180 that processor's additions (MLT, TST, TSTIO, IN0, OUT0, OTIM, OTDM and
// their repeats, SLP) and its MMU (CBAR, CBR, BBR in internal I/O 38h-3Ah, relocated by ICR).
// A Z80 also takes the undocumented forms code generators use (the index registers' halves, SLL,
// the indexed CB forms that copy into a register); a Z180 traps on them, and so on any opcode it
// lacks: step() then answers false and leaves the program counter at the instruction.
// A Z80 board may bank a window of its 64K: a byte written to the bank port selects bank n of
// bankSize bytes at physical 10000h + (n - 1) * bankSize (0 selects none).
// No interrupts, no peripherals; HALT and SLP stop the processor until reset. Each instruction
// run adds its clock cycles from the instruction-set description's table of the model (taken or
// not, with the repeats of a block instruction); the undocumented forms add none.
#include <cstdint>
#include <functional>
#include <vector>

#include "isa/isa.h"

namespace board {

class Z180Cpu {
public:
    static constexpr uint8_t kFlagS = 0x80, kFlagZ = 0x40, kFlagY = 0x20, kFlagH = 0x10,
                             kFlagX = 0x08, kFlagPV = 0x04, kFlagN = 0x02, kFlagC = 0x01;
    static constexpr uint32_t kMemorySize = 0x100000;

    enum class Model { Z80, Z180 };

    struct Bank {
        uint8_t a = 0xFF, f = 0xFF, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0;
    };

    explicit Z180Cpu(Model model = Model::Z180);

    // Every byte of physical memory holds `fill`, the I/O spaces hold 0, the registers are as
    // after a reset.
    void reset(uint8_t fill);
    // Only the registers, the MMU and the bank selection; memory and I/O keep their contents.
    void resetRegisters();

    std::vector<uint8_t>& memory() { return memory_; }
    const std::vector<uint8_t>& memory() const { return memory_; }

    // Executes one instruction with its prefixes (a block instruction with its repeats). False
    // when the processor lacks the opcode.
    bool step();

    uint32_t physical(uint16_t logical) const;

    // The I/O spaces as IN and OUT reach them (port: the 16 address lines).
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);

    Model model;
    Bank main, alt;
    uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
    uint8_t i = 0, r = 0, im = 0;
    bool iff1 = false, iff2 = false, halted = false;
    // Z180 MMU and the I/O control register that places the internal registers.
    uint8_t cbar = 0xF0, cbr = 0, bbr = 0, icr = 0;
    // Z80 banking (bankSize 0: none).
    uint16_t bankStart = 0, bankSize = 0;
    uint8_t bankPort = 0, currentBank = 0;
    std::vector<uint8_t> internalIo, externalIo;
    // Told of every data access (not of instruction fetches) when set: a physical memory address
    // read (kind 0) or written (1), or an I/O port written (2).
    std::function<void(uint32_t address, int kind)> access;

    // Clock cycles of the instructions run since the registers were reset.
    uint64_t cycles = 0;

    uint16_t af() const { return static_cast<uint16_t>(main.a << 8 | main.f); }
    uint16_t bc() const { return static_cast<uint16_t>(main.b << 8 | main.c); }
    uint16_t de() const { return static_cast<uint16_t>(main.d << 8 | main.e); }
    uint16_t hl() const { return static_cast<uint16_t>(main.h << 8 | main.l); }

private:
    enum class Index { HL, IX, IY };

    uint8_t fetch();
    uint16_t fetch16();
    uint8_t read8(uint16_t address) const {
        uint32_t at = physical(address);
        if (access) access(at, 0);
        return memory_[at];
    }
    void write8(uint16_t address, uint8_t value) {
        uint32_t at = physical(address);
        if (access) access(at, 1);
        memory_[at] = value;
    }
    uint16_t read16(uint16_t address) const;
    void write16(uint16_t address, uint16_t value);
    void push16(uint16_t value);
    uint16_t pop16();

    uint8_t reg(int index);  // 6: the memory operand
    void setReg(int index, uint8_t value);
    uint16_t memoryOperand();        // (HL), or (IX+d) / (IY+d) with d fetched once
    uint16_t pair(int index) const;  // 0 BC, 1 DE, 2 HL/IX/IY, 3 SP
    void setPair(int index, uint16_t value);
    uint16_t& indexRegister() { return index_ == Index::IX ? ix : iy; }
    bool condition(int cc) const;

    void alu(int op, uint8_t value);
    uint8_t incDec(uint8_t value, bool decrement);
    uint8_t rotateShift(int op, uint8_t value);
    uint16_t add16(uint16_t a, uint16_t b);
    uint16_t adcSbc16(uint16_t a, uint16_t b, bool subtract);
    void daa();

    bool executeMain(uint8_t op);
    bool executeIndexed(Index index);
    bool executeCb();
    bool executeEd();
    bool executeEdZ180(uint8_t op);
    void blockLoad(int step, bool repeat);
    void blockCompare(int step, bool repeat);
    void blockIn(int step, bool repeat);
    void blockOut(int step, bool repeat);
    void blockOutZ180(int step, bool repeat);

    std::vector<uint8_t> memory_;
    unsigned iterations_ = 0;  // of the block instruction the step ran
    Index index_ = Index::HL;
    bool haveDisplacement_ = false;
    uint16_t operandAddress_ = 0;
};

}  // namespace board
