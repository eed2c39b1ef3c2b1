// Golden code of small expressions built directly as trees.
#include "codegen_fixture.h"

namespace pelcor::cg::test {
namespace {

// Builds expression trees in postfix order, where v and k push operands and op joins them, then
// compares the generated code exactly.
TEST(Expressions, AssignConstantToGlobalInt) {
    Harness h;
    Symbol* x = h.global("x", h.type(tkind::sint));
    h.v(x);
    h.k(5);
    h.op(op::assign);
    h.statement();
    EXPECT_EQ(h.code(), "ld hl,0x5\nld (_x),hl\n");
    EXPECT_TRUE(h.sink.messages.empty());
}

// Adding 2 takes two increments. The target y is pushed first, beneath the sum.
TEST(Expressions, SmallConstantAddsAreIncrements) {
    Harness h;
    Symbol* x = h.global("x", h.type(tkind::sint));
    Symbol* y = h.global("y", h.type(tkind::sint));
    h.v(y);
    h.v(x);
    h.k(2);
    h.op(op::add);
    h.op(op::assign);
    h.statement();
    EXPECT_EQ(h.code(), "ld hl,(_x)\ninc hl\ninc hl\nld (_y),hl\n");
}

}  // namespace
}  // namespace pelcor::cg::test
