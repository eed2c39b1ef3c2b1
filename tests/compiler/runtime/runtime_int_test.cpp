// The 8- and 16-bit routines over edge values, against results computed on the host.
#include "tests/compiler/runtime/runtime_driver.h"

namespace runtime_test {
namespace {

// Reads the same bits as a signed number, so 0xFFFF becomes -1 and 0x8000 becomes -32768.
int16_t s16(uint16_t v) { return static_cast<int16_t>(v); }
int8_t s8(uint8_t v) { return static_cast<int8_t>(v); }

// One assembler line that loads a constant into the named register pair. The tests join several of
// these, so each must end with its own newline.
std::string load(const char* reg, uint32_t v) {
    return std::string("\tld\t") + reg + "," + hex16(v) + "\n";
}

// Quotient in HL, remainder in DE, BC kept; truncation toward zero, the remainder with the
// dividend's sign; a zero divisor gives an all-ones quotient and the dividend.
TEST_F(RuntimeTest, IntDivisionMatchesTheHost) {
    // BC gets a fixed pattern that plays no part in the division, so the check further down can
    // tell whether the routine kept it.
    Driver d;
    for (const char* r : {"uidiv", "idiv"})
        for (uint16_t x : wordEdges())
            for (uint16_t y : wordEdges())
                d.add(load("hl", x) + load("de", y) + load("bc", 0x5AC3), r);
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    size_t i = 0;
    for (const char* r : {"uidiv", "idiv"}) {
        bool sign = std::string(r) == "idiv";
        for (uint16_t x : wordEdges())
            for (uint16_t y : wordEdges()) {
                SCOPED_TRACE(testing::Message() << r << std::hex << " 0x" << x << " / 0x" << y);
                uint16_t q, m;
                // Handled apart because dividing by zero is undefined on the host. A negative
                // dividend of idiv expects 1 instead of all ones: 1 is 0xFFFF negated in 16 bits.
                // The remainder is the dividend unchanged in either case.
                if (y == 0) {
                    q = sign && s16(x) < 0 ? 1 : 0xFFFF;
                    m = x;
                } else if (!sign) {
                    q = x / y;
                    m = x % y;
                } else {
                    q = static_cast<uint16_t>(
                        s16(x) / s16(y));  // int arithmetic: -32768 / -1 wraps to -32768
                    // The operands are promoted to int, so -32768 % -1 is simply 0. A remainder of
                    // -1 is expected in DE as 0xFFFF.
                    m = static_cast<uint16_t>(s16(x) % s16(y));
                }
                EXPECT_EQ(d[i].hl, q);
                EXPECT_EQ(d[i].de, m);
                EXPECT_EQ(d[i].bc, 0x5AC3);
                EXPECT_EQ(d[i].sp, kStackTop);
                ++i;
            }
    }
}

// Quotient in A, remainder in L, BC and DE kept.
TEST_F(RuntimeTest, CharDivisionMatchesTheHost) {
    // The dividend goes in L with 0x42 in H above it, and the divisor in A. A routine that wrongly
    // took all of HL as the dividend would give other quotients.
    Driver d;
    for (const char* r : {"ucdiv", "cdiv"})
        for (uint8_t x : byteEdges())
            for (uint8_t y : byteEdges())
                d.add(load("hl", 0x4200 | x) + "\tld\ta," + std::to_string(y) + "\n" +
                          load("bc", 0x1122) + load("de", 0x3344),
                      r);
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    size_t i = 0;
    for (const char* r : {"ucdiv", "cdiv"}) {
        bool sign = std::string(r) == "cdiv";
        for (uint8_t x : byteEdges())
            for (uint8_t y : byteEdges()) {
                SCOPED_TRACE(testing::Message() << r << " " << int(x) << " / " << int(y));
                uint8_t q, m;
                if (y == 0) {
                    // As in the 16-bit test, a negative dividend over zero expects 1, here 0xFF
                    // negated in 8 bits.
                    q = sign && s8(x) < 0 ? 1 : 0xFF;
                    m = x;
                } else if (!sign) {
                    q = x / y;
                    m = x % y;
                } else {
                    // The division is done in int, so -128 / -1 gives 128, and the cast leaves
                    // 0x80, the wrapped 8-bit result.
                    q = static_cast<uint8_t>(s8(x) / s8(y));
                    m = static_cast<uint8_t>(s8(x) % s8(y));
                }
                EXPECT_EQ(d[i].a, q);
                // Only L is compared; what the routine leaves in H is not checked.
                EXPECT_EQ(d[i].hl & 0xFF, m);
                EXPECT_EQ(d[i].bc, 0x1122);
                EXPECT_EQ(d[i].de, 0x3344);
                ++i;
            }
    }
}

// Right shifts of HL by A, counts beyond 15 included; BC and DE kept.
TEST_F(RuntimeTest, IntRightShiftsMatchTheHost) {
    // The counts surround the byte border at 8 and the word border at 16, and 255 is the largest
    // that A can hold.
    const std::vector<unsigned> counts = {0, 1, 2, 7, 8, 9, 15, 16, 17, 255};
    Driver d;
    for (const char* r : {"uishr", "ishr"})
        for (uint16_t x : wordEdges())
            for (unsigned n : counts)
                d.add(load("hl", x) + "\tld\ta," + std::to_string(n) + "\n" + load("bc", 0x1122) +
                          load("de", 0x3344),
                      r);
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    size_t i = 0;
    for (const char* r : {"uishr", "ishr"})
        for (uint16_t x : wordEdges())
            for (unsigned n : counts) {
                SCOPED_TRACE(testing::Message()
                             << r << std::hex << " 0x" << x << std::dec << " >> " << n);
                // Every count from 16 up shifts out all the bits, so they share one case. This
                // also keeps a count such as 255 away from the host's shift operator, where it
                // would be undefined.
                unsigned k = n > 16 ? 16 : n;
                // For x = 0x8000 and n = 15, ishr wants 0xFFFF and uishr wants 1. From 16 on, ishr
                // wants sixteen copies of the sign bit and uishr wants 0.
                uint16_t want =
                    std::string(r) == "ishr"
                        ? static_cast<uint16_t>(k >= 16 ? (s16(x) < 0 ? -1 : 0) : s16(x) >> k)
                        : static_cast<uint16_t>(k >= 16 ? 0 : x >> k);
                EXPECT_EQ(d[i].hl, want);
                EXPECT_EQ(d[i].bc, 0x1122);
                EXPECT_EQ(d[i].de, 0x3344);
                ++i;
            }
}

// Signed comparisons leave Z for equality and the carry for "less", and change no register.
TEST_F(RuntimeTest, SignedIntAndCharComparisonsGiveTheOrderAndKeepTheRegisters) {
    // A takes no part in icmp, so it is loaded with 77h to show that the comparison leaves it
    // alone.
    Driver d;
    for (uint16_t x : wordEdges())
        for (uint16_t y : wordEdges())
            d.add(load("hl", x) + load("de", y) + load("bc", 0x1122) + "\tld\ta,77h\n", "icmp");
    // ccmp compares A, the left operand, with L. H holds 0x99 so that a change to the upper half
    // of HL would be seen.
    for (uint8_t x : byteEdges())
        for (uint8_t y : byteEdges())
            d.add(load("hl", 0x9900 | y) + load("de", 0x3344) + load("bc", 0x1122) + "\tld\ta," +
                      std::to_string(x) + "\n",
                  "ccmp");
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    size_t i = 0;
    for (uint16_t x : wordEdges())
        for (uint16_t y : wordEdges()) {
            SCOPED_TRACE(testing::Message() << "icmp " << s16(x) << " with " << s16(y));
            EXPECT_EQ(d[i].zero(), x == y);
            // The order is signed: 0xFFFF against 1 must set the carry, because -1 is less than 1,
            // although an unsigned comparison would leave it clear.
            EXPECT_EQ(d[i].carry(), s16(x) < s16(y));
            EXPECT_EQ(d[i].hl, x);
            EXPECT_EQ(d[i].de, y);
            EXPECT_EQ(d[i].bc, 0x1122);
            EXPECT_EQ(d[i].a, 0x77);
            ++i;
        }
    for (uint8_t x : byteEdges())
        for (uint8_t y : byteEdges()) {
            SCOPED_TRACE(testing::Message() << "ccmp " << int(s8(x)) << " with " << int(s8(y)));
            EXPECT_EQ(d[i].zero(), x == y);
            EXPECT_EQ(d[i].carry(), s8(x) < s8(y));
            EXPECT_EQ(d[i].a, x);
            EXPECT_EQ(d[i].hl, 0x9900 | y);
            EXPECT_EQ(d[i].de, 0x3344);
            EXPECT_EQ(d[i].bc, 0x1122);
            ++i;
        }
}

}  // namespace
}  // namespace runtime_test
