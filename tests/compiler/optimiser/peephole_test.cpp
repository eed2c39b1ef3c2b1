// Peephole groups as golden text; each case ends with code that makes the rewritten registers
// dead, or shows why the rewrite must not happen.
#include "opt_fixture.h"

#include <gtest/gtest.h>

namespace pelcor::opt::test {

// Only the peephole option is set, so leftovers that other passes would remove stay visible in the
// expected text. In the case of g9 with a jump, jr z,@1 still stands right before its own label,
// and the jp nz,@1 that g2 creates is not shortened to jr. That g2 jump skips the high byte unless
// the low byte wraps: 0x12ff becomes 0x1200 after the first inc, zero is set, and the second inc
// gives 0x1300. The sequence leaves other flags than the original code, so it is used only where
// nothing reads them.
constexpr uint32_t P = kOptPeephole;

// A rewrite that stops setting a register or the flags needs them overwritten before they are
// read, and ret, a jump or a call counts as a reader. The closing ld a,0 frees a, while cp 1, xor
// a or or a,a frees the flags. For set and res the mask must name a single bit: 0x08 is bit 3,
// 0xf7 is everything but bit 3, and 0x0c has two bits, so it stays. Folding inc hl into ld de,4
// gives the same sum in hl but leaves 5 in de, so de must be dead.
const Golden kPeepholeCases[] = {
    {"g0 store of a constant", P, "ld a,5 #2\nld hl,_x #3\nld (hl),a\nld a,(ix+2) #3\nret\n",
     "ld hl,_x\nld (hl),5\nld a,(ix+2)\nret\n"},
    // Fault: "l" is overwritten by the address, so the store writes the address's low byte.
    {"g0 register that is part of the address", P,
     "ld l,5 #2\nld hl,_x #3\nld (hl),l\nld l,(ix+2) #3\nret\n",
     "ld l,5\nld hl,_x\nld (hl),l\nld l,(ix+2)\nret\n"},
    {"g0 register still read", P, "ld a,5 #2\nld hl,_x #3\nld (hl),a\nret\n",
     "ld a,5\nld hl,_x\nld (hl),a\nret\n"},
    {"g1 store through a loaded address", P,
     "ld a,7 #2\nld l,(ix+2) #3\nld h,(ix+3) #3\nld (hl),a\nld a,b\nret\n",
     "ld l,(ix+2)\nld h,(ix+3)\nld (hl),7\nld a,b\nret\n"},
    // Fault: the stored "h" is the address's high byte, not 7.
    {"g1 stored register is h", P,
     "ld h,7 #2\nld l,(ix+2) #3\nld h,(ix+3) #3\nld (hl),h\nld hl,0 #3\nret\n",
     "ld h,7\nld l,(ix+2)\nld h,(ix+3)\nld (hl),h\nld hl,0\nret\n"},
    {"g1 address built from the stored register", P,
     "ld a,7 #2\nld l,a\nld h,0 #2\nld (hl),a\nld a,b\nret\n",
     "ld a,7\nld l,a\nld h,0\nld (hl),a\nld a,b\nret\n"},
    {"g2 word increment of a frame variable", P,
     "ld l,(ix-2) #3\nld h,(ix-1) #3\ninc hl\nld (ix-2),l #3\nld (ix-1),h #3\nld hl,0 #3\n"
     "or a,a\nret\n",
     "inc (ix-2)\njp nz,@1\ninc (ix-1)\n@1:\nld hl,0\nor a,a\nret\n"},
    {"g2 flags read afterwards", P,
     "ld l,(ix-2) #3\nld h,(ix-1) #3\ninc hl\nld (ix-2),l #3\nld (ix-1),h #3\nld hl,0 #3\n"
     "adc a,0 #2\nret\n",
     "ld l,(ix-2)\nld h,(ix-1)\ninc hl\nld (ix-2),l\nld (ix-1),h\nld hl,0\nadc a,0\nret\n"},
    {"g3 increment of a frame byte", P, "ld a,(ix+4) #3\ninc a\nld (ix+4),a #3\nld a,0 #2\nret\n",
     "inc (ix+4)\nld a,0\nret\n"},
    {"g4 increment through hl", P, "ld b,(hl)\ninc b\nld (hl),b\nld b,0 #2\nret\n",
     "inc (hl)\nld b,0\nret\n"},
    {"g4 register that is part of the address", P, "ld l,(hl)\ninc l\nld (hl),l\nld hl,0 #3\nret\n",
     "ld l,(hl)\ninc l\nld (hl),l\nld hl,0\nret\n"},
    {"g5 two exchanges", P, "ex de,hl\nex de,hl\nret\n", "ret\n"},
    {"g6 decrement of a frame byte", P, "ld c,(ix-1) #3\ndec c\nld (ix-1),c #3\nld c,0 #2\nret\n",
     "dec (ix-1)\nld c,0\nret\n"},
    {"g7 decrement through hl", P, "ld a,(hl)\ndec a\nld (hl),a\nld a,0 #2\nret\n",
     "dec (hl)\nld a,0\nret\n"},
    {"g8 constant split into bytes", P, "ld hl,0x1234 #3\nld c,l\nld b,h\nld hl,0 #3\nret\n",
     "ld c,low 0x1234\nld b,high 0x1234\nld hl,0\nret\n"},
    {"g8 hl still read", P, "ld hl,0x1234 #3\nld c,l\nld b,h\nret\n",
     "ld hl,0x1234\nld c,l\nld b,h\nret\n"},
    {"g9 constant stored to the frame", P, "ld a,5 #2\nld (ix+2),a #3\nld a,0 #2\nret\n",
     "ld (ix+2),5\nld a,0\nret\n"},
    {"g9 register read at a jump", P, "ld a,5 #2\nld (ix+2),a #3\njr z,@1\n@1:\nret\n",
     "ld a,5\nld (ix+2),a\njr z,@1\n@1:\nret\n"},
    {"g10 two additions folded", P,
     "ld de,_x #3\nadd hl,de\nld de,4 #3\nadd hl,de\nld de,0 #3\nxor a\nret\n",
     "ld de,_x+4\nadd hl,de\nld de,0\nxor a\nret\n"},
    {"g10 first load from memory", P,
     "ld de,(_x) #4\nadd hl,de\nld de,4 #3\nadd hl,de\nld de,0 #3\nxor a\nret\n",
     "ld de,(_x)\nadd hl,de\nld de,4\nadd hl,de\nld de,0\nxor a\nret\n"},
    {"g11 or after and", P, "and a,0x0f #2\nor a,a\nret\n", "and a,0x0f\nret\n"},
    {"g12 or after or", P, "or a,b\nor a,a\nret\n", "or a,b\nret\n"},
    {"g13 load folded into add", P, "ld c,(ix+2) #3\nadd a,c\nld c,0 #2\nret\n",
     "add a,(ix+2)\nld c,0\nret\n"},
    {"g13 loading a itself", P, "ld a,c\nadd a,a\nret\n", "ld a,c\nadd a,a\nret\n"},
    {"g14 load folded into sub", P, "ld e,0x10 #2\nsub a,e\nld e,0 #2\nret\n",
     "sub a,0x10\nld e,0\nret\n"},
    {"g15 bit set in a frame byte", P,
     "ld a,(ix+2) #3\nor a,0x08 #2\nld (ix+2),a #3\nld a,0 #2\ncp 1 #2\nret\n",
     "set 3,(ix+2)\nld a,0\ncp 1\nret\n"},
    {"g16 bit reset in a frame byte", P,
     "ld a,(ix+2) #3\nand a,0xf7 #2\nld (ix+2),a #3\nld a,0 #2\ncp 1 #2\nret\n",
     "res 3,(ix+2)\nld a,0\ncp 1\nret\n"},
    {"g15 not a single bit", P,
     "ld a,(ix+2) #3\nor a,0x0c #2\nld (ix+2),a #3\nld a,0 #2\ncp 1 #2\nret\n",
     "ld a,(ix+2)\nor a,0x0c\nld (ix+2),a\nld a,0\ncp 1\nret\n"},
    {"g17 bit set in a static byte", P,
     "ld a,(_x) #3\nor a,0x01 #2\nld (_x),a #3\nld hl,0 #3\nld a,0 #2\ncp 1 #2\nret\n",
     "ld hl,_x\nset 0,(hl)\nld hl,0\nld a,0\ncp 1\nret\n"},
    // The replacement loads hl, which the code after still uses.
    {"g17 hl still read", P,
     "ld a,(_x) #3\nor a,0x01 #2\nld (_x),a #3\nld a,0 #2\ncp 1 #2\nld (hl),a\nret\n",
     "ld a,(_x)\nor a,0x01\nld (_x),a\nld a,0\ncp 1\nld (hl),a\nret\n"},
    {"g18 bit reset in a static byte", P,
     "ld a,(_x) #3\nand a,0xfe #2\nld (_x),a #3\nld hl,0 #3\nld a,0 #2\ncp 1 #2\nret\n",
     "ld hl,_x\nres 0,(hl)\nld hl,0\nld a,0\ncp 1\nret\n"},
    {"g19 increment folded into the addend", P,
     "inc hl\nld de,4 #3\nadd hl,de\nld de,0 #3\nxor a\nret\n",
     "ld de,4+1\nadd hl,de\nld de,0\nxor a\nret\n"},
    // Fault: the addend register ends up one higher.
    {"g19 addend still read", P, "inc hl\nld de,4 #3\nadd hl,de\nld a,e\nret\n",
     "inc hl\nld de,4\nadd hl,de\nld a,e\nret\n"},
    {"g19 hl added to itself", P, "inc hl\nld hl,4 #3\nadd hl,hl\nld de,0 #3\nxor a\nret\n",
     "inc hl\nld hl,4\nadd hl,hl\nld de,0\nxor a\nret\n"},
    {"g20 byte widened", P, "ld a,l\nbool hl\nld l,a\nld a,0 #2\ncp 1 #2\nret\n",
     "ld h,0\nld a,0\ncp 1\nret\n"},
    // Fault: "a" keeps its old value in the replacement.
    {"g20 a still read", P, "ld a,l\nbool hl\nld l,a\nld (ix+2),a #3\nret\n",
     "ld a,l\nbool hl\nld l,a\nld (ix+2),a\nret\n"},
    {"g20 flags still read", P, "ld a,l\nbool hl\nld l,a\nld a,0 #2\njr z,@1\n@1:\nret\n",
     "ld a,l\nbool hl\nld l,a\nld a,0\njr z,@1\n@1:\nret\n"},
    {"g21 and without bool", P, "and hl,de\nbool hl\nld hl,0 #3\ncp 1 #2\nret\n",
     "and hl,de\nld hl,0\ncp 1\nret\n"},
    {"g22 word load into de", P, "ex de,hl\nld hl,(_x) #3\nex de,hl\nret\n", "ld de,(_x)\nret\n"},
    {"a call reads its argument registers", P,
     "ld hl,0x1234 #3\nld c,l\nld b,h\ncall __ccmp## #3\nret\n",
     "ld hl,0x1234\nld c,l\nld b,h\ncall __ccmp##\nret\n"},
    {"prefixed instructions never match", P, "ioi ld a,(0x30) #3\ninc a\nioi ld (0x30),a #3\nret\n",
     "ioi ld a,(0x30)\ninc a\nioi ld (0x30),a\nret\n"},
};

INSTANTIATE_TEST_SUITE_P(Peephole, GoldenText, ::testing::ValuesIn(kPeepholeCases), goldenName);

}  // namespace pelcor::opt::test
