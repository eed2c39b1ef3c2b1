/*
 * Initialises global, array and local structures of bit fields and reads the members back.
 */
#include "corpus.h"
struct bits { unsigned low : 4; unsigned mid : 7; unsigned high : 5; unsigned next : 10;
              int s : 5; i16 plain; };
struct bits g = { 15, 100, 31, 1000, -3, 1234 };
/* Members left without a value become 0, so h[0].next and h[0].plain read 0. */
struct bits h[2] = { { 1, 2 }, { 3, 4, 5, 6, 7, 8 } };
int main(void) {
  struct bits l = { 9, 10, 11, 12, 13, -14 };
  R16(g.low); R16(g.mid); R16(g.high); R16(g.next); R16(g.s); R16(g.plain);
  R16(h[0].mid); R16(h[0].next); R16(h[0].plain); R16(h[1].high); R16(h[1].s); R16(h[1].plain);
  R16(l.low); R16(l.next); R16(l.s); R16(l.plain);
  return 0;
}
