/*
 * Initialises local structures from a call and from another structure.
 */
#include "corpus.h"
struct point { i16 x; i16 y; };
struct point make(i16 x, i16 y) { struct point p; p.x = x; p.y = y; return p; }
int main(void) {
  struct point a = make(5, -6); struct point b = a; i16 s = sizeof(i32); i16 c = 1 ? 2 : 3;
  /* b is a separate copy, so a.x stays 5 while b.x becomes 6. */
  b.x++;
  R16(a.x); R16(a.y); R16(b.x); R16(b.y); R16(s); R16(c);
  return 0;
}
