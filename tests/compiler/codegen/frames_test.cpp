// Function frames, argument cleanup, switch forms, intrinsics and the -OS inline sequences.
#include "mini_c.h"
#include "world.h"

namespace pelcor::cg::test {
namespace {

// Compares the code generated for whole functions, switches, intrinsics and calls with expected
// text, and checks register allocation directly. The frame tests go mostly through frameOf, which
// compiles one function with chosen qualifiers, locals and options, and the switch tests go
// through switchOf, which generates a selector and its cases. The remaining tests drive a Harness
// themselves. Options have to be set on the Harness before code is generated, and where the
// tracked stack depth is checked after a statement it must be back at zero.
std::string frameOf(std::uint32_t qualifiers, bool parameters, std::uint32_t locals,
                    CodegenOptions options = {}, const char* body = "") {
    Harness h;
    h.cg.options = options;
    declareWorld(h);
    std::vector<TypeNode*> params;
    if (parameters) params.push_back(h.type(tkind::sint));
    Symbol* f = h.global("fun", h.function(h.type(tkind::sint), params, true, qualifiers));
    h.cg.targetStart();
    return compileFunction(h, f, body, locals);
}

// With neither parameters nor locals nothing is addressed through IX, so no frame is built.
TEST(Frames, NoParametersNoLocalsIsJustReturn) { EXPECT_EQ(frameOf(0, false, 0), "_fun::\nret\n"); }

// After the push IX points at its own saved value. The epilogue does not reload SP, because no
// locals have moved it.
TEST(Frames, ParametersOnlySetIx) {
    EXPECT_EQ(frameOf(0, true, 0), "_fun::\npush ix\nld ix,0\nadd ix,sp\npop ix\nret\n");
}

// Ten bytes fit the signed byte that add sp takes. Loading SP from IX at the end drops the locals
// whatever their size.
TEST(Frames, SmallLocalsAreReservedInline) {
    EXPECT_EQ(frameOf(0, false, 10),
              "_fun::\npush ix\nld ix,0\nadd ix,sp\nadd sp,-10\nld sp,ix\npop ix\nret\n");
}

// An offset of -200 is beyond a signed byte, so it goes through HL. Both forms end with the same
// epilogue, so the helper has to leave IX saved and pointing at the frame just as the inline code
// does.
TEST(Frames, LargeLocalsCallFentUnlessInlineFramesAreAsked) {
    EXPECT_EQ(frameOf(0, false, 200), "_fun::\nld hl,-200\ncall __fent##\nld sp,ix\npop ix\nret\n");
    CodegenOptions inlineFrame;
    inlineFrame.inlineFrame = true;
    EXPECT_EQ(frameOf(0, false, 200, inlineFrame),
              "_fun::\npush ix\nld ix,0\nadd ix,sp\nld hl,-200\nadd hl,sp\nld sp,hl\nld sp,ix\n"
              "pop ix\nret\n");
}

// The pops mirror the pushes exactly, and each exx pair switches to the alternate registers and
// back. Changing the order on one side only would restore values into the wrong registers.
TEST(Frames, InterruptFunctionSavesEverything) {
    EXPECT_EQ(
        frameOf(qual::interrupt, false, 0),
        "_fun::\npush ip\npush hl\npush de\npush bc\npush af\nexx\npush hl\npush de\npush bc\n"
        "exx\npush iy\npush ix\npop ix\npop iy\nexx\npop bc\npop de\npop hl\nexx\npop af\n"
        "pop bc\npop de\npop hl\npop ip\nipres\nret\n");
    // The fast form leaves the alternate registers alone, so no exx may appear.
    std::string fast = frameOf(qual::interrupt | qual::fast, false, 0);
    EXPECT_EQ(fast.find("exx"), std::string::npos) << fast;
}

// A near call puts two bytes of return address above the saved IX, which places the first
// parameter at ix+4. A far call puts three there, which makes it ix+5.
TEST(Frames, FarFunctionReturnsWithLretAndItsParametersMoveByOne) {
    std::string near = frameOf(0, true, 0, {}, "i = pa");
    std::string far = frameOf(qual::farBit, true, 0, {}, "i = pa");
    EXPECT_NE(near.find("ld hl,(ix+4)"), std::string::npos) << near;
    EXPECT_NE(far.find("ld hl,(ix+5)"), std::string::npos) << far;
    EXPECT_NE(far.find("$fun::"), std::string::npos);
    EXPECT_NE(far.find("lret"), std::string::npos);
}

TEST(Frames, FrameLabelsAreDefinedAtTheEnd) {
    Harness h;
    declareWorld(h);
    Symbol* f = h.global("fun", h.function(h.type(tkind::sint), {h.type(tkind::sint)}));
    compileFunction(h, f, "p = &li", 10, false, false);
    std::string t = h.text();
    // The offset is written through a label whose value follows only at the end. With @1 equal to
    // 10 the address is SP+8, the same place as IX-2 in a frame of ten bytes.
    EXPECT_NE(t.find("ld hl,-2+@1\nadd hl,sp\n"), std::string::npos) << t;
    EXPECT_NE(t.find("@1 equ 10"), std::string::npos) << t;
    EXPECT_NE(t.find("@2 equ 12"), std::string::npos) << t;
}

TEST(Frames, RstAtEachFunctionEntry) {
    CodegenOptions o;
    o.rstEachFunction = 0x20;
    // The vector is written as assembler hexadecimal, 20h for 0x20, directly after the function
    // label.
    EXPECT_EQ(frameOf(0, false, 0, o), "_fun::\nrst 20h\nret\n");
}

// Digits are read as hexadecimal, a bare t stands for vector 0x38, and an f before the digits asks
// for the restart in each function.
TEST(RstOption, VectorsTheProcessorHasAreAccepted) {
    const struct {
        const char* text;
        bool ok;
        int vector;
        bool function;
    } table[] = {{"t", true, 0x38, false},
                 {"t20", true, 0x20, false},
                 {"tf20", true, 0x20, true},
                 {"t9", false, 0, false},
                 {"t40", false, 0, false},
                 {"t10", true, 0x10, false},
                 // No restart at 0, 8 or 30h exists: the assembler would refuse them.
                 {"t0", false, 0, false},
                 {"t8", false, 0, false},
                 {"tf30", false, 0, true}};
    for (const auto& t : table) {
        int vector = 0;
        bool function = false;
        EXPECT_EQ(parseRstOption(t.text, vector, function), t.ok) << t.text;
        // The outputs are compared only for accepted text, so the last two columns of a refused
        // row have no effect.
        if (t.ok) {
            EXPECT_EQ(vector, t.vector) << t.text;
            EXPECT_EQ(function, t.function) << t.text;
        }
    }
}

// Restart codes run from 10 in steps of eight bytes: code 12 gives (12 - 10) * 8 = 10h and code 17
// gives 38h.
TEST(Intrinsics, WriteTheirInstructionOrReport436) {
    const struct {
        int code;
        const char* line;
    } table[] = {{0, "nop\n"},
                 {5, "ipres\n"},
                 {7, "ipset 1\n"},
                 {12, "rst 10h\n"},
                 {17, "rst 38h\n"},
                 {18, "ld xpc,a\n"},
                 {19, "ld a,xpc\n"},
                 // _rst00, _rst08, _rst30 and _di: no code, message 436.
                 {10, ""},
                 {11, ""},
                 {16, ""},
                 {1, ""}};
    for (const auto& t : table) {
        Harness h;
        h.cg.genIntrinsic(t.code);
        EXPECT_EQ(h.code(), t.line) << t.code;
        // Checks both directions: message 436 must come exactly when no instruction is expected.
        EXPECT_EQ(h.sink.has(436), std::string(t.line).empty()) << t.code;
    }
}

// Returns the code of one switch over the selector. Cases get labels from 100 upwards in the order
// given and the default is 99, so the expected text can name its targets.
std::string switchOf(const char* selector, std::vector<std::int32_t> values) {
    Harness h;
    declareWorld(h);
    h.cg.functionEntry(h.global("fun", h.function(h.type(tkind::voidType), {})));
    buildExpression(h, selector);
    h.cg.genTree(1);
    std::vector<SwitchCase> cases;
    int label = 100;
    for (std::int32_t v : values) cases.push_back({v, label++});
    // The selector has to be generated first, because the width of its result is passed on to
    // genSwitch.
    h.cg.genSwitch(cases, h.cg.result().size, 99);
    h.cg.endExpression(true);
    return h.code();
}

TEST(Switches, CharWithThreeCasesUsesTheChain) {
    EXPECT_EQ(switchOf("c", {1, 2, 3}),
              "ld a,(_c)\ncp 0x1\njp z,@100\ncp 0x2\njp z,@101\ncp 0x3\njp z,@102\njp @99\n");
}

// One unsigned compare covers both ends of the range, since a negative char looks like 128 or more
// and also goes to the default. BC is added twice because entries are two bytes: value 3 reads the
// word at @3+6.
TEST(Switches, CharWithEightCasesUsesTheTable) {
    std::string t = switchOf("c", {0, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(t.substr(0, t.find(".dw")),
              "ld a,(_c)\ncp 8\njp nc,@99\nld c,a\nld b,0\nld hl,@3\nadd hl,bc\nadd hl,bc\n"
              "ld hl,(hl)\njp (hl)\n@3:\n");
}

TEST(Switches, CharTableOverEveryByteHasNoRangeCheck) {
    std::vector<std::int32_t> all;
    for (int v = 0; v < 256; ++v) all.push_back(v);
    std::string t = switchOf("uc", all);
    // One compare cannot hold 256; every byte value is in the table anyway.
    EXPECT_EQ(t.find("cp 256"), std::string::npos);
    // Stricter than the check above: no compare of any kind may be left.
    EXPECT_EQ(t.find("cp "), std::string::npos);
    std::size_t entries = 0;
    // Counts the table words, one for each of the 256 values.
    for (std::size_t at = t.find(".dw"); at != std::string::npos; at = t.find(".dw", at + 1))
        ++entries;
    EXPECT_EQ(entries, 256u);
}

// The range check adds -4 and looks at the carry. Value 2 gives 65534 without a carry and uses the
// table, while 4 overflows and goes to the default, as does -1, which counts as 65535.
TEST(Switches, IntFormsByCost) {
    std::string table = switchOf("i", {0, 1, 2, 3});
    EXPECT_NE(table.find("jp (hl)"), std::string::npos) << table;
    EXPECT_EQ(table.substr(0, table.find("ld hl,@")),
              "ld hl,(_i)\nld bc,hl\nld de,-4\nadd hl,de\njp c,@99\n");
    // Two distant values give a chain instead of a table with 101 entries. Case 100 is tested by
    // adding 0xff9c, which is -100, so the sum is zero only on a match.
    EXPECT_EQ(switchOf("i", {0, 100}),
              "ld hl,(_i)\nex de,hl\nld a,d\nor a,e\njp z,@100\nld hl,0xff9c\nadd hl,de\nbool hl\n"
              "jp z,@101\njp @99\n");
}

// 70000 does not fit in 16 bits, so both halves of the selector have to take part in the
// comparison.
TEST(Switches, LongUsesTheChain) {
    std::string t = switchOf("l", {5, 70000});
    EXPECT_EQ(t.find("jp (hl)"), std::string::npos);
    EXPECT_NE(t.find("add hl,bc"), std::string::npos) << t;
}

// A single int argument can be popped into HL because the function returns nothing. After takes
// the result is in HL, so it waits in DE while HL computes the new stack pointer.
TEST(ArgumentCleanup, TwoBytesPopAndFourHundredUseSpArithmetic) {
    Harness h;
    declareWorld(h);
    TypeNode* big = h.structure("Big", {{"data", h.array(h.type(tkind::uchar), 400)}});
    h.global("b", big);
    h.global("takes", h.function(h.type(tkind::sint), {big}));
    h.global("one", h.function(h.type(tkind::voidType), {h.type(tkind::sint)}));
    h.cg.functionEntry(h.global("fun", h.function(h.type(tkind::voidType), {})));
    statement(h, "one(i)");
    EXPECT_EQ(h.code(), "ld hl,(_i)\npush hl\ncall _one\npop hl\n");
    statement(h, "i = takes(b)");
    std::string t = h.code();
    EXPECT_NE(
        t.find("ld bc,400\ncall __pushs##\ncall _takes\nex de,hl\nld hl,400\nadd hl,sp\nld sp,hl\n"
               "ex de,hl\n"),
        std::string::npos)
        << t;
    EXPECT_TRUE(h.sink.has(772));
    EXPECT_EQ(h.cg.trackedDepth(), 0);
}

TEST(SpeedOption, InlinesFarByteStoresAndLongAdds) {
    CodegenOptions speed;
    speed.speed = true;
    Harness plain, fast;
    // The two harnesses differ only in their options, so any difference in the code comes from the
    // speed setting.
    for (Harness* h : {&plain, &fast}) {
        if (h == &fast) h->cg.options = speed;
        declareWorld(*h);
        h->cg.functionEntry(h->global("fun", h->function(h->type(tkind::voidType), {})));
        statement(*h, "*(char * far)fp = c");
    }
    EXPECT_NE(plain.code().find("call __farst1##"), std::string::npos);
    // The far store works on a whole word, so the word is read first, its low byte replaced and
    // the word written back. The neighbouring byte is kept that way.
    std::string t = fast.code();
    EXPECT_NE(
        t.find("ex de,hl\nld iy,hl\nex de,hl\nld b,a\nld a,c\nldp hl,(iy)\nld l,b\nldp (iy),hl\n"),
        std::string::npos)
        << t;
    Harness longs;
    longs.cg.options = speed;
    declareWorld(longs);
    statement(longs, "l = l + m");
    // The low halves are added first and adc brings their carry into the high halves. The exchange
    // and pop in between do not change the flags.
    EXPECT_EQ(longs.code(),
              "ld de,(_l)\nld bc,(_l+2)\npush bc\npush de\nld de,(_m)\nld bc,(_m+2)\npop hl\n"
              "add hl,de\nex de,hl\npop hl\nadc hl,bc\nld bc,hl\nld (_l),de\nld (_l+2),bc\n");
}

TEST(Registers, FourthTemporaryPushesBcsOwner) {
    Harness h;
    declareWorld(h);
    for (const char* n : {"k1", "k2", "k3", "k4"}) h.global(n, h.type(tkind::sint));
    h.cg.functionEntry(h.global("fun", h.function(h.type(tkind::voidType), {})));
    // (k1+k2) lives while three more loads wait for the multiplication's operands.
    statement(h, "i = (k1 + k2) * (k3 ^ (k4 - fn(1, 2)))");
    // Whatever was pushed to free a register must have been taken back by the end of the
    // statement.
    EXPECT_EQ(h.cg.trackedDepth(), 0);
    EXPECT_TRUE(h.sink.messages.empty());
    Harness r;
    declareWorld(r);
    // Register numbers are 1 for A, 3 for HL, 5 for DE and 7 for BC. The allocator keeps the
    // address of each owner and updates its reg when the value moves, so these operands must
    // outlive the calls.
    Operand a, b, c, d;
    EXPECT_EQ(r.cg.allocReg(1, &a), 1);  // a character value goes to A first
    EXPECT_EQ(r.cg.allocReg(2, &b), 3);
    EXPECT_EQ(r.cg.allocReg(2, &c), 5);
    // A third word: the pair not allocated last (HL) moves to BC.
    Operand e;
    EXPECT_EQ(r.cg.allocReg(2, &e), 3);
    EXPECT_EQ(b.reg, 7);
    // A fourth: BC's owner is pushed, and DE moves to BC.
    EXPECT_EQ(r.cg.allocReg(2, &d), 5);
    // A negative register number marks a value that now lies on the stack, and its two bytes show
    // up in the tracked depth.
    EXPECT_LT(b.reg, 0);
    EXPECT_EQ(c.reg, 7);
    EXPECT_EQ(r.cg.trackedDepth(), 2);
    Operand g;
    Harness q;
    declareWorld(q);
    Operand longValue, word;
    EXPECT_EQ(q.cg.allocReg(4, &longValue), 5);
    EXPECT_EQ(q.cg.allocReg(2, &word), 3);  // a long in BCDE leaves HL for a word
    (void)g;
}

// A long needs BC and DE together. HL has been released, so the int in DE can move there with a
// single exchange, and its operand is updated to register 3.
TEST(Registers, AFourByteRequestMovesAnIntFromDeToHl) {
    Harness h;
    Operand hl, de, longValue;
    EXPECT_EQ(h.cg.allocReg(2, &hl), 3);
    EXPECT_EQ(h.cg.allocReg(2, &de), 5);
    h.cg.deallocReg(3, 2);
    EXPECT_EQ(h.cg.allocReg(4, &longValue), 5);
    EXPECT_EQ(de.reg, 3);
    EXPECT_EQ(h.code(), "ex de,hl\n");
}

}  // namespace
}  // namespace pelcor::cg::test
