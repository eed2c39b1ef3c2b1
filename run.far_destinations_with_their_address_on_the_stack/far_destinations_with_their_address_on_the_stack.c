/*
 * Writes structure, long and real members through far pointers, with conversions and compound
 * assignments.
 */
#include "corpus.h"
struct pt { i16 x; i16 y; } PACKED; struct rec { u8 tag; struct pt where; i32 total; real w; } PACKED;
struct rec rr;
struct pt mk(i16 x, i16 y) { struct pt p; p.x = x; p.y = y; return p; }
void fill(far struct rec *r, i16 v) { r->where = mk(v, -v); r->total = 70000L; r->total += v;
  /* v is converted before the division, so 3 / 8 gives 0.375, not 0. */
  r->w = v; r->w /= 8; }
int main(void) { far i32 *p; fill(&rr, 3); R16(rr.where.x); R16(rr.where.y); R32(rr.total);
  RF(rr.w); p = &rr.total; *p *= 3; R32(rr.total); return 0; }
