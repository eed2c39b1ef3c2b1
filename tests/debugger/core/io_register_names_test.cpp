/*
 * Checks the lookup of I/O register names in both directions, from address to name and from text
 * to address, for several Rabbit sets and the Z180. Single cases probe the edges of the tables,
 * and counts over address ranges catch a lost or extra name that no case looks at. An address
 * without a register must give an empty string, not null, since the counting loop dereferences the
 * result.
 */
#include "debugger/core/io_register_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using S = IORegisterSet;

TEST(IORegisterNames, NameOfAnAddress) {
    struct Case {
        S set;
        uint16_t address;
        const char* name;
    };
    // The sets must not be mixed up: 0x200 is NADR on the Rabbit 4000 but NBDR on the Rabbit 5000.
    // Neighbours such as 0x431 and 0x432, or 0x51F and 0x520, pin where a table ends.
    const std::vector<Case> cases = {
        {S::Rabbit2000, 0x0E, "GOCR"},
        {S::Rabbit2000, 0x00, "GCSR"},
        {S::Rabbit2000, 0xF5, "SDER"},
        {S::Rabbit2000, 0x1A, ""},
        {S::Rabbit2000, 0x100, ""},
        {S::Rabbit2000, 0x0C, "BDCR"},
        {S::Z180, 0x11, ""},
        {S::Z180, 0x3F, "ICR"},
        {S::Z180, 0x00, "CNTLA0"},
        {S::Z180, 0x40, ""},
        {S::Rabbit4000, 0x0E, "GOCR"},
        {S::Rabbit4000, 0x1C, "BDCR"},
        {S::Rabbit4000, 0x200, "NADR"},
        {S::Rabbit4000, 0x226, "NAMFR"},
        {S::Rabbit4000, 0x240, ""},
        {S::Rabbit4000, 0x430, "ENPR"},
        {S::Rabbit4000, 0x431, "NCWR"},
        {S::Rabbit4000, 0x432, ""},
        {S::Rabbit4000, 0x51F, "TCR3HR"},
        {S::Rabbit4000, 0x520, ""},
        {S::Rabbit4000, 0x822, "A2CR"},
        {S::Rabbit4000, 0x827, ""},
        {S::Rabbit5000, 0x1FE, "D7LA2R"},
        {S::Rabbit5000, 0x200, "NBDR"},
        {S::Rabbit5000, 0x203, ""},
        {S::Rabbit5000, 0x246, "NBG2RNBG1R"},
        {S::Rabbit5000, 0x264, "NBSA5R"},
        {S::Rabbit5000, 0x431, "NCWR"},
        {S::Rabbit5000, 0x500, "TCCSR"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ioRegisterName(c.set, c.address), c.name)
            << static_cast<int>(c.set) << " " << std::hex << c.address;
}

TEST(IORegisterNames, EveryTableHasItsNames) {
    struct Range {
        S set;
        int from, to, named;
    };
    // The upper bound is exclusive, and named is the number of addresses in the range that have a
    // name.
    for (const Range& r : std::vector<Range>{{S::Rabbit2000, 0, 0x100, 160},
                                             {S::Rabbit4000, 0, 0x268, 416},
                                             {S::Rabbit5000, 0, 0x267, 441},
                                             {S::Rabbit4000, 0x500, 0x520, 20},
                                             {S::Rabbit4000, 0x800, 0x828, 15},
                                             {S::Z180, 0, 0x100, 56}}) {
        int named = 0;
        for (int a = r.from; a < r.to; ++a)
            named += *ioRegisterName(r.set, static_cast<uint16_t>(a)) != 0;
        EXPECT_EQ(named, r.named) << static_cast<int>(r.set) << " from " << r.from;
    }
    int readable = 0;
    // The counter is an int because a uint16_t would wrap from 0xFFFF to 0 and the loop would not
    // end.
    for (int a = 0; a < 0x10000; ++a)
        readable += isReadableRabbitRegister(static_cast<uint16_t>(a));
    EXPECT_EQ(readable, 58);
    EXPECT_TRUE(isReadableRabbitRegister(0x00));
    EXPECT_FALSE(isReadableRabbitRegister(0x0E));
}

TEST(IORegisterNames, SearchAtTheStartOfAText) {
    struct Case {
        S set;
        const char* text;
        bool found;
        uint16_t address;
        size_t consumed;
    };
    // Case is ignored, and a match moves the text pointer just past the name: "GOCR, 0x10"
    // consumes 4 characters and leaves the comma. A letter right after the name prevents the
    // match, as in "GCM0RX", while the underscore in "GCM0R_" does not.
    const std::vector<Case> cases = {
        {S::Rabbit2000, "tacr", true, 0xA4, 4},
        {S::Rabbit2000, "GOCR, 0x10", true, 0x0E, 4},
        {S::Rabbit2000, "GCM0RX", false, 0, 0},
        {S::Rabbit2000, "GCM0R_", true, 0x0A, 5},
        {S::Rabbit2000, "0x10", false, 0, 0},
        {S::Rabbit2000, "", false, 0, 0},
        {S::Rabbit4000, "bdcr", true, 0x0C, 4},  // the first of two equal names
        {S::Rabbit4000, "ncwr+1", true, 0x431, 4},
        {S::Rabbit4000, "A2CR", true, 0x822, 4},
        {S::Rabbit4000, "NBDR", false, 0, 0},
        {S::Rabbit5000, "NBDR", true, 0x200, 4},
        {S::Rabbit5000, "nbcf0r", true, 0x240, 6},
        {S::Z180, "cntla1 3", true, 0x01, 6},
        {S::Z180, "GOCR", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both start afresh for each case, so a failed search must leave the pointer at the start
        // of the text and the address at 0.
        const char* p = c.text;
        uint16_t address = 0;
        EXPECT_EQ(findIORegister(c.set, p, address), c.found);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(static_cast<size_t>(p - c.text), c.consumed);
    }
}

}  // namespace
