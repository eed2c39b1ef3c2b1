/*
 * Calls functions of several signatures through variables, a table and a parameter.
 */
#include "corpus.h"
u8 inc8(u8 x) { return x + 1; }
i16 mul16(i16 a, i16 b) { return a * b; }
i32 add32(i32 a, u8 b, i32 c) { return a + b + c; }
i16 later(i16 x);
/* The second entry is null until main stores mul16 there, so it must not be called earlier. */
i16 (*table[2])(i16, i16) = { mul16, 0 };
u8 (*p8)(u8); i32 (*p32)(i32, u8, i32);
i16 twice(i16 (*f)(i16), i16 v) { return f(f(v)); }
int main(void) { p8 = inc8; p32 = add32; table[1] = mul16;
  R8(p8(0xFF)); R8(p8(0x41)); R16(table[0](300, -2)); R16(table[1](7, 6));
  /* later(5) gives 16 and later(16) gives 49. */
  R32(p32(0x12345678L, 0x80, -1L)); R16(twice(later, 5)); return 0; }
i16 later(i16 x) { return x * 3 + 1; }
