// The three instruction tables: their sizes, the order of their rows and their flow kinds.
#include <gtest/gtest.h>

#include <cstring>

#include "debugger/target/instruction_set.h"

namespace {

struct Sizes {
    const InstructionSet* set;
    size_t rows;
    std::vector<uint32_t> perLength;
    size_t mnemonics, patterns;
};

}  // namespace

// The Rabbit table also has RET NV and RET V (E0, E8), which the assembler writes: without them
// the listing showed unknown bytes there and a single step ran past the return.
TEST(InstructionSets, HaveTheirRowCountsPerLength) {
    const Sizes sizes[] = {
        {&rabbitInstructionSet(), 918 + 2, {260 + 2, 445, 104, 106, 3}, 69, 75},
        {&rabbit4kInstructionSet(), 1421, {138, 848, 273, 125, 25, 12}, 95, 138},
        {&z180InstructionSet(), 838, {267, 371, 124, 76}, 77, 59},
        {&z80InstructionSet(), 805, {267, 354, 108, 76}, 67, 57},
    };
    for (const Sizes& s : sizes) {
        SCOPED_TRACE(s.set->name);
        EXPECT_EQ(s.set->rows.size(), s.rows);
        ASSERT_EQ(s.set->maxLength(), s.perLength.size());
        for (size_t l = 1; l <= s.perLength.size(); ++l)
            EXPECT_EQ(s.set->groups[l].count, s.perLength[l - 1]) << "length " << l;
        EXPECT_EQ(s.set->mnemonics.size() - 1, s.mnemonics);
        EXPECT_EQ(s.set->patterns.size() - 1, s.patterns);
    }
}
