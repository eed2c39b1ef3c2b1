/*
 * Defines a function in the old parameter style; the cast keeps 0x02 of w, giving 0x12.
 */
#include "corpus.h"
u8 low(c, w) u8 c; i16 w; { return c + (u8)w; }
int main(void) { R8(low(0x10, 0x0102)); return 0; }
