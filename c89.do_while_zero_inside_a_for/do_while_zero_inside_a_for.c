/*
 * Runs each do-while body once per pass, giving n 8, s 28 and i 8.
 */
#include "corpus.h"
u8 n;
void put(u8 v) { n += v; }
#define PUT(v) do { put(v); } while (0)
int main(void) {
  i16 i; i16 s = 0;
  for (i = 0; i < 8; i++) { PUT(1); do { s += i; } while (0); }
  R8(n); R16(s); R16(i);
  return 0;
}
