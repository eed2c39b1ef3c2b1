/*
 * Uses constant conditions inside larger expressions, where the arm not chosen is never evaluated.
 */
#include "corpus.h"
i16 k = 3; i16 idx = 1; i16 arr[4] = {1, 2, 3, 4}; i32 m = 2; u16 u; u16 w;
int main(void) {
  /* u becomes 3, and 3 / 2 is 1, so w stays 7. */
  w = 7; w *= ((u = (1 ? k : idx)) / (0 ? arr[idx] : m)); R16(w); R16(u);
  w = 9; w += ((u = (0 ? idx : k)) + (1 ? m : arr[idx + 1])); R16(w); R16(u);
  return 0;
}
