/*
 * Puts abstract array types inside sizeof, casts and call arguments; with 16-bit int, z is 8 + 1 =
 * 9.
 */
#include "corpus.h"
i16 f(i16 x) { return x; }
i16 g(i16 a, i16 b) { return a * 10 + b; }
i16 z = sizeof(int[4]) + 1;
int main(void) {
  i16 y;
  R16(f(sizeof(int[4]))); R16(g(1, sizeof(long[3]))); R16(f((i16)(char(*)[4])0));
  y = 1 + sizeof(char[5][2]); R16(y);
  R16(f(sizeof(i16 (*)[4]) + sizeof(i16[2]))); R16(f((i16)((char(*)[4])8 + 1))); R16(z);
  return 0;
}
