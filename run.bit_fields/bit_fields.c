/*
 * Stores, increments and copies bit fields, where a result too wide for its field loses the upper
 * bits.
 */
#include "corpus.h"
struct bits { unsigned int low : 4; unsigned int middle : 7; unsigned int high : 5;
              unsigned int next : 10; int s : 5; };
struct bits g;
void f(struct bits *p) { p->middle = 99; p->s = -3; p->next++; }
int main(void) {
  struct bits b; u16 v;
  b.low = 15; b.middle = 100; b.high = 31; b.next = 1000; b.s = 7;
  R16(b.low); R16(b.middle); R16(b.high); R16(b.next);
  /* low wraps from 16 to 0 and high from 33 to 1. */
  b.middle++; b.low = b.low + 1; b.high += 2;
  R16(b.low); R16(b.middle); R16(b.high); R16(b.next); R16(b.s);
  g = b; f(&g);
  R16(g.middle); R16(g.s); R16(g.next); R16(g.low); R16(g.high);
  /* v gets the value high holds after the store, 40 modulo 32 = 8, not 40. */
  v = g.high = 40; R16(v); R16(g.high);
  return 0;
}
