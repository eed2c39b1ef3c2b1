/*
 * Assigns bit fields through pointers that share one array, then through a far pointer.
 */
#include "corpus.h"
struct b { unsigned a : 3; unsigned c : 7; int s : 6; };
struct b arr[3];
far struct b fb;
/* With i = 1, arr[i] is *r and arr[i + 1] is *p: a is 1 + 92 = 93, cut to 3 bits, 5. */
void f(struct b *p, struct b *q, struct b *r, i16 i)
{ p->c = q->a + r->c; arr[i].s = q->s - 1; arr[i + 1].a += p->c; q->c = r->a = 5; }
void g(struct b far *fp) { fp->c = 100; fp->s = -7; fp->a++; }
int main(void) {
  arr[0].a = 2; arr[0].s = -20; arr[1].c = 90; arr[2].a = 1;
  f(&arr[2], &arr[0], &arr[1], 1);
  R16(arr[2].c); R16(arr[1].s); R16(arr[2].a); R16(arr[0].c); R16(arr[1].a); R16(arr[0].s);
  fb.a = 6; g(&fb);
  R16(fb.c); R16(fb.s); R16(fb.a);
  return 0;
}
