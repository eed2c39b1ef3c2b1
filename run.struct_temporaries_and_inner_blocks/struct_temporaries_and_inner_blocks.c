/*
 * Nests calls that take and return structures, so that several temporaries exist at once, inside
 * loops and inner blocks and through a function pointer.
 */
#include "corpus.h"
struct pt { i16 x; i16 y; };
struct big { i32 a; i32 b; i32 c; u8 d; };
struct pt mk(i16 x, i16 y) { struct pt p; p.x = x; p.y = y; return p; }
struct pt add(struct pt a, struct pt b)
{ struct pt r; r.x = a.x + b.x; r.y = a.y + b.y; return r; }
struct big mkbig(i32 v)
{ struct big b; b.a = v; b.b = v * 2; b.c = v * 3; b.d = (u8)v; return b; }
i32 bigsum(struct big b) { return b.a + b.b + b.c + b.d; }
struct pt (*fp)(i16, i16) = mk;
int main(void) {
  i16 i, s; struct pt r; struct big g;
  s = 0;
  for (i = 0; i < 4; i++) {
    struct pt t; i16 k;
    /* Both members of t become 2 * i + 1, so k is 4 * i + 2. */
    t = add(mk(i, i * 2), add(mk(1, 1), mk(i, 0)));
    k = t.x + t.y;
    { struct big bb; bb = mkbig(k); s += (i16)bigsum(bb); }
    /* Holds for i = 2 and 3 only, adding 200 in all. */
    if (mk(i, -i).y < -1) s += 100;
    s += add(t, t).x;
  }
  R16(s); r = fp(7, 8); R16(r.x); R16(r.y); r = (*fp)(9, 10); R16(r.y);
  /* d keeps just the low byte: -5 becomes 251, and the sum is -30 + 251 = 221. */
  g = mkbig(1000000L); R32(g.c); R8(g.d); R32(bigsum(mkbig(-5)));
  R16(add(mk(1, 2), mk(3, 4)).y + add(mk(5, 6), mk(7, 8)).x);
  return 0;
}
