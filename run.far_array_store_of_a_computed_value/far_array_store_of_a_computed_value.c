/*
 * Stores values computed from the index in far arrays: ft becomes 1, 4, 7, 10.
 */
#include "corpus.h"
far i16 ft[4]; far u8 fb[3];
int main(void) { u16 u;
  for (u = 0; u < 4; u++) ft[u] = (i16)(u * 3) + 1;
  for (u = 0; u < 3; u++) fb[u] = (u8)(u + 0x30);
  R16(ft[0]); R16(ft[3]); R16(ft[1] + ft[2]); R8(fb[2]); return 0; }
