#pragma once
// Drivers for the run-time routines: each case loads the inputs as generated code would, calls a
// routine and stores every register afterwards; the program is assembled, linked with the
// run-time library and run on the simulator, and the registers of each case come back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/rabbit_sim.h"

namespace runtime_test {

// Registers after a case (F: bit 7 sign, bit 6 zero, bit 0 carry).
struct After {
    uint16_t de = 0, bc = 0, hl = 0;
    uint8_t a = 0, f = 0;
    uint16_t ix = 0, iy = 0, sp = 0;
    uint32_t bcde() const { return static_cast<uint32_t>(bc) << 16 | de; }
    bool zero() const { return (f & 0x40) != 0; }
    bool carry() const { return (f & 0x01) != 0; }
    bool sign() const { return (f & 0x80) != 0; }
};

// The stack pointer of every case before its inputs are pushed, and the IX and IY values every
// case starts with.
constexpr uint16_t kStackTop = 0xC000;
constexpr uint16_t kIX = 0x1357, kIY = 0x2468;
constexpr uint32_t kScratch = 0xB000;  // free memory for the cases' own data

class Driver {
public:
    // Assembler lines that load the inputs, then the call of the routine (name without "__").
    void add(const std::string& setup, const std::string& routine);
    // Lines that go after the cases, outside the code that runs (helper functions, data).
    void extra(const std::string& lines) { extra_ += lines; }
    // Memory to read back besides the registers.
    void read(uint32_t address, uint32_t length) { reads_.push_back({address, length}); }

    size_t size() const { return cases_.size(); }
    // Builds and runs the program; false with `failure` set when that did not work.
    bool run(std::string& failure);
    const After& operator[](size_t i) const { return after_[i]; }
    const std::vector<uint8_t>& memory(size_t i) const { return memory_[i]; }

private:
    bool runBatch(size_t first, size_t count, size_t batch, std::string& failure);

    std::vector<std::string> cases_;
    std::string extra_;
    std::vector<test_support::MemoryRange> reads_;
    std::vector<After> after_;
    std::vector<std::vector<uint8_t>> memory_;
};

// Assembler text of loads of a 32-bit value.
std::string pushLong(uint32_t v);  // pushed as generated code pushes BCDE: high word first
std::string loadBCDE(uint32_t v);
std::string hex16(uint32_t v);

// Skips the test, with the reason, when the tools or the library are missing.
std::string missingForRuntimeTests();

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = missingForRuntimeTests();
        if (!missing.empty()) GTEST_SKIP() << missing;
    }
    void runDriver(Driver& d) {
        std::string failure;
        ASSERT_TRUE(d.run(failure)) << failure;
    }
};

// Edge values of each width.
const std::vector<uint32_t>& longEdges();
const std::vector<uint16_t>& wordEdges();
const std::vector<uint8_t>& byteEdges();

}  // namespace runtime_test
