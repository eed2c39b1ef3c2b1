/*
 * Returns structures from a local, a pointer, a member, an array element and another call, then
 * copies them or uses them as arguments.
 */
#include "corpus.h"
struct point { i16 x; i16 y; };
struct line { u8 tag; struct point from; struct point to; };
struct line lines[2];
struct point make(i16 x, i16 y) { struct point p; p.x = x; p.y = y; return p; }
struct point deref(struct point *p) { return *p; }
struct point end(struct line *l) { return l->to; }
struct point start(i16 i) { return lines[i].from; }
struct point again(i16 x) { return make(x, x + 1); }
i16 gety(struct point a) { return a.y; }
int main(void) {
  /* qp only takes an address here; the element is filled before gety reads 14 through it. */
  struct point p, q, *qp = &lines[1].to;
  lines[1].from = make(11, 12); lines[1].to = make(13, 14);
  R16(gety(*qp));
  p = make(1, 2); q = deref(&p); R16(q.x); R16(q.y);
  q = end(&lines[1]); R16(q.x); R16(q.y);
  q = start(1); R16(q.x); R16(q.y);
  q = again(20); R16(q.x); R16(q.y);
  /* One result is read for a single member, the other is discarded. */
  R16(make(30, 31).y); make(0, 0);
  return 0;
}
