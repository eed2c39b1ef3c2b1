/*
 * Reads and writes zeroed, initialised and constant far data.
 */
#include "corpus.h"
far i16 fz[3];
far i16 fd[2] = {0x1234, 0x5678};
far const i16 fc[2] = {0x0A0B, 0x0C0D};
i16 g = 7;
static i16 far *q = &g;
int main(void) {
  /* p and q both point to g, which goes from 0x2222 to 0x2223. */
  i16 far *p = &g;
  *q = 0x2222; R16(g); *p += 1; R16(g);
  R16(fz[0]); R16(fz[2]); R16(fd[1]); R16(fc[0]);
  fz[1] = 5; R16(fz[1]);
  return 0;
}
