/*
 * Calls near and far functions directly and through pointers; the interrupt routine only has its
 * address taken.
 */
#include "corpus.h"
u8 hits; _interrupt void isr(void) { hits++; }
near i16 nf(i16 x) { return x + 1; }
i16 ff(i16 x) { return x * 2; }
void (*h)(void); i16 (*p)(i16);
int main(void) { p = nf; R16(p(4)); R16(ff(p(1))); h = isr; R8(h != 0);
  h = 0; h = &isr; R8(h != 0); return 0; }
