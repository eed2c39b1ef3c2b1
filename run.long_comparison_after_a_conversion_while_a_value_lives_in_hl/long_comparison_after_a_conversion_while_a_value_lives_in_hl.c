/*
 * Multiplies two comparison results; p3 is never below zero and -g4a is, so the product is 0.
 */
#include "corpus.h"
i32 g4a = 2147483647L;
i16 both(s8 p0, u8 p1, u16 p3) {
  return (i16)((i16)((u16)(0U + (u16)p0) > (i16)p1) * (i16)(p3 <= (i32)(-g4a)));
}
int main(void) { R16(both(-127, 255, 65534U)); R16(both(100, 2, 12345U)); return 0; }
