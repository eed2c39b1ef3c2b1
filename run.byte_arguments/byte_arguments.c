/*
 * Passes and returns single bytes, alone and mixed with a 16-bit argument.
 */
#include "corpus.h"
s8 sub(s8 a, s8 b) { return a - b; }
u8 pick(u8 x, i16 i, u8 y) { return i ? x : y; }
u8 third(u8 x, u8 y, u8 z) { return z; }
int main(void) {
  i16 i = 0x1234; s8 k = 5;
  R8(sub(7, 3)); R8(sub(k, -1)); R8(pick(0x81, 0, 0x42)); R8(pick(0x81, 1, 0x42));
  /* The casts split 0x1234: sub gets 0x34, third gets 0x12. */
  R8(sub((s8)i, 1)); R8(third(1, 2, (u8)(i >> 8)));
  return 0;
}
