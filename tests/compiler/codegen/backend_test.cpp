// The back end behind the declaration and statement actions' seam.
#include "compiler/codegen/rabbit_backend.h"

#include "world.h"

namespace pelcor::cg::test {
namespace {

// An operand that refers to a symbol. The type is copied from the symbol, so the symbol must have
// its type before this is called.
SemValue named(Symbol* s) {
    SemValue v;
    v.kind = valuekind::expression;
    v.specifiers = 2;
    v.symbol = s;
    v.derived = s->type;
    return v;
}

// An operand with a known value. No symbol is set, and the type has to be given because there is
// none to copy it from.
SemValue constant(std::int32_t value, TypeNode* type) {
    SemValue v;
    v.kind = valuekind::expression;
    v.specifiers = 0;
    v.constant = value;
    v.derived = type;
    return v;
}

TEST(BackEnd, FunctionThroughTheSeam) {
    Harness h;
    DebugRecords debug(h.out, h.types, h.sink);
    RabbitBackEnd back(h.sink, h.types, h.symbols, h.out, debug);
    // Must come before the lookups below, which expect "i" and "li" to be in the symbol table.
    declareWorld(h);
    Symbol* f = h.global("fun", h.function(h.type(tkind::sint), {h.type(tkind::sint)}));
    Symbol* i = h.symbols.lookupSymbol("i", symkind::ordinary);
    back.beginFunction(f, 0);
    back.prologue(f);
    // i = 5;
    SemValue none;
    // Operands go in first, left before right, and the operation then joins them into a tree.
    // Evaluating the tree writes the code: here "ld hl,0x5" and "ld (_i),hl".
    back.leafFor(named(i));
    back.leafFor(constant(5, h.type(tkind::sint)));
    back.operation(op::assign);
    back.evaluate(none, valueuse::discarded);
    // if (i) ... else: a branch to the false label.
    int skip = back.newLabel();
    back.leafFor(named(i));
    // The condition is the tree built from the leaf just before, so the value argument can stay
    // empty. The label is number 5 in the expected text, and the jump to it is taken when i is
    // zero.
    back.branchIfFalse(none, skip);
    // A local initialiser: li = i + 1.
    Symbol* li = h.symbols.lookupSymbol("li", symkind::ordinary);
    back.leafFor(named(i));
    back.leafFor(constant(1, h.type(tkind::sint)));
    back.operation(op::add);
    // Stores i + 1 in the local's frame slot: "inc hl" for the addition, then "ld (ix-2),hl".
    back.assignInitialiser(li, none);
    back.placeLabel(skip);
    // return i;
    back.leafFor(named(i));
    back.storeReturnValue(none, h.type(tkind::sint));
    // The 2 is the size of the locals and matches "add sp,-2" in the expected entry code.
    back.epilogue(f, 2);
    EXPECT_TRUE(h.sink.messages.empty());
    EXPECT_EQ(h.code(),
              "_fun::\n@1:\npush ix\nld ix,0\nadd ix,sp\nadd sp,-2\nld hl,0x5\nld (_i),hl\n"
              "ld hl,(_i)\nbool hl\njp z,@5\nld hl,(_i)\ninc hl\nld (ix-2),hl\n@5:\nld hl,(_i)\n"
              "ld sp,ix\npop ix\nret\n@2:\n");
}

TEST(BackEnd, ConstantTreesTheActionsResolveLeaveNoCode) {
    Harness h;
    DebugRecords debug(h.out, h.types, h.sink);
    RabbitBackEnd back(h.sink, h.types, h.symbols, h.out, debug);
    back.leafFor(constant(2, h.type(tkind::sint)));
    back.leafFor(constant(3, h.type(tkind::sint)));
    // Both operands are constants, so no multiplication is written. Discarding the result must
    // leave the generator with no open tree, or the next expression would start on top of it.
    back.operation(op::mul);
    back.discardTree();
    EXPECT_EQ(back.generator().treeDepth(), 0);
    EXPECT_EQ(h.code(), "");
}

TEST(BackEnd, SwitchSelectorWaitsInItsRegisterForTheDispatch) {
    Harness h;
    DebugRecords debug(h.out, h.types, h.sink);
    RabbitBackEnd back(h.sink, h.types, h.symbols, h.out, debug);
    declareWorld(h);
    SemValue none;
    back.leafFor(named(h.symbols.lookupSymbol("c", symkind::ordinary)));
    // Asking for the value leaves the selector in register a. The jump and the label that follow
    // do not touch it, so the comparisons can use it directly.
    back.evaluate(none, valueuse::value);
    int dispatch = back.newLabel();
    back.jump(dispatch);
    back.placeLabel(dispatch);
    // Value 1 goes to label 50 and value 2 to label 51. Anything else falls through both
    // comparisons to the jump to label 52.
    back.switchDispatch({{1, 50}, {2, 51}}, 1, 52);
    EXPECT_EQ(h.code(), "ld a,(_c)\njp @1\n@1:\ncp 0x1\njp z,@50\ncp 0x2\njp z,@51\njp @52\n");
}

// Static locals are written where they are declared, under their local label, and the function's
// code goes on in the code segment after them.
TEST(BackEnd, StaticLocalsKeepTheirLabelAndTheCodeItsSegment) {
    Harness h;
    DebugRecords debug(h.out, h.types, h.sink);
    RabbitBackEnd back(h.sink, h.types, h.symbols, h.out, debug);
    declareWorld(h);
    Symbol* f = h.global("fun", h.function(h.type(tkind::sint), {}));
    back.beginFunction(f, 0);
    back.prologue(f);
    Symbol* table = h.global("table", h.type(tkind::sint), storage::staticBit);
    // The assembler name must be set before the data is begun, because the label is written from
    // it.
    table->asmName = back.staticLabelName(back.newLabel());
    back.beginData(table, seg::data);
    // One two-byte item with the value 7, which appears as ".dw 0x7".
    back.dataItem(constant(7, h.type(tkind::sint)), h.type(tkind::sint), 2);
    back.endData(table);
    Symbol* count = h.global("count", h.type(tkind::sint), storage::staticBit);
    count->asmName = back.staticLabelName(back.newLabel());
    back.reserveStorage(count, seg::bss);
    SemValue none;
    back.leafFor(named(table));
    back.storeReturnValue(none, h.type(tkind::sint));
    back.epilogue(f, 0);
    EXPECT_TRUE(h.sink.messages.empty());
    // Uses text() because code() drops the segment lines that this test is about.
    const std::string text = h.text();
    EXPECT_NE(text.find(".dseg\n" + table->asmName + ":\n.dw 0x7\n.cseg\n"), std::string::npos)
        << text;
    // The load follows ".cseg" at once, which shows that the code segment is restored after the
    // reserved storage too.
    EXPECT_NE(
        text.find(".bseg\n" + count->asmName + ":\n.ds 2\n.cseg\nld hl,(" + table->asmName + ")"),
        std::string::npos)
        << text;
    // The source name must not appear anywhere, only the local label.
    EXPECT_EQ(text.find("table"), std::string::npos) << text;
}

}  // namespace
}  // namespace pelcor::cg::test
