// The 32-bit routines over pairs of edge values, against results computed on the host.
#include <functional>

#include "tests/compiler/runtime/runtime_driver.h"

namespace runtime_test {
namespace {

// One row for each routine. op always receives (left, right); reversed only changes which of the
// two is pushed and which is loaded into BCDE.
struct Binary {
    const char* routine;
    bool reversed;  // (BCDE) op (pushed) instead of (pushed) op (BCDE)
    std::function<uint32_t(uint32_t, uint32_t)> op;
    bool divides;  // the right operand must not be 0
};

int32_t s(uint32_t v) { return static_cast<int32_t>(v); }

// The caller must not pass b = 0. INT32_MIN / -1 is taken out first because the quotient does not
// fit int32_t and the division would be undefined on the host.
uint32_t sdiv(uint32_t a, uint32_t b) {
    if (s(a) == INT32_MIN && s(b) == -1) return a;  // wraps on the target as in two's complement
    return static_cast<uint32_t>(s(a) / s(b));
}
uint32_t smod(uint32_t a, uint32_t b) {
    // Any remainder by -1 is 0. Returning it here avoids INT32_MIN % -1, which is undefined on the
    // host although its mathematical result is 0.
    if (s(b) == -1) return 0;
    return static_cast<uint32_t>(s(a) % s(b));
}

// The unsigned lambdas wrap modulo 2^32, as the 32-bit registers do. The reversed rows reuse the
// same operation as their plain partners, since the swap happens when the operands are loaded.
const std::vector<Binary>& binaries() {
    static const std::vector<Binary> v = {
        {"ladd", false, [](uint32_t a, uint32_t b) { return a + b; }, false},
        {"lsub", false, [](uint32_t a, uint32_t b) { return a - b; }, false},
        {"lsubr", true, [](uint32_t a, uint32_t b) { return a - b; }, false},
        {"land", false, [](uint32_t a, uint32_t b) { return a & b; }, false},
        {"lor", false, [](uint32_t a, uint32_t b) { return a | b; }, false},
        {"lxor", false, [](uint32_t a, uint32_t b) { return a ^ b; }, false},
        {"ulmlt", false, [](uint32_t a, uint32_t b) { return a * b; }, false},
        {"uldiv", false, [](uint32_t a, uint32_t b) { return a / b; }, true},
        {"uldivr", true, [](uint32_t a, uint32_t b) { return a / b; }, true},
        {"ulmod", false, [](uint32_t a, uint32_t b) { return a % b; }, true},
        {"ulmodr", true, [](uint32_t a, uint32_t b) { return a % b; }, true},
        {"ldiv", false, sdiv, true},
        {"ldivr", true, sdiv, true},
        {"lmod", false, smod, true},
        {"lmodr", true, smod, true},
    };
    return v;
}

// Every routine on every pair of edge values: the result, the stack (the pushed operand is
// gone), IX and IY kept; for the additive routines also Z and the carry or borrow.
class LongTwoOperand : public RuntimeTest, public testing::WithParamInterface<size_t> {};

TEST_P(LongTwoOperand, MatchesTheHost) {
    {
        const Binary& b = binaries()[GetParam()];
        Driver d;
        // Pairs with a zero divisor are skipped for some routines, so the case number no longer
        // follows from the loop positions. Recording each pair as its case is added keeps pairs[i]
        // and d[i] together.
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (uint32_t x : longEdges())
            for (uint32_t y : longEdges()) {
                // The host operation would be undefined for these pairs, so no expected value
                // could be computed. Some zero divisors have a separate test with fixed results.
                if (b.divides && y == 0) continue;
                pairs.push_back({x, y});
                // left operand x, right y; the reversed routine has the left one in BCDE.
                d.add(b.reversed ? pushLong(y) + loadBCDE(x) : pushLong(x) + loadBCDE(y),
                      b.routine);
            }
        ASSERT_NO_FATAL_FAILURE(runDriver(d));
        for (size_t i = 0; i < pairs.size(); ++i) {
            auto [x, y] = pairs[i];
            SCOPED_TRACE(testing::Message() << std::hex << "left 0x" << x << " right 0x" << y);
            EXPECT_EQ(d[i].bcde(), b.op(x, y)) << std::hex << d[i].bcde();
            // pushLong put four bytes on the stack before the call, so SP matches only when the
            // routine has taken them off again.
            EXPECT_EQ(d[i].sp, kStackTop);
            EXPECT_EQ(d[i].ix, kIX);
            EXPECT_EQ(d[i].iy, kIY);
            std::string name = b.routine;
            if (name == "ladd" || name == "lsub" || name == "lsubr") {
                EXPECT_EQ(d[i].zero(), b.op(x, y) == 0);
                // The sum is formed in 64 bits so that the carry is not lost: 0xFFFFFFFF + 1 is
                // 0x100000000, which exceeds the limit. Both subtractions compute x - y with x as
                // the left operand, so x < y is the borrow for lsub and lsubr alike.
                bool carry = name == "ladd" ? uint64_t{x} + y > 0xFFFFFFFFu : x < y;
                EXPECT_EQ(d[i].carry(), carry);
            }
        }
    }
}

// The table is read while tests are being registered, before main starts, which works because it
// is a static inside a function. The routine names become test names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Routines, LongTwoOperand, testing::Range<size_t>(0, binaries().size()),
                         [](const testing::TestParamInfo<size_t>& i) {
                             return std::string(binaries()[i.param].routine);
                         });

// Division by zero is defined on the target: an all-ones quotient and the dividend as remainder.
TEST_F(RuntimeTest, LongDivisionByZeroGivesAllOnesAndTheDividend) {
    Driver d;
    d.add(pushLong(12345) + loadBCDE(0), "uldiv");
    d.add(pushLong(12345) + loadBCDE(0), "ulmod");
    // A negative dividend must come back with its sign, so the signed remainder of -12345 by zero
    // is -12345 itself.
    d.add(pushLong(static_cast<uint32_t>(-12345)) + loadBCDE(0), "lmod");
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    EXPECT_EQ(d[0].bcde(), 0xFFFFFFFFu);
    EXPECT_EQ(d[1].bcde(), 12345u);
    EXPECT_EQ(d[2].bcde(), static_cast<uint32_t>(-12345));
}

// The comparisons leave the flags of an unsigned comparison for the order of their kind and
// keep BCDE.
TEST_F(RuntimeTest, LongComparisonsGiveTheOrderInZeroAndCarry) {
    // less and equal take (left, right) whichever operand is pushed, so a reversed routine has the
    // same predicates as its plain partner.
    struct Compare {
        const char* routine;
        bool reversed;
        std::function<bool(uint32_t, uint32_t)> less, equal;
    };
    const std::vector<Compare> compares = {
        {"lcmp", false, [](uint32_t a, uint32_t b) { return s(a) < s(b); },
         [](uint32_t a, uint32_t b) { return a == b; }},
        {"lcmpr", true, [](uint32_t a, uint32_t b) { return s(a) < s(b); },
         [](uint32_t a, uint32_t b) { return a == b; }},
        {"fpcmp", false, [](uint32_t a, uint32_t b) { return (a & 0xFFFFFF) < (b & 0xFFFFFF); },
         [](uint32_t a, uint32_t b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); }},
        {"fpcmpr", true, [](uint32_t a, uint32_t b) { return (a & 0xFFFFFF) < (b & 0xFFFFFF); },
         [](uint32_t a, uint32_t b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); }},
    };
    std::vector<uint32_t> values = longEdges();
    // For fpcmp this value and the next are equal, because both mask to 0x123456. For lcmp they
    // differ, and 0xAB123456 is the smaller one because its top bit makes it negative.
    values.push_back(0xAB123456);  // far addresses that differ only in the unused high byte
    values.push_back(0x00123456);
    for (const Compare& c : compares) {
        SCOPED_TRACE(c.routine);
        // Each routine gets a driver and a program of its own, so its case numbers start again at
        // 0.
        Driver d;
        for (uint32_t x : values)
            for (uint32_t y : values)
                d.add(c.reversed ? pushLong(y) + loadBCDE(x) : pushLong(x) + loadBCDE(y),
                      c.routine);
        ASSERT_NO_FATAL_FAILURE(runDriver(d));
        size_t i = 0;
        for (uint32_t x : values)
            for (uint32_t y : values) {
                SCOPED_TRACE(testing::Message() << std::hex << "left 0x" << x << " right 0x" << y);
                EXPECT_EQ(d[i].zero(), c.equal(x, y));
                EXPECT_EQ(d[i].carry(), c.less(x, y));
                // BCDE must still hold what the setup loaded: the right operand for the plain
                // routines and the left one for the reversed ones.
                EXPECT_EQ(d[i].bcde(), c.reversed ? x : y);
                EXPECT_EQ(d[i].sp, kStackTop);
                ++i;
            }
    }
}

// One-operand routines and the shifts by a count in A.
TEST_F(RuntimeTest, LongUnaryRoutinesAndShiftsMatchTheHost) {
    struct Unary {
        const char* routine;
        std::function<uint32_t(uint32_t)> op;
    };
    const std::vector<Unary> unaries = {
        {"linc", [](uint32_t a) { return a + 1; }},
        {"ldec", [](uint32_t a) { return a - 1; }},
        {"lnot", [](uint32_t a) { return ~a; }},
        {"lneg", [](uint32_t a) { return 0u - a; }},
    };
    Driver d;
    // HL is no operand of these routines, so it carries a marker that must survive the call. The
    // leading 0 in 0BEEFh makes the assembler read a number and not a name.
    for (const Unary& u : unaries)
        for (uint32_t x : longEdges()) d.add(loadBCDE(x) + "\tld\thl,0BEEFh\n", u.routine);
    // The counts lie around the byte borders at 8, 16 and 24 and the full width at 32. 200 and 255
    // check that the routines take A as an unsigned count and do not reduce it modulo 32.
    const std::vector<unsigned> counts = {0, 1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 200, 255};
    const char* shifts[] = {"lshl", "lshr", "ulshr"};
    for (const char* shift : shifts)
        for (uint32_t x : longEdges())
            for (unsigned n : counts)
                d.add(loadBCDE(x) + "\tld\ta," + std::to_string(n) + "\n\tld\thl,0BEEFh\n", shift);
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    size_t i = 0;
    for (const Unary& u : unaries)
        for (uint32_t x : longEdges()) {
            SCOPED_TRACE(testing::Message() << u.routine << std::hex << " of 0x" << x);
            EXPECT_EQ(d[i].bcde(), u.op(x));
            EXPECT_EQ(d[i].hl, 0xBEEF);
            EXPECT_EQ(d[i].sp, kStackTop);
            ++i;
        }
    for (const char* shift : shifts)
        for (uint32_t x : longEdges())
            for (unsigned n : counts) {
                SCOPED_TRACE(testing::Message()
                             << shift << std::hex << " of 0x" << x << std::dec << " by " << n);
                // A shift by 32 or more is undefined for a 32-bit value on the host, so larger
                // counts are folded into 32 and that case is answered without shifting. For x =
                // 0x80000000 and n = 200, lshl and ulshr want 0 and lshr wants 0xFFFFFFFF.
                unsigned k = n > 32 ? 32 : n;
                uint32_t want;
                std::string name = shift;
                if (name == "lshl")
                    want = k >= 32 ? 0 : x << k;
                else if (name == "ulshr")
                    want = k >= 32 ? 0 : x >> k;
                else
                    want = static_cast<uint32_t>(k >= 32 ? (s(x) < 0 ? -1 : 0) : s(x) >> k);
                EXPECT_EQ(d[i].bcde(), want);
                EXPECT_EQ(d[i].hl, 0xBEEF);
                ++i;
            }
}

}  // namespace
}  // namespace runtime_test
