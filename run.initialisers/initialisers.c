/*
 * Initialises numbers, arrays, structures and pointers, including addresses inside other objects.
 */
#include "corpus.h"
struct in { u8 c; i16 v; };
float f1 = -0.15625f; real f2 = 1.0e-3; float f3 = 3; i32 f4 = 2.5;
i16 z1 = 0; i32 z2 = 0; i16 after = 77;
i16 arr[4] = { 10, 20, 30, 40 }; struct in st = { 1, 2 };
i16 *pa = &arr[2]; i16 *pm = &st.v; i16 *pe = arr + 3; u8 *w = (u8 *)"alpha";
u8 *s2 = (u8 *)"literal" + 3; i16 *fixed = (i16 *)0x1234;
/* Both locals are built anew on each call, so pick(3) starts again from a[0] = 1 and returns 4 -
   700 + 4 = -692. */
i16 pick(i16 k) { i16 a[4] = { 1, 2, 3, 4 }; struct in s = { 7, -700 }; a[0] += k;
  return a[k] + s.v + a[0]; }
int main(void) {
  RF(f1); RF(f2); RF(f3); R32(f4);
  R16(z1); R32(z2); z1 = 5; R16(after); R16(z1);
  R16(*pa); R16(*pm); R16(pick(1)); R16(pick(3)); R16(*pe); R8(w[4]); R8(*s2);
  /* Reads the pointer's own value; nothing dereferences it. */
  R16(fixed);
  return 0;
}
