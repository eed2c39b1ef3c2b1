/*
 * Keeps a running count in a static local and maps values through a switch.
 */
#include "corpus.h"
i16 next(void) { static i16 count; static i16 steps[3] = {1, 10, 100};
  /* The old count selects the step: 0, 1 and 11 give 1, 11 and 111. */
  count += steps[count % 3]; return count; }
i16 sign(i16 v) { switch (v) { case 0: return 0; case 1: case 2: return 1; default: return -1; } }
int main(void) { R16(next()); R16(next()); R16(next()); R16(sign(2)); R16(sign(-5)); return 0; }
