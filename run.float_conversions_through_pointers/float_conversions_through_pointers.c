/*
 * Converts a signed byte and a long to a float member through a pointer, then the float back to
 * long.
 */
#include "corpus.h"
struct m { u8 tag; float w; i32 l; };
void set(struct m *p, s8 c) { p->w = c; }
void setl(struct m *p, i32 v) { p->w = v; }
void back(struct m *p) { p->l = p->w; }
int main(void) {
  struct m x;
  set(&x, -50); RF(x.w); setl(&x, 100000L); RF(x.w); back(&x); R32(x.l);
  return 0;
}
