// Jump optimiser, cross-jumping, jumps around calls and push/pop elimination, as golden text.
#include "opt_fixture.h"

#include <gtest/gtest.h>

namespace pelcor::opt::test {

// Threading, the jump-over-jump, dead-jump, jump-next and return rewrites, and the jump around a
// call set 0x80 beside their own bit; the rows for jr conversion, cross-jumping and push/pop work
// without it. Jump distances run from the first byte of the jump, with jp as three bytes and jr as
// two. Ahead, 3+126=129 is shortened and 130 is not; back, 126 is the limit, because jr counts
// from its own end and 126+2=128. In the chained case the first jump spans 3+3+123+1=130, and
// shortening the second makes that 129. Cross-jumping numbers its new label one above the highest
// in use, here 10 after 9, which 2147483647 leaves no room for.
const Golden kJumpCases[] = {
    {"threading retargets to the final label", kOptThread | 0x80,
     "jp z,@1\nld a,1\nret\n@1:\njp @2\nld b,1\n@2:\nret\n",
     "jp z,@2\nld a,1\nret\njp @2\nld b,1\n@2:\nret\n"},
    {"threading follows a conditional jump of the same condition only", kOptThread | 0x80,
     "jp z,@1\nret\n@1:\njp nz,@2\nld a,1\n@2:\nret\n",
     "jp z,@1\nret\n@1:\njp nz,@2\nld a,1\n@2:\nret\n"},
    {"two jumps that target each other stay", kOptThread | 0x80, "@1:\njp @2\n@2:\njp @1\n",
     "@1:\njp @2\n@2:\njp @1\n"},
    {"conditional jump over a jump", kOptJumpOverJump | 0x80,
     "jp z,@1\njp @2\n@1:\nld a,1\n@2:\nret\n", "jp nz,@2\nld a,1\n@2:\nret\n"},
    {"flags of exactly 0x08 do nothing", kOptJumpOverJump,
     "jp z,@1\njp @2\n@1:\nld a,1\n@2:\nret\n", "jp z,@1\njp @2\n@1:\nld a,1\n@2:\nret\n"},
    {"jump over a jump keeps a referenced label in between", kOptJumpOverJump | 0x80,
     "jp c,@3\njp z,@1\n@3:\njp @2\n@1:\nld a,1\n@2:\nret\n",
     "jp c,@3\njp z,@1\n@3:\njp @2\n@1:\nld a,1\n@2:\nret\n"},
    {"jump after an unconditional jump is dead", kOptDeadJumps | 0x80,
     "jp @1\njp @2\n@1:\nret\n@2:\nret\n", "jp @1\n@1:\nret\nret\n"},
    {"jump to the next instruction", kOptJumpNext | 0x80, "jp z,@1\n@1:\nret\n", "ret\n"},
    {"jump to a return label becomes a return", kOptJumpToReturn | 0x80,
     "jp nz,@1\nld a,1\n@1:\nret\n=complete 1 1\n", "ret nz\nld a,1\n@1:\nret\n"},
    // The completed-label mark alone is not trusted: a frame epilogue is no return.
    {"jump to a label before an epilogue stays", kOptJumpToReturn | 0x80,
     "jp nz,@1\nld a,1\n@1:\nld sp,ix #2\npop ix #2\nret\n=complete 1 1\n",
     "jp nz,@1\nld a,1\n@1:\nld sp,ix\npop ix\nret\n"},
    {"jump to a far return stays (there is no conditional lret)", kOptJumpToReturn | 0x80,
     "jp nz,@1\nld a,1\n@1:\nlret #2\n=complete 1 1\n", "jp nz,@1\nld a,1\n@1:\nlret\n"},
    {"jp 129 bytes ahead becomes jr", kOptJr, "jp @1\nnop #126\n@1:\nret\n",
     "jr @1\nnop\n@1:\nret\n"},
    {"jp 130 bytes ahead stays", kOptJr, "jp @1\nnop #127\n@1:\nret\n", "jp @1\nnop\n@1:\nret\n"},
    {"jp 126 bytes back becomes jr", kOptJr, "@1:\nnop #126\njp @1\n", "@1:\nnop\njr @1\n"},
    {"jp 127 bytes back stays", kOptJr, "@1:\nnop #127\njp @1\n", "@1:\nnop\njp @1\n"},
    {"jp on m has no jr form", kOptJr, "jp m,@1\n@1:\nret\n", "jp m,@1\n@1:\nret\n"},
    {"a shortened jump brings another in range", kOptJr,
     "jp @2\njp @1\nnop #123\n@1:\nret\n@2:\nret\n", "jr @2\njr @1\nnop\n@1:\nret\n@2:\nret\n"},
    {"cross-jumping merges identical tails", kOptCrossJump,
     "jp z,@5\nld a,1\nld b,2\njp @9\n@5:\nld c,3\nld a,1\nld b,2\njp @9\n@9:\nret\n",
     "jp z,@5\njp @10\n@5:\nld c,3\n@10:\nld a,1\nld b,2\njp @9\n@9:\nret\n"},
    {"cross-jumping needs two matching instructions", kOptCrossJump,
     "jp z,@5\nld b,2\njp @9\n@5:\nld c,3\nld b,2\njp @9\n@9:\nret\n",
     "jp z,@5\nld b,2\njp @9\n@5:\nld c,3\nld b,2\njp @9\n@9:\nret\n"},
    {"cross-jumping with no label number left", kOptCrossJump,
     "jp z,@5\nld a,1\nld b,2\njp @2147483647\n@5:\nld c,3\nld a,1\nld b,2\njp @2147483647\n"
     "@2147483647:\nret\n",
     "jp z,@5\nld a,1\nld b,2\njp @2147483647\n@5:\nld c,3\nld a,1\nld b,2\njp @2147483647\n"
     "@2147483647:\nret\n"},
    {"jump around a call becomes a conditional call", kOptCallAround | 0x80,
     "jp z,@1\ncall _f #3\n@1:\nret\n", "call nz,_f\nret\n"},
    {"no jump around a call while the jump optimiser is off", kOptCallAround,
     "jp z,@1\ncall _f #3\n@1:\nret\n", "jp z,@1\ncall _f\n@1:\nret\n"},
    {"a jr pushed out of range by a conditional call goes back to jp", kOptCallAround | 0x80,
     "jr @9\njr z,@1\ncall _f #3\n@1:\nnop #122\n@9:\nret\n", "jp @9\ncall nz,_f\nnop\n@9:\nret\n"},
    {"push/pop around code that keeps the register", kOptPushPop,
     "push hl\nld a,(ix+2) #3\npop hl\nret\n", "ld a,(ix+2)\nret\n"},
    {"push/pop around a call stays", kOptPushPop, "push hl\ncall _f #3\npop hl\nret\n",
     "push hl\ncall _f\npop hl\nret\n"},
    {"push/pop around a change of the register stays", kOptPushPop,
     "push hl\nld hl,5 #3\npop hl\nret\n", "push hl\nld hl,5\npop hl\nret\n"},
    {"push/pop of af around a flag change stays", kOptPushPop, "push af\ncp 3 #2\npop af\nret\n",
     "push af\ncp 3\npop af\nret\n"},
    {"push/pop around a stack access stays", kOptPushPop, "push de\nld hl,(sp+4) #2\npop de\nret\n",
     "push de\nld hl,(sp+4)\npop de\nret\n"},
    {"nested pairs go from the inside out", kOptPushPop,
     "push hl\npush de\nld a,1\npop de\npop hl\nret\n", "ld a,1\nret\n"},
    // The register exchange through the stack: the inner "push de ... pop de" is not a pair.
    {"register exchange through the stack stays", kOptPushPop,
     "push hl\npush de\npop hl\npop de\nret\n", "push hl\npush de\npop hl\npop de\nret\n"},
    {"push/pop around a conditional jump stays", kOptPushPop,
     "push hl\njp z,@1\npop hl\nret\n@1:\npop hl\nret\n",
     "push hl\njp z,@1\npop hl\nret\n@1:\npop hl\nret\n"},
};

// Each row becomes a test of its own, named JumpPasses/GoldenText.Optimised/ plus the row's name
// with underscores for blanks and punctuation. Two rows whose names differ only in punctuation
// would therefore clash, so a new row needs words of its own.
INSTANTIATE_TEST_SUITE_P(JumpPasses, GoldenText, ::testing::ValuesIn(kJumpCases), goldenName);

TEST(OptDriver, AllLettersRunEveryPassButCommonCodeAndCallAround) {
    // -OOA: jump threading, jump-to-next, jr conversion, peephole and load elimination together.
    const char* in =
        "jp z,@1\n"
        "ld a,5 #2\n"
        "ld a,5 #2\n"
        "call _f #3\n"
        "@1:\n"
        "jp @2\n"
        "@2:\n"
        "ex de,hl\n"
        "ex de,hl\n"
        "ret\n";
    // The conditional jump is threaded from label 1 to label 2, which leaves label 1 without a
    // reference, so it goes. The jp @2 then stands right before its target and is dropped. The
    // second ld a,5 repeats what the register holds, the two exchanges cancel out, and the
    // remaining jump is near enough for jr. Label 2 stays because that jump still names it.
    EXPECT_EQ(optimise(in, 0xEFFF), "jr z,@2\nld a,5\ncall _f\n@2:\nret\n");
}

// 0x0F00 sets bits 8 to 11 and leaves the low byte at zero. The script is a jump to the next line,
// which kOptJumpNext with 0x80 would delete together with its label, so seeing both in the output
// shows that no such pass ran.
TEST(OptDriver, LowByteZeroRunsNoJumpPass) {
    EXPECT_EQ(optimise("jp @1\n@1:\nret\n", 0x0F00), "jp @1\n@1:\nret\n");
}

// The size after the .dw line decides how it is fed: with " #2" it enters the code list as an
// instruction, whereas a line that starts with a dot and has no size is added as non-code.
TEST(OptDriver, UnreferencedLabelsAreDroppedAndDataReferencesKeepThem) {
    // Label 3 is named by a jump table line, label 4 by nothing.
    EXPECT_EQ(optimise("@3:\nnop\n@4:\nnop\n.dw @3 #2\n", 0x01), "@3:\nnop\nnop\n.dw @3\n");
}

// The code is built by hand because the script language has no line for the marker.
TEST(OptDriver, MarkerLocksTheMaterialisationJump) {
    Optimizer o;
    o.options = 0xEFFF;
    // The marker goes in directly before the jump it protects. That jump keeps even its long form:
    // label 1 lies only a few bytes ahead, yet the expected text has jp z for it and jr for the
    // unmarked jump after it.
    o.addMaterialiseMarker();
    o.addJump(1, kZ, -1, false);
    o.addJump(2, kAlways, -1, false);
    o.addLabel(1);
    o.addInstruction(1, "\tinc\thl");
    o.addLabel(2);
    o.addInstruction(1, "\tret");
    // Without the lock the pair would turn into one "jp nz": here only the jr conversion runs.
    EXPECT_EQ(written(o), "jp z,@1\njr @2\n@1:\ninc hl\n@2:\nret\n");
}

// Works on the block numbers directly instead of on written text, because the numbers never appear
// in the output.
TEST(OptDriver, BasicBlocks) {
    Optimizer o;
    feed(o,
         "ld a,1\n"   // 1
         "jp z,@1\n"  // 1
         "jp @2\n"    // 1
         "@1:\n"      // 1: after two jumps, the first of which targets it
         "ld b,1\n"   // 1
         "@2:\n"      // 2
         "ret\n"      // 3
         "@3:\n"      // 4
         "@4:\n"      // 4: no code since the block started
         "nop\n"      // 4
         "=complete 4 0\n");
    // The branch records are collected and linked to their labels before the blocks are numbered,
    // since whether a label opens a new block depends on which jumps reach it. Calling the steps
    // one by one, without run, also keeps every fed line in the list.
    auto records = o.collectBranchRecords();
    o.linkBranchRecords(records);
    o.numberBlocks();
    std::vector<int> blocks;
    // One number is taken for each entry of the code list, labels included. The =complete line
    // only marks a label and adds no entry, so the ten other script lines give ten numbers.
    for (auto& c : o.code) blocks.push_back(c->block);
    EXPECT_EQ(blocks, (std::vector<int>{1, 1, 1, 1, 1, 2, 3, 3, 4, 4}));
}

}  // namespace pelcor::opt::test
