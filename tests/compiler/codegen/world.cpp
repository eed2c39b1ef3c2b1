/*
 * Registers one fixed set of globals, locals and parameters on a harness, so that a test can write
 * an expression as text over operands of many types. It runs on a fresh harness, before code is
 * generated for the expression.
 */
#include "world.h"

namespace pelcor::cg::test {

void declareWorld(Harness& h) {
    TypeNode* I = h.type(tkind::sint);
    TypeNode* C = h.type(tkind::schar);
    TypeNode* L = h.type(tkind::slong);
    for (const char* n : {"i", "j"}) h.global(n, I);
    for (const char* n : {"u", "w"}) h.global(n, h.type(tkind::uint));
    h.global("c", C);
    h.global("uc", h.type(tkind::uchar));
    for (const char* n : {"l", "m"}) h.global(n, L);
    h.global("ul", h.type(tkind::ulong));
    for (const char* n : {"f", "g"}) h.global(n, h.type(tkind::floatType));
    for (const char* n : {"p", "q"}) h.global(n, h.pointer(I));
    h.global("s", h.pointer(C));
    h.global("a", h.array(I, 10));
    TypeNode* S = h.structure("S", {{"x", I}, {"y", I}});
    h.global("st", S);
    h.global("ps", h.pointer(S));
    h.global("fp", h.pointer(I, true));
    h.global("fn", h.function(I, {I, I}));
    h.global("vf", h.function(h.type(tkind::voidType), {h.type(tkind::voidType)}));
    h.global("lf", h.function(L, {L}));
    h.global("cf", h.function(C, {C}));
    h.global("np", h.function(I, {}, false));
    h.global("sf", h.function(S, {h.type(tkind::voidType)}));
    // Each offset is the sum of the sizes so far less one: with a 2-byte int and a 4-byte long, li
    // ends at 1, ll at 2 + 4 - 1 = 5, lc at 6 and la at 7 + 200 - 1 = 206.
    h.local("li", I, 1);
    h.local("ll", L, 5);
    h.local("lc", C, 6);
    h.local("la", h.array(I, 100), 206);
    h.parameter("pa", I, 0);
    h.parameter("pb", L, 2);
}

}  // namespace pelcor::cg::test
