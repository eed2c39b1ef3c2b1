/*
 * Packs five long comparisons into one byte, a bit for each: -1 gives 7 and 0 gives 30.
 */
#include "corpus.h"
u8 bits(i32 a) {
  return (a < 0) | ((a <= 65536L) << 1) | ((a > -70000L) << 2) | ((a == 0) << 3) | ((a != -1) << 4);
}
int main(void) {
  R8(bits(-1)); R8(bits(0)); R8(bits(65536L)); R8(bits(-70000L)); R8(bits(2147483647L));
  return 0;
}
