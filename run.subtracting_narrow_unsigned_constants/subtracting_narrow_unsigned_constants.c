/*
 * Subtracts constants of other widths and signs; unsigned results wrap, so 3 - 5 in h is 65534.
 */
#include "corpus.h"
u32 z = 0UL; u16 h = 3U; i32 n = 5L;
int main(void) {
  u32 r; i32 s;
  r = z - 8u; R32(r); r = z - (u16)(32768U % 10); R32(r); r = z - (u8)200; R32(r);
  h = h - 5u; R16(h); s = n - 7u; R32(s); s = n - (-32767 - 1); R32(s);
  return 0;
}
