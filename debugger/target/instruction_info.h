#pragma once
// What the disassembler reports about one instruction for the run control and the branch
// targets of the target interfaces.
#include <cstdint>

enum FlowKind : uint8_t {
    Sequential = 0,
    Call = 1,
    Branch = 2,
    JumpHL = 3,
    JumpIX = 4,
    JumpIY = 5,
    Return = 6,
    Restart = 7,  // 7..14: RST 00 .. 38, 7 + vector / 8
    LongReturn = 15,
    LongCall = 16,
    Jump = 17,
    ReturnAlways = 18,
    SystemCall = 19,
    // The Rabbit 4000's own transfers.
    CallHL = 20,
    DecJumpNonZero = 21,  // DWJNZ
    LongRelativeIf = 23,  // JRE cc
    LongRelative = 24,    // JRE
    LongLongCall = 25,    // LLCALL xpc,mn
    LongLongCallJKHL = 26,
    LongLongJump = 27,
    LongLongJumpIf = 28,
    LongLongReturn = 29,
    SystemReturn = 30,
    CallIX = 31,
    CallIY = 32,
};

struct InstructionInfo {
    uint8_t kind = Sequential;
    uint32_t value = 0;  // the physical address of a word, relative or long operand, or the byte
};
