// Behaviour where the straightforward reading would generate wrong code: side effects kept,
// constants folded with C's types, operands after a decided logical chain never run, the
// conditional operator's type, postfix updates of floats.
#include "mini_c.h"
#include "world.h"

namespace pelcor::cg::test {
namespace {

std::string compile(const char* text, RecordingSink* messages = nullptr) {
    Harness h;
    declareWorld(h);
    h.cg.functionEntry(h.global("func", h.function(h.type(tkind::sint), {})));
    statement(h, text);
    if (messages) *messages = h.sink;
    return h.code();
}

TEST(Faults, RemainderByOneStillEvaluatesTheLeftSide) {
    EXPECT_EQ(compile("i = np() % 1"), "call _np\nbool hl\nld l,h\nld (_i),hl\n");
    EXPECT_EQ(compile("i = j % 1"), "bool hl\nld l,h\nld (_i),hl\n");
    std::string t = compile("i = j++ % 1");
    EXPECT_NE(t.find("ld (_j),"), std::string::npos) << t;
}

TEST(Faults, ConstantComparisonsFoldWithCTypes) {
    // Unsigned long: 0xFFFFFFFF is the larger value.
    EXPECT_EQ(compile("i = 0xFFFFFFFFul > 1ul"), "ld hl,0x1\nld (_i),hl\n");
    // A comparison is an int even for float operands.
    EXPECT_EQ(compile("i = sizeof(1.5 < 2)"), "ld hl,0x2\nld (_i),hl\n");
    // A folded 16-bit sum keeps its sign.
    EXPECT_EQ(compile("i = (-2 + 1) < 0"), "ld hl,0x1\nld (_i),hl\n");
    EXPECT_EQ(compile("l = -2 + 1"), "ld de,0xffff\nld c,e\nld b,d\nld (_l),de\nld (_l+2),bc\n");
    // Unsigned int arithmetic wraps at 16 bits.
    EXPECT_EQ(compile("i = 65535u + 1u == 0"), "ld hl,0x1\nld (_i),hl\n");
}

TEST(Faults, PostfixIncrementOfAFloatYieldsTheOldValue) {
    std::string t = compile("f = g++");
    EXPECT_NE(t.find("call __finc##"), std::string::npos) << t;
    EXPECT_EQ(t.find("call __fdec##"), std::string::npos) << t;
    EXPECT_EQ(t,
              "ld de,(_g)\nld bc,(_g+2)\npush bc\npush de\ncall __finc##\nld (_g),de\n"
              "ld (_g+2),bc\npop de\npop bc\nld (_f),de\nld (_f+2),bc\n");
}

TEST(Faults, DecidedLogicalChainsDoNotRunTheRest) {
    RecordingSink messages;
    EXPECT_EQ(compile("i = 0 && np()", &messages), "bool hl\nld l,h\nld (_i),hl\n");
    EXPECT_TRUE(messages.has(777));
    EXPECT_EQ(compile("i = 1 || np()"), "ld hl,0x1\nld (_i),hl\n");
    EXPECT_EQ(compile("0 && np()").find("call"), std::string::npos);
    // After a runtime operand the constant still decides: the call is skipped.
    std::string t = compile("i = j || 1 || np()");
    EXPECT_EQ(t.find("call _np"), std::string::npos) << t;
    // A constant that decides nothing leaves the call in place.
    EXPECT_NE(compile("i = 1 && np()").find("call _np"), std::string::npos);
}

TEST(Faults, ConditionalTakesTheUsualArithmeticConversions) {
    EXPECT_EQ(compile("i = sizeof(i ? c : l)"), "ld hl,0x4\nld (_i),hl\n");
    EXPECT_EQ(compile("i = sizeof(i ? l : c)"), "ld hl,0x4\nld (_i),hl\n");
    EXPECT_EQ(compile("i = sizeof(i ? f : 1)"), "ld hl,0x4\nld (_i),hl\n");
    // The narrower true arm is widened on its own path to the join.
    EXPECT_EQ(compile("l = i ? 1 : l"),
              "ld hl,(_i)\nbool hl\njp z,@3\nld hl,0x1\njp @4\n@3:\nld de,(_l)\nld bc,(_l+2)\n"
              "jp @5\n@4:\nex de,hl\nld a,d\nrlca\nsbc a,a\nld c,a\nld b,a\n@5:\nld (_l),de\n"
              "ld (_l+2),bc\n");
}

// Every pair busy around a byte division, a long in BCDE: the long goes to the stack, where
// the 4-byte routine after the division takes it, and the division's operands keep their own
// registers.
TEST(Faults, ByteDivisionBesideALongPushesTheLong) {
    EXPECT_EQ(
        compile("i = fn(lf(l) & (uc / c), 1) != 0"),
        "ld hl,0x1\npush hl\nld de,(_l)\nld bc,(_l+2)\npush bc\npush de\ncall _lf\nadd sp,4\n"
        "ld a,(_uc)\npush bc\npush de\nld e,a\nld a,(_c)\nld l,a\nex de,hl\nld a,e\n"
        "call __ucdiv##\nld e,a\nld bc,0\nld d,b\ncall __land##\npush de\nex de,hl\ncall _fn\n"
        "add sp,4\nbool hl\njp z,@3\nld hl,1\n@3:\nld (_i),hl\n");
}

// A float routine takes its left operand from the top of the stack: a value still live in HL
// goes beneath that operand, not on top of it.
TEST(Faults, AFourByteRoutineFindsItsOperandOnTopOfTheStack) {
    const std::string t = compile("i = (j + j + j) - (f < g)");
    EXPECT_EQ(
        t,
        "ld hl,(_j)\nld de,(_j)\nadd hl,de\nld de,(_j)\nadd hl,de\npush hl\n"
        "ld de,(_f)\nld bc,(_f+2)\npush bc\npush de\nld de,(_g)\nld bc,(_g+2)\ncall __fsub##\n"
        "ld hl,0\njp p,@3\ninc hl\n@3:\npop de\nex de,hl\nor a,a\nsbc hl,de\nld (_i),hl\n");
}

// Through a table of function pointers and a pointer to an array, the pointer is read before
// it is used: the call goes to the table's entry, the array starts where the pointer points.
TEST(Faults, PointersReachedThroughDereferencesAreReadFirst) {
    auto build = [](const char* text) {
        Harness h;
        declareWorld(h);
        h.global("ops",
                 h.array(h.pointer(h.function(h.type(tkind::sint), {h.type(tkind::sint)})), 2));
        h.global("rowp", h.pointer(h.array(h.type(tkind::sint), 4)));
        h.cg.functionEntry(h.global("func", h.function(h.type(tkind::sint), {})));
        statement(h, text);
        EXPECT_TRUE(h.sink.messages.empty()) << text;
        return h.code();
    };
    EXPECT_EQ(
        build("i = (*ops[j])(5)"),
        "ld hl,0x5\npush hl\nld de,(_j)\nex de,hl\nadd hl,hl\nld bc,de\nld de,_ops\nadd hl,de\n"
        "ld hl,(hl)\nld de,bc\nex de,hl\ncall __callde##\npop de\nld (_i),hl\n");
    EXPECT_EQ(build("i = (*rowp)[1]"), "ld hl,(_rowp)\ninc hl\ninc hl\nld hl,(hl)\nld (_i),hl\n");
}

TEST(Faults, MaterialisedConditionsMarkTheirJumpForTheOptimiser) {
    Harness h;
    declareWorld(h);
    statement(h, "i = j < u");
    bool marker = false, lockedAfterMarker = false;
    for (auto& item : h.lines.code) {
        if (item->kind == opt::kCallLabel) marker = true;
        if (marker && item->kind == opt::kJump)
            lockedAfterMarker = static_cast<opt::OptJumpCode*>(item.get())->locked;
    }
    EXPECT_TRUE(marker);
    EXPECT_TRUE(lockedAfterMarker);
}

}  // namespace
}  // namespace pelcor::cg::test
