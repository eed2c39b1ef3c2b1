// The floating-point routines against the host's IEEE single-precision arithmetic, bit for bit
// (any NaN stands for any other).
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "tests/compiler/runtime/runtime_driver.h"

namespace runtime_test {
namespace {

// Reinterprets the bits without converting, so values that compare equal stay distinct: bits(0.0f)
// is 0 while bits(-0.0f) is 0x80000000.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
float fl(uint32_t b) { return std::bit_cast<float>(b); }
// An exponent of all ones is not enough: 0x7F800000 is infinity because its fraction is zero,
// while 0x7FC00000 has a fraction bit set and counts as a NaN. The sign bit plays no part.
bool isNaN(uint32_t b) { return (b & 0x7F800000u) == 0x7F800000u && (b & 0x7FFFFFu) != 0; }

// The tests walk this list once to add cases and again to check them, so its order decides which
// result belongs to which input. Its 28 values give 784 cases for each two-operand routine.
const std::vector<uint32_t>& floatEdges() {
    static const std::vector<uint32_t> v = {
        bits(0.0f),     bits(-0.0f),       bits(1.0f),       bits(-1.0f),     bits(1.5f),
        bits(0.1f),     bits(-2.5f),       bits(3.0f),       bits(1.0f / 3),  bits(3.14159265f),
        bits(65504.0f), bits(16777216.0f), bits(1e10f),      bits(-7.25e-3f), 0x7F7FFFFF,
        0xFF7FFFFF,     0x00800000,        0x80800000,       0x00000001,      0x007FFFFF,
        0x00400000,     0x3F800001,        0x3FFFFFFF,       0x7F800000,      0xFF800000,
        0x7FC00000,     bits(1.0e-20f),    bits(8388607.5f),
    };
    return v;
}

// The host's result for one case; a NaN matches any NaN.
void expectFloat(uint32_t got, uint32_t want) {
    // Only the wanted value selects this branch. A NaN that comes back where a number was wanted
    // still fails below, since its bits cannot equal those of a number.
    if (isNaN(want)) {
        EXPECT_TRUE(isNaN(got)) << std::hex << "0x" << got << " is not a NaN";
        return;
    }
    EXPECT_EQ(got, want) << std::hex << "got 0x" << got << " (" << fl(got) << "), want 0x" << want
                         << " (" << fl(want) << ")";
}

// With reversed set, the left operand is in BCDE and the right one on the stack. op takes (left,
// right) either way, so fsub and fsubr use the same lambda body.
struct FloatBinary {
    const char* routine;
    bool reversed;
    std::function<float(float, float)> op;
};

const std::vector<FloatBinary>& floatBinaries() {
    static const std::vector<FloatBinary> v = {
        {"fadd", false, [](float a, float b) { return a + b; }},
        {"fsub", false, [](float a, float b) { return a - b; }},
        {"fsubr", true, [](float a, float b) { return a - b; }},
        {"fmlt", false, [](float a, float b) { return a * b; }},
        {"fdiv", false, [](float a, float b) { return a / b; }},
        {"fdivr", true, [](float a, float b) { return a / b; }},
    };
    return v;
}

// The parameter is an index into floatBinaries(), so a row added to that table becomes a test of
// its own.
class FloatTwoOperand : public RuntimeTest, public testing::WithParamInterface<size_t> {};

// Every pair of edge values; the result's flags are those of the signed conditions: Z for a
// zero of either sign, else S for its sign.
TEST_P(FloatTwoOperand, MatchesTheHostBitForBit) {
    const FloatBinary& b = floatBinaries()[GetParam()];
    Driver d;
    for (uint32_t x : floatEdges())
        for (uint32_t y : floatEdges())
            d.add(b.reversed ? pushLong(y) + loadBCDE(x) : pushLong(x) + loadBCDE(y), b.routine);
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    // Results are indexed in the order the cases were added, so these loops must nest exactly like
    // those above.
    size_t i = 0;
    for (uint32_t x : floatEdges())
        for (uint32_t y : floatEdges()) {
            SCOPED_TRACE(testing::Message() << b.routine << std::hex << " left 0x" << x << " ("
                                            << fl(x) << ") right 0x" << y << " (" << fl(y) << ")");
            uint32_t want = bits(b.op(fl(x), fl(y)));
            expectFloat(d[i].bcde(), want);
            if (!isNaN(want)) {
                // Masking off bit 31 lets 0x80000000 count as zero. S is not checked for a zero
                // result, and neither flag is checked for a NaN.
                EXPECT_EQ(d[i].zero(), (want & 0x7FFFFFFFu) == 0);
                if ((want & 0x7FFFFFFFu) != 0) {
                    EXPECT_EQ(d[i].sign(), (want >> 31) != 0);
                }
            }
            // The setup pushed four bytes, so SP is back at kStackTop only if the routine removed
            // its stack operand.
            EXPECT_EQ(d[i].sp, kStackTop);
            EXPECT_EQ(d[i].ix, kIX);
            EXPECT_EQ(d[i].iy, kIY);
            ++i;
        }
}

INSTANTIATE_TEST_SUITE_P(Routines, FloatTwoOperand,
                         testing::Range<size_t>(0, floatBinaries().size()),
                         [](const testing::TestParamInfo<size_t>& i) {
                             return std::string(floatBinaries()[i.param].routine);
                         });

// Additions and subtractions that round: halfway cases go to even, carries renormalise, and
// cancellation down to subnormals stays exact.
TEST_F(RuntimeTest, FloatAdditionRoundsToNearestEven) {
    // 16777216 + 1 is a tie that falls back to 16777216, while 16777218 + 1 is a tie that goes up
    // to 16777220, the neighbour with the even significand. 0x3FFFFFFF + 0x34000000 carries into
    // the next exponent and gives exactly 2. 0x00800001 with 0x80800000 leaves the smallest
    // subnormal. Both sums with 0x7F7FFFFF reach infinity, the second one through a tie.
    const std::vector<std::pair<uint32_t, uint32_t>> pairs = {
        {bits(16777216.0f), bits(1.0f)},  {bits(16777218.0f), bits(1.0f)}, {0x3F800000, 0x33800000},
        {0x3F800001, 0x33800000},         {0x3FFFFFFF, 0x34000000},        {0x00800001, 0x80800000},
        {0x00FFFFFF, 0x80800000},         {0x7F7FFFFF, 0x73800000},        {0x7F7FFFFF, 0x73000000},
        {bits(1.0f), bits(-0.99999994f)}, {0x4B7FFFFF, 0x3F000000},        {0x4B7FFFFE, 0x3F000000},
    };
    Driver d;
    for (auto [x, y] : pairs) d.add(pushLong(x) + loadBCDE(y), "fadd");
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "0x" << pairs[i].first << " + 0x" << pairs[i].second);
        expectFloat(d[i].bcde(), bits(fl(pairs[i].first) + fl(pairs[i].second)));
    }
}

// Increments, equality and the conversions from and to integers.
TEST_F(RuntimeTest, FloatIncrementsEqualityAndConversionsMatchTheHost) {
    Driver d;
    for (uint32_t x : floatEdges()) d.add(loadBCDE(x), "finc");
    for (uint32_t x : floatEdges()) d.add(loadBCDE(x), "fdec");
    for (uint32_t x : floatEdges())
        for (uint32_t y : floatEdges()) d.add(pushLong(x) + loadBCDE(y), "fequ");
    for (uint8_t c : byteEdges()) d.add("\tld\ta," + std::to_string(c) + "\n", "ctof");
    for (uint16_t w : wordEdges()) d.add("\tld\tde," + hex16(w) + "\n", "itof");
    for (uint16_t w : wordEdges()) d.add("\tld\tde," + hex16(w) + "\n", "uitof");
    std::vector<uint32_t> longs = longEdges();
    // These need more than 24 significant bits or lie next to such a value. As signed input
    // 0x7FFFFFC0 is halfway between 0x7FFFFF80 and 2^31 and rounds to 2^31; as unsigned input
    // 0xFFFFFF7F is just below a halfway point and rounds down to 0xFFFFFF00.
    for (uint32_t v : {16777217u, 16777219u, 0x7FFFFFC0u, 0x7FFFFF80u, 0xFFFFFF7Fu})
        longs.push_back(v);
    for (uint32_t v : longs) d.add(loadBCDE(v), "ltof");
    for (uint32_t v : longs) d.add(loadBCDE(v), "ultof");
    const std::vector<float> toLong = {
        0.0f,        -0.0f,         0.5f,           -0.5f,         0.99999994f, 1.0f,
        -1.0f,       1.5f,          -1.5f,          2.5f,          123456.789f, -123456.789f,
        16777217.0f, 2147483520.0f, -2147483648.0f, 4294967040.0f, 1e-40f};
    for (float f : toLong) d.add(loadBCDE(bits(f)), "ftol");
    // Infinities, a NaN and 1e20 have no 32-bit result and their conversion is undefined in C++,
    // so they stay out of toLong and are checked against a constant at the end.
    for (uint32_t b : {0x7F800000u, 0xFF800000u, 0x7FC00000u, bits(1e20f)})
        d.add(loadBCDE(b), "ftol");
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    size_t i = 0;
    for (uint32_t x : floatEdges()) {
        SCOPED_TRACE(testing::Message() << "finc " << fl(x));
        expectFloat(d[i++].bcde(), bits(fl(x) + 1.0f));
    }
    for (uint32_t x : floatEdges()) {
        SCOPED_TRACE(testing::Message() << "fdec " << fl(x));
        expectFloat(d[i++].bcde(), bits(fl(x) - 1.0f));
    }
    for (uint32_t x : floatEdges())
        for (uint32_t y : floatEdges()) {
            SCOPED_TRACE(testing::Message() << "fequ " << fl(x) << " " << fl(y));
            // The host's == supplies both special cases: 0.0 equals -0.0 although the bits differ,
            // and a NaN is unequal even to itself.
            EXPECT_EQ(d[i].zero(), fl(x) == fl(y));
            EXPECT_EQ(d[i].bcde(), y);
            EXPECT_EQ(d[i].sp, kStackTop);
            ++i;
        }
    for (uint8_t c : byteEdges())
        expectFloat(d[i++].bcde(), bits(static_cast<float>(static_cast<int8_t>(c))));
    for (uint16_t w : wordEdges())
        expectFloat(d[i++].bcde(), bits(static_cast<float>(static_cast<int16_t>(w))));
    for (uint16_t w : wordEdges()) expectFloat(d[i++].bcde(), bits(static_cast<float>(w)));
    for (uint32_t v : longs) {
        SCOPED_TRACE(testing::Message() << "ltof " << static_cast<int32_t>(v));
        expectFloat(d[i++].bcde(), bits(static_cast<float>(static_cast<int32_t>(v))));
    }
    for (uint32_t v : longs) {
        SCOPED_TRACE(testing::Message() << "ultof " << v);
        expectFloat(d[i++].bcde(), bits(static_cast<float>(v)));
    }
    for (float f : toLong) {
        SCOPED_TRACE(testing::Message() << "ftol " << f);
        // Each cast is used only where C++ defines it: values from 2^31 up do not fit int32_t, and
        // -1.5 does not fit uint32_t. So 4294967040 gives 0xFFFFFF00, and -1.5 truncates to -1,
        // which is 0xFFFFFFFF.
        uint32_t want = f >= 2147483648.0f ? static_cast<uint32_t>(f)
                                           : static_cast<uint32_t>(static_cast<int32_t>(f));
        EXPECT_EQ(d[i++].bcde(), want);
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(d[i++].bcde(), 0x80000000u);
}

}  // namespace
}  // namespace runtime_test
