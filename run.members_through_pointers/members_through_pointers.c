/*
 * Fills and reads structure members and bytes through pointers, with both constant and variable
 * indexes.
 */
#include "corpus.h"
struct rec { u8 tag; i32 total; u8 flags[3]; };
struct rec recs[3];
void fill(struct rec *r, u8 t)
{ r->tag = t; r->total = t * 1000L; r->flags[0] = t; r->flags[2] = (u8)(t + 1); }
/* d must have room for four bytes; d[1] and d[2] are left as they were. */
void put(u8 *d, u8 v) { d[0] = v; d[3] = (u8)(v + 1); }
int main(void) {
  i16 i; struct rec *p; u8 b[4];
  for (i = 0; i < 3; i++) fill(&recs[i], (u8)(i + 1));
  i = 2; R32(recs[i].total); R8(recs[i].flags[2]);
  p = &recs[1]; R8((*p).flags[0]); R8(p->flags[2]); R32((*p).total);
  put(b, 5); R8(b[0]); R8(b[3]);
  return 0;
}
