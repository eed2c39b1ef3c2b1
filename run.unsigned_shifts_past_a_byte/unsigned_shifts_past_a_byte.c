/*
 * Shifts an unsigned value right by more than eight places; zeros enter from the left, so 0xC001
 * >> 14 is 3.
 */
#include "corpus.h"
int main(void) {
  u16 a = 0xC001; u16 r;
  r = a >> 15; R16(r); r = a >> 14; R16(r); r = a >> 13; R16(r); r = a >> 12; R16(r);
  r = a >> 9; R16(r);
  return 0;
}
