/*
 * Mixes side effects, calls and constant conditions in single expressions.
 */
#include "corpus.h"
u8 uc = 200; s8 c = 5;
s8 cf(s8 x) { return x + 1; }
i32 lf(i32 x) { return x * 2; }
int main(void) {
  i16 j = 1000; i16 *p = &j; i16 i;
  /* The postfix decrement yields the old value: 6 + 200 = 206, and uc is left at 199. */
  i = (c = c + 1) + uc--; R16(i); R8(uc);
  i = (i16)-uc < (*p -= 1); R16(i); R16(j);
  i = cf(c) * (0 && 1); R16(i);
  R32(lf(3) ^ (1 ? 5L : (lf(1) / 2)));
  i = (lf(3) >= 2L) != ((1 ? 1 : (3 == uc)) || uc); R16(i);
  i = lf(3) != (1 && 0); R16(i);
  return 0;
}
