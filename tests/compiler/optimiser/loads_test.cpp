// Register tracking and load elimination as golden text.
#include "opt_fixture.h"

#include <gtest/gtest.h>

namespace pelcor::opt::test {

// The load option stands alone, so jumps in these scripts are neither threaded, shortened nor
// removed, and a difference between input and expected text comes from register tracking. The same
// option also drops an exchange, an or a,0 or a bool hl that would change nothing.
constexpr uint32_t R = kOptLoads;

// A load goes when its register already holds the value, or when the value is overwritten unread;
// a call or ret in between counts as a possible reader. From 0x1205 to 0x1207 two one-byte inc c
// replace a three-byte load, but from 0x12ff to 0x1300 the high byte changes too, which inc c
// cannot do. An inc also needs the flags to be unread afterwards. A store through any address may
// hit any tracked byte, so it ends what registers are known to hold of memory, except for the
// value just stored; known numbers survive, which is why 5 followed by 6 still becomes inc a.
const Golden kLoadCases[] = {
    {"load of a value the register holds", R, "ld a,5 #2\nld b,a\nld a,5 #2\nld (ix+2),a #3\nret\n",
     "ld a,5\nld b,a\nld (ix+2),a\nret\n"},
    {"load from a copy of the destination", R,
     "ld b,a\nld (ix+2),b #3\nld a,b\nld (ix+3),a #3\nret\n",
     "ld b,a\nld (ix+2),b\nld (ix+3),a\nret\n"},
    {"load into the return register stays", R, "ld a,5 #2\nret\n", "ld a,5\nret\n"},
    {"load overwritten before it is read", R, "ld hl,5 #3\nld hl,6 #3\nret\n", "ld hl,6\nret\n"},
    {"load overwritten after a call stays", R, "ld hl,5 #3\ncall _f #3\nld hl,6 #3\nret\n",
     "ld hl,5\ncall _f\nld hl,6\nret\n"},
    {"load of the next number becomes inc", R,
     "ld a,5 #2\nld (ix+2),a #3\nld a,6 #2\nld (ix+3),a #3\nret\n",
     "ld a,5\nld (ix+2),a\ninc a\nld (ix+3),a\nret\n"},
    {"load of the previous number becomes dec", R,
     "ld a,5 #2\nld (ix+2),a #3\nld a,4 #2\nld (ix+3),a #3\nret\n",
     "ld a,5\nld (ix+2),a\ndec a\nld (ix+3),a\nret\n"},
    {"pair load becomes increments of the low half", R,
     "ld bc,0x1205 #3\npush bc\nld bc,0x1207 #3\npush bc\nret\n",
     "ld bc,0x1205\npush bc\ninc c\ninc c\npush bc\nret\n"},
    {"pair load whose high byte changes stays", R,
     "ld bc,0x12ff #3\npush bc\nld bc,0x1300 #3\npush bc\nret\n",
     "ld bc,0x12ff\npush bc\nld bc,0x1300\npush bc\nret\n"},
    // Fault: "inc a" changes the flags that the jump reads; the load does not.
    {"no inc before a flag reader", R,
     "ld a,5 #2\nld (ix+2),a #3\ncp b\nld a,6 #2\njr z,@1\nld (ix+3),a #3\n@1:\nret\n",
     "ld a,5\nld (ix+2),a\ncp b\nld a,6\njr z,@1\nld (ix+3),a\n@1:\nret\n"},
    {"no inc before adc", R,
     "ld a,5 #2\nld (ix+2),a #3\ncp b\nld a,6 #2\nadc a,0 #2\nld (ix+3),a #3\nret\n",
     "ld a,5\nld (ix+2),a\ncp b\nld a,6\nadc a,0\nld (ix+3),a\nret\n"},
    {"byte from a register that holds it", R,
     "ld a,(ix+2) #3\nld e,(ix+2) #3\nld d,0 #2\nadd hl,de\nld (_y),a #3\nret\n",
     "ld a,(ix+2)\nld e,a\nld d,0\nadd hl,de\nld (_y),a\nret\n"},
    {"constant from a register that holds it", R, "ld b,5 #2\nld c,5 #2\npush bc\nret\n",
     "ld b,5\nld c,b\npush bc\nret\n"},
    {"a store forgets what registers hold of memory", R,
     "ld a,(ix+2) #3\nld (hl),b\nld e,(ix+2) #3\nld d,a\npush de\nret\n",
     "ld a,(ix+2)\nld (hl),b\nld e,(ix+2)\nld d,a\npush de\nret\n"},
    {"a stored byte is read back from its register", R,
     "ld (ix-1),a #3\nld a,(ix-1) #3\nld b,(ix-1) #3\npush bc\npush af\nret\n",
     "ld (ix-1),a\nld b,a\npush bc\npush af\nret\n"},
    {"a stored word is read back from its pair", R, "ld (_x),hl #3\nld hl,(_x) #3\npush hl\nret\n",
     "ld (_x),hl\npush hl\nret\n"},
    {"a later store forgets the stored value", R,
     "ld (ix-1),a #3\nld (hl),b\nld a,(ix-1) #3\npush af\nret\n",
     "ld (ix-1),a\nld (hl),b\nld a,(ix-1)\npush af\nret\n"},
    {"a stored byte is not the word at its address", R,
     "ld (ix-2),l #3\nld hl,(ix-2) #3\npush hl\nret\n",
     "ld (ix-2),l\nld hl,(ix-2)\npush hl\nret\n"},
    {"a store through a register that then changes", R,
     "ld (hl),a\ninc hl\nld a,(hl)\npush af\nret\n",
     "ld (hl),a\ninc hl\nld a,(hl)\npush af\nret\n"},
    {"a store of a register into its own address", R, "ld (hl),l\nld a,(hl)\npush af\nret\n",
     "ld (hl),l\nld a,(hl)\npush af\nret\n"},
    {"a store keeps the number a register holds", R,
     "ld a,5 #2\nld (ix-1),a #3\nld a,6 #2\nld (ix-2),a #3\nld b,(ix-1) #3\npush bc\nret\n",
     "ld a,5\nld (ix-1),a\ninc a\nld (ix-2),a\nld b,(ix-1)\npush bc\nret\n"},
    {"a changed address register forgets memory through it", R,
     "ld a,(hl)\ninc hl\nld b,(hl)\npush bc\npush af\nret\n",
     "ld a,(hl)\ninc hl\nld b,(hl)\npush bc\npush af\nret\n"},
    // Fault: the I/O read writes "a"; the later copy from "b" must stay.
    {"a prefixed load forgets its destination", R,
     "ld a,b\nioi ld a,(0x30) #4\nld (ix+2),a #3\nld a,b\nld (ix+3),a #3\nret\n",
     "ld a,b\nioi ld a,(0x30)\nld (ix+2),a\nld a,b\nld (ix+3),a\nret\n"},
    {"two I/O reads both stay", R,
     "ioi ld a,(0x30) #4\nld b,a\nioi ld a,(0x30) #4\nld c,a\npush bc\nret\n",
     "ioi ld a,(0x30)\nld b,a\nioi ld a,(0x30)\nld c,a\npush bc\nret\n"},
    {"exchange after copying hl into de", R, "ld e,l\nld d,h\nex de,hl\npush hl\nret\n",
     "ld e,l\nld d,h\npush hl\nret\n"},
    {"or with zero when the flags are dead", R, "or a,0 #2\nld (ix+2),a #3\nret\n",
     "ld (ix+2),a\nret\n"},
    {"or a,a before a conditional jump stays", R, "or a,a\njr z,@1\nld b,a\n@1:\nret\n",
     "or a,a\njr z,@1\nld b,a\n@1:\nret\n"},
    {"bool of a known 0", R, "ld hl,0 #3\nbool hl\nld (ix+2),l #3\nret\n",
     "ld hl,0\nld (ix+2),l\nret\n"},
    {"knowledge ends at a label", R, "ld a,5 #2\n@1:\nld a,5 #2\nld (ix+2),a #3\njp @1\n",
     "ld a,5\n@1:\nld a,5\nld (ix+2),a\njp @1\n"},
    {"exchange swaps what the pairs hold", R,
     "ld hl,5 #3\nld de,7 #3\nex de,hl\nld de,5 #3\nld hl,7 #3\npush de\npush hl\nret\n",
     "ld hl,5\nld de,7\nex de,hl\npush de\npush hl\nret\n"},
};

// The test body itself is the TEST_P in opt_fixture.cpp, shared with the jump and peephole tables.
// The prefix Loads tells these instances apart from theirs and can be used to filter for them.
INSTANTIATE_TEST_SUITE_P(Loads, GoldenText, ::testing::ValuesIn(kLoadCases), goldenName);

}  // namespace pelcor::opt::test

namespace pelcor::opt::test {

// A label normally ends all knowledge, as the table shows. A label right after a conditional jump
// to it and an unconditional jump elsewhere is the exception, because it can stay in the block of
// the code above. Both halves of this test use that shape and differ only in whether another jump
// reaches the label.
TEST(OptLoads, LabelJoinedToABlockReachedFromElsewhereForgets) {
    // Label 1 follows two jumps, the first of which targets it, so it stays in the block; a
    // third jump from another place reaches it with "a" unknown.
    const char* in =
        "ld a,5 #2\n"
        "jr z,@1\n"
        "jp @2\n"
        "@1:\n"
        "ld a,5 #2\n"
        "ld (ix+2),a #3\n"
        "@2:\n"
        "ld a,7 #2\n"
        "jp @1\n";
    // Nothing may change here. The last jump arrives at label 1 with 7 in a, so without the second
    // ld a,5 the store to (ix+2) would write 7 instead of 5 on that path.
    EXPECT_EQ(optimise(in, kOptLoads),
              "ld a,5\njr z,@1\njp @2\n@1:\nld a,5\nld (ix+2),a\n@2:\nld a,7\njp @1\n");
    // With the first jump as the only way in, the second load goes.
    const char* single =
        "ld a,5 #2\n"
        "jr z,@1\n"
        "jp @2\n"
        "@1:\n"
        "ld a,5 #2\n"
        "ld (ix+2),a #3\n"
        "@2:\n"
        "ret\n";
    // The unconditional jp @2 keeps code from falling into label 1, so the label is reached only
    // through jr z,@1, where a still holds 5 from the first line. The load after the label is then
    // redundant, while the store that uses the register has to stay.
    EXPECT_EQ(optimise(single, kOptLoads), "ld a,5\njr z,@1\njp @2\n@1:\nld (ix+2),a\n@2:\nret\n");
}

}  // namespace pelcor::opt::test
