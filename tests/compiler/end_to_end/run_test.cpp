// Small C programs compiled, linked with the start-up code and the run-time library and run on
// the simulator: each records values with the corpus macros (R8, R16, R32), and the bytes of
// its results area must be the ones C gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "tests/support/corpus.h"
#include "tests/support/rabbit_sim.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

struct Case {
    const char* name;
    const char* source;            // main and its helpers; "corpus.h" is included before it
    const char* expected;          // the results area in hexadecimal, in memory order
    const char* option = nullptr;  // a compiler option the program is built with
    std::string_view data = {};    // when not empty: the bytes of "data.bin" beside the program
};

const Case cases[] = {
    // A one-byte argument is pushed from A ("push af"), so its byte is the high half of the
    // word; the callee reads it there, also when the value came out of a wider register.
    {"byte_arguments",
     "s8 sub(s8 a, s8 b) { return a - b; }\n"
     "u8 pick(u8 x, i16 i, u8 y) { return i ? x : y; }\n"
     "u8 third(u8 x, u8 y, u8 z) { return z; }\n"
     "int main(void) {\n"
     "  i16 i = 0x1234; s8 k = 5;\n"
     "  R8(sub(7, 3)); R8(sub(k, -1)); R8(pick(0x81, 0, 0x42)); R8(pick(0x81, 1, 0x42));\n"
     "  R8(sub((s8)i, 1)); R8(third(1, 2, (u8)(i >> 8)));\n"
     "  return 0;\n}\n",
     "040642813312"},
    // An old-style definition takes its char parameter promoted to int, low byte first.
    {"identifier_list_byte_parameter",
     "u8 low(c, w) u8 c; i16 w; { return c + (u8)w; }\n"
     "int main(void) { R8(low(0x10, 0x0102)); return 0; }\n",
     "12"},
    // Static locals live in data under their own labels, the code after them stays code; a
    // function ending in a switch whose every path returns needs no return after it.
    {"static_locals_and_switches",
     "i16 next(void) { static i16 count; static i16 steps[3] = {1, 10, 100};\n"
     "  count += steps[count % 3]; return count; }\n"
     "i16 sign(i16 v) { switch (v) { case 0: return 0; case 1: case 2: return 1; default: return "
     "-1; } }\n"
     "int main(void) { R16(next()); R16(next()); R16(next()); R16(sign(2)); R16(sign(-5)); return "
     "0; }\n",
     "01000b006f000100ffff"},
    // Register shuffles with every pair busy: a pushed char comes back as one word, A's own
    // value makes room for scratch, a dropped operand's push is popped, and the arm of a
    // constant ?: that is not generated frees no register.
    {"crowded_registers",
     "u8 uc = 200; s8 c = 5;\n"
     "s8 cf(s8 x) { return x + 1; }\n"
     "i32 lf(i32 x) { return x * 2; }\n"
     "int main(void) {\n"
     "  i16 j = 1000; i16 *p = &j; i16 i;\n"
     "  i = (c = c + 1) + uc--; R16(i); R8(uc);\n"
     "  i = (i16)-uc < (*p -= 1); R16(i); R16(j);\n"
     "  i = cf(c) * (0 && 1); R16(i);\n"
     "  R32(lf(3) ^ (1 ? 5L : (lf(1) / 2)));\n"
     "  i = (lf(3) >= 2L) != ((1 ? 1 : (3 == uc)) || uc); R16(i);\n"
     "  i = lf(3) != (1 && 0); R16(i);\n"
     "  return 0;\n}\n",
     "ce00c70100e70300000300000000000100"},
    // A char comparison whose operands sit in each other's registers (the left in L, the right
    // in A) while a long fills the pairs: placing one must not push the other out again.
    {"chars_compared_in_swapped_registers",
     "u8 uc = 200; i16 i = 3; i32 l = 3; i32 m = 7;\n"
     "i16 fn(i16 x, i16 y) { return x + y; }\n"
     "i16 f(i32 pb, s8 lc) { i32 ll = 0; return ((pb || fn(pb, 'a')) & m) == ((lc >= (uc >>= lc)) "
     "? ll : ((l == i) & m)); }\n"
     "int main(void) {\n"
     "  R16(f(1, 1)); R8(uc); R16(f(1, 2)); R8(uc); R16(f(0, 7)); R8(uc);\n"
     "  return 0;\n}\n",
     "010064010019000000"},
    // The value of a comparison or ! of one-byte operands is a whole int: ~ and unary - of it
    // reach the high byte.
    {"one_byte_conditions_are_ints",
     "u8 uc = 0; u8 one = 1; s8 sc = 0; struct S { i16 x; s8 c; }; struct S st = { 5, -100 }; "
     "struct S *ps = &st;\n"
     "u16 uf(u16 x, u8 y) { return x + y; }\n"
     "int main(void) {\n"
     "  i32 l;\n"
     "  R16((i16)(~(!ps->c))); R16(-(uc < one)); R16(~(uc == sc)); R16(uf(-(!uc), 0));\n"
     "  l = ~(!ps->c); R32(l); R16(-(one || sc));\n"
     "  return 0;\n}\n",
     "ffff"
     "ffff"
     "feff"
     "ffff"
     "ffffffff"
     "ffff"},
    // A conditional jump over word loads through pointers: the optimiser makes it relative
    // only if the code between really fits its range.
    {"relative_jumps_over_word_loads",
     "i16 v = 3; i16 *p1 = &v; i16 **p2 = &p1; i16 ***p3 = &p2; i16 ****q = &p3;\n"
     "i16 f(i16 k) { i16 s = 0; if (k) { s += ****q; s += ****q; s += ****q; s += ****q; s += "
     "****q; s += ****q; } return s; }\n"
     "i16 g(i16 k) { i16 s = 0; if (k) { s += ****q; s += ****q; s += ****q; s += ****q; s += "
     "****q; s += ****q; s += ****q; } return s; }\n"
     "int main(void) { R16(f(1)); R16(g(1)); R16(f(0)); return 0; }\n",
     "1200"
     "1500"
     "0000"},
    // The arm of a constant ?: that is not generated, a comparison or ! of longs, is an int in
    // the usual conversions of the two arms: the other arm stays signed.
    {"dead_comparison_arm_is_an_int",
     "u32 ul = 3000000000UL, lul = 0UL; i16 j = 0; s8 n = -99;\n"
     "int main(void) {\n"
     "  R16(j >= (1 ? (i16)n : (ul == lul))); R16(j >= (0 ? !ul : (i16)n)); R32(1 ? (ul != lul) : "
     "ul);\n"
     "  return 0;\n}\n",
     "0100"
     "0100"
     "01000000"},
    // A byte &, | or ^ whose right operand is already in A while every pair is busy: the left
    // one comes to A without pushing the right one out.
    {"byte_bitwise_with_the_right_operand_in_a",
     "struct S { i16 x; s8 c; }; struct S st = { 1, 0x5c }; struct S *ps = &st;\n"
     "i16 a[4] = { 10, 20, 30, 40 }; i16 *p = &a[1]; u16 u = 1; i16 i = 0;\n"
     "void f(i16 pa) { R16((ps->c &= (s8)*p) + a[(u >= (u16)pa) != i]); }\n"
     "void g(i16 pa) { R16((ps->c |= (s8)*p) + a[(u >= (u16)pa) != i]); }\n"
     "int main(void) { f(1); R8(st.c); g(2); R8(st.c); return 0; }\n",
     "2800"
     "14"
     "1e00"
     "14"},
    // Long members reached through a pointer as operands of the 4-byte routines: the pointer in
    // HL is not yet the value.
    {"long_members_through_a_pointer",
     "struct T { i32 l; i16 x; i32 k; };\n"
     "struct T tt = { 100000L, 7, -3L }; struct T *pt = &tt; i32 l = 5; i16 i = 3;\n"
     "int main(void) {\n"
     "  u32 r;\n"
     "  r = pt->l + l; R32(r); r = pt->k + 1; R32(r); r = pt->k + pt->l; R32(r);\n"
     "  r = pt->l >> i; R32(r); r = (u32)pt->k >> i; R32(r); r = l - pt->k; R32(r);\n"
     "  return 0;\n}\n",
     "a5860100"
     "feffffff"
     "9d860100"
     "d4300000"
     "ffffff1f"
     "08000000"},
    // A long pushed to make room for a pointer and then cut to a word for the store through it:
    // only its low word comes back.
    {"pushed_long_cut_to_a_word",
     "struct S { i16 x; i16 y; }; struct S st; struct S *ps = &st; u32 ul = 70000UL;\n"
     "i16 a[4] = { 1, 2, 3, 4 }; i16 i = 2;\n"
     "int main(void) { i16 r; r = a[i] - (ps->x = -(ul)); R16(r); R16(st.x); return 0; }\n",
     "7311"
     "90ee"},
    // An operand that stands for the whole result (x + 0, x | 0, x * 1, x / 1, x & 0, x * 0,
    // a power-of-two product or quotient turned into a shift) still takes the type of the usual
    // arithmetic conversions: a word beside a long constant is widened before ~ sees it.
    {"folded_identity_takes_the_result_type",
     "u16 k = 5; u8 uc = 0; i16 n = -8;\n"
     "int main(void) {\n"
     "  R32(~(k + 0L)); R32(~(k - 0L)); R32(~(k | 0L)); R32(~(k & 0L)); R32(~(k * 0L)); R32(~(k * "
     "1L));\n"
     "  R32(~(k / 1L)); R32(~(k * 4L)); R32(~(k / 4L)); R16(~(uc + 0)); RF((n + 0.0f) / 16);\n"
     "  return 0;\n}\n",
     "faffffff"
     "faffffff"
     "faffffff"
     "ffffffff"
     "ffffffff"
     "faffffff"
     "faffffff"
     "ebffffff"
     "feffffff"
     "ffff"
     "000000bf"},
    // A long wanting BCDE while an older word waits in HL and a younger one (a member's
    // address) in DE: the one wanted last goes to the stack, or the address pushed first comes
    // back as the older word.
    {"long_loaded_beside_two_words",
     "struct S { i16 x; u16 y; }; struct S st = { -2, 50000U }; struct S *ps = &st; i16 k = 0; u16 "
     "u = 1U;\n"
     "int main(void) { i32 ll = -1L; u32 lul = 4294967295UL; u32 q;\n"
     "  q = (k + u) / ((1 ? ps->y : 0) + (ll ? lul : 7)); R32(q); return 0; }\n",
     "00000000"},
    // Under -OZ a long local is read through an address in HL: the word living in HL and the
    // long in BCDE both go to the stack, in their order, before the address is made.
    {"long_local_read_through_hl_beside_a_long_and_a_word",
     "struct S { i16 x; s8 c; }; u32 ul = 3000000000UL; i16 j = -32767 - 1; struct S st = { -2, "
     "-100 };\n"
     "int main(void) { i32 ll = -1L; u32 q;\n"
     "  q = (ul & (j > 5)) / (i16)(((i16)st.c > !!ll) + 1); R32(q); q = (ul | (j > 5)) / "
     "(i16)(((i16)st.c < !!ll) + 1); R32(q);\n"
     "  return 0; }\n",
     "00000000"
     "002f6859",
     "-OZ"},
    // Compound assignments to longs through a pointer whose right side is a computed 0 or 1:
    // the value pushed while the long is loaded comes back before the pointer does.
    {"long_compound_assignments_through_a_pointer",
     "struct S { i16 x; i32 l; }; struct S st = { 1, -123456L }; struct S *ps = &st; i32 *pl = "
     "&st.l; i16 k = 1;\n"
     "int main(void) { *pl <<= (k || k); R32(st.l); ps->l >>= (k == 1); R32(st.l); ps->l -= (k == "
     "1); R32(st.l);\n"
     "  return 0; }\n",
     "803bfcff"
     "c01dfeff"
     "bf1dfeff"},
    // A word pushed to make room for a long (st.c's while st.l is read) lies on top when the
    // value living in HL is spilled before the 4-byte routine: the spilled one goes beneath it.
    {"live_word_spilled_beneath_a_pushed_operand",
     "struct S { s8 c; i32 l; }; struct S st = { -100, -123456L };\n"
     "int main(void) { u8 luc = 128; s8 lc = 5; i32 r;\n"
     "  r = (i16)luc - ((i16)st.c | ~st.l); R32(r); lc *= (i16)luc - ((i16)st.c | ~st.l); R8(lc);\n"
     "  return 0; }\n",
     "c1000000"
     "c5"},
    // The same with the pushed word waiting on the value stack: -i is pushed to free DE for l,
    // then ?: spills the older address in HL, which must not come back as -i. A call's result
    // is younger than the address pushed for the call and goes above it.
    {"live_word_spilled_beneath_a_waiting_operand",
     "i16 a[8] = { 3, -7, 300, -32767, 12, 0, 1, 32767 }; i16 *p = &a[2]; i16 i = 1234; i32 l = "
     "3L;\n"
     "s8 c = 5; i16 k = -1; i32 m = 3L; i16 fn(i16 x, i16 y) { return x - y * 3; }\n"
     "int main(void) { i16 li = 5; u16 lu = 40000U; u8 luc = 200; u32 lul = 65535UL;\n"
     "  R16(*(p + ((*p ? 5 : 7) & 3)) / ((((u16)(-i)) <= (l ? lu : li)) + 1));\n"
     "  lul %= (a[luc & 7] >> ((fn(m, k) + (c && lu)) & 15)) + 1; R32(lul); return 0; }\n",
     "0180"
     "00000000"},
    // Values saved around a call go on the stack in the order the expression takes them back:
    // the left operand (x != 4) beneath the younger result of j *= 16.
    {"values_saved_around_a_call_in_the_order_they_are_used",
     "i16 j = 7; u16 w = 0x8000U; i16 i = -300; u16 x = 1;\n"
     "i16 fn(i16 x, i16 y) { return x - y * 3; }\n"
     "int main(void) { s8 lc = 0; i16 r;\n"
     "  r = (x != 4) ^ ((u16)(j *= 16) >= (fn(lc, lc) ? w : (u16)i)); R16(r); R16(j);\n"
     "  j = 7; r = (x != 4) ^ ((u16)(j *= 16) >= fn(lc, lc)); R16(r);\n"
     "  return 0; }\n",
     "0100"
     "7000"
     "0000"},
    // w | 0 * (...) folds to w, which was pushed to make room for the dropped operand: both
    // operands of the long comparison wait on the stack, and the upper one comes into BCDE.
    {"long_operands_both_on_the_stack",
     "u16 w = 255U; i16 k = 30000;\n"
     "i16 f(i32 pb) { s8 lc = 127; i16 r = (((u32)pb) % k) > (((u32)w) | (0 * ((i16)(lc += "
     "(-5))))); return r + lc; }\n"
     "int main(void) { R16(f(100000L)); return 0; }\n",
     "7b00"},
    // A compound assignment through a pointer pushes the pointer for its store; older values
    // the operation spills (a long in BCDE, a word in HL) go beneath it, not above it.
    {"compound_assignment_through_a_pointer_beside_live_values",
     "struct S { u16 y; i32 l; }; struct S st = { 50000U, -123456L }; struct S *ps = &st;\n"
     "i32 gl = 5; s8 c = 3;\n"
     "int main(void) { s8 lc = 9; i32 r;\n"
     "  r = (gl - st.l) != (ps->y *= 7); R32(r); R16(st.y);\n"
     "  R16((i16)lc << ((ps->l &= (--c)) & 15)); R32(st.l);\n"
     "  return 0; }\n",
     "01000000"
     "3057"
     "0900"
     "00000000"},
    // Postfix ++/-- on longs and floats whose address waits on the stack: the old value kept
    // for the result goes beneath the address, which comes back first for the store. A left
    // operand waiting in HL goes beneath the old value.
    {"postfix_on_longs_and_floats_through_pointers",
     "struct S { i16 x; s8 c; i32 l; float f; };\n"
     "struct S st = { -2, -100, -123456L, 2.5f }; struct S *ps = &st; i32 al[3] = { 5, -1, 7 }; "
     "i16 k = 1;\n"
     "u16 y = 50000U;\n"
     "int main(void) {\n"
     "  i32 far *fp = &al[2]; i32 ll = 3L; i16 r;\n"
     "  R32(ps->l++); R32(ps->l--); R32(ps->l); RF(ps->f++); RF(st.f); R32(al[k]++); R32(al[1]);\n"
     "  R32((*fp)--); R32(al[2]);\n"
     "  r = ((i16)(s8)y > (ll++)); R16(r); R32(ll);\n"
     "  return 0;\n}\n",
     "c01dfeff"
     "c11dfeff"
     "c01dfeff"
     "00002040"
     "00006040"
     "ffffffff"
     "00000000"
     "07000000"
     "06000000"
     "0100"
     "04000000"},
    // Structure results through the caller's frame temporaries: assigned, passed on as an
    // argument, stored into a member; a 4-byte structure copied between locals.
    {"struct_results",
     "struct point { i16 x; i16 y; };\n"
     "struct holder { u8 tag; struct point at; };\n"
     "struct point make(i16 x, i16 y) { struct point p; p.x = x; p.y = y; return p; }\n"
     "struct point sum(struct point a, struct point b)\n"
     "{ struct point r; r.x = a.x + b.x; r.y = a.y + b.y; return r; }\n"
     "int main(void) {\n"
     "  struct point p, q, c; struct holder h;\n"
     "  p = make(3, -4); q = sum(p, make(10, 20)); h.tag = 9; h.at = make(7, 8); c = p;\n"
     "  R16(p.x); R16(p.y); R16(q.x); R16(q.y); R8(h.tag); R16(h.at.x); R16(h.at.y); R16(c.y);\n"
     "  return 0;\n}\n",
     "0300fcff0d001000090700"
     "0800fcff"},
    // Structures returned from a pointer, a member, an array element and another call; a
    // member of a call's result; a result nobody uses.
    {"struct_returns_of_every_source",
     "struct point { i16 x; i16 y; };\n"
     "struct line { u8 tag; struct point from; struct point to; };\n"
     "struct line lines[2];\n"
     "struct point make(i16 x, i16 y) { struct point p; p.x = x; p.y = y; return p; }\n"
     "struct point deref(struct point *p) { return *p; }\n"
     "struct point end(struct line *l) { return l->to; }\n"
     "struct point start(i16 i) { return lines[i].from; }\n"
     "struct point again(i16 x) { return make(x, x + 1); }\n"
     "i16 gety(struct point a) { return a.y; }\n"
     "int main(void) {\n"
     "  struct point p, q, *qp = &lines[1].to;\n"
     "  lines[1].from = make(11, 12); lines[1].to = make(13, 14);\n"
     "  R16(gety(*qp));\n"
     "  p = make(1, 2); q = deref(&p); R16(q.x); R16(q.y);\n"
     "  q = end(&lines[1]); R16(q.x); R16(q.y);\n"
     "  q = start(1); R16(q.x); R16(q.y);\n"
     "  q = again(20); R16(q.x); R16(q.y);\n"
     "  R16(make(30, 31).y); make(0, 0);\n"
     "  return 0;\n}\n",
     "0e00"
     "01000200"
     "0d000e00"
     "0b000c00"
     "14001500"
     "1f00"},
    // Frame temporaries of structure results in loops and inner blocks whose locals reuse
    // the bytes once the expression is done; results through a function pointer; several
    // temporaries live in one expression.
    {"struct_temporaries_and_inner_blocks",
     "struct pt { i16 x; i16 y; };\n"
     "struct big { i32 a; i32 b; i32 c; u8 d; };\n"
     "struct pt mk(i16 x, i16 y) { struct pt p; p.x = x; p.y = y; return p; }\n"
     "struct pt add(struct pt a, struct pt b)\n"
     "{ struct pt r; r.x = a.x + b.x; r.y = a.y + b.y; return r; }\n"
     "struct big mkbig(i32 v)\n"
     "{ struct big b; b.a = v; b.b = v * 2; b.c = v * 3; b.d = (u8)v; return b; }\n"
     "i32 bigsum(struct big b) { return b.a + b.b + b.c + b.d; }\n"
     "struct pt (*fp)(i16, i16) = mk;\n"
     "int main(void) {\n"
     "  i16 i, s; struct pt r; struct big g;\n"
     "  s = 0;\n"
     "  for (i = 0; i < 4; i++) {\n"
     "    struct pt t; i16 k;\n"
     "    t = add(mk(i, i * 2), add(mk(1, 1), mk(i, 0)));\n"
     "    k = t.x + t.y;\n"
     "    { struct big bb; bb = mkbig(k); s += (i16)bigsum(bb); }\n"
     "    if (mk(i, -i).y < -1) s += 100;\n"
     "    s += add(t, t).x;\n"
     "  }\n"
     "  R16(s); r = fp(7, 8); R16(r.x); R16(r.y); r = (*fp)(9, 10); R16(r.y);\n"
     "  g = mkbig(1000000L); R32(g.c); R8(g.d); R32(bigsum(mkbig(-5)));\n"
     "  R16(add(mk(1, 2), mk(3, 4)).y + add(mk(5, 6), mk(7, 8)).x);\n"
     "  return 0;\n}\n",
     "c801"
     "0700"
     "0800"
     "0a00"
     "c0c62d00"
     "40"
     "dd000000"
     "1200"},
    // Structures copied to and from far objects and through far pointers, passed and returned.
    {"far_structures",
     "struct pt { i16 x; i16 y; u8 z; };\n"
     "far struct pt fs;\n"
     "struct pt getf(struct pt far *p) { return *p; }\n"
     "void putf(struct pt far *p, struct pt v) { *p = v; p->z += 1; }\n"
     "int main(void) {\n"
     "  struct pt l, m; struct pt far *fp;\n"
     "  l.x = 5; l.y = -6; l.z = 7; fs = l; R16(fs.y); R8(fs.z);\n"
     "  m = fs; R16(m.x);\n"
     "  fp = &fs; putf(fp, m); R8(fs.z);\n"
     "  m = getf(fp); R8(m.z); R16(m.y);\n"
     "  return 0;\n}\n",
     "faff"
     "07"
     "0500"
     "08"
     "08"
     "faff"},
    // Members at non-zero offsets of structures reached through pointers and indexes, array
    // members among them; a local array of four bytes passed by address.
    {"members_through_pointers",
     "struct rec { u8 tag; i32 total; u8 flags[3]; };\n"
     "struct rec recs[3];\n"
     "void fill(struct rec *r, u8 t)\n"
     "{ r->tag = t; r->total = t * 1000L; r->flags[0] = t; r->flags[2] = (u8)(t + 1); }\n"
     "void put(u8 *d, u8 v) { d[0] = v; d[3] = (u8)(v + 1); }\n"
     "int main(void) {\n"
     "  i16 i; struct rec *p; u8 b[4];\n"
     "  for (i = 0; i < 3; i++) fill(&recs[i], (u8)(i + 1));\n"
     "  i = 2; R32(recs[i].total); R8(recs[i].flags[2]);\n"
     "  p = &recs[1]; R8((*p).flags[0]); R8(p->flags[2]); R32((*p).total);\n"
     "  put(b, 5); R8(b[0]); R8(b[3]);\n"
     "  return 0;\n}\n",
     "b80b000004"
     "0203d0070000"
     "0506"},
    // The conversion routines change HL, where the destination's address waits.
    {"float_conversions_through_pointers",
     "struct m { u8 tag; float w; i32 l; };\n"
     "void set(struct m *p, s8 c) { p->w = c; }\n"
     "void setl(struct m *p, i32 v) { p->w = v; }\n"
     "void back(struct m *p) { p->l = p->w; }\n"
     "int main(void) {\n"
     "  struct m x;\n"
     "  set(&x, -50); RF(x.w); setl(&x, 100000L); RF(x.w); back(&x); R32(x.l);\n"
     "  return 0;\n}\n",
     "000048c2"
     "0050c347"
     "a0860100"},
    // ! of a floating constant is an int: an operand of the integral operators, of int's size.
    {"not_of_floating_constant",
     "int main(void) {\n"
     "  R16((!(-0.0f)) | 2); R16((!1.5f) << 1); R16(sizeof(!1.5f)); R16((!0.0f) % 3);\n"
     "  return 0;\n}\n",
     "0300"
     "0000"
     "0200"
     "0100"},
    // An indexed element as a condition is the element, not the low byte of its address: in
    // if, while, for, !, && and ?:, for bytes and words, arrays and pointers.
    {"indexed_element_as_condition",
     "const char word[] = \"flash\"; u8 bytes[4] = {1, 0, 2, 0};\n"
     "i16 words[3] = {0x100, 0, 7}; struct s { u8 f[2]; } st = {{0, 3}};\n"
     "i16 total;\n"
     "int main(void) {\n"
     "  i16 i, n; const char *p = word;\n"
     "  for (i = 0; word[i]; i++) total += word[i];\n"
     "  R16(total); R16(i);\n"
     "  n = 0; i = 0; while (p[i]) { n++; i++; } R16(n);\n"
     "  n = 0; for (i = 0; i < 4; i++) if (bytes[i]) n++; R16(n);\n"
     "  n = 0; for (i = 0; i < 3; i++) if (!words[i]) n += 10; R16(n);\n"
     "  i = 1; R16(st.f[i] && words[i - 1]); R16(bytes[i] ? 5 : 6);\n"
     "  i = 0; R16(st.f[i] || bytes[i + 1]);\n"
     "  return 0;\n}\n",
     "0e02"
     "0500"
     "0500"
     "0200"
     "0a00"
     "0100"
     "0600"
     "0000"},
    // A zero float dividend is not folded: the quotient's sign comes from the divisor, and a
    // zero or NaN divisor gives NaN.
    {"zero_float_dividend",
     "float one = 1.0f, minus = -2.0f, zero = 0.0f;\n"
     "int main(void) {\n"
     "  RF((-0.0f) / one); RF((-0.0f) / minus); RF(0.0f / minus); RF(0.0f / one);\n"
     "  RF(0.0f / zero);\n"
     "  return 0;\n}\n",
     "00000080"
     "00000000"
     "00000080"
     "00000000"
     "0000c07f"},
    // A float minus an unsigned long constant: the constant becomes a float before it is
    // negated, in an expression, a compound assignment, and against a variable.
    {"float_minus_unsigned_long_constant",
     "float fy = -100.0f; u32 big = 3000000000UL;\n"
     "int main(void) {\n"
     "  float r;\n"
     "  r = fy - 3000000000UL; RF(r); r = fy - (u32)4000000000UL; RF(r);\n"
     "  r = fy; r -= 3000000000UL; RF(r); r = fy - big; RF(r);\n"
     "  return 0;\n}\n",
     "5ed032cf"
     "286b6ecf"
     "5ed032cf"
     "5ed032cf"},
    // ?: whose arm is a comparison or ! of floats: that arm is an int, also when a constant
    // condition leaves it unwritten.
    {"conditional_with_float_condition_arms",
     "float fx = 1.5f; s8 c = 3; i16 i = 1, z = 0;\n"
     "int main(void) {\n"
     "  R16(sizeof(i ? c : (fx >= c))); R16(sizeof(0 ? (fx >= c) : c));\n"
     "  R16((0 ? (fx >= c) : c) % 5); R16((1 ? (fx <= c) : c) % 5); R16((1 ? c : !fx) % 5);\n"
     "  R16((z ? c : !fx) | 4); R32((1 ? (fx <= c) : 7L) << 20); RF(0 ? fx : !fx);\n"
     "  return 0;\n}\n",
     "0200"
     "0200"
     "0300"
     "0100"
     "0300"
     "0400"
     "00001000"
     "00000000"},
    // A comparison in code that is not written (under sizeof, a decided && or ?:) is still an
    // int for the operator that takes it, whatever it compared.
    {"comparison_in_code_not_written",
     "float fx = 1.5f; s8 c = 3; i32 l = 5, m = 7;\n"
     "int main(void) {\n"
     "  R16(sizeof(l < m) == sizeof(int)); R16(sizeof((l < m) + 1) == sizeof(int));\n"
     "  R16(sizeof(fx < c) == sizeof(int)); R16(sizeof((fx < c) & 1) == sizeof(int));\n"
     "  R16(sizeof((l < m) ? 1 : 2) == sizeof(int));\n"
     "  R16(1 ? c : ((fx >= c) & 15)); R16(0 && ((fx >= c) & 15)); R32((1 ? l : ((fx >= c) | 8)) + "
     "0);\n"
     "  return 0;\n}\n",
     "0100"
     "0100"
     "0100"
     "0100"
     "0100"
     "0300"
     "0000"
     "05000000"},
    // Both operands of a comparison or a difference pushed around a decided && chain come
    // back in their order.
    {"operands_pushed_around_a_decided_chain",
     "u8 b = 0; s8 sc = -100; u8 ub = 200; i16 z = 0;\n"
     "int main(void) {\n"
     "  R16(((i16)b) <= ((i16)sc ^ (0 && z))); R16(((i16)ub) <= ((i16)b ^ (0 && z)));\n"
     "  R16(((i16)b) - ((i16)sc ^ (0 && z)));\n"
     "  return 0;\n}\n",
     "0000"
     "0000"
     "6400"},
    // Bit fields read, assigned, incremented and compound-assigned in a local and through a
    // pointer, among them a field across a byte boundary and a signed one.
    {"bit_fields",
     "struct bits { unsigned int low : 4; unsigned int middle : 7; unsigned int high : 5;\n"
     "              unsigned int next : 10; int s : 5; };\n"
     "struct bits g;\n"
     "void f(struct bits *p) { p->middle = 99; p->s = -3; p->next++; }\n"
     "int main(void) {\n"
     "  struct bits b; u16 v;\n"
     "  b.low = 15; b.middle = 100; b.high = 31; b.next = 1000; b.s = 7;\n"
     "  R16(b.low); R16(b.middle); R16(b.high); R16(b.next);\n"
     "  b.middle++; b.low = b.low + 1; b.high += 2;\n"
     "  R16(b.low); R16(b.middle); R16(b.high); R16(b.next); R16(b.s);\n"
     "  g = b; f(&g);\n"
     "  R16(g.middle); R16(g.s); R16(g.next); R16(g.low); R16(g.high);\n"
     "  v = g.high = 40; R16(v); R16(g.high);\n"
     "  return 0;\n}\n",
     "0f0064001f00e803"
     "000065000100e8030700"
     "6300fdffe90300000100"
     "08000800"},
    // Initialised bit fields share the bytes of their run: across byte boundaries, signed,
    // followed by a plain member, partly initialised, in a local filled from a hidden copy.
    {"bit_field_initialisers",
     "struct bits { unsigned low : 4; unsigned mid : 7; unsigned high : 5; unsigned next : 10;\n"
     "              int s : 5; i16 plain; };\n"
     "struct bits g = { 15, 100, 31, 1000, -3, 1234 };\n"
     "struct bits h[2] = { { 1, 2 }, { 3, 4, 5, 6, 7, 8 } };\n"
     "int main(void) {\n"
     "  struct bits l = { 9, 10, 11, 12, 13, -14 };\n"
     "  R16(g.low); R16(g.mid); R16(g.high); R16(g.next); R16(g.s); R16(g.plain);\n"
     "  R16(h[0].mid); R16(h[0].next); R16(h[0].plain); R16(h[1].high); R16(h[1].s); "
     "R16(h[1].plain);\n"
     "  R16(l.low); R16(l.next); R16(l.s); R16(l.plain);\n"
     "  return 0;\n}\n",
     "0f0064001f00e803fdffd204"
     "020000000000050007000800"
     "09000c000d00f2ff"},
    // Bit-field stores whose unit is reached through a far pointer, and through near pointers
    // while the other pairs hold values: the address waits on the stack.
    {"bit_field_stores_through_far_and_busy_pointers",
     "struct b { unsigned a : 3; unsigned c : 7; int s : 6; };\n"
     "struct b arr[3];\n"
     "far struct b fb;\n"
     "void f(struct b *p, struct b *q, struct b *r, i16 i)\n"
     "{ p->c = q->a + r->c; arr[i].s = q->s - 1; arr[i + 1].a += p->c; q->c = r->a = 5; }\n"
     "void g(struct b far *fp) { fp->c = 100; fp->s = -7; fp->a++; }\n"
     "int main(void) {\n"
     "  arr[0].a = 2; arr[0].s = -20; arr[1].c = 90; arr[2].a = 1;\n"
     "  f(&arr[2], &arr[0], &arr[1], 1);\n"
     "  R16(arr[2].c); R16(arr[1].s); R16(arr[2].a); R16(arr[0].c); R16(arr[1].a); R16(arr[0].s);\n"
     "  fb.a = 6; g(&fb);\n"
     "  R16(fb.c); R16(fb.s); R16(fb.a);\n"
     "  return 0;\n}\n",
     "5c00"
     "ebff"
     "0500"
     "0500"
     "0500"
     "ecff"
     "6400"
     "f9ff"
     "0700"},
    // Unsigned right shifts by 13 to 15 move the high byte down, then shift what is left.
    {"unsigned_shifts_past_a_byte",
     "int main(void) {\n"
     "  u16 a = 0xC001; u16 r;\n"
     "  r = a >> 15; R16(r); r = a >> 14; R16(r); r = a >> 13; R16(r); r = a >> 12; R16(r);\n"
     "  r = a >> 9; R16(r);\n"
     "  return 0;\n}\n",
     "0100030006000c006000"},
    // With no pair free a value goes to the stack; it must be the one wanted last, or a value
    // pushed later lies beneath it and each pop takes the other's value (the product and the
    // byte under the shift, the comparison and the increment beside the long remainder, the
    // comparison and the member's address when BCDE is freed for a long, the member's address
    // and the product when BC is freed to widen the shift count).
    {"values_pushed_for_room_come_back_in_order",
     "u8 ba[3] = { 1, 255, 128 }; i16 a[2] = { 3, -7 };\n"
     "struct S { i16 x, y; s8 c; } st = { 5, 6, -100 };\n"
     "struct S *ps = &st; i16 i = 1234;\n"
     "void f(u8 pc) {\n"
     "  u8 luc = 255; i16 q = 300;\n"
     "  R16(q * ((i16)((luc -= i) << ((((i16)pc * (i16)ba[2]) + (ps->c && i)) & 15)))); R8(luc);\n"
     "}\n"
     "void g(i16 pa) {\n"
     "  i16 li = 7; i32 ll = -70000L;\n"
     "  R16(((i16)(li < pa)) << (((++a[1]) & (ll % 4)) & 15)); R16(a[1]);\n"
     "}\n"
     "struct T { i16 x; u16 y; s8 c; i32 l; } t = { 1, 50000U, 2, -123456L };\n"
     "struct T *pt = &t; u8 uc = 200;\n"
     "void h(i32 ll, u32 lul) { R16(((i16)(uc > pt->l)) % ((-5 ? pt->y : 3) + (ll ? lul : 7))); }\n"
     "void k(i16 n) { R16(pt->y ^ ((u16)(97U * t.y) >> ((i32)n & 15))); }\n"
     "int main(void) { f(255); g(7); h(-1L, 4294967295UL); k(-2); k(3); return 0; }\n",
     "7869"
     "2d"
     "0000"
     "faff"
     "0100"
     "50c3"
     "7ac3"},
    // Under -OZ a 4-byte frame operand is read through a computed address in HL: BCDE is freed
    // first, so the older long there goes to the stack before HL's word does.
    {"frame_long_read_through_hl_beside_a_long",
     "u16 u = 40000U;\n"
     "void f(i32 ll, u32 lul) { R32((70000L << ll) >> (((u16)(-u) * ~lul) & 31)); }\n"
     "int main(void) { f(3L, 3000000000UL); return 0; }\n",
     "808b0800", "-OZ"},
    // Subtracting a constant is adding its negation only where the negation keeps its value
    // in the operation's width: an unsigned constant narrower than the other side does not.
    {"subtracting_narrow_unsigned_constants",
     "u32 z = 0UL; u16 h = 3U; i32 n = 5L;\n"
     "int main(void) {\n"
     "  u32 r; i32 s;\n"
     "  r = z - 8u; R32(r); r = z - (u16)(32768U % 10); R32(r); r = z - (u8)200; R32(r);\n"
     "  h = h - 5u; R16(h); s = n - 7u; R32(s); s = n - (-32767 - 1); R32(s);\n"
     "  return 0;\n}\n",
     "f8ffffff"
     "f8ffffff"
     "38ffffff"
     "feff"
     "feffffff"
     "05800000"},
    // Constant products wrap in 32 bits, also where the exact product needs more than 63.
    {"constant_products_wrap",
     "u32 g = 3000000000UL * 4294967291UL;\n"
     "int main(void) {\n"
     "  u32 r; i32 s;\n"
     "  R32(g); r = 3000000000UL * 4294967291UL; R32(r); s = (-2147483647L - 1) * -1L; R32(s);\n"
     "  s = 70000L * 70000L; R32(s);\n"
     "  return 0;\n}\n",
     "002aee81"
     "002aee81"
     "00000080"
     "00111024"},
    // The long comparisons call routines that take one operand off the top of the stack and
    // change HL, while the bits gathered so far live in HL: those go on the stack first.
    {"long_comparisons_while_a_value_lives_in_hl",
     "u8 bits(i32 a) {\n"
     "  return (a < 0) | ((a <= 65536L) << 1) | ((a > -70000L) << 2) | ((a == 0) << 3) | ((a != "
     "-1) << 4);\n"
     "}\n"
     "int main(void) {\n"
     "  R8(bits(-1)); R8(bits(0)); R8(bits(65536L)); R8(bits(-70000L)); R8(bits(2147483647L));\n"
     "  return 0;\n}\n",
     "071e161314"},
    // A value in HL goes on the stack before a long operand is pushed to make room for the
    // conversion of the other: the routine takes its operand from the top.
    {"long_comparison_after_a_conversion_while_a_value_lives_in_hl",
     "i32 g4a = 2147483647L;\n"
     "i16 both(s8 p0, u8 p1, u16 p3) {\n"
     "  return (i16)((i16)((u16)(0U + (u16)p0) > (i16)p1) * (i16)(p3 <= (i32)(-g4a)));\n"
     "}\n"
     "int main(void) { R16(both(-127, 255, 65534U)); R16(both(100, 2, 12345U)); return 0; }\n",
     "00000000"},
    // The arm of a constant condition that is not written must leave the registers of the
    // values that live around it alone.
    {"constant_condition_arm_that_is_not_written",
     "i16 k = 3; i16 idx = 1; i16 arr[4] = {1, 2, 3, 4}; i32 m = 2; u16 u; u16 w;\n"
     "int main(void) {\n"
     "  w = 7; w *= ((u = (1 ? k : idx)) / (0 ? arr[idx] : m)); R16(w); R16(u);\n"
     "  w = 9; w += ((u = (0 ? idx : k)) + (1 ? m : arr[idx + 1])); R16(w); R16(u);\n"
     "  return 0;\n}\n",
     "070003000e000300"},
    // The arm a constant condition picks still takes the type of the whole ?:.
    {"constant_condition_arm_of_another_width",
     "s8 lc = -1; u32 big = 5; u16 one = 1; u32 r;\n"
     "int main(void) {\n"
     "  r = ((-5) ? ((i16)lc) : big) / one; R32(r); r = (0 ? big : ((i16)lc)) / one; R32(r);\n"
     "  return 0;\n}\n",
     "ffffffff"
     "ffffffff"},
    // far before a function's name makes the function far, not its structure result: the
    // result's temporary is in the caller's frame and is copied through near addresses.
    {"far_function_struct_result",
     "struct pr { i16 a; i32 b; } PACKED;\n"
     "far struct pr mk(i16 a, i32 b) { struct pr p; p.a = a; p.b = b; return p; }\n"
     "int main(void) { struct pr p; p = mk(-2, 70000L); R16(p.a); R32(p.b); R16(mk(5, 1L).a);\n"
     "  return 0; }\n",
     "feff701101000500"},
    // A far element's address is a 4-byte sum whose one operand waits on the stack: the value
    // to be stored, live in HL meanwhile, is saved beneath that operand.
    {"far_array_store_of_a_computed_value",
     "far i16 ft[4]; far u8 fb[3];\n"
     "int main(void) { u16 u;\n"
     "  for (u = 0; u < 4; u++) ft[u] = (i16)(u * 3) + 1;\n"
     "  for (u = 0; u < 3; u++) fb[u] = (u8)(u + 0x30);\n"
     "  R16(ft[0]); R16(ft[3]); R16(ft[1] + ft[2]); R8(fb[2]); return 0; }\n",
     "01000a000b0032"},
    // A structure copied into far memory from a near address that had to wait on the stack
    // (a call's result) is brought back and made far; a 4-byte compound assignment through a
    // far pointer stores its value from BCDE at the address still on the stack.
    {"far_destinations_with_their_address_on_the_stack",
     "struct pt { i16 x; i16 y; } PACKED; struct rec { u8 tag; struct pt where; i32 total; real w; "
     "} PACKED;\n"
     "struct rec rr;\n"
     "struct pt mk(i16 x, i16 y) { struct pt p; p.x = x; p.y = y; return p; }\n"
     "void fill(far struct rec *r, i16 v) { r->where = mk(v, -v); r->total = 70000L; r->total += "
     "v;\n"
     "  r->w = v; r->w /= 8; }\n"
     "int main(void) { far i32 *p; fill(&rr, 3); R16(rr.where.x); R16(rr.where.y); R32(rr.total);\n"
     "  RF(rr.w); p = &rr.total; *p *= 3; R32(rr.total); return 0; }\n",
     "0300fdff731101000000c03e59340300"},
    // With functions far by default, a function declared near and an interrupt function stay
    // near, and so do their addresses.
    {"near_functions_among_far_ones",
     "u8 hits; _interrupt void isr(void) { hits++; }\n"
     "near i16 nf(i16 x) { return x + 1; }\n"
     "i16 ff(i16 x) { return x * 2; }\n"
     "void (*h)(void); i16 (*p)(i16);\n"
     "int main(void) { p = nf; R16(p(4)); R16(ff(p(1))); h = isr; R8(h != 0);\n"
     "  h = 0; h = &isr; R8(h != 0); return 0; }\n",
     "05000400"
     "0101",
     "-O("},
    // Far functions called through near code pointers (from variables, a table filled by an
    // initialiser and by code, a parameter) with byte, word and long arguments and results; the
    // pointer names a stub that enters the far function so that its lret comes back here, also
    // for a function whose address is taken before its definition.
    {"far_functions_through_pointers",
     "u8 inc8(u8 x) { return x + 1; }\n"
     "i16 mul16(i16 a, i16 b) { return a * b; }\n"
     "i32 add32(i32 a, u8 b, i32 c) { return a + b + c; }\n"
     "i16 later(i16 x);\n"
     "i16 (*table[2])(i16, i16) = { mul16, 0 };\n"
     "u8 (*p8)(u8); i32 (*p32)(i32, u8, i32);\n"
     "i16 twice(i16 (*f)(i16), i16 v) { return f(f(v)); }\n"
     "int main(void) { p8 = inc8; p32 = add32; table[1] = mul16;\n"
     "  R8(p8(0xFF)); R8(p8(0x41)); R16(table[0](300, -2)); R16(table[1](7, 6));\n"
     "  R32(p32(0x12345678L, 0x80, -1L)); R16(twice(later, 5)); return 0; }\n"
     "i16 later(i16 x) { return x * 3 + 1; }\n",
     "0042"
     "a8fd2a00"
     "f7563412"
     "3100",
     "-O("},
    // Without that option a far function declared _nearcall has the entry too.
    {"nearcall_far_function_through_a_pointer",
     "far _nearcall i32 scale(i32 v, u8 by) { return v * by; }\n"
     "i32 (*ps)(i32, u8);\n"
     "int main(void) { ps = scale; R32(ps(-3L, 7)); R32(scale(5L, 2)); return 0; }\n",
     "ebffffff"
     "0a000000"},
    // Data initialisers: floating constants (negative ones, integers into floats, floats into
    // integers), objects initialised with 0 that get storage of their own, address constants
    // of an element, of a member, moved by a constant and cast (string literals among them),
    // fixed addresses; local aggregates filled from their hidden static copies.
    {"initialisers",
     "struct in { u8 c; i16 v; };\n"
     "float f1 = -0.15625f; real f2 = 1.0e-3; float f3 = 3; i32 f4 = 2.5;\n"
     "i16 z1 = 0; i32 z2 = 0; i16 after = 77;\n"
     "i16 arr[4] = { 10, 20, 30, 40 }; struct in st = { 1, 2 };\n"
     "i16 *pa = &arr[2]; i16 *pm = &st.v; i16 *pe = arr + 3; u8 *w = (u8 *)\"alpha\";\n"
     "u8 *s2 = (u8 *)\"literal\" + 3; i16 *fixed = (i16 *)0x1234;\n"
     "i16 pick(i16 k) { i16 a[4] = { 1, 2, 3, 4 }; struct in s = { 7, -700 }; a[0] += k;\n"
     "  return a[k] + s.v + a[0]; }\n"
     "int main(void) {\n"
     "  RF(f1); RF(f2); RF(f3); R32(f4);\n"
     "  R16(z1); R32(z2); z1 = 5; R16(after); R16(z1);\n"
     "  R16(*pa); R16(*pm); R16(pick(1)); R16(pick(3)); R16(*pe); R8(w[4]); R8(*s2);\n"
     "  R16(fixed);\n"
     "  return 0;\n}\n",
     "000020be"
     "6f12833a"
     "00004040"
     "02000000"
     "0000"
     "00000000"
     "4d00"
     "0500"
     "1e00"
     "0200"
     "48fd"
     "4cfd"
     "2800"
     "61"
     "65"
     "3412"},
    // The address of an element of a string literal is an address constant into the literal's
    // pool entry, as the literal moved by a constant is.
    {"string_literal_element_addresses",
     "char *q = &\"abc\"[1]; char *r = \"abc\" + 2; char *s = &*\"xyz\"; char *t = &\"hello\"[2] + "
     "1;\n"
     "int main(void) {\n"
     "  static char *u = &\"qr\"[1];\n"
     "  R8(*q); R8(*r); R8(*s); R8(*t); R8(q[1]); R8(*u);\n"
     "  return 0;\n}\n",
     "62"
     "63"
     "78"
     "6c"
     "63"
     "72"},
    // An array filled from a binary file: every byte as it is (line ends, the DOS end-of-file
    // mark, NUL), its size the file's.
    {"array_from_a_file",
     "extern u8 blob[];\n"
     "#pragma init_file(blob, \"data.bin\")\n"
     "int main(void) {\n"
     "  u8 i;\n"
     "  R16(sizeof blob);\n"
     "  for (i = 0; i < sizeof blob; i++) R8(blob[i]);\n"
     "  return 0;\n}\n",
     "0800"
     "000d0a1aff225c41",
     nullptr, std::string_view("\0\r\n\x1a\xff\"\\A", 8)},

    // to the stack oldest first, so each comes back into its own operand.
    {"values_saved_around_a_call_keep_their_order",
     "i32 l = 0x12345678L, m = 5L; u8 uc = 1; i16 a[8] = { 3, -7, 300, -32767, 12, 0, 1, 0x100 };\n"
     "s8 cf(s8 x) { return (s8)(x ^ 0x55); }\n"
     "int main(void) {\n"
     "  i16 k = 7;\n"
     "  R32((uc <= m) | (l & (i16)(a[k & 7] | cf(-5))));\n"
     "  return 0;\n}\n",
     "29563412"},
    // Local structures initialised from a call's result and from another structure; local
    // scalars from constant expressions the actions resolve themselves.
    {"local_structures_from_expressions",
     "struct point { i16 x; i16 y; };\n"
     "struct point make(i16 x, i16 y) { struct point p; p.x = x; p.y = y; return p; }\n"
     "int main(void) {\n"
     "  struct point a = make(5, -6); struct point b = a; i16 s = sizeof(i32); i16 c = 1 ? 2 : 3;\n"
     "  b.x++;\n"
     "  R16(a.x); R16(a.y); R16(b.x); R16(b.y); R16(s); R16(c);\n"
     "  return 0;\n}\n",
     "0500faff0600faff04000200"},
    // Far data has its place in the board layout: far uninitialised data comes out cleared, far
    // initialised data and constants hold their values, and a far pointer to a near global
    // reaches the global whether the link or the running program worked out its address.
    {"far_data",
     "far i16 fz[3];\n"
     "far i16 fd[2] = {0x1234, 0x5678};\n"
     "far const i16 fc[2] = {0x0A0B, 0x0C0D};\n"
     "i16 g = 7;\n"
     "static i16 far *q = &g;\n"
     "int main(void) {\n"
     "  i16 far *p = &g;\n"
     "  *q = 0x2222; R16(g); *p += 1; R16(g);\n"
     "  R16(fz[0]); R16(fz[2]); R16(fd[1]); R16(fc[0]);\n"
     "  fz[1] = 5; R16(fz[1]);\n"
     "  return 0;\n}\n",
     "22222322000000007856"
     "0b0a0500"},
    // Plain pointers far: a structure result stored into a member, long and float values
    // stored and compound-assigned through the pointer while the long or the address had to
    // wait on the stack, a long product of a value read through it.
    {"far_plain_pointers",
     "struct point { i16 x; i16 y; };\n"
     "struct rec { s8 tag; struct point at; float w; i32 l; };\n"
     "struct rec g;\n"
     "struct point make(i16 x, i16 y) { struct point p; p.x = x; p.y = y; return p; }\n"
     "void fill(struct rec *r, s8 t, i32 k)\n"
     "{ r->at = make(t, -t); r->w = t; r->w /= 8; r->l = t * 1000L; r->l += k * 3; r->l = r->l * "
     "k; }\n"
     "int main(void) {\n"
     "  fill(&g, 40, 2); R16(g.at.x); R16(g.at.y); RF(g.w); R32(g.l);\n"
     "  return 0;\n}\n",
     "2800"
     "d8ff"
     "0000a040"
     "8c380100",
     "-OP"},
    // Postfix ++/-- through far pointers: the far address waits on the stack while the old
    // value is read, the updated word or byte stays in its register for the store.
    {"far_postfix_update",
     "struct S { i16 x; u16 y; s8 c; i32 l; };\n"
     "struct S st = { -2, 50000U, -100, -123456L };\n"
     "i16 a[4] = { 3, -7, 300, 5 };\n"
     "struct S *ps = &st; i16 *p = &a[1];\n"
     "int main(void) {\n"
     "  R16(ps->x++); R16(ps->x); R8(ps->c--); R8(ps->c); R16((*p)++); R16(p[1]--); R16(a[1]); "
     "R16(a[2]);\n"
     "  return 0;\n}\n",
     "feffffff"
     "9c9b"
     "f9ff2c01"
     "faff2b01",
     "-OP"},
    // A value computed before a compound assignment or postfix update through a far pointer
    // waits beneath the address on the stack, not above it where the store would pop it.
    {"far_update_beside_live_value",
     "i16 i = 32767; u8 k = 128;\n"
     "i16 a[4] = { 3, -7, 300, 5 };\n"
     "i16 *p = &a[2];\n"
     "int main(void) {\n"
     "  R16((i && k) + (*p += 1)); R16((i && k) - (p[1] ^= 6)); R16((i && k) + (*p)++); R16(a[2]); "
     "R16(a[3]);\n"
     "  return 0;\n}\n",
     "2e01feff2e012e010300", "-OP"},
    // A word read through a far pointer keeps the value in HL around the routine: spilled, it
    // lay above the converted right side of the comparison, which then popped it instead.
    {"far_load_keeps_hl",
     "struct S { i16 x; u16 y; };\n"
     "struct S st = { -1, 50000U };\n"
     "struct S *ps = &st; u16 w = 0;\n"
     "int main(void) {\n"
     "  u8 luc = 1;\n"
     "  R16((u16)(65531U + w) / (u16)((ps->x >= (i16)luc) + 1));\n"
     "  return 0;\n}\n",
     "fbff", "-OP"},
    // A far pointer plus an unsigned char index: the scaled index is a word, added to the low
    // word of the address with its carry into the segment (0x1FFFE + 2 elements crosses 64K).
    {"far_pointer_byte_index",
     "struct S { i16 x; u16 y; s8 c; i32 l; };\n"
     "struct S st[3] = { { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, { 9, 10, 11, 12 } };\n"
     "i16 a[4] = { 3, -7, 300, 5 }; u8 b[4] = { 1, 255, 128, 7 };\n"
     "i16 *p = a; u8 *q = b; struct S *ps = st; u8 uc = 2, one = 1;\n"
     "int main(void) {\n"
     "  i16 *r = (i16 *)0x1FFFEUL;\n"
     "  R16(*(p + uc)); R16(p[uc]); R8(q[uc]); R16(ps[uc].y); R16(*(p + uc - one)); R16(*(p + "
     "(u8)3));\n"
     "  R32((u32)(r + uc)); p += uc; R16(*p);\n"
     "  return 0;\n}\n",
     "2c012c01800a00f9ff0500"
     "02000200"
     "2c01",
     "-OP"},
    // A byte widened to a long while BCDE holds the far address being updated: the byte's
    // register is the conversion's source and stays, the address is what goes to the stack.
    {"far_long_update_by_byte",
     "struct S { i16 x; u16 y; s8 c; i32 l; };\n"
     "struct S st = { -2, 50000U, -100, -123456L };\n"
     "struct S *ps = &st;\n"
     "int main(void) {\n"
     "  u8 luc = 200;\n"
     "  R16((i16)(ps->l ^= (++luc))); R32(ps->l); R8(luc);\n"
     "  return 0;\n}\n",
     "091d"
     "091dfeff"
     "c9",
     "-OP"},
    // The inline far byte store (-OS) loads the segment into A: the assignment's value is
    // the stored byte again afterwards.
    {"far_inline_byte_store_value",
     "struct S { i16 x; u16 y; s8 c; i32 l; };\n"
     "struct S st = { -2, 50000U, -100, -123456L };\n"
     "struct S *ps = &st; u16 u = 7;\n"
     "int main(void) {\n"
     "  R8(ps->c ^= (i16)u); R8(ps->c); R8(++ps->c);\n"
     "  return 0;\n}\n",
     "9b9b9c", "-OPS"},
};

std::string hex(const std::vector<uint8_t>& bytes, size_t count) {
    std::string text;
    char cell[4];
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, "%02x", bytes[i]);
        text += cell;
    }
    return text;
}

TEST(RunOnTarget, SmallProgramsComputeWhatCSays) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = fs::current_path() / (std::string("run.") + c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string file = std::string(c.name) + ".c";
        std::ofstream(folder / file, std::ios::binary) << "#include \"corpus.h\"\n" << c.source;
        if (!c.data.empty()) std::ofstream(folder / "data.bin", std::ios::binary) << c.data;
        std::vector<std::string> options;
        if (c.option) options.push_back(c.option);
        TargetBuild build = buildProgramForTarget(file, folder.string(), options);
        ASSERT_TRUE(build.ok) << build.reason;
        SimResult run = runTargetBuild(build, 5'000'000);
        ASSERT_EQ(run.end, SimEnd::ReachedStop) << simEndName(run.end) << ": " << run.message;
        EXPECT_EQ(hex(run.memory[0], run.word(0, 1)), c.expected);
    }
}

}  // namespace
