/*
 * Passes structures by value and stores returned ones in variables and in a member of another
 * structure.
 */
#include "corpus.h"
struct point { i16 x; i16 y; };
struct holder { u8 tag; struct point at; };
struct point make(i16 x, i16 y) { struct point p; p.x = x; p.y = y; return p; }
/* The nested call in main supplies b directly: (3, -4) + (10, 20) gives (13, 16). */
struct point sum(struct point a, struct point b)
{ struct point r; r.x = a.x + b.x; r.y = a.y + b.y; return r; }
int main(void) {
  struct point p, q, c; struct holder h;
  p = make(3, -4); q = sum(p, make(10, 20)); h.tag = 9; h.at = make(7, 8); c = p;
  R16(p.x); R16(p.y); R16(q.x); R16(q.y); R8(h.tag); R16(h.at.x); R16(h.at.y); R16(c.y);
  return 0;
}
